/*
 * Adapts the framework's bars, an edit field and the window list dialog to the program. The tool
 * bar owns a brush in the visual manager's colour, which RecreateBrush must renew when that colour
 * changes. The status bar shows an icon in its first pane, draws text over progress panes and
 * passes right clicks on to its owner or parent window. The edit field turns Enter into a message
 * to its parent, and the dialog takes its captions from the translation table.
 */
#include "app/shell/frame/frame_bars.h"

#include "app/common/scope_messages.h"
#include "app/common/styles/ui_styles.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "platform/afx/ext/afxres.h"

// ---- tool bar ----

IMPLEMENT_DYNAMIC(CMFCToolBarNoClose, CMFCToolBar)

CMFCToolBarNoClose::CMFCToolBarNoClose() {
  RecreateBrush();
}

CMFCToolBarNoClose::~CMFCToolBarNoClose() {
  if (m_hBrush) ::DeleteObject(m_hBrush);
}

// The constructor calls this too, so m_hBrush has to be null before the first call; later calls
// release the old brush first.
void CMFCToolBarNoClose::RecreateBrush() {
  if (m_hBrush) ::DeleteObject(m_hBrush);
  m_hBrush = ::CreateSolidBrush(CMFCVisualManager::GetInstance()->GetToolbarBrushColor());
}

// ---- menu bar ----

IMPLEMENT_DYNAMIC(CMFCMenuBarNoState, CMFCMenuBar)

// ---- status bar ----

IMPLEMENT_DYNAMIC(CMFCStatusBarMoreClick, CMFCStatusBar)

BEGIN_MESSAGE_MAP(CMFCStatusBarMoreClick, CMFCStatusBar)
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CMFCStatusBarMoreClick::~CMFCStatusBarMoreClick() = default;

void CMFCStatusBarMoreClick::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
  // The caller's flag is dropped and FALSE passed, so panes whose command has no handler are not
  // disabled.
  CMFCStatusBar::OnUpdateCmdUI(target, FALSE);
}

// The pane owns an image list holding one image. A null icon destroys the list, and a bar without
// panes is left alone.
void CMFCStatusBarMoreClick::SetMainIcon(HICON icon) {
  if (GetCount() == 0) return;
  CMFCStatusBarPaneInfo* pane = _GetPanePtr(0);
  if (!pane) return;
  if (!icon) {
    if (pane->hImage) ImageList_Destroy(pane->hImage);
    pane->hImage = nullptr;
    pane->sizeIcon = CSize(0, 0);
  } else {
    ICONINFO info{};
    // Used when the icon has no colour bitmap to measure, as with a monochrome one.
    CSize size(16, 16);
    if (::GetIconInfo(icon, &info)) {
      BITMAP bm{};
      if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof bm, &bm)) size = CSize(bm.bmWidth, bm.bmHeight);
      // GetIconInfo hands out copies of both bitmaps, which the caller must delete or they leak on
      // each icon change.
      if (info.hbmColor) ::DeleteObject(info.hbmColor);
      if (info.hbmMask) ::DeleteObject(info.hbmMask);
    }
    // An image list has one fixed image size, so an icon of the same size replaces the image in
    // place and another size needs a new list.
    if (pane->hImage && pane->sizeIcon == size) {
      ImageList_ReplaceIcon(pane->hImage, 0, icon);
    } else {
      if (pane->hImage) ImageList_Destroy(pane->hImage);
      pane->hImage = ImageList_Create(size.cx, size.cy, ILC_COLOR32 | ILC_MASK, 1, 0);
      if (pane->hImage) ImageList_AddIcon(pane->hImage, icon);
      pane->sizeIcon = size;
    }
    pane->nFrameCount = 0;
  }
  // The icon's width counts in the layout, so the panes are placed anew before the first one is
  // redrawn.
  RecalcLayout();
  InvalidatePane(0);
}

// The base class draws the pane with its progress first; the text then goes on top, centred, only
// where a progress total is set.
void CMFCStatusBarMoreClick::OnDrawPane(CDC* dc, CMFCStatusBarPaneInfo* pane) {
  CMFCStatusBar::OnDrawPane(dc, pane);
  if (!pane || pane->nProgressTotal <= 0 || pane->strText.IsEmpty() || pane->rect.IsRectEmpty()) return;
  if (!dc->RectVisible(&pane->rect)) return;
  const int mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF old = dc->SetTextColor(afxGlobalData.clrBtnText);
  CRect r = pane->rect;
  dc->DrawText(pane->strText, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The device context is shared with the panes drawn after this one, so colour and mode are put
  // back.
  dc->SetTextColor(old);
  dc->SetBkMode(mode);
}

void CMFCStatusBarMoreClick::OnRButtonUp(UINT flags, CPoint point) {
  // The high bit of GetKeyState means the key is down. With Ctrl, Shift, Alt and Space all held,
  // the click opens the device filter dialog and is neither posted nor given to the base class.
  const bool down = (::GetKeyState(VK_CONTROL) & 0x8000) && (::GetKeyState(VK_SHIFT) & 0x8000) &&
                    (::GetKeyState(VK_MENU) & 0x8000) && (::GetKeyState(VK_SPACE) & 0x8000);
  if (down) {
    RunDeviceFilterDialog(this);
    return;
  }
  const int index = HitTest(point);
  if (index >= 0) {
    // A child window has no owner, so the parent receives the message then. It is posted with the
    // pane's id and the click point in the bar's client coordinates; a click outside the panes
    // posts nothing.
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!owner) owner = ::GetParent(m_hWnd);
    ::PostMessageW(owner, WM_SCOPE_STATUSCLICK, GetItemID(index),
                   MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  }
  CMFCStatusBar::OnRButtonUp(flags, point);
}

// ---- edit field with Enter ----

BEGIN_MESSAGE_MAP(CMFCEditWithReturn, CEdit)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

UINT CMFCEditWithReturn::OnGetDlgCode() {
  // Without this flag a dialog would take Enter for its default button, and OnKeyDown would never
  // see it.
  return CEdit::OnGetDlgCode() | DLGC_WANTALLKEYS;
}

void CMFCEditWithReturn::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_RETURN) {
    if (CWnd* parent = GetParent()) parent->SendMessage(m_nReturnMessage, 0, 0);
    return;
  }
  CEdit::OnKeyDown(key, repeat, flags);
}

// ---- the Windows dialog ----

BOOL CMFCWindowsManagerDialogEx::OnInitDialog() {
  const BOOL result = CMFCWindowsManagerDialog::OnInitDialog();
  // In every language, English too: the table's texts are the ones a user reads.
  if (const WCHAR* title = zv::TranslatedText("ids_wmd_title"); title && *title) SetWindowText(title);
  // The framework's ids of the dialog's controls, with the keys of their texts.
  static const struct {
    int id;
    const char* key;
  } kTexts[] = {{AFX_IDC_WINDOWS_ACTIVATE, "ids_wmd_activate"}, {IDOK, "ids_ok"},
                {AFX_IDC_WINDOWS_SAVE, "ids_wmd_save"},         {AFX_IDC_WINDOWS_CLOSE, "ids_wmd_close"},
                {AFX_IDC_WINDOWS_CASCADE, "ids_wmd_casc"},      {AFX_IDC_WINDOWS_TILE_HORZ, "ids_wmd_tileh"},
                {AFX_IDC_WINDOWS_TILE_VERT, "ids_wmd_tilev"},   {AFX_IDC_WINDOWS_MINIMIZE, "ids_wmd_mini"}};
  // A missing control or an empty translation leaves the framework's own text in place.
  for (const auto& t : kTexts) {
    const WCHAR* text = zv::TranslatedText(t.key);
    if (HWND control = ::GetDlgItem(m_hWnd, t.id); control && text && *text) ::SetWindowTextW(control, text);
  }
  // The label above the list: the dialog's static control.
  if (const WCHAR* text = zv::TranslatedText("ids_wmd_selwin"); text && *text) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      WCHAR cls[16] = {};
      ::GetClassNameW(child, cls, 16);
      // The label has no id of its own to look up, so it is found by window class, in any letter
      // case, and by the id -1, which may also read as 0xFFFF. Only the first match is changed.
      if (lstrcmpiW(cls, L"Static") == 0 && (::GetDlgCtrlID(child) == -1 || ::GetDlgCtrlID(child) == 0xFFFF)) {
        ::SetWindowTextW(child, text);
        break;
      }
    }
  }
  return result;
}
