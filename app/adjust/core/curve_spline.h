// The smooth curve through a tone curve's control points: an interpolating uniform cubic B-spline with
// parabolic end spans, rasterised into a chain of whole-number pixels, each touching the one before
// (8-connected). Pure computation; the result lives in one module-wide sample buffer.
#pragma once

#include <cstdint>

struct CurvePoint {
  int32_t x;
  int32_t y;
};

constexpr int kCurveMaxPoints = 64;
constexpr int kCurveMaxSamples = 16384;

// Fits the curve through count points (1..64, increasing x). True with the samples in the buffer;
// false with a sample count of 0 when the fit failed: a null array, a count outside 1..64, a coordinate
// beyond +-2^20, a full sample buffer, or a span whose crossings cannot be solved.
bool FitCurveSpline(const CurvePoint* points, int count);

// The samples of the last fit; valid until the next call.
const CurvePoint* CurveSplineSamples();
int CurveSplineSampleCount();
