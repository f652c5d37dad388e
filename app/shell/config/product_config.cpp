// The schema of the product configuration and the product names' defaults.
#include "app/shell/config/product_config.h"

#include <algorithm>
#include <charconv>

#include "app/shell/config/exml.h"

namespace zv {

namespace {

// Folds only the letters A to Z, so the result does not depend on the locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Copies an attribute's text when it is present; later elements replace earlier values.
void Take(const XmlElement& e, std::string_view attr, std::string* out) {
  // Attribute() answers null for an empty value too, so an empty attribute keeps what an earlier
  // element set.
  if (const std::string* v = e.Attribute(attr)) *out = *v;
}

// UTF-8 to UTF-16, cut to fit a field of n characters with its terminating zero.
void CopyCut(const std::string& utf8, char16_t* field, size_t n) {
  // One place in the field is held back for the terminating zero, so n must be at least 1.
  size_t o = 0;
  for (size_t i = 0; i < utf8.size() && o + 1 < n;) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0xFFFD;
    // The lead byte's top bits give the length. A stray continuation byte counts as length 1 and
    // becomes U+FFFD.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (len == 1) {
      c = b < 0x80 ? b : 0xFFFD;
    } else if (i + len <= utf8.size()) {
      // The mask removes the length bits. For C3 A9, len is 2 and the mask 0x1F, which leaves 3;
      // then 3 << 6 | 0x29 gives U+00E9.
      c = b & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    } else {
      // A sequence cut off by the end of the text uses up the remaining bytes and yields a single
      // U+FFFD.
      len = utf8.size() - i;
    }
    i += len;
    if (c >= 0x10000) {
      // A surrogate pair needs two places plus the zero. When they are not free the text ends
      // here, so no half pair is written.
      if (o + 2 >= n) break;
      // U+1F600 becomes 0xF600 here, which splits into D83D and DE00.
      c -= 0x10000;
      field[o++] = char16_t(0xD800 + (c >> 10));
      field[o++] = char16_t(0xDC00 + (c & 0x3FF));
    } else {
      field[o++] = char16_t(c);
    }
  }
  field[o] = 0;
}

void CopyCut(const std::u16string& text, char16_t* field, size_t n) {
  const size_t len = std::min(text.size(), n - 1);
  std::copy_n(text.data(), len, field);
  field[len] = 0;
}

}   // namespace

const std::string* XmlElement::Attribute(std::string_view attr) const {
  // The first attribute of that name decides. An empty value is reported like a missing one, so
  // callers need one test for both.
  for (const auto& [k, v] : attributes)
    if (k == attr) return v.empty() ? nullptr : &v;
  return nullptr;
}

bool ExmlSwitch(const std::string* text) {
  // "TRUE" and "1" switch on; a missing attribute or any other text, such as "yes", means off.
  return text != nullptr && (EqualsNoCase(*text, "true") || *text == "1");
}

bool ParseExmlRatio(const std::string& text, double* ratio) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // The whole text must be the number: "1.5" passes, while "1.5mm", "1,5" and a leading space are
  // refused.
  if (ec != std::errc() || ptr != end) return false;
  if (!(v >= 1e-36 && v <= 1e36)) return false;   // also refuses NaN and negative numbers
  *ratio = v;
  return true;
}

int UiStyleFromName(std::string_view name) {
  // The position in this list is the style number returned, so the order is part of the result:
  // "vs2008" gives 2. An unknown name gives 0, the same as "windows".
  static constexpr std::string_view kNames[] = {"windows",       "windows7", "vs2008", "lunablue",
                                                "obsidianblack", "aqua",     "silver", "vs2005",
                                                "office2003",    "officexp", "vs97"};
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (name == kNames[i]) return static_cast<int>(i);
  return 0;
}

void ParseExmlUnits(const XmlElement& unit, std::vector<ExmlUnit>* units) {
  // Starting empty makes a later unit element replace the whole list of an earlier one instead of
  // adding to it.
  units->clear();
  for (const XmlElement& child : unit.children) {
    const std::string* abbr = child.Attribute("abbr");
    const std::string* ratio = child.Attribute("ratio");
    ExmlUnit u;
    // A child without an abbreviation or with an unusable ratio is skipped and the others still
    // count.
    if (abbr == nullptr || ratio == nullptr || !ParseExmlRatio(*ratio, &u.ratio)) continue;
    u.abbr = *abbr;
    units->push_back(std::move(u));
  }
}

void ParseExmlOem(const XmlElement& oem, ProductConfig* c) {
  Take(oem, "app", &c->app_name);
  Take(oem, "appdisplay", &c->app_display);
  Take(oem, "company", &c->company);
  const std::string* url = oem.Attribute("url");
  const std::string* display = oem.Attribute("display");
  if (url != nullptr) {
    c->url = *url;
    // A new address also resets the shown text when none is given, so a display text from an
    // earlier element cannot stay beside a different address.
    c->url_display = display != nullptr ? *display : *url;
  } else if (display != nullptr) {
    c->url_display = *display;
  }
  Take(oem, "ver", &c->version_text);
  Take(oem, "zoltcam", &c->camera_sdk_dll);
  Take(oem, "zoltnam", &c->net_camera_sdk_dll);
  if (const std::string* style = oem.Attribute("uistyle")) c->ui_style = UiStyleFromName(*style);
  // Only a present attribute changes the setting, so "false" can turn off what an earlier element
  // turned on.
  if (const std::string* v = oem.Attribute("showcompanyonmainwindow")) c->show_company_on_main_window = ExmlSwitch(v);
  Take(oem, "camerasidebar", &c->camera_sidebar);
}

void ParseExmlWdmDevices(const XmlElement& wdmdshow, std::vector<WdmDeviceEntry>* devices) {
  // Stricter than ExmlSwitch: "TRUE" and "1" count as false for these three flags.
  auto exactly_true = [](const std::string* v) { return v != nullptr && *v == "true"; };
  for (const XmlElement& child : wdmdshow.children) {
    const std::string* pidvid = child.Attribute("pidvid");
    if (pidvid == nullptr) continue;
    WdmDeviceEntry d;
    d.pidvid = *pidvid;
    if (const std::string* name = child.Attribute("name")) {
      d.name = *name;
      d.has_name = true;
    }
    d.trigger = exactly_true(child.Attribute("trigger"));
    d.stillmatch = exactly_true(child.Attribute("stillmatch"));
    d.fbs = exactly_true(child.Attribute("fbs"));
    // Entries are added to the list, so several wdmdshow elements accumulate, unlike units.
    devices->push_back(std::move(d));
  }
}

void LoadExmlNodes(const XmlElement& root, ProductConfig* c) {
  for (const XmlElement& child : root.children) {
    if (child.name == "unit") {
      if (!c->astro_mode) ParseExmlUnits(child, &c->units);
    } else if (child.name == "oem") {
      ParseExmlOem(child, c);
    } else if (child.name == "wdmdshow") {
      if (!c->astro_mode) ParseExmlWdmDevices(child, &c->wdm_devices);
    }
  }
  // Done after the loop so that this style overrides a uistyle from any oem element. astro_mode
  // must already be set when this method is entered, because the loop tests it as well.
  if (c->astro_mode) {
    c->ui_style = kAstronomyUiStyle;
    c->units.clear();
  }
  // Comes last because defaults may only fill the names that no element has set.
  SetProductNames(c);
}

void SetProductNames(ProductConfig* c) {
  if (c->app_name.empty()) c->app_name = c->astro_mode ? kDefaultAstronomyAppName : kDefaultMicroscopeAppName;
  if (c->company.empty()) c->company = kDefaultCompanyName;
  if (c->url.empty()) c->url = kDefaultMakerUrl;
  // Must follow the line that fills url, since an empty display text takes over the final address,
  // default or not.
  if (c->url_display.empty()) c->url_display = c->url;
  if (c->camera_sdk_dll.empty()) c->camera_sdk_dll = kDefaultCameraSdkDll;
  if (c->net_camera_sdk_dll.empty()) c->net_camera_sdk_dll = kDefaultNetCameraSdkDll;
}

std::string ReadProductConfig(const XmlElement* root, ProductConfig* config) {
  *config = ProductConfig{};
  if (root == nullptr || root->name != "zoltview") return exml_text::kBadSyntax;
  const std::string* version = root->Attribute("version");
  // The version is compared as text, so "2.0" or "02" is refused.
  if (version == nullptr || *version != "2") return exml_text::kBadVersion;
  // Has to be set before LoadExmlNodes, which decides by it whether units and devices are read and
  // which default application name applies.
  config->astro_mode = ExmlSwitch(root->Attribute("ascom"));
  config->net_camera_enabled = ExmlSwitch(root->Attribute("zoltnam"));
  config->rtp_over_rtsp = ExmlSwitch(root->Attribute("rtpoverrtsp"));
  if (const std::string* update = root->Attribute("mxupdate")) config->update_url = *update;
  LoadExmlNodes(*root, config);
  return {};
}

std::vector<ExmlUnitRecord> BuildUnitRecords(
    const std::vector<ExmlUnit>& units, const std::function<const std::u16string*(const std::string&)>& translate) {
  std::vector<ExmlUnitRecord> records;
  records.reserve(units.size());
  for (const ExmlUnit& u : units) {
    ExmlUnitRecord r{};
    r.one_a = 1;
    r.one_b = 1;
    r.ratio = u.ratio;
    // For the abbreviation "mm" the keys are "ids_mm" and "ids_abbr_mm". Without a translation the
    // name field shows the key itself, while the short form falls back to the plain "mm".
    const std::string name_key = "ids_" + u.abbr;
    if (const std::u16string* name = translate(name_key))
      CopyCut(*name, r.name, std::size(r.name));
    else
      CopyCut(name_key, r.name, std::size(r.name));
    if (const std::u16string* shown = translate("ids_abbr_" + u.abbr))
      CopyCut(*shown, r.display_abbr, std::size(r.display_abbr));
    else
      CopyCut(u.abbr, r.display_abbr, std::size(r.display_abbr));
    // This field keeps the untranslated abbreviation, whatever the two shown texts became.
    CopyCut(u.abbr, r.abbr, std::size(r.abbr));
    records.push_back(r);
  }
  return records;
}

}   // namespace zv
