// Object counting of an image view: the Segmentation & Count commands (routed here by the view),
// the count state a count window keeps (engine, render parameters, label settings, the clean copy
// before the labels), the labels written into the picture, the colour-cube dialog's picks, the split
// line that cuts objects apart, and the result dialog. The view owns one and hands it the mouse
// first; the count dialogs reach the view's picture through it (it is their CountViewLink).
#pragma once

#include <cstdint>
#include <vector>

#include "app/processing/count_ui/count_dialogs.h"
#include "app/processing/count_ui/count_table.h"
#include "app/processing/cv/count_engine.h"
#include "app/views/view/zoom_rules.h"
#include "platform/afx/afxwin.h"

class CScopeView;

class CImageCount : public CCmdTarget, public zv::count::CountViewLink {
 public:
  explicit CImageCount(CScopeView* view) : m_View(view) {}
  ~CImageCount() override;
  CImageCount(const CImageCount&) = delete;
  CImageCount& operator=(const CImageCount&) = delete;

  // A count result or one of the count dialogs is there: the picture stays as it is.
  bool Active() const;
  // The Process > Segmentation & Count commands: whether id may run on this picture now.
  bool CommandEnabled(UINT id) const;
  // A new count window's picture and state (both taken over), with the source's zoom.
  void SetCountImage(PackedDib* image, CObjCount* engine, zv::zoom::Ratio zoom, int method,
                     const CountRenderParams& params, const zv::count::CountLabelFilter& filter);
  // The history's first step of a count window, its counting steps, and the undo list's deletion of
  // counting steps (kind 1 only): the cut lines at those positions go from the count result, whose
  // new rendering replaces the image.
  void RecordFirstStep();
  int ApplyStep(uint32_t index);
  void RemoveObjects(int kind, const int* positions, int count);
  // The length unit changed: labels and the open result list follow without counting again.
  void Rerender();
  // The clean copy back and the labels again, the listed objects highlighted.
  void RedrawCountLabels(const int32_t* numbers, int count) override;
  // Pixels per metre for counting: the calibration, else the picture's own.
  double Resolution() const;
  // The mouse while counting: picks for the colour cube, the split line. True when handled.
  bool LButtonDown(CPoint point);
  bool MouseMove(CPoint point);
  bool LButtonUp(CPoint point);
  // The dialogs closed, the engine and the clean copy freed.
  void Free();

  CObjCount* m_State = nullptr;
  CWnd* m_CubeDlg = nullptr;
  CWnd* m_RangeDlg = nullptr;
  CWnd* m_ResultDlg = nullptr;
  int32_t m_Method = 0;
  CountRenderParams m_Params{};
  zv::count::CountLabelFilter m_Filter;
  PackedDib* m_Clean = nullptr;         // the rendered picture before its labels
  int32_t m_SplitLines = 0;             // "Split Objects" is on: the mouse draws cut lines
  std::vector<int32_t> m_SplitPoints;   // the cut line being drawn, image pixels, rows from the bottom
  bool m_SplitDrawing = false;
  bool m_Picking = false;   // clicks pick colours for the colour-cube dialog
  int32_t m_PickRadius = 0;

  // ---- the count dialogs' side ----
  PackedDib* CountImage() override;
  void CountPreviewChanged() override;
  void SetCountPicking(bool on, int radius) override;
  void EndCountColorCube(CObjCount* engine, const zv::count::CountSettings& settings, bool continued) override;
  void EndCountHistogram(bool accepted, const zv::count::CountSettings& settings, bool rgb, const uint16_t low[4],
                         const uint16_t high[4]) override;
  void CountResultClosed() override { m_ResultDlg = nullptr; }

 private:
  void OnCommand(UINT id);
  void OnUpdateCommand(CCmdUI* ui);
  void OnSegment(int mode);
  void OnOptions();
  void OnColorCube();
  void OnHistogram(bool rgb);
  void OnSplitObjects();
  void OnResult();
  // Writes the labels into target (keeping a clean copy first when keep), the listed objects only
  // when numbers is given.
  void DrawLabels(PackedDib* target, bool keep, const int32_t* numbers, int count);
  // A new rendering of the count result in place of the image: labels drawn, the old image freed,
  // a still image marked modified.
  void TakeRendering(PackedDib* rendered);
  // An open count result dialog shown the current results again.
  void RefreshResults();
  // A new count window for a rendering of engine (both taken over, or freed when it fails).
  void OpenCountWindow(PackedDib* rendered, CObjCount* engine, int method, const CountRenderParams& params,
                       const zv::count::CountLabelFilter& filter);
  // The colour under a client point for the open colour-cube dialog, 0x00BBGGRR or 0xFF000000.
  uint32_t SampleColor(CPoint client) const;
  zv::count::CountSettings Settings() const;

  CScopeView* m_View;
  DECLARE_MESSAGE_MAP()
};
