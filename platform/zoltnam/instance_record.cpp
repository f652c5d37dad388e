/*
 * Converts between the raw bytes of an instance record and InstanceRecord. Both directions use the
 * same offsets, so a layout change belongs in the shared constants. Parsing goes through two
 * readers that check each index against the given size, while writing clears the whole block first
 * and then fills in what the record holds.
 */
#include "platform/zoltnam/instance_record.h"

#include <algorithm>
#include <cstring>

namespace zoltnam {

namespace {

int32_t Int32At(const uint8_t* bytes, size_t size, size_t at) {
  uint8_t raw[4] = {};
  for (size_t i = 0; i < 4; ++i)
    if (at + i < size) raw[i] = bytes[at + i];
  int32_t v;
  std::memcpy(&v, raw, 4);
  return v;
}

std::u16string TextAt(const uint8_t* bytes, size_t size, size_t at) {
  std::u16string text;
  for (size_t i = 0; i < kInstanceTextUnits && at + 2 * i + 1 < size; ++i) {
    const auto c = static_cast<char16_t>(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

void PutText(uint8_t* bytes, size_t at, const std::u16string& text) {
  // One unit short of the field, so the zero left by WriteInstance's memset ends even a 64-unit
  // text, which is stored as its first 63.
  const size_t n = std::min(text.size(), kInstanceTextUnits - 1);
  for (size_t i = 0; i < n; ++i) {
    bytes[at + 2 * i] = static_cast<uint8_t>(text[i]);
    bytes[at + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}

}   // namespace

InstanceRecord ParseInstance(const uint8_t* bytes, size_t size) {
  InstanceRecord record;
  if (bytes == nullptr) return record;
  record.name = TextAt(bytes, size, 0);
  record.serial = TextAt(bytes, size, kInstanceSerialOffset);
  record.flags = static_cast<uint32_t>(Int32At(bytes, size, kInstanceFlagsOffset));
  for (unsigned i = 0; i < kInstanceParamCount; ++i) {
    const size_t at = kInstanceParamsOffset + 16 * i;
    InstanceParam p;
    p.unavailable = Int32At(bytes, size, at) != 0 ? 1 : 0;
    p.min = Int32At(bytes, size, at + 4);
    p.max = Int32At(bytes, size, at + 8);
    p.def = Int32At(bytes, size, at + 12);
    // Must come before std::clamp, whose behaviour is undefined when min exceeds max. A range of
    // 500 to 100 is dropped whole, leaving the default entry of unavailable and zeros.
    if (p.min > p.max) p.unavailable = 1;
    if (p.unavailable)
      p = InstanceParam{};
    else
      p.def = std::clamp(p.def, p.min, p.max);
    record.params[i] = p;
  }
  return record;
}

void WriteInstance(const InstanceRecord& record, uint8_t* bytes) {
  std::memset(bytes, 0, kInstanceSize);
  PutText(bytes, 0, record.name);
  PutText(bytes, kInstanceSerialOffset, record.serial);
  std::memcpy(bytes + kInstanceFlagsOffset, &record.flags, 4);
  for (unsigned i = 0; i < kInstanceParamCount; ++i) {
    const InstanceParam& p = record.params[i];
    const int32_t entry[4] = {p.unavailable, p.min, p.max, p.def};
    std::memcpy(bytes + kInstanceParamsOffset + 16 * i, entry, sizeof entry);
  }
}

}   // namespace zoltnam
