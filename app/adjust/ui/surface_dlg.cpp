/*
 * Shows the image as a 3-D surface that can be turned, scaled and recoloured. PdCmdSurfacePlot
 * gives the dialog a copy of the image; CSurface::InitGL reduces it to samples and a colour table
 * and frees it. The dialog's handlers change the scale, offset, colours or turn and ask for a
 * repaint, and each paint draws the scene with OpenGL in a hidden window, reads the pixels into
 * m_frame and puts them on screen through GDI. The plot control has to be subclassed before
 * InitGL, and the GL objects are released when the dialog is destroyed.
 */
#include "app/adjust/ui/surface_dlg.h"

#include <GL/gl.h>

#include "app/adjust/core/adjust_rules.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/adjust/ui/profile3d_res.h"
#include "app/image/gdi/dib_gdi.h"

namespace {
// A colour button returns -1 while it stands on its automatic choice; that is no colour to draw
// with, so the automatic one is used in its place.
COLORREF ButtonColour(const CMFCColorButton& b) {
  const COLORREF c = b.GetColor();
  return c == static_cast<COLORREF>(-1) ? b.GetAutomaticColor() : c;
}
}   // namespace

// ---- CSurface

BEGIN_MESSAGE_MAP(CSurface, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSurface::~CSurface() {
  // Does nothing when OnDestroy has already released the GL objects. m_image is still set here
  // only if InitGL never ran.
  ReleaseDC();
  dib_free(m_image);
  dib_free(m_frame);
}

// The order matters: the context is unbound and deleted first, then its device context is
// released, then the window goes. Each handle is set to null, so a second call is harmless.
void CSurface::ReleaseDC() {
  if (m_context != nullptr) {
    ::wglMakeCurrent(nullptr, nullptr);
    ::wglDeleteContext(m_context);
    m_context = nullptr;
  }
  if (m_dc != nullptr && m_glWnd != nullptr) ::ReleaseDC(m_glWnd, m_dc);
  m_dc = nullptr;
  if (m_glWnd != nullptr) ::DestroyWindow(m_glWnd);
  m_glWnd = nullptr;
}

void CSurface::InitGL() {
  CWaitCursor wait;
  // The context draws into a hidden window of the plot's size (see DrawSurface).
  CRect client;
  GetClientRect(&client);
  // At least 1 by 1, so an empty plot area still gives a window for the context to draw into.
  m_glWnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, client.Width() > 0 ? client.Width() : 1,
                              client.Height() > 0 ? client.Height() : 1, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                              nullptr);
  m_dc = m_glWnd != nullptr ? ::GetDC(m_glWnd) : nullptr;
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_STEREO_DONTCARE;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 32;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = m_dc != nullptr ? ::ChoosePixelFormat(m_dc, &pfd) : 0;
  // The pixel format has to be set before wglCreateContext, which builds the context for that
  // format. If any step fails, m_context stays null and DrawSurface leaves early.
  if (format != 0 && ::SetPixelFormat(m_dc, format, &pfd)) {
    m_context = ::wglCreateContext(m_dc);
    if (m_context != nullptr && ::wglMakeCurrent(m_dc, m_context)) {
      // glOrtho multiplies the current matrix, so it runs once for a new context; DrawSurface
      // brackets its own transforms with push and pop to keep it. The depth of 11 each way is more
      // than the largest shift by m_scale, which the spin limits to 10.
      glOrtho(-1, 1, -1, 1, -11, 11);
    } else if (m_context != nullptr) {
      ::wglDeleteContext(m_context);
      m_context = nullptr;
    }
  }
  m_low = RGB(255, 0, 0);
  m_high = RGB(255, 128, 64);
  // From here on the samples stand in for the image, so the copy can be freed below. The table has
  // to follow because it depends on the number of levels in the samples.
  SampleSurface(m_image, &m_samples);
  BuildColorTable();
  dib_free(m_image);
  m_image = nullptr;
}

void CSurface::BuildColorTable() {
  BuildColorRamp(m_low, m_high, m_samples.levels, m_table);
}

void CSurface::DrawSurface() {
  m_drawn = false;
  if (m_context == nullptr || m_dc == nullptr) return;
  ::wglMakeCurrent(m_dc, m_context);
  glClearColor(GetRValue(m_background) / 255.0f, GetGValue(m_background) / 255.0f, GetBValue(m_background) / 255.0f,
               1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const SurfaceSamples& s = m_samples;
  // Halving and doubling drops an odd last column or row: a width of 101 gives hw = 50 and 100
  // columns. A height of 101 gives the strips 98 down to 0; a height below 2 gives none, and
  // m_drawn stays false.
  const int hw = s.width / 2, hh = s.height / 2;
  glPushMatrix();
  // OpenGL applies these in reverse: a vertex is turned about y, then about x, and then moved by
  // m_scale in depth.
  glTranslatef(0, 0, m_scale);
  glRotated(m_turn.about_x, 1, 0, 0);
  glRotated(m_turn.about_y, 0, 1, 0);
  for (int r = 2 * hh - 2; r >= 0; --r) {
    glBegin(GL_QUAD_STRIP);
    for (int c = 0; c < 2 * hw; ++c) {
      SurfaceVertex v[2];
      SurfaceStripVertices(s, c, r, m_scale, m_offset, v);
      for (const SurfaceVertex& p : v) {
        // The level is used as an index without a test, so it has to stay inside the table's 256
        // entries.
        const DibRgbQuad& q = m_table[p.level];
        glColor3f(q.rgbRed / 255.0f, q.rgbGreen / 255.0f, q.rgbBlue / 255.0f);
        glVertex3f(p.x, p.y, p.z);
      }
    }
    glEnd();
    m_drawn = true;
  }
  glPopMatrix();
  glFinish();
  // The frame is read back and shown through GDI, so the plot on screen, Capture and screen pictures
  // all see the same pixels whatever the GL driver does with child windows.
  CRect client;
  GetClientRect(&client);
  // The frame is kept between paints and made anew only when the size of the plot changes.
  if (m_frame == nullptr || m_frame->biWidth != client.Width() || m_frame->biHeight != client.Height()) {
    dib_free(m_frame);
    m_frame = client.Width() > 0 && client.Height() > 0 ? dib_create(client.Width(), client.Height(), 24) : nullptr;
  }
  if (m_frame != nullptr) {
    // Rows padded to 4 bytes, blue first and starting at the bottom are the layout of a 24-bit
    // DIB, so the pixels can be read straight into it. For a width of 5, a row is 15 bytes padded
    // to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The buffers are never swapped here, so the finished picture is in the back buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, m_frame->biWidth, m_frame->biHeight, GL_BGR, GL_UNSIGNED_BYTE, dib_bits(m_frame));
  }
}

void CSurface::OnPaint() {
  // Created before anything else, because its constructor validates the window; without that
  // Windows would keep sending WM_PAINT even when there is no frame to show.
  CPaintDC dc(this);
  DrawSurface();
  if (m_frame == nullptr) return;
  ::SetDIBitsToDevice(dc.m_hDC, 0, 0, static_cast<DWORD>(m_frame->biWidth), static_cast<DWORD>(m_frame->biHeight), 0, 0,
                      0, static_cast<UINT>(m_frame->biHeight), dib_bits(m_frame),
                      reinterpret_cast<BITMAPINFO*>(m_frame), DIB_RGB_COLORS);
}

// ---- CSurfaceDlg

BEGIN_MESSAGE_MAP(CSurfaceDlg, CDialog)
ON_EN_CHANGE(IDC_SURFACE_SCALE, OnScaleChange)
ON_EN_CHANGE(IDC_SURFACE_OFFSET, OnOffsetChange)
ON_BN_CLICKED(IDC_SURFACE_RESET, OnReset)
ON_BN_CLICKED(IDC_SURFACE_BACKGROUND, OnBackground)
ON_BN_CLICKED(IDC_SURFACE_LOW, OnLow)
ON_BN_CLICKED(IDC_SURFACE_HIGH, OnHigh)
ON_BN_CLICKED(IDC_SURFACE_CAPTURE, OnCapture)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CSurfaceDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_SURFACEDLG");
  CDialog::OnInitDialog();
  m_surface.SubclassDlgItem(IDC_SURFACE_PLOT, this);
  m_surface.InitGL();
  m_surface.UpdateWindow();
  m_scaleEdit.SubclassDlgItem(IDC_SURFACE_SCALE, this);
  m_offsetEdit.SubclassDlgItem(IDC_SURFACE_OFFSET, this);
  m_scaleSpin.SubclassDlgItem(IDC_SURFACE_SCALE_SPIN, this);
  m_offsetSpin.SubclassDlgItem(IDC_SURFACE_OFFSET_SPIN, this);
  // While m_ready is false, the edit handlers ignore changes made during this setup. Otherwise
  // setting the scale could replace the offset with -scale / 2.
  m_scaleSpin.SetBuddy(&m_scaleEdit);
  m_scaleSpin.SetRange(0.0f, 10.0f);
  m_scaleSpin.SetStep(0.1f);
  m_scaleSpin.SetPos(m_surface.m_scale);
  m_offsetSpin.SetBuddy(&m_offsetEdit);
  m_offsetSpin.SetRange(-5.0f, 5.0f);
  m_offsetSpin.SetStep(0.1f);
  m_offsetSpin.SetPos(m_surface.m_offset);
  m_backButton.SubclassDlgItem(IDC_SURFACE_BACKGROUND, this);
  m_lowButton.SubclassDlgItem(IDC_SURFACE_LOW, this);
  m_highButton.SubclassDlgItem(IDC_SURFACE_HIGH, this);
  m_backButton.SetColor(m_surface.m_background);
  m_lowButton.SetColor(m_surface.m_low);
  m_highButton.SetColor(m_surface.m_high);
  m_gradient.SubclassDlgItem(IDC_SURFACE_GRADIENT, this);
  LayoutColorRow();
  m_gradient.m_startColor = ButtonColour(m_lowButton);
  m_gradient.m_endColor = ButtonColour(m_highButton);
  m_gradient.Invalidate();
  m_gradient.UpdateWindow();
  m_ready = true;   // from now on the edits are the user's
  return TRUE;
}

void CSurfaceDlg::LayoutColorRow() {
  CRect b;
  m_lowButton.GetWindowRect(&b);
  ScreenToClient(&b);
  // A fixed row in pixels from the low button's left edge: button 0 to 50, gap of 16, gradient 66
  // to 322, gap of 16, second button 338 to 388.
  m_lowButton.MoveWindow(b.left, b.top, 50, 20);
  m_gradient.MoveWindow(b.left + 66, b.top, 256, 20);
  m_highButton.MoveWindow(b.left + 338, b.top, 50, 20);
}

void CSurfaceDlg::OnScaleChange() {
  if (!m_ready) return;
  m_surface.m_scale = m_scaleSpin.GetPos();
  // A new scale also resets the offset to minus half of it: scale 2 gives -1. The pair 1 and -0.5
  // in OnReset follows the same rule.
  m_surface.m_offset = -m_surface.m_scale / 2;
  RedrawPlot();
}

void CSurfaceDlg::OnOffsetChange() {
  if (!m_ready) return;
  m_surface.m_offset = m_offsetSpin.GetPos();
  RedrawPlot();
}

void CSurfaceDlg::OnReset() {
  m_scaleSpin.SetPos(1.0f);
  m_offsetSpin.SetPos(-0.5f);
  // Set after the spins, so these values stand whatever the edits' change handlers have stored in
  // the meantime.
  m_surface.m_scale = 1.0f;
  m_surface.m_offset = -0.5f;
  RedrawPlot();
}

void CSurfaceDlg::OnBackground() {
  m_surface.m_background = ButtonColour(m_backButton);
  RedrawPlot();
}

void CSurfaceDlg::RefreshTable() {
  m_gradient.Invalidate(TRUE);
  // The array belongs to the caller and is deleted after copying; it must hold 256 entries. On
  // null the surface keeps its old table.
  DibRgbQuad* table = m_gradient.BuildColorTable(m_surface.m_samples.levels);
  if (table != nullptr) {
    for (int i = 0; i < 256; ++i) m_surface.m_table[i] = table[i];
    delete[] table;
  }
  m_surface.m_low = m_gradient.m_startColor;
  m_surface.m_high = m_gradient.m_endColor;
  m_surface.Invalidate(TRUE);
}

void CSurfaceDlg::OnLow() {
  m_gradient.m_startColor = ButtonColour(m_lowButton);
  RefreshTable();
}

void CSurfaceDlg::OnHigh() {
  m_gradient.m_endColor = ButtonColour(m_highButton);
  RefreshTable();
}

void CSurfaceDlg::OnCapture() {
  if (m_host == nullptr) return;
  PackedDib* picture = dib_from_window(m_surface.m_hWnd);
  if (picture == nullptr) return;
  m_host->OpenNewImage(picture);
  dib_free(picture);
}

// The point is in the dialog's client coordinates, so the plot's screen rectangle is converted to
// them first. Press and Move use the same coordinates.
bool CSurfaceDlg::InPlot(CPoint p) const {
  CRect r;
  m_surface.GetWindowRect(&r);
  ScreenToClient(&r);
  return ::PtInRect(&r, p) != FALSE;
}

void CSurfaceDlg::OnLButtonDown(UINT, CPoint p) {
  if (!InPlot(p)) return;
  m_surface.m_turn.Press(p.x, p.y);
  // Held until the button is let go, also outside the plot.
  SetCapture();
}

void CSurfaceDlg::OnMouseMove(UINT, CPoint p) {
  // Move returns false when there is nothing to redraw, which keeps plain mouse movement from
  // repainting the scene.
  if (m_surface.m_turn.Move(p.x, p.y)) RedrawPlot();
}

void CSurfaceDlg::OnLButtonUp(UINT, CPoint) {
  m_surface.m_turn.Release();
  // The button may come up without the dialog holding the mouse, for instance after a press
  // outside the plot, so the capture is let go only if it is its own.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CSurfaceDlg::OnDestroy() {
  m_surface.ReleaseDC();
  CDialog::OnDestroy();
}

int PdCmdSurfacePlot(ImageCommandHost& host) {
  if (host.Image() == nullptr) return 0;
  CSurfaceDlg dlg(AfxGetMainWnd());
  dlg.m_host = &host;
  // The dialog works on its own copy, so the host's image is not touched. InitGL frees the copy,
  // or the destructor if the dialog never gets that far.
  dlg.m_surface.m_image = dib_duplicate(host.Image());
  if (dlg.m_surface.m_image == nullptr) return 0;
  return dlg.DoModal() == IDOK ? 1 : 0;
}
