/*
 * Moves a list of parameter groups between memory and a file, leaving the format itself to
 * BuildPgtImage and ParsePgtBuffer. Export builds the complete image before it opens the file, and
 * import reads the complete file before it parses. Both answer with a kPgt code.
 */
#include "driver/filter/pages/pgt_file.h"

#include <new>

namespace zv::filter {

int ExportPgtFile(const WCHAR* path, const char16_t modelName[kPgtModelNameChars],
                  const std::vector<ParameterGroupEntry>& groups) {
  std::vector<uint8_t> image;
  // Building comes first because CREATE_ALWAYS empties an existing file: when memory runs out, the
  // old file is still intact.
  if (!BuildPgtImage(modelName, groups.data(), groups.size(), &image)) return kPgtNoMemory;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kPgtCannotOpen;
  DWORD written = 0;
  bool ok =
      WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr) && written == image.size();
  // CloseHandle stands on the left so that it runs even after a failed write. The file was opened
  // without sharing, so DeleteFileW needs it closed.
  ok = CloseHandle(file) && ok;
  if (!ok) {
    DeleteFileW(path);   // a short file would read back as damaged
    return kPgtCannotOpen;
  }
  return kPgtOk;
}

int ImportPgtFile(const WCHAR* path, const char16_t modelName[kPgtModelNameChars],
                  std::vector<ParameterGroupEntry>* groups) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kPgtCannotOpen;
  // Stands for a size out of range, a failed allocation and a short read alike.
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

}   // namespace zv::filter
