/*
 * Shows a scrolling column of collapsible groups that hold clickable text tasks, separators and
 * embedded child windows. Adding or removing entries changes the lists only; RecalcLayout then
 * turns them into rectangles, a scroll range and child window positions, so it has to run before
 * new entries can be seen or hit. Painting, hit testing and the mouse handlers work from those
 * stored rectangles, which already include the scroll offset. The mouse handlers also share the
 * hot indexes with OnPaint, which highlights what they name. Collapsed flags can be kept in the
 * registry, by group position.
 */
#include "platform/afx/ext/afxtaskspane.h"

#include <algorithm>

#include "platform/afx/ext/afxvisualmanager.h"

IMPLEMENT_DYNAMIC(CMFCTasksPane, CDockablePane)

BEGIN_MESSAGE_MAP(CMFCTasksPane, CDockablePane)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEWHEEL()
ON_WM_VSCROLL()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {
// In plain pixels. Both passes of RecalcLayout start from it, so the total height and the placed
// rectangles agree.
constexpr int kMargin = 6;   // left and right of the groups, and above the first one
}

CMFCTasksPane::CMFCTasksPane() = default;

// Destroys just the windows handed over with autoDestroy; others stay with their owner. IsWindow
// is needed because a child window is destroyed along with its parent and may be gone by now.
CMFCTasksPane::~CMFCTasksPane() {
  for (auto& g : m_groups)
    for (auto& t : g->m_lstTasks)
      if (t->m_hwndTask && t->m_bAutoDestroyWindow && ::IsWindow(t->m_hwndTask)) ::DestroyWindow(t->m_hwndTask);
}

int CMFCTasksPane::CaptionHeight() const {
  return afxGlobalData.ScaleY(24);
}
// Also the unit of scrolling: one line step is one task height, one wheel notch three.
int CMFCTasksPane::TaskHeight() const {
  return afxGlobalData.ScaleY(20);
}
int CMFCTasksPane::SeparatorHeight() const {
  return afxGlobalData.ScaleY(5);
}
int CMFCTasksPane::GroupGap() const {
  return afxGlobalData.ScaleY(6);
}

// Returns the group's position, which shifts down when an earlier group is removed.
int CMFCTasksPane::AddGroup(LPCWSTR name, BOOL, BOOL special, HICON icon) {
  auto g = std::make_unique<CMFCTasksPaneTaskGroup>();
  g->m_strName = name ? name : L"";
  g->m_bIsSpecial = special;
  g->m_hIcon = icon;
  m_groups.push_back(std::move(g));
  return static_cast<int>(m_groups.size()) - 1;
}

// Null for an index out of range; the other methods rely on this as their bounds check. The
// pointer survives the adding of more groups, since the vector holds pointers and not the groups
// themselves.
CMFCTasksPaneTaskGroup* CMFCTasksPane::GetTaskGroup(int group) const {
  return group >= 0 && group < GetGroupCount() ? m_groups[static_cast<size_t>(group)].get() : nullptr;
}

// The tasks go first because RemoveTask is what destroys or hides their windows. Later groups move
// down by one, so the hot indexes could name the wrong group and are cleared. No layout is done
// here; the caller runs RecalcLayout when finished.
void CMFCTasksPane::RemoveGroup(int group) {
  CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  if (!g) return;
  RemoveAllTasks(group);
  m_groups.erase(m_groups.begin() + group);
  m_nHotGroup = m_nHotTaskGroup = m_nHotTask = -1;
}

void CMFCTasksPane::RemoveAllGroups() {
  while (!m_groups.empty()) RemoveGroup(GetGroupCount() - 1);
}

BOOL CMFCTasksPane::SetGroupName(int group, LPCWSTR name) {
  CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  if (!g) return FALSE;
  g->m_strName = name ? name : L"";
  if (m_hWnd) Invalidate();
  return TRUE;
}

BOOL CMFCTasksPane::SetGroupTextColor(int group, COLORREF color, COLORREF hot) {
  CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  if (!g) return FALSE;
  g->m_clrText = color;
  g->m_clrTextHot = hot;
  if (m_hWnd) Invalidate();
  return TRUE;
}

// Both sides are brought to TRUE or FALSE before comparing, so any nonzero argument counts as
// collapsed and an unchanged state costs no layout.
BOOL CMFCTasksPane::CollapseGroup(int group, BOOL collapse) {
  CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  if (!g) return FALSE;
  if (g->m_bIsCollapsed != (collapse ? TRUE : FALSE)) {
    g->m_bIsCollapsed = collapse ? TRUE : FALSE;
    RecalcLayout(TRUE);
  }
  return TRUE;
}

void CMFCTasksPane::CollapseAllGroups(BOOL collapse) {
  for (auto& g : m_groups) g->m_bIsCollapsed = collapse ? TRUE : FALSE;
  RecalcLayout(TRUE);
}

// An index out of range reads as collapsed.
BOOL CMFCTasksPane::IsGroupCollapsed(int group) const {
  const CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  return g ? g->m_bIsCollapsed : TRUE;
}

// Returns the task's index in its group, or -1 for a bad group. A command of 0 makes plain text:
// it is drawn, but gets no highlight, hand cursor or click. The new task has no place in the pane
// until the next layout.
int CMFCTasksPane::AddTask(int group, LPCWSTR name, int icon, UINT command, DWORD_PTR data) {
  CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  if (!g) return -1;
  auto t = std::make_unique<CMFCTasksPaneTask>();
  t->m_pGroup = g;
  t->m_strName = name ? name : L"";
  t->m_nIcon = icon;
  t->m_uiCommandID = command;
  t->m_dwUserData = data;
  g->m_lstTasks.push_back(std::move(t));
  return static_cast<int>(g->m_lstTasks.size()) - 1;
}

// A separator takes up an index among the tasks, but HitTest passes over it.
int CMFCTasksPane::AddSeparator(int group) {
  const int index = AddTask(group, L"");
  if (index >= 0) GetTask(group, index)->m_bIsSeparator = TRUE;
  return index;
}

// The layout positions the window in this pane's client coordinates, so it should be a child of
// the pane. The height is used as given, without scaling, while the width follows the pane.
int CMFCTasksPane::AddWindow(int group, HWND wnd, int height, BOOL autoDestroy, DWORD_PTR data) {
  const int index = AddTask(group, L"", -1, 0, data);
  if (index < 0) return -1;
  CMFCTasksPaneTask* t = GetTask(group, index);
  t->m_hwndTask = wnd;
  t->m_nWindowHeight = height;
  t->m_bAutoDestroyWindow = autoDestroy;
  return index;
}

BOOL CMFCTasksPane::RemoveTask(int group, int task, BOOL redraw) {
  CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  if (!g || task < 0 || task >= static_cast<int>(g->m_lstTasks.size())) return FALSE;
  CMFCTasksPaneTask* t = g->m_lstTasks[static_cast<size_t>(task)].get();
  if (t->m_hwndTask && ::IsWindow(t->m_hwndTask)) {
    // A window that is not ours to destroy must at least be hidden, since no later layout will
    // know about it.
    if (t->m_bAutoDestroyWindow)
      ::DestroyWindow(t->m_hwndTask);
    else
      ::ShowWindow(t->m_hwndTask, SW_HIDE);
  }
  g->m_lstTasks.erase(g->m_lstTasks.begin() + task);
  m_nHotTaskGroup = m_nHotTask = -1;
  if (redraw) RecalcLayout(TRUE);
  return TRUE;
}

// Removes from the end so that no remaining task has to move, and without a layout for each one;
// the caller does a single layout afterwards.
void CMFCTasksPane::RemoveAllTasks(int group) {
  while (GetTaskCount(group) > 0) RemoveTask(group, GetTaskCount(group) - 1, FALSE);
}

int CMFCTasksPane::GetTaskCount(int group) const {
  const CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  return g ? static_cast<int>(g->m_lstTasks.size()) : 0;
}

CMFCTasksPaneTask* CMFCTasksPane::GetTask(int group, int task) const {
  const CMFCTasksPaneTaskGroup* g = GetTaskGroup(group);
  if (!g || task < 0 || task >= static_cast<int>(g->m_lstTasks.size())) return nullptr;
  return g->m_lstTasks[static_cast<size_t>(task)].get();
}

// CLR_DEFAULT for either colour lets OnPaint take the visual manager's colour for that state.
BOOL CMFCTasksPane::SetTaskTextColor(int group, int task, COLORREF color, COLORREF hot) {
  CMFCTasksPaneTask* t = GetTask(group, task);
  if (!t) return FALSE;
  t->m_clrText = color;
  t->m_clrTextHot = hot;
  if (m_hWnd) Invalidate();
  return TRUE;
}

void CMFCTasksPane::RecalcLayout() {
  RecalcLayout(TRUE);
}

// Works in two passes: the first adds up the heights to settle the scroll range, the second places
// everything. Showing or hiding the scroll bar can resize the client area and so re-enter this
// method through OnSize; the outer call then reads the client size again and carries on.
void CMFCTasksPane::RecalcLayout(BOOL redraw) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  // First the whole height, to know whether a scroll bar is needed and where the view may start.
  int total = kMargin;
  for (auto& g : m_groups) {
    total += CaptionHeight();
    if (!g->m_bIsCollapsed)
      for (auto& t : g->m_lstTasks)
        total += t->m_hwndTask ? t->m_nWindowHeight : t->m_bIsSeparator ? SeparatorHeight() : TaskHeight();
    total += GroupGap();
  }
  m_nTotalHeight = total;
  const int page = client.Height();
  // Collapsing a group or enlarging the pane can leave the old position past the end. With a total
  // of 500 and a page of 300 the limit is 200; the inner max keeps the limit from going negative
  // when everything fits.
  m_nScrollPos = std::clamp(m_nScrollPos, 0, std::max(0, total - page));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  // The range is inclusive. For a total of 500 and a page of 300 it is 0 to 499, and the last
  // thumb position is 499 - 300 + 1 = 200, the same limit as the clamp above.
  si.nMax = total > page ? total - 1 : 0;
  si.nPage = total > page ? static_cast<UINT>(page) : 0;
  si.nPos = m_nScrollPos;
  ::ShowScrollBar(m_hWnd, SB_VERT, total > page);
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  GetClientRect(&client);   // the scroll bar may have taken its width

  const int width = client.Width() - 2 * kMargin;
  // The scroll offset goes in here once, so no other code may subtract it again. Scrolled by 20,
  // the first caption starts at 6 - 20 = -14.
  int y = kMargin - m_nScrollPos;
  // The 8 is only a starting size; the batch grows as needed. Each DeferWindowPos may return a
  // different handle, so the result must be kept.
  HDWP batch = ::BeginDeferWindowPos(8);
  for (auto& g : m_groups) {
    g->m_rect.SetRect(kMargin, y, kMargin + width, y + CaptionHeight());
    y += CaptionHeight();
    const int top = y;
    for (auto& t : g->m_lstTasks) {
      if (g->m_bIsCollapsed) {
        // An empty rectangle contains no point, so HitTest cannot find tasks of a collapsed group
        // at their old places.
        t->m_rect.SetRectEmpty();
        if (t->m_hwndTask && ::IsWindowVisible(t->m_hwndTask))
          batch = ::DeferWindowPos(batch, t->m_hwndTask, nullptr, 0, 0, 0, 0,
                                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        continue;
      }
      const int h = t->m_hwndTask ? t->m_nWindowHeight : t->m_bIsSeparator ? SeparatorHeight() : TaskHeight();
      t->m_rect.SetRect(kMargin, y, kMargin + width, y + h);
      if (t->m_hwndTask)
        batch = ::DeferWindowPos(batch, t->m_hwndTask, nullptr, kMargin, y, width, h,
                                 SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
      y += h;
    }
    g->m_rectContent.SetRect(kMargin, top, kMargin + width, y);
    y += GroupGap();
  }
  // DeferWindowPos returns null on failure, and there is then no batch to end.
  if (batch) ::EndDeferWindowPos(batch);
  if (redraw) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// A group's m_rect covers its caption only, not its tasks.
int CMFCTasksPane::GroupCaptionFromPoint(CPoint point) const {
  for (int i = 0; i < GetGroupCount(); ++i)
    if (m_groups[static_cast<size_t>(i)]->m_rect.PtInRect(point)) return i;
  return -1;
}

// Sets both results or leaves both at -1, so callers need to test only one. Tasks with command 0
// are found too; callers check the command themselves.
void CMFCTasksPane::HitTest(CPoint point, int* group, int* task) const {
  *group = *task = -1;
  for (int i = 0; i < GetGroupCount(); ++i) {
    const auto& g = m_groups[static_cast<size_t>(i)];
    for (int j = 0; j < static_cast<int>(g->m_lstTasks.size()); ++j) {
      const auto& t = g->m_lstTasks[static_cast<size_t>(j)];
      if (!t->m_bIsSeparator && !t->m_hwndTask && t->m_rect.PtInRect(point)) {
        *group = i, *task = j;
        return;
      }
    }
  }
}

void CMFCTasksPane::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  vm->OnFillTasksPaneBackground(&dc, client);
  CFont* old = dc.SelectObject(&afxGlobalData.fontRegular);
  dc.SetBkMode(TRANSPARENT);
  for (int i = 0; i < GetGroupCount(); ++i) {
    CMFCTasksPaneTaskGroup* g = m_groups[static_cast<size_t>(i)].get();
    if (!g->m_bIsCollapsed && !g->m_rectContent.IsRectEmpty()) vm->OnFillTasksGroupInterior(&dc, g->m_rectContent);
    vm->OnDrawTasksGroupCaption(&dc, g, i == m_nHotGroup);
    if (g->m_bIsCollapsed) continue;
    for (int j = 0; j < static_cast<int>(g->m_lstTasks.size()); ++j) {
      CMFCTasksPaneTask* t = g->m_lstTasks[static_cast<size_t>(j)].get();
      // Embedded windows paint themselves.
      if (t->m_hwndTask) continue;
      if (t->m_bIsSeparator) {
        vm->OnDrawTasksSeparator(&dc, t->m_rect);
        continue;
      }
      const BOOL hot = i == m_nHotTaskGroup && j == m_nHotTask && t->m_uiCommandID != 0;
      COLORREF color = hot ? t->m_clrTextHot : t->m_clrText;
      if (color == CLR_DEFAULT) color = vm->GetTaskTextColor(hot);
      CRect text = t->m_rect;
      text.DeflateRect(afxGlobalData.ScaleX(8), 0);
      dc.SelectObject(hot ? &afxGlobalData.fontUnderline : &afxGlobalData.fontRegular);
      dc.SetTextColor(color);
      dc.DrawText(t->m_strName, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
  dc.SelectObject(old);
}

void CMFCTasksPane::OnSize(UINT type, int cx, int cy) {
  CDockablePane::OnSize(type, cx, cy);
  RecalcLayout(TRUE);
}

// A caption click toggles its group; a task click runs its command.
void CMFCTasksPane::OnLButtonUp(UINT, CPoint point) {
  const int caption = GroupCaptionFromPoint(point);
  if (caption >= 0) {
    CollapseGroup(caption, !m_groups[static_cast<size_t>(caption)]->m_bIsCollapsed);
    return;
  }
  int group = -1, task = -1;
  HitTest(point, &group, &task);
  if (group < 0) return;
  const CMFCTasksPaneTask* t = GetTask(group, task);
  // The command is sent synchronously and its handler may change the groups, so the task must not
  // be used after this call.
  if (t->m_uiCommandID != 0) OnClickTask(group, task, t->m_uiCommandID, t->m_dwUserData);
}

// The command goes to m_hwndCommands if set, else to the docking frame, else to the parent window.
// It arrives like a menu command, with a zero high word and lParam, so only the low 16 bits of the
// id are carried. SendMessage returns once the handler is done.
void CMFCTasksPane::OnClickTask(int, int, UINT command, DWORD_PTR) {
  HWND target = m_hwndCommands;
  if (!target && GetDockSiteFrameWnd()) target = GetDockSiteFrameWnd()->m_hWnd;
  if (!target) target = ::GetParent(m_hWnd);
  if (target) ::SendMessageW(target, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void CMFCTasksPane::OnMouseMove(UINT, CPoint point) {
  int group = -1, task = -1;
  HitTest(point, &group, &task);
  const int caption = GroupCaptionFromPoint(point);
  // Repaints only when the highlighted item changes, not on every move.
  if (caption != m_nHotGroup || group != m_nHotTaskGroup || task != m_nHotTask) {
    m_nHotGroup = caption;
    m_nHotTaskGroup = group;
    m_nHotTask = task;
    Invalidate();
  }
  // Windows sends one WM_MOUSELEAVE per request, so tracking is asked for again after each leave.
  // Without it the highlight would stay when the mouse is gone.
  if (!m_bTracking) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    m_bTracking = ::TrackMouseEvent(&tme);
  }
}

void CMFCTasksPane::OnMouseLeave() {
  m_bTracking = FALSE;
  if (m_nHotGroup >= 0 || m_nHotTask >= 0) {
    m_nHotGroup = m_nHotTaskGroup = m_nHotTask = -1;
    Invalidate();
  }
}

BOOL CMFCTasksPane::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (hit == HTCLIENT) {
    // WM_SETCURSOR carries no position, so it is read from the system and converted to client
    // coordinates.
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    int group = -1, task = -1;
    HitTest(p, &group, &task);
    if (GroupCaptionFromPoint(p) >= 0 || (group >= 0 && GetTask(group, task)->m_uiCommandID != 0)) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    }
  }
  (void)wnd, (void)message;
  return static_cast<BOOL>(Default());
}

// Moving the view takes a full layout, because the rectangles and the embedded windows hold
// scrolled positions. The limit comes from the height found by the last layout.
void CMFCTasksPane::ScrollTo(int pos) {
  CRect client;
  GetClientRect(&client);
  pos = std::clamp(pos, 0, std::max(0, m_nTotalHeight - client.Height()));
  if (pos == m_nScrollPos) return;
  m_nScrollPos = pos;
  RecalcLayout(TRUE);
}

BOOL CMFCTasksPane::OnMouseWheel(UINT, short delta, CPoint) {
  // A delta of 120 is one notch and moves the view up by three task heights; -240 moves it down by
  // six.
  ScrollTo(m_nScrollPos - delta / WHEEL_DELTA * TaskHeight() * 3);
  return TRUE;
}

void CMFCTasksPane::OnVScroll(UINT code, UINT, CScrollBar*) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // The thumb position is taken from here because the one in the message has only 16 bits.
  si.fMask = SIF_ALL;
  ::GetScrollInfo(m_hWnd, SB_VERT, &si);
  int pos = m_nScrollPos;
  switch (code) {
    case SB_LINEUP: pos -= TaskHeight(); break;
    case SB_LINEDOWN: pos += TaskHeight(); break;
    case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    // Deliberately past the end; ScrollTo brings it back to the last valid position.
    case SB_BOTTOM: pos = m_nTotalHeight; break;
    default: return;
  }
  ScrollTo(pos);
}

// Writes one value per group, Collapsed0, Collapsed1 and so on, under a key named by the given id,
// or by the control id when that is -1. Without a profile or a window the groups are skipped and
// the result is still TRUE.
BOOL CMFCTasksPane::SaveState(LPCWSTR profile, int index, UINT id) {
  CDockablePane::SaveState(profile, index, id);
  if (!profile || !m_hWnd) return TRUE;
  CString path;
  path.Format(L"%s\\TasksPane-%u", profile, id == static_cast<UINT>(-1) ? GetDlgCtrlID() : id);
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return FALSE;
  for (int i = 0; i < GetGroupCount(); ++i) {
    CString name;
    name.Format(L"Collapsed%d", i);
    const DWORD value = m_groups[static_cast<size_t>(i)]->m_bIsCollapsed ? 1 : 0;
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  ::RegCloseKey(key);
  return TRUE;
}

// The groups must already exist, in the order they had when saved, since values are matched by
// position. A group whose value is missing or not a DWORD keeps its present state. FALSE means the
// key could not be opened, as on a first run; the base class has loaded its state by then.
BOOL CMFCTasksPane::LoadState(LPCWSTR profile, int index, UINT id) {
  CDockablePane::LoadState(profile, index, id);
  if (!profile || !m_hWnd) return TRUE;
  CString path;
  path.Format(L"%s\\TasksPane-%u", profile, id == static_cast<UINT>(-1) ? GetDlgCtrlID() : id);
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  for (int i = 0; i < GetGroupCount(); ++i) {
    CString name;
    name.Format(L"Collapsed%d", i);
    DWORD value = 0, size = sizeof value, type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
      m_groups[static_cast<size_t>(i)]->m_bIsCollapsed = value != 0;
  }
  ::RegCloseKey(key);
  // The flags were set directly, so one layout applies them all.
  RecalcLayout(TRUE);
  return TRUE;
}
