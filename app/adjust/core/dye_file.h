// The dye file: a free header line, then one line per dye "emission\textraction\tR\tG\tB\tname\n",
// then the end line "-1\t-1\t-1\t-1\t-1" without a line feed. Text in the ANSI code page; names are
// kept as the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kDyeNameMax = 200;     // characters of a name
constexpr size_t kDyeHeaderMax = 499;   // characters of the header line kept
constexpr int kDyeWaveMin = 300, kDyeWaveMax = 800;

struct DyeRecord {
  int extraction = 546;
  int emission = 647;
  uint32_t colour = 0x0000FF;   // 0x00BBGGRR
  std::string name;
};

struct DyeFile {
  std::string header;
  std::vector<DyeRecord> dyes;   // in file order
};

// Reads the whole text. Lines end with LF or CR LF; lines of white space only are passed over. A dye
// line holds five integers and a name (the rest of the line after the white space that follows the
// numbers, kept up to kDyeNameMax characters, so that any name the editor accepts reads back whole);
// the colour takes the low byte of each of its three numbers. Reading ends at the end line (-1 among
// the five numbers), at a line that does not start with five integers or has no name, with
// check_wavelengths at a line whose wavelengths lie outside 300..800, and at the end of the text: the
// dyes before that line stay, those after it are not read.
DyeFile ParseDyeFile(const std::string& text, bool check_wavelengths);

// The file's text: the header line, the dyes in the given order, the end line.
std::string WriteDyeFile(const std::string& header, const std::vector<DyeRecord>& dyes);

// Alphabetical order of names, letter case ignored (the order of the editor's sorted list).
bool DyeNameLess(const std::string& a, const std::string& b);
bool DyeNamesEqual(const std::string& a, const std::string& b);
// The dyes in alphabetical order (stable for equal names).
std::vector<DyeRecord> SortedDyes(std::vector<DyeRecord> dyes);
