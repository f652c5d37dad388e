/*
 * Turns item counts, sizes, selections and paths into the numbers, orders and texts a thumbnail
 * browser shows, keeping no state between calls. SortsBefore takes its answer from the three-way
 * Compare, which falls back to the path, so items that tie on a key still have a fixed order. The
 * text builders share the widening in Ascii and the split at the last backslash. An empty grid,
 * list or text means there is nothing to show or do.
 */
#include "app/views/browse/core/browse_rules.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/image/save/auto_name.h"

namespace zv::browse {

// The integer division makes the steps: 1500 items give 1 + 2 = 3 s. The cap comes before the
// narrowing, so the cast sees at most 4000.
int CheckPeriodMs(size_t count) {
  const size_t ms = 1000 * (count / 1000 + 2);
  return static_cast<int>(std::min<size_t>(ms, 4000));
}

Grid LayoutGrid(size_t count, int32_t available_width, int32_t client_height, Size2 cell, int32_t vscroll_width) {
  Grid g;
  if (count == 0 || cell.w <= 0 || cell.h <= 0) return g;
  // At least one column keeps the division for the rows valid, even when the width is below one
  // cell or negative once the bar is taken off.
  auto fill = [&](int32_t width) {
    g.columns = std::max<int32_t>(1, width / cell.w);
    g.rows = static_cast<int32_t>((count + g.columns - 1) / g.columns);
  };
  fill(available_width);
  // The row count is known only after a pass without the bar. For 30 cells of 112 x 136 in 563 x
  // 400 that pass gives 5 columns and 6 rows, 816 high; the second uses 563 - 16 = 547 and ends at
  // 4 columns and 8 rows.
  if (static_cast<int64_t>(g.rows) * cell.h > client_height) fill(available_width - vscroll_width);
  return g;
}

namespace {

// -1, 0 or 1 in ascending order.
int Compare(const SortFacts& a, const SortFacts& b, int key) {
  auto cmp = [](int64_t x, int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  int c = 0;
  switch (key) {
    case kByType: c = cmp(a.type_index, b.type_index); break;
    case kBySize:
      // The product of int32 sides, as the item's own int32 arithmetic gives it.
      c = cmp(static_cast<int32_t>(static_cast<uint32_t>(a.width) * static_cast<uint32_t>(a.height)),
              static_cast<int32_t>(static_cast<uint32_t>(b.width) * static_cast<uint32_t>(b.height)));
      // 50 x 100 and 100 x 50 both have area 5000; the narrower one then comes first.
      if (c == 0) c = cmp(a.width, b.width);
      break;
    case kByWidth:
      c = cmp(a.width, b.width);
      if (c == 0) c = cmp(a.height, b.height);
      break;
    case kByHeight:
      c = cmp(a.height, b.height);
      if (c == 0) c = cmp(a.width, b.width);
      break;
    // kByName and unknown keys leave c at 0, so the path alone decides.
    default: break;
  }
  if (c == 0) c = a.path.compare(b.path) < 0 ? -1 : (a.path == b.path ? 0 : 1);
  return c;
}

std::u16string Ascii(const char* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
  return out;
}

// Folds A to Z only; accented letters keep their case and compare as different.
char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// A path without a backslash has an empty folder, so two bare names count as lying together. The
// size check lets one index serve both texts.
bool SameFolder(const std::u16string& a, const std::u16string& b) {
  const size_t sa = a.find_last_of(u'\\'), sb = b.find_last_of(u'\\');
  const std::u16string fa = sa == std::u16string::npos ? std::u16string() : a.substr(0, sa);
  const std::u16string fb = sb == std::u16string::npos ? std::u16string() : b.substr(0, sb);
  if (fa.size() != fb.size()) return false;
  for (size_t i = 0; i < fa.size(); ++i)
    if (Lower(fa[i]) != Lower(fb[i])) return false;
  return true;
}

}   // namespace

// Equal items give false in both directions, as the standard sorts require; negating the ascending
// answer would break that.
bool SortsBefore(const SortFacts& a, const SortFacts& b, int key, bool descending) {
  const int c = Compare(a, b, key);
  return descending ? c > 0 : c < 0;
}

std::vector<size_t> JobFileIndices(const std::vector<bool>& selected) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < selected.size(); ++i)
    if (selected[i]) chosen.push_back(i);
  if (chosen.size() >= 2) return chosen;
  // Exactly one selected item falls through to the empty result: it neither makes a job nor stands
  // for the whole list.
  if (chosen.empty() && selected.size() >= 2) {
    for (size_t i = 0; i < selected.size(); ++i) chosen.push_back(i);
    return chosen;
  }
  return {};
}

std::u16string PositionText(size_t count, size_t selected_count, int selected_index_1based) {
  char buf[64];
  // A single selection whose index is unknown (zero or less) takes the other form, such as "1,
  // 10".
  if (selected_count == 1 && selected_index_1based > 0)
    std::snprintf(buf, sizeof buf, "%d/%zu", selected_index_1based, count);
  else
    std::snprintf(buf, sizeof buf, "%zu, %zu", selected_count, count);
  return Ascii(buf);
}

std::u16string ImageInfoText(const std::vector<ItemInfo>& items, const std::u16string& waiting,
                             const std::u16string& size_format) {
  const ItemInfo* first = nullptr;
  bool same = true;
  for (const ItemInfo& it : items) {
    if (!it.selected) continue;
    // This outranks a mismatch found earlier, which is why the loop runs on after clearing same
    // instead of stopping there.
    if (!it.made) return waiting;
    if (first == nullptr)
      first = &it;
    else if (it.width != first->width || it.height != first->height || it.depth != first->depth)
      same = false;
  }
  // Pictures that could not be read (no depth) have no size to show.
  if (first == nullptr || !same || first->depth == 0) return {};
  // The table's format fills its "%d" in order; anything else in it stands as written.
  const int32_t values[3] = {first->depth, first->width, first->height};
  std::u16string text;
  size_t next = 0;
  for (size_t i = 0; i < size_format.size(); ++i) {
    if (size_format[i] == u'%' && i + 1 < size_format.size() && size_format[i + 1] == u'%') {
      text += u'%';
      ++i;
    } else if (size_format[i] == u'%' && i + 1 < size_format.size() && size_format[i + 1] == u'd') {
      // A fourth "%d" is swallowed without output, so a faulty translation cannot read past the
      // three values.
      if (next < 3) text += Ascii(std::to_string(values[next++]).c_str());
      ++i;
    } else {
      text += size_format[i];
    }
  }
  return text;
}

std::u16string FileNamePart(const std::u16string& path) {
  const size_t s = path.find_last_of(u'\\');
  return s == std::u16string::npos ? path : path.substr(s + 1);
}

std::u16string ItemNameText(const std::u16string& path, const std::u16string& target) {
  std::u16string text = FileNamePart(path);
  if (target.empty()) return text;
  text += u" --> ";
  text += SameFolder(path, target) ? FileNamePart(target) : target;
  return text;
}

std::u16string SampleFileName(const std::u16string& prefix, int format, const std::u16string& type,
                              const std::tm& local_time) {
  if (format < 0 || type.empty()) return {};
  autoname::Counter unused;
  // Formats past the last dated pattern all become the numbered one with number 1, so format 7
  // gives "0001" just as 4 does.
  const std::u16string stamp =
      autoname::base_name(format > autoname::kLongDashed ? autoname::kNumber : format, local_time, 1, unused);
  if (stamp.empty()) return {};
  return (prefix.empty() ? stamp : prefix + u"-" + stamp) + u"." + type;
}

}   // namespace zv::browse
