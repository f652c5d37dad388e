/*
 * Builds small modal dialogs in memory as a run of WORDs and shows them with
 * DialogBoxIndirectParamW. AskNumbers and AskText lay out a header and its items, then pass the
 * address of a request on their own stack as the dialog's parameter. The dialog procedure keeps
 * that address in DWLP_USER from WM_INITDIALOG on, fills the edits from the caller's variables and
 * writes back just on an accepted OK, so Cancel leaves them as they were. The item count in the
 * header must match the AddItem calls that follow it.
 */
#include "platform/vidlink/position_dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vidlink {
namespace {

// Kept apart from IDOK and IDCANCEL, since the edits' notifications arrive through the same
// WM_COMMAND.
constexpr WORD kFirstEdit = 101, kSecondEdit = 102;

// Borrowed pointers, valid while the modal call runs; a null second means the dialog has one
// number.
struct Request {
  const WCHAR* first_label;
  const WCHAR* second_label;
  int* first;
  int* second;
};

// Appends a dialog item to an in-memory template (DLGITEMTEMPLATE, class atom, text).
void AddItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
             const WCHAR* text) {
  while (t.size() % 2 != 0) t.push_back(0);   // items start on a DWORD boundary
  // The 18-byte structure goes in as 9 WORDs. With the text "OK" an item takes 9 + 2 + 3 + 1 = 15
  // WORDs, so the next one needs a padding WORD.
  DLGITEMTEMPLATE item{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
  const WORD* p = reinterpret_cast<const WORD*>(&item);
  t.insert(t.end(), p, p + sizeof item / 2);
  // 0xFFFF says that a predefined class atom follows instead of a class name: 0x0080 button,
  // 0x0081 edit, 0x0082 static text.
  t.push_back(0xFFFF);
  t.push_back(atom);
  for (const WCHAR* c = text; c && *c; ++c) t.push_back(static_cast<WORD>(*c));
  t.push_back(0);
  t.push_back(0);   // no creation data
}

// The dialog comes over the middle of its owner's top-level window (the program's main window), kept
// on that window's screen; the template's centring would put it in the middle of the screen.
void CentreOverOwner(HWND dlg) {
  HWND owner = GetWindow(dlg, GW_OWNER);
  if (owner != nullptr) owner = GetAncestor(owner, GA_ROOT);
  RECT area{}, me{};
  // Without a visible, unminimised owner there is no useful rectangle to centre on, so the
  // template's DS_CENTER placement stands.
  if (owner == nullptr || !IsWindowVisible(owner) || IsIconic(owner) || !GetWindowRect(owner, &area) ||
      !GetWindowRect(dlg, &me))
    return;
  const int w = me.right - me.left, h = me.bottom - me.top;
  // An owner from 100 to 900 and a dialog 300 wide give x = (100 + 900 - 300) / 2 = 350, with 250
  // free on each side.
  int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  if (GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &mi)) {
    // The left and top limits are applied last, so a dialog larger than the work area still shows
    // its caption's start.
    x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
    y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
  }
  SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null for messages that come before WM_INITDIALOG; it is used just for OK, once the dialog is
  // up.
  auto* r = reinterpret_cast<Request*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      r = reinterpret_cast<Request*>(lp);
      // The cast keeps the bits and TRUE asks for signed text, so -20 appears as "-20".
      SetDlgItemInt(dlg, kFirstEdit, static_cast<UINT>(*r->first), TRUE);
      if (r->second) SetDlgItemInt(dlg, kSecondEdit, static_cast<UINT>(*r->second), TRUE);
      CentreOverOwner(dlg);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // ok2 starts TRUE so that a dialog without a second field passes the check below.
        BOOL ok1 = FALSE, ok2 = TRUE;
        const int a = static_cast<int>(GetDlgItemInt(dlg, kFirstEdit, &ok1, TRUE));
        const int b = r->second ? static_cast<int>(GetDlgItemInt(dlg, kSecondEdit, &ok2, TRUE)) : 0;
        // Both fields are checked before either is stored, so the caller never gets one new number
        // beside an old one. Focus goes to the first field that failed.
        if (!ok1 || !ok2) {
          MessageBeep(MB_ICONWARNING);
          SetFocus(GetDlgItem(dlg, ok1 ? kSecondEdit : kFirstEdit));
          return TRUE;
        }
        *r->first = a;
        if (r->second) *r->second = b;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

struct TextRequest {
  std::u16string* text;
  const std::function<bool(const std::u16string&, std::u16string*)>* accept;
  const WCHAR* caption;
};

INT_PTR CALLBACK TextProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* r = reinterpret_cast<TextRequest*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      r = reinterpret_cast<TextRequest*>(lp);
      // 2047 characters and the terminator fill the 2048-element buffer read on OK.
      SendDlgItemMessageW(dlg, kFirstEdit, EM_LIMITTEXT, 2047, 0);
      SetDlgItemTextW(dlg, kFirstEdit, reinterpret_cast<const WCHAR*>(r->text->c_str()));
      CentreOverOwner(dlg);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        WCHAR buffer[2048] = {};
        GetDlgItemTextW(dlg, kFirstEdit, buffer, 2048);
        std::u16string value(reinterpret_cast<const char16_t*>(buffer));
        const size_t first = value.find_first_not_of(u" \t");
        // "  ab " gives first 2 and last 3, hence substr(2, 2) = "ab". Text of blanks alone must
        // be caught first, because substr throws when started at npos.
        value = first == std::u16string::npos ? u"" : value.substr(first, value.find_last_not_of(u" \t") - first + 1);
        std::u16string reason;
        // Empty text is refused before accept is asked, and an empty accept function lets any
        // other text through. A refusal without a reason just beeps.
        if (value.empty() || (*r->accept && !(*r->accept)(value, &reason))) {
          if (!reason.empty())
            MessageBoxW(dlg, reinterpret_cast<const WCHAR*>(reason.c_str()), r->caption, MB_OK | MB_ICONWARNING);
          else
            MessageBeep(MB_ICONWARNING);
          SetFocus(GetDlgItem(dlg, kFirstEdit));
          return TRUE;
        }
        *r->text = value;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// DS_SETFONT obliges the header to end with a point size and a font name; the dialog manager would
// otherwise misread the items after it.
void AddHead(std::vector<WORD>& t, const WCHAR* caption, WORD items, short cx, short cy) {
  DLGTEMPLATE head{DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, items, 0, 0, cx, cy};
  const WORD* p = reinterpret_cast<const WORD*>(&head);
  t.insert(t.end(), p, p + sizeof head / 2);
  t.push_back(0);   // no menu
  t.push_back(0);   // the standard class
  for (const WCHAR* c = caption; c && *c; ++c) t.push_back(static_cast<WORD>(*c));
  t.push_back(0);
  t.push_back(8);   // point size
  for (const WCHAR* c = L"MS Shell Dlg"; *c; ++c) t.push_back(static_cast<WORD>(*c));
  t.push_back(0);
}

}   // namespace

bool AskText(HWND owner, const WCHAR* caption, const WCHAR* label, std::u16string* text,
             const std::function<bool(const std::u16string&, std::u16string* reason)>& accept) {
  if (text == nullptr) return false;
  std::vector<WORD> t;
  AddHead(t, caption, 4, 220, 58);
  AddItem(t, SS_LEFT, 8, 8, 204, 10, 0xFFFF, 0x0082, label);
  AddItem(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 20, 204, 13, kFirstEdit, 0x0081, L"");
  AddItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 106, 38, 50, 14, IDOK, 0x0080, L"OK");
  AddItem(t, BS_PUSHBUTTON | WS_TABSTOP, 162, 38, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  TextRequest r{text, &accept, caption};
  // The call returns once the dialog has closed, which keeps r, t and accept alive for TextProc.
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(t.data()),
                                                 owner, TextProc, reinterpret_cast<LPARAM>(&r));
  // A dialog that could not be created returns 0 or -1, and so counts as cancelled.
  return result == IDOK;
}

bool AskNumbers(HWND owner, const WCHAR* caption, const WCHAR* first_label, int* first, const WCHAR* second_label,
                int* second) {
  if (first == nullptr) return false;
  // A label without a variable, or the reverse, falls back to the one-number form.
  const bool two = second_label != nullptr && second != nullptr;
  std::vector<WORD> t;
  // The second row adds two items and 18 units of height (52 to 70), the same 18 by which the
  // buttons move down (28 to 46).
  DLGTEMPLATE head{DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                   0,
                   static_cast<WORD>(two ? 6 : 4),
                   0,
                   0,
                   160,
                   static_cast<short>(two ? 70 : 52)};
  const WORD* p = reinterpret_cast<const WORD*>(&head);
  t.insert(t.end(), p, p + sizeof head / 2);
  t.push_back(0);   // no menu
  t.push_back(0);   // the standard class
  for (const WCHAR* c = caption; c && *c; ++c) t.push_back(static_cast<WORD>(*c));
  t.push_back(0);
  t.push_back(8);   // point size
  for (const WCHAR* c = L"MS Shell Dlg"; *c; ++c) t.push_back(static_cast<WORD>(*c));
  t.push_back(0);
  AddItem(t, SS_LEFT, 8, 10, 60, 10, 0xFFFF, 0x0082, first_label);
  AddItem(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 72, 8, 80, 13, kFirstEdit, 0x0081, L"");
  short y = 28;
  if (two) {
    AddItem(t, SS_LEFT, 8, 28, 60, 10, 0xFFFF, 0x0082, second_label);
    AddItem(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 72, 26, 80, 13, kSecondEdit, 0x0081, L"");
    y = 46;
  }
  AddItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 46, y, 50, 14, IDOK, 0x0080, L"OK");
  AddItem(t, BS_PUSHBUTTON | WS_TABSTOP, 102, y, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  // Passes null for second in the one-number form even if the caller gave a pointer, as Proc
  // decides by it whether the second edit exists.
  Request r{first_label, two ? second_label : nullptr, first, two ? second : nullptr};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(t.data()),
                                                 owner, Proc, reinterpret_cast<LPARAM>(&r));
  return result == IDOK;
}

}   // namespace vidlink
