// An in-memory settings store: used by tests and by callers without a registry.
#pragma once

#include <map>
#include <string>

#include "driver/core/pipeline/imgproc.h"

// Keeps 32-bit words in a map keyed by name, which the interface calls and the direct accessors
// share.
class MemorySettingsStore final : public ImgProcSettingsStore {
 public:
  std::optional<uint32_t> read_dword(const char* name) override {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void write_dword(const char* name, uint32_t value) override {
    values_[name] = value;
    ++writes_;
  }
  void erase(const std::string& name) { values_.erase(name); }
  bool has(const std::string& name) const { return values_.count(name) != 0; }
  // Throws std::out_of_range for a missing name, where read_dword answers nothing; a stored
  // 0xFFFFFFFF comes back as -1.
  int32_t get(const std::string& name) const { return static_cast<int32_t>(values_.at(name)); }
  int writes() const { return writes_; }

 private:
  std::map<std::string, uint32_t> values_;
  // Counts write_dword calls, even those storing an unchanged value; erase leaves it alone.
  int writes_ = 0;
};
