// Dialogs from resource templates, modal and modeless, and dialog data exchange and validation.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/afx/afxwin.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)
IMPLEMENT_DYNAMIC(CUserException, CException)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(LPCWSTR name, CWnd* parent) : m_pParentWnd(parent) {
  if (IS_INTRESOURCE(name)) {
    m_lpszTemplateName = name;
    m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  } else {
    // Keep our own copy of a named template's name.
    int n = lstrlenW(name);
    auto* copy = new WCHAR[n + 1];
    lstrcpynW(copy, name, n + 1);
    m_lpszTemplateName = copy;
  }
}

CDialog::~CDialog() {
  if (m_lpszTemplateName && !IS_INTRESOURCE(m_lpszTemplateName)) delete[] m_lpszTemplateName;
  if (m_hWnd && !m_bModal && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

INT_PTR CALLBACK CDialog::DlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  auto* dlg = static_cast<CDialog*>(FromHandlePermanent(hwnd));
  if (!dlg) return TRUE;
  RECT before = {};
  ::GetWindowRect(hwnd, &before);
  BOOL result = TRUE;
  try {
    result = dlg->OnInitDialog();
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
  } catch (...) {
  }
  // A dialog of its own (not a child of another window) that its initialisation left where the
  // template put it opens centred over its owner, not at the owner's or the screen's corner.
  RECT after = {};
  if (::IsWindow(hwnd) && ::GetWindowRect(hwnd, &after) && !(::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) &&
      after.left == before.left && after.top == before.top)
    dlg->CenterWindow();
  return result;
}

LPCDLGTEMPLATEW CDialog::LoadTemplate() const {
  if (m_lpDialogTemplate) return m_lpDialogTemplate;
  HINSTANCE inst = AfxGetResourceHandle();
  HRSRC res = ::FindResourceW(inst, m_lpszTemplateName, reinterpret_cast<LPCWSTR>(RT_DIALOG));
  if (!res) return nullptr;
  HGLOBAL block = ::LoadResource(inst, res);
  return block ? static_cast<LPCDLGTEMPLATEW>(::LockResource(block)) : nullptr;
}

BOOL CDialog::Create(LPCWSTR name, CWnd* parent) {
  HINSTANCE inst = AfxGetResourceHandle();
  HRSRC res = ::FindResourceW(inst, name, reinterpret_cast<LPCWSTR>(RT_DIALOG));
  HGLOBAL block = res ? ::LoadResource(inst, res) : nullptr;
  auto* tmpl = block ? static_cast<LPCDLGTEMPLATEW>(::LockResource(block)) : nullptr;
  return tmpl && CreateIndirect(tmpl, parent);
}

namespace {

// ---- owned windows stay over their owner
//
// Under Wine's X11 driver with unmanaged windows (no window manager), every change of the keyboard
// focus raises the X window of the focus's top-level window above all others, the windows it owns
// included, and the exposure the X server then reports for it moves it above them in the window
// order too: a click into the main window hid the modeless dialogs it owns. Once a modeless dialog
// exists, each focus change watches the visible windows owned by the focus's top-level window for a
// short while (the exposure arrives some milliseconds after the raise) and puts any that fell below
// their owner back above it, which restacks the X windows as well.
constexpr UINT kWatchTicks = 15, kWatchPeriodMs = 20;

struct OwnedWatch {
  HHOOK hook = nullptr;
  HWND owner = nullptr;
  UINT_PTR timer = 0;
  UINT ticks_left = 0;
};
thread_local OwnedWatch t_watch;

struct OwnedSearch {
  HWND owner;
  bool owner_seen = false;
  std::vector<HWND> below;   // owned windows after the owner in the window order, the topmost first
  bool any = false;          // some visible owned window, wherever it stands
};

// Each top-level window in turn, in the window order (EnumWindows walks a snapshot of it).
BOOL CALLBACK CollectOwned(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<OwnedSearch*>(param);
  if (wnd == search->owner) {
    search->owner_seen = true;
  } else if (::GetWindow(wnd, GW_OWNER) == search->owner && ::IsWindowVisible(wnd) && !::IsIconic(wnd) &&
             !(::GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
    search->any = true;
    if (search->owner_seen) search->below.push_back(wnd);
  }
  return TRUE;
}

OwnedSearch OwnedWindowsOf(HWND owner) {
  OwnedSearch search{owner, false, {}, false};
  ::EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&search));
  return search;
}

void CALLBACK KeepOwnedWindowsAbove(HWND, UINT, UINT_PTR, DWORD) {
  OwnedWatch& watch = t_watch;
  if (watch.ticks_left == 0 || !::IsWindow(watch.owner)) {
    ::KillTimer(nullptr, watch.timer);
    watch.timer = 0;
    return;
  }
  --watch.ticks_left;
  const std::vector<HWND> below = OwnedWindowsOf(watch.owner).below;
  // From the lowest up, so that the owned windows keep their order among themselves.
  for (auto it = below.rbegin(); it != below.rend(); ++it)
    ::SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT CALLBACK WatchFocusChanges(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_SETFOCUS && wp != 0) {
    HWND top = ::GetAncestor(reinterpret_cast<HWND>(wp), GA_ROOT);
    if (top != nullptr && OwnedWindowsOf(top).any) {
      OwnedWatch& watch = t_watch;
      watch.owner = top;
      watch.ticks_left = kWatchTicks;
      if (watch.timer == 0) watch.timer = ::SetTimer(nullptr, 0, kWatchPeriodMs, KeepOwnedWindowsAbove);
    }
  }
  return ::CallNextHookEx(t_watch.hook, code, wp, lp);
}

}   // namespace

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEW tmpl, CWnd* parent) {
  if (!parent) parent = m_pParentWnd;
  m_bModal = false;
  AfxHookWindowCreate(this);
  HWND h = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), tmpl, AfxSafeHwnd(parent), DlgProc, 0);
  AfxUnhookWindowCreate();
  if (h != nullptr && t_watch.hook == nullptr)
    t_watch.hook = ::SetWindowsHookExW(WH_CBT, WatchFocusChanges, nullptr, ::GetCurrentThreadId());
  return h != nullptr;
}

HWND CDialog::PreModal() {
  HWND owner = AfxSafeHwnd(m_pParentWnd);
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    owner = main ? main->m_hWnd : nullptr;
  }
  // A child window cannot own a dialog: take its top-level window.
  while (owner && (::GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  return owner;
}

void CDialog::PostModal(HWND owner) {
  if (owner) ::EnableWindow(owner, TRUE);
  if (m_hWnd) {
    // Hide first and give activation back before the dialog disappears, so the owner comes to the front.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    ::DestroyWindow(m_hWnd);
  }
}

INT_PTR CDialog::DoModal() {
  LPCDLGTEMPLATEW tmpl = LoadTemplate();
  if (!tmpl) return -1;
  HWND owner = PreModal();
  bool owner_enabled = owner && ::IsWindowEnabled(owner);
  if (owner_enabled) ::EnableWindow(owner, FALSE);
  m_bModal = true;
  m_nModalResult = -1;
  m_bContinueModal = TRUE;   // EndDialog during OnInitDialog ends the loop before it starts
  AfxHookWindowCreate(this);
  HWND h = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), tmpl, owner, DlgProc, 0);
  AfxUnhookWindowCreate();
  if (h && m_bContinueModal) {
    // The template's WS_VISIBLE may be absent: a modal dialog shows itself.
    ::ShowWindow(h, SW_SHOWNORMAL);
    RunModalLoop();
  }
  PostModal(owner_enabled ? owner : nullptr);
  m_bModal = false;
  return h ? m_nModalResult : -1;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_bModal) {
    EndModalLoop(result);
  } else if (m_hWnd) {
    ::EndDialog(m_hWnd, result);   // a modeless dialog is hidden; its owner destroys it
  }
}

BOOL CDialog::OnInitDialog() {
  // The first exchange fills the controls; a failed one leaves them as the template has them.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hWnd) return ::IsDialogMessageW(m_hWnd, msg);
  if ((msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) || msg->message == WM_CHAR) return FALSE;
  return FALSE;
}

// ---- CDialogEx ----

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDialogEx::~CDialogEx() {
  if (m_brBack) ::DeleteObject(m_brBack);
}

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL repaint) {
  if (m_brBack) ::DeleteObject(m_brBack);
  m_brBack = color == CLR_INVALID ? nullptr : ::CreateSolidBrush(color);
  m_clrBack = color;
  if (repaint && m_hWnd) Invalidate();
}

HBRUSH CDialogEx::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
  if (m_brBack && (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC || type == CTLCOLOR_BTN)) {
    dc->SetBkColor(m_clrBack);
    return m_brBack;
  }
  return CDialog::OnCtlColor(dc, wnd, type);
}

BOOL CDialogEx::OnEraseBkgnd(CDC* dc) {
  if (!m_brBack) return CDialog::OnEraseBkgnd(dc);
  CRect r;
  GetClientRect(&r);
  ::FillRect(dc->m_hDC, &r, m_brBack);
  return TRUE;
}

// ---- data exchange ----

HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_idLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  throw new CUserException;
}

namespace {

CString ControlText(HWND h) {
  CString s;
  int n = ::GetWindowTextLengthW(h);
  int got = ::GetWindowTextW(h, s.GetBuffer(n + 1), n + 1);
  s.ReleaseBuffer(got > 0 ? got : 0);
  return s;
}

// Narrow ASCII copy of a number's text (digits, signs, points, exponents are all ASCII); anything
// else turns into a character that makes parsing fail.
bool ToAscii(const CString& s, char* out, int size) {
  CString t = s;
  t.Trim();
  if (t.IsEmpty() || t.GetLength() >= size) return false;
  for (int i = 0; i < t.GetLength(); ++i) out[i] = t[i] < 128 ? static_cast<char>(t[i]) : '?';
  out[t.GetLength()] = 0;
  return true;
}

bool ParseSigned(const CString& s, long long min, long long max, long long& value) {
  char buf[64];
  if (!ToAscii(s, buf, sizeof buf)) return false;
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(buf, &end, 10);
  if (errno || *end || end == buf || v < min || v > max) return false;
  value = v;
  return true;
}

bool ParseUnsigned(const CString& s, unsigned long long max, unsigned long long& value) {
  char buf[64];
  if (!ToAscii(s, buf, sizeof buf) || buf[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(buf, &end, 10);
  if (errno || *end || end == buf || v > max) return false;
  value = v;
  return true;
}

bool ParseDouble(const CString& s, double& value) {
  char buf[128];
  if (!ToAscii(s, buf, sizeof buf)) return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod(buf, &end);
  if (errno == ERANGE || *end || end == buf) return false;
  value = v;
  return true;
}

[[noreturn]] void FailWith(CDataExchange* dx, LPCWSTR message) {
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  dx->Fail();
}

template <typename T>
void TextSigned(CDataExchange* dx, int id, T& value, long long min, long long max) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    long long v;
    if (!ParseSigned(ControlText(h), min, max, v)) FailWith(dx, L"Please enter an integer.");
    value = static_cast<T>(v);
  } else {
    CString s;
    s.Format(L"%lld", static_cast<long long>(value));
    ::SetWindowTextW(h, s);
  }
}

template <typename T>
void TextUnsigned(CDataExchange* dx, int id, T& value, unsigned long long max) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    unsigned long long v;
    if (!ParseUnsigned(ControlText(h), max, v)) FailWith(dx, L"Please enter a positive integer.");
    value = static_cast<T>(v);
  } else {
    CString s;
    s.Format(L"%llu", static_cast<unsigned long long>(value));
    ::SetWindowTextW(h, s);
  }
}

void TextDouble(CDataExchange* dx, int id, double& value, int digits) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    double v;
    if (!ParseDouble(ControlText(h), v)) FailWith(dx, L"Please enter a number.");
    value = v;
  } else {
    CString s;
    s.Format(L"%.*g", digits, value);
    ::SetWindowTextW(h, s);
  }
}

}   // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ControlText(h);
  else
    ::SetWindowTextW(h, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  TextSigned(dx, id, value, INT_MIN, INT_MAX);
}
void DDX_Text(CDataExchange* dx, int id, short& value) {
  TextSigned(dx, id, value, SHRT_MIN, SHRT_MAX);
}
void DDX_Text(CDataExchange* dx, int id, LONGLONG& value) {
  TextSigned(dx, id, value, LLONG_MIN, LLONG_MAX);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  TextUnsigned(dx, id, value, UINT_MAX);
}
void DDX_Text(CDataExchange* dx, int id, BYTE& value) {
  TextUnsigned(dx, id, value, 255);
}
void DDX_Text(CDataExchange* dx, int id, double& value) {
  TextDouble(dx, id, value, DBL_DIG);
}

void DDX_Text(CDataExchange* dx, int id, float& value) {
  double v = value;
  TextDouble(dx, id, v, FLT_DIG);
  if (dx->m_bSaveAndValidate) {
    if (v > FLT_MAX || v < -FLT_MAX) FailWith(dx, L"Please enter a number.");
    value = static_cast<float>(v);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessageW(h, BM_SETCHECK, value, 0);
}

// The radio group starts at id and runs over the following auto radio buttons up to the next group.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    if (value < 0) value = -1;
  } else {
    value = -1;
  }
  int index = 0;
  do {
    if (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
      if (dx->m_bSaveAndValidate) {
        if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
      } else {
        ::SendMessageW(h, BM_SETCHECK, index == value, 0);
      }
      ++index;
    }
    h = ::GetWindow(h, GW_HWNDNEXT);
  } while (h && !(::GetWindowLongW(h, GWL_STYLE) & WS_GROUP));
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageW(h, CB_SETCURSEL, index, 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = ControlText(h);
  } else if (::SendMessageW(h, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(value))) == CB_ERR) {
    ::SetWindowTextW(h, value);   // not in the list: shown in the edit part
  }
}

void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = ControlText(h);
    return;
  }
  LRESULT i = ::SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(value)));
  if (i == CB_ERR)
    ::SetWindowTextW(h, value);
  else
    ::SendMessageW(h, CB_SETCURSEL, i, 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageW(h, LB_SETCURSEL, index, 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    LRESULT i = ::SendMessageW(h, LB_GETCURSEL, 0, 0);
    value.Empty();
    if (i != LB_ERR) {
      int n = static_cast<int>(::SendMessageW(h, LB_GETTEXTLEN, i, 0));
      LRESULT got = ::SendMessageW(h, LB_GETTEXT, i, reinterpret_cast<LPARAM>(value.GetBuffer(n + 1)));
      value.ReleaseBuffer(got > 0 ? static_cast<int>(got) : 0);
    }
  } else {
    ::SendMessageW(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(value)));
  }
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(h, TBM_GETPOS, 0, 0));
  else
    ::SendMessageW(h, TBM_SETPOS, TRUE, value);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h || !control.SubclassWindow(h)) {
    AfxMessageBox(L"A dialog control is missing from its template.", MB_ICONSTOP);
    dx->Fail();
  }
}

namespace {

template <typename T>
void Range(CDataExchange* dx, T value, T min, T max, LPCWSTR fmt) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString message;
  message.Format(fmt, min, max);
  FailWith(dx, message);
}

}   // namespace

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  Range(dx, value, min, max, L"Please enter an integer between %d and %d.");
}
void DDV_MinMaxLong(CDataExchange* dx, long value, long min, long max) {
  Range(dx, static_cast<int>(value), static_cast<int>(min), static_cast<int>(max),
        L"Please enter an integer between %d and %d.");
}
void DDV_MinMaxShort(CDataExchange* dx, short value, short min, short max) {
  Range(dx, static_cast<int>(value), static_cast<int>(min), static_cast<int>(max),
        L"Please enter an integer between %d and %d.");
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max) {
  Range(dx, value, min, max, L"Please enter an integer between %u and %u.");
}
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD min, DWORD max) {
  Range(dx, static_cast<UINT>(value), static_cast<UINT>(min), static_cast<UINT>(max),
        L"Please enter an integer between %u and %u.");
}
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE min, BYTE max) {
  Range(dx, static_cast<UINT>(value), static_cast<UINT>(min), static_cast<UINT>(max),
        L"Please enter an integer between %u and %u.");
}
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double min, double max) {
  Range(dx, value, min, max, L"Please enter a number between %g and %g.");
}
void DDV_MinMaxFloat(CDataExchange* dx, const float& value, float min, float max) {
  Range(dx, static_cast<double>(value), static_cast<double>(min), static_cast<double>(max),
        L"Please enter a number between %g and %g.");
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int max_chars) {
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_idLastControl && dx->m_bEditLastControl) ::SendMessageW(dx->m_idLastControl, EM_LIMITTEXT, max_chars, 0);
    return;
  }
  if (value.GetLength() > max_chars) {
    CString message;
    message.Format(L"Please enter no more than %d characters.", max_chars);
    FailWith(dx, message);
  }
}
