// The Win32 homes of the module's settings and units: the "layerdll" registry key under the
// application's key in HKEY_CURRENT_USER, and the unit table file in the per-user data folder.
#pragma once

#include <windows.h>

#include <string>

#include "app/layers/core/layer_settings.h"

namespace zv::layers {

// The settings store over an open registry key: numbers as 4-byte REG_DWORD, the face name as REG_SZ,
// the column tables as REG_BINARY of 48 bytes. A value of another type or size counts as missing.
class RegistrySettingsStore final : public SettingsStore {
 public:
  explicit RegistrySettingsStore(HKEY key) : key_(key) {}
  bool GetDword(const std::string& name, uint32_t& value) override;
  // At most 32 units with the terminator, as the face name field holds.
  bool GetString(const std::string& name, std::u16string& value) override;
  bool GetBinary48(const std::string& name, uint8_t value[48]) override;
  void SetDword(const std::string& name, uint32_t value) override;
  void SetString(const std::string& name, const std::u16string& value) override;
  void SetBinary48(const std::string& name, const uint8_t value[48]) override;
  void Delete(const std::string& name) override;

 private:
  HKEY key_;
};

// A company or application name usable as one registry or folder name: not empty, no path
// separator, not "." or "..". The names come from the product configuration.
bool IsPlainName(const std::u16string& name);

// "SOFTWARE\<company>\<application>\layerdll"; empty when a name is not plain.
std::u16string LayerSettingsKeyPath(const std::u16string& company, const std::u16string& application);
// Creates or opens the key under HKEY_CURRENT_USER; null when that fails.
HKEY OpenLayerSettingsKey(const std::u16string& company, const std::u16string& application);

// The unit table file: the executable's file name with the extension ".unit", in the per-user local
// application-data folder's <company>\<application> (created when missing), else beside the
// executable. Empty when the executable's path cannot be had.
std::u16string UnitFilePath(const std::u16string& company, const std::u16string& application);
// The Unix form of a Windows path, for the portable file code; empty when it has none.
std::string UnixPathOf(const std::u16string& dos_path);

}   // namespace zv::layers
