/*
 * Exercises the naming rules without touching a disk or a real settings store. A set of path
 * strings plays the folder and an in-memory profile plays the stored settings, while the local
 * time is built by hand so that every stamp is predictable. The record tests follow the order a
 * caller uses: NextRecordBase proposes a base name, then FreeRecordPath turns it into a full path
 * and settles collisions. The remaining tests cover name checks, limits, sample names, type lists
 * and typed numbers.
 */
#include "app/views/naming/rules/naming_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/common/settings/app_settings.h"
#include "app/common/settings/tests/memory_profile.h"

namespace zv::naming {
namespace {

using FakeProfile = zv::test::MemoryProfile;

// Takes calendar values as people write them; std::tm counts years from 1900 and months from 0, so
// March 2016 is stored as 116 and 2. The weekday and day of the year stay 0, which the stamp
// patterns do not use.
std::tm Time(int year, int mon, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

struct Folder {
  std::set<std::u16string> files;
  // The returned function keeps a pointer to this Folder, so the Folder must outlive it, and files
  // inserted later are seen. Paths are compared exactly, including case.
  ExistsFn Exists() const {
    return [this](const std::u16string& p) { return files.count(p) != 0; };
  }
};

TEST(RecordNames, CounterRunsPastTakenNamesAndKeepsGrowing) {
  Folder dir{{u"D:\\rec\\Sun-0001.ser", u"D:\\rec\\Sun-0002.ser", u"D:\\rec\\Sun-0003.ser"}};
  RecordSettings s;
  s.title = u"Sun";
  RecordCounter counter;
  const std::tm now = Time(2026, 3, 4, 5, 6, 7);
  // The counter starts at 0 and the names 0001 to 0003 are taken, so the first free number is 4.
  std::u16string base = NextRecordBase(u"D:\\rec", s, now, counter, dir.Exists());
  EXPECT_EQ(base, u"Sun-0004");
  EXPECT_EQ(FreeRecordPath(u"D:\\rec", base, false, dir.Exists()).path, u"D:\\rec\\Sun-0004.ser");
  dir.files.insert(u"D:\\rec\\Sun-0004.ser");
  // The folder ends with a backslash this time; both spellings of a folder must be accepted.
  EXPECT_EQ(NextRecordBase(u"D:\\rec\\", s, now, counter, dir.Exists()), u"Sun-0005");

  // Without a title, counter names are the bare number; the container gives the extension.
  RecordSettings bare;
  bare.avi = true;
  // A new counter is needed to get 0001, because the one above has already moved on.
  RecordCounter fresh;
  base = NextRecordBase(u"D:\\rec", bare, now, fresh, dir.Exists());
  EXPECT_EQ(FreeRecordPath(u"D:\\rec", base, true, dir.Exists()).path, u"D:\\rec\\0001.avi");
}

TEST(RecordNames, TimeNamesAndRenamedNamesTakeACollisionNumberFromOne) {
  Folder dir;
  RecordSettings s;
  s.title = u"Moon";
  s.format = 3;
  RecordCounter counter;
  const std::tm now = Time(2026, 12, 16, 9, 8, 7);
  const std::u16string base = NextRecordBase(u"C:\\r", s, now, counter, dir.Exists());
  EXPECT_EQ(base, u"Moon-2026-12-16-09-08-07");
  EXPECT_EQ(counter.value, 0u) << "time names leave the counter alone";
  // Storing the path just handed out makes the next request for the same second collide, which
  // gives "(1)".
  dir.files.insert(FreeRecordPath(u"C:\\r", base, false, dir.Exists()).path);
  EXPECT_EQ(FreeRecordPath(u"C:\\r", base, false, dir.Exists()).path, u"C:\\r\\Moon-2026-12-16-09-08-07(1).ser");

  dir.files.insert(u"C:\\r\\jupiter run.ser");
  EXPECT_EQ(FreeRecordPath(u"C:\\r", u"jupiter run", false, dir.Exists()).path, u"C:\\r\\jupiter run(1).ser");
  dir.files.insert(u"C:\\r\\jupiter run(1).ser");
  // With the plain name and "(1)" both taken, the search goes on to 2.
  EXPECT_EQ(FreeRecordPath(u"C:\\r", u"jupiter run", false, dir.Exists()).path, u"C:\\r\\jupiter run(2).ser");
}

TEST(RecordNames, StampsOfTheFivePatterns) {
  const std::tm t = Time(2016, 3, 3, 14, 5, 9);
  EXPECT_EQ(Stamp(0, t, 0), u"160303140509");
  EXPECT_EQ(Stamp(1, t, 0), u"20160303140509");
  EXPECT_EQ(Stamp(2, t, 0), u"16-03-03-14-05-09");
  EXPECT_EQ(Stamp(3, t, 0), u"2016-03-03-14-05-09");
  EXPECT_EQ(Stamp(4, t, 7), u"0007");
  // Four digits are a minimum width, so 12345 is written in full. Index 9 behaves like 4.
  EXPECT_EQ(Stamp(9, t, 12345), u"12345");
  EXPECT_EQ(Stamp(-1, t, 1), u"");
}

TEST(NameParts, UnsafeNamesAreRefusedWithAReason) {
  struct Case {
    const char16_t* text;
    NameFault fault;
  } cases[] = {
      {u"jupiter run", NameFault::kNone},
      {u"Sun", NameFault::kNone},
      {u"COM0", NameFault::kNone},
      {u"console", NameFault::kNone},
      {u"..\\up", NameFault::kBadCharacter},
      {u"a/b", NameFault::kBadCharacter},
      {u"c:x", NameFault::kBadCharacter},
      {u"a?b", NameFault::kBadCharacter},
      {u"tab\tin", NameFault::kBadCharacter},
      {u"..", NameFault::kDots},
      {u".", NameFault::kDots},
      {u"CON", NameFault::kReserved},
      {u"con.txt", NameFault::kReserved},
      {u"Lpt9", NameFault::kReserved},
      {u"nul .ser", NameFault::kReserved},
      {u"name.", NameFault::kTrailing},
      {u"   ", NameFault::kEmpty},
  };
  // "COM0" and "console" pass because only whole device names count, while "con.txt" and "nul
  // .ser" fail on the part before the dot, with its blanks ignored. The failure text shows just
  // the first character of the case.
  for (const Case& c : cases) EXPECT_EQ(CheckNamePart(c.text, false), c.fault) << std::string(c.text, c.text + 1);
  EXPECT_EQ(CheckNamePart(u"", true), NameFault::kNone) << "an empty prefix is allowed";
  EXPECT_EQ(CheckNamePart(u"", false), NameFault::kEmpty);

  // The probe reports every path as free, so the refusal can only come from the check of the name.
  const NameResult r = FreeRecordPath(u"C:\\r", u"CON", false, [](const std::u16string&) { return false; });
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.error.empty());
}

TEST(NameParts, PathsOverTheLimitAreRefusedNeverCut) {
  const std::u16string folder = u"C:\\" + std::u16string(240, u'f');
  const auto none = [](const std::u16string&) { return false; };
  EXPECT_TRUE(FreeRecordPath(folder, std::u16string(11, u'n'), false, none).ok());   // 3+240+1+11+4 = 259
  // One more character makes 260, which leaves no room for the terminating zero in a 260-character
  // buffer.
  const NameResult r = FreeRecordPath(folder, std::u16string(12, u'n'), false, none);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find(u"259"), std::u16string::npos);

  RecordSettings s;
  // The title alone is longer than any allowed path, so no number can make it fit and the base
  // comes back empty.
  s.title = std::u16string(260, u't');
  RecordCounter counter;
  EXPECT_EQ(NextRecordBase(u"C:\\r", s, Time(2026, 1, 1, 0, 0, 0), counter, none), u"");
}

TEST(RecordSettingsRead, StoredValuesAreClampedWhenRead) {
  FakeProfile p;
  // An empty profile must give the defaults of RecordSettings.
  EXPECT_EQ(ReadRecordSettings(p).time_limit, 60);
  EXPECT_EQ(ReadRecordSettings(p).format, 4);
  p.texts["Record/Title"] = u"  Sun \t";
  p.ints["Record/LimitTime"] = 0;
  p.ints["Record/LimitFrame"] = 2000000;
  p.ints["Record/Format"] = 9;
  p.ints["Record/Ext"] = 7;
  RecordSettings s = ReadRecordSettings(p);
  EXPECT_EQ(s.title, u"Sun");
  EXPECT_EQ(s.time_limit, 1);
  EXPECT_EQ(s.frame_limit, 1000000);
  EXPECT_EQ(s.format, 4);
  EXPECT_TRUE(s.avi);
  p.ints["Record/LimitTime"] = -5;
  p.ints["Record/Format"] = -2;
  // Ext 7 above reads as AVI but -1 reads as SER, so a plain test for non-zero would not do.
  p.ints["Record/Ext"] = -1;
  s = ReadRecordSettings(p);
  EXPECT_EQ(s.time_limit, 1) << "a switched-on limit never reads as no limit";
  EXPECT_EQ(s.format, 0);
  EXPECT_FALSE(s.avi);
}

TEST(NamingDialogs, SampleAndTypeList) {
  const std::tm t = Time(2016, 3, 3, 14, 5, 9);
  EXPECT_EQ(SampleName(u"Sun", 4, u"ser", t), u"Sun-0001.ser");
  EXPECT_EQ(SampleName(u"", 2, u"jpg", t), u"16-03-03-14-05-09.jpg");

  // "gif" fails because 0x7f is below 0x80, and "png" because 0x01 lacks bit 0x10. "jpg" passes,
  // as 0x13 contains that bit.
  const std::vector<CodecFormat> formats = {
      {u"bmp", 0x80, 0x10}, {u"gif", 0x7f, 0x10}, {u"jpg", 0xff, 0x13}, {u"png", 0x80, 0x01}, {u"tif", 0x90, 0x10}};
  EXPECT_EQ(SaveFormatList(formats, false), (std::vector<std::u16string>{u"bmp", u"jpg", u"tif"}));
  EXPECT_EQ(SaveFormatList(formats, true), (std::vector<std::u16string>{u"bmp", u"jpg", u"tif", u"fit"}));
  EXPECT_EQ(NamingTypeList(formats, true, true), (std::vector<std::u16string>{u"fit"}));
  EXPECT_EQ(NamingTypeList(formats, false, true), (std::vector<std::u16string>{u"dng"}));
  const auto types = SaveFormatList(formats, false);
  // "JPG" finds "jpg" at index 1 of bmp, jpg, tif.
  EXPECT_EQ(SelectType(types, u"JPG"), 1);
  EXPECT_EQ(SelectType(types, u"png"), 0) << "a type not offered selects the first";
  EXPECT_EQ(SelectType({}, u"jpg"), -1);
}

TEST(NamingDialogs, BoundedNumbers) {
  EXPECT_EQ(ParseBoundedUnsigned(u" 36000 ", 1, 36000), 36000);
  EXPECT_EQ(ParseBoundedUnsigned(u"36001", 1, 36000), -2);
  EXPECT_EQ(ParseBoundedUnsigned(u"0", 1, 36000), -2);
  EXPECT_EQ(ParseBoundedUnsigned(u"-3", 1, 36000), -1);
  EXPECT_EQ(ParseBoundedUnsigned(u"1e3", 1, 36000), -1);
  EXPECT_EQ(ParseBoundedUnsigned(u"", 1, 36000), -1);
  // Fourteen digits give -1, the answer for text that is no number, and not the -2 that 36001
  // gets.
  EXPECT_EQ(ParseBoundedUnsigned(u"99999999999999", 1, 36000), -1);
}

}   // namespace
}   // namespace zv::naming
