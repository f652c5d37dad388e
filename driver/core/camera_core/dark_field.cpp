/*
 * Averages captured frames into a dark frame, subtracts it from output images and patches hot
 * pixels, and moves the dark frame to and from BMP files. BeginCapture opens a run, apply feeds
 * images into it through AccumulateFrame, and FinishCapture turns the sums into the dark frame and
 * its hot-pixel list. Outside a run, apply corrects the image instead. The hot list is derived
 * from the dark frame, so code that replaces the frame must call FindHotPixels, and code that
 * drops it must clear the list. One recursive lock guards this shared state.
 */
#include "driver/core/camera_core/dark_field.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

// The 14-byte file header plus the 40-byte info header; the pixel rows follow directly, as there
// is no palette at 24 bits.
constexpr size_t kBmpHeaders = 54;
// A bound on the frame size the corrector accepts (16,384 pixels a side).
constexpr int kMaxSide = 16384;

// Unpadded row length, unlike the image stride: 5 pixels take 15 bytes here but 16 in an image or
// BMP row. Mixing the two up shears the picture.
size_t DarkRowBytes(int width) {
  return static_cast<size_t>(width) * 3;
}

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
// Each byte is widened to unsigned before its shift; a plain byte promotes to int, where a top
// byte of 128 or more shifted by 24 would reach the sign bit.
uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}   // namespace

// A side outside 1 to kMaxSide becomes 0, and BeginCapture refuses to start while either side is
// 0.
IDfcBaseImpl::IDfcBaseImpl(int width, int height)
    : width_(width > 0 && width <= kMaxSide ? width : 0), height_(height > 0 && height <= kMaxSide ? height : 0) {}

bool IDfcBaseImpl::Enabled() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return enabled_;
}

void IDfcBaseImpl::SetEnabled(bool on) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  enabled_ = on;
}

bool IDfcBaseImpl::IsValid() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return !dark_.empty();
}

// The callback is replaced before the running check, so a call that ends a run early delivers the
// result to the callback given here, not to the one that started the run. A count of 0 behaves
// like 1, since the first frame already meets it.
int IDfcBaseImpl::BeginCapture(unsigned count, Callback callback, void* ctx) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  callback_ = callback;
  ctx_ = ctx;
  if (capturing_) {
    FinishCapture();
    return 0;
  }
  if (width_ <= 0 || height_ <= 0) return 0;
  sums_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
  capturing_ = true;
  requested_ = count;
  accumulated_ = 0;
  return 1;
}

int IDfcBaseImpl::AccumulateFrame(const uint8_t* image, int width, int height) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A frame of another size is not counted and returns 1, so the run keeps waiting for frames that
  // match.
  if (!capturing_ || width != width_ || height != height_) return 1;
  const size_t stride = imgproc_row_stride(width);
  const size_t row = DarkRowBytes(width);
  uint32_t* sum = sums_.data();
  for (int y = 0; y < height; ++y, sum += row) {
    const uint8_t* src = image + y * stride;
    for (size_t i = 0; i < row; ++i) sum[i] += src[i];
  }
  ++accumulated_;
  if (accumulated_ < requested_) {
    if (callback_) callback_(ctx_, static_cast<int>(accumulated_), static_cast<int>(requested_), nullptr, 0, 0);
  } else {
    FinishCapture();
  }
  return 0;
}

// Ends a run with the average of the frames received so far, which may be fewer than requested.
// The division truncates: a sum of 11 over 4 frames gives 2. With no frame received, an earlier
// dark frame stays and is what the callback gets.
void IDfcBaseImpl::FinishCapture() {
  if (width_ > 0 && height_ > 0 && capturing_ && accumulated_ > 0) {
    dark_.resize(sums_.size());
    for (size_t i = 0; i < sums_.size(); ++i) dark_[i] = static_cast<uint8_t>(sums_[i] / accumulated_);
    FindHotPixels();
  }
  sums_.clear();
  sums_.shrink_to_fit();
  capturing_ = false;
  requested_ = 0;
  accumulated_ = 0;
  // Called last, after the capture state is reset, so a callback that calls BeginCapture starts a
  // new run instead of ending this one. The pointer is to the live dark frame, not a copy.
  if (!dark_.empty() && callback_) callback_(ctx_, width_, height_, dark_.data(), width_, height_);
}

// Lists pixels whose luma exceeds the mean by more than 16: with a mean of 10, a luma of 27 is hot
// and 26 is not. Border pixels are left out because Subtract reads all four neighbours of a listed
// pixel. A mean above 64 leaves the list empty.
void IDfcBaseImpl::FindHotPixels() {
  hot_.clear();
  if (dark_.empty() || width_ < 3 || height_ < 3) return;
  const LumaTables& luma = imgproc_luma_tables();
  const size_t row = DarkRowBytes(width_);
  auto lumaAt = [&](int x, int y) {
    const uint8_t* p = dark_.data() + y * row + x * 3;   // blue, green, red
    return luma.blue[p[0]] + luma.green[p[1]] + luma.red[p[2]];
  };
  uint64_t total = 0;
  for (int y = 1; y < height_ - 1; ++y)
    for (int x = 1; x < width_ - 1; ++x) total += lumaAt(x, y);
  const uint64_t mean = total / (static_cast<uint64_t>(width_) * height_);
  if (mean > 64) return;
  for (int y = 1; y < height_ - 1; ++y)
    for (int x = 1; x < width_ - 1; ++x)
      if (static_cast<uint64_t>(lumaAt(x, y)) > mean + 16) {
        hot_.push_back(x);
        hot_.push_back(y);
      }
}

void IDfcBaseImpl::Subtract(uint8_t* image, int width, int height) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (dark_.empty() || !enabled_ || width != width_ || height != height_) return;
  const size_t stride = imgproc_row_stride(width);
  const size_t row = DarkRowBytes(width);
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = image + y * stride;
    const uint8_t* dark = dark_.data() + y * row;
    // Clamped at 0, as an unsigned byte would wrap: 5 minus 9 must give black, not 252.
    for (size_t i = 0; i < row; ++i) dst[i] = dst[i] > dark[i] ? static_cast<uint8_t>(dst[i] - dark[i]) : 0;
  }
  // Runs after the subtraction, so the neighbours are already corrected values. Pixels are patched
  // in list order, so a hot pixel beside an earlier one averages in the patched value. Neighbours
  // 10, 12, 11 and 13 sum to 46 and give 11.
  for (size_t k = 0; k + 1 < hot_.size(); k += 2) {
    const int x = hot_[k], y = hot_[k + 1];
    uint8_t* p = image + y * stride + x * 3;
    const auto up = static_cast<ptrdiff_t>(stride);
    for (ptrdiff_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c - up] + p[c + up] + p[c - 3] + p[c + 3]) >> 2);
  }
}

// The object takes on the size of the frame, so images must have that size from then on to be
// corrected. A longer buffer is cut to the exact length; the enabled flag is left alone.
bool IDfcBaseImpl::SetDarkFrame(std::vector<uint8_t> frame, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (frame.size() < DarkRowBytes(width) * height) return false;
  frame.resize(DarkRowBytes(width) * height);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  dark_ = std::move(frame);
  width_ = width;
  height_ = height;
  FindHotPixels();
  return true;
}

// The hot list goes with the frame, while the size and the enabled flag stay, so a new capture can
// follow directly.
std::vector<uint8_t> IDfcBaseImpl::DetachDarkFrame(int* width, int* height) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (width) *width = width_;
  if (height) *height = height_;
  hot_.clear();
  return std::exchange(dark_, {});
}

// The same size changes nothing. A new size makes the dark frame useless, so it is dropped,
// correction is switched off and a running capture is abandoned without a last callback.
void IDfcBaseImpl::Resize(int width, int height) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (width == width_ && height == height_) return;
  enabled_ = false;
  width_ = width > 0 && width <= kMaxSide ? width : 0;
  height_ = height > 0 && height <= kMaxSide ? height : 0;
  capturing_ = false;
  requested_ = 0;
  accumulated_ = 0;
  callback_ = nullptr;
  ctx_ = nullptr;
  dark_.clear();
  sums_.clear();
  hot_.clear();
}

// The file is built in memory under the lock and written after its release, so a slow sink does
// not hold up image processing.
IDfcBaseImpl::FileResult IDfcBaseImpl::ExportBmp(ByteSink& sink) const {
  std::vector<uint8_t> file;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (dark_.empty()) return FileResult::kNoDarkFrame;
    const size_t stride = imgproc_row_stride(width_);
    const size_t row = DarkRowBytes(width_);
    const size_t data = stride * height_;
    file.assign(kBmpHeaders + data, 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(h + 2, static_cast<uint32_t>(file.size()));
    PutLe32(h + 10, kBmpHeaders);
    PutLe32(h + 14, 40);
    PutLe32(h + 18, static_cast<uint32_t>(width_));
    PutLe32(h + 22, static_cast<uint32_t>(height_));
    PutLe16(h + 26, 1);
    PutLe16(h + 28, 24);
    PutLe32(h + 34, static_cast<uint32_t>(data));
    // Rows are copied one by one to add the padding, which is already zero from the assign. The
    // positive height in the header marks them as bottom-up.
    for (int y = 0; y < height_; ++y) std::memcpy(h + kBmpHeaders + y * stride, dark_.data() + y * row, row);
  }
  return sink.write(file.data(), file.size()) == file.size() ? FileResult::kOk : FileResult::kFail;
}

IDfcBaseImpl::FileResult IDfcBaseImpl::ImportBmp(ByteSource& source) {
  uint8_t h[kBmpHeaders];
  if (source.read(h, sizeof h) != sizeof h) return FileResult::kFail;
  // Accepts only the 40-byte info header, 24 bits a pixel and no compression, the layout ExportBmp
  // writes.
  if (h[0] != 'B' || h[1] != 'M' || GetLe32(h + 14) != 40 || GetLe16(h + 28) != 24 || GetLe32(h + 30) != 0)
    return FileResult::kFail;
  const auto width = static_cast<int32_t>(GetLe32(h + 18));
  const auto height = static_cast<int32_t>(GetLe32(h + 22));
  if (width <= 0 || height <= 0) return FileResult::kFail;
  int expectW, expectH;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    expectW = width_;
    expectH = height_;
  }
  // The size is checked before anything is read or allocated from what the file claims.
  if (width != expectW || height != expectH) return FileResult::kFail;
  const size_t stride = imgproc_row_stride(width);
  const size_t row = DarkRowBytes(width);
  std::vector<uint8_t> rows(stride);
  // Rows are gathered in a local buffer, so a source that ends early leaves the current dark frame
  // untouched.
  std::vector<uint8_t> frame(row * height);
  for (int y = 0; y < height; ++y) {
    if (source.read(rows.data(), stride) != stride) return FileResult::kFail;
    std::memcpy(frame.data() + y * row, rows.data(), row);
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The lock was free during the read, so the size may have changed since the first check; storing
  // the frame then would break the match between dark_ and the size.
  if (width != width_ || height != height_) return FileResult::kFail;
  dark_ = std::move(frame);
  FindHotPixels();
  return FileResult::kOk;
}

// Also true during a capture with correction off; otherwise the frames to be averaged would not be
// announced as wanted.
bool IDfcBaseImpl::ready_for(int width, int height) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return width == width_ && height == height_ && (capturing_ || (enabled_ && !dark_.empty()));
}

// A frame that went into a capture stays uncorrected, including the one that completes it.
void IDfcBaseImpl::apply(uint8_t* image, int width, int height) {
  if (AccumulateFrame(image, width, height) == 1) Subtract(image, width, height);
}
