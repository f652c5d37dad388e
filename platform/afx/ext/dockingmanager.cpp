// The docking manager: the frame's list of panes, their layout, auto-hide, and the layout's state
// in the registry.
#include <algorithm>
#include <map>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxvisualmanager.h"
#include "platform/afx/state/dock_state.h"
#include "platform/afx/state/registry_value.h"

// Keeps the frame's panes in one ordered list and carves the frame's client area among them,
// outermost first: fixed bars, then the auto-hide strips, then resizable panes with their
// dividers; what remains is the client area. Docking, auto-hiding and unlocking change that shared
// list and the panes' flags, then call AdjustDockingLayout, which asks the frame to recalculate.
// The lock count and the in-layout flag hold such requests back while several changes are made or
// a layout is running. Saving writes the place of panes and tab groups under a registry key, and
// loading rebuilds the groups before it orders and places the panes.
AFX_DOCK_TYPE CDockingManager::m_dockModeGlobal = DT_STANDARD;
AFX_SMARTDOCK_THEME CDockingManager::m_smartDockThemeGlobal = AFX_SDT_DEFAULT;
// How near, in pixels, a point must be to an edge of the docking area for HitTestDockSide to
// choose that side: at 24, a distance of 23 counts and 24 does not.
int CDockingManager::m_nDockSensitivity = 24;

namespace {

// This order is the index shared by SideIndex, m_autoHideBars, the strips in LayoutPanes and the
// distances in HitTestDockSide; changing it means changing them together.
constexpr DWORD kSides[4] = {CBRS_ALIGN_LEFT, CBRS_ALIGN_TOP, CBRS_ALIGN_RIGHT, CBRS_ALIGN_BOTTOM};
constexpr int kMinClient = 24;   // what a resizable pane leaves of the client area at least

// Gives 0 for an id that is not one of the four side bars, which lets DockPane fall back to the
// pane's own style.
DWORD AlignOfDockBar(UINT id) {
  switch (id) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    default: return 0;
  }
}

// The one side bit of align (the first of left, top, right, bottom it holds).
DWORD OneSide(DWORD align) {
  // Forwards to the portable rule, so that live panes and saved places reduce an alignment to a
  // side in the same way.
  return afxstate::OneSide(align);
}

// Takes a band of thickness t from the side align of r and returns it.
CRect TakeBand(CRect& r, DWORD align, int t) {
  // r shrinks as the band is cut, so successive calls nest inward. With r at 0,0,800,600, a top
  // band of 30 is 0,0,800,30 and leaves 0,30,800,600; a left band of 100 taken next is
  // 0,30,100,600. Alignments other than top, bottom and left are treated as right.
  CRect band = r;
  switch (align) {
    case CBRS_ALIGN_TOP: band.bottom = band.top + t, r.top = band.bottom; break;
    case CBRS_ALIGN_BOTTOM: band.top = band.bottom - t, r.bottom = band.top; break;
    case CBRS_ALIGN_LEFT: band.right = band.left + t, r.left = band.right; break;
    default: band.left = band.right - t, r.right = band.left; break;
  }
  // The band is not checked against the size of r, so the caller limits t beforehand where that
  // matters, as LayoutPanes does for resizable panes.
  return band;
}

// ---- registry values ----

HKEY CreateKey(const CString& path) {
  // Opens the key if it exists and creates it otherwise. The caller owns the handle and must close
  // it; null means failure.
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}
HKEY OpenKey(const CString& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}
void PutInt(HKEY key, LPCWSTR name, DWORD v) {
  ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}
void PutText(HKEY key, LPCWSTR name, const CString& v) {
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.GetString()),
                   static_cast<DWORD>((v.GetLength() + 1) * sizeof(WCHAR)));
}
// The values' bytes are read by the portable rules (platform/afx/state): only a four-byte DWORD is a
// number, and a text ends within its bytes.
bool GetInt(HKEY key, LPCWSTR name, DWORD& v) {
  // The buffer is larger than a DWORD so that a wrongly sized value can be fetched and then
  // refused by regvalue::Dword. On failure v keeps what the caller put there, which is how
  // defaults survive.
  uint8_t bytes[8];
  DWORD type = 0, size = sizeof bytes;
  if (::RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS) return false;
  const std::optional<uint32_t> got = regvalue::Dword(type, bytes, size);
  if (got) v = *got;
  return got.has_value();
}
bool GetText(HKEY key, LPCWSTR name, std::u16string& v) {
  // Size counts bytes, not characters: a value of more than 1024 bytes makes the query fail, and
  // the text is then reported as absent. The type must be REG_SZ.
  uint8_t bytes[1024];
  DWORD type = 0, size = sizeof bytes;
  if (::RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  v = regvalue::Text(bytes, size);
  return true;
}
bool GetText(HKEY key, LPCWSTR name, CString& v) {
  std::u16string text;
  if (!GetText(key, name, text)) return false;
  v = CString(reinterpret_cast<LPCWSTR>(text.c_str()));
  return true;
}
std::vector<long> ParseList(const CString& s) {
  return afxstate::ParseNumberList(reinterpret_cast<const char16_t*>(s.GetString()));
}

// One key's values for the portable reader of a place.
class KeyValues : public afxstate::DockValues {
 public:
  // Borrows the key without closing it, so the key must stay open as long as this reader is used.
  explicit KeyValues(HKEY key) : key_(key) {}
  bool Dword(const char16_t* name, uint32_t& value) const override {
    DWORD v = 0;
    // Reads into a local DWORD first, so value is untouched when the registry value is absent or
    // malformed.
    if (!GetInt(key_, reinterpret_cast<LPCWSTR>(name), v)) return false;
    value = v;
    return true;
  }
  bool Text(const char16_t* name, std::u16string& value) const override {
    return GetText(key_, reinterpret_cast<LPCWSTR>(name), value);
  }

 private:
  HKEY key_;
};

enum PaneState : DWORD {
  kDocked = afxstate::kDocked,
  kFloating = afxstate::kFloating,
  kAutoHide = afxstate::kAutoHide,
  kTabbed = afxstate::kTabbed
};
// Alignment bits pass between the framework and the portable state code without conversion, so the
// two sets of constants must be equal.
static_assert(CBRS_ALIGN_LEFT == afxstate::kAlignLeft && CBRS_ALIGN_TOP == afxstate::kAlignTop &&
              CBRS_ALIGN_RIGHT == afxstate::kAlignRight && CBRS_ALIGN_BOTTOM == afxstate::kAlignBottom);

// What is saved of one pane or tab group's place in the layout.
struct Place {
  // These values serve as defaults when a place is loaded: ReadPlace hands them to the portable
  // reader before it looks at the key.
  DWORD state = kDocked;
  DWORD align = CBRS_ALIGN_LEFT;
  DWORD size = 200;
  DWORD visible = 1;
  DWORD order = 0;
  CRect floatRect;
};

void WritePlace(HKEY key, const Place& p) {
  PutInt(key, L"State", p.state);
  PutInt(key, L"Alignment", p.align);
  PutInt(key, L"DockedSize", p.size);
  PutInt(key, L"Visible", p.visible);
  PutInt(key, L"Order", p.order);
  CString rect;
  // Stored as position and size, not as two corners: a rectangle from 100,50 to 400,250 becomes
  // "100,50,300,200". ReadPlace rebuilds it from the same four numbers.
  rect.Format(L"%d,%d,%d,%d", p.floatRect.left, p.floatRect.top, p.floatRect.Width(), p.floatRect.Height());
  PutText(key, L"FloatRect", rect);
}

bool ReadPlace(HKEY key, Place& p) {
  afxstate::DockPlace read;
  // Works on a copy seeded from p, so a place that the portable reader rejects leaves p unchanged.
  read.state = p.state;
  read.align = p.align;
  read.size = p.size;
  read.visible = p.visible;
  read.order = p.order;
  if (!afxstate::ReadDockPlace(KeyValues(key), read)) return false;
  p.state = read.state;
  p.align = read.align;
  p.size = read.size;
  p.visible = read.visible;
  p.order = read.order;
  // Without a saved rectangle p.floatRect stays as it was, which is empty for a fresh Place;
  // PlacePanes then keeps the pane's own recent rectangle.
  if (read.has_float_rect) p.floatRect = CRect(CPoint(read.x, read.y), CSize(read.width, read.height));
  return true;
}

Place PlaceOf(CBasePane* pane, DWORD order) {
  Place p;
  p.order = order;
  // A floating pane also counts as visible when its mini frame is showing, even if the pane's own
  // window does not report itself visible.
  p.visible = pane->IsVisible() || (pane->GetParentMiniFrame() && pane->GetParentMiniFrame()->IsWindowVisible());
  auto* dp = dynamic_cast<CDockablePane*>(pane);
  if (auto* cp = dynamic_cast<CPane*>(pane)) {
    // A pane without a current side is saved with the side it was last docked on, so that it can
    // return there.
    p.align = pane->GetCurrentAlignment() ? OneSide(pane->GetCurrentAlignment()) : cp->GetRecentDockAlignment();
    p.floatRect = cp->m_recentFloatRect;
  }
  if (dp) p.size = static_cast<DWORD>(dp->GetDockedSize());
  // A tab takes its visibility from its group, because the tab's own window may be hidden merely
  // because another tab is active.
  if (auto* group = dp ? dp->GetParentTabbedPane() : nullptr)
    p.visible = group->IsVisible() || group->IsAutoHideMode() || group->IsFloating();
  // While the pane floats, the actual rectangle of its mini frame replaces the remembered one
  // taken above.
  if (pane->GetParentMiniFrame()) {
    p.state = kFloating;
    CRect wr;
    pane->GetParentMiniFrame()->GetWindowRect(&wr);
    p.floatRect = wr;
  } else if (dp && dp->IsAutoHideMode()) {
    p.state = kAutoHide;
    // The window of an auto-hidden pane is normally hidden, yet its tab on the strip is in use, so
    // it is saved as visible.
    p.visible = 1;
  }
  if (!p.align) p.align = CBRS_ALIGN_LEFT;
  return p;
}

}   // namespace

CDockingManager::~CDockingManager() {
  // The panes themselves are not deleted here; they are just detached from the frame. Dividers and
  // auto-hide strips were created by the manager and are deleted below.
  for (CBasePane* p : m_panes) p->SetDockSiteFrameWnd(nullptr);
  for (CPaneDivider* d : m_dividers) {
    // The window is destroyed before the object: CPaneDivider overrides PostNcDestroy to do
    // nothing, so the object outlives its window and needs its own delete.
    if (d->m_hWnd) d->DestroyWindow();
    delete d;
  }
  for (CMFCAutoHideBar*& b : m_autoHideBars) {
    if (b) {
      b->SetDockSiteFrameWnd(nullptr);
      if (b->m_hWnd) b->DestroyWindow();
      delete b;
    }
  }
}

BOOL CDockingManager::Create(CFrameWnd* frame) {
  m_pParentWnd = frame;
  return TRUE;
}

BOOL CDockingManager::EnableDocking(DWORD align) {
  // Sides accumulate over calls: enabling left and later top leaves both enabled. Bits outside
  // CBRS_ALIGN_ANY are dropped.
  m_dwEnabledDockAlignment |= align & CBRS_ALIGN_ANY;
  return TRUE;
}

BOOL CDockingManager::EnableAutoHidePanes(DWORD align) {
  m_dwEnabledAutoHideAlignment |= align & CBRS_ALIGN_ANY;
  return TRUE;
}

void CDockingManager::SetDockingMode(AFX_DOCK_TYPE type, AFX_SMARTDOCK_THEME theme) {
  // Both settings are static, so a change applies to the managers of all frames.
  m_dockModeGlobal = type;
  m_smartDockThemeGlobal = theme;
}

int CDockingManager::SideIndex(DWORD align) {
  for (int i = 0; i < 4; ++i)
    if (OneSide(align) == kSides[i]) return i;
  // An alignment that holds no side maps to index 0, the left side, so the result can be used as
  // an array index without a check.
  return 0;
}

BOOL CDockingManager::AddPane(CBasePane* pane, BOOL tail) {
  // A pane may be in the list once. Callers such as DockPaneAt rely on a second call being a
  // harmless FALSE.
  if (!pane || IsPaneRegistered(pane)) return FALSE;
  if (tail)
    m_panes.push_back(pane);
  else
    m_panes.insert(m_panes.begin(), pane);
  // List position matters to the layout: a pane put at the front takes its band before the others
  // of its kind and so lies nearer the frame's edge.
  pane->SetDockSiteFrameWnd(m_pParentWnd);
  return TRUE;
}

void CDockingManager::RemovePane(CBasePane* pane) {
  // Removes the manager's references to the pane (list, slid-out pointer, divider, strip tab) so
  // that none dangles once the pane is gone. The pane itself is not deleted.
  m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), pane), m_panes.end());
  if (m_pSlidOut == pane) m_pSlidOut = nullptr;
  for (auto it = m_dividers.begin(); it != m_dividers.end(); ++it) {
    if ((*it)->GetPane() == pane) {
      if ((*it)->m_hWnd) (*it)->DestroyWindow();
      delete *it;
      m_dividers.erase(it);
      // A pane has at most one divider, and erase has invalidated the iterator, so the loop must
      // end here.
      break;
    }
  }
  for (CMFCAutoHideBar* b : m_autoHideBars)
    if (b)
      if (auto* dp = dynamic_cast<CDockablePane*>(pane)) b->RemovePane(dp);
}

void CDockingManager::OnPaneDestroyed(CBasePane* pane) {
  if (IsPaneRegistered(pane)) RemovePane(pane);
}

BOOL CDockingManager::IsPaneRegistered(const CBasePane* pane) const {
  return std::find(m_panes.begin(), m_panes.end(), pane) != m_panes.end();
}

void CDockingManager::DockPane(CBasePane* pane, UINT dock_bar_id, LPCRECT rect) {
  if (!pane) return;
  // An id that names no side gives 0, and the side is then sought in the pane's style, next in its
  // enabled alignment, and finally set to top.
  DWORD align = AlignOfDockBar(dock_bar_id);
  if (dock_bar_id == AFX_IDW_DOCKBAR_FLOAT) {
    if (auto* p = dynamic_cast<CPane*>(pane)) p->FloatPane(rect ? CRect(*rect) : CRect());
    return;
  }
  if (!align) align = OneSide(pane->GetPaneStyle() & CBRS_ALIGN_ANY);
  if (!align) align = OneSide(pane->GetEnabledAlignment());
  if (!align) align = CBRS_ALIGN_TOP;
  if (rect && pane->IsResizable())
    if (auto* dp = dynamic_cast<CDockablePane*>(pane))
      dp->SetDockedSize((align & CBRS_ORIENT_HORZ) ? CRect(*rect).Height() : CRect(*rect).Width());
  // A floating pane is docked through its own DockToFrameWindow, since it has a mini frame to
  // leave first.
  if (auto* p = dynamic_cast<CPane*>(pane); p && p->GetParentMiniFrame()) {
    p->DockToFrameWindow(align);
    return;
  }
  DockPaneAt(pane, align);
}

void CDockingManager::DockPaneAt(CBasePane* pane, DWORD align) {
  align = OneSide(align);
  if (!align) return;
  // Does nothing for a pane already registered; a new one gets its frame set here.
  AddPane(pane);
  // A pane docked now lies inside those docked before it: it moves to the end of the list.
  m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), pane), m_panes.end());
  m_panes.push_back(pane);
  auto* dp = dynamic_cast<CDockablePane*>(pane);
  // Must come before the side is set: turning auto-hide off puts the pane back on the side of its
  // strip, and the next line then overrides that with the side asked for.
  if (dp && dp->IsAutoHideMode()) SetAutoHide(dp, FALSE, align);
  pane->SetCurrentAlignment(align);
  // LayoutPanes skips windows that are not children of the frame, so a pane coming from another
  // parent is moved back to it before being shown and laid out.
  if (pane->m_hWnd && ::GetParent(pane->m_hWnd) != m_pParentWnd->m_hWnd)
    ::SetParent(pane->m_hWnd, m_pParentWnd->m_hWnd);
  if (pane->m_hWnd) ::ShowWindow(pane->m_hWnd, SW_SHOWNOACTIVATE);
  AdjustDockingLayout();
}

CMFCAutoHideBar* CDockingManager::GetAutoHideBar(DWORD align) const {
  // Null until EnsureAutoHideBar has made the strip for that side.
  return m_autoHideBars[SideIndex(align)];
}

void CDockingManager::EnsureAutoHideBar(DWORD align) {
  // A reference into the array, so the assignment below stores the new strip there; the destructor
  // deletes it. A strip that loses its last tab is kept, hidden, for later use.
  CMFCAutoHideBar*& bar = m_autoHideBars[SideIndex(align)];
  if (bar) return;
  bar = new CMFCAutoHideBar(OneSide(align));
  bar->Create(m_pParentWnd, AFX_IDW_AUTOHIDE_FIRST + SideIndex(align));
}

void CDockingManager::SetAutoHide(CDockablePane* pane, BOOL auto_hide, DWORD align) {
  if (!pane || !pane->m_hWnd) return;
  // An align of 0 means the side the pane is on now, with left as the last resort.
  align = OneSide(align ? align : pane->GetCurrentAlignment());
  if (!align) align = CBRS_ALIGN_LEFT;
  if (auto_hide) {
    // A pane already auto-hidden is left on its present strip even if align names another side; to
    // move it, turn auto-hide off first, as PlacePanes does.
    if (pane->m_bAutoHide) return;
    // A floating pane is docked first, so that it is a child of the frame before it is hidden
    // behind a tab.
    if (pane->GetParentMiniFrame()) pane->DockToFrameWindow(align);
    EnsureAutoHideBar(align);
    pane->m_bAutoHide = TRUE;
    pane->m_dwAutoHideAlignment = align;
    pane->SetCurrentAlignment(align);
    m_autoHideBars[SideIndex(align)]->AddPane(pane);
    ::ShowWindow(pane->m_hWnd, SW_HIDE);
  } else {
    if (!pane->m_bAutoHide) return;
    if (m_pSlidOut == pane) m_pSlidOut = nullptr;
    // Uses the side remembered when the pane was hidden, not align: that is the strip that holds
    // its tab and the side the pane returns to.
    if (CMFCAutoHideBar* bar = m_autoHideBars[SideIndex(pane->m_dwAutoHideAlignment)]) bar->RemovePane(pane);
    pane->m_bAutoHide = FALSE;
    pane->SetCurrentAlignment(pane->m_dwAutoHideAlignment);
    ::ShowWindow(pane->m_hWnd, SW_SHOWNOACTIVATE);
  }
  ::SetWindowPos(pane->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  AdjustDockingLayout();
}

void CDockingManager::SlidePane(CDockablePane* pane, BOOL out) {
  // Sliding applies to auto-hidden panes; for others, including null, the call does nothing.
  if (!pane || !pane->m_bAutoHide) return;
  if (out) {
    // At most one pane is slid out at a time, so the previous one goes back before the pointer is
    // replaced.
    if (m_pSlidOut && m_pSlidOut != pane) SlidePane(m_pSlidOut, FALSE);
    // Set before the layout runs, because LayoutPanes gives a position over the client area to the
    // pane that m_pSlidOut names.
    m_pSlidOut = pane;
    AdjustDockingLayout();
    ::SetWindowPos(pane->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    pane->SetTimer(1, 250, nullptr);   // slides back once the mouse and focus have left it
  } else {
    if (m_pSlidOut == pane) m_pSlidOut = nullptr;
    // Stops the timer started when the pane slid out. No new layout is needed, since a slid-out
    // pane takes no room from the others.
    pane->KillTimer(1);
    ::ShowWindow(pane->m_hWnd, SW_HIDE);
  }
  for (CMFCAutoHideBar* b : m_autoHideBars)
    if (b && b->m_hWnd) b->Invalidate();
}

void CDockingManager::LockLayout(BOOL lock) {
  // Locks nest: after two calls with TRUE the first FALSE brings the count from 2 to 1 and lays
  // out nothing; the second reaches 0 and runs one layout for all the changes made meanwhile.
  // Surplus unlocks are clamped at 0.
  m_nLockLayout += lock ? 1 : -1;
  if (m_nLockLayout < 0) m_nLockLayout = 0;
  if (!m_nLockLayout) AdjustDockingLayout();
}

CPaneDivider* CDockingManager::GetDivider(const CBasePane* pane) const {
  for (CPaneDivider* d : m_dividers)
    if (d->GetPane() == pane) return d;
  return nullptr;
}

void CDockingManager::PlaceDivider(HDWP& dwp, CBasePane* pane, const CRect& rect, DWORD, bool show) {
  CPaneDivider* d = GetDivider(pane);
  // A divider is made the first time it has to be shown; hiding one that does not exist costs
  // nothing.
  if (!d && !show) return;
  if (!d) {
    d = new CPaneDivider(this, pane);
    if (!d->Create(m_pParentWnd, AFX_IDW_PANE_DIVIDER_FIRST)) {
      delete d;
      return;
    }
    m_dividers.push_back(d);
  }
  // dwp is passed by reference because DeferWindowPos may return a different handle, which the
  // following calls must use.
  if (show)
    dwp = ::DeferWindowPos(dwp, d->m_hWnd, nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  else
    ::ShowWindow(d->m_hWnd, SW_HIDE);
}

void CDockingManager::AdjustDockingLayout() {
  // Requests are dropped while the layout is locked or running; the latter prevents recursion when
  // moving windows triggers another request.
  if (!m_pParentWnd || !m_pParentWnd->m_hWnd || m_nLockLayout || m_bInLayout) return;
  m_pParentWnd->RecalcLayout();
}

void CDockingManager::LayoutPanes() {
  if (!m_pParentWnd || !m_pParentWnd->m_hWnd || m_nLockLayout || m_bInLayout) return;
  // Stays set until the deferred moves have been carried out, so that messages sent by those moves
  // cannot start a nested layout.
  m_bInLayout = true;
  CRect r;
  m_pParentWnd->GetClientRect(&r);
  // The count is an initial size, not a limit: two windows for each pane (itself and its divider)
  // plus room for the strips and other extras.
  HDWP dwp = ::BeginDeferWindowPos(static_cast<int>(m_panes.size()) * 2 + 8);
  auto in_layout = [this](CBasePane* p) {
    // Floating panes, tabs and auto-hidden panes are positioned by other means, so they take no
    // band here, nor do hidden panes or those without a side.
    return p->m_hWnd && p->IsVisible() && !p->GetParentMiniFrame() && !p->IsTabbed() && !p->IsAutoHideMode() &&
           ::GetParent(p->m_hWnd) == m_pParentWnd->m_hWnd && p->GetCurrentAlignment();
  };
  // fixed bars along the edges, outermost first
  for (CBasePane* p : m_panes) {
    if (p->IsResizable() || !in_layout(p)) continue;
    DWORD align = OneSide(p->GetCurrentAlignment());
    BOOL horz = (align & CBRS_ORIENT_HORZ) != 0;
    CSize sz = p->CalcFixedLayout(TRUE, horz);
    // Bars on one side stack inward in list order: two top bars of 30 and 40 occupy 0 to 30 and 30
    // to 70.
    CRect band = TakeBand(r, align, horz ? sz.cy : sz.cx);
    dwp = ::DeferWindowPos(dwp, p->m_hWnd, nullptr, band.left, band.top, band.Width(), band.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // the auto-hide strips
  CRect strip[4];
  for (int i = 0; i < 4; ++i) {
    CMFCAutoHideBar* b = m_autoHideBars[i];
    if (!b || !b->m_hWnd) continue;
    // A strip without tabs is hidden and takes no band, so the panes extend to where it was.
    if (b->GetButtonCount() == 0) {
      ::ShowWindow(b->m_hWnd, SW_HIDE);
      continue;
    }
    strip[i] = TakeBand(r, kSides[i], b->GetThickness());
    dwp = ::DeferWindowPos(dwp, b->m_hWnd, nullptr, strip[i].left, strip[i].top, strip[i].Width(), strip[i].Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  // Kept before the resizable panes cut into r, so that a slid-out pane starts right beside its
  // strip and covers docked panes instead of pushing them.
  const CRect inner_of_strips = r;
  // resizable panes, each with its divider on the inner side
  const int div = CPaneDivider::m_nDefaultWidth;
  for (CBasePane* p : m_panes) {
    if (!p->IsResizable()) continue;
    if (!in_layout(p)) {
      // A pane that leaves the layout must not leave its divider on screen.
      if (!p->IsAutoHideMode() || p != m_pSlidOut) PlaceDivider(dwp, p, CRect(), 0, false);
      continue;
    }
    // Relies on resizable panes in the list being CDockablePane objects; another class that
    // returns TRUE from IsResizable would break this cast.
    auto* dp = static_cast<CDockablePane*>(p);
    DWORD align = OneSide(p->GetCurrentAlignment());
    BOOL horz = (align & CBRS_ORIENT_HORZ) != 0;
    // Example: with r 300 wide and a divider of 4, avail is 300 - 4 - 24 = 272, so a docked size
    // of 400 is shown as 272. The stored size is not changed, so the pane regains its 400 when the
    // frame grows. A negative avail gives size 0.
    int avail = (horz ? r.Height() : r.Width()) - div - kMinClient;
    int size = std::max(0, std::min(dp->GetDockedSize(), avail));
    CRect band = TakeBand(r, align, size);
    // Taken right after the pane's band from the same side, so the divider falls on the pane's
    // inner edge.
    CRect divider = TakeBand(r, align, div);
    dwp = ::DeferWindowPos(dwp, p->m_hWnd, nullptr, band.left, band.top, band.Width(), band.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceDivider(dwp, p, divider, align, true);
  }
  m_rectClientAreaBounds = r;
  // an auto-hidden pane slid out lies over the client area next to its strip
  if (CDockablePane* s = m_pSlidOut; s && s->m_hWnd) {
    DWORD align = s->m_dwAutoHideAlignment;
    CRect area = inner_of_strips;
    BOOL horz = (align & CBRS_ORIENT_HORZ) != 0;
    // Limited like a docked pane but without a divider, and kept at least 16 pixels: in an area
    // 100 high a size of 200 becomes 76, while in one 30 high the 6 left over is raised to 16.
    int size = std::min(s->GetDockedSize(), (horz ? area.Height() : area.Width()) - kMinClient);
    CRect band = TakeBand(area, align, std::max(size, 16));
    dwp = ::DeferWindowPos(dwp, s->m_hWnd, HWND_TOP, band.left, band.top, band.Width(), band.Height(), SWP_NOACTIVATE);
  }
  ::EndDeferWindowPos(dwp);
  m_bInLayout = false;
}

CBasePane* CDockingManager::FindPaneByID(UINT id, BOOL search_tabbed) const {
  for (CBasePane* p : m_panes) {
    if (!p->m_hWnd || static_cast<UINT>(::GetDlgCtrlID(p->m_hWnd)) != id) continue;
    // With search_tabbed FALSE a pane that is a tab is passed over, and the search goes on to the
    // next pane with the same id.
    if (!search_tabbed && p->IsTabbed()) continue;
    return p;
  }
  return nullptr;
}

DWORD CDockingManager::HitTestDockSide(CPoint pt) const {
  if (!m_pParentWnd || !m_pParentWnd->m_hWnd) return 0;
  CRect r;
  m_pParentWnd->GetClientRect(&r);
  // The rectangle is turned into screen coordinates because pt and the rectangles from
  // GetWindowRect are in them.
  m_pParentWnd->ClientToScreen(&r);
  // The edges of the area the panes dock in: inside the fixed bars.
  CRect inner = r;
  for (CBasePane* p : m_panes)
    if (!p->IsResizable() && p->m_hWnd && p->IsVisible() && !p->GetParentMiniFrame()) {
      // Resizable panes do not narrow the area, so a pane can be docked at the outer edge even
      // where another resizable pane lies.
      CRect pr;
      p->GetWindowRect(&pr);
      switch (OneSide(p->GetCurrentAlignment())) {
        case CBRS_ALIGN_TOP: inner.top = std::max(inner.top, pr.bottom); break;
        case CBRS_ALIGN_BOTTOM: inner.bottom = std::min(inner.bottom, pr.top); break;
        case CBRS_ALIGN_LEFT: inner.left = std::max(inner.left, pr.right); break;
        case CBRS_ALIGN_RIGHT: inner.right = std::min(inner.right, pr.left); break;
      }
    }
  if (!inner.PtInRect(pt)) return 0;
  const int s = m_nDockSensitivity;
  // Distances in the order of kSides: left, top, right, bottom.
  int dist[4] = {pt.x - inner.left, pt.y - inner.top, inner.right - pt.x, inner.bottom - pt.y};
  int best = -1;
  // The nearest enabled side within reach wins: 10 from the left and 6 from the top gives top. The
  // comparison is strict, so at equal distances the earlier side in kSides is chosen.
  for (int i = 0; i < 4; ++i)
    if (dist[i] < s && (m_dwEnabledDockAlignment & kSides[i]) && (best < 0 || dist[i] < dist[best])) best = i;
  return best < 0 ? 0 : kSides[best];
}

void CDockingManager::ShowDelayShowMiniFrames(BOOL show) {
  for (CBasePane* p : m_panes)
    if (CPaneFrameWnd* mini = p->GetParentMiniFrame(); mini && mini->m_hWnd && mini->m_bDelayShow) {
      mini->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
      // The mark is cleared on showing but kept on hiding, so frames hidden by this call are found
      // again by the later call that shows them.
      if (show) mini->m_bDelayShow = FALSE;
    }
}

void CDockingManager::RedrawAllMiniFrames() {
  for (CBasePane* p : m_panes)
    if (CPaneFrameWnd* mini = p->GetParentMiniFrame(); mini && mini->m_hWnd)
      mini->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// ---- state ----
//
// Under <section>\DockingManager-<frame id>: "Panes" lists the pane ids in layout order; a key per
// pane ("Pane-<id>") holds its place (State: 0 docked, 1 floating, 2 auto-hide, 3 a tab; Alignment,
// DockedSize, Visible, Order, FloatRect "x,y,w,h"); a key per tab group ("TabGroup-<n>") holds the
// group's place, its class name ("ClassName"), its tabs ("Tabs", pane ids in order) and "Active".

BOOL CDockingManager::SaveState(LPCWSTR section, UINT frame_id) {
  CString base;
  base.Format(L"%s\\DockingManager-%u", section, frame_id);
  // The old layout goes first: groups that no longer exist must not come back.
  ::RegDeleteTreeW(HKEY_CURRENT_USER, base);
  HKEY root = CreateKey(base);
  if (!root) return FALSE;
  CString ids;
  int group = 0;
  // One counter numbers panes and groups together, so loading can merge both into a single order.
  DWORD order = 0;
  for (CBasePane* p : m_panes) {
    if (!p->m_hWnd || dynamic_cast<CMFCAutoHideBar*>(p)) continue;
    UINT id = static_cast<UINT>(::GetDlgCtrlID(p->m_hWnd));
    if (auto* tp = dynamic_cast<CTabbedPane*>(p)) {
      // A group that is itself a tab gets no TabGroup key of its own.
      if (tp->IsTabbed()) continue;
      CString name;
      name.Format(L"%s\\TabGroup-%d", base.GetString(), group++);
      HKEY key = CreateKey(name);
      if (!key) continue;
      WritePlace(key, PlaceOf(tp, order++));
      PutText(key, L"ClassName", CString(tp->GetRuntimeClass()->m_lpszClassName));
      CString tabs;
      for (int i = 0; i < tp->GetTabsNum(); ++i) {
        CDockablePane* t = tp->GetTabPane(i);
        if (!t || !t->m_hWnd) continue;
        CString one;
        // The comma goes before each id but the first, so tabs 101, 102 and 103 give
        // "101,102,103".
        one.Format(tabs.IsEmpty() ? L"%u" : L",%u", static_cast<UINT>(::GetDlgCtrlID(t->m_hWnd)));
        tabs += one;
      }
      PutText(key, L"Tabs", tabs);
      // The value is stored unsigned, so a negative index (no active tab) is written as 0.
      PutInt(key, L"Active", static_cast<DWORD>(std::max(0, tp->GetTabWnd()->GetActiveTab())));
      ::RegCloseKey(key);
      continue;
    }
    CString name;
    name.Format(L"%s\\Pane-%u", base.GetString(), id);
    HKEY key = CreateKey(name);
    if (!key) continue;
    Place place = PlaceOf(p, order++);
    // A tab still gets its own Pane key, but marked as tabbed, so that PlacePanes leaves its
    // position to the group.
    if (p->IsTabbed()) place.state = kTabbed;
    WritePlace(key, place);
    ::RegCloseKey(key);
    CString one;
    one.Format(ids.IsEmpty() ? L"%u" : L",%u", id);
    ids += one;
    p->SaveState(section, static_cast<int>(frame_id), id);
  }
  PutText(root, L"Panes", ids);
  ::RegCloseKey(root);
  return TRUE;
}

// What loading knows between its phases.
struct CDockingManager::LoadJob {
  struct Item {
    CBasePane* pane;
    Place place;
  };
  CString section, base;   // base: the manager's key below section
  UINT frame_id = 0;
  std::vector<Item> items;   // the panes and groups the saved layout places
  // who was in which group before: a pane the saved layout does not know goes back to its group-mates
  std::vector<std::vector<CDockablePane*>> old_members;
  std::vector<CDockablePane*> restored;   // the members of the groups made again

  // True for a pane or group with a saved place and also for a member of a rebuilt group;
  // RejoinGroupMates uses it to find the panes the saved layout does not know.
  bool Placed(const CBasePane* p) const {
    return std::find(restored.begin(), restored.end(), p) != restored.end() ||
           std::any_of(items.begin(), items.end(), [p](const Item& it) { return it.pane == p; });
  }
};

BOOL CDockingManager::LoadState(LPCWSTR section, UINT frame_id) {
  LoadJob job;
  job.section = section;
  job.frame_id = frame_id;
  job.base.Format(L"%s\\DockingManager-%u", section, frame_id);
  HKEY root = OpenKey(job.base);
  // Without a saved layout nothing has been touched yet, and the present arrangement stays.
  if (!root) return FALSE;
  ::RegCloseKey(root);
  // The phases below move panes many times; the lock turns the resulting layout requests into one
  // at the end.
  LockLayout(TRUE);
  DissolveTabGroups(job);
  ReadPanePlaces(job);
  // Comes after the old groups are dissolved, so that members are free to be added, and before
  // ordering, because it appends the new groups to the same items.
  RestoreTabGroups(job);
  OrderPanesAsSaved(job);
  PlacePanes(job);
  // Needs the final places, since a pane joins a former mate only where that mate has been put and
  // is not auto-hidden.
  RejoinGroupMates(job);
  LoadPaneStates(job);
  LockLayout(FALSE);
  return TRUE;
}

// Every pane leaves its group first: the groups are made again from the saved ones.
void CDockingManager::DissolveTabGroups(LoadJob& job) {
  // Collected first, because destroying a group's window below can change m_panes while it is
  // being walked.
  std::vector<CTabbedPane*> old_groups;
  for (CBasePane* p : m_panes)
    if (auto* tp = dynamic_cast<CTabbedPane*>(p)) old_groups.push_back(tp);
  for (CTabbedPane* tp : old_groups) {
    job.old_members.emplace_back();
    while (tp->GetTabsNum() > 0) {
      CDockablePane* t = tp->GetTabPane(0);
      if (!t) break;
      job.old_members.back().push_back(t);
      // Taken while the group still holds the tab; its side and size are handed to the tab, so a
      // pane unknown to the saved layout stays where its group was.
      Place keep = PlaceOf(tp, 0);
      const int before = tp->GetTabsNum();
      // Ends the loop if the tab could not be removed; otherwise tab 0 would be tried forever.
      if (!tp->GetTabWnd()->RemoveTab(0, FALSE) || tp->GetTabsNum() >= before) break;
      t->SetParent(m_pParentWnd);
      t->SetCurrentAlignment(keep.align);
      t->SetDockedSize(static_cast<int>(keep.size));
      ::SetWindowPos(t->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    // A group the framework made deletes itself with its window.
    if (tp->m_hWnd) tp->DestroyWindow();
  }
}

// The saved place of every pane the layout knows.
void CDockingManager::ReadPanePlaces(LoadJob& job) {
  for (CBasePane* p : std::vector<CBasePane*>(m_panes)) {
    if (!p->m_hWnd || dynamic_cast<CMFCAutoHideBar*>(p)) continue;
    CString name;
    name.Format(L"%s\\Pane-%u", job.base.GetString(), static_cast<UINT>(::GetDlgCtrlID(p->m_hWnd)));
    HKEY key = OpenKey(name);
    // A pane without a key is not added to the items, so it keeps its current state until
    // RejoinGroupMates looks at it.
    if (!key) continue;
    Place place;
    if (ReadPlace(key, place)) job.items.push_back({p, place});
    ::RegCloseKey(key);
  }
}

// The saved tab groups, made again by class name.
void CDockingManager::RestoreTabGroups(LoadJob& job) {
  for (int g = 0;; ++g) {
    CString name;
    name.Format(L"%s\\TabGroup-%d", job.base.GetString(), g);
    HKEY key = OpenKey(name);
    // Groups are numbered from 0 without gaps by SaveState's counter, so the first missing key
    // ends the search.
    if (!key) break;
    Place place;
    CString class_name, tabs;
    DWORD active = 0;
    bool ok = ReadPlace(key, place) && GetText(key, L"Tabs", tabs);
    GetText(key, L"ClassName", class_name);
    GetInt(key, L"Active", active);
    ::RegCloseKey(key);
    if (!ok) continue;
    std::vector<CDockablePane*> members;
    for (long id : ParseList(tabs))
      if (auto* dp = dynamic_cast<CDockablePane*>(FindPaneByID(static_cast<UINT>(id))))
        if (!dynamic_cast<CTabbedPane*>(dp) && std::find(members.begin(), members.end(), dp) == members.end())
          members.push_back(dp);
    // A tab group is worth making for two or more members.
    if (members.size() < 2) continue;
    CRuntimeClass* rc = CRuntimeClass::FromName(class_name.GetString());
    // A saved class name that is unknown, not a tabbed pane or not creatable falls back to the
    // class the first member asks for, and then to CTabbedPane.
    if (!rc || !rc->IsDerivedFrom(RUNTIME_CLASS(CTabbedPane)) || !rc->m_pfnCreateObject)
      rc = members[0]->GetTabbedPaneRTC() ? members[0]->GetTabbedPaneRTC() : RUNTIME_CLASS(CTabbedPane);
    auto* group = dynamic_cast<CTabbedPane*>(rc->CreateObject());
    if (!group) continue;
    // Lets the group delete itself along with its window, as DissolveTabGroups expects on the next
    // load.
    group->m_bAutoDelete = TRUE;
    CString title;
    members[0]->GetWindowText(title);
    if (!group->Create(title, m_pParentWnd, CRect(0, 0, static_cast<int>(place.size), static_cast<int>(place.size)),
                       TRUE, NextTabbedPaneId(),
                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | place.align | CBRS_FLOAT_MULTI,
                       AFX_CBRS_REGULAR_TABS, members[0]->GetControlBarStyle())) {
      delete group;
      continue;
    }
    group->EnableDocking(CBRS_ALIGN_ANY);
    job.restored.insert(job.restored.end(), members.begin(), members.end());
    for (CDockablePane* m : members) {
      // A member must leave its mini frame and its auto-hide strip before it becomes a tab, or it
      // would be held in two places at once.
      if (CPaneFrameWnd* mini = m->GetParentMiniFrame()) mini->RemovePane();
      if (m->IsAutoHideMode()) SetAutoHide(m, FALSE, 0);
      group->AddTab(m, TRUE, FALSE);
    }
    // Members may have been dropped since saving: a saved index of 5 in a group that now has 3
    // tabs selects tab 2.
    group->GetTabWnd()->SetActiveTab(std::min<int>(static_cast<int>(active), group->GetTabsNum() - 1));
    group->SetDockedSize(static_cast<int>(place.size));
    group->SetCurrentAlignment(place.align);
    job.items.push_back({group, place});
  }
}

// The list follows the saved order; panes without saved state keep their places at the front.
void CDockingManager::OrderPanesAsSaved(LoadJob& job) {
  // Panes and rebuilt groups are interleaved by their saved number; a stable sort keeps equal
  // numbers in the order they were read.
  std::stable_sort(job.items.begin(), job.items.end(),
                   [](const LoadJob::Item& a, const LoadJob::Item& b) { return a.place.order < b.place.order; });
  for (const LoadJob::Item& it : job.items) {
    // Moving each item to the end in turn leaves the items at the tail in sorted order, which is
    // the outermost-first order the layout uses.
    m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), it.pane), m_panes.end());
    m_panes.push_back(it.pane);
  }
}

// Each pane docked, floating or auto-hidden where it was saved (tabs are placed by their group).
void CDockingManager::PlacePanes(LoadJob& job) {
  for (const LoadJob::Item& it : job.items) {
    CBasePane* p = it.pane;
    const Place& pl = it.place;
    if (pl.state == kTabbed) continue;   // placed by its group
    auto* dp = dynamic_cast<CDockablePane*>(p);
    auto* cp = dynamic_cast<CPane*>(p);
    if (dp) dp->SetDockedSize(static_cast<int>(pl.size));
    // An empty rectangle means none was saved, so the pane's own remembered one is kept.
    if (cp && !pl.floatRect.IsRectEmpty()) cp->m_recentFloatRect = pl.floatRect;
    if (pl.state == kFloating && cp) {
      if (dp && dp->IsAutoHideMode()) SetAutoHide(dp, FALSE, 0);
      if (!cp->GetParentMiniFrame()) {
        // The side is recorded before floating, so that the pane has the saved side to go by.
        cp->SetCurrentAlignment(pl.align);
        cp->FloatPane(pl.floatRect, DM_UNKNOWN, pl.visible != 0);
      } else {
        cp->FloatPane(pl.floatRect);
      }
      if (!pl.visible) p->ShowPane(FALSE, TRUE, FALSE);
      continue;
    }
    // Docked and auto-hidden places both start from a docked pane, so a floating one leaves its
    // frame first.
    if (cp && cp->GetParentMiniFrame()) cp->DockToFrameWindow(pl.align);
    if (pl.state == kAutoHide && dp) {
      // SetAutoHide ignores a pane that is already auto-hidden, so it is released first; otherwise
      // it would stay on its old strip instead of the saved side.
      if (dp->IsAutoHideMode()) SetAutoHide(dp, FALSE, 0);
      p->SetCurrentAlignment(pl.align);
      ::ShowWindow(p->m_hWnd, SW_SHOWNOACTIVATE);
      SetAutoHide(dp, TRUE, pl.align);
      continue;
    }
    if (dp && dp->IsAutoHideMode()) SetAutoHide(dp, FALSE, 0);
    p->SetCurrentAlignment(pl.align);
    ::ShowWindow(p->m_hWnd, pl.visible ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
}

// Panes that came into the program after the layout was saved have no place in it: each joins the
// group of a former group-mate that the layout placed, or stays docked on its own.
void CDockingManager::RejoinGroupMates(LoadJob& job) {
  for (const std::vector<CDockablePane*>& mates : job.old_members)
    for (CDockablePane* p : mates) {
      // Panes with a saved place or already in a group are done; what remains are those left loose
      // when their old group was dissolved.
      if (!p->m_hWnd || job.Placed(p) || p->IsTabbed()) continue;
      CDockablePane* host = nullptr;
      for (CDockablePane* q : mates)
        if (q != p && q->m_hWnd && (job.Placed(q) || q->IsTabbed()) && !q->IsAutoHideMode()) {
          host = q;
          break;
        }
      // Without a host, or if attaching fails, the pane is shown alone on the side and with the
      // size it took from its old group.
      if (!host || !p->AttachToTabWnd(host, DM_SHOW, FALSE)) ::ShowWindow(p->m_hWnd, SW_SHOWNOACTIVATE);
    }
}

// Each placed pane reads its own state.
void CDockingManager::LoadPaneStates(LoadJob& job) {
  // Runs last, when the panes are in place, and covers rebuilt groups as well, under the control
  // id each window has now.
  for (const LoadJob::Item& it : job.items)
    it.pane->LoadState(job.section, static_cast<int>(job.frame_id), ::GetDlgCtrlID(it.pane->m_hWnd));
}
