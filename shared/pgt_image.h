// The parameter-group image: the bytes of a ".pgt" file and of the driver's "pgt" registry values. A
// 16-byte signature naming the record version, the model name (32 UTF-16 characters), the records and
// a CRC-32 of everything before it. Four record versions exist (400, 392, 384 and 376 bytes); older
// records are turned into 400-byte ones when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/parameter_group.h"

enum : int {
  kPgtOk = 0,
  kPgtNoMemory = -1,
  kPgtCannotOpen = -4,
  kPgtBadFormat = -5,
  kPgtOtherModel = -6,
};

constexpr size_t kPgtModelNameChars = 32;
constexpr size_t kPgtHeaderSize = 80;     // signature and model name
constexpr size_t kPgtMinImageSize = 84;   // header and checksum, no records
constexpr size_t kPgtMaxRecords = 4096;   // a bound on what a file may bring in
constexpr size_t kPgtMaxImageSize = kPgtMinImageSize + kPgtMaxRecords * sizeof(ParameterGroupEntry);

// The common CRC-32 (reflected 0xEDB88320, initial 0xFFFFFFFF, final complement). `crc` continues an
// earlier result.
uint32_t PgtCrc32(const void* data, size_t size, uint32_t crc = 0);

// Builds a current-version image of the groups for the model name (read as 32 characters, as they are).
// False when memory runs out.
bool BuildPgtImage(const char16_t modelName[kPgtModelNameChars], const ParameterGroupEntry* groups, size_t count,
                   std::vector<uint8_t>* image);

// Reads an image of any known version made for `modelName`. On success replaces `list` and answers
// kPgtOk; otherwise answers kPgtBadFormat or kPgtOtherModel and leaves `list` as it was. A record
// whose name does not end within its 128 characters makes the image bad.
int ParsePgtBuffer(const void* image, size_t size, const char16_t modelName[kPgtModelNameChars],
                   std::vector<ParameterGroupEntry>* list);
