// The about box's texts from the product configuration (portable).
#pragma once

#include <string>

namespace zv::prefs {

inline constexpr char kProgramBuild[] = "7480";
inline constexpr char kProgramVersionText[] = "3.7.7480";
inline constexpr char kBuildDate[] = "May 27 2016";
inline constexpr char kBuildTime[] = "10:53:18";

// "<ver>.7480" when the configuration gives a version, else the program's own "3.7.7480".
std::string AboutVersion(const std::string& ver);
// The configuration's display name when it has one; else the application name alone when it begins
// with the company name (or there is no company name), else "<company> <application>".
std::string AboutDisplayName(const std::string& app_display, const std::string& company, const std::string& app);

// The link button: hidden when either text is exactly "0"; with an empty address it shows the display
// text and opens that text.
struct AboutLink {
  bool shown = false;
  std::string text, address;
};
AboutLink AboutLinkOf(const std::string& url, const std::string& display);

}   // namespace zv::prefs
