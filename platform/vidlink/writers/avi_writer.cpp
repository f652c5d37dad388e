// The AVI writer. Layout of the file:
//   RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl' { strh, strf, indx }, LIST 'odml' { dmlh } },
//                 LIST 'movi' { 00db ..., ix00 }, idx1 }
//   RIFF 'AVIX' { LIST 'movi' { 00db ..., ix00 } } ...
// The headers have fixed sizes and are patched in place when a segment or the file ends, so only
// the frames and the indexes behind them need new space. After every frame the sizes of the segment
// and its frame list and the frame counts are patched too, so a recording whose process is killed
// still says how many frames it holds (readers find them without an index). The frame rate in the headers is, at the
// end, the rate of the frames the file holds, from their time stamps: a recording that lost frames
// on the way to the disk still plays as long as it ran.
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/vidlink/writers/file_out.h"
#include "platform/vidlink/writers/frame_writer.h"

namespace vidlink {
namespace {

// A rate of bytes a second in its 32-bit field: a large frame at a high rate does not fit, and takes
// the field's largest value instead of an undefined conversion.
uint32_t BytesPerSecondField(double bytes_per_second) {
  if (!(bytes_per_second > 0)) return 0;
  return bytes_per_second >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes_per_second);
}

constexpr uint32_t kSuperIndexEntries = 256;   // 256 segments of 1 GiB each
constexpr uint32_t kAvihFlags = 0x10;          // AVIF_HASINDEX
constexpr uint32_t kKeyFrame = 0x10;           // AVIIF_KEYFRAME

struct Segment {
  uint64_t riff_pos = 0;   // the 'RIFF' of the segment
  uint64_t movi_pos = 0;   // the 'movi' fourcc of its frame list
  size_t first = 0;        // index of its first frame
  uint64_t end = 0;        // end of the segment once finished
};

class AviWriter : public FrameWriter {
 public:
  explicit AviWriter(uint64_t limit) : limit_(limit) {}
  ~AviWriter() override { Close(); }

  bool Open(const std::string& path, const FrameFormat& format) override {
    if (!format.Valid()) {
      error_ = "unusable frame format";
      return false;
    }
    format_ = format;
    frame_bytes_ = static_cast<uint32_t>(format.FrameBytes());
    if (!out_.Open(path)) return Fail();
    frames_ = 0;
    chunks_.clear();
    times_.clear();
    segments_.clear();
    failed_ = false;
    if (!WriteHeaders() || !BeginSegment()) return Fail();
    return true;
  }

  bool Write(const uint8_t* rows, int64_t time) override {
    if (!out_.is_open() || failed_) return false;
    // A segment holds its frames and indexes below the limit (and always below 4 GiB).
    const uint64_t index_bytes = 32 + 8 * (Count() + 1) + (segments_.size() == 1 ? 8 + 16 * (Count() + 1) : 0);
    const uint64_t after = out_.position() + 8 + frame_bytes_ + index_bytes - segments_.back().riff_pos;
    if (Count() > 0 && after > limit_) {
      if (segments_.size() >= kSuperIndexEntries) {
        error_ = "the recording has reached the largest size an AVI file can index";
        return Abandon();
      }
      if (!FinishSegment() || !BeginSegment()) return Abandon();
    }
    const uint64_t at = out_.position();
    if (!out_.Fourcc("00db") || !out_.Le32(frame_bytes_) || !out_.Write(rows, frame_bytes_)) return Abandon();
    chunks_.push_back(at);
    times_.push_back(time);
    ++frames_;
    if (!PatchProgress()) return Abandon();
    return true;
  }

  bool Close() override {
    if (!out_.is_open()) return !failed_;
    bool ok = !failed_;
    if (ok && !FinishSegment()) {
      ok = false;
      Recover();
    }
    if (!PatchTotals() && ok) {
      ok = false;
      error_ = out_.error();
    }
    if (!out_.Close() && ok) {
      ok = false;
      error_ = out_.error();
    }
    return ok;
  }

 private:
  bool Fail() {
    error_ = out_.error();
    out_.Close();
    return false;
  }

  // After a failed write: keep what is complete, finish the file and take no more frames.
  bool Abandon() {
    if (error_.empty() || !out_.error().empty()) error_ = out_.error();
    failed_ = true;
    Recover();
    PatchTotals();
    out_.Close();
    return false;
  }

  size_t Count() const { return chunks_.size() - segments_.back().first; }

  bool WriteHeaders() {
    const uint32_t palette = format_.bits == 8 ? 1024 : 0;
    const uint32_t strf_size = 40 + palette;
    const uint32_t indx_size = 24 + 16 * kSuperIndexEntries;
    const uint32_t strl_size = 4 + (8 + 56) + (8 + strf_size) + (8 + indx_size);
    const uint32_t odml_size = 4 + 8 + 248;
    const uint32_t hdrl_size = 4 + (8 + 56) + (8 + strl_size) + (8 + odml_size);
    const uint32_t us_per_frame = static_cast<uint32_t>(std::lround(1e6 / format_.frames_per_second));
    const uint32_t rate = static_cast<uint32_t>(std::lround(format_.frames_per_second * 1000.0));
    bool ok = out_.Fourcc("RIFF") && out_.Le32(0) && out_.Fourcc("AVI ") && out_.Fourcc("LIST") &&
              out_.Le32(hdrl_size) && out_.Fourcc("hdrl");
    // avih
    ok = ok && out_.Fourcc("avih") && out_.Le32(56);
    avih_rate_ = out_.position();
    ok = ok && out_.Le32(us_per_frame) && out_.Le32(BytesPerSecondField(frame_bytes_ * format_.frames_per_second)) &&
         out_.Le32(0) && out_.Le32(kAvihFlags);
    avih_frames_ = out_.position();
    ok = ok && out_.Le32(0) && out_.Le32(0) && out_.Le32(1) && out_.Le32(frame_bytes_ + 8) &&
         out_.Le32(static_cast<uint32_t>(format_.width)) && out_.Le32(static_cast<uint32_t>(format_.height)) &&
         out_.Zeros(16);
    // strl: strh
    ok = ok && out_.Fourcc("LIST") && out_.Le32(strl_size) && out_.Fourcc("strl") && out_.Fourcc("strh") &&
         out_.Le32(56) && out_.Fourcc("vids") && out_.Fourcc("DIB ") && out_.Le32(0) && out_.Le16(0) && out_.Le16(0) &&
         out_.Le32(0);
    strh_rate_ = out_.position();
    ok = ok && out_.Le32(1000) && out_.Le32(rate) && out_.Le32(0);
    strh_length_ = out_.position();
    ok = ok && out_.Le32(0) && out_.Le32(frame_bytes_) && out_.Le32(0xFFFFFFFFu) && out_.Le32(0) && out_.Le16(0) &&
         out_.Le16(0) && out_.Le16(static_cast<uint16_t>(format_.width)) &&
         out_.Le16(static_cast<uint16_t>(format_.height));
    // strf: the frames' info header (bottom-up rows) and, for grey frames, a grey palette
    ok = ok && out_.Fourcc("strf") && out_.Le32(strf_size) && out_.Le32(40) &&
         out_.Le32(static_cast<uint32_t>(format_.width)) && out_.Le32(static_cast<uint32_t>(format_.height)) &&
         out_.Le16(1) && out_.Le16(static_cast<uint16_t>(format_.bits)) && out_.Le32(0) && out_.Le32(frame_bytes_) &&
         out_.Le32(0) && out_.Le32(0) && out_.Le32(palette != 0 ? 256 : 0) && out_.Le32(0);
    for (uint32_t i = 0; ok && i < palette / 4; ++i) {
      const uint8_t entry[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
      ok = out_.Write(entry, 4);
    }
    // indx: the super index, filled as segments end
    ok = ok && out_.Fourcc("indx") && out_.Le32(indx_size) && out_.Le16(4) && out_.Write("\0\0", 2);
    indx_used_ = out_.position();
    ok = ok && out_.Le32(0) && out_.Fourcc("00db") && out_.Zeros(12);
    indx_entries_ = out_.position();
    ok = ok && out_.Zeros(16 * kSuperIndexEntries);
    // odml
    ok = ok && out_.Fourcc("LIST") && out_.Le32(odml_size) && out_.Fourcc("odml") && out_.Fourcc("dmlh") &&
         out_.Le32(248);
    dmlh_frames_ = out_.position();
    ok = ok && out_.Zeros(248);
    return ok;
  }

  bool BeginSegment() {
    Segment s;
    s.first = chunks_.size();
    if (segments_.empty()) {
      s.riff_pos = 0;
    } else {
      s.riff_pos = out_.position();
      if (!out_.Fourcc("RIFF") || !out_.Le32(0) || !out_.Fourcc("AVIX")) return false;
    }
    if (!out_.Fourcc("LIST") || !out_.Le32(0)) return false;
    s.movi_pos = out_.position();
    if (!out_.Fourcc("movi")) return false;
    segments_.push_back(s);
    return true;
  }

  // Appends the segment's standard index (and in the first segment the idx1 index), then sets the
  // list and segment sizes and the segment's super-index entry.
  bool FinishSegment() {
    Segment& s = segments_.back();
    const size_t n = Count();
    std::vector<uint8_t> ix(32 + 8 * n);
    auto put32 = [](uint8_t* p, uint32_t v) {
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(ix.data(), "ix00", 4);
    put32(&ix[4], static_cast<uint32_t>(ix.size() - 8));
    ix[8] = 2;    // longs per entry
    ix[11] = 1;   // AVI_INDEX_OF_CHUNKS
    put32(&ix[12], static_cast<uint32_t>(n));
    std::memcpy(&ix[16], "00db", 4);
    put32(&ix[20], static_cast<uint32_t>(s.movi_pos));
    put32(&ix[24], static_cast<uint32_t>(s.movi_pos >> 32));
    for (size_t i = 0; i < n; ++i) {
      put32(&ix[32 + 8 * i], static_cast<uint32_t>(chunks_[s.first + i] + 8 - s.movi_pos));
      put32(&ix[36 + 8 * i], frame_bytes_);
    }
    const uint64_t ix_pos = out_.position();
    if (!out_.Write(ix.data(), ix.size())) return false;
    const uint64_t movi_end = out_.position();
    if (segments_.size() == 1) {
      std::vector<uint8_t> idx(8 + 16 * n);
      std::memcpy(idx.data(), "idx1", 4);
      put32(&idx[4], static_cast<uint32_t>(16 * n));
      for (size_t i = 0; i < n; ++i) {
        std::memcpy(&idx[8 + 16 * i], "00db", 4);
        put32(&idx[12 + 16 * i], kKeyFrame);
        put32(&idx[16 + 16 * i], static_cast<uint32_t>(chunks_[i] - s.movi_pos));
        put32(&idx[20 + 16 * i], frame_bytes_);
      }
      if (!out_.Write(idx.data(), idx.size())) return false;
    }
    s.end = out_.position();
    const size_t k = segments_.size() - 1;
    return out_.PatchLe32(s.movi_pos - 4, static_cast<uint32_t>(movi_end - s.movi_pos)) &&
           out_.PatchLe32(s.riff_pos + 4, static_cast<uint32_t>(s.end - s.riff_pos - 8)) &&
           out_.PatchLe64(indx_entries_ + 16 * k, ix_pos) &&
           out_.PatchLe32(indx_entries_ + 16 * k + 8, static_cast<uint32_t>(ix.size())) &&
           out_.PatchLe32(indx_entries_ + 16 * k + 12, static_cast<uint32_t>(n)) &&
           out_.PatchLe32(indx_used_, static_cast<uint32_t>(k + 1));
  }

  // Drops the frames that did not reach the disk whole and finishes the last segment that still
  // has frames, dropping further frames while its indexes find no room.
  void Recover() {
    const uint64_t disk = out_.DiskSize();
    while (!chunks_.empty() && chunks_.back() + 8 + frame_bytes_ > disk) {
      chunks_.pop_back();
      --frames_;
    }
    while (segments_.size() > 1 && segments_.back().first >= chunks_.size()) {
      segments_.pop_back();
      out_.Truncate(segments_.back().end);   // that segment was finished before the next began
      return;
    }
    for (;;) {
      const Segment& s = segments_.back();
      out_.Truncate(Count() > 0 ? chunks_.back() + 8 + frame_bytes_ : s.movi_pos + 4);
      if (FinishSegment()) return;
      if (Count() == 0) return;
      chunks_.pop_back();
      --frames_;
    }
  }

  // The rate of the frames held: n frames whose time stamps span d have n - 1 intervals of d / (n - 1).
  // The format's rate stays when the stamps tell nothing (one frame, equal stamps).
  double HeldRate() const {
    if (chunks_.size() < 2) return format_.frames_per_second;
    const int64_t span = times_[chunks_.size() - 1] - times_[0];
    if (span <= 0) return format_.frames_per_second;
    const double rate = static_cast<double>(chunks_.size() - 1) * 1e7 / static_cast<double>(span);
    return rate < 0.001 ? 0.001 : rate > 100000.0 ? 100000.0 : rate;
  }

  // The header as it stands after the last frame: the open segment's size and its frame list's, and
  // the counts. The frame is in the file (flushed first) before the header counts it.
  bool PatchProgress() {
    const Segment& s = segments_.back();
    const uint64_t end = out_.position();
    const uint32_t first = static_cast<uint32_t>(segments_.size() > 1 ? segments_[1].first : chunks_.size());
    const FileOut::Patch patches[] = {{s.movi_pos - 4, static_cast<uint32_t>(end - s.movi_pos)},
                                      {s.riff_pos + 4, static_cast<uint32_t>(end - s.riff_pos - 8)},
                                      {avih_frames_, first},
                                      {strh_length_, static_cast<uint32_t>(chunks_.size())},
                                      {dmlh_frames_, static_cast<uint32_t>(chunks_.size())}};
    return out_.FlushAndPatch(patches, std::size(patches));
  }

  bool PatchTotals() {
    if (!out_.is_open()) return false;
    const size_t first = segments_.size() > 1 ? segments_[1].first : chunks_.size();
    const double rate = HeldRate();
    const uint32_t us_per_frame = static_cast<uint32_t>(std::lround(1e6 / rate));
    return out_.PatchLe32(avih_rate_, us_per_frame) &&
           out_.PatchLe32(avih_rate_ + 4, BytesPerSecondField(frame_bytes_ * rate)) &&
           out_.PatchLe32(strh_rate_ + 4, static_cast<uint32_t>(std::lround(rate * 1000.0))) &&
           out_.PatchLe32(avih_frames_, static_cast<uint32_t>(first)) &&
           out_.PatchLe32(strh_length_, static_cast<uint32_t>(chunks_.size())) &&
           out_.PatchLe32(dmlh_frames_, static_cast<uint32_t>(chunks_.size()));
  }

  uint64_t limit_;
  FileOut out_;
  uint32_t frame_bytes_ = 0;
  bool failed_ = false;
  std::vector<uint64_t> chunks_;   // position of every frame's chunk
  std::vector<Segment> segments_;
  uint64_t avih_frames_ = 0, strh_length_ = 0, dmlh_frames_ = 0, indx_used_ = 0, indx_entries_ = 0;
  uint64_t avih_rate_ = 0, strh_rate_ = 0;   // microseconds per frame; the scale, then the rate
  std::vector<int64_t> times_;               // time stamp of every frame written (the first chunks_.size() are held)
};

}   // namespace

std::unique_ptr<FrameWriter> MakeAviWriter(uint64_t segment_limit) {
  const uint64_t cap = 0xF0000000u;   // every segment well below 4 GiB
  return std::make_unique<AviWriter>(segment_limit < cap ? segment_limit : cap);
}

}   // namespace vidlink
