// The enhancement filters. In-place filters write through the pixel view; their input is a copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <vector>

#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"

namespace {

// Runs body with the "Opencl" setting applied to this thread, turning library errors and allocation
// failures into `failure`.
template <typename R, typename F>
R Guarded(R failure, F&& body) {
  // The OpenCL call sits inside the try block, so an error it raises also becomes `failure`.
  // Exceptions of other types still pass through to the caller.
  try {
    UseOpenClOnThisThread();
    return body();
  } catch (const cv::Exception&) {
    return failure;
  } catch (const std::bad_alloc&) {
    return failure;
  }
}
// Overload for filters without a result: a library or allocation failure ends the body early, and
// the caller gets no sign of it.
template <typename F>
void Guarded(F&& body) {
  try {
    UseOpenClOnThisThread();
    body();
  } catch (const cv::Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

bool Is24(const PackedDib* image) {
  return image != nullptr && image->biBitCount == 24;
}

// Natural-log single-scale retinex of V (double) at one sigma.
cv::Mat RetinexSingleScale(const cv::Mat& v, double sigma) {
  cv::Mat blurred, a, b;
  cv::GaussianBlur(v, blurred, cv::Size(0, 0), sigma, sigma);
  // Flooring both operands at 1 keeps the logarithm finite, so black counts as level 1. A pixel of
  // 200 over a blurred surround of 100 gives ln 200 - ln 100, about 0.69; a pixel equal to its
  // surround gives 0.
  cv::log(cv::max(v, 1.0), a);
  cv::log(cv::max(blurred, 1.0), b);
  return a - b;
}

// Maps r linearly to 0..255 after cutting `low` percent of the values at the bottom and `high`
// percent at the top. r must be a non-empty matrix of doubles. With 1000 values and 1 percent at
// both ends, lo is sorted[10] and hi is sorted[989], leaving ten values outside on either side.
cv::Mat PercentileStretch(const cv::Mat& r, double low, double high) {
  std::vector<double> sorted(r.begin<double>(), r.end<double>());
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const auto lo_at = static_cast<size_t>(static_cast<float>(n) * static_cast<float>(low) / 100.0f);
  const auto hi_cut = static_cast<size_t>(static_cast<float>(n) * static_cast<float>(high) / 100.0f);
  const double lo = sorted[std::min(lo_at, n - 1)];
  const double hi = sorted[hi_cut < n ? n - hi_cut - 1 : 0];
  cv::Mat out(r.size(), CV_64F);
  // Equal limits would divide by zero below, so the whole result takes the value hi, unscaled.
  if (lo >= hi) {
    out.setTo(hi);
    return out;
  }
  const double k = 255.0 / (hi - lo);
  for (int y = 0; y < r.rows; ++y) {
    const double* s = r.ptr<double>(y);
    double* d = out.ptr<double>(y);
    for (int x = 0; x < r.cols; ++x) d[x] = s[x] < lo ? 0.0 : s[x] > hi ? 255.0 : (s[x] - lo) * k;
  }
  return out;
}

// Gaussian weight of the distance from level mu: 1 at mu itself and about 0.61 one sigma away, as
// for level 128 with mu 96 and sigma 32.
cv::Mat IntensityWeight(const cv::Mat& v, double mu, double sigma) {
  cv::Mat d = v - mu, w;
  cv::exp(-d.mul(d) / (2.0 * sigma * sigma), w);
  return w;
}

}   // namespace

int LlcKernelSize(int strength, int width, int height) {
  const int k = std::min(width, height);
  // Dividing before doubling keeps the size odd, as the Gaussian blur requires. Strength 50 on 640
  // x 480 gives 50 * 479 / 200 = 119, hence 239; strength 0 gives 1, which blurs nothing, and
  // strength 100 gives 479, still within the shorter side.
  return strength * (k - 1) / 200 * 2 + 1;
}

double ClaheClipLimit(int clip) {
  return clip / 20.0;
}

// Returns a new 8-bit grey image and leaves the source unchanged; the result is null for input
// that is not 24-bit and on failure.
PackedDib* ApplyDecolor(const PackedDib* image) {
  return Guarded<PackedDib*>(nullptr, [&]() -> PackedDib* {
    if (!Is24(image)) return nullptr;
    cv::Mat view = DibPixelView(const_cast<PackedDib*>(image));
    if (view.empty()) return nullptr;
    cv::Mat grey, boost;
    // The library also produces a contrast-boosted colour image, which is dropped here.
    cv::decolor(view, grey, boost);
    if (grey.empty()) return nullptr;
    const size_t stride = dib_stride(image->biWidth, 8);
    // The 1024 bytes hold the colour table, 256 entries of four bytes, between header and pixels.
    const size_t bytes = image->biSize + 1024 + stride * size_t(image->biHeight);
    auto* dib = static_cast<PackedDib*>(AllocateDib(bytes));
    if (dib == nullptr) return nullptr;
    // The copied header carries over size and resolution; the fields that differ for 8 bits are
    // overwritten next. A biClrUsed of 0 stands for the full 256 colours at this depth.
    std::memcpy(dib, image, image->biSize);
    dib->biBitCount = 8;
    dib->biClrUsed = 0;
    dib->biClrImportant = 0;
    dib->biSizeImage = static_cast<uint32_t>(stride * size_t(image->biHeight));
    DibRgbQuad* table = dib_colors(dib);
    // A straight grey ramp makes index and grey level the same, so the decolored bytes can be
    // stored as pixels directly.
    for (int i = 0; i < 256; ++i) table[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    MatToPixels(grey, dib_bits(dib));
    return dib;
  });
}

void ApplyEdgePreservingSmooth(PackedDib* image, int flags, int sigma_s, int sigma_r) {
  Guarded([&] {
    if (!Is24(image)) return;
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return;
    // sigma_r arrives in hundredths: 40 becomes 0.40. The view already has the output's size and
    // type, so the library keeps its buffer and the result lands in the image itself.
    cv::edgePreservingFilter(view.clone(), view, flags, float(sigma_s), float(sigma_r) / 100.0f);
  });
}

void ApplyDetailEnhance(PackedDib* image, int sigma_s, int sigma_r) {
  Guarded([&] {
    if (!Is24(image)) return;
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return;
    cv::detailEnhance(view.clone(), view, float(sigma_s), float(sigma_r) / 100.0f);
  });
}

// Local gamma correction driven by the blurred surroundings: dark neighbourhoods are brightened
// and bright ones darkened. In a colour image the HSV value plane alone is changed, so hue and
// saturation go into the back-conversion as they were.
void ApplyLlc(PackedDib* image, int strength) {
  Guarded([&] {
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return;
    const cv::Mat input = view.clone();
    std::vector<cv::Mat> planes;
    cv::Mat plane = input;
    if (view.channels() == 3) {
      cv::Mat hsv;
      cv::cvtColor(input, hsv, cv::COLOR_BGR2HSV);
      cv::split(hsv, planes);
      plane = planes[2];
    }
    cv::Mat i;
    plane.convertTo(i, CV_32F, 1.0 / 255.0);
    const int s = LlcKernelSize(strength, view.cols, view.rows);
    cv::Mat b;
    // A sigma of 0 lets the library derive it from the kernel size, so strength sets the whole
    // extent of the blur.
    cv::GaussianBlur(i, b, cv::Size(s, s), 0, 0);
    for (int y = 0; y < i.rows; ++y) {
      float* pi = i.ptr<float>(y);
      const float* pb = b.ptr<float>(y);
      for (int x = 0; x < i.cols; ++x) {
        // The exponent runs from 0.5 for a black surround through 1 at mid-grey to 2 for white.
        // With a pixel and surround of 0.25 it is 2^-0.5, about 0.71, which lifts the pixel to
        // about 0.38.
        const auto e = static_cast<float>(std::pow(2.0, double(2.0f * pb[x] - 1.0f)));
        pi[x] = std::pow(pi[x], e);
      }
    }
    i = cv::min(cv::max(i, 0.0), 1.0);
    cv::Mat out;
    i.convertTo(out, CV_8U, 255.0);
    if (view.channels() == 3) {
      planes[2] = out;
      cv::Mat hsv;
      cv::merge(planes, hsv);
      cv::cvtColor(hsv, view, cv::COLOR_HSV2BGR);
    } else {
      out.copyTo(view);
    }
  });
}

// Smooths by local statistics over 5 x 5 pixels, on luma alone for colour images. Returns 0 on
// completion and also when there are no pixels to work on, -1 when the library or an allocation
// fails.
int ApplyAdaptiveWiener(PackedDib* image) {
  return Guarded<int>(-1, [&] {
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return 0;
    std::vector<cv::Mat> planes;
    cv::Mat plane = view;
    if (view.channels() == 3) {
      cv::Mat ycc;
      cv::cvtColor(view, ycc, cv::COLOR_BGR2YCrCb);
      cv::split(ycc, planes);
      plane = planes[0];
    }
    cv::Mat i, m, sq, v;
    plane.convertTo(i, CV_32F, 1.0 / 255.0);
    const cv::Mat kernel = cv::Mat::ones(5, 5, CV_32F);
    cv::filter2D(i, m, -1, kernel);
    // The kernel of ones yields sums, so both the mean and the mean square are divided by 25. The
    // local variance is then the mean square less the squared mean.
    m /= 25.0;
    cv::filter2D(i.mul(i), sq, -1, kernel);
    v = sq / 25.0 - m.mul(m);
    // The average local variance serves as the noise level for the whole picture.
    const double noise = cv::mean(v)[0];
    cv::Mat quotient;
    cv::divide(i - m, cv::max(v, noise), quotient);   // division by zero gives 0
    // The deviation from the mean is scaled by (v - noise) / v where v exceeds the noise, and by 0
    // elsewhere. With noise 0.01, a variance of 0.04 keeps 0.75 of the detail, while 0.01 or less
    // leaves just the local mean.
    cv::Mat r = quotient.mul(cv::max(v - noise, 0.0)) + m;
    r = cv::min(cv::max(r, 0.0), 1.0);
    cv::Mat out;
    r.convertTo(out, CV_8U, 255.0);
    if (view.channels() == 3) {
      planes[0] = out;
      cv::Mat ycc;
      cv::merge(planes, ycc);
      cv::cvtColor(ycc, out, cv::COLOR_YCrCb2BGR);
    }
    if (out.type() == view.type() && out.size() == view.size()) MatToPixels(out, view.data);
    return 0;
  });
}

void ApplyBf(PackedDib* image, int diameter, int sigma) {
  Guarded([&] {
    FilterPixelsInPlace(image, [&](const auto& input, cv::Mat& output) {
      // The colour sigma is twice the spatial one: sigma 10 means 20 grey levels and 10 pixels.
      cv::bilateralFilter(input, output, diameter, 2.0 * sigma, sigma);
    });
  });
}

void ApplyClahe(PackedDib* image, int clip) {
  Guarded([&] {
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return;
    // The tiles are laid from the picture's top row: the rows, bottom-up in the block, are turned
    // upright first and back after.
    cv::Mat input, output;
    cv::flip(view, input, 0);
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(40.0, cv::Size(8, 8));
    // Replaces the limit of 40 given at creation, so the caller's clip value is the one in effect.
    clahe->setClipLimit(ClaheClipLimit(clip));
    if (view.channels() == 1) {
      clahe->apply(input, output);
    } else {
      // Equalizing lightness alone leaves the a and b planes as converted; running it on B, G and
      // R separately would shift the colours.
      cv::Mat lab, l;
      cv::cvtColor(input, lab, cv::COLOR_BGR2Lab);
      std::vector<cv::Mat> planes;
      cv::split(lab, planes);
      clahe->apply(planes[0], l);
      l.copyTo(planes[0]);
      cv::merge(planes, lab);
      cv::cvtColor(lab, output, cv::COLOR_Lab2BGR);
    }
    cv::flip(output, view, 0);
  });
}

void ApplyUnsharpmask(PackedDib* image, int radius, int threshold, int amount) {
  Guarded([&] {
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return;
    const cv::Mat x = view.clone();
    // With an automatic kernel size the blur needs a positive sigma, hence the floor of 1.
    const double sigma = std::max(radius, 1);
    cv::Mat b;
    cv::GaussianBlur(x, b, cv::Size(0, 0), sigma, sigma);
    cv::Mat diff;
    cv::absdiff(x, b, diff);
    const cv::Mat low = diff < threshold;
    // Equals x + amount * (x - b), saturated to 0..255: x 120, b 110 and amount 2 give 140.
    // Elements whose difference is below the threshold then get their original value back, so a
    // threshold of 11 would restore 120 here.
    cv::addWeighted(x, 1.0 + amount, b, -double(amount), 0.0, view);
    // Per channel element: the reshape makes the mask and the images one-channel views.
    cv::Mat view1 = view.reshape(1), x1 = x.reshape(1), low1 = low.reshape(1);
    x1.copyTo(view1, low1);
  });
}

int ApplyLaplacianSharpen(PackedDib* image) {
  return Guarded<int>(-1, [&] {
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return 0;
    // The weights sum to 1, so flat areas keep their level. A centre of 100 among neighbours of 90
    // becomes 500 - 360 = 140.
    const cv::Mat kernel = (cv::Mat_<signed char>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    const cv::Mat input = view.clone();
    cv::filter2D(input, view, input.depth(), kernel, cv::Point(-1, -1), 0.0);
    return 0;
  });
}

// Blends the brightness with its retinex at three scales, weighted by pixel level. The result
// codes differ from the other filters here: 0 is failure and 1 is success, including an image
// without pixels.
int ApplyAmsr(PackedDib* image) {
  return Guarded<int>(0, [&] {
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return 1;
    std::vector<cv::Mat> planes;
    cv::Mat v;
    if (view.channels() == 3) {
      cv::Mat hsv, hsv64;
      cv::cvtColor(view, hsv, cv::COLOR_BGR2HSV);
      // The planes must be doubles, because PercentileStretch reads its input as such.
      hsv.convertTo(hsv64, CV_64FC3);
      cv::split(hsv64, planes);
      v = planes[2];
    } else {
      view.convertTo(v, CV_64F);
    }
    const cv::Mat s15 = PercentileStretch(RetinexSingleScale(v, 15), 1, 1);
    const cv::Mat s80 = PercentileStretch(RetinexSingleScale(v, 80), 1, 1);
    const cv::Mat s250 = PercentileStretch(RetinexSingleScale(v, 250), 1, 1);
    const cv::Mat w96 = IntensityWeight(v, 96, 32), w160 = IntensityWeight(v, 160, 32);
    const cv::Mat ends = cv::max(IntensityWeight(v, 32, 32), IntensityWeight(v, 224, 32));
    // The 1 is the weight of the original brightness and keeps the divisor at 1 or more. At level
    // 96 the weights are 1 for the finest scale and about 0.14 for both others, so d is about
    // 2.27.
    const cv::Mat d = 1.0 + w96 + w160 + ends;
    const cv::Mat vv = v / d + s15.mul(w96) / d + s80.mul(w160) / d + s250.mul(ends) / d;
    cv::Mat result;
    if (view.channels() == 3) {
      planes[2] = vv;
      cv::Mat hsv64, hsv;
      cv::merge(planes, hsv64);
      hsv64.convertTo(hsv, CV_8UC3);
      cv::cvtColor(hsv, result, cv::COLOR_HSV2BGR);
    } else {
      vv.convertTo(result, CV_8U);
    }
    if (!result.empty()) MatToPixels(result, view.data);
    return 1;
  });
}

void ApplyDeinterlace(PackedDib* image) {
  Guarded([&] {
    cv::Mat view = DibPixelView(image);
    if (view.empty()) return;
    const int h2 = view.rows / 2;
    if (h2 == 0) return;   // a one-row image has no second field to drop
    cv::Mat field(h2, view.cols, view.type());
    // Keeps stored rows 0, 2, 4 and so on. With an odd height the last row is left out: five rows
    // give a field of rows 0 and 2, which is then interpolated back to full height.
    for (int r = 0; r < h2; ++r) view.row(2 * r).copyTo(field.row(r));
    cv::Mat result;
    cv::resize(field, result, view.size(), 0, 0, cv::INTER_LINEAR);
    MatToPixels(result, view.data);
  });
}
