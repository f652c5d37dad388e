/*
 * Draws a watermark picture, a geometric marker and lines of text straight into a 24-bit frame
 * whose rows are stored bottom first. ComposeOverlay wraps the caller's rows in a Canvas without
 * copying them and runs the three drawing steps on it, later ones covering earlier ones. Positions
 * are mostly worked out upright, with y counted down from the top, and turned into stored rows at
 * the last moment. ClarityFactor measures the contrast between neighbouring pixels; it serves one
 * of the text lines and can be called on its own.
 */
#include "platform/vidlink/overlay/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace vidlink {
namespace {

// The lowest byte of the colour is red, as in a COLORREF, while the frame's channels run blue,
// green, red: 0x0000FF gives (0, 0, 255), pure red.
cv::Scalar Bgr(uint32_t colour) {
  return cv::Scalar(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
}

// The frame's rows are bottom first: the drawing works on the stored order with y mirrored, and
// texts are drawn upright into a patch that is flipped before it is laid on.
class Canvas {
 public:
  // Refers to the caller's rows, which must outlive the canvas. Rows are padded to four bytes: a
  // width of 5 takes 15 bytes and a stride of 16.
  Canvas(uint8_t* rows, int width, int height)
      : mat_(height, width, CV_8UC3, rows, (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}), h_(height) {}

  // Upright to stored: in a frame 480 high, y = 0 is row 479.
  cv::Point P(double x, double y) const { return cv::Point(cvRound(x), cvRound(h_ - 1 - y)); }
  int width() const { return mat_.cols; }
  int height() const { return h_; }
  cv::Mat& mat() { return mat_; }

  void Line(double x0, double y0, double x1, double y1, const cv::Scalar& c, int thickness) {
    cv::line(mat_, P(x0, y0), P(x1, y1), c, thickness, cv::LINE_8);
  }

  // Draws text with its top-left at (x, y); returns its height.
  int Text(const std::string& text, int x, int y, double scale, int thickness, const cv::Scalar& colour,
           int background) {
    int base = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &base);
    const int pad = 2;
    cv::Mat patch(size.height + base + 2 * pad, size.width + 2 * pad, CV_8UC3);
    cv::Mat mask(patch.size(), CV_8UC1, cv::Scalar(0));
    const cv::Point origin(pad, pad + size.height);
    cv::putText(mask, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255), thickness, cv::LINE_AA);
    patch.setTo(colour);
    cv::flip(patch, patch, 0);
    cv::flip(mask, mask, 0);
    // With a height of 480, y = 8 and a patch of 20 rows this is 452: the patch fills stored rows
    // 452 to 471, and 471 is upright row 8.
    const int top = h_ - y - patch.rows;   // stored row of the patch's lowest line
    cv::Rect at(x, top, patch.cols, patch.rows);
    const cv::Rect clip = at & cv::Rect(0, 0, mat_.cols, h_);
    // A text wholly outside the frame still returns its height, so the lines after it keep their
    // places.
    if (clip.area() == 0) return patch.rows;
    const cv::Rect src(clip.x - at.x, clip.y - at.y, clip.width, clip.height);
    if (background == 1 || background == 2)
      mat_(clip).setTo(background == 1 ? cv::Scalar(0, 0, 0) : cv::Scalar(255, 255, 255));
    patch(src).copyTo(mat_(clip), mask(src));
    return patch.rows;
  }

 private:
  cv::Mat mat_;
  int h_;
};

void DrawMarker(Canvas& c, const MarkerGeo& g) {
  if (g.type < 1 || g.type > 5) return;
  const double cx = c.width() / 2.0 + g.x, cy = c.height() / 2.0 + g.y;
  // The rotation is in thousandths of a degree. As y runs down here, positive turns are clockwise:
  // at 90000 the right end of the horizontal line points down.
  const double a = g.rotation / 1000.0 * CV_PI / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  const cv::Scalar colour = Bgr(g.colour);
  const int thick = std::max(1, std::min(c.width(), c.height()) / 400);
  auto seg = [&](double x0, double y0, double x1, double y1) {
    c.Line(cx + x0 * ca - y0 * sa, cy + x0 * sa + y0 * ca, cx + x1 * ca - y1 * sa, cy + x1 * sa + y1 * ca, colour,
           thick);
  };
  // Sizes are percentages of the frame, halved by the callers to reach out from the centre: 50 of
  // a width of 640 is 320, so 160 to each side. The combined types 4 and 5 use value1 and value2
  // for the cross and the later values for the second shape.
  auto pct = [](int32_t v, int size) { return std::clamp(v, 0, 100) / 100.0 * size; };
  if (g.type == 1 || g.type == 4 || g.type == 5) {
    const double hw = pct(g.value1, c.width()) / 2, hh = pct(g.value2, c.height()) / 2;
    seg(-hw, 0, hw, 0);
    seg(0, -hh, 0, hh);
  }
  if (g.type == 2 || g.type == 4) {
    const double hw = pct(g.type == 2 ? g.value1 : g.value3, c.width()) / 2;
    const double hh = pct(g.type == 2 ? g.value2 : g.value4, c.height()) / 2;
    seg(-hw, -hh, hw, -hh);
    seg(hw, -hh, hw, hh);
    seg(hw, hh, -hw, hh);
    seg(-hw, hh, -hw, -hh);
  }
  if (g.type == 3 || g.type == 5) {
    const int r = cvRound(pct(g.type == 3 ? g.value1 : g.value3, std::min(c.width(), c.height())) / 2);
    if (r > 0) cv::circle(c.mat(), c.P(cx, cy), r, colour, thick, cv::LINE_8);
  }
}

void DrawWatermark(Canvas& c, const Watermark& w) {
  if (!w.Present()) return;
  const size_t stride = (static_cast<size_t>(w.width) * 3 + 3) & ~size_t{3};
  const cv::Mat picture(w.height, w.width, CV_8UC3, const_cast<uint8_t*>(w.rows.data()), stride);
  // Both are stored bottom first, so the picture is laid on in stored order; a turn in the picture's
  // upright sense is a turn the other way in stored order.
  const double angle = w.angle / 1000.0;
  const cv::Point2f centre(c.width() / 2.0f + w.x, c.height() / 2.0f - 1 - w.y);
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(w.width / 2.0f, w.height / 2.0f), -angle, 1.0);
  // Moves the picture's middle to its place in stored rows. With a height of 480 and w.y = 10,
  // centre.y is 229 and the stored row 479 - 229 = 250, ten rows above the middle as seen upright.
  m.at<double>(0, 2) += centre.x - w.width / 2.0;
  m.at<double>(1, 2) += (c.height() - 1 - centre.y) - w.height / 2.0;
  cv::Mat placed, mask;
  cv::warpAffine(picture, placed, m, c.mat().size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  cv::warpAffine(cv::Mat(picture.size(), CV_8UC1, cv::Scalar(255)), mask, m, c.mat().size(), cv::INTER_NEAREST,
                 cv::BORDER_CONSTANT);
  // The share of the frame that shows through: 30 mixes 0.3 of the frame with 0.7 of the picture.
  // The blend covers the whole frame, black around the picture, so only the masked part is copied
  // back.
  const double keep = std::clamp(w.transparency, 0, 100) / 100.0;
  cv::Mat blended;
  cv::addWeighted(c.mat(), keep, placed, 1.0 - keep, 0.0, blended);
  blended.copyTo(c.mat(), mask);
}

void DrawTexts(Canvas& c, const OverlayState& s, bool still, const uint8_t* rows, int bits) {
  const MarkerTxt& t = s.txt;
  std::vector<std::pair<std::string, uint32_t>> lines;
  if (t.date_type != 0 && !s.date_text.empty()) lines.emplace_back(s.date_text, t.date_colour);
  const ScaleBar& bar = still ? s.still : s.preview;
  const bool scale = !s.astronomy && t.scale_shown != 0 && bar.length > 0;
  if (scale) {
    std::string text = bar.text;
    if (t.magnification_shown != 0 && !s.magnification.empty()) text += " " + s.magnification;
    lines.emplace_back(text, t.scale_colour);
  }
  if (t.clarity_shown != 0) {
    char text[48];
    // Measured before any text is drawn, so the texts do not count, but the watermark and marker
    // already in rows do.
    std::snprintf(text, sizeof text, "Clarity: %.2f", ClarityFactor(rows, c.width(), c.height(), bits));
    lines.emplace_back(text, t.clarity_colour);
  }
  if (lines.empty()) return;
  // Sizes grow with frames over 600 rows: at 1200 rows unit is 2, and font size 2 gives (0.4 +
  // 0.3) * 2 = 1.4.
  const double unit = std::max(1.0, c.height() / 600.0);
  const double font = (0.4 + 0.15 * std::clamp(t.font_size, 0, 4)) * unit;
  const int thickness = (1 + std::clamp(t.font_weight, 0, 2)) * static_cast<int>(unit);
  const bool right = t.position == 2 || t.position == 4;
  // Any position other than 1 and 2 is at the bottom, and any other than 2 and 4 at the left, so
  // an unknown value lands bottom left.
  const bool bottom = t.position != 1 && t.position != 2;
  int base = 0;
  // The 6 is the padding of 2 above and below in Canvas::Text plus the gap of 2 after each line.
  // So y advances by exactly line_h and block matches what is drawn.
  const int line_h = cv::getTextSize("Ag", cv::FONT_HERSHEY_SIMPLEX, font, thickness, &base).height + base + 6;
  const int margin = static_cast<int>(8 * unit);
  const int block = static_cast<int>(lines.size()) * line_h + (scale ? line_h / 2 : 0);
  int y = bottom ? c.height() - margin - block : margin;
  for (const auto& [text, colour] : lines) {
    const int w = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, font, thickness, &base).width + 4;
    // The lines carry no kind, so the scale line is recognised by its colour and the bar's text at
    // its start.
    const bool is_scale = scale && colour == t.scale_colour && text.rfind(bar.text, 0) == 0;
    const int x = right ? c.width() - margin - std::max(w, is_scale ? bar.length : 0) : margin;
    y += c.Text(text, x, y, font, thickness, Bgr(colour), t.background) + 2;
    if (is_scale) {
      // The bar under its text, with end ticks.
      const int yb = y + line_h / 4;
      // The ticks fill the half line that block set aside: with line_h = 24 the bar lies at y + 6
      // and the ticks run from y to y + 12.
      const int tick = line_h / 4;
      c.Line(x, yb, x + bar.length, yb, Bgr(colour), std::max(1, thickness));
      c.Line(x, yb - tick, x, yb + tick, Bgr(colour), std::max(1, thickness));
      c.Line(x + bar.length, yb - tick, x + bar.length, yb + tick, Bgr(colour), std::max(1, thickness));
      y += line_h / 2;
    }
  }
}

}   // namespace

double ClarityFactor(const uint8_t* rows, int width, int height, int bits) {
  // A width under 2 has no neighbouring pair and would divide by zero below.
  if (rows == nullptr || width < 2 || height < 1 || (bits != 24 && bits != 8)) return 0.0;
  const int bpp = bits / 8;
  const size_t stride = (static_cast<size_t>(width) * bpp + 3) & ~size_t{3};
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* r = rows + stride * static_cast<size_t>(y);
    // Compares only the first channel of each pixel, blue in a 24-bit frame. A single row of 10,
    // 20, 15 gives (10 + 5) / 2 = 7.5.
    for (int x = 1; x < width; ++x) sum += std::abs(int{r[x * bpp]} - int{r[(x - 1) * bpp]});
  }
  return sum / (static_cast<double>(width - 1) * height);
}

void ComposeOverlay(uint8_t* rows, int width, int height, int bits, const OverlayState& state, bool still) {
  // Frames of any other depth are left as they are, including the 8-bit ones ClarityFactor
  // accepts.
  if (rows == nullptr || width <= 0 || height <= 0 || bits != 24) return;
  Canvas canvas(rows, width, height);
  DrawWatermark(canvas, state.water);
  DrawMarker(canvas, state.geo);
  DrawTexts(canvas, state, still, rows, bits);
}

}   // namespace vidlink
