/*
 * Reads and writes the dye list as tab-separated text and orders dyes by name. ParseDyeFile goes
 * line by line, pulls five integers with ReadInt and takes the rest as the name; WriteDyeFile
 * produces the same layout and closes with the line of -1 values at which reading stops. Name
 * comparisons fold ASCII letters only, so other bytes compare unchanged and no locale plays a
 * part.
 */
#include "app/adjust/core/dye_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One decimal integer after optional white space; false when none stands at pos or it overflows.
bool ReadInt(const std::string& line, size_t* pos, int* out) {
  size_t p = *pos;
  while (p < line.size() && Space(line[p])) ++p;
  bool negative = false;
  if (p < line.size() && (line[p] == '-' || line[p] == '+')) negative = line[p++] == '-';
  const size_t digits = p;
  long long v = 0;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
    v = v * 10 + (line[p++] - '0');
    // Tested after each digit, so v stays far below the limit of long long. 2147483647 passes and
    // 2147483648 fails, with either sign; on failure pos and out keep their old values.
    if (v > 0x7FFFFFFF) return false;
  }
  if (p == digits) return false;
  *out = static_cast<int>(negative ? -v : v);
  *pos = p;
  return true;
}

}   // namespace

DyeFile ParseDyeFile(const std::string& text, bool check_wavelengths) {
  DyeFile file;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Without a last line feed this becomes text.size() + 1, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      file.header = line.substr(0, kDyeHeaderMax);
      first = false;
      continue;
    }
    // The number reading passes over white space, empty lines included.
    if (std::all_of(line.begin(), line.end(), Space)) continue;
    int v[5];
    size_t pos = 0;
    int got = 0;
    while (got < 5 && ReadInt(line, &pos, &v[got])) ++got;
    if (got < 5) break;
    if (std::find(v, v + 5, -1) != v + 5) break;   // the end line
    if (check_wavelengths && (v[0] < kDyeWaveMin || v[0] > kDyeWaveMax || v[1] < kDyeWaveMin || v[1] > kDyeWaveMax))
      break;
    while (pos < line.size() && Space(line[pos])) ++pos;
    // pos is at most line.size(), where substr gives an empty string instead of throwing; the next
    // test then ends the reading.
    std::string name = line.substr(pos, kDyeNameMax);
    if (name.empty()) break;
    DyeRecord r;
    r.emission = v[0];
    r.extraction = v[1];
    // Red goes into the lowest byte: 255, 128, 0 becomes 0x000080FF.
    r.colour = static_cast<uint32_t>(v[2] & 0xFF) | static_cast<uint32_t>(v[3] & 0xFF) << 8 |
               static_cast<uint32_t>(v[4] & 0xFF) << 16;
    r.name = std::move(name);
    file.dyes.push_back(std::move(r));
  }
  return file;
}

std::string WriteDyeFile(const std::string& header, const std::vector<DyeRecord>& dyes) {
  std::string out = header.substr(0, kDyeHeaderMax);
  out += '\n';
  // Two integers of up to 11 characters, three of up to 3, five tabs and the terminator take 37
  // characters.
  char numbers[80];
  for (const DyeRecord& d : dyes) {
    std::snprintf(numbers, sizeof numbers, "%d\t%d\t%d\t%d\t%d\t", d.emission, d.extraction,
                  static_cast<int>(d.colour & 0xFF), static_cast<int>((d.colour >> 8) & 0xFF),
                  static_cast<int>((d.colour >> 16) & 0xFF));
    out += numbers;
    out += d.name.substr(0, kDyeNameMax);
    out += '\n';
  }
  out += "-1\t-1\t-1\t-1\t-1";
  return out;
}

bool DyeNameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}
bool DyeNamesEqual(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}
// Takes the list by value, so the caller's order is left as it was.
std::vector<DyeRecord> SortedDyes(std::vector<DyeRecord> dyes) {
  std::stable_sort(dyes.begin(), dyes.end(),
                   [](const DyeRecord& a, const DyeRecord& b) { return DyeNameLess(a.name, b.name); });
  return dyes;
}
