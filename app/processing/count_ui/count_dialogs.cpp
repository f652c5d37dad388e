/*
 * Puts the user interface on an object-counting engine: an options dialog, two modeless picking
 * dialogs with a live preview in the view, and a result list that can be exported to a
 * spreadsheet. Settings travel as a CountSettings, read from the application profile for a fresh
 * count or passed in when one is continued. For a preview, a picking dialog packs a
 * CountRenderParams, hands it to the engine with the view's image and then tells the view to
 * redraw. The modeless dialogs are built in two steps, constructor then CreateModeless, and delete
 * themselves in PostNcDestroy, so they must be allocated with new. Closing a picking dialog
 * restores the view's pixels, reports the outcome through CountViewLink and destroys the window
 * last.
 */
#include "app/processing/count_ui/count_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "app/adjust/ui/pd_text.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/measure_export.h"
#include "app/processing/count_ui/count_res.h"

namespace zv::count {
namespace {

using zv::adjust::Text;
using zv::adjust::W;

// A COLORREF keeps red in its low byte and green in the next, so 255 is pure red and 65280
// (0xFF00) pure green.
constexpr COLORREF kRed = 255, kGreen = 65280;
// The colour button's marker for "automatic". It cannot collide with a real RGB value, whose top
// byte is zero.
constexpr COLORREF kAutomatic = static_cast<COLORREF>(-1);

int Clamp(int v, int lo, int hi) {
  return std::clamp(v, lo, hi);
}
// Without an application object the default is returned. The cast back to int restores negative
// values, since GetProfileInt returns an unsigned number.
int Profile(const wchar_t* section, const wchar_t* key, int def) {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? static_cast<int>(app->GetProfileInt(section, key, def)) : def;
}
void WriteProfile(const wchar_t* section, const wchar_t* key, int value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(section, key, value);
}

std::u16string ItemText(HWND dlg, int id) {
  return zv::adjust::WindowText(::GetDlgItem(dlg, id));
}
void Enable(HWND dlg, int id, bool on) {
  ::EnableWindow(::GetDlgItem(dlg, id), on ? TRUE : FALSE);
}
// The order of the keys is the meaning of the index that is later read, stored and compared, so
// reordering a list changes what saved settings mean. The box is emptied first so that refilling
// does not duplicate entries. Selecting by message raises no CBN_SELCHANGE, so the change handlers
// stay quiet.
void Fill(HWND dlg, int id, std::initializer_list<const char*> keys, int selected) {
  HWND box = ::GetDlgItem(dlg, id);
  ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
  // The temporary string lives until the end of the full expression, which covers the synchronous
  // SendMessageW; a posted message would outlive it.
  for (const char* k : keys) ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(Text(k))));
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}
// With nothing selected CB_GETCURSEL gives -1, which becomes 0. The upper bound 2 fits the
// three-entry lists this is used on; a fourth entry would be read as the third.
int Selection(HWND dlg, int id) {
  return Clamp(static_cast<int>(::SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0)), 0, 2);
}
bool Checked(HWND dlg, int id) {
  return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

// A colour button with its automatic colour; a stored colour equal to it shows as the automatic choice.
void SetUpColorButton(CMFCColorButton& button, CWnd* dlg, int id, COLORREF automatic, COLORREF value) {
  button.SubclassDlgItem(id, dlg);
  button.EnableAutomaticButton(L"Automatic", automatic);
  button.EnableOtherButton(L"Other...");
  // Example: a stored 255 with automatic red is set as -1, and ButtonColor turns it back into 255,
  // so the profile keeps a real colour.
  button.SetColor(value == automatic ? kAutomatic : value);
}
// Resolves the automatic marker to its colour, so callers can split or store the result as plain
// RGB.
COLORREF ButtonColor(const CMFCColorButton& button) {
  const COLORREF c = button.GetColor();
  return c == kAutomatic ? button.GetAutomaticColor() : c;
}

void ShowError(const char* key, UINT icon) {
  zv::adjust::MessageBox16(Text(key), MB_OK | icon);
}

// The current length unit: its factor (units per metre) and name.
double UnitFactor() {
  const zv::layers::UnitTable& t = zv::layers::Units();
  // -1.0 stands for "no usable unit"; the options dialog tests the factor for being above zero
  // before it shows the current unit.
  return t.current >= 0 && t.current < 12 ? t.slots[t.current].factor : -1.0;
}
// Takes an index rather than the current unit because the options captions fall back to unit 0
// when there is no scale. An index outside the table gives an empty name.
std::u16string UnitName(int index) {
  const zv::layers::UnitTable& t = zv::layers::Units();
  if (index < 0 || index >= 12) return {};
  return t.slots[index].name;
}

// The engine's display and outline colours run opposite to COLORREF's byte order: kRed becomes {0,
// 0, 255}.
void SplitColor(COLORREF c, int32_t out[3]) {   // B, G, R
  out[0] = GetBValue(c), out[1] = GetGValue(c), out[2] = GetRValue(c);
}

}   // namespace

// List choices are clamped because a profile can hold any integer and these values become combo
// box indices. The area and perimeter switches are restored, but their limits are not read, so
// those keep the defaults of CountSettings. The display colour is missing too: each picking dialog
// loads it from its own profile section.
CountSettings ReadCountOptions(double resolution) {
  CountSettings s;
  s.resolution = resolution;
  s.outline_style = Clamp(Profile(L"CountOptions", L"os", 1), 0, 2);
  s.shape = Clamp(Profile(L"CountOptions", L"shape", 0), 0, 2);
  s.filter.label = Clamp(Profile(L"CountOptions", L"label", 0), 0, 2);
  s.filter.label_type = Clamp(Profile(L"CountOptions", L"labeltype", 0), 0, 2);
  s.filter.color = static_cast<COLORREF>(Profile(L"CountOptions", L"color", kRed));
  s.outline_color = static_cast<COLORREF>(Profile(L"CountOptions", L"ocolor", kRed));
  s.with_holes = Profile(L"CountOptions", L"withholes", 0) != 0;
  s.filter.area_on = Profile(L"CountOptions", L"area", 0) != 0;
  s.filter.perimeter_on = Profile(L"CountOptions", L"perimeter", 0) != 0;
  return s;
}

// Mirrors ReadCountOptions key by key; a setting added to one must be added to the other.
// Resolution, limits and display colour are left out.
void WriteCountOptions(const CountSettings& s) {
  WriteProfile(L"CountOptions", L"os", s.outline_style);
  WriteProfile(L"CountOptions", L"shape", s.shape);
  WriteProfile(L"CountOptions", L"label", s.filter.label);
  WriteProfile(L"CountOptions", L"labeltype", s.filter.label_type);
  WriteProfile(L"CountOptions", L"color", static_cast<int>(s.filter.color));
  WriteProfile(L"CountOptions", L"ocolor", static_cast<int>(s.outline_color));
  WriteProfile(L"CountOptions", L"withholes", s.with_holes);
  WriteProfile(L"CountOptions", L"area", s.filter.area_on);
  WriteProfile(L"CountOptions", L"perimeter", s.filter.perimeter_on);
}

// The zeroing initialiser matters: picked values, spreads and the operation are not assigned here.
// The label filter, with its limits, goes through LimitsToParams instead of being copied field by
// field.
CountRenderParams RenderParamsFrom(const CountSettings& s) {
  CountRenderParams p{};
  SplitColor(s.outline_color, p.outline_colour);
  SplitColor(s.display_color, p.display_colour);
  p.outline_style = s.outline_style;
  p.with_holes = s.with_holes;
  p.shape = s.shape;
  LimitsToParams(s.filter, &p);
  return p;
}

// ---- options

BEGIN_MESSAGE_MAP(CCountOptionsDlg, CDialog)
ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_COUNT_STYLE, IDC_COUNT_LABELTYPE, OnSelChange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_COUNT_AREA, IDC_COUNT_OUTLINECOLOR, OnClicked)
ON_BN_CLICKED(IDC_COUNT_WITHHOLES, Changed)
ON_CONTROL_RANGE(EN_CHANGE, IDC_COUNT_AREAMIN, IDC_COUNT_PERIMETERMAX, OnEditChange)
END_MESSAGE_MAP()

CCountOptionsDlg::CCountOptionsDlg(double resolution, CWnd* parent)
    : CDialog(IDD_COUNT_OPTIONS, parent), m_settings(ReadCountOptions(resolution)) {}

// Used by the picking dialogs to edit settings in progress. The values are copied, so Cancel
// leaves the caller's set alone, and m_continued makes OnInitDialog keep OK disabled until
// something changes.
CCountOptionsDlg::CCountOptionsDlg(const CountSettings& values, CWnd* parent)
    : CDialog(IDD_COUNT_OPTIONS, parent), m_settings(values), m_continued(true) {}

// Controls are filled before UpdateEnabling reads them back, and m_ready is raised last, so
// notifications sent while the controls are being set up do not count as user changes.
BOOL CCountOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  PdTranslateDialog(m_hWnd, L"IDD_COUNT_OPTIONS");
  const double f = UnitFactor();
  const zv::layers::UnitTable& t = zv::layers::Units();
  std::u16string area = Text("ids_layerdll_sheet4") + u" (", perimeter = Text("ids_layerdll_perimeter") + u" (";
  // Real units need both a resolution and a valid current unit. Otherwise both captions name unit
  // 0, and the area caption loses its "square" text.
  if (m_settings.resolution > 0 && f > 0) {
    area += UnitName(t.current) + Text("ids_square") + u")";
    perimeter += UnitName(t.current) + u")";
  } else {
    area += UnitName(0) + u")";
    perimeter += UnitName(0) + u")";
  }
  zv::adjust::SetWindowText16(::GetDlgItem(m_hWnd, IDC_COUNT_AREA), area);
  zv::adjust::SetWindowText16(::GetDlgItem(m_hWnd, IDC_COUNT_PERIMETER), perimeter);
  Fill(m_hWnd, IDC_COUNT_SHAPE, {"ids_objcount_app_none", "ids_objcount_app_circle", "ids_objcount_app_ellipse"},
       Clamp(m_settings.shape, 0, 2));
  Fill(m_hWnd, IDC_COUNT_STYLE, {"ids_objcount_os_outline", "ids_objcount_os_filled", "ids_objcount_os_none"},
       Clamp(m_settings.outline_style, 0, 2));
  Fill(m_hWnd, IDC_COUNT_LABEL, {"ids_xor", "ids_true", "ids_false"}, Clamp(m_settings.filter.label, 0, 2));
  Fill(m_hWnd, IDC_COUNT_LABELTYPE, {"ids_index", "ids_layerdll_sheet4", "ids_layerdll_perimeter"},
       Clamp(m_settings.filter.label_type, 0, 2));
  ::CheckDlgButton(m_hWnd, IDC_COUNT_WITHHOLES, m_settings.with_holes ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_COUNT_AREA, m_settings.filter.area_on ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_COUNT_PERIMETER, m_settings.filter.perimeter_on ? BST_CHECKED : BST_UNCHECKED);
  for (int id : {IDC_COUNT_AREAMIN, IDC_COUNT_AREAMAX, IDC_COUNT_PERIMETERMIN, IDC_COUNT_PERIMETERMAX})
    ::SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, 32, 0);
  SetUpColorButton(m_label_color, this, IDC_COUNT_LABELCOLOR, kRed, m_settings.filter.color);
  SetUpColorButton(m_outline_color, this, IDC_COUNT_OUTLINECOLOR, kRed, m_settings.outline_color);
  UpdateEnabling();
  // Must follow UpdateEnabling and the filling above; from here on, Changed is what enables OK
  // again.
  if (m_continued) Enable(m_hWnd, IDOK, false);
  m_ready = true;
  return TRUE;
}

// Works on list positions as filled in OnInitDialog. Style 2 is the "none" entry, which needs no
// outline colour. The label colour applies to label entry 1 alone, while the label type applies to
// entries 0 and 1. The limit fields follow their check boxes.
void CCountOptionsDlg::UpdateEnabling() {
  const int style = Selection(m_hWnd, IDC_COUNT_STYLE), label = Selection(m_hWnd, IDC_COUNT_LABEL);
  Enable(m_hWnd, IDC_COUNT_OUTLINECOLOR, style != 2);
  Enable(m_hWnd, IDC_COUNT_LABELCOLOR, label == 1);
  Enable(m_hWnd, IDC_COUNT_LABELTYPE, label != 2);
  const bool area = Checked(m_hWnd, IDC_COUNT_AREA), perimeter = Checked(m_hWnd, IDC_COUNT_PERIMETER);
  Enable(m_hWnd, IDC_COUNT_AREAMIN, area);
  Enable(m_hWnd, IDC_COUNT_AREAMAX, area);
  Enable(m_hWnd, IDC_COUNT_PERIMETERMIN, perimeter);
  Enable(m_hWnd, IDC_COUNT_PERIMETERMAX, perimeter);
}

// The common end of the change handlers. Before m_ready is set it does nothing, so setup cannot
// enable OK in a continued dialog.
void CCountOptionsDlg::Changed() {
  if (!m_ready) return;
  UpdateEnabling();
  Enable(m_hWnd, IDOK, true);
}

void CCountOptionsDlg::OnSelChange(UINT) {
  Changed();
}
// The message map covers a whole range of identifiers, so the controls that count as a change are
// picked out here.
void CCountOptionsDlg::OnClicked(UINT id) {
  if (id == IDC_COUNT_AREA || id == IDC_COUNT_PERIMETER || id == IDC_COUNT_LABELCOLOR || id == IDC_COUNT_OUTLINECOLOR)
    Changed();
}
void CCountOptionsDlg::OnEditChange(UINT) {
  Changed();
}

// Reads one limit field and converts it from the current unit to pixels, by area or by length. On
// unreadable text it moves the focus to the field, shows a message and returns false with *out
// untouched, so the caller can keep the dialog open.
bool CCountOptionsDlg::ReadLimit(int id, bool area, double empty_value, double* out) {
  double v = 0;
  if (!ParseLimit(ItemText(m_hWnd, id), empty_value, &v)) {
    ::SetFocus(::GetDlgItem(m_hWnd, id));
    ShowError("ids_layerdll_invalidnumber", MB_ICONERROR);
    return false;
  }
  // A blank field, or a value equal to empty_value, is stored unconverted. Scaling kCountNoLimit
  // would turn the "no limit" marker into an ordinary number that later comparisons would not
  // recognise.
  const bool typed = !ItemText(m_hWnd, id).empty() && v != empty_value;
  const double f = UnitFactor(), r = m_settings.resolution;
  *out = !typed ? v : area ? AreaToPixels(v, r, f) : LengthToPixels(v, r, f);
  return true;
}

// Nothing is saved and the dialog stays open until the limits in use can be read. Limits of a
// filter that is switched off are not parsed, so leftover text in a disabled field cannot block
// OK.
void CCountOptionsDlg::OnOK() {
  CountLabelFilter& flt = m_settings.filter;
  flt.area_on = Checked(m_hWnd, IDC_COUNT_AREA);
  flt.perimeter_on = Checked(m_hWnd, IDC_COUNT_PERIMETER);
  // The short circuit stops at the first unreadable field, so the user gets one message, with the
  // focus on that field.
  if (flt.area_on && (!ReadLimit(IDC_COUNT_AREAMIN, true, 0.0, &flt.area_min) ||
                      !ReadLimit(IDC_COUNT_AREAMAX, true, kCountNoLimit, &flt.area_max)))
    return;
  if (flt.perimeter_on && (!ReadLimit(IDC_COUNT_PERIMETERMIN, false, 0.0, &flt.perimeter_min) ||
                           !ReadLimit(IDC_COUNT_PERIMETERMAX, false, kCountNoLimit, &flt.perimeter_max)))
    return;
  // A filter that is off gets the open range from 0 to kCountNoLimit. Without this, limits from a
  // continued count would linger in the settings.
  if (!flt.area_on) flt.area_min = 0, flt.area_max = kCountNoLimit;
  if (!flt.perimeter_on) flt.perimeter_min = 0, flt.perimeter_max = kCountNoLimit;
  m_settings.shape = Selection(m_hWnd, IDC_COUNT_SHAPE);
  m_settings.outline_style = Selection(m_hWnd, IDC_COUNT_STYLE);
  flt.label = Selection(m_hWnd, IDC_COUNT_LABEL);
  flt.label_type = Selection(m_hWnd, IDC_COUNT_LABELTYPE);
  flt.color = ButtonColor(m_label_color);
  m_settings.outline_color = ButtonColor(m_outline_color);
  m_settings.with_holes = Checked(m_hWnd, IDC_COUNT_WITHHOLES);
  WriteCountOptions(m_settings);
  EndDialog(IDOK);
}

// ---- colour cube

BEGIN_MESSAGE_MAP(CCountColorCubeDlg, CDialog)
ON_BN_CLICKED(IDC_CUBE_INCLUDE, OnInclude)
ON_BN_CLICKED(IDC_CUBE_EXCLUDE, OnExclude)
ON_CBN_SELCHANGE(IDC_CUBE_AVERAGE, OnAverage)
ON_CONTROL_RANGE(EN_CHANGE, IDC_CUBE_TOLR, IDC_CUBE_TOLB, OnTolerance)
ON_BN_CLICKED(IDC_CUBE_COLOR, OnDisplayColor)
ON_BN_CLICKED(IDC_CUBE_OPTIONS, OnOptions)
END_MESSAGE_MAP()

CCountColorCubeDlg::CCountColorCubeDlg(CountViewLink* view, double resolution)
    : CDialog(IDD_COUNT_COLORCUBE), m_settings(ReadCountOptions(resolution)), m_view(view), m_continued(false) {
  // The display colour belongs to this dialog, not to the shared count options, so it has its own
  // section and the histogram dialog can remember a different one.
  m_settings.display_color = static_cast<COLORREF>(Profile(L"CountColorCubeDlg", L"zcolor", kGreen));
  // An engine made here belongs to this dialog until Close hands it to the view; see the
  // destructor.
  m_engine = ObjCountCreate(view->CountImage(), kCountColorCube);
}

// Continues a count with an engine that belongs to someone else, so the destructor leaves it
// alone. The settings come from outside the profile path and therefore get the same clamping that
// ReadCountOptions applies.
CCountColorCubeDlg::CCountColorCubeDlg(CountViewLink* view, CObjCount* engine, const CountSettings& settings)
    : CDialog(IDD_COUNT_COLORCUBE), m_engine(engine), m_settings(settings), m_view(view), m_continued(true) {
  m_settings.outline_style = Clamp(m_settings.outline_style, 0, 2);
  m_settings.shape = Clamp(m_settings.shape, 0, 2);
  m_settings.filter.label = Clamp(m_settings.filter.label, 0, 2);
  m_settings.filter.label_type = Clamp(m_settings.filter.label_type, 0, 2);
}

CCountColorCubeDlg::~CCountColorCubeDlg() {
  // Destroys the engine in one case: it was created here and the dialog ended without acceptance.
  // After acceptance the view has received it from Close, and destroying it here would leave the
  // view with a dangling pointer.
  if (!m_continued && !m_accepted) ObjCountDestroy(m_engine);
}

// The tolerances are loaded before Create because OnInitDialog runs inside that call and writes
// them into the edit fields.
BOOL CCountColorCubeDlg::CreateModeless(CWnd* parent) {
  m_tolerance[0] = Clamp(Profile(L"CountColorCubeDlg", L"tr", 10), 0, 255);
  m_tolerance[1] = Clamp(Profile(L"CountColorCubeDlg", L"tg", 10), 0, 255);
  m_tolerance[2] = Clamp(Profile(L"CountColorCubeDlg", L"tb", 10), 0, 255);
  return CDialog::Create(IDD_COUNT_COLORCUBE, parent);
}

BOOL CCountColorCubeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  PdTranslateDialog(m_hWnd, L"IDD_COUNT_COLORCUBE");
  m_average = Clamp(Profile(L"CountColorCubeDlg", L"average", 1), 0, 2);
  HWND avg = ::GetDlgItem(m_hWnd, IDC_CUBE_AVERAGE);
  for (const wchar_t* t : {L"1*1", L"3*3", L"5*5"}) ::SendMessageW(avg, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  ::SendMessageW(avg, CB_SETCURSEL, static_cast<WPARAM>(m_average), 0);
  const int edits[3] = {IDC_CUBE_TOLR, IDC_CUBE_TOLG, IDC_CUBE_TOLB};
  const int spins[3] = {IDC_CUBE_SPINR, IDC_CUBE_SPING, IDC_CUBE_SPINB};
  // Links each spin control to its edit field and limits the arrows to 0..255. SetDlgItemInt
  // raises EN_CHANGE, which OnTolerance ignores because m_ready is not set yet.
  for (int i = 0; i < 3; ++i) {
    ::SendDlgItemMessageW(m_hWnd, edits[i], EM_LIMITTEXT, 3, 0);
    ::SendDlgItemMessageW(m_hWnd, spins[i], UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, edits[i])), 0);
    ::SendDlgItemMessageW(m_hWnd, spins[i], UDM_SETRANGE32, 0, 255);
    ::SetDlgItemInt(m_hWnd, edits[i], static_cast<UINT>(m_tolerance[i]), FALSE);
  }
  SetUpColorButton(m_color, this, IDC_CUBE_COLOR, kGreen, m_settings.display_color);
  // There is nothing to accept until a colour has been picked or the options have changed.
  Enable(m_hWnd, IDOK, false);
  ::CheckDlgButton(m_hWnd, IDC_CUBE_INCLUDE, BST_CHECKED);
  ::CheckDlgButton(m_hWnd, IDC_CUBE_EXCLUDE, BST_UNCHECKED);
  // From here the view is in picking mode; Close switches it off again.
  m_view->SetCountPicking(true, m_average);
  // A continued engine already holds a selection, so it is shown at once. This has to come after
  // the colour button is set up, because the handler reads the colour from it.
  if (m_continued) OnDisplayColor();
  ShowPixelColor(0xFF000000u);
  m_ready = true;
  return TRUE;
}

// Before the button is attached to a window the stored setting answers instead, so the colour can
// be asked for at any stage of the dialog's life.
COLORREF CCountColorCubeDlg::DisplayColor() const {
  return m_color.m_hWnd != nullptr ? ButtonColor(m_color) : m_settings.display_color;
}

// Packs a sample with channel 2 in the low byte: c2 = 10, c1 = 20, c0 = 30 gives 0x001E140A. The
// channels start at -1, so one that the engine leaves unset or reports as negative yields
// 0xFF000000, the "no pixel" value that ShowPixelColor and AddPickedColor recognise.
uint32_t CCountColorCubeDlg::SampleColor(int x, int y, int radius) const {
  int32_t c2 = -1, c1 = -1, c0 = -1;
  ObjCountSampleColor(m_engine, x, y, radius, &c2, &c1, &c0);
  if (c2 < 0 || c1 < 0 || c0 < 0) return 0xFF000000u;
  return static_cast<uint32_t>(c2) | static_cast<uint32_t>(c1) << 8 | static_cast<uint32_t>(c0) << 16;
}

void CCountColorCubeDlg::ShowPixelColor(uint32_t packed) {
  wchar_t text[64] = L"RGB: ";
  // Three packed bytes stay below 0x01000000; anything higher means there is no pixel, and just
  // the "RGB: " label is shown.
  if (packed < 0x01000000u)
    wsprintfW(text, L"RGB: %u, %u, %u", packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
  ::SetDlgItemTextW(m_hWnd, IDC_CUBE_READOUT, text);
}

// Adds or removes one picked colour in the engine's cube, then refreshes the preview. Example:
// 0x003264C8 with tolerances of 10 gives values {200, 100, 50} and spreads {10, 10, 10}. These run
// from channel 2 down, the same order as m_tolerance, whereas the display colour in the same
// structure is blue first.
void CCountColorCubeDlg::AddPickedColor(uint32_t packed) {
  if (packed >= 0x01000000u) return;
  CountRenderParams p{};
  p.values[0] = static_cast<int32_t>(packed & 0xFF);
  p.values[1] = static_cast<int32_t>((packed >> 8) & 0xFF);
  p.values[2] = static_cast<int32_t>((packed >> 16) & 0xFF);
  for (int i = 0; i < 3; ++i) p.spreads[i] = m_tolerance[i];
  SplitColor(DisplayColor(), p.display_colour);
  // The mode is read at the moment of the pick, so switching between include and exclude affects
  // later picks and not earlier ones.
  p.operation = Checked(m_hWnd, IDC_CUBE_EXCLUDE) ? kCubeExclude : kCubeInclude;
  ObjCountUpdateColorCube(m_engine, &p, m_view->CountImage());
  m_view->CountPreviewChanged();
  Enable(m_hWnd, IDOK, true);
}

// Sets both buttons by hand to keep exactly one checked, since AddPickedColor looks at the exclude
// button alone.
void CCountColorCubeDlg::OnInclude() {
  ::CheckDlgButton(m_hWnd, IDC_CUBE_INCLUDE, BST_CHECKED);
  ::CheckDlgButton(m_hWnd, IDC_CUBE_EXCLUDE, BST_UNCHECKED);
  m_view->SetCountPicking(true, m_average);
}
void CCountColorCubeDlg::OnExclude() {
  ::CheckDlgButton(m_hWnd, IDC_CUBE_EXCLUDE, BST_CHECKED);
  ::CheckDlgButton(m_hWnd, IDC_CUBE_INCLUDE, BST_UNCHECKED);
  m_view->SetCountPicking(true, m_average);
}

// The list index itself (0 for 1*1, 1 for 3*3, 2 for 5*5) is saved and passed to the view. It is
// written at once and so survives Cancel, unlike the tolerances, which wait for OK.
void CCountColorCubeDlg::OnAverage() {
  m_average = Clamp(static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_CUBE_AVERAGE, CB_GETCURSEL, 0, 0)), 0, 2);
  WriteProfile(L"CountColorCubeDlg", L"average", m_average);
  m_view->SetCountPicking(true, m_average);
}

// Runs on each edit of a tolerance field once the dialog is ready. A field that does not hold a
// number, including an empty one, raises a message and leaves the previous tolerance in force. The
// new value applies from the next pick; the cube is not recomputed here.
void CCountColorCubeDlg::OnTolerance(UINT id) {
  if (!m_ready) return;
  const int index = id == IDC_CUBE_TOLR ? 0 : id == IDC_CUBE_TOLG ? 1 : 2;
  BOOL ok = FALSE;
  const UINT v = ::GetDlgItemInt(m_hWnd, static_cast<int>(id), &ok, FALSE);
  if (!ok) {
    ::SetFocus(::GetDlgItem(m_hWnd, static_cast<int>(id)));
    ShowError("ids_layerdll_invalidnumber", MB_ICONERROR);
    return;
  }
  m_tolerance[index] = static_cast<int>(std::min<UINT>(v, 999));
}

// Sends just the colour with kCubeRefresh; values and spreads stay zero because no pick is
// involved. Also called from OnInitDialog to show a continued count.
void CCountColorCubeDlg::OnDisplayColor() {
  m_settings.display_color = DisplayColor();
  CountRenderParams p{};
  SplitColor(m_settings.display_color, p.display_colour);
  p.operation = kCubeRefresh;
  ObjCountUpdateColorCube(m_engine, &p, m_view->CountImage());
  m_view->CountPreviewChanged();
}

// Cancelling changes nothing. After OK the whole settings block is replaced, and the display
// colour is carried across because the options dialog has no control for it.
void CCountColorCubeDlg::OnOptions() {
  CCountOptionsDlg options(m_settings, this);
  if (options.DoModal() != IDOK) return;
  const COLORREF display = m_settings.display_color;
  m_settings = options.m_settings;
  m_settings.display_color = display;
  Enable(m_hWnd, IDOK, true);
}

// Saves the choices while the controls still exist, then goes through Close. The base class
// version would call EndDialog, which hides a modeless dialog without destroying it.
void CCountColorCubeDlg::OnOK() {
  WriteProfile(L"CountColorCubeDlg", L"tr", m_tolerance[0]);
  WriteProfile(L"CountColorCubeDlg", L"tg", m_tolerance[1]);
  WriteProfile(L"CountColorCubeDlg", L"tb", m_tolerance[2]);
  m_settings.display_color = DisplayColor();
  WriteProfile(L"CountColorCubeDlg", L"zcolor", static_cast<int>(m_settings.display_color));
  Close(true);
}

void CCountColorCubeDlg::OnCancel() {
  Close(false);
}

// The order matters. The picture is restored and picking stopped while the engine is still usable,
// and m_accepted is settled before the destructor reads it. The view then gets the engine, or null
// if the dialog was cancelled, and DestroyWindow comes last because it leads to "delete this": no
// member may be touched after it. The m_closing guard keeps a callback from running the sequence
// twice.
void CCountColorCubeDlg::Close(bool accepted) {
  if (m_closing) return;
  m_closing = true;
  CountRenderParams p{};
  p.operation = kCubeShow;   // the view's pixels back from the working picture
  ObjCountUpdateColorCube(m_engine, &p, m_view->CountImage());
  m_view->SetCountPicking(false, 0);
  m_accepted = accepted && m_engine != nullptr;
  CObjCount* handed = m_accepted ? m_engine : nullptr;
  m_view->EndCountColorCube(handed, m_settings, m_continued);
  DestroyWindow();
}

// The last call MFC makes for the window, and so the point where the object can free itself.
void CCountColorCubeDlg::PostNcDestroy() {
  delete this;
}

// ---- edits acting on Enter

BEGIN_MESSAGE_MAP(CMFCEditWithReturn, CEdit)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

UINT CMFCEditWithReturn::OnGetDlgCode() {
  // Without this flag the dialog manager would take Enter as a press of the default button, and
  // OnKeyDown would not see it.
  return CEdit::OnGetDlgCode() | DLGC_WANTALLKEYS;
}

void CMFCEditWithReturn::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_RETURN) {
    // Sent, not posted, so the parent has handled the value by the time this returns. The key is
    // then swallowed instead of reaching the edit control.
    if (CWnd* parent = GetParent()) parent->SendMessage(m_nReturnMessage, 0, 0);
    return;
  }
  CEdit::OnKeyDown(key, repeat, flags);
}

// ---- histogram

BEGIN_MESSAGE_MAP(CCountHistogramDlg, CDialog)
ON_MESSAGE(WM_COUNT_LOWER_RETURN, OnLowerReturn)
ON_MESSAGE(WM_COUNT_UPPER_RETURN, OnUpperReturn)
ON_NOTIFY_RANGE(UDN_DELTAPOS, IDC_HIST_UPPERSPIN, IDC_HIST_LOWERSPIN, OnSpinRange)
ON_CBN_SELCHANGE(IDC_HIST_CHANNEL, OnChannel)
ON_BN_CLICKED(IDC_HIST_SHOWALL, OnShowAll)
ON_BN_CLICKED(IDC_HIST_COLOR, OnDisplayColor)
ON_BN_CLICKED(IDC_HIST_OPTIONS, OnOptions)
END_MESSAGE_MAP()

CCountHistogramDlg::CCountHistogramDlg(CountViewLink* view, bool rgb, double resolution)
    : CDialog(IDD_COUNT_HISTOGRAM),
      m_settings(ReadCountOptions(resolution)),
      m_rgb(rgb),
      m_view(view),
      m_continued(false),
      m_graph(this) {
  m_settings.display_color = static_cast<COLORREF>(Profile(L"CountHistogramDlg", L"zcolor", kGreen));
  // The colour model chosen here is fixed for the dialog's life and decides the channel names, the
  // histogram query and the readout. The upper bounds of a fresh count come later, from the
  // histogram peaks in OnInitDialog.
  m_engine = ObjCountCreate(view->CountImage(), rgb ? kCountRgbHistogram : kCountHsvHistogram);
}

CCountHistogramDlg::CCountHistogramDlg(CountViewLink* view, bool rgb, CObjCount* engine, const uint16_t low[4],
                                       const uint16_t high[4], const CountSettings& settings)
    : CDialog(IDD_COUNT_HISTOGRAM),
      m_engine(engine),
      m_settings(settings),
      m_rgb(rgb),
      m_view(view),
      m_continued(true),
      m_graph(this) {
  // Takes the three channel bounds of the earlier count. The fourth slot is pinned to 0..255
  // whatever the caller passes; Refresh sends just the first three to the engine.
  for (int i = 0; i < 3; ++i) m_low[i] = low[i], m_high[i] = high[i];
  m_low[3] = 0, m_high[3] = 255;
}

CCountHistogramDlg::~CCountHistogramDlg() {
  // EndCountHistogram passes settings and bounds but not the engine, so one created here is freed
  // after OK and after Cancel alike. A continued engine stays with its owner.
  if (!m_continued) ObjCountDestroy(m_engine);
}

BOOL CCountHistogramDlg::CreateModeless(CWnd* parent) {
  return CDialog::Create(IDD_COUNT_HISTOGRAM, parent);
}

BOOL CCountHistogramDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  PdTranslateDialog(m_hWnd, L"IDD_COUNT_HISTORGRAM");
  m_graph.SubclassDlgItem(IDC_HIST_GRAPH, this);
  m_lower.SubclassDlgItem(IDC_HIST_LOWER, this);
  m_upper.SubclassDlgItem(IDC_HIST_UPPER, this);
  // Enter in either field arrives as a distinct message, which is how the dialog tells the two
  // bounds apart.
  m_lower.m_nReturnMessage = WM_COUNT_LOWER_RETURN;
  m_upper.m_nReturnMessage = WM_COUNT_UPPER_RETURN;
  for (int id : {IDC_HIST_LOWER, IDC_HIST_UPPER}) ::SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, 3, 0);
  for (int id : {IDC_HIST_LOWERSPIN, IDC_HIST_UPPERSPIN}) ::SendDlgItemMessageW(m_hWnd, id, UDM_SETRANGE32, 0, 255);
  // The entries follow the engine's channel order, blue, green, red or H, S, V, so a list position
  // can index m_low, m_high and the histogram directly.
  if (m_rgb)
    Fill(m_hWnd, IDC_HIST_CHANNEL,
         {"ids_zoltview_camerapane_blue", "ids_zoltview_camerapane_green", "ids_zoltview_camerapane_red"}, 0);
  else
    Fill(m_hWnd, IDC_HIST_CHANNEL, {"ids_counthis_h", "ids_counthis_s", "ids_counthis_v"}, 0);
  float hist[3 * 256] = {};
  // Peaks start at 255, so a channel the engine does not fill in begins with the full upper range.
  int32_t peaks[3] = {255, 255, 255};
  if (m_rgb)
    ObjCountGetHistogramRgb(m_engine, hist, &peaks[0], &peaks[1], &peaks[2]);
  else
    ObjCountGetHistogramHsv(m_engine, hist, &peaks[0], &peaks[1], &peaks[2]);
  // A fresh count starts with the upper bounds at the peaks; a continued one keeps the bounds it
  // was given.
  if (!m_continued)
    for (int c = 0; c < 3; ++c) m_high[c] = static_cast<uint16_t>(Clamp(peaks[c], 0, 255));
  // The graph's tables are luminance, red, green, blue and it draws its channel c from table 3 - c.
  float tables[4 * 256] = {};
  // Channel 0 lands at offset 768 and channel 2 at 256; the first 256 entries stay zero.
  for (int c = 0; c < 3; ++c) std::copy(hist + c * 256, hist + (c + 1) * 256, tables + (3 - c) * 256);
  m_graph.SetHistogram(tables);
  m_graph.SetActive(TRUE);
  // The channel is remembered separately for each colour model, as the same position means
  // something different in each.
  const int channel = Clamp(Profile(L"CountHistogramDlg", m_rgb ? L"RgbChannel" : L"HsvChannel", 0), 0, 2);
  ::SendDlgItemMessageW(m_hWnd, IDC_HIST_CHANNEL, CB_SETCURSEL, static_cast<WPARAM>(channel), 0);
  m_graph.SetChannel(channel);
  SetUpColorButton(m_color, this, IDC_HIST_COLOR, kGreen, m_settings.display_color);
  // Needs the channel selection, the bounds and the colour button in place, since it reads them to
  // fill the edit fields and send the first preview.
  Refresh();
  const bool all = Profile(L"CountHistogramDlg", L"ShowAll", 1) != 0;
  ::CheckDlgButton(m_hWnd, IDC_HIST_SHOWALL, all ? BST_CHECKED : BST_UNCHECKED);
  m_graph.SetAllChannels(all ? TRUE : FALSE);
  ShowPixelColor(0xFF000000u);
  // A fresh histogram can be accepted at once because the peaks already give it a range; a
  // continued one waits for a change.
  Enable(m_hWnd, IDOK, !m_continued);
  return TRUE;
}

int CCountHistogramDlg::Channel() const {
  return Clamp(static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_HIST_CHANNEL, CB_GETCURSEL, 0, 0)), 0, 2);
}

COLORREF CCountHistogramDlg::DisplayColor() const {
  return m_color.m_hWnd != nullptr ? ButtonColor(m_color) : m_settings.display_color;
}

// Same packing and "no pixel" value as in the colour cube dialog, but with the radius fixed at 0.
// In HSV mode the low byte is V.
uint32_t CCountHistogramDlg::SampleColor(int x, int y) const {
  int32_t c2 = -1, c1 = -1, c0 = -1;
  ObjCountSampleColor(m_engine, x, y, 0, &c2, &c1, &c0);
  if (c2 < 0 || c1 < 0 || c0 < 0) return 0xFF000000u;
  return static_cast<uint32_t>(c2) | static_cast<uint32_t>(c1) << 8 | static_cast<uint32_t>(c0) << 16;
}

void CCountHistogramDlg::ShowPixelColor(uint32_t packed) {
  const wchar_t* model = m_rgb ? L"RGB" : L"HSV";
  wchar_t text[64];
  if (packed < 0x01000000u) {
    // The packed value holds channels 2, 1, 0: R, G, B, or V, S, H.
    const unsigned c2 = packed & 0xFF, c1 = (packed >> 8) & 0xFF, c0 = (packed >> 16) & 0xFF;
    // The two models print in opposite channel order: 0x001E140A reads as 10, 20, 30 in RGB and as
    // 30, 20, 10 in HSV.
    if (m_rgb)
      wsprintfW(text, L"RGB: %u, %u, %u", c2, c1, c0);
    else
      wsprintfW(text, L"HSV: %u, %u, %u", c0, c1, c2);
  } else {
    wsprintfW(text, L"%s: ", model);
  }
  ::SetDlgItemTextW(m_hWnd, IDC_HIST_READOUT, text);
}

BOOL CCountHistogramDlg::GetRange(uint16_t low[4], uint16_t high[4]) {
  for (int i = 0; i < 4; ++i) low[i] = m_low[i], high[i] = m_high[i];
  return TRUE;
}

// Equal bounds return early, so setting the same range again neither enables OK nor triggers a new
// preview. New bounds are stored before Refresh, which works from the members.
BOOL CCountHistogramDlg::SetRange(const uint16_t low[4], const uint16_t high[4]) {
  if (std::equal(low, low + 4, m_low) && std::equal(high, high + 4, m_high)) return TRUE;
  for (int i = 0; i < 4; ++i) m_low[i] = low[i], m_high[i] = high[i];
  Enable(m_hWnd, IDOK, true);
  Refresh();
  return TRUE;
}

// Brings the edit fields, the engine's preview and the view in line with the current bounds and
// colour. The fields show the selected channel, while the preview uses the bounds of all three.
void CCountHistogramDlg::Refresh() {
  const int c = Channel();
  wchar_t text[16];
  auto show = [&](int id, unsigned v) {
    wsprintfW(text, L"%u", v);
    // Rewriting identical text would needlessly reset the caret while the user is in the field.
    if (zv::adjust::WindowText(::GetDlgItem(m_hWnd, id)) != reinterpret_cast<const char16_t*>(text))
      ::SetDlgItemTextW(m_hWnd, id, text);
  };
  show(IDC_HIST_LOWER, m_low[c]);
  show(IDC_HIST_UPPER, m_high[c]);
  CountRenderParams p{};
  // The engine takes channel 2 first, and a range as its lower bound plus a width. Lows {10, 20,
  // 30} with highs {110, 220, 230} become values {30, 20, 10} and spreads {200, 200, 100}. A low
  // above its high would make the width negative; TakeBound prevents that for typed values.
  for (int i = 0; i < 3; ++i) {
    p.values[i] = m_low[2 - i];
    p.spreads[i] = m_high[2 - i] - m_low[2 - i];
  }
  SplitColor(DisplayColor(), p.display_colour);
  ObjCountPreviewHistogram(m_engine, &p, m_view->CountImage());
  m_view->CountPreviewChanged();
}

// Applies a typed bound to the selected channel, capped at 255; text that is not a number is
// ignored. A bound that crosses the other one swaps roles with it: with 50..100, a lower bound of
// 150 gives 100..150, and an upper bound of 20 gives 20..50.
void CCountHistogramDlg::TakeBound(bool lower) {
  BOOL ok = FALSE;
  const UINT typed = ::GetDlgItemInt(m_hWnd, lower ? IDC_HIST_LOWER : IDC_HIST_UPPER, &ok, FALSE);
  if (!ok) return;
  const uint16_t v = static_cast<uint16_t>(std::min<UINT>(typed, 255));
  const int c = Channel();
  uint16_t low[4], high[4];
  GetRange(low, high);
  if (lower) {
    if (v > high[c])
      low[c] = high[c], high[c] = v;
    else
      low[c] = v;
  } else {
    if (v < low[c])
      high[c] = low[c], low[c] = v;
    else
      high[c] = v;
  }
  // Compared before SetRange, which overwrites the members and would hide the difference.
  const bool changed = !std::equal(low, low + 4, m_low) || !std::equal(high, high + 4, m_high);
  SetRange(low, high);
  // SetRange skips its refresh when nothing changed, yet the field may still need correcting: 300
  // typed over a bound of 255 must go back to showing 255.
  Refresh();
  if (changed) m_graph.Invalidate();
}

// Reuses the messages the edit fields send on Enter, so arrows and typing share one path.
void CCountHistogramDlg::OnSpinRange(UINT id, NMHDR*, LRESULT* result) {
  *result = 0;
  // The buddy shows the new value once the arrow's step is done.
  ::PostMessageW(m_hWnd, id == IDC_HIST_LOWERSPIN ? WM_COUNT_LOWER_RETURN : WM_COUNT_UPPER_RETURN, 0, 0);
}

// Each channel has its own bounds, so Refresh loads those of the newly chosen channel into the
// edit fields.
void CCountHistogramDlg::OnChannel() {
  const int c = Channel();
  m_graph.SetChannel(c);
  WriteProfile(L"CountHistogramDlg", m_rgb ? L"RgbChannel" : L"HsvChannel", c);
  Refresh();
  m_graph.Invalidate();
}

// Changes the drawing alone; the choice reaches the profile in OnOK.
void CCountHistogramDlg::OnShowAll() {
  m_graph.SetAllChannels(Checked(m_hWnd, IDC_HIST_SHOWALL) ? TRUE : FALSE);
  m_graph.Invalidate();
}

void CCountHistogramDlg::OnDisplayColor() {
  m_settings.display_color = DisplayColor();
  Enable(m_hWnd, IDOK, true);
  Refresh();
}

// As in the colour cube dialog, the display colour is kept when the edited settings replace the
// old ones. No new preview is needed, because Refresh uses just the bounds and the display colour.
void CCountHistogramDlg::OnOptions() {
  CCountOptionsDlg options(m_settings, this);
  if (options.DoModal() != IDOK) return;
  const COLORREF display = m_settings.display_color;
  m_settings = options.m_settings;
  m_settings.display_color = display;
  Enable(m_hWnd, IDOK, true);
}

void CCountHistogramDlg::OnOK() {
  WriteProfile(L"CountHistogramDlg", L"ShowAll", Checked(m_hWnd, IDC_HIST_SHOWALL) ? 1 : 0);
  m_settings.display_color = DisplayColor();
  WriteProfile(L"CountHistogramDlg", L"zcolor", static_cast<int>(m_settings.display_color));
  Close(true);
}

void CCountHistogramDlg::OnCancel() {
  Close(false);
}

// Same order as in the colour cube dialog: restore the picture, report to the view, then destroy.
// The bounds are passed on after Cancel too, with the accepted flag telling the view which case it
// is.
void CCountHistogramDlg::Close(bool accepted) {
  if (m_closing) return;
  m_closing = true;
  CountRenderParams p{};
  for (int i = 0; i < 3; ++i) p.spreads[i] = 255;   // the whole cube: the view's pixels back
  ObjCountPreviewHistogram(m_engine, &p, m_view->CountImage());
  m_view->CountPreviewChanged();
  m_accepted = accepted;
  m_view->EndCountHistogram(accepted, m_settings, m_rgb, m_low, m_high);
  DestroyWindow();
}

void CCountHistogramDlg::PostNcDestroy() {
  delete this;
}

// ---- result list

void CMFCListCtrlSegmResult::BuildColumns() {
  // DeleteColumn fails once no column is left, which ends the loop.
  while (DeleteColumn(0)) {
  }
  const std::vector<const char*> keys = ResultColumnKeys(m_shape);
  CRect client;
  GetClientRect(&client);
  // Shares the width left after a vertical scroll bar and a small margin. A 640-pixel client with
  // a 17-pixel bar and five columns gives (640 - 17 - 6) / 5 = 123; very narrow windows stop at
  // 20. The key list must not be empty, as its size is the divisor.
  const int width =
      std::max(20, (client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - 6) / static_cast<int>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) InsertColumn(static_cast<int>(i), W(Text(keys[i])), LVCFMT_LEFT, width);
}

// Null records or a count of zero or less give an empty list. Records are copied, but the picture
// is kept as a pointer and must stay alive while the list may still export it. Sorting starts
// over, and columns are rebuilt only for a different shape, which decides their set.
void CMFCListCtrlSegmResult::SetResults(const PackedDib* image, const CountObjectInfo* records, int count, int shape) {
  m_records.assign(records, records + (records != nullptr && count > 0 ? count : 0));
  m_order = m_records;
  m_iSortedColumn = -1;
  m_bAscending = TRUE;
  m_image = image;
  if (shape != m_shape) {
    m_shape = shape;
    BuildColumns();
  }
  FillRows();
}

// Rebuilds the rows from m_order. While m_filling is set, OnItemChanged ignores the notifications
// that deleting and inserting items raise; without it, the view would redraw its labels once for
// many of the rows. Drawing is suspended for the same stretch to avoid flicker.
void CMFCListCtrlSegmResult::FillRows() {
  m_filling = true;
  SetRedraw(FALSE);
  DeleteAllItems();
  const double c = UnitsPerPixel(m_resolution, UnitFactor());
  const std::vector<ResultRow> rows =
      ResultRows(m_order, Ascending(), m_shape, c, zv::layers::LayerState().settings.decimal, Text("ids_avg"));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int at = InsertItem(static_cast<int>(i), W(rows[i].cells[0]));
    for (size_t j = 1; j < rows[i].cells.size(); ++j) SetItemText(at, static_cast<int>(j), W(rows[i].cells[j]));
    // The object number travels with the row, so a selection can be traced after sorting. Going
    // through intptr_t keeps the sign, and OnItemChanged relies on it to skip negative numbers.
    SetItemData(at, static_cast<DWORD_PTR>(static_cast<intptr_t>(rows[i].number)));
  }
  SetRedraw(TRUE);
  Invalidate();
  m_filling = false;
}

// Sorts from m_records rather than from the current order, so earlier sorts leave no trace. The
// direction is not applied here but in ResultRows, which FillRows calls with the new flag.
void CMFCListCtrlSegmResult::Sort(int column, BOOL ascending, BOOL add) {
  InitHeader();
  m_iSortedColumn = column;
  m_bAscending = ascending;
  m_wndHeader.SetSortColumn(column, ascending, add);
  m_order = SortResults(m_records, m_shape, column);
  FillRows();
}

BEGIN_MESSAGE_MAP(CCountResultDlg, CDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_RESULT_LIST, OnItemChanged)
ON_BN_CLICKED(IDC_RESULT_EXPORT, OnExport)
END_MESSAGE_MAP()

CCountResultDlg::CCountResultDlg(CountViewLink* view, const PackedDib* image, const CountObjectInfo* records, int count,
                                 int shape, double resolution)
    : CDialog(IDD_COUNT_RESULT), m_view(view) {
  // Fills the list object directly because it has no window yet; SetResults would go on to touch
  // the control. OnInitDialog builds the columns and rows from these members.
  m_list.m_records.assign(records, records + (records != nullptr && count > 0 ? count : 0));
  m_list.m_order = m_list.m_records;
  m_list.m_shape = shape;
  m_list.m_resolution = resolution;
  m_list.m_image = image;
}

BOOL CCountResultDlg::CreateModeless(CWnd* parent) {
  return CDialog::Create(IDD_COUNT_RESULT, parent);
}

BOOL CCountResultDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  PdTranslateDialog(m_hWnd, L"IDD_COUNT_RESULT");
  // The list has to be attached before its style, columns and rows can be set.
  m_list.SubclassDlgItem(IDC_RESULT_LIST, this);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  m_list.BuildColumns();
  m_list.FillRows();
  Enable(m_hWnd, IDC_RESULT_EXPORT, !m_list.m_records.empty());
  return TRUE;
}

// Collects the whole selection afresh on each notification instead of tracking single changes. An
// empty selection is passed as a null pointer with a count of 0.
void CCountResultDlg::OnItemChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  if (m_list.m_filling) return;
  std::vector<int32_t> numbers;
  for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED)) {
    const auto n = static_cast<int32_t>(static_cast<intptr_t>(m_list.GetItemData(i)));
    if (n >= 0) numbers.push_back(n);
  }
  m_view->RedrawCountLabels(numbers.empty() ? nullptr : numbers.data(), static_cast<int>(numbers.size()));
}

void CCountResultDlg::OnCancel() {
  // The dialog is modeless, so it is destroyed outright; EndDialog would leave it hidden.
  DestroyWindow();
}

void CCountResultDlg::PostNcDestroy() {
  // The view is told first, while m_view can still be read, so that it can drop its reference to
  // this dialog.
  m_view->CountResultClosed();
  delete this;
}

// ---- export

namespace {

// Starts the spreadsheet program in its own process and returns its automation interface. The
// caller owns the reference in *app, which stays null on failure; the error code is kept for
// ShowExportFailure. The first reference is released whether or not the query succeeds.
HRESULT CreateSpreadsheet(IDispatch** app) {
  *app = nullptr;
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(L"Excel.Application", &clsid);
  if (FAILED(hr)) return hr;
  IUnknown* unknown = nullptr;
  hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (FAILED(hr)) return hr;
  hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(app));
  unknown->Release();
  return hr;
}

// Clears the pointer as well, so releasing twice or releasing something that was never obtained
// does nothing.
void Release(IDispatch*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}
// Numeric variants own no memory, so these helpers return them by value and nobody has to clear
// them.
VARIANT I2(short v) {
  VARIANT x;
  ::VariantInit(&x);
  V_VT(&x) = VT_I2, V_I2(&x) = v;
  return x;
}
VARIANT I4(int v) {
  VARIANT x;
  ::VariantInit(&x);
  V_VT(&x) = VT_I4, V_I4(&x) = v;
  return x;
}
VARIANT R4(float v) {
  VARIANT x;
  ::VariantInit(&x);
  V_VT(&x) = VT_R4, V_R4(&x) = v;
  return x;
}
// Owns the string inside a VARIANT. Copying is forbidden because two destructors would free the
// same string. Callers pass v as a plain copy, so the Bstr must outlive the call that uses it.
struct Bstr {
  VARIANT v;
  explicit Bstr(const std::u16string& s) {
    ::VariantInit(&v);
    V_VT(&v) = VT_BSTR, V_BSTR(&v) = ::SysAllocStringLen(W(s), static_cast<UINT>(s.size()));
  }
  ~Bstr() { ::VariantClear(&v); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

// Calls a member by name: the name is resolved to an identifier, then invoked. The arguments
// remain the caller's to free, since the vectors hold plain VARIANT copies.
HRESULT Call(IDispatch* obj, const WCHAR* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  if (obj == nullptr) return E_POINTER;
  DISPID id = 0;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = obj->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // Automation expects the last argument first, so callers can write them in natural order: {file,
  // 0, -1} is passed as -1, 0, file.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{};
  params.cArgs = static_cast<UINT>(reversed.size());
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  if (result != nullptr) ::VariantInit(result);
  return obj->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}
// For methods that must return an object. The reference in the result passes to *out, which is why
// the variant is not cleared on success. Any other kind of result is cleared and reported as a
// type mismatch, leaving *out null.
HRESULT CallObject(IDispatch* obj, const WCHAR* name, std::vector<VARIANT> args, IDispatch** out) {
  *out = nullptr;
  VARIANT r;
  HRESULT hr = Call(obj, name, DISPATCH_METHOD, std::move(args), &r);
  if (FAILED(hr)) return hr;
  if (V_VT(&r) != VT_DISPATCH || V_DISPATCH(&r) == nullptr) {
    ::VariantClear(&r);
    return DISP_E_TYPEMISMATCH;
  }
  *out = V_DISPATCH(&r);
  return S_OK;
}
// The same name serves as both corners, so the range is a single cell.
HRESULT Cell(IDispatch* sheet, const std::string& name, IDispatch** range) {
  Bstr text(zv::adjust::Widen(name));
  return zv::layers::disp_get2(L"Range", sheet, range, text.v, text.v);
}

// A fresh GUID as the file name keeps separate exports from overwriting one another. An empty
// result means the folder or the name could not be obtained, and the caller skips the picture.
std::u16string TempBmpPath() {
  WCHAR dir[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
  GUID g;
  WCHAR guid[64] = {};
  if (n == 0 || n > MAX_PATH || FAILED(::CoCreateGuid(&g)) || !::StringFromGUID2(g, guid, 64)) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(dir)) + reinterpret_cast<const char16_t*>(guid) + u".bmp";
}

// Places the counted picture below the table by way of a temporary bitmap file. It returns
// nothing, so a failure here costs the picture but not the export.
void AddPicture(IDispatch* shapes, IDispatch* sheet, const PackedDib* image, size_t rows) {
  const std::vector<uint8_t> bytes = ExportBmpBytes(image);
  if (bytes.empty()) return;
  IDispatch* a1 = nullptr;
  double row_height = 15;
  if (SUCCEEDED(Cell(sheet, "A1", &a1))) {
    VARIANT h;
    if (SUCCEEDED(Call(a1, L"Height", DISPATCH_PROPERTYGET, {}, &h)) &&
        SUCCEEDED(::VariantChangeType(&h, &h, 0, VT_R8)))
      row_height = V_R8(&h);
    ::VariantClear(&h);
  }
  Release(a1);
  const std::u16string path = TempBmpPath();
  if (path.empty()) return;
  // Opened without sharing, so the handle has to be closed before the spreadsheet process can read
  // the file.
  HANDLE f = ::CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD wrote = 0;
    const bool ok =
        ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
    ::CloseHandle(f);
    if (ok) {
      Bstr file(path);
      // Ten objects at a row height of 15 put the top at (10 + 2) * 15 = 180. The title and the
      // objects end at 165, which leaves one row free.
      const float top = static_cast<float>((rows + 2) * row_height);
      // A picture 300 pixels wide is placed 200 wide; the height gets the same factor, so
      // proportions hold. The height goes through abs because a top-down bitmap stores it as
      // negative.
      const float w = static_cast<float>(dib_width(image)) * 2 / 3;
      const float h = static_cast<float>(std::abs(dib_height(image))) * 2 / 3;
      IDispatch* picture = nullptr;
      // The 0 and -1 mean "do not link" and "save with the document": the picture is embedded, so
      // the file can be deleted below.
      if (SUCCEEDED(CallObject(shapes, L"AddPicture", {file.v, I4(0), I4(-1), R4(0), R4(top), R4(w), R4(h)}, &picture)))
        zv::layers::disp_put_true(picture, L"LockAspectRatio");
      Release(picture);
    }
  }
  ::DeleteFileW(W(path));
}

// A server that cannot start gets its own message. Other errors show the system's text, or the
// code in hexadecimal if the system has none; the system's buffer is allocated for us and must go
// back through LocalFree.
void ShowExportFailure(HRESULT hr) {
  if (zv::layers::SpreadsheetCannotStart(hr)) {
    ShowError("ids_noexcel", MB_ICONWARNING);
    return;
  }
  WCHAR* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text),
                   0, nullptr);
  WCHAR fallback[32];
  wsprintfW(fallback, L"0x%08X", static_cast<unsigned>(hr));
  AfxMessageBox(text != nullptr ? text : fallback, MB_OK | MB_ICONINFORMATION);
  if (text != nullptr) ::LocalFree(text);
}

}   // namespace

// Builds the sheet in a hidden instance and shows it once it is filled. Each step runs only if the
// previous ones succeeded, and the pointers start as null, so one block of releases at the end
// serves every outcome. A single cell that cannot be written is skipped without failing the
// export.
HRESULT CCountResultDlg::Export() {
  CWaitCursor wait;
  IDispatch *app = nullptr, *books = nullptr, *book = nullptr, *sheets = nullptr, *sheet = nullptr, *shapes = nullptr;
  HRESULT hr = CreateSpreadsheet(&app);
  if (SUCCEEDED(hr) && app == nullptr) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = zv::layers::disp_get(L"Workbooks", app, &books);
  if (SUCCEEDED(hr)) hr = CallObject(books, L"Add", {I2(1)}, &book);
  if (SUCCEEDED(hr)) hr = zv::layers::disp_get(L"Worksheets", book, &sheets);
  if (SUCCEEDED(hr)) hr = zv::layers::disp_get1(L"Item", sheets, &sheet, I2(1));
  if (SUCCEEDED(hr)) {
    const std::vector<const char*> keys = ResultColumnKeys(m_list.m_shape);
    for (size_t j = 0; j < keys.size(); ++j) {
      IDispatch* range = nullptr;
      // One letter names the column, 'A' for the first, so this reaches 26 columns at most.
      if (SUCCEEDED(Cell(sheet, std::string(1, static_cast<char>('A' + j)) + "1", &range))) {
        Bstr title(Text(keys[j]));
        zv::layers::disp_put_value(range, title.v);
      }
      Release(range);
    }
    const double c = UnitsPerPixel(m_list.m_resolution, UnitFactor());
    // The same call as in FillRows, so the sheet follows the list's current sort order, units and
    // decimals.
    const std::vector<ResultRow> rows = ResultRows(m_list.m_order, m_list.Ascending(), m_list.m_shape, c,
                                                   zv::layers::LayerState().settings.decimal, Text("ids_avg"));
    const size_t n = m_list.m_records.size();
    // Stops at the number of objects, so a row that ResultRows adds after them is not exported.
    for (size_t r = 0; r < n && r < rows.size(); ++r) {
      for (size_t j = 0; j < rows[r].cells.size(); ++j) {
        IDispatch* range = nullptr;
        // Row 1 holds the titles, so the first object starts in row 2: r = 0, j = 1 is cell B2.
        if (SUCCEEDED(Cell(sheet, std::string(1, static_cast<char>('A' + j)) + std::to_string(r + 2), &range))) {
          // The object number goes in as a number; the other cells carry the text formatted for
          // the list.
          if (j == 0) {
            zv::layers::disp_put_value(range, I4(rows[r].number));
          } else {
            Bstr value(rows[r].cells[j]);
            zv::layers::disp_put_value(range, value.v);
          }
        }
        Release(range);
      }
    }
    if (m_list.m_image != nullptr) {
      hr = zv::layers::disp_get(L"Shapes", sheet, &shapes);
      if (SUCCEEDED(hr)) AddPicture(shapes, sheet, m_list.m_image, n);
    }
  }
  if (SUCCEEDED(hr)) hr = zv::layers::disp_put_true(app, L"Visible");
  // Handing control to the user keeps the program open after the last reference is released below.
  if (SUCCEEDED(hr)) hr = zv::layers::disp_put_true(app, L"UserControl");
  if (FAILED(hr)) {
    // The instance is still hidden when an earlier step fails, so without Quit it could linger
    // unseen.
    if (app != nullptr) Call(app, L"Quit", DISPATCH_METHOD, {}, nullptr);
    ShowExportFailure(hr);
  }
  Release(shapes);
  Release(sheet);
  Release(sheets);
  Release(book);
  Release(books);
  Release(app);
  return hr;
}

}   // namespace zv::count
