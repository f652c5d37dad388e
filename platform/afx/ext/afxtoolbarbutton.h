// The objects a tool bar is made of: plain buttons and separators, combo-box buttons and buttons with
// a drop-down menu. A tool bar owns its buttons; ReplaceButton puts a copy of a given button (of its
// own run-time class) in place of every button with a command.
#pragma once

#include "platform/afx/ext/afxtoolbarimages.h"
#include "platform/afx/ext/afxvisualmanager.h"

class CMFCToolBar;

// button styles
#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_CHECKED 0x0100
#define TBBS_INDETERMINATE 0x0200
#define TBBS_DISABLED 0x0400
#define TBBS_PRESSED 0x0800
#define TBBS_BREAK 0x1000

class CMFCToolBarButton : public CObject {
  DECLARE_DYNCREATE(CMFCToolBarButton)
 public:
  CMFCToolBarButton() = default;
  CMFCToolBarButton(UINT id, int image, LPCWSTR text = nullptr, BOOL user_image = FALSE, BOOL locked = FALSE);
  ~CMFCToolBarButton() override;

  UINT m_nID = 0;
  UINT m_nStyle = TBBS_BUTTON;
  CString m_strText;
  BOOL m_bText = FALSE;   // the text is shown beside (or instead of) the image
  BOOL m_bImage = TRUE;
  BOOL m_bUserButton = FALSE;
  BOOL m_bLocked = FALSE;
  CRect m_rect;   // in the tool bar's client coordinates, set by its layout

  int GetImage() const { return m_iImage; }
  void SetImage(int image) { m_iImage = image; }
  const CRect& Rect() const { return m_rect; }
  BOOL IsHidden() const { return m_bHidden; }
  void SetVisible(BOOL visible) { m_bHidden = !visible; }
  CMFCToolBar* GetParentToolBar() const { return m_pParent; }

  // Copies what a replacement keeps of the button it stands for.
  virtual void CopyFrom(const CMFCToolBarButton& src);
  // The size on the bar (default: the bar's button size; separators are narrow).
  virtual SIZE OnCalculateSize(CDC* dc, const CSize& size_default, BOOL horz);
  virtual void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz, BOOL customize, BOOL highlight,
                      BOOL draw_border, BOOL gray_disabled);
  // A click on the button; true when the button handled it itself (a drop-down), false to send its
  // command.
  virtual BOOL OnClick(CWnd* wnd, BOOL delay = TRUE);
  // The bar that shows the button was created, changed or went away: controls are made here.
  virtual void OnChangeParentWnd(CWnd* parent);
  // The layout moved or resized the button.
  virtual void OnMove() {}
  virtual void OnSize(int) {}
  virtual void OnShow(BOOL) {}
  // A control notification of the button's window; true to send the button's command.
  virtual BOOL NotifyCommand(int code) {
    (void)code;
    return FALSE;
  }
  virtual HWND GetHwnd() { return nullptr; }
  virtual BOOL HaveHotBorder() const { return TRUE; }
  virtual BOOL IsDroppedDown() const { return FALSE; }
  virtual void EnableWindow(BOOL enable);
  // The button's own tool-tip text; false to let the bar find one.
  virtual BOOL OnToolHitTest(const CWnd* wnd, CString& tip) const {
    (void)wnd, (void)tip;
    return FALSE;
  }

 protected:
  int m_iImage = -1;
  BOOL m_bHidden = FALSE;
  CMFCToolBar* m_pParent = nullptr;
  friend class CMFCToolBar;
};

class CMFCToolBarSeparator : public CMFCToolBarButton {
  DECLARE_DYNCREATE(CMFCToolBarSeparator)
 public:
  CMFCToolBarSeparator() { m_nStyle = TBBS_SEPARATOR; }
};

// A combo box on a tool bar. Enter in its edit field sends the button's command; choosing an item
// sends CBN_SELENDOK with the command's id; both reach the frame like any command.
class CMFCToolBarComboBoxButton : public CMFCToolBarButton {
  DECLARE_DYNCREATE(CMFCToolBarComboBoxButton)
 public:
  CMFCToolBarComboBoxButton() = default;
  CMFCToolBarComboBoxButton(UINT id, int image, DWORD style = CBS_DROPDOWNLIST, int width = 0);
  ~CMFCToolBarComboBoxButton() override;

  INT_PTR AddItem(LPCWSTR item, DWORD_PTR data = 0);
  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_items.size()); }
  LPCWSTR GetItem(int index = -1) const;   // -1: the selected item
  DWORD_PTR GetItemData(int index = -1) const;
  int GetCurSel() const { return m_iSelIndex; }
  BOOL SelectItem(int index, BOOL notify = TRUE);
  BOOL SelectItem(DWORD_PTR data);
  BOOL SelectItem(LPCWSTR item);
  BOOL DeleteItem(int index);
  int FindItem(LPCWSTR item) const;
  void RemoveAllItems();
  // The edit field's text (or the selected item's for a drop-down list).
  LPCWSTR GetText() const { return m_strEdit; }
  void SetText(LPCWSTR text);
  CComboBox* GetComboBox() const { return m_pWndCombo; }
  DWORD GetComboStyle() const { return m_dwStyle; }
  int GetWidth() const { return m_iWidth; }
  void SetFlatMode(BOOL flat = TRUE) { m_bFlat = flat; }

  // The first combo button with this command on any tool bar (the focused one when asked).
  static CMFCToolBarComboBoxButton* GetByCmd(UINT cmd, BOOL focused = FALSE);
  static BOOL SelectItemAll(UINT cmd, int index);
  static BOOL SelectItemAll(UINT cmd, LPCWSTR item);
  static int GetCountAll(UINT cmd);
  static int GetCurSelAll(UINT cmd);
  static LPCWSTR GetItemAll(UINT cmd, int index);
  static LPCWSTR GetTextAll(UINT cmd);

  void CopyFrom(const CMFCToolBarButton& src) override;
  SIZE OnCalculateSize(CDC* dc, const CSize& size_default, BOOL horz) override;
  void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz, BOOL customize, BOOL highlight,
              BOOL draw_border, BOOL gray_disabled) override;
  BOOL OnClick(CWnd* wnd, BOOL delay = TRUE) override;
  void OnChangeParentWnd(CWnd* parent) override;
  void OnMove() override;
  void OnSize(int size) override;
  void OnShow(BOOL show) override;
  BOOL NotifyCommand(int code) override;
  HWND GetHwnd() override { return m_pWndCombo ? m_pWndCombo->m_hWnd : nullptr; }
  BOOL HaveHotBorder() const override { return FALSE; }
  BOOL IsDroppedDown() const override;
  void EnableWindow(BOOL enable) override;

 protected:
  // Makes the combo-box window; derived buttons make their own kind.
  virtual CComboBox* CreateCombo(CWnd* parent, const CRect& rect);
  void SyncWindow();   // the window's items, selection and text from the button
  void AdjustRect();   // the window to the button's rectangle
  struct Item {
    CString text;
    DWORD_PTR data;
  };
  std::vector<Item> m_items;
  int m_iSelIndex = -1;
  CString m_strEdit;
  DWORD m_dwStyle = CBS_DROPDOWNLIST;
  int m_iWidth = 0;
  BOOL m_bFlat = FALSE;
  CComboBox* m_pWndCombo = nullptr;
};

// A combo box of the program's tool bar that follows the look: its field and list are drawn in the
// look's window background and text colours (and the framework's window colours are the look's while
// the button draws), and hovering the combo itself shows the frame's tool tip for its command
// (GetToolbarButtonToolTipText of the main frame).
class CMFCToolBarComboBoxButtonTooltip : public CMFCToolBarComboBoxButton {
  DECLARE_DYNCREATE(CMFCToolBarComboBoxButtonTooltip)
 public:
  CMFCToolBarComboBoxButtonTooltip() = default;
  CMFCToolBarComboBoxButtonTooltip(UINT id, int image, DWORD style = CBS_DROPDOWNLIST, int width = 0)
      : CMFCToolBarComboBoxButton(id, image, style, width) {}

  void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz, BOOL customize, BOOL highlight,
              BOOL draw_border, BOOL gray_disabled) override;
  BOOL OnToolHitTest(const CWnd* wnd, CString& tip) const override;
  // The combo's tool tip window (made with the combo); null before.
  HWND GetToolTip() const;

 protected:
  CComboBox* CreateCombo(CWnd* parent, const CRect& rect) override;
};

// A button with a drop-down menu. A click on its arrow (or on the whole button when it has no
// command of its own) opens the menu; the chosen command goes to the frame.
class CMFCToolBarMenuButton : public CMFCToolBarButton {
  DECLARE_DYNCREATE(CMFCToolBarMenuButton)
 public:
  CMFCToolBarMenuButton() = default;
  CMFCToolBarMenuButton(UINT id, HMENU menu, int image, LPCWSTR text = nullptr, BOOL user_image = FALSE);
  ~CMFCToolBarMenuButton() override;

  // The menu (a copy kept by the button); null when it has none.
  HMENU GetMenu() const { return m_hMenu; }
  void CreateFromMenu(HMENU menu);
  BOOL m_bDrawDownArrow = TRUE;
  BOOL m_bMenuMode = FALSE;   // the whole button opens the menu; no command of its own
  // The command chosen in the menu last opened, 0 when none.
  UINT GetLastCommand() const { return m_nLastCommand; }

  void CopyFrom(const CMFCToolBarButton& src) override;
  SIZE OnCalculateSize(CDC* dc, const CSize& size_default, BOOL horz) override;
  void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz, BOOL customize, BOOL highlight,
              BOOL draw_border, BOOL gray_disabled) override;
  BOOL OnClick(CWnd* wnd, BOOL delay = TRUE) override;
  BOOL IsDroppedDown() const override { return m_bDropped; }
  // Opens the menu under the button (the bar's own click on the arrow).
  virtual BOOL OpenPopupMenu(CWnd* wnd = nullptr);
  // Whether a click at point (bar client coordinates) hits the arrow part.
  BOOL IsArrowHit(CPoint point) const;

 protected:
  HMENU m_hMenu = nullptr;
  BOOL m_bDropped = FALSE;
  UINT m_nLastCommand = 0;
};
