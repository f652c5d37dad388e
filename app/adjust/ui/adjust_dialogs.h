// The dialogs of the image commands. Preview dialogs read the image from their host every time (a
// revert replaces the block) and have the host refresh after each preview.
#pragma once

#include "app/adjust/ui/adjust_controls.h"
#include "app/adjust/ui/pixel_commands.h"
#include "platform/afx/ext/afxcolorbutton.h"

// The common road of the four slider dialogs: a slider change that alters a value reverts, applies
// and refreshes; OK does so once more; Cancel reverts and refreshes.
class CAdjustPreviewDlg : public CDialog {
 public:
  CAdjustPreviewDlg(UINT id, const wchar_t* key) : CDialog(id), m_key(key) {}
  ImageCommandHost* m_host = nullptr;   // set by the command before it runs the dialog
  void OnOK() override;
  void OnCancel() override;

 protected:
  // Applies the current values to the image; true when the view should be refreshed.
  virtual bool Apply(PackedDib* image) = 0;
  // Reads the sliders into the fields; false when no value changed.
  virtual bool ReadSliders() = 0;
  virtual void ShowValues() = 0;
  void Preview();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void InitSlider(int id, int lo, int hi, int tick, int pos);
  int SliderPos(int id) const;
  void SetInt(int id, int value);
  const wchar_t* m_key;
  DECLARE_MESSAGE_MAP()
};

class CAdjustBCDlg : public CAdjustPreviewDlg {
 public:
  CAdjustBCDlg() : CAdjustPreviewDlg(612, L"IDD_ADJUSTBC") {}
  int m_brightness = 0;
  int m_contrast = 0;
  BOOL OnInitDialog() override;

 protected:
  bool Apply(PackedDib* image) override;
  bool ReadSliders() override;
  void ShowValues() override;
};

class CAdjustColorDlg : public CAdjustPreviewDlg {
 public:
  CAdjustColorDlg() : CAdjustPreviewDlg(633, L"IDD_COLOR") {}
  int m_amount1 = 0, m_amount2 = 0, m_amount3 = 0;
  int m_mode = 0;
  BOOL OnInitDialog() override;

 protected:
  bool Apply(PackedDib* image) override;
  bool ReadSliders() override;
  void ShowValues() override;
  void SetMode(int mode);
  void OnModeRgb() { SetMode(0); }
  void OnModeCmyk() { SetMode(1); }
  void OnModeHsi() { SetMode(2); }
  void OnModeHls() { SetMode(3); }
  DECLARE_MESSAGE_MAP()
};

class CAdjustGammaDlg : public CAdjustPreviewDlg {
 public:
  CAdjustGammaDlg() : CAdjustPreviewDlg(602, L"IDD_GAMMA") {}
  double m_gamma = 1.0;
  int m_position = 10;
  BOOL OnInitDialog() override;

 protected:
  bool Apply(PackedDib* image) override;
  bool ReadSliders() override;
  void ShowValues() override;
};

class CAdjustHmsDlg : public CAdjustPreviewDlg {
 public:
  CAdjustHmsDlg() : CAdjustPreviewDlg(603, L"IDD_HMS") {}
  int m_highlight = 0, m_midtone = 0, m_shadow = 0;
  BOOL OnInitDialog() override;

 protected:
  bool Apply(PackedDib* image) override;
  bool ReadSliders() override;
  void ShowValues() override;
};

// The clipping fractions of Auto Level and Auto Contrast (section "Adjust", value x 10000).
class CAutoClippingDlg : public CDialog {
 public:
  CAutoClippingDlg() : CDialog(613) {}
  CNumSpinCtrl m_spins[4];
  CNumEdit m_edits[4];
  float m_values[4] = {0.005f, 0.005f, 0.005f, 0.005f};   // low_level, high_level, low_contrast, high_contrast
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnEditChange() { GetDlgItem(IDOK)->EnableWindow(TRUE); }
  DECLARE_MESSAGE_MAP()
};

// ---- channel and depth choices ----
class CClrQuantDlg : public CDialog {
 public:
  explicit CClrQuantDlg(int bits) : CDialog(646), m_bits(bits) {}
  int m_bits;
  BOOL OnInitDialog() override;

 protected:
  void OnChoose(UINT id);
  DECLARE_MESSAGE_MAP()
};

class CColorBitsDlg : public CDialog {
 public:
  CColorBitsDlg(int bits, CWnd* parent) : CDialog(634, parent), m_bits(bits) {}
  int m_bits;
  BOOL OnInitDialog() override;

 protected:
  void OnChoose(UINT id);
  DECLARE_MESSAGE_MAP()
};

class CColorDlg : public CDialog {
 public:
  CColorDlg() : CDialog(642) {}
  int m_channel = 1;
  BOOL OnInitDialog() override;

 protected:
  void OnChoose(UINT id);
  DECLARE_MESSAGE_MAP()
};

// ---- histogram ----
class CHisDlg : public CDialog {
 public:
  explicit CHisDlg(const PackedDib* image) : CDialog(500), m_image(image) {}
  const PackedDib* m_image;
  CRefGraph m_ref;
  CHisGraph m_graph;
  int m_channel = 0;
  unsigned m_total = 0;
  int m_anchor = 0, m_low = 0, m_high = 0;
  BOOL OnInitDialog() override;
  // The texts the graph shows while the mouse moves over it ("" clears).
  void ShowTexts(const CString& count, const CString& level, const CString& percentile);

 protected:
  void OnChannel();
  void OnMouseMove(UINT flags, CPoint pt);
  DECLARE_MESSAGE_MAP()
};

// ---- pseudo colour, rotation, scale ----
class CPseudoColorDlg : public CDialog {
 public:
  CPseudoColorDlg() : CDialog(601) {}
  ~CPseudoColorDlg() override;
  ImageCommandHost* m_host = nullptr;   // set by the command before it runs the dialog
  PackedDib* m_copy = nullptr;
  size_t m_size = 0;
  CPddllGradient m_ramp;
  CMFCColorButton m_start, m_end;
  BOOL OnInitDialog() override;
  void OnCancel() override;

 protected:
  void OnStartColor();
  void OnEndColor();
  // A fresh copy of the private copy into the slot; false (image kept) without memory.
  bool Restore();
  void Map();
  DECLARE_MESSAGE_MAP()
};

class CRotateDlg : public CDialog {
 public:
  CRotateDlg();
  int m_direction = 1;
  int m_quality = 0;
  float m_angle = 0;
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnAngleChange() { GetDlgItem(IDOK)->EnableWindow(TRUE); }
  void OnCw();
  void OnCcw();
  void OnQuality();
  DECLARE_MESSAGE_MAP()
};

class CScaleDlg : public CDialog {
 public:
  CScaleDlg(int width, int height);
  int m_constrain = 1;
  double m_ratio;
  uint32_t m_newWidth, m_newHeight;
  int m_initWidth, m_initHeight;
  int m_method = 1;
  int m_ready = 0;
  int m_busy = 0;
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void OnWidthChange();
  void OnHeightChange();
  void OnConstrain();
  void OnReset();
  void OnMethod();
  DECLARE_MESSAGE_MAP()
};

// ---- curve, range, threshold ----
class CCurve3Dlg : public CDialog {
 public:
  explicit CCurve3Dlg(CurveParams* params) : CDialog(144), m_params(params) { m_curve.m_params = params; }
  ~CCurve3Dlg() override;
  CCurve3Ctrl m_curve;
  CButton m_buttons[6];
  CurveParams* m_params;
  BOOL OnInitDialog() override;

 protected:
  void OnChannel(UINT id);
  void OnPointMode();
  void OnFreehandMode();
  void OnGrid();
  void OnReset();
  void OnApply();
  void OnAccept();
  void OnReject() { EndDialog(IDCANCEL); }
  void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  DECLARE_MESSAGE_MAP()
};
int RunCurveDialog(CurveParams* params);

class CRangeDlg : public CDialog {
 public:
  explicit CRangeDlg(RangeParams* params) : CDialog(142), m_params(params) { m_ctrl.m_params = params; }
  RangeParams* m_params;
  CRangeCtrl m_ctrl;
  CEdit m_low, m_high;
  bool m_ready = false;
  CSize m_minSize;
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void Layout();
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnLowChange() { OnEdit(0); }
  void OnHighChange() { OnEdit(1); }
  void OnEdit(int which);
  void OnReset();
  void OnBestFit();
  void OnInvert();
  void OnUpdate();
  DECLARE_MESSAGE_MAP()
};
int RunRangeDialog(RangeParams* params);

class CThresholdDlg : public CDialog {
 public:
  explicit CThresholdDlg(ThresholdParams* params) : CDialog(149), m_params(params) { m_ctrl.m_params = params; }
  ThresholdParams* m_params;
  CThresholdCtrl m_ctrl;
  CEdit m_edit;
  bool m_ready = false;
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void Layout();
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnEditChange();
  void OnBestFit();
  DECLARE_MESSAGE_MAP()
};
int RunThresholdDialog(ThresholdParams* params);
