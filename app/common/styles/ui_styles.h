// The program's eleven visual styles: each makes one of the framework's looks the default through a
// class of our own (the ...Ex managers), and the dark scheme the program adds to the obsidian black
// colours. The Vm colours are what the program's own panes, lists and dialogs draw in.
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxvisualmanager.h"
#include "platform/afx/ext/afxvisualmanageroffice2003.h"
#include "platform/afx/ext/afxvisualmanageroffice2007.h"
#include "platform/afx/ext/afxvisualmanagerofficexp.h"
#include "platform/afx/ext/afxvisualmanagervs2005.h"
#include "platform/afx/ext/afxvisualmanagervs2008.h"
#include "platform/afx/ext/afxvisualmanagerwindows.h"
#include "platform/afx/ext/afxvisualmanagerwindows7.h"

// The classic look, unchanged.
class CMFCVisualManagerEx : public CMFCVisualManager {
  DECLARE_DYNCREATE(CMFCVisualManagerEx)
};

// Office 2003 and the two Visual Studio looks draw their bars in one flat colour.
class CMFCVisualManagerOffice2003Ex : public CMFCVisualManagerOffice2003 {
  DECLARE_DYNCREATE(CMFCVisualManagerOffice2003Ex)
 public:
  void OnUpdateSystemColors() override;
};

class CMFCVisualManagerVS2005Ex : public CMFCVisualManagerVS2005 {
  DECLARE_DYNCREATE(CMFCVisualManagerVS2005Ex)
 public:
  void OnUpdateSystemColors() override;
};

class CMFCVisualManagerVS2008Ex : public CMFCVisualManagerVS2008 {
  DECLARE_DYNCREATE(CMFCVisualManagerVS2008Ex)
 public:
  void OnUpdateSystemColors() override;
};

// Office XP, Windows and Windows 7 draw highlighted tool-bar images without a shadow.
class CMFCVisualManagerOfficeXPEx : public CMFCVisualManagerOfficeXP {
  DECLARE_DYNCREATE(CMFCVisualManagerOfficeXPEx)
 public:
  void OnUpdateSystemColors() override;
};

class CMFCVisualManagerWindowsEx : public CMFCVisualManagerWindows {
  DECLARE_DYNCREATE(CMFCVisualManagerWindowsEx)
 public:
  void OnUpdateSystemColors() override;
};

class CMFCVisualManagerWindows7Ex : public CMFCVisualManagerWindows7 {
  DECLARE_DYNCREATE(CMFCVisualManagerWindows7Ex)
 public:
  void OnUpdateSystemColors() override;
};

// The four Office 2007 schemes with flat bars in the scheme's client colour, and in obsidian black the
// dark scheme: near-black frames, dark grey areas and light text on tabs, menus and captions.
class CMFCVisualManagerOffice2007Ex : public CMFCVisualManagerOffice2007 {
  DECLARE_DYNCREATE(CMFCVisualManagerOffice2007Ex)
 public:
  // The scheme's colours read again, then the program's changes on top (also after a system colour
  // change, so the dark scheme survives it).
  void OnUpdateSystemColors() override;
  // The program's changes to the scheme's colours; run once more by the style change.
  void ApplyStyleColors();

  // The program's windows in the scheme's client-area and menu-bar text colours; in the dark scheme
  // light captions and arrows and black property-grid groups.
  COLORREF GetWindowBackgroundColor() override { return m_clrMainClientArea; }
  COLORREF GetWindowTextColor() override { return GetMenuBarTextColor(); }
  COLORREF GetToolbarBrushColor() override { return GetWindowBackgroundColor(); }
  COLORREF GetComboArrowColor() override;
  COLORREF GetCustomHeaderTextColor() override { return GetWindowTextColor(); }
  COLORREF GetCustomTaskTextColor() override { return GetWindowTextColor(); }
  COLORREF GetCustomTasksGroupTextColor() override;
  COLORREF GetCustomPropertyGridAccentColor() override;

  void OnDrawTab(CDC* dc, CRect rectTab, int tab, BOOL active, const CMFCBaseTabCtrl* tabs) override;
  void GetTabFrameColors(const CMFCBaseTabCtrl* tabs, COLORREF& clrDark, COLORREF& clrBlack, COLORREF& clrHighlight,
                         COLORREF& clrFace, COLORREF& clrDarkShadow, COLORREF& clrLight, CBrush*& pbrFace,
                         CBrush*& pbrBlack) override;
  COLORREF GetTabTextColor(const CMFCBaseTabCtrl* tabs, int tab, BOOL active) override;
  void OnFillAutoHideButtonBackground(CDC* dc, CRect rect, CMFCAutoHideButton* button) override;
  COLORREF GetAutoHideButtonTextColor(CMFCAutoHideButton* button) override;

 private:
  static bool IsDarkScheme();   // the obsidian black scheme
  CBrush& VmBrush(CBrush& brush);
  CBrush m_brVmFace, m_brVmBlack;   // made on first use, freed with the manager
};

// The near-black of the dark scheme's frames and active captions.
constexpr COLORREF kVmDarkColor = RGB(16, 16, 16);

// Background and text of the program's own windows in the current look (its GetWindowBackgroundColor
// and GetWindowTextColor): the Office 2007 scheme's client-area and menu-bar text colours, else the
// system's window colours as the framework last read them.
COLORREF VmBackgroundColor();
COLORREF VmTextColor();
// For windows that keep their default look outside the dark scheme: VmTextColor in the dark scheme,
// else -1 (use the default); and 0 in the dark scheme, else -1.
COLORREF VmDarkTextColor();
int VmDarkSchemeFlag();

// The style index clamped to 0..10.
int ClampUiStyle(int index);
// Makes the look of the (clamped) style index the framework's default and returns the index used.
int InstallUiStyle(int index);
