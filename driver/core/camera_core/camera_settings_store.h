// The camera's settings key: 32-bit words (the image pipeline's and the camera's own values) and
// binary values (the parameter-group list). The driver backs it with the camera's registry key; tests
// and cameras without a key use the memory store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/pipeline/imgproc.h"

class CameraSettingsStore : public ImgProcSettingsStore {
 public:
  // Null when the value is missing or cannot be read.
  virtual std::optional<std::vector<uint8_t>> read_binary(const char* name) = 0;
  virtual bool write_binary(const char* name, const void* data, size_t size) = 0;
};

class MemoryCameraSettings final : public CameraSettingsStore {
 public:
  std::optional<uint32_t> read_dword(const char* name) override {
    const auto it = dwords.find(name);
    if (it == dwords.end()) return std::nullopt;
    return it->second;
  }
  void write_dword(const char* name, uint32_t value) override { dwords[name] = value; }
  std::optional<std::vector<uint8_t>> read_binary(const char* name) override {
    const auto it = binaries.find(name);
    if (it == binaries.end()) return std::nullopt;
    return it->second;
  }
  bool write_binary(const char* name, const void* data, size_t size) override {
    if (fail_writes) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    binaries[name].assign(p, p + size);
    return true;
  }

  std::map<std::string, uint32_t> dwords;
  std::map<std::string, std::vector<uint8_t>> binaries;
  bool fail_writes = false;
};
