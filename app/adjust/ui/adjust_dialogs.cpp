/*
 * Runs the image adjustment dialogs: each loads its controls from members or stored settings,
 * follows the user's changes, and leaves the result in members or in the caller's parameter
 * record. The slider dialogs share one path: a scroll message reads the sliders, shows the
 * numbers, reverts the host's image and applies the new values to it. The pseudo colour dialog
 * instead keeps its own copy of the image and maps afresh from that. The curve, range and
 * threshold dialogs work directly on a record that must outlive them. Flags such as m_busy and
 * m_ready keep text written by the code from being handled as typing.
 */
#include "app/adjust/ui/adjust_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/adjust/ui/adjust_res.h"
#include "app/adjust/ui/pd_text.h"
#include "app/image/filters/histogram.h"
#include "app/image/point/point.h"

using zv::adjust::Text;
using zv::adjust::W;

namespace {

// Sixteen characters hold the longest result, "-2147483648" with its terminator. Callers cast
// unsigned sizes to int first, because the format is signed.
void SetItemInt(HWND dlg, int id, int value) {
  wchar_t text[16];
  wsprintfW(text, L"%d", value);
  ::SetDlgItemTextW(dlg, id, text);
}

std::u16string ItemText(HWND dlg, int id) {
  return zv::adjust::WindowText(::GetDlgItem(dlg, id));
}

// The list position is the method number itself, 0 bilinear and 1 bicubic. The dialogs store that
// position as a setting and ClampChoice limits it to these two, so entries can't be reordered or
// added here alone.
void FillMethods(HWND combo, int selected) {
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(Text("ids_pddll_scale_bilinear"))));
  ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(Text("ids_pddll_scale_bicubic"))));
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The framework's number check takes "nan" and "inf" for numbers; no field here accepts them.
void RequireFinite(CDataExchange* dx, double value) {
  // Nothing is checked while values travel from members to controls; only input being read back
  // can be refused.
  if (!dx->m_bSaveAndValidate || std::isfinite(value)) return;
  AfxMessageBox(L"Please enter a number.", MB_ICONEXCLAMATION);
  // Fail throws, so the rest of the caller's DoDataExchange is skipped and UpdateData returns
  // FALSE, which keeps the dialog open.
  dx->Fail();
}

int ClampChoice(DWORD stored) {
  // The cast lets a huge stored number turn negative and end at 0: 0xFFFFFFFF becomes -1 and gives
  // 0, while 7 gives 1.
  const int v = static_cast<int>(stored);
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

}   // namespace

// ---- the slider dialogs

BEGIN_MESSAGE_MAP(CAdjustPreviewDlg, CDialog)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

void CAdjustPreviewDlg::InitSlider(int id, int lo, int hi, int tick, int pos) {
  // The range has to be set before the position, since the slider limits a position to its current
  // range. MAKELPARAM packs both ends as 16-bit words that the slider reads as signed, so -150
  // survives but limits must stay within a short.
  HWND s = ::GetDlgItem(m_hWnd, id);
  ::SendMessageW(s, TBM_SETRANGE, TRUE, MAKELPARAM(lo, hi));
  ::SendMessageW(s, TBM_SETTICFREQ, static_cast<WPARAM>(tick), 0);
  ::SendMessageW(s, TBM_SETPOS, TRUE, pos);
}

int CAdjustPreviewDlg::SliderPos(int id) const {
  return static_cast<int>(::SendMessageW(::GetDlgItem(m_hWnd, id), TBM_GETPOS, 0, 0));
}

void CAdjustPreviewDlg::SetInt(int id, int value) {
  SetItemInt(m_hWnd, id, value);
}

void CAdjustPreviewDlg::OnHScroll(UINT code, UINT, CScrollBar*) {
  // Nothing previews while the thumb is dragged; its release (TB_ENDTRACK) and every step do.
  if (code == TB_THUMBTRACK) return;
  // ReadSliders returns false when no value differs from the last reading. The end-of-scroll
  // message that follows a step therefore doesn't run the same preview twice.
  if (!ReadSliders()) return;
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  ShowValues();
  Preview();
}

// The revert comes first so that the values apply to the original pixels. Without it, moving
// brightness from 10 to 20 would add 20 on top of the 10 already there. The image pointer is
// fetched after the revert, in case the revert replaced the block.
void CAdjustPreviewDlg::Preview() {
  if (m_host == nullptr) return;
  m_host->RevertImage();
  PackedDib* image = m_host->Image();
  if (image != nullptr && Apply(image)) m_host->Refresh();
}

void CAdjustPreviewDlg::OnOK() {
  // The return value is ignored on purpose of the flow: the preview below runs even if nothing
  // moved since the last one, and its result is the image that stays.
  ReadSliders();
  Preview();
  EndDialog(IDOK);
}

void CAdjustPreviewDlg::OnCancel() {
  // Cancel undoes the last preview in the host's image and repaints it; without a host there is
  // nothing to undo.
  if (m_host != nullptr) {
    m_host->RevertImage();
    m_host->Refresh();
  }
  EndDialog(IDCANCEL);
}

BOOL CAdjustBCDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, m_key);
  CDialog::OnInitDialog();
  InitSlider(IDC_BC_BRIGHTNESS, -150, 150, 10, m_brightness);
  InitSlider(IDC_BC_CONTRAST, -150, 150, 10, m_contrast);
  ShowValues();
  // OK stays disabled until OnHScroll finds a changed value. Setting a slider position from code
  // sends no scroll message, so the set-up above can't enable it.
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}
bool CAdjustBCDlg::ReadSliders() {
  const int b = SliderPos(IDC_BC_BRIGHTNESS), c = SliderPos(IDC_BC_CONTRAST);
  // The members hold the previous reading, so the comparison must come before they are
  // overwritten.
  const bool changed = b != m_brightness || c != m_contrast;
  m_brightness = b, m_contrast = c;
  return changed;
}
void CAdjustBCDlg::ShowValues() {
  SetInt(IDC_BC_BRIGHTNESS_TEXT, m_brightness);
  SetInt(IDC_BC_CONTRAST_TEXT, m_contrast);
}
bool CAdjustBCDlg::Apply(PackedDib* image) {
  // The order matters: contrast works on pixels that brightness has already shifted, and swapping
  // the calls would give a different image.
  pd_brightness(image, m_brightness);
  pd_contrast(image, m_contrast);
  return true;
}

BEGIN_MESSAGE_MAP(CAdjustColorDlg, CAdjustPreviewDlg)
ON_BN_CLICKED(IDC_COLOR_RGB, OnModeRgb)
ON_BN_CLICKED(IDC_COLOR_CMYK, OnModeCmyk)
ON_BN_CLICKED(IDC_COLOR_HSI, OnModeHsi)
ON_BN_CLICKED(IDC_COLOR_HLS, OnModeHls)
END_MESSAGE_MAP()

BOOL CAdjustColorDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, m_key);
  CDialog::OnInitDialog();
  ::CheckRadioButton(m_hWnd, IDC_COLOR_RGB, IDC_COLOR_HLS, IDC_COLOR_RGB);
  // SetMode fills in labels, ranges, numbers and the OK state, so this dialog needs no slider
  // set-up of its own. The mode matches the radio button checked above.
  SetMode(0);
  return TRUE;
}
// Switches the three sliders to another colour model. The row in kModes is also the mode number
// that Apply hands to pd_adjust_color, so the rows must keep their order. Mode 2, for example,
// gives sliders of -180 to 180, -275 to 275 and -442 to 442.
void CAdjustColorDlg::SetMode(int mode) {
  struct Mode {
    const wchar_t* labels[3];
    int range[3], tick[3];
  };
  static const Mode kModes[4] = {{{L"R", L"G", L"B"}, {100, 100, 100}, {10, 10, 10}},
                                 {{L"C", L"M", L"Y"}, {100, 100, 100}, {10, 10, 10}},
                                 {{L"H", L"S", L"I"}, {180, 275, 442}, {20, 20, 20}},
                                 {{L"H", L"L", L"S"}, {180, 100, 100}, {20, 10, 10}}};
  static const int kLabels[3] = {IDC_COLOR_LABEL1, IDC_COLOR_LABEL2, IDC_COLOR_LABEL3};
  static const int kSliders[3] = {IDC_COLOR_SLIDER1, IDC_COLOR_SLIDER2, IDC_COLOR_SLIDER3};
  m_mode = std::clamp(mode, 0, 3);
  const Mode& m = kModes[m_mode];
  // The amounts go to 0 together with the slider positions below. If only one side were reset, the
  // next ReadSliders would report a change the user didn't make.
  m_amount1 = m_amount2 = m_amount3 = 0;
  for (int i = 0; i < 3; ++i) {
    ::SetDlgItemTextW(m_hWnd, kLabels[i], m.labels[i]);
    InitSlider(kSliders[i], -m.range[i], m.range[i], m.tick[i], 0);
  }
  ShowValues();
  GetDlgItem(IDOK)->EnableWindow(FALSE);
}
bool CAdjustColorDlg::ReadSliders() {
  const int a = SliderPos(IDC_COLOR_SLIDER1), b = SliderPos(IDC_COLOR_SLIDER2), c = SliderPos(IDC_COLOR_SLIDER3);
  const bool changed = a != m_amount1 || b != m_amount2 || c != m_amount3;
  m_amount1 = a, m_amount2 = b, m_amount3 = c;
  return changed;
}
void CAdjustColorDlg::ShowValues() {
  SetInt(IDC_COLOR_VALUE1, m_amount1);
  SetInt(IDC_COLOR_VALUE2, m_amount2);
  SetInt(IDC_COLOR_VALUE3, m_amount3);
}
bool CAdjustColorDlg::Apply(PackedDib* image) {
  pd_adjust_color(image, m_mode, m_amount1, m_amount2, m_amount3);
  return true;
}

BOOL CAdjustGammaDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, m_key);
  CDialog::OnInitDialog();
  InitSlider(IDC_GAMMA_SLIDER, 0, 30, 1, m_position);
  ShowValues();
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}
bool CAdjustGammaDlg::ReadSliders() {
  const int p = SliderPos(IDC_GAMMA_SLIDER);
  const bool changed = p != m_position;
  m_position = p;
  // The gamma is parsed from the very text that ShowValues displays, so the applied number is the
  // one on screen. It is set even when the slider hasn't moved, which gives OnOK a value that fits
  // the position.
  m_gamma = std::atof(GammaText(p).c_str());
  return changed;
}
void CAdjustGammaDlg::ShowValues() {
  ::SetDlgItemTextW(m_hWnd, IDC_GAMMA_TEXT, W(zv::adjust::Widen(GammaText(m_position))));
}
bool CAdjustGammaDlg::Apply(PackedDib* image) {
  // A zero result from pd_gamma becomes false here, and Preview then skips the refresh. The other
  // slider dialogs return true unconditionally.
  return pd_gamma(image, m_gamma) != 0;
}

BOOL CAdjustHmsDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, m_key);
  CDialog::OnInitDialog();
  InitSlider(IDC_HMS_HIGHLIGHT, -100, 100, 10, m_highlight);
  InitSlider(IDC_HMS_MIDTONE, -100, 100, 10, m_midtone);
  InitSlider(IDC_HMS_SHADOW, -100, 100, 10, m_shadow);
  ShowValues();
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}
bool CAdjustHmsDlg::ReadSliders() {
  const int h = SliderPos(IDC_HMS_HIGHLIGHT), m = SliderPos(IDC_HMS_MIDTONE), s = SliderPos(IDC_HMS_SHADOW);
  // All three values are compared against the last reading in one go, so moving one slider is
  // enough to rerun the whole adjustment with all of them.
  const bool changed = h != m_highlight || m != m_midtone || s != m_shadow;
  m_highlight = h, m_midtone = m, m_shadow = s;
  return changed;
}
void CAdjustHmsDlg::ShowValues() {
  SetInt(IDC_HMS_HIGHLIGHT_TEXT, m_highlight);
  SetInt(IDC_HMS_MIDTONE_TEXT, m_midtone);
  SetInt(IDC_HMS_SHADOW_TEXT, m_shadow);
}
bool CAdjustHmsDlg::Apply(PackedDib* image) {
  pd_adjust_hms(image, m_highlight, m_midtone, m_shadow);
  return true;
}

// ---- auto correction

namespace {
// These three tables run in parallel with m_values, m_edits and m_spins: one index stands for the
// same field in all of them. A change of order in one must be made in the others, or a value lands
// under another setting's name.
const int kClipEdits[4] = {IDC_AUTO_LEVEL_LOW, IDC_AUTO_LEVEL_HIGH, IDC_AUTO_CONTRAST_LOW, IDC_AUTO_CONTRAST_HIGH};
const int kClipSpins[4] = {IDC_AUTO_LEVEL_LOW_SPIN, IDC_AUTO_LEVEL_HIGH_SPIN, IDC_AUTO_CONTRAST_LOW_SPIN,
                           IDC_AUTO_CONTRAST_HIGH_SPIN};
const wchar_t* const kClipNames[4] = {L"low_level", L"high_level", L"low_contrast", L"high_contrast"};
}   // namespace

BEGIN_MESSAGE_MAP(CAutoClippingDlg, CDialog)
ON_EN_CHANGE(IDC_AUTO_LEVEL_LOW, OnEditChange)
ON_EN_CHANGE(IDC_AUTO_LEVEL_HIGH, OnEditChange)
ON_EN_CHANGE(IDC_AUTO_CONTRAST_LOW, OnEditChange)
ON_EN_CHANGE(IDC_AUTO_CONTRAST_HIGH, OnEditChange)
END_MESSAGE_MAP()

BOOL CAutoClippingDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_AUTOSETUP");
  CDialog::OnInitDialog();
  for (int i = 0; i < 4; ++i) {
    DWORD stored = 50;
    PdReadSetting(L"Adjust", kClipNames[i], &stored, 50);
    // Settings are whole numbers in ten-thousandths, since the store holds DWORDs. The default 50
    // becomes 0.005.
    m_values[i] = static_cast<float>(stored) / 10000.0f;
    // The edit is attached before its spin button takes it as buddy, and the buddy is set before
    // range, position and step.
    m_edits[i].SubclassDlgItem(kClipEdits[i], this);
    m_spins[i].SubclassDlgItem(kClipSpins[i], this);
    m_spins[i].SetBuddy(&m_edits[i]);
    m_spins[i].SetRange(0.0f, 0.0999f);
    m_spins[i].SetPos(m_values[i]);
    m_spins[i].SetStep(0.0001f);
  }
  // This comes last because text put into the edits above can raise EN_CHANGE, which is mapped to
  // OnEditChange.
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}

void CAutoClippingDlg::DoDataExchange(CDataExchange* dx) {
  for (int i = 0; i < 4; ++i) {
    DDX_Text(dx, kClipEdits[i], m_values[i]);
    // The finite check must precede the range check: a NaN is neither below 0 nor above 0.0999 and
    // would pass it. Both follow the field's own exchange directly, so a failure returns the focus
    // to the field just read.
    RequireFinite(dx, m_values[i]);
    DDV_MinMaxFloat(dx, m_values[i], 0.0f, 0.0999f);
  }
}

void CAutoClippingDlg::OnOK() {
  // If any field is refused, nothing is written and the dialog stays open, so the four settings
  // change together.
  if (!UpdateData(TRUE)) return;
  for (int i = 0; i < 4; ++i) {
    // The reverse of the scaling in OnInitDialog. The cast drops what is finer than one
    // ten-thousandth: 0.00505 becomes 50.5 and is stored as 50.
    const float scaled = m_values[i] * 10000.0f;
    PdWriteSetting(L"Adjust", kClipNames[i], static_cast<DWORD>(static_cast<int>(scaled)));
  }
  EndDialog(IDOK);
}

// ---- depth and channel choices

BEGIN_MESSAGE_MAP(CClrQuantDlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_QUANT_24, IDC_QUANT_1, OnChoose)
END_MESSAGE_MAP()

BOOL CClrQuantDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_CLRQUANT");
  CDialog::OnInitDialog();
  // A depth other than 1, 4, 8 or 24 maps to 0, and then no button starts checked.
  const int id = m_bits == 1    ? IDC_QUANT_1
                 : m_bits == 4  ? IDC_QUANT_4
                 : m_bits == 8  ? IDC_QUANT_8
                 : m_bits == 24 ? IDC_QUANT_24
                                : 0;
  if (id != 0) ::CheckDlgButton(m_hWnd, id, BST_CHECKED);
  return TRUE;
}
// One handler serves the whole id range of the message map, so a new button whose id falls inside
// the range also arrives here and leaves m_bits alone until it gets a case.
void CClrQuantDlg::OnChoose(UINT id) {
  switch (id) {
    case IDC_QUANT_24: m_bits = 24; break;
    case IDC_QUANT_8: m_bits = 8; break;
    case IDC_QUANT_4: m_bits = 4; break;
    case IDC_QUANT_1: m_bits = 1; break;
    default: break;
  }
}

BEGIN_MESSAGE_MAP(CColorBitsDlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BITS_24, IDC_BITS_1, OnChoose)
END_MESSAGE_MAP()

BOOL CColorBitsDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_COLORBITS");
  CDialog::OnInitDialog();
  const int id = m_bits == 24  ? IDC_BITS_24
                 : m_bits == 8 ? IDC_BITS_8
                 : m_bits == 4 ? IDC_BITS_4
                 : m_bits == 1 ? IDC_BITS_1
                               : 0;
  // CheckDlgButton touches only the one control it is given, so the other three are cleared
  // explicitly. With an unknown depth all four keep their state.
  if (id != 0)
    for (int other : {IDC_BITS_24, IDC_BITS_8, IDC_BITS_4, IDC_BITS_1})
      ::CheckDlgButton(m_hWnd, other, other == id ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}
void CColorBitsDlg::OnChoose(UINT id) {
  const int bits = id == IDC_BITS_24 ? 24 : id == IDC_BITS_8 ? 8 : id == IDC_BITS_4 ? 4 : id == IDC_BITS_1 ? 1 : 0;
  // An id without a depth leaves both the choice and the check marks as they were.
  if (bits == 0) return;
  m_bits = bits;
  // The marks are set by hand to keep exactly the chosen button checked, in the same way as at the
  // start.
  for (int other : {IDC_BITS_24, IDC_BITS_8, IDC_BITS_4, IDC_BITS_1})
    ::CheckDlgButton(m_hWnd, other, static_cast<UINT>(other) == id ? BST_CHECKED : BST_UNCHECKED);
}

BEGIN_MESSAGE_MAP(CColorDlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHANNEL_RED, IDC_CHANNEL_BLUE, OnChoose)
END_MESSAGE_MAP()

BOOL CColorDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_COLORSELECT");
  CDialog::OnInitDialog();
  ::CheckDlgButton(m_hWnd, IDC_CHANNEL_RED, BST_CHECKED);
  // Has to agree with the button checked above: closing with OK and no click yields red. The
  // numbers are 1 red, 2 green, 3 blue.
  m_channel = 1;
  return TRUE;
}
void CColorDlg::OnChoose(UINT id) {
  if (id == IDC_CHANNEL_RED) m_channel = 1;
  if (id == IDC_CHANNEL_GREEN) m_channel = 2;
  if (id == IDC_CHANNEL_BLUE) m_channel = 3;
}

// ---- histogram

BEGIN_MESSAGE_MAP(CHisDlg, CDialog)
ON_CBN_SELCHANGE(IDC_HIS_CHANNEL, OnChannel)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CHisDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_HISTOGRAM");
  CDialog::OnInitDialog();
  // The template's placeholder only supplies the graph's position. Its rectangle is read, turned
  // into client coordinates as a child window needs, and the placeholder is destroyed before the
  // real graph takes its place.
  HWND place = ::GetDlgItem(m_hWnd, IDC_HIS_GRAPH_PLACE);
  CRect r;
  ::GetWindowRect(place, &r);
  ScreenToClient(&r);
  ::DestroyWindow(place);
  // Set before the window is created, since messages can reach the graph during creation.
  m_graph.m_owner = this;
  m_graph.CreateEx(0, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), L"", WS_CHILD | WS_VISIBLE, r, this, IDC_HIS_GRAPH);
  m_ref.SubclassDlgItem(IDC_HIS_REF, this);
  ComputeHisCounts(m_image, &m_graph.m_counts);
  // The height of a DIB is negative when its rows run from the top down, so its absolute value is
  // used: 640 by -480 counts 307200 pixels. No image, or a negative width, gives 0.
  m_total = m_image != nullptr ? static_cast<unsigned>(std::max(0, m_image->biWidth)) *
                                     static_cast<unsigned>(std::abs(m_image->biHeight))
                               : 0;
  SetItemInt(m_hWnd, IDC_HIS_PIXELS, static_cast<int>(m_total));
  HWND combo = ::GetDlgItem(m_hWnd, IDC_HIS_CHANNEL);
  // The order of the entries is the channel number, 0 luminance, 1 red, 2 green and 3 blue,
  // because OnChannel uses the list position unchanged.
  for (const char* key : {"ids_pddll_luminosity", "ids_pddll_r", "ids_pddll_g", "ids_pddll_b"})
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(Text(key))));
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  return TRUE;
}

void CHisDlg::ShowTexts(const CString& count, const CString& level, const CString& percentile) {
  ::SetDlgItemTextW(m_hWnd, IDC_HIS_COUNT, count);
  ::SetDlgItemTextW(m_hWnd, IDC_HIS_LEVEL, level);
  ::SetDlgItemTextW(m_hWnd, IDC_HIS_PERCENTILE, percentile);
}

void CHisDlg::OnChannel() {
  const int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_HIS_CHANNEL, CB_GETCURSEL, 0, 0));
  // Covers both an empty selection, reported as -1, and choosing the same entry again, which would
  // only wipe the readouts.
  if (sel < 0 || sel == m_channel) return;
  // The dialog, the graph and the reference bar each hold the channel and must change together.
  // The readouts are cleared next because their numbers belonged to the old channel.
  m_channel = m_graph.m_channel = m_ref.m_channel = sel;
  ShowTexts(L"", L"", L"");
  m_graph.Invalidate();
  m_ref.Invalidate();
}

// The graph is a child window and receives its own mouse messages. One arriving here means the
// pointer is outside it, so the readouts no longer describe a level.
void CHisDlg::OnMouseMove(UINT, CPoint) {
  ShowTexts(L"", L"", L"");
}

// ---- pseudo colour

BEGIN_MESSAGE_MAP(CPseudoColorDlg, CDialog)
ON_BN_CLICKED(IDC_PSEUDO_START, OnStartColor)
ON_BN_CLICKED(IDC_PSEUDO_END, OnEndColor)
END_MESSAGE_MAP()

CPseudoColorDlg::~CPseudoColorDlg() {
  dib_free(m_copy);
}

// The colour button reports -1 while its automatic colour is selected. That isn't a usable colour,
// so the automatic one is looked up instead.
static COLORREF ButtonColour(const CMFCColorButton& b) {
  const COLORREF c = b.GetColor();
  return c == static_cast<COLORREF>(-1) ? b.GetAutomaticColor() : c;
}

BOOL CPseudoColorDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_PSEUDOCOLOR");
  CDialog::OnInitDialog();
  m_start.SubclassDlgItem(IDC_PSEUDO_START, this);
  m_end.SubclassDlgItem(IDC_PSEUDO_END, this);
  m_start.SetColor(RGB(255, 0, 0));
  m_end.SetColor(RGB(255, 128, 64));
  m_ramp.SubclassDlgItem(IDC_PSEUDO_RAMP, this);
  CRect b;
  m_start.GetWindowRect(&b);
  ScreenToClient(&b);
  // The row is laid out from the start button's corner in fixed pixels: 50 for the button, a gap
  // of 16, the ramp of 256 at 66, another gap of 16, and the end button at 66 + 256 + 16 = 338.
  m_start.MoveWindow(b.left, b.top, 50, 20);
  m_ramp.MoveWindow(b.left + 66, b.top, 256, 20);
  m_end.MoveWindow(b.left + 338, b.top, 50, 20);
  m_ramp.m_startColor = ButtonColour(m_start);
  m_ramp.m_endColor = ButtonColour(m_end);
  m_ramp.Invalidate();
  dib_free(m_copy);
  // Cleared so that a missing image or a failed duplicate leaves a null copy, which Map and
  // Restore both test for.
  m_copy = nullptr;
  PackedDib* image = m_host != nullptr ? m_host->Image() : nullptr;
  if (image != nullptr) m_copy = dib_duplicate(image);
  if (m_copy != nullptr) m_size = dib_block_size(m_copy);
  // Shows the default colours at once. The host's image is still untouched here, so no Restore is
  // needed before it.
  Map();
  return TRUE;
}

// Recolours the host's image in place. The image must hold its original pixels at this point, so
// the colour handlers call Restore first. The number of table entries is taken from the kept copy,
// not from an image that has already been mapped.
void CPseudoColorDlg::Map() {
  PackedDib* image = m_host != nullptr ? m_host->Image() : nullptr;
  if (image == nullptr || m_copy == nullptr) return;
  DibRgbQuad* table = m_ramp.BuildColorTable(PseudoColorCount(m_copy));
  if (table != nullptr) {
    pd_pseudo_color(image, table);
    // BuildColorTable allocates a new array on each call and passes ownership to the caller.
    delete[] table;
  }
  m_host->Refresh();
}

// The new duplicate is made before the host's image is freed, so a failed allocation leaves the
// host with the image it had. The host takes ownership of the duplicate, while m_copy stays here
// for the next change of colour.
bool CPseudoColorDlg::Restore() {
  if (m_copy == nullptr || m_host == nullptr) return false;
  PackedDib* fresh = dib_duplicate(m_copy);
  if (fresh == nullptr) return false;
  dib_free(m_host->Image());
  m_host->Image() = fresh;
  return true;
}

void CPseudoColorDlg::OnStartColor() {
  m_ramp.m_startColor = ButtonColour(m_start);
  m_ramp.Invalidate();
  // Restore has to run between the colour change and Map; otherwise the second choice would be
  // mapped from the result of the first.
  Restore();
  Map();
}

void CPseudoColorDlg::OnEndColor() {
  m_ramp.m_endColor = ButtonColour(m_end);
  m_ramp.Invalidate();
  Restore();
  Map();
}

void CPseudoColorDlg::OnCancel() {
  // Puts the original pixels back before the repaint, so no mapped colours remain on screen after
  // cancelling.
  Restore();
  if (m_host != nullptr) m_host->Refresh();
  EndDialog(IDCANCEL);
}

// ---- rotation

BEGIN_MESSAGE_MAP(CRotateDlg, CDialog)
ON_EN_CHANGE(IDC_ROTATE_ANGLE, OnAngleChange)
ON_BN_CLICKED(IDC_ROTATE_CW, OnCw)
ON_BN_CLICKED(IDC_ROTATE_CCW, OnCcw)
ON_CBN_SELCHANGE(IDC_ROTATE_QUALITY, OnQuality)
END_MESSAGE_MAP()

CRotateDlg::CRotateDlg() : CDialog(631) {
  // Without a stored setting the quality is 0, bilinear; the scale dialog starts from 1, bicubic.
  DWORD stored = 0;
  PdReadSetting(L"Rotate", L"Quality", &stored, 0);
  m_quality = ClampChoice(stored);
}

BOOL CRotateDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_ROTATE");
  CDialog::OnInitDialog();
  ::CheckRadioButton(m_hWnd, IDC_ROTATE_CW, IDC_ROTATE_CCW, IDC_ROTATE_CW);
  FillMethods(::GetDlgItem(m_hWnd, IDC_ROTATE_QUALITY), m_quality);
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}
void CRotateDlg::OnCw() {
  // The direction is kept as a sign, 1 here and -1 in OnCcw, separate from the angle in the edit.
  m_direction = 1;
  GetDlgItem(IDOK)->EnableWindow(TRUE);
}
void CRotateDlg::OnCcw() {
  m_direction = -1;
  GetDlgItem(IDOK)->EnableWindow(TRUE);
}
void CRotateDlg::OnQuality() {
  const int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_ROTATE_QUALITY, CB_GETCURSEL, 0, 0));
  // The box reports -1 when nothing is selected; the earlier quality is then kept.
  if (sel >= 0) m_quality = sel;
}
void CRotateDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_ROTATE_ANGLE, m_angle);
  // Finiteness is the only limit on the angle here, so negative angles and those beyond a full
  // turn pass.
  RequireFinite(dx, m_angle);
}
void CRotateDlg::OnOK() {
  // The quality is remembered only once the angle has been accepted; a refused angle leaves the
  // setting and the dialog as they are.
  if (!UpdateData(TRUE)) return;
  PdWriteSetting(L"Rotate", L"Quality", static_cast<DWORD>(m_quality));
  EndDialog(IDOK);
}

// ---- scale

BEGIN_MESSAGE_MAP(CScaleDlg, CDialog)
ON_EN_CHANGE(IDC_SCALE_WIDTH, OnWidthChange)
ON_EN_CHANGE(IDC_SCALE_HEIGHT, OnHeightChange)
ON_BN_CLICKED(IDC_SCALE_CONSTRAIN, OnConstrain)
ON_BN_CLICKED(IDC_SCALE_RESET, OnReset)
ON_CBN_SELCHANGE(IDC_SCALE_METHOD, OnMethod)
END_MESSAGE_MAP()

CScaleDlg::CScaleDlg(int width, int height)
    : CDialog(636),
      m_ratio(width > 0 ? static_cast<double>(height) / width : 1.0),
      m_newWidth(static_cast<uint32_t>(std::max(width, 0))),
      m_newHeight(static_cast<uint32_t>(std::max(height, 0))),
      m_initWidth(width),
      m_initHeight(height) {
  // The ratio set above is height over width, so 800 by 600 gives 0.75. A width of 0 gives 1.0
  // instead of a division by zero.
  DWORD stored = 1;
  PdReadSetting(L"ImageScale", L"Method", &stored, 1);
  m_method = ClampChoice(stored);
}

BOOL CScaleDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_SCALE");
  CDialog::OnInitDialog();
  FillMethods(::GetDlgItem(m_hWnd, IDC_SCALE_METHOD), m_method);
  // Setting an edit's text sends EN_CHANGE before the call returns. The flag stops the handlers
  // from treating these starting sizes as typing.
  m_busy = 1;
  SetItemInt(m_hWnd, IDC_SCALE_WIDTH, static_cast<int>(m_newWidth));
  SetItemInt(m_hWnd, IDC_SCALE_HEIGHT, static_cast<int>(m_newHeight));
  m_busy = 0;
  ::SendDlgItemMessageW(m_hWnd, IDC_SCALE_WIDTH, EM_LIMITTEXT, 5, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_SCALE_HEIGHT, EM_LIMITTEXT, 5, 0);
  ::CheckDlgButton(m_hWnd, IDC_SCALE_CONSTRAIN, m_constrain ? BST_CHECKED : BST_UNCHECKED);
  // From here on the change handlers respond; until now they returned at once.
  m_ready = 1;
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}

static bool ReadUnsigned(const std::u16string& text, uint32_t* value) {
  // Nine digits are at most 999999999, which fits in 32 bits, so the loop needs no overflow check.
  // The result is written only when every character is a digit.
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + static_cast<uint32_t>(c - u'0');
  }
  *value = v;
  return true;
}

// Each keystroke lands here, so typing 400 passes through 4 and 40 and the height follows each
// time. Empty or unreadable text changes nothing, and the last good sizes stay in the members.
void CScaleDlg::OnWidthChange() {
  if (!m_ready || m_busy) return;
  // Without this, writing the height below would enter OnHeightChange, which would work the width
  // out again from the height and overwrite what the user is typing.
  m_busy = 1;
  uint32_t w = 0;
  if (ReadUnsigned(ItemText(m_hWnd, IDC_SCALE_WIDTH), &w)) {
    m_newWidth = w;
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    if (m_constrain) {
      m_newHeight = ScaleHeightFor(w, m_ratio);
      SetItemInt(m_hWnd, IDC_SCALE_HEIGHT, static_cast<int>(m_newHeight));
    }
  }
  m_busy = 0;
}

// The mirror of OnWidthChange: here the height leads and the width is derived, using the same
// ratio and the same m_busy guard.
void CScaleDlg::OnHeightChange() {
  if (!m_ready || m_busy) return;
  m_busy = 1;
  uint32_t h = 0;
  if (ReadUnsigned(ItemText(m_hWnd, IDC_SCALE_HEIGHT), &h)) {
    m_newHeight = h;
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    if (m_constrain) {
      m_newWidth = ScaleWidthFor(h, m_ratio);
      SetItemInt(m_hWnd, IDC_SCALE_WIDTH, static_cast<int>(m_newWidth));
    }
  }
  m_busy = 0;
}

void CScaleDlg::OnConstrain() {
  if (!m_ready) return;
  // The flag is toggled, not read from the check box, so it relies on OnInitDialog having set the
  // box to match it.
  m_constrain = !m_constrain;
  if (m_constrain) {
    // Turning the constraint on takes the width as given and adapts the height. Turning it off
    // leaves both sizes alone.
    m_newHeight = ScaleHeightFor(m_newWidth, m_ratio);
    m_busy = 1;
    SetItemInt(m_hWnd, IDC_SCALE_HEIGHT, static_cast<int>(m_newHeight));
    m_busy = 0;
    GetDlgItem(IDOK)->EnableWindow(TRUE);
  }
}

void CScaleDlg::OnReset() {
  // Goes back to the sizes given to the constructor, with negative ones taken as 0. The constraint
  // is left as it is, and OK is disabled because nothing differs from the start any more.
  m_newWidth = static_cast<uint32_t>(std::max(m_initWidth, 0));
  m_newHeight = static_cast<uint32_t>(std::max(m_initHeight, 0));
  m_busy = 1;
  SetItemInt(m_hWnd, IDC_SCALE_WIDTH, static_cast<int>(m_newWidth));
  SetItemInt(m_hWnd, IDC_SCALE_HEIGHT, static_cast<int>(m_newHeight));
  m_busy = 0;
  GetDlgItem(IDOK)->EnableWindow(FALSE);
}

void CScaleDlg::OnMethod() {
  const int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_SCALE_METHOD, CB_GETCURSEL, 0, 0));
  if (sel >= 0) m_method = sel;
}

void CScaleDlg::OnOK() {
  // Both texts are read again and checked by ScaleSizeValid, which the change handlers don't call.
  // They go into locals first, so a refused field leaves the members unchanged. The height is
  // checked first, and the focus moves to the first field that fails.
  uint32_t h = 0, w = 0;
  for (int id : {IDC_SCALE_HEIGHT, IDC_SCALE_WIDTH}) {
    uint32_t* target = id == IDC_SCALE_HEIGHT ? &h : &w;
    if (!ScaleSizeValid(ItemText(m_hWnd, id), target)) {
      ::SetFocus(::GetDlgItem(m_hWnd, id));
      zv::adjust::MessageBox16(Text("ids_pddll_invalidheight"), MB_OK);
      return;
    }
  }
  m_newWidth = w;
  m_newHeight = h;
  if (PdModuleInitialised()) PdWriteSetting(L"ImageScale", L"Method", static_cast<DWORD>(m_method));
  EndDialog(IDOK);
}

// ---- curve

BEGIN_MESSAGE_MAP(CCurve3Dlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CURVE_ALL, IDC_CURVE_BLUE, OnChannel)
ON_BN_CLICKED(IDC_CURVE_POINTS, OnPointMode)
ON_BN_CLICKED(IDC_CURVE_FREEHAND, OnFreehandMode)
ON_BN_CLICKED(IDC_CURVE_GRID, OnGrid)
ON_BN_CLICKED(IDC_CURVE_RESET, OnReset)
ON_BN_CLICKED(IDC_CURVE_APPLY, OnApply)
ON_BN_CLICKED(IDC_CURVE_OK, OnAccept)
ON_BN_CLICKED(IDC_CURVE_CANCEL, OnReject)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

namespace {
// The position carries the meaning: 0 to 3 are the channel numbers, 4 and 5 are modes 0 and 1
// after subtracting 4. OnDrawItem and the redraws in the handlers depend on this order.
const int kCurveButtons[6] = {IDC_CURVE_ALL,  IDC_CURVE_RED,    IDC_CURVE_GREEN,
                              IDC_CURVE_BLUE, IDC_CURVE_POINTS, IDC_CURVE_FREEHAND};
}

CCurve3Dlg::~CCurve3Dlg() {
  // The record belongs to RunCurveDialog's caller, but its points are released here. That happens
  // after DoModal has returned, so after the last onApply call and the final tables.
  CurveParamsFreePoints(m_params);
}

BOOL CCurve3Dlg::OnInitDialog() {
  // Without a callback the Apply button would have nothing to call, so it is hidden.
  if (m_params->onApply == nullptr) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CURVE_APPLY), SW_HIDE);
  m_curve.m_showGrid = m_params->grid;
  PdTranslateDialog(m_hWnd, L"IDD_CURVE");
  CDialog::OnInitDialog();
  m_curve.SubclassDlgItem(IDC_CURVE_EDITOR, this);
  for (int i = 0; i < 6; ++i) m_buttons[i].SubclassDlgItem(kCurveButtons[i], this);
  ::CheckDlgButton(m_hWnd, IDC_CURVE_GRID, m_params->grid ? BST_CHECKED : BST_UNCHECKED);
  // Layout: the editor 260 x 260, the row of small buttons under it, the push buttons beside it.
  auto place = [this](int id) {
    CRect r;
    ::GetWindowRect(::GetDlgItem(m_hWnd, id), &r);
    ScreenToClient(&r);
    return r;
  };
  CRect editor = place(IDC_CURVE_EDITOR);
  editor.right = editor.left + 260;
  editor.bottom = editor.top + 260;
  m_curve.MoveWindow(&editor);
  const CRect grid = place(IDC_CURVE_GRID);
  const int row = editor.bottom + 4;
  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_CURVE_GRID), editor.left, row, grid.Width(), grid.Height(), TRUE);
  // The four channel buttons are 16 wide and touch each other, starting 12 pixels right of the
  // grid box.
  for (int i = 0; i < 4; ++i)
    ::MoveWindow(::GetDlgItem(m_hWnd, kCurveButtons[i]), editor.left + grid.Width() + 12 + 16 * i, row, 16, 16, TRUE);
  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_CURVE_FREEHAND), editor.right - 20, row, 20, 20, TRUE);
  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_CURVE_POINTS), editor.right - 40, row, 20, 20, TRUE);
  const CRect ok = place(IDC_CURVE_OK);
  int y = editor.top;
  // The push buttons take the size of OK and are stacked with gaps of 6. With a height of 23 they
  // start at 0, 29, 58 and 87 below the editor's top. A hidden Apply still takes up its slot.
  for (int id : {IDC_CURVE_RESET, IDC_CURVE_APPLY, IDC_CURVE_OK, IDC_CURVE_CANCEL}) {
    ::MoveWindow(::GetDlgItem(m_hWnd, id), editor.right + 6, y, ok.Width(), ok.Height(), TRUE);
    y += ok.Height() + 6;
  }
  // Repeats the editor's left and top margins on the right and bottom. With the editor at 7, 7 and
  // OK 75 wide, the client area is 267 + 6 + 75 + 7 = 355 wide and 271 + 20 + 7 = 298 high. The
  // frame is added next, because SetWindowPos takes the outer size.
  CRect client(0, 0, editor.right + 6 + ok.Width() + editor.left, row + 20 + editor.top);
  ::AdjustWindowRectEx(&client, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(), SWP_NOMOVE | SWP_NOZORDER);
  return TRUE;
}

void CCurve3Dlg::OnChannel(UINT id) {
  // With a locked channel the click has no effect, and the pressed look stays too, as it is drawn
  // from the record.
  if (m_params->lockChannel) return;
  for (int i = 0; i < 4; ++i) m_buttons[i].Invalidate();
  m_params->channel = static_cast<int>(id == IDC_CURVE_ALL     ? 0
                                       : id == IDC_CURVE_RED   ? 1
                                       : id == IDC_CURVE_GREEN ? 2
                                                               : 3);
  m_curve.Invalidate(FALSE);
  m_curve.Notify();
}
void CCurve3Dlg::OnPointMode() {
  m_params->mode = 0;
  // Both mode buttons are redrawn, since one gains and the other loses its pressed look.
  m_buttons[4].Invalidate();
  m_buttons[5].Invalidate();
  m_curve.Invalidate(FALSE);
  m_curve.Notify();
}
void CCurve3Dlg::OnFreehandMode() {
  m_params->mode = 1;
  m_buttons[4].Invalidate();
  m_buttons[5].Invalidate();
  m_curve.Invalidate(FALSE);
  m_curve.Notify();
}
void CCurve3Dlg::OnGrid() {
  // The grid changes only the drawing, not the curve, so there is no Notify here.
  m_params->grid = !m_params->grid;
  m_curve.m_showGrid = m_params->grid;
  Invalidate();
  m_curve.Invalidate(FALSE);
}
void CCurve3Dlg::OnReset() {
  // Resets only the mode in use: in point mode the points of all four channels, otherwise the
  // freehand curve. The other mode's work is kept.
  if (m_params->mode == 0) {
    for (int c = 0; c < 4; ++c) CurveResetPoints(m_params, c);
  } else {
    CurveResetFreehand(m_params);
  }
  m_curve.Invalidate(FALSE);
  m_curve.Notify();
}
void CCurve3Dlg::OnApply() {
  // The callback runs only after the tables have been worked out successfully, and the dialog
  // stays open.
  if (m_params->onApply != nullptr && CurveComputeTables(m_params)) m_params->onApply(m_params);
}
void CCurve3Dlg::OnAccept() {
  // Brings the tables in the record up to date with the last edit before the caller reads them.
  CurveComputeTables(m_params);
  EndDialog(IDOK);
}

// Owner-drawn buttons send their drawing request to the dialog. The editor draws itself, the six
// small buttons are drawn below, and other ids go on to the default handling.
void CCurve3Dlg::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
  if (id == IDC_CURVE_EDITOR) {
    m_curve.DrawItem(dis);
    return;
  }
  int index = -1;
  for (int i = 0; i < 6; ++i)
    if (kCurveButtons[i] == id) index = i;
  if (index < 0) {
    Default();
    return;
  }
  // The pressed look comes from the record, not from the button, so a change made elsewhere shows
  // after a redraw. Index 5, for instance, is pressed when the mode is 1.
  const bool checked = index < 4 ? m_params->channel == index : m_params->mode == index - 4;
  RECT r = dis->rcItem;
  UINT state = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
  if (checked) state |= DFCS_CHECKED;
  if (dis->itemState & ODS_SELECTED) state |= DFCS_PUSHED;
  ::DrawFrameControl(dis->hDC, &r, DFC_BUTTON, state);
  if (index < 4) {
    static const COLORREF kSwatch[4] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    RECT inner = dis->rcItem;
    ::InflateRect(&inner, -3, -3);
    HBRUSH brush = ::CreateSolidBrush(kSwatch[index]);
    ::FillRect(dis->hDC, &inner, brush);
    ::DeleteObject(brush);
  } else {
    // The mode buttons show a small picture of their mode: their icon, or without one dots for
    // points and a stroke for freehand.
    const int cx = (dis->rcItem.left + dis->rcItem.right) / 2, cy = (dis->rcItem.top + dis->rcItem.bottom) / 2;
    const UINT icon_id = index == 4 ? IDI_CURVE_POINTS : IDI_CURVE_FREEHAND;
    // LR_SHARED leaves the icon in the system's care, so it must not be destroyed here even though
    // it is requested on every redraw.
    if (HICON icon = static_cast<HICON>(
            ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon_id), IMAGE_ICON, 16, 16, LR_SHARED))) {
      ::DrawIconEx(dis->hDC, cx - 8, cy - 8, icon, 16, 16, 0, nullptr, DI_NORMAL);
      return;
    }
    HGDIOBJ old = ::SelectObject(dis->hDC, ::GetStockObject(BLACK_PEN));
    if (index == 4) {
      // Draws three squares of 3 pixels climbing to the right, centred at (-5, +4), (0, 0) and
      // (+5, -4) from the middle. Rectangle leaves out its right and bottom edges, hence -1 and
      // +2.
      for (int k = -1; k <= 1; ++k)
        ::Rectangle(dis->hDC, cx + 5 * k - 1, cy - 4 * k - 1, cx + 5 * k + 2, cy - 4 * k + 2);
    } else {
      ::MoveToEx(dis->hDC, cx - 6, cy + 5, nullptr);
      ::LineTo(dis->hDC, cx - 2, cy - 2);
      ::LineTo(dis->hDC, cx + 2, cy + 2);
      ::LineTo(dis->hDC, cx + 6, cy - 5);
    }
    ::SelectObject(dis->hDC, old);
  }
}

int RunCurveDialog(CurveParams* params) {
  CCurve3Dlg dlg(params);
  return static_cast<int>(dlg.DoModal());
}

// ---- range

BEGIN_MESSAGE_MAP(CRangeDlg, CDialog)
ON_EN_CHANGE(IDC_LEVELS_LOW, OnLowChange)
ON_EN_CHANGE(IDC_LEVELS_HIGH, OnHighChange)
ON_BN_CLICKED(IDC_LEVELS_RESET, OnReset)
ON_BN_CLICKED(IDC_LEVELS_BESTFIT, OnBestFit)
ON_BN_CLICKED(IDC_LEVELS_INVERT, OnInvert)
ON_BN_CLICKED(IDC_LEVELS_UPDATE, OnUpdate)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

BOOL CRangeDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_RANGE");
  CDialog::OnInitDialog();
  CRect window;
  GetWindowRect(&window);
  // The window's opening size becomes its smallest size. It is recorded before the user can resize
  // anything.
  m_minSize = CSize(window.Width(), window.Height());
  if (m_params->onBestFit == nullptr) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_LEVELS_BESTFIT), SW_HIDE);
  if (m_params->onInvert == nullptr) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_LEVELS_INVERT), SW_HIDE);
  m_low.SubclassDlgItem(IDC_LEVELS_LOW, this);
  m_high.SubclassDlgItem(IDC_LEVELS_HIGH, this);
  m_ctrl.SubclassDlgItem(IDC_LEVELS_CTRL, this);
  SetItemInt(m_hWnd, IDC_LEVELS_LOW, m_params->low);
  SetItemInt(m_hWnd, IDC_LEVELS_HIGH, m_params->high);
  m_low.SetLimitText(3);
  m_high.SetLimitText(3);
  ::SendDlgItemMessageW(m_hWnd, IDC_RANGE_LOW_SPIN, UDM_SETRANGE32, 0, 255);
  ::SendDlgItemMessageW(m_hWnd, IDC_RANGE_HIGH_SPIN, UDM_SETRANGE32, 0, 255);
  // The control writes levels back through these pointers, so the edits have to be attached first.
  m_ctrl.m_edits[0] = &m_low;
  m_ctrl.m_edits[1] = &m_high;
  Layout();
  // Grey images have one histogram and others four. The control only borrows the record's tables,
  // so the record must stay valid while the dialog is open.
  m_ctrl.m_kind = m_params->grey ? 1 : 4;
  m_ctrl.m_hist = m_params->histogram;
  m_ctrl.m_levels[0] = std::clamp(m_params->low, 0, 255);
  m_ctrl.m_levels[1] = std::clamp(m_params->high, 0, 255);
  m_ctrl.Invalidate();
  // Set last, so the texts and levels filled in above don't come back as edits.
  m_ready = true;
  return TRUE;
}

void CRangeDlg::Layout() {
  // Size messages can arrive before the control is attached, and there is nothing to lay out then.
  if (m_ctrl.m_hWnd == nullptr) return;
  CRect client, ctrl;
  GetClientRect(&client);
  m_ctrl.GetWindowRect(&ctrl);
  ScreenToClient(&ctrl);
  // The right margin is 4 pixels at 96 dpi and grows with the display's scale, to 6 at 144 dpi.
  ctrl.right =
      std::max(ctrl.left + 10, client.right - ::MulDiv(4, ::GetDeviceCaps(CClientDC(this).m_hDC, LOGPIXELSX), 96));
  ctrl.bottom = std::max(ctrl.top + 10, client.bottom - 4);
  // The buttons and edits of the template keep their places; the control takes what is left of them.
  CRect edit;
  m_low.GetWindowRect(&edit);
  ScreenToClient(&edit);
  // The layout counts on the edits standing to the right of the graph and the OK button below it,
  // and keeps 6 pixels clear of each.
  ctrl.right = std::min(ctrl.right, edit.left - 6);
  CRect button;
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDOK), &button);
  ScreenToClient(&button);
  ctrl.bottom = std::min(ctrl.bottom, button.top - 6);
  m_ctrl.MoveWindow(&ctrl);
  m_ctrl.Invalidate();
}

void CRangeDlg::OnSize(UINT type, int, int) {
  Default();
  // A minimised window has no useful client area, so the control keeps its rectangle until the
  // window is restored.
  if (type != SIZE_MINIMIZED) Layout();
}

void CRangeDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  // Windows asks for the limits while the window is still being created, before m_minSize is
  // known; the test leaves the defaults in place until then.
  if (m_minSize.cx > 0) info->ptMinTrackSize = CPoint(m_minSize.cx, m_minSize.cy);
}

static bool ReadLevel(const std::u16string& text, int* value) {
  if (text.empty() || text.size() > 16) return false;
  int v = 0, i = 0;
  bool negative = false;
  // One leading sign is accepted, so "+5" is 5, while a sign alone is refused by the next test.
  if (text[0] == u'-' || text[0] == u'+') negative = text[0] == u'-', i = 1;
  if (i >= static_cast<int>(text.size())) return false;
  for (; i < static_cast<int>(text.size()); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    // Stopping at 100000 keeps sixteen digits from overflowing an int: the largest step is 100000
    // * 10 + 9. Such a value is still far above 255, so the callers refuse it.
    v = std::min(v * 10 + (text[i] - u'0'), 100000);
  }
  *value = negative ? -v : v;
  return true;
}

void CRangeDlg::OnEdit(int which) {
  if (!m_ready) return;
  const std::u16string text = ItemText(m_hWnd, which == 0 ? IDC_LEVELS_LOW : IDC_LEVELS_HIGH);
  // An empty field is left alone so the user can clear it and type a new number; the control keeps
  // its level meanwhile.
  if (text.empty()) return;
  int v = 0;
  // Input such as "256", "-1" or "1x" is refused, and the level the control still holds is written
  // back over it.
  if (!ReadLevel(text, &v) || v < 0 || v > 255) {
    m_ready = false;   // putting the level back is not an edit of its own
    m_ctrl.UpdateEdits();
    SetItemInt(m_hWnd, which == 0 ? IDC_LEVELS_LOW : IDC_LEVELS_HIGH, m_ctrl.m_levels[which]);
    m_ready = true;
    return;
  }
  m_ctrl.SetLevel(which, v);
}

void CRangeDlg::OnReset() {
  // With the full range already set there is nothing to store or preview.
  if (m_ctrl.m_levels[0] == 0 && m_ctrl.m_levels[1] == 255) return;
  m_ctrl.m_levels[0] = 0;
  m_ctrl.m_levels[1] = 255;
  // UpdateEdits changes the edits' text, and each change would come back through OnEdit. The flag
  // holds that off, so LevelsChanged below runs once with both levels in place.
  m_ready = false;
  m_ctrl.UpdateEdits();
  m_ready = true;
  m_ctrl.Invalidate(FALSE);
  m_ctrl.LevelsChanged();
}

void CRangeDlg::OnBestFit() {
  // The callback puts its result into the record, and the levels are then read back from there and
  // limited to 0 to 255. LevelsChanged isn't called here, so a preview is left to the callback.
  if (m_params->onBestFit != nullptr) m_params->onBestFit(m_params);
  m_ctrl.m_levels[0] = std::clamp(m_params->low, 0, 255);
  m_ctrl.m_levels[1] = std::clamp(m_params->high, 0, 255);
  m_ready = false;
  m_ctrl.UpdateEdits();
  m_ready = true;
  m_ctrl.Invalidate(FALSE);
}

void CRangeDlg::OnInvert() {
  // Only the callback runs; the levels aren't read back as they are after a best fit.
  if (m_params->onInvert != nullptr) m_params->onInvert(m_params);
}
void CRangeDlg::OnUpdate() {
  if (m_params->onUpdate != nullptr) m_params->onUpdate(m_params);
}

void CRangeDlg::OnOK() {
  // The control's levels are the final word, since the edits may be empty or half typed when OK is
  // pressed.
  m_params->low = m_ctrl.m_levels[0];
  m_params->high = m_ctrl.m_levels[1];
  EndDialog(IDOK);
}

int RunRangeDialog(RangeParams* params) {
  CRangeDlg dlg(params);
  return static_cast<int>(dlg.DoModal());
}

// ---- threshold

BEGIN_MESSAGE_MAP(CThresholdDlg, CDialog)
ON_EN_CHANGE(IDC_LEVELS_LOW, OnEditChange)
ON_BN_CLICKED(IDC_LEVELS_BESTFIT, OnBestFit)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

BOOL CThresholdDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_THRESHOLD");
  CDialog::OnInitDialog();
  if (m_params->onBestFit == nullptr) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_LEVELS_BESTFIT), SW_HIDE);
  m_edit.SubclassDlgItem(IDC_LEVELS_LOW, this);
  m_ctrl.SubclassDlgItem(IDC_LEVELS_CTRL, this);
  SetItemInt(m_hWnd, IDC_LEVELS_LOW, m_params->threshold);
  m_edit.SetLimitText(3);
  ::SendDlgItemMessageW(m_hWnd, IDC_THRESHOLD_SPIN, UDM_SETRANGE32, 0, 255);
  // Only the first slot is filled. A threshold has one level, so the second edit pointer stays
  // null.
  m_ctrl.m_edits[0] = &m_edit;
  Layout();
  m_ctrl.m_kind = m_params->grey ? 1 : 4;
  m_ctrl.m_hist = m_params->histogram;
  // The given threshold is what the dialog keeps only when there is no best-fit callback;
  // otherwise the call further down replaces it.
  m_ctrl.m_levels[0] = std::clamp(m_params->threshold, 0, 255);
  m_ctrl.Invalidate();
  m_ready = true;
  if (m_params->onBestFit != nullptr) OnBestFit();   // opens on the automatic threshold, previewed
  return TRUE;
}

void CThresholdDlg::Layout() {
  if (m_ctrl.m_hWnd == nullptr) return;
  CRect client, ctrl, edit, button;
  GetClientRect(&client);
  m_ctrl.GetWindowRect(&ctrl);
  ScreenToClient(&ctrl);
  m_edit.GetWindowRect(&edit);
  ScreenToClient(&edit);
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDOK), &button);
  ScreenToClient(&button);
  // The smaller limit wins, but the control keeps at least 10 pixels. With a client width of 540
  // and the edit at 470, the right side is min(536, 464) = 464.
  ctrl.right = std::max(ctrl.left + 10, std::min(client.right - 4, edit.left - 6));
  ctrl.bottom = std::max(ctrl.top + 10, std::min(client.bottom - 4, button.top - 6));
  m_ctrl.MoveWindow(&ctrl);
  m_ctrl.Invalidate();
}

void CThresholdDlg::OnSize(UINT type, int, int) {
  Default();
  if (type != SIZE_MINIMIZED) Layout();
}

void CThresholdDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  // A fixed minimum for the outer window, in pixels, which holds from the first request and needs
  // no recorded size.
  info->ptMinTrackSize = CPoint(550, 160);
}

void CThresholdDlg::OnEditChange() {
  if (!m_ready) return;
  const std::u16string text = ItemText(m_hWnd, IDC_LEVELS_LOW);
  if (text.empty()) return;
  int v = 0;
  if (!ReadLevel(text, &v) || v < 0 || v > 255) {
    // Writing the old level back raises EN_CHANGE again; with the flag off, that second call
    // returns at once.
    m_ready = false;
    SetItemInt(m_hWnd, IDC_LEVELS_LOW, m_ctrl.m_levels[0]);
    m_ready = true;
    return;
  }
  m_ctrl.SetLevel(0, v);
}

void CThresholdDlg::OnBestFit() {
  if (m_params->onBestFit != nullptr) m_params->onBestFit(m_params);
  // Takes the callback's threshold from the record, limited to the 256 levels. The edit is then
  // updated under the same guard, so the new number isn't passed to SetLevel.
  m_ctrl.m_levels[0] = std::clamp(m_params->threshold, 0, 255);
  m_ready = false;
  m_ctrl.UpdateEdits();
  m_ready = true;
  m_ctrl.Invalidate(FALSE);
}

void CThresholdDlg::OnOK() {
  // The record gets the control's level, not the edit's text, which may be empty at this moment.
  m_params->threshold = m_ctrl.m_levels[0];
  EndDialog(IDOK);
}

int RunThresholdDialog(ThresholdParams* params) {
  CThresholdDlg dlg(params);
  // Returns DoModal's result, so the caller can tell OK from Cancel before using the threshold in
  // the record.
  return static_cast<int>(dlg.DoModal());
}
