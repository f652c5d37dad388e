// UTF-16 text helpers for fixed-size stored texts and number formatting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::layers {

// The text of a fixed array up to its first zero unit (at most n units).
std::u16string_view UnitsView(const char16_t* s, size_t n);
// Copies at most n - 1 units and zero-fills the rest, so the array is always terminated.
void CopyUnits(char16_t* dst, size_t n, std::u16string_view src);
std::u16string Trim(std::u16string_view s);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
// The whole text is one floating-point number (leading and trailing blanks already trimmed).
bool ParseWholeDouble(std::u16string_view s, double& out);
std::u16string Ascii(std::string_view s);
// 8-bit text of the old stored forms, written in the ANSI code page: Windows-1252 (0x80 .. 0x9F as
// that code page has them; its five unassigned bytes stay the control codes they are in Latin-1).
std::u16string FromAnsi(const char* s, size_t n);
// printf of numbers into UTF-16 (the formats hold only ASCII).
std::u16string Format(const char* fmt, double a);
std::u16string Format(const char* fmt, double a, double b);
std::u16string Format(const char* fmt, int a, int b);

}   // namespace zv::layers
