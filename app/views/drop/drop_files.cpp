/*
 * Reads and writes the DROPFILES block that carries a list of dropped file names. parse checks the
 * header's offset against the block size, then collects NUL-ended names until an empty one or the
 * end of the bytes. build writes the wide form of the same layout, so its output can be fed
 * straight back to parse.
 */
#include "app/views/drop/drop_files.h"

#include <cstring>

namespace dropfiles {
namespace {

// DROPFILES: pFiles (offset of the list), pt, fNC, fWide.
constexpr size_t kHeaderSize = 20;

}   // namespace

std::vector<std::u16string> parse(const uint8_t* block, size_t size,
                                  const std::function<std::u16string(const std::string&)>& ansi) {
  std::vector<std::u16string> names;
  if (block == nullptr || size < kHeaderSize) return names;
  uint32_t offset = 0, wide = 0;
  std::memcpy(&offset, block, 4);
  std::memcpy(&wide, block + 16, 4);
  // With the offset below size, the position starts inside the block and the bounds tests in both
  // loops hold from the first read.
  if (offset < kHeaderSize || offset >= size) return names;
  size_t pos = offset;
  if (wide != 0) {
    for (;;) {
      std::u16string name;
      bool ended = false;
      while (pos + 2 <= size) {
        char16_t c;
        // Copied rather than read through a pointer, since the offset may be odd and leave the
        // characters unaligned.
        std::memcpy(&c, block + pos, 2);
        pos += 2;
        if (c == 0) {
          ended = true;
          break;
        }
        name.push_back(c);
      }
      // A name cut off by the end of the block is dropped, not returned in part.
      if (!ended || name.empty()) break;
      if (name.size() <= kMaxPathChars) names.push_back(name);
    }
  } else {
    for (;;) {
      std::string name;
      bool ended = false;
      while (pos < size) {
        const char c = static_cast<char>(block[pos++]);
        if (c == 0) {
          ended = true;
          break;
        }
        name.push_back(c);
      }
      if (!ended || name.empty()) break;
      std::u16string converted;
      if (ansi) {
        converted = ansi(name);
      } else {
        for (char c : name) converted.push_back(static_cast<unsigned char>(c));
      }
      // The length limit applies to the converted text. A name that converts to nothing is skipped
      // without ending the list.
      if (!converted.empty() && converted.size() <= kMaxPathChars) names.push_back(converted);
    }
  }
  return names;
}

std::vector<uint8_t> build(const std::vector<std::u16string>& names) {
  std::vector<uint8_t> block(kHeaderSize, 0);
  const uint32_t offset = kHeaderSize, wide = 1;
  std::memcpy(block.data(), &offset, 4);
  std::memcpy(block.data() + 16, &wide, 4);
  auto put = [&](char16_t c) {
    block.push_back(static_cast<uint8_t>(c & 0xFF));
    block.push_back(static_cast<uint8_t>(c >> 8));
  };
  for (const std::u16string& name : names) {
    for (char16_t c : name) put(c);
    put(0);
  }
  // The empty name that ends the list.
  put(0);
  return block;
}

}   // namespace dropfiles
