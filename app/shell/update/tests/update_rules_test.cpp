// The update client's rules: version order and patterns, record age, setup names, digests and the
// description's choice.
#include "app/shell/update/update_rules.h"

#include <gtest/gtest.h>

namespace zv::update {
namespace {

// These tests call the update rules directly with literal input, so no registry, network or real
// clock takes part; where time matters, the current time is passed in. The small rules (version
// order, patterns, age, names, addresses, digests) are checked first or on their own, and
// ReadStoredRecord and ChooseUpdate, which are built from them, are checked with whole records and
// descriptions. The cases mostly sit in tables, and the text after an expectation names the
// failing row. The tests share only constants and the Description builder, so they can run in any
// order.
TEST(UpdateRules, VersionsCompareNumberByNumber) {
  const struct {
    const char *a, *b;
    // True only when a comes strictly before b, so equal versions expect false.
    bool older;
  } kCases[] = {
      {"3.9", "3.10", true},
      {"3.10", "3.9", false},
      {"3.7", "3.7.1", true},
      {"3.7.0", "3.7", false},
      {"3.7", "3.7.0", true},
      {"3.7.7480", "3.7.7480", false},
      {"3.7.7480", "3.7.7500", true},
      {"4.0", "3.99.99", false},
      {"", "1", true},
      {"1", "", false},
  };
  // 9 against 10 shows that parts compare as numbers, since as text "3.10" would come first. With
  // "3.7" and "3.7.0" the equal parts are used up and "" is compared with "0", so the shorter one
  // is older and the reverse is not.
  for (const auto& c : kCases) EXPECT_EQ(VersionOlder(c.a, c.b), c.older) << c.a << " vs " << c.b;
}

TEST(UpdateRules, PatternsMatchTheWholeVersion) {
  const struct {
    const char *pattern, *version;
    bool match;
  } kCases[] = {
      {"3.7.74*", "3.7.7480", true},   {"3.6.*", "3.7.7480", false},     {"*", "3.7", true},
      {"3.?.7480", "3.7.7480", true},  {"3.?.7480", "3.10.7480", false}, {"3.7", "3.7.7480", false},
      {"3.7.7480*", "3.7.7480", true}, {"*.7480", "3.7.7480", true},     {"3.7.7480x", "3.7.7480", false},
      {"3.7.*8?", "3.7.7480", true},
  };
  // "?" takes exactly one character: in "3.10.7480" it takes the 1, and the pattern's dot then
  // meets the 0 with no star to fall back on. In "3.7.7480*" the star takes nothing.
  for (const auto& c : kCases) EXPECT_EQ(VersionMatch(c.pattern, c.version), c.match) << c.pattern << " " << c.version;
}

TEST(UpdateRules, RecordsLastFiftySixHoursAndNeverComeFromTheFuture) {
  const int64_t now = 1'700'000'000;
  EXPECT_TRUE(RecordCurrent(now, now));
  // The lifetime excludes its end: an age of 201599 seconds still counts and 201600 does not.
  EXPECT_TRUE(RecordCurrent(now - kRecordLifetimeSeconds + 1, now));
  EXPECT_FALSE(RecordCurrent(now - kRecordLifetimeSeconds, now));
  EXPECT_FALSE(RecordCurrent(now - 57 * 3600, now));
  EXPECT_FALSE(RecordCurrent(now + 60, now));
}

// The record read back from the registry: sound values give it, anything malformed or stale none.
TEST(UpdateRules, TheStoredRecordIsReadOnlyWhenEveryValueIsSound) {
  // Builds a string value as the registry stores it: type 1, two bytes per unit with the low byte
  // first, then a zero unit unless the case wants it missing.
  const auto text = [](const std::u16string& t, bool terminated = true) {
    std::string bytes;
    for (char16_t c : t) bytes += {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
    if (terminated) bytes += std::string(2, '\0');
    return StoredValue{1, bytes};
  };
  const int64_t now = 1700000000;
  // The time as a type 4 value, lowest byte first; 1700000000 fits in 32 bits, so the four bytes
  // lose nothing.
  const StoredValue time{4,
                         {static_cast<char>(now & 0xff), static_cast<char>((now >> 8) & 0xff),
                          static_cast<char>((now >> 16) & 0xff), static_cast<char>((now >> 24) & 0xff)}};
  const StoredValue version = text(u"4.2"), md5 = text(u"0123456789abcdef0123456789abcdef"), setup = text(u"a.exe");
  const auto record = ReadStoredRecord(version, md5, setup, time, now);
  // An assertion that ends the test here, because the lines below dereference the record.
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, u"4.2");
  EXPECT_EQ(record->setup, u"a.exe");
  EXPECT_EQ(record->written, static_cast<uint32_t>(now));
  EXPECT_EQ(ReadStoredRecord(text(u"4.2\0junk"), md5, setup, time, now)->version, u"4.2") << "up to the first NUL";
  EXPECT_TRUE(ReadStoredRecord(StoredValue{2, text(u"4.2").bytes}, md5, setup, time, now)) << "a string with variables";
  // The md5 and the setup stay sound throughout, so a refusal can only come from the version, the
  // time or the clock of the row.
  const struct {
    StoredValue version, written;
    int64_t now;
  } bad[] = {
      {text(u"4.2", false), time, now},                            // no terminator
      {StoredValue{1, "4\0."}, time, now},                         // half a unit
      {StoredValue{3, text(u"4.2").bytes}, time, now},             // binary
      {text(std::u16string(kStoredTextUnits, u'9')), time, now},   // longer than the client reads
      {version, StoredValue{1, time.bytes}, now},                  // the time as text
      {version, StoredValue{4, time.bytes + "x"}, now},            // more than 32 bits
      {version, time, now + kRecordLifetimeSeconds},               // too old
      {version, time, now - 3600},                                 // from the future
  };
  for (const auto& c : bad) EXPECT_FALSE(ReadStoredRecord(c.version, md5, setup, c.written, c.now));
}

TEST(UpdateRules, SetupNamesArePlainFileNames) {
  for (const char* good : {"setup.exe", "zv-3.7.7500.exe"}) EXPECT_TRUE(SetupNameValid(good)) << good;
  // "C:x.exe" holds no separator at all; the colon is what gets it refused.
  for (const char* bad : {"", "..\\x.exe", "../x.exe", "a/b.exe", "a\\b.exe", "C:x.exe", "..", "."})
    EXPECT_FALSE(SetupNameValid(bad)) << bad;
}

TEST(UpdateRules, BaseAddressEndsAtTheLastSlash) {
  EXPECT_EQ(BaseAddress("http://127.0.0.1:8000/up/version.xml").value(), "http://127.0.0.1:8000/up/");
  EXPECT_FALSE(BaseAddress("version.xml").has_value());
}

TEST(UpdateRules, DigestsAreThirtyTwoHexDigits) {
  // Both letter cases are mixed on purpose. Byte i comes from digits 2i and 2i + 1, so byte 5 is
  // read from digits 10 and 11, "55".
  const auto d = Md5FromHex("00112233445566778899aabbccddEEFF");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ((*d)[0], 0x00);
  EXPECT_EQ((*d)[5], 0x55);
  EXPECT_EQ((*d)[15], 0xFF);
  // First 31 digits, refused for the length; then 32 characters ending in "g", which pass the
  // length test and fail on the last digit.
  EXPECT_FALSE(Md5FromHex("00112233445566778899aabbccddeef").has_value());
  EXPECT_FALSE(Md5FromHex("00112233445566778899aabbccddeefg").has_value());
}

// Both digests have the 32 characters ChooseUpdate asks for; the root carries this one and the
// children the other.
constexpr char kMd5A[] = "0123456789abcdef0123456789abcdef";
constexpr char kMd5B[] = "fedcba9876543210fedcba9876543210";

// The declaration and the comment before the root make ReadTags skip both forms before it meets
// the first element.
std::string Description(const std::string& ver, const std::string& children) {
  return "<?xml version=\"1.0\"?>\n<!-- updates -->\n<version ver=\"" + ver + "\" md5=\"" + kMd5A +
         "\" setup=\"whole.exe\">" + children + "</version>";
}

TEST(UpdateRules, TheDescriptionChoosesTheSetup) {
  // The running version is 3.7.7480 in every case, so this child's pattern matches and the next
  // one's does not.
  const std::string child74 = std::string("<inc ver=\"3.7.74*\" md5=\"") + kMd5B + "\" setup=\"inc74.exe\"/>";
  const std::string child36 = std::string("<inc ver=\"3.6.*\" md5=\"") + kMd5B + "\" setup=\"inc36.exe\"/>";
  const struct {
    std::string xml;
    UpdateChoice::Kind kind;
    const char* setup;
  } kCases[] = {
      {Description("3.7.7480", ""), UpdateChoice::kNeedNot, ""},
      {Description("3.7.7500", child74), UpdateChoice::kDownload, "inc74.exe"},
      {Description("3.7.7500", child36), UpdateChoice::kDownload, "whole.exe"},
      {Description("3.7.7500", child74 + child36), UpdateChoice::kDownload, "inc74.exe"},
      {Description("", ""), UpdateChoice::kBadDescription, ""},
      {"<other ver=\"4.0\" md5=\"" + std::string(kMd5A) + "\" setup=\"a.exe\"/>", UpdateChoice::kBadDescription, ""},
      {"<version ver=\"4.0\" md5=\"abc\" setup=\"a.exe\"/>", UpdateChoice::kBadDescription, ""},
      {"<version ver=\"4.0\" md5=\"" + std::string(kMd5A) + "\" setup=\"..\\a.exe\"/>", UpdateChoice::kBadDescription,
       ""},
      {"<version ver=\"4.0\" md5=\"" + std::string(kMd5A) + "\" setup=\"a.exe\">", UpdateChoice::kBadDescription, ""},
      {"not xml at all", UpdateChoice::kBadDescription, ""},
  };
  // Equal versions need no update. A child that does not match leaves the whole setup in place,
  // also when it follows one that did. The root without an end tag leaves the depth at 1, which
  // ReadTags reports as not well nested.
  for (const auto& c : kCases) {
    const UpdateChoice choice = ChooseUpdate(c.xml, "3.7.7480");
    EXPECT_EQ(choice.kind, c.kind) << c.xml;
    if (c.kind == UpdateChoice::kDownload) {
      EXPECT_EQ(choice.setup, c.setup) << c.xml;
    }
  }
}

}   // namespace
}   // namespace zv::update
