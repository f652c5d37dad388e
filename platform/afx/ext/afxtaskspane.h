// The tasks pane: a docking pane of stacked groups, each with a caption the user clicks to collapse or
// expand it, holding text tasks (with a command), separators and hosted child windows (dialogs). The
// groups scroll when they do not fit; their captions and the background are drawn by the visual
// manager; the collapsed state of each group is kept with the pane's saved state.
#pragma once

#include <memory>
#include <vector>

#include "platform/afx/ext/dockablepane.h"

class CMFCTasksPaneTaskGroup;

class CMFCTasksPaneTask : public CObject {
 public:
  CMFCTasksPaneTaskGroup* m_pGroup = nullptr;
  CString m_strName;
  int m_nIcon = -1;
  UINT m_uiCommandID = 0;
  DWORD_PTR m_dwUserData = 0;
  HWND m_hwndTask = nullptr;   // a hosted window, or null
  BOOL m_bAutoDestroyWindow = FALSE;
  int m_nWindowHeight = 0;
  BOOL m_bIsSeparator = FALSE;
  COLORREF m_clrText = CLR_DEFAULT, m_clrTextHot = CLR_DEFAULT;
  CRect m_rect;   // in the pane's client coordinates, empty while its group is collapsed
};

class CMFCTasksPaneTaskGroup : public CObject {
 public:
  CString m_strName;
  HICON m_hIcon = nullptr;
  BOOL m_bIsCollapsed = FALSE;
  BOOL m_bIsSpecial = FALSE;
  COLORREF m_clrText = CLR_DEFAULT, m_clrTextHot = CLR_DEFAULT;
  CRect m_rect;          // the caption, in client coordinates
  CRect m_rectContent;   // the tasks below it (empty when collapsed)
  std::vector<std::unique_ptr<CMFCTasksPaneTask>> m_lstTasks;
};

class CMFCTasksPane : public CDockablePane {
  DECLARE_DYNAMIC(CMFCTasksPane)
 public:
  CMFCTasksPane();
  ~CMFCTasksPane() override;

  // ---- groups ----
  int AddGroup(LPCWSTR name, BOOL bottom = FALSE, BOOL special = FALSE, HICON icon = nullptr);
  void RemoveGroup(int group);
  void RemoveAllGroups();
  int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
  CMFCTasksPaneTaskGroup* GetTaskGroup(int group) const;
  BOOL SetGroupName(int group, LPCWSTR name);
  BOOL SetGroupTextColor(int group, COLORREF color, COLORREF hot = CLR_DEFAULT);
  BOOL CollapseGroup(int group, BOOL collapse = TRUE);
  void CollapseAllGroups(BOOL collapse = TRUE);
  // Collapsed state of a group; a group that does not exist answers TRUE.
  BOOL IsGroupCollapsed(int group) const;

  // ---- tasks ----
  int AddTask(int group, LPCWSTR name, int icon = -1, UINT command = 0, DWORD_PTR data = 0);
  int AddSeparator(int group);
  // A child window shown below the group's caption at the given height while the group is expanded.
  int AddWindow(int group, HWND wnd, int height, BOOL autoDestroy = FALSE, DWORD_PTR data = 0);
  BOOL RemoveTask(int group, int task, BOOL redraw = TRUE);
  void RemoveAllTasks(int group);
  int GetTaskCount(int group) const;
  CMFCTasksPaneTask* GetTask(int group, int task) const;
  BOOL SetTaskTextColor(int group, int task, COLORREF color, COLORREF hot = CLR_DEFAULT);

  void EnableNavigationToolbar(BOOL enable = TRUE) { m_bNavigationToolbar = enable; }
  // Where task commands go (WM_COMMAND); by default the pane's dock-site frame, else its parent.
  void SetCommandTarget(HWND target) { m_hwndCommands = target; }

  // Places the captions, tasks and hosted windows and updates the scroll bar.
  void RecalcLayout() override;
  void RecalcLayout(BOOL redraw);
  int GetScrollPos() const { return m_nScrollPos; }
  int GetTotalHeight() const { return m_nTotalHeight; }
  // The caption that contains the client point, or -1.
  int GroupCaptionFromPoint(CPoint point) const;

  // Collapsed states under "<profile>\TasksPane-<id>" ("Collapsed<index>").
  BOOL SaveState(LPCWSTR profile = nullptr, int index = -1, UINT id = static_cast<UINT>(-1)) override;
  BOOL LoadState(LPCWSTR profile = nullptr, int index = -1, UINT id = static_cast<UINT>(-1)) override;

  // Metrics for 96 dots per inch, scaled for the screen.
  int CaptionHeight() const;
  int TaskHeight() const;
  int SeparatorHeight() const;
  int GroupGap() const;

 protected:
  virtual void OnClickTask(int group, int task, UINT command, DWORD_PTR data);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseLeave();
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void ScrollTo(int pos);
  void HitTest(CPoint point, int* group, int* task) const;

  std::vector<std::unique_ptr<CMFCTasksPaneTaskGroup>> m_groups;
  int m_nScrollPos = 0;
  int m_nTotalHeight = 0;
  int m_nHotGroup = -1, m_nHotTaskGroup = -1, m_nHotTask = -1;
  BOOL m_bTracking = FALSE;
  BOOL m_bNavigationToolbar = FALSE;
  HWND m_hwndCommands = nullptr;
  DECLARE_MESSAGE_MAP()
};
