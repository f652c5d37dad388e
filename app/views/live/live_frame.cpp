// The live and playback frames: the source, the capture graph's start and teardown, stills grabbed
// into new image windows and recordings (see live_video.h).
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/common/scope_messages.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/grab_rect.h"
#include "app/views/live/live_video.h"
#include "app/views/live/playback_view.h"
#include "app/views/magn/magn_file.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/view/view_services.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "shared/camera_interfaces.h"

// With RoiActive false, ImageSize falls back to the capture size, so the zeroed rectangle is not
// read as an image size.
void LiveVideoValues::ClearRoi() {
  RoiActive = false;
  RoiLeft = RoiTop = RoiWidth = RoiHeight = 0;
}

// Run by MarkGraphRunning when a graph ends, so no size or ROI of the old source carries over to
// the next one. The zoom goes back to 1/1 rather than 0 so that it stays a usable ratio.
void LiveVideoValues::Reset() {
  MaxVideoWidth = MaxVideoHeight = CaptureWidth = CaptureHeight = 0;
  ClearRoi();
  RoiSupported = false;
  MaxStillWidth = MaxStillHeight = StillWidth = StillHeight = 0;
  LiveZoomNum = LiveZoomDen = 1;
  LivePixelsPerMetre = 0.0;
}

void LiveVideoValues::ImageSize(int* width, int* height) const {
  *width = RoiActive ? RoiWidth : CaptureWidth;
  *height = RoiActive ? RoiHeight : CaptureHeight;
}

// Scales the pixels per metre known for the widest video down to the size in use: with
// MaxVideoWidth 4000, CaptureWidth 2000 and 1,000,000 pixels per metre the result is 500,000. It
// is 0 while either width is unknown, which also keeps the division from a zero divisor.
double LiveVideoValues::LayerPixelSize() const {
  if (MaxVideoWidth <= 0 || CaptureWidth <= 0) return 0;
  return static_cast<double>(CaptureWidth) * LivePixelsPerMetre / MaxVideoWidth;
}

namespace zv::live {

// The cast gives null for a null child and for windows of other classes. A CPlaybackFrame passes
// too, since it derives from CVideoFrame.
LiveWindow* LiveWindowOf(CWnd* child) {
  return dynamic_cast<CVideoFrame*>(child);
}

// Stricter than LiveWindowOf: a frame whose window is not created yet, or is already destroyed,
// also gives null.
LiveWindow* OpenLiveWindowOf(CWnd* child) {
  auto* frame = dynamic_cast<CVideoFrame*>(child);
  return frame != nullptr && ::IsWindow(frame->m_hWnd) ? frame : nullptr;
}

}   // namespace zv::live

// The four outputs are written only when the result is true; an empty or inverted rectangle counts
// as no selection.
bool LiveSelection(CScopeView* view, double* left, double* top, double* right, double* bottom) {
  if (view == nullptr || !(view->m_Flags & VF_SELECTION)) return false;
  const zv::edit::SelectionF& s = view->m_Select.m_Rect;
  if (!(s.right > s.left && s.bottom > s.top)) return false;
  *left = s.left, *top = s.top, *right = s.right, *bottom = s.bottom;
  return true;
}

// The pointer returned is borrowed and must not be released by the caller or kept beyond the life
// of the graph.
ZoltcamImplBase* LiveHistogramCamera(void* graph) {
  if (graph == nullptr || !Vidlink().vidlink_get_interface) return nullptr;
  auto* camera =
      static_cast<IUnknown*>(Vidlink().vidlink_get_interface(static_cast<HVIDLINK>(graph), &IID_ZoltcamCameraObject));
  if (camera == nullptr) return nullptr;
  camera->Release();   // the camera object is not reference counted; the graph keeps it
  return static_cast<ZoltcamImplBase*>(camera);
}

// The table is filled once, on the first call, and shared from then on. An entry point is tested
// for null before use in much of this file, because the library is bound by name at run time and
// need not offer it.
const VidlinkApi& Vidlink() {
  static const VidlinkApi api = [] {
    VidlinkApi a;
// Each listed name yields one assignment: vidlink_start becomes a.vidlink_start =
// VidlinkEntry<decltype(&::vidlink_start)>("vidlink_start"), so the member and the exported name
// cannot drift apart.
#define ZV_VIDLINK_BIND(name) a.name = VidlinkEntry<decltype(&::name)>(#name);
    ZV_VIDLINK_ENTRIES(ZV_VIDLINK_BIND)
    ZV_VIDLINK_READOUT_ENTRIES(ZV_VIDLINK_BIND)
#undef ZV_VIDLINK_BIND
    return a;
  }();
  return api;
}

namespace {

// The copy comes from malloc because the source names and message payloads are given back with
// std::free. Null means a null input or no memory. The size includes the terminator: "abc" takes 4
// characters, 8 bytes.
WCHAR* HeapCopy(const WCHAR* s) {
  if (s == nullptr) return nullptr;
  const size_t n = (static_cast<size_t>(lstrlenW(s)) + 1) * sizeof(WCHAR);
  auto* p = static_cast<WCHAR*>(std::malloc(n));
  if (p != nullptr) std::memcpy(p, s, n);
  return p;
}

// The pointer lives only as long as the string does. Passing a temporary is fine inside one call,
// as ShowVideoTitle does with substr, but the result must not be stored from one.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// The interface every camera object the library hands out answers.
void ReleaseCamera(void* camera) {
  if (camera != nullptr) static_cast<IUnknown*>(camera)->Release();
}

// The camera's event subscription (referenced), null when the camera has none.
IZoltcamInternalInternal* CameraEvents(IZoltcam* camera) {
  // A non-null result carries a reference that the caller has to release.
  if (camera == nullptr) return nullptr;
  IZoltcamInternalInternal* events = nullptr;
  if (FAILED(camera->QueryInterface(IID_IZoltcamInternalInternal, reinterpret_cast<void**>(&events)))) return nullptr;
  return events;
}

// The camera pane's trigger mode and run state, copied to every live frame a few times a second; the
// frame-rate pane shows the sequence counter while a software-trigger sequence runs.
constexpr UINT_PTR kTimerTriggerState = 67;
// A plain function serves as the timer procedure, so the frame is found again from its window
// handle. The permanent map is searched because it holds only real window objects and creates no
// temporary one.
void CALLBACK FollowTriggerState(HWND window, UINT, UINT_PTR, DWORD) {
  auto* frame = dynamic_cast<CVideoFrame*>(CWnd::FromHandlePermanent(window));
  if (frame == nullptr) return;
  // The globals are read once into locals, so the values compared are the ones stored. Unchanged
  // values end the call early and the frame-rate text is not rebuilt on each tick.
  const int32_t mode = g_TriggerMode, state = g_TriggerState;
  if (frame->m_TriggerMode == mode && frame->m_TriggerState == state) return;
  frame->m_TriggerMode = mode;
  frame->m_TriggerState = state;
  frame->UpdateFrameRateText();
}

// Frame and view carry the same caption. Nothing is set outside the span between OnCreate and
// OnDestroy, where m_WindowsReady is 1; the teardown inside OnDestroy therefore leaves the texts
// alone.
void SetTexts(CScopeFrame* f, const std::u16string& text) {
  if (!f->m_WindowsReady) return;
  ::SetWindowTextW(f->m_hWnd, W(text));
  if (f->m_View && f->m_View->m_hWnd) ::SetWindowTextW(f->m_View->m_hWnd, W(text));
}

}   // namespace

IMPLEMENT_DYNAMIC(CVideoFrame, CScopeFrame)
IMPLEMENT_SERVICES_CREATE(CVideoFrame, zv::views::WindowServices)
IMPLEMENT_DYNAMIC(CPlaybackFrame, CVideoFrame)
IMPLEMENT_SERVICES_CREATE(CPlaybackFrame, zv::views::WindowServices)

BEGIN_MESSAGE_MAP(CVideoFrame, CScopeFrame)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_SCOPE_OPENDEVICE, OnOpenDevice)
ON_MESSAGE(WM_SCOPE_OPENVIDEO, OnOpenVideo)
ON_MESSAGE(WM_SCOPE_OPENURL, OnOpenBroadcast)
ON_MESSAGE(WM_SCOPE_STARTGRAPH, OnGraphStart)
ON_MESSAGE(WM_SCOPE_VIDEOSIZE, OnFrameVideoSize)
ON_MESSAGE(WM_SCOPE_STILLREADY, OnStillImage)
ON_MESSAGE(zv::WM_SCOPE_MAGNCHANGED, OnMagnChanged)
ON_MESSAGE(WM_SCOPE_CAMERAEVENT, OnCameraEvent)
ON_MESSAGE(WM_SCOPE_CAMERAFLAGS, OnCameraFlags)
ON_MESSAGE(WM_SCOPE_CAMERARECTS, OnCameraRects)
ON_COMMAND(IDM_CAPTURE, OnCaptureImage)
ON_UPDATE_COMMAND_UI(IDM_CAPTURE, OnUpdateCaptureImage)
ON_COMMAND(IDM_RECORD, OnRecord)
ON_UPDATE_COMMAND_UI(IDM_RECORD, OnUpdateRecord)
// readouts, playback control, markers, watermark, broadcast (live_readouts.cpp, live_playback.cpp)
ON_WM_TIMER()
ON_COMMAND(ID_PAUSE, OnStartPause)
ON_UPDATE_COMMAND_UI(ID_PAUSE, OnUpdateStartPause)
ON_COMMAND_RANGE(ID_CAMERA_PROPERTY, ID_DEVICE_DIALOG1, OnDeviceDialog)
ON_UPDATE_COMMAND_UI_RANGE(ID_CAMERA_PROPERTY, ID_DEVICE_DIALOG1, OnUpdateDeviceDialog)
ON_MESSAGE(WM_SCOPE_MARKERS, OnMarkerChanged)
ON_COMMAND_RANGE(IDM_WATER_ROTATETO, IDM_WATER_MOVEZERO, OnWatermark)
ON_UPDATE_COMMAND_UI_RANGE(IDM_WATER_ROTATETO, IDM_WATER_MOVEZERO, OnUpdateWatermark)
ON_COMMAND(IDM_START_BROADCAST, OnBroadcast)
ON_UPDATE_COMMAND_UI(IDM_START_BROADCAST, OnUpdateBroadcast)
ON_COMMAND(ID_BATCHRECORD, OnBatchRecord)
ON_UPDATE_COMMAND_UI(ID_BATCHRECORD, OnUpdateBatchRecord)
ON_COMMAND(ID_AUTOCAPTURE, OnTimeLapse)
ON_UPDATE_COMMAND_UI(ID_AUTOCAPTURE, OnUpdateTimeLapse)
ON_COMMAND(ID_TOOL_EDF, OnEdf)
ON_UPDATE_COMMAND_UI(ID_TOOL_EDF, OnUpdateEdf)
END_MESSAGE_MAP()

CVideoFrame::CVideoFrame(zv::views::WindowServices& services) : CVideoFrame(services, kViewLive) {}

// m_LiveView is a typed, non-owning pointer to the view that ReplaceView takes over. It has to be
// read from the unique_ptr before the move empties it.
CVideoFrame::CVideoFrame(zv::views::WindowServices& services, int kind)
    : CScopeFrame(kind), m_LiveServices(services.live) {
  // The frame makes its own view: a played file's has no camera overlays.
  std::unique_ptr<CLiveView> view =
      kind == kViewVideo ? std::make_unique<CPlaybackView>(this) : std::make_unique<CLiveView>(this);
  m_LiveView = view.get();
  ReplaceView(std::move(view));
}

// The application is told first, so that it does not keep a current live frame that no longer
// exists. Both source strings belong to the frame and are heap blocks from malloc.
CVideoFrame::~CVideoFrame() {
  if (m_LiveServices.setCurrentLiveFrame) m_LiveServices.setCurrentLiveFrame(this, false);
  std::free(m_SourceName);
  std::free(m_SourcePath);
}

// ---- the calls of the application around the window ----

void CVideoFrame::ApplyRoi(bool apply) {
  m_LiveView->ApplyRoi(apply ? TRUE : FALSE);
}

void CVideoFrame::ApplyProcessFlags(int flags) {
  m_LiveView->ApplyProcessFlags(flags);
}

void CVideoFrame::ApplyCameraOption(int demosaic_method) {
  // The demosaic method is the camera SDK's option of an own camera (one with the internal interface;
  // the SDK takes the capture filter's face of it as well as the camera object).
  IUnknown* internal = nullptr;
  // m_Camera is an untyped pointer and may be read as an IZoltcam only for source kind 1.
  auto* camera = m_SourceKind == 1 ? static_cast<IZoltcam*>(m_Camera) : nullptr;
  if (camera == nullptr ||
      FAILED(camera->QueryInterface(IID_IZoltcamInternalInternal, reinterpret_cast<void**>(&internal))) ||
      internal == nullptr)
    return;
  // The query only tests that the interface is there, so its reference is given back at once.
  internal->Release();
  m_LiveView->ApplyCameraOption(demosaic_method);
}

// The meaning of choice depends on the source: normally it is an index into the library's size
// list, but for kind 3 it is a packed size that must first be looked up.
void CVideoFrame::ChooseSize(uint32_t choice, bool still) {
  if (m_SourceKind >= 1 && m_SourceKind <= 3 && m_Graph != nullptr) {
    int index = static_cast<int>(choice);
    if (m_SourceKind == 3 && m_Camera == nullptr) {
      // A DirectShow device's combo names sizes: the first format of the pin's list with that size.
      const int w = static_cast<int>(choice & 0xFFFF), h = static_cast<int>((choice >> 16) & 0xFFFF);
      // The width sits in the low 16 bits and the height in the next 16: 0x04380780 gives 0x0780 =
      // 1920 by 0x0438 = 1080.
      const VidlinkApi& api = Vidlink();
      const auto list_of = still ? api.vidlink_get_stillimage_capability : api.vidlink_get_capability;
      // Stays -1 when no format has that size or the list cannot be read, and then no size is set
      // below.
      index = -1;
      void* list = nullptr;
      const int n = list_of ? list_of(m_Graph, &list) : 0;
      const auto* caps = static_cast<const VidlinkCapability*>(list);
      for (int i = 0; i < n && index < 0; ++i)
        if (caps[i].width == w && caps[i].height == h) index = i;
      if (list && api.vidlink_free_capability) api.vidlink_free_capability(list);
    }
    const auto set_size = VidlinkEntry<decltype(&::vidlink_set_esize)>("vidlink_set_esize");
    if (index >= 0 && set_size) set_size(m_Graph, index, still ? 1 : 0);
    int w = 0, h = 0;
    // The still size is read back from the library rather than taken from the request, and the
    // scale is updated only when it really differs.
    if (still && Vidlink().vidlink_stillimage_size && Vidlink().vidlink_stillimage_size(m_Graph, &w, &h) &&
        (w != m_Live.StillWidth || h != m_Live.StillHeight)) {
      m_Live.StillWidth = w;
      m_Live.StillHeight = h;
      UpdateVideoScale();
    }
  }
  // Done even when no size was set, so that the keyboard focus returns to the image after the
  // choice.
  if (m_View && m_View->m_hWnd) {
    m_View->Invalidate(FALSE);
    m_View->SetFocus();
  }
}

void CVideoFrame::StartSequence(int total) {
  m_SeqTotal = total;
  m_SeqCount = 0;
}

void CVideoFrame::RunSequenceOptions() {
  RunSequenceOptionsDlg(this);
}

int CVideoFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CScopeFrame::OnCreate(cs) == -1) return -1;
  m_WindowsReady = 1;
  if (m_LiveServices.setCurrentLiveFrame) m_LiveServices.setCurrentLiveFrame(this, true);
  // Timer ids are shared by the whole window: 3 belongs to the time lapse, 66 to the batch and 67
  // to the trigger state, so a new timer needs another number.
  SetTimer(4, 1000, nullptr);   // the exposure countdown
  ::SetTimer(m_hWnd, kTimerTriggerState, 250, &FollowTriggerState);
  return 0;
}

// The context is the window handle and not the frame pointer, so a late call after the window has
// gone fails the IsWindow test instead of reaching a deleted object. Posting returns at once and
// leaves the work to the window's own thread in OnCameraEvent.
void CALLBACK CameraEventCallback(void* ctx, int code) {
  const HWND window = static_cast<HWND>(ctx);
  if (window != nullptr && ::IsWindow(window))
    ::PostMessageW(window, WM_SCOPE_CAMERAEVENT, static_cast<WPARAM>(static_cast<unsigned>(code)), 0);
}

// An event still queued when the graph was torn down finds m_Camera null and is dropped.
LRESULT CVideoFrame::OnCameraEvent(WPARAM code, LPARAM) {
  if (m_SourceKind != 1 || m_Camera == nullptr) return 0;
  if (IZoltcamInternalInternal* events = CameraEvents(static_cast<IZoltcam*>(m_Camera))) {
    events->AckEvent(static_cast<int>(code));
    events->Release();
  }
  return 0;
}

// Takes ownership of the record in wParam on every path. The graph is not started here but by a
// posted WM_SCOPE_STARTGRAPH, which OnGraphStart handles once this message is done.
LRESULT CVideoFrame::OnOpenDevice(WPARAM wParam, LPARAM) {
  auto* record = reinterpret_cast<ScopeDeviceRecord*>(wParam);
  if (record == nullptr) return 0;
  m_LiveView->CloseToolWindows();
  if (m_Graph != nullptr) {
    const int state = Vidlink().vidlink_get_state ? Vidlink().vidlink_get_state(m_Graph) : 0;
    if (state != 0 && state != 3) {   // running or paused: the request is dropped
      FreeScopeDevice(record);
      return 0;
    }
    TearDownGraph(true);
  }
  std::free(m_SourceName);
  std::free(m_SourcePath);
  // The two strings move from the record to the frame, so only the record's own block is freed
  // below. FreeScopeDevice is for the refused case, where the strings were not taken over.
  m_SourceName = record->path;
  m_SourcePath = record->name;
  m_SourceKind = record->kind;
  std::free(record);
  ::PostMessageW(m_hWnd, WM_SCOPE_STARTGRAPH, 0, 0);
  return 0;
}

// Takes ownership of the path in wParam. A non-zero lParam makes it source kind 6, which
// OnGraphStart opens through vidlink_device; zero makes it kind 4, opened as a file.
LRESULT CVideoFrame::OnOpenVideo(WPARAM wParam, LPARAM lParam) {
  auto* path = reinterpret_cast<WCHAR*>(wParam);
  if (path == nullptr) return 0;
  m_LiveView->CloseToolWindows();
  std::free(m_SourceName);
  std::free(m_SourcePath);
  m_SourceName = path;
  // A second allocation is needed although the text is the same, because both members are freed
  // separately.
  m_SourcePath = HeapCopy(path);
  m_SourceKind = lParam != 0 ? 6 : 4;
  ::PostMessageW(m_hWnd, WM_SCOPE_STARTGRAPH, 0, 0);
  return 0;
}

// Takes ownership of the address in wParam, which serves as both source name and shown name, each
// in its own allocation.
LRESULT CVideoFrame::OnOpenBroadcast(WPARAM wParam, LPARAM) {
  auto* address = reinterpret_cast<WCHAR*>(wParam);
  if (address == nullptr) return 0;
  m_LiveView->CloseSt4Dialog();
  std::free(m_SourceName);
  std::free(m_SourcePath);
  m_SourceName = address;
  m_SourcePath = HeapCopy(address);
  m_SourceKind = 5;
  ::PostMessageW(m_hWnd, WM_SCOPE_STARTGRAPH, 0, 0);
  return 0;
}

// Builds the graph if there is none, starts it, then hands the camera to the panes and reads the
// sizes. Both a graph that cannot be built and one that does not start are reported to the main
// frame by WM_SCOPE_GRAPHFAILED with a name and an HRESULT.
LRESULT CVideoFrame::OnGraphStart(WPARAM, LPARAM) {
  const VidlinkApi& api = Vidlink();
  HWND view = m_View->m_hWnd;
  if (m_Graph == nullptr && m_SourceName != nullptr) {
    if (m_SourceKind == 4) {
      if (api.vidlink_file) m_Graph = api.vidlink_file(m_hWnd, view, m_SourceName);
    } else if (api.vidlink_device) {
      VidlinkSource source{m_SourceName, m_SourcePath, m_SourceKind};
      m_Graph = api.vidlink_device(m_hWnd, view, &source);
    }
    if (m_Graph == nullptr) {
      // No graph for this source: the main frame closes the window and says why, as for a graph that
      // does not start. A file that is not there is named as such.
      const bool missing = m_SourceKind == 4 && ::GetFileAttributesW(m_SourceName) == INVALID_FILE_ATTRIBUTES;
      const HRESULT hr = missing ? static_cast<HRESULT>(0x80040216) : E_FAIL;   // VFW_E_NOT_FOUND
      // The message gets its own copy of the name, with a function to free it, because this window
      // and its strings may be gone by the time the main frame reads it.
      WCHAR* name = HeapCopy(m_SourcePath ? m_SourcePath : m_SourceName);
      CWnd* main = AfxGetMainWnd();
      PostScopePayload(
          main ? main->m_hWnd : nullptr, WM_SCOPE_GRAPHFAILED, reinterpret_cast<WPARAM>(name), static_cast<LPARAM>(hr),
          name, +[](WCHAR* p) { std::free(p); });
    }
  }
  if (m_Graph != nullptr) {
    // Comes before the start because it sets m_VideoName, which the failure message below needs.
    MarkGraphRunning(TRUE);
    // DirectShow devices' trigger and still-match flags (and the fbs mark) come from the product
    // configuration; other sources start with both 0.
    bool trigger = false, still_match = false, fbs = false;
    if (m_SourceKind == 3 && m_LiveServices.lookupWdmDeviceFlags)
      m_LiveServices.lookupWdmDeviceFlags(m_SourceName, &trigger, &still_match, &fbs);
    m_FbsDevice = fbs;
    const HRESULT hr = api.vidlink_start(m_Graph, m_hWnd, WM_SCOPE_STILLREADY, trigger ? 1 : 0, still_match ? 1 : 0);
    if (FAILED(hr)) {
      // False keeps m_VideoName for the message; with true, MarkGraphRunning would clear it before
      // the copy is made.
      TearDownGraph(false);
      WCHAR* name = HeapCopy(W(m_VideoName));
      CWnd* main = AfxGetMainWnd();
      PostScopePayload(
          main ? main->m_hWnd : nullptr, WM_SCOPE_GRAPHFAILED, reinterpret_cast<WPARAM>(name), static_cast<LPARAM>(hr),
          name, +[](WCHAR* p) { std::free(p); });
    } else {
      m_Camera = api.vidlink_get_interface ? api.vidlink_get_interface(m_Graph, nullptr) : nullptr;
      if (m_SourceKind != 1 && m_SourceKind != 2) m_Camera = nullptr;   // only the own cameras hand one out
      if (m_SourceKind == 1 && m_Camera != nullptr) {
        auto* camera = static_cast<IZoltcam*>(m_Camera);
        // The camera's events come to this window, acknowledged by OnCameraEvent.
        if (IZoltcamInternalInternal* events = CameraEvents(camera)) {
          events->put_EventCallback(&CameraEventCallback, m_hWnd);
          events->EnableEvent(-4);
          events->Release();
        }
        // The night sky has no mains flicker to compensate.
        if (zv::views::Services().astronomy) camera->put_HZ(2);
        // Known before the panes take the camera: the ROI section enables Apply and Defaults by it.
        unsigned x = 0, y = 0, w = 0, h = 0;
        // The rectangle itself is ignored: only the success of the call counts, as proof that the
        // camera knows an ROI.
        m_Live.RoiSupported = SUCCEEDED(camera->get_Roi(&x, &y, &w, &h));
      }
      if (m_LiveServices.attachCameraToPanes)
        m_LiveServices.attachCameraToPanes(m_Graph, m_Camera, m_SourceKind, m_FbsDevice);
      if (m_SourceKind == 2) m_NetCanCapture = NetCameraTakesStills(m_Camera);
      // The sizes have to be in m_Live first, since the pixel size, ruler and scale steps that
      // follow work from them.
      ReadVideoCapabilities();
      UpdateLivePixelSize(m_Live);
      OnRulerRepaint(0, 0);
      UpdateVideoScale();
      m_LiveView->UpdateLiveLayerScale();
      StartLiveTimers();
    }
  }
  if (m_Slider.m_hWnd != nullptr) RecalcLayout();
  ::PostMessageW(view, WM_SCOPE_VIEWREADY, 0, 0);
  return 0;
}

void CVideoFrame::ShowVideoTitle() {
  std::u16string format = zv::views::ImageDialogText("ids_zoltview_videoname", u"Video - %s");
  WCHAR title[600];
  // The name is cut to 500 characters because it shares the 600 of the title buffer with the
  // format's own text and the terminator.
  wsprintfW(title, W(format), W(m_VideoName.substr(0, 500)));
  std::u16string text = reinterpret_cast<const char16_t*>(title);
  // While the video is broadcast, the address it is served on, as listened on.
  WCHAR address[300] = {};
  const VidlinkApi& api = Vidlink();
  if (m_Graph != nullptr && api.vidlink_get_broadcast_address &&
      api.vidlink_get_broadcast_address(m_Graph, address, 300) > 0) {
    std::u16string on = zv::views::ImageDialogText("ids_zoltview_video_broadcaston", u"Broadcasting on %s");
    // The address is put in by a plain replace, so a percent sign in it is not taken as a format.
    // A translation without %s is shown as it is.
    const size_t at = on.find(u"%s");
    if (at != std::u16string::npos) on.replace(at, 2, reinterpret_cast<const char16_t*>(address));
    text += u" - " + on;
  }
  SetTexts(this, text);
}

// TRUE is called before the graph starts and only sets the name and title. FALSE ends what
// depended on the graph: the pending still, the time lapse, the batch and the values in m_Live.
void CVideoFrame::MarkGraphRunning(BOOL running) {
  if (running) {
    m_VideoName = m_SourcePath ? reinterpret_cast<const char16_t*>(m_SourcePath) : u"";
    if (m_SourceKind == 4) {
      // A file is titled by its last path part: C:\clips\a.avi becomes a.avi. Without a backslash
      // the whole name stays.
      const size_t slash = m_VideoName.find_last_of(u'\\');
      if (slash != std::u16string::npos) m_VideoName.erase(0, slash + 1);
    }
    ShowVideoTitle();
    return;
  }
  SetTexts(this, zv::views::ImageDialogText("ids_video", u"Video"));
  m_VideoName.clear();
  // A still asked of the ended graph must not block the next one, since CanGrabFrame refuses while
  // this is set.
  m_StillPending = 0;
  if (m_LapseRunning) {
    if (m_hWnd != nullptr) ::KillTimer(m_hWnd, 3);
    m_LapseRunning = 0;
  }
  if (m_BatchActive) {   // a batch has nothing left to record
    if (m_hWnd != nullptr) ::KillTimer(m_hWnd, 66);
    m_BatchActive = 0;
  }
  m_Live.Reset();
}

void CVideoFrame::ReadVideoCapabilities() {
  const VidlinkApi& api = Vidlink();
  // The maximum of a list: an entry replaces it when it is wider or taller.
  auto largest = [&](int (*WINAPI get)(HVIDLINK, void**), int32_t* mw, int32_t* mh) {
    void* list = nullptr;
    const int n = get ? get(m_Graph, &list) : 0;
    // A list can come back even with a count of zero or less, so it is freed here too. The outputs
    // are then left unchanged.
    if (n <= 0 || list == nullptr) {
      if (list && api.vidlink_free_capability) api.vidlink_free_capability(list);
      return false;
    }
    int w = 0, h = 0;
    const auto* caps = static_cast<const VidlinkCapability*>(list);
    // Width and height are taken together from one entry, so the result is a size that the list
    // really holds: 1280 x 960 followed by 1024 x 1024 gives 1024 x 1024, not 1280 x 1024.
    for (int i = 0; i < n; ++i)
      if (caps[i].width > w || caps[i].height > h) {
        w = caps[i].width;
        h = caps[i].height;
      }
    api.vidlink_free_capability(list);
    *mw = w;
    *mh = h;
    return true;
  };
  int w = 0, h = 0;
  const bool sized = api.vidlink_video_size && api.vidlink_video_size(m_Graph, &w, &h);
  if (largest(api.vidlink_get_capability, &m_Live.MaxVideoWidth, &m_Live.MaxVideoHeight)) {
    if (sized) {
      m_Live.CaptureWidth = w;
      m_Live.CaptureHeight = h;
      m_Live.ClearRoi();
    }
  } else if (sized) {
    // Without a list the current size stands in for the maximum, which makes the factor in
    // LayerPixelSize exactly 1.
    m_Live.MaxVideoWidth = m_Live.CaptureWidth = w;
    m_Live.MaxVideoHeight = m_Live.CaptureHeight = h;
    m_Live.ClearRoi();
  }
  largest(api.vidlink_get_stillimage_capability, &m_Live.MaxStillWidth, &m_Live.MaxStillHeight);
  if (api.vidlink_stillimage_size && api.vidlink_stillimage_size(m_Graph, &w, &h)) {
    m_Live.StillWidth = w;
    m_Live.StillHeight = h;
  }
  ::PostMessageW(m_View->m_hWnd, WM_SCOPE_VIDEOSIZE, 0, 0);
}

// The order matters: users of the graph let go first, then the event callback is removed while the
// camera is still held, then the camera is released, and the graph is stopped last. It can be
// called with no graph. With mark false the title, m_VideoName and m_Live stay as they are.
void CVideoFrame::TearDownGraph(bool mark) {
  m_LiveView->CloseSt4Dialog();   // it uses the graph
  // The panes let go of the source before the camera object and the graph end.
  if (m_Graph != nullptr && m_LiveServices.attachCameraToPanes)
    m_LiveServices.attachCameraToPanes(nullptr, nullptr, 0, false);
  if (m_SourceKind == 1 && m_Camera != nullptr) {
    // No event of the ending camera reaches this window any more.
    if (IZoltcamInternalInternal* events = CameraEvents(static_cast<IZoltcam*>(m_Camera))) {
      events->put_EventCallback(nullptr, nullptr);
      events->Release();
    }
  }
  if (m_SourceKind == 1) ReleaseCamera(m_Camera);
  m_Camera = nullptr;
  m_NetCanCapture = false;
  m_FbsDevice = false;
  if (m_Graph != nullptr && Vidlink().vidlink_stop) Vidlink().vidlink_stop(m_Graph);
  m_Graph = nullptr;
  if (mark) MarkGraphRunning(FALSE);
}

// The message is sent, not posted, so the main frame has handled it by the time this returns.
void CVideoFrame::AnnounceActivation(bool active) {
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main->m_hWnd != nullptr)
    ::SendMessageW(main->m_hWnd, WM_SCOPE_LAYOUT_VIDEO, active ? 1 : 0, 0);
}

// m_WindowsReady falls first, so the teardown sets no more captions. The graph is ended while the
// window handle still exists, because its timers are killed through it. ES_CONTINUOUS alone drops
// any request of this thread to keep the system or display awake.
void CVideoFrame::OnDestroy() {
  m_WindowsReady = 0;
  // A full-screen view sits on the desktop: it comes back into the frame so that it goes with it.
  if (m_Live.FullScreen && m_View && m_View->m_hWnd && ::GetParent(m_View->m_hWnd) != m_hWnd)
    m_LiveView->OnFullScreen();
  ::SetThreadExecutionState(ES_CONTINUOUS);
  TearDownGraph(true);
  CMDIChildWndEx::OnDestroy();
}

// The pixel size is worked out first, as the ruler, the scale and the live layer depend on it.
// These are the same steps as after a graph start.
LRESULT CVideoFrame::OnMagnChanged(WPARAM, LPARAM) {
  UpdateLivePixelSize(m_Live);
  OnRulerRepaint(0, 0);
  UpdateVideoScale();
  m_LiveView->UpdateLiveLayerScale();
  return 0;
}

// Passed on to the view synchronously, so the sender gets the view's own answer, or 0 when the
// view has no window.
LRESULT CVideoFrame::OnCameraFlags(WPARAM wParam, LPARAM lParam) {
  return m_View && m_View->m_hWnd ? ::SendMessageW(m_View->m_hWnd, WM_SCOPE_CAMERAFLAGS, wParam, lParam) : 0;
}

LRESULT CVideoFrame::OnCameraRects(WPARAM wParam, LPARAM lParam) {
  return m_View && m_View->m_hWnd ? ::SendMessageW(m_View->m_hWnd, WM_SCOPE_CAMERARECTS, wParam, lParam) : 0;
}

LRESULT CVideoFrame::OnFrameVideoSize(WPARAM, LPARAM) {
  OnRulerRepaint(0, 0);
  UpdateVideoScale();
  if (m_View && m_View->m_hWnd) ::InvalidateRect(m_View->m_hWnd, nullptr, FALSE);
  return 0;
}

// One gate for grabbing and for the state of the focus stacking command. A pending still, a time
// lapse, a batch or full screen each close it; otherwise the library decides for the current
// capture mode.
BOOL CVideoFrame::CanGrabFrame() {
  if (m_StillPending || m_LapseRunning || m_BatchActive || m_Live.FullScreen || m_Graph == nullptr) return FALSE;
  // A DirectShow device's still road is closed while it records.
  if (m_SourceKind == 3 && Vidlink().vidlink_fCapturing && Vidlink().vidlink_fCapturing(m_Graph) && WantsStill())
    return FALSE;
  return Vidlink().vidlink_can_grabber && Vidlink().vidlink_can_grabber(m_Graph, CaptureMode());
}

// Returns a 24-bit image that the caller owns, or null when there is no graph, no size, an empty
// rectangle, no memory or a failed grab. The library fills a full-size image, and a smaller
// rectangle is then copied out of it. info and crop are optional.
PackedDib* CVideoFrame::GrabFrame(BOOL still, int mode, CaptureInfo* info, RECT* crop, BOOL do_crop) {
  const VidlinkApi& api = Vidlink();
  if (m_Graph == nullptr || !api.vidlink_grabber) return nullptr;
  int live_w = 0, live_h = 0;
  m_Live.ImageSize(&live_w, &live_h);
  const int W = still ? m_Live.StillWidth : live_w, H = still ? m_Live.StillHeight : live_h;
  if (W <= 0 || H <= 0) return nullptr;
  zv::live::GrabRequest req{W, H, live_w, live_h, still != FALSE, false, 0, 0, 0, 0};
  // The selection counts only for mode 0 and when the caller asks for cropping; LiveSelection may
  // still refuse an empty one.
  if (do_crop && mode == 0 && (m_View->m_Flags & VF_SELECTION))
    req.use_selection = LiveSelection(m_View.get(), &req.sel_left, &req.sel_top, &req.sel_right, &req.sel_bottom);
  const zv::live::GrabRect r = zv::live::ComputeGrabRect(req);
  if (r.Empty()) return nullptr;
  PackedDib* full = dib_create(W, H, 24, false);
  if (full == nullptr) return nullptr;
  // The rectangle is passed as margins from the four edges, not as corners: in a 1920 x 1080
  // frame, 100,50 to 900,650 becomes 100, 50, 1020 and 430.
  if (!api.vidlink_grabber(m_Graph, full, mode, still, r.left, r.top, W - r.right, H - r.bottom)) {
    dib_free(full);
    return nullptr;
  }
  // The resolution is left at 0, meaning unknown, for the caller to fill in, as OnEdf does through
  // its header callback.
  full->biXPelsPerMeter = full->biYPelsPerMeter = 0;
  if (info != nullptr) {
    std::memset(info, 0, sizeof *info);
    info->valid = 1;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(info->time, sizeof info->time, "%Y:%m:%d %H:%M:%S", &local);
    FillCaptureSource(this, info);
  }
  // Reported in coordinates of the full frame, with right and bottom exclusive, even when the
  // whole frame is returned.
  if (crop != nullptr) *crop = RECT{r.left, r.top, r.right, r.bottom};
  if (r.left == 0 && r.top == 0 && r.right == W && r.bottom == H) return full;
  const int cw = r.right - r.left, ch = r.bottom - r.top;
  PackedDib* part = dib_create(cw, ch, 24, false);
  if (part == nullptr) {
    dib_free(full);
    return nullptr;
  }
  // Both store rows bottom-up; image row y (from the top) becomes row y - top.
  const size_t full_stride = (static_cast<size_t>(W) * 3 + 3) & ~size_t{3};
  // Rows are padded to a multiple of 4 bytes: 101 pixels are 303 bytes, and (303 + 3) with the low
  // two bits cleared gives 304.
  const size_t part_stride = (static_cast<size_t>(cw) * 3 + 3) & ~size_t{3};
  // A 24-bit image has no palette, so the pixels begin right after the header, biSize bytes in.
  const uint8_t* src = reinterpret_cast<const uint8_t*>(full) + full->biSize;
  uint8_t* dst = reinterpret_cast<uint8_t*>(part) + part->biSize;
  // With H 1080, top 50 and 600 rows, image row 50 is read from stored row 1029 and written to
  // 599, and image row 649 goes from 430 to 0. Only the pixel bytes are copied, not the padding,
  // as the two strides differ.
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(dst + part_stride * static_cast<size_t>(ch - 1 - (y - r.top)),
                src + full_stride * static_cast<size_t>(H - 1 - y) + static_cast<size_t>(r.left) * 3,
                static_cast<size_t>(cw) * 3);
  dib_free(full);
  return part;
}
