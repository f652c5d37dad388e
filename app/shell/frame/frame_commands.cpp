// The main frame's own commands and the messages that other windows and workers send it: closing with
// one save prompt, files and pictures dropped onto the frame, paths and pictures to open, videos and
// streams for the live windows, the tab-group and help commands, the length units and TWAIN.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/adjust/ui/composite_result.h"
#include "app/camera/pane/pane_services.h"
#include "app/common/helpers/video_files.h"
#include "app/common/scope_messages.h"
#include "app/common/sdk/camera_sdk.h"
#include "app/image/core/dib_check.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/image/picture/picture_file.h"
#include "app/image/save/pictio_save.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/units.h"
#include "app/shell/frame/network_dlg.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/app_command_ids.h"
#include "app/shell/startup/app_commands.h"
#include "app/shell/startup/command_line.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/module_services.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/drop/drop_files.h"
#include "app/views/drop/live_drag_record.h"
#include "app/views/frame/image_window.h"
#include "app/views/frame/image_windows.h"
#include "app/views/image_views.h"
#include "app/views/live/video_frame.h"
#include "app/views/view/view_services.h"
#include "platform/afx/afxdlgs.h"
#include "platform/zoltnam/instance_record.h"
#include "resources/zoltview_res.h"

namespace {

constexpr UINT kCaptureImageCommand = 30835;
const char16_t* const kVideoExtensions[] = {u"wmv",  u"asf", u"avi", u"mp4", u"m4v", u"3gp",  u"3g2",  u"3gp2",
                                            u"3gpp", u"mov", u"mkv", u"flv", u"rm",  u"rmvb", u"h264", u"h265"};

LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

WCHAR* HeapCopy(LPCWSTR s) {
  const size_t n = static_cast<size_t>(::lstrlenW(s)) + 1;
  auto* p = static_cast<WCHAR*>(std::malloc(n * sizeof(WCHAR)));
  if (p) std::memcpy(p, s, n * sizeof(WCHAR));
  return p;
}

// The extension after the last dot of the file name, without the dot ("" when none).
std::u16string ExtensionOf(const std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return u"";
  return path.substr(dot + 1);
}

bool SameText(const std::u16string& a, const char16_t* b) {
  return ::lstrcmpiW(W(a), reinterpret_cast<LPCWSTR>(b)) == 0;
}

bool IsVideoFile(const std::u16string& path) {
  const std::u16string ext = ExtensionOf(path);
  for (const char16_t* v : kVideoExtensions)
    if (SameText(ext, v)) return true;
  return false;
}

// The program's own formats of the mode: SER and FITS (through our FITS reader) in astronomy mode, TFT
// in microscope mode.
bool IsOwnFormat(const std::u16string& path) {
  return zv::ChoosePictureReader(W(path), zv::g_Product.astro_mode) != zv::PictureReader::kCodec;
}

bool CodecKnows(const std::u16string& path) {
  const zv::views::ViewServices& svc = zv::views::Services();
  const std::u16string ext = ExtensionOf(path);
  return svc.pictio && !ext.empty() && GetPictIOFormatFromExt(*svc.pictio, W(ext)) > 0;
}

bool LiveFrameOpen() {
  return g_MainFrame && g_MainFrame->m_pLiveFrame && ::IsWindow(g_MainFrame->m_pLiveFrame->m_hWnd);
}

HWND MainWindow() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

// The frame a live frame's drag record names (in the layer clipboard format the views offer), or
// null for a block that is no such record.
HWND DraggedLiveFrame(COleDataObject* data) {
  HGLOBAL block = data->GetGlobalData(static_cast<CLIPFORMAT>(LiveDragClipboardFormat()));
  if (!block) return nullptr;
  HWND wnd = nullptr;
  if (const void* p = ::GlobalLock(block)) {
    if (auto record = dropfiles::ParseLiveDragRecord(static_cast<const uint8_t*>(p), ::GlobalSize(block)))
      wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(record->frame));
    ::GlobalUnlock(block);
  }
  ::GlobalFree(block);
  return wnd;
}

const FORMATETC kMetafileFormat = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};

bool HasMetafile(COleDataObject* data) {
  return data->IsDataAvailable(CF_METAFILEPICT, &kMetafileFormat);
}

// A dropped metafile picture drawn into a new image.
bool DropMetafile(COleDataObject* data) {
  STGMEDIUM medium{};
  if (!data->GetData(CF_METAFILEPICT, &medium, &kMetafileFormat)) return false;
  PackedDib* image = nullptr;
  if (medium.tymed == TYMED_MFPICT && medium.hMetaFilePict) {
    if (const auto* picture = static_cast<const METAFILEPICT*>(::GlobalLock(medium.hMetaFilePict))) {
      if (::GlobalSize(medium.hMetaFilePict) >= sizeof(METAFILEPICT)) image = dib_from_metafile(picture);
      ::GlobalUnlock(medium.hMetaFilePict);
    }
  }
  ::ReleaseStgMedium(&medium);
  if (!image) return false;
  const bool opened = zv::views::NewImageFromDibCopy(image, 0) != nullptr;
  dib_free(image);
  return opened;
}

class FrameDropHandler : public DropHandler {
 public:
  DROPEFFECT DropEffect(CWnd*, COleDataObject* data, DWORD, CPoint) override {
    // A modal dialog disables the frame: nothing is taken then.
    HWND main = MainWindow();
    if (main && !::IsWindowEnabled(main)) return DROPEFFECT_NONE;
    if (data->IsDataAvailable(CF_HDROP)) {
      for (const std::u16string& file : DroppedFiles(data))
        if (IsOwnFormat(file) || CodecKnows(file) || (!LiveFrameOpen() && IsVideoFile(file))) return DROPEFFECT_MOVE;
      return DROPEFFECT_NONE;
    }
    if (HasDroppedDib(data) || HasMetafile(data)) return DROPEFFECT_COPY;
    if (data->IsDataAvailable(static_cast<CLIPFORMAT>(LiveDragClipboardFormat()))) return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
  }

  BOOL DropData(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    HWND main = MainWindow();
    if (data->IsDataAvailable(CF_HDROP)) {
      BOOL accepted = FALSE;
      for (const std::u16string& file : DroppedFiles(data)) {
        // One request per file: a format that is both ours and the codec's opens once.
        if (IsOwnFormat(file) || CodecKnows(file)) {
          WCHAR* path = HeapCopy(W(file));
          accepted |= PostScopeHeap(main, WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(path), 0, path) ? TRUE : FALSE;
        } else if (IsVideoFile(file) && !LiveFrameOpen()) {
          WCHAR* path = HeapCopy(W(file));
          accepted |= PostScopeHeap(main, WM_SCOPE_PLAYVIDEO, reinterpret_cast<WPARAM>(path), 0, path) ? TRUE : FALSE;
        }
      }
      return accepted;
    }
    if (HasDroppedDib(data)) {
      // Checked and copied (or drawn to 24 bits) before any pixel is read.
      PackedDib* image = DroppedDib(data);
      if (!image) return FALSE;
      const bool opened = zv::views::NewImageFromDib(image, nullptr, 0, nullptr, 0, 0) != nullptr;
      return opened ? TRUE : FALSE;
    }
    if (HasMetafile(data)) return DropMetafile(data) ? TRUE : FALSE;
    if (data->IsDataAvailable(static_cast<CLIPFORMAT>(LiveDragClipboardFormat()))) {
      // Only the program's own live frame is asked for a capture; any other handle is ignored.
      HWND dragged = DraggedLiveFrame(data);
      if (dragged && LiveFrameOpen() && dragged == g_MainFrame->m_pLiveFrame->m_hWnd)
        ::PostMessageW(dragged, WM_COMMAND, kCaptureImageCommand, 0);
    }
    return FALSE;
  }
};

FrameDropHandler g_FrameDrop;

// SER frames demosaiced by the camera library once it is bound; the built-in one until then.
void SdkSerDemosaic(const char code[4], int width, int height, const void* samples, uint8_t* rows, uint8_t depth) {
  if (zv::g_CameraSdk.Zoltcam_deBayer == nullptr) {
    zv::views::BuiltInSerDemosaic(code, width, height, samples, rows, depth);
    return;
  }
  DWORD fourcc = 0;
  std::memcpy(&fourcc, code, 4);
  zv::g_CameraSdk.Zoltcam_deBayer(fourcc, width, height, samples, rows, depth);
}

// The first pop-up of menu holding the command (searched through every level), or null.
HMENU PopupHolding(HMENU menu, UINT command) {
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    HMENU sub = ::GetSubMenu(menu, i);
    if (!sub) continue;
    if (::GetMenuState(sub, command, MF_BYCOMMAND) != static_cast<UINT>(-1) && ::GetMenuItemID(sub, 0) == command)
      return sub;
    if (HMENU deeper = PopupHolding(sub, command)) return deeper;
  }
  return nullptr;
}

// A translated text or its built-in English.
std::u16string Text(const char* key, const char16_t* english) {
  const WCHAR* t = zv::TranslatedText(key);
  return t ? std::u16string(reinterpret_cast<const char16_t*>(t)) : std::u16string(english);
}

// An open-file dialog for one file; empty on Cancel.
std::u16string AskForFile(CWnd* owner, const std::u16string& filter) {
  std::u16string filters = filter;
  for (char16_t& c : filters)
    if (c == u'|') c = 0;
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_HIDEREADONLY, nullptr, owner);
  dlg.m_ofn.lpstrFilter = W(filters);
  std::vector<WCHAR> name(MAX_PATH + 1, 0);
  dlg.m_ofn.lpstrFile = name.data();
  dlg.m_ofn.nMaxFile = MAX_PATH;
  if (dlg.DoModal() != IDOK) return u"";
  return std::u16string(reinterpret_cast<const char16_t*>(name.data()));
}

// A network camera marked "(!)" needs its address settings first: read from the network-camera
// library, edited, written back. Nothing when the library does not know the camera or says it may
// not be configured.
void EditNetworkCameraSettings(CWnd* owner, const WCHAR* path, const WCHAR* name) {
  const zv::CameraSdkSlots& sdk = zv::g_CameraSdk;
  if (!sdk.Zoltnam_get_Inst_BySn || !sdk.Zoltnam_get_Network || !sdk.Zoltnam_put_Network || !path || !name) return;
  std::vector<uint8_t> instance(zoltnam::kInstanceSize, 0);
  sdk.Zoltnam_get_Inst_BySn(instance.data(), name);
  const zoltnam::InstanceRecord record = zoltnam::ParseInstance(instance.data(), instance.size());
  if (record.name.empty() || (record.flags & 1)) return;
  std::vector<uint8_t> settings(kNetworkSettingsSize, 0);
  if (FAILED(sdk.Zoltnam_get_Network(path, settings.data()))) std::fill(settings.begin(), settings.end(), 0);
  CNetworkDlg dialog(settings.data(), owner);
  if (dialog.DoModal() != IDOK) return;
  sdk.Zoltnam_put_Network(path, settings.data());
}

bool NeedsSaving(CMDIChildWnd* child) {
  CScopeView* view = zv::views::ImageViewOf(child);
  return view != nullptr && view->m_Doc.IsModified();
}

}   // namespace

// Drops on the image views do what drops on the frame do, and SER views read through the camera
// library; both hold for as long as the program runs.
void zv::shell::FillViewEntries(zv::views::FrameServices& frames, zv::views::ViewServices& views) {
  frames.viewDropHandler = &g_FrameDrop;
  views.ser_demosaic = &SdkSerDemosaic;
}

DropHandler* MainFrameDropHandler() {
  return &g_FrameDrop;
}

UINT LiveDragClipboardFormat() {
  static const UINT format = ::RegisterClipboardFormatW(zv::kLayerClipboardFormatName);
  return format;
}

// ---- closing ----

void CMainFrame::CloseAllChildren(HWND keep) {
  std::vector<HWND> answered;
  for (;;) {
    std::vector<CMDIChildWnd*> collected;
    for (HWND wnd = ::GetWindow(m_hWndMDIClient, GW_CHILD); wnd; wnd = ::GetWindow(wnd, GW_HWNDNEXT)) {
      if (wnd == keep || std::find(answered.begin(), answered.end(), wnd) != answered.end()) continue;
      if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(wnd))) collected.push_back(child);
    }
    if (collected.empty()) break;
    std::vector<CMDIChildWnd*> modified, others;
    std::vector<CScopeView*> views;
    for (CMDIChildWnd* child : collected) {
      if (NeedsSaving(child)) {
        modified.push_back(child);
        views.push_back(zv::views::ImageViewOf(child));
      } else {
        others.push_back(child);
      }
    }
    // The windows that need no saving close only once the user has not cancelled: Cancel keeps every
    // window, changed or not.
    const auto close_others = [&] {
      for (CMDIChildWnd* child : others)
        if (::IsWindow(child->m_hWnd)) child->SendMessage(WM_CLOSE);
    };
    if (modified.empty()) {
      close_others();
      break;
    }
    const bool go_on = zv::views::PromptSaveModified(views);
    const int answer = zv::views::g_SavePromptAnswer;
    if (go_on && (answer == 1 || answer == 2)) {
      // One window answered; the others are asked again.
      answered.push_back(modified.front()->m_hWnd);
      modified.front()->SendMessage(WM_CLOSE);
      continue;
    }
    if (go_on) {
      // Each view acts on the answer; with none (a single changed window) it asks for itself, and its
      // Cancel keeps it and every other window.
      bool kept = false;
      for (CMDIChildWnd* child : modified) {
        if (::IsWindow(child->m_hWnd)) child->SendMessage(WM_CLOSE);
        kept = kept || ::IsWindow(child->m_hWnd);
      }
      if (!kept) close_others();
    } else if (answer == 6) {
      close_others();   // the batch save did not complete: the windows it left changed stay
    }
    break;
  }
  zv::views::g_SavePromptAnswer = 0;
}

void CMainFrame::OnClose() {
  // While print preview is shown, closing ends the preview, not the program.
  if (m_lpfnCloseProc && m_lpfnCloseProc(this)) return;
  CloseAllChildren(nullptr);
  for (CScopeView* view : g_ImageViews)
    if (view->m_Doc.IsModified()) return;   // the user kept a window: the program stays
  zv::views::g_SavePromptAnswer = 0;
  CMDIFrameWndEx::OnClose();
}

void CMainFrame::OnCancelMode() {
  SendMessageToDescendants(WM_SCOPE_LAYERREFRESH, 0, 0, TRUE, TRUE);
  Default();
}

LRESULT CMainFrame::OnCloseOthers(WPARAM wParam, LPARAM) {
  CloseAllChildren(reinterpret_cast<HWND>(wParam));
  return 0;
}

void CMainFrame::OnCloseAll() {
  CloseAllChildren(nullptr);
}

// ---- opening ----

LRESULT CMainFrame::OnOpenFileMsg(WPARAM wParam, LPARAM) {
  auto* path = reinterpret_cast<WCHAR*>(wParam);
  if (!path) return 0;
  auto* app = dynamic_cast<CScopeApp*>(AfxGetApp());
  if (!app) {
    std::free(path);
    return 0;
  }
  return app->OpenImagePath(path);   // takes the path over
}

LRESULT CMainFrame::OnCopyDataMsg(WPARAM, LPARAM lParam) {
  WCHAR* path = zv::PathFromCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  if (path == nullptr) return FALSE;
  // Opened after the sender's call returns: the sender waits only for the hand-over.
  if (!PostMessage(WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(path), 0)) std::free(path);
  return TRUE;
}

LRESULT CMainFrame::OnNewImage(WPARAM, LPARAM lParam) {
  auto* image = reinterpret_cast<PackedDib*>(lParam);
  if (!image) return 0;
  // Numbered, uncalibrated, fitted; freed when no window can be made.
  return zv::views::NewImageFromDib(image, nullptr, 0, nullptr, 0, 0) != nullptr ? 1 : 0;
}

LRESULT CMainFrame::OnEdfImage(WPARAM wParam, LPARAM) {
  auto* image = reinterpret_cast<PackedDib*>(wParam);
  if (!image) return 0;
  auto* app = dynamic_cast<CScopeApp*>(AfxGetApp());
  if (!app) {
    dib_free(image);
    return 0;
  }
  return app->OpenDibInNewFrame(image, nullptr, 0, 0);
}

LRESULT CMainFrame::OnEdfDone(WPARAM wParam, LPARAM lParam) {
  OnUpdateUiMsg(0, 0);
  const int code = static_cast<int>(static_cast<intptr_t>(wParam));
  if (code >= 0) return 0;
  auto* path = reinterpret_cast<WCHAR*>(lParam);
  std::u16string text;
  UINT box = MB_ICONWARNING;
  switch (code) {
    case -11:
      text = zv::FormatTranslated("ids_maxedf", u"At most %s images can be stacked.", {u"512"});
      box = MB_OK;
      break;
    case -10:
      text = Text("ids_zoltview_watermarkdlg_24bit", u"Only 24-bit colour images can be used.");
      box = MB_ICONINFORMATION;
      break;
    case -9:
    case -8: {
      const std::u16string file = path ? std::u16string(reinterpret_cast<const char16_t*>(path)) : u"";
      text = code == -9
                 ? zv::FormatTranslated("ids_zoltview_imagesizenotsame",
                                        u"%s does not have the size of the other images.", {file})
                 : zv::FormatTranslated("ids_zoltview_watermarkdlg_openfilefail", u"%s cannot be opened.", {file});
      box = code == -9 ? MB_OK : MB_ICONINFORMATION;
      break;
    }
    case -4: text = Text("ids_zoltview_edf_canceld", u"Focus stacking was cancelled."); break;
    case -3: text = Text("ids_zoltview_edf_memory", u"Not enough memory for focus stacking."); break;
    default: text = Text("ids_zoltview_edf_generic", u"Focus stacking failed."); break;
  }
  if (code == -8 || code == -9) std::free(path);
  AfxMessageBox(W(text), box);
  return 0;
}

// ---- state the bars show ----

LRESULT CMainFrame::OnUpdateUiMsg(WPARAM, LPARAM) {
  SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
  SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, TRUE, TRUE);
  return 0;
}

LRESULT CMainFrame::OnMagnChanged(WPARAM wParam, LPARAM lParam) {
  if (wParam) FillMagnificationCombo(TRUE);
  if (m_pLiveFrame) m_pLiveFrame->PostMessage(WM_SCOPE_MAGNCHANGED, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnLayerTool(WPARAM wParam, LPARAM) {
  FillUnitCombo(wParam == zv::layers::kEventUnitTable);
  return 0;
}

LRESULT CMainFrame::OnRefreshCameras(WPARAM, LPARAM) {
  // The camera pane re-reads the device list when its contents arrive.
  return 0;
}

// ---- the live frame ----

LRESULT CMainFrame::OnLiveCommand(WPARAM wParam, LPARAM) {
  if (m_pLiveFrame) m_pLiveFrame->SendMessage(WM_COMMAND, wParam, 0);
  return 0;
}

LRESULT CMainFrame::OnToLiveFrame(WPARAM wParam, LPARAM lParam) {
  if (m_pLiveFrame) m_pLiveFrame->PostMessage(WM_SCOPE_MARKERS, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnGraphFailed(WPARAM wParam, LPARAM lParam) {
  auto* path = reinterpret_cast<WCHAR*>(wParam);
  if (m_pLiveFrame) m_pLiveFrame->PostMessage(WM_CLOSE);
  const auto code = static_cast<HRESULT>(lParam);
  const char* key = "ids_zoltview_videofile_startfail";
  const char16_t* english = u"%s cannot be played.";
  if (code == static_cast<HRESULT>(0x80040216)) {
    key = "ids_zoltview_filenofound";
    english = u"%s was not found.";
  } else if (code == static_cast<HRESULT>(0x8004022F) || code == static_cast<HRESULT>(0x80040240) ||
             code == static_cast<HRESULT>(0x80040265)) {
    key = "ids_zoltview_videofile_format";
    english = u"%s is not a video format that can be played.";
  }
  const std::u16string file = path ? std::u16string(reinterpret_cast<const char16_t*>(path)) : u"";
  std::free(path);
  const std::u16string text = zv::FormatTranslated(key, english, {file});
  AfxMessageBox(W(text), MB_ICONWARNING);
  return 0;
}

void CMainFrame::OnOpenVideo() {
  if (m_pLiveFrame) return;
  const std::u16string patterns =
      std::u16string(zv::g_Product.astro_mode ? u"*.ser;" : u"") + reinterpret_cast<const char16_t*>(kVideoPatterns);
  const std::u16string filter = Text("ids_zoltview_videofile", u"Video Files") + u"|" + patterns + u"|" +
                                Text("ids_zoltview_allfile", u"All Files") + u" (*.*)|*.*||";
  const std::u16string path = AskForFile(this, filter);
  if (path.empty()) return;
  if (zv::ChoosePictureReader(W(path), zv::g_Product.astro_mode) == zv::PictureReader::kSer) {
    if (auto* app = dynamic_cast<CScopeApp*>(AfxGetApp())) app->OpenImagePath(HeapCopy(W(path)));
    return;
  }
  WCHAR* heap = HeapCopy(W(path));
  PostScopeHeap(m_hWnd, WM_SCOPE_PLAYVIDEO, reinterpret_cast<WPARAM>(heap), 0, heap);
}

void CMainFrame::OnOpenBroadcast() {
  if (m_pLiveFrame) return;
  std::vector<WCHAR> address(2048, 0);
  if (!vidlink_openbroadcat(m_hWnd, address.data()) || !address[0]) return;
  CRuntimeClass* rc = LiveFramesAvailable() ? RUNTIME_CLASS(CVideoFrame) : nullptr;
  CMDIChildWnd* child = rc ? CreateChildFrame(rc, kImageFrameResource) : nullptr;
  if (!child) return;
  WCHAR* heap = HeapCopy(address.data());
  PostScopeHeap(child->m_hWnd, WM_SCOPE_OPENURL, reinterpret_cast<WPARAM>(heap), 0, heap);
}

void CMainFrame::OnOpenUrl() {
  COpenurlDlg dialog(this);
  if (dialog.DoModal() != IDOK || dialog.m_strUrl.IsEmpty()) return;
  WCHAR* heap = HeapCopy(dialog.m_strUrl);
  PostScopeHeap(m_hWnd, WM_SCOPE_PLAYVIDEO, reinterpret_cast<WPARAM>(heap), 1, heap);
}

void CMainFrame::OnVideoOverlay() {
  CVideoOverlaySheet sheet(this);
  sheet.DoModal();
}

// The live window the watermark goes to: the active window when it runs a capture graph, else the
// current live window.
static VidlinkGraph* WatermarkGraph(CMainFrame* main) {
  if (VidlinkGraph* active = zv::views::CaptureGraphOf(main->MDIGetActive())) return active;
  return zv::views::CaptureGraphOf(main->m_pLiveFrame);
}

void CMainFrame::OnVideoWatermark() {
  VidlinkGraph* graph = WatermarkGraph(this);
  if (graph == nullptr) return;
  CWatermarkDlg dialog(this);
  dialog.m_hVidlink = graph;
  dialog.DoModal();
}

// Disabled at the frame's level: the live window's view enables it.
void CMainFrame::OnUpdateVideoWatermark(CCmdUI* ui) {
  ui->Enable(FALSE);
}

LRESULT CMainFrame::OnRunUpdate(WPARAM, LPARAM) {
  mxupdate_check();
  return 0;
}

void CMainFrame::OnUpdateNoLiveFrame(CCmdUI* ui) {
  ui->Enable(m_pLiveFrame == nullptr);
}

// ---- the camera list, SER positions, colour composites ----

void CMainFrame::OnCameraEntry(UINT id) {
  size_t count = 0;
  for (const CameraListRecord* r = g_CameraList; r && r->first; ++r) ++count;
  const size_t index = id - zv::pane::kFirstDeviceCommand;
  if (index >= count) return;
  const CameraListRecord& entry = g_CameraList[index];
  const std::u16string name = entry.display ? reinterpret_cast<const char16_t*>(entry.display) : u"";
  if (entry.kind == 2 && name.find(u"(!)") != std::u16string::npos) {
    EditNetworkCameraSettings(this, entry.first, entry.display);
    return;
  }
  auto* record = static_cast<ScopeDeviceRecord*>(std::calloc(1, sizeof(ScopeDeviceRecord)));
  if (!record) return;
  record->path = HeapCopy(entry.first);
  record->name = HeapCopy(entry.display ? entry.display : L"");
  record->kind = entry.kind;
  if (!record->path || !record->name) {
    FreeScopeDevice(record);
    return;
  }
  if (m_pLiveFrame && ::IsWindow(m_pLiveFrame->m_hWnd))
    PostScopePayload(m_pLiveFrame->m_hWnd, WM_SCOPE_OPENDEVICE, reinterpret_cast<WPARAM>(record), 0, record,
                     &FreeScopeDevice);
  else
    PostScopePayload(m_hWnd, WM_SCOPE_OPENCAMERA, reinterpret_cast<WPARAM>(record), 0, record, &FreeScopeDevice);
}

LRESULT CMainFrame::OnFramePos(WPARAM wParam, LPARAM lParam) {
  const int pane = m_wndStatusBar.m_hWnd ? m_wndStatusBar.CommandToIndex(159) : -1;
  if (pane < 0) return 0;
  WCHAR text[64];
  wsprintfW(text, L"%d / %d", static_cast<int>(wParam) + 1, static_cast<int>(lParam));
  m_wndStatusBar.SetPaneText(pane, text);
  return 0;
}

LRESULT CMainFrame::OnComposite(WPARAM wParam, LPARAM lParam) {
  auto* block = reinterpret_cast<CompositeNotify*>(wParam);
  auto view_of = [](HWND wnd) -> CScopeView* {
    for (CScopeView* v : g_ImageViews)
      if (wnd && v->m_hWnd == wnd) return v;
    return nullptr;
  };
  switch (lParam) {
    case kCompositeShow: {
      if (!block || !block->result) return -1;
      CScopeView* view = view_of(block->resultView);
      if (view) {
        // A copy the size of the result's block; a failed copy leaves the window as it was.
        const size_t size = dib_block_size(block->result);
        if (auto* copy = static_cast<PackedDib*>(size ? dib_alloc(size) : nullptr)) {
          std::memcpy(copy, block->result, size);
          view->SetImage(copy, nullptr, 0);
        }
      } else {
        view = zv::views::NewImageFromDibCopy(block->result, 0);
      }
      if (!view) return 0;
      block->resultView = view->m_hWnd;
      view->m_LockFlags |= 1;
      return 0;
    }
    case kCompositeClose: {
      CScopeView* view = block ? view_of(block->resultView) : nullptr;
      if (!view) return 0;
      view->m_LockFlags &= ~1u;
      if (view->m_Frame && view->m_Frame->m_hWnd) view->m_Frame->SendMessage(WM_SCOPE_CLOSEFRAME);
      return 0;
    }
    case kCompositeForget:
      for (CScopeView* v : g_ImageViews) v->m_LockFlags &= ~1u;
      return 0;
    default: return 0;
  }
}

// ---- tabs, help, units ----

// The tab-group command and what the MDI tabs allow for it.
static DWORD TabGroupPermission(UINT id) {
  switch (id) {
    case ID_NEW_HORZ_GROUP: return AFX_MDI_CREATE_HORZ_GROUP;
    case ID_NEW_VERT_GROUP: return AFX_MDI_CREATE_VERT_GROUP;
    case ID_MOVE_NEXT_GROUP: return AFX_MDI_CAN_MOVE_NEXT;
    case ID_MOVE_PREV_GROUP: return AFX_MDI_CAN_MOVE_PREV;
    default: return 0;
  }
}

void CMainFrame::OnTabGroup(UINT id) {
  switch (id) {
    case ID_NEW_HORZ_GROUP: MDITabNewGroup(FALSE); break;
    case ID_NEW_VERT_GROUP: MDITabNewGroup(TRUE); break;
    case ID_MOVE_NEXT_GROUP: MDITabMoveToNextGroup(TRUE); break;
    case ID_MOVE_PREV_GROUP: MDITabMoveToNextGroup(FALSE); break;
    default: break;
  }
}

void CMainFrame::OnUpdateTabGroup(CCmdUI* ui) {
  ui->Enable(IsMDITabbedGroup() && (GetMDITabsContextMenuAllowedItems() & TabGroupPermission(ui->m_nID)) != 0);
}

void CMainFrame::OnHelpContents() {
  OpenHelpFile(TRUE);
}

void CMainFrame::OnUnit(UINT id) {
  SetCurrentUnit(static_cast<int>(id - ID_RULER_UNIT_FIRST));
}

void CMainFrame::OnUpdateUnit(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(static_cast<int>(ui->m_nID - ID_RULER_UNIT_FIRST) == zv::layers::Units().current ? 1 : 0);
}

HMENU CMainFrame::GetWindowMenuPopup(HMENU menu_bar) {
  if (HMENU standard = CMDIFrameWndEx::GetWindowMenuPopup(menu_bar)) return standard;
  if (!menu_bar) return nullptr;
  for (int i = 0, n = ::GetMenuItemCount(menu_bar); i < n; ++i) {
    HMENU sub = ::GetSubMenu(menu_bar, i);
    if (!sub) continue;
    for (int j = 0, m = ::GetMenuItemCount(sub); j < m; ++j)
      if (::GetMenuItemID(sub, j) == ID_WINDOW_WINDOWS) return sub;
  }
  return nullptr;
}

void CMainFrame::FillMenuLists(HMENU menu) {
  if (HMENU languages = PopupHolding(menu, IDM_LANGUAGE_AUTO)) BuildLanguageMenu(CMenu::FromHandle(languages));
  if (HMENU units = PopupHolding(menu, ID_RULER_UNIT_FIRST)) BuildUnitMenu(CMenu::FromHandle(units));
}

// ---- TWAIN ----

namespace {

// A key that an edit field with the focus keeps for itself rather than giving the frame's keys: typing
// (Shift+C is a capital C there, Delete deletes text) and its clipboard and undo keys. Function keys
// and other Ctrl or Alt chords still reach the frame.
bool KeyForEditField(const MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return false;
  HWND focus = ::GetFocus();
  if (focus == nullptr || !(::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) return false;
  const UINT key = static_cast<UINT>(msg->wParam);
  if (key >= VK_F1 && key <= VK_F24) return false;
  if (::GetKeyState(VK_MENU) < 0) return false;
  if (::GetKeyState(VK_CONTROL) >= 0) return true;
  return key == 'C' || key == 'V' || key == 'X' || key == 'Z' || key == 'Y' || key == 'A' || key == VK_INSERT ||
         key == VK_DELETE || key == VK_BACK;
}

}   // namespace

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
  if (KeyForEditField(msg)) return FALSE;
  if (!zv::g_Product.astro_mode && SourceEnabled() && ProcessMessage(*msg)) return TRUE;
  return CMDIFrameWndEx::PreTranslateMessage(msg);
}

void CMainFrame::OnTwainSelect() {
  SelectSource();
}

void CMainFrame::OnTwainAcquire() {
  if (!m_pLiveFrame) Acquire(1);
}

void CMainFrame::OnUpdateTwainSelect(CCmdUI* ui) {
  ui->Enable(CTwain::IsManagerAvailable());
}

void CMainFrame::OnUpdateTwainAcquire(CCmdUI* ui) {
  ui->Enable(m_pLiveFrame == nullptr && CanAcquire());
}

BOOL CMainFrame::NegotiateCapabilities(int) {
  return TRUE;
}

void CMainFrame::CopyImage(HANDLE dib, const zv::twain::TwImageInfo&) {
  auto* block = static_cast<HGLOBAL>(dib);
  PackedDib* copy = nullptr;
  if (const void* bits = block ? ::GlobalLock(block) : nullptr) {
    copy = dib_copy_checked(bits, ::GlobalSize(block));
    ::GlobalUnlock(block);
  }
  if (block) ::GlobalFree(block);
  if (!copy) return;
  copy->biXPelsPerMeter = copy->biYPelsPerMeter = 0;
  if (auto* app = dynamic_cast<CScopeApp*>(AfxGetApp()))
    app->OpenDibInNewFrame(copy, nullptr, 0, 0);
  else
    dib_free(copy);
}

void CMainFrame::OnError(zv::twain::TwUInt16, zv::twain::TwUInt16, zv::twain::TwUInt16) {
  ::MessageBoxW(m_hWnd, L"A TWAIN error occurred.", nullptr, MB_ICONWARNING);
}
