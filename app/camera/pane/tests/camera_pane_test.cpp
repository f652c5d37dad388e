// The camera pane as a user meets it: a simulated camera of the reference model opened and started as
// the live window would, attached to the pane; the sections driven with posted input and messages a
// user's action produces; what reaches the camera and what the sections show is checked. A simulated
// network camera (zoltnam.dll) and BRENORCAM seen as a plain DirectShow device cover the other kinds.
// clang-format off
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"
#include "tests/support/wrapped_texts.h"
#include "tests/win_paths.h"

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/exposure_time.h"
#include "app/common/controls/histogram_rules.h"
#include "tests/support/snapshot.h"
#include "app/common/sdk/camera_sdk.h"
#include "driver/core/camera/tests/fake_transport.h"
#include "driver/core/camera/zoltcam_impl.h"
#include "driver/filter/camera_list.h"
#include "driver/filter/module.h"
#include "platform/afx/ext/appex.h"
#include "platform/afx/ext/frameex.h"
#include "platform/vidlink/vidlink.h"
#include "shared/camera_interfaces.h"
#include <dshow.h>
// clang-format on

namespace {

using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;

// Control id handed to the pane's Create. The tests reach the pane through its pointer, so nothing
// here looks it up by this number.
constexpr UINT kPaneId = 21;
// Private message that carries a network camera's parameter event to the frame: OnNetPara posts it
// with the parameter number in wParam and the value in lParam, and TestFrame::WindowProc unpacks
// it in the same order.
constexpr UINT WM_TEST_NETPARAM = WM_APP + 7;

// The one MFC application object. The pane's settings go through its registry profile, so tests
// prepare or read stored values with WriteProfileInt and GetProfileInt on it.
class TestApp : public CWinAppEx {};
TestApp g_app;

// Plays the main frame: host.mainFrame is its window, so what the pane reports upwards arrives
// here. The three vectors only grow until a test clears them, so clear one just before the action
// whose messages are to be counted.
class TestFrame : public CFrameWndEx {
 public:
  // Set by CreatePane and reset by DestroyPane. A network event still queued when the pane is gone
  // then finds null and falls through to the base class instead of reaching a deleted object.
  CCameraPane* pane = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> flags;         // WM_SCOPE_CAMERAFLAGS received
  std::vector<std::pair<WPARAM, LPARAM>> resolutions;   // WM_SCOPE_RESOLUTION received
  std::vector<UINT> commands;                           // WM_COMMAND posted without a control

 protected:
  // The recorded messages are still passed on to the base class, so the frame behaves as usual;
  // only the test's own network message ends here.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TEST_NETPARAM && pane) {   // the live view's part: the event handed to the pane
      pane->OnNetParamChanged(static_cast<UINT>(wParam), static_cast<int>(lParam));
      return 0;
    }
    if (msg == zv::pane::WM_SCOPE_CAMERAFLAGS) flags.emplace_back(wParam, lParam);
    if (msg == zv::pane::WM_SCOPE_RESOLUTION) resolutions.emplace_back(wParam, lParam);
    // A zero lParam tells a command from a control notification. The range covers the two commands
    // of the format section: in the DirectShow test its Format button yields 30802 and its
    // Properties button 30801.
    if (msg == WM_COMMAND && lParam == 0 && LOWORD(wParam) >= 30801 && LOWORD(wParam) <= 30802)
      commands.push_back(LOWORD(wParam));
    return CFrameWndEx::WindowProc(msg, wParam, lParam);
  }
};

// The live window's data callback: the mean grey of the frames delivered.
std::atomic<double> g_mean{0};
// Goes up as the last step of OnFrame, so a waiter that sees a higher count also finds g_mean and
// g_lastFrame updated for that frame. Tests compare it with an earlier reading or set it to 0
// before they wait.
std::atomic<int> g_frames{0};
// Guards g_lastFrame, which OnFrame replaces while a test may be copying it; the two atomics need
// no lock.
std::mutex g_frameLock;
std::vector<uint8_t> g_lastFrame;   // the newest frame's bytes
void CALLBACK OnFrame(const void* image, const BITMAPINFOHEADER* header, BOOL, void*) {
  // A call without a picture is not counted as a frame. The size check also keeps the division for
  // the mean away from zero.
  if (!image || !header || header->biSizeImage == 0) return;
  const auto* p = static_cast<const uint8_t*>(image);
  uint64_t sum = 0;
  // The mean is taken over every byte of the image, the padding at row ends included, and mixes
  // the three colours. It serves to compare brighter with darker, not as an exact grey level.
  for (DWORD i = 0; i < header->biSizeImage; ++i) sum += p[i];
  g_mean = static_cast<double>(sum) / header->biSizeImage;
  {
    // The lock is held for the copy alone, in its own block, so the summing above never keeps a
    // test waiting.
    std::lock_guard<std::mutex> hold(g_frameLock);
    g_lastFrame.assign(p, p + header->biSizeImage);
  }
  ++g_frames;
}

// A frame delivered after the calls so far have reached the camera: the frames already on their way
// (the grab side's nodes and the pipeline's) are let through first.
std::vector<uint8_t> FreshFrame() {
  // More than six frames past the count seen now: with 10 frames seen, the wait ends at the 17th.
  // The wait's result is not looked at, so after 30 seconds without enough frames the newest one
  // stored is returned all the same.
  const int seen = g_frames;
  PumpMessagesUntil([&] { return g_frames > seen + 6; }, 30000);
  std::lock_guard<std::mutex> hold(g_frameLock);
  return g_lastFrame;
}

// The callback's context pointer is unused and passed as null, so the target window is kept here.
// SetUp points it at the new frame of each test.
HWND g_netTarget = nullptr;
// Posts the event instead of calling the pane, so the pane handles it from the frame's message
// loop whatever thread the camera calls on. A test must therefore pump messages before it looks
// for the effect.
void CALLBACK OnNetPara(void*, int id, int value) {
  ::PostMessageW(g_netTarget, WM_TEST_NETPARAM, static_cast<WPARAM>(id), value);
}

// Returns the text of a dialog's control, cut to 255 characters by the buffer. The buffer starts
// zeroed, so a control that does not exist reads as an empty string. The cast works because WCHAR
// and char16_t are both 16 bits wide here.
std::u16string DlgText(HWND dlg, int id) {
  WCHAR text[256] = {};
  ::GetDlgItemTextW(dlg, id, text, 256);
  return reinterpret_cast<const char16_t*>(text);
}
// Widens byte by byte, which is right for ASCII such as the digits of std::to_string; a multi-byte
// UTF-8 character would come out as several wrong ones.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// GoogleTest makes a new fixture object for each test, so each starts with its own frame, pane and
// null device pointers. The registry, the environment, the globals above and the bound SDKs are
// shared between tests, which is why SetUp resets the stored state.
class CameraPaneTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. SetRegistryKey puts the profile under
  // Software\ZvCameraPaneTest, the very tree SetUp deletes, so the two names must stay the same.
  static void SetUpTestSuite() {
    g_app.SetRegistryKey(L"ZvCameraPaneTest");
    zv::filter::InitializeModule();
    std::string message;
    ASSERT_TRUE(zv::BindCameraSdks("zoltcam.dll", "zoltnam.dll", &message)) << message;
  }
  void SetUp() override {
    // OpenOwnCamera may have set this variable for an earlier test, and it would otherwise choose
    // the camera here too. The deletion of the registry tree below does the same for stored
    // settings such as the device type, the group states and the dark field quantity, which a new
    // pane reads.
    unsetenv("ZV_SIMULATED_CAMERAS");   // one simulated camera of the reference model
    ::SetEnvironmentVariableA("ZV_SIMULATED_NETCAMERAS", "0x50,0x10");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZvCameraPaneTest");
    // Never deleted by the fixture: an MFC frame window deletes itself once its window is
    // destroyed, which TearDown brings about with DestroyWindow. The pointer must not be used
    // after that.
    frame = new TestFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"Camera pane"));
    frame->SetWindowPos(nullptr, 0, 0, 700, 1000, SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    // The host is filled in before CreatePane, because the pane gets it in its constructor and may
    // need the main frame from then on.
    host.mainFrame = frame->m_hWnd;
    g_netTarget = frame->m_hWnd;
    CreatePane();
  }
  // The order matters: the pane lets go of the device first, then the device is closed, and the
  // windows go last. Closing the camera while the pane still holds it would leave the sections
  // with a dead pointer.
  void TearDown() override {
    if (pane) pane->AttachDevice(nullptr, nullptr, 0, 0);
    if (camera) {
      // The exposure callback is taken off before Close, so no event can be sent towards a section
      // while the camera shuts down.
      camera->put_ExpoCallback(nullptr, nullptr);
      camera->Close();
      camera = nullptr;
    }
    // Stops the network camera a test left in net. A handle kept in a local variable is not seen
    // here and has to be stopped by the test that opened it.
    if (net) zv::g_CameraSdk.Zoltnam_Stop(net);
    DestroyPane();
    frame->DestroyWindow();
    // Lets messages still queued by the windows and callbacks run out before the next test builds
    // its own frame.
    PumpMessages(30);
  }
  // Also called by tests after DestroyPane. The pane takes its stored kind, group states, dark
  // field quantity, language and translated captions while it is created, so a change to one of
  // these shows only in a pane made afterwards.
  void CreatePane() {
    pane = new CCameraPane(host);
    // Linked before Create, so the frame already knows the pane should a network event arrive
    // while the windows are being built.
    frame->pane = pane;
    ASSERT_TRUE(pane->Create(L"Camera", frame, CRect(0, 0, 300, 960), TRUE, kPaneId,
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | CBRS_LEFT));
    pane->SetWindowPos(nullptr, 0, 0, 300, 960, SWP_NOZORDER);
    PumpMessages(30);
  }
  // Harmless when there is no pane, so TearDown can call it after a test that already destroyed
  // its own. The object is deleted by hand after its window is gone, unlike the frame. A device
  // still attached should be detached first, as the tests do.
  void DestroyPane() {
    if (!pane) return;
    pane->DestroyWindow();
    delete pane;
    pane = nullptr;
    frame->pane = nullptr;
  }
  // Opens the camera, starts it, waits for the frame count to pass two and only then attaches it,
  // the order of the live window. The prefix picks a variant: '@' balances white by gains, '!'
  // keeps settings in the registry. A failed ASSERT here ends this helper only; the calling test
  // runs on.
  void OpenOwnCamera(char16_t prefix = 0, const char* model = nullptr) {
    // The variable outlives this call. A later call without a model in the same test opens the
    // model set last, and the next SetUp removes it.
    if (model) setenv("ZV_SIMULATED_CAMERAS", model, 1);
    camera = zv::filter::OpenFirstCamera(prefix);   // 0: no stored settings, temperature and tint
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->StartCapture(OnFrame, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_frames > 2; }));
    // The third argument tells what is attached: 1 an own camera and 2 a network camera, both in
    // the second argument, 3 a capture graph in the first, and 0 with two nulls detaches. The cast
    // selects the IZoltcam interface before the pointer is handed over, since the same parameter
    // also takes a network handle.
    pane->AttachDevice(nullptr, static_cast<IZoltcam*>(camera), 1, 0);
    PumpMessages(50);
  }
  // The group captions in display order, so the index in the result equals the group number used
  // by the other helpers.
  std::vector<std::u16string> Captions() const {
    std::vector<std::u16string> out;
    for (int g = 0; g < pane->GetGroupCount(); ++g)
      out.push_back(reinterpret_cast<const char16_t*>(pane->GetTaskGroup(g)->m_strName.GetString()));
    return out;
  }
  // Finds the group by the address of the section it shows. The search starts at 1 because group 0
  // is the camera list. A result of -1 means the section belongs to no group for the attached kind
  // of device, which several tests check for.
  int GroupOf(const CCameraBaseDlg& section) const {
    for (int g = 1; g < pane->GetGroupCount(); ++g)
      if (pane->GroupSection(g) == &section) return g;
    return -1;
  }
  // A click on a caption toggles the group, so it is sent only when the group is collapsed; a
  // second Expand of the same section therefore changes nothing. The last check catches a click
  // that did not take effect.
  void Expand(const CCameraBaseDlg& section) {
    const int g = GroupOf(section);
    ASSERT_GE(g, 0);
    if (pane->IsGroupCollapsed(g)) ClickCaption(g);
    ASSERT_FALSE(pane->IsGroupCollapsed(g));
  }
  // Presses and releases the left button in the middle of the caption. It toggles: Expand uses it
  // to open a group, and the test of the group states uses it to close one.
  void ClickCaption(int g) {
    const CPoint p = pane->GetTaskGroup(g)->m_rect.CenterPoint();
    ::PostMessageW(pane->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    ::PostMessageW(pane->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    PumpMessages(40);
  }
  // The click is posted and handled while messages are pumped, as real input would be. For a
  // button that opens a modal dialog the tests post BM_CLICK themselves and wait for a condition
  // instead of these 40 milliseconds.
  void Click(HWND dlg, int id) {
    ::PostMessageW(::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    PumpMessages(40);
  }
  void Shot(const char* name) { SaveWindowPicture(frame->m_hWnd, name); }
  // The user picks item index of a section's combo box.
  void Choose(HWND dlg, int combo, int index) {
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would produce
    // is posted by hand afterwards. The selection must be set first, as the handler reads it.
    HWND box = ::GetDlgItem(dlg, combo);
    ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    PumpMessages(40);
  }
  // Reads the items in list order. CB_GETLBTEXT is not told the size of the buffer, so an item
  // must stay below 128 characters including its end. An empty list or a missing combo box gives
  // an empty vector.
  std::vector<std::u16string> ComboItems(HWND dlg, int combo) {
    std::vector<std::u16string> items;
    const int n = static_cast<int>(::SendDlgItemMessageW(dlg, combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[128] = {};
      ::SendDlgItemMessageW(dlg, combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      items.push_back(reinterpret_cast<const char16_t*>(text));
    }
    return items;
  }

  // Tests change the unit, the language and the menu hook in this object while a pane exists and
  // expect that pane to follow, so the pane works on this object and not on a copy. It must
  // outlive the pane.
  zv::pane::PaneHost host;   // what the main frame would hand the pane
  TestFrame* frame = nullptr;
  CCameraPane* pane = nullptr;
  // Set only by OpenOwnCamera and closed by TearDown. A test that closes the camera itself must
  // set this back to null, or it would be closed twice.
  ZoltcamImplBase* camera = nullptr;
  void* net = nullptr;
};

TEST_F(CameraPaneTest, ReferenceModelShowsItsGroupsInTheTableOrder) {
  OpenOwnCamera();
  EXPECT_EQ(pane->DeviceKind(), 0);
  // The position in this list is the group number: "Exposure & Gain" is entry 2 and "White
  // Balance" entry 3, the numbers used for GroupSection below.
  const std::vector<std::u16string> expected = {u"Camera List",
                                                u"Resolution",
                                                u"Exposure & Gain",
                                                u"White Balance",
                                                u"Color Adjustment",
                                                u"Power Frequency (Anti-flicker)",
                                                u"Frame Rate",
                                                u"Color/Gray",
                                                u"Flip",
                                                u"Sampling",
                                                u"Bit Depth",
                                                u"ROI",
                                                u"Histogram",
                                                u"Dark Field Correction",
                                                u"Cooling",
                                                u"Miscellaneous",
                                                u"Parameter Group"};
  EXPECT_EQ(Captions(), expected);
  EXPECT_EQ(pane->GroupSection(2), &pane->m_uExposure);
  EXPECT_EQ(pane->GroupSection(3), &pane->m_uwb);
  // Starts at 2 because the camera list and the resolution group are not expected to be collapsed
  // when the pane opens.
  for (int g = 2; g < pane->GetGroupCount(); ++g) EXPECT_TRUE(pane->IsGroupCollapsed(g)) << g;
  // with no device list the first group says so, without a command
  ASSERT_EQ(pane->GetTaskCount(0), 3);
  EXPECT_EQ(pane->GetTask(0, 1)->m_uiCommandID, 0u);
  Expand(pane->m_uExposure);
  Expand(pane->m_uwb);
  Shot("camera-pane-reference-model");
}

// Every text of the pane goes through the translation table and fits: under a table whose every text
// is wrapped in "[[" and "]]", the caption and items of each group, and each label, button and box of
// the section each group shows once expanded, are wrapped and drawn whole, for an own camera and a
// network camera. A failure names the group, the control's number and its text.
TEST_F(CameraPaneTest, AWrappedTableLeavesNoEnglishOnThePaneAndCutsNothing) {
  HMODULE i18n = LoadBuiltModule(u"i18n.dll");
  // The wrapped table works only when the translation module is the very one the pane uses, so the
  // test loads the module and points it at the test's folder through its own i18n_init.
  ASSERT_NE(i18n, nullptr);
  const auto init = reinterpret_cast<BOOL(WINAPI*)(const char*, const char*)>(::GetProcAddress(i18n, "i18n_init"));
  ASSERT_NE(init, nullptr);
  zv::test::WrappedTable table;
  ASSERT_FALSE(table.DosFolder().empty());
  ASSERT_TRUE(init(table.DosFolder().c_str(), "en"));
  DestroyPane();
  CreatePane();   // the group captions and items come from the table the pane starts with
  // Problems are collected rather than reported at once, so one run lists every bad text, and the
  // English texts are restored before the first failure is raised.
  std::vector<std::string> problems;
  // Walks every group of the pane for the attached device: caption, items, then the expanded
  // section. The camera's name starts each message, so the same control failing on both cameras is
  // reported twice.
  auto read = [&](const char* camera) {
    for (int g = 0; g < pane->GetGroupCount(); ++g) {
      const std::u16string caption = reinterpret_cast<const char16_t*>(pane->GetTaskGroup(g)->m_strName.GetString());
      const std::string where = std::string(camera) + " > " + zv::test::NarrowText(caption);
      if (!zv::test::WrappedTable::Wrapped(caption)) problems.push_back(where + " (caption)");
      for (int t = 0; t < pane->GetTaskCount(g); ++t) {
        const std::u16string item = reinterpret_cast<const char16_t*>(pane->GetTask(g, t)->m_strName.GetString());
        // A task without a name has no text to translate and is passed over, so an empty item is
        // no failure.
        if (!item.empty() && !zv::test::WrappedTable::Wrapped(item))
          problems.push_back(where + ": item " + std::to_string(t) + "=" + zv::test::NarrowText(item));
      }
      CCameraBaseDlg* section = pane->GroupSection(g);
      // Groups without a section window, such as the camera list, have only a caption and items to
      // check.
      if (section == nullptr || section->m_hWnd == nullptr) continue;
      // The controls have to be on screen to be measured, so a collapsed group is opened. Groups
      // are left open, which also puts them into the picture taken at the end.
      if (pane->IsGroupCollapsed(g)) ClickCaption(g);
      for (const std::string& p : zv::test::UnwrappedOrClippedTexts(section->m_hWnd, ""))
        problems.push_back(where + ": " + p);
    }
  };
  OpenOwnCamera();
  read("own camera");
  // The own camera is only detached here; it keeps running until TearDown closes it. The network
  // handle goes into net for the same reason.
  pane->AttachDevice(nullptr, nullptr, 0, 0);
  net = zv::g_CameraSdk.Zoltnam_Open(L"netcam:0");
  ASSERT_NE(net, nullptr);
  pane->AttachDevice(nullptr, net, 2, 0);
  PumpMessages(50);
  read("network camera");
  Shot("camera-pane-wrapped-texts");
  pane->AttachDevice(nullptr, nullptr, 0, 0);
  // The pane goes before the library is freed and a new one comes after, so no pane spans the
  // change of table.
  DestroyPane();
  ::FreeLibrary(i18n);   // the pane's English texts again for the other tests
  CreatePane();
  std::sort(problems.begin(), problems.end());
  // unique removes only neighbouring equals, hence the sort before it.
  problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST_F(CameraPaneTest, ExposureSliderReachesTheCameraAndTheTextFollows) {
  OpenOwnCamera();
  Expand(pane->m_uExposure);
  HWND dlg = pane->m_uExposure.m_hWnd;
  unsigned mn = 0, mx = 0, def = 0;
  ASSERT_EQ(camera->get_ExpTimeRange(&mn, &mx, &def), S_OK);
  // Preset to 1, so a camera that cannot answer counts as automatic and the box is clicked. The
  // click toggles, which is why the state is read first.
  int on = 1;
  camera->get_AutoExpoEnable(&on);
  if (on) Click(dlg, IDC_AUTO_EXPOSURE);   // manual exposure, as a user would switch it
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_EXPOSURE_SLIDER)));
  HWND slider = ::GetDlgItem(dlg, IDC_EXPOSURE_SLIDER);
  // The slider does not run over plain microseconds: its ends come from the pane's own mapping of
  // the camera's range, so the test compares with the same functions.
  EXPECT_EQ(::SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), static_cast<LRESULT>(zv::pane::ExposureSliderMin(mn, mx)));
  EXPECT_EQ(::SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), static_cast<LRESULT>(zv::pane::ExposureSliderMax(mx)));

  ::SetFocus(slider);
  ::PostMessageW(slider, WM_KEYDOWN, VK_HOME, 0);   // shortest exposure
  ::PostMessageW(slider, WM_KEYUP, VK_HOME, 0);
  unsigned t = 0;
  // The result of the wait is dropped on purpose: the value is read again below, so a timeout
  // shows up as a wrong number and not just as "false". The other waits of this kind work the same
  // way.
  PumpMessagesUntil([&] { return camera->get_ExpoTime(&t) == S_OK && t == mn; }, 5000);
  ASSERT_EQ(camera->get_ExpoTime(&t), S_OK);
  EXPECT_EQ(t, mn);
  // Counting starts again after the camera took the shortest time, so the mean kept for comparison
  // comes from a frame delivered after the change.
  g_frames = 0;
  ASSERT_TRUE(PumpMessagesUntil([] { return g_frames > 3; }));
  const double darkMean = g_mean;

  ::PostMessageW(slider, WM_KEYDOWN, VK_END, 0);   // longest exposure
  ::PostMessageW(slider, WM_KEYUP, VK_END, 0);
  unsigned real = 0;
  PumpMessagesUntil(
      [&] {
        // Three things must hold together: the camera has the longest time, it reports the time
        // really used, and the button shows that real time, which may differ from the one asked
        // for.
        return camera->get_ExpoTime(&t) == S_OK && t == mx && camera->get_RealExpoTime(&real) == S_OK &&
               DlgText(dlg, IDC_EXPOSURE_BUTTON) == U16(zv::pane::FormatExposureTime(real));
      },
      5000);
  ASSERT_EQ(camera->get_ExpoTime(&t), S_OK);
  EXPECT_EQ(t, mx);
  ASSERT_EQ(camera->get_RealExpoTime(&real), S_OK);
  EXPECT_EQ(DlgText(dlg, IDC_EXPOSURE_BUTTON), U16(zv::pane::FormatExposureTime(real)));
  RECT button, section;   // the button sized for the longest text stays inside the section
  ::GetWindowRect(::GetDlgItem(dlg, IDC_EXPOSURE_BUTTON), &button);
  ::GetWindowRect(dlg, &section);
  EXPECT_LE(button.right, section.right);
  // The button may grow to the left, but not past the first third of the section, where it would
  // run into the text beside it. With a section from 10 to 280 its left edge has to be at 100 or
  // more.
  EXPECT_GE(button.left, section.left + (section.right - section.left) / 3);
  // Frames exposed before the change may still come first: the live frames brighten within the wait.
  g_frames = 0;
  ASSERT_TRUE(PumpMessagesUntil([&] { return g_frames > 3 && g_mean.load() > darkMean; }, 20000));
  EXPECT_GT(g_mean.load(), darkMean) << "the live frames brighten";
  Shot("camera-pane-exposure");
}

// The user at the exposure-time dialog: a time with a unit is refused with a message, then a time
// with four decimals is taken to the microsecond.
struct DialogUser {
  // Step of the script: 0 types the refused text, 1 waits for the message and closes it, 2 types
  // the accepted time, 3 waits for the dialog to go. The number is printed when the test times
  // out, which tells where it stuck.
  int stage = 0;
  bool refused = false, done = false;
};
// A timer procedure gets no pointer from its caller, so the script's state has to be global. The
// test resets it before it starts the timer.
DialogUser g_user;

// Carries the wanted title into MatchDialog and the window found back out, through the one LPARAM
// an enumeration callback has.
struct DialogSearch {
  const WCHAR* title;
  HWND found;
};

// "#32770" is the window class of Windows dialogs, message boxes included. The title must match in
// full, and a hidden window does not count. Returning FALSE stops the enumeration at the first
// match.
BOOL CALLBACK MatchDialog(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<DialogSearch*>(lp);
  WCHAR text[64] = {}, cls[16] = {};
  ::GetWindowTextW(w, text, 64);
  ::GetClassNameW(w, cls, 16);
  if (::IsWindowVisible(w) && ::lstrcmpW(cls, L"#32770") == 0 && ::lstrcmpW(text, s->title) == 0) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// Looks at the top-level windows of the calling thread only, so another program's dialog with the
// same title is not taken. Returns null when no such dialog is visible, which the callers also use
// to see that one has closed.
HWND FindOwnedDialog(const WCHAR* title) {
  DialogSearch search{title, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Runs on a timer because the click that opens a modal dialog does not return until the dialog
// closes; the dialog's own message loop keeps the timer going. Each tick takes at most one step,
// so the dialog has time to react between them.
void CALLBACK ActAtDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = FindOwnedDialog(L"Exposure Time");
  if (g_user.stage == 0 && dialog) {
    ::SetDlgItemTextW(dialog, IDC_TIME_MS, L"5ms");
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    // The stage moves on as soon as the press of OK is posted, so a later tick cannot type the
    // same text again.
    g_user.stage = 1;
  } else if (g_user.stage == 1) {
    if (HWND box = FindOwnedDialog(L"Camera")) {
      g_user.refused = true;
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      // The next text waits until this box is gone, for the dialog beneath it takes no input while
      // the box is open.
      g_user.stage = 2;
    }
  } else if (g_user.stage == 2 && dialog && !FindOwnedDialog(L"Camera")) {
    ::SetDlgItemTextW(dialog, IDC_TIME_MS, L" 12.3456 ");
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    // 12.3456 ms is 12345.6 microseconds. The test expects 12345, so the part below a microsecond
    // is cut, not rounded, and the blanks around the number are accepted.
    g_user.stage = 3;
  } else if (g_user.stage == 3 && !dialog) {
    g_user.done = true;
    ::KillTimer(nullptr, timer);
  }
}

TEST_F(CameraPaneTest, ExposureButtonOpensTheMillisecondsDialog) {
  OpenOwnCamera();
  Expand(pane->m_uExposure);
  HWND dlg = pane->m_uExposure.m_hWnd;
  unsigned mn = 0, mx = 0, def = 0;
  ASSERT_EQ(camera->get_ExpTimeRange(&mn, &mx, &def), S_OK);
  ASSERT_LE(mx, 60000000u);   // the reference model's range: the milliseconds dialog
  // The time typed later has to lie inside the camera's range, or the dialog would refuse it for a
  // reason this test is not about.
  ASSERT_LE(mn, 12345u);
  if (::IsDlgButtonChecked(dlg, IDC_AUTO_EXPOSURE)) Click(dlg, IDC_AUTO_EXPOSURE);
  g_user = {};
  ::SetTimer(nullptr, 0, 100, ActAtDialog);
  ::PostMessageW(::GetDlgItem(dlg, IDC_EXPOSURE_BUTTON), BM_CLICK, 0, 0);
  // The pump also runs the click that opens the modal dialog, so this wait returns only after the
  // dialog has closed or the time is up.
  ASSERT_TRUE(PumpMessagesUntil([] { return g_user.done; }, 15000)) << "stage " << g_user.stage;
  EXPECT_TRUE(g_user.refused);
  unsigned t = 0;
  ASSERT_EQ(camera->get_ExpoTime(&t), S_OK);
  EXPECT_EQ(t, 12345u);
  unsigned real = 0;
  camera->get_RealExpoTime(&real);
  EXPECT_EQ(DlgText(dlg, IDC_EXPOSURE_BUTTON), U16(zv::pane::FormatExposureTime(real)));
}

TEST_F(CameraPaneTest, OnePushWhiteBalanceFillsTheSliders) {
  OpenOwnCamera();
  Expand(pane->m_uwb);
  HWND dlg = pane->m_uwb.m_hWnd;
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_WB_ONEPUSH)));
  // Starts from known values, so that any other pair afterwards must come from the one-push
  // balance.
  Click(dlg, IDC_WB_DEFAULTS);
  EXPECT_EQ(DlgText(dlg, IDC_TEMP_TEXT), u"6503");
  EXPECT_EQ(DlgText(dlg, IDC_TINT_TEXT), u"1000");
  Click(dlg, IDC_WB_ONEPUSH);
  // The balance found moves the temperature or the tint off the defaults (the temperature alone can
  // land on 6503 again: its search steps through it), and the section shows both.
  int temp = 0, tint = 0;
  ASSERT_TRUE(PumpMessagesUntil(
      [&] {
        // Text and camera are compared within one pass of the wait, because the balance may go on
        // changing the values between two separate reads.
        return camera->get_TempTint(&temp, &tint) == S_OK && (temp != 6503 || tint != 1000) &&
               DlgText(dlg, IDC_TEMP_TEXT) == U16(std::to_string(temp)) &&
               DlgText(dlg, IDC_TINT_TEXT) == U16(std::to_string(tint));
      },
      15000))
      << "the camera holds " << temp << "/" << tint;
  camera->get_TempTint(&temp, &tint);
  EXPECT_EQ(DlgText(dlg, IDC_TEMP_TEXT), U16(std::to_string(temp)));
  EXPECT_EQ(::SendDlgItemMessageW(dlg, IDC_TINT_SLIDER, TBM_GETPOS, 0, 0), tint);
}

// The mean red, green and blue of the camera's white-balance region in a bottom-up RGB24 frame.
void RegionMeans(const std::vector<uint8_t>& frame, int width, int height, const RECT& r, double rgb[3]) {
  // Rows of a 24-bit bitmap are padded to a multiple of four bytes. A width of 5 gives 15 bytes of
  // pixels and a stride of (15 + 3) & ~3 = 16.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  double sum[3] = {};
  size_t n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      // The rectangle counts rows from the top, while the frame stores the bottom row first, so
      // row 0 lies at index height - 1. Right and bottom are exclusive, as usual for a RECT.
      const uint8_t* p = frame.data() + stride * static_cast<size_t>(height - 1 - y) + 3 * static_cast<size_t>(x);
      // The bytes of a pixel are stored blue, green, red, so they are swapped into the order red,
      // green, blue for the caller.
      sum[0] += p[2], sum[1] += p[1], sum[2] += p[0];
      ++n;
    }
  // An empty rectangle gives three zeros instead of a division by zero.
  for (int i = 0; i < 3; ++i) rgb[i] = n ? sum[i] / n : 0;
}

TEST_F(CameraPaneTest, ACameraBalancingByGainsShowsTheGainFormAndItsButtonMakesGreyNeutral) {
  OpenOwnCamera(u'@');   // red, green and blue gains: temperature and tint are refused
  int temp = 0, tint = 0;
  // The refusal is what makes the pane choose the other form, so it is checked before the group
  // itself.
  ASSERT_EQ(camera->get_TempTint(&temp, &tint), E_NOTIMPL);
  const int group = GroupOf(pane->m_uwbAscom);
  ASSERT_GE(group, 0) << "the white-balance group does not show the gain form";
  EXPECT_EQ(Captions()[static_cast<size_t>(group)], u"White Balance");
  // The two white-balance forms exclude each other: the group shows the gain form, so the
  // temperature form must be in no group.
  EXPECT_EQ(GroupOf(pane->m_uwb), -1);
  Expand(pane->m_uwbAscom);
  HWND dlg = pane->m_uwbAscom.m_hWnd;
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_WB_ONEPUSH)));
  // the user pulls red up with the keyboard: the camera takes the gain and the picture turns red
  HWND red = ::GetDlgItem(dlg, IDC_RED_SLIDER);
  ::SetFocus(red);
  // Page Down raises a horizontal trackbar by one page, and ten presses carry the red gain well
  // past the 40 the wait below asks for.
  for (int i = 0; i < 10; ++i) {
    ::PostMessageW(red, WM_KEYDOWN, VK_NEXT, 0);
    ::PostMessageW(red, WM_KEYUP, VK_NEXT, 0);
  }
  int gains[3] = {};
  PumpMessagesUntil(
      [&] {
        return camera->get_WhiteBalanceGain(gains) == S_OK && gains[0] > 40 &&
               DlgText(dlg, IDC_RED_TEXT) == U16(std::to_string(gains[0]));
      },
      5000);
  ASSERT_EQ(camera->get_WhiteBalanceGain(gains), S_OK);
  EXPECT_GT(gains[0], 40);
  EXPECT_EQ(DlgText(dlg, IDC_RED_TEXT), U16(std::to_string(gains[0])));
  // the live view's white-balance rectangle, put on an unsaturated part of the scene's neutral left bar;
  // the scene pans by up to 126 columns, so the rectangle keeps that far from the yellow bar beside it
  // (a wider one took in yellow at some pan positions: blue fell 8 to 11 levels under green there)
  int width = 0, height = 0;
  ASSERT_EQ(camera->get_Size(&width, &height), S_OK);
  // A strip 48 columns wide and 192 rows high near the lower left corner. The numbers tie in with
  // the layout of the simulated scene, so a change of the scene needs a new look at them.
  RECT region{8, height - 240, 56, height - 48};
  ASSERT_EQ(camera->put_AWBRect(&region), S_OK);
  double before[3], after[3];
  RegionMeans(FreshFrame(), width, height, region, before);
  // Shows that the raised gain really reached the picture. Without a cast the balance would have
  // nothing to correct and the later checks would pass for no reason.
  EXPECT_GT(before[0] - before[1], 30.0) << "no red cast to balance";
  Click(dlg, IDC_WB_ONEPUSH);
  // The balance is known to have come back once the red text differs from the gain set by hand.
  // That may be an intermediate value, hence the second wait below.
  ASSERT_TRUE(PumpMessagesUntil([&] { return DlgText(dlg, IDC_RED_TEXT) != U16(std::to_string(gains[0])); }, 15000))
      << "the balance did not come back to the sliders";
  // The picture is judged once the gains the sliders show have stayed for a second.
  std::u16string shown[3];
  // The time of the last change seen. The texts in shown start empty, so the first pass counts as
  // a change and starts the second afresh.
  DWORD steady_since = ::GetTickCount();
  PumpMessagesUntil(
      [&] {
        std::u16string now[3] = {DlgText(dlg, IDC_RED_TEXT), DlgText(dlg, IDC_GREEN_TEXT), DlgText(dlg, IDC_BLUE_TEXT)};
        if (now[0] != shown[0] || now[1] != shown[1] || now[2] != shown[2]) {
          for (int i = 0; i < 3; ++i) shown[i] = now[i];
          steady_since = ::GetTickCount();
        }
        // The difference of two unsigned tick counts stays right even when the counter wraps round
        // between them.
        return ::GetTickCount() - steady_since >= 1000;
      },
      15000);
  // Grey stays grey in the frames that follow, wherever the scene has panned to.
  for (int k = 0; k < 3; ++k) {
    // Each round waits for at least seven further frames, so the three samples see the scene at
    // different pan positions.
    RegionMeans(FreshFrame(), width, height, region, after);
    EXPECT_NEAR(after[0], after[1], 6.0) << "frame " << k;
    EXPECT_NEAR(after[2], after[1], 6.0) << "frame " << k;
  }
  Shot("camera-pane-white-balance-gains");
}

TEST_F(CameraPaneTest, FlipHorizontalReachesTheCamera) {
  OpenOwnCamera();
  Expand(pane->m_flip);
  frame->flags.clear();
  // The box toggles, so the first click switches the flip on and the second, further down,
  // switches it off again.
  Click(pane->m_flip.m_hWnd, IDC_FLIP_H);
  int on = 0;
  ASSERT_EQ(camera->get_HFlip(&on), S_OK);
  EXPECT_EQ(on, 1);
  Click(pane->m_flip.m_hWnd, IDC_FLIP_H);
  ASSERT_EQ(camera->get_HFlip(&on), S_OK);
  EXPECT_EQ(on, 0);
}

TEST_F(CameraPaneTest, HistogramLowMarkerDroppedOnTheHighOneLeavesOneLevel) {
  OpenOwnCamera();
  Expand(pane->m_histogram);
  HWND dlg = pane->m_histogram.m_hWnd;
  // the red channel, with a range of 40..200 typed into the edits
  ::SendDlgItemMessageW(dlg, IDC_CHANNEL, CB_SETCURSEL, 2, 0);
  ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_CHANNEL, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dlg, IDC_CHANNEL)));
  // Makes sure the typed levels go to entry 2 of the level arrays, the red channel, and not to all
  // channels.
  ASSERT_EQ(pane->m_histogram.Channel(), 2);
  ::SetDlgItemTextW(dlg, IDC_LEVEL_LEFT, L"40");
  ::SendMessageW(dlg, WM_SECTION_LEFT_LEVEL_RETURN, 0, 0);
  ::SetDlgItemTextW(dlg, IDC_LEVEL_RIGHT, L"200");
  ::SendMessageW(dlg, WM_SECTION_RIGHT_LEVEL_RETURN, 0, 0);
  // One low and one high level for each of four channels. Entry 2 is the one changed here, and
  // entry 0 is read at the end to see that it was left alone.
  uint16_t low[4], high[4];
  ASSERT_EQ(camera->get_LevelRange(low, high), S_OK);
  ASSERT_EQ(low[2], 40);
  ASSERT_EQ(high[2], 200);
  ASSERT_TRUE(PumpMessagesUntil([&] { return true; }));

  HWND graph = pane->m_histogram.Graph().m_hWnd;
  RECT client;
  ::GetClientRect(graph, &client);
  const int w = client.right;
  // The pixel positions come from the same functions the graph uses for its markers, so the press
  // lands on the low marker and the release on the high one whatever the width of the graph.
  const int from = zv::histogram::LowMarkerX(40, 0, w), to = zv::histogram::HighMarkerX(200, 0, w, client.right);
  ::PostMessageW(graph, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, client.bottom / 2));
  // The drag goes in five equal steps, as a real mouse would report it. With a start at 40 and an
  // end at 200 the moves would be at 72, 104, 136, 168 and 200.
  for (int i = 1; i <= 5; ++i)
    ::PostMessageW(graph, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from + (to - from) * i / 5, client.bottom / 2));
  ::PostMessageW(graph, WM_LBUTTONUP, 0, MAKELPARAM(to, client.bottom / 2));
  PumpMessagesUntil(
      [&] {
        // The low level stops one below the high level: dropped on 200 it becomes 199, so the two
        // never meet and the range keeps at least one level.
        return camera->get_LevelRange(low, high) == S_OK && low[2] == 199 && DlgText(dlg, IDC_LEVEL_LEFT) == u"199";
      },
      5000);
  ASSERT_EQ(camera->get_LevelRange(low, high), S_OK);
  EXPECT_EQ(low[2], 199);
  EXPECT_GE(high[2], 200);
  EXPECT_EQ(DlgText(dlg, IDC_LEVEL_LEFT), u"199");
  EXPECT_EQ(low[0], 0);   // the other channels are untouched
  Shot("camera-pane-histogram");
}

TEST_F(CameraPaneTest, TheHistogramLevelFieldsShowTheirLabelsAndWholeValuesAtEveryPaneWidth) {
  OpenOwnCamera();
  Expand(pane->m_histogram);
  HWND dlg = pane->m_histogram.m_hWnd;
  Click(dlg, IDC_LEVEL_DEFAULTS);   // the levels 0 and 255
  ASSERT_TRUE(PumpMessagesUntil([&] { return DlgText(dlg, IDC_LEVEL_RIGHT) == u"255"; }));
  // Gives a control's rectangle in the section's client coordinates. Both corners are mapped in
  // one call, hence the count of 2. All controls share these coordinates, so their rectangles can
  // be compared directly.
  const auto rect_of = [&](HWND w) {
    RECT r;
    ::GetWindowRect(w, &r);
    ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  // One narrow and one wide pane, because the controls move and stretch with the width and could
  // overlap at one and not at the other.
  for (int width : {300, 420}) {
    SCOPED_TRACE(width);
    pane->SetWindowPos(nullptr, 0, 0, width, 960, SWP_NOZORDER | SWP_NOMOVE);
    PumpMessages(60);
    const struct {
      int label, edit;
      const char16_t* text;
    } fields[] = {{IDC_LEVEL_LEFT_LABEL, IDC_LEVEL_LEFT, u"Left:"},
                  {IDC_LEVEL_RIGHT_LABEL, IDC_LEVEL_RIGHT, u"Right:"}};
    for (const auto& f : fields) {
      SCOPED_TRACE(static_cast<int>(f.label));
      HWND label = ::GetDlgItem(dlg, f.label), edit = ::GetDlgItem(dlg, f.edit);
      ASSERT_TRUE(label && edit);
      // The label shows its text just before its field, covered by no other control.
      EXPECT_EQ(DlgText(dlg, f.label), f.text);
      EXPECT_TRUE(::IsWindowVisible(label));
      const RECT lr = rect_of(label), er = rect_of(edit);
      // The label has to end before its field begins, and the next two checks ask that the two
      // share some height, so they stand on the same line.
      EXPECT_LE(lr.right, er.left);
      EXPECT_LT(lr.top, er.bottom);
      EXPECT_GT(lr.bottom, er.top);
      for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        // The label itself would always overlap, and a hidden control covers nothing. Rectangles
        // that only touch at an edge do not count as overlapping, since right and bottom are
        // exclusive.
        if (c == label || !::IsWindowVisible(c)) continue;
        RECT cr = rect_of(c), both;
        EXPECT_FALSE(::IntersectRect(&both, &lr, &cr)) << "control " << ::GetDlgCtrlID(c) << " covers the label";
      }
      // The label's text and the highest level fit: nothing is cut off.
      HDC dc = ::GetDC(label);
      // A fresh device context has the system's default font, so the control's own font has to be
      // selected before measuring. The old one goes back in before the context is released.
      HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
      SIZE text = {};
      ::GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(f.text),
                              static_cast<int>(std::char_traits<char16_t>::length(f.text)), &text);
      ::SelectObject(dc, old);
      ::ReleaseDC(label, dc);
      EXPECT_LE(text.cx, lr.right - lr.left);
      dc = ::GetDC(edit);
      old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
      ::GetTextExtentPoint32W(dc, L"255", 3, &text);
      ::SelectObject(dc, old);
      ::ReleaseDC(edit, dc);
      // An edit draws its text inside a formatting rectangle that can be smaller than its client
      // area, so the text has to fit that rectangle and not just the window.
      RECT area = {}, client = {};
      ::SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
      ::GetClientRect(edit, &client);
      EXPECT_LE(text.cx, area.right - area.left) << "\"255\" is cut off in the field";
      EXPECT_LE(text.cx, client.right - client.left);
    }
  }
  // Resizing the pane must not change the values themselves.
  EXPECT_EQ(DlgText(dlg, IDC_LEVEL_LEFT), u"0");
  EXPECT_EQ(DlgText(dlg, IDC_LEVEL_RIGHT), u"255");
  pane->SetWindowPos(nullptr, 0, 0, 300, 960, SWP_NOZORDER | SWP_NOMOVE);
  PumpMessages(60);
  Shot("camera-pane-histogram-levels");
}

TEST_F(CameraPaneTest, NetworkCameraWithCheckAndGainFlagsFollowsTheCamera) {
  net = zv::g_CameraSdk.Zoltnam_Open(L"netcam:0");
  ASSERT_NE(net, nullptr);
  // Both functions are fetched by name from the loaded network SDK. The type comes from the
  // declaration through decltype, so the cast stays in step with the header.
  auto callback = reinterpret_cast<decltype(&Zoltnam_put_ParaCallback)>(
      ::GetProcAddress(zv::g_hNetCameraSdk, "Zoltnam_put_ParaCallback"));
  auto change = reinterpret_cast<decltype(&Zoltnam_SimulateChange)>(
      ::GetProcAddress(zv::g_hNetCameraSdk, "Zoltnam_SimulateChange"));
  ASSERT_TRUE(callback && change);
  ASSERT_EQ(callback(net, OnNetPara, nullptr), S_OK);
  pane->AttachDevice(nullptr, net, 2, 0);
  PumpMessages(50);
  // The first simulated network camera is of kind 7 and the second, opened further down, of kind
  // 3; the kind decides which white-balance form group 3 shows.
  EXPECT_EQ(pane->DeviceKind(), 7);
  EXPECT_EQ(pane->GroupSection(3), &pane->m_netCheckGainWb);
  Expand(pane->m_uExposure);
  HWND dlg = pane->m_uExposure.m_hWnd;
  // Parameter 2 is the gain. The change goes from the camera through OnNetPara and the frame to
  // OnNetParamChanged, with no control touched. A value of 800 sets the slider to 800 and the text
  // to "8.00", so the text shows hundredths.
  ASSERT_EQ(change(net, 2, 800), S_OK);   // gain changed on the camera itself
  ASSERT_TRUE(PumpMessagesUntil([&] { return ::SendDlgItemMessageW(dlg, IDC_GAIN_SLIDER, TBM_GETPOS, 0, 0) == 800; }));
  EXPECT_EQ(DlgText(dlg, IDC_GAIN_TEXT), u"8.00");
  Expand(pane->m_netCheckGainWb);
  Shot("camera-pane-network-camera");
  // events beyond the instance record or for parameters the camera lacks change nothing
  pane->OnNetParamChanged(34, 5);
  pane->OnNetParamChanged(16, 5);
  pane->OnNetParamChanged(0xFFFFFFFFu, 5);
  // a camera with only the check flag is kind 3
  void* other = zv::g_CameraSdk.Zoltnam_Open(L"netcam:1");
  ASSERT_NE(other, nullptr);
  pane->AttachDevice(nullptr, other, 2, 0);
  EXPECT_EQ(pane->DeviceKind(), 3);
  EXPECT_EQ(pane->GroupSection(3), &pane->m_netCheckWb);
  EXPECT_GE(GroupOf(pane->m_uMisc), 0) << "kinds 3 and 7 have the own cameras' misc section";
  EXPECT_EQ(GroupOf(pane->m_sMisc), -1);
  pane->AttachDevice(nullptr, nullptr, 0, 0);
  zv::g_CameraSdk.Zoltnam_Stop(other);
}

TEST_F(CameraPaneTest, BitDepthSectionNamesTheModelsDepthAndTheVideoRunsOnAtTwelveBits) {
  for (const char* model : {"Ombrel48362KPA", "Tarvek48362KPA"}) {
    SCOPED_TRACE(model);
    OpenOwnCamera(0, model);
    ASSERT_TRUE(pane->State().model.flags & MODELFLAG_BITDEPTH12);
    HWND dlg = pane->m_bitDepth.m_hWnd;
    ASSERT_GE(GroupOf(pane->m_bitDepth), 0);
    Expand(pane->m_bitDepth);
    EXPECT_EQ(DlgText(dlg, IDC_BITDEPTH_8), u"8 Bits");
    EXPECT_EQ(DlgText(dlg, IDC_BITDEPTH_HIGH), u"12 Bits");
    EXPECT_TRUE(::IsDlgButtonChecked(dlg, IDC_BITDEPTH_8));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_BITDEPTH_HIGH)));
    Click(dlg, IDC_BITDEPTH_HIGH);
    int high = 0;
    // Option 6 follows the two radio buttons: it reads 1 after the high depth was chosen and 0
    // after the return to 8 bits.
    ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Option(camera, 6, &high), S_OK);
    EXPECT_EQ(high, 1);
    // the live video goes on at the high bit depth, and the picture is not black
    const int seen = g_frames;
    // The count is compared with one taken after the switch, so frames from before it cannot
    // satisfy the wait by themselves.
    EXPECT_TRUE(PumpMessagesUntil([&] { return g_frames > seen + 3; }, 10000)) << "the video stopped";
    EXPECT_GT(g_mean.load(), 5.0);
    if (std::string(model) == "Ombrel48362KPA") Shot("camera-pane-bit-depth");
    Click(dlg, IDC_BITDEPTH_8);
    ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Option(camera, 6, &high), S_OK);
    EXPECT_EQ(high, 0);
    // The camera is detached and closed by hand, in the order of TearDown, because the next round
    // opens another model in the same fixture.
    pane->AttachDevice(nullptr, nullptr, 0, 0);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_BITDEPTH_8))) << "no camera, no choice";
    camera->put_ExpoCallback(nullptr, nullptr);
    camera->Close();
    camera = nullptr;
  }
  // A model of 8 bits only: 8 checked, the second radio disabled.
  OpenOwnCamera(0, "Ketlar27195KPB");
  // No bit of the depth mask is set for this model, so the pane has no second depth to offer.
  ASSERT_FALSE(pane->State().model.flags & MODELFLAG_BITDEPTH_MASK);
  HWND dlg = pane->m_bitDepth.m_hWnd;
  EXPECT_TRUE(::IsDlgButtonChecked(dlg, IDC_BITDEPTH_8));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_BITDEPTH_8)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_BITDEPTH_HIGH)));
}

TEST_F(CameraPaneTest, NegativeInvertsTheLivePictureAndDefaultsBringItBack) {
  OpenOwnCamera();
  // The parameter groups hold the last position, Count - 1, so the misc section is expected at
  // Count - 2.
  ASSERT_EQ(GroupOf(pane->m_uMisc), pane->GetGroupCount() - 2) << "misc sits before the parameter groups";
  Expand(pane->m_uMisc);
  HWND dlg = pane->m_uMisc.m_hWnd;
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_MISC_NEGATIVE)));
  EXPECT_FALSE(::IsDlgButtonChecked(dlg, IDC_MISC_NEGATIVE));
  // Taken before the click and compared byte by byte with a later frame, so the size of the two
  // must be equal; that is checked first.
  const std::vector<uint8_t> before = FreshFrame();
  Click(dlg, IDC_MISC_NEGATIVE);
  int on = 0;
  ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Negative(camera, &on), S_OK);
  EXPECT_EQ(on, 1);
  const std::vector<uint8_t> after = FreshFrame();
  ASSERT_EQ(before.size(), after.size());
  // each sample becomes its complement (the simulated scene moves a little between frames)
  double sum = 0, moved = 0;
  // A sample and its complement add up to 255, for example 200 + 55. The sum alone would also pass
  // for an unchanged mid-grey picture, 127 + 127, so the mean distance moved is checked as well;
  // there it would be 0.
  for (size_t i = 0; i < before.size(); ++i) {
    sum += before[i] + after[i];
    moved += std::abs(static_cast<int>(after[i]) - before[i]);
  }
  EXPECT_NEAR(sum / before.size(), 255.0, 12.0);
  EXPECT_GT(moved / before.size(), 20.0);
  Shot("camera-pane-misc");
  Click(dlg, IDC_MISC_DEFAULTS);
  EXPECT_FALSE(::IsDlgButtonChecked(dlg, IDC_MISC_NEGATIVE));
  ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Negative(camera, &on), S_OK);
  EXPECT_EQ(on, 0);
  // a parameter reload shows the camera's state again
  zv::g_CameraSdk.Zoltcam_put_Negative(camera, 1);
  // The value was changed through the SDK and not through the section, so the box can only show it
  // after the sections read the camera again.
  pane->ReloadAllSections();
  EXPECT_TRUE(::IsDlgButtonChecked(dlg, IDC_MISC_NEGATIVE));
}

TEST_F(CameraPaneTest, ColourModeSwitchesTheCameraToGreyAndBack) {
  OpenOwnCamera();
  Expand(pane->m_mode);
  HWND dlg = pane->m_mode.m_hWnd;
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_MODE_GRAY)));
  EXPECT_TRUE(::IsDlgButtonChecked(dlg, IDC_MODE_COLOR));
  Click(dlg, IDC_MODE_GRAY);
  int grey = 0;
  // The value is 1 for grey and 0 for colour.
  ASSERT_EQ(camera->get_Chrome(&grey), S_OK);
  EXPECT_EQ(grey, 1);
  Shot("camera-pane-colour-mode");
  Click(dlg, IDC_MODE_COLOR);
  ASSERT_EQ(camera->get_Chrome(&grey), S_OK);
  EXPECT_EQ(grey, 0);
}

TEST_F(CameraPaneTest, ResolutionSectionListsTheCameraSizesAndPostsTheChosenOne) {
  OpenOwnCamera();
  HWND dlg = pane->m_preview.m_hWnd;
  ASSERT_EQ(GroupOf(pane->m_preview), 1);
  std::vector<std::u16string> sizes;
  // The expected list is built from the camera itself, in the camera's order, so the index of an
  // item is also the index of the resolution.
  for (unsigned i = 0; i < camera->get_ResolutionNumber(); ++i) {
    int w = 0, h = 0;
    ASSERT_EQ(camera->get_Resolution(i, &w, &h), S_OK);
    sizes.push_back(zv::pane::SizeText(w, h));
  }
  ASSERT_GE(sizes.size(), 2u) << "the reference model has several preview sizes";
  EXPECT_EQ(ComboItems(dlg, IDC_PREVIEW_SIZE), sizes);
  int w0 = 0, h0 = 0;
  camera->get_Resolution(0, &w0, &h0);
  EXPECT_EQ(sizes[0], U16(std::to_string(w0)) + u" \u00d7 " + U16(std::to_string(h0)));
  unsigned current = 0;
  ASSERT_EQ(camera->get_eSize(&current), S_OK);
  // The camera's current size is an index into its resolutions, so it can be compared directly
  // with the combo's selection.
  EXPECT_EQ(::SendDlgItemMessageW(dlg, IDC_PREVIEW_SIZE, CB_GETCURSEL, 0, 0), static_cast<LRESULT>(current));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_PREVIEW_SIZE)));

  frame->resolutions.clear();
  Choose(dlg, IDC_PREVIEW_SIZE, static_cast<int>(current));   // the size already running: nothing
  EXPECT_TRUE(frame->resolutions.empty());
  // Index 0 or 1, whichever is not running. The check for at least two sizes above makes both
  // valid.
  const unsigned other = current == 0 ? 1 : 0;
  Choose(dlg, IDC_PREVIEW_SIZE, static_cast<int>(other));
  ASSERT_EQ(frame->resolutions.size(), 1u);
  // For an own camera the message carries the index of the size in wParam. A DirectShow source
  // sends its size packed into wParam instead, which the last test checks.
  EXPECT_EQ(frame->resolutions[0], std::make_pair(static_cast<WPARAM>(other), static_cast<LPARAM>(0)));
  if (!(pane->m_preview.StillFlags() & 1)) {   // without still sizes the still combo follows
    EXPECT_EQ(::SendDlgItemMessageW(dlg, IDC_STILL_SIZE, CB_GETCURSEL, 0, 0), static_cast<LRESULT>(other));
  }

  // no graph: Snap, Record and the format combo are off; a still capture pending greys the combos
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_SNAP)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_CAPTURE_FORMAT)));
  Shot("camera-pane-resolution");
}

TEST_F(CameraPaneTest, SamplingAndSpeedSectionsReachTheCamera) {
  OpenOwnCamera();
  Expand(pane->m_sample);
  HWND dlg = pane->m_sample.m_hWnd;
  int skip = 0;
  // Whether the getter succeeds tells if the model has the feature, so the same test holds for
  // models with and without it: the two radios must be enabled just when it succeeds.
  const bool sampling = camera->get_Skip(&skip) == S_OK;   // a model without bin/skip greys both
  EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dlg, IDC_SAMPLE_SKIP)) != FALSE, sampling);
  EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dlg, IDC_SAMPLE_BIN)) != FALSE, sampling);
  if (sampling) {
    Click(dlg, IDC_SAMPLE_SKIP);
    ASSERT_EQ(camera->get_Skip(&skip), S_OK);
    EXPECT_EQ(skip, 1);
    Click(dlg, IDC_SAMPLE_BIN);
    ASSERT_EQ(camera->get_Skip(&skip), S_OK);
    EXPECT_EQ(skip, 0);
  }

  Expand(pane->m_speed);
  HWND speed = ::GetDlgItem(pane->m_speed.m_hWnd, IDC_SPEED_SLIDER);
  ASSERT_TRUE(::IsWindowEnabled(speed));
  EXPECT_EQ(::SendMessageW(speed, TBM_GETRANGEMAX, 0, 0), static_cast<LRESULT>(camera->get_MaxSpeed()));
  ::SetFocus(speed);
  ::PostMessageW(speed, WM_KEYDOWN, VK_HOME, 0);
  ::PostMessageW(speed, WM_KEYUP, VK_HOME, 0);
  // Starts at a value the test does not expect, so a level that was never read cannot pass for the
  // lowest one.
  unsigned short level = 99;
  PumpMessagesUntil([&] { return camera->get_Speed(&level) == S_OK && level == 0; }, 5000);
  ASSERT_EQ(camera->get_Speed(&level), S_OK);
  EXPECT_EQ(level, 0);
  Shot("camera-pane-sampling-speed");
}

// A cooled model of the camera object over a fake transport: the flags of the test choose what its
// cooler offers (no driver model has one).
struct CooledModel {
  static constexpr char16_t kProductName[] = u"FrostM1";
  // The camera template takes its figures from these constants. CooledCamera puts the same single
  // preview size and top speed into its descriptor, so the two have to be changed together.
  static constexpr unsigned PreviewCount = 1, StillCount = 0, MaxSpeed = 1;
  static constexpr ResolutionEntry kResolutions[] = {{640, 480, 1, 1}};
  static constexpr unsigned kMaxFrameRate[] = {30};
  static constexpr float kPixelWidth = 3.75f, kPixelHeight = 3.75f;
  static constexpr uint32_t kExpoMin = 244, kExpoMax = 2000000, kExpoDefault = 94000;
  static constexpr uint16_t kGainMin = 100, kGainMax = 5000, kGainDefault = 100;
  // The identity matrix leaves colours as they are.
  static constexpr double kColorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static constexpr unsigned kWbMultipliers[3] = {256, 256, 256};
};

// The cooler itself, which the camera object leaves to a model that has one: a switch and a target.
class CooledObject : public ZoltcamImpl<CooledModel> {
 public:
  using ZoltcamImpl<CooledModel>::ZoltcamImpl;
  // The comma operator stores the value first and then returns S_OK. The four cooler methods only
  // keep numbers, so a test can read back exactly what the pane has set.
  HRESULT STDMETHODCALLTYPE get_Tec(int* v) override { return *v = tec, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Tec(int v) override { return tec = v, S_OK; }
  HRESULT STDMETHODCALLTYPE get_TecTarget(int* v) override { return *v = target, S_OK; }
  HRESULT STDMETHODCALLTYPE put_TecTarget(int v) override { return target = v, S_OK; }
  // the callbacks the pane leaves with the camera
  HRESULT STDMETHODCALLTYPE put_ExpoCallback(ZoltcamExpoCallback callback, void* ctx) override {
    // Notes whether a callback is set at the moment and then hands the call on, so the camera
    // still behaves normally. A null callback, as used for taking it off, turns the flag to false.
    expoCallback = callback != nullptr;
    return ZoltcamImpl<CooledModel>::put_ExpoCallback(callback, ctx);
  }
  HRESULT STDMETHODCALLTYPE put_ChromeCallback(ZoltcamChromeCallback callback, void* ctx) override {
    chromeCallback = callback != nullptr;
    return ZoltcamImpl<CooledModel>::put_ChromeCallback(callback, ctx);
  }
  // The target is in tenths of a degree Celsius, so the initial -100 means -10.0.
  int tec = 0, target = -100;
  bool expoCallback = false, chromeCallback = false;
};

// Owns a cooled camera for the length of a test. It must be detached from the pane before it goes
// out of scope, as its destructor closes the camera and TearDown knows nothing of it.
struct CooledCamera {
  explicit CooledCamera(uint32_t flags) {
    descriptor.productName = u"FrostM1";
    descriptor.flags = flags;
    descriptor.maxSpeed = 1;
    descriptor.previewResolutionCount = 1;
    // The camera is given the address of the descriptor, a member of this struct, which therefore
    // lives until after Close in the destructor. The transport's ownership passes to the camera.
    object = new CooledObject(&descriptor, u"", true, std::make_unique<FakeTransport>());
  }
  ~CooledCamera() { object->Close(); }
  ModelDescriptor descriptor{};
  CooledObject* object;
};

// The user's side of a message box: its text is kept and the box closed.
std::u16string g_boxText;
// Runs on a timer, so it can act while the message box blocks the code that opened it. A text
// stays in g_boxText until a test clears it, which is how the tests tell a new message from none.
void CALLBACK CloseMessageBox(HWND, UINT, UINT_PTR, DWORD) {
  if (HWND box = FindOwnedDialog(L"Camera")) {
    // 0xFFFF is the id Windows gives the text control of a message box.
    WCHAR text[256] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 256);
    g_boxText = reinterpret_cast<const char16_t*>(text);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

TEST_F(CameraPaneTest, CoolingTargetInFahrenheitAndCelsius) {
  CooledCamera cooled(MODELFLAG_COOLER | MODELFLAG_TEC);
  pane->AttachDevice(nullptr, static_cast<IZoltcam*>(cooled.object), 1, 0);
  Expand(pane->m_cool);
  HWND dlg = pane->m_cool.m_hWnd;
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_TEC_ON)));
  if (!::IsDlgButtonChecked(dlg, IDC_TEC_ON)) Click(dlg, IDC_TEC_ON);
  int on = 0;
  ASSERT_EQ(cooled.object->get_Tec(&on), S_OK);
  EXPECT_EQ(on, 1);
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_TEC_TARGET)));

  host.centigrade = false;
  // The pane takes the unit from the host, but the label changes only when it is told to update.
  pane->UpdateTemperatureUnit();
  EXPECT_EQ(DlgText(dlg, IDC_TEC_LABEL), u"Target Temperature(\u00b0F):");
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, CloseMessageBox);
  // The camera's target is kept in Celsius: 86 °F is (86 - 32) * 5 / 9 = 30.0 °C, or 300 tenths.
  // That is the upper end of the range, so 87 is refused. The limits -22.0 and 86.0 are -30.0 and
  // 30.0 °C written in Fahrenheit.
  const struct {
    bool celsius;
    const WCHAR* typed;
    int tenths;            // the camera's target afterwards
    const char16_t* box;   // the message shown, or null
  } steps[] = {
      {false, L"86", 300, nullptr},
      {false, L"87", 300, u"The input value is out of range [-22.0, 86.0]."},
      {true, L"-12.5", -125, nullptr},
      {true, L" 5 ", 50, nullptr},
      {true, L"5x", 50, u"Please enter a valid number."},
      {true, L"31", 50, u"The input value is out of range [-30.0, 30.0]."},
  };
  for (const auto& step : steps) {
    // Only the host's unit changes here, without an update of the pane, so the typed text is read
    // in the unit in force when Enter is pressed.
    host.centigrade = step.celsius;
    g_boxText.clear();
    ::SetDlgItemTextW(dlg, IDC_TEC_TARGET, step.typed);
    ::PostMessageW(::GetDlgItem(dlg, IDC_TEC_TARGET), WM_KEYDOWN, VK_RETURN, 0);   // Enter in the edit
    // With a message expected, the wait ends only once its text was read and the box has closed,
    // so the next step does not start with a box still open.
    if (step.box)   // the message shown, read and closed
      PumpMessagesUntil([] { return !g_boxText.empty() && !FindOwnedDialog(L"Camera"); });
    else
      PumpMessages(60);
    int tenths = 0;
    ASSERT_EQ(cooled.object->get_TecTarget(&tenths), S_OK);
    // A refused entry leaves the target of the step before: 300 after "87", and 50 after "5x" and
    // "31".
    EXPECT_EQ(tenths, step.tenths) << "step to " << step.tenths;
    EXPECT_EQ(g_boxText, step.box ? step.box : u"");
  }
  ::KillTimer(nullptr, timer);
  // The last entry, "31", was refused. The update puts the camera's real target back into the
  // edit: 50 tenths, shown as 5.0.
  pane->UpdateTemperatureUnit();
  EXPECT_EQ(DlgText(dlg, IDC_TEC_TARGET), u"5.0");
  Shot("camera-pane-cooling");
  host.centigrade = true;
  // Detached by hand because the camera is a local of this test and is closed at its end, before
  // TearDown runs.
  pane->AttachDevice(nullptr, nullptr, 0, 0);

  // a cooled camera whose cooler cannot be switched: "On", greyed, and no target
  CooledCamera fixed(MODELFLAG_COOLER);
  pane->AttachDevice(nullptr, static_cast<IZoltcam*>(fixed.object), 1, 0);
  EXPECT_TRUE(::IsDlgButtonChecked(dlg, IDC_TEC_ON));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_TEC_ON)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_TEC_OFF)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_TEC_TARGET)));
  EXPECT_EQ(DlgText(dlg, IDC_TEC_TARGET), u"");
  pane->AttachDevice(nullptr, nullptr, 0, 0);
}

TEST_F(CameraPaneTest, AttachingAnotherDeviceClearsTheOldCamerasCallbacks) {
  // Two cameras live side by side, so the first can still be asked for its flags after the pane
  // has gone over to the second.
  CooledCamera first(MODELFLAG_COOLER | MODELFLAG_TEC);
  pane->AttachDevice(nullptr, static_cast<IZoltcam*>(first.object), 1, 0);
  ASSERT_TRUE(first.object->expoCallback) << "the exposure section follows the camera";
  ASSERT_TRUE(first.object->chromeCallback) << "the histogram section follows the camera";
  CooledCamera second(MODELFLAG_COOLER);
  pane->AttachDevice(nullptr, static_cast<IZoltcam*>(second.object), 1, 0);
  // A callback left on the old camera would go on calling into sections that now show another
  // device.
  EXPECT_FALSE(first.object->expoCallback);
  EXPECT_FALSE(first.object->chromeCallback);
  EXPECT_TRUE(second.object->expoCallback);
  pane->AttachDevice(nullptr, nullptr, 0, 0);
  EXPECT_FALSE(second.object->expoCallback);
  EXPECT_FALSE(second.object->chromeCallback);
}

// What the docking panes' translation saw of the pane's menu.
int g_itemsSeenByTranslation = -1;
TEST_F(CameraPaneTest, PaneMenuIsTranslatedBeforeItsOwnItemsAreAdded) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // Five entries stand for the items a docking pane has of its own. All share one id, since only
  // their number and position matter.
  for (const WCHAR* item : {L"Floating", L"Docking", L"Tabbed Document", L"Auto Hide", L"Hide"})
    ::AppendMenuW(menu.m_hMenu, MF_STRING, 100, item);
  // The hook only counts the items it is given. A count of 5 proves that it ran before the pane
  // added its own, which are already in its own language; after them it would be 8.
  host.translatePaneMenu = [](HMENU m) { g_itemsSeenByTranslation = ::GetMenuItemCount(m); };
  pane->OnBeforeShowPaneMenu(menu);
  host.translatePaneMenu = nullptr;
  EXPECT_EQ(g_itemsSeenByTranslation, 5);
  // The pane adds three entries to the five, with "Collapse All" at position 6 and "Expand All" at
  // position 7, counted from 0.
  ASSERT_EQ(::GetMenuItemCount(menu.m_hMenu), 8);
  WCHAR text[64] = {};
  ::GetMenuStringW(menu.m_hMenu, 6, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"Collapse All");
  EXPECT_EQ(::GetMenuItemID(menu.m_hMenu, 6), zv::pane::kCollapseAllCommand);
  EXPECT_EQ(::GetMenuItemID(menu.m_hMenu, 7), zv::pane::kExpandAllCommand);
}

TEST_F(CameraPaneTest, DarkFieldProgressAndStoredQuantity) {
  const struct {
    int stored;
    const char16_t* shown;
  } quantities[] = {{0, u"1"}, {150, u"99"}, {25, u"25"}};
  for (const auto& q : quantities) {
    // The quantity is read when the pane is created, so each stored value needs a new pane. Values
    // outside 1 to 99 are brought to the nearer end: 0 becomes 1 and 150 becomes 99.
    g_app.WriteProfileInt(L"CameraDfc", L"Num", q.stored);
    DestroyPane();
    CreatePane();
    EXPECT_EQ(DlgText(pane->m_dfc.m_hWnd, IDC_DFC_QUANTITY), q.shown) << q.stored;
  }
  OpenOwnCamera();
  Expand(pane->m_dfc);
  HWND dlg = pane->m_dfc.m_hWnd;
  EXPECT_EQ(DlgText(dlg, IDC_DFC_CAPTURE), u"Capture");
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_DFC_CAPTURE))) << "no graph, no capture";
  pane->OnDarkFieldProgress(3, 10);
  EXPECT_EQ(DlgText(dlg, IDC_DFC_PROGRESS), u"3 / 10");
  Shot("camera-pane-dark-field");
  // A total of 0 marks the end of the capture: the progress text is cleared and the button reads
  // "Capture" again, whatever the first number is.
  pane->OnDarkFieldProgress(10, 0);
  EXPECT_EQ(DlgText(dlg, IDC_DFC_PROGRESS), u"");
  EXPECT_EQ(DlgText(dlg, IDC_DFC_CAPTURE), u"Capture");
}

// The user at the name dialog: types the name given and presses OK; a message box that follows is
// read and closed.
std::u16string g_typedName;
// Set once the name has been typed and OK posted. The test sets it back to false before each save,
// so it can tell the second dialog from the first.
bool g_named = false;
// One timer serves both windows of a save: the name dialog first and, if the name is refused, the
// message box after it.
void CALLBACK ActAtNameDialog(HWND, UINT, UINT_PTR, DWORD) {
  if (HWND dialog = FindOwnedDialog(L"Name")) {
    ::SetDlgItemTextW(dialog, IDC_PGT_NAME, reinterpret_cast<const WCHAR*>(g_typedName.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    g_named = true;
  }
  // CloseMessageBox uses none of its parameters, so it can be called directly with empty ones.
  CloseMessageBox(nullptr, 0, 0, 0);
}

TEST_F(CameraPaneTest, ParameterGroupSavedAndLoadedBackIntoEverySection) {
  OpenOwnCamera(u'!');   // settings kept in the registry, where the groups live
  IZoltcamPgt* pgt = nullptr;
  ASSERT_EQ(camera->QueryInterface(IID_IZoltcamPgt, reinterpret_cast<void**>(&pgt)), S_OK);
  // Groups are kept in the registry, so any left there are removed first. The camera is attached
  // again after that, for the section to read the empty list.
  pgt->put_Groups(nullptr, 0);
  pane->AttachDevice(nullptr, static_cast<IZoltcam*>(camera), 1, 0);
  Expand(pane->m_pgt);
  Expand(pane->m_uExposure);
  HWND dlg = pane->m_pgt.m_hWnd;
  // At the pane's width the four buttons stand apart (the left column keeps its left edge, the
  // right column its right edge).
  {
    const int buttons[] = {IDC_PGT_SAVE, IDC_PGT_LOAD, IDC_PGT_OVERWRITE, IDC_PGT_MANAGEMENT};
    for (int a : buttons)
      for (int b : buttons) {
        // Compares each pair of buttons once and never a button with itself, which makes six pairs
        // for the four.
        if (a >= b) continue;
        RECT ra, rb, both;
        ::GetWindowRect(::GetDlgItem(dlg, a), &ra);
        ::GetWindowRect(::GetDlgItem(dlg, b), &rb);
        EXPECT_FALSE(::IntersectRect(&both, &ra, &rb)) << a << " overlaps " << b;
      }
  }
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_PGT_COMBO)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_PGT_MANAGEMENT)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_PGT_LOAD))) << "no groups yet";
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_PGT_OVERWRITE)));

  // With automatic exposure on, the camera would go on changing the time and the gain that are
  // about to be saved.
  camera->put_AutoExpoEnable(0);
  unsigned mn = 0, mx = 0, def = 0;
  ASSERT_EQ(camera->get_ExpTimeRange(&mn, &mx, &def), S_OK);
  unsigned short gmin = 0, gmax = 0, gdef = 0;
  ASSERT_EQ(camera->get_ExpoAGainRange(&gmin, &gmax, &gdef), S_OK);
  // Values away from the lowest ones but held within the camera's range. With a gain range of 100
  // to 5000 the saved gain would be 200.
  const unsigned savedTime = std::min(mx, mn + 20000);
  const unsigned short savedGain = static_cast<unsigned short>(std::min<unsigned>(gmax, gmin * 2u));
  ASSERT_EQ(camera->put_ExpoTime(savedTime), S_OK);
  ASSERT_EQ(camera->put_ExpoAGain(savedGain), S_OK);

  g_typedName = u"day";
  g_named = false;
  g_boxText.clear();
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, ActAtNameDialog);
  ::PostMessageW(::GetDlgItem(dlg, IDC_PGT_SAVE), BM_CLICK, 0, 0);
  // Waits until the name was typed and the dialog is gone; the list is then given its own time to
  // fill.
  ASSERT_TRUE(PumpMessagesUntil([] { return g_named && !FindOwnedDialog(L"Name"); }, 30000));
  PumpMessagesUntil([&] { return ComboItems(dlg, IDC_PGT_COMBO) == std::vector<std::u16string>{u"day"}; });
  EXPECT_EQ(g_boxText, u"");
  EXPECT_EQ(ComboItems(dlg, IDC_PGT_COMBO), std::vector<std::u16string>{u"day"});
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_PGT_LOAD)));

  // the same name again is refused with its message, the list kept
  g_named = false;
  ::PostMessageW(::GetDlgItem(dlg, IDC_PGT_SAVE), BM_CLICK, 0, 0);
  // The box text was empty after the first save, so any text here comes from the refusal of the
  // second.
  ASSERT_TRUE(PumpMessagesUntil([] { return g_named && !g_boxText.empty(); }, 30000));
  EXPECT_EQ(g_boxText, u"Same name exist.");
  PumpMessages(200);   // nothing more is stored after the refusal
  EXPECT_EQ(pgt->get_Count(), 1u);
  ::KillTimer(nullptr, timer);

  // exposure and gain changed by the user, then "day" loaded: camera and section have the saved ones
  ASSERT_EQ(camera->put_ExpoTime(std::min(mx, savedTime * 3)), S_OK);
  ASSERT_EQ(camera->put_ExpoAGain(gmin), S_OK);
  pane->ReloadAllSections();
  Click(dlg, IDC_PGT_LOAD);
  unsigned t = 0;
  unsigned short g = 0;
  PumpMessagesUntil([&] { return camera->get_ExpoTime(&t) == S_OK && t == savedTime; });
  ASSERT_EQ(camera->get_ExpoTime(&t), S_OK);
  ASSERT_EQ(camera->get_ExpoAGain(&g), S_OK);
  EXPECT_EQ(t, savedTime);
  EXPECT_EQ(g, savedGain);
  HWND exposure = pane->m_uExposure.m_hWnd;
  EXPECT_EQ(::SendDlgItemMessageW(exposure, IDC_GAIN_SLIDER, TBM_GETPOS, 0, 0), static_cast<LRESULT>(savedGain));
  unsigned real = 0;
  camera->get_RealExpoTime(&real);
  EXPECT_EQ(DlgText(exposure, IDC_EXPOSURE_BUTTON), U16(zv::pane::FormatExposureTime(real)));
  Shot("camera-pane-parameter-groups");
  // The stored groups are removed again, and then the reference gained by QueryInterface is given
  // back.
  pgt->put_Groups(nullptr, 0);
  pgt->Release();
}

TEST_F(CameraPaneTest, WhiteBalanceSectionTakesTheTemplateOfTheLanguage) {
  // Measures the hint in the current pane each time it is called, so it can be used again after
  // the pane was replaced.
  auto hintHeight = [this] {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(pane->m_uwb.m_hWnd, IDC_WB_HINT), &r);
    return r.bottom - r.top;
  };
  EXPECT_EQ(pane->m_uwb.TemplateId(), 124u);
  const long english = hintHeight();
  const struct {
    const char* language;
    unsigned id;
  } cases[] = {{"pl", 1124}, {"hans", 1125}, {"hant", 1125}};
  for (const auto& c : cases) {
    // The template is chosen when the pane is created, so the language is set first and the pane
    // built anew. Both forms of Chinese share one template.
    host.language = c.language;
    DestroyPane();
    CreatePane();
    EXPECT_EQ(pane->m_uwb.TemplateId(), c.id) << c.language;
    EXPECT_NE(hintHeight(), english) << c.language << ": the hint has the room of its language";
  }
  host.language = "en";
}

TEST_F(CameraPaneTest, WideningThePaneMovesAnchoredControls) {
  OpenOwnCamera();
  Expand(pane->m_uExposure);
  HWND text = ::GetDlgItem(pane->m_uExposure.m_hWnd, IDC_GAIN_TEXT);       // anchor 2
  HWND slider = ::GetDlgItem(pane->m_uExposure.m_hWnd, IDC_GAIN_SLIDER);   // anchor 1
  RECT t0, s0, t1, s1;
  ::GetWindowRect(text, &t0);
  ::GetWindowRect(slider, &s0);
  CRect pr;
  pane->GetWindowRect(&pr);
  pane->SetWindowPos(nullptr, 0, 0, pr.Width() + 40, pr.Height(), SWP_NOZORDER | SWP_NOMOVE);
  PumpMessages(50);
  ::GetWindowRect(text, &t1);
  ::GetWindowRect(slider, &s1);
  // The pane grows by 40 pixels. A control with anchor 2 moves by the full 40 and keeps its width;
  // one with anchor 1 keeps its left edge and becomes 40 wider.
  EXPECT_EQ(t1.left - t0.left, 40);
  EXPECT_EQ(t1.right - t1.left, t0.right - t0.left);
  EXPECT_EQ(s1.left, s0.left);
  EXPECT_EQ(s1.right - s0.right, 40);
}

TEST_F(CameraPaneTest, GroupStatesSurviveRecreatingThePane) {
  OpenOwnCamera();
  Expand(pane->m_uExposure);
  Expand(pane->m_flip);
  // The group numbers are kept as plain integers because the sections are destroyed with the pane.
  // They stay valid since the new pane comes up with the same kind and so the same groups.
  const int exposure = GroupOf(pane->m_uExposure), flip = GroupOf(pane->m_flip), wb = GroupOf(pane->m_uwb);
  ClickCaption(flip);   // collapsed again by the user
  // Saved explicitly while the camera is still attached, so the stored states are those of its
  // kind.
  ASSERT_TRUE(pane->SaveState());
  pane->AttachDevice(nullptr, nullptr, 0, 0);
  DestroyPane();
  CreatePane();
  // No device is attached to the new pane: both the kind and the states come from the registry.
  // The white-balance group was never opened and must stay collapsed.
  EXPECT_EQ(pane->DeviceKind(), 0);
  EXPECT_FALSE(pane->IsGroupCollapsed(exposure));
  EXPECT_TRUE(pane->IsGroupCollapsed(flip));
  EXPECT_TRUE(pane->IsGroupCollapsed(wb));
}

TEST_F(CameraPaneTest, StoredDeviceTypeAndTheCameraThroughItsFilter) {
  // a stored kind out of range is the default kind
  g_app.WriteProfileInt(L"CameraPane", L"DeviceType", 9);
  DestroyPane();
  CreatePane();
  EXPECT_EQ(pane->DeviceKind(), 0);
  g_app.WriteProfileInt(L"CameraPane", L"DeviceType", 5);
  DestroyPane();
  CreatePane();
  EXPECT_EQ(pane->DeviceKind(), 5);
  EXPECT_EQ(pane->GroupSection(2), &pane->m_sExposureFbs);

  // BRENORCAM from outside: registered as a video-input device, listed and opened by the
  // capture-graph library as a plain DirectShow device, as the live window opens it
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  HMODULE ax = LoadBuiltModule(u"brenorcam.ax");
  ASSERT_NE(ax, nullptr);
  auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(ax, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(ax, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);
  // Registration changes the machine's registry for real, and the call to unreg near the end takes
  // it back. Only then is the camera visible to the device enumeration below.
  ASSERT_EQ(reg(), S_OK);
  HMODULE library = LoadBuiltModule(u"vidlink.dll");   // the module the pane's calls load too
  ASSERT_NE(library, nullptr);
  // Looks up an export as a plain pointer, which each line below casts to its own signature. All
  // of them are checked together before the first is called.
  auto entry = [library](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(library, name)); };
  auto enumerate = reinterpret_cast<VidlinkDeviceInfo*(WINAPI*)(const WCHAR*, int)>(entry("vidlink_enum_device"));
  auto free_list = reinterpret_cast<void(WINAPI*)(VidlinkDeviceInfo*)>(entry("vidlink_free_dsvi"));
  auto open_device = reinterpret_cast<HVIDLINK(WINAPI*)(HWND, HWND, const VidlinkSource*)>(entry("vidlink_device"));
  auto close_device = reinterpret_cast<void(WINAPI*)(HVIDLINK)>(entry("vidlink_stop"));
  auto get_interface = reinterpret_cast<void*(WINAPI*)(HVIDLINK, const IID*)>(entry("vidlink_get_interface"));
  auto start = reinterpret_cast<HRESULT(WINAPI*)(HVIDLINK, HWND, UINT, int, int)>(entry("vidlink_start"));
  ASSERT_TRUE(enumerate && free_list && open_device && close_device && get_interface && start) << "vidlink.dll missing";
  std::u16string id;
  VidlinkDeviceInfo* list = enumerate(nullptr, 0);
  // The list ends with an entry whose path is null. The path of the first device of kind 1 is
  // copied, because the list is freed right after.
  for (VidlinkDeviceInfo* d = list; d && d->path; ++d)
    if (d->kind == 1 && id.empty()) id = reinterpret_cast<const char16_t*>(d->path);
  free_list(list);
  ASSERT_FALSE(id.empty()) << "BRENORCAM is not listed";
  WCHAR name[] = L"BRENORCAM";
  // The source takes pointers to writable text, hence the array for the name and the cast for the
  // path. Both must stay alive while the device is opened.
  VidlinkSource source{const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(id.c_str())), name, 3};
  HVIDLINK graph = open_device(frame->m_hWnd, frame->m_hWnd, &source);
  ASSERT_NE(graph, nullptr);
  auto* filter = static_cast<IUnknown*>(get_interface(graph, &IID_IUnknown));
  ASSERT_NE(filter, nullptr);
  ASSERT_TRUE(SUCCEEDED(start(graph, frame->m_hWnd, 0, 0, 0)));   // its pins found, as the live window starts it
  pane->AttachDevice(graph, nullptr, 3, 0);
  EXPECT_EQ(pane->DeviceKind(), 1);
  // Attaching a device also stores its kind, which a pane created later starts with.
  EXPECT_EQ(g_app.GetProfileInt(L"CameraPane", L"DeviceType", -1), 1u);
  EXPECT_EQ(pane->GroupSection(2), &pane->m_sExposure);
  for (int g = 2; g < pane->GetGroupCount(); ++g) EXPECT_TRUE(pane->IsGroupCollapsed(g)) << g;
  {   // the device's sizes, each listed once; a choice posts its size packed as (height << 16) | width
    HWND preview = pane->m_preview.m_hWnd;
    const std::vector<std::u16string> items = ComboItems(preview, IDC_PREVIEW_SIZE);
    ASSERT_FALSE(items.empty());
    for (size_t i = 0; i < items.size(); ++i)
      for (size_t j = i + 1; j < items.size(); ++j) EXPECT_NE(items[i], items[j]);
    const int last = static_cast<int>(items.size()) - 1;
    const auto data = static_cast<WPARAM>(::SendDlgItemMessageW(preview, IDC_PREVIEW_SIZE, CB_GETITEMDATA, last, 0));
    // Width in the low 16 bits and height above them: 640 by 480 would be (480 << 16) | 640 =
    // 31457920.
    EXPECT_EQ(zv::pane::SizeText(static_cast<int>(data & 0xFFFF), static_cast<int>(data >> 16)), items[last]);
    frame->resolutions.clear();
    Choose(preview, IDC_PREVIEW_SIZE, last);
    ASSERT_EQ(frame->resolutions.size(), 1u);
    EXPECT_EQ(frame->resolutions[0], std::make_pair(data, static_cast<LPARAM>(0)));
    // With a capture graph attached the Snap button is available; the resolution test above shows
    // it off without one.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(preview, IDC_SNAP)));
  }
  {   // the source's own dialogs: Properties and Format go to the main frame as its commands
    ASSERT_GE(GroupOf(pane->m_format), 0);
    Expand(pane->m_format);
    HWND format = pane->m_format.m_hWnd;
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(format, IDC_FORMAT_PROPERTIES)));
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(format, IDC_FORMAT_FORMAT)));
    frame->commands.clear();
    Click(format, IDC_FORMAT_FORMAT);
    Click(format, IDC_FORMAT_PROPERTIES);
    // The order of the commands shows which button sent which: Format was clicked first and
    // Properties second.
    EXPECT_EQ(frame->commands, (std::vector<UINT>{30802u, 30801u}));
    Shot("camera-pane-format");
    // Negative of a DirectShow source goes to the capture graph, and Defaults clears it there
    Expand(pane->m_sMisc);
    HWND misc = pane->m_sMisc.m_hWnd;
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(misc, IDC_MISC_NEGATIVE)));
    Click(misc, IDC_MISC_NEGATIVE);
    auto get_negative = reinterpret_cast<int(WINAPI*)(HVIDLINK)>(entry("vidlink_get_negative"));
    ASSERT_NE(get_negative, nullptr);
    EXPECT_EQ(get_negative(graph), 1);
    Click(misc, IDC_MISC_DEFAULTS);
    EXPECT_EQ(get_negative(graph), 0);
    EXPECT_FALSE(::IsDlgButtonChecked(misc, IDC_MISC_NEGATIVE));
  }
  Expand(pane->m_sExposure);
  HWND dlg = pane->m_sExposure.m_hWnd;
  IAMCameraControl* control = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&control)), S_OK);
  LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
  // Property 4 is the exposure of IAMCameraControl.
  ASSERT_EQ(control->GetRange(4, &mn, &mx, &step, &def, &caps), S_OK);
  if (::IsDlgButtonChecked(dlg, IDC_AUTO_EXPOSURE)) Click(dlg, IDC_AUTO_EXPOSURE);
  HWND slider = ::GetDlgItem(dlg, IDC_EXPOSURE_SLIDER);
  ::SetFocus(slider);
  ::PostMessageW(slider, WM_KEYDOWN, VK_HOME, 0);
  ::PostMessageW(slider, WM_KEYUP, VK_HOME, 0);
  // Flag 2 means manual control, so the wait asks for the shortest exposure set by hand and not
  // for one the camera chose itself.
  PumpMessagesUntil([&] { return control->Get(4, &value, &flags) == S_OK && value == mn && flags == 2; }, 5000);
  ASSERT_EQ(control->Get(4, &value, &flags), S_OK);
  EXPECT_EQ(value, mn);
  EXPECT_EQ(flags, 2);

  // the same camera through its filter's face, as the capture graph hands an own camera out, is the
  // whole camera: its model reaches the pane (the reference model is of kind 0), and the camera SDK's
  // options act on it
  IZoltcam* face = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&face)), S_OK);
  // Attached as an own camera, without the graph, although the same filter is still running inside
  // that graph.
  pane->AttachDevice(nullptr, face, 1, 0);
  EXPECT_EQ(pane->DeviceKind(), 0);
  ASSERT_NE(pane->State().model.productName, nullptr);
  EXPECT_NE(pane->State().model.productName[0], 0);
  EXPECT_TRUE(pane->State().model.flags & MODELFLAG_BITDEPTH12);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(pane->m_bitDepth.m_hWnd, IDC_BITDEPTH_HIGH)));
  EXPECT_TRUE(::IsDlgButtonChecked(pane->m_bitDepth.m_hWnd, IDC_BITDEPTH_8));
  int method = -1;
  // The option is written and read back through the SDK on the filter's interface, to see that the
  // SDK accepts this pointer as it does one it opened itself.
  ASSERT_EQ(zv::g_CameraSdk.Zoltcam_put_Option(face, 18, 3), S_OK);
  ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Option(face, 18, &method), S_OK);
  EXPECT_EQ(method, 3);
  IZoltcamProcessFlag* stages = nullptr;
  ASSERT_EQ(face->QueryInterface(IID_IZoltcamProcessFlag, reinterpret_cast<void**>(&stages)), S_OK);
  ASSERT_EQ(stages->put_ProcessFlag(0x30), S_OK);
  int stage_bits = 0;
  ASSERT_EQ(stages->get_ProcessFlag(&stage_bits), S_OK);
  // Only the low six bits are compared, as the camera may report others beside them. All six are
  // set again afterwards.
  EXPECT_EQ(stage_bits & 0x3F, 0x30);
  stages->put_ProcessFlag(0x3F);
  stages->Release();
  // The pane lets go first, then each interface is released, and only then is the graph closed and
  // the filter unregistered. CoUninitialize comes last because COM has to be up while interfaces
  // are still held.
  pane->AttachDevice(nullptr, nullptr, 0, 0);
  face->Release();
  control->Release();
  filter->Release();
  close_device(graph);
  unreg();
  CoUninitialize();
}

}   // namespace
