// The about box's name, version and link texts from the product configuration.
#include "app/shell/prefs/about_text.h"

#include <gtest/gtest.h>

namespace zv::prefs {
namespace {

// Checks the about box helpers against literal results: an empty version falls back to 3.7 before
// the build 7480 is appended, and a link needs both of its parts to be something other than "0".
TEST(AboutText, VersionCarriesTheBuild) {
  EXPECT_EQ(AboutVersion("4.1"), "4.1.7480");
  EXPECT_EQ(AboutVersion(""), "3.7.7480");
}

// A display name wins over the other two. Without one, company and app are joined by a space, but
// "Acme" with "AcmeView" stays "AcmeView", so the company is not said twice.
TEST(AboutText, DisplayName) {
  const struct {
    const char *display, *company, *app, *shown;
  } kCases[] = {
      {"Scope Pro", "Acme", "Viewer", "Scope Pro"},
      {"", "Acme", "AcmeView", "AcmeView"},
      {"", "", "Viewer", "Viewer"},
      {"", "Acme", "Viewer", "Acme Viewer"},
  };
  for (const auto& c : kCases) EXPECT_EQ(AboutDisplayName(c.display, c.company, c.app), c.shown) << c.app;
}

TEST(AboutText, LinkHiddenByAZeroAndOpeningTheDisplayWithoutAnAddress) {
  EXPECT_FALSE(AboutLinkOf("0", "Home").shown);
  EXPECT_FALSE(AboutLinkOf("http://a.example/", "0").shown);
  const AboutLink both = AboutLinkOf("http://a.example/", "Home page");
  EXPECT_TRUE(both.shown);
  EXPECT_EQ(both.text, "Home page");
  EXPECT_EQ(both.address, "http://a.example/");
  const AboutLink display_only = AboutLinkOf("", "http://b.example/");
  EXPECT_EQ(display_only.text, "http://b.example/");
  EXPECT_EQ(display_only.address, "http://b.example/");
}

}   // namespace
}   // namespace zv::prefs
