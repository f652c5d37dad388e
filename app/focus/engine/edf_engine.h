// EdfEngine: the pyramid fusion engine of focus stacking (methods 0, 1 and 3). Every image is kept as a
// plane of 32-bit cells in a pool of equally sized slots; heavy sweeps run in interleaved row stripes
// on the engine's own stripe threads; frames can be aligned by shift, scale and rotation first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/focus/engine/edf.h"

// Padded side of a plane: the first m >= n + 4 of the form 2^a * s (a >= 2, s in 1,3,5,7,9,15,21,25,27),
// or -1 when none lies within 2000 candidates.
int32_t EdfPaddedSize(int32_t n);

// Cell of a frame plane: bytes blue, green, red and a flag.
constexpr uint32_t kEdfFlagPixel = 1;
constexpr uint32_t kEdfFlagEmpty = 2;
constexpr uint32_t kEdfFlagMargin = 16;
inline uint32_t edf_cell(uint32_t r, uint32_t g, uint32_t b, uint32_t flag) {
  return b | (g << 8) | (r << 16) | (flag << 24);
}

// Thrown by the passes when a plane cannot be acquired; the job reports out of memory.
struct EdfNoMemory {};

class EdfEngine {
 public:
  static constexpr int kHandles = 548;
  static constexpr int kMaxLevels = 27;

  // Plane ids.
  enum : int {
    kPlaneResult = 512,
    kPlaneDepth = 515,
    kPlaneFft0 = 517,
    kPlaneWindow = 523,
    kPlaneAcc = 524,
    kPlaneWork = 540,
  };

  EdfEngine() = default;
  ~EdfEngine() { Destroy(); }
  EdfEngine(const EdfEngine&) = delete;
  EdfEngine& operator=(const EdfEngine&) = delete;

  void Init(bool pyramid_stack, EdfProgressFn progress, void* window, const std::atomic<int32_t>* run_flag);

  bool LoadFrames(const uint8_t* const* pixels, int32_t count, int32_t width, int32_t height);
  bool LoadFiles(const char16_t* const* paths, int32_t count, EdfHost* host);
  int StorePlane(int id, const uint8_t* pixels);
  void MatchColours();
  void AlignFrames();
  void AlignFramesRotating(int32_t limit_hundredths);
  void ClearAccumulators();
  void FuseFrameSelect(int f);
  void FuseFrameWeighted(int f);
  void FinishSelect(int32_t brightness, int32_t foreground, int32_t background);
  void FinishWeighted(int32_t brightness, int32_t foreground, int32_t background);
  void FinishPyramidStack(int32_t depth, int32_t islands, int32_t lowpass, int32_t highpass, int32_t contrast);
  void ComposeFromDepth();
  void ComposeBands();
  bool WriteResult(uint8_t* output);
  void Destroy();

  // Plane pool.
  bool SetUpPlanes();
  uint32_t* AcquirePlane(int id);
  uint32_t* Need(int id);   // AcquirePlane or throw EdfNoMemory
  // Need for a plane that must read as zeros: a plane on a newly mapped slot is not cleared again.
  uint32_t* NeedZeroed(int id);
  void ReleasePlane(int id);
  void ReleaseWrittenPlane(int id);
  // Unbinds an unreferenced plane whose contents are no longer needed; its slot is the next one taken.
  void DiscardPlane(int id);
  void CopyPlane(int src, int dst);
  void ResetPlanes();
  int ResetHandle(int id);
  void MirrorMargins(int f);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t frames() const { return frames_; }
  int32_t padded_width() const { return pw_; }
  int32_t padded_height() const { return ph_; }
  int32_t margin() const { return margin_; }
  int64_t plane_bytes() const { return plane_bytes_; }
  int32_t level_count() const { return levels_; }
  int64_t pyramid_cells() const { return pyr_cells_; }
  int stripe_threads() const { return static_cast<int>(threads_.size()); }
  int handle_refs(int id) const { return handles_[id].refs; }
  bool handle_resident(int id) const { return handles_[id].buffer != nullptr; }
  const uint8_t* reference_header() const { return ref_header_; }
  void set_slot_count(int n) { slot_count_ = n; }   // tests: a pool smaller than the handles in use
  void set_dimensions(int32_t w, int32_t h, int32_t frames) { width_ = w, height_ = h, frames_ = frames; }
  void StartStripeThreads(int processors);
  void ComputePyramidGeometry();

  // Last alignment found for each pair (tests and diagnostics).
  std::vector<int32_t> align_dx, align_dy;
  std::vector<float> align_scale;
  std::vector<double> align_angle;

 private:
  struct PlaneHandle {
    uint32_t* buffer = nullptr;
    int32_t slot = -1;
    int32_t refs = 0;
    uint32_t age = 0;
    bool written = false;
    bool zero = false;   // bound to a slot never written since it was mapped, not acquired since
  };
  struct PlaneSlot {
    uint32_t* memory = nullptr;
    size_t bytes = 0;   // of the mapping that starts kSlotLead bytes before memory
    int32_t owner = -1;
    bool unallocated = true;
    bool zero = false;   // mapped and not yet bound
  };

  bool Running() const { return run_flag_->load(std::memory_order_relaxed) != 0; }
  void Report(uintptr_t value, int32_t code) {
    if (progress_) progress_(value, width_, height_, window_, code);
  }
  int FindFreeSlot();
  uint32_t* BindPlane(int id);
  void Age();
  void StopStripeThreads();
  void StripeThreadMain(int index);
  // Runs job(stripe, count) on every stripe thread, or once on this thread; rows is the row count of the
  // sweep (a sweep over fewer rows than threads runs as one stripe).
  void RunStripes(int rows, const std::function<void(int, int)>& job);
  template <class F>
  void Sweep(int first, int end, F&& row) {
    RunStripes(end - first, [&](int i, int n) {
      for (int y = first + i; y < end; y += n) row(y);
    });
  }

  // Pyramid operators.
  bool Rounded(const int32_t* size, int k) const { return k >= 2 && 2 * size[k] != size[k - 1] + 4; }
  void FillBorder2(int32_t* p, int k);
  void FillBorder1(int32_t* p, int k);
  void Reduce(const int32_t* fine, int kf, int32_t* coarse, int32_t* coarse2, int kc);
  // The coarse row and column that fine row y and column x of level kf take from level kf + 1 when it is
  // replicated onto level kf with its borders filled, and the binomial sums of that replicated plane.
  int ExpandedRow(int kf, int y) const;
  int ExpandedColumn(int kf, int x) const;
  void ExpandedSums(const int32_t* coarse, int kf, int y, int32_t* scratch, int32_t* sums) const;
  // The 5 x 5 box means of level k (rounded), each 2 x 2 of them averaged onto level k + 1 (as Reduce),
  // into coarse and, unless null, coarse2.
  void ReduceBoxed(const int32_t* p, int k, int32_t* coarse, int32_t* coarse2);
  void ExtractChannel(int f, int channel);
  void BuildContrastPyramid(int f);
  void ContrastLevel(int32_t* p, int k, int32_t* q);
  void BuildColourPyramid();
  void ColourLevel(int32_t* p, int k, int32_t* q);
  const int32_t* Expand(const int32_t* p, int k);
  bool PyramidGuards();
  // Both finishes: stores their settings; false when there is nothing to collapse.
  bool BeginFinish(int32_t brightness, int32_t foreground, int32_t background);
  // Copies colour channel c's result sums (523 + c) and pyramid (526 + c) to the work planes.
  void OpenChannel(int c, int32_t*& out, int32_t*& pyr);
  // Collapses the pyramid from the top: level(k, expanded, dst) gives the cell rule that merges expanded
  // level k into dst (level k - 1, or the result at k == 1), run over every row of that level.
  template <class Level>
  void CollapseLevels(int32_t* pyr, int32_t* out, Level&& level);
  void PackResult(int factor);
  void PackInto(int id);
  void PackIntoNewPlane();
  void PropagateLabels(int n, int32_t t);

  // Alignment.
  int BuildAlignPyramid(const uint32_t* level0, uint32_t* store, int* lw, int* lh, const uint32_t** lp);
  int64_t PairCost(const uint32_t* a, const uint32_t* b, int n, int h, int dx, int dy, float scale);
  int64_t RotationCost(const uint32_t* a, const uint32_t* b, int dx, int dy, float scale);
  void SearchPair(const uint32_t* const* la, const uint32_t* const* lb, const int* lw, const int* lh, int levels,
                  int& dx, int& dy, float& scale);
  void WarpShiftScale(int m, double t, double u, double v);
  void WarpRotated(int f, double dx, double dy, int cx, int cy, int scale10000, int angle);
  void RotateInto(const uint32_t* src, uint32_t* dst, double theta);

  // Pyramid stack and frequency filters.
  void RemoveIslands(int k);
  void RecoverDepthMap();
  void FillHoles(int32_t* values, int w, int h, uint8_t* mask, int depth);
  float WindowValue(float h, float c, bool high) const;
  void FilterMirrored(float* buf, bool high);
  void StoreMirrored(const float* buf, float* a);
  void StoreColourArrays(uint32_t* plane, const float* r, const float* g, const float* b);
  void StoreLevelArray(uint32_t* plane, int32_t m, const float* a);
  void StoreLabelArray(uint32_t* plane, int32_t m, const float* a);
  void StretchContrast(int k);

  // Job state.
  bool pyramid_stack_ = false;
  const std::atomic<int32_t>* run_flag_ = nullptr;
  EdfProgressFn progress_ = nullptr;
  void* window_ = nullptr;
  int32_t frames_ = 0, plane_count_ = 0, width_ = 0, height_ = 0;
  int32_t pw_ = 0, ph_ = 0, margin_ = 0;
  int64_t plane_bytes_ = 0;
  uint8_t ref_header_[40] = {};
  uint32_t empty_marker_ = 0x2000000;
  float low_edge_ = 0.0f, ramp_width_ = 1.0f;
  int32_t brightness_ = 100, foreground_ = 100, background_ = 100, final_levels_ = 100;

  // Pool.
  int slot_count_ = 0;
  std::vector<PlaneSlot> slots_;
  PlaneHandle handles_[kHandles];

  // Pyramid geometry.
  int32_t levels_ = 0, max_levels_ = 100;
  // No frame has been fused since the accumulators were cleared: the next one fills every cell.
  bool first_fusion_ = true;
  int32_t lw_[kMaxLevels] = {}, lh_[kMaxLevels] = {};
  int64_t lo_[kMaxLevels] = {};
  int64_t pyr_cells_ = 0;

  // Stripe pool.
  std::vector<std::thread> threads_;
  std::mutex stripe_mutex_;
  std::condition_variable stripe_start_, stripe_done_;
  const std::function<void(int, int)>* stripe_job_ = nullptr;
  uint64_t stripe_generation_ = 0;
  int stripe_pending_ = 0;
  int stripe_active_ = 0;
  bool stripe_quit_ = false;
};

// Frequency-domain fusion (method 2): registers every frame onto frames[0], weights each pixel by a
// sharpness map from a frequency-boosted copy and boosts the weighted mean. True when output is written.
// reference_from: where in the series the reference stood before it was swapped to the front (the
// frames keep their focus order otherwise); frames that do not register onto it directly are
// registered through their neighbours in that order.
bool edf_fuse_fft(const uint8_t* const* frames, int32_t count, int32_t width, int32_t height, uint8_t* output,
                  EdfProgressFn progress, void* window, int32_t share, const std::atomic<int32_t>* run_flag,
                  int32_t reference_from = 0);
