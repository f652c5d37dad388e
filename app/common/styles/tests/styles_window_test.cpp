// The eleven visual styles applied to a small frame whose sample strip paints as the program's panes
// do: a bar, an active pane caption, a highlighted menu item, an area in the Vm background with a line
// of Vm text, and a ruler. The pixels read back are what a user sees.
// clang-format off
#include <windows.h>
// clang-format on

#include <set>
#include <vector>

#include "app/common/styles/ui_styles.h"
#include "app/common/styles/vm_dialog.h"
#include "tests/support/win_gtest.h"

namespace {

// Installs each of the eleven looks on real windows and compares the pixels read back, and the
// answers of the visual manager's hooks, with expected colours. The Styles fixture gives each test
// a new frame with the sample strip and resets the default manager afterwards, because the
// installed look is shared by the whole process. Pixel repaints a window before reading it; Count
// does not, so after a change of look it has to follow a Pixel call on the same window. The
// dialog, combo box and header tests put their controls on the same frame.
class StylesTestApp : public CWinApp {
 public:
  StylesTestApp() : CWinApp(L"StylesWindowTest") {}
};
// MFC expects one application object to exist before windows are created, hence a global.
StylesTestApp g_app;

void Pump(DWORD ms = 60) {
  // The loop below compares by signed difference, so it survives the wrap of the tick counter:
  // with end at 16 and the counter at 0xFFFFFFF0 the difference is -32 and pumping goes on. The
  // body runs at least once, even for 0 ms.
  const DWORD end = ::GetTickCount() + ms;
  MSG msg;
  do {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(5);
  } while (static_cast<LONG>(::GetTickCount() - end) < 0);
}

// Sample strip: bar | caption | menu highlight | Vm area with text | ruler, 40 pixels each.
class CSampleWnd : public CWnd {
 public:
  static CPoint Bar() { return CPoint(20, 20); }
  static CPoint Caption() { return CPoint(60, 6); }
  static CPoint Menu() { return CPoint(100, 10); }
  // Row 36 lies below the text rectangle, which ends at row 22, so this point shows plain
  // background.
  static CPoint VmArea() { return CPoint(138, 36); }
  static CPoint Ruler() { return CPoint(180, 20); }
  static CRect VmText() { return CRect(122, 2, 160, 22); }

 protected:
  void OnPaint() {
    CPaintDC dc(this);
    CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
    vm->OnFillBarBackground(&dc, nullptr, CRect(0, 0, 40, 40), CRect(0, 0, 40, 40));
    // The last rectangle has no width: the caption is drawn without room for buttons.
    vm->OnDrawPaneCaption(&dc, nullptr, TRUE, CRect(40, 0, 80, 12), CRect(80, 0, 80, 12));
    COLORREF text = 0;
    CRect item(80, 0, 120, 20);
    // The manager may change text through its reference parameter; the strip draws no label, so
    // the value is dropped.
    vm->OnHighlightMenuItem(&dc, item, text);
    CRect area(120, 0, 160, 40);
    // The area is filled before the text, which is drawn transparently and so changes glyph pixels
    // only.
    dc.FillSolidRect(&area, VmBackgroundColor());
    ::SetBkMode(dc.m_hDC, TRANSPARENT);
    ::SetTextColor(dc.m_hDC, VmTextColor());
    CRect line = VmText();
    ::DrawTextW(dc.m_hDC, L"MMMM", -1, &line, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    const CRect ruler(160, 0, 200, 40);
    dc.FillSolidRect(&ruler, vm->GetRulerBackgroundColor());
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSampleWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CSmallFrame : public CFrameWnd {
 public:
  CSampleWnd sample;
  BOOL Build() {
    if (!Create(nullptr, L"Styles", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(30, 30, 330, 200))) return FALSE;
    return sample.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 40), this, 1);
  }
};

// Forces a synchronous repaint, lets pending messages run, then reads one pixel in client
// coordinates. GetPixel gives CLR_INVALID for a point outside the visible region, so a covered or
// clipped window makes comparisons fail.
COLORREF Pixel(CWnd* wnd, CPoint p) {
  ::RedrawWindow(wnd->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Pump(20);
  HDC dc = ::GetDC(wnd->m_hWnd);
  const COLORREF c = ::GetPixel(dc, p.x, p.y);
  ::ReleaseDC(wnd->m_hWnd, dc);
  return c;
}

// How many pixels of the rectangle are in the colour.
int Count(CWnd* wnd, CRect r, COLORREF colour) {
  // Reads what is on the window now, without repainting. The right and bottom edges are excluded,
  // as usual for a CRect.
  HDC dc = ::GetDC(wnd->m_hWnd);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += ::GetPixel(dc, x, y) == colour;
  ::ReleaseDC(wnd->m_hWnd, dc);
  return n;
}

int Luma(COLORREF c) {
  // Weights of 3, 6 and 1 tenths keep the result within 0 to 255: RGB(83, 83, 83) gives 83 and
  // white 255, on either side of the limits 100 and 200 used below.
  return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10;
}

class Styles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display the test is skipped. TearDown still runs after that, which is why it
    // checks frame for null.
    if (!GetDC(nullptr)) GTEST_SKIP() << "no display";
    // A CFrameWnd deletes itself once its window is destroyed, so it must come from new, and
    // TearDown calls DestroyWindow without a delete.
    frame = new CSmallFrame;
    ASSERT_TRUE(frame->Build());
    g_app.m_pMainWnd = frame;
    Pump();
  }
  void TearDown() override {
    // Cleared before the frame goes: MFC posts a quit message when the application's main window
    // is destroyed, and the pointer would otherwise refer to a deleted object.
    g_app.m_pMainWnd = nullptr;
    if (frame) frame->DestroyWindow();
    Pump();
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
  }
  CSmallFrame* frame = nullptr;
};

TEST_F(Styles, ElevenStylesEachPaintTheirOwnLookAndStyleFourIsDark) {
  struct Case {
    CRuntimeClass* rc;
    int scheme;   // Office 2007 scheme, -1 for none
  };
  // The row number is the style index given to InstallUiStyle. Styles 3 to 6 share one class and
  // differ by scheme alone, so the class check cannot tell them apart; the scheme and the pixels
  // do.
  const Case cases[11] = {
      {RUNTIME_CLASS(CMFCVisualManagerWindowsEx), -1},    {RUNTIME_CLASS(CMFCVisualManagerWindows7Ex), -1},
      {RUNTIME_CLASS(CMFCVisualManagerVS2008Ex), -1},     {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 0},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 1},  {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 2},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 3},  {RUNTIME_CLASS(CMFCVisualManagerVS2005Ex), -1},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2003Ex), -1}, {RUNTIME_CLASS(CMFCVisualManagerOfficeXPEx), -1},
      {RUNTIME_CLASS(CMFCVisualManagerEx), -1},
  };
  // the rulers and the program's areas in the four schemes; the system's window colours elsewhere
  const COLORREF ruler[4] = {RGB(191, 219, 255), RGB(83, 83, 83), RGB(196, 202, 217), RGB(208, 212, 221)};
  // Signatures of the styles painted so far. Inserting an equal one fails, so two styles must
  // differ in at least one of the five sampled points.
  std::set<std::vector<COLORREF>> seen;
  CWnd* s = &frame->sample;
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(InstallUiStyle(i), i);
    CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
    ASSERT_EQ(vm->GetRuntimeClass(), cases[i].rc);   // exactly our own class, not the framework's
    if (cases[i].scheme >= 0) {
      EXPECT_EQ(CMFCVisualManagerOffice2007::GetStyle(), cases[i].scheme);
    }
    const std::vector<COLORREF> sig = {Pixel(s, CSampleWnd::Bar()), Pixel(s, CSampleWnd::Caption()),
                                       Pixel(s, CSampleWnd::Menu()), Pixel(s, CSampleWnd::VmArea()),
                                       Pixel(s, CSampleWnd::Ruler())};
    EXPECT_TRUE(seen.insert(sig).second) << "style " << i << " paints like an earlier one";
    const COLORREF back = VmBackgroundColor(), text = VmTextColor();
    EXPECT_EQ(sig[3], back);
    // A minimum rather than an exact count, as glyph shapes and edge smoothing depend on the
    // system's font settings.
    EXPECT_GT(Count(s, CSampleWnd::VmText(), text), 10);   // the text is drawn in the Vm text colour
    EXPECT_EQ(sig[4], cases[i].scheme >= 0 ? ruler[cases[i].scheme] : GetSysColor(COLOR_BTNFACE));
    if (cases[i].scheme < 0) {
      EXPECT_EQ(back, GetSysColor(COLOR_WINDOW));
      EXPECT_EQ(text, GetSysColor(COLOR_WINDOWTEXT));
    } else {
      EXPECT_EQ(back, ruler[cases[i].scheme]);   // the scheme's client-area colour
    }
    // highlighted tool-bar images cast no shadow in the styles that drop it
    if (i == 0 || i == 1 || i == 9) {
      EXPECT_FALSE(vm->IsShadowHighlightedImage());
    }
    // flat bars: one colour across the bar
    if (i >= 2 && i <= 8) {
      // Rows 1 and 38 are near the top and the bottom of the 40-pixel bar, so a vertical gradient
      // would show as two colours.
      EXPECT_EQ(Pixel(s, CPoint(20, 1)), Pixel(s, CPoint(20, 38)));
    }
    // Style 4 is scheme 1, whose background of RGB(83, 83, 83) is the dark one in the table above.
    const bool dark = i == 4;
    EXPECT_EQ(vm->GetCustomPropertyGridAccentColor(), dark ? 0 : static_cast<COLORREF>(-1));
    EXPECT_EQ(vm->GetCustomTasksGroupTextColor(), dark ? text : CLR_DEFAULT);
    if (dark) {
      EXPECT_LT(Luma(back), 100);
      EXPECT_GT(Luma(text), 200);
      EXPECT_LT(Luma(sig[0]), 100);   // dark bars
      EXPECT_EQ(afxGlobalData.clrCaptionText, text);
      // The brush object does not tell its colour directly, so it is read back through the GDI
      // description.
      LOGBRUSH lb = {};
      ASSERT_TRUE(::GetObjectW(afxGlobalData.brActiveCaption.m_hObject, sizeof lb, &lb));
      EXPECT_EQ(lb.lbColor, kVmDarkColor);
    }
  }
  // leaving the dark scheme gives the captions their system colours back
  InstallUiStyle(0);
  EXPECT_EQ(afxGlobalData.clrCaptionText, GetSysColor(COLOR_CAPTIONTEXT));
}

// What the program's windows took from the look when they still tested its class (frame bars, camera
// pane, themed dialog, rulers, layer panes): the hooks of every look must answer the same.
struct WindowColours {
  // Every field is a COLORREF, so the compiler would not notice two swapped ones; FromHooks fills
  // them by position.
  COLORREF back, text, toolbar, ruler_back, ruler_text, arrow, header, button_face, button_text, task, group, accent;
};

// Works the colours out from the manager's class instead of its hooks, as an independent reference
// for FromHooks. It must run while the look under test is installed, since it also reads
// afxGlobalData and the current scheme.
WindowColours FromTypeTests(CMFCVisualManager* vm) {
  // DYNAMIC_DOWNCAST gives null when the manager is of another kind, which selects the system
  // colours below. The first test is for the program's own class, the second also accepts the
  // framework's base class.
  auto* ex = DYNAMIC_DOWNCAST(CMFCVisualManagerOffice2007Ex, vm);
  auto* office = DYNAMIC_DOWNCAST(CMFCVisualManagerOffice2007, vm);
  // GetStyle is static and answers under other looks too, so the scheme counts only together with
  // a successful class test.
  const int scheme = CMFCVisualManagerOffice2007::GetStyle();
  const bool dark = ex && scheme == CMFCVisualManagerOffice2007::Office2007_ObsidianBlack;
  const COLORREF kRuler[4] = {RGB(191, 219, 255), RGB(83, 83, 83), RGB(196, 202, 217), RGB(208, 212, 221)};
  WindowColours c{};
  c.back = ex ? ex->GetMainClientAreaColor() : afxGlobalData.clrWindow;
  c.text = ex ? ex->GetMenuBarTextColor() : afxGlobalData.clrWindowText;
  c.toolbar = ex ? c.back : afxGlobalData.clrBtnFace;
  // Even under an Office 2007 look the ruler falls back to the button face when the manager cannot
  // draw its images.
  c.ruler_back = office && office->CanDrawImage() ? kRuler[scheme] : afxGlobalData.clrBtnFace;
  c.ruler_text = office ? c.text : ::GetSysColor(COLOR_BTNTEXT);
  c.arrow = dark ? RGB(255, 255, 255) : RGB(0, 0, 0);
  c.header = ex ? c.text : CLR_DEFAULT;
  c.button_face = office ? c.back : CLR_DEFAULT;
  c.button_text = office ? c.text : CLR_DEFAULT;
  c.task = ex ? c.text : CLR_DEFAULT;
  // A text colour of -1 means none is set, so the default is used instead of passing -1 on as a
  // colour.
  c.group = dark && c.text != static_cast<COLORREF>(-1) ? c.text : CLR_DEFAULT;
  c.accent = dark ? 0 : static_cast<COLORREF>(-1);
  return c;
}

WindowColours FromHooks(CMFCVisualManager* vm) {
  // The order must follow the declaration in WindowColours; a new field needs its hook at the same
  // place here.
  return {vm->GetWindowBackgroundColor(),
          vm->GetWindowTextColor(),
          vm->GetToolbarBrushColor(),
          vm->GetRulerBackgroundColor(),
          vm->GetRulerTextColor(),
          vm->GetComboArrowColor(),
          vm->GetCustomHeaderTextColor(),
          vm->GetCustomButtonFaceColor(),
          vm->GetCustomButtonTextColor(),
          vm->GetCustomTaskTextColor(),
          vm->GetCustomTasksGroupTextColor(),
          vm->GetCustomPropertyGridAccentColor()};
}

TEST_F(Styles, EveryLookAnswersTheWindowHooksAsTheTypeTestsDid) {
  struct Case {
    CRuntimeClass* rc;
    int scheme;      // Office 2007 scheme, -1 for none
    COLORREF text;   // the program's text colour: the scheme's menu-bar text, the system's elsewhere
  };
  // The expected text for the looks without a scheme, taken from the system so that the test does
  // not depend on the user's colours.
  const COLORREF sys = ::GetSysColor(COLOR_WINDOWTEXT);
  const Case cases[11] = {
      {RUNTIME_CLASS(CMFCVisualManagerWindowsEx), -1, sys},
      {RUNTIME_CLASS(CMFCVisualManagerWindows7Ex), -1, sys},
      {RUNTIME_CLASS(CMFCVisualManagerVS2008Ex), -1, sys},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 0, RGB(21, 66, 139)},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 1, RGB(255, 255, 255)},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 2, RGB(0, 0, 0)},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex), 3, RGB(76, 83, 92)},
      {RUNTIME_CLASS(CMFCVisualManagerVS2005Ex), -1, sys},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2003Ex), -1, sys},
      {RUNTIME_CLASS(CMFCVisualManagerOfficeXPEx), -1, sys},
      {RUNTIME_CLASS(CMFCVisualManagerEx), -1, sys},
  };
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    InstallUiStyle(i);
    CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
    ASSERT_EQ(vm->GetRuntimeClass(), cases[i].rc);
    // Both sides are gathered under the same installed look, before the next round replaces the
    // manager.
    const WindowColours hooks = FromHooks(vm), old = FromTypeTests(vm);
    EXPECT_EQ(hooks.back, old.back);
    EXPECT_EQ(hooks.text, old.text);
    EXPECT_EQ(hooks.toolbar, old.toolbar);
    EXPECT_EQ(hooks.ruler_back, old.ruler_back);
    EXPECT_EQ(hooks.ruler_text, old.ruler_text);
    EXPECT_EQ(hooks.arrow, old.arrow);
    EXPECT_EQ(hooks.header, old.header);
    EXPECT_EQ(hooks.button_face, old.button_face);
    EXPECT_EQ(hooks.button_text, old.button_text);
    EXPECT_EQ(hooks.task, old.task);
    EXPECT_EQ(hooks.group, old.group);
    EXPECT_EQ(hooks.accent, old.accent);
    // the table's own column, so that a fault shared by hooks and type tests shows too
    EXPECT_EQ(hooks.text, cases[i].text);
    const bool office = cases[i].scheme >= 0;
    EXPECT_EQ(hooks.task, office ? cases[i].text : CLR_DEFAULT);
    // Scheme 1 alone gives task groups a colour of their own; the other looks must answer
    // CLR_DEFAULT.
    EXPECT_EQ(hooks.group != CLR_DEFAULT, cases[i].scheme == 1);
    // the dark scheme's own answers: its text colour and flag 0 there, -1 (the default) elsewhere
    EXPECT_EQ(VmDarkTextColor(), cases[i].scheme == 1 ? cases[i].text : static_cast<COLORREF>(-1));
    EXPECT_EQ(VmDarkSchemeFlag(), cases[i].scheme == 1 ? 0 : -1);
  }
}

TEST_F(Styles, StoredIndexIsClamped) {
  // -3 is raised to 0, 14 is cut to 10 and 5 passes unchanged. The pair with 5 comes last because
  // its look is the one checked after the loop.
  for (const auto& [given, used] : std::vector<std::pair<int, int>>{{-3, 0}, {14, 10}, {5, 5}}) {
    EXPECT_EQ(ClampUiStyle(given), used);
    EXPECT_EQ(InstallUiStyle(given), used);
  }
  EXPECT_EQ(CMFCVisualManager::GetInstance()->GetRuntimeClass(), RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex));
  InstallUiStyle(14);
  EXPECT_EQ(CMFCVisualManager::GetInstance()->GetRuntimeClass(), RUNTIME_CLASS(CMFCVisualManagerEx));
  InstallUiStyle(-3);
  EXPECT_EQ(CMFCVisualManager::GetInstance()->GetRuntimeClass(), RUNTIME_CLASS(CMFCVisualManagerWindowsEx));
}

// A modeless dialog from a template in memory: one push button and one check box.
struct DialogTemplate {
  // The template is built in 16-bit units, the size of its ids, characters and string terminators.
  std::vector<WORD> words;
  void Align() {
    // Windows expects each item on a 4-byte boundary, that is at an even word count. Here the head
    // with its font takes 26 words, so the first item needs no padding; that item takes 17 and
    // ends at 43, so the second gets one zero word before it.
    if (words.size() % 2) words.push_back(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const wchar_t* text) {
    Align();
    DLGITEMTEMPLATE item = {style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
    const WORD* p = reinterpret_cast<const WORD*>(&item);
    words.insert(words.end(), p, p + sizeof item / 2);
    // 0xFFFF announces a predefined window class by number instead of a name; 0x0080 is the button
    // class.
    words.push_back(0xFFFF), words.push_back(atom);
    for (; *text; ++text) words.push_back(*text);
    // The first zero ends the text, the second says that no creation data follows.
    words.push_back(0), words.push_back(0);
  }
  DialogTemplate() {
    // The 2 is the item count and must match the number of Item calls below. DS_SETFONT makes the
    // point size and face name after the title mandatory.
    DLGTEMPLATE head = {WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, 2, 0, 0, 120, 60};
    const WORD* p = reinterpret_cast<const WORD*>(&head);
    words.insert(words.end(), p, p + sizeof head / 2);
    words.push_back(0), words.push_back(0), words.push_back(0);   // no menu, class, title
    words.push_back(8);
    for (const wchar_t* f = L"MS Shell Dlg"; *f; ++f) words.push_back(*f);
    words.push_back(0);
    Item(BS_PUSHBUTTON, 4, 4, 50, 14, 10, 0x0080, L"Snap");
    Item(BS_AUTOCHECKBOX, 4, 24, 50, 14, 11, 0x0080, L"Auto");
  }
};

TEST_F(Styles, DialogFollowsTheStyleAndItsButtonsGoBackToTheSystemTheme) {
  InstallUiStyle(4);
  DialogTemplate tmpl;
  CVmDialog dlg;
  ASSERT_TRUE(dlg.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.words.data()), frame));
  // Placed below the sample strip, which covers the top 40 rows of the frame.
  dlg.MoveWindow(0, 44, 200, 60);
  dlg.ThemeChildren();
  Pump();
  // FromHandlePermanent returns just those objects that are attached to a window for good, not
  // temporary wrappers. A result for the push button therefore shows that ThemeChildren has given
  // it a CMFCButton, and null for the check box that it was left alone.
  auto* button = dynamic_cast<CMFCButton*>(CWnd::FromHandlePermanent(::GetDlgItem(dlg.m_hWnd, 10)));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(dlg.m_hWnd, 11)), nullptr);   // check boxes stay
  EXPECT_TRUE(button->m_bDontUseWinXPTheme);
  EXPECT_EQ(button->GetFaceColor(), RGB(83, 83, 83));
  EXPECT_EQ(button->GetTextColor(), VmTextColor());
  CRect r;
  dlg.GetClientRect(&r);
  EXPECT_EQ(Pixel(&dlg, CPoint(r.right - 4, r.bottom - 4)), RGB(83, 83, 83));   // the dialog's background
  InstallUiStyle(0);
  // The dialog already exists when the look changes, so it is told to follow; the button is the
  // same object as before and must drop its dark colours.
  dlg.RefreshBackground();
  EXPECT_FALSE(button->m_bDontUseWinXPTheme);
  EXPECT_EQ(button->GetFaceColor(), CLR_DEFAULT);
  EXPECT_EQ(button->GetTextColor(), CLR_DEFAULT);
  EXPECT_EQ(Pixel(&dlg, CPoint(r.right - 4, r.bottom - 4)), GetSysColor(COLOR_WINDOW));
  dlg.DestroyWindow();
}

TEST_F(Styles, ComboArrowIsWhiteInTheDarkSchemeBlackElseGreyWhenDisabled) {
  CVmComboBox combo, narrow;
  // The height of 150 includes the drop-down list. The closed control is lower, so its real size
  // is asked for below.
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 50, 120, 200), frame, 20));
  // 149 - 130 gives a width of 19, just under the limit of 20 tested at the end.
  ASSERT_TRUE(narrow.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(130, 50, 149, 200), frame, 21));
  combo.AddString(L"WWWW");
  combo.SetCurSel(0);
  CRect r;
  combo.GetClientRect(&r);
  // A square as wide as the control is high, at the right end and 2 pixels inside. For a client
  // area of 120 by 21 it spans x from 99 to 118 and y from 2 to 19.
  const CRect arrow(r.right - r.Height(), 2, r.right - 2, r.bottom - 2);
  struct Case {
    int style;
    BOOL enabled;
    CMenuImages::IMAGE_STATE arrow;
  };
  for (const Case& c : {Case{4, TRUE, CMenuImages::ImageWhite}, Case{3, TRUE, CMenuImages::ImageBlack},
                        Case{4, FALSE, CMenuImages::ImageGray}, Case{3, FALSE, CMenuImages::ImageGray}}) {
    // Shows style and state in one number: 41 is style 4 enabled, 30 is style 3 disabled.
    SCOPED_TRACE(c.style * 10 + c.enabled);
    InstallUiStyle(c.style);
    combo.EnableWindow(c.enabled);
    // Called for its repaint, not its result: the Count calls that follow read what is already on
    // the window.
    Pixel(&combo, CPoint(0, 0));   // repainted
    EXPECT_GT(Count(&combo, arrow, CMenuImages::StateColor(c.arrow)), 5);
    EXPECT_EQ(Pixel(&combo, CPoint(r.right / 2, 3)), VmBackgroundColor());
    const CRect text(4, 2, arrow.left, r.bottom - 2);
    if (c.enabled) {
      EXPECT_GT(Count(&combo, text, VmTextColor()), 10);
    } else {   // embossed: highlight one pixel down and right, grey on top
      EXPECT_GT(Count(&combo, text, afxGlobalData.clrGrayedText), 10);
      EXPECT_GT(Count(&combo, text, afxGlobalData.clrBtnHilite), 10);
    }
  }
  // narrower than 20 pixels: only the frame on the Vm background
  CRect n;
  narrow.GetClientRect(&n);
  Pixel(&narrow, CPoint(0, 0));
  // The frame is one pixel wide on each side. A count equal to the whole inner area proves that
  // neither arrow nor text was painted.
  EXPECT_EQ(Count(&narrow, CRect(1, 1, n.right - 1, n.bottom - 1), VmBackgroundColor()),
            (n.Width() - 2) * (n.Height() - 2));
  combo.DestroyWindow();
  narrow.DestroyWindow();
}

TEST_F(Styles, HeaderTextsTakeTheVmTextColourUnderTheOffice2007Looks) {
  CVmHeaderCtrl header;
  ASSERT_TRUE(header.Create(WS_CHILD | WS_VISIBLE | HDS_HORZ, CRect(0, 50, 200, 74), frame, 30));
  HDITEMW item = {};
  item.mask = HDI_TEXT | HDI_WIDTH;
  item.cxy = 150;
  item.pszText = const_cast<LPWSTR>(L"WWWWWW");
  header.SendMessage(HDM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // Inside the single 150-pixel item and the 24-pixel bar, leaving out their edges so that border
  // pixels are not counted as text.
  const CRect texts(2, 2, 148, 22);
  InstallUiStyle(4);
  Pixel(&header, CPoint(0, 0));
  EXPECT_GT(Count(&header, texts, RGB(255, 255, 255)), 10);          // the dark scheme's light text
  EXPECT_EQ(afxGlobalData.clrBtnText, GetSysColor(COLOR_BTNTEXT));   // put back after painting
  InstallUiStyle(0);
  Pixel(&header, CPoint(0, 0));
  // The same rectangle held white text under style 4, so a zero here shows that the dark colour
  // did not stay behind.
  EXPECT_EQ(Count(&header, texts, RGB(255, 255, 255)), 0);
  EXPECT_GT(Count(&header, texts, GetSysColor(COLOR_BTNTEXT)), 10);
  header.DestroyWindow();
}

}   // namespace
