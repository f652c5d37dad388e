// The folders pane (see folders_pane.h).
#include "app/views/browse/folders_pane.h"

#include <shlwapi.h>

#include "app/views/browse/browse_frame.h"
#include "app/views/browse/browse_module.h"
#include "app/views/browse/browse_view.h"

CFoldersPane* g_FoldersPane = nullptr;
BOOL CFoldersPane::s_DblclickFolders = TRUE;

namespace {

// A missing hook, a null result and an empty translation all end in the fallback, so the caller
// always gets a usable string.
const WCHAR* Text(const char* key, const WCHAR* fallback) {
  const WCHAR* t = zv::browse::Services().hooks.translate ? zv::browse::Services().hooks.translate(key) : nullptr;
  return t != nullptr && *t ? t : fallback;
}

// A free function, so that it can be stored as the selected-folder service. It looks the pane up
// through the global on each call and returns FALSE once the pane is gone; in that case `path` is
// not written.
BOOL PaneSelectedFolder(WCHAR path[MAX_PATH]) {
  return g_FoldersPane != nullptr && g_FoldersPane->GetSelectedFolder(path);
}

}   // namespace

// ---- tool bar ----

BOOL CFolderPaneToolBar::OnUserToolTip(CMFCToolBarButton* button, CString& tip) const {
  if (button == nullptr) return FALSE;
  switch (button->m_nID) {
    case kFoldersBack: tip = Text("ids_back", L"Back"); return TRUE;
    case kFoldersForward: tip = Text("ids_forward", L"Forward"); return TRUE;
    case kFoldersAutoSave: {
      tip = Text("ids_browse", L"Browse");
      WCHAR folder[MAX_PATH] = {};
      // When the service is missing or has no folder to name, the tip stays the bare word.
      if (auto auto_save = zv::browse::Services().auto_save_folder; auto_save && auto_save(folder)) {
        tip += L" ";
        tip += folder;
      }
      return TRUE;
    }
    case kFoldersBrowse: tip = Text("ids_browse", L"Browse"); return TRUE;
    default: return FALSE;
  }
}

// The buttons belong to the pane: it decides what is enabled and takes the commands.
void CFolderPaneToolBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {
  auto* pane = dynamic_cast<CFoldersPane*>(GetParent());
  if (pane == nullptr) return;
  for (int i = 0; i < GetCount(); ++i) {
    CMFCToolBarButton* b = GetButton(i);
    if (b == nullptr || (b->m_nStyle & TBBS_SEPARATOR) || b->m_nID == 0) continue;
    const UINT style =
        pane->IsCommandEnabled(b->m_nID) ? (b->m_nStyle & ~TBBS_DISABLED) : (b->m_nStyle | TBBS_DISABLED);
    // The style is set only where it differs, so a refresh with nothing to change leaves the
    // buttons alone.
    if (style != b->m_nStyle) SetButtonStyle(i, style);
  }
}

// The command is posted, so CFoldersPane::OnCommand runs later from the message loop and not
// inside the tool bar's own handling of the click. The enabled state is asked from the pane again
// here instead of being read from the button's style.
BOOL CFolderPaneToolBar::OnSendCommand(const CMFCToolBarButton* button) {
  auto* pane = dynamic_cast<CFoldersPane*>(GetParent());
  if (pane == nullptr || button == nullptr || button->m_nID == 0 || !pane->IsCommandEnabled(button->m_nID))
    return FALSE;
  pane->PostMessage(WM_COMMAND, button->m_nID, 0);
  return TRUE;
}

// Both arguments are ignored, so AdjustLayout gets the same bar height whichever layout it asks
// for.
CSize CFolderPaneToolBar::CalcFixedLayout(BOOL, BOOL) {
  return CalcSize(FALSE);
}

// ---- pane ----

BEGIN_MESSAGE_MAP(CFoldersPane, CDockablePane)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CFoldersPane::CFoldersPane() {
  g_FoldersPane = this;
  zv::browse::Services().selected_folder = PaneSelectedFolder;
}

CFoldersPane::~CFoldersPane() {
  // The global is cleared only if it still names this pane; a pane created later has replaced it
  // and must stay registered.
  if (g_FoldersPane == this) g_FoldersPane = nullptr;
}

// The tree and the tool bar are both created before the start folder is selected, because a
// selection change arrives in OnNotify, which refreshes the tool bar. A return of -1 makes the
// creation of the pane fail.
int CFoldersPane::OnCreate(LPCREATESTRUCT cs) {
  if (CDockablePane::OnCreate(cs) == -1) return -1;
  const DWORD tree_style = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
  if (!m_wndTree.Create(tree_style, CRect(0, 0, 0, 0), this, kFoldersTreeId)) return -1;
  m_wndTree.ModifyStyleEx(0, WS_EX_STATICEDGE);
  ApplyTreeColors();
  const DWORD bar_style =
      (AFX_DEFAULT_TOOLBAR_STYLE | CBRS_TOOLTIPS | CBRS_FLYBY) & ~(CBRS_GRIPPER | CBRS_SIZE_DYNAMIC | CBRS_BORDER_ANY);
  if (!m_wndToolBar.Create(this, bar_style, kFoldersToolBar)) return -1;
  m_wndToolBar.LoadToolBar(kFoldersToolBar, 0, 0, TRUE);
  m_wndToolBar.SetPaneStyle(m_wndToolBar.GetPaneStyle() & ~(CBRS_GRIPPER | CBRS_SIZE_DYNAMIC | CBRS_BORDER_ANY));
  m_wndToolBar.EnableGripper(FALSE);
  // Keeps the buttons' commands away from the frame window; they reach the pane through
  // OnSendCommand.
  m_wndToolBar.m_bRouteCommandsViaFrame = FALSE;
  m_wndToolBar.OnUpdateCmdUI(nullptr, TRUE);
  WCHAR start[MAX_PATH] = {};
  if (auto start_folder = zv::browse::Services().start_folder; start_folder != nullptr && start_folder(start))
    m_wndTree.SelectPath(start);
  AdjustLayout();
  return 0;
}

// The tree stores these colours as plain values, so this has to run again after the system colours
// change.
void CFoldersPane::ApplyTreeColors() {
  if (m_wndTree.m_hWnd == nullptr) return;
  m_wndTree.SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(::GetSysColor(COLOR_WINDOWTEXT)));
  m_wndTree.SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(::GetSysColor(COLOR_WINDOW)));
}

void CFoldersPane::AdjustLayout() {
  // A size message can arrive while OnCreate is still building the children, so nothing is moved
  // until all three windows exist.
  if (m_hWnd == nullptr || m_wndTree.m_hWnd == nullptr || m_wndToolBar.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const int bar = m_wndToolBar.CalcFixedLayout(FALSE, TRUE).cy;
  m_wndToolBar.SetWindowPos(nullptr, client.left, client.top, client.Width(), bar, SWP_NOACTIVATE | SWP_NOZORDER);
  // Leaves one pixel on each side of the tree for the frame that OnPaint draws. With a 200 x 300
  // client and a bar of 24, the tree sits at (1, 25) and is 198 x 274.
  m_wndTree.SetWindowPos(nullptr, client.left + 1, client.top + bar + 1, client.Width() - 2, client.Height() - bar - 2,
                         SWP_NOACTIVATE | SWP_NOZORDER);
}

void CFoldersPane::OnSize(UINT type, int cx, int cy) {
  CDockablePane::OnSize(type, cx, cy);
  AdjustLayout();
}

void CFoldersPane::OnPaint() {
  // Constructed before the early return, because it validates the update region; without it
  // Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (m_wndTree.m_hWnd == nullptr) return;
  CRect r;
  m_wndTree.GetWindowRect(&r);
  ScreenToClient(&r);
  r.InflateRect(1, 1);
  ::FrameRect(dc.m_hDC, &r, ::GetSysColorBrush(COLOR_BTNSHADOW));
}

void CFoldersPane::OnSetFocus(CWnd* old) {
  CDockablePane::OnSetFocus(old);
  if (m_wndTree.m_hWnd) m_wndTree.SetFocus();
}

BOOL CFoldersPane::GetSelectedFolder(WCHAR path[MAX_PATH]) const {
  path[0] = 0;
  if (m_wndTree.m_hWnd == nullptr) return FALSE;
  HTREEITEM item = m_wndTree.GetSelectedItem();
  CString p;
  // A path may have at most 258 characters here, which leaves room in MAX_PATH for the added
  // backslash and the terminator. On failure the caller sees the empty string set above.
  if (item == nullptr || !m_wndTree.GetItemPath(p, item) || p.GetLength() >= MAX_PATH - 1) return FALSE;
  lstrcpynW(path, p, MAX_PATH);
  PathAddBackslashW(path);
  return TRUE;
}

// The one place that decides which buttons are enabled: both the drawn state and OnSendCommand ask
// it.
bool CFoldersPane::IsCommandEnabled(UINT id) const {
  switch (id) {
    case kFoldersBack: return m_History.CanGoBack();
    case kFoldersForward: return m_History.CanGoForward();
    case kFoldersAutoSave: return zv::browse::Services().auto_save_folder != nullptr;
    case kFoldersBrowse: return true;
    default: return false;
  }
}

void CFoldersPane::SelectIdList(const IdList& pidl) {
  if (pidl) m_wndTree.SelectPath(pidl.get());
}

// Going back ends in a tree selection, and when that changes the selected item, OnNotify hands the
// same folder to m_History.Visit. Any change to the history has to allow for this extra visit.
// `to` shares ownership of the id list, so the list stays alive during the selection.
void CFoldersPane::GoBack() {
  IdList to;
  if (m_History.Back(to)) SelectIdList(to);
}

void CFoldersPane::GoForward() {
  IdList to;
  if (m_History.Forward(to)) SelectIdList(to);
}

BOOL CFoldersPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kFoldersBack: GoBack(); break;
    case kFoldersForward: GoForward(); break;
    case kFoldersAutoSave: {
      WCHAR folder[MAX_PATH] = {};
      if (auto auto_save = zv::browse::Services().auto_save_folder; auto_save && auto_save(folder))
        m_wndTree.SelectPath(folder);
      break;
    }
    case kFoldersBrowse: ShowBrowseFrame(); break;
    default: return CDockablePane::OnCommand(wParam, lParam);
  }
  // Reached by the four commands handled above, since a step through the history can change which
  // buttons are enabled.
  m_wndToolBar.OnUpdateCmdUI(nullptr, TRUE);
  return TRUE;
}

BOOL CFoldersPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header != nullptr && header->hwndFrom == m_wndTree.m_hWnd) {
    if (header->code == TVN_SELCHANGEDW) {
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(header);
      LPCITEMIDLIST pidl = tv->itemNew.hItem ? m_wndTree.GetItemIdList(tv->itemNew.hItem) : nullptr;
      if (pidl != nullptr) {
        CString path;
        // An item without a file-system path is left out of the history and does not become the
        // process's current directory, yet the browser view is still told about the change below.
        if (m_wndTree.GetItemPath(path, tv->itemNew.hItem)) {
          ::SetCurrentDirectoryW(path);
          // The history gets its own clone, released with ILFree when the last shared pointer
          // goes, so its entries do not depend on the tree's items.
          m_History.Visit(IdList(ILClone(pidl), ILFree));
        }
        if (g_BrowseView != nullptr && g_BrowseView->m_hWnd != nullptr)
          g_BrowseView->PostMessage(AFX_WM_CHANGE_CURRENT_FOLDER, 0, 0);
      }
      m_wndToolBar.OnUpdateCmdUI(nullptr, TRUE);
    } else if (header->code == NM_DBLCLK && s_DblclickFolders) {
      ShowBrowseFrame();
    }
  }
  // The base class sees each notification too, including those acted on above.
  return CDockablePane::OnNotify(wParam, lParam, result);
}
