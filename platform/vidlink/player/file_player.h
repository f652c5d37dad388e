// Video files and stream addresses decoded with FFmpeg's libraries, for what Wine's DirectShow
// cannot play: frames come out as 24-bit DIB rows (bottom row first, rows padded to 4 bytes) as the
// capture graph's grabbers give them. A damaged file opens with a reason or plays what can be
// decoded of it; it never reads outside its buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vidlink/stream/media_reader.h"

namespace vidlink {

class FilePlayer {
 public:
  // Opens a file (Unix path) or a stream address; false with error() set when nothing can be
  // decoded from it or it has no usable frame size.
  bool Open(const std::string& location, const ReadLimits& limits = {});
  // The next frame, or false at the end (error() says why when it was no plain end).
  bool Read(std::vector<uint8_t>& rows) { return reader_.Read(rows); }
  // Moves to a frame (clamped to the file); the next Read returns it.
  bool Seek(int64_t frame) { return reader_.Seek(frame); }
  // Makes a blocking Open or Read on another thread return. Thread-safe.
  void Interrupt() { reader_.Interrupt(); }

  int width() const { return reader_.width(); }
  int height() const { return reader_.height(); }
  double frames_per_second() const { return reader_.frames_per_second(); }
  int64_t frame_count() const { return reader_.frame_count(); }
  int64_t position() const { return reader_.position(); }
  // A live stream: frames come at the source's pace and there is no seeking.
  bool live() const { return reader_.live(); }
  const std::string& error() const { return reader_.error(); }

 private:
  MediaReader reader_;
};

}   // namespace vidlink
