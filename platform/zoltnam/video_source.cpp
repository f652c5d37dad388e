/*
 * Pulls decoded frames out of a vidlink::MediaReader one at a time and notes the time of the
 * latest one; separately, it writes a synthetic clip with OpenCV. Open has to succeed before Next
 * can deliver, and Next takes time and size from the reader after a successful read.
 */
#include "platform/zoltnam/video_source.h"

#include <atomic>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/vidlink/stream/media_reader.h"

namespace zoltnam {

struct VideoSource::Impl {
  vidlink::MediaReader reader;
  // Atomic because the push thread stores it in Next while a client thread may load it through
  // PositionMs.
  std::atomic<int32_t> position{0};
};

VideoSource::VideoSource() : impl_(std::make_unique<Impl>()) {}
VideoSource::~VideoSource() = default;

bool VideoSource::Open(const std::string& location) {
  return impl_->reader.Open(location);
}

int32_t VideoSource::DurationMs() const {
  const int64_t ms = impl_->reader.duration_ms();
  return ms > 0 && ms < 2147483647 ? static_cast<int32_t>(ms) : -1;
}

int32_t VideoSource::PositionMs() const {
  return impl_->position.load();
}

bool VideoSource::Next(std::vector<uint8_t>* rows, int* width, int* height) {
  if (!impl_->reader.Read(*rows)) return false;
  const int64_t ms = impl_->reader.position_ms();
  // A time outside 0 to 2147483646 counts as 0; a failed read leaves the previous position.
  impl_->position = ms >= 0 && ms < 2147483647 ? static_cast<int32_t>(ms) : 0;
  *width = impl_->reader.width();
  *height = impl_->reader.height();
  return true;
}

bool WriteTestVideo(const std::string& path, int width, int height, int frames, double fps) {
  try {
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(width, height));
    if (!writer.isOpened()) return false;
    for (int i = 0; i < frames; ++i) {
      cv::Mat m(height, width, CV_8UC3, cv::Scalar::all((10 * i) % 256));
      // At width 640 the bar is back at the left edge in frame 160.
      cv::rectangle(m, cv::Rect((i * 4) % width, 0, 4, height), cv::Scalar(0, 0, 255), cv::FILLED);
      writer.write(m);
    }
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

}   // namespace zoltnam
