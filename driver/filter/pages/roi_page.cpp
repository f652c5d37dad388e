// The ROI page: the image as a scaled frame on a canvas with the camera's auto rectangle inside it.
// The user draws a new rectangle, moves it, drags an edge or nudges it with the arrow keys; while the
// page is active the camera blinks the rectangle in the live video.
// clang-format off
#include <windows.h>
#include <windowsx.h>
// clang-format on

#include "driver/filter/page_rules/roi_rules.h"
#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"

namespace zv::filter {

namespace {

// Shows the camera's auto rectangle on a subclassed static control and turns mouse and arrow-key
// input into new rectangles for the camera. WM_INITDIALOG builds the view and installs
// RoiCanvasProc, which finds the page through a window property and hands the messages to
// OnCanvasMessage. The camera holds the rectangle: input goes through DragTo or Nudge to Write,
// and the repaint that follows reads it back through GetDisplayRect. Drawing, hit testing and
// dragging share view_, whose scale is set once per dialog while its flips are read again from the
// camera.
constexpr int kCanvas = 1040;
constexpr int kMoveCursor = 131;
// The canvas carries its page pointer under this property; the GUID as a name keeps it apart from
// properties others may set.
constexpr WCHAR kCanvasProperty[] = L"{02B45186-1647-4e16-8E77-A9BA99703F1D}";

RoiRect FromRect(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}
RECT ToRect(const RoiRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}   // namespace

class CRectPropertyPage : public CMuiPropertyPage {
 public:
  explicit CRectPropertyPage(IUnknown* outer) : CMuiPropertyPage(L"ROI", outer, 130, 117) {
    moveCursor_ = LoadCursorW(g_hInst, MAKEINTRESOURCEW(kMoveCursor));
  }

  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcam, &camera_);
    if (FAILED(hr)) return hr;
    active_ = false;
    return S_OK;
  }
  // Write has already sent the changes as they were made, so nothing is pending here and the
  // result tells just whether a camera is connected.
  HRESULT OnApplyChanges() override { return ConnectedResult(camera_); }
  HRESULT OnActivate() override {
    TranslatePage();
    // The result is ignored, so the page still opens when the camera refuses to blink.
    if (camera_) camera_->put_BlinkRect(1);
    active_ = true;
    return S_OK;
  }
  HRESULT OnDeactivate() override {
    CMuiPropertyPage::OnDeactivate();
    if (camera_) camera_->put_BlinkRect(0);
    return S_OK;
  }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_INITDIALOG) {
      InitCanvas();
      return FALSE;   // the canvas has the focus
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

 private:
  void InitCanvas() {
    int w = 0, h = 0;
    // Without a camera or a readable size the view is built for a 0 by 0 image, which MakeRoiView
    // has to accept.
    if (!camera_ || FAILED(camera_->get_Size(&w, &h))) w = h = 0;
    canvas_ = Item(kCanvas);
    if (!canvas_) return;
    RECT client;
    GetClientRect(canvas_, &client);
    view_ = MakeRoiView(w, h, client.right, client.bottom);
    // The property goes on before the procedure is swapped: RoiCanvasProc finds its page there and
    // would otherwise send messages to DefWindowProcW instead of the static's own procedure.
    SetPropW(canvas_, kCanvasProperty, this);
    oldProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(canvas_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CRectPropertyPage::RoiCanvasProc)));
    SetWindowLongPtrW(canvas_, GWL_STYLE, GetWindowLongPtrW(canvas_, GWL_STYLE) | SS_NOTIFY);
    SetFocus(canvas_);
  }

  // The flips as the camera reports them now; the drawing and the mouse follow them.
  void ReadFlips() {
    int h = 0, v = 0;
    // A flip that cannot be read counts as off.
    view_.hflip = camera_ && SUCCEEDED(camera_->get_HFlip(&h)) && h;
    view_.vflip = camera_ && SUCCEEDED(camera_->get_VFlip(&v)) && v;
  }

  // Leaves *out untouched on failure, so callers that ignore the result fill it with an empty
  // rectangle first.
  bool CameraRect(RoiRect* out) {
    RECT r{};
    if (!camera_ || FAILED(camera_->get_AutoRect(&r))) return false;
    *out = FromRect(r);
    return true;
  }

  // The camera's rectangle on the canvas (an empty one when it cannot be read).
  RoiRect GetDisplayRect() {
    RoiRect r{0, 0, 0, 0};
    CameraRect(&r);
    ReadFlips();
    return RoiDisplayRect(view_, r);
  }

  void Write(const RoiRect& r) {
    RECT rect = ToRect(r);
    camera_->put_AutoRect(&rect);
    // The repaint asks the camera for its rectangle, so the canvas shows what the camera kept, not
    // what was requested.
    InvalidateRect(canvas_, nullptr, TRUE);
  }

  void PaintCanvas(HDC dc) {
    RECT client;
    GetClientRect(canvas_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    const COLORREF image = GetFocus() == canvas_ ? GetSysColor(COLOR_ACTIVECAPTION) : RGB(0, 0, 0);
    HBRUSH imageBrush = CreateHatchBrush(HS_DIAGCROSS, image);
    HGDIOBJ oldBrush = SelectObject(dc, imageBrush);
    Rectangle(dc, view_.display.left, view_.display.top, view_.display.right, view_.display.bottom);
    // The rectangle is drawn after the image frame so that it lies on top of it.
    const RoiRect shown = GetDisplayRect();
    HBRUSH rectBrush = CreateHatchBrush(HS_CROSS, RGB(0x80, 0x80, 0x80));
    SelectObject(dc, rectBrush);
    Rectangle(dc, shown.left, shown.top, shown.right, shown.bottom);
    // Both hatch brushes must be out of the device context before they are deleted, so the old
    // brush is selected back first.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(imageBrush);
    DeleteObject(rectBrush);
  }

  void DragTo(RoiPoint p) {
    ReadFlips();
    RoiRect r;
    // Works from the rectangle and point saved at the button press, not from the previous move, so
    // a drag does not build on its own intermediate results.
    if (RoiDragTo(view_, static_cast<RoiDragMode>(dragMode_), dragStart_, dragBegin_, p, &r)) Write(r);
  }

  void Nudge(int dx, int dy) {
    RoiRect r;
    if (!CameraRect(&r)) return;
    ReadFlips();
    Write(RoiNudge(view_, r, dx, dy));
  }

  LRESULT OnCanvasMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_NCHITTEST: return HTCLIENT;   // a static is transparent to the mouse otherwise
      case WM_SETCURSOR: {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        const RoiDragMode mode = RoiHitTest(view_, GetDisplayRect(), {pt.x, pt.y});
        LPCSTR shape = IDC_ARROW;
        if (mode == kRoiDragTop || mode == kRoiDragBottom) shape = IDC_SIZENS;
        if (mode == kRoiDragLeft || mode == kRoiDragRight) shape = IDC_SIZEWE;
        if (mode == kRoiDragDraw) shape = IDC_CROSS;
        // For a move, shape is still the arrow, which serves when the page's own move cursor did
        // not load.
        SetCursor(mode == kRoiDragMove && moveCursor_ ? moveCursor_ : LoadCursorA(nullptr, shape));
        return TRUE;
      }
      // Without this answer the dialog would take the arrow keys to move between controls and
      // WM_KEYDOWN would not arrive.
      case WM_GETDLGCODE: return DLGC_WANTARROWS;
      case WM_KEYDOWN:
        switch (wp) {
          case VK_LEFT: Nudge(-1, 0); return 0;
          case VK_UP: Nudge(0, -1); return 0;
          case VK_RIGHT: Nudge(1, 0); return 0;
          case VK_DOWN: Nudge(0, 1); return 0;
          default: break;
        }
        break;
      case WM_LBUTTONDOWN: {
        dragStart_ = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        dragMode_ = RoiHitTest(view_, GetDisplayRect(), dragStart_);
        dragBegin_ = {0, 0, 0, 0};
        CameraRect(&dragBegin_);
        // Capture keeps the moves coming when the mouse leaves the canvas; the signed GET_X_LPARAM
        // and GET_Y_LPARAM then yield negative coordinates left of or above it.
        SetCapture(hwnd);
        SetFocus(hwnd);
        return 0;
      }
      case WM_MOUSEMOVE:
        if (GetCapture() == hwnd) DragTo({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
          // The release point counts as a last move and is handled before the capture is given up.
          DragTo({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
          ReleaseCapture();
        }
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintCanvas(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_SETFOCUS:
      // The image's hatch colour depends on the focus, so both changes repaint; the static's own
      // procedure still gets the message.
      case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, TRUE); break;
      case WM_NCDESTROY: {
        // The last message the window gets: the property and the procedure are undone here, and
        // the saved procedure then finishes the destruction.
        WNDPROC old = oldProc_;
        RemovePropW(hwnd, kCanvasProperty);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        canvas_ = nullptr;
        return CallWindowProcW(old, hwnd, msg, wp, lp);
      }
      default: break;
    }
    return CallWindowProcW(oldProc_, hwnd, msg, wp, lp);
  }

  static LRESULT CALLBACK RoiCanvasProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* page = static_cast<CRectPropertyPage*>(GetPropW(hwnd, kCanvasProperty));
    return page ? page->OnCanvasMessage(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
  }

  IZoltcam* camera_ = nullptr;
  HWND canvas_ = nullptr;
  WNDPROC oldProc_ = nullptr;
  HCURSOR moveCursor_ = nullptr;
  RoiView view_;
  int dragMode_ = kRoiDragNone;
  RoiPoint dragStart_{0, 0};
  RoiRect dragBegin_{0, 0, 0, 0};
};

}   // namespace zv::filter

ZV_DEFINE_PAGE_CREATOR(Roi, CRectPropertyPage)
