// The rules behind the live view's overlays, without windows: the camera rectangles (flip mirroring,
// default boxes, what the camera may be sent), the region of interest a drawn rectangle programs,
// the calibration dialog's arithmetic and names, the video scale bar's lengths and texts, the
// reticule figures and the exposure of a captured frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::live {

// A rectangle in live-image pixels (float, as the view keeps them).
struct RectF {
  float left = 0, top = 0, right = 0, bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  friend bool operator==(const RectF&, const RectF&) = default;
};

struct RectI {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RectI&, const RectI&) = default;
};

// A horizontal flip maps (left, right) to (W - right, W - left), a vertical one (top, bottom) to
// (H - bottom, H - top).
RectF MirrorRect(RectF r, float width, float height, bool hflip, bool vflip);

// The margin fraction of a default auto-exposure or white-balance box inside a rectangle of w x h.
double DefaultBoxMargin(double w, double h);
// The default box inside bounds, shifted by (-shift_x, -shift_y) (the ROI offset while one is active).
RectI DefaultCameraBox(RectF bounds, int shift_x, int shift_y);

// Whether inner lies inside outer (edges may touch).
bool RectInside(const RectI& inner, const RectI& outer);

// What a camera's white-balance and exposure rectangles may be: the camera's pipeline takes right and
// bottom strictly inside the picture, so a rectangle dragged to the edge is pulled in by one pixel
// (and kept at least one pixel wide) rather than silently refused.
RectI ClampForCamera(RectI r, int width, int height);

// A DirectShow device's white-balance rectangle is sent only when it has at least 48 x 32 pixels and
// lies inside the capture size.
bool FbsRectAcceptable(const RectI& r, int capture_width, int capture_height);

// The state the ROI command works from.
struct RoiState {
  bool active = false;   // an ROI is set
  int left = 0, top = 0, width = 0, height = 0;
  int capture_width = 0, capture_height = 0;   // the full video
  bool hflip = false, vflip = false;
};

struct RoiPlan {
  enum Kind { kTooSmall, kSet, kClear } kind = kTooSmall;
  int left = 0, top = 0, width = 0, height = 0;   // in full-video pixels (kSet)
};

constexpr int kMinRoiSize = 32;

// The ROI a rectangle drawn on the live image programs: widened to even bounds, refused below 32 x 32,
// moved by the active ROI (mirrored for the flips), mirrored in the full video for each flip. A
// rectangle equal to the whole video clears the ROI.
RoiPlan PlanRoi(RectF drawn, const RoiState& s);

// ---- calibration ----

double LineLength(double x1, double y1, double x2, double y2);

// The result of the calibration dialog's length field: the pixels per metre, or the key of the text
// shown instead (empty key and ppm -1 when the field is empty or not a number).
struct CalibrationResult {
  double pixels_per_metre = -1.0;
  const char* message = nullptr;   // "ids_zoltview_calibratedlg_toobig" / "..._toosmall"
  bool Valid() const { return pixels_per_metre > 0; }
};
CalibrationResult ComputeCalibration(double pixel_length, const std::u16string& length_text, double units_per_metre);

// Trailing white space stripped; "40" becomes "40X", "4.5x" becomes "4.5X"; other names stay.
std::u16string NormaliseMagnName(const std::u16string& name);

// Whole text (after trailing white space is stripped) parses as a floating-point number.
bool ParseWholeNumber(const std::u16string& text, double* value);

// A magnification name is accepted when it is not empty and shorter than 32 characters.
bool MagnNameLengthOk(const std::u16string& normalised);

// ---- the video scale bar ----

struct ScaleInputs {
  bool astronomy = false;
  double units_per_metre = 0;   // of the current unit; 0 or less: the pixel
  std::u16string unit_name;
  int max_video_width = 0, max_video_height = 0, capture_width = 0, capture_height = 0;
  int max_still_width = 0, max_still_height = 0, still_width = 0, still_height = 0;
  double pixels_per_metre = 0;   // the live pixel size at the full sensor width
  int dpi = 96;
};

struct ScaleTexts {
  double preview_length = 0;   // video pixels
  std::u16string preview_text;
  uint32_t still_length = 0;   // still pixels
  std::u16string still_text;
};

bool LiveCalibrated(const ScaleInputs& in);
ScaleTexts ComputeVideoScaleTexts(const ScaleInputs& in);
// The label of a scale step mantissa x 10^exponent: "%d/%I64d(%s)" below 1, else "%I64d%s".
std::u16string ScaleLabel(double mantissa, int exponent, const std::u16string& unit);

// ---- reticules ----

struct ReticuleFigure {
  struct Line {
    int x1, y1, x2, y2;
  };
  std::vector<Line> lines;
  std::vector<int> circle_radii;   // hollow circles centred on (cx, cy)
  int cx = 0, cy = 0;
};
// Style 1 crosshairs, 2 circle, 3 circle with hole, over the video rectangle (left, top, W x H) with
// the screen centre (cx, cy) and the gap metrics ex, ey.
ReticuleFigure BuildReticule(int style, int cx, int cy, int left, int top, int width, int height, int ex, int ey);

// ---- exposure of a captured frame ----

// A device's exposure exponent n stands for 2^n seconds; only -30..30 is taken (else 0 / 1).
bool ExposureFromExponent(int n, uint32_t* numerator, uint32_t* denominator);
// numerator / denominator seconds; 0 when the denominator is 0.
double ExposureSeconds(uint32_t numerator, uint32_t denominator);

// The product configuration's DirectShow entry of a device: the index of the first pidvid text that
// occurs in the device path (ASCII letters compared without case; an empty text matches nothing), or
// -1 when none does.
int FirstPidvidMatch(const std::vector<std::string>& pidvids, const std::string& path);

}   // namespace zv::live
