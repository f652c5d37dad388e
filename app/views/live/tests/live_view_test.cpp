// A live window's picture as a user keeps and measures it, on the simulated camera behind BRENORCAM:
// Save As writes the current frame with the magnification's pixel size and Quick Save names one by
// itself; F8 with a selection drawn on the video grabs only the selection; a line drawn with the mouse
// on the live picture reads in the current unit and follows a change of magnification; in astronomy
// mode the histogram pane follows the live picture.
// clang-format off
#include "app/views/live/tests/live_test_host.h"
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/common/controls/histogram_controls.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/tools/drawing_tools.h"
#include "app/layers/ui/layer_module.h"
#include "app/views/frame/image_windows.h"
#include "app/views/live/live_panes.h"
#include "app/views/magn/magn_file.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "shared/camera_interfaces.h"
#include "tests/support/dialog_player.h"
#include "tests/support/screen_picture.h"

namespace {

namespace zl = zv::layers;
using zv::live_test::OpenWindowLive;
using zv::live_test::W;
using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;
using zv::test::PumpPosted;

zv::live_test::TestApp g_app;

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

constexpr UINT kFileSave = 57603, kFileSaveAs = 57604, kQuickSave = 32148, kArbitraryLine = 31017, kExportImage = 31108;

// A command's update handler as a menu would run it.
struct UiState : CCmdUI {
  BOOL enabled = FALSE;
  void Enable(BOOL on) override { enabled = on; }
};
bool Enabled(CCmdTarget* target, UINT id) {
  UiState ui;
  ui.m_nID = id;
  target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.enabled != FALSE;
}

// The header of a BMP file as written: width, height and horizontal pixels per metre; false when the
// file is not a BMP.
struct BmpHeader {
  int32_t width = 0, height = 0, x_ppm = 0;
};
bool ReadBmp(const std::u16string& path, BmpHeader* out) {
  std::ifstream f(zv::live_test::UnixPath(path), std::ios::binary);
  uint8_t head[54] = {};
  if (!f.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != 'B' || head[1] != 'M') return false;
  auto i32 = [&](int at) {
    int32_t v;
    std::memcpy(&v, head + at, 4);
    return v;
  };
  out->width = i32(18);
  out->height = std::abs(i32(22));
  out->x_ppm = i32(38);
  return true;
}

// Every file of the folder.
std::vector<std::u16string> FilesIn(const std::u16string& folder) {
  std::vector<std::u16string> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(W(folder + u"\\*"), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      out.push_back(folder + u"\\" + reinterpret_cast<const char16_t*>(fd.cFileName));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}
void EmptyFolder(const std::u16string& folder) {
  for (const std::u16string& f : FilesIn(folder)) DeleteFileW(W(f));
}

class LiveView : public zv::live_test::LiveHostTest<> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(RegisterCamera());   // one simulated reference camera
    pictio_ = LoadBuiltModule(u"pictio.dll");
    ASSERT_NE(pictio_, nullptr);
    ASSERT_TRUE(zv::BindPictioEntries(pictio_, &lib_));
    zl::ResetLayerState();
    zl::InitLayerModule(nullptr, 0, u"ZvTests", u"LiveView");
    zl::LayerState().services.ask = [](const char*) { return true; };
    zl::LayerState().services.message = [](const char*) {};
  }
  static void TearDownTestSuite() { UnregisterCamera(); }
  void SetUp() override {
    auto& svc = zv::views::Services();
    svc.pictio = &lib_;
    svc.astronomy = false;
    zl::Units().current = 3;   // mm
    zl::LayerState().settings.decimal = 1;
    zv::magn::AppMagnTable().Clear();
    ASSERT_TRUE(zv::magn::AppMagnTable().Add(20000.0, u"2x"));   // 20 pixels a millimetre
    ASSERT_TRUE(zv::magn::AppMagnTable().Add(40000.0, u"4x"));
    zv::magn::AppMagnTable().SetCurrent(0);
    folder_ = zv::live_test::TempFolder(u"zv_live_view");
    EmptyFolder(folder_);
    g_app.messages.clear();
    ASSERT_TRUE(OpenHost(1000, 800, L"liveview"));
    PumpPosted();
  }
  void TearDown() override {
    zl::AbortAllToolShapes();
    zl::SetDrawMode(-1);
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    CloseHost();
    auto& svc = zv::views::Services();
    svc.quick_save_folder = nullptr;
    svc.auto_names = {};
    zv::magn::AppMagnTable().Clear();
    PumpPosted();
  }

  std::vector<CScopeView*> StillViews() {
    std::vector<CScopeView*> out;
    for (CScopeView* v : g_ImageViews)
      if (v->m_Kind == kViewStill) out.push_back(v);
    return out;
  }
  // Pumps until that many still windows are open (false after 10 s), then lets what was posted meanwhile
  // be handled, so a window too many shows too.
  bool WaitForStills(size_t n) {
    const bool there = PumpMessagesUntil([&] { return StillViews().size() >= n; });
    PumpPosted();
    return there;
  }
  // Pumps until the measurements know the live picture: its size as the live window has it, and a pixel
  // size; false after 10 s.
  static bool WaitForLiveLayers(CLiveView* view) {
    return PumpMessagesUntil([&] {
      int w = 0, h = 0;
      OpenWindowLive().ImageSize(&w, &h);
      return w > 0 && view->m_Layers.image_rect_ == (zl::Rc{0, 0, w, h}) && view->m_Layers.pixel_size_ != 0.0;
    });
  }
  // The client point of a live-image pixel.
  static LPARAM At(CLiveView* v, double x, double y) {
    const CRect video = v->VideoRect();
    const zv::zoom::Ratio z = v->CurrentLiveZoom();
    return MAKELPARAM(video.left + static_cast<int>(std::lround(x * z.num / z.den)),
                      video.top + static_cast<int>(std::lround(y * z.num / z.den)));
  }
  static void Drag(CLiveView* v, double x1, double y1, double x2, double y2) {
    PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, x1, y1));
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(v, (x1 + x2) / 2, (y1 + y2) / 2));
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(v, x2, y2));
    PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, x2, y2));
    PumpPosted();
  }
  static void Click(CLiveView* v, double x, double y) {
    PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, x, y));
    PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, x, y));
    PumpPosted();
  }
  static void Move(CLiveView* v, double x, double y) {
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, 0, At(v, x, y));
    PumpPosted();
  }
  // The pixels per metre a grab of this window carries: the magnification at the camera's resolution.
  static int32_t GrabPixelSize(CVideoFrame* f) {
    int32_t ratio[2];
    f->GetResolutionRatio(ratio);
    return static_cast<int32_t>(MagnGetPixelSize(ratio[0], ratio[1]));
  }

  static inline HMODULE pictio_ = nullptr;
  static inline zv::PictioEntries lib_;
  std::u16string folder_;
};

TEST_F(LiveView, SaveAsWritesTheCurrentFrameWithTheMagnificationsPixelSizeAndQuickSaveNamesOne) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr) << "the simulated camera did not start";
  CScopeView* view = frame->View();
  // The three commands are there while a frame can be grabbed.
  for (UINT id : {kFileSave, kFileSaveAs, kQuickSave}) EXPECT_TRUE(Enabled(view, id)) << id;
  const int32_t ppm = GrabPixelSize(frame);
  ASSERT_GT(ppm, 0);

  const std::u16string path = folder_ + u"\\frame.bmp";
  zv::test::PlayDialog(L"Save As",
                       {[&](HWND d) {
                          HWND name = GetDlgItem(d, 1148);
                          if (name == nullptr) name = GetDlgItem(d, 1152);
                          SetWindowTextW(name, W(path));
                        },
                        [&](HWND d) { zv::test::ClickItem(d, IDOK); }},
                       [&] { return SendMessageW(frame->m_hWnd, WM_COMMAND, kFileSaveAs, 0); });
  BmpHeader bmp;
  ASSERT_TRUE(ReadBmp(path, &bmp)) << "no picture was written";
  EXPECT_EQ(bmp.width, OpenWindowLive().CaptureWidth);
  EXPECT_EQ(bmp.height, OpenWindowLive().CaptureHeight);
  EXPECT_EQ(bmp.x_ppm, ppm);
  EXPECT_TRUE(StillViews().empty()) << "saving opens no window";

  // Quick Save: a name of its own in the Quick Save folder, the same picture and pixel size.
  DeleteFileW(W(path));
  auto& svc = zv::views::Services();
  svc.quick_save_folder = [this] { return folder_; };
  svc.auto_names.default_ext = u"bmp";
  SendMessageW(frame->m_hWnd, WM_COMMAND, kQuickSave, 0);
  const std::vector<std::u16string> files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(ReadBmp(files[0], &bmp));
  EXPECT_EQ(bmp.width, OpenWindowLive().CaptureWidth);
  EXPECT_EQ(bmp.x_ppm, ppm);
  EXPECT_TRUE(g_app.messages.empty());

  // While a still is on its way no frame can be grabbed: the commands go grey.
  frame->m_StillPending = 1;
  for (UINT id : {kFileSave, kFileSaveAs, kQuickSave}) EXPECT_FALSE(Enabled(view, id)) << id;
  frame->m_StillPending = 0;
}

TEST_F(LiveView, F8WithASelectionOnTheVideoGrabsTheSelection) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  auto* view = static_cast<CLiveView*>(frame->View());
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_TOOL_RECTSELECT, 0);
  if (view->m_MouseMode != MM_IMAGESELECT) SendMessageW(frame->m_hWnd, WM_COMMAND, ID_TOOL_RECTSELECT, 0);
  ASSERT_EQ(view->m_MouseMode, MM_IMAGESELECT);
  const zv::zoom::Ratio z = view->CurrentLiveZoom();
  // A band from (100, 80) to (420, 320) in video pixels, drawn on the screen at the fit zoom.
  Drag(view, 100, 80, 420, 320);
  ASSERT_TRUE(view->m_Flags & VF_SELECTION) << "no selection was drawn";
  const double tolerance = static_cast<double>(z.den) / z.num + 0.5;
  EXPECT_NEAR(view->m_Select.m_Rect.left, 100, tolerance);
  EXPECT_NEAR(view->m_Select.m_Rect.right, 420, tolerance);
  const int sel_w =
      static_cast<int>(view->m_Select.m_Rect.right + 0.5f) - static_cast<int>(view->m_Select.m_Rect.left + 0.5f);
  const int sel_h =
      static_cast<int>(view->m_Select.m_Rect.bottom + 0.5f) - static_cast<int>(view->m_Select.m_Rect.top + 0.5f);
  // The band shows on the video.
  UpdateWindow(view->m_hWnd);
  zv::test::SaveScreenPicture("live-selection");

  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_CAPTURE, 0);   // F8
  WaitForStills(1);
  std::vector<CScopeView*> stills = StillViews();
  ASSERT_EQ(stills.size(), 1u);
  EXPECT_EQ(stills[0]->m_Doc.m_Image->biWidth, sel_w);
  EXPECT_EQ(std::abs(stills[0]->m_Doc.m_Image->biHeight), sel_h);

  // A click without a drag takes the selection away: F8 grabs the whole frame again.
  frame->MDIActivate();
  PumpPosted();
  Click(view, 600, 500);
  EXPECT_FALSE(view->m_Select.HasSelection());
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_CAPTURE, 0);
  WaitForStills(2);
  stills = StillViews();
  ASSERT_EQ(stills.size(), 2u);
  EXPECT_EQ(stills[1]->m_Doc.m_Image->biWidth, OpenWindowLive().CaptureWidth);
  EXPECT_EQ(std::abs(stills[1]->m_Doc.m_Image->biHeight), OpenWindowLive().CaptureHeight);
}

TEST_F(LiveView, ALineDrawnOnTheLivePictureReadsInTheUnitAndFollowsAMagnificationChange) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  auto* view = static_cast<CLiveView*>(frame->View());
  WaitForLiveLayers(view);
  // The measurements know the live picture and its pixel size at the current video size.
  int w = 0, h = 0;
  OpenWindowLive().ImageSize(&w, &h);
  EXPECT_EQ(view->m_Layers.image_rect_, (zl::Rc{0, 0, w, h}));
  const double per_mm =
      20.0 * OpenWindowLive().CaptureWidth / OpenWindowLive().MaxVideoWidth;   // live pixels a millimetre
  EXPECT_DOUBLE_EQ(view->m_Layers.pixel_size_, per_mm * 1000.0);

  // "Arbitrary Line" across 400 live pixels.
  SendMessageW(frame->m_hWnd, WM_COMMAND, kArbitraryLine, 0);
  ASSERT_EQ(view->m_MouseMode, MM_MEASURE);
  Click(view, 100, 200);
  Move(view, 300, 200);
  Move(view, 500, 200);
  Click(view, 500, 200);
  ASSERT_EQ(view->m_Layers.GetShapeCount(), 1) << "no line was drawn";
  auto* line = dynamic_cast<zl::Rect*>(view->m_Layers.current_->shapes_[0].get());
  ASSERT_NE(line, nullptr);
  const int length = line->rect_.right - line->rect_.left;
  EXPECT_NEAR(length, 400, 4);
  auto label_of = [&] {
    std::u16string label;
    line->FormatLabel(label);
    return label;
  };
  auto mm = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return std::u16string(text, text + std::strlen(text));
  };
  std::u16string label = label_of();
  EXPECT_NE(label.find(mm(length / per_mm)), std::u16string::npos) << Narrow(label);
  EXPECT_NE(label.find(u"mm"), std::u16string::npos);
  // The line shows over the video.
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_TOOL_TRACK, 0);
  const LPARAM mid = At(view, 300, 200);
  bool drawn = false;
  PumpMessagesUntil([&] {
    UpdateWindow(view->m_hWnd);
    HDC dc = GetDC(view->m_hWnd);
    for (int dy = -2; dy <= 2 && !drawn; ++dy)
      drawn = GetPixel(dc, LOWORD(mid), HIWORD(mid) + dy) == static_cast<COLORREF>(line->pen_.color);
    ReleaseDC(view->m_hWnd, dc);
    return drawn;
  });
  zv::test::SaveScreenPicture("live-calibrated-line");
  EXPECT_TRUE(drawn) << "the line is not drawn on the video";

  // Another magnification: the same line now reads half as long.
  zv::magn::AppMagnTable().SetCurrent(1);
  SendMessageW(frame->m_hWnd, zv::WM_SCOPE_MAGNCHANGED, 0, 0);
  EXPECT_DOUBLE_EQ(view->m_Layers.pixel_size_, 2 * per_mm * 1000.0);
  label = label_of();
  EXPECT_NE(label.find(mm(length / per_mm / 2)), std::u16string::npos) << Narrow(label);
  // Without a magnification the line reads in pixels.
  zv::magn::AppMagnTable().SetCurrent(-1);
  SendMessageW(frame->m_hWnd, zv::WM_SCOPE_MAGNCHANGED, 0, 0);
  EXPECT_EQ(view->m_Layers.pixel_size_, 0.0);
  EXPECT_EQ(label_of().find(u"mm"), std::u16string::npos) << Narrow(label_of());
}

// Export Image opens the live frame with its measurements as a new image window, except from
// full-screen video, where it does nothing.
TEST_F(LiveView, ExportImageOpensTheMeasuredFrameButNotFromFullScreenVideo) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  auto* view = static_cast<CLiveView*>(frame->View());
  WaitForLiveLayers(view);
  SendMessageW(frame->m_hWnd, WM_COMMAND, kArbitraryLine, 0);
  Click(view, 100, 200);
  Move(view, 300, 200);
  Click(view, 300, 200);
  ASSERT_EQ(view->m_Layers.GetShapeCount(), 1) << "no line was drawn";
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_VIEW_FULLSCREEN, 0);
  PumpMessagesUntil([&] { return frame->m_Live.FullScreen; });
  PumpPosted();
  ASSERT_TRUE(frame->m_Live.FullScreen);
  SendMessageW(frame->m_hWnd, WM_COMMAND, kExportImage, 0);
  PumpPosted();
  EXPECT_TRUE(StillViews().empty()) << "full-screen video exported a picture";
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_VIEW_FULLSCREEN, 0);
  PumpMessagesUntil([&] { return !frame->m_Live.FullScreen; });
  PumpPosted();
  ASSERT_FALSE(frame->m_Live.FullScreen);
  SendMessageW(frame->m_hWnd, WM_COMMAND, kExportImage, 0);
  WaitForStills(1);
  const std::vector<CScopeView*> stills = StillViews();
  ASSERT_EQ(stills.size(), 1u) << "the export opened no image";
  ASSERT_TRUE(stills[0]->m_Doc.HasImage());
  EXPECT_EQ(stills[0]->m_Doc.m_Image->biWidth, frame->m_Live.CaptureWidth);
}

// The histogram pane's body beside the live window, fed as the main frame feeds it: the graph's camera
// object for a camera source, nothing otherwise.
CHistogramPaneBody* g_histogram = nullptr;
ZoltcamImplBase* g_histogram_camera = nullptr;
void AttachHistogram(void* graph, void*, int kind, bool) {
  if (g_histogram_camera != nullptr) g_histogram_camera->put_DepthHistogramCallback(nullptr, nullptr);
  g_histogram_camera = graph != nullptr && kind == 1 ? LiveHistogramCamera(graph) : nullptr;
  g_histogram->AttachCamera(g_histogram_camera, g_histogram_camera != nullptr ? kind : 0);
}

TEST_F(LiveView, InAstronomyModeTheHistogramPaneMovesWithTheLivePicture) {
  auto& svc = zv::views::Services();
  svc.astronomy = true;
  // The pane's body in a window of its own beside the main window, as the docked pane would show it.
  CWnd holder;
  ASSERT_TRUE(holder.CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), L"Histogram",
                              WS_POPUP | WS_VISIBLE | WS_CAPTION, CRect(1002, 0, 1278, 240), nullptr, 0));
  CHistogramPaneBody body;
  CRect inside;
  holder.GetClientRect(&inside);
  ASSERT_TRUE(body.Create(&holder, inside, 4242));
  g_histogram = &body;
  live_services_.attachCameraToPanes = &AttachHistogram;
  struct Restore {
    zv::live::LiveServices& live;
    ~Restore() {
      live.attachCameraToPanes = nullptr;
      g_histogram = nullptr;
      zv::views::Services().astronomy = false;
    }
  } restore{live_services_};
  HWND graph = body.m_wndHistogram.m_hWnd;
  int graph_width = 0;
  const std::vector<uint8_t> empty = zv::live_test::Capture(graph, &graph_width);
  // The mean column of what the graph draws over the empty pane: it moves left with a darker picture
  // and right with a brighter one, and the picture is waited for until it did.
  const size_t stride = (static_cast<size_t>(graph_width) * 3 + 3) & ~size_t{3};
  auto drawn_column = [&](const std::vector<uint8_t>& rows) {
    double sum = 0, n = 0;
    for (size_t i = 0; i + 2 < rows.size() && rows.size() == empty.size(); i += 3) {
      const size_t x = (i % stride) / 3;
      if (x >= static_cast<size_t>(graph_width)) continue;
      if (rows[i] != empty[i] || rows[i + 1] != empty[i + 1] || rows[i + 2] != empty[i + 2]) sum += x, ++n;
    }
    return n > 0 ? sum / n : -1.0;
  };
  auto shown = [&] {
    UpdateWindow(graph);
    return zv::live_test::Capture(graph);
  };

  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(body.HasCamera()) << "the pane got no camera";
  ASSERT_TRUE(PumpMessagesUntil([&] { return body.m_wndHistogram.BinCount() > 0; }, 20000))
      << "no histogram came from the live picture";
  if (std::getenv("ZV_SCREENSHOT_DIR")) PumpMessages(500);   // a few histograms more in the picture
  zv::test::SaveScreenPicture("live-histogram-pane");
  // Astronomy mode turns the camera's flicker compensation off.
  auto* camera = static_cast<IZoltcam*>(frame->m_Camera);
  int hz = -1;
  camera->get_HZ(&hz);
  EXPECT_EQ(hz, 2);
  // A dark picture and a bright one: the histogram the user sees follows.
  camera->put_AutoExpoEnable(0);
  unsigned short gain_min = 100, gain_max = 100, gain_def = 100;
  camera->get_ExpoAGainRange(&gain_min, &gain_max, &gain_def);
  const double automatic = drawn_column(shown());
  camera->put_ExpoAGain(gain_min);
  camera->put_ExpoTime(200);
  std::vector<uint8_t> dark;
  PumpMessagesUntil([&] {
    dark = shown();
    return drawn_column(dark) < automatic - graph_width / 20.0;
  });
  camera->put_ExpoAGain(gain_max);
  camera->put_ExpoTime(200000);
  std::vector<uint8_t> bright;
  PumpMessagesUntil([&] {
    bright = shown();
    return drawn_column(bright) > drawn_column(dark) + graph_width / 20.0;
  });
  EXPECT_NE(dark, empty);
  EXPECT_NE(bright, empty);
  EXPECT_NE(dark, bright) << "the histogram did not follow the picture";

  // The window closes: the pane forgets the camera and shows nothing.
  SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !body.HasCamera() && body.m_wndHistogram.BinCount() == 0; });
  PumpPosted();   // a histogram still on its way must not show
  EXPECT_FALSE(body.HasCamera());
  EXPECT_EQ(body.m_wndHistogram.BinCount(), 0u);
  holder.DestroyWindow();
}

// A camera chosen again from the camera list while the picture runs: the request itself is dropped,
// but the calibration sheet and the reticule placement of the old source end.
TEST_F(LiveView, ChoosingACameraClosesTheCalibrationSheetAndEndsTheReticulePlacement) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  auto* view = static_cast<CLiveView*>(frame->View());
  SendMessageW(view->m_hWnd, WM_COMMAND, ID_VIEW_ACTUALSIZE, 0);   // calibration asks for 100 %
  SendMessageW(view->m_hWnd, WM_COMMAND, ID_TOOL_CALIBRATE, 0);
  PumpMessagesUntil([&] { return view->m_CalibSheet != nullptr; });
  ASSERT_NE(view->m_CalibSheet, nullptr) << "the calibration sheet did not open";
  SendMessageW(view->m_hWnd, WM_COMMAND, IDM_RETICULE_CROSS, 0);
  ASSERT_EQ(view->m_MouseMode, 3);
  void* graph = frame->m_Graph;
  auto* rec = static_cast<ScopeDeviceRecord*>(std::malloc(sizeof(ScopeDeviceRecord)));
  *rec = {zv::live_test::HeapCopy(CameraId()), zv::live_test::HeapCopy(u"BRENORCAM"), 1};
  PostMessageW(frame->m_hWnd, WM_SCOPE_OPENDEVICE, reinterpret_cast<WPARAM>(rec), 0);
  PumpPosted();
  PumpMessagesUntil([&] { return view->m_CalibSheet == nullptr && view->m_MouseMode != 3; });
  EXPECT_EQ(view->m_CalibSheet, nullptr);
  EXPECT_NE(view->m_MouseMode, 3);
  EXPECT_EQ(frame->m_Graph, graph) << "the running picture goes on";
}

// The camera pane's software-trigger sequence: the frame-rate pane counts its frames.
TEST_F(LiveView, ATriggerSequenceShowsItsFrameCountInTheFrameRatePane) {
  std::vector<std::pair<UINT, std::u16string>> panes;
  auto& svc = zv::views::Services();
  svc.set_pane_text = [&](UINT pane, const std::u16string& text) { panes.emplace_back(pane, text); };
  struct Restore {
    ~Restore() {
      zv::views::Services().set_pane_text = nullptr;
      g_TriggerMode = 0;
      g_TriggerState = 0;
    }
  } restore;
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  frame->m_SeqCount = 3;
  frame->m_SeqTotal = 10;
  g_TriggerMode = 1;    // software trigger
  g_TriggerState = 4;   // a sequence runs
  panes.clear();
  auto shown = [&](const std::u16string& text) {
    for (const auto& p : panes)
      if (p.first == kPaneFrameRate && p.second == text) return true;
    return false;
  };
  EXPECT_TRUE(PumpMessagesUntil([&] { return shown(u"Frame: 3 / 10"); }, 5000));
  EXPECT_EQ(frame->m_TriggerMode, 1);
  EXPECT_EQ(frame->m_TriggerState, 4);
  // Back to video: the frame rate again.
  g_TriggerMode = 0;
  g_TriggerState = 0;
  // The frame takes the trigger state on its timer; a tick already under way may still show the count.
  EXPECT_TRUE(PumpMessagesUntil([&] { return frame->m_TriggerMode == 0; }, 5000));
  panes.clear();
  // The next tick writes the pane again: the frame rate, not the count.
  PumpMessagesUntil(
      [&] { return std::any_of(panes.begin(), panes.end(), [](const auto& p) { return p.first == kPaneFrameRate; }); },
      5000);
  EXPECT_FALSE(shown(u"Frame: 3 / 10"));
  EXPECT_EQ(frame->m_TriggerMode, 0);
}

}   // namespace
