// Property sheets and pages (wizards included) and the common dialogs.
#pragma once

#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <commdlg.h>
#include <prsht.h>

#include <vector>

#include "platform/afx/afxdialog.h"

// Wraps the Windows property sheet and the common dialogs in objects that hold the system's own
// parameter structure as a public member. A caller builds the object, adjusts that structure or
// calls setters, runs DoModal and then reads the answer back through getters over the same
// structure. A sheet keeps a list of pages added before it is shown, and each page answers the
// sheet's notifications through virtual methods that a derived page overrides. The file dialog
// works in a similar way while it is up, with a hook and overridable notification methods.
class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  explicit CPropertyPage(UINT id = 0, UINT caption_id = 0);
  PROPSHEETPAGEW m_psp;

  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();   // default: OnOK, then accepted
  // A page's OnCancel is empty, so a reset does nothing unless a derived page overrides one of the
  // two.
  virtual void OnReset() { OnCancel(); }
  virtual BOOL OnQueryCancel() { return TRUE; }
  virtual LRESULT OnWizardBack() { return 0; }   // 0: previous page, -1: stay, else a page's template id
  virtual LRESULT OnWizardNext() { return 0; }   // 0: next page, -1: stay, else a page's template id
  virtual BOOL OnWizardFinish() { return TRUE; }
  // Empty on purpose, as is OnCancel below: a page is a child inside the sheet, and closing is the
  // sheet's business, so neither may end the page as a dialog of its own.
  void OnOK() override {}
  void OnCancel() override {}
  void SetModified(BOOL changed = TRUE);
  void CancelToClose();
  CPropertySheet* GetParentSheet() const;

  // The sheet talks to its pages through WM_NOTIFY with PSN_ codes; the answer goes back through
  // result, while the return value says whether the notification was handled.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  static INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  CString m_strCaption;
  bool m_bFirstSetActive = true;
  friend class CPropertySheet;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  explicit CPropertySheet(UINT caption_id = 0, CWnd* parent = nullptr, UINT select_page = 0);
  explicit CPropertySheet(LPCWSTR caption, CWnd* parent = nullptr, UINT select_page = 0);
  PROPSHEETHEADERW m_psh;

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  // index must lie from 0 to GetPageCount() - 1, since the vector's operator[] does not check it.
  CPropertyPage* GetPage(int index) const { return m_pages[index]; }
  int GetPageIndex(CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  void SetTitle(LPCWSTR title, UINT style = 0);
  // Only sets a header flag, which Windows reads while making the sheet, so call it before DoModal
  // or Create.
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  void SetWizardButtons(DWORD flags);
  void SetFinishText(LPCWSTR text);
  // button is a PSBTN_ value such as PSBTN_NEXT, not a control id. The message is sent, so the
  // press has been handled when this returns.
  void PressButton(int button) { ::SendMessageW(m_hWnd, PSM_PRESSBUTTON, button, 0); }
  CWnd* GetTabControl() const { return CWnd::FromHandle(PropSheet_GetTabControl(m_hWnd)); }
  void EndDialog(int result);
  BOOL IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0; }

  // Modal: IDOK, IDCANCEL or ID_WIZFINISH.
  virtual INT_PTR DoModal();
  // The default style has every bit set, which no real window uses, so it can stand for no style
  // given while 0 remains a style a caller may ask for.
  virtual BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD ex_style = 0);
  virtual BOOL OnInitDialog() { return TRUE; }
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL ContinueModal() override;

 protected:
  void BuildHeader();
  LRESULT OnInitDialogMsg(WPARAM, LPARAM);
  static int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM lParam);
  // Borrowed pointers: the vector does not delete the pages, so each must outlive the sheet's use
  // of it.
  std::vector<CPropertyPage*> m_pages;
  std::vector<HPROPSHEETPAGE> m_handles;
  CString m_strCaption;
  CWnd* m_pParentWnd = nullptr;
  int m_nResult = IDCANCEL;   // the last closing notification a page saw decides it
  bool m_bModalRun = false;
  friend class CPropertyPage;
  DECLARE_MESSAGE_MAP()
};

// ---- common dialogs ----

class CCommonDialog : public CDialog {
  DECLARE_DYNAMIC(CCommonDialog)
 public:
  // The cast is needed because a plain 0 would fit both the UINT and the LPCWSTR constructor of
  // CDialog and be ambiguous.
  explicit CCommonDialog(CWnd* parent) : CDialog(static_cast<UINT>(0), parent) {}

 protected:
  HWND OwnerWindow() const;
};

class CFileDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // filter: "Text (*.txt)|*.txt|All files|*.*||"
  CFileDialog(BOOL open, LPCWSTR default_ext = nullptr, LPCWSTR file_name = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr, CWnd* parent = nullptr,
              DWORD size = 0, BOOL vista_style = TRUE);
  OPENFILENAMEW m_ofn;
  INT_PTR DoModal() override;

  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;   // while the dialog is up
  // Reads the flag the dialog leaves on return, so it has meaning only after DoModal; the default
  // OFN_HIDEREADONLY takes the check box away.
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;
  void SetControlText(int id, LPCWSTR text);
  void HideControl(int id);
  void SetDefExt(LPCWSTR ext);
  // The dialog's own window (the parent of the hook child this object is attached to).
  CWnd* GetDialogWindow() const { return CWnd::FromHandle(::GetParent(m_hWnd)); }

  virtual void OnInitDone() {}
  virtual void OnFileNameChange() {}
  virtual void OnFolderChange() {}
  virtual void OnTypeChange() {}
  virtual BOOL OnFileNameOK() { return FALSE; }   // true refuses the name and keeps the dialog open

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  static UINT_PTR CALLBACK HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Places the dialog over the middle of its owner (when it has one) once it is made.
  void CenterOverOwner();
  BOOL m_bOpenFileDialog;
  // Storage for text that OPENFILENAMEW refers to by bare pointer; resizing a vector while m_ofn
  // points into it would leave that pointer stale. Windows wants the filter as pairs of strings,
  // each ended by a null character, with one more null after the last pair.
  std::vector<WCHAR> m_filter, m_file, m_title;
  CString m_strDefExt;
};

class CColorDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CColorDialog)
 public:
  explicit CColorDialog(COLORREF init = 0, DWORD flags = 0, CWnd* parent = nullptr);
  CHOOSECOLORW m_cc;
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }
  void SetCurrentColor(COLORREF c) { m_cc.rgbResult = c; }
  static COLORREF* GetSavedCustomColors();
};

class CFontDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CFontDialog)
 public:
  explicit CFontDialog(LPLOGFONTW init = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS, CDC* printer = nullptr,
                       CWnd* parent = nullptr);
  CHOOSEFONTW m_cf;
  LOGFONTW m_lf;
  INT_PTR DoModal() override;
  void GetCurrentFont(LPLOGFONTW lf) const { *lf = m_lf; }
  CString GetFaceName() const { return m_lf.lfFaceName; }
  // In tenths of a point: a 12 point font gives 120.
  int GetSize() const { return m_cf.iPointSize; }
  COLORREF GetColor() const { return m_cf.rgbColors; }
  int GetWeight() const { return m_lf.lfWeight; }
  // FW_SEMIBOLD is 600, so a weight of 700 counts as bold and 500 does not.
  BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
  BOOL IsItalic() const { return m_lf.lfItalic; }
};

class CPrintDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL print_setup_only,
                        DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                      PD_NOSELECTION,
                        CWnd* parent = nullptr);
  ~CPrintDialog() override;
  PRINTDLGW m_pd;
  INT_PTR DoModal() override;
  BOOL GetDefaults();   // the default printer, without a dialog
  HDC GetPrinterDC() const { return m_pd.hDC; }
  HDC CreatePrinterDC();
  CString GetDeviceName() const;
  CString GetDriverName() const;
  CString GetPortName() const;
  LPDEVMODEW GetDevMode() const;
  int GetCopies() const { return m_pd.nCopies; }
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }
  // PD_ALLPAGES is 0 and cannot be tested as a bit, so all pages means that neither a range nor a
  // selection was chosen.
  BOOL PrintAll() const { return (m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)) == 0; }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
};

class CPageSetupDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CPageSetupDialog)
 public:
  explicit CPageSetupDialog(DWORD flags = PSD_MARGINS | PSD_INWININIINTLMEASURE, CWnd* parent = nullptr);
  // On return, Flags tells the unit of the margins and paper size: an inch is 1000 with
  // PSD_INTHOUSANDTHSOFINCHES and 2540 with PSD_INHUNDREDTHSOFMILLIMETERS.
  PAGESETUPDLGW m_psd;
  INT_PTR DoModal() override;
};
