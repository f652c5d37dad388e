// The docking layer as a user drives it: panes docked on every side with dividers, torn off by their
// caption and docked back, tabbed and detached, auto-hidden and restored; the layout kept in the
// registry across a restart of the frame; MDI tabs following three child windows. Input is real
// mouse input (SendInput) under Xvfb; what is checked is where the windows are and what is painted.
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/tests/test_text.h"
#include "tests/support/win_gtest.h"

namespace {

constexpr UINT kFrameId = 128;
constexpr UINT kCameraId = 21, kFoldersId = 22, kUndoId = 23, kHistogramId = 30, kTopId = 12;
constexpr UINT ID_TEST_BUTTON = 40001;

class TestApp : public CWinAppEx {
 public:
  TestApp() = default;
};
TestApp g_app;

// Messages of this thread, for a while (the framework's own idle work included).
void Pump(int ms = 0) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!g_app.PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (ms) Sleep(5);
  } while (GetTickCount() < end);
}

// ---- real mouse input ----

void MouseAt(CPoint p) {
  SetCursorPos(p.x, p.y);
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;   // a move of nothing: the window under the cursor sees it
  SendInput(1, &in, sizeof in);
  Pump(20);
}
// Presses or releases a button and pumps until this thread has taken the button message from its
// queue (its key state says so), so that a busy machine cannot leave the click unhandled when the
// test looks at its effect.
void Button(DWORD flags) {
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
  Pump(20);
}
void Click(CPoint p, bool right = false) {
  MouseAt(p);
  Button(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
  Button(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}
void Drag(CPoint from, CPoint to, int steps = 10) {
  MouseAt(from);
  Button(MOUSEEVENTF_LEFTDOWN);
  for (int i = 1; i <= steps; ++i)
    MouseAt(CPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
  Button(MOUSEEVENTF_LEFTUP);
  Pump(50);
}

CRect ScreenRect(const CWnd* w) {
  CRect r;
  w->GetWindowRect(&r);
  return r;
}
CRect ScreenRect(HWND h) {
  CRect r;
  GetWindowRect(h, &r);
  return r;
}

// ---- the panes and the frame ----

class CTestTabbedPane : public CTabbedPane {
  DECLARE_DYNCREATE(CTestTabbedPane)
};
IMPLEMENT_DYNCREATE(CTestTabbedPane, CTabbedPane)

class CTestPane : public CDockablePane {
 public:
  std::vector<CFrameWnd*> update_targets;   // the frames OnUpdateCmdUI was called for
  std::vector<std::string> menu_items;      // the pane menu as OnBeforeShowPaneMenu saw it
  void OnUpdateCmdUI(CFrameWnd* target, BOOL) override { update_targets.push_back(target); }
  BOOL OnBeforeShowPaneMenu(CMenu& menu) override {
    menu_items.clear();
    for (int i = 0; i < static_cast<int>(menu.GetMenuItemCount()); ++i) {
      WCHAR text[64] = {};
      GetMenuStringW(menu.m_hMenu, i, text, 64, MF_BYPOSITION);
      menu_items.push_back(Utf8(text));
    }
    return FALSE;   // recorded, not shown: nothing waits for a user
  }
};

// A fixed tool-bar-like bar at the top: 28 pixels high, full width.
class CTestBar : public CPane {
 public:
  CSize CalcFixedLayout(BOOL, BOOL horz) override { return horz ? CSize(32767, 28) : CSize(28, 32767); }
};

constexpr UINT ID_MENU_ONE = 41001, ID_MENU_TWO = 41002;

class CTestFrame : public CMDIFrameWndEx {
 public:
  std::vector<UINT> commands;     // the menu commands that reached the frame
  std::vector<DWORD> tab_menus;   // the allowed items of each MDI tab menu asked for
  BOOL OnShowMDITabContextMenu(CPoint, DWORD allowed_items, BOOL) override {
    tab_menus.push_back(allowed_items);
    return TRUE;
  }
  CTestBar bar;
  CTestPane camera, folders, undo, histogram, top;
  CTestPane* Pane(UINT id) {
    for (CTestPane* p : {&camera, &folders, &undo, &histogram, &top})
      if (p->m_hWnd && static_cast<UINT>(p->GetDlgCtrlID()) == id) return p;
    return nullptr;
  }

 protected:
  int OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWndEx::OnCreate(cs) == -1) return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    EnableAutoHidePanes(CBRS_ALIGN_ANY);
    if (!bar.Create(nullptr, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 100, 28), this, AFX_IDW_TOOLBAR)) return -1;
    bar.SetWindowText(L"Bar");
    DockPane(&bar);
    struct {
      CTestPane* pane;
      LPCWSTR caption;
      UINT id;
      DWORD side;
    } const panes[] = {{&camera, L"Camera", kCameraId, CBRS_LEFT},
                       {&folders, L"Folders", kFoldersId, CBRS_LEFT},
                       {&undo, L"Undo", kUndoId, CBRS_RIGHT},
                       {&histogram, L"Histogram", kHistogramId, CBRS_BOTTOM},
                       {&top, L"Top", kTopId, CBRS_TOP}};
    for (const auto& p : panes) {
      if (!p.pane->Create(p.caption, this, CRect(0, 0, 200, 120), TRUE, p.id,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | p.side | CBRS_FLOAT_MULTI,
                          AFX_CBRS_REGULAR_TABS, AFX_DEFAULT_DOCKING_PANE_STYLE))
        return -1;
      p.pane->EnableDocking(CBRS_ALIGN_ANY);
      p.pane->SetTabbedPaneRTC(RUNTIME_CLASS(CTestTabbedPane));
      if (p.pane != &folders) DockPane(p.pane);
    }
    folders.AttachToTabWnd(&camera, DM_SHOW, TRUE);
    return 0;
  }
  void OnMenuCommand(UINT id) { commands.push_back(id); }
  void OnUpdateTwo(CCmdUI* ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestFrame, CMDIFrameWndEx)
ON_WM_CREATE()
ON_COMMAND_RANGE(ID_MENU_ONE, ID_MENU_TWO, OnMenuCommand)
ON_UPDATE_COMMAND_UI(ID_MENU_TWO, OnUpdateTwo)
END_MESSAGE_MAP()

class CTestChild : public CMDIChildWndEx {};

class DockingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_app.SetRegistryKey(L"ZvAfxDockingTest");
    g_app.CleanState();
  }
  void SetUp() override {
    g_app.CleanState();
    frame = Open();
    ASSERT_NE(frame, nullptr);
  }
  void TearDown() override { Close(); }

  static CTestFrame* Open() {
    auto* f = new CTestFrame;
    if (!f->LoadFrame(kFrameId)) return nullptr;
    f->SetWindowPos(nullptr, 0, 0, 900, 700, SWP_NOZORDER);
    f->ShowWindow(SW_SHOW);
    f->UpdateWindow();
    g_app.m_pMainWnd = f;
    Pump(100);
    return f;
  }
  void Close() {
    if (frame && frame->m_hWnd) frame->DestroyWindow();   // saves the layout as it goes
    frame = nullptr;
    g_app.m_pMainWnd = nullptr;
    Pump(50);
  }
  CRect ClientRectOnScreen() const {
    CRect r;
    frame->GetClientRect(&r);
    frame->ClientToScreen(&r);
    return r;
  }
  CRect MDIClient() const { return ScreenRect(frame->m_hWndMDIClient); }
  // The middle of a docked pane's caption, on the screen (left of its buttons).
  static CPoint CaptionPoint(CDockablePane* p) {
    CRect wr = ScreenRect(p);
    CRect c = p->GetCaptionRect();
    return CPoint(wr.left + 30, wr.top + c.CenterPoint().y);
  }
  static CPoint ScreenPointOf(CWnd* w, CRect window_rect_part) {
    CRect wr = ScreenRect(w);
    return wr.TopLeft() + window_rect_part.CenterPoint();
  }
  CTabbedPane* GroupOf(UINT id) { return frame->Pane(id)->GetParentTabbedPane(); }

  CTestFrame* frame = nullptr;
};

// ---- docking on each side ----

TEST_F(DockingTest, PanesDockOnEachSideInsideTheFixedBarsAndTheClientTakesTheRest) {
  const CRect client = ClientRectOnScreen();
  const CRect bar = ScreenRect(&frame->bar);
  EXPECT_EQ(bar.top, client.top);
  EXPECT_EQ(bar.Width(), client.Width());
  EXPECT_EQ(bar.Height(), 28);
  CTabbedPane* group = GroupOf(kCameraId);
  ASSERT_NE(group, nullptr);
  struct Case {
    CWnd* pane;
    DWORD side;
  } const cases[] = {{group, CBRS_ALIGN_LEFT},
                     {&frame->undo, CBRS_ALIGN_RIGHT},
                     {&frame->histogram, CBRS_ALIGN_BOTTOM},
                     {&frame->top, CBRS_ALIGN_TOP}};
  const CRect mdi = MDIClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    CRect r = ScreenRect(c.pane);
    CDockablePane* dp = static_cast<CDockablePane*>(c.pane);
    CPaneDivider* divider = dp->GetDefaultPaneDivider();
    ASSERT_NE(divider, nullptr);
    EXPECT_TRUE(divider->IsWindowVisible());
    EXPECT_EQ(divider->GetCurrentAlignment(), c.side);
    CRect d = ScreenRect(divider);
    switch (c.side) {
      case CBRS_ALIGN_LEFT:
        EXPECT_EQ(r.left, client.left);
        EXPECT_EQ(r.Width(), 200);
        EXPECT_GE(r.top, bar.bottom);   // inside the fixed bar
        EXPECT_EQ(d.left, r.right);
        EXPECT_EQ(mdi.left, d.right);
        break;
      case CBRS_ALIGN_RIGHT:
        EXPECT_EQ(r.right, client.right);
        EXPECT_EQ(r.Width(), 200);
        EXPECT_EQ(d.right, r.left);
        EXPECT_EQ(mdi.right, d.left);
        break;
      case CBRS_ALIGN_BOTTOM:
        EXPECT_EQ(r.bottom, client.bottom);
        EXPECT_EQ(r.Height(), 120);
        EXPECT_EQ(d.bottom, r.top);
        break;
      case CBRS_ALIGN_TOP:
        EXPECT_EQ(r.top, bar.bottom);
        EXPECT_EQ(r.Height(), 120);
        EXPECT_EQ(d.top, r.bottom);
        EXPECT_EQ(mdi.top, d.bottom);
        break;
    }
  }
  // Whatever the ids (21, 22, 23, 30, 12 lie outside the control-bar range), the panes are laid out.
  EXPECT_NE(frame->GetDockingManager()->FindPaneByID(kUndoId), nullptr);
}

TEST_F(DockingTest, DraggingADividerResizesItsPaneAndTheClient) {
  CDockablePane* undo = &frame->undo;
  CRect d = ScreenRect(undo->GetDefaultPaneDivider());
  const CRect before = MDIClient();
  Drag(d.CenterPoint(), d.CenterPoint() - CPoint(60, 0));
  EXPECT_EQ(ScreenRect(undo).Width(), 260);
  EXPECT_EQ(undo->GetDockedSize(), 260);
  EXPECT_EQ(MDIClient().right, before.right - 60);
}

// ---- floating and docking back ----

TEST_F(DockingTest, ACaptionDraggedOffItsSideFloatsThePaneAndDroppedAtAnEdgeDocksItThere) {
  CTestPane* undo = &frame->undo;
  const CRect mdi_before = MDIClient();
  const CPoint grab = CaptionPoint(undo);
  Drag(grab, CPoint(500, 400));
  ASSERT_TRUE(undo->IsFloating());
  CPaneFrameWnd* mini = undo->GetParentMiniFrame();
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(::GetParent(undo->m_hWnd), mini->m_hWnd);
  EXPECT_EQ(::GetWindow(mini->m_hWnd, GW_OWNER), frame->m_hWnd);   // a top-level window the frame owns
  EXPECT_TRUE(mini->IsWindowVisible());
  EXPECT_TRUE(ScreenRect(mini).PtInRect(CPoint(500, 400)));   // it moved with the mouse
  EXPECT_FALSE(undo->GetDefaultPaneDivider() && undo->GetDefaultPaneDivider()->IsWindowVisible());
  EXPECT_GT(MDIClient().right, mdi_before.right);   // the client took the place back

  // Idle updates reach the pane in its own top-level frame, for the main frame's commands.
  undo->update_targets.clear();
  g_app.OnIdle(0);
  ASSERT_FALSE(undo->update_targets.empty());
  EXPECT_EQ(undo->update_targets.back(), frame);

  // Its caption dragged to the frame's left edge: docked on the left.
  CRect mr = ScreenRect(mini);
  const CRect client = ClientRectOnScreen();
  CPoint caption(mr.left + 30, mr.top + 3 + mini->GetCaptionHeight() / 2);
  Drag(caption, CPoint(client.left + 5, client.CenterPoint().y));
  EXPECT_FALSE(undo->IsFloating());
  EXPECT_EQ(undo->GetCurrentAlignment(), static_cast<DWORD>(CBRS_ALIGN_LEFT));
  EXPECT_EQ(::GetParent(undo->m_hWnd), frame->m_hWnd);
  EXPECT_TRUE(undo->IsWindowVisible());
  // Docked last, it lies inside the tab group already on the left.
  EXPECT_GE(ScreenRect(undo).left, ScreenRect(GroupOf(kCameraId)).right);
}

TEST_F(DockingTest, DoubleClicksFloatAndRedockAtTheRememberedPlaces) {
  CTestPane* hist = &frame->histogram;
  const CPoint grab = CaptionPoint(hist);
  MouseAt(grab);
  for (int i = 0; i < 2; ++i) Button(MOUSEEVENTF_LEFTDOWN), Button(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(hist->IsFloating());
  CPaneFrameWnd* mini = hist->GetParentMiniFrame();
  CRect mr = ScreenRect(mini);
  MouseAt(CPoint(mr.left + 30, mr.top + 3 + mini->GetCaptionHeight() / 2));
  for (int i = 0; i < 2; ++i) Button(MOUSEEVENTF_LEFTDOWN), Button(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(hist->IsFloating());
  EXPECT_EQ(hist->GetCurrentAlignment(), static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
  EXPECT_EQ(ScreenRect(hist).bottom, ClientRectOnScreen().bottom);
}

// ---- tabs ----

TEST_F(DockingTest, TabbedPanesSwitchByTabAndATabDraggedOffFloatsItsPane) {
  CTabbedPane* group = GroupOf(kCameraId);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(GroupOf(kFoldersId), group);
  EXPECT_TRUE(group->IsKindOf(RUNTIME_CLASS(CTestTabbedPane)));   // the class the panes asked for
  ASSERT_EQ(group->GetTabsNum(), 2);
  CMFCTabCtrl* tabs = group->GetTabWnd();
  CString label;
  tabs->GetTabLabel(0, label);
  EXPECT_EQ(Utf8(label), "Camera");
  EXPECT_EQ(group->GetActivePane(), &frame->folders);   // attached and made active
  EXPECT_TRUE(frame->folders.IsWindowVisible());
  EXPECT_FALSE(frame->camera.IsWindowVisible());

  CRect tab0;
  tabs->GetTabRect(0, tab0);
  Click(ScreenPointOf(tabs, tab0) + CPoint(0, 0));
  // (the tab strip's window rect starts at its client origin: no border)
  EXPECT_EQ(group->GetActivePane(), &frame->camera);
  EXPECT_TRUE(frame->camera.IsWindowVisible());
  EXPECT_FALSE(frame->folders.IsWindowVisible());

  // Folders dragged along the strip onto Camera: the two swap places.
  CRect tab1;
  tabs->GetTabRect(1, tab1);
  Drag(ScreenPointOf(tabs, tab1), ScreenPointOf(tabs, tab0));
  tabs->GetTabLabel(0, label);
  EXPECT_EQ(Utf8(label), "Folders");

  // Camera (now second) dragged off the strip: it floats, and the group of one gives its place back.
  tabs->GetTabRect(1, tab1);
  Drag(ScreenPointOf(tabs, tab1), CPoint(600, 300));
  EXPECT_TRUE(frame->camera.IsFloating());
  Pump(50);
  EXPECT_EQ(frame->folders.GetParentTabbedPane(), nullptr);
  EXPECT_EQ(::GetParent(frame->folders.m_hWnd), frame->m_hWnd);
  EXPECT_TRUE(frame->folders.IsWindowVisible());
  EXPECT_EQ(frame->folders.GetCurrentAlignment(), static_cast<DWORD>(CBRS_ALIGN_LEFT));
  EXPECT_EQ(ScreenRect(&frame->folders).left, ClientRectOnScreen().left);
}

// ---- auto-hide ----

TEST_F(DockingTest, ThePinHidesAPaneBehindATabOnTheEdgeThatSlidesItOutAndThePinBringsItBack) {
  CTestPane* hist = &frame->histogram;
  const CRect mdi_before = MDIClient();
  Click(ScreenPointOf(hist, hist->GetPinButtonRect()));
  ASSERT_TRUE(hist->IsAutoHideMode());
  EXPECT_FALSE(hist->IsWindowVisible());
  CMFCAutoHideBar* strip = frame->GetDockingManager()->GetAutoHideBar(CBRS_ALIGN_BOTTOM);
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->IsWindowVisible());
  ASSERT_EQ(strip->GetButtonCount(), 1);
  const CRect sr = ScreenRect(strip);
  EXPECT_EQ(sr.bottom, ClientRectOnScreen().bottom);
  EXPECT_GT(MDIClient().bottom, mdi_before.bottom);   // the client grew into the pane's place
  EXPECT_EQ(MDIClient().bottom, sr.top);

  // The tab slides the pane out over the client, next to the strip.
  Click(sr.TopLeft() + strip->GetButton(0)->GetRect().CenterPoint());
  EXPECT_TRUE(hist->IsWindowVisible());
  EXPECT_EQ(frame->GetDockingManager()->GetSlidOutPane(), hist);
  EXPECT_EQ(ScreenRect(hist).bottom, sr.top);
  EXPECT_EQ(ScreenRect(hist).Height(), 120);

  // The pin of the slid-out pane docks it again.
  Click(ScreenPointOf(hist, hist->GetPinButtonRect()));
  EXPECT_FALSE(hist->IsAutoHideMode());
  EXPECT_TRUE(hist->IsWindowVisible());
  EXPECT_FALSE(strip->IsWindowVisible());
  EXPECT_EQ(ScreenRect(hist).bottom, ClientRectOnScreen().bottom);
  EXPECT_EQ(MDIClient(), mdi_before);
}

TEST_F(DockingTest, TheCloseButtonHidesAPaneAndShowPaneBringsItBack) {
  CTestPane* undo = &frame->undo;
  const CRect mdi_before = MDIClient();
  Click(ScreenPointOf(undo, undo->GetCloseButtonRect()));
  EXPECT_FALSE(undo->IsWindowVisible());
  EXPECT_GT(MDIClient().right, mdi_before.right);
  frame->ShowPane(undo, TRUE, FALSE, TRUE);
  EXPECT_TRUE(undo->IsWindowVisible());
  EXPECT_EQ(MDIClient(), mdi_before);
}

TEST_F(DockingTest, ARightClickOnACaptionOrATabOffersThatPanesMenuFromTheLayersResources) {
  const std::vector<std::string> menu{"&Floating", "Doc&king", "&Auto Hide", "&Hide"};
  CTestPane* undo = &frame->undo;
  Click(CaptionPoint(undo), true);
  EXPECT_EQ(undo->menu_items, menu);
  // On a tab of a group: the menu of the tab's pane.
  CMFCTabCtrl* tabs = GroupOf(kCameraId)->GetTabWnd();
  CRect camera_tab;
  tabs->GetTabRect(tabs->GetTabFromHwnd(frame->camera.m_hWnd), camera_tab);
  Click(ScreenPointOf(tabs, camera_tab), true);
  EXPECT_EQ(frame->camera.menu_items, menu);
  EXPECT_TRUE(frame->folders.menu_items.empty());
}

// A click on an item of the popup menu shown, a moment after its loop started.
HMENU g_menu = nullptr;
int g_menu_item = 0;
void CALLBACK ClickMenuItem(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  CRect r;
  if (!GetMenuItemRect(nullptr, g_menu, g_menu_item, &r)) return;   // screen coordinates of a popup's item
  SetCursorPos(r.CenterPoint().x, r.CenterPoint().y);
  INPUT in[3] = {};
  in[0].type = in[1].type = in[2].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(3, in, sizeof(INPUT));
}
UINT ShowAndClick(CContextMenuManager* m, HMENU menu, int item, CWnd* wnd, BOOL own_message) {
  g_menu = menu, g_menu_item = item;
  SetTimer(nullptr, 0, 400, ClickMenuItem);
  return m->ShowPopupMenu(menu, 300, 300, wnd, own_message);
}

TEST_F(DockingTest, AContextMenuOffersOnlyWhatTheUpdateHandlersEnableAndSendsTheChoiceToTheWindow) {
  ASSERT_TRUE(g_app.InitContextMenuManager());
  CMenu popup;
  popup.CreatePopupMenu();
  popup.AppendMenu(MF_STRING, ID_MENU_TWO, L"Two");   // disabled by its update handler
  popup.AppendMenu(MF_STRING, ID_MENU_ONE, L"One");
  CContextMenuManager* m = g_app.GetContextMenuManager();
  // The frame's update handlers ran before the menu showed: Two is greyed, One is not; a click on
  // One sends it to the frame.
  EXPECT_EQ(ShowAndClick(m, popup.m_hMenu, 1, frame, FALSE), ID_MENU_ONE);
  EXPECT_EQ(popup.GetMenuState(ID_MENU_TWO, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(popup.GetMenuState(ID_MENU_ONE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  Pump(50);
  EXPECT_EQ(frame->commands, std::vector<UINT>{ID_MENU_ONE});
  // With its own message, the choice comes back and nothing is sent.
  EXPECT_EQ(ShowAndClick(m, popup.m_hMenu, 1, frame, TRUE), ID_MENU_ONE);
  Pump(50);
  EXPECT_EQ(frame->commands.size(), 1u);
}

// ---- the layout across a restart ----

std::string RegText(const CString& key, LPCWSTR name) {
  WCHAR buf[256] = {};
  DWORD size = sizeof buf - sizeof(WCHAR);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return "?";
  return Utf8(buf);
}
DWORD RegInt(const CString& key, LPCWSTR name) {
  DWORD v = 0xFFFFFFFF, size = sizeof v;
  RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &v, &size);
  return v;
}

TEST_F(DockingTest, TheLayoutIsSavedInTheWorkspaceAndBackAfterARestart) {
  EXPECT_FALSE(g_app.IsStateExists(L"Workspace"));
  // A layout a user made: Undo floating, Histogram auto-hidden, Top hidden, the group wider with
  // its Camera tab in front, Folders moved in front of Camera.
  Drag(CaptionPoint(&frame->undo), CPoint(450, 300));   // clear of the other panes' buttons
  ASSERT_TRUE(frame->undo.IsFloating());
  const CRect float_rect = ScreenRect(frame->undo.GetParentMiniFrame());
  Click(ScreenPointOf(&frame->histogram, frame->histogram.GetPinButtonRect()));
  ASSERT_TRUE(frame->histogram.IsAutoHideMode());
  Click(ScreenPointOf(&frame->top, frame->top.GetCloseButtonRect()));
  CTabbedPane* group = GroupOf(kCameraId);
  CRect d = ScreenRect(group->GetDefaultPaneDivider());
  Drag(d.CenterPoint(), d.CenterPoint() + CPoint(40, 0));
  group->GetTabWnd()->SetActiveTab(group->GetTabWnd()->GetTabFromHwnd(frame->camera.m_hWnd));
  Close();

  // What the registry holds.
  ASSERT_TRUE(g_app.IsStateExists(L"Workspace"));
  const CString ws = g_app.GetRegSectionPath();
  EXPECT_EQ(Utf8(ws), "Software\\ZvAfxDockingTest\\" + Utf8(g_app.m_pszProfileName) + "\\Workspace");
  EXPECT_EQ(RegInt(ws + L"\\ControlBarVersion", L"Major"), 1u);
  const CString dm = ws + L"\\DockingManager-128";
  struct Expect {
    UINT id;
    DWORD state, align, visible;
  } const panes[] = {{kUndoId, 1, CBRS_ALIGN_RIGHT, 1},
                     {kHistogramId, 2, CBRS_ALIGN_BOTTOM, 1},
                     {kTopId, 0, CBRS_ALIGN_TOP, 0},
                     {kCameraId, 3, CBRS_ALIGN_LEFT, 1},
                     {kFoldersId, 3, CBRS_ALIGN_LEFT, 1}};
  for (const Expect& e : panes) {
    SCOPED_TRACE(e.id);
    CString key;
    key.Format(L"%s\\Pane-%u", dm.GetString(), e.id);
    EXPECT_EQ(RegInt(key, L"State"), e.state);
    EXPECT_EQ(RegInt(key, L"Alignment"), e.align);
    EXPECT_EQ(RegInt(key, L"Visible"), e.visible);
  }
  CString undo_rect;
  undo_rect.Format(L"%d,%d,%d,%d", float_rect.left, float_rect.top, float_rect.Width(), float_rect.Height());
  EXPECT_EQ(RegText(dm + L"\\Pane-23", L"FloatRect"), Utf8(undo_rect));
  EXPECT_EQ(RegText(dm + L"\\TabGroup-0", L"ClassName"), "CTestTabbedPane");
  EXPECT_EQ(RegText(dm + L"\\TabGroup-0", L"Tabs"), "21,22");
  EXPECT_EQ(RegInt(dm + L"\\TabGroup-0", L"Active"), 0u);
  EXPECT_EQ(RegInt(dm + L"\\TabGroup-0", L"DockedSize"), 240u);

  // The program starts again: the frame makes its default layout, the workspace replaces it.
  frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->undo.IsFloating());
  ASSERT_NE(frame->undo.GetParentMiniFrame(), nullptr);
  EXPECT_EQ(ScreenRect(frame->undo.GetParentMiniFrame()), float_rect);
  EXPECT_TRUE(frame->undo.GetParentMiniFrame()->IsWindowVisible());
  EXPECT_TRUE(frame->histogram.IsAutoHideMode());
  EXPECT_FALSE(frame->histogram.IsWindowVisible());
  EXPECT_FALSE(frame->top.IsWindowVisible());
  group = GroupOf(kCameraId);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(GroupOf(kFoldersId), group);
  EXPECT_TRUE(group->IsKindOf(RUNTIME_CLASS(CTestTabbedPane)));   // made again by its class name
  EXPECT_EQ(group->GetActivePane(), &frame->camera);
  EXPECT_EQ(ScreenRect(group).Width(), 240);
  EXPECT_EQ(ScreenRect(group).left, ClientRectOnScreen().left);
  EXPECT_TRUE(frame->camera.IsWindowVisible());

  // Reset: the saved workspace goes, and the next start has the default layout.
  EXPECT_TRUE(g_app.CleanState());
  EXPECT_FALSE(g_app.IsStateExists(L"Workspace"));
}

// ---- MDI tabs ----

TEST_F(DockingTest, MDITabsFollowThreeChildWindowsThroughOpenActivateAndClose) {
  CMDITabInfo info;
  info.m_style = CMFCTabCtrl::STYLE_3D_ONENOTE;
  info.m_bAutoColor = TRUE;
  frame->EnableMDITabbedGroups(TRUE, info);
  CMFCTabCtrl& tabs = frame->GetMDITabs();
  auto labels = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < tabs.GetTabsNum(); ++i) {
      CString l;
      tabs.GetTabLabel(i, l);
      out.push_back(Utf8(l));
    }
    return out;
  };
  std::vector<CTestChild*> children;
  for (LPCWSTR title : {L"Alpha", L"Beta", L"Gamma"}) {
    auto* c = new CTestChild;
    ASSERT_TRUE(c->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, frame));
    children.push_back(c);
    Pump(20);
  }
  EXPECT_EQ(labels(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(tabs.GetActiveTab(), 2);   // the last opened is active
  EXPECT_TRUE(tabs.IsWindowVisible());
  // The strip sits above the MDI client.
  EXPECT_EQ(ScreenRect(&tabs).bottom, MDIClient().top);

  frame->MDIActivate(children[0]);
  Pump(20);
  EXPECT_EQ(tabs.GetActiveTab(), 0);

  // A click on Beta's tab activates Beta.
  CRect beta;
  tabs.GetTabRect(1, beta);
  Click(ScreenPointOf(&tabs, beta) + CPoint(beta.Height() / 2, 0));
  EXPECT_EQ(frame->MDIGetActive(), children[1]);
  EXPECT_EQ(tabs.GetActiveTab(), 1);

  // Automatic OneNote colours: each tab its own, and the active tab painted in its colour.
  EXPECT_NE(tabs.GetTabBkColor(0), CLR_DEFAULT);
  EXPECT_NE(tabs.GetTabBkColor(0), tabs.GetTabBkColor(1));
  EXPECT_NE(tabs.GetTabBkColor(1), tabs.GetTabBkColor(2));
  tabs.RedrawWindow();
  CRect r;
  tabs.GetTabRect(1, r);
  HDC dc = ::GetDC(tabs.m_hWnd);
  int found = 0;
  for (int x = r.left; x < r.right; x += 2)
    for (int y = r.top; y < r.bottom; y += 2) found += GetPixel(dc, x, y) == tabs.GetTabBkColor(1);
  ::ReleaseDC(tabs.m_hWnd, dc);
  EXPECT_GT(found, 10);

  // Closing Beta removes its tab; a title change shows in its tab.
  children[1]->MDIDestroy();
  Pump(20);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Alpha", "Gamma"}));
  children[2]->SetWindowText(L"Gamma 2");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Alpha", "Gamma 2"}));
  children[0]->MDIDestroy();
  children[2]->MDIDestroy();
  Pump(20);
  EXPECT_EQ(tabs.GetTabsNum(), 0);
  EXPECT_FALSE(tabs.IsWindowVisible());
}

TEST_F(DockingTest, ARightClickOnAnMDITabActivatesItAndOffersWhatItsGroupAllows) {
  frame->EnableMDITabbedGroups(TRUE, CMDITabInfo());
  std::vector<CTestChild*> children;
  for (LPCWSTR title : {L"Alpha", L"Beta", L"Gamma"}) {
    auto* c = new CTestChild;
    ASSERT_TRUE(c->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, frame));
    children.push_back(c);
    Pump(20);
  }
  // The menu asked for on a child's tab, with what it may offer.
  const auto menu_on = [&](size_t child) {
    CMFCTabCtrl* tabs = frame->GetMDITabGroup(frame->FindMDITabGroup(children[child]->m_hWnd));
    CRect r;
    if (!tabs || !tabs->GetTabRect(tabs->GetTabFromHwnd(children[child]->m_hWnd), r)) return ~0u;
    const CPoint at = ScreenPointOf(tabs, r) + CPoint(r.Height() / 2, 0);
    frame->tab_menus.clear();
    frame->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tabs->m_hWnd), MAKELPARAM(at.x, at.y));
    Pump(20);
    EXPECT_EQ(frame->MDIGetActive(), children[child]);
    return frame->tab_menus.size() == 1 ? static_cast<unsigned>(frame->tab_menus[0]) : ~0u;
  };
  constexpr unsigned kNew = AFX_MDI_CREATE_VERT_GROUP | AFX_MDI_CREATE_HORZ_GROUP;
  // One group: whichever tab, a new group of either kind and nowhere to move.
  for (size_t child : {0u, 1u, 2u}) EXPECT_EQ(menu_on(child), kNew) << child;
  // Gamma in a vertical group of its own: it may only go back; Alpha may make another vertical group
  // (its group still has two windows) or move on to Gamma's.
  menu_on(2);
  ASSERT_TRUE(frame->MDITabNewGroup(TRUE));
  ASSERT_EQ(frame->GetMDITabGroupCount(), 2);
  EXPECT_EQ(menu_on(2), static_cast<unsigned>(AFX_MDI_CAN_MOVE_PREV));
  EXPECT_EQ(menu_on(0), static_cast<unsigned>(AFX_MDI_CREATE_VERT_GROUP | AFX_MDI_CAN_MOVE_NEXT));
  EXPECT_FALSE(frame->MDITabNewGroup(FALSE));   // no horizontal group beside vertical ones
  // The two groups side by side, each strip over its front window, the other window hidden.
  const CRect beta = ScreenRect(children[1]), gamma = ScreenRect(children[2]);
  EXPECT_LE(beta.right, gamma.left);
  EXPECT_EQ(beta.top, gamma.top);
  EXPECT_EQ(ScreenRect(frame->GetMDITabGroup(1)).bottom, gamma.top);
  EXPECT_FALSE(children[0]->IsWindowVisible() && children[1]->IsWindowVisible());
  // Gamma back: one group again, its strip over the MDI client.
  menu_on(2);
  ASSERT_TRUE(frame->MDITabMoveToNextGroup(FALSE));
  EXPECT_EQ(frame->GetMDITabGroupCount(), 1);
  EXPECT_EQ(frame->GetMDITabs().GetTabsNum(), 3);
  EXPECT_EQ(ScreenRect(&frame->GetMDITabs()).bottom, MDIClient().top);
  for (CTestChild* c : children) c->MDIDestroy();
  Pump(20);
}

TEST_F(DockingTest, TheWindowsDialogListsTheChildrenAndActivatesTheChosenOne) {
  std::vector<CTestChild*> children;
  for (LPCWSTR title : {L"One", L"Two"}) {
    auto* c = new CTestChild;
    ASSERT_TRUE(c->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, frame));
    children.push_back(c);
  }
  CMFCWindowsManagerDialog dlg(frame);
  ASSERT_TRUE(dlg.Create(AFX_IDD_WINDOWS_DLG, frame));   // the template comes from the layer's resources
  HWND list = ::GetDlgItem(dlg.m_hWnd, AFX_IDC_WINDOWS_LIST);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  int one = -1;
  for (int i = 0; i < 2; ++i) {
    WCHAR text[32] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    if (lstrcmpW(text, L"One") == 0) one = i;
  }
  ASSERT_GE(one, 0);
  SendMessageW(list, LB_SETSEL, FALSE, -1);
  SendMessageW(list, LB_SETSEL, TRUE, one);
  SendMessageW(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(AFX_IDC_WINDOWS_ACTIVATE, BN_CLICKED),
               reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, AFX_IDC_WINDOWS_ACTIVATE)));
  EXPECT_EQ(frame->MDIGetActive(), children[0]);
  if (dlg.m_hWnd) dlg.DestroyWindow();
}

// ---- core classes the layer stands on ----

TEST(DockingCore, RunTimeClassesAreFoundByName) {
  EXPECT_EQ(CRuntimeClass::FromName("CTabbedPane"), RUNTIME_CLASS(CTabbedPane));
  EXPECT_EQ(CRuntimeClass::FromName(L"CTestTabbedPane"), RUNTIME_CLASS(CTestTabbedPane));
  EXPECT_EQ(CRuntimeClass::FromName(L"CObject"), RUNTIME_CLASS(CObject));
  for (LPCWSTR bad : {L"", L"CNoSuchClass", L"CTabbed\u00e9Pane", L"ctabbedpane"})
    EXPECT_EQ(CRuntimeClass::FromName(bad), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCWSTR>(nullptr)), nullptr);
  CObject* made = CRuntimeClass::FromName("CTestTabbedPane")->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CTabbedPane)));
  delete made;
}

// A bar of the old kind: takes 30 pixels at the top through WM_SIZEPARENT.
class CSizeParentBar : public CWnd {
 protected:
  LRESULT OnSizeParent(WPARAM, LPARAM lp) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lp);
    CRect r = layout->rect;
    r.bottom = r.top + 30;
    layout->rect.top += 30;
    if (layout->hDWP)
      layout->hDWP = DeferWindowPos(layout->hDWP, m_hWnd, nullptr, r.left, r.top, r.Width(), 30, SWP_NOZORDER);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSizeParentBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

TEST(DockingCore, RepositionBarsHonoursItsQueryAndExtraFlags) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
  CSizeParentBar bar;
  CWnd rest;
  ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD, CRect(0, 0, 5, 5), &parent, AFX_IDW_TOOLBAR));
  ASSERT_TRUE(rest.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD, CRect(0, 0, 5, 5), &parent, AFX_IDW_PANE_FIRST));
  auto rect_of = [&](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
  };
  CRect query;
  parent.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST, CWnd::reposQuery,
                        &query);
  EXPECT_EQ(query, CRect(0, 30, 300, 200));
  EXPECT_EQ(rect_of(rest), CRect(0, 0, 5, 5));   // nothing moved
  EXPECT_EQ(rect_of(bar), CRect(0, 0, 5, 5));
  CRect extra(10, 5, 20, 15);   // borders left, top, right, bottom
  parent.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST, CWnd::reposExtra,
                        &extra);
  EXPECT_EQ(rect_of(bar), CRect(0, 0, 300, 30));
  EXPECT_EQ(rect_of(rest), CRect(10, 35, 280, 185));
  parent.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
  EXPECT_EQ(rect_of(rest), CRect(0, 30, 300, 200));
  parent.DestroyWindow();
}

}   // namespace
