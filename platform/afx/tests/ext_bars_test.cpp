// The extended bars as a user drives them: tool-bar buttons, a combo box and a drop-down button
// clicked and typed into with posted input, the menu bar opened with Alt+letter and the mouse, the
// status bar's texts, progress and double click, and one small frame painted under every look, the
// looks told apart by the pixels they paint. With AFX_SCREENSHOT_DIR set, each look's frame is saved
// there as afx-look-<name>.png.
#include <initguid.h>
// after initguid.h
#include <wincodec.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxcolorbutton.h"
#include "platform/afx/ext/afxmenubar.h"
#include "platform/afx/ext/afxpopupmenu.h"
#include "platform/afx/ext/afxpropertysheet.h"
#include "platform/afx/ext/afxstatusbar.h"
#include "platform/afx/ext/afxtoolbar.h"
#include "platform/afx/ext/afxvisualmanageroffice2007.h"
#include "platform/afx/ext/afxvisualmanagervs2008.h"
#include "platform/afx/ext/afxvisualmanagerwindows7.h"
#include "platform/afx/tests/ext_bars_res.h"
#include "platform/afx/tests/test_text.h"
#include "tests/support/win_gtest.h"

namespace {

std::vector<std::string> g_log;

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"AfxBarsTest") {}
  int DoMessageBox(LPCWSTR, UINT, UINT) override { return IDOK; }
};
TestApp g_app;

// Runs the message loop (with pre-translation and idle updates) until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!g_app.PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    g_app.OnIdle(0);
    g_app.OnIdle(1);
    if (done()) return true;
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(5);
  }
}

void PumpIdle() {
  int rounds = 0;
  PumpUntil([&] { return ++rounds > 5; });
}

// A screen copy of a window, as 0x00RRGGBB pixels.
struct Shot {
  int w = 0, h = 0;
  std::vector<DWORD> px;
  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
    DWORD p = px[y * w + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
};

// The client area with its children as the window shows them (read from its DC, not the screen).
Shot Capture(HWND hwnd) {
  Shot s;
  RECT r;
  GetClientRect(hwnd, &r);
  s.w = r.right - r.left, s.h = r.bottom - r.top;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = s.w;
  bi.bmiHeader.biHeight = -s.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC wdc = GetDC(hwnd);
  HBITMAP dib = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, s.w, s.h, wdc, 0, 0, SRCCOPY);
  GdiFlush();
  s.px.assign(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + s.w * s.h);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(hwnd, wdc);
  return s;
}

// The colour at a point of a window's client area, as the window shows it.
COLORREF ClientPixel(CWnd* wnd, CPoint p) {
  wnd->UpdateWindow();
  HDC dc = GetDC(wnd->m_hWnd);
  COLORREF c = GetPixel(dc, p.x, p.y);
  ReleaseDC(wnd->m_hWnd, dc);
  return c;
}

bool SavePng(const Shot& s, const CString& path) {
  CoInitialize(nullptr);
  IWICImagingFactory* factory = nullptr;
  bool ok = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory)))) {
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    if (SUCCEEDED(factory->CreateStream(&stream)) && SUCCEEDED(stream->InitializeFromFilename(path, GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(s.w, s.h))) {
      WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
      std::vector<DWORD> px = s.px;
      ok = SUCCEEDED(frame->SetPixelFormat(&format)) &&
           SUCCEEDED(frame->WritePixels(s.h, s.w * 4, s.w * s.h * 4, reinterpret_cast<BYTE*>(px.data()))) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    factory->Release();
  }
  return ok;
}

void PostClick(CWnd* wnd, CPoint p) {
  wnd->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  wnd->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  wnd->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// Keys for a popup once it is open: the menu loop is modal, so a timer of the thread (which the
// loop dispatches) types them, one per tick while a menu is open, as a user would, and records
// what the first open menu showed. A menu still open well after the last key is closed, so that a
// lost key cannot hang the test.
std::vector<WPARAM> g_menuKeys;
std::vector<UINT> g_menuProbe;   // ids whose state the open menu is asked for
std::vector<UINT> g_menuStates;
UINT_PTR g_menuTimer = 0;
int g_menuIdleTicks = 0;
HWND g_menuKeyTarget = nullptr;

void CALLBACK TypeIntoMenu(HWND, UINT, UINT_PTR, DWORD) {
  HMENU open = CMFCPopupMenu::GetActiveMenu();
  if (!open) return;
  if (g_menuStates.empty())
    for (UINT id : g_menuProbe) g_menuStates.push_back(GetMenuState(open, id, MF_BYCOMMAND));
  if (g_menuKeys.empty()) {
    if (++g_menuIdleTicks > 40) EndMenu();
    return;
  }
  WPARAM key = g_menuKeys.front();
  g_menuKeys.erase(g_menuKeys.begin());
  HWND to = GetFocus() ? GetFocus() : g_menuKeyTarget;
  PostMessageW(to, WM_KEYDOWN, key, 0);
}

// Opens a menu with open(), types keys into it and waits for a handler to log. Other programs'
// windows may take the foreground while the menu is open, which closes it: then once more.
bool RunMenu(CWnd* frame, const std::function<void()>& open, const std::vector<WPARAM>& keys,
             const std::vector<UINT>& probe = {}) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    g_log.clear();
    g_menuKeys = keys, g_menuProbe = probe, g_menuStates.clear(), g_menuIdleTicks = 0;
    g_menuKeyTarget = frame->m_hWnd;
    frame->SetForegroundWindow();
    g_menuTimer = SetTimer(nullptr, 0, 50, TypeIntoMenu);
    open();
    bool done = PumpUntil([] { return !g_log.empty(); }, 4000);
    KillTimer(nullptr, g_menuTimer);
    g_menuTimer = 0;
    if (done) return true;
  }
  return false;
}

// A sample of what the bars do not show themselves: pane captions, tabs, a menu item, the MDI
// client's background, a push button, check and radio boxes, a group box, a header and spin
// buttons, each painted through the current look.
class CLookSampleWnd : public CWnd {
 public:
  static const int kCell = 84;
  // the points the test reads, in this window's client coordinates (away from any text)
  static CPoint ActiveCaption() { return CPoint(kCell - 22, 3); }
  static CPoint InactiveCaption() { return CPoint(2 * kCell - 22, 3); }
  static CPoint MenuHighlight() { return CPoint(3 * kCell - 6, 4); }
  static CPoint MDIClient() { return CPoint(4 * kCell + 20, 8); }
  static CPoint ActiveTab() { return CPoint(kCell - 8, 32); }
  static CPoint InactiveTab() { return CPoint(2 * kCell - 8, 34); }
  static CPoint PushButton() { return CPoint(2 * kCell + 10, 34); }
  static CPoint PaneBack() { return CPoint(4 * kCell + 20, 80); }

 protected:
  void Text(CDC& dc, LPCWSTR text, CRect r, COLORREF c, UINT fmt = DT_LEFT) {
    AFX_GLOBAL_DATA::DrawTextIn(&dc, text, r, fmt | DT_VCENTER | DT_SINGLELINE, c, &afxGlobalData.fontRegular);
  }
  void OnPaint() {
    CPaintDC dc(this);
    CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
    CRect client;
    GetClientRect(&client);
    vm->OnFillPaneBackground(&dc, this, client);
    const int c = kCell;
    // row 1: captions, a highlighted menu item, the MDI client
    for (int i = 0; i < 2; ++i) {
      CRect cap(i * c, 0, (i + 1) * c - 2, 20);
      COLORREF text = vm->OnDrawPaneCaption(&dc, nullptr, i == 0, cap, CRect(cap.right - 16, 0, cap.right, 20));
      Text(dc, i == 0 ? L"Camera" : L"Folders", CRect(cap.left + 4, 0, cap.right - 18, 20), text);
      AFX_CAPTION_BUTTON_INFO close;
      vm->OnDrawCaptionButton(&dc, CRect(cap.right - 16, 3, cap.right - 2, 17), close, i == 0, TRUE);
    }
    CRect item(2 * c, 0, 3 * c, 20);
    vm->OnFillMenuBackground(&dc, item);
    COLORREF text = 0;
    vm->OnHighlightMenuItem(&dc, item, text);
    Text(dc, L"Open", CRect(item.left + 8, 0, item.right, 20), text);
    CRect mdi(4 * c, 0, 5 * c, 60);
    if (!vm->OnEraseMDIClientArea(&dc, mdi)) dc.FillSolidRect(&mdi, GetSysColor(COLOR_APPWORKSPACE));
    // row 2: tabs, a push button, check and radio boxes
    vm->OnEraseTabsArea(&dc, CRect(0, 24, 2 * c, 46), nullptr);
    for (int i = 0; i < 2; ++i) {
      CRect tab(i * c + 2, 26, (i + 1) * c, 46);
      vm->OnDrawTab(&dc, tab, i, i == 0, nullptr);
      Text(dc, i == 0 ? L"Layer" : L"Undo", tab, vm->GetTabTextColor(nullptr, i, i == 0), DT_CENTER);
    }
    CRect button(2 * c + 4, 26, 3 * c - 4, 48);
    COLORREF button_text = afxGlobalData.clrBtnText;
    if (!vm->OnDrawPushButton(&dc, button, nullptr, button_text)) {
      dc.FillSolidRect(&button, GetSysColor(COLOR_BTNFACE));
      dc.DrawEdge(&button, EDGE_RAISED, BF_RECT);
    }
    Text(dc, L"OK", button, button_text, DT_CENTER);
    vm->OnDrawCheckBox(&dc, CRect(3 * c + 4, 28, 3 * c + 17, 41), FALSE, 1, TRUE, FALSE);
    vm->OnDrawRadioButton(&dc, CRect(3 * c + 24, 28, 3 * c + 37, 41), TRUE, FALSE, FALSE, TRUE);
    // row 3: a group box around a header with its sort arrow and spin buttons
    vm->OnDrawGroup(&dc, this, CRect(4, 54, 3 * c, 110), L"Group");
    CRect header(12, 72, 2 * c, 92);
    vm->OnFillHeaderCtrlBackground(nullptr, &dc, header);
    CRect col(header.left, header.top, header.left + 70, header.bottom);
    vm->OnDrawHeaderCtrlBorder(nullptr, &dc, col, FALSE, FALSE);
    Text(dc, L"Name", CRect(col.left + 6, col.top, col.right - 14, col.bottom), vm->GetHeaderCtrlTextColor(nullptr));
    CRect arrow(col.right - 14, col.top, col.right - 2, col.bottom);
    vm->OnDrawHeaderCtrlSortArrow(nullptr, &dc, arrow, TRUE);
    vm->OnDrawSpinButtons(&dc, CRect(2 * c + 10, 66, 2 * c + 26, 98), AFX_SPIN_HIGHLIGHTEDUP, FALSE, nullptr);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLookSampleWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CBarsFrame : public CFrameWnd {
 public:
  CMFCMenuBar m_wndMenuBar;
  CMFCToolBar m_wndToolBar;
  CMFCStatusBar m_wndStatusBar;
  CLookSampleWnd m_wndSample;
  CString m_paneText = L"Ready 2";
  UINT m_resetWith = 0;
  HMENU m_hDropMenu = nullptr;

  BOOL Build() {
    if (!LoadFrame(IDR_BARS_MENU, WS_OVERLAPPEDWINDOW)) return FALSE;
    if (!m_wndMenuBar.Create(this)) return FALSE;
    if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS)) return FALSE;
    if (!m_wndToolBar.LoadToolBar(IDR_BARS)) return FALSE;
    if (!m_wndStatusBar.Create(this)) return FALSE;
    static const UINT indicators[] = {ID_PANE_TEXT, ID_PANE_PROGRESS};
    m_wndStatusBar.SetIndicators(indicators, 2);
    m_wndStatusBar.SetPaneInfo(0, ID_PANE_TEXT, SBPS_STRETCH, 100);
    m_wndStatusBar.SetPaneInfo(1, ID_PANE_PROGRESS, SBPS_NORMAL, 120);
    m_wndStatusBar.EnablePaneDoubleClick();
    m_wndSample.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, 1);
    SetWindowPos(nullptr, 0, 0, 460, 300, SWP_NOZORDER);
    ShowWindow(SW_SHOW);
    RecalcLayout();
    UpdateWindow();
    return TRUE;
  }
  ~CBarsFrame() override {
    if (m_hDropMenu) DestroyMenu(m_hDropMenu);
  }

  // The bars stacked at the top and bottom by their own sizes; the sample fills the rest.
  void RecalcLayout(BOOL = TRUE) override {
    if (!m_wndToolBar.m_hWnd || !m_wndStatusBar.m_hWnd || !m_wndMenuBar.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    int y = 0;
    for (CPane* bar : {static_cast<CPane*>(&m_wndMenuBar), static_cast<CPane*>(&m_wndToolBar)}) {
      CSize s = bar->CalcFixedLayout(TRUE, TRUE);
      bar->SetWindowPos(nullptr, 0, y, client.Width(), s.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      y += s.cy;
    }
    CSize s = m_wndStatusBar.CalcFixedLayout(TRUE, TRUE);
    m_wndStatusBar.SetWindowPos(nullptr, 0, client.bottom - s.cy, client.Width(), s.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_wndSample.m_hWnd)
      m_wndSample.SetWindowPos(nullptr, 0, y, client.Width(), client.bottom - s.cy - y, SWP_NOZORDER | SWP_NOACTIVATE);
  }

 protected:
  void OnRed() { g_log.push_back("red"); }
  void OnGreen() { g_log.push_back("green"); }
  void OnBlue() { g_log.push_back("blue"); }
  void OnUpdateGreen(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnZoomTyped() { g_log.push_back("typed " + Utf8(CMFCToolBarComboBoxButton::GetTextAll(ID_TOOL_ZOOM))); }
  void OnZoomSelected() { g_log.push_back("selected " + Utf8(CMFCToolBarComboBoxButton::GetTextAll(ID_TOOL_ZOOM))); }
  void OnFirst() { g_log.push_back("first"); }
  void OnOff() { g_log.push_back("off"); }
  void OnUpdateOff(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnMore() { g_log.push_back("more"); }
  void OnDropOne() { g_log.push_back("drop one"); }
  void OnDropTwo() { g_log.push_back("drop two"); }
  void OnPaneText() { g_log.push_back("pane"); }
  void OnUpdatePaneText(CCmdUI* ui) { ui->SetText(m_paneText); }
  void OnUpdatePaneProgress(CCmdUI* ui) { ui->Enable(TRUE); }
  void OnSize(UINT type, int cx, int cy) {
    CFrameWnd::OnSize(type, cx, cy);
    RecalcLayout();
  }
  // The tool bar was loaded: the program's own buttons take the places of resource buttons.
  LRESULT OnResetToolbar(WPARAM res_id, LPARAM) {
    m_resetWith = static_cast<UINT>(res_id);
    CMFCToolBarComboBoxButton zoom(ID_TOOL_ZOOM, -1, CBS_DROPDOWN, 90);
    for (LPCWSTR item : {L"50%", L"100%", L"200%"}) zoom.AddItem(item);
    zoom.SetText(L"100%");
    m_wndToolBar.ReplaceButton(ID_TOOL_ZOOM, zoom);
    if (!m_hDropMenu) {
      m_hDropMenu = CreatePopupMenu();
      AppendMenuW(m_hDropMenu, MF_STRING, ID_DROP_ONE, L"&One");
      AppendMenuW(m_hDropMenu, MF_STRING, ID_DROP_TWO, L"&Two");
    }
    m_wndToolBar.ReplaceButton(ID_TOOL_BLUE, CMFCToolBarMenuButton(ID_TOOL_BLUE, m_hDropMenu, -1));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarsFrame, CFrameWnd)
ON_COMMAND(ID_TOOL_RED, OnRed)
ON_COMMAND(ID_TOOL_GREEN, OnGreen)
ON_COMMAND(ID_TOOL_BLUE, OnBlue)
ON_UPDATE_COMMAND_UI(ID_TOOL_GREEN, OnUpdateGreen)
ON_COMMAND(ID_TOOL_ZOOM, OnZoomTyped)
ON_CBN_SELENDOK(ID_TOOL_ZOOM, OnZoomSelected)
ON_COMMAND(ID_FILE_FIRST, OnFirst)
ON_COMMAND(ID_FILE_OFF, OnOff)
ON_UPDATE_COMMAND_UI(ID_FILE_OFF, OnUpdateOff)
ON_COMMAND(ID_VIEW_MORE, OnMore)
ON_COMMAND(ID_DROP_ONE, OnDropOne)
ON_COMMAND(ID_DROP_TWO, OnDropTwo)
ON_COMMAND(ID_PANE_TEXT, OnPaneText)
ON_UPDATE_COMMAND_UI(ID_PANE_TEXT, OnUpdatePaneText)
ON_UPDATE_COMMAND_UI(ID_PANE_PROGRESS, OnUpdatePaneProgress)
ON_WM_SIZE()
ON_REGISTERED_MESSAGE(AFX_WM_RESETTOOLBAR, OnResetToolbar)
END_MESSAGE_MAP()

class Bars : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetDC(nullptr)) GTEST_SKIP() << "no display";
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
    frame = new CBarsFrame;
    ASSERT_TRUE(frame->Build());
    g_app.m_pMainWnd = frame;
    PumpIdle();
    g_log.clear();
  }
  void TearDown() override {
    g_app.m_pMainWnd = nullptr;
    if (frame) frame->DestroyWindow();   // deletes itself
    PumpIdle();
  }
  CPoint Centre(int index) {
    CRect r;
    frame->m_wndToolBar.GetItemRect(index, &r);
    return r.CenterPoint();
  }
  CBarsFrame* frame = nullptr;
};

TEST_F(Bars, ToolBarLoadsItsResourceAndShowsItsImages) {
  CMFCToolBar& bar = frame->m_wndToolBar;
  EXPECT_EQ(frame->m_resetWith, static_cast<UINT>(IDR_BARS));   // the owner heard of the load
  EXPECT_FALSE(bar.LoadToolBar(IDR_BARS + 50));                 // no such resource: the bar stays as it is
  EXPECT_EQ(bar.GetCount(), 5);
  // red, separator, green, blue (now a drop-down), zoom (now a combo)
  ASSERT_EQ(bar.GetCount(), 5);
  EXPECT_TRUE(bar.GetButtonStyle(1) & TBBS_SEPARATOR);
  EXPECT_TRUE(bar.GetButton(3)->IsKindOf(RUNTIME_CLASS(CMFCToolBarMenuButton)));
  EXPECT_TRUE(bar.GetButton(4)->IsKindOf(RUNTIME_CLASS(CMFCToolBarComboBoxButton)));
  // the images went into the shared collection, one per command
  EXPECT_EQ(afxCommandManager->GetCmdImage(ID_TOOL_RED), 0);
  EXPECT_EQ(afxCommandManager->GetCmdImage(ID_TOOL_GREEN), 1);
  EXPECT_EQ(CMFCToolBar::GetImages()->GetPixel(0, 8, 7), RGB(220, 0, 0));
  EXPECT_EQ(CMFCToolBar::GetImages()->GetPixel(0, 0, 0), CLR_NONE);   // light grey is transparent

  // what the user sees: the red image in colour, the disabled green one greyed
  EXPECT_EQ(ClientPixel(&bar, Centre(0)), RGB(220, 0, 0));
  COLORREF green = ClientPixel(&bar, Centre(2));
  EXPECT_NE(green, RGB(0, 160, 0));
  EXPECT_EQ(GetRValue(green), GetGValue(green));   // grey
  // the tool tip comes from the command's string, after the newline
  CString tip;
  EXPECT_TRUE(bar.OnUserToolTip(bar.GetButton(0), tip));
  EXPECT_EQ(Utf8(tip), "Red");
}

TEST_F(Bars, ToolBarClicksRunOnlyEnabledCommands) {
  struct Case {
    int index;
    std::vector<std::string> log;
  };
  const Case cases[] = {{0, {"red"}}, {2, {}}, {1, {}}};   // red, disabled green, the separator
  for (const Case& c : cases) {
    g_log.clear();
    PostClick(&frame->m_wndToolBar, Centre(c.index));
    PumpIdle();
    EXPECT_EQ(g_log, c.log) << "button " << c.index;
  }
}

TEST_F(Bars, DropDownButtonRunsItsCommandOrOpensItsMenu) {
  CRect r;
  frame->m_wndToolBar.GetItemRect(3, &r);
  // the body sends the button's own command
  PostClick(&frame->m_wndToolBar, CPoint(r.left + 5, r.CenterPoint().y));
  PumpIdle();
  EXPECT_EQ(g_log, std::vector<std::string>{"blue"});
  // the arrow opens the menu; its second item is chosen with the keys
  EXPECT_TRUE(RunMenu(frame, [&] { PostClick(&frame->m_wndToolBar, CPoint(r.right - 3, r.CenterPoint().y)); },
                      {VK_DOWN, VK_DOWN, VK_RETURN}));
  EXPECT_EQ(g_log, std::vector<std::string>{"drop two"});
}

TEST_F(Bars, ComboButtonTextReachesItsHandlers) {
  auto* combo = CMFCToolBarComboBoxButton::GetByCmd(ID_TOOL_ZOOM);
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(combo->GetComboBox(), nullptr);
  EXPECT_EQ(Utf8(combo->GetText()), "100%");
  EXPECT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(Utf8(combo->GetItem(2)), "200%");

  // typed into the edit field and Enter
  HWND edit = GetWindow(combo->GetComboBox()->m_hWnd, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (const WCHAR* ch = L" 150 %"; *ch; ++ch) PostMessageW(edit, WM_CHAR, *ch, 0);
  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(PumpUntil([] { return !g_log.empty(); }));
  EXPECT_EQ(g_log, std::vector<std::string>{"typed  150 %"});
  EXPECT_NE(GetFocus(), edit);   // Enter gives the focus back to the frame

  // an item chosen
  g_log.clear();
  EXPECT_TRUE(combo->SelectItem(0));
  PumpIdle();
  EXPECT_EQ(g_log, std::vector<std::string>{"selected 50%"});
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(frame->m_wndToolBar.ReplaceButton(ID_TOOL_RED + 100, *combo), 0);   // no such button
}

TEST_F(Bars, MenuBarTakesTheMenuAndOpensItWithKeysAndMouse) {
  CMFCMenuBar& bar = frame->m_wndMenuBar;
  EXPECT_EQ(GetMenu(frame->m_hWnd), nullptr);   // the bar shows the menu now
  ASSERT_EQ(bar.GetCount(), 2);
  EXPECT_EQ(Utf8(bar.GetButton(0)->m_strText), "&File");
  EXPECT_EQ(bar.FindMnemonic(L'v'), 1);

  // Alt+F opens File with its first item selected; the update handler greyed "Off"
  EXPECT_TRUE(
      RunMenu(frame, [&] { frame->PostMessage(WM_SYSCHAR, 'f', 1 << 29); }, {VK_RETURN}, {ID_FILE_FIRST, ID_FILE_OFF}));
  EXPECT_EQ(g_log, std::vector<std::string>{"first"});
  ASSERT_EQ(g_menuStates.size(), 2u);
  EXPECT_FALSE(g_menuStates[0] & MF_GRAYED);
  EXPECT_TRUE(g_menuStates[1] & MF_GRAYED);

  // a click on View opens it; Right moves on to File (wrapping), Enter runs its first item
  CRect view;
  bar.GetItemRect(1, &view);
  EXPECT_TRUE(RunMenu(frame, [&] { PostClick(&bar, view.CenterPoint()); }, {VK_RIGHT, VK_RETURN}));
  EXPECT_EQ(g_log, std::vector<std::string>{"first"});

  // F10 highlights the bar without opening; Escape gives the focus back
  bool keyboard = false;
  for (int attempt = 0; attempt < 3 && !keyboard; ++attempt) {   // unless another window took the focus
    frame->SetForegroundWindow();
    frame->SetFocus();
    frame->PostMessage(WM_SYSKEYDOWN, VK_F10, 0);
    keyboard = PumpUntil([&] { return bar.IsKeyboardMode() && GetFocus() == bar.m_hWnd; }, 2000);
  }
  EXPECT_TRUE(keyboard);
  bar.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(PumpUntil([&] { return !bar.IsKeyboardMode(); }));
  EXPECT_EQ(GetFocus(), frame->m_hWnd);
  // Alt pressed and released alone does the same; Alt with another key in between does not
  frame->PostMessage(WM_SYSKEYDOWN, VK_MENU, 1 << 29);
  frame->PostMessage(WM_SYSKEYDOWN, 'X', 1 << 29);
  frame->PostMessage(WM_SYSKEYUP, VK_MENU, 1 << 29);
  PumpIdle();
  EXPECT_FALSE(bar.IsKeyboardMode());
  frame->PostMessage(WM_SYSKEYDOWN, VK_MENU, 1 << 29);
  frame->PostMessage(WM_SYSKEYUP, VK_MENU, 1 << 29);
  EXPECT_TRUE(PumpUntil([&] { return bar.IsKeyboardMode(); }, 2000));
  bar.LeaveKeyboardMode();
}

TEST_F(Bars, StatusBarShowsTextsProgressAndDoubleClicks) {
  CMFCStatusBar& bar = frame->m_wndStatusBar;
  EXPECT_EQ(Utf8(bar.GetPaneText(0)), "Ready 2");   // from the update handler when idle
  frame->m_paneText = L"Busy";
  PumpIdle();
  EXPECT_EQ(Utf8(bar.GetPaneText(0)), "Busy");
  EXPECT_EQ(bar.CommandToIndex(ID_PANE_PROGRESS), 1);

  const COLORREF fill = RGB(0, 200, 0);
  bar.EnablePaneProgressBar(1, 200, FALSE, fill);
  bar.SetPaneProgress(1, 100);
  CRect pane;
  bar.GetItemRect(1, &pane);
  EXPECT_EQ(ClientPixel(&bar, CPoint(pane.left + pane.Width() / 4, pane.CenterPoint().y)), fill);
  EXPECT_NE(ClientPixel(&bar, CPoint(pane.right - pane.Width() / 4, pane.CenterPoint().y)), fill);
  bar.SetPaneProgress(1, 5000);   // beyond the total: full, not past the pane
  EXPECT_EQ(bar.GetPaneProgress(1), 200);
  EXPECT_EQ(ClientPixel(&bar, CPoint(pane.right - 4, pane.CenterPoint().y)), fill);

  CRect text;
  bar.GetItemRect(0, &text);
  bar.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(text.CenterPoint().x, text.CenterPoint().y));
  EXPECT_TRUE(PumpUntil([] { return !g_log.empty(); }));
  EXPECT_EQ(g_log, std::vector<std::string>{"pane"});
}

TEST_F(Bars, SystemColourChangesReachTheLookAndTheBars) {
  // the classic look draws the bars in the system's button face
  const COLORREF before = GetSysColor(COLOR_BTNFACE);
  const COLORREF changed = RGB(200, 120, 40);
  INT which = COLOR_BTNFACE;
  ASSERT_TRUE(SetSysColors(1, &which, &changed));   // broadcasts WM_SYSCOLORCHANGE
  EXPECT_TRUE(PumpUntil([&] { return afxGlobalData.clrBtnFace == changed; }));
  CRect tool;
  frame->m_wndToolBar.GetClientRect(&tool);
  EXPECT_EQ(ClientPixel(&frame->m_wndToolBar, CPoint(tool.right - 6, tool.Height() / 2)), changed);
  SetSysColors(1, &which, &before);
  EXPECT_TRUE(PumpUntil([&] { return afxGlobalData.clrBtnFace == before; }));
}

struct Look {
  const char* name;
  CRuntimeClass* rc;
  int scheme;   // Office 2007 scheme, -1 for the others
};

TEST_F(Bars, EveryLookPaintsTheFrameInItsOwnColours) {
  const Look looks[] = {
      {"default", RUNTIME_CLASS(CMFCVisualManager), -1},
      {"officexp", RUNTIME_CLASS(CMFCVisualManagerOfficeXP), -1},
      {"windows", RUNTIME_CLASS(CMFCVisualManagerWindows), -1},
      {"windows7", RUNTIME_CLASS(CMFCVisualManagerWindows7), -1},
      {"office2003", RUNTIME_CLASS(CMFCVisualManagerOffice2003), -1},
      {"vs2005", RUNTIME_CLASS(CMFCVisualManagerVS2005), -1},
      {"vs2008", RUNTIME_CLASS(CMFCVisualManagerVS2008), -1},
      {"lunablue", RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_LunaBlue},
      {"obsidianblack", RUNTIME_CLASS(CMFCVisualManagerOffice2007),
       CMFCVisualManagerOffice2007::Office2007_ObsidianBlack},
      {"aqua", RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Aqua},
      {"silver", RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Silver},
  };
  const char* dir = getenv("AFX_SCREENSHOT_DIR");
  frame->m_paneText = L"Ready";
  std::set<std::vector<COLORREF>> seen;
  std::vector<COLORREF> client_areas;
  for (const Look& look : looks) {
    if (look.scheme >= 0)
      CMFCVisualManagerOffice2007::SetStyle(static_cast<CMFCVisualManagerOffice2007::Style>(look.scheme));
    CMFCVisualManager::SetDefaultManager(look.rc);   // repaints every window itself
    ASSERT_TRUE(CMFCVisualManager::GetInstance()->IsKindOf(look.rc)) << look.name;
    PumpIdle();
    CRect tool;
    frame->m_wndToolBar.GetClientRect(&tool);
    CRect status_pane;
    frame->m_wndStatusBar.GetItemRect(1, &status_pane);
    CWnd* sample = &frame->m_wndSample;
    // where every look must differ from the others: its bars, captions, tabs, highlight, MDI client
    std::vector<COLORREF> sig = {
        ClientPixel(&frame->m_wndToolBar, CPoint(tool.right - 6, tool.Height() / 2)),
        ClientPixel(&frame->m_wndStatusBar, status_pane.CenterPoint()),
        ClientPixel(sample, CLookSampleWnd::ActiveCaption()),
        ClientPixel(sample, CLookSampleWnd::InactiveCaption()),
        ClientPixel(sample, CLookSampleWnd::ActiveTab()),
        ClientPixel(sample, CLookSampleWnd::InactiveTab()),
        ClientPixel(sample, CLookSampleWnd::MenuHighlight()),
        ClientPixel(sample, CLookSampleWnd::MDIClient()),
        ClientPixel(sample, CLookSampleWnd::PaneBack()),
        ClientPixel(sample, CLookSampleWnd::PushButton()),
    };
    EXPECT_TRUE(seen.insert(sig).second) << look.name << " paints like an earlier look";
    if (look.scheme >= 0) client_areas.push_back(sig[7]);
    if (dir) {
      std::string path = std::string(dir) + "\\afx-look-" + look.name + ".png";
      EXPECT_TRUE(SavePng(Capture(frame->m_hWnd), CString(path.c_str()))) << path;
    }
  }
  // the four schemes' client areas are the colours the program's own panes and rulers rely on
  const std::vector<COLORREF> schemes = {RGB(191, 219, 255), RGB(83, 83, 83), RGB(196, 202, 217), RGB(208, 212, 221)};
  EXPECT_EQ(client_areas, schemes);
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
}

TEST(VisualManager, RefusesClassesThatAreNotLooks) {
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CWnd));   // not a look: the current one stays
  CMFCVisualManager::SetDefaultManager(nullptr);
  EXPECT_TRUE(CMFCVisualManager::GetInstance()->IsKindOf(RUNTIME_CLASS(CMFCVisualManagerVS2005)));
  EXPECT_FALSE(CMFCVisualManagerOffice2007::SetStyle(static_cast<CMFCVisualManagerOffice2007::Style>(9)));
  EXPECT_EQ(CMFCVisualManagerOffice2007::GetStyle(), CMFCVisualManagerOffice2007::Office2007_Silver);
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
}

TEST(ToolBarImages, RefuseDamagedInputAndDrawTransparently) {
  CMFCToolBarImages images;
  EXPECT_EQ(images.Load(9999), -1);   // no such bitmap
  EXPECT_EQ(images.AddImage(nullptr), -1);
  EXPECT_FALSE(images.Draw(nullptr, 0, 0, 0));
  ASSERT_EQ(images.Load(IDR_BARS), 0);
  EXPECT_EQ(images.GetCount(), 4);
  EXPECT_EQ(images.GetPixel(3, 8, 7), RGB(230, 200, 0));
  EXPECT_EQ(images.GetPixel(4, 0, 0), CLR_INVALID);   // past the last image
  // drawn over white, a transparent pixel keeps the white, a coloured one is the image's
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 15);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all = {0, 0, 16, 15};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_TRUE(images.Draw(CDC::FromHandle(mem), 0, 0, 1));
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem, 8, 7), RGB(0, 160, 0));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

// ---- controls ----

// A plain window that records the commands its controls send it.
class CHostWnd : public CFrameWnd {
 public:
  std::vector<std::pair<UINT, UINT>> commands;   // control id, notification code
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (lParam) commands.push_back({LOWORD(wParam), HIWORD(wParam)});
    return CFrameWnd::OnCommand(wParam, lParam);
  }
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetDC(nullptr)) GTEST_SKIP() << "no display";
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
    host = new CHostWnd;
    ASSERT_TRUE(host->Create(nullptr, L"Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 440, 340)));
    g_app.m_pMainWnd = host;
    g_log.clear();
  }
  void TearDown() override {
    g_app.m_pMainWnd = nullptr;
    if (host) host->DestroyWindow();
    PumpIdle();
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
  }
  CHostWnd* host = nullptr;
};

// Opens the button's popup with a posted click and clicks the bar's cell. The popup closes when it
// loses the foreground (to another program's window, too): then once more, until chosen() holds.
void ChooseInPopup(CMFCColorButton& button, int cell, const std::function<bool()>& chosen) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    button.GetTopLevelParent()->SetForegroundWindow();
    button.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_TRUE(PumpUntil([&] { return button.GetPopup() && button.GetPopup()->GetColorBar(); }));
    CMFCColorBar* bar = button.GetPopup()->GetColorBar();
    CPoint p = bar->GetCellRect(cell).CenterPoint();
    bar->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    bar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    ASSERT_TRUE(PumpUntil([&] { return button.GetPopup() == nullptr; }));
    if (chosen()) return;
  }
}

TEST_F(Controls, ColorButtonChoosesACellOrTheAutomaticColour) {
  CMFCColorButton button;
  ASSERT_TRUE(button.Create(L"", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(10, 10, 90, 34), host, 500));
  button.EnableAutomaticButton(L"Automatic", RGB(1, 2, 3));
  button.SetColor(RGB(255, 0, 0));
  std::vector<COLORREF> defaults;
  CMFCColorButton::FillDefaultColors(defaults);
  struct Case {
    int cell;
    COLORREF expected;
  };
  const Case cases[] = {{5, defaults[5]}, {CMFCColorBar::kAuto, static_cast<COLORREF>(-1)}, {39, RGB(255, 255, 255)}};
  for (const Case& c : cases) {
    host->commands.clear();
    ChooseInPopup(button, c.cell, [&] { return !host->commands.empty(); });
    EXPECT_EQ(button.GetColor(), c.expected) << c.cell;
    ASSERT_EQ(host->commands.size(), 1u);
    EXPECT_EQ(host->commands[0], std::make_pair(500u, static_cast<UINT>(BN_CLICKED)));
  }
  // Escape leaves the colour as it was and tells nobody
  host->commands.clear();
  button.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_TRUE(PumpUntil([&] { return button.GetPopup() != nullptr; }));
  button.GetPopup()->GetColorBar()->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(PumpUntil([&] { return button.GetPopup() == nullptr; }));
  EXPECT_EQ(button.GetColor(), RGB(255, 255, 255));
  EXPECT_TRUE(host->commands.empty());
  // the swatch shows the colour
  button.SetColor(RGB(0, 0, 200));
  EXPECT_EQ(ClientPixel(&button, CPoint(10, 12)), RGB(0, 0, 200));
}

// The program's own classes of the family, each made by the one before it.
class CMyCustomPage : public CMFCCustomColorsPropertyPage {
 public:
  using CMFCCustomColorsPropertyPage::CMFCCustomColorsPropertyPage;
  BOOL OnInitDialog() override {
    CMFCCustomColorsPropertyPage::OnInitDialog();
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
      CString text;
      child->GetWindowText(text);
      if (child->GetDlgCtrlID() == 0xFFFF) g_log.push_back("label " + Utf8(text));
    }
    return TRUE;
  }
};

class CMyColorDialog : public CMFCColorDialog {
 public:
  using CMFCColorDialog::CMFCColorDialog;
  BOOL OnInitDialog() override {
    CMFCColorDialog::OnInitDialog();
    g_log.push_back("my dialog");
    SetActivePage(1);
    SetNewColor(RGB(10, 20, 30));
    PostMessage(WM_COMMAND, IDOK);
    return TRUE;
  }

 protected:
  CMFCCustomColorsPropertyPage* CreateCustomPage() override { return new CMyCustomPage(this); }
};

class CMyColorBar : public CMFCColorBar {
 public:
  using CMFCColorBar::CMFCColorBar;

 protected:
  CMFCColorDialog* CreateColorDialog(COLORREF initial) override { return new CMyColorDialog(initial, 0, this); }
};

class CMyColorPopup : public CMFCColorPopupMenu {
 public:
  using CMFCColorPopupMenu::CMFCColorPopupMenu;

 protected:
  CMFCColorBar* CreateColorBar() override {
    return new CMyColorBar(m_colors, m_color, nullptr, m_strOther, m_strDoc, m_docColors, m_nColumns, m_automatic);
  }
};

class CMyColorButton : public CMFCColorButton {
 protected:
  CMFCColorPopupMenu* CreateColorPopup() override {
    return new CMyColorPopup(this, m_Colors, m_Color, nullptr, m_strOtherText, m_strDocColorsText, m_DocColors,
                             m_nColumns, m_ColorAutomatic);
  }
};

TEST_F(Controls, ColorFamilyMakesTheProgramsOwnPopupBarDialogAndPage) {
  CMyColorButton button;
  ASSERT_TRUE(button.Create(L"", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 34), host, 501));
  button.EnableOtherButton(L"More colours...");
  ChooseInPopup(button, CMFCColorBar::kOther, [&] { return button.GetColor() != static_cast<COLORREF>(-1); });
  EXPECT_EQ(button.GetColor(), RGB(10, 20, 30));   // chosen in the program's dialog
  const std::vector<std::string> expected = {
      "label Colors:", "label H&ue:",   "label &Saturation:", "label &Luminence:",
      "label &Red:",   "label &Green:", "label &Blue:",       "my dialog"};
  EXPECT_EQ(g_log, expected);   // the program's page, with the labels it translates, in its dialog
}

TEST_F(Controls, ListSortsOnHeaderClicksAndMarksTheColumn) {
  CMFCListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(10, 10, 300, 200), host, 600));
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
  list.InsertColumn(1, L"Size", LVCFMT_LEFT, 100);
  for (LPCWSTR name : {L"beta", L"alpha", L"gamma"}) list.InsertItem(list.GetItemCount(), name);
  CMFCHeaderCtrl& header = list.GetHeaderCtrl();
  ASSERT_NE(header.m_hWnd, nullptr);
  auto order = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(Utf8(list.GetItemText(i, 0)));
    return out;
  };
  CRect column;
  header.GetItemRect(0, &column);
  struct Case {
    std::vector<std::string> order;
    int state;
  };
  const Case cases[] = {{{"alpha", "beta", "gamma"}, 1}, {{"gamma", "beta", "alpha"}, -1}};
  for (const Case& c : cases) {
    header.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(column.CenterPoint().x, column.CenterPoint().y));
    header.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(column.CenterPoint().x, column.CenterPoint().y));
    EXPECT_TRUE(PumpUntil([&] { return order() == c.order; }));
    EXPECT_EQ(header.GetColumnState(0), c.state);
    EXPECT_EQ(header.GetColumnState(1), 0);
  }
}

// Drives the list-look sheet from a timer while it runs modally.
CMFCPropertySheet* s_sheet;
std::vector<std::string> s_seen;
int s_step;
void CALLBACK DriveSheet(HWND, UINT, UINT_PTR, DWORD) {
  CListBox* list = s_sheet->m_hWnd ? s_sheet->GetNavigationList() : nullptr;
  if (!list) return;
  if (s_step == 0) {
    for (int i = 0; i < list->GetCount(); ++i) {
      CString text;
      list->GetText(i, text);
      s_seen.push_back(Utf8(text));
    }
    s_seen.push_back(s_sheet->GetTabControl()->IsWindowVisible() ? "tabs shown" : "tabs hidden");
    // the user clicks the second caption
    CRect item;
    list->SendMessage(LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    list->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.CenterPoint().x, item.CenterPoint().y));
    list->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(item.CenterPoint().x, item.CenterPoint().y));
    s_step = 1;
  } else if (s_step == 1 && s_sheet->GetActiveIndex() == 1) {
    CString label;
    s_sheet->GetActivePage()->GetDlgItemText(IDC_PAGE_LABEL, label);
    s_seen.push_back(Utf8(label));
    s_sheet->PressButton(PSBTN_CANCEL);
    s_step = 2;
  }
}

TEST_F(Controls, PropertySheetListLookShowsThePagesInAList) {
  CMFCPropertySheet sheet(L"Options", host);
  CMFCPropertyPage first(IDD_LOOK_PAGE_A), second(IDD_LOOK_PAGE_B);
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.SetLook(CMFCPropertySheet::PropSheetLook_List);
  s_sheet = &sheet, s_seen.clear(), s_step = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveSheet);
  sheet.DoModal();
  KillTimer(nullptr, timer);
  const std::vector<std::string> expected = {"General", "Colours and lines", "tabs hidden", "second page"};
  EXPECT_EQ(s_seen, expected);
}

TEST_F(Controls, ButtonsPaintTheirOwnFaceOrTheLooks) {
  CMFCButton own, themed;
  ASSERT_TRUE(own.Create(L"Own", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 40), host, 700));
  ASSERT_TRUE(themed.Create(L"Look", WS_VISIBLE | BS_PUSHBUTTON, CRect(120, 10, 220, 40), host, 701));
  own.m_bDontUseWinXPTheme = TRUE;
  own.SetFaceColor(RGB(10, 20, 30));
  own.SetTextColor(RGB(250, 250, 250));
  EXPECT_EQ(ClientPixel(&own, CPoint(5, 5)), RGB(10, 20, 30));
  // the same button under two looks: the system face in the classic look, the look's own otherwise
  EXPECT_EQ(ClientPixel(&themed, CPoint(5, 5)), afxGlobalData.clrBtnFace);
  CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_ObsidianBlack);
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
  COLORREF dark = ClientPixel(&themed, CPoint(5, 5));
  EXPECT_NE(dark, afxGlobalData.clrBtnFace);
  EXPECT_LT(GetRValue(dark), 128);                               // the obsidian scheme's dark face
  EXPECT_EQ(ClientPixel(&own, CPoint(5, 5)), RGB(10, 20, 30));   // own colours do not follow the look
  // a click is still a click
  host->commands.clear();
  themed.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
  themed.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
  EXPECT_TRUE(PumpUntil([&] { return !host->commands.empty(); }));
  EXPECT_EQ(host->commands[0], std::make_pair(701u, static_cast<UINT>(BN_CLICKED)));
}

// ---- the menu bar of an MDI frame ----

class CBarsChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CBarsChild)
};
IMPLEMENT_DYNCREATE(CBarsChild, CMDIChildWnd)

class CBarsMDIFrame : public CMDIFrameWnd {
 public:
  CMFCMenuBar m_wndMenuBar;
  void RecalcLayout(BOOL notify = TRUE) override {
    if (m_wndMenuBar.m_hWnd && m_hWndMDIClient) {
      CRect client;
      GetClientRect(&client);
      int h = m_wndMenuBar.CalcFixedLayout(TRUE, TRUE).cy;
      m_wndMenuBar.SetWindowPos(nullptr, 0, 0, client.Width(), h, SWP_NOZORDER | SWP_NOACTIVATE);
      ::SetWindowPos(m_hWndMDIClient, nullptr, 0, h, client.Width(), client.Height() - h, SWP_NOZORDER);
      return;
    }
    CMDIFrameWnd::RecalcLayout(notify);
  }
};

TEST(MDIMenuBar, ShowsTheMaximisedChildsButtonsAndTheirCommandsWork) {
  if (!GetDC(nullptr)) GTEST_SKIP() << "no display";
  auto* frame = new CBarsMDIFrame;
  ASSERT_TRUE(frame->LoadFrame(IDR_BARS_MENU, WS_OVERLAPPEDWINDOW));
  ASSERT_TRUE(frame->m_wndMenuBar.Create(frame));
  frame->SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  g_app.m_pMainWnd = frame;
  CMFCMenuBar& bar = frame->m_wndMenuBar;
  CMDIChildWnd* child = frame->CreateNewChild(RUNTIME_CLASS(CBarsChild), IDR_BARS_MENU);
  ASSERT_NE(child, nullptr);
  PumpIdle();
  EXPECT_EQ(bar.GetMaximizedChild(), nullptr);
  EXPECT_EQ(GetMenu(frame->m_hWnd), nullptr);   // the menu the child brought is on the bar, not the frame
  child->MDIMaximize();
  EXPECT_TRUE(PumpUntil([&] { return bar.GetMaximizedChild() == child->m_hWnd; }));
  CRect close = bar.GetSystemButtonRect(SC_CLOSE);
  ASSERT_FALSE(close.IsRectEmpty());
  // The buttons show their symbols, drawn without any symbol font: a cross on Close (dark on both
  // diagonals, not straight above or beside its centre), a bar along the bottom of Minimize.
  bar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  {
    HDC dc = GetDC(bar.m_hWnd);
    const COLORREF face = GetPixel(dc, close.left + 2, close.top + 2);
    auto dark = [&](int x, int y) {
      const COLORREF c = GetPixel(dc, x, y);
      return std::abs(GetRValue(c) - GetRValue(face)) + std::abs(GetGValue(c) - GetGValue(face)) +
                 std::abs(GetBValue(c) - GetBValue(face)) >
             200;
    };
    const CPoint c = close.CenterPoint();
    const int d = std::max(3, close.Height() / 5);
    EXPECT_TRUE(dark(c.x, c.y));
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) EXPECT_TRUE(dark(c.x + sx * d, c.y + sy * d)) << "cross arm " << sx << "," << sy;
    EXPECT_FALSE(dark(c.x, c.y - d - 1));
    EXPECT_FALSE(dark(c.x - d - 1, c.y));
    const CRect minimize = bar.GetSystemButtonRect(SC_MINIMIZE);
    const CPoint m = minimize.CenterPoint();
    EXPECT_FALSE(dark(m.x, m.y - d));
    int bottom = 0;
    for (int y = m.y; y < minimize.bottom - 2; ++y) bottom += dark(m.x, y) ? 1 : 0;
    EXPECT_GT(bottom, 0) << "no bar on Minimize";
    ReleaseDC(bar.m_hWnd, dc);
  }
  HWND child_hwnd = child->m_hWnd;
  bar.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(close.CenterPoint().x, close.CenterPoint().y));
  bar.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(close.CenterPoint().x, close.CenterPoint().y));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(child_hwnd) && bar.GetMaximizedChild() == nullptr; }));
  g_app.m_pMainWnd = nullptr;
  frame->DestroyWindow();
  PumpIdle();
}

}   // namespace
