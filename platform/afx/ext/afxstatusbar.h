// The status bar: a row of panes (indicators) with texts, icons or animations, and progress bars,
// painted through the visual manager. The panes' update handlers set their texts when idle; a double
// click on a pane can post the pane's id as a command to the owner.
#pragma once

#include <vector>

#include "platform/afx/ext/afxvisualmanager.h"
#include "platform/afx/ext/pane.h"

struct CMFCStatusBarPaneInfo {
  UINT nID = 0;
  UINT nStyle = 0;   // SBPS_ bits
  int cxText = 0;    // the width asked for (the text's part; the icon adds its own)
  CString strText;
  CString strToolTip;
  COLORREF clrText = static_cast<COLORREF>(-1);
  COLORREF clrBackground = static_cast<COLORREF>(-1);
  HIMAGELIST hImage = nullptr;   // the pane's icon (image 0) or animation frames
  CSize sizeIcon;
  int nFrameCount = 0, nCurrFrame = 0;
  long nProgressCurr = 0, nProgressTotal = -1;   // a progress bar while the total is above 0
  BOOL bProgressText = FALSE;
  COLORREF clrProgressBar = static_cast<COLORREF>(-1), clrProgressBarDest = static_cast<COLORREF>(-1),
           clrProgressText = static_cast<COLORREF>(-1);
  CRect rect;   // client coordinates, set by the layout
};

class CMFCStatusBar : public CPane {
  DECLARE_DYNAMIC(CMFCStatusBar)
 public:
  CMFCStatusBar() = default;
  ~CMFCStatusBar() override;

  virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  virtual BOOL CreateEx(CWnd* parent, DWORD ctrl_style = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                        UINT id = AFX_IDW_STATUS_BAR);

  // One pane per id (0: a separator); each text from the string resource of its id when there is one.
  BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
  int GetPaneWidth(int index) const;
  void SetPaneWidth(int index, int width);
  UINT GetPaneStyle(int index) const;
  void SetPaneStyle(int index, UINT style);
  CString GetPaneText(int index) const;
  BOOL SetPaneText(int index, LPCWSTR text, BOOL update = TRUE);
  void SetPaneTextColor(int index, COLORREF color = static_cast<COLORREF>(-1), BOOL update = TRUE);
  void SetPaneBackgroundColor(int index, COLORREF color = static_cast<COLORREF>(-1), BOOL update = TRUE);
  void SetTipText(int index, LPCWSTR tip);
  CString GetTipText(int index) const;

  // The pane's icon (copied; null removes it), or a bitmap's image with a transparent colour.
  void SetPaneIcon(int index, HICON icon, BOOL update = TRUE);
  void SetPaneIcon(int index, HBITMAP bitmap, COLORREF transparent = RGB(255, 0, 255), BOOL update = TRUE);
  // Frames of an image list shown in turn every elapse milliseconds (the list is copied; null stops).
  void SetPaneAnimation(int index, HIMAGELIST list, UINT elapse = 0, BOOL update = TRUE);
  // A progress bar in the pane from 0 to total; the pane's text is drawn over it by OnDrawPane
  // overrides that want it, its percentage when display_text is set.
  void EnablePaneProgressBar(int index, long total = 100, BOOL display_text = FALSE,
                             COLORREF clrBar = static_cast<COLORREF>(-1),
                             COLORREF clrProgressBarDest = static_cast<COLORREF>(-1),
                             COLORREF clrProgressText = static_cast<COLORREF>(-1));
  void SetPaneProgress(int index, long current, BOOL update = TRUE);
  long GetPaneProgress(int index) const;
  // A double click on a pane posts WM_COMMAND with the pane's id to the owner.
  void EnablePaneDoubleClick(BOOL enable = TRUE) { m_bPaneDoubleClick = enable; }
  // The pane at a client point, or -1.
  int HitTest(CPoint point) const;

  CSize CalcSize(BOOL vert_dock) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  void RecalcLayout() override;
  CWnd* GetCommandTarget() const;

 protected:
  // Draws one pane (border, background, icon, text, progress) through the visual manager.
  virtual void OnDrawPane(CDC* dc, CMFCStatusBarPaneInfo* pane);
  CMFCStatusBarPaneInfo* _GetPanePtr(int index) const;
  void DoPaint(CDC* dc) override;
  BOOL HasSizeGrip() const;
  void InvalidatePane(int index);

  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSize(UINT type, int cx, int cy);
  void OnTimer(UINT_PTR id);
  void OnLButtonDblClk(UINT flags, CPoint point);
  LRESULT OnNcHitTest(CPoint point);
  void OnDestroy();

  mutable std::vector<CMFCStatusBarPaneInfo> m_panes;
  BOOL m_bPaneDoubleClick = FALSE;
  DECLARE_MESSAGE_MAP()
};
