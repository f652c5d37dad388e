// The trigger section as a user meets it: a simulated camera whose model takes a software trigger,
// opened and started as the live window would and attached to the pane; the user switches to the
// trigger mode, types the exposure and the count and presses Sequence. What the camera is asked for
// (the camera SDK's trigger entry, recorded on its way to the camera), the run's state and the
// captions and messages shown are checked. Each frame the camera delivers is reported to the section
// as the live window reports it.
// clang-format off
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"
#include "tests/win_paths.h"

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/trigger_rules.h"
#include "app/camera/pane/trigger_section.h"
#include "tests/support/snapshot.h"
#include "app/common/sdk/camera_sdk.h"
#include "driver/core/camera/zoltcam_impl.h"
#include "driver/filter/camera_list.h"
#include "driver/filter/module.h"
#include "platform/afx/ext/appex.h"
#include "platform/afx/ext/frameex.h"
#include "shared/camera_interfaces.h"
// clang-format on

namespace {

using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;

constexpr UINT kPaneId = 21;
constexpr UINT WM_TEST_FRAME = WM_APP + 9;

class TestApp : public CWinAppEx {};
TestApp g_app;

// The live window's part: every frame is reported to the trigger section while the trigger mode is on.
class TestFrame : public CFrameWndEx {
 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TEST_FRAME) {
      if (g_TriggerMode != 0) zv::trigger::OnTriggerFrame();
      return 0;
    }
    return CFrameWndEx::WindowProc(msg, wParam, lParam);
  }
};

HWND g_frameWindow = nullptr;
std::atomic<int> g_frames{0};
void CALLBACK OnFrame(const void*, const BITMAPINFOHEADER* header, BOOL, void*) {
  if (!header) return;
  ++g_frames;
  ::PostMessageW(g_frameWindow, WM_TEST_FRAME, 0, 0);
}

// The SDK's trigger entry, recorded and passed on.
decltype(zv::g_CameraSdk.Zoltcam_Trigger) g_realTrigger = nullptr;
std::mutex g_lock;
std::vector<unsigned> g_requests;
HRESULT WINAPI RecordTrigger(IZoltcam* camera, unsigned short count) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_requests.push_back(count);
  }
  return g_realTrigger(camera, count);
}
std::vector<unsigned> Requests() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_requests;
}

// Message boxes of the section: read and confirmed by a timer.
std::vector<std::u16string>* s_boxes = nullptr;
void CALLBACK ConfirmBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = ::FindWindowW(L"#32770", L"ZoltView");
  if (box == nullptr || !::IsWindowVisible(box) || ::GetPropW(box, L"zv_seen")) return;
  ::SetPropW(box, L"zv_seen", reinterpret_cast<HANDLE>(1));
  WCHAR cls[32] = {}, buf[512] = {};
  std::u16string text;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") == 0 && ::GetWindowTextW(child, buf, 512) > 0)
      text = reinterpret_cast<const char16_t*>(buf);
  }
  if (s_boxes) s_boxes->push_back(text);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

std::u16string DlgText(HWND dlg, int id) {
  WCHAR text[256] = {};
  ::GetDlgItemTextW(dlg, id, text, 256);
  return reinterpret_cast<const char16_t*>(text);
}

class TriggerSection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_app.SetRegistryKey(L"ZvTriggerSectionTest");
    zv::filter::InitializeModule();
    std::string message;
    ASSERT_TRUE(zv::BindCameraSdks("zoltcam.dll", "zoltnam.dll", &message)) << message;
    g_realTrigger = zv::g_CameraSdk.Zoltcam_Trigger;
    zv::g_CameraSdk.Zoltcam_Trigger = RecordTrigger;
  }
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZvTriggerSectionTest");
    frame = new TestFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"Camera pane"));
    frame->SetWindowPos(nullptr, 0, 0, 400, 1000, SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    g_frameWindow = frame->m_hWnd;
    host.mainFrame = frame->m_hWnd;
    pane = new CCameraPane(host);
    ASSERT_TRUE(pane->Create(L"Camera", frame, CRect(0, 0, 300, 960), TRUE, kPaneId,
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | CBRS_LEFT));
    pane->SetWindowPos(nullptr, 0, 0, 300, 960, SWP_NOZORDER);
    PumpMessages(30);
    s_boxes = &boxes;
    boxTimer = ::SetTimer(nullptr, 0, 30, ConfirmBox);
  }
  void TearDown() override {
    ::KillTimer(nullptr, boxTimer);
    s_boxes = nullptr;
    if (pane) pane->AttachDevice(nullptr, nullptr, 0, 0);
    if (camera) {
      camera->put_ExpoCallback(nullptr, nullptr);
      camera->Close();
    }
    pane->DestroyWindow();
    delete pane;
    frame->DestroyWindow();
    PumpMessages(30);
    unsetenv("ZV_SIMULATED_CAMERAS");
  }
  // Opens the simulated camera of the model, starts it and attaches it; the section's window.
  HWND Open(const char* model) {
    setenv("ZV_SIMULATED_CAMERAS", model, 1);
    camera = zv::filter::OpenFirstCamera(0);
    if (!camera) return nullptr;
    if (camera->StartCapture(OnFrame, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0) != S_OK)
      return nullptr;
    PumpMessagesUntil([] { return g_frames > 2; });
    pane->AttachDevice(nullptr, static_cast<IZoltcam*>(camera), 1, 0);
    PumpMessages(50);
    for (int g = 1; g < pane->GetGroupCount(); ++g)
      if (CCameraBaseDlg* s = pane->GroupSection(g))
        if (s->TemplateId() == IDD_CAMERA_TRIGGER) {
          section = static_cast<CCameraTriggerDlg*>(s);
          if (pane->IsGroupCollapsed(g)) {
            const CPoint p = pane->GetTaskGroup(g)->m_rect.CenterPoint();
            ::PostMessageW(pane->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
            ::PostMessageW(pane->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
            PumpMessages(40);
          }
          return s->m_hWnd;
        }
    return nullptr;
  }
  void Click(HWND dlg, int id) {
    ::PostMessageW(::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    PumpMessages(60);
  }
  void Type(HWND dlg, int id, const wchar_t* text) {
    HWND edit = ::GetDlgItem(dlg, id);
    ::PostMessageW(edit, EM_SETSEL, 0, -1);
    ::PostMessageW(edit, WM_CLEAR, 0, 0);
    for (const wchar_t* p = text; *p; ++p) ::PostMessageW(edit, WM_CHAR, *p, 1);
    PumpMessages(60);
  }
  // The trigger mode with a short exposure of 20 ms. Each change of a field is applied at once, so
  // the totals on the way may be refused (and confirmed by the box timer).
  void EnterTriggerMode(HWND s) {
    if (g_TriggerMode == 0) Click(s, CCameraTriggerDlg::kTriggerMode);
    ASSERT_EQ(g_TriggerMode, 1) << "the software trigger";
    Type(s, CCameraTriggerDlg::kMilliseconds, L"20");
    for (int id : {CCameraTriggerDlg::kHours, CCameraTriggerDlg::kMinutes, CCameraTriggerDlg::kSeconds,
                   CCameraTriggerDlg::kMicroseconds})
      Type(s, id, L"");
    // Every refusal on the way confirmed, the fields at 20 ms.
    PumpMessagesUntil([&] {
      HWND box = ::FindWindowW(L"#32770", L"ZoltView");
      return (box == nullptr || !::IsWindowVisible(box)) && section->ReadTriggerExposure(true) == 20000u;
    });
    boxes.clear();
  }
  std::vector<unsigned> RunSequence(HWND s, const wchar_t* count) {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_requests.clear();
    }
    Type(s, CCameraTriggerDlg::kCount, count);
    // The click is sent, not posted: three 20 ms frames can end the run within one pump.
    ::SendMessageW(::GetDlgItem(s, CCameraTriggerDlg::kSequence), BM_CLICK, 0, 0);
    EXPECT_EQ(g_TriggerState, 4) << "the sequence runs";
    EXPECT_TRUE(PumpMessagesUntil([] { return g_TriggerState == 0; }, 30000)) << "the sequence ends by itself";
    PumpMessages(300);   // no request comes after the end
    return Requests();
  }

  zv::pane::PaneHost host;   // what the main frame would hand the pane
  TestFrame* frame = nullptr;
  CCameraPane* pane = nullptr;
  ZoltcamImplBase* camera = nullptr;
  CCameraTriggerDlg* section = nullptr;
  std::vector<std::u16string> boxes;
  UINT_PTR boxTimer = 0;
};

TEST_F(TriggerSection, ASequenceOfThreeOnASingleFrameModelAsksForEachFrame) {
  HWND s = Open("Ketlar27195KMBV3");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pane->DeviceKind(), 8);
  EXPECT_EQ(g_TriggerMode, 0) << "attach starts in video mode";
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(s, CCameraTriggerDlg::kSequence)));
  EnterTriggerMode(s);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(s, CCameraTriggerDlg::kSequence)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(s, CCameraTriggerDlg::kSource))) << "software trigger only";

  // h 0, m empty, s 1, ms 500, us 250.
  Type(s, CCameraTriggerDlg::kHours, L"0");
  Type(s, CCameraTriggerDlg::kMinutes, L"");
  Type(s, CCameraTriggerDlg::kSeconds, L"1");
  Type(s, CCameraTriggerDlg::kMilliseconds, L"500");
  Type(s, CCameraTriggerDlg::kMicroseconds, L"250");
  PumpMessages(200);
  EXPECT_EQ(section->ReadTriggerExposure(true), 1500250u);
  unsigned applied = 0;
  camera->get_ExpoTime(&applied);
  EXPECT_EQ(applied, 1500250u) << "a typed time is applied at once";
  SaveWindowPicture(frame->m_hWnd, "camera-pane-trigger");

  EnterTriggerMode(s);
  EXPECT_EQ(RunSequence(s, L"3"), (std::vector<unsigned>{1, 1, 1}));
  EXPECT_EQ(DlgText(s, CCameraTriggerDlg::kSequence), u"Sequence") << "the caption is back";
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(s, CCameraTriggerDlg::kSingle)));
}

TEST_F(TriggerSection, ASequenceOnOtherModelsAsksOnceForTheCount) {
  HWND s = Open("Tarvek48362KPA");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pane->DeviceKind(), 8);
  EnterTriggerMode(s);
  EXPECT_EQ(RunSequence(s, L"3"), std::vector<unsigned>{3});
}

TEST_F(TriggerSection, CountsOutsideOneTo65534AndBadTimesAreRefusedAndNothingStarts) {
  HWND s = Open("Tarvek48362KPA");
  ASSERT_NE(s, nullptr);
  EnterTriggerMode(s);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_requests.clear();
  }
  for (const wchar_t* count : {L"0", L"65535"}) {
    Type(s, CCameraTriggerDlg::kCount, count);
    Click(s, CCameraTriggerDlg::kSequence);
    PumpMessagesUntil([&] { return !boxes.empty(); }, 3000);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"Please enter an integer between 1 and 65534.");
    boxes.clear();
  }
  // The fields take digits only as typed; a pasted letter is refused when the field changes.
  Type(s, CCameraTriggerDlg::kCount, L"2");
  ::SetDlgItemTextW(s, CCameraTriggerDlg::kMilliseconds, L"5x");
  PumpMessagesUntil([&] { return !boxes.empty(); }, 3000);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], zv::pane::PaneText("ids_zoltview_camerapane_timeinvalid"));
  boxes.clear();
  Click(s, CCameraTriggerDlg::kSequence);
  PumpMessagesUntil([&] { return !boxes.empty(); }, 3000);
  ASSERT_EQ(boxes.size(), 1u) << "the run does not start with the bad time";
  EXPECT_EQ(g_TriggerState, 0);
  EXPECT_TRUE(Requests().empty()) << "nothing was started";
}

}   // namespace
