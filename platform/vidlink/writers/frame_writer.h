// Recording writers of the capture-graph library: one interface over the AVI and SER writers, and
// the writer thread that takes frames from the live path through a bounded queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vidlink {

// What a recording holds. Frames come as DIB rows: bottom row first, each row padded to 4 bytes,
// 24-bit blue-green-red or 8-bit grey.
struct FrameFormat {
  int width = 0;
  int height = 0;
  int bits = 24;   // 24 or 8
  double frames_per_second = 25.0;
  uint32_t ser_color_id = 0;   // SER only: 0 grey, 8..11 the Bayer mosaics (8-bit frames)

  size_t Stride() const { return (static_cast<size_t>(width) * (bits / 8) + 3) & ~size_t{3}; }
  size_t FrameBytes() const { return Stride() * static_cast<size_t>(height); }
  bool Valid() const;
};

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // Creates the file (Unix path). False with error() set when it cannot be created or the format
  // is unusable.
  virtual bool Open(const std::string& path, const FrameFormat& format) = 0;
  // Appends one frame of format().FrameBytes() bytes; time in 100-ns units since the recording
  // began. A failed write (disk full, file limit) leaves the file readable with every frame that
  // was complete before it, and returns false with error() set; the writer takes no more frames.
  virtual bool Write(const uint8_t* rows, int64_t time) = 0;
  // Writes the indexes and final headers and closes the file. False with error() set when that
  // failed; the file then still holds the frames that fitted.
  virtual bool Close() = 0;

  const std::string& error() const { return error_; }
  int64_t frames() const { return frames_; }
  const FrameFormat& format() const { return format_; }

 protected:
  std::string error_;
  int64_t frames_ = 0;
  FrameFormat format_;
};

// Uncompressed AVI (24-bit or 8-bit grey with its palette) with an idx1 index; every RIFF segment
// also carries an OpenDML standard index, and a file that outgrows segment_limit bytes continues
// in further AVIX segments (OpenDML), so recordings past 1 GiB and 4 GiB stay readable.
std::unique_ptr<FrameWriter> MakeAviWriter(uint64_t segment_limit = uint64_t{1} << 30);
// SER: 8-bit grey or Bayer samples, rows top first as the format has them, with a trailer of one
// time stamp per frame.
std::unique_ptr<FrameWriter> MakeSerWriter();
// The writer for a path by its extension (".ser" SER, anything else AVI).
std::unique_ptr<FrameWriter> MakeWriterFor(const std::string& path);

}   // namespace vidlink
