// The tasks pane driven as a user would: captions clicked with posted mouse input collapse and expand
// their groups and move the hosted dialogs, command tasks reach the frame, a tall pane scrolls, the
// collapsed groups survive re-creating the pane, and the captions are painted by the visual manager.
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxtaskspane.h"
#include "platform/afx/ext/afxvisualmanager.h"
#include "platform/afx/ext/appex.h"
#include "platform/afx/ext/frameex.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

// Task commands are numbered upward from `kTaskCommand`; the pane uses the first two and the frame
// catches ten.
constexpr UINT kFrameId = 128, kPaneId = 21, kTaskCommand = 31201;
// State is saved under this key of HKEY_CURRENT_USER. SetUp deletes it, so nothing from an earlier
// run can be loaded.
constexpr LPCWSTR kProfile = L"Software\\ZvAfxTasksPaneTest";

class TestApp : public CWinAppEx {};
TestApp g_app;

class TestFrame : public CFrameWndEx {
 public:
  std::vector<UINT> commands;

 protected:
  // Ids from 31201 to 31210 are noted and end here with TRUE; others take the normal route of the
  // base class.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) >= kTaskCommand && LOWORD(wParam) < kTaskCommand + 10) {
      commands.push_back(LOWORD(wParam));
      return TRUE;
    }
    return CFrameWndEx::OnCommand(wParam, lParam);
  }
};

// A caption colour no look uses, to see the pane paint through the current manager.
class MarkedCaptions : public CMFCVisualManager {
  DECLARE_DYNCREATE(MarkedCaptions)
 public:
  void OnDrawTasksGroupCaption(CDC* dc, CMFCTasksPaneTaskGroup* group, BOOL) override {
    dc->FillSolidRect(&group->m_rect, RGB(0x12, 0x34, 0x56));
  }
};
IMPLEMENT_DYNCREATE(MarkedCaptions, CMFCVisualManager)

class TasksPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kProfile);
    // The frame deletes itself when its window is destroyed, so TearDown calls DestroyWindow and
    // never delete.
    frame = new TestFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"Tasks"));
    frame->SetWindowPos(nullptr, 0, 0, 600, 500, SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    CreatePane();
  }
  // The pane goes first because its window is a child of the frame while its object belongs to the
  // unique_ptr. The default manager is put back last, since one test replaces it for the whole
  // process.
  void TearDown() override {
    DestroyPane();
    frame->DestroyWindow();
    zv::test::PumpMessages(30);
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
  }
  // Builds group 0 with a separator and two tasks, at indexes 0, 1 and 2, and then groups 1 to 3,
  // where group n holds `hosted[n - 1]` at a height of 80. A test may call it again after
  // DestroyPane; the handles are then replaced by new ones.
  void CreatePane() {
    pane = std::make_unique<CMFCTasksPane>();
    ASSERT_TRUE(pane->Create(L"Camera", frame, CRect(0, 0, 240, 400), TRUE, kPaneId,
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | CBRS_LEFT));
    pane->SetWindowPos(nullptr, 0, 0, 240, 420, SWP_NOZORDER);
    pane->SetCommandTarget(frame->m_hWnd);
    const int list = pane->AddGroup(L"Cameras");
    pane->AddSeparator(list);
    pane->AddTask(list, L"Camera one", 1, kTaskCommand);
    pane->AddTask(list, L"Camera two", 1, kTaskCommand + 1);
    for (int i = 0; i < 3; ++i) {
      // Created without WS_VISIBLE: it is the pane that shows the window once its group is laid
      // out open.
      hosted[i] = ::CreateWindowExW(0, L"STATIC", L"section", WS_CHILD | SS_BLACKRECT, 0, 0, 10, 10, pane->m_hWnd,
                                    nullptr, nullptr, nullptr);
      pane->AddWindow(pane->AddGroup(L"Section"), hosted[i], 80);
    }
    pane->RecalcLayout(TRUE);
    zv::test::PumpMessages(50);
  }
  // Can be called twice, as when a test ends early and TearDown follows. The entries of `hosted`
  // are stale until CreatePane runs again.
  void DestroyPane() {
    if (pane && pane->m_hWnd) pane->DestroyWindow();
    pane.reset();
  }
  // Measured in the pane's client pixels, so the value falls as the pane scrolls down and can
  // become negative.
  int TopOf(HWND w) const {
    RECT r;
    ::GetWindowRect(w, &r);
    POINT p{r.left, r.top};
    ::ScreenToClient(pane->m_hWnd, &p);
    return p.y;
  }
  // The move comes before the press, as with a real mouse, so the pane has seen the pointer at
  // that place when the button goes down.
  void ClickClient(CPoint p) {
    ::PostMessageW(pane->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    ::PostMessageW(pane->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    ::PostMessageW(pane->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    zv::test::PumpMessages(50);
  }
  // Reads the rectangle at the time of the call, so the point follows captions that moved after a
  // collapse.
  CPoint CaptionPoint(int group) const { return pane->GetTaskGroup(group)->m_rect.CenterPoint(); }

  TestFrame* frame = nullptr;
  std::unique_ptr<CMFCTasksPane> pane;
  HWND hosted[3] = {};
};

TEST_F(TasksPaneTest, CaptionClicksCollapseAndExpandGroups) {
  ASSERT_TRUE(::IsWindowVisible(hosted[0]));
  const int secondTop = TopOf(hosted[1]);
  // The bottom of a rectangle lies just outside it, so a window that begins exactly at `bottom` is
  // correct; hence the minus one with a strict comparison.
  EXPECT_GT(TopOf(hosted[0]), pane->GetTaskGroup(1)->m_rect.bottom - 1);
  ClickClient(CaptionPoint(1));
  EXPECT_TRUE(pane->IsGroupCollapsed(1));
  EXPECT_FALSE(::IsWindowVisible(hosted[0]));
  EXPECT_EQ(TopOf(hosted[1]), secondTop - 80);   // the next section moved up by the hidden one
  ClickClient(CaptionPoint(1));
  EXPECT_FALSE(pane->IsGroupCollapsed(1));
  EXPECT_TRUE(::IsWindowVisible(hosted[0]));
  EXPECT_EQ(TopOf(hosted[1]), secondTop);
  EXPECT_TRUE(pane->IsGroupCollapsed(17));   // no such group
}

TEST_F(TasksPaneTest, TaskClicksSendTheirCommands) {
  ClickClient(pane->GetTask(0, 2)->m_rect.CenterPoint());
  ClickClient(pane->GetTask(0, 0)->m_rect.CenterPoint());   // a separator: nothing
  ClickClient(pane->GetTask(0, 1)->m_rect.CenterPoint());
  // Commands arrive in click order: the task at index 2 first, then the one at index 1, and no
  // entry for the separator between them.
  EXPECT_EQ(frame->commands, (std::vector<UINT>{kTaskCommand + 1, kTaskCommand}));
  pane->RemoveAllTasks(0);
  EXPECT_EQ(pane->GetTaskCount(0), 0);
}

TEST_F(TasksPaneTest, TallContentScrolls) {
  for (int i = 0; i < 3; ++i) pane->AddWindow(pane->AddGroup(L"More"), nullptr, 0);   // captions only
  // At 200 pixels the captions and three sections of 80 cannot fit, so the scroll bar must appear.
  pane->SetWindowPos(nullptr, 0, 0, 240, 200, SWP_NOZORDER | SWP_NOMOVE);
  zv::test::PumpMessages(30);
  EXPECT_TRUE(::GetWindowLongW(pane->m_hWnd, GWL_STYLE) & WS_VSCROLL);
  const int before = TopOf(hosted[2]);
  ::PostMessageW(pane->m_hWnd, WM_VSCROLL, SB_LINEDOWN, 0);
  ::PostMessageW(pane->m_hWnd, WM_VSCROLL, SB_LINEDOWN, 0);
  zv::test::PumpMessages(30);
  EXPECT_EQ(pane->GetScrollPos(), 2 * pane->TaskHeight());
  EXPECT_EQ(TopOf(hosted[2]), before - 2 * pane->TaskHeight());
  ::PostMessageW(pane->m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
  zv::test::PumpMessages(30);
  CRect client;
  pane->GetClientRect(&client);
  // The last position shows the end of the content at the bottom edge: content of 500 in a window
  // of 200 would stop at 300.
  EXPECT_EQ(pane->GetScrollPos(), pane->GetTotalHeight() - client.Height());
  // With everything in view the old offset must go back to 0, or the content would stay shifted
  // with no bar to bring it back.
  pane->SetWindowPos(nullptr, 0, 0, 240, 900, SWP_NOZORDER | SWP_NOMOVE);
  zv::test::PumpMessages(30);
  EXPECT_EQ(pane->GetScrollPos(), 0);
  EXPECT_FALSE(::GetWindowLongW(pane->m_hWnd, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(TasksPaneTest, CollapsedGroupsSurviveRecreation) {
  ClickClient(CaptionPoint(2));
  ASSERT_TRUE(pane->IsGroupCollapsed(2));
  ASSERT_TRUE(pane->SaveState(kProfile, 0, kPaneId));
  DestroyPane();
  CreatePane();
  // The new pane starts with its groups open, so the collapse seen after LoadState can only come
  // from the saved state.
  EXPECT_FALSE(pane->IsGroupCollapsed(2));
  ASSERT_TRUE(pane->LoadState(kProfile, 0, kPaneId));
  EXPECT_TRUE(pane->IsGroupCollapsed(2));
  EXPECT_FALSE(pane->IsGroupCollapsed(1));
  EXPECT_FALSE(::IsWindowVisible(hosted[1]));
}

TEST_F(TasksPaneTest, CaptionsArePaintedByTheVisualManager) {
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(MarkedCaptions));
  // Paints at once with the new manager; otherwise the pixel could still be from the old look.
  pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  zv::test::PumpMessages(50);
  HDC dc = ::GetDC(pane->m_hWnd);
  const CPoint p = CaptionPoint(1);
  const COLORREF c = ::GetPixel(dc, p.x, p.y);
  ::ReleaseDC(pane->m_hWnd, dc);
  EXPECT_EQ(c, RGB(0x12, 0x34, 0x56));
}

}   // namespace
