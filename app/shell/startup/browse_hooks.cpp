// The application's side of the browser: what BrowseInit gives the browser module (opening a file,
// which extensions are listed, the picture reader of the thumbnails, the cache folder's company, the
// texts) and the "browse" settings it reads at start-up and writes at shut-down.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/common/scope_messages.h"
#include "app/focus/ui/edf_wizard.h"
#include "app/image/core/dib.h"
#include "app/image/core/dib_check.h"
#include "app/image/picture/picture_file.h"
#include "app/layers/panes/layer_pane.h"
#include "app/processing/jobs/jobs.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/browse/batch_save_dlg.h"
#include "app/views/browse/browse_frame.h"
#include "app/views/browse/browse_module.h"
#include "app/views/browse/folders_pane.h"
#include "app/views/browse/mosaic_sheet.h"
#include "app/views/frame/image_windows.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"

using namespace zv;

// The settings' save folder of a section, and the shared naming choice (the live windows' capture
// naming).
BOOL GetDefaultSaveFolder(HWND owner, WCHAR folder[260], const char* section);
void RememberCaptureNaming(int kind, int format_index, const WCHAR* extension, const WCHAR* title);

namespace {

std::vector<WCHAR> g_Company;   // the company name, NUL-ended

void ReleaseCodecBlock(void* block) {
  if (g_Libs.PictIO_Free != nullptr) g_Libs.PictIO_Free(block);
}

// The thumbnails' reader: the file's first picture through the program's reader chooser (its own
// readers for its own formats, else the codec's, decoded into a block of the program's own), checked
// before any of its pixels is read. Runs on the browser's worker thread.
PackedDib* ReadCheckedPicture(const WCHAR* path) {
  if (path == nullptr) return nullptr;
  zv::PictureFileOptions options;
  options.astronomy = g_Product.astro_mode;
  options.pictio = zv::views::Services().pictio;
  options.ser_demosaic = zv::views::Services().ser_demosaic;
  options.first_picture_only = true;
  zv::OpenedPicture picture;
  if (zv::OpenPictureFile(path, options, &picture)) return std::exchange(picture.dib, nullptr);
  if (picture.reader != zv::PictureReader::kCodec || options.pictio != nullptr || g_Libs.PictIO_Open == nullptr)
    return nullptr;
  // Without the codec's entries, its plain open and a copy into a block of ours.
  ImageFileInfo info{};
  void* block = g_Libs.PictIO_Open(path, &info);
  if (block == nullptr) return nullptr;
  PackedDib* dib = dib_from_pictio(block, ReleaseCodecBlock);
  if (dib != nullptr && dib_check(dib, dib_block_size(dib)) != DibCheck::kOk) {
    dib_free(dib);
    return nullptr;
  }
  return dib;
}

struct CheckedPictureReader : zv::browse::ThumbnailReader {
  PackedDib* Read(const WCHAR* path) override { return ReadCheckedPicture(path); }
};

void OnBrowserOpenFile(const WCHAR* path) {
  CWnd* main = AfxGetMainWnd();
  if (path == nullptr || main == nullptr || main->m_hWnd == nullptr) return;
  const size_t n = static_cast<size_t>(lstrlenW(path)) + 1;
  auto* copy = static_cast<WCHAR*>(std::malloc(n * sizeof(WCHAR)));
  if (copy == nullptr) return;
  std::memcpy(copy, path, n * sizeof(WCHAR));
  if (!::PostMessageW(main->m_hWnd, WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(copy), 0)) std::free(copy);
}

// Position of an extension in the codec's table, -1 when it is not there.
int ExtensionIndex(const WCHAR* extension) {
  if (g_Libs.PictIO_ExtFmt == nullptr || extension == nullptr) return -1;
  const pictio::ExtFormat* table = g_Libs.PictIO_ExtFmt();
  for (int i = 0; table != nullptr && table[i].extension != nullptr; ++i)
    if (lstrcmpiW(reinterpret_cast<const WCHAR*>(table[i].extension), extension) == 0) return i;
  return -1;
}

// The enabled flag of the extension's save-format entry; before the list is built (or without one),
// the codec's own table decides.
BOOL OnBrowserFormatEnabled(const WCHAR* extension) {
  if (g_SaveFormats.empty()) return ExtensionIndex(extension) >= 0;
  for (const SaveFormatEntry& f : g_SaveFormats)
    if (lstrcmpiW(reinterpret_cast<const WCHAR*>(f.extension.c_str()), extension) == 0) return f.enabled ? 1 : 0;
  return 0;
}

// The measurement panes show no image's layers while the browser is the active window.
void OnBrowserActivated() {
  if (!g_Product.astro_mode) zv::layers::ActivateLayerSet(nullptr);
}

int TypeIndex(const WCHAR* path) {
  if (path == nullptr) return -1;
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p) {
    if (*p == L'.') dot = p;
    if (*p == L'\\') dot = nullptr;
  }
  return dot != nullptr ? ExtensionIndex(dot + 1) : -1;
}

void TranslateMenu(HMENU menu) {
  static auto translate =
      reinterpret_cast<void(WINAPI*)(HMENU)>(::GetProcAddress(::GetModuleHandleW(L"i18n.dll"), "i18n_menu"));
  if (menu != nullptr && translate != nullptr) translate(menu);
}

BOOL AutoSaveFolder(WCHAR path[MAX_PATH]) {
  CWnd* main = AfxGetMainWnd();
  return GetDefaultSaveFolder(main ? main->m_hWnd : nullptr, path, "Auto");
}

// The folder the pane selects at start-up: the one the program was in when it last ended, unless the
// settings say not to keep it.
BOOL StartFolder(WCHAR path[MAX_PATH]) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr || app->GetProfileInt(L"Settings", L"SaveCurrentDirectory", 1) == 0) return FALSE;
  const CString dir = app->GetProfileString(L"titleext", L"dir", L"");
  if (dir.IsEmpty() || dir.GetLength() >= MAX_PATH) return FALSE;
  lstrcpynW(path, dir, MAX_PATH);
  return TRUE;
}

void TranslateDialog(HWND dialog, const char* key) {
  if (g_Libs.i18n_dialog == nullptr || dialog == nullptr || key == nullptr) return;
  WCHAR wide[64] = {};
  for (int i = 0; i < 63 && key[i]; ++i) wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(key[i]));
  g_Libs.i18n_dialog(dialog, wide);
}

// The batch-save folder is the settings' "Auto" folder.
BOOL BatchFolder(WCHAR path[MAX_PATH]) {
  CWinApp* app = AfxGetApp();
  const CString folder = app ? app->GetProfileString(L"Auto", L"Path", L"") : CString();
  if (folder.IsEmpty() || folder.GetLength() >= MAX_PATH) return FALSE;
  lstrcpynW(path, folder, MAX_PATH);
  return TRUE;
}

void StoreBatchFolder(const WCHAR* path) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileString(L"Auto", L"Path", path);
}

// The batch-save dialog names by the automatic-name settings of the image windows.
void BatchNamingNow(BatchNaming* naming) {
  const zv::AutoNameSettings& names = zv::views::Services().auto_names;
  naming->prefix = names.prefix;
  naming->type = names.default_ext.empty() ? u"jpg" : names.default_ext;
  naming->format = names.format < 0 ? 0 : names.format > 4 ? 4 : names.format;
}

// The dialog's choice becomes the shared one: the next automatic names (batch save, quick save)
// follow it, and it is written at exit.
void StoreBatchNaming(const BatchNaming& naming) {
  zv::views::ViewServices& svc = zv::views::Services();
  const int format_id = svc.pictio != nullptr ? zv::GetPictIOFormatFromExt(
                                                    *svc.pictio, reinterpret_cast<const WCHAR*>(naming.type.c_str()))
                                              : 0;
  RememberCaptureNaming(format_id, naming.format, reinterpret_cast<const WCHAR*>(naming.type.c_str()),
                        reinterpret_cast<const WCHAR*>(naming.prefix.c_str()));
  svc.auto_names.prefix = naming.prefix;
  svc.auto_names.format = naming.format;
  svc.auto_names.default_ext = naming.type;
  if (CWinApp* app = AfxGetApp()) {
    app->WriteProfileString(L"titleext", L"title", reinterpret_cast<const WCHAR*>(naming.prefix.c_str()));
    app->WriteProfileString(L"titleext", L"ext", reinterpret_cast<const WCHAR*>(naming.type.c_str()));
    app->WriteProfileInt(L"Auto", L"filenameFormat", naming.format);
  }
}

// The file types the codec writes at 24 bits, in its order (one a format), and "fit" in astronomy mode.
std::vector<std::u16string> BatchFileTypes() {
  std::vector<std::u16string> types;
  std::vector<int32_t> seen;
  if (g_Libs.PictIO_ExtFmt != nullptr && g_Libs.PictIO_GetFmtInfo != nullptr)
    for (const pictio::ExtFormat* e = g_Libs.PictIO_ExtFmt(); e != nullptr && e->extension != nullptr; ++e) {
      const pictio::FormatInfo* info = g_Libs.PictIO_GetFmtInfo(e->id);
      if (info == nullptr || info->extension == nullptr || info->caps < 0x80 || !(info->kinds & 0x10)) continue;
      if (std::find(seen.begin(), seen.end(), info->id) != seen.end()) continue;
      seen.push_back(info->id);
      types.push_back(info->extension);
    }
  if (g_Product.astro_mode) types.push_back(u"fit");
  return types;
}

CMDIChildWnd* MakeChildFrame(CRuntimeClass* rc, UINT resource_id) {
  CMainFrame* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return frame != nullptr ? frame->CreateChildFrame(rc, resource_id) : nullptr;
}

}   // namespace

namespace {

// The jobs over the browser's selected files, on the job engines: the results reach the main frame as
// the jobs' completion messages.
void StartBrowserJob(BrowseJob job, const std::vector<std::u16string>& files, HWND owner) {
  CWnd* main = AfxGetMainWnd();
  const HWND notify = main != nullptr ? main->m_hWnd : nullptr;
  CWnd* parent = CWnd::FromHandle(owner != nullptr ? owner : notify);
  switch (job) {
    case BrowseJob::kStitch: zv::jobs::StitchFiles(parent, files, notify); break;
    case BrowseJob::kHdr: zv::jobs::HdrFiles(parent, files, notify); break;
    case BrowseJob::kFocusStack: zv::focus::RunEdfOnFiles(parent, files, notify); break;
  }
}

}   // namespace

// An image view's "Browse Containing Folder": the folder is selected in the folders pane, which shows,
// and the browser comes forward on it.
static void BrowseContainingFolder(const std::u16string& folder) {
  if (g_FoldersPane != nullptr && g_FoldersPane->m_hWnd != nullptr)
    g_FoldersPane->SelectFolder(reinterpret_cast<const WCHAR*>(folder.c_str()));
  if (CWnd* main = AfxGetMainWnd()) {
    main->SendMessage(::WM_SCOPE_SHOWPANE, 2, 0);
    if (zv::g_Settings.auto_folders_pane) main->PostMessage(::WM_SCOPE_SHOWPANE, 22, 0);
  }
  ShowBrowseFrame();
}

void BrowseInit() {
  g_Company.clear();
  const std::string& company = g_Product.company;
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, company.data(), static_cast<int>(company.size()), nullptr, 0);
  g_Company.assign(static_cast<size_t>(n > 0 ? n : 0) + 1, 0);
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, company.data(), static_cast<int>(company.size()), g_Company.data(), n);
  BrowseHooks hooks;
  hooks.open_file = OnBrowserOpenFile;
  hooks.format_enabled = OnBrowserFormatEnabled;
  hooks.activated = OnBrowserActivated;
  static CheckedPictureReader reader;
  hooks.read_picture = &reader;
  hooks.company = g_Company.data();
  hooks.astronomy = g_Product.astro_mode ? 1 : 0;
  hooks.type_index = TypeIndex;
  zv::browse::Services().job_starter = StartBrowserJob;
  if (CWinApp* app = AfxGetApp()) {
    g_BrowseSortKey = static_cast<int>(app->GetProfileInt(L"browse", L"sortby", 0));
    g_BrowseDescending = static_cast<int>(app->GetProfileInt(L"browse", L"sortmode", 0));
    g_BrowseLargeIcons = static_cast<int>(app->GetProfileInt(L"browse", L"bLargemode", 1));
  }
  zv::browse::Services().frame_factory = MakeChildFrame;
  zv::browse::BrowseServices& browse = zv::browse::Services();
  browse.auto_save_folder = AutoSaveFolder;
  browse.start_folder = StartFolder;
  browse.load_batch_folder = BatchFolder;
  browse.store_batch_folder = StoreBatchFolder;
  browse.load_batch_naming = BatchNamingNow;
  browse.store_batch_naming = StoreBatchNaming;
  browse.batch_file_types = BatchFileTypes;
  zv::views::Services().browse_folder = BrowseContainingFolder;
  BrowseStart(hooks);
  InstallBrowseTranslations();
}

void InstallBrowseTranslations() {
  BrowseHooks& hooks = zv::browse::Services().hooks;
  hooks.translate = zv::TranslatedText;
  hooks.translate_menu = TranslateMenu;
  hooks.translate_dialog = TranslateDialog;
}

void BrowseExit() {
  BrowseStop();
  if (CWinApp* app = AfxGetApp()) {
    app->WriteProfileInt(L"browse", L"sortby", g_BrowseSortKey);
    app->WriteProfileInt(L"browse", L"sortmode", g_BrowseDescending);
    app->WriteProfileInt(L"browse", L"bLargemode", g_BrowseLargeIcons);
  }
}

void CScopeApp::OnBrowse() {
  zv::browse::Services().frame_factory = MakeChildFrame;
  ShowBrowseFrame();
}

// The mosaic over every open image window with a file: the pages go to the new-image target (the
// main window, where none was set).
void CScopeApp::OnMosaic() {
  if (g_ImageViews.empty()) return;
  std::vector<MosaicSource> sources;
  for (CScopeView* view : g_ImageViews)
    sources.push_back({reinterpret_cast<const WCHAR*>(view->m_Doc.m_Path.c_str()), &view->m_Doc.m_Image});
  sources.push_back({nullptr, nullptr});
  HWND target = g_NewImageTarget.window;
  UINT message = g_NewImageTarget.message;
  if (target == nullptr && m_pMainWnd != nullptr) {
    target = m_pMainWnd->m_hWnd;
    message = ::WM_SCOPE_NEWIMAGE;
  }
  CMosaicSheet sheet(sources.data(), target, message, m_pMainWnd);
  sheet.DoModal();
}

void CScopeApp::OnUpdateMosaic(CCmdUI* ui) {
  ui->Enable(!g_ImageViews.empty());
}
