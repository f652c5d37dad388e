/*
 * Keeps the module's settings as registry values and works out where the key and the unit file
 * live. The get and set methods go through Query and Write, which do nothing with a null key, so a
 * store without one finds no values and drops what is written. Company and application names must
 * pass IsPlainName before they become part of a registry or folder path. UnitFilePath answers a
 * Windows path, which UnixPathOf converts for the portable file code.
 */
#include "app/layers/ui/layer_registry.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/afx/state/registry_value.h"

namespace zv::layers {

namespace {

// Widens byte by byte, so value names must be ASCII.
std::u16string Wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// Reads a value of the given type into out (size bytes at most); answers the bytes read, or -1.
LONG Query(HKEY key, const std::string& name, DWORD type, void* out, DWORD size) {
  if (!key) return -1;
  // Goes in as the buffer's size and comes back as the value's length. A value larger than the
  // buffer makes the call fail and so counts as missing.
  DWORD got_type = 0, got = size;
  if (RegQueryValueExW(key, W(Wide(name)), nullptr, &got_type, static_cast<BYTE*>(out), &got) != ERROR_SUCCESS ||
      got_type != type)
    return -1;
  return LONG(got);
}

void Write(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size) {
  if (key) RegSetValueExW(key, W(Wide(name)), 0, type, static_cast<const BYTE*>(data), size);
}

// An existing folder counts as success. Only the last part of the path is made, so a parent has to
// be created before its child.
bool CreateFolder(const std::u16string& path) {
  return CreateDirectoryW(W(path), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}   // namespace

// A missing value leaves the argument untouched, so a default put there by the caller survives.
bool RegistrySettingsStore::GetDword(const std::string& name, uint32_t& value) {
  uint8_t bytes[4];
  const LONG got = Query(key_, name, REG_DWORD, bytes, sizeof bytes);
  const std::optional<uint32_t> v = got < 0 ? std::nullopt : regvalue::Dword(REG_DWORD, bytes, size_t(got));
  if (v) value = *v;
  return v.has_value();
}

bool RegistrySettingsStore::GetString(const std::string& name, std::u16string& value) {
  uint8_t bytes[32 * sizeof(WCHAR)];   // the field's 32 units
  LONG got = Query(key_, name, REG_SZ, bytes, sizeof bytes);
  if (got < 0) return false;
  // REG_SZ data need not end in a zero, so the length actually read is passed along to bound the
  // text.
  value = regvalue::Text(bytes, std::min<size_t>(size_t(got), sizeof bytes), 32);
  return true;
}

bool RegistrySettingsStore::GetBinary48(const std::string& name, uint8_t value[48]) {
  uint8_t buf[48];
  // The exact comparison refuses shorter values too, and the caller's table is written only once
  // all 48 bytes are there.
  if (Query(key_, name, REG_BINARY, buf, sizeof buf) != LONG(sizeof buf)) return false;
  std::memcpy(value, buf, 48);
  return true;
}

void RegistrySettingsStore::SetDword(const std::string& name, uint32_t value) {
  Write(key_, name, REG_DWORD, &value, sizeof value);
}

void RegistrySettingsStore::SetString(const std::string& name, const std::u16string& value) {
  // The size is in bytes and includes the terminator: "Arial" is 6 units, 12 bytes.
  Write(key_, name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(char16_t)));
}

void RegistrySettingsStore::SetBinary48(const std::string& name, const uint8_t value[48]) {
  Write(key_, name, REG_BINARY, value, 48);
}

void RegistrySettingsStore::Delete(const std::string& name) {
  if (key_) RegDeleteValueW(key_, W(Wide(name)));
}

bool IsPlainName(const std::u16string& name) {
  return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"\\/") == std::u16string::npos;
}

std::u16string LayerSettingsKeyPath(const std::u16string& company, const std::u16string& application) {
  if (!IsPlainName(company) || !IsPlainName(application)) return {};
  return u"SOFTWARE\\" + company + u"\\" + application + u"\\layerdll";
}

// RegCreateKeyExW also makes missing parent keys. The caller owns the handle and closes it with
// RegCloseKey.
HKEY OpenLayerSettingsKey(const std::u16string& company, const std::u16string& application) {
  std::u16string path = LayerSettingsKeyPath(company, application);
  HKEY key = nullptr;
  if (path.empty() || RegCreateKeyExW(HKEY_CURRENT_USER, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

std::u16string UnitFilePath(const std::u16string& company, const std::u16string& application) {
  WCHAR exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so it is refused like a failure.
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string path(reinterpret_cast<const char16_t*>(exe), n);
  size_t slash = path.find_last_of(u"\\/");
  std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
  std::u16string name = path.substr(folder.size());
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  name += u".unit";

  WCHAR data[MAX_PATH];
  // If a name is not plain, the data folder cannot be had or a folder cannot be made, control
  // falls through to the path beside the executable.
  if (IsPlainName(company) && IsPlainName(application) &&
      SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, data) == S_OK) {
    std::u16string dir = reinterpret_cast<const char16_t*>(data);
    if (!dir.empty() && dir.back() != u'\\') dir += u'\\';
    dir += company;
    if (CreateFolder(dir)) {
      dir += u"\\" + application;
      if (CreateFolder(dir)) return dir + u"\\" + name;
    }
  }
  return folder + name;
}

std::string UnixPathOf(const std::u16string& dos_path) {
  if (dos_path.empty()) return {};
  char* unix_path = wine_get_unix_file_name(W(dos_path));
  if (!unix_path) return {};
  std::string out = unix_path;
  // Wine allocates the result on the process heap; it is released here once copied.
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

}   // namespace zv::layers
