// The histogram controls: CHistogramGraph (a 256-level histogram with low and high range markers the
// user drags, reported to the owner's IHistogramGraph), CHistogramCtrl (the live histogram of a
// camera, 256 to 65,536 bins in one or three channels) and CHistogramPaneBody, the live histogram's
// window with its feed from the camera's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/common/controls/histogram_rules.h"
#include "platform/afx/afxcmn.h"
#include "platform/afx/afxwin.h"

struct ZoltcamImplBase;

namespace zv {
// wParam: a heap block of counts (or 0), lParam: the camera's flags word; the receiver frees the block.
constexpr UINT WM_SCOPE_HISTOGRAM = 1127;
}   // namespace zv

// Implemented by the owner of a CHistogramGraph.
struct IHistogramGraph {
  virtual BOOL GetRange(uint16_t low[4], uint16_t high[4]) = 0;
  virtual BOOL SetRange(const uint16_t low[4], const uint16_t high[4]) = 0;
};

class CHistogramGraph : public CStatic {
 public:
  explicit CHistogramGraph(IHistogramGraph* owner);
  // Four tables of 256 floats: luminance, red, green, blue.
  void SetHistogram(const float* tables);
  void SetMode(BOOL monochrome);
  void SetChannel(int channel);
  void SetAllChannels(BOOL all);
  void SetActive(BOOL active);
  int GetChannel() const { return m_nChannel; }
  int LabelStripHeight() const { return m_nLabelHeight; }
  // The texts of the last paint's axis, left to right.
  const std::vector<std::u16string>& AxisLabels() const { return m_labels; }

 protected:
  void OnPaint();
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  LRESULT OnNcHitTest(CPoint point);
  void DrawGraph(CDC& dc, const CRect& client);
  // 0 none, 1 low, 2 high.
  int HitTestMarker(CPoint point);
  CRect PlotRect() const;
  DECLARE_MESSAGE_MAP()

 private:
  IHistogramGraph* m_pOwner;
  float m_tables[4][256] = {};   // luminance, red, green, blue
  int m_nChannel = 4;            // 0 blue, 1 green, 2 red, 3 luminance, 4 all colours
  BOOL m_bMono = FALSE, m_bAllChannels = FALSE, m_bActive = FALSE;
  int m_nDragging = 0;   // 1 low, 2 high
  int m_nDragX = 0;
  int m_nLabelHeight = 0;
  std::vector<std::u16string> m_labels;
};

class CHistogramCtrl : public CStatic {
 public:
  CHistogramCtrl();
  // bins: 2^(flags & 31) counts per channel, one channel with flag 0x8000, else three one after
  // another; null empties the histogram. Counts above 65,536 bins are ignored.
  void SetHistogram(const uint32_t* bins, uint32_t flags);
  size_t BinCount() const { return m_bins[0].size(); }
  int ChannelCount() const;
  const std::vector<std::u16string>& AxisLabels() const { return m_labels; }

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void DrawHistogram(CDC& dc, const CRect& client);
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<uint32_t> m_bins[3];
  int m_nLabelHeight = 0;
  std::vector<std::u16string> m_labels;
};

// Called on the camera's thread: copies the bins and posts them to the pane window as
// WM_SCOPE_HISTOGRAM; 0 when the window is gone, the payload too large or the copy not possible.
int HistogramPaneCallback(const uint32_t* bins, uint32_t flags, HWND pane);

// The live histogram pane's contents: the CHistogramCtrl (id 1) one pixel inside the client area,
// fed by the attached camera.
class CHistogramPaneBody : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rect, UINT id);
  // Device kind 1 with a camera registers the feed; anything else empties the histogram.
  void AttachCamera(ZoltcamImplBase* camera, int device_kind);
  BOOL HasCamera() const { return m_pCamera != nullptr; }
  CHistogramCtrl m_wndHistogram;

 protected:
  // Hands the camera the feed (its depth-histogram callback with this window as the context).
  virtual void RegisterFeed(ZoltcamImplBase* camera);
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  LRESULT OnHistogram(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  ZoltcamImplBase* m_pCamera = nullptr;
};
