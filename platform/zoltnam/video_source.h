// A decoded video file or stream, frame by frame, as bottom-up 24-bit rows: what the network-camera
// SDK stand-in pushes to its clients. Portable; FFmpeg's libraries do the decoding (vidlink's
// MediaReader), OpenCV only writes the test video.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zoltnam {

class VideoSource {
 public:
  VideoSource();
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  // A file path (native form) or a stream address. False when nothing can be decoded from it.
  bool Open(const std::string& location);
  // Length in milliseconds, or -1 when unknown (live streams).
  int32_t DurationMs() const;
  // Position of the last frame read, in milliseconds.
  int32_t PositionMs() const;
  // Reads the next frame as 24-bit rows, bottom row first, each padded to 4 bytes. False at the end.
  bool Next(std::vector<uint8_t>* rows, int* width, int* height);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes a short motion-JPEG test video (frame i is a grey level of 10 * i with a moving bar).
bool WriteTestVideo(const std::string& path, int width, int height, int frames, double fps);

}   // namespace zoltnam
