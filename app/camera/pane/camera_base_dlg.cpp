/*
 * Gives the camera pane's section dialogs their shared base: creation, width-driven layout and
 * access to network camera parameters. A section lists its controls with AddLayoutControls, and
 * InitSection then measures them, so controls added later keep an empty rectangle. From then on a
 * change of width makes OnSize call LayoutControls, which places the controls from those first
 * measurements. The dialogs hold pointers into one CameraDeviceState, which must outlive them.
 */
#include "app/camera/pane/camera_base_dlg.h"

#include <cstring>

#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/pane_rules.h"
#include "app/common/sdk/camera_sdk.h"

uint32_t NetCameraInstance::Flags() const {
  return record.flags;
}

// Null for an id past either the fixed count or the record's own list, which may be shorter;
// callers must test the result.
const NetCameraParam* NetCameraInstance::Param(unsigned id) const {
  if (id >= zv::pane::kNetParamCount || id >= record.params.size()) return nullptr;
  return &record.params[id];
}

bool NetCameraInstance::Available(unsigned id) const {
  const NetCameraParam* p = Param(id);
  return p && p->unavailable == 0;
}

BEGIN_MESSAGE_MAP(CCameraBaseDlg, CVmDialog)
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CCameraBaseDlg::CCameraBaseDlg(UINT templateId, CameraDeviceState* s)
    : CVmDialog(templateId, nullptr),
      m_pSourceKind(&s->sourceKind),
      m_pGraph(&s->graph),
      m_pCamera(&s->camera),
      m_pCaptureState(&s->captureState),
      m_pColour(&s->colour),
      m_pNet(&s->net),
      m_pModel(&s->model),
      m_pFbs(&s->fbs),
      m_nTemplate(templateId) {}

BOOL CCameraBaseDlg::CreateSection(CWnd* parent) {
  return Create(m_nTemplate, parent);
}

// The dialog window must exist by now, as its children are themed, translated and measured here.
void CCameraBaseDlg::InitSection(const WCHAR* templateKey) {
  ThemeChildren();
  zv::pane::TranslateDialog(m_hWnd, templateKey);
  GetWindowRect(&m_rcInitial);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_rcInitial), 2);
  ::OffsetRect(&m_rcInitial, -m_rcInitial.left, -m_rcInitial.top);
  m_nWidth = m_rcInitial.right - m_rcInitial.left;
  for (LayoutControl& c : m_layout) {
    HWND item = ::GetDlgItem(m_hWnd, c.id);
    if (!item) continue;
    ::GetWindowRect(item, &c.rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&c.rect), 2);
  }
  // Set only after measuring: until then OnSize ignores sizes, as there are no rectangles to lay
  // out from. UpdateFromDevice comes last and finds the section ready.
  m_bInitialised = true;
  UpdateFromDevice();
}

void CCameraBaseDlg::AddLayoutControls(const std::pair<int, int>* controls, size_t count) {
  for (size_t i = 0; i < count; ++i) m_layout.push_back({controls[i].first, controls[i].second, {}});
}

// Returns a copy, so a change takes effect only through SetLayoutControl. An unlisted id gives a
// zeroed record.
LayoutControl CCameraBaseDlg::GetLayoutControl(int id) const {
  for (const LayoutControl& c : m_layout)
    if (c.id == id) return c;
  return {};
}

void CCameraBaseDlg::SetLayoutControl(const LayoutControl& record) {
  for (LayoutControl& c : m_layout)
    if (c.id == record.id) c = record;
}

// Works from the initial rectangles, not the current ones, so repeated resizing adds up no
// rounding errors.
void CCameraBaseDlg::LayoutControls() {
  if (!m_hWnd) return;
  RECT now;
  GetClientRect(&now);
  const int w0 = m_rcInitial.right - m_rcInitial.left, w = now.right - now.left;
  HDWP batch = ::BeginDeferWindowPos(static_cast<int>(m_layout.size()));
  for (const LayoutControl& c : m_layout) {
    HWND item = ::GetDlgItem(m_hWnd, c.id);
    // A failed DeferWindowPos leaves batch null; the remaining controls are then skipped and the
    // batch is not ended.
    if (!item || !batch) continue;
    const zv::pane::Box b =
        zv::pane::AnchoredBox(c.anchor, {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}, w0, w);
    // anchors that keep the size move only, those that keep the left edge size only; 256 gives both
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (c.anchor == 2 || c.anchor == 4 || c.anchor == 8 || c.anchor == 16) flags |= SWP_NOSIZE;
    if (c.anchor == 1 || c.anchor == 32) flags |= SWP_NOMOVE;
    batch = ::DeferWindowPos(batch, item, nullptr, b.left, b.top, b.right - b.left, b.bottom - b.top, flags);
  }
  if (batch) ::EndDeferWindowPos(batch);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CCameraBaseDlg::OnSize(UINT type, int cx, int cy) {
  Default();
  (void)cy;
  if (type == SIZE_MINIMIZED || !m_bInitialised) return;
  // Height alone moves nothing: at width 300, a resize to 300 is ignored and one to 320 lays out
  // again.
  if (cx != m_nWidth) {
    m_nWidth = cx;
    LayoutControls();
  }
}

void CCameraBaseDlg::OnShowWindow(BOOL show, UINT) {
  Default();
  if (show) return;
  // Keyboard focus must not stay on a control that is being hidden.
  HWND focus = ::GetFocus();
  if (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus))) ::SetFocus(nullptr);
}

// Never null: an unknown id gets a shared static record, so the reference stays valid after
// return.
const NetCameraParam& CCameraBaseDlg::NetParam(unsigned id) const {
  static const NetCameraParam none{1, 0, 0, 0};
  const NetCameraParam* p = m_pNet->Param(id);
  return p ? *p : none;
}

// Returns -1 and leaves value untouched when there is no camera or the SDK function is not loaded;
// otherwise the SDK's own result.
int CCameraBaseDlg::NetGet(int id, int* value) const {
  void* camera = NetCamera();
  if (!camera || !zv::g_CameraSdk.Zoltnam_get_Para) return -1;
  return zv::g_CameraSdk.Zoltnam_get_Para(camera, id, value);
}

// Without a camera or the SDK function the value is dropped silently.
void CCameraBaseDlg::NetPut(int id, int value) const {
  void* camera = NetCamera();
  if (camera && zv::g_CameraSdk.Zoltnam_put_Para) zv::g_CameraSdk.Zoltnam_put_Para(camera, id, value);
}
