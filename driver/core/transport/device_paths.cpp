/*
 * Turns a transport device id into the path to open, and returns an empty string when the id's
 * fixed parts do not parse. The vendor and product outputs are written only after the whole check
 * has passed, so a rejected id leaves them untouched.
 */
#include "driver/core/transport/device_paths.h"

#include <cctype>

namespace {

bool ParseHex4(const std::u16string& text, size_t at, uint16_t* out) {
  if (at + 4 > text.size()) return false;
  uint16_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char16_t c = text[i];
    int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
    if (digit < 0) return false;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  *out = value;
  return true;
}

bool StartsWithNoCase(const std::u16string& text, size_t at, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (at + i >= text.size()) return false;
    char16_t c = text[at + i];
    // Only the text is folded, so the prefix must be given in lower case.
    if (c < 128 && std::tolower(static_cast<int>(c)) != prefix[i]) return false;
    if (c >= 128) return false;
  }
  return true;
}

}   // namespace

std::u16string KernelDevicePath(const std::u16string& id, uint16_t* productId) {
  size_t i = 0;
  while (i < id.size() && id[i] >= u'0' && id[i] <= u'9') ++i;
  // One to ten digits must stand before the dash.
  if (i == 0 || i > 10 || i >= id.size() || id[i] != u'-') return {};
  uint16_t pid = 0;
  if (!ParseHex4(id, i + 1, &pid)) return {};
  if (productId) *productId = pid;
  return u"\\\\.\\zoltcam-" + id;
}

std::u16string WinUsbDevicePath(const std::u16string& id, uint16_t* vendorId, uint16_t* productId) {
  if (!StartsWithNoCase(id, 0, "\\\\?\\usb#vid_")) return {};
  uint16_t vid = 0, pid = 0;
  // The first prefix is 12 characters long, so the vendor digits sit at 12 to 15, "&pid_" at 16
  // and the product digits at 21.
  const size_t at = 12;
  if (!ParseHex4(id, at, &vid) || !StartsWithNoCase(id, at + 4, "&pid_") || !ParseHex4(id, at + 9, &pid)) return {};
  if (vendorId) *vendorId = vid;
  if (productId) *productId = pid;
  return id + u"#{05476310-0000-0000-0000-000000000000}";
}
