// GDI objects, device contexts and menus, with the temporary wrappers FromHandle hands out.
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/afx/afxwin.h"

namespace {

// Temporary wrappers: one per handle and wrapper type, released at idle time. Temporary objects never
// own their handle.
struct TempMaps {
  // Each instantiation of TempFromHandle adds one function here that empties its own map, so this
  // list needs no knowledge of the wrapper types.
  std::vector<std::function<void()>> cleaners;
};
TempMaps& Temps() {
  // Allocated once and never deleted, so the list stays usable while static objects are destroyed
  // at exit.
  static auto* t = new TempMaps;
  return *t;
}

// Looks the handle up in a map private to this pair of T and H, so one brush asked for as CBrush
// and as CGdiObject yields two wrappers. The result is good only until AfxDeleteTempGdiObjects
// runs, so callers must not keep it.
template <typename T, typename H>
T* TempFromHandle(H h) {
  if (!h) return nullptr;
  // The initialiser runs on the first call only, so each map registers exactly one cleaner.
  static auto* map = [] {
    auto* m = new std::unordered_map<H, T*>;
    Temps().cleaners.push_back([m] {
      // Detach comes before delete so that the destructor finds no handle to free.
      for (auto& [handle, obj] : *m) obj->Detach(), delete obj;
      m->clear();
    });
    return m;
  }();
  T*& obj = (*map)[h];
  if (!obj) {
    obj = new T;
    // The flag must be set before Attach, because CDC::Attach derives m_bOwned from it and would
    // otherwise count a borrowed DC as its own.
    obj->m_bTemporary = true;
    obj->Attach(h);
  }
  return obj;
}

}   // namespace

// Pointers obtained earlier from FromHandle dangle after this call. The maps stay registered and
// fill again on later lookups.
void AfxDeleteTempGdiObjects() {
  for (auto& clean : Temps().cleaners) clean();
}

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)
IMPLEMENT_DYNAMIC(CMenu, CObject)

BOOL CGdiObject::Attach(HGDIOBJ h) {
  // A null handle, as a failed create call returns, leaves the object already held in place.
  if (!h) return FALSE;
  // A different object held so far is deleted, not just dropped. Attaching the same handle again
  // must not delete it, or the wrapper would hold a dead handle.
  if (m_hObject && m_hObject != h) DeleteObject();
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detaching first leaves the wrapper empty whatever the API call returns.
  HGDIOBJ h = Detach();
  return ::DeleteObject(h);   // stock objects ignore deletion
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
  return TempFromHandle<CGdiObject>(h);
}
CPen* CPen::FromHandle(HPEN h) {
  return TempFromHandle<CPen>(h);
}
CBrush* CBrush::FromHandle(HBRUSH h) {
  return TempFromHandle<CBrush>(h);
}
CFont* CFont::FromHandle(HFONT h) {
  return TempFromHandle<CFont>(h);
}
CBitmap* CBitmap::FromHandle(HBITMAP h) {
  return TempFromHandle<CBitmap>(h);
}
CRgn* CRgn::FromHandle(HRGN h) {
  return TempFromHandle<CRgn>(h);
}
CPalette* CPalette::FromHandle(HPALETTE h) {
  return TempFromHandle<CPalette>(h);
}
CDC* CDC::FromHandle(HDC h) {
  return TempFromHandle<CDC>(h);
}
CMenu* CMenu::FromHandle(HMENU h) {
  return TempFromHandle<CMenu>(h);
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return Attach(::CreatePatternBrush(static_cast<HBITMAP>(AfxSafeHandle(bitmap))));
}

BOOL CFont::CreatePointFont(int point_size_tenths, LPCWSTR face, CDC* dc) {
  LOGFONTW lf = {};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  HDC hdc = dc ? dc->m_hDC : ::GetDC(nullptr);
  // A negative height asks for character height rather than cell height. There are 72 points to
  // the inch and ten units to the point, hence 720: 120 tenths at 96 dpi give 120 * 96 / 720 = 16,
  // so lfHeight is -16.
  lf.lfHeight = -MulDiv(point_size_tenths, ::GetDeviceCaps(hdc, LOGPIXELSY), 720);
  if (!dc) ::ReleaseDC(nullptr, hdc);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(::CreateCompatibleBitmap(dc->m_hDC, w, h));
}

BOOL CPalette::CreateHalftonePalette(CDC* dc) {
  return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr));
}

// ---- CDC ----

CDC::~CDC() {
  if (m_bOwned && m_hDC) ::DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC h) {
  if (!h) return FALSE;
  // Both handles start out equal. The methods below treat a differing m_hAttribDC as a second DC
  // to be kept in step.
  m_hDC = m_hAttribDC = h;
  m_bOwned = !m_bTemporary;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  m_bOwned = false;
  return h;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

// With two DCs the object goes into both, and the attribute DC's former object is returned. With a
// single DC the first test fails on purpose: selecting twice would return h itself as the old
// object, and the caller could not restore the real one.
HGDIOBJ CDC::SelectObject(HGDIOBJ h) {
  HGDIOBJ old = nullptr;
  if (m_hDC && m_hDC != m_hAttribDC) old = ::SelectObject(m_hDC, h);
  if (m_hAttribDC) old = ::SelectObject(m_hAttribDC, h);
  return old;
}

CWnd* CDC::GetWindow() const {
  return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

CPoint CDC::SetViewportOrg(int x, int y) {
  POINT p = {};
  ::SetViewportOrgEx(m_hDC, x, y, &p);
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::SetViewportOrgEx(m_hAttribDC, x, y, nullptr);
  return p;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT p = {};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &p);
  // The comparison keeps a shared DC from moving twice: an offset of 10 would otherwise become 20.
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::OffsetViewportOrgEx(m_hAttribDC, dx, dy, nullptr);
  return p;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT p = {};
  ::SetWindowOrgEx(m_hDC, x, y, &p);
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::SetWindowOrgEx(m_hAttribDC, x, y, nullptr);
  return p;
}

// Sizes convert like vectors: the difference of two converted points.
void CDC::LPtoDP(LPSIZE s) const {
  // Subtracting the converted origin cancels any shift. With a viewport origin of (50, 20) and no
  // scaling, a size of 30 by 10 maps to (50, 20) and (80, 30), which gives 30 by 10 again.
  POINT p[2] = {{0, 0}, {s->cx, s->cy}};
  LPtoDP(p, 2);
  s->cx = p[1].x - p[0].x;
  s->cy = p[1].y - p[0].y;
}

void CDC::DPtoLP(LPSIZE s) const {
  POINT p[2] = {{0, 0}, {s->cx, s->cy}};
  DPtoLP(p, 2);
  s->cx = p[1].x - p[0].x;
  s->cy = p[1].y - p[0].y;
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  // An opaque text call without text paints the rectangle in the background colour, so no brush is
  // needed; the former colour is put back afterwards.
  COLORREF old = ::SetBkColor(m_hDC, c);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::Draw3dRect(int x, int y, int w, int h, COLORREF top_left, COLORREF bottom_right) {
  FillSolidRect(x, y, w - 1, 1, top_left);
  FillSolidRect(x, y, 1, h - 1, top_left);
  // The negative width reaches back from the right edge: with x = 10 and w = 20 it covers column
  // 29, which the top line, ending at 28, leaves free.
  FillSolidRect(x + w, y, -1, h, bottom_right);
  FillSolidRect(x, y + h, w, -1, bottom_right);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF top_left, COLORREF bottom_right) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, top_left, bottom_right);
}

CSize CDC::GetTextExtent(LPCWSTR s, int n) const {
  SIZE size = {};
  ::GetTextExtentPoint32W(m_hAttribDC ? m_hAttribDC : m_hDC, s, n, &size);
  return size;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT transparent) {
  return ::GdiTransparentBlt(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, transparent);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) {
  HDC h = ::BeginPaint(m_hWnd, &m_ps);
  // Set directly, since Attach would mark the DC as owned and ~CDC would then call DeleteDC on it.
  m_hDC = m_hAttribDC = h;
}
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // ~CDC runs next and must find no handle.
  m_hDC = m_hAttribDC = nullptr;
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(AfxSafeHwnd(wnd)) {
  m_hDC = m_hAttribDC = ::GetDC(m_hWnd);
}
CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  // The DC has gone back to the window, so the base destructor gets nothing to delete.
  m_hDC = m_hAttribDC = nullptr;
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(AfxSafeHwnd(wnd)) {
  m_hDC = m_hAttribDC = ::GetWindowDC(m_hWnd);
}
CWindowDC::~CWindowDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  m_hDC = m_hAttribDC = nullptr;
}

// ---- CMenu ----

BOOL CMenu::Attach(HMENU h) {
  if (!h) return FALSE;
  m_hMenu = h;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  if (m_bTemporary) return FALSE;   // a wrapper of someone else's menu never destroys it
  return ::DestroyMenu(Detach());
}

BOOL CMenu::LoadMenu(UINT id) {
  return Attach(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)));
}
BOOL CMenu::LoadMenu(LPCWSTR name) {
  return Attach(::LoadMenuW(AfxGetResourceHandle(), name));
}

int CMenu::GetMenuString(UINT id, CString& out, UINT flags) const {
  // A call without a buffer returns the length, not counting the terminator, hence n + 1 below.
  int n = ::GetMenuStringW(m_hMenu, id, nullptr, 0, flags);
  if (n <= 0) {
    out.Empty();
    return 0;
  }
  int got = ::GetMenuStringW(m_hMenu, id, out.GetBuffer(n + 1), n + 1, flags);
  out.ReleaseBuffer(got > 0 ? got : 0);
  return out.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect) {
  (void)rect;
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, AfxSafeHwnd(wnd), nullptr);
}
