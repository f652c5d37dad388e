// Header and footer templates, table rows and page counts of a printed image view.
#include "app/views/view/print_layout.h"

#include <algorithm>
#include <cstring>

namespace zv::print {

std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
}

namespace {

void ReplaceFirst(std::u16string& s, const std::u16string& code, const std::u16string& by) {
  const size_t at = s.find(code);
  if (at != std::u16string::npos) s.replace(at, code.size(), by);
}

std::u16string Number(uint32_t n) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n != 0);
  return s;
}

// The time codes every run time knows; "%#x" style flags are taken with them.
bool IsTimeCode(char16_t c) {
  return c < 128 && c != 0 && std::strchr("aAbBcdHIjmMpSUwWxXyYzZ", static_cast<char>(c)) != nullptr;
}

// The template after the page codes: the time codes formatted one at a time, everything else as it
// stands. A "%" marked as the file name's (literal[i]) is never a code.
std::u16string FormatTime(const std::u16string& s, const std::vector<bool>& literal, const std::tm& when) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'%' || literal[i] || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    if (s[i + 1] == u'%' && !literal[i + 1]) {
      out.push_back(u'%');
      ++i;
      continue;
    }
    size_t code = i + 1;
    if (s[code] == u'#' && code + 1 < s.size() && !literal[code + 1]) ++code;
    if (literal[code] || !IsTimeCode(s[code])) {
      out.push_back(s[i]);
      continue;
    }
    char format[3] = {'%', static_cast<char>(s[code]), 0};
    char text[128];
    const size_t n = std::strftime(text, sizeof text, format, &when);
    // The C locale's texts are ASCII.
    for (size_t k = 0; k < n; ++k) out.push_back(static_cast<unsigned char>(text[k]));
    i = code;
  }
  return out;
}

}   // namespace

std::u16string ExpandTemplate(const std::u16string& templ, uint32_t page, uint32_t pages,
                              const std::u16string& file_name, const std::tm& when) {
  std::u16string s = templ;
  ReplaceFirst(s, u"&p", Number(page));
  ReplaceFirst(s, u"&P", Number(pages));
  // The file name goes in as literal text: its characters are marked so that none starts a code.
  std::vector<bool> literal(s.size(), false);
  const size_t at = s.find(u"&f");
  if (at != std::u16string::npos) {
    s.replace(at, 2, file_name);
    literal.erase(literal.begin() + static_cast<std::ptrdiff_t>(at),
                  literal.begin() + static_cast<std::ptrdiff_t>(at) + 2);
    literal.insert(literal.begin() + static_cast<std::ptrdiff_t>(at), file_name.size(), true);
  }
  return FormatTime(s, literal, when);
}

int32_t TableRowCount(const std::vector<int32_t>& shapes_per_layer) {
  int32_t shapes = 0;
  for (int32_t n : shapes_per_layer) shapes += std::max(0, n);
  return shapes == 0 ? 0 : shapes + static_cast<int32_t>(shapes_per_layer.size()) + 1;
}

int32_t RowsIn(int32_t height, int32_t line) {
  if (line <= 0 || height <= 0) return 0;
  return height / line;
}

namespace {

// Rows a page of table rows holds; at least one, so that a page shorter than a line still ends.
int32_t RowsPerPage(const PageGeometry& g) {
  return std::max(1, RowsIn(g.height, g.line));
}

int32_t CeilDiv(int32_t a, int32_t b) {
  return a <= 0 ? 0 : (a + b - 1) / b;
}

}   // namespace

int32_t RowsBelowImage(const PageGeometry& g) {
  if (g.line <= 0) return 0;
  const int32_t room = g.height - g.image_height - g.line;
  return room <= 0 ? 0 : room / g.line;
}

bool TableStartsBelowImage(const PageGeometry& g) {
  if (g.rows <= 0) return false;
  switch (g.style) {
    case kTableBelowWhenFits: return RowsBelowImage(g) >= g.rows;
    case kTableBelowContinued: return RowsBelowImage(g) > 0;
    default: return false;
  }
}

int32_t RowsOnFirstPage(const PageGeometry& g) {
  if (!TableStartsBelowImage(g)) return 0;
  return g.style == kTableBelowWhenFits ? g.rows : std::min(g.rows, RowsBelowImage(g));
}

uint32_t PageCount(const PageGeometry& g) {
  if (g.rows <= 0) return 1;
  const int32_t left = g.rows - RowsOnFirstPage(g);
  return 1 + static_cast<uint32_t>(CeilDiv(left, RowsPerPage(g)));
}

int32_t FirstRowOfPage(const PageGeometry& g, uint32_t page) {
  if (page < 2) return 0;
  return RowsOnFirstPage(g) + RowsPerPage(g) * static_cast<int32_t>(page - 2);
}

bool FindTableRow(const std::vector<int32_t>& shapes_per_layer, int32_t row, int32_t* layer, int32_t* shape) {
  if (row < 1) return false;
  int32_t at = row - 1;   // rows after the titles
  for (size_t i = 0; i < shapes_per_layer.size(); ++i) {
    const int32_t here = 1 + std::max(0, shapes_per_layer[i]);
    if (at < here) {
      *layer = static_cast<int32_t>(i);
      *shape = at - 1;   // -1: the name row
      return true;
    }
    at -= here;
  }
  return false;
}

std::vector<TableRow> RowsOfPage(const std::vector<int32_t>& shapes_per_layer, int32_t first, int32_t count) {
  std::vector<TableRow> rows;
  if (count <= 0 || first < 0) return rows;
  int32_t layer = 0, shape = -1;
  if (first == 0) {
    rows.push_back({TableRow::kTitles, -1, -1});
  } else if (!FindTableRow(shapes_per_layer, first, &layer, &shape)) {
    return rows;
  }
  for (; layer < static_cast<int32_t>(shapes_per_layer.size()) && static_cast<int32_t>(rows.size()) < count; ++layer) {
    for (; shape < shapes_per_layer[static_cast<size_t>(layer)] && static_cast<int32_t>(rows.size()) < count; ++shape)
      rows.push_back(shape < 0 ? TableRow{TableRow::kLayerName, layer, -1} : TableRow{TableRow::kShape, layer, shape});
    shape = -1;
  }
  return rows;
}

}   // namespace zv::print
