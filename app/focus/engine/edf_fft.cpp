// Frequency-domain fusion (method 2): each frame registered onto the reference, a per-pixel sharpness
// from the difference to a frequency-boosted copy, a sharpness-weighted mean and a final boost.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/focus/engine/edf_engine.h"
#include "app/processing/cv/processing.h"

namespace {

// Focus series register with three additions to image registration (features on reduced copies,
// identical or unmoved frames left alone, a degenerate epipolar fit keeping every match) and looser
// tolerances: neighbouring frames differ in focus as well as in place. The features are found on copies
// of at most 600 columns (a quarter of a 2000-column frame): finding them was most of the method's
// time at 1100, and the fits that the warp check keeps come out the same on the benchmark's series.
constexpr RegistrationOptions kFocusSeriesRegistration{
    .feature_side = 600,
    .keep_unmoved = true,
    .keep_matches_without_epipolar_fit = true,
    .strict_ratio = true,
    .detector_threshold = 0.0003f,
    .epipolar_distance = 3.0,
    .epipolar_confidence = 0.99,
    .min_inliers = 8,
    .homography_distance = 3.0,
    .replicate_border = true,
};

struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
using ComplexArray = std::unique_ptr<fftwf_complex[], FftwFree>;
using RealArray = std::unique_ptr<float[], FftwFree>;

// The planes are real, so their transforms are the real-input kind: the spectrum's half of
// nonnegative column frequencies (w / 2 + 1 columns), the other half being its mirror, at half the
// work and memory of full complex transforms. The window is symmetric (its value at a frequency is
// its value at the negated one), so the windowed spectrum keeps the mirror symmetry and its inverse
// is the real plane, whose size is the magnitude of the full complex inverse.

class EdfFftContext {
 public:
  ~EdfFftContext() { Destroy(); }

  int Create(int32_t w, int32_t h, const std::atomic<int32_t>* run_flag) {
    w_ = w, h_ = h, run_ = run_flag;
    n_ = size_t(w) * size_t(h);
    half_w_ = size_t(w) / 2 + 1;
    half_n_ = size_t(h) * half_w_;
    window_.reset(static_cast<float*>(fftwf_malloc(half_n_ * sizeof(float))));   // the half spectrum's
    if (!window_) return -1;
    for (int i = 0; i < 3; ++i) {
      spatial_[i].reset(fftwf_alloc_real(n_));
      freq_[i].reset(fftwf_alloc_complex(half_n_));
      if (!spatial_[i] || !freq_[i]) return -1;
      std::memset(spatial_[i].get(), 0, n_ * sizeof(float));
    }
    // Estimated plans: measuring ones run a little faster but take longer to make than a whole series
    // of transforms saves. The inverse may overwrite its input, the spectrum, which is not read again.
    forward_ = fftwf_plan_dft_r2c_2d(h, w, spatial_[0].get(), freq_[0].get(), FFTW_ESTIMATE);
    backward_ = fftwf_plan_dft_c2r_2d(h, w, freq_[0].get(), spatial_[0].get(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (!forward_ || !backward_) return -1;
    return 0;
  }

  int MakeWindow() {
    if (!window_) return -1;
    for (int32_t row = 0; row < h_; ++row) {
      if (!Running()) return EdfErrCancelled;
      const float fy = 1.0f - float(row) * (2.0f / float(h_));
      for (int32_t col = 0; col < int32_t(half_w_); ++col) {
        const float fx = 1.0f - float(col) * (2.0f / float(w_));
        const float r = std::sqrt(fy * fy + fx * fx) / 1.4142135f - kLowerCut;
        const float t = std::clamp(r, 0.0f, 1.0f);
        float weight = std::sin(t / kWindowWidth * 1.5707964f - 3.14159265f) + 1.0f;
        if (weight < 0 || t > kWindowWidth) weight = 0;
        window_.get()[size_t(row) * half_w_ + col] = weight;
      }
    }
    return 0;
  }

  int LoadImage(const uint8_t* pixels, size_t stride) {
    for (int32_t y = 0; y < h_; ++y) {
      if (!Running()) return EdfErrCancelled;
      const uint8_t* src = pixels + size_t(y) * stride;
      const size_t base = size_t(y) * w_;
      for (int32_t x = 0; x < w_; ++x, src += 3) {
        for (int c = 0; c < 3; ++c) spatial_[c][base + x] = float(src[2 - c]);
      }
    }
    return 0;
  }

  int LoadPlanes(const float* r, const float* g, const float* b) {
    const float* planes[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      if (!Running()) return EdfErrCancelled;
      std::memcpy(spatial_[c].get(), planes[c], n_ * sizeof(float));
    }
    return Forward();
  }

  int Forward() {
    for (int c = 0; c < 3; ++c) {
      if (!Running()) return EdfErrCancelled;
      fftwf_execute_dft_r2c(forward_, spatial_[c].get(), freq_[c].get());
    }
    return 0;
  }

  int Inverse() {
    for (int c = 0; c < 3; ++c) {
      if (!Running()) return EdfErrCancelled;
      fftwf_execute_dft_c2r(backward_, freq_[c].get(), spatial_[c].get());
    }
    return 0;
  }

  int ApplyWindow() {
    const float* w = window_.get();
    const float b = w[0] > 1.0f / 1024 ? 1.0f / w[0] : 1.0f;
    for (int c = 0; c < 3; ++c) {
      if (!Running()) return EdfErrCancelled;
      for (int32_t row = 0; row < h_; ++row) {
        fftwf_complex* f = freq_[c].get() + size_t(row) * half_w_;
        const float* wr = w + size_t(row) * half_w_;
        for (size_t col = 0; col < half_w_; ++col) {
          const float k = b * wr[col];
          f[col][0] *= k, f[col][1] *= k;
        }
      }
    }
    return 0;
  }

  int StoreMagnitude(uint8_t* pixels, size_t stride) {
    const float norm = 1.0f / float(n_);
    for (int32_t y = 0; y < h_; ++y) {
      if (!Running()) return EdfErrCancelled;
      uint8_t* dst = pixels + size_t(y) * stride;
      const size_t base = size_t(y) * w_;
      for (int32_t x = 0; x < w_; ++x, dst += 3) {
        for (int c = 0; c < 3; ++c) {
          const float v = std::fabs(spatial_[c][base + x]) * norm + 0.5f;
          dst[2 - c] = uint8_t(std::min(v, 255.0f));
        }
      }
    }
    return 0;
  }

  void Destroy() {
    if (forward_) fftwf_destroy_plan(forward_);
    if (backward_) fftwf_destroy_plan(backward_);
    forward_ = backward_ = nullptr;
  }

 private:
  static constexpr float kLowerCut = 0.65f;
  static constexpr float kWindowWidth = 1.0f;
  bool Running() const { return run_->load(std::memory_order_relaxed) != 0; }

  const std::atomic<int32_t>* run_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  size_t n_ = 0;
  size_t half_w_ = 0, half_n_ = 0;   // columns and elements of a half spectrum
  std::unique_ptr<float, FftwFree> window_;
  fftwf_plan forward_ = nullptr, backward_ = nullptr;
  RealArray spatial_[3];
  ComplexArray freq_[3];
};

// Whether a registered frame lies closer to the reference than the frame as it came. Features of frames
// that are sharp at other depths drift with the blur, so a series that did not move still gets fits
// that move pixels by one to three pixels, and warping by them costs far more than it mends (11 dB on
// twelve unmoved frames of a stepped scene). Both are compared with the reference after a low-pass that
// leaves little of the focus difference (halved to at most 512 columns, then a Gaussian of 2 pixels
// there), on the inner 80 % where the warp's borders do not reach: a real movement of a pixel or more
// still shows, a drifting fit does not win. The warp must take a tenth off the squared difference: on
// frames that did not move the fits leave 0.995 to 1.23 of it, a movement of one pixel a frame leaves
// 0.17 to 0.3 and a scale of 0.3 % a frame 0.34 to 0.49.
class WarpCheck {
 public:
  static constexpr double kGain = 0.9;

  WarpCheck(const uint8_t* reference, int32_t width, int32_t height, size_t stride)
      : w_(width), h_(height), stride_(stride) {
    scale_ = 1;
    while (w_ / scale_ > 512) scale_ *= 2;
    reference_ = LowPass(reference);
  }
  bool Helps(const uint8_t* original, const uint8_t* warped) const {
    if (reference_.empty()) return true;
    const cv::Mat a = LowPass(original), b = LowPass(warped);
    const cv::Rect inner(a.cols / 10, a.rows / 10, a.cols - a.cols / 5, a.rows - a.rows / 5);
    if (inner.width < 4 || inner.height < 4) return true;
    return cv::norm(b(inner), reference_(inner), cv::NORM_L2SQR) <
           kGain * cv::norm(a(inner), reference_(inner), cv::NORM_L2SQR);
  }

 private:
  cv::Mat LowPass(const uint8_t* pixels) const {
    const cv::Mat src(h_, w_, CV_8UC3, const_cast<uint8_t*>(pixels), stride_);
    cv::Mat grey, small, f;
    cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
    const cv::Size size(std::max(1, w_ / scale_), std::max(1, h_ / scale_));
    if (scale_ > 1)
      cv::resize(grey, small, size, 0, 0, cv::INTER_AREA);
    else
      small = grey;
    small.convertTo(f, CV_32F);
    cv::GaussianBlur(f, f, cv::Size(0, 0), 2.0);
    return f;
  }
  int32_t w_, h_;
  size_t stride_;
  int scale_;
  cv::Mat reference_;
};

// Highlight compression of the accumulated values.
inline int32_t Highlight(int32_t v) {
  return v < 192 ? v : v - (v - 184) / 8;
}

// Five 3 x 3 mean passes over the sharpness map; the borders use the blocks that lie inside.
bool SmoothSharpness(std::vector<int32_t>& map, std::vector<int32_t>& copy, int32_t w, int32_t h,
                     const std::atomic<int32_t>* run) {
  if (w < 2 || h < 2) return true;
  const auto at = [&](int x, int y) -> int32_t& { return map[size_t(y) * w + x]; };
  for (int pass = 0; pass < 5; ++pass) {
    std::copy(map.begin(), map.begin() + int64_t(w) * h, copy.begin());
    for (int32_t y = 1; y < h - 1; ++y) {
      if (run->load(std::memory_order_relaxed) == 0) return false;
      const int32_t* r0 = &copy[size_t(y - 1) * w];
      const int32_t* r1 = r0 + w;
      const int32_t* r2 = r1 + w;
      int32_t* out = &map[size_t(y) * w];
      for (int32_t x = 1; x < w - 1; ++x)
        out[x] = (r0[x - 1] + r0[x] + r0[x + 1] + r1[x - 1] + r1[x] + r1[x + 1] + r2[x - 1] + r2[x] + r2[x + 1]) / 9;
    }
    const auto block = [&](int x0, int x1, int y0, int y1) {
      int64_t s = 0;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s += at(x, y);
      return int32_t(s / ((x1 - x0 + 1) * (y1 - y0 + 1)));
    };
    at(0, 0) = block(0, 1, 0, 1);
    at(w - 1, 0) = block(w - 2, w - 1, 0, 1);
    for (int32_t x = 1; x < w - 1; ++x) at(x, 0) = block(x - 1, x + 1, 0, 1);
    for (int32_t x = 1; x < w - 1; ++x) at(x, h - 1) = block(x - 1, x + 1, h - 2, h - 1);
    at(0, h - 1) = block(0, 1, h - 2, h - 1);
    at(w - 1, h - 1) = block(w - 2, w - 1, h - 2, h - 1);
    for (int32_t y = 1; y < h - 1; ++y) at(0, y) = block(0, 1, y - 1, y + 1);
    for (int32_t y = 1; y < h - 1; ++y) at(w - 1, y) = block(w - 2, w - 1, y - 1, y + 1);
  }
  return true;
}

}   // namespace

bool edf_fuse_fft(const uint8_t* const* frames, int32_t count, int32_t width, int32_t height, uint8_t* output,
                  EdfProgressFn progress, void* window, int32_t share, const std::atomic<int32_t>* run_flag,
                  int32_t reference_from) {
  const auto report = [&](uintptr_t value, int32_t code) {
    if (progress) progress(value, width, height, window, code);
  };
  const auto fail = [&](int32_t code) {
    report(0, code);
    return false;
  };
  if (width < 1 || height < 1 || count < 1) return fail(EdfErrFftFailed);
  const size_t stride = dib_stride(width, 24);
  const size_t pixels = size_t(width) * size_t(height);
  if (pixels > size_t(std::numeric_limits<int32_t>::max()) / 8) return fail(EdfErrNoMemory);
  const size_t image_bytes = stride * size_t(height);

  std::vector<int32_t> sharp, copy, weights;
  std::vector<float> acc[3], average;
  std::vector<uint8_t> work, copies[3];
  try {
    sharp.assign(size_t(height + 2) * width, 0);
    copy.assign(pixels, 0);
    weights.assign(pixels, 0);
    for (auto& a : acc) a.assign(pixels, 0.0f);
    average.assign(pixels, 0.0f);
    work.assign(image_bytes, 0);
    for (auto& c : copies) c.resize(image_bytes);
  } catch (const std::bad_alloc&) {
    return fail(EdfErrNoMemory);
  }
  EdfFftContext ctx;
  if (ctx.Create(width, height, run_flag) != 0) return fail(EdfErrNoMemory);

  const int64_t Y = int64_t(count) * 300 + 400;
  const auto step = [&](int64_t x) { report(0, int32_t(100 - share + share * x / Y)); };
  step(100);
  if (int rc = ctx.MakeWindow(); rc != 0) return fail(rc);

  // The reference's features are found once for the whole series.
  RegistrationReference reference(frames[0], width, height, kFocusSeriesRegistration);
  const WarpCheck check(frames[0], width, height, stride);
  // The frames are taken in the order of their distance from the reference in the series (it came to
  // the front from reference_from, whose entry took the first frame), nearer ones first on either side,
  // so that every frame's neighbour towards the reference has been taken before it. A frame sharp far
  // from the reference's depth shares too few features with it (in a long series of strong blur every
  // frame beyond the first few failed, and the parts of the scene sharp only there came out blurred),
  // so it is registered onto that neighbour, one focus step away and already in the reference's
  // geometry; failing that too it is taken as it came, never left out. Once a frame on one side has
  // failed onto the reference, the frames after it on that side try their neighbour first.
  const int32_t r = reference_from > 0 && reference_from < count ? reference_from : 0;
  const auto entry_at = [&](int32_t place) { return place == r ? 0 : place == 0 ? r : place; };
  std::vector<int32_t> places;
  places.push_back(r);
  for (int32_t d = 1; int32_t(places.size()) < count; ++d) {
    if (r - d >= 0) places.push_back(r - d);
    if (r + d < count) places.push_back(r + d);
  }
  // Per side of the reference (before it in the series, after it): the frame last taken, as the mean
  // took it, and whether a frame there has failed onto the reference.
  const uint8_t* last[2] = {frames[0], frames[0]};
  bool far[2] = {false, false};
  for (int32_t p = 0; p < count; ++p) {
    if (run_flag->load() == 0) return fail(EdfErrCancelled);
    const int32_t place = places[size_t(p)], side = place < r ? 0 : 1;
    const uint8_t* frame = frames[entry_at(place)];
    if (p > 0) {
      uint8_t* own = nullptr;
      for (auto& c : copies)
        if (c.data() != last[0] && c.data() != last[1]) own = c.data();
      std::memcpy(own, frame, image_bytes);
      const auto onto_neighbour = [&] {
        if (std::abs(place - r) < 2) return -1;   // the neighbour is the reference itself
        RegistrationReference neighbour(last[side], width, height, kFocusSeriesRegistration);
        return neighbour.Align(own);
      };
      int rc;
      if (!far[side]) {
        rc = reference.Align(own);
        if (rc != 0) far[side] = true, rc = onto_neighbour();
      } else {
        rc = onto_neighbour();
        if (rc != 0) rc = reference.Align(own);
      }
      if (rc == 0 && check.Helps(frame, own)) frame = own;
    }
    last[side] = frame;
    int rc = ctx.LoadImage(frame, stride);
    if (rc == 0) rc = ctx.Forward();
    if (rc != 0) return fail(rc);
    step(300 * p + 200);
    rc = ctx.ApplyWindow();
    if (rc == 0) rc = ctx.Inverse();
    if (rc != 0) return fail(rc);
    step(300 * p + 300);
    if ((rc = ctx.StoreMagnitude(work.data(), stride)) != 0) return fail(rc);

    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* v = frame + size_t(y) * stride;
      const uint8_t* f = work.data() + size_t(y) * stride;
      int32_t* s = &sharp[size_t(y) * width];
      for (int32_t x = 0; x < width; ++x) {
        int32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
          const int32_t a = v[3 * x + c], d = a - f[3 * x + c];
          const int32_t term = d * (d - a / 64);
          if (term >= 4) sum += term;
        }
        s[x] = sum;
      }
    }
    if (!SmoothSharpness(sharp, copy, width, height, run_flag)) return fail(EdfErrCancelled);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* v = frame + size_t(y) * stride;
      for (int32_t x = 0; x < width; ++x) {
        const size_t i = size_t(y) * width + x;
        int32_t s = sharp[i];
        if (s == 0) s = 1;
        weights[i] += s;
        for (int c = 0; c < 3; ++c) acc[c][i] += float(Highlight(v[3 * x + 2 - c])) * float(s);
      }
    }
    step(300 * p + 400);
  }
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < pixels; ++i) acc[c][i] /= float(weights[i]);
  int rc = ctx.LoadPlanes(acc[0].data(), acc[1].data(), acc[2].data());
  if (rc == 0) rc = ctx.ApplyWindow();
  if (rc == 0) rc = ctx.Inverse();
  if (rc != 0) return fail(rc);
  std::memcpy(work.data(), output, image_bytes);
  if ((rc = ctx.StoreMagnitude(work.data(), stride)) != 0) return fail(rc);
  std::memcpy(output, work.data(), image_bytes);
  step(Y);
  return true;
}
