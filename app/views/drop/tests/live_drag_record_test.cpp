#include "app/views/drop/live_drag_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LiveDragRecord, RoundTripsAndRefusesBlocksOfAnotherShape) {
  const dropfiles::LiveDragRecord sent{0x00000001'0002ABCDull, 1};
  const auto bytes = dropfiles::BuildLiveDragRecord(sent);
  const auto read = dropfiles::ParseLiveDragRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->frame, sent.frame);
  EXPECT_EQ(read->still, 1);
  // A longer block keeps its record; a shorter one, or none, has none.
  std::vector<uint8_t> longer(bytes.begin(), bytes.end());
  longer.resize(40, 0xEE);
  EXPECT_TRUE(dropfiles::ParseLiveDragRecord(longer.data(), longer.size()).has_value());
  EXPECT_FALSE(dropfiles::ParseLiveDragRecord(bytes.data(), 11).has_value());
  EXPECT_FALSE(dropfiles::ParseLiveDragRecord(nullptr, 12).has_value());
  // A shape block shares the clipboard format: its text is no window handle and no still flag.
  const std::string shape = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";
  EXPECT_FALSE(dropfiles::ParseLiveDragRecord(reinterpret_cast<const uint8_t*>(shape.data()), shape.size() + 1));
  const auto no_window = dropfiles::BuildLiveDragRecord({0, 0});
  EXPECT_FALSE(dropfiles::ParseLiveDragRecord(no_window.data(), no_window.size()).has_value());
}

}   // namespace
