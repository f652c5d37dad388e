// Pyramid stack (method 3): a depth map from the selection labels, cleaned of islands, filled and
// smoothed in the frequency domain, a composite taken from the frames it names, sharpened in the
// frequency domain and contrast-stretched. Also the plane frequency filters it uses.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/focus/engine/edf_engine.h"

namespace {

constexpr uint32_t kUnknown = 0x10000;
constexpr uint32_t kKnown = 0x20000;
constexpr uint32_t kKeep = 0x40000;

inline int32_t iabs(int32_t v) {
  return v < 0 ? -v : v;
}
inline uint32_t chan(uint32_t c, int k) {
  return (c >> (8 * k)) & 255;
}

}   // namespace

// ---------------------------------------------------------------------------------------------------
// Frequency filters

// The filters' window at h and c, each 1 at frequency 0 and 0 at the highest along its axis.
float EdfEngine::WindowValue(float h, float c, bool high) const {
  const float r = std::sqrt(h * h + c * c) / std::sqrt(2.0f);
  float v, value;
  if (high) {
    v = std::clamp(r - low_edge_, 0.0f, 1.0f);
    value = 1.0f + std::sin(v / ramp_width_ * 1.570795f - 3.14159f);
  } else {
    v = std::clamp((1.0f - low_edge_) - r, 0.0f, 1.0f);
    value = 1.0f - std::sin(v / ramp_width_ * 1.570795f);
  }
  return v > ramp_width_ || value < 0 ? 0.0f : value;
}

// The frequency filters work on the plane mirrored at its edges: the plain transform treats the plane
// as periodic, which pulls the depth along each edge towards that of the opposite edge (and takes those
// cells from frames focused on the other side of the picture), and sharpens each edge of the composite
// against the opposite one. The cosine transform's frequency k of n cells is k / (2n) cycles a cell,
// the plain transform's k / n: the window is the same function of the frequency. `buf` holds the
// plane's W' x H' cells row by row; the result keeps the plain transform's scale (W' H'), which the
// stores divide by.
void EdfEngine::FilterMirrored(float* buf, bool high) {
  const int W = pw_, H = ph_;
  fftwf_plan f = fftwf_plan_r2r_2d(H, W, buf, buf, FFTW_REDFT10, FFTW_REDFT10, FFTW_ESTIMATE);
  fftwf_plan b = f ? fftwf_plan_r2r_2d(H, W, buf, buf, FFTW_REDFT01, FFTW_REDFT01, FFTW_ESTIMATE) : nullptr;
  if (!b) {
    if (f) fftwf_destroy_plan(f);
    throw EdfNoMemory{};
  }
  fftwf_execute(f);
  const float dc = WindowValue(1.0f, 1.0f, high);
  // The round trip scales by 4 W' H'.
  const float gain = (dc > 0.0009765625f ? 1.0f / dc : 1.0f) * 0.25f;
  std::vector<float> hx(static_cast<size_t>(W));
  for (int x = 0; x < W; ++x) hx[size_t(x)] = 1.0f - float(x) / float(W);
  Sweep(0, H, [&](int y) {
    const float c = 1.0f - float(y) / float(H);
    float* line = buf + int64_t(y) * W;
    for (int x = 0; x < W; ++x) line[x] *= gain * WindowValue(hx[size_t(x)], c, high);
  });
  fftwf_execute(b);
  fftwf_destroy_plan(f);
  fftwf_destroy_plan(b);
}

// A filtered plane into an array in the plain transform's layout, for the stores.
void EdfEngine::StoreMirrored(const float* buf, float* a) {
  const int P = 2 * (ph_ / 2) + 2;
  Sweep(0, pw_, [&](int x) {
    for (int y = 0; y < ph_; ++y) a[int64_t(x) * P + y] = buf[int64_t(y) * pw_ + x];
  });
}

void EdfEngine::StoreColourArrays(uint32_t* plane, const float* r, const float* g, const float* b) {
  const int P = 2 * (ph_ / 2) + 2;
  const float norm = 1.0f / (float(pw_) * float(ph_));
  const auto byte = [norm](float v) { return uint32_t(std::clamp(int(v * norm + 0.5f), 0, 255)); };
  Sweep(0, ph_, [&](int y) {
    for (int x = 0; x < pw_; ++x) {
      const int64_t n = int64_t(x) * P + y;
      uint32_t& c = plane[int64_t(y) * pw_ + x];
      c = (c & 0xFF000000u) | edf_cell(byte(r[n]), byte(g[n]), byte(b[n]), 0);
    }
  });
}

void EdfEngine::StoreLevelArray(uint32_t* plane, int32_t m, const float* a) {
  const int P = 2 * (ph_ / 2) + 2;
  const float norm = 1.0f / (float(pw_) * float(ph_));
  m = std::max(m, 1);
  Sweep(0, ph_, [&](int y) {
    for (int x = 0; x < pw_; ++x) {
      const int32_t d = std::clamp(int32_t(a[int64_t(x) * P + y] * norm + 0.5f), 0, m);
      plane[int64_t(y) * pw_ + x] = ((uint32_t(d / 255) << 16) & 0xFFFFFF) | (uint32_t(d * 255 / m) & 255);
    }
  });
}

void EdfEngine::StoreLabelArray(uint32_t* plane, int32_t m, const float* a) {
  const int P = 2 * (ph_ / 2) + 2;
  const float norm = 1.0f / (float(pw_) * float(ph_));
  Sweep(0, ph_, [&](int y) {
    for (int x = 0; x < pw_; ++x) {
      uint32_t& c = plane[int64_t(y) * pw_ + x];
      if (c & kKeep) continue;
      c = uint32_t(std::clamp(int32_t(a[int64_t(x) * P + y] * norm), 0, m)) | kKnown;
    }
  });
}

// ---------------------------------------------------------------------------------------------------
// Labels and depth map

void EdfEngine::PropagateLabels(int n, int32_t t) {
  if (frames_ < 1) return;
  n = std::max(n, 3);
  const int64_t P = pyr_cells_;
  const auto propagate = [&](const int32_t* cval, const int32_t* clab, int kc, int32_t* fval, int32_t* flab, int kf,
                             int32_t m, bool copy_value) {
    const int fw = lw_[kf], cw = lw_[kc];
    Sweep(2, lh_[kf] - 2, [&](int y) {
      const int64_t crow = int64_t((y - 2) / 2 + 2) * cw;
      for (int x = 2; x < fw - 2; ++x) {
        const int64_t ci = crow + (x - 2) / 2 + 2, fi = int64_t(y) * fw + x;
        const int32_t cv = iabs(cval[ci]);
        if (cv > m && (clab[ci] & 0xFFFF) && iabs(fval[fi]) < cv) {
          flab[fi] = clab[ci];
          if (copy_value) fval[fi] = cval[ci];
        }
      }
    });
  };
  for (int c = 1; c <= 3; ++c) {
    CopyPlane(526 + c, 543);
    auto* work = reinterpret_cast<int32_t*>(Need(543));
    auto* out = reinterpret_cast<int32_t*>(Need(539 + c));
    const auto* labels0 = reinterpret_cast<const int32_t*>(Need(529 + c));
    auto* values0 = reinterpret_cast<int32_t*>(Need(523 + c));
    const int64_t cells0 = int64_t(lw_[0]) * lh_[0];
    for (int64_t i = 0; i < cells0; ++i) out[i] = iabs(values0[i]) > 2 * t ? labels0[i] : 0;
    for (int k = n - 1; k >= 2; --k)
      propagate(work + lo_[k], work + 2 * P + lo_[k], k, work + lo_[k - 1], work + 2 * P + lo_[k - 1], k - 1, k * t,
                true);
    propagate(work + lo_[1], work + 2 * P + lo_[1], 1, values0, out, 0, t, false);
    ReleasePlane(543);
    ReleasePlane(529 + c);
    ReleasePlane(523 + c);
    ReleaseWrittenPlane(539 + c);
    // This channel's accumulators are spent: the planes still to come take their slots.
    for (int id : {523 + c, 526 + c, 529 + c}) DiscardPlane(id);
  }
  uint32_t* depth = Need(kPlaneDepth);
  const int32_t* lab[3];
  for (int c = 0; c < 3; ++c) lab[c] = reinterpret_cast<const int32_t*>(Need(540 + c));
  const int w0 = lw_[0];
  Sweep(0, ph_, [&](int y) {
    for (int x = 0; x < pw_; ++x) {
      uint32_t& d = depth[int64_t(y) * pw_ + x];
      if (d & kKeep) continue;
      d = kUnknown;
      const int64_t i = int64_t(y + 2) * w0 + x + 2;
      const uint32_t r = uint32_t(lab[0][i]), g = uint32_t(lab[1][i]), b = uint32_t(lab[2][i]);
      const auto agree = [](uint32_t p, uint32_t q) { return (p & 0xFFFF) && (q & 0xFFFF) && (p >> 16) == (q >> 16); };
      uint32_t pick = 0;
      if (agree(r, g)) {
        pick = r;
      } else if (agree(g, b)) {
        pick = g;
      } else if (agree(r, b)) {
        pick = r;
      } else {
        continue;
      }
      d = ((pick >> 16) | 0x200u) << 8;
    }
  });
  for (int c = 0; c < 3; ++c) ReleasePlane(540 + c);
  ReleaseWrittenPlane(kPlaneDepth);
  for (int id = 540; id <= 543; ++id) DiscardPlane(id);
}

void EdfEngine::RemoveIslands(int k) {
  uint32_t* depth = Need(kPlaneDepth);
  const int W = pw_, H = ph_;
  const int64_t cells = int64_t(W) * H;
  std::vector<int32_t> region(size_t(cells), -1);
  std::vector<int32_t> sizes;
  std::vector<uint8_t> visited(size_t(cells), 0);
  std::vector<int64_t> stack, members;
  const auto index = [&](int64_t i) { return int32_t(((depth[i] & 0xFFFF) + 128) >> 8); };
  const auto sweep = [&](bool exact) {
    std::fill(region.begin(), region.end(), -1);
    sizes.clear();
    for (int64_t seed = 0; seed < cells; ++seed) {
      if (region[size_t(seed)] >= 0 || (depth[seed] & kUnknown)) continue;
      const int32_t s = index(seed);
      const int32_t lo = std::max(s - 2, -1), hi = std::min(s + 2, frames_);
      const auto accept = [&](int64_t i) {
        if (visited[size_t(i)] || (depth[i] & kUnknown)) return false;
        const int32_t v = index(i);
        return exact ? v == s : (v > lo && v < hi);
      };
      const int32_t r = static_cast<int32_t>(sizes.size());
      sizes.push_back(0);
      members.clear();
      stack.assign(1, seed);
      visited[size_t(seed)] = 1;
      while (!stack.empty()) {
        const int64_t i = stack.back();
        stack.pop_back();
        region[size_t(i)] = r;
        ++sizes.back();
        members.push_back(i);
        const int x = int(i % W), y = int(i / W);
        const int64_t next[4] = {x > 0 ? i - 1 : -1, y > 0 ? i - W : -1, y < H - 1 ? i + W : -1,
                                 x < W - 1 ? i + 1 : -1};
        for (int64_t j : next) {
          if (j >= 0 && accept(j)) visited[size_t(j)] = 1, stack.push_back(j);
        }
      }
      for (int64_t i : members) visited[size_t(i)] = 0;
    }
  };
  sweep(false);
  for (int64_t i = 0; i < cells; ++i)
    if (region[size_t(i)] >= 0 && sizes[size_t(region[size_t(i)])] < 3 * k) depth[i] = kUnknown;
  sweep(true);
  for (int64_t i = 0; i < cells; ++i)
    if (region[size_t(i)] >= 0 && sizes[size_t(region[size_t(i)])] < k) depth[i] = kUnknown;
  ReleaseWrittenPlane(kPlaneDepth);
}

void EdfEngine::FillHoles(int32_t* V, int w, int h, uint8_t* M, int depth) {
  if (std::max(w, h) < 64 || w / 2 < 14 || h / 2 < 14 || depth > 30) return;
  const int w2 = w / 2 + 2, h2 = h / 2 + 2;
  std::vector<int32_t> cv(size_t(w2) * h2, 0);
  std::vector<uint8_t> cm(size_t(w2) * h2, 0);
  Sweep(1, h2 - 1, [&](int y) {
    for (int x = 1; x < w2 - 1; ++x) {
      const int fx = std::min(2 * x - 1, w - 2), fy = std::min(2 * y - 1, h - 2);
      const int64_t fi = int64_t(fy) * w + fx, ci = int64_t(y) * w2 + x;
      if (M[fi]) {
        cv[size_t(ci)] = V[fi], cm[size_t(ci)] = 1;
      } else {
        int64_t s = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) s += V[fi + int64_t(j) * w + i];
        cv[size_t(ci)] = int32_t((s + 5) / 9);
      }
    }
  });
  for (int x = 0; x < w2; ++x) {
    cv[size_t(x)] = cv[size_t(w2 + x)];
    cv[size_t(int64_t(h2 - 1) * w2 + x)] = cv[size_t(int64_t(h2 - 2) * w2 + x)];
    cm[size_t(x)] = cm[size_t(int64_t(h2 - 1) * w2 + x)] = 0;
  }
  for (int y = 0; y < h2; ++y) {
    const size_t r = size_t(y) * size_t(w2);
    cv[r] = cv[r + 1], cv[r + size_t(w2) - 1] = cv[r + size_t(w2) - 2];
    cm[r] = cm[r + size_t(w2) - 1] = 0;
  }
  // The coarser level is filled by recursion down to the smallest level, whatever the stripe count.
  for (int i = 0; i < 3; ++i) FillHoles(cv.data(), w2, h2, cm.data(), depth + 1);
  Sweep(1, h2 - 1, [&](int y) {
    for (int x = 1; x < w2 - 1; ++x) {
      const int32_t c00 = cv[size_t(y) * w2 + x], c10 = cv[size_t(y) * w2 + x + 1];
      const int32_t c01 = cv[size_t(y + 1) * w2 + x], c11 = cv[size_t(y + 1) * w2 + x + 1];
      const int32_t out[2][2] = {{c00, (c00 + c10 + 1) / 2}, {(c00 + c01 + 1) / 2, (c00 + c10 + c01 + c11 + 2) / 4}};
      for (int dy = 0; dy < 2; ++dy) {
        const int fy = 2 * y - 1 + dy;
        if (fy >= h - 1) continue;
        for (int dx = 0; dx < 2; ++dx) {
          const int fx = 2 * x - 1 + dx;
          if (fx >= w - 1) continue;
          const int64_t fi = int64_t(fy) * w + fx;
          if (!M[fi]) V[fi] = out[dy][dx];
        }
      }
    }
  });
  std::vector<int32_t> copy(V, V + int64_t(w) * h);
  for (size_t i = 0; i < copy.size(); ++i)
    if (copy[i] < 0) copy[i] = 0, V[i] = 0;
  Sweep(1, h - 1, [&](int y) {
    for (int x = 1; x < w - 1; ++x) {
      const int64_t i = int64_t(y) * w + x;
      if (!M[i])
        V[i] = (copy[size_t(i)] + copy[size_t(i - 1)] + copy[size_t(i + 1)] + copy[size_t(i - w)] +
                copy[size_t(i + w)] + 3) /
               5;
    }
  });
}

void EdfEngine::RecoverDepthMap() {
  uint32_t* depth = Need(kPlaneDepth);
  const int W = pw_, H = ph_, gw = W + 2, gh = H + 2;
  std::vector<int32_t> V(size_t(gw) * gh, 0);
  std::vector<uint8_t> M(size_t(gw) * gh, 0);
  const auto known = [&](int64_t i) { return (depth[i] & kUnknown) == 0; };
  Sweep(1, H - 1, [&](int y) {
    for (int x = 1; x < W - 1; ++x) {
      const int64_t i = int64_t(y) * W + x, g = int64_t(y + 1) * gw + x + 1;
      if (known(i)) {
        V[size_t(g)] = int32_t(depth[i] & 0xFFFF) * 256, M[size_t(g)] = 1;
        continue;
      }
      int64_t sum = 0;
      int count = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t j = i + int64_t(dy) * W + dx;
          if ((dx || dy) && known(j)) sum += depth[j] & 0xFFFF, ++count;
        }
      if (count) V[size_t(g)] = int32_t((sum * 256 + count / 2) / count), M[size_t(g)] = 1;
    }
  });
  Sweep(1, H - 1, [&](int y) {
    for (int x = 1; x < W - 1; ++x) {
      const int64_t g = int64_t(y + 1) * gw + x + 1;
      if (M[size_t(g)]) depth[int64_t(y) * W + x] = uint32_t((V[size_t(g)] + 128) >> 8) | kKnown;
    }
  });
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x)
      if (y < 2 || y >= gh - 2 || x < 2 || x >= gw - 2) V[size_t(y) * gw + x] = 0, M[size_t(y) * gw + x] = 0;
  for (int i = 0; i < 4; ++i) FillHoles(V.data(), gw, gh, M.data(), 0);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<int32_t> copy = V;
    Sweep(1, gh - 1, [&](int y) {
      for (int x = 1; x < gw - 1; ++x) {
        const size_t i = size_t(y) * gw + x;
        if (M[i]) continue;
        int64_t s = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) s += copy[i + size_t(int64_t(dy) * gw + dx)];
        V[i] = int32_t((s + 5) / 9);
      }
    });
  }
  const int32_t top = frames_ * 65536 - 65536;
  Sweep(0, H, [&](int y) {
    for (int x = 0; x < W; ++x) {
      const size_t g = size_t(y + 1) * gw + x + 1;
      if (M[g]) continue;
      const int32_t v = std::min(V[g], top);
      depth[int64_t(y) * W + x] = v < 0 ? kKnown : (uint32_t((v + 128) >> 8) | kKnown);
    }
  });
  ReleaseWrittenPlane(kPlaneDepth);
}

// ---------------------------------------------------------------------------------------------------
// Composition

// The composite takes every cell from the two frames around its depth, shared by the depth's
// fraction: a mask per frame. Taking the pixels themselves would leave a seam wherever the frames
// change (a blurred neighbour's halo on one side, the sharp edge on the other); the masks are
// therefore applied band by band: each frame's Laplacian pyramid is weighted by the Gaussian pyramid
// of its mask, so fine detail changes frames sharply and broad brightness blends over the mask's
// smoothed width. The sum of the masks is one everywhere, so the mean brightness is that of the frames.
void EdfEngine::ComposeFromDepth() {
  // The pyramids take about 42 bytes a cell beside the pool; the library reports a failed allocation
  // by its own exception, which the job reports as out of memory like any plane.
  try {
    ComposeBands();
  } catch (const cv::Exception&) {
    throw EdfNoMemory{};
  }
}

void EdfEngine::ComposeBands() {
  const int W = pw_, H = ph_;
  int levels = 1;
  while (levels < 12 && std::min(W, H) >> (levels + 1) >= 8) ++levels;
  // Each cell's position from the depth map: a frame and the fraction towards the next one, whose
  // masks share the cell by that fraction (the last frame takes its cells whole). Unknown cells are
  // shared by all frames alike.
  cv::Mat index(H, W, CV_16S), share(H, W, CV_32F);
  {
    const uint32_t* depth = Need(kPlaneDepth);
    for (int y = 0; y < H; ++y) {
      const uint32_t* d = depth + int64_t(y) * W;
      int16_t* k = index.ptr<int16_t>(y);
      float* s = share.ptr<float>(y);
      for (int x = 0; x < W; ++x) {
        const int i = std::min(int((d[x] & 0xFFFF) >> 8), frames_ - 1);
        k[x] = d[x] & kUnknown ? int16_t(-1) : int16_t(i);
        s[x] = i == frames_ - 1 ? 0.0f : float(d[x] & 0xFF) / 255.0f;
      }
    }
    ReleasePlane(kPlaneDepth);
  }
  // Work is done in tiles of each level where the frame's mask is not zero: most frames are sharp
  // over a small part of the picture, and fine levels are where the time goes.
  constexpr int kTile = 64;
  std::vector<cv::Mat> acc(size_t(levels) + 1), g(size_t(levels) + 1), mg(size_t(levels) + 1);
  // Kept from frame to frame, so that their memory is not mapped afresh for each.
  cv::Mat m(H, W, CV_32F), bgr, up, band, w3;
  const float even = 1.0f / float(frames_);
  for (int i = 0; i < frames_; ++i) {
    if (!Running()) break;
    bool any = false;
    for (int y = 0; y < H; ++y) {
      const int16_t* k = index.ptr<int16_t>(y);
      const float* s = share.ptr<float>(y);
      float* out = m.ptr<float>(y);
      for (int x = 0; x < W; ++x) {
        const float v = k[x] == i ? 1.0f - s[x] : k[x] == i - 1 ? s[x] : k[x] < 0 ? even : 0.0f;
        out[x] = v;
        any |= v > 0;
      }
    }
    if (!any) continue;
    {
      const cv::Mat cells(H, W, CV_8UC4, const_cast<uint32_t*>(Need(i)));
      cv::cvtColor(cells, bgr, cv::COLOR_BGRA2BGR);
      ReleasePlane(i);
      bgr.convertTo(g[0], CV_32FC3);
    }
    mg[0] = m;
    for (int l = 0; l < levels; ++l) {
      cv::pyrDown(g[size_t(l)], g[size_t(l) + 1]);
      cv::pyrDown(mg[size_t(l)], mg[size_t(l) + 1]);
    }
    for (int l = 0; l <= levels; ++l) {
      const cv::Mat& gl = g[size_t(l)];
      if (acc[size_t(l)].empty()) acc[size_t(l)] = cv::Mat::zeros(gl.size(), CV_32FC3);
      for (int ty = 0; ty < gl.rows; ty += kTile) {
        for (int tx = 0; tx < gl.cols; tx += kTile) {
          const cv::Rect tile(tx, ty, std::min(kTile, gl.cols - tx), std::min(kTile, gl.rows - ty));
          const cv::Mat mt = mg[size_t(l)](tile);
          double top = 0;
          cv::minMaxLoc(mt, nullptr, &top);
          if (top <= 0) continue;
          if (l < levels) {
            // The coarser level brought up over the tile, from its cells around the tile.
            const cv::Mat& gc = g[size_t(l) + 1];
            const int cx = std::max(0, tx / 2 - 2), cy = std::max(0, ty / 2 - 2);
            const int cw = std::min(gc.cols, (tx + tile.width) / 2 + 3) - cx;
            const int ch = std::min(gc.rows, (ty + tile.height) / 2 + 3) - cy;
            cv::pyrUp(gc(cv::Rect(cx, cy, cw, ch)), up, cv::Size(2 * cw, 2 * ch));
            const cv::Rect inner(tx - 2 * cx, ty - 2 * cy, tile.width, tile.height);
            cv::subtract(gl(tile), up(inner), band);
          } else {
            band = gl(tile);
          }
          cv::cvtColor(mt, w3, cv::COLOR_GRAY2BGR);
          cv::Mat at = acc[size_t(l)](tile);
          cv::accumulateProduct(band, w3, at);
        }
      }
    }
  }
  uint32_t* res = Need(kPlaneResult);
  if (acc[0].empty()) {
    std::fill(res, res + int64_t(W) * H, kEdfFlagEmpty << 24);
  } else {
    cv::Mat r = acc[size_t(levels)];
    for (int l = levels - 1; l >= 0; --l) {
      cv::pyrUp(r, up, acc[size_t(l)].size());
      r = up + acc[size_t(l)];
    }
    cv::Mat bgr8;
    r.convertTo(bgr8, CV_8UC3);   // rounds and saturates
    for (int y = 0; y < H; ++y) {
      uint32_t* out = res + int64_t(y) * W;
      const uint8_t* p = bgr8.ptr<uint8_t>(y);
      for (int x = 0; x < W; ++x)
        out[x] = uint32_t(p[3 * x]) | uint32_t(p[3 * x + 1]) << 8 | uint32_t(p[3 * x + 2]) << 16 | kEdfFlagPixel << 24;
    }
  }
  ReleaseWrittenPlane(kPlaneResult);
}

void EdfEngine::StretchContrast(int k) {
  const uint32_t* src = Need(frames_);
  uint32_t* dst = Need(kPlaneResult);
  const int64_t cells = int64_t(pw_) * ph_;
  std::vector<int64_t> hist(256, 0);
  for (int64_t n = 0; n < cells; ++n)
    for (int c = 0; c < 3; ++c) ++hist[chan(src[n], c)];
  const int64_t T = cells / 1000 + 10;
  int f = 256;
  for (int i = 0; i < 256; ++i)
    if (hist[size_t(i)] > T) {
      f = i;
      break;
    }
  int j = 255;
  while (j > T && hist[size_t(j)] == 0) --j;
  const double m = std::min<double>(k, k * 0.5 + f);
  const double o = j - (k + 1) * 0.5 - m;
  const double scale = o == 0 ? 255.0 : 255.0 / o;
  for (int64_t n = 0; n < cells; ++n) {
    uint32_t v = src[n] & 0xFF000000u;
    for (int c = 0; c < 3; ++c) v |= uint32_t(std::clamp(int((chan(src[n], c) - m) * scale), 0, 255)) << (8 * c);
    dst[n] = v;
  }
  ReleasePlane(frames_);
  ReleaseWrittenPlane(kPlaneResult);
}

void EdfEngine::FinishPyramidStack(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  const int n = std::min(levels_, a);
  final_levels_ = n;
  // The best contrasts and the last frame's contrast pyramid are not read again.
  for (int id : {533, 536, 544, 545}) DiscardPlane(id);
  PropagateLabels(n, a * 16);
  if (!Running()) return;
  RemoveIslands(b);
  if (!Running()) return;
  RecoverDepthMap();
  if (!Running()) return;
  low_edge_ = 0, ramp_width_ = float(c) / 1000.0f;
  {
    // Smoothed depth: a grey rendering into the result plane, then back into the depth map.
    auto* arr = reinterpret_cast<float*>(Need(kPlaneFft0));
    uint32_t* depth = Need(kPlaneDepth);
    {
      std::unique_ptr<float, decltype(&fftwf_free)> buf(fftwf_alloc_real(size_t(pw_) * size_t(ph_)), fftwf_free);
      if (!buf) throw EdfNoMemory{};
      for (int64_t n = 0; n < int64_t(pw_) * ph_; ++n) buf.get()[n] = float(depth[n] & 0xFFFF);
      FilterMirrored(buf.get(), false);
      StoreMirrored(buf.get(), arr);
    }
    StoreLevelArray(Need(kPlaneResult), frames_ * 255, arr);
    ReleaseWrittenPlane(kPlaneResult);
    StoreLabelArray(depth, frames_ * 255, arr);
    ReleaseWrittenPlane(kPlaneDepth);
    ReleasePlane(kPlaneFft0);
  }
  if (!Running()) return;
  ComposeFromDepth();
  PackIntoNewPlane();
  if (!Running()) return;
  ramp_width_ = 1.0f, low_edge_ = float(d) / 1000.0f;
  {
    float* arr[3];
    for (int i = 0; i < 3; ++i) arr[i] = reinterpret_cast<float*>(Need(kPlaneFft0 + i));
    std::unique_ptr<float, decltype(&fftwf_free)> buf(fftwf_alloc_real(size_t(pw_) * size_t(ph_)), fftwf_free);
    if (!buf) throw EdfNoMemory{};
    const uint32_t* composite = Need(frames_);
    for (int i = 0; i < 3; ++i) {
      // Red, green and blue, as the colour arrays hold them.
      for (int64_t n = 0; n < int64_t(pw_) * ph_; ++n) buf.get()[n] = float(chan(composite[n], 2 - i));
      FilterMirrored(buf.get(), true);
      StoreMirrored(buf.get(), arr[i]);
    }
    ReleasePlane(frames_);
    StoreColourArrays(Need(kPlaneResult), arr[0], arr[1], arr[2]);
    ReleaseWrittenPlane(kPlaneResult);
    for (int i = 0; i < 3; ++i) ReleasePlane(kPlaneFft0 + i);
  }
  PackInto(frames_);
  StretchContrast(e);
  PackInto(frames_);
}
