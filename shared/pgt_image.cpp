/*
 * Builds and reads the byte image of a list of parameter groups. Building lays down the current
 * signature, the model name and the records, then appends a checksum over all of them. Parsing
 * takes the record size from the signature, checks model, length, checksum and record names in
 * that order, and only then widens the records into a fresh list that is swapped into the
 * caller's.
 */
#include "shared/pgt_image.h"

#include <array>
#include <cstring>
#include <new>

namespace {

struct PgtVersion {
  uint8_t signature[16];
  // The distance in bytes from one record to the next in an image with this signature.
  size_t recordSize;
};

// Signatures in GUID byte order; the first is the current version.
constexpr PgtVersion kVersions[] = {
    {{0x31, 0xff, 0xa4, 0xda, 0x3f, 0xf6, 0xd8, 0x4b, 0x80, 0x3f, 0x0a, 0xdd, 0xb3, 0x09, 0x14, 0x16}, 400},
    {{0x26, 0x26, 0xea, 0xf3, 0xa5, 0x2c, 0x00, 0x41, 0x88, 0xb4, 0x05, 0x33, 0x9a, 0xca, 0x7d, 0x57}, 392},
    {{0x6a, 0xfc, 0x10, 0xb5, 0x35, 0xd2, 0xe2, 0x45, 0x85, 0xe4, 0xe5, 0xe5, 0xeb, 0x39, 0x7f, 0x15}, 384},
    {{0x5e, 0x00, 0xdf, 0x46, 0x10, 0x5a, 0x6d, 0x49, 0xa8, 0xdb, 0x3d, 0x6e, 0xdc, 0x00, 0x74, 0x2d}, 376},
};
static_assert(sizeof(ParameterGroupEntry) == 400);

// Each entry is the effect of one byte value after eight shift steps. For 128, seven plain shifts
// leave 1 and the eighth gives the polynomial itself, 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Zero-terminated comparison of two names of at most 32 characters; the file's name is read
// character by character from its bytes.
bool SameModelName(const uint8_t* fileName, const char16_t* expected) {
  // Characters after a common zero are not compared, and a name that fills all 32 needs no
  // terminator to match.
  for (size_t i = 0; i < kPgtModelNameChars; ++i) {
    const char16_t c = static_cast<char16_t>(fileName[2 * i] | fileName[2 * i + 1] << 8);
    if (c != expected[i]) return false;
    if (c == 0) return true;
  }
  return true;
}

}   // namespace

uint32_t PgtCrc32(const void* data, size_t size, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Complementing on entry undoes the closing complement of an earlier result, so a block can be
  // summed in pieces; the default 0 becomes the 0xFFFFFFFF start.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool BuildPgtImage(const char16_t modelName[kPgtModelNameChars], const ParameterGroupEntry* groups, size_t count,
                   std::vector<uint8_t>* image) {
  const size_t body = kPgtHeaderSize + count * sizeof(ParameterGroupEntry);
  try {
    // The 4 extra bytes are for the checksum: two groups give a body of 880 bytes and an image of
    // 884.
    image->assign(body + 4, 0);
  } catch (const std::bad_alloc&) {
    image->clear();
    return false;
  }
  uint8_t* p = image->data();
  std::memcpy(p, kVersions[0].signature, 16);
  for (size_t i = 0; i < kPgtModelNameChars; ++i) {
    p[16 + 2 * i] = static_cast<uint8_t>(modelName[i]);
    p[17 + 2 * i] = static_cast<uint8_t>(modelName[i] >> 8);
  }
  if (count) std::memcpy(p + kPgtHeaderSize, groups, count * sizeof(ParameterGroupEntry));
  const uint32_t crc = PgtCrc32(p, body);
  // Low byte first, the order ReadLe32 expects when the image is parsed.
  for (int k = 0; k < 4; ++k) p[body + k] = static_cast<uint8_t>(crc >> (8 * k));
  return true;
}

int ParsePgtBuffer(const void* data, size_t size, const char16_t modelName[kPgtModelNameChars],
                   std::vector<ParameterGroupEntry>* list) {
  const auto* image = static_cast<const uint8_t*>(data);
  // The lower bound makes the signature, name and checksum readable and keeps the subtraction of
  // kPgtMinImageSize below from wrapping.
  if (!image || size < kPgtMinImageSize || size > kPgtMaxImageSize) return kPgtBadFormat;
  const PgtVersion* version = nullptr;
  for (const PgtVersion& v : kVersions)
    if (std::memcmp(image, v.signature, 16) == 0) version = &v;
  if (!version) return kPgtBadFormat;
  if (!SameModelName(image + 16, modelName)) return kPgtOtherModel;
  const size_t s = version->recordSize;
  // An 884-byte image leaves 800 bytes of records: two of 400, whereas a 392-byte signature leaves
  // a remainder of 16 and is refused.
  if ((size - kPgtMinImageSize) % s != 0) return kPgtBadFormat;
  if (PgtCrc32(image, size - 4) != ReadLe32(image + size - 4)) return kPgtBadFormat;

  const size_t n = (size - kPgtMinImageSize) / s;
  // every record's name must end within its 128 characters
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* name = image + kPgtHeaderSize + i * s;
    bool ended = false;
    // The scan covers 256 bytes, which even the shortest record, 376 bytes, contains.
    for (size_t k = 0; k < 128 && !ended; ++k) ended = name[2 * k] == 0 && name[2 * k + 1] == 0;
    if (!ended) return kPgtBadFormat;
  }
  std::vector<ParameterGroupEntry> records;
  try {
    records.assign(n, ParameterGroupEntry{});
  } catch (const std::bad_alloc&) {
    return kPgtBadFormat;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* src = image + kPgtHeaderSize + i * s;
    auto* dst = reinterpret_cast<uint8_t*>(&records[i]);
    if (s == sizeof(ParameterGroupEntry)) {
      std::memcpy(dst, src, s);
    } else {
      // Name and settings block up to the anti-flicker word; speed, reserved byte and anti-flicker
      // again when the old record holds them.
      std::memcpy(dst, src, 368);
      // A 376-byte record ends just before these three bytes. Whatever is not copied from an older
      // record, such as modeBits, fan and tecTarget, keeps the zeros the list was filled with.
      if (s >= 384) std::memcpy(dst + 376, src + 376, 3);
    }
  }
  list->swap(records);
  return kPgtOk;
}
