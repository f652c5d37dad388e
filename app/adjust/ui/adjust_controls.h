// The adjustment dialogs' own controls: the numeric edit and its spin button, the colour ramp, the
// histogram graph and its reference bar, the tone-curve editor and the range and threshold markers.
#pragma once

#include "app/adjust/core/adjust_rules.h"
#include "app/adjust/core/curve_params.h"
#include "platform/afx/afxwin.h"

// ---- numeric edit ----
class CNumEdit : public CEdit {
  DECLARE_DYNAMIC(CNumEdit)
 public:
  CNumEdit() = default;
  virtual BOOL StepValue(int count);
  virtual float GetStep() const { return m_step; }
  virtual void SetStep(float step) { m_step = step; }
  virtual void GetRange(float& min, float& max) const { min = m_min, max = m_max; }
  virtual void SetRange(float min, float max) { m_min = min, m_max = max; }
  virtual int GetVerbose() const { return m_verbose; }
  virtual void SetVerbose(int verbose) { m_verbose = verbose; }
  virtual int ValidateText(const CString& text) const;
  virtual int ValidateWindowText() const;
  virtual BOOL SetValue(float value);
  virtual float GetValue() const;
  virtual CString BuildFormat(float value);

 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags);
  int Explain(int code) const;
  unsigned char m_decimals = 0;
  int m_verbose = 0;
  float m_step = 1.0f;
  float m_min = -3.4028235e38f;
  float m_max = 3.4028235e38f;
  DECLARE_MESSAGE_MAP()
};

class CNumSpinCtrl : public CSpinButtonCtrl {
 public:
  virtual void SetStep(float step);
  virtual float GetStep() const;
  virtual CWnd* SetBuddy(CWnd* buddy);
  virtual CWnd* GetBuddy() const { return CSpinButtonCtrl::GetBuddy(); }
  virtual void GetRange(float& min, float& max) const;
  virtual void SetRange(float min, float max);
  virtual float GetPos() const;
  virtual void SetPos(float value);

 protected:
  CNumEdit* NumBuddy() const;
  void OnDeltaPos(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};

// ---- colour ramp ----
class CPddllGradient : public CStatic {
 public:
  COLORREF m_endColor = RGB(255, 255, 255);
  COLORREF m_startColor = RGB(0, 0, 0);
  // A new table of 256 entries (blue, green, red, 0), the first count filled; free with delete[].
  DibRgbQuad* BuildColorTable(int count) const;

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// ---- histogram dialog's graph and reference bar ----
class CHisDlg;
class CHisGraph : public CWnd {
 public:
  int m_channel = 0;   // 0 luminance, 1 red, 2 green, 3 blue
  HisCounts m_counts{};
  int m_lastX = -1;
  CHisDlg* m_owner = nullptr;
  // The histogram and cumulative counts of the channel, in the dialog's order.
  const int* Hist() const;
  const int* Cumulative() const;
  int Maximum() const;
  int InnerWidth() const;

 protected:
  void OnPaint();
  void OnMouseMove(UINT flags, CPoint pt);
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg);
  void InvertBand(int x0, int x1);
  DECLARE_MESSAGE_MAP()
};

class CRefGraph : public CStatic {
 public:
  int m_channel = 0;

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// ---- tone-curve editor ----
class CCurve3Ctrl : public CButton {
 public:
  int m_selectedPoint = -1;
  CPoint m_lastPoint;
  CurveParams* m_params = nullptr;
  int m_showGrid = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  // Notification after a finished edit: onChange with fresh tables.
  void Notify();

 protected:
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);
  void OnRButtonUp(UINT flags, CPoint pt);
  DECLARE_MESSAGE_MAP()
};

// ---- range and threshold markers on a histogram ----
class CLevelsCtrl : public CButton {
 public:
  CLevelsCtrl();
  ~CLevelsCtrl() override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  int m_kind = 0;   // 0 not set up, 1 one histogram, 4 four
  const unsigned (*m_hist)[256] = nullptr;
  int m_levels[2] = {0, 255};
  int m_levelCount = 2;   // 2 for range, 1 for threshold
  CEdit* m_edits[2] = {nullptr, nullptr};
  // A level typed into an edit: taken, put in order, stored and previewed.
  void SetLevel(int which, int value);
  // Called after the levels changed by the user (stores them into the record and previews).
  virtual void LevelsChanged() {}
  void UpdateEdits();
  CRect Plot() const;

 protected:
  double Scale(const CRect& plot) const { return (plot.right - plot.left) / 255.0; }
  int LevelX(const CRect& plot, int level) const;
  void DrawMarkers(CDC* dc);
  void DrawMarker(CDC* dc, int x);
  int MarkerAt(CPoint pt) const;
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);
  HFONT m_font = nullptr;
  int m_markerX[2] = {-1, -1};
  int m_drag = 0;
  int m_dragStartX = 0;
  int m_atStart[2] = {0, 0};
  DECLARE_MESSAGE_MAP()
};

class CRangeCtrl : public CLevelsCtrl {
 public:
  RangeParams* m_params = nullptr;
  void LevelsChanged() override;
};

class CThresholdCtrl : public CLevelsCtrl {
 public:
  CThresholdCtrl() { m_levelCount = 1, m_levels[0] = 255; }
  ThresholdParams* m_params = nullptr;
  void LevelsChanged() override;
};
