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
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"

namespace {


}   // namespace

// ---- undo history ----

// ---- the image command layer ----

// ---- the guards of the commands that change the picture ----

bool CScopeView::CanChangeImage() const {
  return m_Doc.m_Image != nullptr && !m_Count.Active();
}

// Crop as the menu and Shift+C run it (live and video windows capture the current frame instead): a
// still picture is cut to the selection, whose rounded inclusive rectangle must hold more than one
// pixel each way.
BOOL CScopeView::OnCropCommand() {
  if (!CanChangeImage() || !(m_Flags & VF_SELECTION)) return FALSE;
  const zv::edit::IRect r =
      zv::edit::RoundedSelection(m_Select.m_Rect, dib_width(m_Doc.m_Image), std::abs(dib_height(m_Doc.m_Image)));
  if (r.right - 1 <= r.left || r.bottom - 1 <= r.top) return FALSE;
  if (!m_Commands.CmdCrop()) return FALSE;
  m_Doc.Mark().AfterCrop();
  return TRUE;
}

// ---- selection ----

bool CScopeView::ClientToImage(CPoint client, float* x, float* y) const {
  const zv::zoom::Ratio z = m_Zoom.Current();
  if (m_Doc.m_Image == nullptr || z.num <= 0 || z.den <= 0) return false;
  CRect image;
  m_Zoom.ImageRect(&image);
  const CPoint s = GetScrollPosition();
  *x = static_cast<float>(client.x + s.x - image.left) * z.den / z.num;
  *y = static_cast<float>(client.y + s.y - image.top) * z.den / z.num;
  return true;
}

CPoint CScopeView::ImageToClient(float x, float y) const {
  CRect image;
  m_Zoom.ImageRect(&image);
  const CPoint s = GetScrollPosition();
  const zv::zoom::Ratio z = m_Zoom.Current();
  return CPoint(image.left - s.x + static_cast<int>(std::lround(x * z.num / z.den)),
                image.top - s.y + static_cast<int>(std::lround(y * z.num / z.den)));
}

// ---- mouse (the modes are in scope_view_mouse.cpp) ----

// The rulers show the pointer's position as a mark while it is over the picture, none beside it.
void CScopeView::OnMouseMoveMark(CPoint point) {
  if (m_Frame == nullptr || m_Frame->m_hWnd == nullptr) return;
  CRect image;
  m_Zoom.ImageRect(&image);
  image.OffsetRect(-GetScrollPosition());
  POINT s{-1, -1};
  if (image.PtInRect(point)) {
    s = {point.x, point.y};
    ::ClientToScreen(m_hWnd, &s);
  }
  ::SendMessageW(m_Frame->m_hWnd, WM_SCOPE_RULERCURSOR, static_cast<WPARAM>(s.x), static_cast<LPARAM>(s.y));
}

// ---- edit commands ----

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
  if (m_Doc.m_Image == nullptr) return;
  POINT p{screen_pos, screen_pos};
  if (m_hWnd != nullptr) ::ScreenToClient(m_hWnd, &p);
  float x = 0, y = 0;
  if (!ClientToImage(CPoint(p.x, p.y), &x, &y)) return;
  const float along = orientation == 1 ? x : y;
  // A drop off the picture removes a guide that was moved and adds none.
  const int pos = along < 0 ? -1 : static_cast<int>(along);
  zv::edit::EndGuideDrag(m_Guides, orientation, index, pos, dib_width(m_Doc.m_Image),
                         std::abs(dib_height(m_Doc.m_Image)));
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CScopeView::ActivateFromRuler() {
  if (m_Frame != nullptr && m_Frame->m_hWnd != nullptr) m_Frame->ActivateFrame();
  if (m_hWnd != nullptr) SetFocus();
}

void CScopeView::OnUpdateEditDelete(CCmdUI* ui) {
  ui->Enable(FALSE);
}
