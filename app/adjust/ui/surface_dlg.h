// The 3-D surface view: the image's brightness drawn as an OpenGL surface in the modal "3-D Setup"
// dialog, turned by dragging, with its height scale and offset, background and two-colour table, and
// a capture of the picture as a new image (through the host of the image it shows).
#pragma once

#include "app/adjust/core/surface_model.h"
#include "app/adjust/ui/adjust_controls.h"
#include "app/adjust/ui/image_command_host.h"
#include "platform/afx/ext/afxcolorbutton.h"

class CSurface : public CStatic {
 public:
  ~CSurface() override;
  float m_scale = 1.0f;
  float m_offset = -0.5f;
  PackedDib* m_image = nullptr;   // owned until sampled
  SurfaceSamples m_samples;
  DibRgbQuad m_table[256]{};
  HWND m_glWnd = nullptr;   // hidden; the context draws there and the frame is shown through GDI
  HDC m_dc = nullptr;
  HGLRC m_context = nullptr;
  PackedDib* m_frame = nullptr;   // the last frame read back
  SurfaceTurn m_turn;
  COLORREF m_background = RGB(16, 65, 175);
  COLORREF m_low = RGB(255, 0, 0), m_high = RGB(255, 128, 64);
  // Whether the last paint drew the surface (a context was made and the image has a row pair).
  bool m_drawn = false;

  void InitGL();
  void BuildColorTable();
  void DrawSurface();
  // Releases the context, the hidden window and its DC.
  void ReleaseDC();

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()
};

class CSurfaceDlg : public CDialog {
 public:
  CSurfaceDlg(CWnd* parent = nullptr) : CDialog(651, parent) {}
  CSurface m_surface;
  ImageCommandHost* m_host = nullptr;   // opens the captures
  CPddllGradient m_gradient;
  CMFCColorButton m_highButton, m_lowButton, m_backButton;
  CNumSpinCtrl m_scaleSpin, m_offsetSpin;
  CNumEdit m_scaleEdit, m_offsetEdit;
  bool m_ready = false;
  BOOL OnInitDialog() override;
  void LayoutColorRow();

 protected:
  bool InPlot(CPoint p) const;
  void RedrawPlot() { m_surface.Invalidate(FALSE); }
  void RefreshTable();
  void OnScaleChange();
  void OnOffsetChange();
  void OnReset();
  void OnBackground();
  void OnLow();
  void OnHigh();
  void OnCapture();
  void OnLButtonDown(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  void OnCaptureChanged(CWnd*) { m_surface.m_turn.Release(); }
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
