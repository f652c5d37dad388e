/*
 * Builds the camera pane's task groups and keeps them in step with the attached device. OnCreate
 * makes the section windows hidden, and BuildGroups then places the ones that fit the current
 * device kind. AttachDevice fills m_state, which the sections read through pointers, works out the
 * kind, has SetDeviceType rebuild the groups if needed, and only then lets the shown sections read
 * the device. Group numbers carry meaning: 0 is the device list, and the code finds the exposure
 * and white-balance groups by fixed position. The collapsed states are cached, so that
 * SyncGroupStates can tell the main frame when an overlay has to appear or go.
 */
#include "app/camera/pane/camera_pane.h"

#include <cstring>

#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/pane_rules.h"
#include "app/common/sdk/camera_sdk.h"
#include "app/common/styles/ui_styles.h"
#include "platform/afx/ext/afxvisualmanageroffice2007.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

// Shared by all panes and not owned: the array has to outlive its use here, and UpdateCameraList
// has to be called after a change for the list to show it.
const CameraListRecord* CCameraPane::s_pCameraList = nullptr;

namespace {

constexpr LPCWSTR kSection = L"CameraPane";

// GetProfileInt returns an unsigned value, so a stored 0xFFFFFFFF comes back as -1 here. Without
// an application object the default is returned.
int ReadInt(LPCWSTR entry, int def) {
  CWinApp* app = AfxGetApp();
  return app ? static_cast<int>(app->GetProfileInt(kSection, entry, def)) : def;
}

void WriteInt(LPCWSTR entry, int value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, entry, value);
}

// Returns the string by value. W(Text(key)) therefore points into a temporary that lives until the
// end of the full expression: fine as a call argument, dangling if the pointer is kept in a
// variable.
std::u16string Text(const char* key) {
  return PaneText(key);
}
// The cast relies on wchar_t being 16 bits wide, as it is on Windows.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

}   // namespace

BEGIN_MESSAGE_MAP(CCameraPane, CMFCTasksPane)
ON_WM_CREATE()
ON_WM_LBUTTONUP()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CCameraPane::CCameraPane(const PaneHost& host) : m_Host(host) {
  // This has to precede the creation of any section window, since a section's Host() dereferences
  // the pointer set here.
  for (CCameraBaseDlg* s : AllSections()) s->SetPane(this, &m_Host);
  // The host's sidebar word only supplies the default; a kind stored by an earlier SetDeviceType
  // takes precedence over it.
  const int byWord = DeviceKindFromWord(Host().cameraSidebar.empty() ? nullptr : Host().cameraSidebar.c_str());
  // the stored kind is read as a signed value so that out-of-range values cannot pass
  m_nDeviceKind = ValidStoredDeviceKind(ReadInt(L"DeviceType", byWord), Host().astroMode);
}

// The windows are destroyed while the section objects still exist, because members are destructed
// only after this body has run. Sections whose window was not created have a null handle and are
// passed over.
CCameraPane::~CCameraPane() {
  std::vector<CCameraBaseDlg*> all = AllSections();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->m_hWnd) (*it)->DestroyWindow();
}

// Lists the sections in the order of their declaration in the class, which the destructor walks
// backwards. A section left out here would never get its pane and host pointers from the
// constructor.
std::vector<CCameraBaseDlg*> CCameraPane::AllSections() {
  return {&m_preview,
          &m_uwb,
          &m_netOnePushWb,
          &m_netCheckWb,
          &m_netOnePushGainWb,
          &m_netCheckGainWb,
          &m_swb,
          &m_uwbAscom,
          &m_wbFbs,
          &m_uhsb,
          &m_shsb,
          &m_shsbFbs,
          &m_sExposure,
          &m_sExposureFbs,
          &m_uExposure,
          &m_sLs,
          &m_uLs,
          &m_histogram,
          &m_speed,
          &m_bps,
          &m_mode,
          &m_flip,
          &m_sample,
          &m_pgt,
          &m_modeFbs,
          &m_bitDepth,
          &m_dfc,
          &m_uMisc,
          &m_sMisc,
          &m_sMiscFbs,
          &m_roi,
          &m_format,
          &m_cool,
          &m_trigger};
}

int CCameraPane::OnCreate(LPCREATESTRUCT cs) {
  (void)cs;
  if (Default() == -1) return -1;
  EnableNavigationToolbar(FALSE);
  SetWindowText(W(Text("ids_zoltview_camerapane_camera")));
  AddGroup(W(Text("ids_zoltview_camerapane_cameralist")), FALSE, FALSE, GroupIcon(IDI_GROUP_CAMERAS));
  // Needs group 0, added just above; with no group at all UpdateCameraList returns at once.
  UpdateCameraList();

  const bool astro = Host().astroMode;
  struct Made {
    CCameraBaseDlg* section;
    const WCHAR* key;
    int mode;   // 0 always, 1 microscope only, 2 astronomy only
  };
  // A null key marks a section that is set up by its own Setup() rather than by InitSection(key).
  // A new row with a null key therefore also needs a branch in the chain below, or InitSection
  // receives null.
  const Made made[] = {{&m_preview, L"IDD_CAMERAPREVIEW", 0},
                       {&m_trigger, L"IDD_CAMERATRIGGER", 0},
                       {&m_uExposure, nullptr, 0},
                       {&m_sExposure, nullptr, 0},
                       {&m_sExposureFbs, nullptr, 0},
                       {&m_swb, nullptr, 0},
                       {&m_roi, L"IDD_CAMERAROI", 0},
                       {&m_uwbAscom, nullptr, 0},
                       {&m_uwb, nullptr, 1},
                       {&m_wbFbs, nullptr, 1},
                       {&m_netOnePushWb, nullptr, 1},
                       {&m_sLs, L"IDD_CAMERALS", 1},
                       {&m_uLs, L"IDD_CAMERALS", 1},
                       {&m_sMisc, L"IDD_CAMERAMISC", 1},
                       {&m_sMiscFbs, L"IDD_CAMERAMISC", 1},
                       {&m_uMisc, L"IDD_CAMERAMISC", 1},
                       {&m_netCheckWb, nullptr, 1},
                       {&m_netOnePushGainWb, nullptr, 1},
                       {&m_netCheckGainWb, nullptr, 1},
                       {&m_uhsb, nullptr, 0},
                       {&m_shsb, nullptr, 0},
                       {&m_shsbFbs, nullptr, 0},
                       {&m_speed, L"IDD_CAMERASPEED", 0},
                       {&m_bps, L"IDD_CAMERASPEED", 0},
                       {&m_mode, L"IDD_CAMERAMODE", 0},
                       {&m_modeFbs, L"IDD_CAMERAMODE", 0},
                       {&m_flip, L"IDD_CAMERAFLIP", 0},
                       {&m_sample, L"IDD_CAMERASAMPLE", 0},
                       {&m_bitDepth, L"IDD_CAMERABITDEPTH", 0},
                       {&m_histogram, nullptr, 0},
                       {&m_dfc, L"IDD_CAMERADFC", 0},
                       {&m_pgt, L"IDD_CAMERAPGT", 0},
                       {&m_format, L"IDD_CAMERAFORMAT", 1},
                       {&m_cool, L"IDD_CAMERACOOL", 0}};
  for (const Made& m : made) {
    if ((m.mode == 1 && astro) || (m.mode == 2 && !astro)) continue;
    // A section that fails to create is left without a window, and AddSectionGroup later leaves
    // out its group; the pane itself still opens.
    if (!m.section->CreateSection(this)) continue;
    // Most device kinds use only some of the sections, so each one stays hidden until a group
    // takes it in.
    m.section->ShowWindow(SW_HIDE);
    if (m.section == &m_uExposure)
      m_uExposure.Setup();
    else if (m.section == &m_sExposure)
      m_sExposure.Setup();
    else if (m.section == &m_sExposureFbs)
      m_sExposureFbs.Setup();
    else if (m.section == &m_uhsb)
      m_uhsb.Setup();
    else if (m.section == &m_shsb)
      m_shsb.Setup();
    else if (m.section == &m_shsbFbs)
      m_shsbFbs.Setup();
    else if (m.section == &m_histogram)
      m_histogram.Setup();
    else if (m.section == &m_swb)
      m_swb.Setup();
    else if (m.section == &m_uwbAscom)
      m_uwbAscom.Setup();
    else if (m.section == &m_wbFbs)
      m_wbFbs.Setup();
    else if (m.section == &m_uwb)
      m_uwb.Setup();
    else if (m.section == &m_netOnePushWb)
      m_netOnePushWb.Setup();
    else if (m.section == &m_netCheckWb)
      m_netCheckWb.Setup();
    else if (m.section == &m_netOnePushGainWb)
      m_netOnePushGainWb.Setup();
    else if (m.section == &m_netCheckGainWb)
      m_netCheckGainWb.Setup();
    else
      m.section->InitSection(m.key);
  }
  // The two sections message each other through these handles. m_uLs is created only outside
  // astronomy mode, so there is nothing to link otherwise.
  if (!astro) {
    m_uExposure.SetLightSourceWindow(m_uLs.m_hWnd);
    m_uLs.SetExposureWindow(m_uExposure.m_hWnd);
  }
  BuildGroups();
  // Follows BuildGroups because it writes to the groups by index; the RecalcLayout after it
  // applies the collapsed flags that were set directly.
  RestoreGroupStates();
  RecalcLayout(TRUE);
  return 0;
}

// Adds nothing when the section is null or has no window, which is how BuildGroups leaves out
// groups. Each omission moves the later groups down by one, so the ROI and histogram numbers are
// recorded here instead of being assumed.
void CCameraPane::AddSectionGroup(const char* key, CCameraBaseDlg* section, UINT icon) {
  if (!section || !section->m_hWnd) return;
  const int g = AddGroup(W(Text(key)), FALSE, FALSE, GroupIcon(icon));
  CRect r;
  section->GetWindowRect(&r);
  // The group takes the height the section window has at this moment, so the section must be
  // created and set up first.
  AddWindow(g, section->m_hWnd, r.Height());
  if (section == &m_roi) m_nRoiGroup = g;
  if (section == &m_histogram) m_nHistogramGroup = g;
}

// The caption icons at the size the captions draw them (16 pixels at 96 DPI); shared, never freed.
HICON CCameraPane::GroupIcon(UINT id) {
  const int size = afxGlobalData.ScaleX(16);
  return static_cast<HICON>(
      ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED));
}

// Adds the groups behind group 0 and expects the earlier section groups to be gone already. The
// order of the calls fixes the group numbers that WbGroup(), ExposureGroup() and the saved
// collapsed states depend on. With kind 2 outside astronomy mode and all windows created,
// resolution is 1, exposure 2, white balance 3, colour adjust 4, power 5, bps 6, colour 7, flip 8,
// dark field 9 and misc 10.
void CCameraPane::BuildGroups() {
  SetRedraw(FALSE);
  // Kinds other than 0 and 8 get neither group, so a number left from the previous build must not
  // survive.
  m_nRoiGroup = m_nHistogramGroup = -1;
  AddSectionGroup("ids_zoltview_camerapane_resolution",
                  m_nDeviceKind == 8 ? static_cast<CCameraBaseDlg*>(&m_trigger) : &m_preview, IDI_GROUP_RESOLUTION);
  const int k = m_nDeviceKind;
  const bool own = k == 0 || k == 8, net = k == 2 || k == 3 || k == 6 || k == 7;
  // Returns the section of the first row that lists the current kind, or null if none does;
  // AddSectionGroup turns null into no group.
  auto pick = [k](std::initializer_list<std::pair<std::initializer_list<int>, CCameraBaseDlg*>> rows) {
    for (const auto& row : rows)
      for (int kind : row.first)
        if (kind == k) return row.second;
    return static_cast<CCameraBaseDlg*>(nullptr);
  };
  // Kind 8 is in no row and gets no exposure group, because its trigger section in group 1 holds
  // the automatic-exposure box. White balance then moves from 3 to 2, as WbGroup() expects.
  AddSectionGroup("ids_zoltview_camerapane_exposureandgain",
                  pick({{{0, 2, 3, 6, 7}, &m_uExposure}, {{1, 4}, &m_sExposure}, {{5}, &m_sExposureFbs}}),
                  IDI_GROUP_EXPOSURE);
  // Remembered so that SetDeviceType can see that the white-balance form changed although the kind
  // did not.
  m_bGainWbBuilt = m_bGainWb;
  if (own && Host().astroMode)
    AddSectionGroup("ids_zoltview_camerapane_colorbalance", &m_uwbAscom, IDI_GROUP_WHITE);
  else if (own && m_bGainWb)
    AddSectionGroup("ids_zoltview_camerapane_white", &m_uwbAscom, IDI_GROUP_WHITE);
  else
    AddSectionGroup("ids_zoltview_camerapane_white",
                    pick({{{0, 8}, &m_uwb},
                          {{1, 4}, &m_swb},
                          {{5}, &m_wbFbs},
                          {{2}, &m_netOnePushWb},
                          {{6}, &m_netOnePushGainWb},
                          {{3}, &m_netCheckWb},
                          {{7}, &m_netCheckGainWb}}),
                    IDI_GROUP_WHITE);
  AddSectionGroup("ids_zoltview_camerapane_coloradjust",
                  pick({{{0, 8, 2, 3, 6, 7}, &m_uhsb}, {{1, 4}, &m_shsb}, {{5}, &m_shsbFbs}}), IDI_GROUP_COLOR_ADJUST);
  // Neither light-source section has a window in astronomy mode, so this group is missing there
  // and the groups after it are numbered one lower.
  AddSectionGroup("ids_zoltview_camerapane_power", own ? static_cast<CCameraBaseDlg*>(&m_uLs) : &m_sLs,
                  IDI_GROUP_POWER);
  if (own) AddSectionGroup("ids_zoltview_camerapane_framerate", &m_speed, IDI_GROUP_SPEED);
  if (net) AddSectionGroup("ids_zoltview_camerapane_bps", &m_bps, IDI_GROUP_SPEED);
  AddSectionGroup("ids_zoltview_camerapane_color", k == 5 ? static_cast<CCameraBaseDlg*>(&m_modeFbs) : &m_mode,
                  IDI_GROUP_COLOR);
  AddSectionGroup("ids_zoltview_camerapane_flip", &m_flip, IDI_GROUP_FLIP);
  if (own) {
    AddSectionGroup("ids_zoltview_camerapane_sampling", &m_sample, IDI_GROUP_SAMPLING);
    AddSectionGroup("ids_zoltview_camerapane_bitdepth", &m_bitDepth, IDI_GROUP_BITDEPTH);
    AddSectionGroup("ids_roi", &m_roi, IDI_GROUP_ROI);
    AddSectionGroup("ids_zoltview_camerapane_histogram", &m_histogram, IDI_GROUP_HISTOGRAM);
  }
  AddSectionGroup("ids_zoltview_camerapane_dfc", &m_dfc, IDI_GROUP_DFC);
  if (own) AddSectionGroup("ids_zoltview_camerapane_cool", &m_cool, IDI_GROUP_COOL);
  AddSectionGroup("ids_zoltview_preferences_misc",
                  pick({{{0, 8, 3, 7}, &m_uMisc}, {{1, 4, 2, 6}, &m_sMisc}, {{5}, &m_sMiscFbs}}), IDI_GROUP_MISC);
  if (own) AddSectionGroup("ids_zoltview_camerapane_pgt", &m_pgt, IDI_GROUP_PGT);
  if (k == 1) AddSectionGroup("ids_zoltview_camerapane_format", &m_format, IDI_GROUP_FORMAT);
  SetRedraw(TRUE);
}

// Rebuilds group 0 from the list. The device at index i gets the command kFirstDeviceCommand + i,
// so the command identifies a device only as long as the list keeps its order.
void CCameraPane::UpdateCameraList() {
  if (GetGroupCount() == 0) return;
  RemoveAllTasks(0);
  if (!s_pCameraList) {
    AddSeparator(0);
    // Command 0 and no icon: a plain line of text that stands for no device.
    AddTask(0, W(Text("ids_zoltview_nodevice")), -1, 0);
  } else {
    for (int i = 0; s_pCameraList[i].first; ++i) {
      AddSeparator(0);
      AddTask(0, s_pCameraList[i].display, 1, kFirstDeviceCommand + static_cast<UINT>(i));
    }
  }
  AddSeparator(0);
  // The tasks are new after each rebuild, so their colours have to be set again here and not only
  // when the style changes.
  const COLORREF color = CMFCVisualManager::GetInstance()->GetCustomTaskTextColor();
  for (int t = 0; t < GetTaskCount(0); ++t)
    if (!GetTask(0, t)->m_bIsSeparator) SetTaskTextColor(0, t, color, color);
  RecalcLayout(TRUE);
}

// FromHandlePermanent finds only windows attached to a lasting CWnd object, and the cast then
// rejects those that are not sections. A missing task or a foreign window gives null.
CCameraBaseDlg* CCameraPane::GroupSection(int group) const {
  CMFCTasksPaneTask* t = GetTask(group, 0);
  if (!t || !t->m_hwndTask) return nullptr;
  return dynamic_cast<CCameraBaseDlg*>(CWnd::FromHandlePermanent(t->m_hwndTask));
}

// Starts at 1 to pass over the device list. Sections in collapsed groups are included, so they
// stay up to date and are right when the group is opened.
std::vector<CCameraBaseDlg*> CCameraPane::ShownSections() const {
  std::vector<CCameraBaseDlg*> shown;
  for (int g = 1; g < GetGroupCount(); ++g)
    if (CCameraBaseDlg* s = GroupSection(g)) shown.push_back(s);
  return shown;
}

void CCameraPane::SetDeviceType(int kind) {
  // Comparing the kind alone would not do: two cameras of kind 0 can differ in whether they
  // balance by gains, and the white-balance group then needs the other section.
  if (kind == m_nDeviceKind && m_bGainWb == m_bGainWbBuilt) return;
  m_nDeviceKind = kind;
  WriteInt(L"DeviceType", kind);
  // Removes groups from the end until only the device list is left. The section windows outlive
  // their groups and are used again by later builds, so each is hidden first; otherwise it could
  // stay visible without a group.
  while (GetGroupCount() > 1) {
    if (CMFCTasksPaneTask* t = GetTask(GetGroupCount() - 1, 0))
      if (t->m_hwndTask) ::ShowWindow(t->m_hwndTask, SW_HIDE);
    RemoveGroup(GetGroupCount() - 1);
  }
  BuildGroups();
  // Groups 0 and 1 stay open and the rest start collapsed. The cached states below are set to
  // match, so the next SyncGroupStates sees no change. For kind 8 the exposure group is group 1,
  // hence its 0.
  for (int g = 2; g < GetGroupCount(); ++g) GetTaskGroup(g)->m_bIsCollapsed = TRUE;
  m_bWbCollapsed = m_bHistogramCollapsed = m_bRoiCollapsed = 1;
  m_bExposureCollapsed = kind == 8 ? 0 : 1;
  RecalcLayout(TRUE);
  InvalidateSections();
}

// The order matters: release the old device, reset the state, query the new one, choose the
// groups, then update the sections. The pointers are stored as given, without an AddRef. A null
// camera skips the queries and leaves the state at its reset values.
void CCameraPane::AttachDevice(void* graph, void* camera, UINT sourceKind, BYTE fbs) {
  // the sections let go of the camera still attached (its callbacks) before the new one is stored
  for (CCameraBaseDlg* s : ShownSections()) s->OnDeviceAttached();
  m_state.net = NetCameraInstance{};
  std::memset(&m_state.model, 0, sizeof m_state.model);
  m_state.graph = graph;
  m_state.camera = camera;
  m_state.captureState = 0;
  m_state.sourceKind = sourceKind;
  m_state.fbs = fbs;
  m_state.colour = 1;
  m_bGainWb = false;
  if (camera && sourceKind == kSourceCamera) {
    auto* c = static_cast<IZoltcam*>(camera);
    IZoltcamInternalInternal* internal = nullptr;
    if (SUCCEEDED(c->QueryInterface(IID_IZoltcamInternalInternal, reinterpret_cast<void**>(&internal))) && internal) {
      const ModelDescriptor* model = nullptr;
      // The descriptor is copied, so m_state.model stays valid after the interface is released.
      if (SUCCEEDED(internal->get_ModelInfo(&model)) && model) m_state.model = *model;
      internal->Release();
    }
    c->put_VignetEnable(0);
    // 0 is S_OK, which here marks a monochrome camera; any other result leaves colour at 1.
    if (c->get_MonoMode() == 0) m_state.colour = 0;
    int temp = 0, tint = 0;
    // Only E_NOTIMPL selects the gain form; another failure keeps temperature and tint. A
    // monochrome camera is not asked at all. This has to be settled before SetDeviceType, which
    // compares the flag with the form last built.
    m_bGainWb = m_state.colour && c->get_TempTint(&temp, &tint) == E_NOTIMPL;
  } else if (camera && sourceKind == kSourceNetwork && zv::g_CameraSdk.Zoltnam_get_Inst) {
    uint8_t buffer[kNetCameraInstanceSize] = {};
    if (const void* record = zv::g_CameraSdk.Zoltnam_get_Inst(buffer, camera))
      m_state.net.record = zoltnam::ParseInstance(static_cast<const uint8_t*>(record), kNetCameraInstanceSize);
  }
  const int kind = DeviceKindForSource(sourceKind, fbs != 0, m_state.net.Flags(), m_state.model.flags);
  // A negative kind means none fits the source, and the present groups stay.
  if (kind >= 0) SetDeviceType(kind);
  // ShownSections is called afresh because SetDeviceType may have replaced the groups since the
  // first loop.
  for (CCameraBaseDlg* s : ShownSections()) s->UpdateFromDevice();
  // The overlay flags are posted outright here, since SyncGroupStates posts only on a change and a
  // new camera may find the groups as they were.
  if (sourceKind == kSourceCamera) {
    PostFlag(!IsGroupCollapsed(WbGroup()) && m_state.colour, 1);
    PostFlag(!IsGroupCollapsed(m_nRoiGroup), 2);
    PostAeRectFlag();
  } else if (sourceKind == kSourceDshow && fbs) {
    PostFbsWbRectFlag();
  }
}

// The shared state is changed before the sections are told, so they can read the merged value
// while `bits` tells them what changed. Clearing bit 1 from 5, for example, leaves 4.
void CCameraPane::SetCaptureState(BOOL set, UINT bits) {
  if (set)
    m_state.captureState |= bits;
  else
    m_state.captureState &= ~bits;
  for (CCameraBaseDlg* s : ShownSections()) s->OnCaptureState(set, bits);
}

void CCameraPane::ReloadAllSections() {
  for (CCameraBaseDlg* s : ShownSections()) s->OnParametersReloaded();
}

void CCameraPane::OnNetParamChanged(UINT id, int value) {
  // ids beyond the instance record are dropped before the record is read
  if (m_state.sourceKind != kSourceNetwork || id >= kNetParamCount || !m_state.net.Available(id)) return;
  // The receiver depends on the camera's flags as well as the id, since different sections serve
  // the same parameter. A receiver without a case is ignored.
  switch (RouteNetParam(id, m_state.net.Flags(), Host().astroMode)) {
    case NetReceiver::kUExposure: m_uExposure.OnNetParam(id, value); break;
    case NetReceiver::kSExposure: m_sExposure.OnNetParam(id, value); break;
    case NetReceiver::kSWB: m_swb.OnNetParam(id, value); break;
    case NetReceiver::kNetCheckWB: m_netCheckWb.OnNetParam(id, value); break;
    case NetReceiver::kNetOnePushWB: m_netOnePushWb.OnNetParam(id, value); break;
    case NetReceiver::kNetCheckGainWB: m_netCheckGainWb.OnNetParam(id, value); break;
    case NetReceiver::kNetOnePushGainWB: m_netOnePushGainWb.OnNetParam(id, value); break;
    case NetReceiver::kSHSB: m_shsb.OnNetParam(id, value); break;
    case NetReceiver::kUHSB: m_uhsb.OnNetParam(id, value); break;
    case NetReceiver::kSLs: m_sLs.OnNetParam(id, value); break;
    case NetReceiver::kSMisc: m_sMisc.OnNetParam(id, value); break;
    case NetReceiver::kSample: m_sample.OnNetParam(id, value); break;
    case NetReceiver::kBps: m_bps.OnNetParam(id, value); break;
    default: break;
  }
}

void CCameraPane::OnVisualStyleChanged() {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  const COLORREF color = vm->GetCustomTaskTextColor();
  // The colours were stored in the tasks when the list was built, so a new style does not reach
  // them by itself.
  for (int t = 0; t < GetTaskCount(0); ++t)
    if (!GetTask(0, t)->m_bIsSeparator) SetTaskTextColor(0, t, color, color);
  // The black scheme's light captions; every other style draws its captions in its own colours, so
  // a light colour left from the black scheme does not stay on a light caption.
  const COLORREF caption = vm->GetCustomTasksGroupTextColor();
  for (int g = 0; g < GetGroupCount(); ++g) SetGroupTextColor(g, caption, caption);
  for (CCameraBaseDlg* s : ShownSections()) {
    s->Invalidate();
    s->RefreshBackground();
  }
}

int CCameraPane::GetCaptureMode() const {
  if (m_nDeviceKind == 0) return m_preview.GetCaptureMode();
  if (m_nDeviceKind == 8) return m_trigger.GetCaptureMode();
  return 0;
}

BOOL CCameraPane::WantsStillCapture() const {
  return m_nDeviceKind == 0 ? m_preview.WantsStillCapture() : FALSE;
}

void CCameraPane::UpdateTemperatureUnit() {
  // The unit may change before the section has a window, or when its creation failed.
  if (m_cool.m_hWnd) m_cool.UpdateTemperatureUnit();
}

void CCameraPane::OnDarkFieldProgress(UINT captured, UINT total) {
  m_dfc.OnCaptureProgress(captured, total);
}

// `which` names the overlay: 0 the exposure rectangle, 1 the white-balance one, 2 the region of
// interest.
void CCameraPane::PostFlag(BOOL show, LPARAM which) {
  PostToMainFrame(m_Host, WM_SCOPE_CAMERAFLAGS, show ? TRUE : FALSE, which);
}

void CCameraPane::PostFbsWbRectFlag() {
  if (m_state.sourceKind != kSourceDshow || !m_state.fbs) return;
  // Group 3 is white balance for this kind, after resolution and exposure. The rectangle shows
  // only while the group is open and the section's box is checked.
  PostFlag(!IsGroupCollapsed(3) && m_wbFbs.m_hWnd && IsDlgItemChecked(m_wbFbs.m_hWnd, IDC_WB_ROI), 1);
}

bool CCameraPane::AeBoxChecked() const {
  if (m_nDeviceKind == 0) return m_uExposure.m_hWnd && IsDlgItemChecked(m_uExposure.m_hWnd, IDC_AUTO_EXPOSURE);
  // A trigger camera: the trigger section's box, and only in video mode.
  if (m_nDeviceKind == 8)
    return m_trigger.m_hWnd && ::GetDlgItem(m_trigger.m_hWnd, IDC_AUTO_EXPOSURE) &&
           IsDlgItemChecked(m_trigger.m_hWnd, IDC_AUTO_EXPOSURE) && (!Host().triggerMode || Host().triggerMode() == 0);
  return false;
}

// For kinds other than 0 and 8 AeBoxChecked is false, so this posts a hide.
void CCameraPane::PostAeRectFlag() {
  PostFlag(!IsGroupCollapsed(ExposureGroup()) && AeBoxChecked(), 0);
}

void CCameraPane::InvalidateSections() {
  for (CCameraBaseDlg* s : ShownSections()) s->Invalidate();
}

// Compares the live collapsed states with the cached ones and acts only on differences, so it can
// be called after any click. If the ROI group was just opened, roi is 0 and the cache 1: the cache
// becomes 0 and a show is posted for overlay 2. Network kinds have no overlays to follow here.
void CCameraPane::SyncGroupStates() {
  const int k = m_nDeviceKind;
  if (k == 0 || k == 8) {
    const int wb = IsGroupCollapsed(WbGroup()), ex = IsGroupCollapsed(ExposureGroup());
    const int hi = IsGroupCollapsed(m_nHistogramGroup), roi = IsGroupCollapsed(m_nRoiGroup);
    if (wb != m_bWbCollapsed) {
      m_bWbCollapsed = wb;
      // A monochrome camera gets a hide even when the group is open.
      PostFlag(!wb && m_state.colour, 1);
    }
    if (ex != m_bExposureCollapsed) {
      m_bExposureCollapsed = ex;
      PostAeRectFlag();
    }
    if (hi != m_bHistogramCollapsed) {
      m_bHistogramCollapsed = hi;
      // Requested on opening and on closing alike, so the section can respond to either.
      m_histogram.RequestHistogram();
    }
    if (roi != m_bRoiCollapsed) {
      m_bRoiCollapsed = roi;
      PostFlag(!roi, 2);
    }
  } else if (k == 5) {
    const int wb = IsGroupCollapsed(3);
    if (wb != m_bWbCollapsed) {
      m_bWbCollapsed = wb;
      PostFbsWbRectFlag();
    }
  }
}

// The entries are named by group number, not by section: entry "9" can be sampling for kind 0 and
// bit depth for kind 8. The numbers fit at start because the kind is stored too. A missing entry
// means collapsed.
void CCameraPane::RestoreGroupStates() {
  for (int g = 2; g < GetGroupCount(); ++g) {
    WCHAR name[16];
    wsprintfW(name, L"%d", g);
    GetTaskGroup(g)->m_bIsCollapsed = ReadInt(name, 1) != 0;
  }
  // Seeds the cache from the restored groups, so the first SyncGroupStates does not take them for
  // changes by the user.
  if (m_nDeviceKind == 0 || m_nDeviceKind == 8) {
    m_bWbCollapsed = IsGroupCollapsed(WbGroup());
    m_bExposureCollapsed = IsGroupCollapsed(ExposureGroup());
    m_bHistogramCollapsed = IsGroupCollapsed(m_nHistogramGroup);
    m_bRoiCollapsed = IsGroupCollapsed(m_nRoiGroup);
  }
}

// Writes what RestoreGroupStates reads, under the same names. Both start at group 2, so the list
// and the first section group open expanded at the next start.
BOOL CCameraPane::SaveState(LPCWSTR profile, int index, UINT id) {
  CMFCTasksPane::SaveState(profile, index, id);
  for (int g = 2; g < GetGroupCount(); ++g) {
    WCHAR name[16];
    wsprintfW(name, L"%d", g);
    WriteInt(name, IsGroupCollapsed(g) ? 1 : 0);
  }
  return TRUE;
}

BOOL CCameraPane::OnBeforeShowPaneMenu(CMenu& menu) {
  // Runs before the two commands are appended, so the host's translation sees only the items
  // already in the menu; the added ones get their text from PaneText.
  if (Host().translatePaneMenu) Host().translatePaneMenu(menu.m_hMenu);
  ::AppendMenuW(menu.m_hMenu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu.m_hMenu, MF_STRING, kCollapseAllCommand, W(Text("ids_zoltview_camerapane_collapseall")));
  ::AppendMenuW(menu.m_hMenu, MF_STRING, kExpandAllCommand, W(Text("ids_zoltview_camerapane_expandall")));
  return TRUE;
}

BOOL CCameraPane::OnAfterShowPaneMenu(int result) {
  if (result == static_cast<int>(kCollapseAllCommand)) CollapseAllGroups(TRUE);
  if (result == static_cast<int>(kExpandAllCommand)) CollapseAllGroups(FALSE);
  // Collapsing from the menu does not pass through OnLButtonUp, so the overlays have to be brought
  // up to date here as well.
  SyncGroupStates();
  return TRUE;
}

void CCameraPane::OnLButtonUp(UINT flags, CPoint point) {
  // The base class goes first because it opens or closes the clicked group; SyncGroupStates would
  // otherwise compare the old states.
  CMFCTasksPane::OnLButtonUp(flags, point);
  SyncGroupStates();
  InvalidateSections();
}

void CCameraPane::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  const int before = GetScrollPos();
  CMFCTasksPane::OnVScroll(code, pos, bar);
  // Repaints the sections only if the position really moved, which it does not at either end of
  // the range.
  if (GetScrollPos() != before) InvalidateSections();
}
