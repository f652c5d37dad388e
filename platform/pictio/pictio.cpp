#include "platform/pictio/pictio.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "shared/temp_journal_win.h"

namespace {

constexpr LONGLONG kMaxFileBytes = LONGLONG{1} << 30;

const char16_t* U16(const WCHAR* s) {
  return reinterpret_cast<const char16_t*>(s);
}

// The whole file, read in one call into a buffer of its size (left unfilled before the read: the read
// writes every byte of it or fails).
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// The file opened for reading, with its size; false with the error set when it cannot be opened or is
// too large (the handle is closed then).
bool OpenForReading(const WCHAR* path, HANDLE* file, uint64_t* bytes, ImageFileInfo* info) {
  *file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (*file == INVALID_HANDLE_VALUE) {
    pictio::SetError(info, u"The file cannot be opened.");
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(*file, &size) || size.QuadPart > kMaxFileBytes) {
    pictio::SetError(info, u"The file is too large.");
    CloseHandle(*file);
    return false;
  }
  *bytes = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool ReadWholeFile(HANDLE file, uint64_t size, FileBytes* bytes, ImageFileInfo* info) {
  bytes->size = static_cast<size_t>(size);
  bytes->data.reset(new (std::nothrow) uint8_t[bytes->size + 1]);
  DWORD read = 0;
  OVERLAPPED from{};   // from the start, wherever reads before left the file's position
  const bool ok =
      bytes->data != nullptr &&
      (bytes->size == 0 ||
       (ReadFile(file, bytes->data.get(), static_cast<DWORD>(bytes->size), &read, &from) && read == bytes->size));
  if (!ok) pictio::SetError(info, u"The file cannot be read.");
  return ok;
}

// `bytes` bytes of the file from `offset`, for the decodes that read only the parts they need.
bool ReadFileAt(void* context, uint64_t offset, void* into, size_t bytes) {
  if (bytes > MAXDWORD) return false;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  return ReadFile(static_cast<HANDLE>(context), into, static_cast<DWORD>(bytes), &read, &at) && read == bytes;
}

// The caller's allocator behind the codec's: its entries have the Win32 calling convention.
pictio::BlockAllocator CallerBlocks(const PictIOBlockAllocator* blocks) {
  return {[](void* c, size_t n) {
            return static_cast<const PictIOBlockAllocator*>(c)->alloc(
                static_cast<const PictIOBlockAllocator*>(c)->context, n);
          },
          [](void* c, void* block) {
            static_cast<const PictIOBlockAllocator*>(c)->release(static_cast<const PictIOBlockAllocator*>(c)->context,
                                                                 block);
          },
          const_cast<PictIOBlockAllocator*>(blocks)};
}

bool ValidAllocator(const PictIOBlockAllocator* blocks, ImageFileInfo* info) {
  if (blocks != nullptr && blocks->alloc != nullptr && blocks->release != nullptr) return true;
  pictio::SetError(info, u"There is no allocator for the picture.");
  return false;
}

// A picture whose rows can be read straight into its block (uncompressed TIFF) is read so; any other
// is read whole and decoded from memory.
void* OpenFile(const WCHAR* path, ImageFileInfo* info, const pictio::BlockAllocator& blocks) {
  HANDLE file;
  uint64_t size = 0;
  if (path == nullptr || !OpenForReading(path, &file, &size, info)) return nullptr;
  bool taken = false;
  void* dib = pictio::DecodeFromSource({file, size, ReadFileAt}, info, blocks, &taken);
  FileBytes bytes;
  const bool whole = !taken && ReadWholeFile(file, size, &bytes, info);
  CloseHandle(file);
  if (taken) return dib;
  return whole ? pictio::Decode(bytes.data.get(), bytes.size, info, blocks) : nullptr;
}

void* OpenMemory(const void* bytes, int length, ImageFileInfo* info, const pictio::BlockAllocator& blocks) {
  if (bytes == nullptr || length <= 0) {
    pictio::SetError(info, u"There is no picture.");
    return nullptr;
  }
  return pictio::Decode(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length), info, blocks);
}

// The extension of a path: the text after the last '.' of its last component.
std::u16string_view Extension(const WCHAR* path) {
  std::u16string_view p(U16(path));
  const size_t slash = p.find_last_of(u"\\/");
  const size_t dot = p.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return p.substr(dot + 1);
}

// The error text with the system's reason for the last failed call, when it has one.
void SetSystemError(ImageFileInfo* info, const char16_t* what, DWORD code) {
  std::u16string text = what;
  WCHAR reason[200] = {};
  if (code != 0 && FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, reason,
                                  200, nullptr) != 0) {
    std::u16string r = U16(reason);
    while (!r.empty() && (r.back() == u'\n' || r.back() == u'\r' || r.back() == u' ')) r.pop_back();
    if (!r.empty()) text += u" " + r;
  }
  pictio::SetError(info, text.c_str());
}

// A new file of our own beside the target, opened with nobody else let in: "pioXXXX.tmp".
HANDLE CreateTemporary(const std::u16string& folder, std::u16string* name) {
  static LONG counter = static_cast<LONG>(GetTickCount() & 0xFFFF);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    WCHAR leaf[32];
    wsprintfW(leaf, L"\\pio%04X.tmp", static_cast<unsigned>(InterlockedIncrement(&counter)) & 0xFFFFu);
    *name = folder + U16(leaf);
    HANDLE file = CreateFileW(reinterpret_cast<const WCHAR*>(name->c_str()), GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_ACCESS_DENIED)
      return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Gives the open file the target's name, replacing what is there; a target someone else holds open
// for a moment is waited for a little.
bool RenameOpenFile(HANDLE file, const WCHAR* path) {
  const size_t length = static_cast<size_t>(lstrlenW(path));
  std::vector<uint8_t> block(sizeof(FILE_RENAME_INFO) + length * sizeof(WCHAR));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(length * sizeof(WCHAR));
  std::memcpy(rename->FileName, path, length * sizeof(WCHAR));
  for (int attempt = 0;; ++attempt) {
    if (SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(block.size()))) return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) ||
        attempt == 20)
      return false;
    Sleep(25);
  }
}

// Writes the bytes to a new file beside the target, then puts it in the target's place, so a failed
// write never damages an existing file. The new file stays open, shared with nobody, from its making
// to its renaming: another program looking into the folder can neither hold it nor keep it from
// going, and a failure deletes it through the same handle.
bool WriteReplacing(const WCHAR* path, const std::vector<uint8_t>& bytes, ImageFileInfo* info) {
  std::u16string folder(U16(path));
  const size_t slash = folder.find_last_of(u"\\/");
  folder = slash == std::u16string::npos ? u"." : folder.substr(0, slash);
  // The temporary ("pio<hex>.tmp") is recorded while it may exist, so one a killed save leaves goes at
  // the next start.
  const zv::TempRecord record = zv::RecordSystemTempNames(reinterpret_cast<const WCHAR*>(folder.c_str()), "pio");
  std::u16string temp;
  HANDLE file = CreateTemporary(folder, &temp);
  if (file == INVALID_HANDLE_VALUE) {
    SetSystemError(info, u"The folder cannot be written.", GetLastError());
    return false;
  }
  // A failure deletes the temporary through its handle and names the system's reason.
  auto fail = [&](DWORD error) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(file);
    SetSystemError(info, u"The file cannot be written.", error);
    return false;
  };
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
    return fail(written != bytes.size() && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError());
  if (!RenameOpenFile(file, path)) return fail(GetLastError());
  return CloseHandle(file) != FALSE;
}

struct OptionsStore {
  CRITICAL_SECTION lock;
  pictio::IoptRecord defaults[17];
  HKEY root = nullptr;
  std::u16string key;
  OptionsStore() {
    InitializeCriticalSection(&lock);
    for (int id = 0; id < 17; ++id) defaults[id] = pictio::DefaultOptions(id);
  }
};

OptionsStore& Store() {
  static OptionsStore store;
  return store;
}

bool ValidFormat(int format) {
  return format >= 0 && format < 17;
}

}   // namespace

extern "C" void* WINAPI PictIO_Open(const WCHAR* path, ImageFileInfo* info) {
  return OpenFile(path, info, pictio::MallocBlocks());
}

extern "C" void* WINAPI PictIO_OpenMemory(const void* bytes, int length, ImageFileInfo* info) {
  return OpenMemory(bytes, length, info, pictio::MallocBlocks());
}

extern "C" void* WINAPI PictIO_OpenWith(const WCHAR* path, ImageFileInfo* info, const PictIOBlockAllocator* blocks) {
  if (!ValidAllocator(blocks, info)) return nullptr;
  return OpenFile(path, info, CallerBlocks(blocks));
}

extern "C" void* WINAPI PictIO_OpenMemoryWith(const void* bytes, int length, ImageFileInfo* info,
                                              const PictIOBlockAllocator* blocks) {
  if (!ValidAllocator(blocks, info)) return nullptr;
  return OpenMemory(bytes, length, info, CallerBlocks(blocks));
}

extern "C" void WINAPI PictIO_Free(void* block) {
  std::free(block);
}

extern "C" BOOL WINAPI PictIO_Save(const WCHAR* path, const void* dib, ImageFileInfo* info) {
  if (path == nullptr || dib == nullptr) return FALSE;
  const int32_t format = pictio::FormatFromExtension(Extension(path));
  if (format == pictio::kFormatUnknown) {
    pictio::SetError(info, u"The file type is not known.");
    return FALSE;
  }
  std::vector<uint8_t> bytes;
  if (!pictio::Encode(static_cast<const DibInfoHeader*>(dib), format, info, &bytes)) return FALSE;
  return WriteReplacing(path, bytes, info);
}

extern "C" BOOL WINAPI PictIO_CanSave(const void* dib, const ImageFileInfo* info) {
  return info != nullptr && pictio::CanEncode(static_cast<const DibInfoHeader*>(dib), info->format_id);
}

extern "C" const pictio::ExtFormat* WINAPI PictIO_ExtFmt() {
  return pictio::ExtensionTable();
}

extern "C" BOOL WINAPI PictIO_GetExtFmt(const WCHAR* extension) {
  return extension != nullptr && pictio::FormatFromExtension(U16(extension)) != pictio::kFormatUnknown;
}

extern "C" const pictio::FormatInfo* WINAPI PictIO_FmtInfo() {
  return pictio::FormatTable();
}

extern "C" const pictio::FormatInfo* WINAPI PictIO_GetFmtInfo(int format) {
  return pictio::FindFormat(format);
}

extern "C" void WINAPI iopt_init(HKEY root, const WCHAR* company, const WCHAR* application) {
  OptionsStore& s = Store();
  EnterCriticalSection(&s.lock);
  s.root = root;
  s.key = u"Software\\" + std::u16string(U16(company != nullptr ? company : L"")) + u"\\" +
          std::u16string(U16(application != nullptr ? application : L"")) + u"\\iopt";
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, reinterpret_cast<const WCHAR*>(s.key.c_str()), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    for (int id = 0; id < 17; ++id) {
      WCHAR name[16];
      wsprintfW(name, L"fmt%d", id);
      pictio::IoptRecord r;
      DWORD size = sizeof r, type = 0;
      if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&r), &size) == ERROR_SUCCESS &&
          type == REG_BINARY && size == sizeof r) {
        pictio::ClampOptions(&r);
        s.defaults[id] = r;
      }
    }
    RegCloseKey(key);
  }
  LeaveCriticalSection(&s.lock);
}

extern "C" void WINAPI iopt_fini() {
  OptionsStore& s = Store();
  EnterCriticalSection(&s.lock);
  HKEY key = nullptr;
  if (s.root != nullptr && RegCreateKeyExW(s.root, reinterpret_cast<const WCHAR*>(s.key.c_str()), 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    for (int id = 0; id < 17; ++id) {
      WCHAR name[16];
      wsprintfW(name, L"fmt%d", id);
      RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&s.defaults[id]), sizeof s.defaults[id]);
    }
    RegCloseKey(key);
  }
  s.root = nullptr;
  LeaveCriticalSection(&s.lock);
}

extern "C" const pictio::IoptRecord* WINAPI iopt_get_default(int format) {
  static const pictio::IoptRecord kNone{};
  return ValidFormat(format) ? &Store().defaults[format] : &kNone;
}

extern "C" BOOL WINAPI iopt_bDlg(int format) {
  return pictio::HasOptionsDialog(format);
}

BOOL RunOptionsDialog(pictio::IoptRecord* options, int format, HWND owner);

extern "C" BOOL WINAPI iopt_Dlg(pictio::IoptRecord* options, int format, HWND owner, int make_default) {
  if (options == nullptr || !pictio::HasOptionsDialog(format)) return FALSE;
  if (!RunOptionsDialog(options, format, owner)) return FALSE;
  if (make_default) {
    OptionsStore& s = Store();
    EnterCriticalSection(&s.lock);
    s.defaults[format] = *options;
    LeaveCriticalSection(&s.lock);
  }
  return TRUE;
}
