// Frames and views.
#pragma once

#include <vector>

#include "platform/afx/afxapp.h"

// ---- frames and views ----

struct CPrintPreviewState;

struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  static const CRect rectDefault;
  CFrameWnd() = default;
  ~CFrameWnd() override;

  virtual BOOL Create(LPCWSTR class_name, LPCWSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                      const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCWSTR menu_name = nullptr,
                      DWORD ex_style = 0, CCreateContext* context = nullptr);
  // Menu, accelerators, icon and title from the resources of id; the title is the first line of the
  // string resource id.
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  BOOL LoadAccelTable(LPCWSTR name);
  virtual CView* GetActiveView() const { return m_pViewActive; }
  virtual void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual void RecalcLayout(BOOL notify = TRUE);
  virtual void ActivateFrame(int cmd_show = -1);
  void InitialUpdateFrame(void* document, BOOL make_visible);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  // Print preview replaces the frame's client: on entering, every child window is hidden and the
  // menu taken off (kept in state); on leaving, they come back.
  virtual void OnSetPreviewMode(BOOL preview, CPrintPreviewState* state);
  // The close request ends the preview instead of the frame while one is shown.
  BOOL (*m_lpfnCloseProc)(CFrameWnd* frame) = nullptr;
  BOOL IsInPreviewMode() const { return m_lpfnCloseProc != nullptr; }
  // In preview mode: the preview's tool bar across the top, the preview in the rest; false otherwise.
  BOOL RecalcPreviewLayout();
  void SetTitle(LPCWSTR title) { m_strTitle = title; }
  CString GetTitle() const { return m_strTitle; }
  virtual void OnUpdateFrameTitle(BOOL add_to_title);
  BOOL m_bAutoMenuEnable = TRUE;
  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;

  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override { delete this; }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnClose();
  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd* old);
  void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sys_menu);
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  void OnAppExitCommand();

  CView* m_pViewActive = nullptr;
  CString m_strTitle;
  UINT m_nIDResource = 0;
  DWORD m_dwFrameStyle = 0;   // the FWS_ bits asked for at creation
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  HWND m_hWndMDIClient = nullptr;

  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  virtual BOOL CreateClient(LPCREATESTRUCT cs, CMenu* window_menu);
  // Creates a child frame of class rc from resource id (menu and accelerators of its own optional).
  CMDIChildWnd* CreateNewChild(CRuntimeClass* rc, UINT id, HMENU menu = nullptr, HACCEL accel = nullptr);
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CWnd* child) {
    ::SendMessageW(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(AfxSafeHwnd(child)), 0);
  }
  void MDICascade() { ::SendMessageW(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
  void MDITile(int how = MDITILE_HORIZONTAL) { ::SendMessageW(m_hWndMDIClient, WM_MDITILE, how, 0); }
  void MDIIconArrange() { ::SendMessageW(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
  void MDINext() { ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
  void MDIPrev() { ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
  void MDIMaximize(CWnd* w) {
    ::SendMessageW(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(AfxSafeHwnd(w)), 0);
  }
  void MDIRestore(CWnd* w) {
    ::SendMessageW(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(AfxSafeHwnd(w)), 0);
  }
  virtual HMENU GetWindowMenuPopup(HMENU menu_bar);
  CFrameWnd* GetActiveFrame() override;
  CView* GetActiveView() const override;

  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void RecalcLayout(BOOL notify = TRUE) override;

 protected:
  void OnWindowCommand(UINT id);
  void OnUpdateWindowCommand(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  virtual BOOL Create(LPCWSTR class_name, LPCWSTR title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                      const RECT& rect = rectDefault, CMDIFrameWnd* parent = nullptr,
                      CCreateContext* context = nullptr);
  BOOL LoadFrame(UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const;
  void MDIDestroy() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void MDIActivate() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void MDIMaximize() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void MDIRestore() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void SetHandles(HMENU menu, HACCEL accel) { m_hMenuShared = menu, m_hAccelTable = accel; }
  void ActivateFrame(int cmd_show = -1) override;
  BOOL DestroyWindow() override;

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

  HMENU m_hMenuShared = nullptr;

 protected:
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  void OnSize(UINT type, int cx, int cy);
  int OnMouseActivate(CWnd* top, UINT hit, UINT msg);
  DECLARE_MESSAGE_MAP()
};

class CPrintDialog;
class CPreviewView;
class CDialogBar;

// One print job or preview: the print dialog with the page range, the page being printed and the
// drawing rectangle the view may shrink (header and footer).
struct CPrintInfo {
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;
  CPrintDialog* m_pPD;      // owned; its m_pd holds the page range and, after the dialog, the printer DC
  BOOL m_bDirect = FALSE;   // no dialog: the application's printer
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;   // 1 or 2 pages side by side
  // Two formats on two lines: one page shown ("Page %u"), two pages ("Pages %u-%u").
  CString m_strPageDesc;
  LPVOID m_lpUserData = nullptr;
  CRect m_rectDraw;   // the page's printable area in device units; OnPrint may make it smaller
  void SetMinPage(UINT n);
  void SetMaxPage(UINT n);
  UINT GetMinPage() const;
  UINT GetMaxPage() const;
  UINT GetFromPage() const;
  UINT GetToPage() const;
};

// What the frame had before print preview replaced its client, given back when the preview closes.
struct CPrintPreviewState {
  UINT nIDMainPane = AFX_IDW_PANE_FIRST;
  HMENU hMenu = nullptr;
  CView* pViewActiveOld = nullptr;
  BOOL (*lpfnCloseProc)(CFrameWnd* frame) = nullptr;
  HACCEL hAccelTable = nullptr;
  std::vector<HWND> hidden;   // the frame's children hidden for the preview
  HWND mainPane = nullptr;    // the client the preview took the pane id of
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CFrameWnd* GetParentFrame() const { return CWnd::GetParentFrame(); }
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnInitialUpdate() {}
  virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
  virtual void OnActivateFrame(UINT, CFrameWnd*) {}
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual BOOL OnPreparePrinting(CPrintInfo*) { return TRUE; }
  virtual void OnBeginPrinting(CDC*, CPrintInfo*) {}
  virtual void OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
  virtual void OnEndPrinting(CDC*, CPrintInfo*) {}
  // The preview closed (the print view's job ends here, then the frame gets its client back).
  virtual void OnEndPrintPreview(CDC* dc, CPrintInfo* info, POINT point, CPreviewView* view);
  // File > Print (ID_FILE_PRINT; ID_FILE_PRINT_DIRECT without the dialog): the print loop.
  void OnFilePrint();
  void OnFilePrintDirect();
  // File > Print Preview: the preview in the main frame, or the framework's failure message.
  void OnFilePrintPreview();
  // Starts a preview of print_view with the tool bar of template toolbar_id in a view of
  // preview_class (a CPreviewView); the state belongs to the preview from here on when it succeeds.
  BOOL DoPrintPreview(UINT toolbar_id, CView* print_view, CRuntimeClass* preview_class, CPrintPreviewState* state);
  virtual BOOL OnScrollBy(CSize, BOOL = TRUE) { return FALSE; }
  virtual BOOL OnScroll(UINT, UINT, BOOL = TRUE) { return FALSE; }
  // Shows the print dialog (no dialog for m_bDirect or a preview: the application's printer) and
  // fills info's printer DC; false when the user cancels or no printer is there (the framework's
  // message said so).
  BOOL DoPreparePrinting(CPrintInfo* info);

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override { delete this; }
  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;

 protected:
  void PrintJob(BOOL direct);
  void OnPaint();
  int OnMouseActivate(CWnd* top, UINT hit, UINT msg);
  LRESULT OnInitialUpdateMsg(WPARAM, LPARAM);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  static const SIZE sizeDefault;
  // Sizes in logical units of map_mode; default page is a tenth of the total, line a tenth of a page.
  void SetScrollSizes(int map_mode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
  CPoint GetScrollPosition() const;         // logical units
  CPoint GetDeviceScrollPosition() const;   // pixels
  void ScrollToPosition(POINT logical);
  CSize GetTotalSize() const { return m_totalLog; }
  void GetDeviceScrollSizes(int& map_mode, SIZE& total, SIZE& page, SIZE& line) const;
  int GetMapMode() const { return m_nMapMode; }
  void FillOutsideRect(CDC* dc, CBrush* brush);

  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  BOOL OnScroll(UINT code, UINT pos, BOOL do_scroll = TRUE) override;
  BOOL OnScrollBy(CSize size, BOOL do_scroll = TRUE) override;

 protected:
  void UpdateBars();
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);

  int m_nMapMode = 0;   // 0 until SetScrollSizes
  CSize m_totalLog, m_totalDev, m_pageDev, m_lineDev;
  bool m_bInsideUpdate = false;
  DECLARE_MESSAGE_MAP()
};
