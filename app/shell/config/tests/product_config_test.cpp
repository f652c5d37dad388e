// Schema rules of the product configuration on element trees.
#include "app/shell/config/product_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/shell/config/exml.h"

namespace zv {
namespace {

// Takes its parts by value and moves them in, so nested calls can write a whole tree as one
// expression.
XmlElement E(std::string name, std::vector<std::pair<std::string, std::string>> attrs,
             std::vector<XmlElement> children = {}) {
  return XmlElement{std::move(name), std::move(attrs), std::move(children)};
}

TEST(ProductConfig, SwitchesRatiosAndStyles) {
  const std::string t[] = {"true", "TRUE", "True", "1"};
  for (const auto& s : t) EXPECT_TRUE(ExmlSwitch(&s)) << s;
  // The whole text is compared: a leading space or an extra letter turns the switch off, and "01"
  // is not taken as the number 1.
  const std::string f[] = {"yes", "01", "0", " true", "truee"};
  for (const auto& s : f) EXPECT_FALSE(ExmlSwitch(&s)) << s;
  // Null stands for an absent attribute and means off.
  EXPECT_FALSE(ExmlSwitch(nullptr));

  double r = 0;
  EXPECT_TRUE(ParseExmlRatio("2.54", &r));
  EXPECT_DOUBLE_EQ(r, 2.54);
  EXPECT_TRUE(ParseExmlRatio("1e36", &r));
  // Units after the number and a leading space fail because the text must be a number from end to
  // end. 1e40 and 1e-40 are numbers, but beyond the limits of 1e36 and 1e-36.
  for (const char* bad : {"0.5mm", "0", "1e40", "1e-40", "-2", "nan", "inf", " 1", ""})
    EXPECT_FALSE(ParseExmlRatio(bad, &r)) << bad;

  EXPECT_EQ(UiStyleFromName("aqua"), 5);
  EXPECT_EQ(UiStyleFromName("Aqua"), 0);
  EXPECT_EQ(UiStyleFromName("vs97"), 10);
}

TEST(ProductConfig, RootChecksAndDefaults) {
  ProductConfig c;
  EXPECT_EQ(ReadProductConfig(nullptr, &c), exml_text::kBadSyntax);
  // The version is right here, so the element's name alone causes the refusal.
  XmlElement other = E("other", {{"version", "2"}});
  EXPECT_EQ(ReadProductConfig(&other, &c), exml_text::kBadSyntax);
  // The version is compared as text, so "2.0" is not "2". An empty version counts as absent and
  // gets the same error.
  for (const char* v : {"2.0", "", "3"}) {
    XmlElement root = E("zoltview", {{"version", v}});
    EXPECT_EQ(ReadProductConfig(&root, &c), exml_text::kBadVersion) << v;
  }
  XmlElement bare = E("zoltview", {{"version", "2"}});
  ASSERT_EQ(ReadProductConfig(&bare, &c), "");
  EXPECT_FALSE(c.astro_mode);
  EXPECT_EQ(c.app_name, "ZoltView");
  EXPECT_EQ(c.company, kDefaultCompanyName);
  // With neither an address nor a text for it in the file, the displayed text falls back to the
  // default address.
  EXPECT_EQ(c.url_display, kDefaultMakerUrl);
  EXPECT_EQ(c.camera_sdk_dll, "zoltcam.dll");
  EXPECT_EQ(c.net_camera_sdk_dll, "zoltnam.dll");
  EXPECT_EQ(c.RegistryKey(), std::string(kDefaultCompanyName) + "\\ZoltView");
  EXPECT_TRUE(c.update_url.empty());
}

TEST(ProductConfig, MicroscopeElements) {
  // Repeated elements combine in three ways. A later unit element replaces the earlier list, oem
  // elements merge attribute by attribute with the later value winning, and wdmdshow elements add
  // to one device list. The tree holds two of each to tell these apart.
  XmlElement root =
      E("zoltview", {{"version", "2"}, {"ascom", "01"}, {"zoltnam", "1"}, {"mxupdate", "http://u/x.xml"}},
        {E("unit", {}, {E("u", {{"abbr", "old"}, {"ratio", "3"}})}),
         E("unit", {},
           {E("u", {{"abbr", "in"}, {"ratio", "2.54"}}), E("u", {{"abbr", "bad"}, {"ratio", "0.5mm"}}),
            E("u", {{"abbr", ""}, {"ratio", "2"}}), E("u", {{"abbr", "zero"}, {"ratio", "0"}}),
            E("u", {{"abbr", "mil"}, {"ratio", "0.00254"}})}),
         E("oem", {{"app", "First"}, {"url", "http://a"}, {"uistyle", "aqua"}}),
         E("oem", {{"app", "Scope"}, {"company", "Acme"}, {"uistyle", "Aqua"}, {"zoltcam", "cam2.dll"}}),
         E("wdmdshow", {},
           {E("d", {{"pidvid", "vid_1234"}, {"trigger", "TRUE"}, {"fbs", "true"}}), E("d", {{"name", "no id"}})}),
         E("wdmdshow", {}, {E("d", {{"pidvid", "pid_9"}, {"name", "Nine"}, {"stillmatch", "true"}})})});
  ProductConfig c;
  ASSERT_EQ(ReadProductConfig(&root, &c), "");
  // "01" is no switch value, so the mode stays microscope, which the unit and device checks below
  // depend on.
  EXPECT_FALSE(c.astro_mode);
  EXPECT_TRUE(c.net_camera_enabled);
  EXPECT_FALSE(c.rtp_over_rtsp);
  EXPECT_EQ(c.update_url, "http://u/x.xml");
  // Of the five entries in the last unit element, "bad" has trailing letters in its ratio, one has
  // an empty abbreviation and "zero" is out of range, leaving "in" and "mil".
  ASSERT_EQ(c.units.size(), 2u);   // the last unit element counts
  EXPECT_EQ(c.units[0].abbr, "in");
  EXPECT_EQ(c.units[1].abbr, "mil");
  EXPECT_EQ(c.app_name, "Scope");
  EXPECT_EQ(c.company, "Acme");
  // Comes from the first oem element, since the second has no url to replace it.
  EXPECT_EQ(c.url, "http://a");
  EXPECT_EQ(c.url_display, "http://a");
  EXPECT_EQ(c.ui_style, 0);   // "Aqua" is no style name; it replaced "aqua"
  EXPECT_EQ(c.camera_sdk_dll, "cam2.dll");
  EXPECT_EQ(c.net_camera_sdk_dll, "zoltnam.dll");
  // The entry with a name but no pidvid is dropped, as there is nothing to match a device path
  // against.
  ASSERT_EQ(c.wdm_devices.size(), 2u);
  EXPECT_EQ(c.wdm_devices[0].pidvid, "vid_1234");
  // A device's trigger is not set by "TRUE", while lower-case "true" sets fbs on the same entry.
  EXPECT_FALSE(c.wdm_devices[0].trigger);
  EXPECT_TRUE(c.wdm_devices[0].fbs);
  EXPECT_FALSE(c.wdm_devices[0].has_name);
  EXPECT_EQ(c.wdm_devices[1].name, "Nine");
  EXPECT_TRUE(c.wdm_devices[1].stillmatch);
}

TEST(ProductConfig, AstronomyIgnoresUnitsAndDevicesAndForcesStyle) {
  // The unit and the device are valid and would be kept in microscope mode, so the empty lists
  // below are due to the mode alone.
  XmlElement root = E("zoltview", {{"version", "2"}, {"ascom", "TRUE"}},
                      {E("unit", {}, {E("u", {{"abbr", "in"}, {"ratio", "2.54"}})}), E("oem", {{"uistyle", "aqua"}}),
                       E("wdmdshow", {}, {E("d", {{"pidvid", "x"}})})});
  ProductConfig c;
  ASSERT_EQ(ReadProductConfig(&root, &c), "");
  EXPECT_TRUE(c.astro_mode);
  EXPECT_TRUE(c.units.empty());
  EXPECT_TRUE(c.wdm_devices.empty());
  EXPECT_EQ(c.ui_style, kAstronomyUiStyle);
  EXPECT_EQ(c.app_name, "ZoltSky");
}

TEST(ProductConfig, UnitRecordsTranslateAndCut) {
  const std::u16string inch = u"Inch";
  // Keys are "ids_" and the abbreviation. Only the inch has a text; null makes the record fall
  // back to the key itself.
  auto translate = [&](const std::string& key) -> const std::u16string* { return key == "ids_in" ? &inch : nullptr; };
  const auto records = BuildUnitRecords({{"in", 2.54}, {std::string(30, 'q'), 1.0}}, translate);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].one_a, 1);
  EXPECT_EQ(records[0].one_b, 1);
  EXPECT_EQ(std::u16string(records[0].name), u"Inch");
  EXPECT_EQ(std::u16string(records[0].display_abbr), u"in");
  // The array holds 16 units including the terminating zero, so 30 letters are cut to 15. The name
  // array holds 64, and the 34 units of the key fit whole.
  EXPECT_EQ(std::u16string(records[1].abbr), std::u16string(15, u'q'));
  EXPECT_EQ(std::u16string(records[1].name), u"ids_" + std::u16string(30, u'q'));
}

// The preset units of the shipped configurations show their names: the English table holds the key
// of each ("ids_" and the abbreviation), so no menu or box shows a raw key.
TEST(ProductConfig, ShippedPresetUnitsHaveEnglishNames) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string english = read(std::string(ZV_SOURCE_DIR) + "/resources/i18n/en.lng");
  // A file that cannot be opened reads as an empty string. Without this check and the one on xml,
  // a missing configuration would pass with no unit looked at.
  ASSERT_FALSE(english.empty());
  for (const char* edition : {"microscope", "astronomy"}) {
    const std::string xml = read(std::string(ZV_SOURCE_DIR) + "/resources/config/" + edition + ".xml");
    ASSERT_FALSE(xml.empty()) << edition;
    // Finds a unit only when abbr is its first attribute and stands in double quotes, so the
    // shipped files have to keep that form.
    const std::regex unit("<u abbr=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), unit); it != std::sregex_iterator(); ++it) {
      // The newline and the equals sign hold the key to a whole entry at the start of a line;
      // otherwise "ids_m" would be found inside "ids_mm".
      const std::string key = "\nids_" + (*it)[1].str() + "=";
      EXPECT_NE(english.find(key), std::string::npos) << edition << ": no English name for " << key.substr(1);
    }
  }
}

}   // namespace
}   // namespace zv
