// The main frame as a user meets it, in both editions: the bars and their combos, the panes and their
// places (kept across a restart, given up by a reset), the status-bar arrangements that the program's
// layout messages choose, the zoom box's text rules, and heap payloads freed when a message is ignored.
#include "app/shell/main_frame.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/camera/pane/pane_services.h"
#include "app/common/scope_messages.h"
#include "app/common/styles/ui_styles.h"
#include "app/image/core/dib.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/panes/layer_pane.h"
#include "app/shell/frame/tests/frame_test_support.h"
#include "app/shell/startup/app_commands.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/frame/image_windows.h"
#include "app/views/live/live_services.h"
#include "app/views/live/video_frame.h"
#include "app/views/view/scope_view.h"
#include "resources/zoltview_res.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"

// The live capture code's entry. live_video.h brings the capture library's own header, whose
// exports clash with the client wrappers module_entries.h brings (platform/vidlink/client).
void CALLBACK NetCaptureCallback(void* ctx, const void* bytes, int length, const BITMAPINFOHEADER* header);

// glibc's allocator statistics (declared here: the Win32 headers' malloc.h is not glibc's).
struct GlibcMallinfo2 {
  size_t arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks, keepcost;
};
extern "C" GlibcMallinfo2 mallinfo2();

namespace {

class TestApp : public CScopeApp {
 public:
  TestApp() { SetRegistryKey(L"ZvMainFrameTest"); }
  // The program's message boxes are recorded and answered OK.
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    types.push_back(type);
    return IDOK;
  }
  std::vector<std::u16string> messages;
  std::vector<UINT> types;
};
TestApp g_app;

void Pump(int ms = 0) {
  zv::frame_test::PumpApp(g_app, ms);
}

// Idle time, as the program's message loop gives it: the bars run their update handlers.
void PumpIdle() {
  zv::frame_test::PumpAppIdle(g_app, 30);
}

std::string Narrow(const CString& s) {
  std::string out;
  for (LPCWSTR p = s; *p; ++p) out += static_cast<char>(*p);
  return out;
}

// A child window of the test: an MDI child frame that remembers the zoom the frame asks for.
class CTestChild : public CMDIChildWndEx {
  DECLARE_DYNCREATE(CTestChild)
};
IMPLEMENT_DYNCREATE(CTestChild, CMDIChildWndEx)

// A child that, while it is being made, asks for the still-image arrangement (as an image frame's
// activation does).
class CLayoutAskingChild : public CMDIChildWndEx {
  DECLARE_DYNCREATE(CLayoutAskingChild)
 protected:
  int OnCreate(LPCREATESTRUCT cs) {
    if (CMDIChildWndEx::OnCreate(cs) == -1) return -1;
    AfxGetMainWnd()->SendMessage(WM_SCOPE_LAYOUT_IMAGE, 1, 0);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CLayoutAskingChild, CMDIChildWndEx)
BEGIN_MESSAGE_MAP(CLayoutAskingChild, CMDIChildWndEx)
ON_WM_CREATE()
END_MESSAGE_MAP()

int g_lastZoom = 0;
int g_zoomCalls = 0;
// The main frame with the zoom box's value recorded where it would zoom the active image.
class ZoomRecordingFrame : public CMainFrame {
 public:
  void ZoomActiveImage(CMDIChildWnd*, int value) override {
    g_lastZoom = value;
    ++g_zoomCalls;
  }
};

class MainFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zv::frame_test::BindLibrariesWithEnglishTexts();
    zv::frame_test::TranslateLayerTexts();
  }
  void SetUp() override {
    zv::g_Product = {};
    zv::g_Product.app_name = "ZoltView";
    zv::g_Product.company = "Zolt";
    g_app.CleanState();
  }
  void TearDown() override {
    Close();
    g_app.CleanState();
  }
  CMainFrame* Open(bool astro) {
    zv::g_Product.astro_mode = astro;
    frame_ = new ZoomRecordingFrame;
    if (!zv::frame_test::LoadMainFrame(g_app, frame_, astro ? IDR_ASTROFRAME : IDR_MAINFRAME, 1280, 1000)) {
      frame_ = nullptr;
      return nullptr;
    }
    PumpIdle();
    return frame_;
  }
  void Close() {
    if (frame_ && frame_->m_hWnd) frame_->DestroyWindow();   // saves the layout as it goes
    Pump(30);
    frame_ = nullptr;
    g_app.m_pMainWnd = nullptr;
  }
  CMDIChildWnd* Child(CRuntimeClass* rc = RUNTIME_CLASS(CTestChild)) {
    CMDIChildWnd* child = frame_->CreateChildFrame(rc, 130);
    Pump(30);
    return child;
  }
  // "Alpha", "Beta" and "Gamma" in one tab group, the last maximised as the program's image windows
  // show; empty when a window could not be made.
  std::vector<CMDIChildWnd*> ThreeTabbedChildren() {
    std::vector<CMDIChildWnd*> w;
    for (LPCWSTR title : {L"Alpha", L"Beta", L"Gamma"}) {
      CMDIChildWnd* c = Child();
      if (c == nullptr) return {};
      c->SetWindowText(title);
      w.push_back(c);
    }
    frame_->MDIMaximize(w[2]);
    Pump(30);
    return w;
  }
  std::string StatusIds() {
    std::string ids;
    for (int i = 0; i < frame_->m_wndStatusBar.GetCount(); ++i)
      ids += (ids.empty() ? "" : ",") + std::to_string(frame_->m_wndStatusBar.GetItemID(i));
    return ids;
  }
  CMainFrame* frame_ = nullptr;
};

TEST_F(MainFrameTest, MicroscopeEditionStartsWithItsBarsAndPanes) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  // The zoom combo shows 100% in its edit field.
  CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
  ASSERT_NE(zoom, nullptr);
  CString shown;
  ASSERT_NE(zoom->GetComboBox(), nullptr);
  zoom->GetComboBox()->GetWindowText(shown);
  EXPECT_EQ(Narrow(shown), "100%");
  EXPECT_EQ(zoom->GetCount(), 15);
  EXPECT_EQ(Narrow(zoom->GetItem(14)), "Fit to Window");
  // Without magnifications the magnification combo holds only "Not available", selected.
  CMFCToolBarComboBoxButton* magn = CMFCToolBarComboBoxButton::GetByCmd(ID_MAGN_COMBO);
  ASSERT_NE(magn, nullptr);
  EXPECT_EQ(magn->GetCount(), 1);
  EXPECT_EQ(Narrow(magn->GetItem(0)), "Not available");
  EXPECT_EQ(magn->GetCurSel(), 0);
  EXPECT_NE(CMFCToolBarComboBoxButton::GetByCmd(ID_UNIT_COMBO), nullptr);
  // The four drop-down tools carry their menus.
  for (UINT cmd : {ID_TOOL_CIRCLE, ID_TOOL_TWOCIRCLE, ID_TOOL_VERTICAL, ID_TOOL_ANGLE}) {
    const int index = f->m_wndToolBar.CommandToIndex(cmd);
    ASSERT_GE(index, 0) << cmd;
    auto* button = dynamic_cast<CMFCToolBarMenuButton*>(f->m_wndToolBar.GetButton(index));
    ASSERT_NE(button, nullptr) << cmd;
    EXPECT_NE(button->GetMenu(), nullptr) << cmd;
  }
  // One status pane with the application's name.
  ASSERT_EQ(f->m_wndStatusBar.GetCount(), 1);
  EXPECT_EQ(f->m_wndStatusBar.GetItemID(0), static_cast<UINT>(ID_INDICATOR_APP));
  EXPECT_EQ(Narrow(f->m_wndStatusBar.GetPaneText(0)), "ZoltView");
  // Camera, folders and undo in one tab group, the undo pane in front, 300 pixels at 96 DPI wide.
  CTabbedPane* group = f->m_wndCameraPane.GetParentTabbedPane();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(f->m_wndFoldersPane.GetParentTabbedPane(), group);
  EXPECT_EQ(f->m_wndUndoPane.GetParentTabbedPane(), group);
  EXPECT_TRUE(group->IsKindOf(RUNTIME_CLASS(CTabbedPaneEx)));
  CRect r;
  group->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), MulDiv(300, zv::g_ScreenDpiX, 96));
  EXPECT_EQ(f->GetPane(zv::kHistogramPaneId), nullptr);
  // The layer and measurement panes are tabs behind the undo pane; the measurement sheet waits hidden
  // on the bottom edge on a first run.
  for (UINT id : {11u, 12u}) {
    auto* pane = dynamic_cast<CDockablePane*>(f->GetPane(id));
    ASSERT_NE(pane, nullptr) << id;
    EXPECT_EQ(pane->GetParentTabbedPane(), group) << id;
  }
  EXPECT_EQ(group->GetTabsNum(), 5);
  auto* sheet = dynamic_cast<CDockablePane*>(f->GetPane(10));
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->IsAutoHideMode());
  EXPECT_EQ(sheet->GetCurrentAlignment() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
  CString caption;
  f->GetPane(11)->GetWindowText(caption);
  EXPECT_EQ(Narrow(caption), "Layer");
  // Tool tips come from the translated table; commands without an entry use the framework's.
  CMFCToolBarButton select(ID_TOOL_SELECT, 0);
  CString tip;
  EXPECT_TRUE(f->GetToolbarButtonToolTipText(&select, tip));
  EXPECT_EQ(Narrow(tip), "Object Select");
  CMFCToolBarButton other(ID_APP_EXIT, 0);
  EXPECT_FALSE(f->GetToolbarButtonToolTipText(&other, tip));
  // The frame's class name is the fixed one a second start looks for.
  EXPECT_EQ(FindWindowW(zv::kMainFrameClass, nullptr), f->m_hWnd);
}

TEST_F(MainFrameTest, AstronomyEditionHasTheHistogramAtTheBottomAndNoUnitOrMagnification) {
  CMainFrame* f = Open(true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(CMFCToolBarComboBoxButton::GetByCmd(ID_UNIT_COMBO), nullptr);
  EXPECT_EQ(CMFCToolBarComboBoxButton::GetByCmd(ID_MAGN_COMBO), nullptr);
  ASSERT_NE(CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO), nullptr);
  CBasePane* pane = f->GetPane(zv::kHistogramPaneId);
  ASSERT_EQ(pane, &f->m_wndHistogramPane);
  EXPECT_TRUE(f->m_wndHistogramPane.IsAutoHideMode());   // a first run hides it on its edge
  EXPECT_EQ(f->m_wndHistogramPane.GetCurrentAlignment() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
  EXPECT_NE(f->m_wndHistogramPane.m_wndBody.m_hWnd, nullptr);
  for (UINT id : {10u, 11u, 12u}) EXPECT_EQ(f->GetPane(id), nullptr) << id;
}

TEST_F(MainFrameTest, AFloatedPaneFloatsAgainAfterARestartAndAResetGivesTheFirstLayout) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  CRect r(200, 200, 500, 600);
  ASSERT_TRUE(f->m_wndFoldersPane.FloatPane(r));
  Pump(50);
  ASSERT_TRUE(f->m_wndFoldersPane.IsFloating());
  // A floating pane is no longer a tab of its old group.
  EXPECT_LT(f->m_wndCameraPane.GetParentTabbedPane()->GetTabWnd()->GetTabFromHwnd(f->m_wndFoldersPane.m_hWnd), 0);
  Close();
  f = Open(false);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->m_wndFoldersPane.IsFloating());
  EXPECT_LT(f->m_wndCameraPane.GetParentTabbedPane()->GetTabWnd()->GetTabFromHwnd(f->m_wndFoldersPane.m_hWnd), 0);
  EXPECT_EQ(f->m_wndCameraPane.GetParentTabbedPane(), f->m_wndUndoPane.GetParentTabbedPane());
  Close();
  // A reset of the layout removes the saved workspace; the next start docks everything again.
  ASSERT_TRUE(g_app.CleanState());
  f = Open(false);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->m_wndFoldersPane.IsFloating());
  EXPECT_EQ(f->m_wndFoldersPane.GetParentTabbedPane(), f->m_wndCameraPane.GetParentTabbedPane());
}

// The docking state of the main frame's layout under the test's registry key.
CString DockingKey() {
  CString key = g_app.GetRegSectionPath();
  CString part;
  part.Format(L"\\DockingManager-%u", static_cast<UINT>(IDR_MAINFRAME));
  return key + part;
}

// Rewrites a saved workspace as a program without the layer panes left it: no place of panes 10 to 12,
// no tab of them in any group.
void ForgetLayerPanesInSavedState() {
  const CString base = DockingKey();
  for (LPCWSTR id : {L"10", L"11", L"12"}) RegDeleteTreeW(HKEY_CURRENT_USER, base + L"\\Pane-" + id);
  auto without = [](const CString& list) {
    CString out;
    int start = 0;
    CString token = list.Tokenize(L",", start);
    while (!token.IsEmpty()) {
      if (token != L"10" && token != L"11" && token != L"12") out += (out.IsEmpty() ? L"" : L",") + token;
      token = list.Tokenize(L",", start);
    }
    return out;
  };
  auto rewrite = [&](const CString& key_name, LPCWSTR value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_name, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
    WCHAR text[512] = {};
    DWORD size = sizeof text - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      const CString kept = without(CString(text));
      RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(kept.GetString()),
                     static_cast<DWORD>((kept.GetLength() + 1) * sizeof(WCHAR)));
    }
    RegCloseKey(key);
  };
  rewrite(base, L"Panes");
  for (int g = 0; g < 8; ++g) {
    CString group;
    group.Format(L"%s\\TabGroup-%d", base.GetString(), g);
    rewrite(group, L"Tabs");
  }
}

TEST_F(MainFrameTest, AWorkspaceSavedBeforeTheLayerPanesExistedGetsThemBackAsTabsOfTheUndoGroup) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->m_wndFoldersPane.FloatPane(CRect(200, 200, 500, 600)));
  Pump(50);
  HWND old_layer = zv::layers::LayerPane() ? zv::layers::LayerPane()->m_hWnd : nullptr;
  HWND old_undo = f->m_wndUndoPane.m_hWnd;
  Close();
  EXPECT_EQ(zv::layers::LayerPane(), nullptr);
  EXPECT_FALSE(IsWindow(old_layer));
  EXPECT_FALSE(IsWindow(old_undo));
  ForgetLayerPanesInSavedState();
  f = Open(false);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->m_wndFoldersPane.IsFloating());
  // The layer and measurement panes, unknown to that layout, are tabs of the undo pane's group again.
  CTabbedPane* group = f->m_wndUndoPane.GetParentTabbedPane();
  ASSERT_NE(group, nullptr);
  for (UINT id : {11u, 12u}) {
    auto* pane = dynamic_cast<CDockablePane*>(f->GetPane(id));
    ASSERT_NE(pane, nullptr) << id;
    EXPECT_EQ(pane->GetParentTabbedPane(), group) << id;
  }
  EXPECT_TRUE(f->m_wndFoldersPane.IsFloating());
  std::string tabs;
  for (int i = 0; i < group->GetTabsNum(); ++i) tabs += std::to_string(group->GetTabPane(i)->GetDlgCtrlID()) + " ";
  EXPECT_EQ(tabs, "21 23 11 12 ");   // camera, undo, layers, measurement
  EXPECT_TRUE(group->IsVisible());
  // The sheet has no saved place either: it stays where the program put it, shown.
  ASSERT_NE(f->GetPane(10), nullptr);
  EXPECT_TRUE(f->GetPane(10)->IsVisible());
  ASSERT_NE(Child(), nullptr);
}

TEST_F(MainFrameTest, ZoomTextTypedIntoTheComboFollowsItsRules) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(Child(), nullptr);
  CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
  ASSERT_NE(zoom, nullptr);
  CComboBox* box = zoom->GetComboBox();
  ASSERT_NE(box, nullptr);
  struct Case {
    LPCWSTR text;
    int calls;   // 1: the active image zooms to `value`
    int value;
  } cases[] = {{L" 150 % ", 1, 150},     {L"150x", 0, 0},           {L"99999999999", 0, 0}, {L"\t75", 1, 75},
               {L"Fit to Width", 1, -1}, {L"Fit to Window", 1, -3}, {L"   ", 0, 0},         {L"50%%", 0, 0}};
  for (const Case& c : cases) {
    g_zoomCalls = 0;
    g_lastZoom = 0;
    box->SetWindowText(c.text);
    // Enter in the edit field.
    HWND edit = GetWindow(box->m_hWnd, GW_CHILD);
    HWND target = edit ? edit : box->m_hWnd;
    PostMessageW(target, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(target, WM_KEYUP, VK_RETURN, 0xC0000001);
    Pump(30);
    EXPECT_EQ(g_zoomCalls > 0 ? 1 : 0, c.calls) << Narrow(CString(c.text));
    if (c.calls) {
      EXPECT_EQ(g_lastZoom, c.value) << Narrow(CString(c.text));
    }
    // The text stays as typed.
    CString now;
    box->GetWindowText(now);
    EXPECT_EQ(Narrow(now), Narrow(CString(c.text)));
  }
  // A view's zoom shows in the combo.
  f->UpdateZoomCombo(3, 2);
  CString now;
  box->GetWindowText(now);
  EXPECT_EQ(Narrow(now), "150%");
  // The last window closed: the box shows the start's 100% again, not that window's zoom.
  for (int i = 0; i < 8 && f->MDIGetActive() != nullptr; ++i) {
    f->MDIGetActive()->SendMessage(WM_CLOSE);
    Pump(30);
  }
  ASSERT_EQ(f->MDIGetActive(), nullptr);
  f->m_wndToolBar.OnUpdateCmdUI(f, FALSE);
  box->GetWindowText(now);
  EXPECT_EQ(Narrow(now), "100%");
}

TEST_F(MainFrameTest, LayoutMessagesChooseTheStatusBarArrangement) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  // A child that asks for a layout while the factory makes it is not heard; the factory's own
  // request comes after (a plain child has no kind, so none).
  CMDIChildWnd* child = Child(RUNTIME_CLASS(CLayoutAskingChild));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(f->GetLayout(), 0);
  EXPECT_EQ(StatusIds(), "122");

  f->PostMessage(WM_SCOPE_LAYOUT_IMAGE, 1, 0);
  Pump(20);
  EXPECT_EQ(f->GetLayout(), 1);
  EXPECT_EQ(StatusIds(), "149,154,152,156,31259,158");
  const int screen = GetSystemMetrics(SM_CXMAXIMIZED);
  EXPECT_EQ(f->m_wndStatusBar.GetPaneWidth(1), (screen * 120) >> 10);
  EXPECT_TRUE(f->m_wndStatusBar.GetPaneStyle(0) & SBPS_STRETCH);
  EXPECT_TRUE(f->m_wndStatusBar.GetPaneStyle(3) & SBPS_POPOUT);
  // The same arrangement again changes nothing, texts included.
  f->m_wndStatusBar.SetPaneText(0, L"photo.tif");
  f->PostMessage(WM_SCOPE_LAYOUT_IMAGE, 1, 0);
  Pump(20);
  EXPECT_EQ(Narrow(f->m_wndStatusBar.GetPaneText(0)), "photo.tif");

  f->PostMessage(WM_SCOPE_LAYOUT_VIDEO, 1, 0);
  Pump(20);
  EXPECT_EQ(f->GetLayout(), 2);
  EXPECT_EQ(StatusIds(), "140,173,147,31262,31260,31263,31259");
  EXPECT_EQ(Narrow(f->m_wndStatusBar.GetPaneText(0)), "");
  // wParam 0 records the layout only.
  f->PostMessage(WM_SCOPE_LAYOUT_BROWSE, 0, 0);
  Pump(20);
  EXPECT_EQ(f->GetLayout(), 3);
  EXPECT_EQ(StatusIds(), "140,173,147,31262,31260,31263,31259");
  f->PostMessage(WM_SCOPE_LAYOUT_IMAGE, 0, 0);
  f->PostMessage(WM_SCOPE_LAYOUT_BROWSE, 1, 0);
  Pump(20);
  EXPECT_EQ(StatusIds(), "141,144,142");

  // A reset while a child is active changes nothing; after the last child it is the one pane.
  f->PostMessage(WM_SCOPE_RESETSTATUS, 0, 0);
  Pump(20);
  EXPECT_EQ(f->GetLayout(), 3);
  child->DestroyWindow();
  Pump(20);
  f->PostMessage(WM_SCOPE_RESETSTATUS, 0, 0);
  PumpIdle();
  EXPECT_EQ(f->GetLayout(), 0);
  EXPECT_EQ(StatusIds(), "122");
  EXPECT_EQ(Narrow(f->m_wndStatusBar.GetPaneText(0)), "ZoltView");
}

TEST_F(MainFrameTest, AstronomyArrangementsHaveTheirOwnPanes) {
  CMainFrame* f = Open(true);
  ASSERT_NE(f, nullptr);
  f->SendMessage(WM_SCOPE_LAYOUT_IMAGE, 1, 0);
  EXPECT_EQ(StatusIds(), "149,154,152,156,159");
  f->SendMessage(WM_SCOPE_LAYOUT_VIDEO, 1, 0);
  EXPECT_EQ(StatusIds(), "140,173,147,31260,31263");
}

// The pixels of a window's client rectangle r that stand out from the colour at its corner (the
// caption's own background): the caption text and glyph as the user sees them.
int StandingOut(HWND wnd, const RECT& r) {
  HDC dc = GetDC(wnd);
  const COLORREF back = GetPixel(dc, r.left + 1, r.top + 1);
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      if (c == CLR_INVALID) continue;
      const int d = std::abs(GetRValue(c) - GetRValue(back)) + std::abs(GetGValue(c) - GetGValue(back)) +
                    std::abs(GetBValue(c) - GetBValue(back));
      if (d > 150) ++count;
    }
  ReleaseDC(wnd, dc);
  return count;
}

// A change of the visual style recolours the panes that colour their contents: after the black
// scheme and then Office XP, the camera pane's section captions are readable and the undo list has
// the style's colours.
TEST_F(MainFrameTest, AStyleChangeRecoloursTheCameraAndUndoPanesAndOfficeXpCaptionsAreReadable) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  f->PostMessage(WM_SCOPE_SHOWPANE, 24, 0);
  Pump(60);
  CCameraPane& pane = f->m_wndCameraPane;
  ASSERT_TRUE(pane.IsVisible());
  ASSERT_GT(pane.GetGroupCount(), 0);
  // The look, its stored choice and the Office 2007 scheme go back as they were for the other tests.
  CRuntimeClass* const look = CMFCVisualManager::GetInstance()->GetRuntimeClass();
  const auto scheme = CMFCVisualManagerOffice2007::GetStyle();
  const int applied = zv::g_UiStyleApplied, stored = g_app.GetProfileInt(L"Settings", L"UIStyle", -1);
  for (int style : {4, 9}) {   // Office 2007 black, Office XP
    SCOPED_TRACE(style);
    g_app.ApplyUiStyle(style);
    PumpIdle();
    pane.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(60);
    for (int g = 0; g < pane.GetGroupCount(); ++g) {
      const CRect caption = pane.GetTaskGroup(g)->m_rect;
      if (caption.IsRectEmpty()) continue;
      EXPECT_GT(StandingOut(pane.m_hWnd, caption), 20) << "caption of group " << g << " unreadable";
    }
    CListCtrl& list = f->m_wndUndoPane.List();
    ASSERT_NE(list.m_hWnd, nullptr);
    EXPECT_EQ(ListView_GetBkColor(list.m_hWnd), VmBackgroundColor());
    EXPECT_EQ(ListView_GetTextColor(list.m_hWnd), VmTextColor());
  }
  zv::test::SaveScreenPicture("main-frame-office-xp-camera-pane");
  CMFCVisualManagerOffice2007::SetStyle(scheme);
  CMFCVisualManager::SetDefaultManager(look);
  zv::g_UiStyleApplied = applied;
  if (stored < 0)
    g_app.WriteProfileString(L"Settings", L"UIStyle", nullptr);
  else
    g_app.WriteProfileInt(L"Settings", L"UIStyle", stored);
  PumpIdle();
}

// ---- real input: the pointer, a click, a key in a menu that is open ----

void MouseTo(CPoint p) {
  SetCursorPos(p.x, p.y);
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;   // a move of nothing: the window under the cursor sees it
  SendInput(1, &in, sizeof in);
  Pump(30);
}
// Presses or releases a button and pumps until this thread has taken the button's message.
void MouseButton(DWORD flags) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
  const bool right = flags & (MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP);
  const bool down = flags & (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN);
  const DWORD end = GetTickCount() + 3000;
  do {
    Pump(10);
  } while (((GetKeyState(right ? VK_RBUTTON : VK_LBUTTON) & 0x8000) != 0) != down && GetTickCount() < end);
  Pump(30);
}
WORD g_menuKey = 0;
void CALLBACK PressMenuKey(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = g_menuKey;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}
CRect ScreenRect(HWND w) {
  CRect r;
  GetWindowRect(w, &r);
  return r;
}
// The middle of a child window's tab in the strip of its group, on the screen.
CPoint TabPoint(CMainFrame* f, CWnd* child) {
  CMFCTabCtrl* tabs = f->GetMDITabGroup(f->FindMDITabGroup(child->m_hWnd));
  CRect r;
  if (!tabs || !tabs->GetTabRect(tabs->GetTabFromHwnd(child->m_hWnd), r)) return CPoint(-1, -1);
  CPoint at = r.CenterPoint();
  tabs->ClientToScreen(&at);
  return at;
}
// The tab labels of a group, in their order.
std::vector<std::string> TabLabels(CMainFrame* f, int group) {
  std::vector<std::string> out;
  CMFCTabCtrl* tabs = f->GetMDITabGroup(group);
  for (int i = 0; tabs && i < tabs->GetTabsNum(); ++i) {
    CString l;
    tabs->GetTabLabel(i, l);
    out.push_back(Narrow(l));
  }
  return out;
}
// A right click on the window's tab, then the key of an item in the menu that opens.
void ChooseOnTab(CMainFrame* f, CWnd* child, WORD key) {
  MouseTo(TabPoint(f, child));
  g_menuKey = key;
  SetTimer(nullptr, 0, 300, PressMenuKey);
  MouseButton(MOUSEEVENTF_RIGHTDOWN);
  MouseButton(MOUSEEVENTF_RIGHTUP);   // the menu's own loop runs in here until the key chose
  Pump(60);
}

TEST_F(MainFrameTest, TheTabMenuKeysMakeTabGroupsAndMoveWindowsBetweenThem) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  const std::vector<CMDIChildWnd*> w = ThreeTabbedChildren();
  ASSERT_EQ(w.size(), 3u);
  const auto offered = [&] {
    std::string out;
    for (UINT id : {ID_NEW_VERT_GROUP, ID_NEW_HORZ_GROUP, ID_MOVE_NEXT_GROUP, ID_MOVE_PREV_GROUP})
      out += zv::frame_test::CommandEnabled(f, id) ? '1' : '0';
    return out;
  };
  const auto shown = [](CWnd* c) { return IsWindowVisible(c->m_hWnd) != FALSE; };
  // One group of three: a new group either way, nowhere to move.
  EXPECT_EQ(offered(), "1100");

  // New Vertical Tab Group (V) on Gamma's tab: Gamma stands in a group of its own on the right, with
  // its own strip above it; Beta is the left group's front window.
  ChooseOnTab(f, w[2], 'V');
  ASSERT_EQ(f->GetMDITabGroupCount(), 2);
  EXPECT_TRUE(f->AreMDITabGroupsVertical());
  EXPECT_EQ(TabLabels(f, 0), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(TabLabels(f, 1), (std::vector<std::string>{"Gamma"}));
  EXPECT_TRUE(shown(w[1]) && shown(w[2]));
  EXPECT_FALSE(shown(w[0]));
  EXPECT_FALSE(IsZoomed(w[2]->m_hWnd));
  CRect left = ScreenRect(w[1]->m_hWnd), right = ScreenRect(w[2]->m_hWnd);
  EXPECT_LE(left.right, right.left);
  EXPECT_EQ(left.top, right.top);
  EXPECT_EQ(left.bottom, right.bottom);
  EXPECT_GT(right.Width(), 200);
  CRect strip = ScreenRect(f->GetMDITabGroup(1)->m_hWnd);
  EXPECT_TRUE(f->GetMDITabGroup(1)->IsWindowVisible());
  EXPECT_EQ(strip.bottom, right.top);
  EXPECT_EQ(strip.left, right.left);
  EXPECT_EQ(ScreenRect(f->GetMDITabGroup(0)->m_hWnd).bottom, left.top);
  // Gamma alone: no new group (and none across the vertical ones), only back to the previous group.
  EXPECT_EQ(f->MDIGetActive(), w[2]);
  EXPECT_EQ(offered(), "0001");

  // Beta, chosen by its tab, moves to the next group (X): Alpha fronts the left group.
  MouseTo(TabPoint(f, w[1]));
  MouseButton(MOUSEEVENTF_LEFTDOWN);
  MouseButton(MOUSEEVENTF_LEFTUP);
  ASSERT_EQ(f->MDIGetActive(), w[1]);
  EXPECT_EQ(offered(), "1010");
  ChooseOnTab(f, w[1], 'X');
  EXPECT_EQ(TabLabels(f, 0), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(TabLabels(f, 1), (std::vector<std::string>{"Gamma", "Beta"}));
  EXPECT_TRUE(shown(w[0]) && shown(w[1]));
  EXPECT_FALSE(shown(w[2]));
  EXPECT_LE(ScreenRect(w[0]->m_hWnd).right, ScreenRect(w[1]->m_hWnd).left);
  f->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  zv::test::SaveScreenPicture("mdi-tab-groups");

  // Alpha follows (X): its group goes, the three are one group again and the front one is maximised.
  ChooseOnTab(f, w[0], 'X');
  ASSERT_EQ(f->GetMDITabGroupCount(), 1);
  EXPECT_EQ(TabLabels(f, 0), (std::vector<std::string>{"Gamma", "Beta", "Alpha"}));
  EXPECT_EQ(f->MDIGetActive(), w[0]);
  EXPECT_TRUE(IsZoomed(w[0]->m_hWnd));
  EXPECT_EQ(ScreenRect(f->GetMDITabGroup(0)->m_hWnd).bottom, ScreenRect(f->m_hWndMDIClient).top);

  // New Horizontal Tab Group (H) on Alpha: Alpha below the others; the groups lie one above the other,
  // so a vertical one is no longer offered.
  ChooseOnTab(f, w[0], 'H');
  ASSERT_EQ(f->GetMDITabGroupCount(), 2);
  EXPECT_FALSE(f->AreMDITabGroupsVertical());
  EXPECT_GE(ScreenRect(w[0]->m_hWnd).top, ScreenRect(w[1]->m_hWnd).bottom);
  f->MDIActivate(w[1]);
  Pump(30);
  EXPECT_EQ(offered(), "0110");
  // Closing the lower group's one window ends the groups.
  w[0]->SendMessage(WM_CLOSE);
  Pump(60);
  EXPECT_EQ(f->GetMDITabGroupCount(), 1);
  EXPECT_EQ(TabLabels(f, 0), (std::vector<std::string>{"Gamma", "Beta"}));
}

// The mouse presses at `from`, moves to `to` in steps (a drag, not a jump) and lets go there.
void Drag(CPoint from, CPoint to) {
  MouseTo(from);
  MouseButton(MOUSEEVENTF_LEFTDOWN);
  for (int step = 1; step <= 6; ++step)
    MouseTo(CPoint(from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6));
  MouseButton(MOUSEEVENTF_LEFTUP);
  Pump(60);
}

// The divider between two tab groups, dragged with the mouse, resizes them, and a tab dragged onto
// another group takes its window there; the last window to leave a group ends the groups.
TEST_F(MainFrameTest, TheDividerBetweenTabGroupsDragsAndATabDraggedToAnotherGroupTakesItsWindowThere) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  const std::vector<CMDIChildWnd*> w = ThreeTabbedChildren();
  ASSERT_EQ(w.size(), 3u);
  ChooseOnTab(f, w[2], 'V');   // Alpha and Beta | Gamma
  ASSERT_EQ(f->GetMDITabGroupCount(), 2);
  const CRect left = ScreenRect(w[1]->m_hWnd), right = ScreenRect(w[2]->m_hWnd);
  ASSERT_GT(right.left - left.right, 1) << "no divider to take hold of";

  // The divider dragged 150 pixels to the right: the left group widens by that, the right one
  // narrows, the outer edges and the right group's strip stay with their windows.
  const CPoint grip((left.right + right.left) / 2, left.CenterPoint().y);
  Drag(grip, grip + CPoint(150, 0));
  CRect l2 = ScreenRect(w[1]->m_hWnd), r2 = ScreenRect(w[2]->m_hWnd);
  EXPECT_NEAR(l2.Width(), left.Width() + 150, 2);
  EXPECT_NEAR(r2.Width(), right.Width() - 150, 2);
  EXPECT_EQ(l2.left, left.left);
  EXPECT_EQ(r2.right, right.right);
  EXPECT_EQ(ScreenRect(f->GetMDITabGroup(1)->m_hWnd).left, r2.left);
  EXPECT_EQ(ScreenRect(f->GetMDITabGroup(0)->m_hWnd).right, l2.right);
  // Dragged against the frame's edge it stops short: the right group keeps its strip and some room.
  const CPoint grip2((l2.right + r2.left) / 2, l2.CenterPoint().y);
  Drag(grip2, CPoint(right.right + 40, grip2.y));
  r2 = ScreenRect(w[2]->m_hWnd);
  EXPECT_GE(r2.Width(), f->GetMDITabGroup(1)->GetTabsHeight());
  EXPECT_LT(r2.Width(), right.Width() - 150);
  EXPECT_EQ(r2.right, right.right);

  // Beta's tab dragged onto the right group's strip: Beta stands in front there, Alpha alone on the left.
  Drag(TabPoint(f, w[1]), ScreenRect(f->GetMDITabGroup(1)->m_hWnd).CenterPoint());
  ASSERT_EQ(f->GetMDITabGroupCount(), 2);
  EXPECT_EQ(TabLabels(f, 0), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(TabLabels(f, 1), (std::vector<std::string>{"Gamma", "Beta"}));
  EXPECT_EQ(f->MDIGetActive(), w[1]);
  EXPECT_TRUE(IsWindowVisible(w[1]->m_hWnd) && IsWindowVisible(w[0]->m_hWnd));
  EXPECT_FALSE(IsWindowVisible(w[2]->m_hWnd));
  // A tab let go on its own group's windows changes nothing.
  Drag(TabPoint(f, w[0]), ScreenRect(w[0]->m_hWnd).CenterPoint());
  EXPECT_EQ(TabLabels(f, 0), (std::vector<std::string>{"Alpha"}));
  // Alpha's tab dropped on the right group's window: its group goes, one group of three is left.
  Pump(static_cast<int>(GetDoubleClickTime()) + 100);   // a second press on the tab, not a double click
  Drag(TabPoint(f, w[0]), ScreenRect(w[1]->m_hWnd).CenterPoint());
  ASSERT_EQ(f->GetMDITabGroupCount(), 1);
  EXPECT_EQ(TabLabels(f, 0), (std::vector<std::string>{"Gamma", "Beta", "Alpha"}));
  EXPECT_EQ(f->MDIGetActive(), w[0]);
}

TEST_F(MainFrameTest, TheToolBarCombosShowTheFramesTipsAndTheLooksColours) {
  // The dark look: the combos' fields take its window colours.
  CRuntimeClass* const look = CMFCVisualManager::GetInstance()->GetRuntimeClass();
  const auto scheme = CMFCVisualManagerOffice2007::GetStyle();
  const int applied = zv::g_UiStyleApplied, stored = g_app.GetProfileInt(L"Settings", L"UIStyle", -1);
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  g_app.ApplyUiStyle(4);   // Office 2007 black
  PumpIdle();
  for (UINT id : {ID_ZOOM_COMBO, ID_UNIT_COMBO, ID_MAGN_COMBO}) {
    SCOPED_TRACE(id);
    auto* button = dynamic_cast<CMFCToolBarComboBoxButtonTooltip*>(CMFCToolBarComboBoxButton::GetByCmd(id));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetComboBox(), nullptr);
    // The pointer rests on the combo itself: its tip shows the frame's text for the command.
    CString expected;
    ASSERT_TRUE(f->GetToolbarButtonToolTipText(button, expected));
    HWND tip = button->GetToolTip();
    ASSERT_NE(tip, nullptr);
    MouseTo(ScreenRect(button->GetComboBox()->m_hWnd).CenterPoint() + CPoint(-10, 0));
    const DWORD end = GetTickCount() + 4000;
    while (!IsWindowVisible(tip) && GetTickCount() < end) Pump(20);
    ASSERT_TRUE(IsWindowVisible(tip)) << "no tip over the combo";
    WCHAR text[128] = {};
    GetWindowTextW(tip, text, 128);
    EXPECT_EQ(Narrow(text), Narrow(expected));
    MouseTo(CPoint(640, 600));   // away: the tip goes
  }
  // The zoom field is painted in the look's window colour, not the system's white.
  CComboBox* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO)->GetComboBox();
  COMBOBOXINFO info = {sizeof info, {}, {}, 0, nullptr, nullptr, nullptr};
  ASSERT_TRUE(GetComboBoxInfo(zoom->m_hWnd, &info));
  ASSERT_NE(info.hwndItem, nullptr);
  RedrawWindow(zoom->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(30);
  CRect field;
  GetClientRect(info.hwndItem, &field);
  HDC dc = GetDC(info.hwndItem);
  const COLORREF blank = GetPixel(dc, field.right - 3, field.bottom / 2);
  ReleaseDC(info.hwndItem, dc);
  EXPECT_NE(VmBackgroundColor(), RGB(255, 255, 255));
  EXPECT_EQ(blank, VmBackgroundColor());
  CMFCVisualManagerOffice2007::SetStyle(scheme);
  CMFCVisualManager::SetDefaultManager(look);
  zv::g_UiStyleApplied = applied;
  if (stored < 0)
    g_app.WriteProfileString(L"Settings", L"UIStyle", nullptr);
  else
    g_app.WriteProfileInt(L"Settings", L"UIStyle", stored);
  PumpIdle();
}

TEST_F(MainFrameTest, PayloadMessagesThatAreIgnoredStillFreeTheirPayload) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  // Blocks big enough to show in the allocator's count, small enough to come from its heap.
  constexpr size_t kBlock = 96 * 1024;
  auto allocated = [] { return mallinfo2().uordblks; };
  auto heap_path = [] {
    auto* p = static_cast<WCHAR*>(std::malloc(kBlock));
    lstrcpyW(p, L"Z:\\video.avi");
    return p;
  };
  struct Case {
    const char* what;
    bool live;
    UINT msg;
    LPARAM lparam;
  } cases[] = {{"play video while a live frame exists", true, WM_SCOPE_PLAYVIDEO, 0},
               {"play a stream while a live frame exists", true, WM_SCOPE_PLAYVIDEO, 1}};
  CMDIChildWnd* live = Child();
  for (const Case& c : cases) {
    f->m_pLiveFrame = c.live ? live : nullptr;
    const size_t before = allocated();
    WCHAR* path = heap_path();
    ASSERT_GT(allocated(), before + kBlock / 2) << c.what;
    ASSERT_TRUE(f->PostMessage(c.msg, reinterpret_cast<WPARAM>(path), c.lparam));
    Pump(30);
    EXPECT_LT(allocated(), before + kBlock / 2) << c.what;
  }
  f->m_pLiveFrame = nullptr;
  // A device record without a display name is refused and freed, strings included.
  const size_t before = allocated();
  auto* record = static_cast<ScopeDeviceRecord*>(std::calloc(1, sizeof(ScopeDeviceRecord)));
  record->path = heap_path();
  record->name = nullptr;
  record->kind = 3;
  ASSERT_TRUE(f->PostMessage(WM_SCOPE_OPENCAMERA, reinterpret_cast<WPARAM>(record), 0));
  Pump(30);
  EXPECT_LT(allocated(), before + kBlock / 2);
}

TEST_F(MainFrameTest, DeviceEventsCountTheirTimersAndEndThem) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f->SendMessage(WM_DEVICECHANGE, 0x0007, 0));
  f->SendMessage(WM_DEVICECHANGE, 0x8000, 0);
  EXPECT_EQ(f->m_nDeviceTimerCount[0], 3);
  EXPECT_EQ(f->m_nDeviceTimerCount[2], 3);
  EXPECT_EQ(f->m_nDeviceTimerCount[4], 1);
  // Every counted event is served; then the counts are back to 0.
  const DWORD end = GetTickCount() + 8000;
  auto pending = [&] {
    int n = 0;
    for (int c : f->m_nDeviceTimerCount) n += c;
    return n;
  };
  while (pending() > 0 && GetTickCount() < end) Pump(20);
  EXPECT_EQ(pending(), 0);
}

TEST_F(MainFrameTest, ShowPaneBringsBackAHiddenPane) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  f->ShowPane(&f->m_wndFoldersPane, FALSE, FALSE, FALSE);
  Pump(20);
  ASSERT_FALSE(f->m_wndFoldersPane.IsVisible());
  f->PostMessage(WM_SCOPE_SHOWPANE, 2, 0);
  Pump(30);
  EXPECT_TRUE(f->m_wndFoldersPane.IsVisible());
  // The pane commands hide and show a pane of its own (here floated off its tab group).
  ASSERT_TRUE(f->m_wndUndoPane.FloatPane(CRect(300, 300, 600, 700)));
  Pump(30);
  ASSERT_TRUE(f->m_wndUndoPane.IsVisible());
  f->SendMessage(WM_COMMAND, ID_PANE_UNDO, 0);
  Pump(20);
  EXPECT_FALSE(f->m_wndUndoPane.IsVisible());
  f->SendMessage(WM_COMMAND, ID_PANE_UNDO, 0);
  Pump(20);
  EXPECT_TRUE(f->m_wndUndoPane.IsVisible());
}

// A window that records the program's messages its children send or post to it.
class CRecorder : public CWnd {
 public:
  UINT last = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SCOPE_STATUSCLICK || msg == 1125 || msg == WM_SCOPE_LAYERTOOL) {
      last = msg;
      wp = wParam;
      lp = lParam;
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(MainFrameTest, StatusRightClickAndEnterInAnEditReachTheirOwners) {
  CRecorder owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             CRect(0, 0, 600, 200), nullptr, 0));
  CMFCStatusBarMoreClick bar;
  ASSERT_TRUE(bar.Create(&owner, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR));
  const UINT ids[] = {149, 152};
  bar.SetIndicators(ids, 2);
  bar.SetPaneInfo(0, 149, SBPS_NORMAL, 150);
  bar.SetPaneInfo(1, 152, SBPS_STRETCH, 150);
  CRect client;
  owner.GetClientRect(&client);
  bar.SetWindowPos(nullptr, 0, client.bottom - 24, client.Width(), 24, SWP_NOZORDER);
  bar.RecalcLayout();
  Pump(20);
  CRect pane;
  bar.GetItemRect(1, &pane);
  const CPoint at = pane.CenterPoint();
  bar.PostMessage(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  Pump(20);
  EXPECT_EQ(owner.last, static_cast<UINT>(WM_SCOPE_STATUSCLICK));
  EXPECT_EQ(owner.wp, 152u);
  EXPECT_EQ(LOWORD(owner.lp), at.x);
  EXPECT_EQ(HIWORD(owner.lp), at.y);

  // Enter in the edit field sends the owning dialog's message.
  owner.last = 0;
  CMFCEditWithReturn edit;
  edit.m_nReturnMessage = 1125;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 30), &owner, 1000));
  EXPECT_TRUE(edit.SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS);
  edit.PostMessage(WM_KEYDOWN, VK_RETURN, 1);
  Pump(20);
  EXPECT_EQ(owner.last, 1125u);
  edit.DestroyWindow();
  bar.DestroyWindow();
  owner.DestroyWindow();
}

TEST_F(MainFrameTest, ABandDrawnInAnImageShowsItsRectangleInTheStatusBar) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  PackedDib* picture = dib_create(300, 200, 24, false);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t* px = dib_row(picture, y) + x * 3;
      px[0] = static_cast<uint8_t>(x * 255 / 300), px[1] = static_cast<uint8_t>(y * 255 / 200), px[2] = 160;
    }
  CScopeView* v = zv::views::NewImageFromDib(picture, nullptr, 0, nullptr, 0, 0.0);
  ASSERT_NE(v, nullptr);
  Pump(60);
  const int pane = f->m_wndStatusBar.CommandToIndex(156);
  ASSERT_GE(pane, 0) << StatusIds();
  // Pixels inside the pane (its border left out) that differ from the pane's background: its text.
  auto text_pixels = [f, pane] {
    CRect item;
    f->m_wndStatusBar.GetItemRect(pane, &item);
    f->m_wndStatusBar.UpdateWindow();
    HDC dc = GetDC(f->m_wndStatusBar.m_hWnd);
    const COLORREF background = GetPixel(dc, item.left + 4, item.top + 4);
    int n = 0;
    for (int y = item.top + 4; y < item.bottom - 4; ++y)
      for (int x = item.left + 4; x < item.right - 4; ++x)
        if (GetPixel(dc, x, y) != background) ++n;
    ReleaseDC(f->m_wndStatusBar.m_hWnd, dc);
    return n;
  };
  EXPECT_EQ(text_pixels(), 0);
  auto at = [v](float x, float y) {
    const CPoint p = v->ImageToClient(x, y);
    return MAKELPARAM(p.x, p.y);
  };
  // The user drags a band from (10, 10) to (110, 60) over the picture.
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, at(60, 35));
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, at(110, 60));
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, at(110, 60));
  Pump(60);
  EXPECT_EQ(Narrow(f->m_wndStatusBar.GetPaneText(pane)), "10,10 100x50");
  // The layer pane in front of its group, for the picture of the main window.
  f->SendMessage(WM_COMMAND, ID_PANE_LAYER, 0);
  Pump(60);
  f->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(150);
  EXPECT_EQ(Narrow(f->m_wndStatusBar.GetPaneText(pane)), "10,10 100x50");
  EXPECT_GT(text_pixels(), 20);
  zv::test::SaveScreenPicture("main-frame-layer-panes");
  // Select None empties the readout.
  v->m_Select.SelectNone();
  Pump(20);
  EXPECT_EQ(Narrow(f->m_wndStatusBar.GetPaneText(pane)), "");
  EXPECT_EQ(text_pixels(), 0);
  // A new picture would ask to be saved: the window closes without asking.
  v->m_Flags = 0;
  v->m_Frame->SendMessage(WM_CLOSE);
  Pump(30);
}

TEST_F(MainFrameTest, TheFrameGoesWithItsChildrenAfterOneOfThemWasClosed) {
  // The system destroys the MDI client before its children; the frame must not leave them to it
  // (seen: a crash in the client's own handling of the children's destruction, the test program then
  // kept alive by a helper thread).
  for (bool astro : {false, true}) {
    CMainFrame* f = Open(astro);
    ASSERT_NE(f, nullptr);
    CMDIChildWnd* first = Child();
    ASSERT_NE(first, nullptr);
    CMDIChildWnd* second = Child();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(Child(), nullptr);
    second->PostMessage(WM_CLOSE);
    Pump(60);
    const HWND client = f->m_hWndMDIClient, kept = first->m_hWnd;
    ASSERT_TRUE(IsWindow(kept));
    Close();
    EXPECT_FALSE(IsWindow(client));
    EXPECT_FALSE(IsWindow(kept));
  }
}

TEST_F(MainFrameTest, AGraphThatCannotStartClosesItsLiveWindowAndSaysWhy) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  struct Case {
    HRESULT code;
    const char* text;
  } cases[] = {
      {static_cast<HRESULT>(0x80040216), "The file \"C:\\clips\\a.avi\" was not found."},
      {static_cast<HRESULT>(0x8004022F), "The format of the video file \"C:\\clips\\a.avi\" is not supported."},
      {static_cast<HRESULT>(0x80040240), "The format of the video file \"C:\\clips\\a.avi\" is not supported."},
      {static_cast<HRESULT>(0x80040265), "The format of the video file \"C:\\clips\\a.avi\" is not supported."},
      {E_FAIL, "The video file \"C:\\clips\\a.avi\" could not be played."},
  };
  auto heap_copy = [](LPCWSTR text) {
    auto* p = static_cast<WCHAR*>(std::malloc((static_cast<size_t>(lstrlenW(text)) + 1) * sizeof(WCHAR)));
    lstrcpyW(p, text);
    return p;
  };
  for (const Case& c : cases) {
    CMDIChildWnd* live = Child();
    ASSERT_NE(live, nullptr);
    const HWND live_wnd = live->m_hWnd;
    f->m_pLiveFrame = live;
    g_app.messages.clear();
    g_app.types.clear();
    f->PostMessage(WM_SCOPE_GRAPHFAILED, reinterpret_cast<WPARAM>(heap_copy(L"C:\\clips\\a.avi")),
                   static_cast<LPARAM>(c.code));
    Pump(60);
    // The dead live window is gone, and the user is told why.
    EXPECT_FALSE(IsWindow(live_wnd)) << c.text;
    f->m_pLiveFrame = nullptr;
    ASSERT_EQ(g_app.messages.size(), 1u) << c.text;
    EXPECT_EQ(Narrow(CString(reinterpret_cast<LPCWSTR>(g_app.messages[0].c_str()))), c.text);
    EXPECT_EQ(g_app.types[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  }
  // Without a live window the reason is still shown, and the still-image window stays.
  CMDIChildWnd* other = Child();
  ASSERT_NE(other, nullptr);
  g_app.messages.clear();
  f->PostMessage(WM_SCOPE_GRAPHFAILED, reinterpret_cast<WPARAM>(heap_copy(L"rtsp://cam/1")),
                 static_cast<LPARAM>(E_FAIL));
  Pump(60);
  EXPECT_TRUE(IsWindow(other->m_hWnd));
  EXPECT_EQ(g_app.messages.size(), 1u);
}

TEST_F(MainFrameTest, LayerEventsShowTheMeasurementPaneAndTellTheWindowsOfUnitChanges) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  auto* measure = dynamic_cast<CDockablePane*>(f->GetPane(12));
  ASSERT_NE(measure, nullptr);
  ASSERT_FALSE(measure->IsVisible());   // a tab behind the camera pane on a first run
  // A shape added: the measurement pane comes forward only while "AutoMeasurePane" is on.
  const bool saved = zv::g_Settings.auto_measure_pane;
  zv::g_Settings.auto_measure_pane = false;
  OnLayerModuleEvent(10, nullptr);
  Pump(30);
  EXPECT_FALSE(measure->IsVisible());
  zv::g_Settings.auto_measure_pane = true;
  OnLayerModuleEvent(15, nullptr);
  Pump(30);
  EXPECT_TRUE(measure->IsVisible());
  zv::g_Settings.auto_measure_pane = saved;
  // A unit change reaches every window of the frame, and nothing else happens for it.
  CRecorder inside;
  ASSERT_TRUE(inside.Create(nullptr, L"inside", WS_CHILD, CRect(0, 0, 10, 10), f, 4711));
  OnLayerModuleEvent(18, nullptr);
  EXPECT_EQ(inside.last, static_cast<UINT>(WM_SCOPE_LAYERTOOL));
  EXPECT_EQ(inside.wp, 18u);
  inside.DestroyWindow();
  // The Panes menu hides and shows the layer pane like the others.
  auto* layers = dynamic_cast<CDockablePane*>(f->GetPane(11));
  ASSERT_NE(layers, nullptr);
  f->SendMessage(WM_COMMAND, ID_PANE_LAYER, 0);
  Pump(20);
  EXPECT_TRUE(layers->IsVisible());
  f->SendMessage(WM_COMMAND, ID_PANE_LAYER, 0);
  Pump(20);
  EXPECT_FALSE(layers->IsVisible());
}

TEST_F(MainFrameTest, WithoutAHelpFileTheHelpMenuBecomesTheAboutEntry) {
  if (g_HelpFileExists) GTEST_SKIP() << "a help file is installed";
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  const int last = f->m_wndMenuBar.GetCount() - 1;
  ASSERT_GE(last, 12);
  CMFCToolBarButton* help = f->m_wndMenuBar.GetButton(12);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(Narrow(help->m_strText), "&About");
}

// A live window as the main frame sees it: it records the camera pane's messages and the commands
// that reach it.
class CLiveRecorder : public CMDIChildWndEx {
  DECLARE_DYNCREATE(CLiveRecorder)
 public:
  CLiveRecorder() { Newest() = this; }
  // The recorder made last (the main frame makes it by its run-time class).
  static CLiveRecorder*& Newest() {
    static CLiveRecorder* newest = nullptr;
    return newest;
  }
  std::vector<std::pair<WPARAM, LPARAM>> flags;
  int rects = 0;
  std::vector<UINT> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SCOPE_CAMERAFLAGS) flags.emplace_back(wParam, lParam);
    if (msg == WM_SCOPE_CAMERARECTS) ++rects;
    if (msg == WM_COMMAND && lParam == 0) commands.push_back(LOWORD(wParam));
    return CMDIChildWndEx::WindowProc(msg, wParam, lParam);
  }
};
IMPLEMENT_DYNCREATE(CLiveRecorder, CMDIChildWndEx)

TEST_F(MainFrameTest, TheCameraPaneTalksToTheLiveWindowThroughTheFrame) {
  zv::g_Product.camera_sidebar = "trigger";   // the trigger pane's device kind, asked by the capture code
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  {
    // The capture code asks the pane through the services the main frame made its live window with.
    auto* video = dynamic_cast<CVideoFrame*>(Child(RUNTIME_CLASS(CVideoFrame)));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->m_LiveServices.paneDeviceKind, nullptr);
    EXPECT_EQ(video->m_LiveServices.paneDeviceKind(), 8);
    EXPECT_EQ(video->CaptureMode(), f->m_wndCameraPane.GetCaptureMode());
    // The capture code's state bits land in the pane (and leave it again).
    video->SetPaneCaptureState(TRUE, 4);
    EXPECT_EQ(f->m_wndCameraPane.State().captureState & 4u, 4u);
    video->SetPaneCaptureState(FALSE, 4);
    EXPECT_EQ(f->m_wndCameraPane.State().captureState & 4u, 0u);
    video->DestroyWindow();
    Pump(30);
    EXPECT_EQ(f->m_pLiveFrame, nullptr);
  }

  CLiveRecorder::Newest() = nullptr;
  ASSERT_NE(Child(RUNTIME_CLASS(CLiveRecorder)), nullptr);
  CLiveRecorder* live = CLiveRecorder::Newest();
  ASSERT_NE(live, nullptr);
  f->m_pLiveFrame = live;
  // The user opens the camera pane and expands its region-of-interest group: the live window is told
  // to show that rectangle; collapsing it hides the rectangle again.
  f->PostMessage(WM_SCOPE_SHOWPANE, 24, 0);
  Pump(40);
  CCameraPane& pane = f->m_wndCameraPane;
  ASSERT_TRUE(pane.IsVisible());
  int roi = -1;
  for (int g = 0; g < pane.GetGroupCount(); ++g)
    if (pane.GroupSection(g) == &pane.m_roi) roi = g;
  ASSERT_GE(roi, 0) << "no region-of-interest group";
  auto click_caption = [&] {
    const CPoint p = pane.GetTaskGroup(roi)->m_rect.CenterPoint();
    ::PostMessageW(pane.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    ::PostMessageW(pane.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    Pump(60);
  };
  const BOOL was_collapsed = pane.IsGroupCollapsed(roi);
  click_caption();
  ASSERT_NE(pane.IsGroupCollapsed(roi), was_collapsed);
  click_caption();
  ASSERT_EQ(live->flags.size(), 2u);
  EXPECT_EQ(live->flags[0], std::make_pair(static_cast<WPARAM>(was_collapsed), LPARAM{2}));
  EXPECT_EQ(live->flags[1], std::make_pair(static_cast<WPARAM>(!was_collapsed), LPARAM{2}));
  // A flip re-reads the rectangles; the snap and trigger roads send F8 on as a command.
  zv::pane::PostToMainFrame(f->m_wndCameraPane.Host(), WM_SCOPE_CAMERARECTS, 0, 0);
  f->PostMessage(WM_SCOPE_LIVECOMMAND, 30835, 0);
  Pump(40);
  EXPECT_EQ(live->rects, 1);
  EXPECT_EQ(live->commands, std::vector<UINT>{30835u});

  // Without a live window the same messages do nothing, and a network still's copies are freed.
  f->m_pLiveFrame = nullptr;
  live->flags.clear();
  f->PostMessage(WM_SCOPE_CAMERAFLAGS, 1, 0);
  f->PostMessage(WM_SCOPE_CAMERARECTS, 0, 0);
  Pump(30);
  EXPECT_TRUE(live->flags.empty());
  constexpr int kBlock = 256 * 1024;
  std::vector<char> picture(kBlock, 7);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  const size_t before = mallinfo2().uordblks;
  NetCaptureCallback(nullptr, picture.data(), kBlock, &header);
  ASSERT_GT(mallinfo2().uordblks, before + kBlock / 2) << "the still was not copied";
  Pump(30);
  EXPECT_LT(mallinfo2().uordblks, before + kBlock / 2);
}

TEST_F(MainFrameTest, ALiveWindowWithoutAGraphClosesAndSaysWhy) {
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  if (!LiveFramesAvailable()) GTEST_SKIP() << "no capture-graph library beside the program";
  auto heap_copy = [](LPCWSTR text) {
    auto* p = static_cast<WCHAR*>(std::malloc((static_cast<size_t>(lstrlenW(text)) + 1) * sizeof(WCHAR)));
    lstrcpyW(p, text);
    return p;
  };
  struct Case {
    const char* what;
    bool device;
    const char* text;
  } cases[] = {
      {"a missing video file", false, "The file \"C:\\nowhere\\gone.avi\" was not found."},
      {"a device that is not there", true, "The video file \"No Such Camera\" could not be played."},
  };
  for (const Case& c : cases) {
    CMDIChildWnd* child = Child(RUNTIME_CLASS(CVideoFrame));
    ASSERT_NE(child, nullptr) << c.what;
    ASSERT_EQ(f->m_pLiveFrame, child) << c.what;
    const HWND wnd = child->m_hWnd;
    g_app.messages.clear();
    if (c.device) {
      auto* record = static_cast<ScopeDeviceRecord*>(std::calloc(1, sizeof(ScopeDeviceRecord)));
      record->path = heap_copy(L"@device:pnp:\\\\?\\nothing");
      record->name = heap_copy(L"No Such Camera");
      record->kind = 3;
      child->PostMessage(WM_SCOPE_OPENDEVICE, reinterpret_cast<WPARAM>(record), 0);
    } else {
      child->PostMessage(WM_SCOPE_OPENVIDEO, reinterpret_cast<WPARAM>(heap_copy(L"C:\\nowhere\\gone.avi")), 0);
    }
    // Until the failed open has closed the window and said why.
    const DWORD end = GetTickCount() + 10000;
    while ((IsWindow(wnd) || g_app.messages.empty()) && GetTickCount() < end) Pump(20);
    EXPECT_FALSE(IsWindow(wnd)) << c.what << ": the dead live window stayed open";
    EXPECT_EQ(f->m_pLiveFrame, nullptr) << c.what;
    ASSERT_EQ(g_app.messages.size(), 1u) << c.what;
    EXPECT_EQ(Narrow(CString(reinterpret_cast<LPCWSTR>(g_app.messages[0].c_str()))), c.text) << c.what;
  }
}

}   // namespace
