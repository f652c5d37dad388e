// The overlays of a live window as a user edits them, on the simulated 1920 x 1200 camera behind
// BRENORCAM: the ROI drawn with the mouse and applied reaches the camera (even bounds, too small ones
// refused, mirrored under a flip), a white-balance box dragged to the picture's edge is taken, the
// reticules are drawn where they should be, and a calibration line of 500 pixels over 100 um becomes
// a magnification of 5,000,000 pixels per metre.
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/common/scope_messages.h"
#include "app/common/settings/tests/memory_profile.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_clipboard.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/live/calibrate_dlg_res.h"
#include "app/views/live/tests/live_test_host.h"
#include "app/views/magn/magn_file.h"
#include "app/views/view/view_services.h"
#include "driver/filter/tests/camera_stub.h"
#include "platform/afx/afxole.h"
#include "platform/afx/ext/frameex.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "shared/camera_interfaces.h"
#include "tests/support/screen_picture.h"

namespace {

using zv::live_test::OpenWindowLive;
using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;
using zv::test::PumpPosted;

class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    prompts.push_back(reinterpret_cast<const char16_t*>(prompt));
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  }
  std::vector<std::u16string> prompts;
};
TestApp g_app;

// A camera object that takes every region and says which it was given, without changing its frames.
class RoiCamera : public CameraStub {
 public:
  HRESULT STDMETHODCALLTYPE put_Roi(unsigned x, unsigned y, unsigned w, unsigned h) override {
    ++puts;
    roi[0] = x, roi[1] = y, roi[2] = w, roi[3] = h;
    if (w == 0) roi[2] = 1920, roi[3] = 1200;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Roi(unsigned* x, unsigned* y, unsigned* w, unsigned* h) override {
    if (x) *x = roi[0];
    if (y) *y = roi[1];
    if (w) *w = roi[2];
    if (h) *h = roi[3];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HFlip(int* on) override {
    *on = hflip;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VFlip(int* on) override {
    *on = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AWBRect(RECT* r) override {
    wb = *r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AWBRect(RECT* r) override {
    *r = wb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AERect(RECT* r) override {
    ae = *r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AERect(RECT* r) override {
    *r = ae;
    return S_OK;
  }
  unsigned roi[4] = {0, 0, 1920, 1200};
  int puts = 0;
  int hflip = 0;
  RECT wb{800, 500, 1100, 700}, ae{800, 500, 1100, 700};
};

// The view's pixels as the screen shows them, the window painted afresh first.
using Picture = zv::live_test::WindowPixels;
Picture Capture(HWND w) {
  ::InvalidateRect(w, nullptr, FALSE);
  ::UpdateWindow(w);
  return zv::live_test::GrabWindow(w);
}

// Chooses micrometres in the calibration dialog's unit list, as the user picks it.
void ChooseMicrometres(HWND d) {
  int um = -1;
  for (int i = 1; i < 12; ++i)
    if (zv::layers::Units().slots[i].factor == 1e6) um = i;
  ASSERT_GT(um, 0);
  SendDlgItemMessageW(d, IDC_CALIB_UNIT, CB_SETCURSEL, static_cast<WPARAM>(um - 1), 0);
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_CALIB_UNIT, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_CALIB_UNIT)));
}

class LiveOverlays : public zv::live_test::LiveHostTest<> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(RegisterCamera());   // one simulated reference camera
    zv::layers::BuildSystemUnits(nullptr, 0);
  }
  static void TearDownTestSuite() { UnregisterCamera(); }
  void SetUp() override {
    g_app.prompts.clear();
    ASSERT_TRUE(OpenHost(1100, 900, L"live"));
    PumpPosted();
  }
  void TearDown() override {
    if (frame_ && real_camera_) frame_->m_Camera = real_camera_;
    real_camera_ = nullptr;
    if (frame_ && camera()) camera()->put_HFlip(0);
    frame_ = nullptr;
    CloseHost();
    PumpPosted();
  }

  // A live window on the camera, maximised in the host, once its first frame is shown.
  bool OpenCamera() {
    const std::u16string id = CameraId();
    if (id.empty()) return false;
    frame_ = static_cast<CVideoFrame*>(MakeFrame(RUNTIME_CLASS(CVideoFrame)));
    if (frame_ == nullptr) return false;
    frame_->ShowWindow(SW_MAXIMIZE);
    return zv::live_test::StartLiveDevice(frame_, id, u"BRENORCAM", 1);
  }
  CLiveView* view() { return static_cast<CLiveView*>(frame_->View()); }
  IZoltcam* camera() { return static_cast<IZoltcam*>(frame_->m_Camera); }

  // The view at 25 %: one screen pixel is four video pixels.
  void ZoomQuarter() {
    SendMessageW(view()->m_hWnd, WM_COMMAND, 31176, 0);
    PumpMessagesUntil([] { return OpenWindowLive().LiveZoomNum == 1 && OpenWindowLive().LiveZoomDen == 4; });
    PumpPosted();
    ASSERT_EQ(OpenWindowLive().LiveZoomNum, 1);
    ASSERT_EQ(OpenWindowLive().LiveZoomDen, 4);
  }
  // The client point of a video point at the current zoom.
  CPoint At(int vx, int vy) {
    const CRect v = view()->VideoRect();
    return CPoint(v.left + ::MulDiv(vx, OpenWindowLive().LiveZoomNum, OpenWindowLive().LiveZoomDen),
                  v.top + ::MulDiv(vy, OpenWindowLive().LiveZoomNum, OpenWindowLive().LiveZoomDen));
  }
  // A press at from, a move to to and the release there, as the mouse posts them.
  void Drag(CPoint from, CPoint to) {
    HWND w = view()->m_hWnd;
    PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
    PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    PumpPosted();
  }
  // The ROI rectangle of the view dragged by its corners to (l, t) and (r, b) in video pixels.
  void DrawRoi(int l, int t, int r, int b) {
    const CameraRect roi = view()->m_RoiRect;
    Drag(At(static_cast<int>(roi.rect.left), static_cast<int>(roi.rect.top)), At(l, t));
    Drag(At(static_cast<int>(view()->m_RoiRect.rect.right), static_cast<int>(view()->m_RoiRect.rect.bottom)), At(r, b));
  }
  // The view works with the recording camera in place of the real one.
  void UseRoiCamera() {
    real_camera_ = frame_->m_Camera;
    frame_->m_Camera = static_cast<IZoltcam*>(&roi_camera_);
    SendMessageW(view()->m_hWnd, WM_SCOPE_CAMERARECTS, 0, 0);
  }

  CVideoFrame* frame_ = nullptr;
  void* real_camera_ = nullptr;
  RoiCamera roi_camera_;
};

TEST_F(LiveOverlays, TheRoiDrawnWithTheMouseIsProgrammedWithEvenBoundsAndSmallOnesAreRefused) {
  ASSERT_TRUE(OpenCamera()) << "the simulated camera did not start";
  ASSERT_EQ(OpenWindowLive().CaptureWidth, 1920);
  ASSERT_TRUE(OpenWindowLive().RoiSupported);
  ZoomQuarter();
  UseRoiCamera();
  // The camera pane shows the ROI box (through the main frame to the live frame).
  SendMessageW(frame_->m_hWnd, WM_SCOPE_CAMERAFLAGS, 1, 2);
  ASSERT_TRUE(view()->m_RoiRect.shown);
  EXPECT_EQ(view()->m_RoiRect.rect, (zv::live::RectF{0, 0, 1920, 1200}));

  // 28 wide: refused with the message, the camera keeps its full readout.
  DrawRoi(16, 8, 44, 40);
  view()->ApplyRoi(TRUE);
  ASSERT_EQ(g_app.prompts.size(), 1u);
  EXPECT_NE(g_app.prompts[0].find(u"too small"), std::u16string::npos);
  EXPECT_FALSE(OpenWindowLive().RoiActive);
  EXPECT_EQ(roi_camera_.puts, 0);

  // 16..48 x 8..40: 32 x 32 at (16, 8).
  Drag(At(44, 40), At(48, 40));
  EXPECT_EQ(view()->m_RoiRect.rect, (zv::live::RectF{16, 8, 48, 40}));
  view()->ApplyRoi(TRUE);
  EXPECT_EQ(roi_camera_.puts, 1);
  EXPECT_EQ(roi_camera_.roi[0], 16u);
  EXPECT_EQ(roi_camera_.roi[1], 8u);
  EXPECT_EQ(roi_camera_.roi[2], 32u);
  EXPECT_EQ(roi_camera_.roi[3], 32u);
  EXPECT_TRUE(OpenWindowLive().RoiActive);
  int lw = 0, lh = 0;
  OpenWindowLive().ImageSize(&lw, &lh);
  EXPECT_EQ(lw, 32);
  EXPECT_EQ(view()->m_RoiRect.rect, (zv::live::RectF{0, 0, 32, 32})) << "the ROI box is the whole live image";
  // The shapes' picture follows: the layer set's image rectangle is the new live image.
  EXPECT_EQ(view()->m_Layers.image_rect_, (zv::layers::Rc{0, 0, 32, 32}));
  // Applying the same ROI again changes nothing; clearing gives the full readout back.
  view()->ApplyRoi(TRUE);
  EXPECT_EQ(roi_camera_.puts, 1);
  view()->ApplyRoi(FALSE);
  EXPECT_EQ(roi_camera_.puts, 2);
  EXPECT_FALSE(OpenWindowLive().RoiActive);
  EXPECT_EQ(roi_camera_.roi[2], 1920u);
  EXPECT_EQ(view()->m_Layers.image_rect_, (zv::layers::Rc{0, 0, 1920, 1200}));
  EXPECT_EQ(g_app.prompts.size(), 1u);
}

TEST_F(LiveOverlays, UnderAHorizontalFlipTheRoiIsMirroredInTheFullVideo) {
  ASSERT_TRUE(OpenCamera());
  ZoomQuarter();
  roi_camera_.hflip = 1;
  UseRoiCamera();
  SendMessageW(view()->m_hWnd, WM_SCOPE_CAMERAFLAGS, 1, 2);
  DrawRoi(100, 100, 500, 300);
  EXPECT_EQ(view()->m_RoiRect.rect, (zv::live::RectF{100, 100, 500, 300}));
  view()->ApplyRoi(TRUE);
  EXPECT_EQ(roi_camera_.roi[0], 1420u);
  EXPECT_EQ(roi_camera_.roi[0] + roi_camera_.roi[2], 1820u);
  EXPECT_EQ(roi_camera_.roi[1], 100u);
  EXPECT_EQ(roi_camera_.roi[3], 200u);
}

TEST_F(LiveOverlays, TheRunningCameraTakesTheRoiAndTheLiveVideoFollowsItsSize) {
  ASSERT_TRUE(OpenCamera());
  ZoomQuarter();
  SendMessageW(frame_->m_hWnd, WM_SCOPE_CAMERAFLAGS, 1, 2);
  DrawRoi(100, 100, 500, 300);
  view()->ApplyRoi(TRUE);
  const auto video_is = [&](int w, int h) {
    return PumpMessagesUntil(
        [&] {
          int vw = 0, vh = 0;
          return Vidlink().vidlink_video_size(frame_->m_Graph, &vw, &vh) && vw == w && vh == h;
        },
        20000);
  };
  const auto image_is = [&](int w, int h) {
    return PumpMessagesUntil([&] {
      int lw = 0, lh = 0;
      OpenWindowLive().ImageSize(&lw, &lh);
      return lw == w && lh == h;
    });
  };
  ASSERT_TRUE(video_is(400, 200)) << "the live video keeps its size";
  image_is(400, 200);
  PumpPosted();
  EXPECT_TRUE(g_app.prompts.empty());
  EXPECT_TRUE(OpenWindowLive().RoiActive) << "the new video size cleared the region";
  EXPECT_EQ(OpenWindowLive().CaptureWidth, 1920);
  int lw = 0, lh = 0;
  OpenWindowLive().ImageSize(&lw, &lh);
  EXPECT_EQ(lw, 400);
  EXPECT_EQ(lh, 200);
  unsigned x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(camera()->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(w, 400u);
  // Cleared, the full picture comes back.
  view()->ApplyRoi(FALSE);
  ASSERT_TRUE(video_is(1920, 1200));
  image_is(1920, 1200);
  PumpPosted();
  EXPECT_FALSE(OpenWindowLive().RoiActive);
  OpenWindowLive().ImageSize(&lw, &lh);
  EXPECT_EQ(lw, 1920);
  EXPECT_TRUE(g_app.prompts.empty());
}

TEST_F(LiveOverlays, AWhiteBalanceBoxDraggedToThePicturesEdgeReachesTheCameraAndIsDrawn) {
  ASSERT_TRUE(OpenCamera());
  ZoomQuarter();
  RECT start{800, 500, 1100, 700};
  ASSERT_EQ(camera()->put_AWBRect(&start), S_OK);
  SendMessageW(view()->m_hWnd, WM_SCOPE_CAMERARECTS, 0, 0);
  SendMessageW(view()->m_hWnd, WM_SCOPE_CAMERAFLAGS, 1, 1);   // white balance shown
  const zv::live::RectF wb = view()->m_WbRect.rect;
  ASSERT_GT(wb.Width(), 0);
  // The bottom-right handle to the bottom-right corner of the video.
  Drag(At(static_cast<int>(wb.right), static_cast<int>(wb.bottom)), At(1920, 1200));
  EXPECT_EQ(view()->m_WbRect.rect.right, 1920);
  RECT cam{};
  ASSERT_EQ(camera()->get_AWBRect(&cam), S_OK);
  EXPECT_EQ(cam.right, 1919) << "the edge is pulled one pixel in rather than refused";
  EXPECT_EQ(cam.bottom, 1199);
  EXPECT_EQ(cam.left, static_cast<int>(wb.left));
  // The red outline stands on the box's left edge.
  const Picture p = Capture(view()->m_hWnd);
  const CPoint left_mid = At(static_cast<int>(wb.left), static_cast<int>((wb.top + 1200) / 2));
  EXPECT_EQ(p.At(left_mid.x, left_mid.y), RGB(255, 0, 0));
}

TEST_F(LiveOverlays, TheReticulesAreDrawnAroundTheirCentreAndTheSameCommandRemovesThem) {
  ASSERT_TRUE(OpenCamera());
  ZoomQuarter();
  HWND w = view()->m_hWnd;
  SendMessageW(w, WM_COMMAND, IDM_RETICULE_CIRCLE, 0);
  EXPECT_EQ(view()->m_MouseMode, 4);
  EXPECT_EQ(view()->m_ReticuleKind, kReticuleCircle);
  // A click places the centre.
  Drag(At(960, 600), At(960, 600));
  EXPECT_EQ(view()->m_ReticulePos, CPoint(960, 600));
  const CRect v = view()->VideoRect();
  const CPoint c = At(960, 600);
  Picture p = Capture(w);
  const COLORREF red = RGB(255, 0, 0);
  // The horizontal arm reaches a quarter of the video width either side; the inner circle has the
  // radius min(W, H) / 16.
  EXPECT_EQ(p.At(c.x - v.Width() / 4 + 2, c.y), red);
  EXPECT_EQ(p.At(c.x + v.Width() / 4 - 2, c.y), red);
  EXPECT_EQ(p.At(c.x, c.y - v.Height() / 4 + 2), red);
  EXPECT_EQ(p.At(c.x + std::min(v.Width(), v.Height()) / 16, c.y + 1) == red ||
                p.At(c.x + std::min(v.Width(), v.Height()) / 16, c.y - 1) == red,
            true);
  // Crosshairs: the arm down to the right through (cx + 3, cy) passes (cx + 3 + 20, cy + 20).
  SendMessageW(w, WM_COMMAND, IDM_RETICULE_CROSS, 0);
  EXPECT_EQ(view()->m_ReticulePos, CPoint(960, 600)) << "the centre stays when it lies in the frame";
  p = Capture(w);
  EXPECT_EQ(p.At(c.x + 3 + 20, c.y + 20), red);
  EXPECT_EQ(p.At(c.x - 3 - 20, c.y + 20), red);
  {
    // Another colour chosen (as Preferences stores it) shows at the next paint.
    zv::test::MemoryProfile chosen;
    chosen.ints["Ruler/clrReticule"] = static_cast<int>(RGB(0, 255, 0));
    zv::views::Services().profile = &chosen;
    InvalidateRect(w, nullptr, TRUE);
    p = Capture(w);
    zv::views::Services().profile = nullptr;
    EXPECT_EQ(p.At(c.x + 3 + 20, c.y + 20), RGB(0, 255, 0));
  }
  // For the picture: fit to the window, with the camera's three boxes.
  SendMessageW(w, WM_COMMAND, IDM_VIEW_BESTFIT, 0);
  for (int which : {0, 1, 2}) SendMessageW(w, WM_SCOPE_CAMERAFLAGS, 1, which);
  if (std::getenv("ZV_SCREENSHOT_DIR")) PumpMessages(800);   // a few live frames in the picture
  Capture(w);
  zv::test::SaveScreenPicture("live-roi-reticule");
  // The same command again removes it.
  SendMessageW(w, WM_COMMAND, IDM_RETICULE_CROSS, 0);
  EXPECT_EQ(view()->m_ReticuleKind, kReticuleNone);
  EXPECT_EQ(view()->m_MouseMode, 0);
}

// Settings kept in memory: what a window wrote, the next one reads.
using MemoryProfile = zv::test::MemoryProfile;

TEST_F(LiveOverlays, InAstronomyModeTheNextCameraWindowShowsTheReticuleWhereTheUserLeftIt) {
  MemoryProfile profile;
  zv::views::ViewServices& services = zv::views::Services();
  struct Restore {
    zv::views::ViewServices& s;
    bool astronomy;
    ~Restore() {
      s.astronomy = astronomy;
      s.profile = nullptr;
      s.profile_writer = nullptr;
    }
  } restore{services, services.astronomy};
  services.astronomy = true;
  services.profile = &profile;
  services.profile_writer = &profile;
  ASSERT_TRUE(OpenCamera());
  ZoomQuarter();
  SendMessageW(view()->m_hWnd, WM_COMMAND, IDM_RETICULE_CROSS, 0);
  Drag(At(400, 300), At(480, 320));
  const CPoint placed = view()->m_ReticulePos;
  EXPECT_NEAR(placed.x, 480, 4);
  const auto close_camera = [&] {
    const HWND closed = frame_->m_hWnd;
    SendMessageW(closed, WM_CLOSE, 0, 0);
    PumpMessagesUntil([&] { return !IsWindow(closed); });
    PumpPosted();
    frame_ = nullptr;
  };
  close_camera();
  EXPECT_EQ(profile.ints["Settings/ptxDrawCrossCircle"], placed.x);
  EXPECT_EQ(profile.ints["Settings/ptyDrawCrossCircle"], placed.y);
  ASSERT_TRUE(OpenCamera());
  PumpPosted();
  PumpMessagesUntil([&] { return view()->m_ReticulePos == placed; });
  EXPECT_EQ(view()->m_ReticulePos, placed);
  // A stored place beyond the picture is forgotten: the reticule will be centred.
  close_camera();
  profile.ints["Settings/ptxDrawCrossCircle"] = 5000;
  ASSERT_TRUE(OpenCamera());
  PumpPosted();
  EXPECT_EQ(view()->m_ReticulePos, CPoint(-1, -1));
}

TEST_F(LiveOverlays, ACalibrationLineOf500PixelsOver100MicrometresAddsAMagnification) {
  ASSERT_TRUE(OpenCamera());
  ZoomQuarter();
  SendMessageW(view()->m_hWnd, WM_COMMAND, ID_TOOL_CALIBRATE, 0);
  PumpMessagesUntil([&] { return view()->m_CalibSheet != nullptr; });
  PumpPosted();
  // Below 100 % the user is asked first (and says Yes here).
  ASSERT_EQ(g_app.prompts.size(), 1u);
  CCalibrateDlg* dlg = view()->m_CalibSheet;
  ASSERT_NE(dlg, nullptr);
  HWND d = dlg->m_hWnd;
  // The default line: horizontal through the middle, 10 % to 90 % of the width.
  EXPECT_DOUBLE_EQ(view()->m_CalibPoints[0], 192.0);
  EXPECT_DOUBLE_EQ(view()->m_CalibPoints[2], 1728.0);
  // The second end dragged to 500 video pixels from the first.
  const int y = static_cast<int>(view()->m_CalibPoints[1]);
  Drag(At(1728, y), At(692, y));
  EXPECT_DOUBLE_EQ(view()->m_CalibPoints[2], 692.0);
  WCHAR text[64];
  GetDlgItemTextW(d, IDC_CALIB_PIXELS, text, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"500.000");
  // Micrometres, 100; OK stays disabled until a name is typed.
  ASSERT_NO_FATAL_FAILURE(ChooseMicrometres(d));
  SetDlgItemTextW(d, IDC_CALIB_LENGTH, L"0");
  GetDlgItemTextW(d, IDC_CALIB_RESULT, text, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"The resolution is too big.");
  SetDlgItemTextW(d, IDC_CALIB_LENGTH, L"100");
  EXPECT_DOUBLE_EQ(dlg->Result(), 5e6);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
  SetDlgItemTextW(d, IDC_CALIB_NAME, L"37");
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_CALIB_NAME, CBN_EDITCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_CALIB_NAME)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
  EXPECT_NE(dlg->FormatLineLabel().find(u"500.000"), std::u16string::npos);
  SendMessageW(view()->m_hWnd, WM_COMMAND, IDM_VIEW_BESTFIT, 0);
  PumpPosted();
  if (std::getenv("ZV_SCREENSHOT_DIR")) PumpMessages(800);   // a few live frames in the picture
  Capture(view()->m_hWnd);
  zv::test::SaveScreenPicture("calibration-dialog");
  // With the H style the ends are dotted lines across the view: a column of red dots above the
  // first end point.
  g_EndPoint = 1;
  const Picture h_style = Capture(view()->m_hWnd);
  const CPoint first = At(static_cast<int>(view()->m_CalibPoints[0]), static_cast<int>(view()->m_CalibPoints[1]));
  int dots = 0;
  for (int x = first.x - 1; x <= first.x + 1; ++x) {   // the view truncates where At rounds
    int column = 0;
    for (int yy = 0; yy < first.y - 20; ++yy) column += h_style.At(x, yy) == RGB(255, 0, 0);
    dots = std::max(dots, column);
  }
  EXPECT_GT(dots, first.y / 4);
  g_EndPoint = 0;

  // A name of 32 characters and a name the table holds in another case are refused; the dialog stays.
  auto type_name = [&](const WCHAR* name) {
    SetDlgItemTextW(d, IDC_CALIB_NAME, name);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_CALIB_NAME, CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_CALIB_NAME)));
  };
  zv::magn::AppMagnTable().Clear();
  ASSERT_TRUE(zv::magn::AppMagnTable().Add(1e6, u"40X"));
  g_app.prompts.clear();
  type_name(L"abcdefghijklmnopqrstuvwxyz123456");
  SendMessageW(d, WM_COMMAND, IDOK, 0);
  type_name(L"40x");
  SendMessageW(d, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(g_app.prompts.size(), 2u);
  EXPECT_NE(g_app.prompts[0].find(u"1 to 31"), std::u16string::npos);
  EXPECT_NE(g_app.prompts[1].find(u"40X"), std::u16string::npos);
  EXPECT_EQ(view()->m_CalibSheet, dlg);
  EXPECT_EQ(zv::magn::AppMagnTable().Count(), 1);

  zv::magn::AppMagnTable().Clear();
  type_name(L"37");
  SendMessageW(d, WM_COMMAND, IDOK, 0);
  PumpMessagesUntil([&] { return view()->m_CalibSheet == nullptr && !IsWindow(d); });
  EXPECT_EQ(view()->m_CalibSheet, nullptr) << "OK closes the dialog";
  EXPECT_FALSE(IsWindow(d));
  ASSERT_TRUE(MagnHasName(L"37X"));
  EXPECT_DOUBLE_EQ(zv::magn::AppMagnTable().entries[0].pixelsPerMetre, 5e6);
}

TEST_F(LiveOverlays, AtFullSizeTheLivePictureScrollsAndTheArrowKeysMoveTheCalibrationPoints) {
  ASSERT_TRUE(OpenCamera());
  HWND w = view()->m_hWnd;
  SendMessageW(w, WM_COMMAND, ID_VIEW_ACTUALSIZE, 0);
  PumpMessagesUntil([] { return OpenWindowLive().LiveZoomNum == OpenWindowLive().LiveZoomDen; });
  PumpPosted();
  ASSERT_EQ(OpenWindowLive().LiveZoomNum, OpenWindowLive().LiveZoomDen);
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_HSCROLL);
  EXPECT_TRUE(style & WS_VSCROLL);
  RECT client;
  GetClientRect(w, &client);
  // The scroll bar moves the picture: at the far end its right edge meets the window's.
  SendMessageW(w, WM_HSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(view()->VideoRect().right, client.right);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 1920 - client.right);
  SendMessageW(w, WM_VSCROLL, SB_PAGEDOWN, 0);
  const int down = static_cast<int>(view()->m_LiveScroll.y);
  EXPECT_GT(down, 0);
  EXPECT_EQ(view()->VideoRect().top, -down);
  SendMessageW(w, WM_HSCROLL, SB_TOP, 0);
  EXPECT_EQ(view()->VideoRect().left, 0);

  // The calibration line's first point with left Ctrl, the second with right Ctrl.
  SendMessageW(w, WM_COMMAND, ID_TOOL_CALIBRATE, 0);
  PumpMessagesUntil([&] { return view()->m_CalibSheet != nullptr; });
  PumpPosted();
  ASSERT_NE(view()->m_CalibSheet, nullptr);
  const double x1 = view()->m_CalibPoints[0], x2 = view()->m_CalibPoints[2], y2 = view()->m_CalibPoints[3];
  BYTE keys[256];
  GetKeyboardState(keys);
  auto press = [&](int modifier, UINT key) {
    BYTE held[256];
    std::memcpy(held, keys, sizeof held);
    held[modifier] = held[VK_CONTROL] = 0x80;
    SetKeyboardState(held);
    SendMessageW(w, WM_KEYDOWN, key, 1);
    SetKeyboardState(keys);
  };
  press(VK_LCONTROL, VK_RIGHT);
  press(VK_RCONTROL, VK_DOWN);
  EXPECT_DOUBLE_EQ(view()->m_CalibPoints[0], x1 + 1);
  EXPECT_DOUBLE_EQ(view()->m_CalibPoints[2], x2);
  EXPECT_DOUBLE_EQ(view()->m_CalibPoints[3], y2 + 1);
  EXPECT_DOUBLE_EQ(view()->m_CalibSheet->PixelLength(), std::hypot(x2 - x1 - 1, 1.0));
  view()->m_CalibSheet->DestroyWindow();

  // Back to the fit: no scroll bars, the picture inside the window.
  SendMessageW(w, WM_COMMAND, IDM_VIEW_BESTFIT, 0);
  PumpMessagesUntil([&] { return !(GetWindowLongW(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)); });
  PumpPosted();
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
  EXPECT_GE(view()->VideoRect().left, 0);
}

TEST_F(LiveOverlays, AGridLineDraggedInFromTheRulerStaysOnItsVideoPixelAndGoesBackOnTheRuler) {
  ASSERT_TRUE(OpenCamera());
  ZoomQuarter();
  const zv::edit::GridSettings saved = g_RulerGrid;
  g_RulerGrid.mode = 2;
  g_RulerGrid.style = 0;
  g_RulerGrid.color = RGB(255, 0, 255);
  CLiveView* v = view();
  // The frame's rulers report to the live view (they held the view the frame had replaced, and
  // painted the guide marks through it once it was gone).
  CScopeFrame* frame = FrameOf(v);
  ASSERT_EQ(frame->m_HorzRuler.Host(), static_cast<CRulerHost*>(v));
  ASSERT_EQ(frame->m_VertRuler.Host(), static_cast<CRulerHost*>(v));
  CRulerHost* ruler = v;   // what the rulers call
  // The ruler hands over screen positions: a vertical line dropped over video column 800.
  POINT at{At(800, 0).x, 0};
  ClientToScreen(v->m_hWnd, &at);
  ruler->BeginGuideDrag(1, at.x);
  // The magenta pixels of a client column over the video, and how many there could be.
  auto column = [&](int x) {
    const Picture p = Capture(v->m_hWnd);
    const CRect video = v->VideoRect();
    int n = 0;
    for (int y = video.top + 1; y < video.bottom - 1; ++y) n += p.At(x, y) == RGB(255, 0, 255);
    return std::make_pair(n, video.Height() - 2);
  };
  ruler->MoveGuideDrag(1, at.x, at.x);
  EXPECT_EQ(column(At(800, 0).x).first, column(At(800, 0).x).second) << "the line follows the drag";
  ruler->EndGuideDrag(1, at.x, -1);
  ASSERT_EQ(v->m_Guides.size(), 1u);
  EXPECT_EQ(v->m_Guides[0].orientation, 1);
  EXPECT_EQ(v->m_Guides[0].position, 800);
  EXPECT_EQ(ruler->GuideScreenPos(1, 800), at.x);
  // It is drawn over the video, top to bottom, and follows the zoom.
  auto [on, tall] = column(At(800, 0).x);
  EXPECT_EQ(on, tall);
  SendMessageW(v->m_hWnd, WM_COMMAND, IDM_VIEW_BESTFIT, 0);
  PumpPosted();
  const CRect video = v->VideoRect();
  const int x = video.left + ::MulDiv(800, OpenWindowLive().LiveZoomNum, OpenWindowLive().LiveZoomDen);
  EXPECT_EQ(column(x).first, column(x).second);
  // Dragged back onto the ruler (left of the picture) the line is gone.
  POINT off{video.left - 5, 0};
  ClientToScreen(v->m_hWnd, &off);
  ruler->BeginGuideDrag(1, off.x);
  ruler->EndGuideDrag(1, off.x, 0);
  EXPECT_TRUE(v->m_Guides.empty());
  g_RulerGrid = saved;
}

// What a drag-out of the view offered: the bytes in the layer clipboard format, or none.
struct DragOutRecord {
  int drags = 0;
  std::vector<uint8_t> bytes;
};

void RunDragOut(HWND w, WPARAM keys, CPoint at, DragOutRecord* out) {
  auto saved = CScopeView::DragOutRunner();
  CScopeView::DragOutRunner() = [out](COleDataSource* source) {
    ++out->drags;
    out->bytes.clear();
    IDataObject* data = source->GetDataObject();
    FORMATETC etc = {static_cast<CLIPFORMAT>(zv::layers::ShapeClipboardFormat()), nullptr, DVASPECT_CONTENT, -1,
                     TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&etc, &medium))) {
      const auto* p = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
      out->bytes.assign(p, p + GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    data->Release();
  };
  const int beyond = GetSystemMetrics(SM_CXDRAG) + 2;
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(at.x, at.y));
  PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(at.x + beyond, at.y));
  PostMessageW(w, WM_LBUTTONUP, keys, MAKELPARAM(at.x + beyond, at.y));
  PumpPosted();
  CScopeView::DragOutRunner() = saved;
}

TEST_F(LiveOverlays, DraggingOutOfTheLiveWindowOffersAReferenceToItsFrame) {
  ASSERT_NE(zv::layers::RegisterShapeClipboardFormat(), 0u);
  ASSERT_TRUE(OpenCamera());
  HWND w = view()->m_hWnd;
  const CPoint at = At(900, 600);
  // Ctrl: a frame of the stream; the block is the frame's handle in 8 bytes, then 0.
  DragOutRecord ctrl;
  RunDragOut(w, MK_CONTROL, at, &ctrl);
  ASSERT_EQ(ctrl.drags, 1);
  ASSERT_GE(ctrl.bytes.size(), 12u);
  uint64_t handle = 0;
  int32_t still = -1;
  std::memcpy(&handle, ctrl.bytes.data(), 8);
  std::memcpy(&still, ctrl.bytes.data() + 8, 4);
  EXPECT_EQ(handle, reinterpret_cast<uintptr_t>(frame_->m_hWnd));
  EXPECT_EQ(still, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // Shift: a still image, offered only when the library can take one.
  const auto can_still = VidlinkEntry<decltype(&::vidlink_can_grabber_stillimage)>("vidlink_can_grabber_stillimage");
  const bool stills = can_still && can_still(frame_->m_Graph);
  DragOutRecord shift;
  RunDragOut(w, MK_SHIFT, at, &shift);
  EXPECT_EQ(shift.drags, stills ? 1 : 0);
  if (stills && shift.bytes.size() >= 12) {
    std::memcpy(&still, shift.bytes.data() + 8, 4);
    EXPECT_EQ(still, 1);
  }
  // With a still capture pending nothing is armed, and a press without Shift or Ctrl drags nothing.
  frame_->m_StillPending = 1;
  DragOutRecord pending;
  RunDragOut(w, MK_CONTROL, at, &pending);
  frame_->m_StillPending = 0;
  DragOutRecord plain;
  RunDragOut(w, 0, at, &plain);
  EXPECT_EQ(pending.drags, 0);
  EXPECT_EQ(plain.drags, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

// A grey still picture in a maximised window of the host.
CScopeView* StillView(int w, int h) {
  PackedDib* d = dib_create(w, h, 24, false);
  for (int y = 0; y < h; ++y) std::memset(dib_row(d, y), 0x60, static_cast<size_t>(w) * 3);
  CScopeView* v = zv::views::NewImageFromDib(d, nullptr, 0, nullptr, 0, 0);
  if (v != nullptr) v->m_Frame->ShowWindow(SW_MAXIMIZE);
  PumpPosted();
  return v;
}

TEST_F(LiveOverlays, OnAStillPictureTheViewsLineOf500PixelsOver100MicrometresAddsAMagnification) {
  CScopeView* v = StillView(1000, 700);
  ASSERT_NE(v, nullptr);
  SendMessageW(v->m_hWnd, WM_COMMAND, ID_VIEW_ACTUALSIZE, 0);
  SendMessageW(v->m_hWnd, WM_COMMAND, ID_TOOL_CALIBRATE, 0);
  PumpMessagesUntil([&] { return v->m_Calib.m_Dialog != nullptr; });
  PumpPosted();
  EXPECT_TRUE(g_app.prompts.empty()) << "at 100 % nothing is asked";
  CCalibrateDlg* dlg = v->m_Calib.m_Dialog;
  ASSERT_NE(dlg, nullptr);
  HWND d = dlg->m_hWnd;
  ASSERT_TRUE(IsWindowVisible(d));
  // The default line lies across the middle of the visible picture and the dialog has its length.
  ASSERT_TRUE(v->m_Calib.m_Shown);
  EXPECT_EQ(v->m_Calib.m_Points.y1, v->m_Calib.m_Points.y2);
  EXPECT_GT(v->m_Calib.m_Points.x2 - v->m_Calib.m_Points.x1, 100.0);
  EXPECT_DOUBLE_EQ(dlg->PixelLength(), v->m_Calib.m_Points.x2 - v->m_Calib.m_Points.x1);
  // A second "Calibrate" while the dialog is open changes nothing.
  SendMessageW(v->m_hWnd, WM_COMMAND, ID_TOOL_CALIBRATE, 0);
  EXPECT_EQ(v->m_Calib.m_Dialog, dlg);

  // The second end dragged with the mouse to 500 image pixels from the first.
  const int x1 = static_cast<int>(v->m_Calib.m_Points.x1), y = static_cast<int>(v->m_Calib.m_Points.y1);
  const CPoint from = v->ImageToClient(static_cast<float>(v->m_Calib.m_Points.x2), static_cast<float>(y));
  const CPoint to = v->ImageToClient(static_cast<float>(x1 + 500), static_cast<float>(y));
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  PumpPosted();
  WCHAR text[64];
  GetDlgItemTextW(d, IDC_CALIB_PIXELS, text, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"500.000");

  ASSERT_NO_FATAL_FAILURE(ChooseMicrometres(d));
  SetDlgItemTextW(d, IDC_CALIB_LENGTH, L"100");
  SetDlgItemTextW(d, IDC_CALIB_NAME, L"40");
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_CALIB_NAME, CBN_EDITCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_CALIB_NAME)));
  EXPECT_DOUBLE_EQ(dlg->Result(), 5e6);
  // The view shows the dialog's label above the line: red text there.
  const Picture shown = Capture(v->m_hWnd);
  const CPoint mid = v->ImageToClient(static_cast<float>(x1 + 250), static_cast<float>(y));
  int red = 0;
  for (int yy = std::max(0, mid.y - 40); yy < mid.y; ++yy)
    for (int xx = std::max(0, mid.x - 150); xx < std::min(shown.width, mid.x + 150); ++xx)
      red += shown.At(xx, yy) == RGB(255, 0, 0);
  EXPECT_GT(red, 20);

  zv::magn::AppMagnTable().Clear();
  SendMessageW(d, WM_COMMAND, IDOK, 0);
  PumpMessagesUntil([&] { return !IsWindow(d) && v->m_Calib.m_Dialog == nullptr; });
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(v->m_Calib.m_Dialog, nullptr);
  EXPECT_FALSE(v->m_Calib.m_Shown) << "the line goes with the dialog";
  ASSERT_TRUE(MagnHasName(L"40X"));
  EXPECT_DOUBLE_EQ(zv::magn::AppMagnTable().entries[0].pixelsPerMetre, 5e6);
  zv::magn::AppMagnTable().Clear();
}

TEST_F(LiveOverlays, BelowOneToOneAStillPictureAsksFirstAndClosingTheWindowClosesTheDialog) {
  CScopeView* v = StillView(4000, 3000);
  ASSERT_NE(v, nullptr);
  SendMessageW(v->m_hWnd, WM_COMMAND, IDM_VIEW_BESTFIT, 0);
  ASSERT_LT(v->m_Zoom.Current().num, v->m_Zoom.Current().den);
  SendMessageW(v->m_hWnd, WM_COMMAND, ID_TOOL_CALIBRATE, 0);
  PumpMessagesUntil([&] { return v->m_Calib.m_Dialog != nullptr; });
  PumpPosted();
  ASSERT_EQ(g_app.prompts.size(), 1u);
  char percent[32];
  std::snprintf(percent, sizeof percent, " %.1f%%.", 100.0 * v->m_Zoom.Current().num / v->m_Zoom.Current().den);
  std::u16string expected;
  for (const char* p = percent; *p; ++p) expected += static_cast<char16_t>(*p);
  EXPECT_NE(g_app.prompts[0].find(expected), std::u16string::npos) << "the zoom in the question";
  ASSERT_NE(v->m_Calib.m_Dialog, nullptr);
  HWND d = v->m_Calib.m_Dialog->m_hWnd;
  // The line keeps inside the picture.
  EXPECT_GE(v->m_Calib.m_Points.x1, 0.0);
  EXPECT_LE(v->m_Calib.m_Points.x2, 4000.0);
  EXPECT_NEAR(v->m_Calib.m_Points.y1, 1500.0, 30.0);
  v->m_Frame->DestroyWindow();
  PumpMessagesUntil([&] { return !IsWindow(d); });
  EXPECT_FALSE(IsWindow(d));
}

}   // namespace

namespace {

// Pixels of exactly one colour.
int CountColour(const Picture& p, COLORREF c) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += p.At(x, y) == c;
  return n;
}

// Pixels unlike the picture's top-left corner (the ruler's background).
int CountMarks(const Picture& p) {
  int n = 0;
  const COLORREF back = p.At(p.width - 1, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += p.At(x, y) != back;
  return n;
}

TEST_F(LiveOverlays, ACalibratedMagnificationPutsTheScaleBarIntoTheVideoAndTicksOnTheRulers) {
  ASSERT_TRUE(OpenCamera());
  auto set_txt = VidlinkEntry<decltype(&::vidlink_set_markertxt)>("vidlink_set_markertxt");
  ASSERT_NE(set_txt, nullptr);
  vidlink::MarkerTxt txt;
  txt.scale_shown = 1;
  txt.scale_colour = 0x00FFFF;
  ASSERT_TRUE(set_txt(frame_->m_Graph, &txt));
  // Uncalibrated (the pixel unit): no scale bar.
  zv::layers::Units().current = 0;
  PostMessageW(frame_->m_hWnd, zv::WM_SCOPE_MAGNCHANGED, 0, 1);
  PumpPosted();
  const COLORREF yellow = RGB(255, 255, 0);
  const int before = CountColour(Capture(view()->m_hWnd), yellow);
  const Picture plain_ruler = Capture(frame_->m_HorzRuler.m_hWnd);
  EXPECT_GT(CountMarks(plain_ruler), 50) << "the live ruler counts video pixels";
  // The automatic grid over the video, in its colour: lines across the whole video rectangle.
  const COLORREF magenta = RGB(255, 0, 255);
  g_RulerGrid.mode = 1;
  g_RulerGrid.style = 0;
  g_RulerGrid.color = magenta;
  const Picture grid = Capture(view()->m_hWnd);
  g_RulerGrid = {};
  const CRect v = view()->VideoRect();
  int columns = 0;
  for (int x = v.left; x < v.right; ++x)
    if (grid.At(x, v.top + 1) == magenta && grid.At(x, v.bottom - 2) == magenta) ++columns;
  EXPECT_GE(columns, 3) << "vertical grid lines from top to bottom";

  // 5,000,000 pixels per metre in micrometres.
  zv::magn::AppMagnTable().Clear();
  ASSERT_TRUE(zv::magn::AppMagnTable().Add(5e6, u"40X"));
  MagnSetCurrent(0);
  for (int i = 1; i < 12; ++i)
    if (zv::layers::Units().slots[i].factor == 1e6) zv::layers::Units().current = i;
  ASSERT_GT(zv::layers::Units().current, 0);
  PostMessageW(frame_->m_hWnd, zv::WM_SCOPE_MAGNCHANGED, 0, 1);
  PumpMessagesUntil(
      [&] {
        return OpenWindowLive().LivePixelsPerMetre == 5e6 && CountColour(Capture(view()->m_hWnd), yellow) > before + 20;
      },
      20000);
  EXPECT_DOUBLE_EQ(OpenWindowLive().LivePixelsPerMetre, 5e6);
  const int after = CountColour(Capture(view()->m_hWnd), yellow);
  EXPECT_GT(after, before + 20) << "the scale bar is drawn in its colour";
  EXPECT_NE(CountMarks(Capture(frame_->m_HorzRuler.m_hWnd)), CountMarks(plain_ruler))
      << "calibrated ticks stand elsewhere than pixel ticks";
  zv::layers::Units().current = 0;
  MagnSetCurrent(-1);
  zv::magn::AppMagnTable().Clear();
}

}   // namespace

namespace {

TEST_F(LiveOverlays, FullScreenCoversTheMonitorAndClosingTheViewComesBack) {
  ASSERT_TRUE(OpenCamera());
  HWND v = view()->m_hWnd;
  const auto full_screen_is = [&](bool on) {
    PumpMessagesUntil([&] { return OpenWindowLive().FullScreen == on; });
    PumpPosted();
  };
  SendMessageW(v, WM_COMMAND, IDM_VIEW_FULLSCREEN, 0);
  full_screen_is(true);
  EXPECT_TRUE(OpenWindowLive().FullScreen);
  EXPECT_EQ(GetAncestor(v, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(IsWindowVisible(host_->m_hWnd)) << "the main window hides";
  RECT r{};
  GetWindowRect(v, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_FALSE(frame_->CanGrabFrame()) << "no grabs while full screen";
  // Esc, pressed on the keyboard, leaves full screen; the command enters it again.
  INPUT esc[2] = {};
  esc[0].type = esc[1].type = INPUT_KEYBOARD;
  esc[0].ki.wVk = esc[1].ki.wVk = VK_ESCAPE;
  esc[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, esc, sizeof(INPUT));
  PumpMessagesUntil([] { return !OpenWindowLive().FullScreen; });
  PumpPosted();
  EXPECT_FALSE(OpenWindowLive().FullScreen);
  EXPECT_EQ(GetParent(v), frame_->m_hWnd);
  EXPECT_TRUE(IsWindowVisible(host_->m_hWnd));
  SendMessageW(v, WM_COMMAND, IDM_VIEW_FULLSCREEN, 0);
  full_screen_is(true);
  ASSERT_TRUE(OpenWindowLive().FullScreen);
  // Closing the view leaves full screen instead.
  SendMessageW(v, WM_CLOSE, 0, 0);
  full_screen_is(false);
  EXPECT_FALSE(OpenWindowLive().FullScreen);
  EXPECT_EQ(GetParent(v), frame_->m_hWnd);
  EXPECT_TRUE(IsWindowVisible(host_->m_hWnd));
  EXPECT_TRUE(IsWindow(v));
  // A window closed while full screen takes its view with it.
  SendMessageW(v, WM_COMMAND, IDM_VIEW_FULLSCREEN, 0);
  full_screen_is(true);
  SendMessageW(frame_->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !IsWindow(v); });
  PumpPosted();
  frame_ = nullptr;
  EXPECT_FALSE(IsWindow(v));
  EXPECT_FALSE(OpenWindowLive().FullScreen);
  ShowWindow(host_->m_hWnd, SW_SHOW);
}

}   // namespace

namespace {

// A camera whose processing flags the test reads back.
class FlagCamera : public CameraStub, public IZoltcamProcessFlag {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IZoltcamProcessFlag)) {
      *out = static_cast<IZoltcamProcessFlag*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 2; }
  HRESULT STDMETHODCALLTYPE put_ProcessFlag(int f) override {
    flags = f;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessFlag(int* f) override {
    *f = flags;
    return S_OK;
  }
  int flags = -1;
};

TEST_F(LiveOverlays, TheHiddenServiceSettingsReachTheCamera) {
  ASSERT_TRUE(OpenCamera());
  FlagCamera flags;
  real_camera_ = frame_->m_Camera;
  frame_->m_Camera = static_cast<IZoltcam*>(static_cast<CameraStub*>(&flags));
  view()->ApplyProcessFlags(0x25);
  EXPECT_EQ(flags.flags, 0x25);
  frame_->m_Camera = real_camera_;
  real_camera_ = nullptr;
}

}   // namespace
