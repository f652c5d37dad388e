/*
 * Decodes the raw bytes of a registry value into text or a number.
 */
#include "platform/afx/state/registry_value.h"

#include <cstring>

namespace regvalue {

std::u16string Text(const uint8_t* bytes, size_t size, size_t max_units) {
  std::u16string text;
  if (bytes == nullptr) return text;
  // Both bytes of a unit must lie inside size: with size 3 the unit at 0 is read and the byte at 2
  // is left.
  for (size_t at = 0; at + 1 < size && text.size() < max_units; at += 2) {
    const auto c = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::optional<uint32_t> Dword(uint32_t type, const uint8_t* bytes, size_t size) {
  if (type != kDword || bytes == nullptr || size != 4) return std::nullopt;
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

}   // namespace regvalue
