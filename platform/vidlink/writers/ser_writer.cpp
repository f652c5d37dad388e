// The SER writer: the 178-byte header, the frames top row first, and a trailer of one time stamp
// per frame. The header's frame count is rewritten after every frame, so a recording that never
// reaches its close still says how many frames it holds. 24-bit frames are stored as grey (colour
// id 0) or re-mosaiced to the Bayer pattern the format names, so the file holds one sample per pixel
// as SER readers expect.
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/vidlink/writers/file_out.h"
#include "platform/vidlink/writers/frame_writer.h"
#include "shared/ser_layout.h"

namespace vidlink {
namespace {

// 100-ns ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

// The colour (0 blue, 1 green, 2 red) that a Bayer pattern samples at (x, y), y counted from the top.
int BayerChannel(uint32_t color_id, int x, int y) {
  const char c = ser_mosaic(color_id)[(y & 1) * 2 + (x & 1)];
  return c == 'R' ? 2 : c == 'G' ? 1 : 0;
}

class SerWriter : public FrameWriter {
 public:
  ~SerWriter() override { Close(); }

  bool Open(const std::string& path, const FrameFormat& format) override {
    if (!format.Valid() || (format.ser_color_id != kSerMono &&
                            (format.ser_color_id < kSerBayerRggb || format.ser_color_id > kSerBayerBggr))) {
      error_ = "unusable frame format";
      return false;
    }
    format_ = format;
    frames_ = 0;
    failed_ = false;
    times_.clear();
    row_.resize(static_cast<size_t>(format.width));
    start_ = kUnixEpochTicks +
             std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                     .count() *
                 10;
    uint8_t header[kSerHeaderSize];
    ser_build_header(header, format.ser_color_id, static_cast<uint32_t>(format.width),
                     static_cast<uint32_t>(format.height), 8, 0);
    std::memcpy(header + kSerObserver, "zoltview", 8);
    for (int i = 0; i < 8; ++i) {
      header[kSerDateTime + i] = static_cast<uint8_t>(static_cast<uint64_t>(start_) >> (8 * i));
      header[kSerDateTimeUtc + i] = header[kSerDateTime + i];
    }
    if (!out_.Open(path) || !out_.Write(header, sizeof header)) {
      error_ = out_.error();
      out_.Close();
      return false;
    }
    return true;
  }

  bool Write(const uint8_t* rows, int64_t time) override {
    if (!out_.is_open() || failed_) return false;
    const size_t stride = format_.Stride();
    for (int y = 0; y < format_.height; ++y) {
      const uint8_t* src = rows + stride * static_cast<size_t>(format_.height - 1 - y);
      if (format_.bits == 8) {
        std::memcpy(row_.data(), src, row_.size());
      } else if (format_.ser_color_id == kSerMono) {
        for (int x = 0; x < format_.width; ++x) {
          const uint8_t* p = src + 3 * x;
          row_[static_cast<size_t>(x)] = static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
        }
      } else {
        for (int x = 0; x < format_.width; ++x)
          row_[static_cast<size_t>(x)] = src[3 * x + BayerChannel(format_.ser_color_id, x, y)];
      }
      if (!out_.Write(row_.data(), row_.size())) return Abandon();
    }
    times_.push_back(start_ + time);
    ++frames_;
    // The header counts every frame as soon as it is written, and the frame's bytes are handed to the
    // system with it: a recording whose process is killed keeps every frame up to the last one. (The
    // reader also counts the whole frames of a file whose count is 0 or too large.)
    if (!out_.PatchLe32(kSerFrameCount, static_cast<uint32_t>(frames_))) {
      --frames_;   // its bytes may not all have reached the file
      times_.pop_back();
      return Abandon();
    }
    return true;
  }

  bool Close() override {
    if (!out_.is_open()) return !failed_;
    bool ok = out_.PatchLe32(kSerFrameCount, static_cast<uint32_t>(frames_));
    std::vector<uint8_t> trailer(8 * times_.size());
    for (size_t i = 0; i < times_.size(); ++i)
      for (int b = 0; b < 8; ++b)
        trailer[8 * i + b] = static_cast<uint8_t>(static_cast<uint64_t>(times_[i]) >> (8 * b));
    // The trailer is optional: without room for it the frames stay as they are.
    if (ok && !out_.Write(trailer.data(), trailer.size())) {
      ok = false;
      out_.Truncate(FramesEnd());
    }
    if (!ok) error_ = out_.error();
    if (!out_.Close() && ok) {
      ok = false;
      error_ = out_.error();
    }
    return ok && !failed_;
  }

 private:
  uint64_t FramesEnd() const {
    return kSerHeaderSize + static_cast<uint64_t>(frames_) * static_cast<uint64_t>(format_.width) *
                                static_cast<uint64_t>(format_.height);
  }

  bool Abandon() {
    error_ = out_.error();
    failed_ = true;
    out_.Truncate(FramesEnd());
    out_.PatchLe32(kSerFrameCount, static_cast<uint32_t>(frames_));
    out_.Close();
    return false;
  }

  FileOut out_;
  bool failed_ = false;
  int64_t start_ = 0;
  std::vector<uint8_t> row_;
  std::vector<int64_t> times_;
};

}   // namespace

bool FrameFormat::Valid() const {
  return width > 0 && height > 0 && width <= 32768 && height <= 32768 && (bits == 8 || bits == 24) &&
         frames_per_second > 0.0 && frames_per_second <= 10000.0;
}

std::unique_ptr<FrameWriter> MakeSerWriter() {
  return std::make_unique<SerWriter>();
}

std::unique_ptr<FrameWriter> MakeWriterFor(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (ext == ".ser") return MakeSerWriter();
  return MakeAviWriter();
}

}   // namespace vidlink
