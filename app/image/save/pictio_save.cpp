/*
 * Binds the library's entries, finds format ids, makes automatic names and writes pictures.
 * SaveDibAutoNamed runs the whole path: BuildAutoFileName prepares the folder, picks a free name
 * and fills info with format and options, the capture data is merged in, and SaveDibWithPictIO
 * writes. The functions check the entries they call for null, so a partly bound table is usable. A
 * counter number is used up when the name is built, so a failed save leaves a gap in the
 * numbering.
 */
#include "app/image/save/pictio_save.h"

#include <shlobj.h>

#include <cstring>
#include <ctime>

namespace zv {
namespace {

const char16_t* U16(const WCHAR* s) {
  return reinterpret_cast<const char16_t*>(s);
}
// WCHAR and char16_t are both 16 bits wide on Windows, so only the pointer type changes. The
// result points into s and is valid only while s lives unchanged.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Folds only A to Z. Comparing before testing for the terminator makes a shorter text differ: "jp"
// against "jpg" stops at 0 against 'g'.
bool SameTextNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = *a, y = *b;
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

bool Exists(const std::u16string& path) {
  return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(W(path));
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}   // namespace

bool BindPictioEntries(HMODULE module, PictioEntries* e) {
  *e = {};
  if (module == nullptr) return false;
  auto bind = [module](const char* name, auto& entry) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(module, name));
    return entry != nullptr;
  };
  bool ok = bind("PictIO_Open", e->open);
  // The bind call stands left of "&& ok" so that it still runs after an earlier failure; the other
  // way round, one missing entry would leave all later ones unbound.
  ok = bind("PictIO_Free", e->free) && ok;
  ok = bind("PictIO_Save", e->save) && ok;
  ok = bind("PictIO_ExtFmt", e->ext_fmt) && ok;
  ok = bind("iopt_get_default", e->get_default) && ok;
  ok = bind("iopt_Dlg", e->options_dialog) && ok;
  ok = bind("iopt_bDlg", e->has_options_dialog) && ok;
  ok = bind("PictIO_OpenWith", e->open_with) && ok;
  ok = bind("PictIO_OpenMemoryWith", e->open_memory_with) && ok;
  return ok;
}

int GetPictIOFormatFromExt(const PictioEntries& lib, const WCHAR* extension) {
  if (extension == nullptr || extension[0] == 0 || lib.ext_fmt == nullptr) return 0;
  const char16_t* ext = U16(extension);
  if (*ext == u'.') ++ext;
  // The table ends at a row whose extension is null.
  for (const pictio::ExtFormat* row = lib.ext_fmt(); row != nullptr && row->extension != nullptr; ++row)
    if (SameTextNoCase(row->extension, ext)) return row->id;
  return 0;
}

bool SaveDibWithPictIO(const PictioEntries& lib, const WCHAR* path, const PackedDib* dib, ImageFileInfo* info) {
  if (lib.save == nullptr || path == nullptr || dib == nullptr || info == nullptr) return false;
  // Either dimension may be negative, as in a top-down DIB, so magnitudes are taken, in 64 bits to
  // keep negation and product from overflowing an int. 2560 x 2048 gives 5242880, one short of the
  // wait cursor.
  const unsigned long long pixels =
      static_cast<unsigned long long>(dib->biWidth < 0 ? -1LL * dib->biWidth : dib->biWidth) *
      static_cast<unsigned long long>(dib->biHeight < 0 ? -1LL * dib->biHeight : dib->biHeight);
  HCURSOR previous = nullptr;
  const bool wait = pixels >= kWaitCursorPixels;
  if (wait) previous = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  bool ok = false;
  // An exception is turned into a plain failure here so that the cursor below is restored on every
  // outcome.
  try {
    ok = lib.save(path, dib, info) != FALSE;
  } catch (...) {
    ok = false;
  }
  if (wait) SetCursor(previous);
  return ok;
}

bool BuildAutoFileName(WCHAR out[MAX_PATH], const WCHAR* folder, long long capture_time, bool tft, bool raw,
                       unsigned number, ImageFileInfo* info, const AutoNameSettings& settings,
                       autoname::Counter& counter, const PictioEntries& lib) {
  out[0] = 0;
  std::u16string dir = folder != nullptr ? U16(folder) : u"";
  if (!dir.empty() && dir.back() == u'\\') dir.pop_back();
  if (dir.empty() || dir.size() >= MAX_PATH) return false;
  // Success is judged by looking at the folder again, not by return values, so one that appeared
  // meanwhile counts. CreateDirectoryW makes only the last level; the shell call follows when
  // parents are missing too.
  if (!IsFolder(dir)) {
    CreateDirectoryW(W(dir), nullptr);
    if (!IsFolder(dir)) SHCreateDirectoryExW(settings.owner, W(dir), nullptr);
    if (!IsFolder(dir)) return false;
  }
  std::tm local{};
  const time_t t = static_cast<time_t>(capture_time);
  // localtime returns a pointer to shared storage, hence the copy; on null, local stays zeroed.
  if (const std::tm* lt = std::localtime(&t)) local = *lt;
  autoname::Request request;
  request.folder = dir;
  request.base = autoname::base_name(settings.format, local, number, counter);
  // The prefix goes before the stamp, so a taken name keeps it: Moon-0001(2).jpg after Moon-0001.jpg.
  if (!request.base.empty() && !settings.prefix.empty()) request.base = settings.prefix + u"-" + request.base;
  request.ext = autoname::extension(raw, tft, settings.astronomy, settings.default_ext);
  const std::u16string name = autoname::free_name(request, Exists);
  if (name.empty()) return false;
  // free_name returns at most kMaxPath (259) characters, so with the terminator the copy fills at
  // most the 260 of out.
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  if (info != nullptr) {
    info->format_id = GetPictIOFormatFromExt(lib, W(request.ext));
    // The record is copied by raw position, from byte 4 of info onward, so the layouts of
    // ImageFileInfo and IoptRecord must change together.
    if (lib.get_default != nullptr)
      if (const pictio::IoptRecord* options = lib.get_default(info->format_id))
        std::memcpy(reinterpret_cast<uint8_t*>(info) + 4, options, sizeof *options);
  }
  return true;
}

bool SaveDibAutoNamed(const PictioEntries& lib, const PackedDib* dib, const CaptureInfo* capture, const WCHAR* folder,
                      const AutoNameSettings& settings, autoname::Counter& counter, std::u16string* saved_path,
                      std::u16string* error) {
  if (error != nullptr) error->clear();
  if (dib == nullptr) return false;
  ImageFileInfo info{};
  WCHAR path[MAX_PATH];
  if (!BuildAutoFileName(path, folder, static_cast<long long>(std::time(nullptr)), false, false, 0, &info, settings,
                         counter, lib))
    return false;
  if (capture != nullptr && capture->valid) {
    // Bytes 29 and 30 are the codec's options, already set from the defaults: keep them.
    const uint8_t options[2] = {info.capture.codec_options[0], info.capture.codec_options[1]};
    // This overwrites the whole capture block, including the option bytes BuildAutoFileName has
    // just set, which is why they are put aside before and restored after.
    info.capture = *capture;
    std::memcpy(info.capture.codec_options, options, sizeof options);
  }
  // Set before the write, so the caller learns the attempted path even when saving fails; it is
  // untouched when no name could be made.
  if (saved_path != nullptr) *saved_path = U16(path);
  if (SaveDibWithPictIO(lib, path, dib, &info)) return true;
  if (error != nullptr) {
    // Terminates the library's text before it is read as a string.
    info.error_text[255] = 0;
    *error = info.error_text;
  }
  return false;
}

}   // namespace zv
