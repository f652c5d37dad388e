// The module's settings under the "layerdll" key: read over the defaults with their acceptance rules,
// written back at exit. The store is abstract so that the registry side stays outside this library.
#pragma once

#include <cstdint>
#include <string>

namespace zv::layers {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // false when the value is missing or not a 4-byte number
  virtual bool GetDword(const std::string& name, uint32_t& value) = 0;
  virtual bool GetString(const std::string& name, std::u16string& value) = 0;
  // false unless the value is binary of exactly 48 bytes
  virtual bool GetBinary48(const std::string& name, uint8_t value[48]) = 0;
  virtual void SetDword(const std::string& name, uint32_t value) = 0;
  virtual void SetString(const std::string& name, const std::u16string& value) = 0;
  virtual void SetBinary48(const std::string& name, const uint8_t value[48]) = 0;
  virtual void Delete(const std::string& name) = 0;
};

// LoadLayerSettings: every value over the built-in default. The face name is the default face
// (the menu font's) unless a non-empty stored one exists.
void LoadLayerSettings(SettingsStore& store);
void SaveLayerSettings(SettingsStore& store);

}   // namespace zv::layers
