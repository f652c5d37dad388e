// Video files and stream addresses decoded with FFmpeg's libraries (libavformat, libavcodec,
// libswscale): frames come out as 24-bit DIB rows (blue, green, red; bottom row first, rows padded to
// 4 bytes), as the capture graph's grabbers give them. Every blocking step (opening, probing, reading
// a packet) has a deadline, and Interrupt() ends it from another thread, so an address that answers
// nothing fails in bounded time with a reason. Portable code: no Win32 here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vidlink {

struct ReadLimits {
  int open_ms = 8000;   // connecting, reading the header and finding the video stream
  int read_ms = 5000;   // waiting for the next packet of a live stream
};

class MediaReader {
 public:
  MediaReader();
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // A file (Unix path or file: URL) or a stream address (http, rtsp, udp, tcp...). False with
  // error() set when nothing can be decoded from it in the time given.
  bool Open(const std::string& location, const ReadLimits& limits = {});
  void Close();
  // The next frame; false at the end or on a failure (error() then says which).
  bool Read(std::vector<uint8_t>& rows);
  // Moves to a frame (files only); the next Read returns it or the first one after it.
  bool Seek(int64_t frame);
  // Makes a blocking Open or Read on another thread return at once. Thread-safe.
  void Interrupt();

  bool is_open() const;
  // A stream without an end (a network address of a live source) rather than a file.
  bool live() const { return live_; }
  int width() const { return width_; }
  int height() const { return height_; }
  double frames_per_second() const { return fps_; }
  int64_t frame_count() const { return count_; }
  // Index of the frame the next Read returns.
  int64_t position() const { return position_; }
  // Time of the last frame read, in milliseconds from the start (0 before the first).
  int64_t position_ms() const { return position_ms_; }
  // Length in milliseconds, or -1 when the source has none.
  int64_t duration_ms() const { return duration_ms_; }
  // Why the last Open or Read failed; empty at a plain end of the file or stream.
  const std::string& error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool live_ = false;
  int width_ = 0, height_ = 0;
  double fps_ = 25.0;
  int read_ms_ = 5000;
  int64_t count_ = 0, position_ = 0, position_ms_ = 0, duration_ms_ = -1;
  std::string error_;
};

}   // namespace vidlink
