// The dialogs of object counting: the modal options, the modeless colour cube that previews every
// picked colour in the view, and the modeless result list with its spreadsheet export. They reach
// the view that opened them only through CountViewLink.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <vector>

#include "app/common/controls/histogram_controls.h"
#include "app/processing/count_ui/count_table.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxcolorbutton.h"
#include "platform/afx/ext/afxlistctrl.h"

namespace zv::count {

// What every count dialog carries (the meaning of CountRenderParams and CountLabelFilter).
struct CountSettings {
  double resolution = 0;       // pixels per metre, 0 without
  int32_t outline_style = 1;   // 0 outline, 1 filled, 2 none
  int32_t with_holes = 0;
  int32_t shape = 0;                // 0 contour, 1 circle, 2 ellipse
  COLORREF outline_color = 255;     // red
  COLORREF display_color = 65280;   // green
  CountLabelFilter filter;
};

// The settings as "CountOptions" holds them (limits are not stored), and written back.
CountSettings ReadCountOptions(double resolution);
void WriteCountOptions(const CountSettings& s);
// A render record from the settings: outline colour as B, G, R, styles and the limits.
CountRenderParams RenderParamsFrom(const CountSettings& s);

// The view's side, which the view implements.
class CountViewLink {
 public:
  virtual ~CountViewLink() = default;
  // The view's picture; previews are written into its pixels.
  virtual PackedDib* CountImage() = 0;
  // The picture changed under the view: its display copy is dropped and it repaints.
  virtual void CountPreviewChanged() = 0;
  // Clicks on the picture pick colours for the open colour-cube dialog, sampled over the radius.
  virtual void SetCountPicking(bool on, int radius) = 0;
  // The colour-cube dialog closed: the engine when accepted (the view owns it then), else null.
  virtual void EndCountColorCube(CObjCount* engine, const CountSettings& settings, bool continued) = 0;
  // The histogram dialog closed, accepted or not, with its settings and range (lower and upper bounds
  // of channels 0, 1, 2).
  virtual void EndCountHistogram(bool accepted, const CountSettings& settings, bool rgb, const uint16_t low[4],
                                 const uint16_t high[4]) = 0;
  // The result list's selection: the object numbers to highlight (none: null, 0).
  virtual void RedrawCountLabels(const int32_t* numbers, int count) = 0;
  // The result dialog is going away.
  virtual void CountResultClosed() = 0;
};

class CCountOptionsDlg : public CDialog {
 public:
  // From the registry (a new count), or with given values (the continued flag: OK starts disabled).
  explicit CCountOptionsDlg(double resolution, CWnd* parent = nullptr);
  CCountOptionsDlg(const CountSettings& values, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  CountSettings m_settings;
  bool m_continued = false;

 protected:
  void UpdateEnabling();
  void Changed();
  void OnSelChange(UINT id);
  void OnClicked(UINT id);
  void OnEditChange(UINT id);
  bool ReadLimit(int id, bool area, double empty_value, double* out);
  CMFCColorButton m_label_color, m_outline_color;
  bool m_ready = false;
  DECLARE_MESSAGE_MAP()
};

class CCountColorCubeDlg : public CDialog {
 public:
  // A new count: the dialog makes its own engine on the view's picture.
  CCountColorCubeDlg(CountViewLink* view, double resolution);
  // A continued count on the view's engine, with the view's settings.
  CCountColorCubeDlg(CountViewLink* view, CObjCount* engine, const CountSettings& settings);
  ~CCountColorCubeDlg() override;
  BOOL CreateModeless(CWnd* parent);

  // The colour under the image point (y from the top) for the readout, 0x00BBGGRR, or 0xFF000000.
  uint32_t SampleColor(int x, int y, int radius) const;
  void ShowPixelColor(uint32_t packed);
  // A click on the picture while picking.
  void AddPickedColor(uint32_t packed);
  int PickRadius() const { return m_average; }
  int Tolerance(int i) const { return m_tolerance[i]; }

  CObjCount* m_engine = nullptr;
  CountSettings m_settings;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  void Close(bool accepted);
  void OnInclude();
  void OnExclude();
  void OnAverage();
  void OnTolerance(UINT id);
  void OnDisplayColor();
  void OnOptions();
  COLORREF DisplayColor() const;
  CountViewLink* m_view;
  bool m_continued;
  bool m_accepted = false;
  bool m_ready = false;
  bool m_closing = false;
  int m_tolerance[3] = {10, 10, 10};
  int m_average = 1;
  CMFCColorButton m_color;
  DECLARE_MESSAGE_MAP()
};

// An edit of a dialog that acts on Enter: sends its parent m_nReturnMessage (0, 0).
class CMFCEditWithReturn : public CEdit {
 public:
  UINT m_nReturnMessage = 0;

 protected:
  UINT OnGetDlgCode();
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()
};

constexpr UINT WM_COUNT_LOWER_RETURN = 1125, WM_COUNT_UPPER_RETURN = 1126;

class CCountHistogramDlg : public CDialog, public IHistogramGraph {
 public:
  // A new count: range 0..255 (each upper bound then the channel's peak), a preview engine of its own.
  CCountHistogramDlg(CountViewLink* view, bool rgb, double resolution);
  // A continued count on the view's engine with its range and settings.
  CCountHistogramDlg(CountViewLink* view, bool rgb, CObjCount* engine, const uint16_t low[4], const uint16_t high[4],
                     const CountSettings& settings);
  ~CCountHistogramDlg() override;
  BOOL CreateModeless(CWnd* parent);
  uint32_t SampleColor(int x, int y) const;
  void ShowPixelColor(uint32_t packed);
  BOOL GetRange(uint16_t low[4], uint16_t high[4]) override;
  BOOL SetRange(const uint16_t low[4], const uint16_t high[4]) override;

  CObjCount* m_engine = nullptr;
  CountSettings m_settings;
  bool m_rgb;
  uint16_t m_low[4] = {0, 0, 0, 0};
  uint16_t m_high[4] = {255, 255, 255, 255};

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  void Close(bool accepted);
  void Refresh();
  int Channel() const;
  void TakeBound(bool lower);
  LRESULT OnLowerReturn(WPARAM, LPARAM) {
    TakeBound(true);
    return 0;
  }
  LRESULT OnUpperReturn(WPARAM, LPARAM) {
    TakeBound(false);
    return 0;
  }
  void OnSpinRange(UINT id, NMHDR* hdr, LRESULT* result);
  void OnChannel();
  void OnShowAll();
  void OnDisplayColor();
  void OnOptions();
  COLORREF DisplayColor() const;
  CountViewLink* m_view;
  bool m_continued;
  bool m_accepted = false;
  bool m_closing = false;
  CHistogramGraph m_graph;
  CMFCEditWithReturn m_lower, m_upper;
  CMFCColorButton m_color;
  DECLARE_MESSAGE_MAP()
};

class CMFCListCtrlSegmResult : public CMFCListCtrl {
 public:
  void SetResults(const PackedDib* image, const CountObjectInfo* records, int count, int shape);
  void SetImage(const PackedDib* image) { m_image = image; }
  void FillRows();
  void Sort(int column, BOOL ascending = TRUE, BOOL add = FALSE) override;
  void BuildColumns();
  std::vector<CountObjectInfo> m_records, m_order;
  int m_shape = 0;
  double m_resolution = 0;
  const PackedDib* m_image = nullptr;
  bool m_filling = false;
  int SortedColumn() const { return m_iSortedColumn; }
  bool Ascending() const { return m_bAscending != FALSE; }
};

class CCountResultDlg : public CDialog {
 public:
  CCountResultDlg(CountViewLink* view, const PackedDib* image, const CountObjectInfo* records, int count, int shape,
                  double resolution);
  BOOL CreateModeless(CWnd* parent);
  CMFCListCtrlSegmResult m_list;
  // Writes the table and the picture into a new workbook; the result of the automation.
  HRESULT Export();

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void PostNcDestroy() override;
  void OnItemChanged(NMHDR* hdr, LRESULT* result);
  void OnExport() { Export(); }
  CountViewLink* m_view;
  DECLARE_MESSAGE_MAP()
};

}   // namespace zv::count
