// The thumbnail browser: a scrolling grid of the image files of one folder, with multiple selection,
// sorting, two icon sizes, a periodic check of the folder, the status texts of the browser layout,
// and the file commands (open, cut, copy, paste, paste shortcut, delete, properties, drag and drop)
// and the jobs that take the selected files.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxole.h"
#include "platform/afx/afxwin.h"

class CBrowseView;
extern CBrowseView* g_BrowseView;

// The registered message the folders pane posts on every selection: the view reloads its folder.
extern const UINT AFX_WM_CHANGE_CURRENT_FOLDER;

// The view's message numbers (the program's message table).
constexpr UINT kMsgThumbnailReady = 1129, kMsgDeferredDrop = 1135;
// Browse context menus: microscope and astronomy edition.
constexpr UINT kBrowseMenu = 428, kBrowseMenuAstro = 469;
// Status panes of the browser layout.
constexpr UINT kPaneItemName = 141, kPanePosition = 142, kPaneImageInfo = 144;

class CBrowseView : public CScrollView {
  DECLARE_DYNAMIC(CBrowseView)
 public:
  CBrowseView();
  ~CBrowseView() override;

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override {}   // the frame owns the view
  void OnInitialUpdate() override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  void OnDraw(CDC* dc) override;
  BOOL OnScrollBy(CSize size, BOOL do_scroll = TRUE) override;

  void Relayout();
  void ReloadFolder();
  void ResumeThumbnails();   // with the lock held
  // The status text of a pane of the browser layout.
  std::u16string StatusText(UINT pane) const;
  // Sorts the list with the current key and direction; TRUE when the order changed.
  BOOL SortItems();
  int Columns() const { return m_Columns; }
  CSize CellSize() const;
  int ItemAt(CPoint client) const;   // index of the item under a client point, -1 for none

  // File operations (also used by the drop target).
  BOOL PutSelectionOnClipboard(DWORD effect);
  BOOL PasteFiles(bool shortcuts);
  BOOL CopyOrMoveFiles(const std::vector<std::u16string>& files, const WCHAR* folder, bool move);
  // 1 made, -1 skipped or failed, 0 stop.
  int CreateShortcutInFolder(const WCHAR* source);
  void DeleteSelection();

  int m_Dragging = 0;

 protected:
  class DropTarget : public COleDropTarget {
   public:
    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point) override;
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  };
  DropTarget m_DropTarget;
  int m_Columns = 0;
  int m_Rows = 0;
  CPoint m_BandAnchor, m_BandCurrent;
  int m_ResortPending = 0;
  int m_FolderLoaded = 0;
  HPEN m_BandPen = nullptr;
  int m_CheckPeriod = 0;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnTimer(UINT_PTR id);
  LRESULT OnThumbnailReady(WPARAM, LPARAM);
  LRESULT OnDeferredDrop(WPARAM payload, LPARAM effect);
  LRESULT OnFolderChanged(WPARAM, LPARAM);

  void OnSelectAll();
  void OnSelectNone();
  void OnUpdateSelectNone(CCmdUI* ui);
  void OnSortKey(UINT id);
  void OnUpdateSortKey(CCmdUI* ui);
  void OnSortDirection(UINT id);
  void OnUpdateSortDirection(CCmdUI* ui);
  void OnIconMode(UINT id);
  void OnUpdateIconMode(CCmdUI* ui);
  void OnRefresh();
  void OnClearCache();
  void OnOpenItems();
  void OnCut();
  void OnCopy();
  void OnPaste();
  void OnPasteShortcut();
  void OnDelete();
  void OnProperties();
  void OnUpdateAnySelected(CCmdUI* ui);
  void OnUpdatePaste(CCmdUI* ui);
  void OnUpdatePasteShortcut(CCmdUI* ui);
  void OnUpdateOneSelected(CCmdUI* ui);
  void OnJob(UINT id);
  void OnStitch();
  void OnHdr();
  void OnFocusStack();
  void OnUpdateJob(CCmdUI* ui);
  void OnUpdateStatusPane(CCmdUI* ui);
  void OnUpdateAlways(CCmdUI* ui);

  void RepaintCells(const std::vector<size_t>& changed);
  void DrawBand();
  RECT ShrunkCell(size_t index) const;
  void BeginDragItems(CPoint point);
  DECLARE_MESSAGE_MAP()
};
