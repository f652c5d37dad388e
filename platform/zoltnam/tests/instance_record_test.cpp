/*
 * Checks the instance record from both sides: a record written and read back must keep its
 * contents, and a damaged or shortened block must still give bounded texts and valid ranges. The
 * byte offsets 516 and 520 are spelled out rather than taken from the constants, so a shifted
 * layout fails here even if writer and parser agree with each other.
 */
#include "platform/zoltnam/instance_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using zoltnam::InstanceParam;
using zoltnam::InstanceRecord;

std::vector<uint8_t> Bytes(const InstanceRecord& record) {
  std::vector<uint8_t> bytes(zoltnam::kInstanceSize);
  zoltnam::WriteInstance(record, bytes.data());
  return bytes;
}

TEST(InstanceRecord, RoundTripsTheLibrarysRecord) {
  InstanceRecord sent;
  sent.name = u"Network Camera 1";
  sent.serial = u"SIMNET0";
  sent.flags = 0x58;
  sent.params[1] = {0, 100, 1000000, 20000};
  sent.params[6] = {0, -100, 100, 0};
  const auto bytes = Bytes(sent);
  std::u16string name(reinterpret_cast<const char16_t*>(bytes.data()));   // where the record keeps it
  EXPECT_EQ(name, sent.name);
  uint32_t flags = 0;
  std::memcpy(&flags, bytes.data() + 516, 4);
  EXPECT_EQ(flags, 0x58u);
  const InstanceRecord read = zoltnam::ParseInstance(bytes.data(), bytes.size());
  EXPECT_EQ(read.name, sent.name);
  EXPECT_EQ(read.serial, sent.serial);
  EXPECT_EQ(read.flags, sent.flags);
  EXPECT_EQ(read.params[1].max, 1000000);
  EXPECT_EQ(read.params[6].min, -100);
  // Entry 0 was never set, so it carries InstanceParam's default of unavailable through the round
  // trip.
  EXPECT_EQ(read.params[0].unavailable, 1);
}

TEST(InstanceRecord, DamagedRecordsGiveBoundedTextsAndUsableRanges) {
  std::vector<uint8_t> bytes(zoltnam::kInstanceSize, 0x41);   // no NUL anywhere
  auto put = [&](unsigned id, InstanceParam p) {
    const int32_t entry[4] = {p.unavailable, p.min, p.max, p.def};
    std::memcpy(bytes.data() + 520 + 16 * id, entry, sizeof entry);
  };
  put(1, {0, 500, 100, 300});     // inverted range: not available
  put(2, {0, 100, 1600, 9999});   // default outside: clamped
  put(3, {7, 0, 10, 5});          // any non-zero word: unavailable
  const InstanceRecord read = zoltnam::ParseInstance(bytes.data(), bytes.size());
  // With no NUL to stop at, only the field's end limits the text, to 64 units.
  EXPECT_EQ(read.name.size(), 64u);
  EXPECT_EQ(read.serial.size(), 64u);
  EXPECT_EQ(read.params[1].unavailable, 1);
  EXPECT_EQ(read.params[2].unavailable, 0);
  EXPECT_EQ(read.params[2].def, 1600);
  EXPECT_EQ(read.params[3].unavailable, 1);
  // A short block reads as if the rest were zero.
  const InstanceRecord cut = zoltnam::ParseInstance(bytes.data(), 11);
  EXPECT_EQ(cut.name, std::u16string(5, u'\x4141'));   // the odd last byte is no unit
  EXPECT_TRUE(cut.serial.empty());
  EXPECT_EQ(cut.flags, 0u);
  // Byte 11 onwards reads as zero, so the 0x41 filling and the entries put above must not show
  // through.
  EXPECT_EQ(cut.params[2].max, 0);
}

}   // namespace
