// The image selection of a view (see image_selection.h).
#include "app/views/view/selection/image_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/adjust/ui/pixel_commands.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"

namespace {

// Keeps one rectangle in image pixels and turns a press, moves and a release of the mouse into
// changes of it. LButtonDown chooses the drag mode, MouseMove applies each step of the pointer,
// and LButtonUp ends the drag and turns a band into a selection. Two bits in the view's flag word
// say whether m_Rect means anything, so code that sets the rectangle also has to set the bits.
// Painting and hit tests convert the rectangle to the window anew each time, so it stays right
// when the view scrolls or zooms.
int HandleHalf() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ::ReleaseDC(nullptr, dc);
  // Scales with the screen: 5 pixels at 96 dpi, 10 at 192. Without a DC the dpi falls back to 96.
  return ::MulDiv(5, dpi, 96);
}

// Codes 1 to 8 run clockwise from the top left corner, so opposite handles differ by four and
// share a cursor. A miss (-1) gets the cross.
LPCWSTR HandleCursor(int hit) {
  switch (hit) {
    case 0: return IDC_SIZEALL;
    case 1:
    case 5: return IDC_SIZENWSE;
    case 2:
    case 6: return IDC_SIZENS;
    case 3:
    case 7: return IDC_SIZENESW;
    case 4:
    case 8: return IDC_SIZEWE;
    default: return IDC_CROSS;
  }
}

void SetSystemCursor(LPCWSTR id) {
  ::SetCursor(::LoadCursorW(nullptr, id));
}

}   // namespace

BEGIN_MESSAGE_MAP(CImageSelection, CCmdTarget)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(IDM_SELECT_ALL, OnEditSelectAll)
ON_COMMAND(IDM_SELECT_NONE, OnEditSelectNone)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(IDM_SELECT_ALL, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(IDM_SELECT_NONE, OnUpdateEditSelectNone)
END_MESSAGE_MAP()

bool CImageSelection::HasSelection() const {
  // A band still being dragged counts too, so the pane text and Copy follow it before the button
  // is released.
  return (m_View->m_Flags & (VF_SELECTION | VF_RUBBERBAND)) != 0;
}

std::u16string CImageSelection::SelectionText() const {
  if (!HasSelection()) return std::u16string();
  return zv::edit::SelectionPaneText(zv::views::ImageDialogText("ids_zoltview_selection", u"%d,%d %dx%d"), m_Rect);
}

void CImageSelection::ShowSelectionText() {
  auto& svc = zv::views::Services();
  // Without a selection the text is empty, which replaces the old coordinates in the pane.
  if (svc.set_pane_text) svc.set_pane_text(kPaneSelection, SelectionText());
}

void CImageSelection::SelectAll() {
  if (m_View->m_Doc.m_Image == nullptr) return;
  // The height is taken without its sign because a top-down DIB stores it as a negative number.
  m_Rect = {0, 0, static_cast<float>(dib_width(m_View->m_Doc.m_Image)),
            static_cast<float>(std::abs(dib_height(m_View->m_Doc.m_Image)))};
  m_View->m_Flags = (m_View->m_Flags & ~VF_RUBBERBAND) | VF_SELECTION;
  ShowSelectionText();
  if (m_View->m_hWnd != nullptr) m_View->Invalidate(FALSE);
}

void CImageSelection::SelectNone() {
  m_View->m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  // Ends a drag as well: later moves only choose a cursor, and LButtonUp returns at once.
  m_DragMode = 0;
  ShowSelectionText();
  if (m_View->m_hWnd != nullptr) m_View->Invalidate(FALSE);
}

BOOL CImageSelection::CopySelection() {
  if (m_View->m_Doc.m_Image == nullptr) return FALSE;
  const int32_t w = dib_width(m_View->m_Doc.m_Image), h = std::abs(dib_height(m_View->m_Doc.m_Image));
  zv::edit::IRect r{0, 0, w, h};
  if (HasSelection()) r = zv::edit::RoundedSelection(m_Rect, w, h);
  // A band that has just begun has no width or height; such a rectangle never reaches the
  // clipboard command.
  if (r.right <= r.left || r.bottom <= r.top) return FALSE;
  return PdCmdCopyToClipboard(m_View->m_Doc.m_Image, m_View->m_hWnd, r.left, r.top, r.right - r.left,
                              r.bottom - r.top) != 0;
}

void CImageSelection::Draw(CDC* dc) {
  if (m_View->m_Doc.m_Image == nullptr) return;
  // OnDraw's DC is in scrolled coordinates; the selection and the grid are placed in client ones.
  const CPoint s = m_View->GetScrollPosition();
  if (!HasSelection()) return;
  const CPoint a = m_View->ImageToClient(m_Rect.left, m_Rect.top) + s;
  const CPoint b = m_View->ImageToClient(m_Rect.right, m_Rect.bottom) + s;
  HDC hdc = dc->m_hDC;
  HPEN pen = ::CreatePen(PS_DOT, 1, RGB(255, 255, 255));
  HGDIOBJ old_pen = ::SelectObject(hdc, pen);
  HGDIOBJ old_brush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
  // XOR with white inverts what lies beneath, so a channel of 40 shows as 215. Rectangle leaves
  // out its right and bottom edges, hence the + 1 on b.
  const int old_rop = ::SetROP2(hdc, R2_XORPEN);
  ::Rectangle(hdc, a.x, a.y, b.x + 1, b.y + 1);
  ::SetROP2(hdc, old_rop);
  // A band gets no handles, matching LButtonDown, which looks for them only when VF_SELECTION is
  // set.
  if (m_View->m_Flags & VF_SELECTION) {
    const int hh = HandleHalf() / 2 + 1;
    const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    // Same clockwise order as the hit codes: pts[0] is handle 1, pts[7] is handle 8.
    const POINT pts[8] = {{a.x, a.y}, {mx, a.y}, {b.x, a.y}, {b.x, my}, {b.x, b.y}, {mx, b.y}, {a.x, b.y}, {a.x, my}};
    for (const POINT& p : pts) {
      // The right and bottom of a RECT are exclusive, so the + 1 centres the box: at 96 dpi hh is
      // 5 / 2 + 1 = 3, and a handle at 100 covers 97 to 103.
      RECT r{p.x - hh, p.y - hh, p.x + hh + 1, p.y + hh + 1};
      ::FillRect(hdc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      ::FrameRect(hdc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
  }
  ::SelectObject(hdc, old_brush);
  ::SelectObject(hdc, old_pen);
  ::DeleteObject(pen);
}

void CImageSelection::OnEditCopy() {
  CopySelection();
}

void CImageSelection::OnEditSelectAll() {
  SelectAll();
}

void CImageSelection::OnEditSelectNone() {
  SelectNone();
}

// Serves Select All too. It asks for a picture, not a selection, since Copy without one takes the
// whole picture.
void CImageSelection::OnUpdateEditCopy(CCmdUI* ui) {
  ui->Enable(m_View->m_Doc.m_Image != nullptr);
}

void CImageSelection::OnUpdateEditSelectNone(CCmdUI* ui) {
  ui->Enable(HasSelection());
}

void CImageSelection::LButtonDown(CPoint point) {
  float x = 0, y = 0;
  if (!m_View->ClientToImage(point, &x, &y)) return;
  m_DragHandle = -1;
  const float w = static_cast<float>(dib_width(m_View->m_Doc.m_Image)),
              h = static_cast<float>(std::abs(dib_height(m_View->m_Doc.m_Image)));
  CRect image;
  m_View->m_Zoom.ImageRect(&image);
  // ImageRect is in scrolled coordinates, while the mouse point and ImageToClient are in client
  // ones; without this shift the tests would be off by the scroll position.
  image.OffsetRect(-m_View->GetScrollPosition());
  if (m_View->m_Flags & VF_SELECTION) {
    const CPoint a = m_View->ImageToClient(m_Rect.left, m_Rect.top);
    const CPoint b = m_View->ImageToClient(m_Rect.right, m_Rect.bottom);
    const int hit = zv::edit::HitTestSelection(point.x, point.y, {a.x, a.y, b.x, b.y},
                                               {image.left, image.top, image.right, image.bottom}, HandleHalf());
    if (hit >= 0) {
      m_DragMode = hit == zv::edit::kHandleInside ? 3 : 2;
      m_DragHandle = hit;
      m_DragX = x;
      m_DragY = y;
      SetSystemCursor(HandleCursor(hit));
      // With the capture, moves and the release still arrive when the pointer leaves the window;
      // LButtonUp gives it back.
      m_View->SetCapture();
      return;
    }
  }
  // A press beside the picture starts no band and leaves an existing selection alone.
  if (!image.PtInRect(point)) return;
  // A new band starts at the pressed point, kept inside the picture.
  x = std::clamp(x, 0.0f, w);
  y = std::clamp(y, 0.0f, h);
  m_Rect = {x, y, x, y};
  m_View->m_Flags = (m_View->m_Flags & ~VF_SELECTION) | VF_RUBBERBAND;
  m_DragMode = 1;
  // A new band is a resize by the bottom right handle of an empty rectangle, so MouseMove needs no
  // separate case for it.
  m_DragHandle = 5;
  m_DragX = x;
  m_DragY = y;
  SetSystemCursor(IDC_CROSS);
  m_View->SetCapture();
  m_View->Invalidate(FALSE);
}

void CImageSelection::MouseMove(CPoint point) {
  float x = 0, y = 0;
  if (m_DragMode == 0) {
    // Over a handle of the selection its cursor, else the cross.
    int hit = -1;
    if (m_View->m_Flags & VF_SELECTION) {
      CRect image;
      m_View->m_Zoom.ImageRect(&image);
      image.OffsetRect(-m_View->GetScrollPosition());
      const CPoint a = m_View->ImageToClient(m_Rect.left, m_Rect.top);
      const CPoint b = m_View->ImageToClient(m_Rect.right, m_Rect.bottom);
      hit = zv::edit::HitTestSelection(point.x, point.y, {a.x, a.y, b.x, b.y},
                                       {image.left, image.top, image.right, image.bottom}, HandleHalf());
    }
    SetSystemCursor(HandleCursor(hit));
    return;
  }
  // A point that can't be converted is skipped without touching m_DragX and m_DragY, so the next
  // good move covers the whole distance.
  if (!m_View->ClientToImage(point, &x, &y)) return;
  const float w = static_cast<float>(dib_width(m_View->m_Doc.m_Image)),
              h = static_cast<float>(std::abs(dib_height(m_View->m_Doc.m_Image)));
  // The step since the last event, not since the press: from 10, moves to 13 and 18 give 3 and 5.
  // This is why the position is stored again below.
  const float dx = x - m_DragX, dy = y - m_DragY;
  if (m_DragMode == 3)
    zv::edit::MoveSelection(dx, dy, m_Rect, w, h);
  else
    zv::edit::ResizeSelection(dx, dy, m_DragHandle, m_Rect, w, h);
  m_DragX = x;
  m_DragY = y;
  if (m_DragMode == 2) SetSystemCursor(HandleCursor(m_DragHandle));
  ShowSelectionText();
  m_View->Invalidate(FALSE);
}

void CImageSelection::LButtonUp(CPoint point, bool apply) {
  if (m_DragMode == 0) return;
  // Must run before m_DragMode is cleared, or MouseMove would only set the cursor and the last
  // step would be lost.
  if (apply) MouseMove(point);
  const bool band = m_DragMode == 1;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns; a call back
  // into this method would then end at once.
  m_DragMode = 0;
  if (::GetCapture() == m_View->m_hWnd) ::ReleaseCapture();
  // Without apply a band is dropped, but a moved or resized selection keeps the steps already
  // made.
  if (band) {
    // A click without a drag leaves no selection.
    if (!apply || m_Rect.right - m_Rect.left < 1 || m_Rect.bottom - m_Rect.top < 1) {
      SelectNone();
      return;
    }
    m_View->m_Flags = (m_View->m_Flags & ~VF_RUBBERBAND) | VF_SELECTION;
  }
  m_DragHandle = -1;
  ShowSelectionText();
  m_View->Invalidate(FALSE);
}
