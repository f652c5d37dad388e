/*
 * Holds one shared set of system colours, brushes, fonts and screen metrics, and rebuilds it when
 * Windows reports a change. GetGlobalData constructs the object on first use, which reads the
 * colours and then the fonts. Once ListenForChanges has run, a hidden window passes setting
 * messages to OnSettingChange, which repeats both reads and then has the visual manager refresh
 * and repaint. Each refresh deletes and remakes the GDI objects inside the same members, so a raw
 * font or brush handle must not be kept across one.
 */
#include "platform/afx/ext/afxglobals.h"

#include "platform/afx/ext/afxvisualmanager.h"

AFX_GLOBAL_DATA::AFX_GLOBAL_DATA() {
  UpdateSysColors();
  UpdateFonts();
}

AFX_GLOBAL_DATA::~AFX_GLOBAL_DATA() = default;

AFX_GLOBAL_DATA* GetGlobalData() {
  // Built on the first call. The constructor runs both updates, so neither may reach this function
  // or afxGlobalData: re-entering the initialisation of a static is undefined.
  static AFX_GLOBAL_DATA data;
  return &data;
}

void AFX_GLOBAL_DATA::UpdateSysColors() {
  clrBtnFace = GetSysColor(COLOR_BTNFACE);
  clrBtnShadow = GetSysColor(COLOR_BTNSHADOW);
  clrBtnHilite = GetSysColor(COLOR_BTNHIGHLIGHT);
  clrBtnText = GetSysColor(COLOR_BTNTEXT);
  clrBtnDkShadow = GetSysColor(COLOR_3DDKSHADOW);
  clrBtnLight = GetSysColor(COLOR_3DLIGHT);
  clrWindow = GetSysColor(COLOR_WINDOW);
  clrWindowText = GetSysColor(COLOR_WINDOWTEXT);
  clrWindowFrame = GetSysColor(COLOR_WINDOWFRAME);
  clrGrayedText = GetSysColor(COLOR_GRAYTEXT);
  clrHilite = GetSysColor(COLOR_HIGHLIGHT);
  clrTextHilite = GetSysColor(COLOR_HIGHLIGHTTEXT);
  clrActiveCaption = GetSysColor(COLOR_ACTIVECAPTION);
  clrInactiveCaption = GetSysColor(COLOR_INACTIVECAPTION);
  clrCaptionText = GetSysColor(COLOR_CAPTIONTEXT);
  clrInactiveCaptionText = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
  clrActiveCaptionGradient = GetSysColor(COLOR_GRADIENTACTIVECAPTION);
  clrInactiveCaptionGradient = GetSysColor(COLOR_GRADIENTINACTIVECAPTION);
  clrActiveBorder = GetSysColor(COLOR_ACTIVEBORDER);
  clrInactiveBorder = GetSysColor(COLOR_INACTIVEBORDER);
  clrMenu = GetSysColor(COLOR_MENU);
  clrMenuText = GetSysColor(COLOR_MENUTEXT);
  clrAppWorkspace = GetSysColor(COLOR_APPWORKSPACE);
  clrHotLinkNormalText = GetSysColor(COLOR_HOTLIGHT);
  clrHotLinkHoveredText = RGB(0, 0, 255);
  clrHotLinkVisitedText = RGB(128, 0, 128);

  // Every update puts the bar colours back to the button colours, so a look with its own bar
  // colours has to set them again afterwards. brBarFace below is made from the value assigned here
  // and doesn't follow a later change of clrBarFace.
  clrBarFace = clrBtnFace;
  clrBarShadow = clrBtnShadow;
  clrBarHilite = clrBtnHilite;
  clrBarDkShadow = clrBtnDkShadow;
  clrBarLight = clrBtnLight;
  clrBarText = clrBtnText;
  clrBarWindow = clrWindow;

  // The old brush is deleted first because the member can own just one handle; on the first run
  // there is nothing to delete.
  brBtnFace.DeleteObject();
  brBtnFace.CreateSolidBrush(clrBtnFace);
  brHilite.DeleteObject();
  brHilite.CreateSolidBrush(clrHilite);
  brLight.DeleteObject();
  brLight.CreateSolidBrush(clrBtnLight);
  brBlack.DeleteObject();
  brBlack.CreateSolidBrush(clrBtnDkShadow);
  brWindow.DeleteObject();
  brWindow.CreateSolidBrush(clrWindow);
  brBarFace.DeleteObject();
  brBarFace.CreateSolidBrush(clrBarFace);
  brActiveCaption.DeleteObject();
  brActiveCaption.CreateSolidBrush(clrActiveCaption);
  brInactiveCaption.DeleteObject();
  brInactiveCaption.CreateSolidBrush(clrInactiveCaption);

  HDC screen = ::GetDC(nullptr);
  if (screen) {
    m_nBitsPerPixel = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    m_nDpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
    m_nDpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
  }
  // Keeps both values positive even if the screen could not be read. At 144, ScaleX(10) gives 10 *
  // 144 / 96 = 15; at 96 sizes stay as they are.
  if (m_nDpiX <= 0) m_nDpiX = 96;
  if (m_nDpiY <= 0) m_nDpiY = 96;

  HIGHCONTRASTW hc = {sizeof hc, 0, nullptr};
  BOOL high_contrast =
      SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
  // Needs clrWindow from the top of this method. A high-contrast scheme whose window colour is
  // neither pure black nor pure white sets neither flag.
  m_bIsBlackHighContrast = high_contrast && clrWindow == RGB(0, 0, 0);
  m_bIsWhiteHighContrast = high_contrast && clrWindow == RGB(255, 255, 255);
}

namespace {

void MakeFont(CFont& font, LOGFONTW lf) {
  font.DeleteObject();
  font.CreateFontIndirect(&lf);
}

int LineHeight(CFont& font) {
  HDC screen = ::GetDC(nullptr);
  // Without a screen DC a height of 16 is assumed, so layouts never get zero from this path.
  if (!screen) return 16;
  HGDIOBJ old = ::SelectObject(screen, font.m_hObject);
  TEXTMETRICW tm = {};
  ::GetTextMetricsW(screen, &tm);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return tm.tmHeight;
}

}   // namespace

void AFX_GLOBAL_DATA::UpdateFonts() {
  NONCLIENTMETRICSW ncm = {};
  ncm.cbSize = sizeof ncm;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    // If the metrics can't be read, the stock GUI font stands in for the menu, small caption and
    // status fonts, the three used below.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof ncm.lfMenuFont, &ncm.lfMenuFont);
    ncm.lfSmCaptionFont = ncm.lfStatusFont = ncm.lfMenuFont;
  }
  LOGFONTW lf = ncm.lfMenuFont;
  MakeFont(fontRegular, lf);
  LOGFONTW bold = lf;
  bold.lfWeight = FW_BOLD;
  MakeFont(fontBold, bold);
  LOGFONTW under = lf;
  under.lfUnderline = TRUE;
  MakeFont(fontUnderline, under);
  LOGFONTW vert = lf;
  // Angles are in tenths of a degree, counter-clockwise: 2700 makes text run downwards, and the
  // 900 used for the caption font makes it run upwards.
  vert.lfEscapement = vert.lfOrientation = 2700;
  MakeFont(fontVert, vert);
  LOGFONTW vert_caption = ncm.lfSmCaptionFont;
  vert_caption.lfEscapement = vert_caption.lfOrientation = 900;
  MakeFont(fontVertCaption, vert_caption);
  MakeFont(fontSmall, ncm.lfSmCaptionFont);
  MakeFont(fontTooltip, ncm.lfStatusFont);
  LOGFONTW marlett = {};
  marlett.lfHeight = lf.lfHeight;
  // The symbol character set lets the font mapper choose Marlett, whose glyphs lie outside the
  // ordinary text sets.
  marlett.lfCharSet = SYMBOL_CHARSET;
  lstrcpyW(marlett.lfFaceName, L"Marlett");
  MakeFont(fontMarlett, marlett);

  LOGFONTW gui = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  gui.lfWeight = FW_BOLD;
  MakeFont(fontDefaultGUIBold, gui);
  // The same structure is reused, so the bold weight must be undone before the underlined font is
  // made.
  gui.lfWeight = FW_NORMAL;
  gui.lfUnderline = TRUE;
  MakeFont(fontDefaultGUIUnderline, gui);

  m_nTextHeightHorz = LineHeight(fontRegular);
  m_nTextHeightVert = LineHeight(fontVert);
  HDC screen = ::GetDC(nullptr);
  if (screen) {
    HGDIOBJ old = ::SelectObject(screen, fontRegular.m_hObject);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(screen, &tm);
    m_nTextWidthHorz = tm.tmAveCharWidth;
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
  }
}

void AFX_GLOBAL_DATA::OnSettingChange() {
  UpdateSysColors();
  UpdateFonts();
  // Comes after both updates so the manager can read the new values, and before the repaint so
  // windows draw with its refreshed colours.
  CMFCVisualManager::GetInstance()->OnUpdateSystemColors();
  CMFCVisualManager::RedrawAll();
}

namespace {

LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_THEMECHANGED: GetGlobalData()->OnSettingChange(); return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}   // namespace

void AFX_GLOBAL_DATA::ListenForChanges() {
  static HWND listener = nullptr;
  // A repeated call does nothing while the window lives, and makes a new one if it was destroyed.
  // The window belongs to the calling thread, which must keep fetching messages for the broadcasts
  // to be handled.
  if (listener && ::IsWindow(listener)) return;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"AfxGlobalDataListener";
  ::RegisterClassW(&wc);
  // a hidden top-level window: broadcasts reach it (a message-only window would miss them)
  listener = ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               wc.hInstance, nullptr);
}

void AFX_GLOBAL_DATA::DrawTextIn(CDC* dc, const CString& text, CRect rect, UINT format, COLORREF color, CFont* font) {
  // A null font leaves the DC's current one in use. Font, colour and background mode are put back
  // at the end, so the caller's DC comes out as it went in.
  HGDIOBJ old_font = font ? dc->SelectObject(font->m_hObject) : nullptr;
  COLORREF old_color = dc->SetTextColor(color);
  int old_mode = dc->SetBkMode(TRANSPARENT);
  dc->DrawText(text, text.GetLength(), &rect, format);
  dc->SetBkMode(old_mode);
  dc->SetTextColor(old_color);
  if (old_font) dc->SelectObject(old_font);
}
