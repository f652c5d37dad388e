// The application's image-window services (see image_windows.h) and the file dialogs' filter lists.
#include "app/views/frame/image_windows.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>

#include "app/common/scope_messages.h"
#include "app/image/core/dib_check.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/image/picture/picture_file.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/frame/ser_frame.h"
#include "app/views/image_views.h"
#include "app/views/magn/magn_file.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "shared/bayer_rows.h"

namespace zv::views {

// Builds a bottom-up 24-bit picture from raw mosaic samples. All four pixels of a 2 x 2 cell get
// the same colour, so no neighbouring cell is read. The samples are packed width to a row, while
// the output rows are dib_stride bytes apart. The caller must provide height rows of that stride.
void BuiltInSerDemosaic(const char code[4], int width, int height, const void* samples, uint8_t* rows,
                        uint8_t bit_depth) {
  const size_t stride = dib_stride(width, 24);
  const auto* s8 = static_cast<const uint8_t*>(samples);
  const auto* s16 = static_cast<const uint16_t*>(samples);
  // Brings deeper samples down to 8 bits: a depth of 12 gives a shift of 4, and 4095 becomes 255.
  const int shift = bit_depth > 8 ? bit_depth - 8 : 0;
  // Sample at column x of memory row y (the samples come bottom row first, as the output rows go).
  auto at = [&](int x, int y) -> int {
    // A cell at the edge of an odd-sized picture reaches one column or row too far. With width 5,
    // pixel 4 asks for column 5 and gets column 4 again instead of reading past the row.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    // The cap catches samples that use more bits than bit_depth declares: at depth 10 a value of
    // 2000 shifts to 500 and is held at 255 rather than wrapping in the byte.
    return bit_depth < 9 ? s8[i] : std::min(255, s16[i] >> shift);
  };
  uint32_t fourcc = 0;
  std::memcpy(&fourcc, code, 4);
  char cell[4];   // the camera's code as memory rows 0 and 1, row by row
  // A code that bayer_memory_rows does not take as a mosaic is shown as grey, one sample per
  // pixel.
  const bool grey = !bayer_memory_rows(fourcc, cell);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = rows + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      if (grey) {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = static_cast<uint8_t>(at(x, y));
        continue;
      }
      // The 2 x 2 cell of the mosaic that holds the pixel, counted from the first memory row.
      const int cx = x & ~1, cy = y & ~1;
      int r = 0, g = 0, b = 0;
      // Bit 0 of k is the column and bit 1 the row inside the cell, matching the order of the
      // letters in cell: k = 2 is the left sample of the second row.
      for (int k = 0; k < 4; ++k) {
        const int v = at(cx + (k & 1), cy + (k >> 1));
        if (cell[k] == 'R')
          r = v;
        else if (cell[k] == 'B')
          b = v;
        else
          g += v;
      }
      // The bytes go out as blue, green, red, the order of a 24-bit DIB. A Bayer cell has two
      // green samples, which g has summed, so 100 and 120 give 110.
      out[3 * x] = static_cast<uint8_t>(b);
      out[3 * x + 1] = static_cast<uint8_t>(g / 2);
      out[3 * x + 2] = static_cast<uint8_t>(r);
    }
  }
}

namespace {

std::u16string U(const WCHAR* s) {
  return s != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}

// Compares only the tail of s that is as long as the suffix. The tail runs to the string's own
// terminator, so no copy of it is needed.
bool EndsWithNoCase(const std::u16string& s, const char16_t* suffix) {
  const std::u16string t(suffix);
  return s.size() >= t.size() && ::lstrcmpiW(reinterpret_cast<const WCHAR*>(s.c_str() + s.size() - t.size()),
                                             reinterpret_cast<const WCHAR*>(t.c_str())) == 0;
}

// Filters for the formats of the codec that pass `wanted`, and the patterns of all of them.
void CodecFilters(bool (*wanted)(const pictio::FormatInfo*, const PackedDib*), const PackedDib* image,
                  std::u16string& out, std::u16string& all) {
  // Adds nothing when the codec or its tables are not available; the callers then still offer the
  // formats they add themselves.
  const ViewServices& svc = Services();
  if (svc.pictio == nullptr || svc.pictio->ext_fmt == nullptr || svc.get_fmt_info == nullptr) return;
  const pictio::ExtFormat* table = svc.pictio->ext_fmt();
  for (int id = 0; id <= 16; ++id) {
    const pictio::FormatInfo* info = svc.get_fmt_info(id);
    if (info == nullptr || info->description == nullptr || !wanted(info, image)) continue;
    std::u16string patterns;
    // Several table entries can share one format id. Entries "jpg" and "jpeg" of the same id
    // become "*.jpg;*.jpeg".
    for (const pictio::ExtFormat* e = table; e != nullptr && e->extension != nullptr; ++e)
      if (e->id == id) patterns += (patterns.empty() ? u"*." : u";*.") + std::u16string(e->extension);
    if (patterns.empty()) continue;
    // A file dialog filter is a run of pairs, display text then patterns, each ended by a NUL. The
    // NULs are added as single characters because one inside a literal would end that literal when
    // it is appended.
    out += std::u16string(info->description) + u" (" + patterns + u")" + u'\0' + patterns + u'\0';
    all += (all.empty() ? u"" : u";") + patterns;
  }
}

// Must run last: after the "all supported" and "all files" pairs it writes the extra NUL that ends
// the whole list, and the dialog reads nothing beyond that.
void Finish(std::u16string& out, const std::u16string& all) {
  out += ImageDialogText("ids_zoltview_allsupported", u"All supported files") + u'\0' + all + u'\0';
  out += std::u16string(u"All Files (*.*)") + u'\0' + u"*.*" + u'\0' + u'\0';
}

}   // namespace

// Offers the formats that can hold this particular image. The test is a lambda without captures,
// since CodecFilters takes a plain function pointer; it therefore fetches the services itself and
// gets the image as an argument.
std::u16string SaveFilterList(const PackedDib* image) {
  std::u16string out, all;
  CodecFilters(
      [](const pictio::FormatInfo* info, const PackedDib* dib) {
        const ViewServices& svc = Services();
        // Without a can_save service the format's capability bit 0x80 decides, and the image is
        // not considered.
        if (svc.can_save == nullptr) return (info->caps & 0x80) != 0;
        ImageFileInfo probe{};
        probe.format_id = info->id;
        return svc.can_save(dib, &probe) != FALSE;
      },
      image, out, all);
  // The program's own format does not come from the codec's table, so it is added by hand, both as
  // an entry and to the combined patterns.
  const std::u16string own = Services().astronomy ? u"*.fit" : u"*.tft";
  out +=
      (Services().astronomy ? std::u16string(u"FITS (*.fit)") : std::u16string(u"TFT (*.tft)")) + u'\0' + own + u'\0';
  all += (all.empty() ? u"" : u";") + own;
  Finish(out, all);
  return out;
}

std::u16string OpenFilterList() {
  std::u16string out, all;
  CodecFilters([](const pictio::FormatInfo* info, const PackedDib*) { return (info->caps & 0x01) != 0; }, nullptr, out,
               all);
  // Keeps the two results in step: each extra format becomes an entry of its own and also joins
  // the combined pattern.
  auto add = [&](const char16_t* name, const char16_t* patterns) {
    out += std::u16string(name) + u'\0' + patterns + u'\0';
    all += (all.empty() ? u"" : u";") + std::u16string(patterns);
  };
  if (Services().astronomy) {
    add(u"SER (*.ser)", u"*.ser");
    add(u"FITS (*.fit;*.fits)", u"*.fit;*.fits");
  } else {
    add(u"TFT (*.tft)", u"*.tft");
  }
  Finish(out, all);
  return out;
}

// The suffix is tested first, so ordinary paths never touch COM. For a link, COM must be
// initialised on the calling thread. False also covers a link that cannot be loaded or resolved,
// and out is to be used only after true.
bool ResolveShortcut(HWND, const WCHAR* path, WCHAR out[MAX_PATH]) {
  if (!EndsWithNoCase(U(path), u".lnk")) return false;
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
    return false;
  bool ok = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    // SLR_NO_UI keeps the shell from showing its own dialog when the target is missing.
    if (SUCCEEDED(file->Load(path, STGM_READ)) && SUCCEEDED(link->Resolve(nullptr, SLR_NO_UI))) {
      WIN32_FIND_DATAW fd;
      // GetPath can succeed and still give an empty string, for a link to something that is not a
      // file, so the first character is checked too.
      ok = SUCCEEDED(link->GetPath(out, MAX_PATH, &fd, 0)) && out[0] != 0;
    }
    file->Release();
  }
  link->Release();
  return ok;
}

// Copies the path and frees the caller's block before anything can fail, so each later return
// leaves nothing of it behind. The block must come from malloc. The order then matters: length,
// shortcut, windows already open, and only then the disk.
bool OpenImagePath(WCHAR* heap_path) {
  if (heap_path == nullptr) return false;
  std::u16string path = U(heap_path);
  std::free(heap_path);
  if (path.empty()) return false;
  // Paths beyond the program's 260 characters cannot be held by a view: refused with a message.
  if (path.size() >= MAX_PATH) {
    // MAX_PATH counts the terminator, so 259 characters pass and 260 are refused.
    ShowMessage(ImageDialogText("ids_zoltview_pathtoolong", u"The path is too long to be opened:\n") + path,
                MB_ICONINFORMATION);
    return false;
  }
  WCHAR target[MAX_PATH] = {};
  if (ResolveShortcut(nullptr, reinterpret_cast<const WCHAR*>(path.c_str()), target)) path = U(target);
  // p points into path, so path must not change from here on.
  const WCHAR* p = reinterpret_cast<const WCHAR*>(path.c_str());
  // Comparing after the shortcut is resolved lets a link to an open picture activate its window.
  // No disk access has happened yet, so this works even if the file has since gone.
  for (CScopeView* v : g_ImageViews)
    if (v->m_Frame != nullptr && v->m_Frame->m_hWnd != nullptr &&
        ::lstrcmpiW(reinterpret_cast<const WCHAR*>(v->m_Doc.m_Path.c_str()), p) == 0) {
      v->m_Frame->MDIActivate();
      return true;
    }
  // A folder is refused with the same message as a missing file.
  const DWORD attributes = ::GetFileAttributesW(p);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::u16string text = ImageDialogText("ids_zoltview_filenofound", u"The file %s was not found.");
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, path);
    ShowMessage(text, MB_ICONINFORMATION);
    return false;
  }
  // The kind of window is fixed before the file is read: the reader chosen for the path decides
  // the frame class.
  CScopeFrame* frame = CreateImageChildFrame(zv::ChoosePictureReader(p, Services().astronomy) == zv::PictureReader::kSer
                                                 ? RUNTIME_CLASS(CSerFrame)
                                                 : RUNTIME_CLASS(CScopeFrame));
  if (frame == nullptr) return false;
  // The view gets a heap block of its own, terminator included. Its ownership goes with the
  // message, so it is not freed here.
  auto* copy = static_cast<WCHAR*>(std::malloc((path.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return false;
  std::memcpy(copy, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  ::SendMessageW(frame->View()->m_hWnd, WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(copy), 0);
  return true;
}

// Takes over both blocks on each path: they go to the new view, or are freed here when there is no
// image or no frame. The layer block must come from malloc and the image from the DIB allocator,
// to match the calls that free them.
CScopeView* NewImageFromDib(PackedDib* image, uint8_t* layer_block, size_t layer_bytes, const CaptureInfo* capture,
                            int calibrated, double pixels_per_metre) {
  if (image == nullptr) {
    std::free(layer_block);
    return nullptr;
  }
  dib_fix_clr_used(image);
  CScopeFrame* frame = CreateImageChildFrame(RUNTIME_CLASS(CScopeFrame));
  if (frame == nullptr) {
    dib_free(image);
    std::free(layer_block);
    return nullptr;
  }
  frame->View()->SetNewImage(image, layer_block, layer_bytes, 0, 0, capture, calibrated, pixels_per_metre);
  return frame->View();
}

CScopeView* NewImageFromDibCopy(const PackedDib* image, size_t size) {
  if (image == nullptr) return nullptr;
  // With size 0 the length comes from the heap block, so image must then be the start of such a
  // block and not a pointer into something larger.
  const size_t bytes = size != 0 ? size : dib_block_size(image);
  // The check comes before the copy, so a block whose header does not fit its size never reaches a
  // view.
  if (dib_check(image, bytes) != DibCheck::kOk) return nullptr;
  auto* copy = static_cast<PackedDib*>(dib_alloc(bytes));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, image, bytes);
  return NewImageFromDib(copy, nullptr, 0, nullptr, 0, 0.0);
}

void RerenderAllCounts() {
  // Runs over a copy of the list, so a change to g_ImageViews during a render cannot upset the
  // loop.
  for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews))
    if (v != nullptr) v->m_Count.Rerender();
}

// The clipboard owns the handle, so the picture is copied while the clipboard is open. The window
// is made only after it is closed, which keeps other programs from waiting on it.
bool PasteAsNewFile(HWND owner) {
  if (!::IsClipboardFormatAvailable(CF_DIB) || !::OpenClipboard(owner)) return false;
  PackedDib* image = nullptr;
  if (HGLOBAL h = ::GetClipboardData(CF_DIB)) {
    const size_t bytes = ::GlobalSize(h);
    if (const void* p = ::GlobalLock(h)) {
      DibCheck why = DibCheck::kOk;
      image = dib_copy_checked(p, bytes, &why);
      // A null result with why still at kOk is no rejection of the block, so a conversion to 24
      // bits is tried. A block that failed the check is not converted.
      if (image == nullptr && why == DibCheck::kOk) image = dib_to_24bit(p, bytes);
      ::GlobalUnlock(h);
    }
  }
  ::CloseClipboard();
  return image != nullptr && NewImageFromDib(image, nullptr, 0, nullptr, 0, 0.0) != nullptr;
}

bool SaveAllModified() {
  // Works on a copy, because SaveModified may prompt and the list could change meanwhile.
  const std::vector<CScopeView*> views = g_ImageViews;
  for (CScopeView* v : views)
    if (!v->m_Doc.SaveModified()) return false;
  return true;
}

bool PromptSaveModified() {
  return PromptSaveModified(g_ImageViews);
}

// With no or one modified view there is no common prompt: the answer is set to 0 and closing goes
// on, leaving a single image to its own prompt. From two on the dialog decides: 3 stops closing, 6
// runs the batch save, and other answers return true for the caller to act on.
bool PromptSaveModified(const std::vector<CScopeView*>& views) {
  int modified = 0;
  for (CScopeView* v : views) modified += v->m_Doc.IsModified() ? 1 : 0;
  if (modified <= 1) {
    g_SavePromptAnswer = 0;
    return true;
  }
  CPromptSaveDlg dlg(AfxGetMainWnd());
  if (dlg.DoModal() != IDOK) {
    // Leaving the dialog without OK is recorded as 3 as well, so code that reads the global later
    // sees the same stop.
    g_SavePromptAnswer = 3;
    return false;
  }
  if (g_SavePromptAnswer == 3) return false;
  if (g_SavePromptAnswer == 6) {
    // The batch save's result becomes the answer, so an image it leaves unsaved stops the closing.
    // A supplied service takes precedence; otherwise an empty folder means that images without a
    // file are skipped.
    if (Services().batch_save) return Services().batch_save();
    return BatchSave(Services().quick_save_folder ? Services().quick_save_folder() : u"");
  }
  return true;
}

namespace {

// Replaces only the first "%s" and does not scan the value, so a path that itself contains a
// percent sign stays as it is. Text without the mark comes back unchanged.
std::u16string FormatOne(std::u16string text, const std::u16string& value) {
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

std::u16string Decimal(int n) {
  const std::string digits = std::to_string(n);
  // Decimal digits and the minus sign are ASCII, so widening each char gives correct UTF-16.
  return std::u16string(digits.begin(), digits.end());
}

bool IsTftName(const std::u16string& path) {
  const size_t n = path.size();
  if (n < 4 || path[n - 4] != u'.') return false;
  // Setting bit 0x20 turns an ASCII capital into its small letter: 'T' (0x54) becomes 't' (0x74).
  for (size_t i = 0; i < 3; ++i)
    if ((path[n - 3 + i] | 0x20) != u"tft"[i]) return false;
  return true;
}

}   // namespace

// Goes through a copy of the list and judges each save by whether the document is still modified
// afterwards. A view that is skipped, refused or not saved stays modified, and the count at the
// end finds it.
bool BatchSave(const std::u16string& folder) {
  const std::vector<CScopeView*> views = g_ImageViews;
  ViewServices& svc = Services();
  std::vector<std::u16string> written;
  for (CScopeView* v : views) {
    if (!v->m_Doc.IsModified()) continue;
    if (v->m_Doc.m_HasFile) {
      // The file the user opened is replaced only when the user says so; No keeps it and leaves the
      // image modified, Cancel ends the batch. (A picture with measurements goes to a ".tft" beside
      // its file, and SaveToFile asks before it replaces that one.)
      const std::u16string original = v->m_Doc.m_Path;
      // With measurements "a.jpg" is not written over, so nothing is asked here, but "a.tft" would
      // be. Without measurements the original is the target whatever its extension.
      const bool over_original = !v->HasMeasurements() || IsTftName(original);
      if (over_original &&
          ::GetFileAttributesW(reinterpret_cast<const WCHAR*>(original.c_str())) != INVALID_FILE_ATTRIBUTES) {
        const int answer = ShowMessage(
            FormatOne(
                ImageDialogText(
                    "ids_zoltview_batchsave_replace",
                    u"Batch Save would write the changed picture over the file you opened:\n%s\n\nReplace that file?"),
                original),
            MB_ICONWARNING | MB_YESNOCANCEL);
        // Cancel leaves only the loop: the report below still lists the files written before it.
        if (answer == IDCANCEL) break;
        if (answer != IDYES) continue;
      }
      v->m_Doc.SaveToFile(nullptr, nullptr);
      // The path is read after the save, so the report names the one the document holds by then.
      if (!v->m_Doc.IsModified()) written.push_back(v->m_Doc.m_Path);
      continue;
    }
    if (folder.empty() || svc.pictio == nullptr) continue;
    WCHAR name[MAX_PATH];
    ImageFileInfo info{};
    // Fills both name and info, and the save below needs the pair. If no name can be built, the
    // image stays modified and is counted as left.
    if (!BuildAutoFileName(name, reinterpret_cast<const WCHAR*>(folder.c_str()), static_cast<long long>(v->m_Created),
                           v->HasMeasurements(), false, v->m_Number, &info, svc.auto_names, svc.counter, *svc.pictio))
      continue;
    v->m_Doc.SaveToFile(name, &info);
    if (!v->m_Doc.IsModified()) written.push_back(reinterpret_cast<const char16_t*>(name));
  }
  int left = 0;
  // Counts the live list rather than the copy, so the result covers the image windows that exist
  // now.
  for (CScopeView* v : g_ImageViews) left += v->m_Doc.IsModified() ? 1 : 0;
  // What was written, and what was not, in one message.
  std::u16string report;
  if (!written.empty()) {
    std::u16string list;
    for (const std::u16string& path : written) list += u"\n" + path;
    report = FormatOne(ImageDialogText("ids_zoltview_batchsave_wrote", u"Batch Save wrote:%s"), list);
  }
  if (left > 0) {
    if (!report.empty()) report += u"\n\n";
    report +=
        FormatOne(ImageDialogText("ids_zoltview_batchsave_left", u"%s image(s) were not saved and are still open."),
                  Decimal(left));
  }
  // With nothing to save the report is empty, no message appears and the result is true.
  if (!report.empty()) ShowMessage(report, MB_ICONINFORMATION | MB_OK);
  return left == 0;
}

}   // namespace zv::views
