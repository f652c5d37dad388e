// The overlay compositor of live video: the geometric marker, the watermark, the text overlay (date
// and time, the scale bar with its length text and the magnification, the clarity factor) drawn
// into a 24-bit frame, for what is shown and, on request, for what is recorded or captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vidlink {

// The text-overlay record the application edits (44 bytes).
struct MarkerTxt {
  int32_t position = 3;    // 1 left top, 2 right top, 3 left bottom, 4 right bottom
  int32_t font_size = 2;   // 0 smallest .. 4 largest
  int32_t font_weight = 0;
  int32_t background = 0;   // 0 transparent, 1 black, 2 white
  int32_t scale_shown = 0;
  int32_t magnification_shown = 0;
  uint32_t scale_colour = 0x00FFFF;
  int32_t date_type = 0;   // 0 none, 1 short, 2 long, 3 numeric
  uint32_t date_colour = 0x00FFFF;
  int32_t clarity_shown = 0;
  uint32_t clarity_colour = 0xFF0000;
};
static_assert(sizeof(MarkerTxt) == 44);

// The geometric-marker record (36 bytes).
struct MarkerGeo {
  int32_t type = 0;   // 0 none, 1 cross, 2 rectangle, 3 circle, 4 cross and rectangle, 5 cross and circle
  uint32_t colour = 0x0000FF;
  int32_t value1 = 20, value2 = 20, value3 = 20, value4 = 20;   // sizes in percent of the frame
  int32_t x = 0, y = 0;                                         // offset of the centre in frame pixels
  int32_t rotation = 0;                                         // thousandths of a degree
};
static_assert(sizeof(MarkerGeo) == 36);

// The watermark picture (24-bit DIB rows, bottom first) with its transparency, placed with its
// centre at the frame's centre plus (x, y) and turned by angle thousandths of a degree.
struct Watermark {
  int width = 0, height = 0;
  std::vector<uint8_t> rows;
  int transparency = 50;   // percent
  int x = 0, y = 0;
  int angle = 0;
  bool Present() const { return width > 0 && height > 0 && !rows.empty(); }
};

struct ScaleBar {
  int length = 0;     // frame pixels; 0 = none
  std::string text;   // "5/100(mm)" and the like
};

struct OverlayState {
  MarkerTxt txt;
  MarkerGeo geo;
  Watermark water;
  ScaleBar preview, still;
  std::string magnification;   // shown with the scale when asked
  std::string date_text;       // the date and time as the text record's type formats it
  bool astronomy = false;      // no scale in astronomy mode
};

// Draws the overlays into rows (width x height, 24-bit blue-green-red DIB rows, bottom first).
// still selects the still scale bar. Frames of other depths are left alone.
void ComposeOverlay(uint8_t* rows, int width, int height, int bits, const OverlayState& state, bool still);

// A clarity factor of the frame: the mean absolute difference of neighbouring grey values.
double ClarityFactor(const uint8_t* rows, int width, int height, int bits);

}   // namespace vidlink
