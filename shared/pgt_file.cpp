#include "shared/pgt_file.h"

#include <new>

#include "shared/temp_journal_win.h"

namespace zv {

namespace {

// Writes the bytes to a temporary file beside the target and moves it over the target only once it
// is whole on disk, so a failed write leaves the old file as it was.
bool WriteReplacing(const WCHAR* path, const std::vector<uint8_t>& bytes) {
  WCHAR folder[MAX_PATH];
  lstrcpynW(folder, path, MAX_PATH);
  WCHAR* slash = nullptr;
  for (WCHAR* p = folder; *p != 0; ++p)
    if (*p == L'\\' || *p == L'/') slash = p;
  if (slash != nullptr)
    *slash = 0;
  else
    lstrcpyW(folder, L".");
  const zv::TempRecord record = zv::RecordSystemTempNames(folder, "zvp");
  WCHAR temp[MAX_PATH];
  if (GetTempFileNameW(folder, L"zvp", 0, temp) == 0) return false;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    DWORD written = 0;
    ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    ok = ok && FlushFileBuffers(file);   // a full disk shows here, while the old file is still there
    ok = CloseHandle(file) && ok;
  }
  ok = ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp);
  return ok;
}

}   // namespace

int ExportPgtFile(const WCHAR* path, const char16_t modelName[kPgtModelNameChars],
                  const std::vector<ParameterGroupEntry>& groups) {
  std::vector<uint8_t> image;
  if (!BuildPgtImage(modelName, groups.data(), groups.size(), &image)) return kPgtNoMemory;
  return WriteReplacing(path, image) ? kPgtOk : kPgtCannotOpen;
}

int ImportPgtFile(const WCHAR* path, const char16_t modelName[kPgtModelNameChars],
                  std::vector<ParameterGroupEntry>* groups) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kPgtCannotOpen;
  int result = kPgtBadFormat;
  LARGE_INTEGER size{};
  // No real file is larger than the image of the most groups a list may hold: refuse before reading.
  if (GetFileSizeEx(file, &size) && size.QuadPart >= static_cast<LONGLONG>(kPgtMinImageSize) &&
      size.QuadPart <= static_cast<LONGLONG>(kPgtMaxImageSize)) {
    std::vector<uint8_t> image;
    try {
      image.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      image.clear();
    }
    DWORD read = 0;
    if (!image.empty() && ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &read, nullptr) &&
        read == image.size())
      result = ParsePgtBuffer(image.data(), image.size(), modelName, groups);
  }
  CloseHandle(file);
  return result;
}

}   // namespace zv
