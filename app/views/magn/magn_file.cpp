/*
 * Keeps one magnification table in memory for the whole program and moves it to and from disk.
 * Loading builds the path, reads the whole file and leaves decoding and checking to ReadMagnBytes;
 * saving takes the bytes of WriteMagnBytes through a temporary file. The free functions at the end
 * work on the shared table, and of those that change it only MagnAddEntry saves at once. The
 * folder names enter into the path, so they must be set before the first load or save.
 */
#include "app/views/magn/magn_file.h"

#include <shlobj.h>

#include <vector>

#include "platform/afx/afxwin.h"
#include "shared/temp_journal_win.h"

namespace zv::magn {

namespace {

// Empty until SetMagnFolderNames is called; an empty name adds no folder level to the path.
std::string g_company, g_application;

// (std::wstring is not usable here: the C++ library's wide strings have 4-byte characters.)
std::u16string Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. As the length is passed explicitly, no terminator is counted and
  // the result holds exactly the converted text; a failed conversion gives an empty string.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::vector<WCHAR> out(static_cast<size_t>(n));
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return std::u16string(reinterpret_cast<const char16_t*>(out.data()), out.size());
}

LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

std::u16string FromCodePage(const char* text, size_t length) {
  if (length == 0) return {};
  // Names in the oldest file layout are bytes in a code page. ReadMagnBytes receives this function
  // as its converter, and an empty result ends its list.
  const int n = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return {};
  std::vector<WCHAR> out(static_cast<size_t>(n));
  ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), out.data(), n);
  return std::u16string(reinterpret_cast<const char16_t*>(out.data()), out.size());
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(size > 1u << 20 ? 1u << 20 : size);
    // WriteFile may take fewer bytes than offered, so the loop goes on from where it stopped.
    // Success with nothing written counts as failure, as the loop would otherwise never end.
    if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written, size -= written;
  }
  return true;
}

}   // namespace

MagnTable& AppMagnTable() {
  // Built at the first call and then shared, so references and entry pointers handed out stay
  // valid until the program ends.
  static MagnTable table;
  return table;
}

void SetMagnFolderNames(const std::string& company, const std::string& application) {
  g_company = company;
  g_application = application;
}

std::u16string MagnFilePath(bool create_folders) {
  WCHAR exe[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // A result of MAX_PATH means that the path was cut off, so it is refused like a failure.
  if (n == 0 || n >= MAX_PATH) return {};
  const std::u16string exe_path(reinterpret_cast<const char16_t*>(exe), n);
  const size_t slash = exe_path.find_last_of(u"\\/");
  // The data file is named after the program: "C:\Apps\scope.exe" gives "scope.magn".
  std::u16string name = slash == std::u16string::npos ? exe_path : exe_path.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  name += u".magn";

  WCHAR local[MAX_PATH] = {};
  std::u16string folder;
  if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, local))) {
    folder = reinterpret_cast<const char16_t*>(local);
    // The outer folder comes first because CreateDirectoryW makes only one level at a time. It
    // fails for a folder that already exists, so its result is not looked at.
    for (const std::string& part : {g_company, g_application}) {
      if (part.empty()) continue;
      folder += u"\\" + Wide(part);
      if (create_folders) ::CreateDirectoryW(W(folder), nullptr);
    }
  } else {
    folder = slash == std::u16string::npos ? std::u16string(u".") : exe_path.substr(0, slash);
  }
  return folder + u"\\" + name;
}

bool MagnReadFile(MagnTable& table, LPCWSTR path) {
  table.Clear();
  HANDLE file =
      ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = false;
  // only the three known lengths are ever read
  if (::GetFileSizeEx(file, &size) &&
      (size.QuadPart == LONGLONG(kMagnFileSize) || size.QuadPart == LONGLONG(kMagnFileSizeInt) ||
       size.QuadPart == LONGLONG(kMagnFileSizeNarrow))) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A short read counts as a failure, so a partly filled buffer is never decoded.
    if (::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size())
      ok = ReadMagnBytes(bytes.data(), bytes.size(), table, &FromCodePage);
  }
  ::CloseHandle(file);
  if (!ok) table.Clear();
  return ok;
}

bool MagnWriteFile(const MagnTable& table, int32_t index, LPCWSTR path) {
  const std::u16string target(reinterpret_cast<const char16_t*>(path));
  const size_t slash = target.find_last_of(u"\\/");
  // The temporary file goes into the target's own folder so that the final move stays on one
  // volume; MoveFileExW is not given the flag that lets it copy between volumes.
  const std::u16string folder = slash == std::u16string::npos ? std::u16string(u".") : target.substr(0, slash);
  const zv::TempRecord record = zv::RecordSystemTempNames(W(folder), "mgn");
  WCHAR temp[MAX_PATH];
  // With 0 as its number this call also creates the file, to reserve the name. It is therefore
  // opened again below with CREATE_ALWAYS, and must be deleted on each failure from here on.
  if (::GetTempFileNameW(W(folder), L"mgn", 0, temp) == 0) return false;
  HANDLE file = ::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ::DeleteFileW(temp);
    return false;
  }
  const std::vector<uint8_t> bytes = WriteMagnBytes(table, index);
  bool ok = WriteAll(file, bytes.data(), bytes.size());
  // ok stands last in both conditions, so that flushing and closing happen even after a failed
  // write. The file was opened without sharing and has to be closed before it can be moved or
  // deleted.
  ok = ::FlushFileBuffers(file) && ok;
  ok = ::CloseHandle(file) && ok;
  if (ok) ok = ::MoveFileExW(temp, W(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) ::DeleteFileW(temp);
  return ok;
}

}   // namespace zv::magn

using zv::magn::AppMagnTable;

void MagnLoadTable() {
  // Loading creates no folders. If there is no file yet, the table simply stays empty.
  const std::u16string path = zv::magn::MagnFilePath(false);
  if (path.empty()) return;
  zv::magn::MagnReadFile(AppMagnTable(), reinterpret_cast<LPCWSTR>(path.c_str()));
}

void MagnSaveTable() {
  const std::u16string path = zv::magn::MagnFilePath(true);
  if (path.empty()) return;
  const LPCWSTR target = reinterpret_cast<LPCWSTR>(path.c_str());
  if (!zv::magn::MagnWriteFile(AppMagnTable(), AppMagnTable().current, target)) zv::magn::ReportMagnSaveFailure(target);
}

const zv::magn::MagnEntry* MagnGetCurrent() {
  // The pointer leads into the shared table, so a later load or edit changes what it shows; it is
  // null without a current entry.
  return AppMagnTable().Current();
}

double MagnGetPixelSize(int32_t a, int32_t b) {
  return AppMagnTable().PixelSize(a, b);
}

BOOL MagnHasName(const WCHAR* name) {
  return name != nullptr && AppMagnTable().HasName(reinterpret_cast<const char16_t*>(name));
}

BOOL MagnHasRoom() {
  return AppMagnTable().HasRoom();
}

void MagnAddEntry(double pixels_per_metre, const WCHAR* name) {
  // A null or empty name is turned away like a full table, with no save and no message. The new
  // entry does not become the current one.
  if (name == nullptr || !AppMagnTable().Add(pixels_per_metre, reinterpret_cast<const char16_t*>(name))) return;
  MagnSaveTable();
  if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->m_hWnd != nullptr)
    ::PostMessageW(main->m_hWnd, zv::WM_SCOPE_MAGNCHANGED, 1, 0);
}

void MagnSetCurrent(int32_t index) {
  // Changes only the table in memory; the index reaches the file with the next MagnSaveTable.
  AppMagnTable().SetCurrent(index);
}
