// Editing in the image view: the selection band and its handles, the keyboard, the image command
// layer (every image command records one undo step through the view's command host and marks the
// image modified) and the undo history's answers.
#include <windows.h>
// clang-format off
#include <commctrl.h>   // after windows.h, whose types it uses
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/adjust/ui/pixel_commands.h"
#include "app/common/scope_messages.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/selection_edit.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/view/image_windows.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"

namespace {

CScopeView* AsView(void* view) {
  return static_cast<CScopeView*>(view);
}

int ApplyStep(void* view, const char16_t*, const PackedDib* image, uint64_t size, int kind, int ox, int oy,
              uint32_t index) {
  if (kind == kUrCountStep) return AsView(view)->m_Count.ApplyStep(index);
  return AsView(view)->ApplyUndoStep(image, size, ox, oy, index);
}
int RestoreImage(void* view, const PackedDib* image, uint64_t size) {
  CScopeView* v = AsView(view);
  return v->ApplyUndoStep(image, size, v->m_OriginX, v->m_OriginY, UINT32_MAX);
}
void OpenCopy(const PackedDib* image) {
  zv::views::NewImageFromDibCopy(image, 0);
}
void RemoveObjects(void* view, int kind, const int* positions, int count) {
  AsView(view)->m_Count.RemoveObjects(kind, positions, count);
}
PackedDib* CopyCurrent(void* view) {
  return AsView(view)->CopyImage();
}

int HandleHalfSize() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ::ReleaseDC(nullptr, dc);
  return ::MulDiv(5, dpi, 96);
}

}   // namespace

// ---- undo history ----

void CScopeView::EnsureHistory() {
  if (m_InHistory || m_Image == nullptr || !UrExists() || !KeepsHistory()) return;
  UrViewCallbacks cb;
  cb.cb_undo_apply_step = ApplyStep;
  cb.cb_undo_restore_image = RestoreImage;
  cb.cb_undo_open_copy = OpenCopy;
  cb.cb_undo_copy_image = CopyCurrent;
  cb.cb_undo_remove_objects = RemoveObjects;
  UrRegisterView(m_Path.c_str(), this, cb);
  if (UrFindEntry(this) == nullptr) return;
  m_InHistory = true;
  // A count window's history holds counting steps (the cut lines in effect), the first the count.
  if (m_Count.m_State != nullptr) {
    m_Count.RecordFirstStep();
    UrActivateView(this);
    return;
  }
  // Step 1 keeps the picture as opened, so going back to it gives these pixels exactly.
  const std::u16string opened = zv::views::ImageDialogText("ids_open", u"Open");
  if (!UrRecordImageStep(this, opened.c_str(), m_Image)) return;
  UrSetInitialImage(this, m_Image);
  UrActivateView(this);
}

int CScopeView::ApplyUndoStep(const PackedDib* image, uint64_t size, int origin_x, int origin_y, uint32_t index) {
  if (image == nullptr || size == 0) return 0;
  if (!ReplaceImage(image, static_cast<size_t>(size))) return 0;
  // The shapes follow the crops, turns and mirrors between the two steps.
  zv::layers::PixelMap to = m_StepMap;
  if (index < UINT32_MAX) {
    const UrViewEntry* e = UrFindEntry(this);
    if (e != nullptr && index < e->steps.size()) {
      const int32_t* m = e->steps[index].map;
      to = {m[0], m[1], m[2], m[3], m[4], m[5]};
    }
  }
  if (!(to == m_StepMap)) {
    if (!zv::views::Services().astronomy)
      zv::layers::MapAllShapes(m_Layers, zv::layers::Compose(to, zv::layers::Inverse(m_StepMap)));
    m_StepMap = to;
  } else if (origin_x != m_OriginX || origin_y != m_OriginY) {
    m_Layers.ShiftAll(origin_x - m_OriginX, origin_y - m_OriginY);   // ShiftAll subtracts
  }
  m_OriginX = origin_x;
  m_OriginY = origin_y;
  m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  if (CarriesModifiedMark()) {
    MarkImageModified();   // the step taken back to may be the file's picture
    return 1;
  }
  const bool was = (m_Flags & VF_IMAGEMODIFIED) != 0;
  m_Flags |= VF_IMAGEMODIFIED;
  if (!was) UpdateFrameTitle();
  return 1;
}

// ---- the image command layer ----

int CScopeView::RunImageCommand(const std::function<int(ImageCommandHost&)>& command, int flags) {
  if (m_Image == nullptr || !command) return 0;
  EnsureHistory();
  // The first change keeps the picture as it was in the history's first step.
  if (m_InHistory) UrSetInitialImage(this, m_Image);
  const int32_t w = dib_width(m_Image), h = std::abs(dib_height(m_Image));
  if (!command(CommandHost())) {
    RefreshDisplay();   // a preview may have shown a changed picture
    return 0;
  }
  FreeDisplayDib();
  const bool resized = dib_width(m_Image) != w || std::abs(dib_height(m_Image)) != h;
  if (resized) m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  OnImageChanged(resized || (flags & kImageGeometry) ? kSizeAndResolutionChanged : kResolutionChanged);
  // Only still pictures carry the modified mark.
  MarkImageModified();
  if (m_hWnd != nullptr) Invalidate(FALSE);
  return 1;
}

BOOL CScopeView::CmdCrop() {
  if (m_Image == nullptr || !HasSelection()) return FALSE;
  const zv::edit::IRect r = zv::edit::RoundedSelection(m_Selection, dib_width(m_Image), std::abs(dib_height(m_Image)));
  if (r.right <= r.left || r.bottom <= r.top) return FALSE;
  // The origin moves before the step is recorded, so the step holds it.
  const int32_t ox = m_OriginX, oy = m_OriginY;
  m_OriginX += r.left;
  m_OriginY += r.top;
  const PdRect rect{r.left, r.top, r.right - 1, r.bottom - 1};
  if (!RunImageCommand([&](ImageCommandHost& host) { return PdCmdCrop(host, rect); }, kImageGeometry)) {
    m_OriginX = ox;
    m_OriginY = oy;
    return FALSE;
  }
  // Whatever hook recorded the step, it holds the new origin and map (steps inherit them).
  if (m_InHistory) UrSetLastStepParams(this, m_OriginX, m_OriginY);
  MapShapesWithImage(zv::layers::PixelMap::Translate(r.left, r.top));
  SelectNone();
  return TRUE;
}

// Quarter turns and mirrors carry the shapes along (a free-angle turn leaves them where they are).
BOOL CScopeView::CmdRotate(int angle) {
  if (m_Image == nullptr) return FALSE;
  const int32_t w = dib_width(m_Image), h = std::abs(dib_height(m_Image));
  if (!RunImageCommand([angle](ImageCommandHost& host) { return PdCmdRotate(host, angle); }, kImageGeometry))
    return FALSE;
  if (angle == 90 || angle == 180 || angle == 270) MapShapesWithImage(zv::layers::PixelMap::Turn(angle / 90, w, h));
  return TRUE;
}
BOOL CScopeView::CmdFlipHorizontal() {
  if (m_Image == nullptr) return FALSE;
  const int32_t w = dib_width(m_Image);
  if (!RunImageCommand(PdCmdFlipHorizontal)) return FALSE;
  MapShapesWithImage(zv::layers::PixelMap::MirrorX(w));
  return TRUE;
}
BOOL CScopeView::CmdFlipVertical() {
  if (m_Image == nullptr) return FALSE;
  const int32_t h = std::abs(dib_height(m_Image));
  if (!RunImageCommand(PdCmdFlipVertical)) return FALSE;
  MapShapesWithImage(zv::layers::PixelMap::MirrorY(h));
  return TRUE;
}
BOOL CScopeView::CmdInvert() {
  return RunImageCommand(PdCmdInvert);
}
BOOL CScopeView::CmdGrey() {
  return RunImageCommand(PdCmdGrayScale);
}
BOOL CScopeView::CmdScale() {
  return RunImageCommand(PdCmdScale, kImageGeometry);
}

// ---- selection ----

bool CScopeView::ClientToImage(CPoint client, float* x, float* y) const {
  if (m_Image == nullptr || m_Zoom.num <= 0 || m_Zoom.den <= 0) return false;
  CRect image;
  GetImageRect(&image);
  const CPoint s = GetScrollPosition();
  *x = static_cast<float>(client.x + s.x - image.left) * m_Zoom.den / m_Zoom.num;
  *y = static_cast<float>(client.y + s.y - image.top) * m_Zoom.den / m_Zoom.num;
  return true;
}

CPoint CScopeView::ImageToClient(float x, float y) const {
  CRect image;
  GetImageRect(&image);
  const CPoint s = GetScrollPosition();
  return CPoint(image.left - s.x + static_cast<int>(std::lround(x * m_Zoom.num / m_Zoom.den)),
                image.top - s.y + static_cast<int>(std::lround(y * m_Zoom.num / m_Zoom.den)));
}

std::u16string CScopeView::SelectionText() const {
  if (!HasSelection()) return std::u16string();
  return zv::edit::SelectionPaneText(zv::views::ImageDialogText("ids_zoltview_selection", u"%d,%d %dx%d"), m_Selection);
}

void CScopeView::ShowSelectionText() {
  auto& svc = zv::views::Services();
  if (svc.set_pane_text) svc.set_pane_text(kPaneSelection, SelectionText());
}

void CScopeView::SelectAll() {
  if (m_Image == nullptr) return;
  m_Selection = {0, 0, static_cast<float>(dib_width(m_Image)), static_cast<float>(std::abs(dib_height(m_Image)))};
  m_Flags = (m_Flags & ~VF_RUBBERBAND) | VF_SELECTION;
  ShowSelectionText();
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CScopeView::SelectNone() {
  m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  m_DragMode = 0;
  ShowSelectionText();
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CScopeView::CopySelection() {
  if (m_Image == nullptr) return FALSE;
  const int32_t w = dib_width(m_Image), h = std::abs(dib_height(m_Image));
  zv::edit::IRect r{0, 0, w, h};
  if (HasSelection()) r = zv::edit::RoundedSelection(m_Selection, w, h);
  if (r.right <= r.left || r.bottom <= r.top) return FALSE;
  return PdCmdCopyToClipboard(m_Image, m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top) != 0;
}

void CScopeView::DrawSelection(CDC* dc) {
  if (m_Image == nullptr) return;
  // OnDraw's DC is in scrolled coordinates; the selection and the grid are placed in client ones.
  const CPoint s = GetScrollPosition();
  if (ShowsRulerGrid() && g_RulerGrid.mode != 0) {
    CRect image;
    GetImageRect(&image);
    GridScene scene;
    scene.image_rect = {image.left, image.top, image.right, image.bottom};
    scene.zoom_num = m_Zoom.num;
    scene.zoom_den = m_Zoom.den;
    scene.pixels_per_metre = m_FileInfo.pixels_per_metre > 0 ? m_FileInfo.pixels_per_metre : m_Image->biXPelsPerMeter;
    scene.units_per_metre = CurrentRulerUnit().units_per_metre;
    scene.guides = &m_Guides;
    scene.preview = m_GuidePreview;
    scene.preview.pos += scene.preview.orientation == 1 ? s.x : s.y;
    DrawImageGrid(dc->m_hDC, scene);
  }
  if (!HasSelection()) return;
  const CPoint a = ImageToClient(m_Selection.left, m_Selection.top) + s;
  const CPoint b = ImageToClient(m_Selection.right, m_Selection.bottom) + s;
  HDC hdc = dc->m_hDC;
  HPEN pen = ::CreatePen(PS_DOT, 1, RGB(255, 255, 255));
  HGDIOBJ old_pen = ::SelectObject(hdc, pen);
  HGDIOBJ old_brush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
  const int old_rop = ::SetROP2(hdc, R2_XORPEN);
  ::Rectangle(hdc, a.x, a.y, b.x + 1, b.y + 1);
  ::SetROP2(hdc, old_rop);
  if (m_Flags & VF_SELECTION) {
    const int hh = HandleHalfSize() / 2 + 1;
    const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    const POINT pts[8] = {{a.x, a.y}, {mx, a.y}, {b.x, a.y}, {b.x, my}, {b.x, b.y}, {mx, b.y}, {a.x, b.y}, {a.x, my}};
    for (const POINT& p : pts) {
      RECT r{p.x - hh, p.y - hh, p.x + hh + 1, p.y + hh + 1};
      ::FillRect(hdc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      ::FrameRect(hdc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
  }
  ::SelectObject(hdc, old_brush);
  ::SelectObject(hdc, old_pen);
  ::DeleteObject(pen);
}

// ---- mouse (the modes are in scope_view_mouse.cpp) ----

// The rulers show the pointer's position as a mark while it is over the picture, none beside it.
void CScopeView::OnMouseMoveMark(CPoint point) {
  if (m_Frame == nullptr || m_Frame->m_hWnd == nullptr) return;
  CRect image;
  GetImageRect(&image);
  image.OffsetRect(-GetScrollPosition());
  POINT s{-1, -1};
  if (image.PtInRect(point)) {
    s = {point.x, point.y};
    ::ClientToScreen(m_hWnd, &s);
  }
  ::SendMessageW(m_Frame->m_hWnd, WM_SCOPE_RULERCURSOR, static_cast<WPARAM>(s.x), static_cast<LPARAM>(s.y));
}

// ---- edit commands ----

void CScopeView::OnEditCopy() {
  CopySelection();
}
void CScopeView::OnEditSelectAll() {
  SelectAll();
}
void CScopeView::OnEditSelectNone() {
  SelectNone();
}
void CScopeView::OnUpdateEditCopy(CCmdUI* ui) {
  ui->Enable(m_Image != nullptr);
}
void CScopeView::OnUpdateEditSelectNone(CCmdUI* ui) {
  ui->Enable(HasSelection());
}

// ---- rulers, grid and guide lines ----

int CScopeView::GuideScreenPos(int orientation, int position) const {
  const float p = static_cast<float>(position);
  POINT s = ImageToClient(p, p);
  if (m_hWnd != nullptr) ::ClientToScreen(m_hWnd, &s);
  return orientation == 1 ? s.x : s.y;
}

void CScopeView::BeginGuideDrag(int orientation, int screen_pos) {
  m_GuidePreview.active = true;
  MoveGuideDrag(orientation, screen_pos, screen_pos);
}

void CScopeView::MoveGuideDrag(int orientation, int screen_pos, int) {
  POINT p{screen_pos, screen_pos};
  if (m_hWnd != nullptr) ::ScreenToClient(m_hWnd, &p);
  m_GuidePreview.orientation = orientation;
  m_GuidePreview.pos = orientation == 1 ? p.x : p.y;
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CScopeView::EndGuideDrag(int orientation, int screen_pos, int index) {
  m_GuidePreview.active = false;
  if (m_Image == nullptr) return;
  POINT p{screen_pos, screen_pos};
  if (m_hWnd != nullptr) ::ScreenToClient(m_hWnd, &p);
  float x = 0, y = 0;
  if (!ClientToImage(CPoint(p.x, p.y), &x, &y)) return;
  const float along = orientation == 1 ? x : y;
  // A drop off the picture removes a guide that was moved and adds none.
  const int pos = along < 0 ? -1 : static_cast<int>(along);
  zv::edit::EndGuideDrag(m_Guides, orientation, index, pos, dib_width(m_Image), std::abs(dib_height(m_Image)));
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CScopeView::ActivateFromRuler() {
  if (m_Frame != nullptr && m_Frame->m_hWnd != nullptr) m_Frame->ActivateFrame();
  if (m_hWnd != nullptr) SetFocus();
}

void CScopeView::OnUpdateEditDelete(CCmdUI* ui) {
  ui->Enable(FALSE);
}
