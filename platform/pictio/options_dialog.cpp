// The modal save-options dialog of pictio.dll, built from an in-memory template: one value per format
// (JPEG and WebP quality, PNG compression level, TIFF compression), OK and Cancel.
#include <windows.h>

#include <vector>

#include "platform/pictio/codec.h"
#include "platform/pictio/options.h"

namespace {

constexpr int kValueId = 100;
constexpr int kValueEdit = 0x0081, kValueCombo = 0x0085, kStatic = 0x0082, kButton = 0x0080;

struct Field {
  const WCHAR* label;
  int min, max;   // an edit field; max 0 means the TIFF compression list
};

// The PNG range is the zlib level as shown, 0 to 9, one below the stored value. Every id without
// its own case gets the TIFF list.
Field FieldOf(int format) {
  switch (format) {
    case pictio::kFormatJpeg: return {L"Quality (1-100):", 1, 100};
    case pictio::kFormatPng: return {L"Compression level (0-9):", 0, 9};
    case pictio::kFormatWebp: return {L"Quality (1-100, 101 lossless):", 1, 101};
    default: return {L"Compression:", 0, 0};
  }
}

// Lives on the stack of RunOptionsDialog, which the modal loop keeps alive; options is the
// caller's own record, so Store changes it directly.
struct DialogState {
  pictio::IoptRecord* options;
  int format;
  Field field;
};

// Builds the dialog template as a run of 16-bit words, the unit its layout is made of.
class TemplateWriter {
 public:
  void Word(WORD w) { bytes_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const WCHAR* s) {
    // The loop tests after writing, so the terminating zero goes in too and an empty string still
    // takes one word.
    do Word(*s); while (*s++ != 0);
  }
  void Align() {
    // The size counts words, so an odd one is two bytes off the DWORD boundary where each item
    // must start.
    if (bytes_.size() % 2) Word(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const WCHAR* text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(x), Word(y), Word(cx), Word(cy), Word(id);
    // 0xffff announces that a predefined class atom follows instead of a class name.
    Word(0xffff), Word(cls);
    Text(text);
    Word(0);   // no creation data
  }
  std::vector<WORD>& bytes() { return bytes_; }

 private:
  std::vector<WORD> bytes_;
};

void Fill(HWND dlg, const DialogState& s) {
  const pictio::IoptRecord& o = *s.options;
  switch (s.format) {
    case pictio::kFormatJpeg: SetDlgItemInt(dlg, kValueId, o.jpegQuality, FALSE); break;
    // A stored 4 is shown as 3; a stored 0, outside the range, also shows 3.
    case pictio::kFormatPng: SetDlgItemInt(dlg, kValueId, o.pngLevel > 0 ? o.pngLevel - 1 : 3, FALSE); break;
    case pictio::kFormatWebp: SetDlgItemInt(dlg, kValueId, o.webpQuality, FALSE); break;
    default: {
      HWND combo = GetDlgItem(dlg, kValueId);
      for (const WCHAR* name : {L"None", L"LZW", L"Deflate"}) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name));
      // The list order matches the stored codes, so the index is the value; a code above 2 selects
      // LZW.
      SendMessageW(combo, CB_SETCURSEL, o.tiffCompression <= 2 ? o.tiffCompression : 1, 0);
    }
  }
}

bool Store(HWND dlg, DialogState& s) {
  if (s.field.max == 0) {
    s.options->tiffCompression = static_cast<uint8_t>(SendDlgItemMessageW(dlg, kValueId, CB_GETCURSEL, 0, 0));
    return true;
  }
  BOOL ok = FALSE;
  const UINT v = GetDlgItemInt(dlg, kValueId, &ok, FALSE);
  // Empty or overflowing text clears ok. A value such as 4000000000 turns negative in the cast and
  // fails the minimum.
  if (!ok || static_cast<int>(v) < s.field.min || static_cast<int>(v) > s.field.max) {
    WCHAR text[96];
    wsprintfW(text, L"Please enter a number from %d to %d.", s.field.min, s.field.max);
    MessageBoxW(dlg, text, nullptr, MB_OK | MB_ICONWARNING);
    SetFocus(GetDlgItem(dlg, kValueId));
    SendDlgItemMessageW(dlg, kValueId, EM_SETSEL, 0, -1);
    // False keeps the dialog open, with the text selected for retyping.
    return false;
  }
  if (s.format == pictio::kFormatJpeg) s.options->jpegQuality = static_cast<uint8_t>(v);
  // Back to the stored form: an entered 9 is kept as 10.
  if (s.format == pictio::kFormatPng) s.options->pngLevel = static_cast<uint8_t>(v + 1);
  if (s.format == pictio::kFormatWebp) s.options->webpQuality = static_cast<uint8_t>(v);
  return true;
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      // Only this message carries the state pointer, so it is parked in the window for later ones;
      // before that, s is null.
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      Fill(dlg, *reinterpret_cast<DialogState*>(lp));
      return TRUE;
    case WM_COMMAND:
      // OK closes only once Store has accepted the value; Cancel leaves the record untouched.
      if (LOWORD(wp) == IDOK && s != nullptr && Store(dlg, *s)) EndDialog(dlg, IDOK);
      if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}   // namespace

BOOL RunOptionsDialog(pictio::IoptRecord* options, int format, HWND owner) {
  const pictio::FormatInfo* info = pictio::FindFormat(format);
  DialogState state{options, format, FieldOf(format)};
  TemplateWriter t;
  t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);
  // Must equal the number of Item calls made below: label, one value control, OK and Cancel.
  t.Word(4);   // items
  t.Word(0), t.Word(0), t.Word(200), t.Word(70);
  t.Word(0), t.Word(0);   // no menu, default class
  WCHAR caption[64];
  wsprintfW(caption, L"%s Options", info != nullptr ? reinterpret_cast<const WCHAR*>(info->shortName) : L"");
  t.Text(caption);
  // DS_SETFONT requires the point size and face name here, straight after the caption.
  t.Word(8);
  t.Text(L"MS Shell Dlg");
  t.Item(SS_LEFT, 8, 12, 110, 10, 0xffff, kStatic, state.field.label);
  // The combo box height of 60 includes its dropped-down list.
  if (state.field.max == 0)
    t.Item(CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 122, 10, 70, 60, kValueId, kValueCombo, L"");
  else
    t.Item(ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 122, 10, 70, 12, kValueId, kValueEdit, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 88, 48, 50, 14, IDOK, kButton, L"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 142, 48, 50, 14, IDCANCEL, kButton, L"Cancel");
  HINSTANCE module = nullptr;
  // Finds the module containing this function by its address; the reference count is unchanged, so
  // nothing has to be released.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&RunOptionsDialog), &module);
  const INT_PTR result = DialogBoxIndirectParamW(module, reinterpret_cast<LPCDLGTEMPLATEW>(t.bytes().data()), owner,
                                                 DialogProc, reinterpret_cast<LPARAM>(&state));
  // A dialog that could not be created returns 0 or -1, which counts as not accepted, like Cancel.
  return result == IDOK;
}
