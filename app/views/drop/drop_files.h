// The file list of a dropped CF_HDROP block (a DROPFILES header and NUL-separated names ended by an
// empty one), read within the block's size whatever its header says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dropfiles {

// Names longer than this are skipped: they do not fit the program's 260-character paths.
constexpr size_t kMaxPathChars = 259;

// The names in order. ANSI names (the header's wide flag clear) are turned into UTF-16 by `ansi`
// (the thread's code page on the Win32 side); without it each byte is taken as Latin-1. A damaged
// block (offset outside it, no end) gives the names that lie wholly inside it.
std::vector<std::u16string> parse(const uint8_t* block, size_t size,
                                  const std::function<std::u16string(const std::string&)>& ansi = nullptr);

// A block listing the names (wide), as a drag source or a test puts it on a data object.
std::vector<uint8_t> build(const std::vector<std::u16string>& names);

}   // namespace dropfiles
