// Dialogs and data exchange.
#pragma once

#include "platform/afx/afxframe.h"

// ---- dialogs and data exchange ----

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  // Leaves both template members null, so the template comes later: from InitModalIndirect before
  // DoModal, or as an argument of Create or CreateIndirect.
  CDialog() = default;
  // MAKEINTRESOURCEW packs the id into the pointer value itself (id 100 becomes a pointer of value
  // 100), so m_lpszTemplateName must not be read as text unless IS_INTRESOURCE says it is a real
  // string.
  explicit CDialog(UINT id, CWnd* parent = nullptr)
      : m_lpszTemplateName(MAKEINTRESOURCEW(id)), m_nIDHelp(id), m_pParentWnd(parent) {}
  explicit CDialog(LPCWSTR name, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  virtual BOOL Create(UINT id, CWnd* parent = nullptr) { return Create(MAKEINTRESOURCEW(id), parent); }
  virtual BOOL Create(LPCWSTR name, CWnd* parent = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEW tmpl, CWnd* parent = nullptr);
  // Only stores the pointer, so the caller keeps the template's memory valid until the dialog is
  // made. It also replaces the parent given to the constructor, with null when none is passed, and
  // reports success without looking at the template.
  BOOL InitModalIndirect(LPCDLGTEMPLATEW tmpl, CWnd* parent = nullptr) {
    m_lpDialogTemplate = tmpl, m_pParentWnd = parent;
    return TRUE;
  }
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnSetFont(CFont*) {}
  void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  // The last argument 1 makes WM_NEXTDLGCTL take wParam as the control's handle; with 0, as in the
  // two methods above, wParam is a direction. Unlike a bare SetFocus, the message also moves the
  // default button's border.
  void GotoDlgCtrl(CWnd* ctl) { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(AfxSafeHwnd(ctl)), 1); }
  void SetDefID(UINT id) { ::SendMessageW(m_hWnd, DM_SETDEFID, id, 0); }
  // The low word is the id and the high word is DC_HASDEFID, so mask with LOWORD before comparing;
  // 0 means there is no default button.
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT r) const { ::MapDialogRect(m_hWnd, r); }
  BOOL PreTranslateMessage(MSG* msg) override;
  // Unlike CFrameWnd and CView, a dialog does not delete itself with its window, so it may live on
  // the stack and its members can be read after DoModal. A modeless dialog made with new needs
  // another owner or an override.
  void PostNcDestroy() override {}

  LPCWSTR m_lpszTemplateName = nullptr;
  LPCDLGTEMPLATEW m_lpDialogTemplate = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // The dialog procedure of every dialog here: WM_INITDIALOG goes to OnInitDialog; the rest are
  // handled by the attached CWnd's message map before the dialog manager sees them.
  static INT_PTR CALLBACK DlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LPCDLGTEMPLATEW LoadTemplate() const;
  HWND PreModal();
  void PostModal(HWND owner);
  void OnOKCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  bool m_bModal = false;
  DECLARE_MESSAGE_MAP()
};

class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)
 public:
  using CDialog::CDialog;
  void SetBackgroundColor(COLORREF color, BOOL repaint = TRUE);
  ~CDialogEx() override;

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  BOOL OnEraseBkgnd(CDC* dc);
  HBRUSH m_brBack = nullptr;
  COLORREF m_clrBack = CLR_INVALID;
  DECLARE_MESSAGE_MAP()
};

// One exchange between a dialog's members and its controls. Fail() shows nothing itself: the DDV
// routine has told the user; Fail() ends the exchange and UpdateData returns false.
class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  // Holds a window handle in spite of its name.
  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Leaves by exception, so nothing after the call runs and values already exchanged stay changed.
  [[noreturn]] void Fail();
};

// Thrown by CDataExchange::Fail and caught in UpdateData.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

// A non-const reference binds only to its exact type, so a long or DWORD member matches none of
// these overloads.
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, LONGLONG& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Gets a copy of the value, so it can refuse it but not correct it. Call it right after the DDX
// call for the same control, which is the one a failure refers to.
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
void DDV_MinMaxLong(CDataExchange* dx, long value, long min, long max);
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD min, DWORD max);
void DDV_MinMaxShort(CDataExchange* dx, short value, short min, short max);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE min, BYTE max);
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double min, double max);
void DDV_MinMaxFloat(CDataExchange* dx, const float& value, float min, float max);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int max_chars);
