// The colour picker family: a button showing a colour, the popup it opens with a bar of colour cells
// (an automatic button on top, an "other colours" button below), and the colour dialog with its
// standard and custom pages. Each object of the family makes the next through a virtual creation
// function, so that a program's derived classes take the place of the popup, the bar, the dialog and
// the custom page.
#pragma once

#include <vector>

#include "platform/afx/afxdlgs.h"
#include "platform/afx/ext/afxbutton.h"
#include "platform/afx/ext/afxlistctrl.h"

class CMFCColorPopupMenu;
class CMFCColorBar;
class CMFCColorDialog;
class CMFCCustomColorsPropertyPage;

class CMFCColorButton : public CMFCButton {
  DECLARE_DYNCREATE(CMFCColorButton)
 public:
  CMFCColorButton();
  ~CMFCColorButton() override;

  // The colour shown; (COLORREF)-1 when the automatic colour is chosen.
  COLORREF GetColor() const { return m_Color; }
  void SetColor(COLORREF color);
  COLORREF GetAutomaticColor() const { return m_ColorAutomatic; }
  void SetColumnsNumber(int columns) { m_nColumns = columns; }
  void EnableAutomaticButton(LPCWSTR label, COLORREF automatic, BOOL enable = TRUE);
  void EnableOtherButton(LPCWSTR label, BOOL alt_color_dlg = TRUE, BOOL enable = TRUE);
  void SetDocumentColors(LPCWSTR label, const std::vector<COLORREF>& colors);
  // The cells from a palette's entries (null: the default colours).
  void SetPalette(CPalette* palette);
  const std::vector<COLORREF>& GetColors() const { return m_Colors; }
  // The popup opened now, or null.
  CMFCColorPopupMenu* GetPopup() const { return m_pPopup; }

  // A colour was chosen in the popup ((COLORREF)-1: automatic): shown, and the parent hears BN_CLICKED.
  virtual void UpdateColor(COLORREF color);
  // The popup went away (chosen or not).
  virtual void OnPopupClosed();
  BOOL m_bAutoSetFocus = TRUE;   // the popup's bar takes the keyboard focus
  BOOL m_bAltColorDlg = TRUE;    // "other" opens CMFCColorDialog, else the system colour dialog

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The default cells: 40 colours in 8 columns.
  static void FillDefaultColors(std::vector<COLORREF>& colors);

 protected:
  // Opens the popup under the button, or closes the open one.
  virtual void OnShowColorPopup();
  // Makes the popup; a derived button makes its own kind.
  virtual CMFCColorPopupMenu* CreateColorPopup();
  void OnDraw(CDC* dc, const CRect& rect, UINT state) override;

  COLORREF m_Color = static_cast<COLORREF>(-1);
  COLORREF m_ColorAutomatic = RGB(0, 0, 0);
  std::vector<COLORREF> m_Colors;
  std::vector<COLORREF> m_DocColors;
  int m_nColumns = -1;
  CString m_strAutoColorText, m_strOtherText, m_strDocColorsText;
  BOOL m_bAutomatic = FALSE, m_bOther = FALSE;
  CMFCColorPopupMenu* m_pPopup = nullptr;
  friend class CMFCColorPopupMenu;
};

// The popup: a top-level window holding one colour bar; it goes away when it loses activation, on
// Escape, or when a colour is chosen.
class CMFCColorPopupMenu : public CWnd {
  DECLARE_DYNAMIC(CMFCColorPopupMenu)
 public:
  CMFCColorPopupMenu(CMFCColorButton* button, const std::vector<COLORREF>& colors, COLORREF color, LPCWSTR auto_text,
                     LPCWSTR other_text, LPCWSTR doc_text, const std::vector<COLORREF>& doc_colors, int columns,
                     COLORREF automatic);
  ~CMFCColorPopupMenu() override;

  // Shows the popup with its top-left corner at (x, y), screen coordinates.
  virtual BOOL Create(CWnd* parent, int x, int y);
  CMFCColorBar* GetColorBar() const { return m_pBar; }
  CMFCColorButton* GetParentButton() const { return m_pButton; }
  // The bar chose a colour (chosen) or was left (not chosen): the popup closes.
  virtual void OnColorChosen(COLORREF color, BOOL chosen);
  void PostNcDestroy() override;
  // The bar holds the popup open while its dialog runs.
  BOOL m_bKeepOpen = FALSE;

 protected:
  // Makes the bar; a derived popup makes its own kind.
  virtual CMFCColorBar* CreateColorBar();
  int OnCreate(LPCREATESTRUCT cs);
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnClose();
  CMFCColorButton* m_pButton;
  std::vector<COLORREF> m_colors, m_docColors;
  COLORREF m_color, m_automatic;
  CString m_strAuto, m_strOther, m_strDoc;
  int m_nColumns;
  CMFCColorBar* m_pBar = nullptr;
  BOOL m_bClosing = FALSE;
  DECLARE_MESSAGE_MAP()
};

// The cells, the automatic button and the "other" button, drawn through the visual manager; the
// mouse and the arrow keys move the highlight, a click or Enter chooses.
class CMFCColorBar : public CWnd {
  DECLARE_DYNAMIC(CMFCColorBar)
 public:
  CMFCColorBar(const std::vector<COLORREF>& colors, COLORREF color, LPCWSTR auto_text, LPCWSTR other_text,
               LPCWSTR doc_text, const std::vector<COLORREF>& doc_colors, int columns, COLORREF automatic);
  ~CMFCColorBar() override = default;

  BOOL Create(CWnd* parent, UINT id = 1);
  CSize CalcSize() const;
  // The colour dialog for "other": true when a colour was chosen. By default CMFCColorDialog (made by
  // CreateColorDialog), or the system dialog when m_bStdColorDlg is set.
  virtual BOOL OpenColorDialog(const COLORREF initial, COLORREF& chosen);
  BOOL m_bStdColorDlg = FALSE;
  COLORREF GetColor() const { return m_color; }
  // The cell under a client point: its index, kAuto, kOther, or -1.
  enum { kAuto = -2, kOther = -3 };
  int HitTest(CPoint point) const;
  CRect GetCellRect(int cell) const;
  int GetHighlighted() const { return m_nHighlighted; }
  // Chooses the cell as a click would.
  void ChooseCell(int cell);

 protected:
  virtual CMFCColorDialog* CreateColorDialog(COLORREF initial);
  CMFCColorPopupMenu* GetPopup() const;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  int CellCount() const { return static_cast<int>(m_colors.size() + m_docColors.size()); }
  COLORREF CellColor(int cell) const;

  std::vector<COLORREF> m_colors, m_docColors;
  COLORREF m_color, m_automatic;
  CString m_strAuto, m_strOther, m_strDoc;
  int m_nColumns;
  int m_nHighlighted = -1;
  CSize m_sizeCell = CSize(18, 18);
  DECLARE_MESSAGE_MAP()
};

// The standard page: the colour cells.
class CMFCStandardColorsPropertyPage : public CPropertyPage {
  DECLARE_DYNAMIC(CMFCStandardColorsPropertyPage)
 public:
  explicit CMFCStandardColorsPropertyPage(CMFCColorDialog* dialog) : m_pDialog(dialog) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  CMFCColorDialog* m_pDialog;
  CMFCColorBar* m_pBar = nullptr;   // the cells; choosing one sets the dialog's new colour
  ~CMFCStandardColorsPropertyPage() override;
};

// The custom page: hue, saturation and luminance or red, green and blue, each with an edit and a
// spin button.
class CMFCCustomColorsPropertyPage : public CPropertyPage {
  DECLARE_DYNAMIC(CMFCCustomColorsPropertyPage)
 public:
  explicit CMFCCustomColorsPropertyPage(CMFCColorDialog* dialog = nullptr) : m_pDialog(dialog) {}
  ~CMFCCustomColorsPropertyPage() override;
  BOOL OnInitDialog() override;
  void Setup(COLORREF color);   // the edits from a colour
  CMFCColorDialog* m_pDialog;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  void FromEdits(BOOL from_rgb);
  CMFCSpinButtonCtrl m_spins[6];
  BOOL m_bUpdating = FALSE;
};

class CMFCColorDialog : public CDialogEx {
  DECLARE_DYNAMIC(CMFCColorDialog)
 public:
  explicit CMFCColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr, HPALETTE palette = nullptr);
  ~CMFCColorDialog() override;

  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_NewColor; }
  void SetCurrentColor(COLORREF color) { m_CurrentColor = color; }
  void SetNewColor(COLORREF color);
  BOOL OnInitDialog() override;
  // The page shown (0 standard, 1 custom).
  void SetActivePage(int page);
  int GetActivePage() const { return m_nActivePage; }
  CTabCtrl& GetTabs() { return m_wndTabs; }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  enum { IDC_SELECT = 1001, IDC_NEW = 1002, IDC_CURRENT = 1003, IDC_TABS = 1004 };

 protected:
  // The pages; a derived dialog makes its own kinds.
  virtual CMFCStandardColorsPropertyPage* CreateStandardPage();
  virtual CMFCCustomColorsPropertyPage* CreateCustomPage();
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  void OnLButtonDown(UINT flags, CPoint point);

  COLORREF m_CurrentColor, m_NewColor;
  CTabCtrl m_wndTabs;
  CMFCStandardColorsPropertyPage* m_pStandardPage = nullptr;
  CMFCCustomColorsPropertyPage* m_pCustomPage = nullptr;
  int m_nActivePage = 0;
  BOOL m_bPicking = FALSE;   // the select button took the mouse: a click reads the screen
  HBRUSH m_brNew = nullptr, m_brCurrent = nullptr;
  std::vector<BYTE> m_template;
  DECLARE_MESSAGE_MAP()
};
