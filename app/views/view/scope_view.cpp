// The image view: image ownership, painting, zoom and scroll (see scope_view.h). The file commands
// are in scope_view_files.cpp.
#include "app/views/view/scope_view.h"

#include <algorithm>
#include <cstring>

#include "app/adjust/ui/pixel_commands.h"
#include "app/common/scope_messages.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/image/geometry/resize.h"
#include "app/layers/core/layer_block.h"
#include "app/layers/gdi/gdi_surface.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
#include "app/layers/ui/layer_module.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/image_views.h"
#include "app/views/view/view_command_host.h"
#include "app/views/view/view_services.h"
#include "resources/frame/menu_ids.h"

using zv::zoom::Ratio;

namespace zv::views {

namespace {
// Not owned here. While it is null, Services() falls back to a built-in set, so code that runs
// before any set is handed over still gets a usable object.
ViewServices* g_handedViewServices = nullptr;
}   // namespace

// The choice is made anew on each call, so a set handed over later takes effect at the next call.
// A reference kept from an earlier call still points at the earlier set.
ViewServices& Services() {
  static ViewServices own;
  return g_handedViewServices != nullptr ? *g_handedViewServices : own;
}

// Stores only the pointer: the object must stay alive as long as Services() may be called. Passing
// null brings the built-in set back.
void UseServices(ViewServices* services) {
  g_handedViewServices = services;
}

int SettingInt(const char* section, const char* key, int def) {
  const ProfileReader* p = Services().profile;
  return p != nullptr ? p->GetInt(section, key, def) : def;
}

namespace {
uint32_t g_NewImageCounter = 0;
}   // namespace

// Increments before returning, so the first number is 1 and 0 is not handed out until the counter
// wraps.
uint32_t NextImageNumber() {
  return ++g_NewImageCounter;
}

// The cast relies on WCHAR being 16 bits wide on Windows, the same as char16_t.
int ShowMessage(const std::u16string& text, UINT flags) {
  return AfxMessageBox(reinterpret_cast<LPCWSTR>(text.c_str()), flags);
}

}   // namespace zv::views

IMPLEMENT_DYNAMIC(CScopeView, CScrollView)

// A Layer menu or file command of the view.
#define VIEW_COMMAND(id)                  \
  ON_COMMAND_RANGE(id, id, OnViewCommand) \
  ON_UPDATE_COMMAND_UI_RANGE(id, id, OnUpdateViewCommand)

BEGIN_MESSAGE_MAP(CScopeView, CScrollView)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_MESSAGE(WM_SCOPE_OPENFILE, OnOpenFileMsg)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_QUICKSAVE, OnQuickSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateFileSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, OnUpdateFileSaveAs)
ON_UPDATE_COMMAND_UI(ID_QUICKSAVE, OnUpdateQuickSave)
ON_UPDATE_COMMAND_UI(kPanePath, OnUpdateStatusPane)
ON_UPDATE_COMMAND_UI(kPaneZoom, OnUpdateStatusPane)
ON_UPDATE_COMMAND_UI(kPaneSize, OnUpdateStatusPane)
ON_UPDATE_COMMAND_UI(kPaneSelection, OnUpdateStatusPane)
ON_UPDATE_COMMAND_UI(kPaneBpp, OnUpdateStatusPane)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_MBUTTONDOWN()
ON_MESSAGE(WM_SCOPE_VIEWREPAINT, OnViewRepaint)
ON_MESSAGE(WM_SCOPE_LAYERREFRESH, OnLayerRefresh)
ON_WM_KEYDOWN()
ON_WM_CANCELMODE()
ON_WM_DESTROY()
ON_COMMAND(ID_EDIT_CLEAR, OnEditDelete)
ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, OnUpdateEditDelete)
VIEW_COMMAND(IDM_VIEW_LAYER_NEW)
VIEW_COMMAND(IDM_VIEW_LAYER_REMOVE)
VIEW_COMMAND(IDM_VIEW_LAYER_CURRENT)
VIEW_COMMAND(IDM_VIEW_LAYER_SHOW)
VIEW_COMMAND(IDM_VIEW_LAYER_RENAME)
VIEW_COMMAND(ID_COPY_FULLPATH)
VIEW_COMMAND(ID_BROWSE_FOLDER)
VIEW_COMMAND(ID_OPEN_FOLDER)
VIEW_COMMAND(ID_FILE_PROPERTIES)
END_MESSAGE_MAP()

CScopeView::CScopeView(CViewFrame* frame, int kind, std::unique_ptr<CModifiedMark> mark)
    : m_MouseMode(g_MouseMode),
      m_Doc(this, std::move(mark)),
      m_Kind(kind),
      m_Created(std::time(nullptr)),
      m_Frame(frame) {
  m_Doc.m_TftVariant = zv::views::TftCompressSetting(zv::views::Services().profile);
  // The title is rebuilt only when the flag goes from clear to set; further layer edits leave it
  // alone until something clears the flag.
  m_Layers.modified = [this] {
    const bool was = (m_Flags & VF_LAYERSMODIFIED) != 0;
    m_Flags |= VF_LAYERSMODIFIED;
    if (!was) UpdateFrameTitle();
  };
  // The layer set can change before the window is created or after it is gone, hence the handle
  // test.
  m_Layers.invalidate_view = [this] {
    if (m_hWnd != nullptr) Invalidate(FALSE);
  };
  // The module's panes and the application hear every change first; a layer made current then
  // ends the image selection.
  m_Layers.notify = [this](int32_t event, const void* data) {
    zv::layers::NotifyLayerChange(&m_Layers, event, data);
    // The shared mode changes along with the view's own, because a new view copies g_MouseMode in
    // its constructor and would otherwise start in image selection.
    if (event == zv::layers::kEventCurrentLayer && m_Layers.current_ != nullptr && m_MouseMode == MM_IMAGESELECT) {
      m_MouseMode = g_MouseMode = MM_TRACK;
      m_SplitMode = 0;
      if (m_Select.HasSelection()) m_Select.SelectNone();
    }
  };
}

CScopeView::~CScopeView() {
  // The earlier callback captured this and touches m_Select and the mouse mode, which may already
  // be destroyed when the layer set goes. Its replacement captures only the set, so a late
  // notification reaches the panes without using the view.
  zv::layers::CLayerSet* set = &m_Layers;   // the set outlives this object's own reactions
  m_Layers.notify = [set](int32_t event, const void* data) { zv::layers::NotifyLayerChange(set, event, data); };
  // Unregisters only a view that joined the history, and only while the history still exists.
  if (m_Commands.m_InHistory && UrExists()) UrUnregisterView(this);
  m_Commands.DetachProfile();
  m_Count.Free();
  if (m_Ser != nullptr) {
    // The close call and the delete are both needed: one ends the use of the file, the other frees
    // the object allocated for it.
    ser_close(m_Ser);
    delete m_Ser;
  }
  m_Doc.ResetImage();
  RemoveImageView(this);
}

BOOL CScopeView::PreCreateWindow(CREATESTRUCTW& cs) {
  // The base class runs first, since it may fill in styles and a class of its own; the changes
  // below must come after it to last.
  if (!CScrollView::PreCreateWindow(cs)) return FALSE;
  cs.style &= ~WS_BORDER;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  static const WCHAR kClass[] = L"ZvImageView";
  WNDCLASSW wc{};
  // A class can be registered only once per module, so the second and later views find it here and
  // skip the registration.
  if (!::GetClassInfoW(AfxGetInstanceHandle(), kClass, &wc)) {
    // Double-click messages arrive only with CS_DBLCLKS; the redraw styles repaint the whole
    // client area when its size changes. No background brush is given, as OnEraseBkgnd paints the
    // surroundings itself.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kClass;
    if (!::RegisterClassW(&wc)) return FALSE;
  }
  cs.lpszClass = kClass;
  return TRUE;
}

void CScopeView::OnInitialUpdate() {
  m_Layers.view_window_ = m_hWnd;
  if (m_Frame != nullptr) m_Frame->SetActiveView(this, FALSE);
  CScrollView::OnInitialUpdate();
  // CScrollView needs a mapping mode before it paints or handles scrolling. The empty size is a
  // placeholder until OnImageChanged sets the real extent.
  SetScrollSizes(MM_TEXT, CSize(0, 0));
}

void CScopeView::OnEndPrinting(CDC* dc, CPrintInfo* info) {
  CScrollView::OnEndPrinting(dc, info);
  m_Printer.EndPrinting();
}

// ---- image ownership ----

int CScopeView::SetImage(PackedDib* image, const WCHAR*, int) {
  // The view takes over the pointer. Passing the current picture again, after an edit in place, is
  // allowed: the test keeps it from being freed while still in use.
  if (image != m_Doc.m_Image) dib_free(m_Doc.m_Image);
  m_Doc.m_Image = image;
  FreeDisplayDib();
  m_Doc.Mark().AfterChange();
  if (m_hWnd != nullptr) Invalidate(TRUE);
  return OnImageChanged(kSizeAndResolutionChanged);
}

// Takes over both the picture and layer_block; the block is released with std::free, so it must
// come from malloc. The zoom arrives denominator first, and a zero in either part means best fit.
void CScopeView::SetNewImage(PackedDib* image, uint8_t* layer_block, size_t layer_bytes, int zoom_den, int zoom_num,
                             const CaptureInfo* capture, int calibrated, double pixels_per_metre) {
  m_Number = zv::views::NextImageNumber();
  WCHAR title[16];
  wsprintfW(title, L"%04u", m_Number);
  // The number stands in for a path until the picture has one: image 7 becomes "0007". Numbers
  // above 9999 simply grow longer, and ten digits still fit the buffer.
  m_Doc.m_Path = reinterpret_cast<const char16_t*>(title);
  m_Calibrated = calibrated;
  m_Doc.m_FileInfo.pixels_per_metre = pixels_per_metre;
  if (image != nullptr) {
    // The header field is a 32-bit integer, so values below 1 or too large become 0, meaning no
    // resolution given. 3779.5 is stored as 3779, while m_FileInfo keeps the exact value.
    const int32_t ppm =
        pixels_per_metre < 1.0 || pixels_per_metre > 2147483647.0 ? 0 : static_cast<int32_t>(pixels_per_metre);
    image->biXPelsPerMeter = ppm;
    image->biYPelsPerMeter = ppm;
  }
  if (capture != nullptr && capture->valid) m_Doc.m_FileInfo.capture = *capture;
  // The zoom must be set before SetImage, which works out the scroll extent from it. Best fit is
  // given the new picture directly because m_Doc still holds the old one.
  if (zoom_den != 0 && zoom_num != 0)
    m_Zoom.Set({zoom_num, zoom_den});
  else
    m_Zoom.SetBestFit(image);
  SetImage(image, nullptr, 0);
  // Parsed after SetImage, so the layer set already knows the picture's rectangle and resolution.
  // In astronomy mode the block is not read, but it is still freed.
  if (layer_block != nullptr) {
    if (!zv::views::Services().astronomy) zv::layers::ParseLayerBlock(m_Layers, layer_block, layer_bytes);
    std::free(layer_block);
  }
  UpdateFrameTitle();
}

// Copies the bytes, so the caller keeps its buffer. Returns 0 for empty input or when memory runs
// out, and the current picture then stays.
int CScopeView::ReplaceImage(const void* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return 0;
  FreeDisplayDib();
  void* copy = dib_alloc(size);
  if (copy == nullptr) return 0;
  // Copying before the old picture is freed lets bytes point into that very picture.
  std::memcpy(copy, bytes, size);
  dib_free(m_Doc.m_Image);
  m_Doc.m_Image = static_cast<PackedDib*>(copy);
  OnImageChanged(kSizeAndResolutionChanged);
  return 1;
}

void CScopeView::FreeDisplayDib() {
  dib_free(m_DisplayDib);
  m_DisplayDib = nullptr;
}

// Needed after pixels change in place: PaintImage compares only sizes, so it would go on showing a
// stale display copy.
void CScopeView::RefreshDisplay() {
  FreeDisplayDib();
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

// Brings everything that depends on the picture up to date; what holds the kSizeChanged and
// kResolutionChanged bits. It also works without a window, in which case only the history, guides
// and layers are updated.
int CScopeView::OnImageChanged(int what) {
  EnsureHistory();
  // Guide lines beyond a new picture size go.
  if (m_Doc.m_Image != nullptr && (what & kSizeChanged))
    zv::edit::DropGuidesOutsideImage(m_Guides, dib_width(m_Doc.m_Image), std::abs(dib_height(m_Doc.m_Image)));
  if (m_Doc.m_Image != nullptr && !zv::views::Services().astronomy) {
    // A top-down DIB has a negative height, hence the absolute value.
    if (what & kSizeChanged)
      m_Layers.SetImageRect(zv::layers::Rc{0, 0, dib_width(m_Doc.m_Image), std::abs(dib_height(m_Doc.m_Image))});
    if (what & kResolutionChanged) {
      // The value from the file information is preferred because it keeps fractions that the
      // header's integer loses.
      const double ppm =
          m_Doc.m_FileInfo.pixels_per_metre > 0 ? m_Doc.m_FileInfo.pixels_per_metre : m_Doc.m_Image->biXPelsPerMeter;
      m_Layers.SetResolution(ppm);
    }
  }
  if (m_hWnd == nullptr) return 1;
  SyncLayerMapping();
  if (IsActiveImageView()) ShowStatusPanes();
  // With the size unchanged the scroll range still holds and the picture covers the same area, so
  // a repaint without erasing is enough.
  if (!(what & kSizeChanged)) {
    Invalidate(FALSE);
    return 1;
  }
  // Stays empty without a picture, which removes the scroll range.
  CSize total(0, 0);
  if (m_Doc.m_Image != nullptr)
    total = CSize(zv::zoom::displayed(dib_width(m_Doc.m_Image), m_Zoom.Current()),
                  zv::zoom::displayed(std::abs(dib_height(m_Doc.m_Image)), m_Zoom.Current()));
  SetScrollSizes(MM_TEXT, total);
  // Comes after SetScrollSizes, which can move the scroll position and with it the origin the
  // rulers show.
  m_Zoom.TellRulersOrigin();
  Invalidate(TRUE);
  return 1;
}

// Counts hidden shapes too, unlike OnDraw, which asks for the visible ones only.
bool CScopeView::HasMeasurements() const {
  return !zv::views::Services().astronomy && m_Layers.GetShapeCount() > 0;
}

void CScopeView::UpdateFrameTitle() {
  if (IsActiveImageView()) ShowStatusPanes();
  if (m_Frame != nullptr && m_Frame->m_hWnd != nullptr)
    ::SetWindowTextW(m_Frame->m_hWnd, reinterpret_cast<LPCWSTR>(m_Doc.FrameTitle().c_str()));
}

// ---- painting ----

BOOL CScopeView::OnEraseBkgnd(CDC* dc) {
  // Applies the scroll offset first, so that the clip box and the image rectangle are in the same
  // coordinates.
  OnPrepareDC(dc);
  CRect clip;
  if (::GetClipBox(dc->m_hDC, &clip) == NULLREGION || clip.IsRectEmpty()) return TRUE;
  CRect image;
  m_Zoom.ImageRect(&image);
  // Only the strips around the picture are filled. Filling beneath it as well would make it
  // flicker at each repaint.
  const auto bands = zv::zoom::background_bands({clip.left, clip.top, clip.right, clip.bottom},
                                                {image.left, image.top, image.right, image.bottom});
  // A system brush belongs to Windows and must not be deleted.
  HBRUSH brush = ::GetSysColorBrush(COLOR_APPWORKSPACE);
  for (const auto& b : bands) {
    RECT r{b.left, b.top, b.right, b.bottom};
    ::FillRect(dc->m_hDC, &r, brush);
  }
  return TRUE;
}

void CScopeView::PaintImage(CDC* dc, const CRect& dst) {
  const int32_t w = dib_width(m_Doc.m_Image), h = std::abs(dib_height(m_Doc.m_Image));
  const int32_t sw = dst.Width(), sh = dst.Height();
  // The display copy: a resampled 24-bit picture at the shown size, kept while the size stays.
  if (!zv::zoom::wants_display_copy(w, h, dib_bit_count(m_Doc.m_Image), sw, sh)) {
    FreeDisplayDib();
  } else if (m_DisplayDib != nullptr && (dib_width(m_DisplayDib) != sw || dib_height(m_DisplayDib) != sh)) {
    FreeDisplayDib();
  }
  if (m_DisplayDib == nullptr && zv::zoom::wants_display_copy(w, h, dib_bit_count(m_Doc.m_Image), sw, sh)) {
    m_DisplayDib = dib_create(sw, sh, 24, false);
    // If the copy cannot be made or filled, it is dropped and the picture itself is stretched to
    // the target below.
    if (m_DisplayDib != nullptr && ResizeDibTo(m_Doc.m_Image, m_DisplayDib) < 0) FreeDisplayDib();
  }
  HDC hdc = dc->m_hDC;
  const bool printer = ::GetDeviceCaps(hdc, TECHNOLOGY) == DT_RASPRINTER;
  // A printer gets the picture itself, smoothed by the device (the display copy is the screen's).
  const PackedDib* src = !printer && m_DisplayDib != nullptr ? m_DisplayDib : m_Doc.m_Image;
  // Palette devices draw through the picture's own palette.
  HPALETTE palette = nullptr, old_palette = nullptr;
  if (::GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE) {
    palette = dib_create_palette(src);
    if (palette != nullptr) {
      old_palette = ::SelectPalette(hdc, palette, FALSE);
      ::RealizePalette(hdc);
    }
  }
  // The source is always the whole of src in its own pixels, so a display copy is drawn one to
  // one.
  RECT s{0, 0, dib_width(src), std::abs(dib_height(src))};
  RECT d{dst.left, dst.top, dst.right, dst.bottom};
  if (printer) {
    // Windows asks for the brush origin to be set again after choosing HALFTONE, otherwise the
    // dither pattern may be misaligned.
    const int old_mode = ::SetStretchBltMode(hdc, HALFTONE);
    ::SetBrushOrgEx(hdc, 0, 0, nullptr);
    ::StretchDIBits(hdc, d.left, d.top, d.right - d.left, d.bottom - d.top, 0, 0, s.right, s.bottom, dib_bits(src),
                    reinterpret_cast<const BITMAPINFO*>(src), DIB_RGB_COLORS, SRCCOPY);
    ::SetStretchBltMode(hdc, old_mode);
  } else {
    dib_draw(src, hdc, &d, &s);
  }
  // The old palette goes back first, since a palette must not be deleted while it is selected into
  // a device context.
  if (palette != nullptr) {
    ::SelectPalette(hdc, old_palette, FALSE);
    ::DeleteObject(palette);
  }
}

// Paints from the bottom up: picture, measurement layers, ruler grid, selection, calibration,
// crosshair. Changing the order changes what hides what.
void CScopeView::OnDraw(CDC* dc) {
  if (m_Doc.m_Image == nullptr) return;
  CRect image;
  m_Zoom.ImageRect(&image);
  if (image.IsRectEmpty()) return;
  PaintImage(dc, image);
  // The measurement layers in client coordinates over the picture (a printer gets them elsewhere).
  HDC hdc = dc->m_hDC;
  if (!zv::views::Services().astronomy && ::GetDeviceCaps(hdc, TECHNOLOGY) != DT_RASPRINTER &&
      m_Layers.GetVisibleShapeCount() > 0) {
    // Must run before the origin is read below, as scrolling or zooming may have moved the picture
    // since the last paint.
    SyncLayerMapping();
    // The shapes draw relative to image pixel (0, 0).
    const int saved = ::SaveDC(hdc);
    const zv::layers::Pt o = m_Layers.selection_->origin;
    ::SetViewportOrgEx(hdc, o.x, o.y, nullptr);
    ::SetBkMode(hdc, TRANSPARENT);
    zv::layers::DrawLayerSet(hdc, m_Layers, zv::layers::LayerLabelFont(), false);
    ::SetViewportOrgEx(hdc, 0, 0, nullptr);
    ::RestoreDC(hdc, saved);
  }
  if (m_Doc.m_Image != nullptr) DrawRulerGrid(dc);
  m_Select.Draw(dc);
  // Drawn in client coordinates, so the scroll offset set for the picture is taken out and then
  // restored.
  if (m_Calib.m_Shown) {
    const int saved = ::SaveDC(hdc);
    ::SetViewportOrgEx(hdc, 0, 0, nullptr);
    m_Calib.Draw(hdc);
    ::RestoreDC(hdc, saved);
  }
  // The crosshair the paint covered is drawn again.
  if (m_CrosshairShown) {
    // This pen mode inverts, so drawing the same lines twice removes them. Putting back what the
    // paint covered keeps the screen in step with m_CrosshairShown; otherwise the next erase would
    // draw a cross instead.
    const int saved = ::SaveDC(hdc);
    ::SetViewportOrgEx(hdc, 0, 0, nullptr);
    ::SetROP2(hdc, R2_NOTXORPEN);
    DrawCrosshair(hdc, m_CrosshairPos);
    ::RestoreDC(hdc, saved);
  }
}

// ---- zoom and scroll ----

BOOL CScopeView::OnScrollBy(CSize size, BOOL do_scroll) {
  const BOOL moved = CScrollView::OnScrollBy(size, do_scroll);
  if (moved && m_CrosshairShown) {
    // A scrolled crosshair is forgotten, not left on the screen.
    m_CrosshairShown = 0;
    // Scrolling shifts the old lines along with the pixels, where inverting at m_CrosshairPos no
    // longer removes them; only a repaint does.
    Invalidate(FALSE);
  }
  if (moved) m_Zoom.TellRulersOrigin();
  return moved;
}

void CScopeView::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  // The base class may have moved the scroll position to suit the new size, so the rulers are told
  // afterwards.
  m_Zoom.TellRulersOrigin();
}

// The thumb position of a track comes from the bar's 32-bit position, not the 16-bit message value.
void CScopeView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  // The message carries only 16 bits: position 70000 would arrive as 4464 and the view would jump
  // back. If the query fails, the message's value is used.
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    if (::GetScrollInfo(m_hWnd, SB_HORZ, &si)) pos = static_cast<UINT>(si.nTrackPos);
  }
  CScrollView::OnHScroll(code, pos, bar);
}

void CScopeView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  // Same as for the horizontal bar; tall pictures at high zoom pass 65535 just as easily.
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    if (::GetScrollInfo(m_hWnd, SB_VERT, &si)) pos = static_cast<UINT>(si.nTrackPos);
  }
  CScrollView::OnVScroll(code, pos, bar);
}
