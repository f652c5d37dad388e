// Anchored controls follow the dialog's size as the user drags its border.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "platform/resizable/resizable_dialog.h"
#include "platform/resizable/tests/resizable_test_res.h"
#include "tests/support/win_gtest.h"

namespace {

class ResizableTestApp : public CWinApp {
 public:
  ResizableTestApp() : CWinApp(L"ResizableWindowTest") {}
};
// A global, so the application object exists before the first test runs.
ResizableTestApp g_app;

class AnchorDlg : public CResizableDialog {
 public:
  AnchorDlg() : CResizableDialog(IDD_RESIZABLE_TEST) {}
  BOOL OnInitDialog() override {
    CResizableDialog::OnInitDialog();
    // Added after the base class has recorded its sizes. The list stretches both ways, the button
    // follows the right edge, and the third control moves by the full width change and half the
    // height change. The label gets no anchor and must stay put.
    AddAnchor(IDC_RT_LIST, TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(IDC_RT_BUTTON, TOP_RIGHT);
    AddAnchor(IDC_RT_CENTER, MIDDLE_RIGHT);
    return TRUE;
  }
};

// Converts to the dialog's client coordinates, so results do not depend on where the dialog stands
// on the screen.
CRect ChildRect(HWND dlg, int id) {
  CRect r;
  ::GetWindowRect(::GetDlgItem(dlg, id), &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Drains the queue twenty times with 5 ms pauses, so messages that arrive a little late are
// handled as well.
void Pump() {
  MSG msg;
  for (int i = 0; i < 20; ++i) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::Sleep(5);
  }
}

TEST(ResizableDialogTest, AnchoredControlsFollowTheDialogsSize) {
  AnchorDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_RESIZABLE_TEST));
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(dlg.GetStyle() & WS_THICKFRAME);
  const CRect list = ChildRect(dlg.m_hWnd, IDC_RT_LIST), button = ChildRect(dlg.m_hWnd, IDC_RT_BUTTON);
  const CRect label = ChildRect(dlg.m_hWnd, IDC_RT_LABEL), mid = ChildRect(dlg.m_hWnd, IDC_RT_CENTER);
  CRect window;
  dlg.GetWindowRect(&window);

  // the user drags the right border 40 px out and the bottom border 30 px down
  CRect bigger = window;
  // The frame keeps its thickness, so the client area grows by the same 40 and 30.
  bigger.right += 40, bigger.bottom += 30;
  dlg.MoveWindow(&bigger);
  Pump();
  EXPECT_EQ(ChildRect(dlg.m_hWnd, IDC_RT_BUTTON),
            CRect(button.left + 40, button.top, button.right + 40, button.bottom));
  EXPECT_EQ(ChildRect(dlg.m_hWnd, IDC_RT_LIST), CRect(list.left, list.top, list.right + 40, list.bottom + 30));
  EXPECT_EQ(ChildRect(dlg.m_hWnd, IDC_RT_LABEL), label);
  // MIDDLE_RIGHT is 100 percent across and 50 percent down: 40 x 100 / 100 = 40 and 30 x 50 / 100
  // = 15.
  EXPECT_EQ(ChildRect(dlg.m_hWnd, IDC_RT_CENTER), CRect(mid.left + 40, mid.top + 15, mid.right + 40, mid.bottom + 15));

  // back to the first size: everything where it started
  dlg.MoveWindow(&window);
  Pump();
  // Exact equality holds because the layout starts from the stored rectangles each time.
  EXPECT_EQ(ChildRect(dlg.m_hWnd, IDC_RT_BUTTON), button);
  EXPECT_EQ(ChildRect(dlg.m_hWnd, IDC_RT_LIST), list);

  // never smaller than it opened
  MINMAXINFO info = {};
  ::SendMessageW(dlg.m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, window.Width());
  EXPECT_EQ(info.ptMinTrackSize.y, window.Height());
  dlg.DestroyWindow();
}

}   // namespace
