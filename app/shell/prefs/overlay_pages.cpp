// The overlay pages and the video-overlay sheet (see overlay_pages.h).
#include "app/shell/prefs/overlay_pages.h"

#include <commctrl.h>

#include <algorithm>

#include "app/common/scope_messages.h"
#include "app/shell/prefs/prefs_common.h"
#include "app/shell/prefs/prefs_res.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "platform/vidlink/vidlink.h"

using zv::prefs::ComboSelection;
using zv::prefs::FillCombo;
using zv::prefs::Text;

// ---- the library's records ----

bool OverlayGetText(vidlink::MarkerTxt* record) {
  // The entry is typed from the library's own declaration and may be null. In that case the result
  // is false and the caller's record stays as it was.
  auto get = VidlinkEntry<decltype(&::marker_get_markertxt)>("marker_get_markertxt");
  return get != nullptr && get(record);
}
void OverlaySetText(const vidlink::MarkerTxt& record) {
  // Without the entry the record is dropped silently, and the caller gets no sign of it.
  if (auto set = VidlinkEntry<decltype(&::marker_set_markertxt)>("marker_set_markertxt")) set(&record);
}
bool OverlayGetMarker(vidlink::MarkerGeo* record) {
  auto get = VidlinkEntry<decltype(&::marker_get_markergeo)>("marker_get_markergeo");
  return get != nullptr && get(record);
}
void OverlaySetMarker(const vidlink::MarkerGeo& record) {
  // The rotation goes over twice, inside the record and as an argument of its own.
  if (auto set = VidlinkEntry<decltype(&::marker_set_markergeo)>("marker_set_markergeo")) set(&record, record.rotation);
}
int OverlayGetCaptureAfter() {
  auto get = VidlinkEntry<decltype(&::marker_get_captureafter)>("marker_get_captureafter");
  // Without the library the switch reads as 0, which the capture page shows as an unticked box.
  return get != nullptr ? get() : 0;
}
void OverlaySetCaptureAfter(int on) {
  if (auto set = VidlinkEntry<decltype(&::marker_set_captureafter)>("marker_set_captureafter")) set(on);
}

namespace {

// The wParam names what changed: 1 for the geometric marker, 2 for the text overlay, 3 for the
// capture switches. The message is posted, so the frame handles it after Apply has moved on; the
// new record must therefore be with the library before this call.
void PostMarkers(WPARAM which) {
  if (HWND main = zv::prefs::MainWindow()) ::PostMessageW(main, WM_SCOPE_MARKERS, which, 0);
}

// A colour equal to the button's automatic colour shows as "automatic", and reads back as it.
void ShowColor(CMFCColorButton& button, COLORREF color) {
  // The value -1 is the button's own mark for "automatic", not a colour.
  button.SetColor(color == button.GetAutomaticColor() ? static_cast<COLORREF>(-1) : color);
}
COLORREF ButtonColor(const CMFCColorButton& button) {
  const COLORREF c = button.GetColor();
  // Turns the -1 back into a real colour, so that the mark never lands in a record.
  return c == static_cast<COLORREF>(-1) ? button.GetAutomaticColor() : c;
}

void Check(HWND dialog, int id, int on) {
  ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}
int Checked(HWND dialog, int id) {
  // Only a full tick counts as 1; an indeterminate box reads as 0.
  return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0;
}
void Enable(HWND dialog, int id, bool on) {
  ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

}   // namespace

// ---- text page ----

BEGIN_MESSAGE_MAP(CMarkerTxtPage, CMFCPropertyPage)
ON_BN_CLICKED(IDC_TXT_SCALE_SHOW, OnShowClicked)
ON_BN_CLICKED(IDC_TXT_CLARITY_SHOW, OnShowClicked)
ON_BN_CLICKED(IDC_TXT_MAGN_SHOW, OnChanged)
ON_CBN_SELCHANGE(IDC_TXT_DATETYPE, OnDateType)
ON_CBN_SELCHANGE(IDC_TXT_POSITION, OnChanged)
ON_CBN_SELCHANGE(IDC_TXT_FONTSIZE, OnChanged)
ON_CBN_SELCHANGE(IDC_TXT_BACKGROUND, OnChanged)
ON_CBN_SELCHANGE(IDC_TXT_WEIGHT, OnChanged)
ON_BN_CLICKED(IDC_TXT_SCALE_COLOR, OnChanged)
ON_BN_CLICKED(IDC_TXT_DATE_COLOR, OnChanged)
ON_BN_CLICKED(IDC_TXT_CLARITY_COLOR, OnChanged)
END_MESSAGE_MAP()

CMarkerTxtPage::CMarkerTxtPage()
    : CMFCPropertyPage(zv::prefs::Astronomy() ? IDD_MARKERTXT_ASTRO : IDD_MARKERTXT), m_astro(zv::prefs::Astronomy()) {
  // The record is read here, before the window exists, because OnInitDialog fills the controls
  // from it and OnApply changes only the fields the page edits.
  OverlayGetText(&m_record);
  zv::prefs::SetPageTitle(this, m_psp, m_title,
                          m_astro ? Text("ids_video", L"Video") : Text("ids_zoltview_markertxt", L"Watermark"));
}

BOOL CMarkerTxtPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_MARKERTXT");
  // The colour buttons must be attached before ShowColor and ButtonColor use them. In astronomy
  // mode the scale button is never attached, so each later use of it is guarded by m_astro.
  if (!m_astro) m_scaleColor.SubclassDlgItem(IDC_TXT_SCALE_COLOR, this);
  m_dateColor.SubclassDlgItem(IDC_TXT_DATE_COLOR, this);
  m_clarityColor.SubclassDlgItem(IDC_TXT_CLARITY_COLOR, this);
  // Positions count from 1 while combo items count from 0: position 4 selects item 3, Right
  // Bottom. A position of 0 gives -1, which selects nothing, and OnApply then stores 1.
  FillCombo(m_hWnd, IDC_TXT_POSITION,
            {{"ids_zoltview_lefttop", L"Left Top"},
             {"ids_zoltview_righttop", L"Right Top"},
             {"ids_zoltview_leftbottom", L"Left Bottom"},
             {"ids_zoltview_rightbottom", L"Right Bottom"}},
            m_record.position - 1);
  // The item index itself is the stored value here and in the next two lists, so Medium is font
  // size 2. Reordering the items would change the meaning of saved records.
  FillCombo(m_hWnd, IDC_TXT_FONTSIZE,
            {{"ids_zoltview_fontsize_smallest", L"Smallest"},
             {"ids_zoltview_fontsize_smaller", L"Smaller"},
             {"ids_zoltview_fontsize_medium", L"Medium"},
             {"ids_zoltview_fontsize_larger", L"Larger"},
             {"ids_zoltview_fontsize_largest", L"Largest"}},
            m_record.font_size);
  FillCombo(m_hWnd, IDC_TXT_BACKGROUND,
            {{"ids_zoltview_overlaybg_transparent", L"Transparent"},
             {"ids_zoltview_overlaybg_black", L"Black"},
             {"ids_zoltview_overlaybg_white", L"White"}},
            m_record.background);
  FillCombo(m_hWnd, IDC_TXT_WEIGHT,
            {{"ids_zoltview_fontweight_normal", L"Normal"},
             {"ids_zoltview_fontweight_bold", L"Bold"},
             {"ids_zoltview_fontweight_heavy", L"Heavy"}},
            m_record.font_weight);
  // The date types with a sample of the current local time each.
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  const CString sample = Text("ids_sample", L"Sample");
  // This list is built by hand instead of through FillCombo, since its lines carry a formatted
  // sample beside the translated name.
  HWND dates = ::GetDlgItem(m_hWnd, IDC_TXT_DATETYPE);
  ::SendMessageW(dates, CB_RESETCONTENT, 0, 0);
  // "None" must stay item 0: date type 0 means no date, and ApplyEnabling turns the date colour on
  // only for a selection above 0.
  const CString none = Text("ids_zoltview_overlay_date_none", L"None");
  ::SendMessageW(dates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(none)));
  // The order fixes the stored date types: with "None" before them, these rows become 1, 2 and 3.
  const struct {
    const char* key;
    const WCHAR* english;
    DWORD flags;   // 0: year-month-day
  } kDates[] = {{"ids_zoltview_overlay_date_short", L"Short Date", DATE_SHORTDATE},
                {"ids_zoltview_overlay_date_long", L"Long Date", DATE_LONGDATE},
                {"ids_zoltview_overlay_date_1", L"Year-Month-Day", 0}};
  for (const auto& d : kDates) {
    WCHAR date[128] = {};
    if (d.flags != 0)
      ::GetDateFormatW(LOCALE_USER_DEFAULT, d.flags, &now, nullptr, date, 128);
    else
      wsprintfW(date, L"%02hu-%02hu-%02hu", now.wYear, now.wMonth, now.wDay);
    WCHAR line[400] = {};
    const CString name = Text(d.key, d.english);
    // For 3 May 2024 at 14:07:09 the last row reads "Year-Month-Day (Sample: 2024-05-03
    // 14:07:09)". The sample is taken once, when the page opens, and does not tick on.
    wsprintfW(line, L"%s (%s: %s %02hu:%02hu:%02hu)", static_cast<LPCWSTR>(name), static_cast<LPCWSTR>(sample), date,
              now.wHour, now.wMinute, now.wSecond);
    ::SendMessageW(dates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  ::SendMessageW(dates, CB_SETCURSEL, static_cast<WPARAM>(m_record.date_type), 0);
  if (!m_astro) Check(m_hWnd, IDC_TXT_SCALE_SHOW, m_record.scale_shown);
  Check(m_hWnd, IDC_TXT_CLARITY_SHOW, m_record.clarity_shown);
  Check(m_hWnd, IDC_TXT_MAGN_SHOW, m_record.magnification_shown);
  if (!m_astro) ShowColor(m_scaleColor, m_record.scale_colour);
  ShowColor(m_dateColor, m_record.date_colour);
  ShowColor(m_clarityColor, m_record.clarity_colour);
  // Comes last because it reads the boxes and the combo, not the record, so these must already
  // hold their values.
  ApplyEnabling();
  return TRUE;
}

// Derives the enabled state of the dependent controls from what the dialog shows now, so it works
// both at the start and after each click. Magnification and scale colour follow the scale box,
// which is used only outside astronomy mode.
void CMarkerTxtPage::ApplyEnabling() {
  if (!m_astro) {
    const bool scale = Checked(m_hWnd, IDC_TXT_SCALE_SHOW) != 0;
    Enable(m_hWnd, IDC_TXT_MAGN_SHOW, scale);
    Enable(m_hWnd, IDC_TXT_SCALE_COLOR, scale);
  }
  // Both "None" (0) and no selection (-1) disable the colour.
  Enable(m_hWnd, IDC_TXT_DATE_COLOR, ComboSelection(m_hWnd, IDC_TXT_DATETYPE) > 0);
  Enable(m_hWnd, IDC_TXT_CLARITY_COLOR, Checked(m_hWnd, IDC_TXT_CLARITY_SHOW) != 0);
}

void CMarkerTxtPage::OnShowClicked() {
  // SetModified makes the sheet's Apply button available; the record itself changes only in
  // OnApply.
  SetModified();
  ApplyEnabling();
}
void CMarkerTxtPage::OnDateType() {
  SetModified();
  ApplyEnabling();
}
void CMarkerTxtPage::OnChanged() {
  SetModified();
}

BOOL CMarkerTxtPage::OnApply() {
  const int position = ComboSelection(m_hWnd, IDC_TXT_POSITION);
  // Back from item to position: item 2 becomes 3, and no selection becomes 1, Left Top.
  m_record.position = position < 0 ? 1 : std::clamp(position + 1, 1, 4);
  // The clamps turn the -1 of an empty selection into 0, so each stored index names an item of its
  // list.
  m_record.font_size = std::clamp(ComboSelection(m_hWnd, IDC_TXT_FONTSIZE), 0, 4);
  m_record.background = std::clamp(ComboSelection(m_hWnd, IDC_TXT_BACKGROUND), 0, 2);
  m_record.font_weight = std::clamp(ComboSelection(m_hWnd, IDC_TXT_WEIGHT), 0, 2);
  m_record.date_type = std::clamp(ComboSelection(m_hWnd, IDC_TXT_DATETYPE), 0, 3);
  m_record.date_colour = ButtonColor(m_dateColor);
  m_record.clarity_colour = ButtonColor(m_clarityColor);
  if (m_astro) {
    // Astronomy mode always stores the scale as hidden, but leaves its colour in the record as it
    // was read.
    m_record.scale_shown = 0;
  } else {
    m_record.scale_colour = ButtonColor(m_scaleColor);
    m_record.scale_shown = Checked(m_hWnd, IDC_TXT_SCALE_SHOW);
  }
  m_record.clarity_shown = Checked(m_hWnd, IDC_TXT_CLARITY_SHOW);
  m_record.magnification_shown = Checked(m_hWnd, IDC_TXT_MAGN_SHOW);
  // The library gets the record first; the notice that follows tells the frame that there is
  // something new.
  OverlaySetText(m_record);
  PostMarkers(2);
  return TRUE;
}

// ---- geometric-marker page ----

namespace {

// These three arrays and the columns of kLabelsOfType share one index: entry i belongs to value i
// + 1 of the record.
constexpr int kValueEdits[4] = {IDC_GEO_VALUE1, IDC_GEO_VALUE2, IDC_GEO_VALUE3, IDC_GEO_VALUE4};
constexpr int kValueLabels[4] = {IDC_GEO_LABEL1, IDC_GEO_LABEL2, IDC_GEO_LABEL3, IDC_GEO_LABEL4};
constexpr int kValueSpins[4] = {IDC_GEO_SPIN1, IDC_GEO_SPIN2, IDC_GEO_SPIN3, IDC_GEO_SPIN4};
// Indexed by marker type like the rows of kLabelsOfType; 0 marks the type without an icon.
constexpr int kTypeIcons[6] = {
    0, IDI_MARKER_CROSS, IDI_MARKER_RECT, IDI_MARKER_CIRCLE, IDI_MARKER_CROSSRECT, IDI_MARKER_CROSSCIRCLE};

// The label of each value a marker type uses; null where the type has none.
struct ValueLabel {
  const char* key;
  const WCHAR* english;
};
constexpr ValueLabel kCrossWidth{"ids_zoltview_marker_crosswidth", L"Cross Width:"};
constexpr ValueLabel kCrossHeight{"ids_zoltview_marker_crossheight", L"Cross Height:"};
constexpr ValueLabel kRectWidth{"ids_zoltview_marker_rectwidth", L"Rectangle Width:"};
constexpr ValueLabel kRectHeight{"ids_zoltview_marker_rectheight", L"Rectangle Height:"};
constexpr ValueLabel kRadius{"ids_zoltview_marker_radius", L"Radius:"};
// Rows are marker types in the order of the type combo, columns are value1 to value4. The table
// also decides which edits are visible and which values OnApply stores. The same quantity can sit
// in different slots: the radius is value1 for a circle (type 3) but value3 for cross and circle
// (type 5).
const ValueLabel* const kLabelsOfType[6][4] = {
    {nullptr, nullptr, nullptr, nullptr},
    {&kCrossWidth, &kCrossHeight, nullptr, nullptr},
    {&kRectWidth, &kRectHeight, nullptr, nullptr},
    {&kRadius, nullptr, nullptr, nullptr},
    {&kCrossWidth, &kCrossHeight, &kRectWidth, &kRectHeight},
    {&kCrossWidth, &kCrossHeight, &kRadius, nullptr},
};

void Show(HWND dialog, int id, bool on) {
  ::ShowWindow(::GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE);
}

}   // namespace

// An edit sends EN_CHANGE for text set by the program too, whereas a combo sends CBN_SELCHANGE
// only for the user's choice. That is why OnChanged needs the m_filling test and OnType does not.
BEGIN_MESSAGE_MAP(CMarkerGeoPage, CMFCPropertyPage)
ON_CBN_SELCHANGE(IDC_GEO_TYPE, OnType)
ON_EN_CHANGE(IDC_GEO_VALUE1, OnChanged)
ON_EN_CHANGE(IDC_GEO_VALUE2, OnChanged)
ON_EN_CHANGE(IDC_GEO_VALUE3, OnChanged)
ON_EN_CHANGE(IDC_GEO_VALUE4, OnChanged)
ON_EN_CHANGE(IDC_GEO_XOFF, OnChanged)
ON_EN_CHANGE(IDC_GEO_YOFF, OnChanged)
ON_EN_CHANGE(IDC_GEO_ROTATION, OnChanged)
ON_BN_CLICKED(IDC_GEO_COLOR, OnChanged)
END_MESSAGE_MAP()

CMarkerGeoPage::CMarkerGeoPage() : CMFCPropertyPage(IDD_MARKERGEO) {
  OverlayGetMarker(&m_record);
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_zoltview_markergeo", L"Marker"));
}

BOOL CMarkerGeoPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_MARKERGEO");
  m_color.SubclassDlgItem(IDC_GEO_COLOR, this);
  FillCombo(m_hWnd, IDC_GEO_TYPE,
            {{"ids_zoltview_marker_none", L"None"},
             {"ids_zoltview_marker_cross", L"Cross"},
             {"ids_zoltview_marker_rectangle", L"Rectangle"},
             {"ids_zoltview_marker_circle", L"Circle"},
             {"ids_zoltview_marker_cr", L"Cross and Rectangle"},
             {"ids_zoltview_marker_cc", L"Cross and Circle"}},
            std::clamp(m_record.type, 0, 5));
  // Limits typing to three characters, enough for the spin buttons' upper end of 100.
  for (int id : kValueEdits) ::SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, 3, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_GEO_XOFF, EM_LIMITTEXT, 2 + 1, 0);   // two digits and a sign
  ::SendDlgItemMessageW(m_hWnd, IDC_GEO_YOFF, EM_LIMITTEXT, 2 + 1, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_GEO_ROTATION, EM_LIMITTEXT, 3, 0);
  for (int id : kValueSpins) ::SendDlgItemMessageW(m_hWnd, id, UDM_SETRANGE32, 1, 100);
  ::SendDlgItemMessageW(m_hWnd, IDC_GEO_XSPIN, UDM_SETRANGE32, static_cast<WPARAM>(-50), 50);
  ::SendDlgItemMessageW(m_hWnd, IDC_GEO_YSPIN, UDM_SETRANGE32, static_cast<WPARAM>(-50), 50);
  ::SendDlgItemMessageW(m_hWnd, IDC_GEO_ROTSPIN, UDM_SETRANGE32, 0, 360);
  ShowColor(m_color, m_record.colour);
  // Selecting the combo item in code raises no notification, so the controls of the starting type
  // are set up by hand. The clamp keeps the type within the tables.
  ShowControlsOfType(std::clamp(m_record.type, 0, 5));
  return TRUE;
}

// The type must be 0 to 5, since it indexes kLabelsOfType and kTypeIcons unchecked; both callers
// clamp it. The fields are filled from m_record, so after a change of type they show the record's
// values, not text typed since the last Apply.
void CMarkerGeoPage::ShowControlsOfType(int type) {
  // The edits notify while their text is being set, so the flag must cover the whole refill;
  // otherwise merely opening the page would mark it as modified.
  m_filling = true;
  const int32_t values[4] = {m_record.value1, m_record.value2, m_record.value3, m_record.value4};
  for (int i = 0; i < 4; ++i) {
    const ValueLabel* label = kLabelsOfType[type][i];
    Show(m_hWnd, kValueEdits[i], label != nullptr);
    Show(m_hWnd, kValueSpins[i], label != nullptr);
    // For a type other than None all four labels stay visible, and the unused ones get an empty
    // text. The translated string is a temporary that lives until the call below is finished, so
    // its pointer is good for that call.
    Show(m_hWnd, kValueLabels[i], type != 0);
    ::SetDlgItemTextW(m_hWnd, kValueLabels[i],
                      label != nullptr ? static_cast<LPCWSTR>(Text(label->key, label->english)) : L"");
    if (label != nullptr)
      ::SetDlgItemInt(m_hWnd, kValueEdits[i], static_cast<UINT>(values[i]), FALSE);
    else
      ::SetDlgItemTextW(m_hWnd, kValueEdits[i], L"");
  }
  const bool any = type != 0;
  for (int id : {IDC_GEO_XOFF, IDC_GEO_YOFF, IDC_GEO_XSPIN, IDC_GEO_YSPIN, IDC_GEO_XLABEL, IDC_GEO_YLABEL}) {
    Show(m_hWnd, id, any);
    Enable(m_hWnd, id, any);
  }
  // The offsets may be negative, so they are written as signed numbers: -12 passes through the
  // UINT cast and still appears as -12.
  if (any) {
    ::SetDlgItemTextW(m_hWnd, IDC_GEO_XLABEL, Text("ids_zoltview_marker_x", L"X Offset:"));
    ::SetDlgItemTextW(m_hWnd, IDC_GEO_YLABEL, Text("ids_zoltview_marker_y", L"Y Offset:"));
    ::SetDlgItemInt(m_hWnd, IDC_GEO_XOFF, static_cast<UINT>(m_record.x), TRUE);
    ::SetDlgItemInt(m_hWnd, IDC_GEO_YOFF, static_cast<UINT>(m_record.y), TRUE);
  }
  // A circle (type 3) looks the same at every angle, so it offers no rotation.
  const bool rotation = type != 0 && type != 3;
  for (int id : {IDC_GEO_ROTATION, IDC_GEO_ROTSPIN, IDC_GEO_ROTLABEL}) Show(m_hWnd, id, rotation);
  // The record holds the rotation times 1000: 45000 shows as 45, and OnApply multiplies it back.
  // The edit carries whole numbers only.
  if (rotation) ::SetDlgItemInt(m_hWnd, IDC_GEO_ROTATION, static_cast<UINT>(m_record.rotation / 1000), FALSE);
  Enable(m_hWnd, IDC_GEO_COLOR, any);
  // A null icon clears the picture for type None. The others are loaded as shared icons, which the
  // system owns, so they must not be destroyed here.
  HICON icon = nullptr;
  if (kTypeIcons[type] != 0)
    icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kTypeIcons[type]), IMAGE_ICON, 0, 0,
                                           LR_DEFAULTSIZE | LR_SHARED));
  ::SendDlgItemMessageW(m_hWnd, IDC_GEO_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  m_filling = false;
}

void CMarkerGeoPage::OnType() {
  // No selection (-1) is treated as None. SetModified is called directly because the refill keeps
  // OnChanged quiet.
  ShowControlsOfType(std::clamp(ComboSelection(m_hWnd, IDC_GEO_TYPE), 0, 5));
  SetModified();
}

void CMarkerGeoPage::OnChanged() {
  if (!m_filling) SetModified();
}

BOOL CMarkerGeoPage::OnApply() {
  const int type = std::clamp(ComboSelection(m_hWnd, IDC_GEO_TYPE), 0, 5);
  m_record.type = type;
  // With None the fields are hidden, so sizes and offsets keep their former values and return when
  // a type is chosen again.
  if (type != 0) {
    // Pointers in the slot order of kLabelsOfType, so only the values the type uses are
    // overwritten: a circle stores value1 and leaves the other three alone. An empty edit reads as
    // 0.
    int32_t* values[4] = {&m_record.value1, &m_record.value2, &m_record.value3, &m_record.value4};
    for (int i = 0; i < 4; ++i)
      if (kLabelsOfType[type][i] != nullptr)
        *values[i] = static_cast<int32_t>(::GetDlgItemInt(m_hWnd, kValueEdits[i], nullptr, FALSE));
    m_record.x = static_cast<int32_t>(::GetDlgItemInt(m_hWnd, IDC_GEO_XOFF, nullptr, TRUE));
    m_record.y = static_cast<int32_t>(::GetDlgItemInt(m_hWnd, IDC_GEO_YOFF, nullptr, TRUE));
  }
  m_record.colour = ButtonColor(m_color);
  // A type without rotation shows no field: its rotation stays as it was.
  if (type != 0 && type != 3)
    m_record.rotation = static_cast<int32_t>(::GetDlgItemInt(m_hWnd, IDC_GEO_ROTATION, nullptr, FALSE)) * 1000;
  OverlaySetMarker(m_record);
  PostMarkers(1);
  return TRUE;
}

// ---- capture page ----

BEGIN_MESSAGE_MAP(CVideoMsicPage, CMFCPropertyPage)
ON_BN_CLICKED(IDC_CAP_MARKER, OnChanged)
ON_BN_CLICKED(IDC_CAP_MEASURE, OnChanged)
END_MESSAGE_MAP()

CVideoMsicPage::CVideoMsicPage() : CMFCPropertyPage(IDD_VIDEOMISC) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_zoltview_preferences_capture", L"Capture"));
}

BOOL CVideoMsicPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_VIDEOMISC");
  // The two switches live in different places: this one in the library, the measurement one in the
  // application's settings profile. The page therefore keeps no record and reads both when it
  // opens.
  Check(m_hWnd, IDC_CAP_MARKER, OverlayGetCaptureAfter());
  // Astronomy mode hides the measurement box, and OnApply then leaves the saved setting untouched.
  if (zv::prefs::Astronomy())
    Show(m_hWnd, IDC_CAP_MEASURE, false);
  else
    Check(m_hWnd, IDC_CAP_MEASURE, zv::prefs::ReadInt(L"Settings", L"CaptureWithMeasurement", 0));
  return TRUE;
}

void CVideoMsicPage::OnChanged() {
  SetModified();
}

BOOL CVideoMsicPage::OnApply() {
  OverlaySetCaptureAfter(Checked(m_hWnd, IDC_CAP_MARKER));
  if (!zv::prefs::Astronomy())
    zv::prefs::WriteInt(L"Settings", L"CaptureWithMeasurement", Checked(m_hWnd, IDC_CAP_MEASURE));
  PostMarkers(3);
  return TRUE;
}

// ---- the sheet ----

CVideoOverlaySheet::CVideoOverlaySheet(CWnd* parent)
    : CMFCPropertySheet(static_cast<LPCWSTR>(Text("ids_zoltview_videooverlay", L"Video Overlay")), parent) {
  // The order of these calls is the order in the list, whatever the order of the members. The
  // pages must be added before the loop below, which measures the titles their constructors have
  // set.
  AddPage(&m_txtPage);
  AddPage(&m_geoPage);
  // The list: the widest title in the regular font, at least 64, plus 26, at most 282.
  int widest = 64;
  // Without a main window the handle is null and this gives the screen's device context, which the
  // matching release accepts as well.
  HDC dc = ::GetDC(zv::prefs::MainWindow());
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  for (int i = 0; i < GetPageCount(); ++i) {
    SIZE s{};
    const WCHAR* title = GetPage(i)->m_psp.pszTitle;
    if (title != nullptr && ::GetTextExtentPoint32W(dc, title, lstrlenW(title), &s))
      widest = std::max<int>(widest, s.cx);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(zv::prefs::MainWindow(), dc);
  // A widest title of 120 gives a list of 146; from 256 on the limit of 282 applies.
  SetLook(PropSheetLook_List, std::min(widest + 26, 282));
}
