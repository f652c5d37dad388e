// The settings profile in the registry: HKEY_CURRENT_USER\Software\<company>\<application>\<application>\<section>.
#pragma once

#include <windows.h>

#include <string>

#include "app/common/settings/app_settings.h"

namespace zv {

class RegistryProfile : public ProfileReader, public ProfileWriter {
 public:
  // company and application in UTF-8 (from the product configuration).
  RegistryProfile(const std::string& company, const std::string& application);

  int32_t GetInt(const char* section, const char* key, int32_t def) const override;
  std::u16string GetString(const char* section, const char* key, const std::u16string& def) const override;
  void WriteInt(const char* section, const char* key, int32_t value) override;
  void WriteString(const char* section, const char* key, const std::u16string& value) override;

 private:
  std::u16string SectionPath(const char* section) const;
  std::u16string base_;
};

std::u16string Utf8ToWide(const std::string& utf8);

}   // namespace zv
