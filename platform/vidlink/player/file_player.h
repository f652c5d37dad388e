// Video files decoded with OpenCV, for files that Wine's DirectShow cannot play: frames come out as
// 24-bit DIB rows (bottom row first, rows padded to 4 bytes) as the capture graph's grabbers give them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vidlink {

class FilePlayer {
 public:
  FilePlayer();
  ~FilePlayer();
  FilePlayer(const FilePlayer&) = delete;
  FilePlayer& operator=(const FilePlayer&) = delete;

  // Opens a file (Unix path); false when no decoder takes it or it has no usable frame size.
  bool Open(const std::string& path);
  // The next frame, or false at the end of the file.
  bool Read(std::vector<uint8_t>& rows);
  // Moves to a frame (clamped to the file); the next Read returns it.
  bool Seek(int64_t frame);

  int width() const { return width_; }
  int height() const { return height_; }
  double frames_per_second() const { return fps_; }
  int64_t frame_count() const { return count_; }
  int64_t position() const { return position_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int width_ = 0, height_ = 0;
  double fps_ = 25.0;
  int64_t count_ = 0, position_ = 0;
};

}   // namespace vidlink
