/*
 * Pins down how automatic picture names are built, from the base name through the extension to the
 * first path that is still free. The time is a fixed std::tm and the taken paths come from a
 * lambda, so the results depend on neither the clock nor the disk. The counter is passed in by the
 * caller, which lets the tests see whether a call has used up a number.
 */
#include "app/image/save/auto_name.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// tm_year counts from 1900 and tm_mon from 0, so 116 and 2 mean March 2016. The one-digit month,
// day, minute and second show the zero padding.
std::tm march_3_2016() {
  std::tm t{};
  t.tm_year = 116;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

TEST(AutoName, BaseNamesOfEachFormat) {
  autoname::Counter counter;
  const struct {
    int format;
    const char16_t* expected;
  } cases[] = {
      {autoname::kShortStamp, u"160303140509"},
      {autoname::kLongStamp, u"20160303140509"},
      {autoname::kShortDashed, u"16-03-03-14-05-09"},
      {autoname::kLongDashed, u"2016-03-03-14-05-09"},
  };
  for (const auto& c : cases) EXPECT_EQ(autoname::base_name(c.format, march_3_2016(), 0, counter), c.expected);
  // Stamped names must not use up a number, so the counter still stands at 0 after four of them.
  EXPECT_EQ(counter.value, 0u);
  EXPECT_EQ(autoname::base_name(5, march_3_2016(), 0, counter), u"");
  EXPECT_EQ(autoname::base_name(-1, march_3_2016(), 0, counter), u"");
}

TEST(AutoName, NumbersTakeTheCounterOnlyWhenNoneIsGiven) {
  autoname::Counter counter{41};
  // A number of 0 means none given: the counter goes from 41 to 42 first and the new value is
  // used.
  EXPECT_EQ(autoname::base_name(autoname::kNumber, {}, 0, counter), u"0042");
  EXPECT_EQ(autoname::base_name(autoname::kNumber, {}, 7, counter), u"0007");
  EXPECT_EQ(counter.value, 42u);
  // Four digits are a minimum width, so longer numbers are not cut.
  EXPECT_EQ(autoname::base_name(autoname::kNumber, {}, 123456, counter), u"123456");
}

TEST(AutoName, Extensions) {
  EXPECT_EQ(autoname::extension(true, true, true, u"jpg"), u"fit");
  EXPECT_EQ(autoname::extension(true, false, false, u"jpg"), u"dng");
  EXPECT_EQ(autoname::extension(false, true, false, u"jpg"), u"tft");
  // With all three flags false the caller's extension is used, without its leading dot.
  EXPECT_EQ(autoname::extension(false, false, false, u".png"), u"png");
}

TEST(AutoName, FirstFreeNameCountsFromTwo) {
  std::set<std::u16string> taken;
  auto exists = [&](const std::u16string& p) { return taken.count(p) != 0; };
  const autoname::Request req{u"C:\\pics\\", u"0001", u"jpg"};
  EXPECT_EQ(autoname::free_name(req, exists), u"C:\\pics\\0001.jpg");
  taken.insert(u"C:\\pics\\0001.jpg");
  EXPECT_EQ(autoname::free_name(req, exists), u"C:\\pics\\0001(2).jpg");
  taken.insert(u"C:\\pics\\0001(2).jpg");
  EXPECT_EQ(autoname::free_name(req, exists), u"C:\\pics\\0001(3).jpg");
  // "%n" and "%s" in a folder are plain characters, never a format.
  EXPECT_EQ(autoname::free_name({u"C:\\%n%s", u"0001", u"jpg"}, exists), u"C:\\%n%s\\0001.jpg");
  // A folder that is empty or only a backslash, or an empty base name, gives no path at all.
  EXPECT_EQ(autoname::free_name({u"\\", u"0001", u"jpg"}, exists), u"");
  EXPECT_EQ(autoname::free_name({u"", u"0001", u"jpg"}, exists), u"");
  EXPECT_EQ(autoname::free_name({u"C:\\pics", u"", u"jpg"}, exists), u"");
}

TEST(AutoName, PathsAroundTheLimit) {
  // folder + "\0001.jpg" (9 characters): folders of 250, 251 and 252 give paths of 259, 260 and 261.
  auto none = [](const std::u16string&) { return false; };
  for (size_t folder_len : {250u, 251u, 252u}) {
    const std::u16string folder = u"C:" + std::u16string(folder_len - 2, u'a');
    const std::u16string name = autoname::free_name({folder, u"0001", u"jpg"}, none);
    if (folder_len + 9 <= autoname::kMaxPath)
      EXPECT_EQ(name.size(), folder_len + 9);
    else
      EXPECT_EQ(name, u"") << folder_len;
  }
  // A free name that only fits without the "(n)": the taken one leaves no room for "(2)".
  const std::u16string folder = u"C:" + std::u16string(248, u'a');
  // The taken path has 250 + 9 = 259 characters, and "(2)" would make it 262, so the result is
  // empty instead of a shortened name.
  EXPECT_EQ(autoname::free_name({folder, u"0001", u"jpg"}, [](const std::u16string& p) { return p.size() == 259; }),
            u"");
}

}   // namespace
