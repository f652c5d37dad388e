// The settings store of tests: values kept in memory by "section/key"; what was written reads back, a
// key never written reads as the caller's default.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/common/settings/app_settings.h"

namespace zv::test {

class MemoryProfile : public ProfileReader, public ProfileWriter {
 public:
  int32_t GetInt(const char* section, const char* key, int32_t def) const override {
    const auto it = ints.find(Key(section, key));
    return it == ints.end() ? def : it->second;
  }
  std::u16string GetString(const char* section, const char* key, const std::u16string& def) const override {
    const auto it = texts.find(Key(section, key));
    return it == texts.end() ? def : it->second;
  }
  void WriteInt(const char* section, const char* key, int32_t value) override { ints[Key(section, key)] = value; }
  void WriteString(const char* section, const char* key, const std::u16string& value) override {
    texts[Key(section, key)] = value;
  }
  static std::string Key(const char* section, const char* key) { return std::string(section) + "/" + key; }

  std::map<std::string, int32_t> ints;
  std::map<std::string, std::u16string> texts;
};

}   // namespace zv::test
