// What the product configuration decides, read from its XML elements. The XML parser (MSXML in the
// application) hands over the document element as an XmlElement tree; the rules here are portable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

// One XML element: name, attributes in document order and child elements (UTF-8).
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;

  // The attribute's text, or null when it is absent or empty (an empty text counts as absent).
  const std::string* Attribute(std::string_view attr) const;
};

struct ExmlUnit {
  std::string abbr;
  double ratio = 0;
};

struct WdmDeviceEntry {
  std::string pidvid;   // fragment of a device path, matched as a substring
  std::string name;
  bool has_name = false;
  bool trigger = false;
  bool stillmatch = false;
  bool fbs = false;
};

struct ProductConfig {
  bool astro_mode = false;                   // g_AstroMode
  bool net_camera_enabled = false;           // g_NetCameraEnabled
  bool rtp_over_rtsp = false;                // g_RtpOverRtsp
  std::string update_url;                    // empty: no update check
  std::vector<ExmlUnit> units;               // microscope mode only
  std::vector<WdmDeviceEntry> wdm_devices;   // microscope mode only

  std::string app_name;      // g_AppName
  std::string app_display;   // about box
  std::string company;       // g_CompanyName
  std::string url;           // maker's web address
  std::string url_display;   // text shown for it
  std::string version_text;
  std::string camera_sdk_dll;       // g_CameraSdkDll
  std::string net_camera_sdk_dll;   // g_NetCameraSdkDll
  int ui_style = 0;                 // g_UiStyle
  bool show_company_on_main_window = false;
  std::string camera_sidebar;   // g_CameraSidebar

  // "<company>\<application>": the registry key below HKEY_CURRENT_USER\Software.
  std::string RegistryKey() const { return company + "\\" + app_name; }
};

// The defaults SetProductNames fills in.
inline constexpr const char* kDefaultMicroscopeAppName = "ZoltView";
inline constexpr const char* kDefaultAstronomyAppName = "ZoltSky";
inline constexpr const char* kDefaultCompanyName = "Zolt Imaging";
inline constexpr const char* kDefaultMakerUrl = "https://www.zoltimaging.example/";
inline constexpr const char* kDefaultCameraSdkDll = "zoltcam.dll";
inline constexpr const char* kDefaultNetCameraSdkDll = "zoltnam.dll";
inline constexpr int kAstronomyUiStyle = 4;

// A switch: "true" in any letter case, or exactly "1".
bool ExmlSwitch(const std::string* text);
// A ratio that parses whole as a number within 1e-36 to 1e36.
bool ParseExmlRatio(const std::string& text, double* ratio);
// The visual style of a `uistyle` name (case-sensitive), 0 for an unknown one.
int UiStyleFromName(std::string_view name);

void ParseExmlUnits(const XmlElement& unit, std::vector<ExmlUnit>* units);
void ParseExmlOem(const XmlElement& oem, ProductConfig* config);
void ParseExmlWdmDevices(const XmlElement& wdmdshow, std::vector<WdmDeviceEntry>* devices);
// Walks the root's children, then fills in the defaults (SetProductNames).
void LoadExmlNodes(const XmlElement& root, ProductConfig* config);
void SetProductNames(ProductConfig* config);

// Reads the document element: an empty string and the configuration, or the fixed failure text.
// root is null when the document has no element named "zoltview".
std::string ReadProductConfig(const XmlElement* root, ProductConfig* config);

// One unit record handed to the layer module (layout shared with it: wide texts are UTF-16).
struct ExmlUnitRecord {
  int32_t one_a;
  int32_t one_b;
  double ratio;
  char16_t name[64];
  char16_t display_abbr[16];
  char16_t abbr[16];
};

// Builds the records of the units; translate gives the text of a key, or null when it has none.
std::vector<ExmlUnitRecord> BuildUnitRecords(const std::vector<ExmlUnit>& units,
                                             const std::function<const std::u16string*(const std::string&)>& translate);

}   // namespace zv
