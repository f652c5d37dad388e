// The application's image-window services: opening files (the Open command, the recent-file list),
// new windows for pictures and pastes, the recent-file rules, and saving every modified image.
#include <cstring>

#include "app/common/scope_messages.h"
#include "app/image/save/pictio_save.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/browse/batch_save_dlg.h"
#include "app/views/browse/open_dlg.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/ui/scope_ruler.h"
#include "app/views/frame/image_window.h"
#include "app/views/frame/image_windows.h"
#include "app/views/image_views.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/afx/afxdlgs.h"

namespace {

// The program's settings through the framework's profile functions.
class ImageProfile : public zv::ProfileReader, public zv::ProfileWriter {
 public:
  int32_t GetInt(const char* section, const char* key, int32_t def) const override {
    return static_cast<int32_t>(AfxGetApp()->GetProfileInt(W(section).c_str(), W(key).c_str(), def));
  }
  std::u16string GetString(const char* section, const char* key, const std::u16string& def) const override {
    const CString v =
        AfxGetApp()->GetProfileString(W(section).c_str(), W(key).c_str(), reinterpret_cast<LPCWSTR>(def.c_str()));
    return std::u16string(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(v)),
                          static_cast<size_t>(v.GetLength()));
  }
  void WriteInt(const char* section, const char* key, int32_t value) override {
    AfxGetApp()->WriteProfileInt(W(section).c_str(), W(key).c_str(), value);
  }
  void WriteString(const char* section, const char* key, const std::u16string& value) override {
    AfxGetApp()->WriteProfileString(W(section).c_str(), W(key).c_str(), reinterpret_cast<LPCWSTR>(value.c_str()));
  }

 private:
  struct Wide {
    WCHAR text[64];
    const WCHAR* c_str() const { return text; }
  };
  // Widens byte by byte, which suits ASCII section and key names only, and cuts them at 63
  // characters; the zeroed array supplies the null. The result is a temporary, so its c_str() is
  // good only until the end of the calling expression.
  static Wide W(const char* s) {
    Wide w{};
    for (size_t i = 0; i + 1 < 64 && s[i] != 0; ++i) w.text[i] = static_cast<WCHAR>(static_cast<unsigned char>(s[i]));
    return w;
  }
};

// The view services keep pointers to these two objects, so they must live as long as the program.
ImageProfile g_ImageProfile;
zv::PictioEntries g_ImagePictio;

// The size includes the null: 3 characters take (3 + 1) * 2 = 8 bytes. The text must not be null;
// the result is null when memory runs out.
WCHAR* HeapCopy(LPCWSTR s) {
  const size_t n = static_cast<size_t>(::lstrlenW(s)) + 1;
  auto* p = static_cast<WCHAR*>(std::malloc(n * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, s, n * sizeof(WCHAR));
  return p;
}

}   // namespace

void CRecentFileListEx::Add(LPCWSTR path) {
  if (m_nDisplay <= 0) return;
  CRecentFileList::Add(path);
  // Empties the names beyond the displayed count, which the base list would otherwise keep: with 8
  // slots and 4 shown, slots 4 to 7 are emptied. A display count of 0 records nothing at all.
  for (int i = m_nDisplay; i < m_nSize; ++i) m_arrNames[i].Empty();
}

void CScopeApp::InstallImageWindowServices() {
  auto& svc = zv::views::Services();
  // This finds the library only if it is already loaded, and takes no reference to it. When it is
  // absent, the picture entries of the services stay as they were.
  if (HMODULE pictio = ::GetModuleHandleW(L"pictio.dll")) {
    zv::BindPictioEntries(pictio, &g_ImagePictio);
    svc.pictio = &g_ImagePictio;
    svc.get_fmt_info = reinterpret_cast<decltype(&::PictIO_GetFmtInfo)>(::GetProcAddress(pictio, "PictIO_GetFmtInfo"));
    svc.can_save = reinterpret_cast<decltype(&::PictIO_CanSave)>(::GetProcAddress(pictio, "PictIO_CanSave"));
  }
  svc.profile = &g_ImageProfile;
  svc.profile_writer = &g_ImageProfile;
  svc.astronomy = zv::g_Product.astro_mode;
  svc.auto_names.astronomy = zv::g_Product.astro_mode;
  svc.grid_mode = zv::g_Settings.ruler_grid;
  // The current value doubles as the default, so a missing profile entry leaves it unchanged.
  svc.auto_names.format = g_ImageProfile.GetInt("Auto", "filenameFormat", svc.auto_names.format);
  svc.auto_names.default_ext = g_ImageProfile.GetString("titleext", "ext", svc.auto_names.default_ext);
  svc.auto_names.prefix = zv::TrimText(g_ImageProfile.GetString("titleext", "title", u""));
  // Must follow the three reads above, because it takes the values they have just set.
  g_CaptureNaming = {svc.auto_names.prefix, svc.auto_names.format, svc.auto_names.default_ext};
  // The lambda holds this, so the services must not call it once the application object is gone.
  svc.add_recent = [this](const WCHAR* path) { AddToRecentFileList(path); };
  // The folder is read at each call, so a changed setting counts without installing the services
  // again.
  svc.quick_save_folder = [] { return g_ImageProfile.GetString("QuickSave", "Path", u""); };
  // "Batch Save" of the closing prompt runs the command's own batch save, dialog and all.
  svc.batch_save = [this] { return BatchSave() != FALSE; };
  m_ImageTranslation = zv::LibraryTranslation(zv::g_Libs.i18n_dialog);
  zv::views::SetImageDialogTranslation(&m_ImageTranslation);
  // The rulers' context menu: the astronomy menu in that mode, translated like every other menu.
  CScopeRuler::s_bAstroMode = zv::g_Product.astro_mode;
  CScopeRuler::s_pTranslation = &m_ImageTranslation;
  // The entry is tested at each call; "en" is the answer while the library does not supply it.
  svc.current_language = [] { return zv::g_Libs.i18n_current ? zv::g_Libs.i18n_current() : "en"; };
  // Astronomy mode prints without templates.
  svc.print = {};
  if (!zv::g_Product.astro_mode) {
    svc.print.header = zv::g_Settings.header;
    svc.print.footer = zv::g_Settings.footer;
    svc.print.item = zv::g_Settings.prn_item;
    svc.print.table = zv::g_Settings.prn_table;
    svc.print.style = zv::g_Settings.prn_style;
    // LF_FACESIZE is 32, so at most 31 characters are copied and the last element is left for the
    // null.
    const std::u16string face = zv::g_Settings.font_name.substr(0, LF_FACESIZE - 1);
    for (size_t i = 0; i < face.size(); ++i) svc.print.font.lfFaceName[i] = face[i];
    svc.print.font.lfHeight = zv::g_Settings.font_size;
    svc.print.font.lfWeight = FW_NORMAL;
    svc.print.font.lfCharSet = DEFAULT_CHARSET;
  }
}

BOOL CScopeApp::GetPrinterDeviceDefaults(PRINTDLGW* pd) {
  // The printer of Print Setup, else the system's default.
  if (CopyPrinterDeviceDefaults(m_hDevMode, m_hDevNames, pd)) return TRUE;
  return CWinAppEx::GetPrinterDeviceDefaults(pd);
}

// Ownership of the heap copy goes along with the call: the callers here neither free the path nor
// use it afterwards.
BOOL CScopeApp::OpenImagePath(WCHAR* heap_path) {
  return zv::views::OpenImagePath(heap_path) ? TRUE : FALSE;
}

BOOL CScopeApp::OpenDocumentFile(LPCWSTR path) {
  return path != nullptr ? OpenImagePath(HeapCopy(path)) : FALSE;
}

void CScopeApp::OnFileOpen() {
  // The dialog structure only points into this string, so it must outlive DoModal.
  const std::u16string filters = zv::views::OpenFilterList();
  COpenDlg dlg;
  dlg.m_ofn.lpstrFilter = reinterpret_cast<LPCWSTR>(filters.c_str());
  // The entry of all supported patterns is the one shown first: the second from the end.
  DWORD count = 0;
  for (size_t i = 0; i + 1 < filters.size(); ++i)
    if (filters[i] == 0) ++count;
  // The count leaves out the string's last character. Three pairs of text and pattern give 6
  // nulls, and 6 / 2 - 1 = 2 selects the second of three, as the index starts at 1. Fewer than 4
  // nulls fall back to the first entry.
  dlg.m_ofn.nFilterIndex = count >= 4 ? count / 2 - 1 : 1;
  // The leading zero means no file name is proposed. The buffer must also outlive the loop below,
  // which takes the chosen paths from it.
  std::vector<WCHAR> names(16705, 0);
  dlg.m_ofn.lpstrFile = names.data();
  dlg.m_ofn.nMaxFile = static_cast<DWORD>(names.size());
  if (dlg.DoModal() != IDOK) return;
  POSITION pos = dlg.GetStartPosition();
  while (pos != nullptr) OpenImagePath(HeapCopy(dlg.GetNextPathName(pos)));
}

void CScopeApp::OnPasteAsNewFile() {
  zv::views::PasteAsNewFile(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr);
}

void CScopeApp::OnUpdatePasteAsNewFile(CCmdUI* ui) {
  // Windows also offers CF_DIB when the clipboard holds another bitmap format, so such pictures
  // enable the command too.
  ui->Enable(::IsClipboardFormatAvailable(CF_DIB));
}

CScopeView* CScopeApp::NewImageFromDib(PackedDib* image, uint8_t* layer_block, size_t layer_bytes,
                                       const CaptureInfo* capture, int calibrated, double pixels_per_metre) {
  return zv::views::NewImageFromDib(image, layer_block, layer_bytes, capture, calibrated, pixels_per_metre);
}

BOOL CScopeApp::OpenDibInNewFrame(PackedDib* image, const CaptureInfo* capture, int calibrated,
                                  double pixels_per_metre) {
  // A null block of 0 bytes means the new image is given no layer data.
  return NewImageFromDib(image, nullptr, 0, capture, calibrated, pixels_per_metre) != nullptr ? TRUE : FALSE;
}

BOOL CScopeApp::SaveAllModified() {
  return zv::views::SaveAllModified() ? TRUE : FALSE;
}

BOOL CScopeApp::PromptSaveModified() {
  return zv::views::PromptSaveModified() ? TRUE : FALSE;
}

BOOL CScopeApp::BatchSave() {
  // The dialog asks for the folder only when a modified image has no file of its own.
  bool needs_folder = false;
  for (CScopeView* view : g_ImageViews)
    if (view->m_Doc.IsModified() && (view->m_Flags & VF_FROMFILE) == 0) needs_folder = true;
  // Stays empty when no modified image needs a folder. A cancelled dialog returns before anything
  // is saved.
  std::u16string folder;
  if (needs_folder) {
    CBatchSaveDlg dlg(m_pMainWnd);
    if (dlg.DoModal() != IDOK) return FALSE;
    folder = reinterpret_cast<const char16_t*>(dlg.m_szFolder);
  }
  return zv::views::BatchSave(folder) ? TRUE : FALSE;
}

void CScopeApp::SetMaxRecentFiles(int n) {
  // Limits the count to 0 to 8: -1 becomes 0 and 12 becomes 8. The limited value is stored even
  // when no list exists yet, while a live list is touched only if its count differs. The cast
  // relies on the list having been created as a CRecentFileListEx.
  n = n < 0 ? 0 : n > 8 ? 8 : n;
  g_ImageProfile.WriteInt("Settings", "MaxRecentFiles", n);
  if (auto* recent = static_cast<CRecentFileListEx*>(m_pRecentFileList);
      recent != nullptr && recent->GetDisplayCount() != n)
    recent->SetDisplayCount(n);
}

// ---- the layer module's notifications ----

void OnLayerModuleEvent(int event, void* view) {
  CMainFrame* frame = g_MainFrame;
  // Events can arrive while the main frame has no window, so each use of the frame below depends
  // on this test.
  const bool have_frame = frame != nullptr && frame->m_hWnd != nullptr && ::IsWindow(frame->m_hWnd);
  if (event == zv::layers::kEventUnitTable || event == zv::layers::kEventLengthUnit) {
    // The unit table or the current unit changed: the unit box, the rulers, the frames and the
    // count results follow.
    zv::views::RerenderAllCounts();
    if (have_frame) {
      // This call reaches only the windows below the frame, so the frame gets a message of its own
      // afterwards. Both are sent rather than posted, so the windows have handled the change when
      // the callback returns.
      frame->SendMessageToDescendants(WM_SCOPE_LAYERTOOL, static_cast<WPARAM>(event), 0, TRUE, FALSE);
      frame->SendMessage(WM_SCOPE_LAYERTOOL, static_cast<WPARAM>(event), 0);
    }
    // The unit events concern all windows, so the view argument is not looked at.
    return;
  }
  // The message is posted, so the pane is handled after this callback has returned. There is no
  // return here: the same event still goes on to its view below.
  if ((event == zv::layers::kEventShapesAdded || event == zv::layers::kEventSelectionNotEmpty) &&
      zv::g_Settings.auto_measure_pane && have_frame)
    ::PostMessageW(frame->m_hWnd, WM_SCOPE_SHOWPANE, 12, 0);
  // From here on the argument is only compared with window handles and never used as an object.
  if (view == nullptr) return;
  // The module names a view by its window: one of the open image views, or the live frame's view.
  for (CScopeView* v : g_ImageViews)
    if (v != nullptr && v->m_hWnd == static_cast<HWND>(view)) {
      v->OnLayerNotify(event);
      return;
    }
  // Reached when no open image view matched. The live frame may have no image view, hence the null
  // test; an event whose window matches neither is dropped.
  if (have_frame && frame->m_pLiveFrame != nullptr)
    if (CScopeView* live = zv::views::ImageViewOf(frame->m_pLiveFrame);
        live != nullptr && live->m_hWnd == static_cast<HWND>(view))
      live->OnLayerNotify(event);
}
