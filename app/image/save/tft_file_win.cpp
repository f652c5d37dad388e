/*
 * Moves TFT pictures between memory and disk. Saving encodes the whole picture first and returns
 * the encoder's result before any file is touched; only then are the bytes written, flushed,
 * closed and moved onto the target, in that order. Loading hands the bytes to the decoder only
 * after a complete read. *error is cleared at the start, so a failure of the encoder or decoder
 * leaves it at 0.
 */
#include "app/image/save/tft_file_win.h"

#include <vector>

#include "shared/temp_journal_win.h"

namespace zv {
namespace {

// Checked before the buffer is allocated; it also keeps the size within the DWORD that ReadFile
// takes.
constexpr unsigned long long kMaxFileBytes = 1ull << 30;

void SetError(DWORD* out, DWORD value) {
  if (out != nullptr) *out = value;
}

}   // namespace

bool WriteFileReplacing(const WCHAR* path, const void* bytes, size_t size, DWORD* error) {
  SetError(error, 0);
  // WriteFile takes a 32-bit length, and the cast below would cut a larger size.
  if (path == nullptr || size > 0xFFFFFFFFu) {
    SetError(error, ERROR_INVALID_PARAMETER);
    return false;
  }
  // The temporary file goes beside the target, so the final move stays on one volume.
  WCHAR folder[MAX_PATH];
  lstrcpynW(folder, path, MAX_PATH);
  WCHAR* slash = nullptr;
  // Finds the last separator of either kind: "D:\pics\a.tft" gives "D:\pics", and a bare file name
  // uses the current folder.
  for (WCHAR* p = folder; *p != 0; ++p)
    if (*p == L'\\' || *p == L'/') slash = p;
  if (slash != nullptr) {
    *slash = 0;
  } else {
    lstrcpyW(folder, L".");
  }
  // Made before the temporary file and kept until the function returns, so it covers the file's
  // whole life.
  const zv::TempRecord record = zv::RecordSystemTempNames(folder, "zvt");
  WCHAR temp[MAX_PATH];
  // With 0 as the number, the call also creates an empty file to reserve the name; failures after
  // this point must delete it.
  if (GetTempFileNameW(folder, L"zvt", 0, temp) == 0) {
    SetError(error, GetLastError());
    return false;
  }
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  DWORD code = ok ? 0 : GetLastError();
  if (ok) {
    DWORD written = 0;
    // A short write counts as a failure even when WriteFile reports success. The last error may
    // then be 0, hence the fallback code.
    ok = size == 0 || (WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size);
    if (!ok) code = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    // Flushed before the move: a full disk shows here, not after the old file is gone.
    if (ok && !FlushFileBuffers(file)) ok = false, code = GetLastError();
    // The file was opened without sharing, so it must be closed before the move. An earlier error
    // code is kept.
    if (!CloseHandle(file) && ok) ok = false, code = GetLastError();
  }
  if (ok && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ok = false, code = GetLastError();
  if (!ok) {
    // The code was saved beforehand, as this call can change the last error.
    DeleteFileW(temp);
    SetError(error, code != 0 ? code : ERROR_WRITE_FAULT);
  }
  return ok;
}

TftResult SaveTftFile(const WCHAR* path, const PackedDib* dib, const TftWriteOptions& options, DWORD* error) {
  SetError(error, 0);
  std::vector<uint8_t> bytes;
  const TftResult encoded = tft_encode(dib, options, bytes);
  if (encoded != kTftOk) return encoded;
  return WriteFileReplacing(path, bytes.data(), bytes.size(), error) ? kTftOk : kTftWriteFailed;
}

TftResult LoadTftFile(const WCHAR* path, TftJpegCodec* codec, bool read_layers, TftPicture& picture, DWORD* error) {
  SetError(error, 0);
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetError(error, GetLastError());
    return kTftOpenFailed;
  }
  LARGE_INTEGER size{};
  std::vector<uint8_t> bytes;
  bool ok = GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) <= kMaxFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes.empty() ||
         (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
  }
  if (!ok) SetError(error, GetLastError());
  CloseHandle(file);
  if (!ok) return kTftReadFailed;
  return tft_decode(bytes.data(), bytes.size(), codec, read_layers, picture);
}

std::u16string SystemErrorText(DWORD error) {
  WCHAR buffer[512] = {};
  // No arguments are passed, so inserts such as %1 must be left alone. On failure n is 0 and the
  // text stays empty.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                                 512, nullptr);
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), n);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return text;
}

}   // namespace zv
