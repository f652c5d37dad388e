// The camera's settings key under HKEY_CURRENT_USER: words accepted only as REG_DWORD of 4 bytes,
// binary values as REG_BINARY. Read errors answer nothing; write errors are reported or ignored.
#pragma once

#include <windows.h>

#include <string>

#include "driver/core/camera_core/camera_settings_store.h"
#include "shared/pgt_image.h"

// Each read or write opens the key at the stored path, does its work on one named value and closes
// the key again, so no handle is held between calls and nothing is cached. Writes create the key
// and its missing parents first; reads never create it, so an absent key reads as nullopt.
class RegistrySettingsStore final : public CameraSettingsStore {
 public:
  explicit RegistrySettingsStore(std::u16string keyPath) : path_(std::move(keyPath)) {}

  std::optional<uint32_t> read_dword(const char* name) override {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Path(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A 4-byte REG_BINARY fails on type and a 2-byte REG_DWORD on size; a longer value already
    // fails the query with ERROR_MORE_DATA.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4) return std::nullopt;
    return value;
  }
  void write_dword(const char* name, uint32_t value) override {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Path(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    DWORD v = value;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
  }
  std::optional<std::vector<uint8_t>> read_binary(const char* name) override {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Path(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<std::vector<uint8_t>> out;
    // Without a buffer this query yields just type and size, so the cap holds before anything is
    // allocated.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY &&
        size <= kPgtMaxImageSize) {
      std::vector<uint8_t> bytes(size);
      if (RegQueryValueExA(key, name, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS) {
        // The value may have shrunk since the first query; one that grew fails instead. An empty
        // value gives an empty vector, not nullopt.
        bytes.resize(size);
        out = std::move(bytes);
      }
    }
    RegCloseKey(key);
    return out;
  }
  bool write_binary(const char* name, const void* data, size_t size) override {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Path(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    const LONG rc = RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }

 private:
  // WCHAR has 16 bits like char16_t, so no conversion is needed.
  LPCWSTR Path() const { return reinterpret_cast<LPCWSTR>(path_.c_str()); }
  std::u16string path_;
};
