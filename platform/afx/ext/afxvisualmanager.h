// The drawing seam of the extended controls. Every pane, bar, tab strip, menu and themed control asks
// the current visual manager for its colours and paints through its hooks; a look is a class derived
// from CMFCVisualManager (one file each) that chooses its own colours and shapes. No control asks
// which look is active.
#pragma once

#include "platform/afx/ext/afxglobals.h"
#include "platform/afx/ext/afxmenuimages.h"

class CBasePane;
class CDockablePane;
class CMFCToolBar;
class CMFCToolBarButton;
class CMFCToolBarMenuButton;
class CMFCPopupMenu;
class CMFCStatusBar;
class CMFCButton;
class CMFCHeaderCtrl;
class CMFCSpinButtonCtrl;
class CMFCBaseTabCtrl;
class CMFCAutoHideButton;
class CMFCPropertyGridCtrl;
class CMFCTasksPaneTaskGroup;

// How a caption button of a pane looks (close, auto-hide pin, menu).
struct AFX_CAPTION_BUTTON_INFO {
  CMenuImages::IMAGES_IDS image = CMenuImages::IdClose;
  BOOL bHighlighted = FALSE;
  BOOL bPressed = FALSE;
  BOOL bDisabled = FALSE;
};

// What the looks read of a tab strip while one of its tabs is drawn (GetTabInfo).
struct AFX_TAB_INFO {
  enum Style { STYLE_3D, STYLE_FLAT, STYLE_3D_ONENOTE, STYLE_3D_VS2005, STYLE_3D_ROUNDED };
  Style style = STYLE_3D;
  BOOL bBottom = FALSE;            // tabs below the pages (panes); above for MDI tabs
  BOOL bMDI = FALSE;               // the MDI tabs of a frame
  COLORREF clrTab = CLR_DEFAULT;   // the tab's own colour (automatic tab colours), CLR_DEFAULT for none
  BOOL bInTabbedPane = FALSE;      // the strip belongs to a tabbed pane
};

class CMFCVisualManager : public CObject {
  DECLARE_DYNCREATE(CMFCVisualManager)
 public:
  enum AFX_BUTTON_STATE { ButtonsIsRegular, ButtonsIsPressed, ButtonsIsHighlighted };

  CMFCVisualManager();
  ~CMFCVisualManager() override;

  // The manager every control draws through. SetDefaultManager makes one of the given class (which
  // must be dynamically creatable and derive from CMFCVisualManager), destroys the previous one and
  // repaints every window of the thread; GetInstance makes the base look on first use.
  static void SetDefaultManager(CRuntimeClass* rc);
  static CMFCVisualManager* GetInstance();
  static void DestroyInstance();
  // Every top-level window of this thread and all its children invalidated, erased and repainted.
  static void RedrawAll();

  // Reads the look's colours again (from the system colours and the look's own scheme).
  virtual void OnUpdateSystemColors();

  // ---- bars (tool bars, menu bar, status bar, panes) ----
  virtual void OnFillBarBackground(CDC* dc, CBasePane* bar, CRect rectClient, CRect rectClip, BOOL nc_area = FALSE);
  virtual void OnDrawBarBorder(CDC* dc, CBasePane* bar, CRect& rect);
  virtual void OnDrawBarGripper(CDC* dc, CRect rectGripper, BOOL horz, CBasePane* bar);
  virtual void OnDrawSeparator(CDC* dc, CBasePane* bar, CRect rect, BOOL horz);
  virtual COLORREF GetBarBackgroundColor(CBasePane* bar);

  // ---- tool-bar buttons ----
  virtual void OnFillButtonInterior(CDC* dc, CMFCToolBarButton* button, CRect rect, AFX_BUTTON_STATE state);
  virtual void OnDrawButtonBorder(CDC* dc, CMFCToolBarButton* button, CRect rect, AFX_BUTTON_STATE state);
  virtual COLORREF GetToolbarButtonTextColor(CMFCToolBarButton* button, AFX_BUTTON_STATE state);
  virtual COLORREF GetToolbarDisabledTextColor() { return afxGlobalData.clrGrayedText; }
  // A drop-down arrow (menu buttons, combo buttons) in rect.
  virtual void OnDrawMenuArrow(CDC* dc, CRect rect, BOOL disabled);
  BOOL IsShadowHighlightedImage() const { return m_bShdowHighlightedImage; }

  // ---- menus (menu bar items and popup menus) ----
  virtual void OnFillMenuBackground(CDC* dc, CRect rect);
  virtual void OnDrawMenuBorder(CDC* dc, CMFCPopupMenu* menu, CRect rect);
  virtual void OnFillMenuImageRect(CDC* dc, CRect rect);   // the band behind menu images
  virtual void OnHighlightMenuItem(CDC* dc, CRect rect, COLORREF& clrText);
  virtual void OnDrawMenuItemSeparator(CDC* dc, CRect rect);
  virtual void OnDrawMenuCheck(CDC* dc, CRect rect, BOOL highlighted, BOOL radio);
  virtual COLORREF GetMenuItemTextColor(BOOL highlighted, BOOL disabled);
  virtual COLORREF GetMenuBarTextColor() { return m_clrMenuBarText; }
  virtual int GetMenuImageMargin() const { return 2; }
  // The menu bar's buttons for a maximised MDI child (minimise, restore, close).
  virtual void OnDrawMenuSystemButton(CDC* dc, CRect rect, UINT sc_id, UINT state, BOOL highlighted);

  // ---- status bar ----
  virtual void OnDrawStatusBarPaneBorder(CDC* dc, CMFCStatusBar* bar, CRect rectPane, UINT id, UINT style);
  virtual void OnDrawStatusBarProgress(CDC* dc, CMFCStatusBar* bar, CRect rectProgress, long total, long current,
                                       COLORREF clrBar, COLORREF clrProgressBarDest, COLORREF clrProgressText,
                                       BOOL progress_text);
  virtual void OnDrawStatusBarSizeBox(CDC* dc, CMFCStatusBar* bar, CRect rectSizeBox);
  virtual COLORREF GetStatusBarPaneTextColor(CMFCStatusBar* bar, UINT style);

  // ---- pane captions and their buttons ----
  // Fills the caption and returns the colour its text is drawn in.
  virtual COLORREF OnDrawPaneCaption(CDC* dc, CDockablePane* bar, BOOL active, CRect rectCaption, CRect rectButtons);
  virtual void OnDrawCaptionButton(CDC* dc, CRect rect, const AFX_CAPTION_BUTTON_INFO& button, BOOL active, BOOL horz);
  virtual int GetPaneCaptionHeight() const;

  // ---- tab strips (tabbed panes, MDI tabs, auto-hide strips) ----
  virtual void OnEraseTabsArea(CDC* dc, CRect rect, const CMFCBaseTabCtrl* tabs);
  virtual void OnDrawTab(CDC* dc, CRect rectTab, int tab, BOOL active, const CMFCBaseTabCtrl* tabs);
  // The same for callers that describe the strip themselves; the look reads the strip (GetTabInfo).
  void OnEraseTabsArea(CDC* dc, CRect rect, const CMFCBaseTabCtrl* tabs, const AFX_TAB_INFO&) {
    OnEraseTabsArea(dc, rect, tabs);
  }
  void OnDrawTab(CDC* dc, CRect rectTab, int tab, BOOL active, const CMFCBaseTabCtrl* tabs, const AFX_TAB_INFO&) {
    OnDrawTab(dc, rectTab, tab, active, tabs);
  }
  virtual void GetTabFrameColors(const CMFCBaseTabCtrl* tabs, COLORREF& clrDark, COLORREF& clrBlack,
                                 COLORREF& clrHighlight, COLORREF& clrFace, COLORREF& clrDarkShadow, COLORREF& clrLight,
                                 CBrush*& pbrFace, CBrush*& pbrBlack);
  virtual COLORREF GetTabTextColor(const CMFCBaseTabCtrl* tabs, int tab, BOOL active);
  // The automatic colours of 3-D OneNote tabs, one per tab in turn.
  virtual void GetTabAutoColors(CArray<COLORREF, COLORREF>& colors);
  virtual void OnFillAutoHideButtonBackground(CDC* dc, CRect rect, CMFCAutoHideButton* button);
  virtual void OnDrawAutoHideButtonBorder(CDC* dc, CRect rect, CMFCAutoHideButton* button);
  virtual COLORREF GetAutoHideButtonTextColor(CMFCAutoHideButton* button);

  // ---- panes, dialogs, the MDI client ----
  // the tasks pane: its background, a group's caption (with its collapse glyph) and interior, a
  // separator, and the text colour of its tasks
  virtual void OnFillTasksPaneBackground(CDC* dc, CRect rect);
  virtual void OnDrawTasksGroupCaption(CDC* dc, CMFCTasksPaneTaskGroup* group, BOOL hot);
  virtual void OnFillTasksGroupInterior(CDC* dc, CRect rect);
  virtual void OnDrawTasksSeparator(CDC* dc, CRect rect);
  virtual COLORREF GetTaskTextColor(BOOL hot);
  virtual void OnFillPaneBackground(CDC* dc, CWnd* pane, CRect rect);
  virtual COLORREF GetPaneBackgroundColor() { return m_clrPaneBack; }
  virtual CBrush& GetDlgBackBrush(CWnd* dlg);
  virtual COLORREF GetDlgTextColor(CWnd*) { return afxGlobalData.clrBtnText; }
  // Paints the MDI client's background; false leaves it to the client's own brush.
  virtual BOOL OnEraseMDIClientArea(CDC* dc, CRect rectClient);
  virtual COLORREF GetPropertyGridGroupColor(CMFCPropertyGridCtrl* grid);
  virtual COLORREF GetPropertyGridGroupTextColor(CMFCPropertyGridCtrl* grid);
  // The lines between the rows and columns of a property grid, and the box that opens a group.
  virtual COLORREF GetPropertyGridLineColor(CMFCPropertyGridCtrl* grid);
  virtual void OnDrawExpandingBox(CDC* dc, CRect rect, BOOL opened, COLORREF color);

  // ---- themed controls ----
  // Draws the push button's face and border; false lets the button draw itself the system way.
  virtual BOOL OnDrawPushButton(CDC* dc, CRect rect, CMFCButton* button, COLORREF& clrText);
  virtual void OnDrawCheckBox(CDC* dc, CRect rect, BOOL highlighted, int state, BOOL enabled, BOOL pressed);
  virtual void OnDrawRadioButton(CDC* dc, CRect rect, BOOL on, BOOL highlighted, BOOL pressed, BOOL enabled);
  virtual void OnDrawGroup(CDC* dc, CWnd* group, CRect rect, const CString& name);
  virtual void OnFillHeaderCtrlBackground(CMFCHeaderCtrl* ctrl, CDC* dc, CRect rect);
  virtual void OnDrawHeaderCtrlBorder(CMFCHeaderCtrl* ctrl, CDC* dc, CRect& rect, BOOL pressed, BOOL highlighted);
  virtual void OnDrawHeaderCtrlSortArrow(CMFCHeaderCtrl* ctrl, CDC* dc, CRect& rect, BOOL up);
  virtual COLORREF GetHeaderCtrlTextColor(CMFCHeaderCtrl*) { return afxGlobalData.clrBtnText; }
  // state: bits of AFX_SPIN_PRESSEDUP, AFX_SPIN_PRESSEDDOWN, AFX_SPIN_HIGHLIGHTEDUP,
  // AFX_SPIN_HIGHLIGHTEDDOWN, AFX_SPIN_DISABLED.
  virtual void OnDrawSpinButtons(CDC* dc, CRect rectSpin, int state, BOOL horz, CMFCSpinButtonCtrl* spin);
  virtual COLORREF GetLinkTextColor(BOOL hovered, BOOL visited);

  // ---- the application's own windows ----
  // The colours a look gives what the application draws itself (lists, graphs, rulers, dialogs) and
  // the colours it sets on the framework's controls over their own; CLR_DEFAULT (for the property
  // grid -1) leaves a control the look's own colour.
  virtual COLORREF GetWindowBackgroundColor() { return afxGlobalData.clrWindow; }
  virtual COLORREF GetWindowTextColor() { return afxGlobalData.clrWindowText; }
  // The brush an application's tool bar keeps behind its controls.
  virtual COLORREF GetToolbarBrushColor() { return afxGlobalData.clrBtnFace; }
  // The rulers beside an image and their labels.
  virtual COLORREF GetRulerBackgroundColor() { return afxGlobalData.clrBtnFace; }
  virtual COLORREF GetRulerTextColor() { return ::GetSysColor(COLOR_BTNTEXT); }
  // The drop-down arrow of an application's flat combo box while it is enabled.
  virtual COLORREF GetComboArrowColor() { return CMenuImages::StateColor(CMenuImages::ImageBlack); }
  // A list header's texts while it paints, a push button's face and text.
  virtual COLORREF GetCustomHeaderTextColor() { return CLR_DEFAULT; }
  virtual COLORREF GetCustomButtonFaceColor() { return CLR_DEFAULT; }
  virtual COLORREF GetCustomButtonTextColor() { return CLR_DEFAULT; }
  // The texts of a tasks pane's tasks and of its group captions.
  virtual COLORREF GetCustomTaskTextColor() { return CLR_DEFAULT; }
  virtual COLORREF GetCustomTasksGroupTextColor() { return CLR_DEFAULT; }
  // A property grid's group background and lines (its SetCustomColors "accent").
  virtual COLORREF GetCustomPropertyGridAccentColor() { return static_cast<COLORREF>(-1); }

  // Gradients and blends the looks share.
  static void FillGradient(CDC* dc, CRect rect, COLORREF from, COLORREF to, BOOL horz = TRUE);
  static COLORREF Blend(COLORREF a, COLORREF b, int percent_of_a);
  // The style, side and colour of a strip's tab (a null strip: plain 3-D tabs at the bottom).
  static AFX_TAB_INFO GetTabInfo(const CMFCBaseTabCtrl* tabs, int tab);

 protected:
  // the look's colours, set by OnUpdateSystemColors; the shared drawing above reads them
  COLORREF m_clrBarBkgnd = 0;                                     // the bar colour of the look
  COLORREF m_clrBarGradientLight = 0, m_clrBarGradientDark = 0;   // horizontal bars
  COLORREF m_clrToolBarGradientLight = 0, m_clrToolBarGradientDark = 0;
  COLORREF m_clrToolBarGradientVertLight = 0, m_clrToolBarGradientVertDark = 0;
  COLORREF m_clrToolBarBottomLine = 0;
  COLORREF m_clrGripper = 0, m_clrSeparatorDark = 0, m_clrSeparatorLight = 0;
  COLORREF m_clrHighlight = 0, m_clrHighlightDn = 0, m_clrHighlightChecked = 0, m_clrHighlightBorder = 0;
  COLORREF m_clrMenuLight = 0, m_clrMenuBorder = 0, m_clrMenuImageBand = 0, m_clrMenuBarText = 0;
  COLORREF m_clrMenuItemHighlight = 0, m_clrMenuItemBorder = 0, m_clrMenuText = 0, m_clrMenuTextHighlighted = 0;
  COLORREF m_clrCaptionActiveLight = 0, m_clrCaptionActiveDark = 0;
  COLORREF m_clrCaptionInactiveLight = 0, m_clrCaptionInactiveDark = 0;
  COLORREF m_clrCaptionActiveText = 0, m_clrCaptionInactiveText = 0;
  COLORREF m_clrTabBack = 0, m_clrTabActive = 0, m_clrTabInactive = 0, m_clrTabFrame = 0;
  COLORREF m_clrTabText = 0, m_clrTabTextActive = 0;
  COLORREF m_clrPaneBack = 0, m_clrDlgBack = 0, m_clrMainClientArea = 0;
  COLORREF m_clrStatusBack = 0, m_clrStatusText = 0, m_clrStatusBorder = 0;
  COLORREF m_clrButtonFaceLight = 0, m_clrButtonFaceDark = 0, m_clrButtonBorder = 0, m_clrButtonText = 0;
  COLORREF m_clrGroupText = 0, m_clrGroupFrame = 0;
  COLORREF m_clrHeaderFaceLight = 0, m_clrHeaderFaceDark = 0, m_clrHeaderBorder = 0;
  COLORREF m_clrAutoHideLight = 0, m_clrAutoHideDark = 0, m_clrAutoHideText = 0;
  COLORREF m_clrCheckFace = 0, m_clrCheckFrame = 0, m_clrCheckMark = 0;
  // Draws the tab's shape in the look's colours as info describes it; OnDrawTab reads info first.
  virtual void DrawTabShape(CDC* dc, CRect rectTab, BOOL active, const CMFCBaseTabCtrl* tabs, const AFX_TAB_INFO& info);
  BOOL m_bGradientBars = FALSE;            // bars and captions filled with gradients rather than flat
  BOOL m_b3DBorders = TRUE;                // raised 3-D borders (the classic look) rather than flat frames
  BOOL m_bRoundedButtons = FALSE;          // highlighted buttons with rounded corners
  BOOL m_bShdowHighlightedImage = FALSE;   // a shadow under highlighted tool-bar images
  BOOL m_bMDIClientGradient = FALSE;

  CBrush m_brDlgBack, m_brPaneBack, m_brTabFace, m_brTabBlack;
  // Remakes the brushes from the colours; the looks call it at the end of OnUpdateSystemColors.
  void UpdateBrushes();

 private:
  static CMFCVisualManager* s_pInstance;
};

#define AFX_SPIN_PRESSEDUP 0x0001
#define AFX_SPIN_PRESSEDDOWN 0x0002
#define AFX_SPIN_HIGHLIGHTEDUP 0x0004
#define AFX_SPIN_HIGHLIGHTEDDOWN 0x0008
#define AFX_SPIN_DISABLED 0x0010

// status-bar pane styles (the high word of a pane's style)
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_OWNERDRAW 0x1000
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000
