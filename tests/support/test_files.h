// Whole files read and written through Win32 by the window tests (wide paths).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zv::test {

// The file's bytes; empty when it cannot be opened.
inline std::vector<uint8_t> ReadFileBytes(const std::u16string& path) {
  std::vector<uint8_t> out;
  HANDLE f = ::CreateFileW(reinterpret_cast<const WCHAR*>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  out.resize(::GetFileSize(f, nullptr));
  DWORD got = 0;
  if (!out.empty()) ::ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
  ::CloseHandle(f);
  return out;
}

// Creates or replaces the file with the bytes.
inline void WriteFileBytes(const std::u16string& path, const void* bytes, size_t size) {
  HANDLE f = ::CreateFileW(reinterpret_cast<const WCHAR*>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  if (size) ::WriteFile(f, bytes, static_cast<DWORD>(size), &put, nullptr);
  ::CloseHandle(f);
}

}   // namespace zv::test
