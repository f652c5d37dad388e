// Focus stacking: the plane pool and geometry, every fusion method on a synthetic focus series, stripe
// thread independence, alignment, and the worker's protocol (progress, errors, cancel).
#include "app/focus/engine/edf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "app/focus/engine/edf_engine.h"
#include "app/focus/engine/focus_series.h"

namespace {

using Image = std::vector<uint8_t>;   // bottom-up 24-bit rows

cv::Mat View(Image& img, int w, int h) {
  return cv::Mat(h, w, CV_8UC3, img.data(), dib_stride(w, 24));
}

// A textured colour scene: random blobs of several sizes.
Image MakeScene(int w, int h, unsigned seed = 7) {
  Image img(dib_stride(w, 24) * size_t(h));
  cv::Mat m = View(img, w, h);
  cv::Mat noise(h / 4 + 1, w / 4 + 1, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat big;
  cv::resize(noise, big, cv::Size(w, h), 0, 0, cv::INTER_NEAREST);
  cv::Mat fine(h, w, CV_8UC3);
  rng.fill(fine, cv::RNG::UNIFORM, 0, 256);
  cv::addWeighted(big, 0.6, fine, 0.4, 0, m);
  cv::GaussianBlur(m, m, cv::Size(3, 3), 0.7);
  return img;
}

// Frame i of n of a focus series: the scene is split into n vertical bands at depths 0..n-1; a band
// at depth j is blurred by |i - j| steps.
std::vector<Image> MakeSeries(Image& scene, int w, int h, int n) {
  cv::Mat s = View(scene, w, h);
  std::vector<cv::Mat> blurred(static_cast<size_t>(n));
  for (int d = 0; d < n; ++d) {
    if (d == 0) {
      blurred[0] = s.clone();
    } else {
      cv::GaussianBlur(s, blurred[size_t(d)], cv::Size(0, 0), 1.6 * d);
    }
  }
  std::vector<Image> frames;
  for (int i = 0; i < n; ++i) {
    Image f(scene.size());
    cv::Mat m = View(f, w, h);
    for (int j = 0; j < n; ++j) {
      const int x0 = w * j / n, x1 = w * (j + 1) / n;
      blurred[size_t(std::abs(i - j))](cv::Rect(x0, 0, x1 - x0, h)).copyTo(m(cv::Rect(x0, 0, x1 - x0, h)));
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// Sharpness of each tile: variance of the grey Laplacian.
std::vector<double> TileSharpness(Image& img, int w, int h, int tile) {
  cv::Mat grey, lap;
  cv::cvtColor(View(img, w, h), grey, cv::COLOR_BGR2GRAY);
  cv::Laplacian(grey, lap, CV_32F);
  std::vector<double> out;
  for (int y = tile / 2; y + tile <= h - tile / 2; y += tile)
    for (int x = tile / 2; x + tile <= w - tile / 2; x += tile) {
      cv::Scalar mean, dev;
      cv::meanStdDev(lap(cv::Rect(x, y, tile, tile)), mean, dev);
      out.push_back(dev[0] * dev[0]);
    }
  return out;
}

// n frames of w x h cut from the middle of a blurred scene 64 pixels larger; frame k is the scene
// warped by the 2 x 3 matrix transform(k, centre).
template <class Transform>
std::vector<Image> WarpedCrops(int w, int h, int n, unsigned seed, Transform transform) {
  Image scene = MakeScene(w + 64, h + 64, seed);
  cv::Mat big = View(scene, w + 64, h + 64);
  cv::GaussianBlur(big, big, cv::Size(0, 0), 2.0);
  std::vector<Image> frames;
  for (int k = 0; k < n; ++k) {
    Image f(dib_stride(w, 24) * h);
    cv::Mat moved;
    cv::warpAffine(big, moved, transform(k, cv::Point2f((w + 64) / 2.0f, (h + 64) / 2.0f)), big.size(),
                   cv::INTER_LINEAR, cv::BORDER_REFLECT);
    moved(cv::Rect(32, 32, w, h)).copyTo(View(f, w, h));
    frames.push_back(std::move(f));
  }
  return frames;
}

// Frame 0 of an engine after alignment, read back from its plane as a 24-bit image.
Image PlaneZeroImage(EdfEngine& e, int w, int h) {
  Image out(dib_stride(w, 24) * h);
  const uint32_t* p0 = e.AcquirePlane(0);
  const int m = e.margin(), pw = e.padded_width();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = p0[(m + y) * pw + m + x];
      uint8_t* d = &out[y * dib_stride(w, 24) + 3 * x];
      d[0] = c & 255, d[1] = (c >> 8) & 255, d[2] = (c >> 16) & 255;
    }
  return out;
}

double MeanAbsDiff(Image& a, Image& b, int w, int h, int border) {
  cv::Rect r(border, border, w - 2 * border, h - 2 * border);
  cv::Mat d;
  cv::absdiff(View(a, w, h)(r), View(b, w, h)(r), d);
  const cv::Scalar s = cv::mean(d);
  return (s[0] + s[1] + s[2]) / 3;
}

// A host that records the progress messages posted to "window" (itself) and serves files from memory.
class TestHost : public EdfStdHost {
 public:
  struct Message {
    uintptr_t value;
    int32_t code;
  };
  bool start_fails = false;
  std::map<std::u16string, Image> files;   // 24-bit images as whole packed blocks
  std::map<std::u16string, int> bits;

  std::unique_ptr<EdfThread> StartThread(void (*body)(void*), void* arg) override {
    return start_fails ? nullptr : EdfStdHost::StartThread(body, arg);
  }
  bool IsWindow(void* w) override { return w == this; }
  void PostProgress(void*, uintptr_t value, intptr_t code) override {
    std::lock_guard l(m_);
    messages_.push_back({value, int32_t(code)});
    cv_.notify_all();
  }
  PackedDib* OpenImage(const char16_t* path) override {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    auto* d = static_cast<PackedDib*>(dib_alloc(it->second.size()));
    std::memcpy(d, it->second.data(), it->second.size());
    return d;
  }
  void AddFile(const std::u16string& path, const Image& pixels, int w, int h, int bpp = 24) {
    PackedDib* d = dib_create(w, h, uint16_t(bpp));
    const size_t n = std::min(pixels.size(), dib_stride(w, bpp) * size_t(h));
    std::memcpy(dib_bits(d), pixels.data(), n);
    Image block(dib_total_size(d));
    std::memcpy(block.data(), d, block.size());
    dib_free(d);
    files[path] = std::move(block);
  }
  // Waits for the job's last message (code 0 with a value, or an error) and returns all messages.
  std::vector<Message> WaitDone() {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::seconds(60), [&] { return Finished(); });
    return messages_;
  }
  std::vector<Message> Snapshot() {
    std::lock_guard l(m_);
    return messages_;
  }
  // Waits for a progress report of at least `percent`.
  bool WaitFor(int32_t percent) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] {
      for (auto& m : messages_)
        if (m.code >= percent && m.code <= 100) return true;
      return Finished();
    });
  }
  void Clear() {
    std::lock_guard l(m_);
    messages_.clear();
  }

 private:
  bool Finished() const {
    for (auto& m : messages_)
      if (m.code < 0 || (m.code == 0 && m.value != 0)) return true;
    return false;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Message> messages_;
};

class EdfWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edf_set_host(&host);
    edf_set_stripe_threads(-1);
  }
  void TearDown() override {
    edf_stop();
    edf_set_host(nullptr);
    edf_set_stripe_threads(-1);
  }
  // Fuses frames through the worker and returns the messages; output receives the result.
  std::vector<TestHost::Message> Fuse(std::vector<Image>& frames, int w, int h, EdfMode mode, const EdfParams& params,
                                      Image& output) {
    std::vector<const uint8_t*> ptrs;
    for (auto& f : frames) ptrs.push_back(f.data());
    output.assign(frames[0].size(), 0);
    host.Clear();
    edf_fuse_frames(ptrs.data(), ptrs.size(), w, h, mode, &params, output.data(), &host);
    return host.WaitDone();
  }
  TestHost host;
};

const EdfParams kPyramidParams{{100, 100, 100, 0, 0, 10}};
const EdfParams kFftParams{{0, 0, 0, 0, 0, 0}};
const EdfParams kFftAutoRef{{1, 0, 0, 0, 0, 0}};
const EdfParams kStackParams{{4, 2, 200, 700, 1, 10}};
// The pyramid stack with a window of 1 at every frequency and no stretch beyond the histogram's ends:
// the composite as the depth map makes it, without the sharpening.
const EdfParams kStackNeutral{{4, 2, 200, 1000, 0, 10}};

int32_t LastCode(const std::vector<TestHost::Message>& m) {
  return m.empty() ? 9999 : m.back().code;
}

}   // namespace

TEST(EdfGeometry, PaddedSizes) {
  const std::pair<int, int> cases[] = {{128, 144},   {640, 672},   {1000, 1024}, {1024, 1152},
                                       {1920, 2048}, {2048, 2304}, {2592, 2688}, {4000, 4096}};
  for (auto [n, m] : cases) EXPECT_EQ(EdfPaddedSize(n), m) << n;
  EXPECT_GT(EdfPaddedSize(16380), 0);
  EXPECT_EQ(EdfPaddedSize(16381), -1);
  EXPECT_EQ(EdfPaddedSize(0), -1);
}

TEST(EdfGeometry, PlanesAndPyramids) {
  std::atomic<int32_t> run{1};
  struct Case {
    int w, h, pw, ph, margin, levels;
    int64_t cells;
  };
  const Case cases[] = {{1000, 1000, 1024, 1024, 12, 0, 0},
                        {1000, 640, 1024, 672, 12, 0, 0},
                        {1024, 1024, 1152, 1152, 64, 10, 451860},
                        {128, 128, 144, 144, 8, 7, 0}};
  for (const Case& c : cases) {
    EdfEngine e;
    e.Init(false, nullptr, nullptr, &run);
    e.set_dimensions(c.w, c.h, 1);
    ASSERT_TRUE(e.SetUpPlanes());
    EXPECT_EQ(e.padded_width(), c.pw);
    EXPECT_EQ(e.padded_height(), c.ph);
    EXPECT_EQ(e.margin(), c.margin);
    const uint32_t* res = e.AcquirePlane(512);
    const uint32_t* depth = e.AcquirePlane(515);
    const int64_t n = int64_t(c.pw) * c.ph;
    EXPECT_EQ(res[0], 0x2000000u);
    EXPECT_EQ(res[n - 1], 0x2000000u);
    EXPECT_EQ(depth[n - 1], 0x10000u);
    e.ReleasePlane(512), e.ReleasePlane(515);
    if (c.levels) {
      e.ComputePyramidGeometry();
      EXPECT_EQ(e.level_count(), c.levels);
      if (c.cells) {
        EXPECT_EQ(e.pyramid_cells(), c.cells);
      }
    }
  }
}

TEST(EdfPool, ReferencesCopiesAndEviction) {
  std::atomic<int32_t> run{1};
  EdfEngine e;
  e.Init(false, nullptr, nullptr, &run);
  e.set_dimensions(40, 30, 2);
  e.set_slot_count(4);   // 2 presets (result and depth) + 2 free slots
  ASSERT_TRUE(e.SetUpPlanes());
  uint32_t* a = e.AcquirePlane(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(e.AcquirePlane(0), a);
  e.ReleasePlane(0), e.ReleasePlane(0), e.ReleasePlane(0);
  EXPECT_EQ(e.handle_refs(0), 0);
  a[7] = 0x12345678;
  e.CopyPlane(0, 1);
  const uint32_t* b = e.AcquirePlane(1);
  EXPECT_EQ(b[7], 0x12345678u);
  e.ReleasePlane(1);
  // Both free slots are bound; a third handle evicts an unreferenced one, never a referenced one.
  // Both free slots are bound: a further handle first evicts an unreferenced plane not yet written,
  // then written ones; never a referenced one.
  e.AcquirePlane(1);
  ASSERT_NE(e.AcquirePlane(540), nullptr);
  EXPECT_FALSE(e.handle_resident(0));
  EXPECT_TRUE(e.handle_resident(1));
  for (int id : {541, 542}) EXPECT_NE(e.AcquirePlane(id), nullptr) << id;
  EXPECT_FALSE(e.handle_resident(512));
  EXPECT_EQ(e.AcquirePlane(543), nullptr);   // every slot is held
}

// A discarded plane's slot is the next one bound, before any new slot is mapped; a plane asked for as
// zeros reads as zeros whether its slot is new, taken from a discarded plane or written before.
TEST(EdfPool, DiscardedSlotsAndZeroedPlanes) {
  std::atomic<int32_t> run{1};
  EdfEngine e;
  e.Init(false, nullptr, nullptr, &run);
  e.set_dimensions(40, 30, 2);
  ASSERT_TRUE(e.SetUpPlanes());
  const int64_t cells = e.plane_bytes() / 4;
  const auto zeros = [&](const uint32_t* p) { return std::all_of(p, p + cells, [](uint32_t v) { return v == 0; }); };
  uint32_t* a = e.NeedZeroed(540);
  EXPECT_TRUE(zeros(a));
  a[5] = 7, a[cells - 1] = 9;
  e.ReleaseWrittenPlane(540);
  e.DiscardPlane(540);
  EXPECT_FALSE(e.handle_resident(540));
  uint32_t* b = e.NeedZeroed(541);
  EXPECT_EQ(b, a);
  EXPECT_TRUE(zeros(b));
  b[3] = 1;
  e.DiscardPlane(541);   // still referenced: kept
  EXPECT_TRUE(e.handle_resident(541));
  e.ReleaseWrittenPlane(541);
  EXPECT_TRUE(zeros(e.NeedZeroed(541)));   // bound and written before
  e.ReleasePlane(541);
  uint32_t* c = e.Need(542);   // no discarded slot left: a new one
  EXPECT_NE(c, b);
  e.ReleasePlane(542);
}

TEST(EdfEngineTest, MatchColoursKeepsRatiosWhenSaturating) {
  // 120 x 120 frames: W' = 128, every second row and column is sampled, so the odd cell at image (1, 1)
  // does not change the sums. Frame 0 has half the target's red: red gain 128, green and blue 64.
  const int w = 120, h = 120;
  std::atomic<int32_t> run{1};
  Image f0(dib_stride(w, 24) * h), f1(f0.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p0 = &f0[y * dib_stride(w, 24) + 3 * x];
      uint8_t* p1 = &f1[y * dib_stride(w, 24) + 3 * x];
      p0[0] = 50, p0[1] = 100, p0[2] = 100;
      p1[0] = 50, p1[1] = 100, p1[2] = 200;
    }
  uint8_t* odd = &f0[1 * dib_stride(w, 24) + 3];
  odd[0] = 50, odd[1] = 100, odd[2] = 200;
  const uint8_t* ptrs[] = {f0.data(), f1.data()};
  EdfEngine e;
  e.Init(false, nullptr, nullptr, &run);
  ASSERT_TRUE(e.LoadFrames(ptrs, 2, w, h));
  e.MatchColours();
  const int m = e.margin(), pw = e.padded_width();
  const uint32_t* p = e.AcquirePlane(0);
  EXPECT_EQ(p[(m + 1) * pw + m + 1] & 0xFFFFFF, edf_cell(255, 63, 31, 0));
  EXPECT_EQ(p[(m + 2) * pw + m + 2] & 0xFFFFFF, edf_cell(200, 100, 50, 0));
  const uint32_t* q = e.AcquirePlane(1);
  EXPECT_EQ(q[(m + 2) * pw + m + 2] & 0xFFFFFF, edf_cell(200, 100, 50, 0));
}

TEST_F(EdfWorkerTest, EveryMethodIsSharperThanEveryInput) {
  const int w = 240, h = 160, n = 5;
  Image scene = MakeScene(w, h);
  auto frames = MakeSeries(scene, w, h, n);
  edf_start();
  const auto reference = TileSharpness(scene, w, h, 16);
  // For every frame, the tile where it is blurriest relative to the scene.
  double best_input_worst = 0;
  for (auto& f : frames) {
    const auto s = TileSharpness(f, w, h, 16);
    double worst = 1e9;
    for (size_t t = 0; t < s.size(); ++t) worst = std::min(worst, s[t] / reference[t]);
    best_input_worst = std::max(best_input_worst, worst);
  }
  struct Case {
    int method;
    EdfParams params;
    double max_diff;
    double min_ratio;   // of the scene's sharpness, in the worst tile
  };
  const Case cases[] = {{0, kPyramidParams, 12, 0.5},
                        {1, kPyramidParams, 12, 0.5},
                        {2, kFftAutoRef, 20, 0.02},   // a weighted mean: soft where two frames are close
                        {3, kStackNeutral, 12, 0.5}};
  for (const Case& c : cases) {
    Image out;
    const auto msgs = Fuse(frames, w, h, edf_mode(c.method, 0), c.params, out);
    ASSERT_EQ(LastCode(msgs), 0) << "method " << c.method;
    EXPECT_EQ(msgs.back().value, reinterpret_cast<uintptr_t>(out.data()));
    const auto s = TileSharpness(out, w, h, 16);
    double worst = 1e9;
    for (size_t t = 0; t < s.size(); ++t) worst = std::min(worst, s[t] / reference[t]);
    EXPECT_GT(worst, best_input_worst) << "method " << c.method;
    EXPECT_GT(worst, c.min_ratio) << "method " << c.method;
    EXPECT_LT(MeanAbsDiff(out, scene, w, h, 8), c.max_diff) << "method " << c.method;
  }
}

TEST_F(EdfWorkerTest, StripeThreadCountDoesNotChangeResults) {
  const int w = 200, h = 150, n = 4;
  Image scene = MakeScene(w, h, 3);
  auto frames = MakeSeries(scene, w, h, n);
  edf_start();
  for (int method : {0, 1, 3}) {
    for (int align : {0, 1}) {
      Image first;
      for (int threads : {0, 2, 4}) {
        edf_set_stripe_threads(threads);
        Image out;
        const auto msgs = Fuse(frames, w, h, edf_mode(method, align), method == 3 ? kStackParams : kPyramidParams, out);
        ASSERT_EQ(LastCode(msgs), 0);
        if (threads == 0) {
          first = out;
        } else {
          EXPECT_EQ(out, first) << "method " << method << " align " << align << " threads " << threads;
        }
      }
    }
  }
}

TEST(EdfAlignTest, ShiftedAndScaledSeriesIsAligned) {
  const int w = 256, h = 192;
  std::atomic<int32_t> run{1};
  // Frame k: the scene moved by (2k, -k) pixels and grown by 2 % per frame about the centre (the scale
  // search steps by about 1.4 % on the second level of a frame this small).
  const int n = 3;
  std::vector<Image> frames = WarpedCrops(w, h, n, 11, [](int k, cv::Point2f c) {
    const double s = 1.0 + 0.02 * k;
    return cv::Mat((cv::Mat_<double>(2, 3) << s, 0, (1 - s) * c.x + 2 * k, 0, s, (1 - s) * c.y - k));
  });
  std::vector<const uint8_t*> ptrs;
  for (auto& f : frames) ptrs.push_back(f.data());
  EdfEngine e;
  e.Init(false, nullptr, nullptr, &run);
  ASSERT_TRUE(e.LoadFrames(ptrs.data(), n, w, h));
  const double before = MeanAbsDiff(frames[0], frames[n - 1], w, h, 24);
  e.AlignFrames();
  for (int k = 1; k < n; ++k) {
    EXPECT_NEAR(e.align_dx[k], -2, 1) << k;
    EXPECT_NEAR(e.align_dy[k], 1, 1) << k;
    EXPECT_NEAR(1.0 / e.align_scale[k], 1.02, 0.008) << k;
  }
  Image out = PlaneZeroImage(e, w, h);
  const double after = MeanAbsDiff(out, frames[n - 1], w, h, 24);
  EXPECT_LT(after, before / 3);
}

TEST_F(EdfWorkerTest, FrameJobProgressSequence) {
  const int w = 64, h = 48;
  Image scene = MakeScene(w, h);
  auto frames = MakeSeries(scene, w, h, 3);
  edf_start();
  Image out;
  const auto msgs = Fuse(frames, w, h, edf_mode(7, 0), kPyramidParams, out);   // method 7 runs method 0
  std::vector<std::pair<int32_t, uintptr_t>> got;
  for (auto& m : msgs) got.push_back({m.code, m.code == 1001 ? m.value : 0});
  const std::vector<std::pair<int32_t, uintptr_t>> head = {{2, 0}, {1001, 0}, {2, 0},  {1001, 1},
                                                           {7, 0}, {1001, 2}, {12, 0}, {20, 0}};
  ASSERT_GE(got.size(), head.size());
  EXPECT_EQ(std::vector(got.begin(), got.begin() + head.size()), head);
  EXPECT_EQ(LastCode(msgs), 0);
}

TEST_F(EdfWorkerTest, FrequencyMethodOnIdenticalFrames) {
  const int w = 96, h = 64;
  Image scene = MakeScene(w, h);
  std::vector<Image> frames = {scene, scene};
  edf_start();
  Image out;
  const auto msgs = Fuse(frames, w, h, edf_mode(2, 0), kFftParams, out);
  std::vector<int32_t> codes;
  for (auto& m : msgs) codes.push_back(m.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 100, 0}));
}

// A focus series whose frames also moved (frame k by 3k pixels right and 2k up) fuses as well as the
// same series without the motion: every frame after the reference is registered onto it first.
// Unregistered, the moved frames lie 34 to 39 grey steps from the scene.
// Frames wider than the registration's feature side are registered on reduced copies (a quarter at
// 1240 columns): the fit found there must still bring the moved frames back.
TEST_F(EdfWorkerTest, FrequencyMethodRegistersMovedFrames) {
  struct Case {
    int w, h;
  };
  edf_start();
  for (const Case& c : {Case{480, 320}, Case{1240, 820}}) {
    SCOPED_TRACE(c.w);
    const int w = c.w, h = c.h, n = 4, pad = 32;
    Image big_scene = MakeScene(w + 2 * pad, h + 2 * pad, 5);
    std::vector<Image> big = MakeSeries(big_scene, w + 2 * pad, h + 2 * pad, n);
    const auto crop = [&](const cv::Mat& m) {
      Image out(dib_stride(w, 24) * size_t(h));
      m(cv::Rect(pad, pad, w, h)).copyTo(View(out, w, h));
      return out;
    };
    Image scene = crop(View(big_scene, w + 2 * pad, h + 2 * pad));
    std::vector<Image> still, moved;
    double best_input = 1e9;
    for (int k = 0; k < n; ++k) {
      const cv::Mat frame = View(big[size_t(k)], w + 2 * pad, h + 2 * pad);
      const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 3 * k, 0, 1, -2 * k);
      cv::Mat shifted;
      cv::warpAffine(frame, shifted, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
      still.push_back(crop(frame));
      moved.push_back(crop(shifted));
      best_input = std::min(best_input, MeanAbsDiff(still.back(), scene, w, h, 24));
    }
    Image fused_still, fused_moved;
    ASSERT_EQ(LastCode(Fuse(still, w, h, edf_mode(2, 0), kFftParams, fused_still)), 0);
    ASSERT_EQ(LastCode(Fuse(moved, w, h, edf_mode(2, 0), kFftParams, fused_moved)), 0);
    const double error = MeanAbsDiff(fused_moved, scene, w, h, 24);
    EXPECT_LT(error, best_input);
    EXPECT_LT(error, MeanAbsDiff(fused_still, scene, w, h, 24) + 1);
  }
}

// In a long series of strong blur the frames sharp far from the reference share too few features with
// it to be registered onto it; they must still be part of the mean (registered through their
// neighbours, or as they came), or the parts of the scene sharp only there come out blurred. The far
// block is sharp in the last frame alone; the frames did not move, and a series that cannot be
// registered at all still fuses.
TEST_F(EdfWorkerTest, FrequencyMethodKeepsFramesFarFromTheReference) {
  focus_series::Options o;
  o.width = 480, o.height = 360, o.frames = 14, o.blur_per_frame = 1.6, o.noise = 1.5;
  const focus_series::Series s = focus_series::Make(o);
  std::vector<Image> frames;
  for (const cv::Mat& f : s.frames) frames.emplace_back(f.data, f.data + f.total() * 3);
  edf_start();
  Image out;
  ASSERT_EQ(LastCode(Fuse(frames, o.width, o.height, edf_mode(2, 0), kFftParams, out)), 0);
  const cv::Rect far(int(0.6 * o.width), int(0.14 * o.height), int(0.28 * o.width), int(0.2 * o.height));
  const cv::Mat got = View(out, o.width, o.height);
  // Reached: 37.4 dB there (the last frame alone 44.5, the third from last 24.2); 34.8 over the whole.
  const double third_from_last = cv::PSNR(s.frames[size_t(o.frames) - 3](far), s.scene(far));
  EXPECT_GT(cv::PSNR(got(far), s.scene(far)), third_from_last + 10);
  EXPECT_GT(focus_series::Score(got, s.scene, 16).psnr, 34);

  // Two flat frames have no features to register by: their mean, where no frame was taken at all.
  const int w = 64, h = 48;
  std::vector<Image> flat = {Image(dib_stride(w, 24) * h, 100), Image(dib_stride(w, 24) * h, 110)};
  Image mean;
  ASSERT_EQ(LastCode(Fuse(flat, w, h, edf_mode(2, 0), kFftParams, mean)), 0);
  for (size_t i = 0; i < mean.size(); i += 97) EXPECT_NEAR(mean[i], 105, 1) << i;
}

// The same through a reference that the automatic choice moved to the front from the middle of the
// series, the frames moved by up to 5.6 px against it: each registers through its neighbour towards
// the reference in the series' order (a frame taken as it came, or registered onto a frame far from
// it in focus, lies pixels off and blurs the mean).
TEST_F(EdfWorkerTest, FrequencyMethodRegistersThroughNeighboursOnBothSidesOfTheReference) {
  focus_series::Options o;
  o.width = 480, o.height = 360, o.frames = 14, o.blur_per_frame = 1.6, o.noise = 1.5;
  const focus_series::Series s = focus_series::Make(o);
  const int r = 7;
  std::vector<Image> frames;
  for (int k = 0; k < o.frames; ++k) {
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 0.8 * (k - r), 0, 1, -0.6 * (k - r));
    cv::Mat moved;
    cv::warpAffine(s.frames[size_t(k)], moved, m, s.frames[size_t(k)].size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    frames.emplace_back(moved.data, moved.data + moved.total() * 3);
  }
  std::swap(frames[0], frames[size_t(r)]);
  std::vector<const uint8_t*> ptrs;
  for (const Image& f : frames) ptrs.push_back(f.data());
  std::atomic<int32_t> run{1};
  Image out(frames[0].size());
  ASSERT_TRUE(edf_fuse_fft(ptrs.data(), o.frames, o.width, o.height, out.data(), nullptr, nullptr, 100, &run, r));
  const cv::Mat got = View(out, o.width, o.height);
  // Reached: 25.4 dB; 22.6 when the frames take their neighbours in the order of the entries (the
  // reference's old entry holding the first frame, far from both of its neighbours in focus).
  EXPECT_GT(focus_series::Score(got, s.scene, 16).psnr, 24.5);
}

TEST_F(EdfWorkerTest, FileJobErrors) {
  const int w = 64, h = 48;
  Image px(dib_stride(w, 24) * h, 90);
  host.AddFile(u"a", px, w, h);
  host.AddFile(u"b", px, w, h);
  host.AddFile(u"small", px, w, h - 1);
  host.AddFile(u"grey", px, w, h, 8);
  edf_start();
  struct Case {
    std::vector<std::u16string> paths;
    int method;
    int32_t code;
    uintptr_t value;
  };
  const Case cases[] = {
      {{u"a", u"b", u"small"}, 0, EdfErrSizeMismatch, 2},
      {{u"a", u"missing", u"b"}, 0, EdfErrOpenFailed, 1},
      {{u"grey", u"a"}, 0, EdfErrNot24Bit, 0},
      {{u"a", u"b", u"small"}, 2, EdfErrSizeMismatch, 2},
      {{u"a", u"missing"}, 2, EdfErrOpenFailed, 1},
      {{u"grey", u"a"}, 1, EdfErrNot24Bit, 0},
  };
  for (const Case& c : cases) {
    std::vector<const char16_t*> p;
    for (auto& s : c.paths) p.push_back(s.c_str());
    host.Clear();
    edf_fuse_files(p.data(), p.size(), edf_mode(c.method, 0), &kPyramidParams, &host);
    const auto msgs = host.WaitDone();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().code, c.code);
    EXPECT_EQ(msgs.back().value, c.value);
  }
  // A good file job returns a complete 24-bit block.
  const char16_t* good[] = {u"a", u"b"};
  host.Clear();
  edf_fuse_files(good, 2, edf_mode(0, 0), &kPyramidParams, &host);
  const auto msgs = host.WaitDone();
  ASSERT_EQ(msgs.back().code, 0);
  auto* dib = reinterpret_cast<PackedDib*>(msgs.back().value);
  EXPECT_EQ(dib->biWidth, w);
  EXPECT_EQ(dib->biHeight, h);
  EXPECT_EQ(dib_bit_count(dib), 24);
  EXPECT_EQ(dib_bits(dib)[0], 90);
  dib_free(dib);
}

TEST_F(EdfWorkerTest, TooManySourcesQueuesNothing) {
  edf_start();
  std::vector<const uint8_t*> ptrs(513, nullptr);
  Image out(16);
  edf_fuse_frames(ptrs.data(), ptrs.size(), 4, 4, 0, &kPyramidParams, out.data(), &host);
  auto msgs = host.Snapshot();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].code, EdfErrTooManySources);
  // The worker stayed idle: the next job runs.
  const int w = 32, h = 32;
  Image scene = MakeScene(w, h);
  std::vector<Image> frames = {scene, scene};
  const auto done = Fuse(frames, w, h, edf_mode(0, 0), kPyramidParams, out);
  EXPECT_EQ(LastCode(done), 0);
}

TEST_F(EdfWorkerTest, CancelStopsARunningJob) {
  const int w = 512, h = 384, n = 24;
  Image scene = MakeScene(w, h);
  std::vector<Image> frames(n, scene);
  edf_start();
  for (int method : {0, 2}) {
    std::vector<const uint8_t*> ptrs;
    for (auto& f : frames) ptrs.push_back(f.data());
    Image out(scene.size());
    host.Clear();
    edf_fuse_frames(ptrs.data(), ptrs.size(), w, h, edf_mode(method, 0), &kPyramidParams, out.data(), &host);
    ASSERT_TRUE(host.WaitFor(method == 2 ? 20 : 30));
    edf_cancel();
    const auto msgs = host.Snapshot();
    int cancels = 0, results = 0;
    for (auto& m : msgs) cancels += m.code == EdfErrCancelled, results += (m.code == 0 && m.value != 0);
    EXPECT_EQ(cancels, 1) << method;
    EXPECT_EQ(results, 0) << method;
  }
  edf_cancel();   // nothing running: returns at once
}

TEST_F(EdfWorkerTest, MismatchedSizesAndHugeFrames) {
  edf_start();
  Image a(dib_stride(16381, 24) * 2), out(a.size());
  const uint8_t* ptrs[] = {a.data(), a.data()};
  // A side without a padded size is refused before anything is allocated.
  edf_fuse_frames(ptrs, 2, 16381, 2, 0, &kPyramidParams, out.data(), &host);
  EXPECT_EQ(LastCode(host.WaitDone()), EdfErrNoMemory);
  host.Clear();
  edf_fuse_frames(ptrs, 2, 16381, 2, edf_mode(2, 0), &kFftParams, out.data(), &host);
  EXPECT_EQ(LastCode(host.WaitDone()), EdfErrNoMemory);
}

TEST_F(EdfWorkerTest, NoWorkerReportsAtOnce) {
  host.start_fails = true;
  edf_start();
  Image out(16);
  Image a(64 * 3 * 64);
  const uint8_t* ptrs[] = {a.data(), a.data()};
  edf_fuse_frames(ptrs, 2, 64, 64, 0, &kPyramidParams, out.data(), &host);
  const auto msgs = host.Snapshot();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].code, EdfErrNoMemory);
  edf_cancel();   // returns
}

TEST(EdfAlignTest, RotatedSeriesIsAligned) {
  const int w = 256, h = 192, n = 2;
  std::atomic<int32_t> run{1};
  // Frame 1 is frame 0 turned by 2 degrees about the centre.
  std::vector<Image> frames =
      WarpedCrops(w, h, n, 5, [](int k, cv::Point2f c) { return cv::getRotationMatrix2D(c, 2.0 * k, 1.0); });
  const uint8_t* ptrs[] = {frames[0].data(), frames[1].data()};
  EdfEngine e;
  e.Init(false, nullptr, nullptr, &run);
  ASSERT_TRUE(e.LoadFrames(ptrs, n, w, h));
  const double before = MeanAbsDiff(frames[0], frames[1], w, h, 24);
  e.AlignFramesRotating(300);   // limit 3 degrees
  EXPECT_NEAR(std::abs(e.align_angle[1]) * 180 / 3.14159265, 2.0, 0.2);
  Image out = PlaneZeroImage(e, w, h);
  EXPECT_LT(MeanAbsDiff(out, frames[1], w, h, 24), before / 2);
}

// Frames that agree give the frame back through both pyramid methods: no coefficient is dropped where
// the grey contrast is 0 in every frame, and the weighted mean keeps the fractional bits of its levels
// (dropping them darkened the result by about 8 grey steps).
TEST_F(EdfWorkerTest, IdenticalTexturedFramesGiveTheFrameBack) {
  const int w = 240, h = 160;
  Image scene = MakeScene(w, h);
  std::vector<Image> frames = {scene, scene, scene};
  edf_start();
  for (int method : {0, 1}) {
    Image out;
    ASSERT_EQ(LastCode(Fuse(frames, w, h, edf_mode(method, 0), kPyramidParams, out)), 0) << "method " << method;
    EXPECT_GT(cv::PSNR(View(out, w, h), View(scene, w, h)), 50) << "method " << method;
  }
}

TEST_F(EdfWorkerTest, UniformFramesAndBrightness) {
  const int w = 80, h = 60;
  Image flat(dib_stride(w, 24) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &flat[y * dib_stride(w, 24) + 3 * x];
      p[0] = 30, p[1] = 120, p[2] = 200;   // blue, green, red
    }
  std::vector<Image> frames = {flat, flat, flat};
  edf_start();
  struct Case {
    int method, brightness;
    uint8_t b, g, r;
  };
  const Case cases[] = {{0, 100, 30, 120, 200}, {1, 100, 30, 120, 200}, {0, 200, 60, 240, 255}, {1, 10, 3, 12, 20}};
  for (const Case& c : cases) {
    Image out;
    const EdfParams params{{c.brightness, 100, 100, 0, 0, 10}};
    ASSERT_EQ(LastCode(Fuse(frames, w, h, edf_mode(c.method, 0), params, out)), 0);
    for (int y = 0; y < h; y += 7)
      for (int x = 0; x < w; x += 5) {
        const uint8_t* p = &out[y * dib_stride(w, 24) + 3 * x];
        EXPECT_NEAR(p[0], c.b, 1) << c.method << " " << c.brightness;
        EXPECT_NEAR(p[1], c.g, 1) << c.method << " " << c.brightness;
        EXPECT_NEAR(p[2], c.r, 1) << c.method << " " << c.brightness;
      }
  }
}

// Every method against the true scene of a synthetic focus series (flat steps at several depths beside
// slopes, each frame blurred by its distance from the focus): each beats the best single frame by a
// clear margin and keeps the score it has reached. A fusion that takes the blurred frame's detail, or
// loses the fractional bits of a level, falls below these.
TEST_F(EdfWorkerTest, EveryMethodScoresAgainstTheTrueScene) {
  focus_series::Options o;
  o.width = 320, o.height = 240, o.frames = 8;
  const focus_series::Series s = focus_series::Make(o);
  const int border = 16;
  const focus_series::Fidelity input = focus_series::BestInput(s, border);
  std::vector<Image> frames;
  for (const cv::Mat& f : s.frames) frames.emplace_back(f.data, f.data + f.total() * 3);
  edf_start();
  struct Case {
    int method;
    EdfParams params;
    double min_psnr, min_ssim;
  };
  // Reached on this series: 31.85 dB / 0.927, 29.52 / 0.886, 38.24 / 0.986 (27.18 / 0.845 while the
  // registration's drifting fits were applied to frames that had not moved), and for the pyramid stack
  // without its sharpening 31.81 / 0.983 (its stretch to the histogram's top, 240 here, costs some;
  // 32.35 with the nearest frame taken whole: the blend by the depth's fraction takes a share of the
  // blurred neighbour beside each flat step) and with the wizard's settings 32.99 / 0.968 (31.82 / 0.956
  // with the nearest frame, 32.70 / 0.966 while it mixed the frames' pixels cell by cell).
  const Case cases[] = {{0, kPyramidParams, 31.5, 0.92},
                        {1, kPyramidParams, 29.2, 0.88},
                        {2, kFftParams, 37.5, 0.98},
                        {3, EdfParams{{3, 5, 250, 1000, 0, 10}}, 31.7, 0.98},
                        {3, EdfParams{{3, 5, 250, 750, 5, 10}}, 32.8, 0.96}};
  for (const Case& c : cases) {
    Image out;
    ASSERT_EQ(LastCode(Fuse(frames, o.width, o.height, edf_mode(c.method, 0), c.params, out)), 0) << c.method;
    const focus_series::Fidelity f = focus_series::Score(View(out, o.width, o.height), s.scene, border);
    EXPECT_GT(f.psnr, input.psnr + 1) << "method " << c.method;
    EXPECT_GE(f.psnr, c.min_psnr) << "method " << c.method;
    EXPECT_GE(f.ssim, c.min_ssim) << "method " << c.method;
  }
}

// The pyramid stack takes each part of the picture whole from the frame in which it is sharp, band by
// band, so a series of flat bands (each sharp in one frame) comes back as the scene away from the
// bands' edges, and the edges do not ring: a composite that mixes in a share of the blurred neighbour,
// or switches frames cell by cell without the band-wise blend, falls well below these figures.
TEST_F(EdfWorkerTest, PyramidStackTakesEachBandFromItsSharpFrame) {
  const int w = 240, h = 160, n = 3;
  Image scene = MakeScene(w, h, 11);
  // A white patch in the first band, so that the stretch to the histogram's ends leaves the range as it is.
  View(scene, w, h)(cv::Rect(20, 20, 8, 8)).setTo(cv::Scalar::all(255));
  auto frames = MakeSeries(scene, w, h, n);
  edf_start();
  Image out;
  ASSERT_EQ(LastCode(Fuse(frames, w, h, edf_mode(3, 0), kStackNeutral, out)), 0);
  const cv::Mat got = View(out, w, h), want = View(scene, w, h);
  double worst_inner = 1e9;
  for (int j = 0; j < n; ++j) {
    const int x0 = w * j / n + 12, x1 = w * (j + 1) / n - 12;
    const cv::Rect inner(x0, 12, x1 - x0, h - 24);
    worst_inner = std::min(worst_inner, cv::PSNR(got(inner), want(inner)));
  }
  const cv::Rect all(12, 12, w - 24, h - 24);
  // Reached: 56.1 dB inside the bands, 43.2 over the whole. The low-passed depth ramps across each
  // step, and inside a band the window's tails leave fractions of a few hundredths, so the blend by the
  // fraction takes a share of the blurred neighbour there (the nearest frame taken whole: the insides
  // to the byte, 56.2 dB over the whole; cell-wise pixel blends 52.7 and 43.4).
  EXPECT_GT(worst_inner, 55);
  EXPECT_GT(cv::PSNR(got(all), want(all)), 43);
  // The picture's left and right edges lie in the bands sharp in the first and the last frame: they
  // come back as well as the bands' insides. A depth filter that wraps around the picture pulls each
  // edge towards the other's depth (44.0 dB on the left edge; 74.2 with the nearest frame taken whole,
  // where the inside is exact).
  for (const cv::Rect edge : {cv::Rect(0, 12, 12, h - 24), cv::Rect(w - 12, 12, 12, h - 24)})
    EXPECT_GE(cv::PSNR(got(edge), want(edge)), worst_inner - 1) << edge.x;
}

// The stack's sharpening acts on the picture as it stands: a flat picture darker on its left than on
// its right keeps its flat edges. A filter that wraps around the picture sharpens each edge against
// the opposite one, darkening the left edge's cells (by up to 6 grey steps at the wizard's strongest
// Highpass) and brightening the right edge's.
TEST_F(EdfWorkerTest, PyramidStackSharpensNoEdgeAgainstTheOppositeOne) {
  const int w = 240, h = 160;
  Image scene(dib_stride(w, 24) * size_t(h));
  cv::Mat v = View(scene, w, h);
  v(cv::Rect(0, 0, w / 2, h)).setTo(cv::Scalar::all(30));
  v(cv::Rect(w / 2, 0, w - w / 2, h)).setTo(cv::Scalar::all(220));
  // The histogram's ends at 0 and 255, so that the stretch leaves the range as it is.
  v(cv::Rect(w / 2 - 4, h / 2 - 20, 8, 8)).setTo(cv::Scalar::all(0));
  v(cv::Rect(w / 2 - 4, h / 2 + 12, 8, 8)).setTo(cv::Scalar::all(255));
  std::vector<Image> frames(3, scene);
  edf_start();
  Image out;
  ASSERT_EQ(LastCode(Fuse(frames, w, h, edf_mode(3, 0), EdfParams{{4, 2, 200, 600, 0, 10}}, out)), 0);
  const cv::Mat got = View(out, w, h);
  for (const cv::Rect edge : {cv::Rect(0, 0, 8, h), cv::Rect(w - 8, 0, 8, h)}) {
    double lo = 0, hi = 0;
    cv::minMaxLoc(got(edge).reshape(1), &lo, &hi);
    const double want = edge.x == 0 ? 30 : 220;
    EXPECT_LE(std::max(want - lo, hi - want), 1) << edge.x;
  }
}

namespace {
uint64_t Fnv1a(const void* data, size_t bytes, uint64_t h = 14695981039346656037ull) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
}   // namespace

// The engine's results to the byte, as they were before its passes were made faster: the whole
// results of methods 0 and 1 and, for the pyramid stack, the selection it starts from (its values and
// labels at every level; its frequency-domain filters run float transforms whose rounding depends on
// the processor). A change of the arithmetic changes these hashes; a change of speed must not.
TEST_F(EdfWorkerTest, ResultsAreTheRecordedOnes) {
  struct Case {
    int width, height, frames;
    uint64_t whole[2], selection;
  };
  // The second is wide enough for the box means to take their row buffers from the heap.
  const Case cases[] = {{320, 240, 8, {0x660e5dc231e509d3ull, 0x8c28b3e2947b1bb5ull}, 0xcc0f76873b396fb9ull},
                        {3000, 64, 4, {0xc5f87b1b9cc78fb4ull, 0x1a9437660a565f50ull}, 0xc1f021d1d5dc339bull}};
  edf_start();
  for (const Case& c : cases) {
    focus_series::Options o;
    o.width = c.width, o.height = c.height, o.frames = c.frames;
    const focus_series::Series s = focus_series::Make(o);
    std::vector<Image> frames;
    for (const cv::Mat& f : s.frames) frames.emplace_back(f.data, f.data + f.total() * 3);
    for (int method : {0, 1}) {
      Image out;
      ASSERT_EQ(LastCode(Fuse(frames, o.width, o.height, edf_mode(method, 0), kPyramidParams, out)), 0);
      EXPECT_EQ(Fnv1a(out.data(), out.size()), c.whole[method]) << c.width << " method " << method;
    }
    std::atomic<int32_t> run{1};
    EdfEngine e;
    e.Init(true, nullptr, nullptr, &run);
    std::vector<const uint8_t*> ptrs;
    for (const Image& f : frames) ptrs.push_back(f.data());
    ASSERT_TRUE(e.LoadFrames(ptrs.data(), o.frames, o.width, o.height));
    e.ClearAccumulators();
    for (int i = 0; i < o.frames; ++i) e.FuseFrameSelect(i);
    // Per channel: the values and labels of level 0 (524 + c, 530 + c), the pyramid's values and labels
    // (527 + c, its first and third part).
    const size_t level0 = size_t(e.padded_width() + 4) * size_t(e.padded_height() + 4) * 4;
    const size_t pyramid = size_t(e.pyramid_cells()) * 4;
    uint64_t h = Fnv1a(nullptr, 0);
    for (int ch = 0; ch < 3; ++ch) {
      const auto* v = reinterpret_cast<const uint8_t*>(e.AcquirePlane(524 + ch));
      const auto* q = reinterpret_cast<const uint8_t*>(e.AcquirePlane(527 + ch));
      const auto* t = reinterpret_cast<const uint8_t*>(e.AcquirePlane(530 + ch));
      h = Fnv1a(v, level0, h);
      h = Fnv1a(t, level0, h);
      h = Fnv1a(q, pyramid, h);
      h = Fnv1a(q + 2 * pyramid, pyramid, h);
      for (int id : {524 + ch, 527 + ch, 530 + ch}) e.ReleasePlane(id);
    }
    EXPECT_EQ(h, c.selection) << c.width;
  }
}
