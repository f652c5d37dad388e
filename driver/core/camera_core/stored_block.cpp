/*
 * Reads the device's stored block into a serial text and two defect-pixel lists. The block parser
 * checks the length field, takes the serial that follows the data, then unpacks the table with
 * bzip2 and hands it to the table parser. Serial and table succeed or fail separately, so one can
 * be used without the other. Border checks on the pixels are a separate step, because they need
 * the sensor's size.
 */
#include "driver/core/camera_core/stored_block.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool Digits(const char* p, int count, int* value) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  *value = v;
  return true;
}

// Appends one list and advances `pos` past it. The list must be empty on entry, since its size is
// compared with the stored count, and `pos` must not exceed `size`, or the unsigned subtractions
// would wrap.
bool ReadList(const uint8_t* table, size_t size, size_t* pos, std::vector<DefectPixel>* list) {
  if (size - *pos < 4) return false;
  const uint32_t count = Le32(table + *pos);
  *pos += 4;
  if (count > kDefectListMax) return false;
  list->reserve(count);
  while (list->size() < count) {
    if (size - *pos < 4) return false;
    const int xHigh = table[*pos], yHigh = table[*pos + 1];
    const uint32_t n = table[*pos + 2] | table[*pos + 3] << 8;
    *pos += 4;
    // A run may neither overshoot the declared count nor reach past the table. A run with n = 0
    // adds nothing but still uses 4 bytes, so the loop ends.
    if (n > count - list->size() || size - *pos < 2 * static_cast<size_t>(n)) return false;
    const uint8_t* lowY = table + *pos;
    const uint8_t* lowX = lowY + n;
    // The pixels of a run share their high bytes: x high 1 with low byte 10 gives 1 x 255 + 10 =
    // 265.
    for (uint32_t i = 0; i < n; ++i) list->push_back({xHigh * 255 + lowX[i], yHigh * 255 + lowY[i], 0});
    *pos += 2 * static_cast<size_t>(n);
  }
  return true;
}

}   // namespace

bool ValidSerialText(const char text[32]) {
  if (text[0] < 'A' || text[0] > 'Z' || text[1] < 'A' || text[1] > 'Z') return false;
  int year, month, day, hour, minute, second;
  if (!Digits(text + 2, 2, &year) || !Digits(text + 4, 2, &month) || !Digits(text + 6, 2, &day) ||
      !Digits(text + 8, 2, &hour) || !Digits(text + 10, 2, &minute) || !Digits(text + 12, 2, &second))
    return false;
  if (year < 11 || year > 38 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59)
    return false;
  for (int i = 14; i < 31; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return text[31] == 0;
}

std::string MakeSerialText(int year, int month, int day, int hour, int minute, int second, uint32_t d1, uint16_t d2,
                           uint16_t d3, uint8_t d4) {
  char text[64];
  // The text is 2 + 12 + 8 + 4 + 4 + 1 = 31 characters, which with the terminator fills the
  // 32-byte serial field exactly. The hex digits must be capitals to pass ValidSerialText.
  std::snprintf(text, sizeof text, "ZM%02d%02d%02d%02d%02d%02d%08X%04X%04X%1X", year % 100, month % 100, day % 100,
                hour % 100, minute % 100, second % 100, d1, d2, d3, d4 & 0xF);
  return text;
}

bool ParseDefectTable(const uint8_t* table, size_t size, std::vector<DefectPixel> lists[2]) {
  lists[0].clear();
  lists[1].clear();
  bool ok = size >= 3 && table[0] == '2' && (table[1] | table[2] << 8) == 2;
  size_t pos = 3;
  // The short-circuit matters: a table under 3 bytes must not reach ReadList with pos = 3.
  ok = ok && ReadList(table, size, &pos, &lists[0]) && ReadList(table, size, &pos, &lists[1]);
  if (!ok) {
    lists[0].clear();
    lists[1].clear();
    return false;
  }
  for (int k = 0; k < 2; ++k)
    std::sort(lists[k].begin(), lists[k].end(),
              [](const DefectPixel& a, const DefectPixel& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return true;
}

bool UnpackDefectTable(const uint8_t* packed, size_t packedSize, uint32_t unpackedSize,
                       std::vector<DefectPixel> lists[2]) {
  lists[0].clear();
  lists[1].clear();
  // The unpacked size comes from the block itself, so it is bounded before it decides an
  // allocation.
  if (unpackedSize == 0 || unpackedSize > kDefectTableMax || packedSize == 0 || packedSize > kStoredBlockMax)
    return false;
  std::vector<uint8_t> table(unpackedSize);
  unsigned int produced = unpackedSize;
  const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(table.data()), &produced,
                                            const_cast<char*>(reinterpret_cast<const char*>(packed)),
                                            static_cast<unsigned int>(packedSize), 0, 0);
  // bzip2 replaces `produced` with the actual output length; a shorter table than declared is
  // refused.
  if (rc != BZ_OK || produced != unpackedSize) return false;
  return ParseDefectTable(table.data(), table.size(), lists);
}

StoredData ParseStoredBlock(const uint8_t* block, size_t size, const std::function<std::string()>& makeSerial) {
  StoredData out;
  size = std::min(size, kStoredBlockMax);
  if (!block || size < 9) return out;
  const uint32_t length = Le32(block);
  if (length < 9 || length > size || block[4] != '2') return out;

  bool newSerial = false;
  // With L = 100 the serial occupies bytes 100 to 131, so at least 132 bytes must have been read.
  // Otherwise the serial stays unknown and the table is still tried.
  if (static_cast<size_t>(length) + 32 <= size) {
    out.serialKnown = true;
    std::memcpy(out.serial, block + length, 32);
    if (!ValidSerialText(out.serial)) {
      const std::string made = makeSerial ? makeSerial() : std::string();
      std::memset(out.serial, 0, sizeof out.serial);
      // Copying at most 31 bytes over the zeroed field keeps the terminator.
      std::memcpy(out.serial, made.data(), std::min<size_t>(made.size(), 31));
      newSerial = true;
    }
  }
  out.defectsValid = UnpackDefectTable(block + 9, length - 9, Le32(block + 5), out.lists);
  if (newSerial && out.defectsValid) {
    out.writeBack.assign(block, block + length);
    out.writeBack.insert(out.writeBack.end(), out.serial, out.serial + 32);
  }
  return out;
}

void ValidateDefectPixelList(std::vector<DefectPixel>* list, int width, int height) {
  for (DefectPixel& d : *list) {
    d.usable = 1;
    if (d.x < 0 || d.x > width - 2) d.x = 0;
    if (d.y < 0 || d.y > height - 2) d.y = 0;
    // For width 100, x from 2 to 97 is usable. An x of 99 was just reset to 0 and so fails here
    // too. Entries are marked, not removed, and a reset coordinate can break the sorted order.
    if (d.x < 2 || d.x >= width - 2 || d.y < 2 || d.y >= height - 2) d.usable = 0;
  }
}
