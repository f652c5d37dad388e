/*
 * Checks the file list reader against blocks made by build, blocks damaged on purpose and a
 * hand-made ANSI block. None of it needs a window or OLE.
 */
#include "app/views/drop/drop_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DropFiles, WideListsRoundTripAndLongNamesAreSkipped) {
  // The two lengths sit on either side of kMaxPathChars: 3 + 257 = 260 is skipped, 3 + 256 = 259
  // is kept. The name after them shows that reading goes on past a skipped one.
  const std::u16string long_name = u"C:\\" + std::u16string(257, u'x');   // 260 characters
  const std::u16string just_fits = u"C:\\" + std::u16string(256, u'y');   // 259
  const std::vector<std::u16string> names = {u"C:\\a.bmp", long_name, just_fits, u"Z:\\tmp\\M\u00fcnze.TFT"};
  const auto block = dropfiles::build(names);
  const auto read = dropfiles::parse(block.data(), block.size());
  EXPECT_EQ(read, (std::vector<std::u16string>{u"C:\\a.bmp", just_fits, u"Z:\\tmp\\M\u00fcnze.TFT"}));
}

TEST(DropFiles, DamagedBlocksGiveOnlyWhatLiesInside) {
  // Each name takes 22 bytes with its NUL, so the block has 20 + 22 + 22 + 2 = 66 bytes. Cutting 8
  // leaves 8 of the second name's 10 characters and no NUL.
  auto block = dropfiles::build({u"C:\\one.jpg", u"C:\\two.jpg"});
  // Cut inside the second name: only the first, which ended, is read.
  EXPECT_EQ(dropfiles::parse(block.data(), block.size() - 8), std::vector<std::u16string>{u"C:\\one.jpg"});
  uint32_t offset = 0xFFFFFFF0u;
  std::memcpy(block.data(), &offset, 4);
  EXPECT_TRUE(dropfiles::parse(block.data(), block.size()).empty());
  offset = 4;   // inside the header
  std::memcpy(block.data(), &offset, 4);
  EXPECT_TRUE(dropfiles::parse(block.data(), block.size()).empty());
  EXPECT_TRUE(dropfiles::parse(block.data(), 10).empty());
  EXPECT_TRUE(dropfiles::parse(nullptr, 100).empty());
}

TEST(DropFiles, AnsiListsGoThroughTheConversion) {
  std::vector<uint8_t> block(20, 0);
  block[0] = 20;   // offset; wide flag 0
  for (const char* name : {"C:\\a.tft", "C:\\b.ser"}) {
    block.insert(block.end(), name, name + std::strlen(name));
    block.push_back(0);
  }
  block.push_back(0);
  int calls = 0;
  auto ansi = [&](const std::string& s) {
    ++calls;
    return std::u16string(s.begin(), s.end());
  };
  EXPECT_EQ(dropfiles::parse(block.data(), block.size(), ansi),
            (std::vector<std::u16string>{u"C:\\a.tft", u"C:\\b.ser"}));
  // One call for each name; the empty name that ends the list is not converted.
  EXPECT_EQ(calls, 2);
}

}   // namespace
