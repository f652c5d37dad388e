/*
 * Runs the dialogs that edit a shape's text, a scale bar's length in real units or pixels, and a
 * new length unit. A dialog edits its own copy of the value: it fills its controls from the copy
 * at the start and writes the copy back only when OK is accepted. In the number and unit dialogs a
 * refused entry shows a message and puts the focus on the field at fault, and the dialog stays
 * open. The modal run functions hand the copy to the caller only after IDOK, so cancelling changes
 * nothing.
 */
#include "app/layers/ui/layer_dialogs.h"

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/layers/core/geometry.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layers_res.h"

namespace zv::layers {

namespace {

const zv::Translation* g_translation = nullptr;

// No copy is made: the pointer lives as long as the string. A temporary passed as W(f()) lasts
// until the end of the full expression, which covers the call it is an argument of. The cast
// relies on WCHAR being 16 bits wide, as it is on Windows.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}
std::u16string U(const CString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetString()), size_t(s.GetLength()));
}
// The translated text of a key, or the key itself when there is none.
std::u16string TextOf(const char* key) {
  // The fallback widens the key byte by byte, which is right only for ASCII keys.
  std::u16string t = LayerText(key);
  return t.empty() ? std::u16string(key, key + std::strlen(key)) : t;
}

}   // namespace

void SetDialogTranslation(const zv::Translation* translation) {
  g_translation = translation;
}

void TranslateLayerDialog(HWND dialog, const WCHAR* key) {
  // Without a translation the dialog keeps the texts of its template.
  if (g_translation && dialog) g_translation->TranslateDialog(dialog, key);
}

void CLayerDialog::Translate(const WCHAR* key) {
  TranslateLayerDialog(m_hWnd, key);
}

void CLayerDialog::Warn(const std::u16string& text) {
  AfxMessageBox(W(text), MB_OK | MB_ICONWARNING);
}

std::u16string FormatIntRange(int32_t low, int32_t high) {
  const std::u16string numbers[2] = {Ascii(std::to_string(low)), Ascii(std::to_string(high))};
  // Walks the format by hand, because a translated text with a wrong conversion would make a
  // printf call read arguments that are not there. With 10 and 10000, "%d to %d" gives "10 to
  // 10000" and "%%" gives one percent sign. A "%s", a third "%d" or a lone "%" at the end fails at
  // once, and a single "%d" fails the final count.
  auto fill = [&](const std::u16string& format, std::u16string& out) {
    out.clear();
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
      if (format[i] != u'%') {
        out += format[i];
      } else if (i + 1 < format.size() && format[i + 1] == u'%') {
        out += u'%', ++i;
      } else if (i + 1 < format.size() && format[i + 1] == u'd' && used < 2) {
        out += numbers[used++], ++i;
      } else {
        return false;   // another conversion: the text is not used as a format
      }
    }
    return used == 2;
  };
  std::u16string out;
  if (fill(LayerText("ids_int_minmax"), out)) return out;
  // The failed attempt may have left half a text in out; fill clears it before starting again.
  fill(u"Please enter an integer between %d and %d.", out);
  return out;
}

bool ParseWholeNumber(const std::u16string& text, double& value) {
  double v = 0;
  // The value is written only on success, so the caller's number survives a bad entry.
  if (!ParseWholeDouble(Trim(text), v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// ---- text ----

CTextDlg::CTextDlg(const std::u16string& text, CWnd* parent) : CLayerDialog(IDD_TEXT, parent), text_(text) {}

BOOL CTextDlg::OnInitDialog() {
  Translate(L"IDD_TEXT");
  // every text the editor gives back can be stored and read again
  SendDlgItemMessage(IDC_TEXT_EDIT, EM_LIMITTEXT, kMaxTextUnits);
  // The base call runs DoDataExchange, which puts the text in the edit; the length for the caret
  // can only be read after it.
  CDialog::OnInitDialog();
  // the focus in the edit (which selects its whole text), then the caret at the end, nothing selected
  GotoDlgCtrl(GetDlgItem(IDC_TEXT_EDIT));
  int end = int(SendDlgItemMessage(IDC_TEXT_EDIT, WM_GETTEXTLENGTH));
  SendDlgItemMessage(IDC_TEXT_EDIT, EM_SETSEL, end, end);
  return FALSE;   // the focus is set
}

// Serves both directions: the local string starts as text_ and goes to the control when loading,
// and is overwritten from the control when saving.
void CTextDlg::DoDataExchange(CDataExchange* dx) {
  CString text(W(text_));
  DDX_Text(dx, IDC_TEXT_EDIT, text);
  // The edit's limit holds back typing and pasting but not text set by the program, so an overlong
  // initial text is cut here.
  if (dx->m_bSaveAndValidate) text_ = U(text).substr(0, kMaxTextUnits);
}

// ---- length bar ----

BEGIN_MESSAGE_MAP(CScalebarlenDlg, CLayerDialog)
ON_EN_CHANGE(IDC_SCALEBAR_NUMBER, UpdateOk)
ON_CBN_SELCHANGE(IDC_SCALEBAR_UNIT, UpdateOk)
END_MESSAGE_MAP()

CScalebarlenDlg::CScalebarlenDlg(double metres, CWnd* parent)
    : CLayerDialog(IDD_SCALEBARLEN, parent), metres_(metres) {}

BOOL CScalebarlenDlg::OnInitDialog() {
  Translate(L"IDD_SCALEBARLEN");
  CDialog::OnInitDialog();
  const UnitTable& t = Units();
  // every defined unit after the pixel unit, as "name (symbol)", carrying its slot
  for (int slot = 1; slot < t.Count(); ++slot) {
    const UnitEntry& u = t.slots[slot];
    std::u16string item =
        std::u16string(UnitsView(u.name, 64)) + u" (" + std::u16string(UnitsView(u.symbol, 16)) + u")";
    int i = int(SendDlgItemMessage(IDC_SCALEBAR_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item))));
    SendDlgItemMessage(IDC_SCALEBAR_UNIT, CB_SETITEMDATA, i, slot);
  }
  if (t.current > 0 && t.current < t.Count()) {
    // Slot 0 is not listed, so slot 3 is item 2. This holds while the list keeps the order of
    // insertion.
    SendDlgItemMessage(IDC_SCALEBAR_UNIT, CB_SETCURSEL, t.current - 1);
    if (metres_ > 0) SetDlgItemText(IDC_SCALEBAR_NUMBER, W(FormatScalebarLength(metres_)));
  }
  // Selecting an item by message sends no CBN_SELCHANGE, so the first state of OK is set
  // explicitly.
  UpdateOk();
  return TRUE;
}

// Asks only for a unit and some text; whether the text is a usable number is decided in OnOK.
void CScalebarlenDlg::UpdateOk() {
  CString text;
  GetDlgItemText(IDC_SCALEBAR_NUMBER, text);
  text.Trim();
  bool unit = SendDlgItemMessage(IDC_SCALEBAR_UNIT, CB_GETCURSEL) >= 0;
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(unit && !text.IsEmpty());
}

void CScalebarlenDlg::OnOK() {
  int sel = int(SendDlgItemMessage(IDC_SCALEBAR_UNIT, CB_GETCURSEL));
  if (sel < 0) return;
  int slot = int(SendDlgItemMessage(IDC_SCALEBAR_UNIT, CB_GETITEMDATA, sel));
  // A slot outside the table, including the -1 of a failed item query, yields factor 0, which the
  // test below refuses.
  double factor = slot > 0 && slot < 12 ? Units().slots[slot].factor : 0;
  CString text;
  GetDlgItemText(IDC_SCALEBAR_NUMBER, text);
  double number = 0;
  // a huge number in a tiny unit overflows: refused like any other length that is no number
  if (factor > 0 && ParseWholeNumber(U(text), number) && number / factor > kDblEpsilon &&
      std::isfinite(number / factor)) {
    // The factor is units per metre: 25 in a unit of factor 1000 is stored as 0.025 metres.
    metres_ = number / factor;
    EndDialog(IDOK);
    return;
  }
  GotoDlgCtrl(GetDlgItem(IDC_SCALEBAR_NUMBER));
  Warn(TextOf("ids_layerdll_invalidnumber"));
}

// ---- pixel bar ----

CScalebarpxdlg::CScalebarpxdlg(int32_t pixels, CWnd* parent) : CLayerDialog(IDD_SCALEBARPX, parent), pixels_(pixels) {}

BOOL CScalebarpxdlg::OnInitDialog() {
  Translate(L"IDD_SCALEBARPX");
  CDialog::OnInitDialog();
  // The range binds the spin's arrows, not what is typed, so OnOK tests the same limits again.
  SendDlgItemMessage(IDC_SCALEBAR_SPIN, UDM_SETRANGE32, 10, 10000);
  SetDlgItemInt(IDC_SCALEBAR_NUMBER, UINT(pixels_), FALSE);
  return TRUE;
}

void CScalebarpxdlg::OnOK() {
  BOOL ok = FALSE;
  // Read as unsigned: an empty field, a minus sign or a number too large for UINT clears ok. 10
  // and 10000 themselves are accepted.
  UINT n = GetDlgItemInt(IDC_SCALEBAR_NUMBER, &ok, FALSE);
  if (ok && n >= 10 && n <= 10000) {
    pixels_ = int32_t(n);
    EndDialog(IDOK);
    return;
  }
  GotoDlgCtrl(GetDlgItem(IDC_SCALEBAR_NUMBER));
  Warn(FormatIntRange(10, 10000));
}

// ---- new unit ----

BEGIN_MESSAGE_MAP(CAddunitDlg, CLayerDialog)
ON_EN_CHANGE(IDC_ADDUNIT_NAME, OnFieldChange)
ON_EN_CHANGE(IDC_ADDUNIT_SCALE, OnFieldChange)
ON_EN_CHANGE(IDC_ADDUNIT_SYMBOL, OnFieldChange)
END_MESSAGE_MAP()

CAddunitDlg::CAddunitDlg(const UnitTable& table, double scale, CWnd* parent)
    : CLayerDialog(IDD_ADDUNIT, parent), scale_(scale), table_(table) {}

BOOL CAddunitDlg::OnInitDialog() {
  Translate(L"IDD_ADDUNIT");
  CDialog::OnInitDialog();
  // The limits of 64 and 16 match the widths with which the length bar dialog reads names and
  // symbols from the unit table.
  SendDlgItemMessage(IDC_ADDUNIT_NAME, EM_LIMITTEXT, 64);
  SendDlgItemMessage(IDC_ADDUNIT_SYMBOL, EM_LIMITTEXT, 16);
  SetDlgItemText(IDC_ADDUNIT_NOTE, W(TextOf("ids_layerdll_addunit")));
  char scale[32];
  // Up to 15 significant digits without trailing zeros, so 1.0 appears as "1"; the longest result
  // fits the buffer.
  std::snprintf(scale, sizeof scale, "%.15g", scale_);
  SetDlgItemText(IDC_ADDUNIT_SCALE, W(Ascii(scale)));
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
  return TRUE;
}

// Reads the controls afresh on each call. The scale pointer may be null when only the verdict is
// wanted.
const char* CAddunitDlg::Check(bool with_duplicates, double* scale) const {
  CString name, symbol, number;
  GetDlgItemText(IDC_ADDUNIT_NAME, name);
  GetDlgItemText(IDC_ADDUNIT_SYMBOL, symbol);
  GetDlgItemText(IDC_ADDUNIT_SCALE, number);
  return ValidateNewUnit(U(name), U(symbol), U(number), with_duplicates, table_, scale);
}

void CAddunitDlg::OnFieldChange() {
  // Duplicates are left out while typing, so a half-typed name that equals an existing one does
  // not disable OK; OnOK tests for them.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(Check(false, nullptr) == nullptr);
}

void CAddunitDlg::OnOK() {
  CString name, symbol;
  GetDlgItemText(IDC_ADDUNIT_NAME, name);
  GetDlgItemText(IDC_ADDUNIT_SYMBOL, symbol);
  double scale = 0;
  const char* failure = Check(true, &scale);
  if (!failure) {
    name_ = Trim(U(name)), symbol_ = Trim(U(symbol)), scale_ = scale;
    EndDialog(IDOK);
    return;
  }
  // Copied to a std::string so that == compares the characters and not the pointers. A key not
  // named below sends the focus to the name field.
  std::string key = failure;
  int field =
      key == "ids_layerdll_invalidratio" ? IDC_ADDUNIT_SCALE
      : key == "ids_layerdll_unitsymbol" || key == "ids_layerdll_symboltolong" || key == "ids_layerdll_samesymbol"
          ? IDC_ADDUNIT_SYMBOL
          : IDC_ADDUNIT_NAME;
  // The trimmed texts go back into the fields, so the user sees what was actually checked.
  SetDlgItemText(IDC_ADDUNIT_NAME, W(Trim(U(name))));
  SetDlgItemText(IDC_ADDUNIT_SYMBOL, W(Trim(U(symbol))));
  AfxMessageBox(W(TextOf(failure)), MB_OK | MB_ICONINFORMATION);
  GotoDlgCtrl(GetDlgItem(field));
}

// ---- modal runs ----

bool RunTextEditor(HWND parent, std::u16string& text) {
  // A null parent handle becomes a null CWnd, and the dialog runs without a given owner.
  CTextDlg dlg(text, CWnd::FromHandle(parent));
  if (dlg.DoModal() != IDOK) return false;
  text = dlg.text_;
  return true;
}

bool RunScalebarLengthDialog(HWND parent, double& metres) {
  CScalebarlenDlg dlg(metres, CWnd::FromHandle(parent));
  if (dlg.DoModal() != IDOK) return false;
  metres = dlg.metres_;
  return true;
}

bool RunScalebarPixelDialog(HWND parent, int32_t& pixels) {
  CScalebarpxdlg dlg(pixels, CWnd::FromHandle(parent));
  if (dlg.DoModal() != IDOK) return false;
  pixels = dlg.pixels_;
  return true;
}

}   // namespace zv::layers
