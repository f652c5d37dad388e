// The camera's stored data block: read once from the device's non-volatile memory, it carries the
// serial text and the factory's defect-pixel table (bzip2-packed). Every length in it is outside input
// and is bounded by the bytes actually read.
//
// Block: u32 L (data length, at least 9), format byte '2', u32 U (unpacked table size), L - 9 packed
// bytes, then the 32-byte serial text at L. Table: '2', u16 version 2, then two lists, each a u32 count
// (0 .. 2047) and runs (x high, y high, u16 n, n low y bytes, n low x bytes; coordinate = high x 255 +
// low).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr size_t kStoredBlockMax = 8192;
constexpr uint32_t kDefectTableMax = 0x20000;
constexpr uint32_t kDefectListMax = 2047;

struct DefectPixel {
  int32_t x, y, usable;
};

struct StoredData {
  bool serialKnown = false;
  char serial[32] = {};
  bool defectsValid = false;
  std::vector<DefectPixel> lists[2];   // resolution index 0 and 1, sorted by (y, x)
  // The block to write back (the data bytes and a new serial text) when the stored serial was not valid
  // and the defect table was; empty otherwise.
  std::vector<uint8_t> writeBack;
};

// Two capital letters, a date and time "%2u%02u%02u%02u%02u%02u" (year 11 .. 38), 17 characters of
// 0-9 and A-F, a zero.
bool ValidSerialText(const char text[32]);

// "ZM" + "%y%m%d%H%M%S" of the local time + the new UUID's first, second and third fields and the low
// four bits of the first byte of its last field, as "%08X%04X%04X%1X".
std::string MakeSerialText(int year, int month, int day, int hour, int minute, int second, uint32_t uuidData1,
                           uint16_t uuidData2, uint16_t uuidData3, uint8_t uuidData4First);

// Unpacks and reads a defect table; false (and both lists empty) on any fault.
bool ParseDefectTable(const uint8_t* table, size_t size, std::vector<DefectPixel> lists[2]);
bool UnpackDefectTable(const uint8_t* packed, size_t packedSize, uint32_t unpackedSize,
                       std::vector<DefectPixel> lists[2]);

// Reads a block of `size` bytes as read from the device. `makeSerial` makes a new serial text when the
// stored one fails validation.
StoredData ParseStoredBlock(const uint8_t* block, size_t size, const std::function<std::string()>& makeSerial);

// Marks each entry usable unless it lies within 2 pixels of the border of a width x height sensor;
// coordinates outside 0 .. size - 2 become 0.
void ValidateDefectPixelList(std::vector<DefectPixel>* list, int width, int height);
