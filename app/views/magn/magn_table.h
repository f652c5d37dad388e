// The table of calibrated magnifications: 1024 named entries of pixels per metre and the current
// index, and the bytes of the ".magn" file that keeps them (one layout written, three read).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv::magn {

constexpr int kMagnEntries = 1024;
constexpr int kMagnNameUnits = 32;   // UTF-16 code units, the last one always NUL

// One entry, 72 bytes as stored: a NUL-terminated UTF-16 name (empty = free) and the pixels per metre
// at the calibration resolution.
struct MagnEntry {
  char16_t name[kMagnNameUnits];
  double pixelsPerMetre;
};
static_assert(sizeof(MagnEntry) == 72, "MagnEntry is written to files byte for byte");

// The file sizes by layout: current (double values), older (int32 values), oldest (20 narrow names).
constexpr size_t kMagnFileSize = 73748;
constexpr size_t kMagnFileSizeInt = 69652;
constexpr size_t kMagnFileSizeNarrow = 740;

// Turns a 32-byte narrow name in the thread's ANSI code page into UTF-16 (the Win32 side passes
// MultiByteToWideChar; the default takes each byte as Latin-1).
using NarrowToUtf16 = std::function<std::u16string(const char* text, size_t length)>;

struct MagnTable {
  std::array<MagnEntry, kMagnEntries> entries{};
  int32_t current = -1;

  MagnTable() { Clear(); }
  // Every entry zeroed, no current entry.
  void Clear();
  // The number of leading entries with a name.
  int Count() const;
  // The entry at the current index when that lies in 0..1023 and has a name; else null.
  const MagnEntry* Current() const;
  // 0 without a current entry; else its value times b divided by a when both are non-zero.
  double PixelSize(int32_t a, int32_t b) const;
  // A filled entry carries this name, compared without regard to case.
  bool HasName(const std::u16string& name) const;
  bool HasRoom() const { return Count() < kMagnEntries; }
  // Fills the first free entry (the name cut to 31 units); false when the table is full. The current
  // index stays.
  bool Add(double pixels_per_metre, const std::u16string& name);
  // index when it lies in 0..1023 and names an entry, else -1.
  void SetCurrent(int32_t index);
  // An index below 0 becomes -1 and one at or beyond the entries the last entry; left as it is when
  // the table is empty.
  void ClampCurrent();
};

std::u16string EntryName(const MagnEntry& entry);
void SetEntryName(MagnEntry& entry, const std::u16string& name);

// The current layout: the 1024 entries, the index and the MD5 of both (73,748 bytes).
std::vector<uint8_t> WriteMagnBytes(const MagnTable& table, int32_t index);

// Reads any of the three layouts. On success the table holds the file's entries (everything behind
// them empty, each name terminated) and the index as stored, clamped to the entries; on failure
// (unknown length, digest that does not match) the table is empty and the index -1.
bool ReadMagnBytes(const uint8_t* bytes, size_t size, MagnTable& table, const NarrowToUtf16& narrow = {});

}   // namespace zv::magn
