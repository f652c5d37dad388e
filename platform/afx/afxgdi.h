// GDI objects, device contexts and menus.
#pragma once

#include "platform/afx/afxmsgmap.h"

// ---- GDI objects ----

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  // The wrapper owns its handle. Detach a handle that must outlive the object, and select the
  // object out of every device context first, because a GDI object must not be deleted while it is
  // selected.
  ~CGdiObject() override { DeleteObject(); }
  // Copying is barred because two wrappers would then delete the same handle.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  // Returns the number of bytes written, or 0 on failure. What out receives depends on the kind of
  // object: a BITMAP, a LOGFONTW, or just a WORD for a palette.
  int GetObject(int size, void* out) const { return ::GetObjectW(m_hObject, size, out); }
  BOOL CreateStockObject(int index) { return Attach(::GetStockObject(index)); }
  static CGdiObject* FromHandle(HGDIOBJ h);

  HGDIOBJ m_hObject = nullptr;
  bool m_bTemporary = false;   // a wrapper handed out by FromHandle
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // A constructor cannot return the BOOL, so test GetSafeHandle() for null to learn whether the
  // pen was made. The brush constructor below works the same way.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  // style must combine PS_COSMETIC or PS_GEOMETRIC with a line style, and a cosmetic pen must have
  // width 1. Pass n and styles only with PS_USERSTYLE; otherwise they stay 0 and null.
  BOOL CreatePen(int style, int width, const LOGBRUSH* lb, int n = 0, const DWORD* styles = nullptr) {
    return Attach(::ExtCreatePen(style, width, lb, n, styles));
  }
  BOOL CreatePenIndirect(LPLOGPEN lp) { return Attach(::CreatePenIndirect(lp)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int index, COLORREF color) { return Attach(::CreateHatchBrush(index, color)); }
  // CBitmap is defined further down; the word class lets its name be used here in a pointer.
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  // index is the plain COLOR_ value, without the + 1 used for a window class's background. The
  // brush is the system's shared one and not a new object.
  BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
  BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
  // The sign of height matters: a negative value asks for the height of the characters, a positive
  // one for the height of the cell, which includes internal leading. 0 takes a default height.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strike, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality, BYTE pitch,
                  LPCWSTR face) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strike, charset,
                                out_precision, clip_precision, quality, pitch, face));
  }
  // Point size in tenths, converted for the screen (or dc) like a dialog's font.
  BOOL CreatePointFont(int point_size_tenths, LPCWSTR face, CDC* dc = nullptr);
  int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  // Looks in the module AfxGetResourceHandle names, so the bitmap must be among that module's
  // resources. The result is a device-dependent bitmap made for the screen.
  BOOL LoadBitmap(UINT id) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))); }
  BOOL LoadBitmap(LPCWSTR name) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), name)); }
  BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    return Attach(::CreateBitmap(w, h, planes, bpp, bits));
  }
  BOOL CreateCompatibleBitmap(CDC* dc, int w, int h);
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  // The size in pixels, read from the bitmap itself and not from the value SetBitmapDimensionEx
  // stores. bm starts zeroed, so a failing GetBitmap yields 0 by 0.
  CSize GetBitmapDimension() const {
    BITMAP bm = {};
    GetBitmap(&bm);
    return CSize(bm.bmWidth, bm.bmHeight);
  }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  // The right and bottom edges lie outside the region: with (0, 0, 10, 10), point (9, 9) is inside
  // and (10, 10) is not.
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  BOOL CreateEllipticRgnIndirect(LPCRECT r) { return Attach(::CreateEllipticRgnIndirect(r)); }
  BOOL CreatePolygonRgn(const POINT* pts, int n, int mode) { return Attach(::CreatePolygonRgn(pts, n, mode)); }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
  }
  // Writes the result into the region this object already has, so create one first; an empty
  // CreateRectRgn(0, 0, 0, 0) will do. b may be null for RGN_COPY, which reads only a. The return
  // value is the kind of region produced, or ERROR.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(AfxSafeHandle(a)),
                        static_cast<HRGN>(b ? AfxSafeHandle(b) : nullptr), mode);
  }
  int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(LPCRECT r) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), r); }
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), r); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
  // Reshapes the existing region in place and keeps its handle, whereas CreateRectRgn makes a new
  // one.
  BOOL SetRectRgn(int l, int t, int r, int b) { return ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  static CRgn* FromHandle(HRGN h);
};

class CPalette : public CGdiObject {
  DECLARE_DYNAMIC(CPalette)
 public:
  BOOL CreatePalette(const LOGPALETTE* lp) { return Attach(::CreatePalette(lp)); }
  BOOL CreateHalftonePalette(CDC* dc);
  // With out null nothing is copied and the return value is the palette's number of entries.
  UINT GetPaletteEntries(UINT start, UINT n, LPPALETTEENTRY out) const {
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, n, out);
  }
  UINT SetPaletteEntries(UINT start, UINT n, const PALETTEENTRY* in) {
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, n, in);
  }
  // For a palette, GetObject writes only a WORD holding the entry count. n starts at 0, so a
  // failed call reports no entries.
  int GetEntryCount() const {
    WORD n = 0;
    GetObject(sizeof n, &n);
    return n;
  }
  operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
  static CPalette* FromHandle(HPALETTE h);
};

// ---- device contexts ----

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;         // output
  HDC m_hAttribDC = nullptr;   // queries (the same DC unless set apart)

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC h);
  HDC Detach();
  // Changes only the DC that is asked for measurements, so output can go to one device while text
  // and coordinates are computed for another. SetOutputDC changes the other half alone.
  virtual void SetAttribDC(HDC h) { m_hAttribDC = h; }
  virtual void SetOutputDC(HDC h) { m_hDC = h; }
  // Afterwards GetDeviceCaps, GetTextMetrics and the point conversions fall back to m_hDC. Getters
  // such as GetMapMode and GetTextColor ask m_hDC in either case.
  void ReleaseAttribDC() { m_hAttribDC = nullptr; }
  void ReleaseOutputDC() { m_hDC = nullptr; }
  // A null dc gives a memory DC that matches the screen. A new memory DC holds a 1 by 1 monochrome
  // bitmap, so select a bitmap of the wanted size before drawing.
  BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
  BOOL CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* dm) {
    return Attach(::CreateDCW(driver, device, output, dm));
  }
  // An information context answers queries about the device but cannot be drawn on.
  BOOL CreateIC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* dm) {
    return Attach(::CreateICW(driver, device, output, dm));
  }
  BOOL DeleteDC();
  static CDC* FromHandle(HDC h);
  BOOL IsPrinting() const { return m_bPrinting; }
  CWnd* GetWindow() const;

  // objects
  CPen* SelectObject(CPen* p) { return CPen::FromHandle(static_cast<HPEN>(Select(p))); }
  // Returns a wrapper of the brush that was selected before. Keep it and select it back before the
  // new brush is destroyed; the same goes for the other object types.
  CBrush* SelectObject(CBrush* p) { return CBrush::FromHandle(static_cast<HBRUSH>(Select(p))); }
  CFont* SelectObject(CFont* p) { return CFont::FromHandle(static_cast<HFONT>(Select(p))); }
  // Bitmaps can be selected only into memory DCs, and a bitmap into only one DC at a time.
  CBitmap* SelectObject(CBitmap* p) { return CBitmap::FromHandle(static_cast<HBITMAP>(Select(p))); }
  CGdiObject* SelectObject(CGdiObject* p) { return CGdiObject::FromHandle(Select(p)); }
  // A region becomes the clip area and does not replace a selected object, so the result is a
  // region kind and not the former region. Windows copies the region, and the caller may delete it
  // right away.
  int SelectObject(CRgn* r) { return ::SelectClipRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(r))); }
  HGDIOBJ SelectObject(HGDIOBJ h);
  CGdiObject* SelectStockObject(int index) { return CGdiObject::FromHandle(SelectObject(::GetStockObject(index))); }
  // Palettes do not go through SelectObject. Call RealizePalette afterwards so that the entries
  // are mapped to the device's colours.
  CPalette* SelectPalette(CPalette* p, BOOL background) {
    return CPalette::FromHandle(::SelectPalette(m_hDC, static_cast<HPALETTE>(AfxSafeHandle(p)), background));
  }
  UINT RealizePalette() { return ::RealizePalette(m_hDC); }
  CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
  CBrush* GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
  }
  CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
  CBitmap* GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
  }

  // state
  int SaveDC() { return ::SaveDC(m_hDC); }
  // A positive value is one SaveDC returned; a negative one counts back, so -1 restores the latest
  // save. States saved after the restored one are dropped.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
  int SetArcDirection(int dir) { return ::SetArcDirection(m_hDC, dir); }
  // Takes device units and affects the next brush selected, so call it before selecting the brush.
  // The returned old origin lets the caller put it back.
  CPoint SetBrushOrg(int x, int y) {
    CPoint old;
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
  }
  int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }

  // coordinates
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const {
    POINT p;
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
  }
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const {
    POINT p;
    ::GetWindowOrgEx(m_hDC, &p);
    return p;
  }
  // Counts only in MM_ISOTROPIC and MM_ANISOTROPIC; the other mapping modes have fixed extents.
  // Returns the former extent.
  CSize SetViewportExt(int cx, int cy) {
    SIZE s;
    ::SetViewportExtEx(m_hDC, cx, cy, &s);
    return s;
  }
  // Together with the viewport extent this sets the scale: window 100 and viewport 200 turn 10
  // logical units into 20 pixels. In MM_ISOTROPIC set this one first, because Windows adjusts the
  // viewport extent to keep both axes equal.
  CSize SetWindowExt(int cx, int cy) {
    SIZE s;
    ::SetWindowExtEx(m_hDC, cx, cy, &s);
    return s;
  }
  void LPtoDP(LPPOINT p, int n = 1) const { ::LPtoDP(m_hAttribDC ? m_hAttribDC : m_hDC, p, n); }
  // A RECT is laid out as two POINTs, left-top and right-bottom, so both corners are converted in
  // one call. In a mapping mode whose y axis points up, top and bottom can change order, and the
  // result may need normalizing.
  void LPtoDP(LPRECT r) const { LPtoDP(reinterpret_cast<LPPOINT>(r), 2); }
  void LPtoDP(LPSIZE s) const;
  void DPtoLP(LPPOINT p, int n = 1) const { ::DPtoLP(m_hAttribDC ? m_hAttribDC : m_hDC, p, n); }
  void DPtoLP(LPRECT r) const { DPtoLP(reinterpret_cast<LPPOINT>(r), 2); }
  void DPtoLP(LPSIZE s) const;

  // clipping
  int SelectClipRgn(CRgn* r) { return ::SelectClipRgn(m_hDC, r ? static_cast<HRGN>(r->m_hObject) : nullptr); }
  // Combines r with the present clip area as mode says. A null r is valid only with RGN_COPY,
  // where it removes the clip.
  int SelectClipRgn(CRgn* r, int mode) {
    return ::ExtSelectClipRgn(m_hDC, r ? static_cast<HRGN>(r->m_hObject) : nullptr, mode);
  }
  // Takes logical units, while clip regions are in device units. It can only shrink the clip area;
  // to widen it again use RestoreDC or select another region.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(LPCRECT r) const { return ::RectVisible(m_hDC, r); }

  // lines and shapes
  CPoint MoveTo(int x, int y) {
    POINT p;
    ::MoveToEx(m_hDC, x, y, &p);
    return p;
  }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // Draws up to the end point but not the point itself, and moves the current position there: from
  // (0, 0) to (10, 0) a one pixel pen covers x from 0 to 9.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const {
    POINT p;
    ::GetCurrentPositionEx(m_hDC, &p);
    return p;
  }
  BOOL Polyline(const POINT* pts, int n) { return ::Polyline(m_hDC, pts, n); }
  BOOL PolyPolyline(const POINT* pts, const DWORD* counts, int n) { return ::PolyPolyline(m_hDC, pts, counts, n); }
  // Takes a start point and then three points for each curve, so n is 4 for one curve and 7 for
  // two.
  BOOL PolyBezier(const POINT* pts, int n) { return ::PolyBezier(m_hDC, pts, n); }
  // Closes the figure from the last point to the first and fills it with the current brush, while
  // Polyline does neither.
  BOOL Polygon(const POINT* pts, int n) { return ::Polygon(m_hDC, pts, n); }
  BOOL PolyPolygon(const POINT* pts, const INT* counts, int n) { return ::PolyPolygon(m_hDC, pts, counts, n); }
  // Outlines with the current pen and fills with the current brush. In the default graphics mode
  // the right and bottom edges are left out, so (0, 0, 10, 10) covers pixels 0 to 9.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  // The rectangle bounds the whole ellipse. The two points need not lie on it: lines from the
  // centre through them mark where the arc starts and ends. SetArcDirection chooses the way round,
  // counterclockwise by default.
  BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  BOOL Arc(LPCRECT r, POINT a, POINT b) { return Arc(r->left, r->top, r->right, r->bottom, a.x, a.y, b.x, b.y); }
  BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  // Gives CLR_INVALID for a point outside the clip area, so check for that before taking the value
  // as a colour.
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  // Reports only success, whereas SetPixel returns the colour really set, which can differ from c
  // on devices with few colours.
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }

  // areas
  void FillRect(LPCRECT r, CBrush* b) { ::FillRect(m_hDC, r, static_cast<HBRUSH>(AfxSafeHandle(b))); }
  void FrameRect(LPCRECT r, CBrush* b) { ::FrameRect(m_hDC, r, static_cast<HBRUSH>(AfxSafeHandle(b))); }
  // Inverting the same rectangle a second time restores it.
  void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  // Turns a position and size into edges: (10, 20, 30, 40) becomes left 10, top 20, right 40,
  // bottom 60.
  void FillSolidRect(int x, int y, int w, int h, COLORREF c) {
    RECT r = {x, y, x + w, y + h};
    FillSolidRect(&r, c);
  }
  void Draw3dRect(LPCRECT r, COLORREF top_left, COLORREF bottom_right);
  void Draw3dRect(int x, int y, int w, int h, COLORREF top_left, COLORREF bottom_right);
  // Drawn by XOR, so drawing the same rectangle again erases it. Keep the exact rectangle for that
  // second call.
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  BOOL DrawFrameControl(LPRECT r, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, r, type, state); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  // r and b are dereferenced here and in the region calls below, so neither may be null.
  BOOL FillRgn(CRgn* r, CBrush* b) { return ::FillRgn(m_hDC, *r, *b); }
  BOOL FrameRgn(CRgn* r, CBrush* b, int w, int h) { return ::FrameRgn(m_hDC, *r, *b, w, h); }
  BOOL PaintRgn(CRgn* r) { return ::PaintRgn(m_hDC, *r); }
  BOOL InvertRgn(CRgn* r) { return ::InvertRgn(m_hDC, *r); }

  // bitmaps
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    // src may be null only for raster operations that use no source, such as BLACKNESS or PATCOPY.
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  // A width or height whose sign differs between source and destination mirrors the picture along
  // that axis. SetStretchBltMode on this DC decides how pixels are merged when shrinking.
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT transparent);

  // text
  BOOL TextOut(int x, int y, LPCWSTR s, int n) { return ::TextOutW(m_hDC, x, y, s, n); }
  BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s, s.GetLength()); }
  // dx holds one distance per character, n in all, or is null for the font's own spacing. r is
  // used only for the clipping and filling that options asks for.
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCWSTR s, UINT n, const INT* dx) {
    return ::ExtTextOutW(m_hDC, x, y, options, r, s, n, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, const CString& s, const INT* dx) {
    return ExtTextOut(x, y, options, r, s, s.GetLength(), dx);
  }
  // n may be -1 for a null-terminated string. With DT_CALCRECT nothing is drawn and r is changed
  // to the size the text needs, so do not pass a rectangle that must keep its value.
  int DrawText(LPCWSTR s, int n, LPRECT r, UINT format) { return ::DrawTextW(m_hDC, s, n, r, format); }
  int DrawText(const CString& s, LPRECT r, UINT format) { return DrawText(s, s.GetLength(), r, format); }
  CSize GetTextExtent(LPCWSTR s, int n) const;
  CSize GetTextExtent(const CString& s) const { return GetTextExtent(s, s.GetLength()); }
  // Gives the same measure as GetTextExtent, with no separate measurement on the output DC.
  CSize GetOutputTextExtent(const CString& s) const { return GetTextExtent(s); }
  BOOL GetTextMetrics(LPTEXTMETRICW tm) const { return ::GetTextMetricsW(m_hAttribDC ? m_hAttribDC : m_hDC, tm); }
  // n is the capacity of out in characters, with the ending null included.
  int GetTextFace(int n, LPWSTR out) const { return ::GetTextFaceW(m_hDC, n, out); }

  // device-independent bitmaps
  int SetDIBitsToDevice(int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start, UINT lines, const void* bits,
                        const BITMAPINFO* bmi, UINT usage) {
    return ::SetDIBitsToDevice(m_hDC, x, y, w, h, sx, sy, start, lines, bits, bmi, usage);
  }
  int StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits, const BITMAPINFO* bmi,
                    UINT usage, DWORD rop) {
    return ::StretchDIBits(m_hDC, x, y, w, h, sx, sy, sw, sh, bits, bmi, usage, rop);
  }

  // printing
  int StartDoc(LPDOCINFOW di) { return ::StartDocW(m_hDC, di); }
  // Closes the job after the last EndPage. To give a job up, call AbortDoc in its place.
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }
  // Each page lies between StartPage and EndPage, all inside StartDoc and EndDoc. These calls
  // return 0 or less on failure, so check each before going on.
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }

  // A plain flag behind IsPrinting; StartDoc and EndDoc do not touch it, so whoever runs the print
  // job sets it.
  BOOL m_bPrinting = FALSE;
  bool m_bTemporary = false;

 protected:
  // Turns a null wrapper into a null handle. The pen, brush, font, bitmap and general overloads
  // all pass through here to the handle version of SelectObject.
  HGDIOBJ Select(const CGdiObject* p) { return SelectObject(p ? p->m_hObject : nullptr); }
  bool m_bOwned = false;   // created here (CreateCompatibleDC and the like): deleted with the object
  friend class CPaintDC;
  friend class CClientDC;
  friend class CWindowDC;
};

// For use only while handling WM_PAINT: BeginPaint and EndPaint frame its lifetime and mark the
// invalid area as drawn. Outside that message use CClientDC.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // rcPaint in it is the part that needs drawing, so a handler can skip the rest.
  PAINTSTRUCT m_ps;

 protected:
  // Kept because giving a window's DC back needs the window's handle as well as the DC.
  HWND m_hWnd;
};

// Draws in the client area at any time, with the origin at its top left corner. Window DCs are a
// shared resource, so keep the object short-lived.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

// Covers the whole window, caption and borders included, with the origin at the window's top left
// corner and not the client area's.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};

// ---- menus ----

class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)
 public:
  CMenu() = default;
  // Destroying a menu destroys its submenus too. Windows also destroys the menu assigned to a
  // window along with that window, so Detach a menu once a window has it.
  ~CMenu() override { DestroyMenu(); }
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  HMENU m_hMenu = nullptr;
  bool m_bTemporary = false;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  BOOL Attach(HMENU h);
  HMENU Detach();
  static CMenu* FromHandle(HMENU h);
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(UINT id);
  BOOL LoadMenu(LPCWSTR name);
  BOOL DestroyMenu();
  // The submenu still belongs to this menu, so the result is a borrowed wrapper that must not
  // destroy it.
  CMenu* GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
  UINT GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  // An item that opens a submenu has no id and gives 0xFFFFFFFF.
  UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
  // flags decides whether id is a command or a position. For an item that opens a submenu, the low
  // byte holds the state and the high byte the submenu's item count.
  UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
  int GetMenuString(UINT id, CString& out, UINT flags) const;
  // id is pointer-sized because with MF_POPUP it carries a submenu's handle. That submenu then
  // belongs to this menu, so Detach it from its own CMenu.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::AppendMenuW(m_hMenu, flags, id, text);
  }
  BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::InsertMenuW(m_hMenu, pos, flags, id, text);
  }
  BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::ModifyMenuW(m_hMenu, pos, flags, id, text);
  }
  // Takes out the item but leaves its submenu alive for reuse, while DeleteMenu destroys the
  // submenu too.
  BOOL RemoveMenu(UINT pos, UINT flags) { return ::RemoveMenu(m_hMenu, pos, flags); }
  BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
  // Returns the item's former state, or 0xFFFFFFFF when there is no such item.
  UINT CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
  UINT EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
  // Checks item and clears the others from first to last. All three are ids or all three
  // positions, as flags says.
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  BOOL SetDefaultItem(UINT item, BOOL by_pos = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, by_pos); }
  // The caller fills in cbSize and fMask before the call; fMask chooses which members are read.
  // by_pos comes last here but third in the Windows call.
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFOW info, BOOL by_pos = FALSE) const {
    return ::GetMenuItemInfoW(m_hMenu, item, by_pos, info);
  }
  BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFOW info, BOOL by_pos = FALSE) {
    return ::SetMenuItemInfoW(m_hMenu, item, by_pos, info);
  }
  // x and y are screen coordinates, so convert a client point first.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect = nullptr);
};
