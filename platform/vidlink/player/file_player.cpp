#include "platform/vidlink/player/file_player.h"

#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace vidlink {

struct FilePlayer::Impl {
  cv::VideoCapture capture;
  cv::Mat frame, bgr;
};

FilePlayer::FilePlayer() : impl_(std::make_unique<Impl>()) {}
FilePlayer::~FilePlayer() = default;

bool FilePlayer::Open(const std::string& path) {
  try {
    if (!impl_->capture.open(path, cv::CAP_FFMPEG)) return false;   // files only: no camera back ends probed
    width_ = static_cast<int>(impl_->capture.get(cv::CAP_PROP_FRAME_WIDTH));
    height_ = static_cast<int>(impl_->capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    const double fps = impl_->capture.get(cv::CAP_PROP_FPS);
    fps_ = fps > 0.5 && fps < 10000 ? fps : 25.0;
    count_ = std::max<int64_t>(0, static_cast<int64_t>(impl_->capture.get(cv::CAP_PROP_FRAME_COUNT)));
    position_ = 0;
  } catch (const cv::Exception&) {
    return false;
  }
  if (width_ <= 0 || height_ <= 0 || width_ > 32768 || height_ > 32768) {
    impl_->capture.release();
    return false;
  }
  return true;
}

bool FilePlayer::Read(std::vector<uint8_t>& rows) {
  try {
    if (!impl_->capture.isOpened() || !impl_->capture.read(impl_->frame) || impl_->frame.empty()) return false;
    const cv::Mat& f = impl_->frame;
    if (f.channels() == 1)
      cv::cvtColor(f, impl_->bgr, cv::COLOR_GRAY2BGR);
    else if (f.channels() == 4)
      cv::cvtColor(f, impl_->bgr, cv::COLOR_BGRA2BGR);
    else
      impl_->bgr = f;
    if (impl_->bgr.cols != width_ || impl_->bgr.rows != height_ || impl_->bgr.type() != CV_8UC3) return false;
  } catch (const cv::Exception&) {
    return false;
  }
  const size_t stride = (static_cast<size_t>(width_) * 3 + 3) & ~size_t{3};
  rows.assign(stride * static_cast<size_t>(height_), 0);
  for (int y = 0; y < height_; ++y)
    std::memcpy(&rows[stride * static_cast<size_t>(height_ - 1 - y)], impl_->bgr.ptr(y),
                static_cast<size_t>(width_) * 3);
  ++position_;
  return true;
}

bool FilePlayer::Seek(int64_t frame) {
  const int64_t at = std::clamp<int64_t>(frame, 0, std::max<int64_t>(count_ - 1, 0));
  try {
    if (!impl_->capture.isOpened() || !impl_->capture.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(at)))
      return false;
  } catch (const cv::Exception&) {
    return false;
  }
  position_ = at;
  return true;
}

}   // namespace vidlink
