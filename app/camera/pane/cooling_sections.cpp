/*
 * Runs two dialog sections: one switches a camera's cooler and sets its target temperature and fan
 * speed, the other captures, enables, imports and exports a dark-field correction through the
 * capture-graph library. In the cooling section, m_bFilling separates text the code writes from
 * text the user types, and m_bChanged remembers an entry not yet applied; together they decide
 * when the apply button is enabled. The dark-field section registers itself in a file-level
 * pointer during InitSection, which lets a free function reset it from outside. Both rebuild their
 * controls from device state in UpdateFromDevice.
 */
#include "app/camera/pane/cooling_sections.h"

#include <commctrl.h>

#include <string>

#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/cooling_rules.h"
#include "app/camera/pane/vidlink_calls.h"
#include "platform/afx/afxdlgs.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

namespace {

constexpr LPCWSTR kDfcSection = L"CameraDfc";
constexpr WCHAR kBitmapFilter[] = L"Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||";

// The cast works because wchar_t has 16 bits on Windows. The pointer is valid only as long as the
// string, so a temporary may be passed only within the same full expression.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

std::string Narrow(HWND dialog, int id) {
  WCHAR text[64] = {};
  ::GetDlgItemTextW(dialog, id, text, 64);
  std::string out;
  // Characters outside ASCII become '?' instead of being cut to their low byte; U+0131, for
  // example, would otherwise turn into 0x31, the digit 1.
  for (const WCHAR* p = text; *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  return out;
}

// Set by InitSection and cleared by the destructor; it does not own the section.
CCameraDfcDlg* g_pDarkField = nullptr;   // the pane's dark-field section once created

}   // namespace

// ---- CCameraCoolDlg ----

BEGIN_MESSAGE_MAP(CCameraCoolDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_TEC_ON, OnOn)
ON_BN_CLICKED(IDC_TEC_OFF, OnOff)
ON_BN_CLICKED(IDC_TEC_APPLY, OnApply)
ON_EN_CHANGE(IDC_TEC_TARGET, OnTargetEdited)
ON_MESSAGE(WM_SECTION_TARGET_RETURN, OnReturn)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCameraCoolDlg::CCameraCoolDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_COOL, state) {
  static const std::pair<int, int> kLayout[] = {{IDC_TEC_GROUP, 1}, {IDC_FAN_GROUP, 1}, {IDC_FAN_SLIDER, 1},
                                                {IDC_TEC_ON, 1},    {IDC_TEC_OFF, 1},   {IDC_TEC_TARGET, 2},
                                                {IDC_TEC_APPLY, 2}, {IDC_FAN_HIGH, 2},  {IDC_TEC_LABEL, 32}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraCoolDlg::InitSection(const WCHAR* templateKey) {
  m_target.SubclassDlgItem(IDC_TEC_TARGET, this);
  // Return in the target box arrives as this message, and OnReturn then does the same as the apply
  // button.
  m_target.SetReturnMessage(WM_SECTION_TARGET_RETURN);
  CCameraBaseDlg::InitSection(templateKey);
  EnableDlgItem(m_hWnd, IDC_TEC_APPLY, false);
  // The bare label is saved before a unit is added. UpdateTemperatureUnit builds from this copy,
  // so repeated unit changes do not pile up units in the text.
  WCHAR label[128] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_TEC_LABEL, label, 128);
  m_label = reinterpret_cast<const char16_t*>(label);
  UpdateTemperatureUnit();
}

void CCameraCoolDlg::UpdateTemperatureUnit() {
  // Allows a unit change to be announced before the section has a window.
  if (!m_hWnd) return;
  const bool f = !Host().centigrade;
  SetDlgText(m_hWnd, IDC_TEC_LABEL, LabelWithUnit(m_label, PaneText(f ? "ids_ufahrenheit" : "ids_ucelsius")));
  ShowTarget();
}

void CCameraCoolDlg::ShowTarget() {
  int tenths = 0;
  if (IZoltcam* c = Camera())
    if (SUCCEEDED(c->get_TecTarget(&tenths))) {
      // Setting the text of an edit control sends EN_CHANGE before the call returns. Without the
      // flag, OnTargetEdited would take the camera's own value for a user entry and enable the
      // apply button.
      m_bFilling = true;
      SetDlgText(m_hWnd, IDC_TEC_TARGET, FormatTecTarget(tenths, !Host().centigrade));
      m_bFilling = false;
      m_bChanged = 0;
    }
}

// Also called after the cooler is switched, so the slider follows the speed the camera reports
// then. Without a fan, or if the read fails, the slider stays put.
void CCameraCoolDlg::ReadFan() {
  int speed = 0;
  if (IZoltcam* c = Camera())
    if ((Flags() & MODELFLAG_FAN) && SUCCEEDED(c->get_Fan(&speed))) SetSliderPos(m_hWnd, IDC_FAN_SLIDER, speed);
}

void CCameraCoolDlg::UpdateFromDevice() {
  IZoltcam* c = Camera();
  if (!c) {
    for (int id : {IDC_TEC_ON, IDC_TEC_OFF, IDC_TEC_TARGET, IDC_TEC_APPLY, IDC_FAN_SLIDER})
      EnableDlgItem(m_hWnd, id, false);
    CheckDlgItem(m_hWnd, IDC_TEC_ON, false);
    CheckDlgItem(m_hWnd, IDC_TEC_OFF, true);
    return;
  }
  const uint32_t flags = Flags();
  const bool fan = (flags & MODELFLAG_FAN) != 0;
  EnableDlgItem(m_hWnd, IDC_FAN_SLIDER, fan);
  if (fan) {
    // The range has to be in place before ReadFan sets the position, because the trackbar limits a
    // position to its current range.
    SetSliderRange(m_hWnd, IDC_FAN_SLIDER, 0, static_cast<int>(c->get_FanMaxSpeed()));
    ReadFan();
  }
  int on = 0;
  bool radios = false;
  // The on and off buttons work only if both flags are present. A model with the cooler flag alone
  // is shown as permanently on, and one without it as off, both with the buttons disabled.
  if ((flags & MODELFLAG_COOLER) && (flags & MODELFLAG_TEC)) {
    c->get_Tec(&on);
    ShowTarget();
    radios = true;
  } else {
    on = (flags & MODELFLAG_COOLER) ? 1 : 0;
  }
  EnableDlgItem(m_hWnd, IDC_TEC_ON, radios);
  EnableDlgItem(m_hWnd, IDC_TEC_OFF, radios);
  CheckDlgItem(m_hWnd, IDC_TEC_ON, on != 0);
  CheckDlgItem(m_hWnd, IDC_TEC_OFF, on == 0);
  EnableDlgItem(m_hWnd, IDC_TEC_TARGET, radios && on);
  if (!radios) {
    // The same guard as in ShowTarget: emptying the box must not count as an edit.
    m_bFilling = true;
    SetDlgText(m_hWnd, IDC_TEC_TARGET, std::string());
    m_bFilling = false;
  }
  EnableDlgItem(m_hWnd, IDC_TEC_APPLY, false);
  m_bChanged = 0;
}

// m_bChanged is left alone, so an entry typed but not applied survives switching off, and OnOn
// enables the apply button for it again.
void CCameraCoolDlg::OnOff() {
  IZoltcam* c = Camera();
  if (!c || !(Flags() & MODELFLAG_TEC)) return;
  c->put_Tec(0);
  EnableDlgItem(m_hWnd, IDC_TEC_TARGET, false);
  EnableDlgItem(m_hWnd, IDC_TEC_APPLY, false);
  ReadFan();
}

void CCameraCoolDlg::OnOn() {
  IZoltcam* c = Camera();
  if (!c || !(Flags() & MODELFLAG_TEC)) return;
  c->put_Tec(1);
  EnableDlgItem(m_hWnd, IDC_TEC_TARGET, true);
  EnableDlgItem(m_hWnd, IDC_TEC_APPLY, m_bChanged != 0);
  ReadFan();
}

// The change is recorded even while the cooler is off, but the apply button is enabled only while
// it is on.
void CCameraCoolDlg::OnTargetEdited() {
  if (m_bFilling) return;
  m_bChanged = 1;
  if (IsDlgItemChecked(m_hWnd, IDC_TEC_ON)) EnableDlgItem(m_hWnd, IDC_TEC_APPLY, true);
}

void CCameraCoolDlg::Warn(const std::u16string& text) {
  ::SetFocus(::GetDlgItem(m_hWnd, IDC_TEC_TARGET));
  ::MessageBoxW(m_hWnd, W(text), W(PaneText("ids_zoltview_camerapane_camera")), MB_ICONWARNING);
}

void CCameraCoolDlg::OnApply() {
  IZoltcam* c = Camera();
  if (!c || !(Flags() & (MODELFLAG_COOLER | MODELFLAG_TEC))) return;
  const bool f = !Host().centigrade;
  int tenths = 0;
  // Only kOk reaches the camera. Each outcome ends with the apply button disabled and the change
  // mark cleared; after a rejected entry, the next edit enables the button again.
  switch (ParseTecTarget(Narrow(m_hWnd, IDC_TEC_TARGET), f, &tenths)) {
    case TecEntry::kEmpty: break;
    case TecEntry::kInvalid: Warn(PaneText("ids_layerdll_invalidnumber")); break;
    case TecEntry::kOutOfRange:
      // The limits are given in the unit on display: -30 °C is -30 * 1.8 + 32 = -22 °F, and 30 °C
      // is 86 °F.
      Warn(FormatTwoTenths(PaneText("ids_tecoutofrange"), u"The input value is out of range [%.1f, %.1f].",
                           f ? -22.0 : -30.0, f ? 86.0 : 30.0));
      break;
    case TecEntry::kOk: c->put_TecTarget(tenths); break;
  }
  EnableDlgItem(m_hWnd, IDC_TEC_APPLY, false);
  m_bChanged = 0;
}

void CCameraCoolDlg::OnHScroll(UINT, UINT, CScrollBar*) {
  Default();
  IZoltcam* c = Camera();
  if (!c) return;
  c->put_Fan(SliderPos(m_hWnd, IDC_FAN_SLIDER));
  // After a fan change the cooler state is read back and the buttons follow it. If that read fails
  // they keep their last state.
  if (!(Flags() & MODELFLAG_TEC)) return;
  int on = 0;
  if (FAILED(c->get_Tec(&on))) return;
  CheckDlgItem(m_hWnd, IDC_TEC_ON, on != 0);
  CheckDlgItem(m_hWnd, IDC_TEC_OFF, on == 0);
  EnableDlgItem(m_hWnd, IDC_TEC_TARGET, on != 0);
}

// ---- CCameraDfcDlg ----

BEGIN_MESSAGE_MAP(CCameraDfcDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_DFC_CAPTURE, OnCapture)
ON_BN_CLICKED(IDC_DFC_ENABLE, OnEnable)
ON_BN_CLICKED(IDC_DFC_IMPORT, OnImport)
ON_BN_CLICKED(IDC_DFC_EXPORT, OnExport)
END_MESSAGE_MAP()

CCameraDfcDlg::CCameraDfcDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_DFC, state) {
  static const std::pair<int, int> kLayout[] = {
      {IDC_DFC_ENABLE, 32},       {IDC_DFC_CAPTURE, 32}, {IDC_DFC_IMPORT, 32},
      {IDC_DFC_PROGRESS, 64},     {IDC_DFC_EXPORT, 64},  {IDC_DFC_QUANTITY_LABEL, 128},
      {IDC_DFC_QUANTITY_SPIN, 2}, {IDC_DFC_QUANTITY, 2}, {IDC_DFC_HINT, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

CCameraDfcDlg::~CCameraDfcDlg() {
  // Compares first, because another section may have registered itself since; its pointer must
  // survive this destructor.
  if (g_pDarkField == this) g_pDarkField = nullptr;
}

void CCameraDfcDlg::InitSection(const WCHAR* templateKey) {
  g_pDarkField = this;
  CCameraBaseDlg::InitSection(templateKey);
  ::SendDlgItemMessageW(m_hWnd, IDC_DFC_QUANTITY, EM_LIMITTEXT, 2, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_DFC_QUANTITY_SPIN, UDM_SETRANGE32, 1, 99);
  CWinApp* app = AfxGetApp();
  int n = app ? static_cast<int>(app->GetProfileInt(kDfcSection, L"Num", 10)) : 10;
  // A stored count may lie outside what the spin control allows: 0 becomes 1 and 250 becomes 99.
  // The default of 10 applies if nothing is stored.
  n = n < 1 ? 1 : n > 99 ? 99 : n;
  ::SetDlgItemInt(m_hWnd, IDC_DFC_QUANTITY, static_cast<UINT>(n), FALSE);
  SetDlgText(m_hWnd, IDC_DFC_PROGRESS, std::string());
  SetDlgText(m_hWnd, IDC_DFC_CAPTURE, PaneText("ids_capture"));
}

// Results of zero or below, error codes included, count as no correction, which disables both
// enabling and export.
void CCameraDfcDlg::RefreshAvailability() {
  const bool has = vidlink_has_dfc(*m_pGraph) > 0;
  EnableDlgItem(m_hWnd, IDC_DFC_ENABLE, has);
  EnableDlgItem(m_hWnd, IDC_DFC_EXPORT, has);
}

void CCameraDfcDlg::UpdateFromDevice() {
  const bool graph = *m_pGraph != nullptr;
  for (int id : {IDC_DFC_QUANTITY, IDC_DFC_QUANTITY_SPIN, IDC_DFC_CAPTURE, IDC_DFC_IMPORT})
    EnableDlgItem(m_hWnd, id, graph);
  CheckDlgItem(m_hWnd, IDC_DFC_ENABLE, graph && vidlink_is_dfc(*m_pGraph) > 0);
  RefreshAvailability();
  SetDlgText(m_hWnd, IDC_DFC_PROGRESS, std::string());
  SetDlgText(m_hWnd, IDC_DFC_CAPTURE, PaneText("ids_capture"));
}

void CCameraDfcDlg::OnCapture() {
  if (!*m_pGraph) return;
  BOOL ok = FALSE;
  const UINT n = ::GetDlgItemInt(m_hWnd, IDC_DFC_QUANTITY, &ok, FALSE);
  // An empty box or a count outside 1 to 99 ends here without a message, before anything is stored
  // or captured.
  if (!ok || n < 1 || n > 99) return;
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kDfcSection, L"Num", static_cast<int>(n));
  // The caption changes only if the library accepted the capture; OnCaptureProgress puts it back
  // at the end.
  if (vidlink_dfc_capture(*m_pGraph, static_cast<int>(n)) >= 0)
    SetDlgText(m_hWnd, IDC_DFC_CAPTURE, PaneText("ids_stop"));
}

// A non-zero total is a progress step, shown for example as "3 / 10". A total of 0 marks the end:
// the text is cleared, the caption restored, and availability asked again because a correction may
// now exist.
void CCameraDfcDlg::OnCaptureProgress(UINT captured, UINT total) {
  if (!m_hWnd) return;
  if (total != 0) {
    SetDlgText(m_hWnd, IDC_DFC_PROGRESS, std::to_string(captured) + " / " + std::to_string(total));
    return;
  }
  SetDlgText(m_hWnd, IDC_DFC_PROGRESS, std::string());
  SetDlgText(m_hWnd, IDC_DFC_CAPTURE, PaneText("ids_capture"));
  RefreshAvailability();
}

void CCameraDfcDlg::OnEnable() {
  vidlink_dfc_enable(*m_pGraph, IsDlgItemChecked(m_hWnd, IDC_DFC_ENABLE) ? 1 : 0);
}

bool CCameraDfcDlg::ImportFrom(const WCHAR* path) {
  const bool ok = vidlink_dfc_import(*m_pGraph, path) >= 0;
  // Runs on success and failure alike, and before the modal message, so the controls are already
  // up to date while that message is open.
  RefreshAvailability();
  if (!ok)
    ::MessageBoxW(m_hWnd, W(PaneText("ids_zoltview_dfcimport_fail")), W(PaneText("ids_zoltview_camerapane_camera")),
                  MB_ICONERROR);
  return ok;
}

bool CCameraDfcDlg::ExportTo(const WCHAR* path) {
  const bool ok = vidlink_dfc_export(*m_pGraph, path) >= 0;
  if (!ok)
    ::MessageBoxW(m_hWnd, W(PaneText("ids_zoltview_dfcexport_fail")), W(PaneText("ids_zoltview_camerapane_camera")),
                  MB_ICONERROR);
  return ok;
}

void CCameraDfcDlg::OnImport() {
  CFileDialog dlg(TRUE, L"bmp", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kBitmapFilter, this);
  if (dlg.DoModal() != IDOK) return;
  // The temporary path string lives until this statement ends, so the pointer is good for the
  // whole of ImportFrom.
  ImportFrom(dlg.GetPathName().GetString());
}

// The overwrite question comes from the file dialog; ExportTo itself contains none, so direct
// callers have to ask beforehand.
void CCameraDfcDlg::OnExport() {
  CFileDialog dlg(FALSE, L"bmp", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kBitmapFilter, this);
  if (dlg.DoModal() != IDOK) return;
  ExportTo(dlg.GetPathName().GetString());
}

void CCameraDfcDlg::ResetDarkFieldCorrection() {
  int w = 0, h = 0;
  // Without a graph, or if the host supplies no size, the library call is skipped, yet the
  // checkbox below is still cleared.
  if (*m_pGraph && Host().darkFieldSize && Host().darkFieldSize(&w, &h)) vidlink_dfc_reset(*m_pGraph, w, h);
  if (m_hWnd) CheckDlgItem(m_hWnd, IDC_DFC_ENABLE, false);
}

void ResetDarkFieldCorrection() {
  // The object can outlive its window, so the handle is tested as well as the pointer.
  if (g_pDarkField && ::IsWindow(g_pDarkField->m_hWnd)) g_pDarkField->ResetDarkFieldCorrection();
}
