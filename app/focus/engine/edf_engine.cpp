// The fusion engine: plane pool, stripe threads, loaders, colour matching, pyramid operators, the
// selection and weighted fusion passes and the packing of the result.
#include "app/focus/engine/edf_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

std::atomic<int> g_stripe_override{-1};

inline int32_t iabs(int32_t v) {
  return v < 0 ? -v : v;
}
inline uint32_t ch(uint32_t cell, int c) {
  return (cell >> (8 * c)) & 255;
}

size_t RowStride(int32_t width) {
  return dib_stride(width, 24);
}

// A job fills some forty planes of up to tens of megabytes each, every page of them new. Each slot is
// its own mapping, aligned to 2 MB and backed by 2 MB pages where the system offers them on request:
// the first touches fault 512 times less often (on a virtual machine each fault costs more than the
// sweep that causes it). A new mapping reads as zeros, which spares the accumulators their clearing.
constexpr size_t kSlotLead = 4096;   // bytes before a plane's first cell
constexpr size_t kSlotTail = 16;

size_t SlotBytes(int64_t plane_bytes) {
  return size_t(plane_bytes) + kSlotLead + kSlotTail;
}

#if defined(__linux__)
constexpr size_t kLargePage = size_t(2) << 20;

uint8_t* MapZeroedBlock(size_t bytes) {
  const size_t span = bytes + kLargePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t first = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  const uintptr_t end = (first + bytes + 4095) & ~uintptr_t(4095);
  if (first > start) munmap(raw, first - start);
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<uint8_t*>(first);
}

void UnmapBlock(uint8_t* block, size_t bytes) {
  munmap(block, (bytes + 4095) & ~size_t(4095));
}
#else
uint8_t* MapZeroedBlock(size_t bytes) {
  return static_cast<uint8_t*>(std::calloc(1, bytes));
}

void UnmapBlock(uint8_t* block, size_t) {
  std::free(block);
}
#endif

}   // namespace

void edf_set_stripe_threads(int count) {
  g_stripe_override.store(count);
}

int32_t EdfPaddedSize(int32_t n) {
  if (n < 1) return -1;
  for (int64_t m = int64_t(n) + 4; m <= int64_t(n) + 2003; ++m) {
    if (m > std::numeric_limits<int32_t>::max() || (m & 3) != 0) continue;
    int64_t rest = m, odd = 1;
    while ((rest & 1) == 0) rest >>= 1;
    for (int p : {3, 5, 7}) {
      while (rest % p == 0) rest /= p, odd *= p;
    }
    if (rest == 1 && odd <= 32) return static_cast<int32_t>(m);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------------
// Construction, destruction

void EdfEngine::Init(bool pyramid_stack, EdfProgressFn progress, void* window, const std::atomic<int32_t>* run_flag) {
  Destroy();
  pyramid_stack_ = pyramid_stack;
  progress_ = progress;
  window_ = window;
  run_flag_ = run_flag;
  frames_ = plane_count_ = width_ = height_ = 0;
  low_edge_ = 0.0f;
  ramp_width_ = 1.0f;
  brightness_ = foreground_ = background_ = final_levels_ = 100;
  levels_ = 0;
  max_levels_ = 100;
  slot_count_ = 0;
}

void EdfEngine::Destroy() {
  StopStripeThreads();
  ResetPlanes();
  slots_.clear();
}

// ---------------------------------------------------------------------------------------------------
// Plane pool

bool EdfEngine::SetUpPlanes() {
  pw_ = EdfPaddedSize(width_);
  ph_ = EdfPaddedSize(height_);
  if (pw_ < 0 || ph_ < 0 || frames_ < 1 || frames_ > EDF_MAX_SOURCES) return false;
  plane_bytes_ = (int64_t(pw_) + 16) * (int64_t(ph_) + 16) * 4;
  // Three pyramids must fit in a plane; the 16 spare rows and columns are not enough for small frames.
  const int64_t bytes = plane_bytes_;
  plane_bytes_ = 0;
  ComputePyramidGeometry();
  plane_bytes_ = bytes;
  plane_bytes_ = std::max(plane_bytes_, (3 * pyr_cells_ + 64) * 4);
  // Every cell index of the passes is a 32-bit int and every slot one heap block.
  if (plane_bytes_ / 4 > std::numeric_limits<int32_t>::max() / 2) return false;
  margin_ = std::max(2, std::min((pw_ - width_) / 2, (ph_ - height_) / 2));
  if (slot_count_ <= 0) slot_count_ = frames_ + 64;
  ResetPlanes();
  slots_.assign(std::min(slot_count_, kHandles), PlaneSlot{});
  for (int id = 0; id < kHandles; ++id) {
    handles_[id] = PlaneHandle{};
    handles_[id].age = id < 512 ? 0u : 0xFFFFFFFFu;
  }
  uint32_t* depth = AcquirePlane(kPlaneDepth);
  uint32_t* result = AcquirePlane(kPlaneResult);
  if (!depth || !result) return false;
  const int64_t cells = int64_t(pw_) * ph_;
  std::fill(depth, depth + cells, 0x10000u);
  std::fill(result, result + cells, empty_marker_);
  ReleaseWrittenPlane(kPlaneDepth);
  ReleaseWrittenPlane(kPlaneResult);
  return true;
}

void EdfEngine::Age() {
  for (int id = 0; id < kHandles - 1; ++id) {
    PlaneHandle& h = handles_[id];
    if (!h.buffer) continue;
    if (id < 512) {
      if (h.age != 0) --h.age;
    } else if (h.age != 0xFFFFFFFFu) {
      ++h.age;
    }
  }
}

int EdfEngine::FindFreeSlot() {
  const int n = static_cast<int>(slots_.size());
  // A slot whose plane was discarded is taken before a new one is mapped: its pages are already there.
  for (int s = 0; s < n; ++s)
    if (slots_[s].memory && slots_[s].owner < 0) return s;
  for (int s = 0; s < n; ++s) {
    PlaneSlot& slot = slots_[s];
    if (!slot.unallocated) continue;
    uint8_t* block = MapZeroedBlock(SlotBytes(plane_bytes_));
    if (!block) return -1;
    slot.memory = reinterpret_cast<uint32_t*>(block + kSlotLead);
    slot.bytes = SlotBytes(plane_bytes_);
    slot.unallocated = false;
    slot.zero = true;
    return s;
  }
  for (int pass = 0; pass < 2; ++pass) {
    int best = -1;
    uint32_t best_age = 0;
    for (int s = 0; s < n; ++s) {
      const PlaneSlot& slot = slots_[s];
      if (!slot.memory || slot.owner < 0) continue;
      const PlaneHandle& h = handles_[slot.owner];
      if (h.refs != 0 || (pass == 0 && h.written)) continue;
      if (h.age > best_age) best_age = h.age, best = s;
    }
    if (best >= 0) {
      PlaneHandle& h = handles_[slots_[best].owner];
      h.buffer = nullptr;
      h.slot = -1;
      slots_[best].owner = -1;
      return best;
    }
  }
  return -1;
}

uint32_t* EdfEngine::BindPlane(int id) {
  const int s = FindFreeSlot();
  if (s < 0) return nullptr;
  PlaneHandle& h = handles_[id];
  h.buffer = slots_[s].memory;
  h.slot = s;
  h.refs = 0;
  h.written = false;
  h.zero = slots_[s].zero;
  slots_[s].zero = false;
  slots_[s].owner = id;
  return h.buffer;
}

uint32_t* EdfEngine::AcquirePlane(int id) {
  if (id < 0 || id >= kHandles) return nullptr;
  Age();
  PlaneHandle& h = handles_[id];
  if (h.buffer) {
    h.zero = false;   // whoever held it may have written it
  } else if (!BindPlane(id)) {
    return nullptr;
  }
  ++h.refs;
  h.age = id < 512 ? 0xFFFFFFFFu : 0u;
  return h.buffer;
}

uint32_t* EdfEngine::Need(int id) {
  uint32_t* p = AcquirePlane(id);
  if (!p) throw EdfNoMemory{};
  return p;
}

uint32_t* EdfEngine::NeedZeroed(int id) {
  uint32_t* p = Need(id);
  PlaneHandle& h = handles_[id];
  if (!h.zero) std::memset(p, 0, size_t(plane_bytes_));
  h.zero = false;
  return p;
}

void EdfEngine::DiscardPlane(int id) {
  if (id < 0 || id >= kHandles) return;
  PlaneHandle& h = handles_[id];
  if (!h.buffer || h.refs != 0) return;
  slots_[h.slot].owner = -1;
  h.buffer = nullptr;
  h.slot = -1;
  h.written = false;
  h.zero = false;
}

void EdfEngine::ReleasePlane(int id) {
  if (id < 0 || id >= kHandles) return;
  PlaneHandle& h = handles_[id];
  h.refs = std::max(0, h.refs - 1);
}

void EdfEngine::ReleaseWrittenPlane(int id) {
  if (id < 0 || id >= kHandles) return;
  ReleasePlane(id);
  handles_[id].written = true;
}

void EdfEngine::CopyPlane(int src, int dst) {
  const uint32_t* s = Need(src);
  uint32_t* d = Need(dst);
  std::memcpy(d, s, size_t(plane_bytes_));
  ReleasePlane(src);
  ReleaseWrittenPlane(dst);
}

void EdfEngine::ResetPlanes() {
  for (PlaneSlot& slot : slots_) {
    if (slot.memory) UnmapBlock(reinterpret_cast<uint8_t*>(slot.memory) - kSlotLead, slot.bytes);
    slot = PlaneSlot{};
    slot.unallocated = false;
  }
  for (PlaneHandle& h : handles_) {
    h.buffer = nullptr;
    h.slot = -1;
    h.refs = 0;
    h.written = false;
    h.zero = false;
  }
}

int EdfEngine::ResetHandle(int id) {
  if (id < 0 || id >= kHandles) return -1;
  PlaneHandle& h = handles_[id];
  if (h.slot >= 0) slots_[h.slot].owner = -1;
  h = PlaneHandle{};
  h.age = id < 512 ? 0u : 0xFFFFFFFFu;
  return id < 512 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------------
// Stripe threads

void EdfEngine::StartStripeThreads(int processors) {
  StopStripeThreads();
  int n = 0;
  const int forced = g_stripe_override.load();
  if (forced >= 0) {
    n = std::min(forced, 4) & ~1;
  } else {
    const int64_t work = int64_t(frames_) * (int64_t(pw_) * ph_) / 4194304;
    if (frames_ >= 4 && work >= 2 && width_ >= 128 && height_ >= 128 && processors >= 2) {
      n = static_cast<int>(std::min<int64_t>({processors, 4, work}));
      n &= ~1;
    }
  }
  if (n <= 1) return;
  stripe_quit_ = false;
  for (int i = 0; i < n; ++i) {
    try {
      threads_.emplace_back([this, i] { StripeThreadMain(i); });
    } catch (...) {
      break;
    }
  }
  if (threads_.size() == 1) StopStripeThreads();
  stripe_active_ = static_cast<int>(threads_.size());
}

void EdfEngine::StripeThreadMain(int index) {
  uint64_t seen = 0;
  for (;;) {
    std::unique_lock lock(stripe_mutex_);
    stripe_start_.wait(lock, [&] { return stripe_quit_ || stripe_generation_ != seen; });
    if (stripe_quit_) return;
    seen = stripe_generation_;
    const auto* job = stripe_job_;
    const int count = stripe_active_;
    lock.unlock();
    if (index < count) (*job)(index, count);
    lock.lock();
    if (--stripe_pending_ == 0) stripe_done_.notify_one();
  }
}

void EdfEngine::RunStripes(int rows, const std::function<void(int, int)>& job) {
  const int n = static_cast<int>(threads_.size());
  if (n < 2 || rows < n) {
    job(0, 1);
    return;
  }
  std::unique_lock lock(stripe_mutex_);
  stripe_job_ = &job;
  stripe_active_ = n;
  stripe_pending_ = n;
  ++stripe_generation_;
  stripe_start_.notify_all();
  stripe_done_.wait(lock, [&] { return stripe_pending_ == 0; });
  stripe_job_ = nullptr;
}

void EdfEngine::StopStripeThreads() {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(stripe_mutex_);
    stripe_quit_ = true;
  }
  stripe_start_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
  stripe_quit_ = false;
}

// ---------------------------------------------------------------------------------------------------
// Loading

int EdfEngine::StorePlane(int id, const uint8_t* pixels) {
  uint32_t* plane = AcquirePlane(id);
  if (!plane) return EdfErrNoMemory;
  const size_t stride = RowStride(width_);
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* src = pixels + size_t(y) * stride;
    uint32_t* dst = plane + int64_t(margin_ + y) * pw_ + margin_;
    for (int32_t x = 0; x < width_; ++x, src += 3) dst[x] = edf_cell(src[2], src[1], src[0], kEdfFlagPixel);
  }
  MirrorMargins(id);
  ReleaseWrittenPlane(id);
  AcquirePlane(id);   // stays resident for the rest of the job
  return 0;
}

void EdfEngine::MirrorMargins(int f) {
  uint32_t* p = Need(f);
  const int m = margin_, w = width_, h = height_;
  const auto mirror = [](int i, int lo, int hi) {
    // Reflection about lo and hi without repeating the edge, kept inside [lo, hi].
    while (i < lo || i > hi) {
      if (i < lo) i = 2 * lo - i;
      if (i > hi) i = 2 * hi - i;
      if (lo == hi) return lo;
    }
    return i;
  };
  const uint32_t margin_flag = kEdfFlagMargin << 24;
  for (int y = m; y < m + h; ++y) {
    uint32_t* row = p + int64_t(y) * pw_;
    for (int x = 0; x < m; ++x) row[x] = (row[mirror(x, m, m + w - 1)] & 0xFFFFFF) | margin_flag;
    for (int x = m + w; x < pw_; ++x) row[x] = (row[mirror(x, m, m + w - 1)] & 0xFFFFFF) | margin_flag;
  }
  for (int y = 0; y < ph_; ++y) {
    if (y >= m && y < m + h) continue;
    const uint32_t* src = p + int64_t(mirror(y, m, m + h - 1)) * pw_;
    uint32_t* row = p + int64_t(y) * pw_;
    for (int x = 0; x < pw_; ++x) row[x] = (src[x] & 0xFFFFFF) | margin_flag;
  }
  ReleaseWrittenPlane(f);
}

bool EdfEngine::LoadFrames(const uint8_t* const* pixels, int32_t count, int32_t width, int32_t height) {
  height_ = height;
  width_ = width;
  frames_ = count;
  if (width < 1 || height < 1 || !SetUpPlanes()) {
    Report(0, EdfErrNoMemory);
    return false;
  }
  if (!Running()) return Report(0, EdfErrCancelled), false;
  Report(0, 2);
  for (int32_t i = 0; i < count; ++i) {
    if (StorePlane(i, pixels[i]) != 0) return Report(0, EdfErrNoMemory), false;
    Report(uintptr_t(i), EdfCodeFrameUsed);
    if (!Running()) return Report(0, EdfErrCancelled), false;
    Report(0, i * 16 / count + 2);
  }
  plane_count_ = frames_;
  return true;
}

bool EdfEngine::LoadFiles(const char16_t* const* paths, int32_t count, EdfHost* host) {
  frames_ = count;
  PackedDib* image = host->OpenImage(paths[0]);
  if (!image) return Report(0, EdfErrOpenFailed), false;
  if (image->biSize != kDibInfoHeaderSize || dib_bit_count(image) != 24) {
    host->FreeImage(image);
    return Report(0, EdfErrNot24Bit), false;
  }
  if (!Running()) return host->FreeImage(image), Report(0, EdfErrCancelled), false;
  Report(0, 1);
  height_ = std::abs(image->biHeight);
  width_ = image->biWidth;
  if (width_ < 1 || height_ < 1 || !SetUpPlanes()) {
    host->FreeImage(image);
    return Report(0, EdfErrNoMemory), false;
  }
  if (!Running()) return host->FreeImage(image), Report(0, EdfErrCancelled), false;
  Report(0, 3);
  if (StorePlane(0, dib_bits(image)) != 0) return host->FreeImage(image), Report(0, EdfErrNoMemory), false;
  std::memcpy(ref_header_, image, 40);
  host->FreeImage(image);
  if (!Running()) return Report(0, EdfErrCancelled), false;
  Report(0, 4);
  for (int32_t i = 1; i < count; ++i) {
    image = host->OpenImage(paths[i]);
    if (!image) return Report(uintptr_t(i), EdfErrOpenFailed), false;
    int32_t code = 0;
    uintptr_t value = 0;
    if (image->biSize != kDibInfoHeaderSize || dib_bit_count(image) != 24) {
      code = EdfErrNot24Bit;
    } else if (image->biWidth != width_ || std::abs(image->biHeight) != height_) {
      code = EdfErrSizeMismatch, value = uintptr_t(i);
    } else if (StorePlane(i, dib_bits(image)) != 0) {
      code = EdfErrNoMemory;
    }
    host->FreeImage(image);
    if (code == 0 && !Running()) code = EdfErrCancelled;
    if (code != 0) return Report(value, code), false;
    Report(0, 16 * i / count + 4);
  }
  plane_count_ = frames_;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Colour matching

void EdfEngine::MatchColours() {
  if (frames_ < 1) return;
  std::vector<int64_t> sums(size_t(frames_) * 3);
  const int s = ph_ / 100 + 1, t = pw_ / 100 + 1;
  for (int i = 0; i < frames_ && Running(); ++i) {
    const uint32_t* p = Need(i);
    int64_t r = 0, g = 0, b = 0;
    for (int y = 0; y < ph_; y += s) {
      for (int x = 0; x < pw_; x += t) {
        const uint32_t c = p[int64_t(y) * pw_ + x];
        b += ch(c, 0), g += ch(c, 1), r += ch(c, 2);
      }
    }
    sums[size_t(i) * 3 + 0] = std::max<int64_t>(r, 1);
    sums[size_t(i) * 3 + 1] = std::max<int64_t>(g, 1);
    sums[size_t(i) * 3 + 2] = std::max<int64_t>(b, 1);
    ReleasePlane(i);
  }
  const int64_t* target = &sums[size_t(frames_ - 1) * 3];
  // Gains are in 1/64; a frame far darker than the target would need a gain beyond any useful range,
  // so gains are capped (and all products are 64-bit) to keep the results meaningful.
  constexpr int64_t kMaxGain = 64 * 255;
  for (int i = 0; i < frames_ && Running(); ++i) {
    int64_t gain[3];
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c) {
      gain[c] = std::min(kMaxGain, target[c] * 64 / sums[size_t(i) * 3 + c]);
      for (int v = 0; v < 256; ++v) table[c][v] = uint8_t(std::min<int64_t>(255, v * gain[c] / 64));
    }
    uint32_t* p = Need(i);
    const int64_t cells = int64_t(pw_) * ph_;
    for (int64_t n = 0; n < cells; ++n) {
      const uint32_t c = p[n];
      const uint32_t r = ch(c, 2), g = ch(c, 1), b = ch(c, 0);
      const uint32_t lr = table[0][r], lg = table[1][g], lb = table[2][b];
      if (lr != 255 && lg != 255 && lb != 255) {
        p[n] = (c & 0xFF000000u) | edf_cell(lr, lg, lb, 0);
      } else {
        const int64_t r2 = gain[0] * r / 64, g2 = gain[1] * g / 64, b2 = gain[2] * b / 64;
        const int64_t m = std::max<int64_t>({r2, g2, b2, 1});
        const auto fit = [m](int64_t v) { return uint32_t(std::min<int64_t>(255, v * 255 / m)); };
        p[n] = (c & 0xFF000000u) | edf_cell(fit(r2), fit(g2), fit(b2), 0);
      }
    }
    ReleaseWrittenPlane(i);
  }
}

// ---------------------------------------------------------------------------------------------------
// Pyramid geometry and operators

void EdfEngine::ComputePyramidGeometry() {
  lo_[0] = lo_[1] = 0;
  lw_[0] = pw_ + 4, lh_[0] = ph_ + 4;
  lw_[1] = pw_ / 2 + 4, lh_[1] = ph_ / 2 + 4;
  int k = 1;
  for (;; ++k) {
    lo_[k + 1] = lo_[k] + int64_t(lw_[k]) * lh_[k];
    lw_[k + 1] = (lw_[k] - 4) / 2 + 4;
    lw_[k + 1] += lw_[k + 1] & 1;
    lh_[k + 1] = (lh_[k] - 4) / 2 + 4;
    lh_[k + 1] += lh_[k + 1] & 1;
    if ((lw_[k + 1] == 6 && lh_[k + 1] == 6) || k + 1 >= 25) break;
  }
  levels_ = k + 1;
  const int L = levels_;
  lw_[L + 1] = lw_[L], lh_[L + 1] = lh_[L];
  lo_[L + 1] = lo_[L] + int64_t(lw_[L]) * lh_[L];
  pyr_cells_ = lo_[L + 1] + int64_t(lw_[L]) * lh_[L];
  // Three pyramids share one plane.
  if (plane_bytes_ > 0 && 3 * pyr_cells_ > plane_bytes_ / 4) throw EdfNoMemory{};
}

void EdfEngine::FillBorder2(int32_t* p, int k) {
  const int w = lw_[k], h = lh_[k];
  const bool rw = Rounded(lw_, k), rh = Rounded(lh_, k);
  for (int y = 0; y < h; ++y) {
    int32_t* row = p + int64_t(y) * w;
    row[0] = row[1] = row[2];
    if (rw) {
      row[w - 3] = row[w - 2] = row[w - 1] = row[w - 4];
    } else {
      row[w - 2] = row[w - 1] = row[w - 3];
    }
  }
  const auto copy_row = [&](int dst, int src) { std::memcpy(p + int64_t(dst) * w, p + int64_t(src) * w, w * 4); };
  copy_row(0, 2), copy_row(1, 2);
  if (rh) {
    for (int y = h - 3; y < h; ++y) copy_row(y, h - 4);
  } else {
    copy_row(h - 2, h - 3), copy_row(h - 1, h - 3);
  }
}

void EdfEngine::FillBorder1(int32_t* p, int k) {
  const int w = lw_[k], h = lh_[k];
  const bool rw = Rounded(lw_, k);
  for (int y = 0; y < h; ++y) {
    int32_t* row = p + int64_t(y) * w;
    row[0] = row[1];
    if (rw) {
      row[w - 2] = row[w - 1] = row[w - 3];
    } else {
      row[w - 1] = row[w - 2];
    }
  }
  std::memcpy(p, p + w, w * 4);
  std::memcpy(p + int64_t(h - 1) * w, p + int64_t(h - 2) * w, w * 4);
}

void EdfEngine::Reduce(const int32_t* fine, int kf, int32_t* coarse, int32_t* coarse2, int kc) {
  const int fw = lw_[kf], cw = lw_[kc];
  Sweep(2, lh_[kc] - 2, [&](int y) {
    const int32_t* f0 = fine + int64_t(2 * y - 2) * fw;
    const int32_t* f1 = f0 + fw;
    int32_t* c = coarse + int64_t(y) * cw;
    int32_t* c2 = coarse2 ? coarse2 + int64_t(y) * cw : nullptr;
    for (int x = 2; x < cw - 2; ++x) {
      const int32_t v = (f0[2 * x - 2] + f0[2 * x - 1] + f1[2 * x - 2] + f1[2 * x - 1]) / 4;
      c[x] = v;
      if (c2) c2[x] = v;
    }
  });
}

namespace {
// The kernels of the pyramid levels, on rows that do not overlap. The low-pass levels are never
// negative (bytes times 16 and means of them), so their divisions are done unsigned: the same values,
// and they vectorise.

// The 5 x 5 box means, rounded, of the row whose five rows start at r (stride w), for cells 2 .. w - 3;
// the last two cells repeat cell w - 3.
void BoxMeansRow(const int32_t* __restrict r, int w, int32_t* __restrict sums, int32_t* __restrict out) {
  for (int x = 0; x < w; ++x) sums[x] = r[x] + r[x + w] + r[x + 2 * w] + r[x + 3 * w] + r[x + 4 * w];
  for (int x = 2; x < w - 2; ++x)
    out[x] = int32_t(uint32_t(sums[x - 2] + sums[x - 1] + sums[x] + sums[x + 1] + sums[x + 2] + 12) / 25u);
  out[w - 2] = out[w - 1] = out[w - 3];
}

// Coarse cells 2 .. cw - 3 as the means of 2 x 2 fine cells of rows b0 and b1.
void HalveRows(const int32_t* __restrict b0, const int32_t* __restrict b1, int cw, int32_t* __restrict c) {
  for (int x = 2; x < cw - 2; ++x)
    c[x] = int32_t(uint32_t(b0[2 * x - 2] + b0[2 * x - 1] + b1[2 * x - 2] + b1[2 * x - 1]) / 4u);
}

// The binomial sums (1, 2, 1 both ways) of a fine row of the replicated plane whose rows above, at and
// below take coarse rows a, r and b: the rows' weighted sums per coarse column (u, 2 .. last), replicated
// along the fine row (e: fine columns 2 .. wb - 1 take coarse column x / 2 + 1, the border columns the
// nearest), then summed along it (sums, 1 .. w - 2).
void BinomialRowOfExpanded(const int32_t* __restrict a, const int32_t* __restrict r, const int32_t* __restrict b, int w,
                           int wb, int last, int32_t* __restrict u, int32_t* __restrict e, int32_t* __restrict sums) {
  for (int c = 2; c <= last; ++c) u[c] = a[c] + 2 * r[c] + b[c];
  e[0] = e[1] = u[2];
  for (int x = 2; x < wb; ++x) e[x] = u[x / 2 + 1];
  for (int x = wb; x < w; ++x) e[x] = u[last];
  for (int x = 1; x < w - 1; ++x) sums[x] = e[x - 1] + 2 * e[x] + e[x + 1];
}
}   // namespace

namespace {
// Buffers of one row of a sweep: on the stack for the usual widths.
class RowBuffer {
 public:
  explicit RowBuffer(int cells) {
    if (cells > kLocal) big_.resize(size_t(cells)), data_ = big_.data();
  }
  int32_t* data() { return data_; }

 private:
  static constexpr int kLocal = 8192;
  int32_t local_[kLocal];
  std::vector<int32_t> big_;
  int32_t* data_ = local_;
};
}   // namespace

int EdfEngine::ExpandedRow(int kf, int y) const {
  // Replicating writes fine rows 2 .. 2 * lh[kf + 1] - 7; FillBorder2 then copies the last of rows 2 .. hb - 1
  // outwards, hb being h - 3 for a rounded level and h - 2 otherwise (and the same for the columns).
  const int h = lh_[kf], hb = Rounded(lh_, kf) ? h - 3 : h - 2;
  return std::clamp(y, 2, hb - 1) / 2 + 1;
}

int EdfEngine::ExpandedColumn(int kf, int x) const {
  const int w = lw_[kf], wb = Rounded(lw_, kf) ? w - 3 : w - 2;
  return std::clamp(x, 2, wb - 1) / 2 + 1;
}

// Fine cell (y, x) of level kf + 1 replicated onto level kf (each coarse cell onto 2 x 2 fine ones, then
// FillBorder2) is coarse cell (ExpandedRow(kf, y), ExpandedColumn(kf, x)); the 3 x 3 binomial sum of the
// replicated plane (rows weighted 1, 2, 1, then columns 1, 2, 1) is taken from the coarse rows: first the rows'
// weighted sum per coarse column, then that sum replicated along the row. sums receives the undivided sums for x
// in 1 .. w - 2.
void EdfEngine::ExpandedSums(const int32_t* coarse, int kf, int y, int32_t* scratch, int32_t* sums) const {
  const int w = lw_[kf], cw = lw_[kf + 1];
  const int wb = Rounded(lw_, kf) ? w - 3 : w - 2;
  BinomialRowOfExpanded(coarse + int64_t(ExpandedRow(kf, y - 1)) * cw, coarse + int64_t(ExpandedRow(kf, y)) * cw,
                        coarse + int64_t(ExpandedRow(kf, y + 1)) * cw, w, wb, ExpandedColumn(kf, w - 1), scratch,
                        scratch + cw, sums);
}

void EdfEngine::ReduceBoxed(const int32_t* p, int k, int32_t* coarse, int32_t* coarse2) {
  const int w = lw_[k], h = lh_[k], cw = lw_[k + 1];
  // The rows past the last the box filter reaches (and the columns, in BoxMeansRow) take its last ones:
  // they only feed the coarse row and column that FillBorder2 replaces (a rounded level's last).
  const auto rows = [&](int y) { return p + int64_t(std::min(y, h - 3) - 2) * w; };
  Sweep(2, lh_[k + 1] - 2, [&](int y) {
    RowBuffer buffer(3 * w);
    int32_t* sums = buffer.data();
    int32_t* b0 = sums + w;
    int32_t* b1 = b0 + w;
    BoxMeansRow(rows(2 * y - 2), w, sums, b0);
    BoxMeansRow(rows(2 * y - 1), w, sums, b1);
    int32_t* c = coarse + int64_t(y) * cw;
    HalveRows(b0, b1, cw, c);
    if (coarse2) std::memcpy(coarse2 + int64_t(y) * cw + 2, c + 2, size_t(cw - 4) * 4);
  });
}

bool EdfEngine::PyramidGuards() {
  if (plane_count_ < 1 && frames_ < 1) return false;
  if (max_levels_ < 3) return false;
  if (max_levels_ > levels_ + 1) max_levels_ = levels_ + 1;
  return lo_[2] != 0;
}

void EdfEngine::ExtractChannel(int f, int channel) {
  if (!PyramidGuards()) return;
  const uint32_t* src = Need(f);
  int32_t* dst = reinterpret_cast<int32_t*>(Need(kPlaneWork));
  const int w0 = lw_[0], shift = 8 * channel;
  Sweep(0, ph_, [&](int y) {
    const uint32_t* s = src + int64_t(y) * pw_;
    int32_t* d = dst + int64_t(y + 2) * w0 + 2;
    for (int x = 0; x < pw_; ++x) d[x] = int32_t((s[x] >> shift) & 255) * 16;
  });
  FillBorder2(dst, 0);
  ReleasePlane(f);
  ReleaseWrittenPlane(kPlaneWork);
}

void EdfEngine::ContrastLevel(int32_t* p, int k, int32_t* q) {
  const int w = lw_[k], h = lh_[k];
  Reduce(p, k, q, nullptr, k + 1);
  FillBorder2(q, k + 1);
  Sweep(1, h - 1, [&](int y) {
    RowBuffer buffer(lw_[k + 1] + 2 * w);
    int32_t* sums = buffer.data() + lw_[k + 1] + w;
    ExpandedSums(q, k, y, buffer.data(), sums);
    int32_t* row = p + int64_t(y) * w;
    for (int x = 1; x < w - 1; ++x) {
      const int32_t d = row[x] - sums[x] / 16;
      row[x] = d * d;
    }
  });
  FillBorder1(p, k);
}

void EdfEngine::BuildContrastPyramid(int f) {
  if (!PyramidGuards()) return;
  const uint32_t* src = Need(f);
  auto* grey = reinterpret_cast<int32_t*>(Need(544));
  auto* pyr = reinterpret_cast<int32_t*>(Need(545));
  const int w0 = lw_[0];
  Sweep(0, ph_, [&](int y) {
    const uint32_t* s = src + int64_t(y) * pw_;
    int32_t* d = grey + int64_t(y + 2) * w0 + 2;
    for (int x = 0; x < pw_; ++x) d[x] = int32_t(ch(s[x], 0) + ch(s[x], 1) + ch(s[x], 2)) / 3;
  });
  ReleasePlane(f);
  FillBorder2(grey, 0);
  ContrastLevel(grey, 0, pyr + lo_[1]);
  for (int k = 1; k <= levels_; ++k) ContrastLevel(pyr + lo_[k], k, pyr + lo_[k + 1]);
  ReleaseWrittenPlane(544);
  ReleaseWrittenPlane(545);
}

void EdfEngine::ColourLevel(int32_t* p, int k, int32_t* q) {
  const int w = lw_[k], h = lh_[k];
  // The low-pass copy (the second pyramid of the plane) is read at the top level only.
  int32_t* low = k + 1 == levels_ ? q + pyr_cells_ : nullptr;
  ReduceBoxed(p, k, q, low);
  FillBorder2(q, k + 1);
  if (low) FillBorder2(low, k + 1);
  Sweep(1, h - 1, [&](int y) {
    RowBuffer buffer(lw_[k + 1] + 2 * w);
    int32_t* sums = buffer.data() + lw_[k + 1] + w;
    ExpandedSums(q, k, y, buffer.data(), sums);
    int32_t* row = p + int64_t(y) * w;
    for (int x = 1; x < w - 1; ++x) row[x] -= sums[x] / 16;
  });
  FillBorder1(p, k);
}

void EdfEngine::BuildColourPyramid() {
  auto* level0 = reinterpret_cast<int32_t*>(Need(kPlaneWork));
  auto* pyr = reinterpret_cast<int32_t*>(Need(541));
  ColourLevel(level0, 0, pyr + lo_[1]);
  for (int k = 1; k <= levels_; ++k) ColourLevel(pyr + lo_[k], k, pyr + lo_[k + 1]);
  ReleaseWrittenPlane(kPlaneWork);
  ReleaseWrittenPlane(541);
}

const int32_t* EdfEngine::Expand(const int32_t* p, int k) {
  auto* out = reinterpret_cast<int32_t*>(Need(545));
  const int w = lw_[k - 1], h = lh_[k - 1];
  Sweep(1, h - 1, [&](int y) {
    RowBuffer buffer(lw_[k] + w);
    int32_t* o = out + int64_t(y) * w;
    ExpandedSums(p, k - 1, y, buffer.data(), o);
    for (int x = 1; x < w - 1; ++x) o[x] /= 16;
  });
  FillBorder1(out, k - 1);
  return out;   // 545 stays acquired until the caller has combined it
}

// ---------------------------------------------------------------------------------------------------
// Fusion passes

void EdfEngine::ClearAccumulators() {
  // The best contrast of a cell is the grey one, the same for the three channels: one plane for level
  // 0 (533) and one for the pyramid (536).
  for (int id = 524; id <= 536; ++id) {
    if (id == 534 || id == 535) continue;
    NeedZeroed(id);
    ReleaseWrittenPlane(id);
  }
  first_fusion_ = true;
  ComputePyramidGeometry();
}

namespace {
// One row of the selection: a cell whose value beats the selected one in magnitude takes the frame's
// label; one whose grey contrast beats the best so far (every cell of the first frame) takes the value,
// and with Store the contrast becomes the best.
template <bool First, bool Store>
void SelectRow(int n, const int32_t* __restrict cur, int32_t* __restrict sel, int32_t* __restrict lab,
               int32_t* __restrict best, const int32_t* __restrict con, int32_t label) {
  for (int i = 0; i < n; ++i) {
    const int32_t v = cur[i], s = sel[i], b = best[i], k = con[i];
    lab[i] = iabs(s) < iabs(v) ? label : lab[i];
    const bool take = First || iabs(b) < iabs(k);
    sel[i] = take ? v : s;
    if (Store) best[i] = take ? k : b;
  }
}
}   // namespace

void EdfEngine::FuseFrameSelect(int f) {
  if (levels_ == 0) return;
  BuildContrastPyramid(f);
  const auto* contrast0 = reinterpret_cast<const int32_t*>(Need(544));
  const auto* contrast = reinterpret_cast<const int32_t*>(Need(545));
  const int32_t label = int32_t((uint32_t(f) << 16) | 1u);
  // The first frame fills every cell: a coefficient whose grey contrast is 0 in every frame would
  // otherwise keep the cleared 0 and its detail would be lost (a flat grey band-pass is common at the
  // coarse levels, where the colour channels still carry detail). Later frames replace it only with
  // a higher contrast, so ties keep the earlier frame.
  const bool first = first_fusion_;
  first_fusion_ = false;
  constexpr int D0 = 533, D = 536;
  for (int c = 0; c < 3; ++c) {
    const int V = 524 + c, Q = 527 + c, T = 530 + c;
    ExtractChannel(f, 2 - c);
    BuildColourPyramid();
    const auto* lap0 = reinterpret_cast<const int32_t*>(Need(kPlaneWork));
    const auto* lap = reinterpret_cast<const int32_t*>(Need(541));
    auto* q = reinterpret_cast<int32_t*>(Need(Q));
    auto* v = reinterpret_cast<int32_t*>(Need(V));
    auto* t = reinterpret_cast<int32_t*>(Need(T));
    auto* d0 = reinterpret_cast<int32_t*>(Need(D0));
    auto* d = reinterpret_cast<int32_t*>(Need(D));
    const int64_t P = pyr_cells_;
    // Every channel compares with the best contrast before this frame; the last one stores the new best.
    const auto row = first ? (c == 2 ? SelectRow<true, true> : SelectRow<true, false>)
                           : (c == 2 ? SelectRow<false, true> : SelectRow<false, false>);
    const auto select = [&](int64_t off, int w, int h, const int32_t* cur_p, int32_t* sel_p, int32_t* lab_p,
                            int32_t* best_p, const int32_t* con_p, const int32_t* low_p, int32_t* low_out) {
      Sweep(0, h, [&](int y) {
        const int64_t a = off + int64_t(y) * w;
        row(w, cur_p + a, sel_p + a, lab_p + a, best_p + a, con_p + a, label);
        if (low_out) std::memcpy(low_out + a, low_p + a, size_t(w) * 4);
      });
    };
    // Only the top level of the low-pass copy is read (by the finishes): that of the last frame.
    for (int k = levels_; k >= 1; --k)
      select(lo_[k], lw_[k], lh_[k], lap, q, q + 2 * P, d, contrast, lap + P, k == levels_ ? q + P : nullptr);
    select(0, lw_[0], lh_[0], lap0, v, t, d0, contrast0, nullptr, nullptr);
    for (int id : {int(kPlaneWork), 541}) ReleasePlane(id);
    for (int id : {Q, V, T, D0, D}) ReleaseWrittenPlane(id);
  }
  ReleasePlane(544);
  ReleasePlane(545);
}

void EdfEngine::FuseFrameWeighted(int f) {
  if (levels_ == 0) return;
  BuildContrastPyramid(f);
  const auto* contrast0 = reinterpret_cast<const int32_t*>(Need(544));
  const auto* contrast = reinterpret_cast<const int32_t*>(Need(545));
  for (int c = 0; c < 3; ++c) {
    const int V = 524 + c, Q = 527 + c, S = 530 + c;
    ExtractChannel(f, 2 - c);
    BuildColourPyramid();
    const auto* lap0 = reinterpret_cast<const int32_t*>(Need(kPlaneWork));
    const auto* lap = reinterpret_cast<const int32_t*>(Need(541));
    auto* q = reinterpret_cast<int32_t*>(Need(Q));
    auto* v = reinterpret_cast<int32_t*>(Need(V));
    auto* s = reinterpret_cast<int32_t*>(Need(S));
    const int64_t P = pyr_cells_;
    // The sums are 32-bit cells: whenever a sum would leave the signed 32-bit range (either way) the
    // sum, the cell's weight total and the new weight are halved together, which keeps the mean.
    // The values keep their four fractional bits, and so does the collapse: dropping them here (and
    // truncating every expansion in whole grey steps) darkened the result by about half a grey step
    // a level, 8 steps over a frame's pyramid. Each weight is the contrast plus 1, so a coefficient
    // whose grey contrast is 0 in every frame takes the mean of the frames instead of 0.
    const auto accumulate = [&](int64_t off, int w, int h, const int32_t* val_p, const int32_t* con_p, int32_t* sum_p,
                                int32_t* tot_p, const int32_t* low_p, int32_t* low_out) {
      Sweep(0, h, [&](int y) {
        const int64_t a = off + int64_t(y) * w;
        for (int64_t n = a; n < a + w; ++n) {
          int64_t wt = int64_t(con_p[n]) + 1;
          const int32_t val = val_p[n];
          int64_t sum = int64_t(sum_p[n]) + wt * val;
          int64_t tot = int64_t(tot_p[n]) + wt;
          while (sum > INT32_MAX || sum < INT32_MIN || tot > INT32_MAX) {
            wt /= 2;
            sum = int64_t(sum_p[n] / 2) + wt * val;
            sum_p[n] /= 2;
            tot_p[n] /= 2;
            tot = int64_t(tot_p[n]) + wt;
          }
          sum_p[n] = int32_t(sum);
          tot_p[n] = int32_t(tot);
          if (low_out) low_out[n] = low_p[n];
        }
      });
    };
    // Only the top level of the low-pass copy is read (by the finish): that of the last frame.
    for (int k = levels_; k >= 1; --k)
      accumulate(lo_[k], lw_[k], lh_[k], lap, contrast, q, q + 2 * P, lap + P, k == levels_ ? q + P : nullptr);
    accumulate(0, lw_[0], lh_[0], lap0, contrast0, v, s, nullptr, nullptr);
    for (int id : {int(kPlaneWork), 541}) ReleasePlane(id);
    for (int id : {Q, V, S}) ReleaseWrittenPlane(id);
  }
  ReleasePlane(544);
  ReleasePlane(545);
}

namespace {
int32_t DetailGain(int32_t foreground, int k) {
  return k <= 3 ? 100 + (foreground - 100) * (12 - k) / 12 : 100;
}
}   // namespace

bool EdfEngine::BeginFinish(int32_t brightness, int32_t foreground, int32_t background) {
  brightness_ = brightness, foreground_ = foreground, background_ = background;
  max_levels_ = levels_ + 1;
  return frames_ >= 1 && levels_ != 0;
}

void EdfEngine::OpenChannel(int c, int32_t*& out, int32_t*& pyr) {
  CopyPlane(523 + c, kPlaneWork + c);
  CopyPlane(526 + c, kPlaneWork);
  out = reinterpret_cast<int32_t*>(Need(kPlaneWork + c));
  pyr = reinterpret_cast<int32_t*>(Need(kPlaneWork));
}

template <class Level>
void EdfEngine::CollapseLevels(int32_t* pyr, int32_t* out, Level&& level) {
  for (int k = levels_; k >= 1; --k) {
    const int32_t* e = Expand(pyr + lo_[k], k);
    int32_t* dst = k == 1 ? out : pyr + lo_[k - 1];
    const auto cell = level(k, e, dst);
    const int w = lw_[k - 1];
    Sweep(0, lh_[k - 1], [&](int y) {
      const int64_t a = int64_t(y) * w;
      for (int64_t n = a; n < a + w; ++n) cell(n);
    });
    ReleaseWrittenPlane(545);
  }
}

void EdfEngine::FinishSelect(int32_t brightness, int32_t foreground, int32_t background) {
  if (!BeginFinish(brightness, foreground, background)) return;
  const int L = levels_;
  const int64_t P = pyr_cells_;
  for (int c = 1; c <= 3; ++c) {
    int32_t *out, *pyr;
    OpenChannel(c, out, pyr);
    {
      int32_t* a = pyr + lo_[L];
      const int32_t* b = a + P;
      const int64_t cells = int64_t(lw_[L]) * lh_[L];
      for (int64_t n = 0; n < cells; ++n) a[n] += int32_t(int64_t(b[n]) * background / 100);
    }
    CollapseLevels(pyr, out, [&](int k, const int32_t* e, int32_t* dst) {
      const int32_t h = DetailGain(foreground, k);
      const int32_t f = (k == 1 || std::abs(k - L) < 4) ? 100 : 100 + k * k * (background - 100) / (L * L);
      return [=](int64_t n) {
        dst[n] = k == 1 ? int32_t(int64_t(dst[n]) * h / 100 + e[n])
                        : int32_t(int64_t(e[n]) * f / 100 + int64_t(dst[n]) * h / 100);
      };
    });
    ReleaseWrittenPlane(kPlaneWork + c);
    ReleaseWrittenPlane(kPlaneWork);
  }
  PackResult(1);
}

void EdfEngine::FinishWeighted(int32_t brightness, int32_t foreground, int32_t background) {
  if (!BeginFinish(brightness, foreground, background)) return;
  const int L = levels_;
  const int64_t P = pyr_cells_;
  for (int c = 1; c <= 3; ++c) {
    int32_t *out, *pyr;
    OpenChannel(c, out, pyr);
    const auto* total0 = reinterpret_cast<const int32_t*>(Need(529 + c));
    {
      int32_t* a = pyr + lo_[L];
      const int32_t* b = a + P;
      const int32_t* t = a + 2 * P;
      const int64_t cells = int64_t(lw_[L]) * lh_[L];
      for (int64_t n = 0; n < cells; ++n) {
        const int32_t g = int32_t(int64_t(b[n]) * background / 100);
        a[n] = t[n] != 0 ? g + a[n] / t[n] : g;
      }
    }
    CollapseLevels(pyr, out, [&](int k, const int32_t* e, int32_t* dst) {
      const int32_t G = DetailGain(foreground, k);
      const int32_t F = (k == 1 || std::abs(k - L) < 2) ? 100 : 100 + k * (background - 100) / (8 * L);
      const int32_t* tot = k == 1 ? total0 : pyr + lo_[k - 1] + 2 * P;
      return [=](int64_t n) {
        const int64_t o = int64_t(tot[n]) * 100 / G;
        const int64_t detail = o != 0 ? dst[n] / o : 0;
        dst[n] = k == 1 ? int32_t(detail + e[n]) : int32_t(int64_t(e[n]) * F / 100 + detail);
      };
    });
    ReleasePlane(529 + c);
    ReleaseWrittenPlane(kPlaneWork + c);
    ReleaseWrittenPlane(kPlaneWork);
  }
  PackResult(1);
}

void EdfEngine::PackResult(int factor) {
  uint32_t* res = Need(kPlaneResult);
  const int32_t* chan[3];
  for (int c = 0; c < 3; ++c) chan[c] = reinterpret_cast<const int32_t*>(Need(541 + c));
  const int w0 = lw_[0];
  const int64_t scale = int64_t(factor) * brightness_;
  Sweep(0, ph_, [&](int y) {
    uint32_t* r = res + int64_t(y) * pw_;
    const int64_t base = int64_t(y + 2) * w0 + 2;
    for (int x = 0; x < pw_; ++x) {
      uint32_t v[3];
      for (int c = 0; c < 3; ++c) v[c] = uint32_t(std::clamp<int64_t>(chan[c][base + x] * scale / 1600, 0, 255));
      r[x] = edf_cell(v[0], v[1], v[2], kEdfFlagPixel);
    }
  });
  for (int c = 0; c < 3; ++c) ReleasePlane(541 + c);
  ReleaseWrittenPlane(kPlaneResult);
}

void EdfEngine::PackInto(int id) {
  const uint32_t* res = Need(kPlaneResult);
  uint32_t* dst = Need(id);
  const int64_t cells = int64_t(pw_) * ph_;
  for (int64_t n = 0; n < cells; ++n)
    dst[n] = res[n] == empty_marker_ ? (kEdfFlagEmpty << 24) : ((res[n] & 0xFFFFFF) | (kEdfFlagPixel << 24));
  ReleasePlane(kPlaneResult);
  ReleaseWrittenPlane(id);
}

void EdfEngine::PackIntoNewPlane() {
  if (plane_count_ == 0) return;
  const int id = plane_count_++;
  PackInto(id);
}

bool EdfEngine::WriteResult(uint8_t* output) {
  PackIntoNewPlane();
  if (plane_count_ == 0) return false;
  const uint32_t* p = AcquirePlane(plane_count_ - 1);
  if (!p) return false;
  const size_t stride = RowStride(width_);
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* dst = output + size_t(y) * stride;
    const uint32_t* src = p + int64_t(margin_ + y) * pw_ + margin_;
    for (int32_t x = 0; x < width_; ++x, dst += 3) {
      dst[0] = uint8_t(ch(src[x], 0));
      dst[1] = uint8_t(ch(src[x], 1));
      dst[2] = uint8_t(ch(src[x], 2));
    }
  }
  ReleasePlane(plane_count_ - 1);
  return true;
}
