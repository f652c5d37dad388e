/*
 * Turns typed size limits into pixel limits, and measured objects into sorted table rows and the
 * bytes of an export picture. Separate functions parse a limit, scale it to pixels and put a pair
 * in order. Records stay in pixels through SortResults; ResultRows converts units only while it
 * writes the texts. SortResults sorts upwards, and ResultRows reads its output backwards for a
 * descending list. The functions share no state.
 */
#include "app/processing/count_ui/count_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zv::count {

// An area scales in both directions, so the ratio is squared: 3 square units at 2e6 pixels and 1e6
// units per metre become 3 * 4 = 12 pixels, where LengthToPixels turns 3 units into 6.
double AreaToPixels(double v, double r, double f) {
  return r > 0 && f > 0 ? v * r * r / (f * f) : v;
}
double LengthToPixels(double v, double r, double f) {
  return r > 0 && f > 0 ? v * r / f : v;
}
double UnitsPerPixel(double r, double f) {
  return r > 0 && f > 0 ? f / r : 1.0;
}

// When the result is false, out has not been written.
bool ParseLimit(const std::u16string& text, double empty_value, double* out) {
  size_t b = 0, e = text.size();
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  if (b == e) {
    *out = empty_value;
    return true;
  }
  std::string narrow;
  for (size_t i = b; i < e; ++i) {
    // Must come before the narrowing cast, which would cut a character such as U+0132 down to the
    // digit 2.
    if (text[i] > 0x7F) return false;
    narrow.push_back(static_cast<char>(text[i]));
  }
  char* end = nullptr;
  const double v = std::strtod(narrow.c_str(), &end);
  // Refuses text without a number ("abc"), text left after it ("12abc") and values that are not
  // finite: "inf", "nan" or an overflow such as "1e999".
  if (end == narrow.c_str() || *end != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

void LimitsToParams(const CountLabelFilter& f, CountRenderParams* p) {
  // A reversed pair such as 50 and 5 becomes 5 and 50; left as typed, it would describe an empty
  // range.
  auto ordered = [](bool on, double lo, double hi, double* min, double* max) {
    if (!on) {
      *min = 0.0, *max = kCountNoLimit;
      return;
    }
    *min = std::min(lo, hi), *max = std::max(lo, hi);
  };
  ordered(f.area_on != 0, f.area_min, f.area_max, &p->area_min, &p->area_max);
  ordered(f.perimeter_on != 0, f.perimeter_min, f.perimeter_max, &p->perimeter_min, &p->perimeter_max);
}

std::vector<const char*> ResultColumnKeys(int shape) {
  if (shape == 1)
    return {"ids_layerdll_sheet0", "ids_layerdll_sheet2", "ids_label_radius", "ids_layerdll_sheet4",
            "ids_layerdll_perimeter"};
  if (shape == 2)
    return {"ids_layerdll_sheet0", "ids_layerdll_sheet2", "ids_label_axis", "ids_layerdll_sheet4",
            "ids_layerdll_perimeter"};
  return {"ids_layerdll_sheet0", "ids_layerdll_sheet2", "ids_layerdll_sheet4", "ids_layerdll_perimeter"};
}

std::vector<CountObjectInfo> SortResults(const std::vector<CountObjectInfo>& records, int shape, int column) {
  std::vector<CountObjectInfo> out = records;
  if (column <= 0) return out;
  // Columns after the centre: the size column of circles and ellipses, then area and perimeter.
  int key = column;
  // A contour table has no size column, so its columns 2 and 3 become keys 3 (area) and 4
  // (perimeter).
  if (shape == 0 && column >= 2) key = column + 1;
  auto less = [key, shape](const CountObjectInfo& a, const CountObjectInfo& b) {
    switch (key) {
      case 1:
        if (a.centre_x != b.centre_x) return a.centre_x < b.centre_x;
        return a.centre_y < b.centre_y;
      case 2:
        // Circles are compared by radius alone; ellipses of equal half width go on to the half
        // height.
        if (a.half_width != b.half_width || shape == 1) return a.half_width < b.half_width;
        return a.half_height < b.half_height;
      case 3: return a.area < b.area;
      default: return a.perimeter < b.perimeter;
    }
  };
  // Stable, so records that compare equal keep their object order.
  std::stable_sort(out.begin(), out.end(), less);
  return out;
}

namespace {
std::u16string Widen(const char* s) {
  std::u16string out;
  // The cast keeps a byte above 0x7F from being sign-extended into a different character.
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}
int Decimals(int index) {
  return std::clamp(index, 0, 5) + 1;
}
}   // namespace

std::u16string FormatValue(double v, int decimals_index) {
  char text[80];
  std::snprintf(text, sizeof text, "%.*f", Decimals(decimals_index), v);
  return Widen(text);
}
std::u16string FormatPair(double a, double b, int decimals_index) {
  char text[160];
  const int d = Decimals(decimals_index);
  std::snprintf(text, sizeof text, "(%.*f, %.*f)", d, a, d, b);
  return Widen(text);
}

std::vector<ResultRow> ResultRows(const std::vector<CountObjectInfo>& ordered, bool ascending, int shape, double c,
                                  int d, const std::u16string& avg) {
  std::vector<ResultRow> rows;
  const size_t n = ordered.size();
  double radius_sum = 0, area_sum = 0, perimeter_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // Mirroring the sorted list also reverses the order of ties.
    const CountObjectInfo& r = ordered[ascending ? i : n - 1 - i];
    ResultRow row;
    row.number = r.index;
    row.cells.push_back(Widen(std::to_string(r.index).c_str()));
    row.cells.push_back(FormatPair(r.centre_x * c, r.centre_y * c, d));
    if (shape == 1) row.cells.push_back(FormatValue(r.half_width * c, d));
    if (shape == 2) row.cells.push_back(FormatPair(r.half_width * c, r.half_height * c, d));
    row.cells.push_back(FormatValue(r.area * c * c, d));
    row.cells.push_back(FormatValue(r.perimeter * c, d));
    // The sums take converted but unrounded values, so rounding in the cells does not reach the
    // averages. With c = 0.5, areas of 100 and 300 add 25 and 75, which average 50.
    radius_sum += r.half_width * c;
    area_sum += r.area * c * c;
    perimeter_sum += r.perimeter * c;
    rows.push_back(std::move(row));
  }
  // Added after the loop, so it stays last in both directions. Blank cells fill columns without a
  // mean and keep the row aligned with ResultColumnKeys.
  if (n > 1) {
    ResultRow row;
    row.number = -1;
    row.cells.push_back(avg);
    row.cells.push_back(u"");
    const double k = static_cast<double>(n);
    if (shape == 1) row.cells.push_back(FormatValue(radius_sum / k, d));
    if (shape == 2) row.cells.push_back(u"");   // no mean axes
    row.cells.push_back(FormatValue(area_sum / k, d));
    row.cells.push_back(FormatValue(perimeter_sum / k, d));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<uint8_t> ExportBmpBytes(const PackedDib* image) {
  DibLayout lay;
  if (image == nullptr || !dib_layout(image, &lay) || !lay.info) return {};
  const size_t total = lay.total;
  std::vector<uint8_t> out(14 + total);
  // Distance from the info header to the pixels, colour table included. A 24-bit picture of 3 by 2
  // has a 40-byte header and two rows padded to 12 bytes: offset 54, size 78.
  const uint32_t header = static_cast<uint32_t>(lay.pixels - reinterpret_cast<const uint8_t*>(image));
  const uint32_t size = static_cast<uint32_t>(14 + total), offset = 14 + header;
  out[0] = 'B', out[1] = 'M';
  std::memcpy(&out[2], &size, 4);
  std::memcpy(&out[10], &offset, 4);
  std::memcpy(&out[14], image, total);
  // Cleared in the copy only; the source image keeps its resolution.
  const int32_t zero = 0;
  std::memcpy(&out[14 + 24], &zero, 4);   // biXPelsPerMeter
  std::memcpy(&out[14 + 28], &zero, 4);   // biYPelsPerMeter
  return out;
}

}   // namespace zv::count
