#include "platform/zoltnam/video_source.h"

#include <atomic>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

namespace zoltnam {

struct VideoSource::Impl {
  cv::VideoCapture capture;
  cv::Mat frame;
  double fps = 0;
  double frames = 0;
  std::atomic<int32_t> position{0};
};

VideoSource::VideoSource() : impl_(std::make_unique<Impl>()) {}
VideoSource::~VideoSource() = default;

bool VideoSource::Open(const std::string& location) {
  try {
    // Only the back ends that read files and stream addresses: the any-back-end open also probes the
    // camera back ends, which keep memory on every failed attempt.
    bool opened = false;
    for (const int backend : {cv::CAP_FFMPEG, cv::CAP_OPENCV_MJPEG})
      if (cv::videoio_registry::hasBackend(static_cast<cv::VideoCaptureAPIs>(backend)) &&
          impl_->capture.open(location, backend) && impl_->capture.isOpened()) {
        opened = true;
        break;
      }
    if (!opened) return false;
    impl_->fps = impl_->capture.get(cv::CAP_PROP_FPS);
    impl_->frames = impl_->capture.get(cv::CAP_PROP_FRAME_COUNT);
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

int32_t VideoSource::DurationMs() const {
  if (impl_->fps <= 0 || impl_->frames <= 0) return -1;
  const double ms = impl_->frames / impl_->fps * 1000.0;
  return ms < 2147483647.0 ? static_cast<int32_t>(ms) : -1;
}

int32_t VideoSource::PositionMs() const {
  return impl_->position.load();
}

bool VideoSource::Next(std::vector<uint8_t>* rows, int* width, int* height) {
  try {
    cv::Mat& m = impl_->frame;
    if (!impl_->capture.read(m) || m.empty()) return false;
    const double ms = impl_->capture.get(cv::CAP_PROP_POS_MSEC);
    impl_->position = ms >= 0 && ms < 2147483647.0 ? static_cast<int32_t>(ms) : 0;
    if (m.channels() == 1) cv::cvtColor(m, m, cv::COLOR_GRAY2BGR);
    if (m.channels() == 4) cv::cvtColor(m, m, cv::COLOR_BGRA2BGR);
    if (m.depth() != CV_8U) m.convertTo(m, CV_8U);
    const size_t stride = (static_cast<size_t>(m.cols) * 3 + 3) & ~size_t{3};
    rows->assign(stride * static_cast<size_t>(m.rows), 0);
    for (int y = 0; y < m.rows; ++y)
      std::memcpy(rows->data() + stride * static_cast<size_t>(m.rows - 1 - y), m.ptr(y),
                  static_cast<size_t>(m.cols) * 3);
    *width = m.cols;
    *height = m.rows;
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

bool WriteTestVideo(const std::string& path, int width, int height, int frames, double fps) {
  try {
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(width, height));
    if (!writer.isOpened()) return false;
    for (int i = 0; i < frames; ++i) {
      cv::Mat m(height, width, CV_8UC3, cv::Scalar::all((10 * i) % 256));
      cv::rectangle(m, cv::Rect((i * 4) % width, 0, 4, height), cv::Scalar(0, 0, 255), cv::FILLED);
      writer.write(m);
    }
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

}   // namespace zoltnam
