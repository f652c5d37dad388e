// The four-scheme look: Luna blue, obsidian black, aqua and silver. SetStyle chooses the scheme (before
// or after the manager is made default; a current manager of this look takes it at once).
#pragma once

#include "platform/afx/ext/afxvisualmanageroffice2003.h"

class CMFCVisualManagerOffice2007 : public CMFCVisualManagerOffice2003 {
  DECLARE_DYNCREATE(CMFCVisualManagerOffice2007)
 public:
  enum Style { Office2007_LunaBlue, Office2007_ObsidianBlack, Office2007_Aqua, Office2007_Silver };
  // An unknown style keeps the current one and answers false; path (a folder of style resources) is
  // not used: the schemes are built in.
  static BOOL SetStyle(Style style, LPCWSTR path = nullptr);
  static Style GetStyle() { return m_Style; }

  void OnUpdateSystemColors() override;
  // Whether the scheme's own colours are drawn: not on palette displays nor in high contrast, where
  // the system's button colours stand in.
  virtual BOOL CanDrawImage() const;
  COLORREF GetMainClientAreaColor() const { return m_clrMainClientArea; }
  COLORREF OnDrawPaneCaption(CDC* dc, CDockablePane* bar, BOOL active, CRect rectCaption, CRect rectButtons) override;
  BOOL OnEraseMDIClientArea(CDC* dc, CRect rectClient) override;
  // The rulers in the scheme's bar colour (the button face where the scheme is not drawn), their labels
  // and the application's push buttons in its window colours.
  COLORREF GetRulerBackgroundColor() override;
  COLORREF GetRulerTextColor() override { return GetWindowTextColor(); }
  COLORREF GetCustomButtonFaceColor() override { return GetWindowBackgroundColor(); }
  COLORREF GetCustomButtonTextColor() override { return GetWindowTextColor(); }

 protected:
  void DrawTabShape(CDC* dc, CRect rectTab, BOOL active, const CMFCBaseTabCtrl* tabs,
                    const AFX_TAB_INFO& info) override;
  static Style m_Style;
  COLORREF m_clrTabFlatBlack = 0, m_clrTabFlatHighlight = 0;   // the two tab colours the 3-D tabs use
  COLORREF m_clrRibbonCaption = 0;
  BOOL m_bNcTextCenter = TRUE;
  CPen m_penTabBorder, m_penSeparator;
};
