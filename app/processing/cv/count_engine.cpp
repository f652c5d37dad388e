/*
 * Finds objects in a picture, measures them and draws them into a new DIB, with OpenCV doing the
 * pixel work. An engine holds the untouched picture, a working copy for display, the object mask,
 * and the mask as it was before cutting. The threshold modes build their mask once at creation,
 * while the histogram and colour cube modes build theirs in ObjCountRender. Calls that return a
 * picture end in ObjectPass, which refills the object list, so results are read after such a call.
 * Cut lines separate objects by erasing mask pixels; undoing one means starting again from the
 * saved mask.
 */
#include "app/processing/cv/count_engine.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"

// The state behind the engine pointer. The first cut_lines_in_effect entries of cut_lines are
// active and the rest can be redone, so that count must not exceed the list's size. In the same
// way, committed_ranges marks the part of ranges that a rollback keeps.
class CObjCount {
 public:
  int32_t mode = 0;
  CountRenderParams params = CountDefaultParams();
  // Filled by the latest ObjectPass, in pixels, with indexes running from 1 without gaps.
  std::vector<CountObjectInfo> objects;
  std::vector<std::vector<cv::Point>> cut_lines;
  int32_t cut_lines_in_effect = 0;
  bool split_lines_shown = false;
  std::vector<CountColorRange> ranges;
  int32_t committed_ranges = 0;
  // Picture that results are drawn over, in B, G, R order; it may carry red cut lines.
  cv::Mat working;
  // The source picture without any drawing; working is restored from it.
  cv::Mat base;
  // HSV copy of base, filled only in the HSV histogram mode and empty otherwise.
  cv::Mat hsv;
  // 255 where a pixel belongs to an object, 0 elsewhere, with the active cuts erased.
  cv::Mat mask;
  // The mask before any cut, from which cuts are replayed.
  cv::Mat saved_mask;
};

namespace {

// Every entry applies the "Opencl" setting to the thread it runs on (a worker thread has its own switch).
template <typename R, typename F>
R Guarded(R failure, F&& body) {
  // Only these two exception types become the failure value; others pass through to the caller.
  try {
    UseOpenClOnThisThread();
    return body();
  } catch (const cv::Exception&) {
    return failure;
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

void SegmentThreshold(CObjCount& e) {
  cv::Mat grey;
  cv::cvtColor(e.working, grey, cv::COLOR_BGR2GRAY);
  if (e.mode == kCountOtsuDark || e.mode == kCountOtsuBright) {
    // Otsu's method picks the threshold itself, so the 0 passed below is ignored. The inverted
    // type selects pixels at or below the threshold, which makes dark areas the objects.
    const int type = e.mode == kCountOtsuDark ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY;
    cv::threshold(grey, e.mask, 0, 255, type | cv::THRESH_OTSU);
    return;
  }
  // Watershed: dark objects, flooded from their eroded cores so that touching objects part.
  cv::Mat dark, seeds, near_area;
  cv::threshold(grey, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  cv::erode(dark, seeds, cv::Mat(), cv::Point(-1, -1), 1);
  cv::dilate(dark, near_area, cv::Mat(), cv::Point(-1, -1), 2);
  cv::threshold(near_area, near_area, 1, 128, cv::THRESH_BINARY);
  cv::Mat markers = cv::Mat::zeros(dark.size(), CV_8U);
  // The 8-bit sum saturates: a core pixel, 128 + 255, stays 255. The rest of the widened area is
  // 128 and everything else 0, which the watershed takes as unlabelled.
  cv::add(near_area, seeds, markers);
  // The watershed requires 32-bit signed markers and writes its labels back into them.
  markers.convertTo(e.mask, CV_32S, 1, 0);
  cv::watershed(e.working, e.mask);   // reads the image only
  // Boundary pixels come back as -1 and saturate to 0 here. The threshold then keeps label 255 and
  // drops 128.
  e.mask.convertTo(e.mask, CV_8U, 1, 0);
  cv::threshold(e.mask, e.mask, 128, 255, cv::THRESH_BINARY);
}

// Takes the parameters as an argument instead of reading e.params, so a preview can try a range
// without storing it.
cv::Mat HistogramMask(const CObjCount& e, const CountRenderParams& p) {
  // Cloned because a plain Mat copy shares its pixels, and the conversion in place would overwrite
  // the working picture. The FULL variant spreads hue over 0..255 like the other channels.
  cv::Mat image = e.working.clone();
  if (e.mode == kCountHsvHistogram) cv::cvtColor(image, image, cv::COLOR_BGR2HSV_FULL);
  // The parameters run against the channel order: index 2 belongs to channel 0 (blue or hue),
  // index 0 to channel 2 (red or value). Both bounds are inclusive, so value 40 with spread 20
  // selects 40..60.
  const cv::Scalar lower(p.values[2], p.values[1], p.values[0]);
  const cv::Scalar upper(p.values[2] + p.spreads[2], p.values[1] + p.spreads[1], p.values[0] + p.spreads[0]);
  cv::Mat mask;
  cv::inRange(image, lower, upper, mask);
  return mask;
}

// Replays the colour ranges in the order they were picked, which matters: include A, exclude B,
// include C gives A without B, plus the whole of C.
void RebuildCubeMask(CObjCount& e) {
  e.mask.release();
  for (const CountColorRange& r : e.ranges) {
    cv::Mat q;
    cv::inRange(e.base, cv::Scalar(r.lower_b, r.lower_g, r.lower_r), cv::Scalar(r.upper_b, r.upper_g, r.upper_r), q);
    // An empty mask marks the first range, which is taken without looking at its sign.
    // ObjCountUpdateColorCube refuses an exclusion while the list is empty, so the first one is an
    // inclusion.
    if (e.mask.empty()) {
      e.mask = q;
    } else if (r.sign <= 0) {
      // Inverts the match, so that the AND removes the excluded colours from the mask.
      cv::threshold(q, q, 1, 255, cv::THRESH_BINARY_INV);
      cv::bitwise_and(e.mask, q, e.mask);
    } else {
      cv::bitwise_or(e.mask, q, e.mask);
    }
  }
  // Saved before the caller draws any cut lines, so that cuts can be undone later.
  if (!e.ranges.empty()) e.saved_mask = e.mask.clone();
}

void DrawCutLine(CObjCount& e, const std::vector<cv::Point>& line) {
  // Starts at the second point, so a line of fewer than two points draws nothing.
  for (size_t i = 1; i < line.size(); ++i) {
    if (e.split_lines_shown) cv::line(e.working, line[i - 1], line[i], cv::Scalar(0, 0, 255), 1, cv::LINE_8, 0);
    // The mask is cut whether or not lines are shown. findContours joins pixels that touch at a
    // corner, so a diagonal stroke one pixel wide could leave both sides connected; the mask needs
    // the wider one.
    if (!e.mask.empty()) cv::line(e.mask, line[i - 1], line[i], cv::Scalar(0), 2, cv::LINE_8, 0);
  }
}

// Skips the redo tail. Call it after the mask has been rebuilt, because the cuts are missing from
// a fresh mask.
void DrawCutLinesInEffect(CObjCount& e) {
  for (int32_t i = 0; i < e.cut_lines_in_effect; ++i) DrawCutLine(e, e.cut_lines[size_t(i)]);
}

// Overlay of the selection in the display colour on the working image.
cv::Mat PreviewOverlay(const CObjCount& e, const cv::Mat& mask, const CountRenderParams& p) {
  // Zero means "not painted" in the copy below, so zero components are raised to 1. Green (0, 255,
  // 0) is painted as (1, 255, 1); otherwise the old blue and red would show through.
  const cv::Scalar colour(std::max(p.display_colour[0], 1), std::max(p.display_colour[1], 1),
                          std::max(p.display_colour[2], 1));
  cv::Mat paint(e.working.size(), CV_8UC3, colour), mask3;
  cv::cvtColor(mask, mask3, cv::COLOR_GRAY2BGR);
  cv::bitwise_and(paint, mask3, paint);
  cv::Mat result = e.working.clone();
  // As single-channel views of the same pixels, the two images can be copied byte by byte, and
  // writing to result1 changes result.
  cv::Mat paint1 = paint.reshape(1), result1 = result.reshape(1);
  paint1.copyTo(result1, paint1 != 0);
  return result;
}

// A top-down DIB has a negative height and is therefore refused too.
bool TargetFits(const CObjCount& e, const PackedDib* target) {
  return target != nullptr && target->biBitCount == 24 && DibIsUsable(target) && target->biWidth == e.working.cols &&
         target->biHeight == e.working.rows;
}

// Checks nothing itself: callers must have had a true result from TargetFits.
void WriteTarget(const cv::Mat& image, PackedDib* target) {
  MatToPixels(image, dib_bits(target));
}

// Measures and draws every object of the mask; returns the drawn image. The result image is made
// from the working image first and drawn on in place, which saves a full-size copy.
PackedDib* ObjectPass(CObjCount& e) {
  // Cleared first, so a pass that fails does not leave the previous objects behind.
  e.objects.clear();
  // Owns the picture until the release at the end, so it is freed if OpenCV throws halfway.
  std::unique_ptr<PackedDib, void (*)(void*)> dib(MatToDib(e.working, nullptr), &dib_free);
  if (!dib) return nullptr;
  cv::Mat output = DibPixelView(dib.get());
  // Without a mask, as in a colour cube with no ranges yet, the pass still returns the picture,
  // with no objects.
  if (e.mask.empty()) e.mask = cv::Mat::zeros(e.working.size(), CV_8U);
  // With holes on, RETR_LIST also returns the edges of holes, and each is measured and numbered
  // like an object. RETR_EXTERNAL returns outermost contours only.
  std::vector<std::vector<cv::Point>> contours;
  // The library leaves its source unchanged, so the mask needs no copy here.
  cv::findContours(e.mask, contours, e.params.with_holes != 0 ? cv::RETR_LIST : cv::RETR_EXTERNAL,
                   cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
  const CountRenderParams& p = e.params;
  const cv::Scalar colour(p.outline_colour[0], p.outline_colour[1], p.outline_colour[2], 0);
  // Any other style draws nothing, but the objects are still measured. A thickness of -1 fills the
  // shape.
  const bool draw = p.outline_style == 0 || p.outline_style == 1;
  const int thickness = p.outline_style == 1 ? -1 : 1;
  int32_t number = 0;
  for (size_t i = 0; i < contours.size(); ++i) {
    const std::vector<cv::Point>& c = contours[i];
    CountObjectInfo info{};
    if (p.shape == 2) {
      // fitEllipse throws below five points, which would lose the whole pass. Straight runs are
      // stored by their end points, so an upright rectangle has only four points and is skipped.
      if (c.size() < 6) continue;
      std::vector<cv::Point2f> points(c.begin(), c.end());
      const cv::RotatedRect box = cv::fitEllipse(points);
      const double area = std::fabs(cv::contourArea(c));
      if (!(p.area_min < area && area < p.area_max)) continue;
      info.area = area;
      info.perimeter = cv::arcLength(c, true);
      info.centre_x = box.center.x;
      info.centre_y = box.center.y;
      // The box holds full axis lengths, while the record keeps halves.
      info.half_width = box.size.width * 0.5f;
      info.half_height = box.size.height * 0.5f;
      if (draw) cv::ellipse(output, box, colour, thickness);
    } else {
      const double area = std::fabs(cv::contourArea(c));
      const double perimeter = cv::arcLength(c, true);
      // Both limits are exclusive: with 5 and 50, areas of exactly 5 or 50 are dropped. A
      // single-pixel contour has area 0 and fails even a minimum of 0.
      if (!(p.area_min < area && area < p.area_max)) continue;
      if (!(p.perimeter_min < perimeter && perimeter < p.perimeter_max)) continue;
      cv::Point2f centre;
      float radius = 0;
      cv::minEnclosingCircle(c, centre, radius);
      info.area = area;
      info.perimeter = perimeter;
      info.centre_x = centre.x;
      info.centre_y = centre.y;
      // The radius fills both halves, also for plain contours.
      info.half_width = info.half_height = radius;
      if (draw && p.shape == 1)
        cv::circle(output, cv::Point(int(centre.x), int(centre.y)), int(radius), colour, thickness, cv::LINE_8, 0);
      else if (draw)
        cv::drawContours(output, contours, int(i), colour, thickness, cv::LINE_8, cv::noArray(), INT_MAX);
    }
    // Counts only contours that passed the filters, so the number can be lower than the position
    // in contours.
    info.index = ++number;
    e.objects.push_back(info);
  }
  return dib.release();
}

// Undoes cuts by starting over: erased mask pixels cannot be recovered from the cut mask, nor the
// picture under red lines from working.
PackedDib* RebuildFromSaved(CObjCount& e) {
  e.working = e.base.clone();
  e.mask = e.saved_mask.clone();
  DrawCutLinesInEffect(e);
  return ObjectPass(e);
}

void Histograms(const cv::Mat& image, float* table, int32_t* peaks[3]) {
  if (image.empty() || table == nullptr) return;
  std::vector<cv::Mat> channels;
  cv::split(image, channels);
  // Collected locally and copied out last, so an exception leaves the caller's table and peaks
  // untouched.
  std::vector<float> out(3 * 256);
  int32_t found[3];
  for (int ch = 0; ch < 3; ++ch) {
    const int index[] = {0};
    const int bins[] = {256};
    // The upper end is exclusive, so 256 is needed for value 255 to be counted.
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    cv::Mat hist;
    cv::calcHist(&channels[size_t(ch)], 1, index, cv::Mat(), hist, 1, bins, ranges, true, false);
    found[ch] = 0;
    for (int k = 0; k < 256; ++k) {
      // Channels follow one another in matrix order: value 10 of channel 1 is entry 266.
      out[size_t(ch * 256 + k)] = hist.at<float>(k);
      // A strict comparison, so the lowest of several equal peaks wins.
      if (hist.at<float>(k) > hist.at<float>(found[ch])) found[ch] = k;
    }
  }
  std::memcpy(table, out.data(), out.size() * sizeof(float));
  for (int ch = 0; ch < 3; ++ch)
    if (peaks[ch] != nullptr) *peaks[ch] = found[ch];
}

}   // namespace

// Fields not set here are 0, including the lower limits. Colours are in B, G, R order, so the
// outline is white and the display colour red.
CountRenderParams CountDefaultParams() {
  CountRenderParams p{};
  p.outline_colour[0] = p.outline_colour[1] = p.outline_colour[2] = 255;
  p.display_colour[2] = 255;
  p.area_max = kCountNoLimit;
  p.perimeter_max = kCountNoLimit;
  return p;
}

// Clipped to the byte range: with tolerance 10, a value of 250 gives 240..255 and 5 gives 0..15.
CountColorRange CountMakeColorRange(int32_t sign, const int32_t rgb[3], const int32_t tolerance[3]) {
  auto lo = [](int32_t v, int32_t t) { return std::max(0, v - t); };
  auto hi = [](int32_t v, int32_t t) { return std::min(255, v + t); };
  return {sign,
          lo(rgb[0], tolerance[0]),
          lo(rgb[1], tolerance[1]),
          lo(rgb[2], tolerance[2]),
          hi(rgb[0], tolerance[0]),
          hi(rgb[1], tolerance[1]),
          hi(rgb[2], tolerance[2])};
}

// Null for an unknown mode or a source that yields no image. It has its own handlers instead of
// Guarded because a half-built engine must be deleted.
CObjCount* ObjCountCreate(const PackedDib* source, int32_t mode) {
  if (mode < kCountWatershed || mode > kCountColorCube) return nullptr;
  CObjCount* e = nullptr;
  try {
    UseOpenClOnThisThread();
    e = new CObjCount;
    e->mode = mode;
    e->working = MatFromDib(source);
    if (e->working.empty()) {
      delete e;
      return nullptr;
    }
    // A real copy, since cut lines are later drawn into working.
    e->base = e->working.clone();
    if (mode == kCountHsvHistogram) cv::cvtColor(e->base, e->hsv, cv::COLOR_BGR2HSV_FULL);
    // Relies on the order of the mode constants: the watershed and both Otsu modes must come no
    // later than kCountOtsuBright.
    if (mode <= kCountOtsuBright) SegmentThreshold(*e);
    return e;
  } catch (const cv::Exception&) {
  } catch (const std::bad_alloc&) {
  }
  // Reached only after a caught exception; e is still null if the allocation itself failed.
  delete e;
  return nullptr;
}

// Null is allowed. Pictures and result blocks handed out earlier have their own memory and stay
// valid.
void ObjCountDestroy(CObjCount* engine) {
  delete engine;
}

// The caller owns the returned picture. The parameters are stored, so later passes for cut lines
// use the same filters and styles. In the threshold modes the mask is reused with its cuts already
// in it.
PackedDib* ObjCountRender(CObjCount* engine, const CountRenderParams* params) {
  if (engine == nullptr || params == nullptr) return nullptr;
  return Guarded<PackedDib*>(nullptr, [&] {
    CObjCount& e = *engine;
    e.params = *params;
    if (e.mode == kCountRgbHistogram || e.mode == kCountHsvHistogram) {
      // HistogramMask reads the working picture, so red cut lines have to be gone before it runs,
      // or they would be matched as image colours.
      e.working = e.base.clone();
      e.mask = HistogramMask(e, e.params);
      e.saved_mask = e.mask.clone();
      DrawCutLinesInEffect(e);
    } else if (e.mode == kCountColorCube) {
      RebuildCubeMask(e);
      DrawCutLinesInEffect(e);
    }
    return ObjectPass(e);
  });
}

// Hands out a copy that later passes do not change. With no objects the result is 0 and block is
// not written.
int32_t ObjCountGetResults(CountObjectInfo** block, const CObjCount* engine) {
  if (block == nullptr || engine == nullptr || engine->objects.empty()) return 0;
  const size_t bytes = engine->objects.size() * sizeof(CountObjectInfo);
  auto* out = static_cast<CountObjectInfo*>(AllocateDib(bytes));
  if (out == nullptr) return -1;   // objects there are, but no block for them: not "no objects"
  std::memcpy(out, engine->objects.data(), bytes);
  *block = out;
  return static_cast<int32_t>(engine->objects.size());
}

// Changes only the display: the cuts stay in the mask, so the objects are the same with lines
// shown or hidden.
PackedDib* ObjCountSetSplitLines(CObjCount* engine, int32_t on) {
  if (engine == nullptr) return nullptr;
  return Guarded<PackedDib*>(nullptr, [&] {
    CObjCount& e = *engine;
    e.split_lines_shown = on != 0;
    e.working = e.base.clone();
    // Draws on working directly, because DrawCutLine would also cut the mask again.
    if (e.split_lines_shown)
      for (int32_t i = 0; i < e.cut_lines_in_effect; ++i) {
        const auto& line = e.cut_lines[size_t(i)];
        for (size_t k = 1; k < line.size(); ++k)
          cv::line(e.working, line[k - 1], line[k], cv::Scalar(0, 0, 255), 1, cv::LINE_8, 0);
      }
    return ObjectPass(e);
  });
}

// Points are x, y pairs, so point_count 2 reads four numbers.
PackedDib* ObjCountAddCutLine(CObjCount* engine, const int32_t* points, int32_t point_count) {
  if (engine == nullptr || point_count < 0 || (points == nullptr && point_count > 0)) return nullptr;
  return Guarded<PackedDib*>(nullptr, [&] {
    CObjCount& e = *engine;
    // The threshold modes have no saved mask until the first cut, so it must be taken before the
    // line is drawn.
    if (e.saved_mask.empty()) e.saved_mask = e.mask.clone();
    std::vector<cv::Point> line;
    line.reserve(size_t(point_count));
    for (int32_t i = 0; i < point_count; ++i) line.emplace_back(points[2 * i], points[2 * i + 1]);
    e.cut_lines.resize(size_t(e.cut_lines_in_effect));   // a new line drops the redo tail
    e.cut_lines.push_back(std::move(line));
    ++e.cut_lines_in_effect;
    // Only the new line is drawn; the earlier active ones are already in the mask.
    DrawCutLine(e, e.cut_lines.back());
    return ObjectPass(e);
  });
}

// Undo and redo for cut lines: with three stored and active, 2 undoes the last and a following 3
// restores it. Null also means that nothing changed, because the number was already in effect or
// exceeds the stored lines.
PackedDib* ObjCountSetObjectCount(CObjCount* engine, int32_t cut_lines) {
  if (engine == nullptr) return nullptr;
  return Guarded<PackedDib*>(nullptr, [&]() -> PackedDib* {
    CObjCount& e = *engine;
    const int32_t n = std::max(cut_lines, 0);
    if (n == e.cut_lines_in_effect || n > int32_t(e.cut_lines.size()) || e.saved_mask.empty()) return nullptr;
    e.cut_lines_in_effect = n;
    return RebuildFromSaved(e);
  });
}

// Positions index cut_lines and apply one after another to the shrinking list. To remove entries 1
// and 3, pass 3 before 1, since erasing 1 first moves 3 down to 2.
PackedDib* ObjCountRemoveObjects(CObjCount* engine, const int32_t* positions, int32_t count) {
  if (engine == nullptr || count < 0 || (positions == nullptr && count > 0)) return nullptr;
  return Guarded<PackedDib*>(nullptr, [&]() -> PackedDib* {
    CObjCount& e = *engine;
    if (e.saved_mask.empty()) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t pos = positions[i];
      if (pos < 0 || pos >= int32_t(e.cut_lines.size())) continue;
      e.cut_lines.erase(e.cut_lines.begin() + pos);
      // Removing a line from the redo tail leaves the active count alone.
      if (pos < e.cut_lines_in_effect) --e.cut_lines_in_effect;
    }
    return RebuildFromSaved(e);
  });
}

void ObjCountUpdateColorCube(CObjCount* engine, const CountRenderParams* params, PackedDib* target) {
  if (engine == nullptr || params == nullptr) return;
  Guarded<int>(0, [&] {
    CObjCount& e = *engine;
    // A missing or unsuitable target only suppresses the painting; the range list is still
    // updated.
    const bool fits = TargetFits(e, target);
    switch (params->operation) {
      case kCubeShow:
        if (fits) WriteTarget(e.working, target);
        return 0;
      case kCubeCommit: e.committed_ranges = int32_t(e.ranges.size()); return 0;
      case kCubeRollBack:
        // Only shortens the list; the mask keeps the dropped ranges until the next rebuild.
        if (int32_t(e.ranges.size()) > e.committed_ranges) e.ranges.resize(size_t(e.committed_ranges));
        return 0;
      case kCubeInclude:
      case kCubeExclude:
        // There is nothing to exclude from yet, so no range is stored and the plain picture is
        // shown.
        if (params->operation == kCubeExclude && e.ranges.empty()) {
          if (fits) WriteTarget(e.base, target);
          return 0;
        }
        // The operation is stored as the range's sign, which RebuildCubeMask tests: above 0 adds,
        // otherwise removes.
        e.ranges.push_back(CountMakeColorRange(params->operation, params->values, params->spreads));
        break;
      // Any other operation adds no range but repaints, for example with a new display colour.
      default: break;
    }
    e.params = *params;
    RebuildCubeMask(e);
    if (fits && !e.mask.empty()) WriteTarget(PreviewOverlay(e, e.mask, e.params), target);
    return 0;
  });
}

// Stores neither the parameters nor the mask, so trying out ranges leaves the engine's count
// unchanged.
void ObjCountPreviewHistogram(CObjCount* engine, const CountRenderParams* params, PackedDib* target) {
  if (engine == nullptr || params == nullptr || !TargetFits(*engine, target)) return;
  Guarded<int>(0, [&] {
    const CountRenderParams& p = *params;
    // The full range would cover the whole picture with the display colour, so the plain picture
    // is shown instead.
    const bool whole = p.values[0] == 0 && p.values[1] == 0 && p.values[2] == 0 && p.spreads[0] == 255 &&
                       p.spreads[1] == 255 && p.spreads[2] == 255;
    if (whole)
      WriteTarget(engine->working, target);
    else
      WriteTarget(PreviewOverlay(*engine, HistogramMask(*engine, p), p), target);
    return 0;
  });
}

void ObjCountGetHistogramRgb(const CObjCount* engine, float table[3 * 256], int32_t* peak0, int32_t* peak1,
                             int32_t* peak2) {
  if (engine == nullptr) return;
  int32_t* peaks[3] = {peak0, peak1, peak2};
  // Histograms returns nothing; the comma supplies the int that Guarded expects.
  Guarded<int>(0, [&] { return Histograms(engine->base, table, peaks), 0; });
}

// In modes other than the HSV histogram the hsv image is empty, and table and peaks are not
// written.
void ObjCountGetHistogramHsv(const CObjCount* engine, float table[3 * 256], int32_t* peak0, int32_t* peak1,
                             int32_t* peak2) {
  if (engine == nullptr) return;
  int32_t* peaks[3] = {peak0, peak1, peak2};
  Guarded<int>(0, [&] { return Histograms(engine->hsv, table, peaks), 0; });
}

void ObjCountSampleColor(const CObjCount* engine, int32_t x, int32_t y, int32_t radius, int32_t* c2, int32_t* c1,
                         int32_t* c0) {
  if (engine == nullptr || c2 == nullptr || c1 == nullptr || c0 == nullptr) return;
  const cv::Mat& image = engine->mode == kCountHsvHistogram ? engine->hsv : engine->base;
  if (image.empty()) return;
  const int64_t w = image.cols, h = image.rows;
  auto clamp = [](int64_t v, int64_t top) { return std::clamp<int64_t>(v, 0, top); };
  // The 64-bit sums cannot overflow. The window is clipped at the edges: x = 1 with radius 2
  // covers columns 0..3, and a point far outside samples the nearest edge.
  const int64_t x0 = clamp(int64_t(x) - radius, w - 1), x1 = clamp(int64_t(x) + radius, w - 1);
  const int64_t y0 = clamp(int64_t(y) - radius, h - 1), y1 = clamp(int64_t(y) + radius, h - 1);
  // Only a negative radius can turn the window inside out.
  if (x0 > x1 || y0 > y1) {
    *c2 = *c1 = *c0 = -1;
    return;
  }
  int64_t sum[3] = {0, 0, 0};
  for (int64_t py = y0; py <= y1; ++py) {
    // y counts up from the last matrix row: with 100 rows, y = 0 reads row 99.
    const uint8_t* row = image.ptr<uint8_t>(int(h - 1 - py));
    for (int64_t px = x0; px <= x1; ++px)
      for (int ch = 0; ch < 3; ++ch) sum[ch] += row[px * 3 + ch];
  }
  // At least 1 after the check above. The means below drop their fraction.
  const int64_t pixels = (x1 - x0 + 1) * (y1 - y0 + 1);
  *c2 = int32_t(sum[2] / pixels);
  *c1 = int32_t(sum[1] / pixels);
  *c0 = int32_t(sum[0] / pixels);
}

// Draws a black line straight into the DIB's own pixels; other bit depths are left alone.
void DrawLineOnDib(PackedDib* dib, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (dib == nullptr || dib->biBitCount != 24) return;
  Guarded<int>(0, [&] {
    cv::Mat view = DibPixelView(dib);
    if (!view.empty()) cv::line(view, cv::Point(x1, y1), cv::Point(x2, y2), cv::Scalar(0, 0, 0), 1, cv::LINE_8, 0);
    return 0;
  });
}

// Includes ranges that are not committed yet.
int32_t ObjCountColorRangeCount(const CObjCount* engine) {
  return engine == nullptr ? 0 : int32_t(engine->ranges.size());
}
// Also counts undone lines, so a redo is possible while this exceeds ObjCountCutLinesInEffect.
int32_t ObjCountCutLinesStored(const CObjCount* engine) {
  return engine == nullptr ? 0 : int32_t(engine->cut_lines.size());
}
int32_t ObjCountCutLinesInEffect(const CObjCount* engine) {
  return engine == nullptr ? 0 : engine->cut_lines_in_effect;
}
