// The preferences sheet: one modal property sheet with the list of page titles on the left. Its pages
// depend on the mode (microscope: quick save, file formats, print, grids, cursor, capture, misc;
// astronomy: recording, batch recording, automatic capture, file formats, grids, overlay text, misc).
// Each page reads its values when made, validates them on Apply or OK and writes them to the
// application's settings; the values the running program uses change at once.
#pragma once

#include <array>
#include <vector>

#include "app/common/colorpicker/color_button.h"
#include "app/shell/prefs/capture_pages.h"
#include "app/shell/prefs/overlay_pages.h"
#include "platform/afx/ext/afxpropertysheet.h"
#include "platform/treeopt/tree_options.h"

// The miscellaneous options tree.
class CMiscPage : public CMFCPropertyPage {
 public:
  CMiscPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnKillActive() override;
  CTreeOptionsCtrl& Tree() { return m_tree; }
  // Whether the splash option is offered (the splash picture file is beside the program).
  static bool SplashOffered();

 protected:
  void BuildTree();
  LRESULT OnTreeChanged(WPARAM, LPARAM);
  void OnDestroy();
  void OnTreeImage(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

  CTreeOptionsCtrl m_tree;
  CImageList m_images;
  int m_blankImage = -1;   // the list's empty cell, for the options
  CString m_title;
  bool m_splashOffered;
  BOOL m_splash, m_screenSaver, m_remindTft, m_clearRecent, m_saveDir;
  CString m_language;
  int m_recent;
  bool m_built = false;
  HTREEITEM m_hSplash = nullptr, m_hScreenSaver = nullptr, m_hRemind = nullptr, m_hTemp = nullptr;
  HTREEITEM m_hMeasure = nullptr, m_hFolders = nullptr, m_hBrowse = nullptr, m_hCamera = nullptr;
  HTREEITEM m_hStyle = nullptr, m_hLanguage = nullptr, m_hOpencl = nullptr, m_hRecent = nullptr;
  HTREEITEM m_hClear = nullptr, m_hRestore = nullptr;
};

// Header, footer, measurement items and table, page usage and the print font.
class CPrnPage : public CMFCPropertyPage {
 public:
  CPrnPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void OnChanged();
  void OnTableClicked();
  void OnFont();
  void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
  DECLARE_MESSAGE_MAP()

  CString m_title, m_header, m_footer;
  int m_item, m_table, m_style;
  LOGFONTW m_font{};
};

// The save formats' enabled flags, on a working copy until Apply.
class CFilefmtPage : public CMFCPropertyPage {
 public:
  CFilefmtPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  const std::vector<bool>& WorkingFlags() const { return m_flags; }

 protected:
  void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
  void OnListClick(NMHDR* header, LRESULT* result);
  void OnListChanged(NMHDR* header, LRESULT* result);
  void OnConfig();
  bool HasOptions(int item) const;
  RECT CheckRect(int item) const;
  DECLARE_MESSAGE_MAP()

  CString m_title;
  std::vector<bool> m_flags;
  std::vector<int> m_rows;   // table index of each list row
};

// Grid style, line style and colour; the reticule colour in astronomy mode.
class CRulerPage : public CMFCPropertyPage {
 public:
  CRulerPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void OnStyle();
  void OnChanged();
  DECLARE_MESSAGE_MAP()

  CColorButton m_gridColor{RGB(255, 0, 0)}, m_reticuleColor{RGB(255, 0, 0)};
  CString m_title;
};

// The cross-hair at the mouse and the measurement module's drawing cursor.
class CCursorPage : public CMFCPropertyPage {
 public:
  CCursorPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void OnChanged();
  DECLARE_MESSAGE_MAP()
  CString m_title;
};

// How many clips a batch recording takes and how far apart.
class CBatchRecordDlg : public CMFCPropertyPage {
 public:
  static constexpr unsigned kMinNumber = 2, kMaxNumber = 10000, kMaxInterval = 36000;
  CBatchRecordDlg();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void OnChanged();
  // Shows the message and puts the focus in the field.
  void Refuse(int field, const char* key, const WCHAR* english);
  DECLARE_MESSAGE_MAP()
  CString m_title;
  unsigned m_number, m_interval;
};

class CPreferencesSheet : public CMFCPropertySheet {
 public:
  static constexpr bool kBuilt = true;
  // parent: the main window; capture_to_file: the automatic-capture flag; page: the page to select.
  CPreferencesSheet(CWnd* parent, BOOL capture_to_file, int page = 0);
  // The grids page's position in the current mode.
  static int GridsPageIndex();

  // Microscope mode
  CQuickSavePage m_quickSave;
  CPrnPage m_print;
  CCursorPage m_cursor;
  CVideoMsicPage m_capture;
  // Astronomy mode
  CRecordPage m_record;
  CBatchRecordDlg m_batch;
  CAutoastroPage m_autoastro;
  CMarkerTxtPage m_overlayText;
  // Both
  CFilefmtPage m_filefmt;
  CRulerPage m_ruler;
  CMiscPage m_misc;
};
