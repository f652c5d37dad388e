// The bytes of a registry value as the program takes them: a value read back from the registry is
// outside data (another version, a tool or a person may have written it), so its type and size are
// checked and its text ends within its bytes whether or not it holds a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace regvalue {

// The value types as the registry numbers them.
enum : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

// The text of a string value: its UTF-16 units up to the first NUL or the end of its bytes (an odd
// last byte is no unit), at most max_units of them.
std::u16string Text(const uint8_t* bytes, size_t size, size_t max_units = SIZE_MAX);

// The number of a value that is a DWORD of exactly four bytes; nothing otherwise.
std::optional<uint32_t> Dword(uint32_t type, const uint8_t* bytes, size_t size);

}   // namespace regvalue
