// The property grid as a user drives it: a click on a row's value opens its editor, typed text and
// Enter set the value and the owner hears AFX_WM_PROPERTYCHANGED; Escape and text that is not a value
// leave it; a list row takes the picked option; a colour row takes the colour clicked in its popup;
// a group closes with a click on its box; custom colours reach the pixels.
#include <functional>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxpropertygridctrl.h"
#include "platform/afx/ext/afxvisualmanageroffice2003.h"
#include "tests/support/win_gtest.h"

namespace {

// The framework needs one application object, so `g_app` below exists for that. Its message box
// override answers IDOK at once: a real box would wait for a user and stall the posted input that
// the tests depend on.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"AfxPropGridTest") {}
  int DoMessageBox(LPCWSTR, UINT, UINT) override { return IDOK; }
};
TestApp g_app;

// Empties the whole queue before each look at `done`, so the condition is judged only after the
// posted work has been handled. It is looked at once even with a zero timeout; false means the
// time ran out first.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 3000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // current value of 0x10 give 32 ms.
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(5);
  }
}
// The counter turns true on its fifth call, so the queue is emptied five times with four short
// sleeps between. Messages posted by handlers of earlier messages thus get their turn too.
void Pump() {
  int rounds = 0;
  PumpUntil([&] { return ++rounds > 4; });
}

// The grid's owner: records every change notification.
class Owner : public CWnd {
 public:
  struct Change {
    WPARAM id;
    CMFCPropertyGridProperty* prop;
  };
  std::vector<Change> changes;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == AFX_WM_PROPERTYCHANGED) {
      // The row pointer is only borrowed from the message and is good for as long as the row
      // lives; the tests just compare it.
      changes.push_back({wParam, reinterpret_cast<CMFCPropertyGridProperty*>(lParam)});
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class PropGridTest : public ::testing::Test {
 protected:
  // One owner for the whole run: a shown top-level window takes Wine about two seconds to go away
  // without a window manager.
  static Owner& SharedOwner() {
    // Made on the first call and never deleted, so its window outlives each fixture. If the
    // creation fails, the null handle stops each test at the first assertion of SetUp.
    static Owner* o = nullptr;
    if (!o) {
      o = new Owner;
      o->CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 360, nullptr,
                  nullptr);
    }
    return *o;
  }
  void SetUp() override {
    ASSERT_NE(owner.m_hWnd, nullptr);
    // The owner is shared, so changes left by an earlier test would spoil the exact counts checked
    // later.
    owner.changes.clear();
    // The id 7 given here is what comes back as wParam of the change notification.
    ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 400, 320), &owner, 7));
    grid.EnableHeaderCtrl(FALSE);
    grid.SetVSDotNetLook();
    grid.SetBoolLabels(L"yes", L"no");
    group = new CMFCPropertyGridProperty(CString(L"Group"));
    number = new CMFCPropertyGridProperty(L"Width", COleVariant(3), nullptr, 11);
    // The limits are for the spin buttons, not for typed text: the tests below type 42 and -2 and
    // expect both to be stored.
    number->EnableSpinControl(TRUE, 0, 8);
    flag = new CMFCPropertyGridProperty(L"Fill", COleVariant(true), nullptr, 12);
    // Four additions leave three options, so the indexes are left 0, center 1 and right 2; the
    // list test picks by these numbers.
    list = new CMFCPropertyGridProperty(L"Align", COleVariant(L"left"), nullptr, 13);
    list->AddOption(L"left");
    list->AddOption(L"center");
    list->AddOption(L"left");   // a repeated option is skipped
    list->AddOption(L"right");
    list->AllowEdit(FALSE);
    colour = new CMFCPropertyGridColorProperty(L"Colour", RGB(0, 0, 255), nullptr, nullptr, 14);
    colour->EnableAutomaticButton(L"Automatic", RGB(255, 0, 0));
    group->AddSubItem(number);
    group->AddSubItem(flag);
    group->AddSubItem(list);
    group->AddSubItem(colour);
    // The rows hang under the group and the group under the grid. The fixture deletes none of them
    // and keeps plain pointers for the tests.
    grid.AddProperty(group);
    Pump();
  }
  void TearDown() override {
    // The window may be missing when SetUp stopped early. It is destroyed here, while the grid
    // object and the owner still exist.
    if (grid.m_hWnd) grid.DestroyWindow();
    Pump();
  }
  // Posts instead of sending, so the press and release pass through the queue in order like real
  // input. The point is in the grid's client pixels; `msg` lets a double click stand in for the
  // press.
  void Click(CPoint p, UINT msg = WM_LBUTTONDOWN) {
    grid.PostMessage(msg, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    grid.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    Pump();
  }
  void ClickValue(CMFCPropertyGridProperty* p) { Click(grid.ValueRect(p).CenterPoint()); }
  // Posts one WM_CHAR for each character straight to the window, without key messages. Empty text
  // therefore posts nothing.
  void Type(HWND to, LPCWSTR text) {
    for (LPCWSTR c = text; *c; ++c) ::PostMessageW(to, WM_CHAR, *c, 1);
    Pump();
  }
  // The key goes through TranslateMessage in the pump, as a pressed key would. The target window
  // may be gone when this returns.
  void Key(HWND to, UINT vk) {
    ::PostMessageW(to, WM_KEYDOWN, vk, 1);
    Pump();
  }
  // Looks at the number row alone. An empty result can mean an empty edit or no open editor, so
  // callers check the editor first.
  CString EditText() {
    CString s;
    if (CWnd* e = number->GetInPlaceWnd()) e->GetWindowText(s);
    return s;
  }

  Owner& owner = SharedOwner();
  CMFCPropertyGridCtrl grid;
  CMFCPropertyGridProperty *group = nullptr, *number = nullptr, *flag = nullptr, *list = nullptr;
  CMFCPropertyGridColorProperty* colour = nullptr;
};

TEST_F(PropGridTest, TypedNumberAndEnterSetTheValueAndTellTheOwner) {
  ClickValue(number);
  ASSERT_NE(number->GetInPlaceWnd(), nullptr);
  EXPECT_EQ(EditText(), L"3");
  EXPECT_EQ(grid.GetCurSel(), number);
  // The handle is taken now because Enter closes the editor, after which GetInPlaceWnd gives null.
  HWND edit = number->GetInPlaceWnd()->m_hWnd;
  Type(edit, L"42");   // the shown text was selected: typing replaces it
  Key(edit, VK_RETURN);
  EXPECT_EQ(number->GetInPlaceWnd(), nullptr);
  // The typed text is converted to the type the row already had; it is not stored as a string.
  EXPECT_EQ(V_VT(&number->GetValue()), VT_I4);
  EXPECT_EQ(V_I4(&number->GetValue()), 42);
  ASSERT_EQ(owner.changes.size(), 1u);
  EXPECT_EQ(owner.changes[0].id, 7u);
  EXPECT_EQ(owner.changes[0].prop, number);
  EXPECT_EQ(number->FormatProperty(), L"42");
}

TEST_F(PropGridTest, EscapeBadTextAndAnUnchangedValueTellNothing) {
  // The five cases run on one row, and each must leave 3 for the next: a good number dropped by
  // Escape, letters, the same value again, a number above the 32-bit limit of 2147483647, and no
  // text.
  struct Case {
    LPCWSTR typed;
    UINT key;
  } cases[] = {
      {L"5", VK_ESCAPE}, {L"abc", VK_RETURN}, {L"3", VK_RETURN}, {L"99999999999", VK_RETURN}, {L"", VK_RETURN}};
  for (const Case& c : cases) {
    ClickValue(number);
    ASSERT_NE(number->GetInPlaceWnd(), nullptr) << c.typed;
    HWND edit = number->GetInPlaceWnd()->m_hWnd;
    Type(edit, c.typed);
    // Type posts nothing for empty text, so the old "3" would stay and this case would only repeat
    // the unchanged one. The edit is cleared directly instead.
    if (!*c.typed) ::SetWindowTextW(edit, L"");
    Key(edit, c.key);
    EXPECT_EQ(number->GetInPlaceWnd(), nullptr) << c.typed;
    EXPECT_EQ(V_I4(&number->GetValue()), 3) << c.typed;
  }
  EXPECT_TRUE(owner.changes.empty());
}

TEST_F(PropGridTest, ClickingElsewhereTakesTheTypedValue) {
  ClickValue(number);
  HWND edit = number->GetInPlaceWnd()->m_hWnd;
  Type(edit, L"-2");
  ClickValue(flag);   // the focus leaves the edit
  EXPECT_EQ(V_I4(&number->GetValue()), -2);
  // The number of notifications is left open here; only the first must belong to the number row.
  ASSERT_FALSE(owner.changes.empty());
  EXPECT_EQ(owner.changes[0].prop, number);
}

TEST_F(PropGridTest, ListRowsTakeThePickedOption) {
  EXPECT_EQ(list->GetOptionCount(), 3);
  ClickValue(list);
  CComboBox* combo = list->GetComboWnd();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetCurSel(), 0);
  // the user picks "right" in the open list
  combo->SetCurSel(2);
  // SetCurSel by itself sends no notification to the parent, so the test posts the one a user's
  // pick would cause: control id in the low word, code in the high word, and the combo's handle in
  // lParam.
  grid.PostMessage(WM_COMMAND, MAKEWPARAM(combo->GetDlgCtrlID(), CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(combo->m_hWnd));
  Pump();
  EXPECT_EQ(list->GetComboWnd(), nullptr);
  EXPECT_EQ(list->FormatProperty(), L"right");
  ASSERT_EQ(owner.changes.size(), 1u);
  EXPECT_EQ(owner.changes[0].prop, list);

  // a yes/no row lists the grid's labels
  ClickValue(flag);
  // The combo of the list row is closed by now, so the pointer must be fetched again from the row
  // just clicked.
  combo = flag->GetComboWnd();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(flag->FormatProperty(), L"yes");
  // SetBoolLabels gave "yes" first and "no" second, so index 1 turns the value to false.
  combo->SetCurSel(1);
  grid.PostMessage(WM_COMMAND, MAKEWPARAM(combo->GetDlgCtrlID(), CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(combo->m_hWnd));
  Pump();
  EXPECT_EQ(V_VT(&flag->GetValue()), VT_BOOL);
  EXPECT_EQ(V_BOOL(&flag->GetValue()), VARIANT_FALSE);
  EXPECT_EQ(owner.changes.size(), 2u);
}

TEST_F(PropGridTest, ColourRowTakesTheClickedCellAndTheAutomaticChoice) {
  Click(grid.ButtonRect(colour).CenterPoint());
  CMFCColorPopupMenu* popup = colour->GetPopup();
  ASSERT_NE(popup, nullptr);
  CMFCColorBar* bar = popup->GetColorBar();
  ASSERT_NE(bar, nullptr);
  CPoint cell = bar->GetCellRect(0).CenterPoint();
  // The release alone is posted: it is what makes the bar choose the cell under the point.
  bar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(cell.x, cell.y));
  // The popup's closing is the sign that the choice was taken, so the test waits for it, up to the
  // three second default, before reading the colour.
  ASSERT_TRUE(PumpUntil([&] { return colour->GetPopup() == nullptr; }));
  std::vector<COLORREF> defaults;
  // The expected colour comes from the default palette itself, so the test does not repeat its
  // first entry as a number.
  CMFCColorButton::FillDefaultColors(defaults);
  EXPECT_EQ(colour->GetColor(), defaults[0]);
  ASSERT_EQ(owner.changes.size(), 1u);
  EXPECT_EQ(owner.changes[0].prop, colour);

  Click(grid.ButtonRect(colour).CenterPoint());
  ASSERT_NE(colour->GetPopup(), nullptr);
  // The second click opened a new popup; the bar from the first one must not be used any more.
  bar = colour->GetPopup()->GetColorBar();
  cell = bar->GetCellRect(CMFCColorBar::kAuto).CenterPoint();
  bar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(cell.x, cell.y));
  ASSERT_TRUE(PumpUntil([&] { return colour->GetPopup() == nullptr; }));
  // The automatic choice is kept as the marker -1, not as the red given to EnableAutomaticButton,
  // and the row shows the button's label.
  EXPECT_EQ(colour->GetColor(), (COLORREF)-1);
  EXPECT_EQ(colour->FormatProperty(), L"Automatic");
  EXPECT_EQ(owner.changes.size(), 2u);
}

TEST_F(PropGridTest, GroupBoxClosesAndOpensTheGroup) {
  CRect row = group->GetRect();
  ASSERT_FALSE(row.IsRectEmpty());
  EXPECT_FALSE(number->GetRect().IsRectEmpty());
  // Half a row height in from the left edge lands on the box. The heading keeps its place when the
  // group closes, so `row` stays usable below.
  Click(CPoint(row.left + grid.GetRowHeight() / 2, row.CenterPoint().y));
  EXPECT_FALSE(group->IsExpanded());
  // A row inside a closed group has an empty rectangle, and three pixels under the heading, where
  // a row was before, nothing is hit.
  EXPECT_TRUE(number->GetRect().IsRectEmpty());
  EXPECT_EQ(grid.HitTest(CPoint(200, row.bottom + 3)), nullptr);
  // At x 100 the point is away from the box: a double click on the heading toggles the group as
  // well.
  Click(CPoint(100, row.CenterPoint().y), WM_LBUTTONDBLCLK);
  EXPECT_TRUE(group->IsExpanded());
  EXPECT_EQ(grid.HitTest(number->GetRect().CenterPoint()), number);
}

TEST_F(PropGridTest, RemovingTheSelectedRowClosesItsEditor) {
  ClickValue(number);
  ASSERT_NE(number->GetInPlaceWnd(), nullptr);
  // RemoveSubItem clears the pointer it is given, so a copy is passed. The fixture's `number` must
  // not be followed after this.
  CMFCPropertyGridProperty* gone = number;
  ASSERT_TRUE(group->RemoveSubItem(gone));
  EXPECT_EQ(gone, nullptr);
  EXPECT_EQ(grid.GetCurSel(), nullptr);
  EXPECT_EQ(::GetDlgItem(grid.m_hWnd, 3), nullptr);
  // Laying out and pumping after the removal would bring out a leftover use of the removed row.
  grid.AdjustLayout();
  Pump();
  EXPECT_EQ(group->GetSubItemsCount(), 3);
}

TEST_F(PropGridTest, CustomColoursReachThePixels) {
  // The line colour, green, is expected at none of the sampled points. They lie near the right
  // edge, just below the top, to keep off lines and text; (5, 300) is in the blank area under the
  // rows.
  grid.SetCustomColors(RGB(10, 20, 30), RGB(250, 250, 250), RGB(200, 0, 0), RGB(0, 0, 0), RGB(10, 20, 30),
                       RGB(250, 250, 250), RGB(0, 200, 0));
  grid.UpdateWindow();
  HDC dc = ::GetDC(grid.m_hWnd);
  CRect g = group->GetRect();
  CRect v = grid.ValueRect(number);
  COLORREF group_px = ::GetPixel(dc, g.right - 4, g.top + 2);
  COLORREF value_px = ::GetPixel(dc, v.right - 4, v.top + 2);
  COLORREF empty_px = ::GetPixel(dc, 5, 300);
  ::ReleaseDC(grid.m_hWnd, dc);
  EXPECT_EQ(group_px, RGB(200, 0, 0));
  EXPECT_EQ(value_px, RGB(10, 20, 30));
  EXPECT_EQ(empty_px, RGB(10, 20, 30));
}

TEST_F(PropGridTest, WithoutCustomColoursTheLookPaintsTheGroups) {
  for (CRuntimeClass* look : {RUNTIME_CLASS(CMFCVisualManager), RUNTIME_CLASS(CMFCVisualManagerOffice2003)}) {
    CMFCVisualManager::SetDefaultManager(look);
    // RDW_UPDATENOW paints before the call returns, so the pixel read next comes from the look
    // just set.
    grid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CRect g = group->GetRect();
    HDC dc = ::GetDC(grid.m_hWnd);
    COLORREF px = ::GetPixel(dc, g.right - 4, g.top + 2);
    ::ReleaseDC(grid.m_hWnd, dc);
    EXPECT_EQ(px, CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(&grid)) << look->m_lpszClassName;
  }
  // The manager is shared by the whole process, so the default must come back for later tests.
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
}

TEST(PropGridValue, SetValueOfAnotherTypeIsIgnored) {
  CMFCPropertyGridProperty p(L"n", COleVariant(5));
  p.SetValue(COleVariant(L"text"));
  EXPECT_EQ(V_VT(&p.GetValue()), VT_I4);
  EXPECT_EQ(V_I4(&p.GetValue()), 5);
  p.SetValue(COleVariant(6));
  EXPECT_EQ(V_I4(&p.GetValue()), 6);
  // The value has type VT_EMPTY, which is the one case where SetValue may change the type.
  CMFCPropertyGridProperty e(L"e", COleVariant());
  e.SetValue(COleVariant(L"any"));   // a row with no value yet takes any type
  EXPECT_EQ(V_VT(&e.GetValue()), VT_BSTR);
}

}   // namespace
