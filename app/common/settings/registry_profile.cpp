// Profile values as REG_DWORD and REG_SZ under the application's key.
#include "app/common/settings/registry_profile.h"

#include <algorithm>
#include <vector>

#include "platform/afx/state/registry_value.h"

namespace zv {

namespace {

// Reads and writes settings as registry values of the current user, with the constructor fixing
// the key prefix that SectionPath later completes. No key handle is kept: each access names the
// full path again. A failed read, such as a missing value or one of another type, gives the
// caller's default, while the result of a write is not reported. W lends out the string's own
// buffer, so the string must outlive the call; the temporaries passed here do.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

std::u16string Ascii(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

}   // namespace

std::u16string Utf8ToWide(const std::string& utf8) {
  // The first call asks for the length in UTF-16 units, the second fills the buffer. Empty or
  // unconvertible input gives 0 and so an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<LPWSTR>(out.data()),
                        n);
  return out;
}

RegistryProfile::RegistryProfile(const std::string& company, const std::string& application) {
  const std::u16string app = Utf8ToWide(application);
  // The trailing backslash lets SectionPath simply append the section name.
  base_ = u"Software\\" + Utf8ToWide(company) + u"\\" + app + u"\\" + app + u"\\";
}

std::u16string RegistryProfile::SectionPath(const char* section) const {
  return base_ + Ascii(section);
}

int32_t RegistryProfile::GetInt(const char* section, const char* key, int32_t def) const {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, W(SectionPath(section)), W(Ascii(key)), RRF_RT_REG_DWORD, &type, &value, &size) !=
      ERROR_SUCCESS)
    return def;
  return static_cast<int32_t>(value);
}

std::u16string RegistryProfile::GetString(const char* section, const char* key, const std::u16string& def) const {
  DWORD size = 0;
  const std::u16string path = SectionPath(section), name = Ascii(key);
  if (RegGetValueW(HKEY_CURRENT_USER, W(path), W(name), RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
      size > 1 << 20)
    return def;
  // The spare two bytes leave room for one more character; a value that grew beyond them since the
  // size query fails the second read and gives the default.
  std::vector<uint8_t> bytes(size + sizeof(char16_t));
  size = static_cast<DWORD>(bytes.size());
  if (RegGetValueW(HKEY_CURRENT_USER, W(path), W(name), RRF_RT_REG_SZ, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
    return def;
  // the text up to its first NUL, within the bytes read
  return regvalue::Text(bytes.data(), std::min<size_t>(size, bytes.size()));
}

void RegistryProfile::WriteInt(const char* section, const char* key, int32_t value) {
  const DWORD v = static_cast<DWORD>(value);
  RegSetKeyValueW(HKEY_CURRENT_USER, W(SectionPath(section)), W(Ascii(key)), REG_DWORD, &v, sizeof v);
}

void RegistryProfile::WriteString(const char* section, const char* key, const std::u16string& value) {
  // The size is in bytes and includes the terminating NUL: "jpg" is stored as 8 bytes.
  RegSetKeyValueW(HKEY_CURRENT_USER, W(SectionPath(section)), W(Ascii(key)), REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

}   // namespace zv
