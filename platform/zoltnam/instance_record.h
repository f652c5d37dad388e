// The instance record of a network camera, as the network-camera library fills it for its client
// (Zoltnam_get_Inst, Zoltnam_get_Inst_BySn): 1,032 bytes holding the camera's wide name (64 units),
// its wide serial at byte 128 (64 units), its capability flags at byte 516 and, from byte 520, 32
// parameter entries of four 32-bit numbers (unavailable, minimum, maximum, default). The client reads
// it only through ParseInstance, which takes what a library hands over whatever its bytes say.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zoltnam {

constexpr size_t kInstanceSize = 1032;
constexpr size_t kInstanceTextUnits = 64;
constexpr size_t kInstanceSerialOffset = 128;
constexpr size_t kInstanceFlagsOffset = 516;
constexpr size_t kInstanceParamsOffset = 520;
constexpr unsigned kInstanceParamCount = 32;

struct InstanceParam {
  int32_t unavailable = 1, min = 0, max = 0, def = 0;
};

struct InstanceRecord {
  std::u16string name, serial;
  uint32_t flags = 0;
  std::array<InstanceParam, kInstanceParamCount> params{};
};

// The record of size bytes (bytes beyond size read as zero). Texts end at their first NUL or at their
// field's end. A parameter is available only when its entry says so and its range is not inverted;
// then its default lies within the range (clamped when the entry's does not).
InstanceRecord ParseInstance(const uint8_t* bytes, size_t size);

// The record's kInstanceSize bytes; texts longer than their field are cut to 63 units.
void WriteInstance(const InstanceRecord& record, uint8_t* bytes);

}   // namespace zoltnam
