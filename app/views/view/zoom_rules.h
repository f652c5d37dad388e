// The arithmetic of an image view's zoom and placement, apart from any window so it is tested
// natively: the clamp, the step table, the fit modes, the visible centre kept across a zoom change,
// the centred image rectangle, the background bands around it and the display-copy decision.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::zoom {

struct Ratio {
  int32_t num = 1;
  int32_t den = 1;
  bool operator==(const Ratio& o) const { return num == o.num && den == o.den; }
};

struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
};

// The fit modes: -1 fit to width, -2 fit to height, any other negative value the whole image.
constexpr int kFitWidth = -1, kFitHeight = -2, kBestFit = -3;

// a * b / c rounded to the nearest as the system's MulDiv does (-1 when c is 0).
int32_t mul_div(int32_t a, int32_t b, int32_t c);

// 1/20 .. 16/1; a zero or negative part gives 1/1.
Ratio clamp(Ratio r);
// The 30 ratios of the zoom-in and zoom-out steps, ascending.
const std::vector<Ratio>& steps();
// The first step above r (zoom in) or the last below it (zoom out); false at the end of the table.
bool step_in(Ratio r, Ratio* out);
bool step_out(Ratio r, Ratio* out);

// The displayed size of an image side at a ratio.
int32_t displayed(int32_t size, Ratio r);

// The percentage of a fit mode for a w x h image in a client of cw x ch (the client as if it had no
// scroll bars); bar_w / bar_h are the vertical bar's width and the horizontal bar's height. 0 for an
// empty image.
int fit_percent(int mode, int32_t w, int32_t h, int32_t cw, int32_t ch, int32_t bar_w, int32_t bar_h);

// The image rectangle in view logical coordinates: the displayed size, centred on an axis where it is
// smaller than the client.
Box image_rect(int32_t w, int32_t h, Ratio r, int32_t client_w, int32_t client_h);

// The scroll position that keeps the visible centre when the zoom goes from `from` to `to`:
// client size, old scroll position, image size. Each axis 0 when the new displayed size fits.
struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
Point centred_scroll(int32_t w, int32_t h, Ratio from, Ratio to, int32_t client_w, int32_t client_h, Point scroll);

// The four background bands of a clip box around the image rectangle (empty ones left out); the whole
// clip box when the image rectangle is empty.
std::vector<Box> background_bands(const Box& clip, const Box& image);

// Whether a display copy of w x h is kept for an image of W x H and the given depth: only 24-bit
// pictures shown at another size of at most 200 %.
bool wants_display_copy(int32_t image_w, int32_t image_h, int bits, int32_t shown_w, int32_t shown_h);

}   // namespace zv::zoom
