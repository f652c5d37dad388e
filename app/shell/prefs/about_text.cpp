// The about box's texts (see about_text.h).
#include "app/shell/prefs/about_text.h"

namespace zv::prefs {

std::string AboutVersion(const std::string& ver) {
  return ver.empty() ? std::string(kProgramVersionText) : ver + "." + kProgramBuild;
}

std::string AboutDisplayName(const std::string& app_display, const std::string& company, const std::string& app) {
  if (!app_display.empty()) return app_display;
  // Case counts: company "Foo" with "FooView" stays "FooView", but "fooView" becomes "Foo
  // fooView".
  if (company.empty() || app.compare(0, company.size(), company) == 0) return app;
  return company + " " + app;
}

AboutLink AboutLinkOf(const std::string& url, const std::string& display) {
  AboutLink link;
  if (url == "0" || display == "0") return link;
  // Each text stands in for the other when one is empty. With both empty, shown stays false and
  // the dialog hides the link.
  link.text = display.empty() ? url : display;
  link.address = url.empty() ? display : url;
  link.shown = !link.text.empty();
  return link;
}

}   // namespace zv::prefs
