// A small line chart control: up to four data sets of values appended one by one, each with a colour,
// a style and a pen width; x labels with a step between the shown ones; y divisions; a title, an
// x-axis title and a legend. It paints itself and can save itself as a bitmap file.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

class CHMXChart : public CWnd {
 public:
  static constexpr int kDataSets = 4;
  struct DataSet {
    std::vector<double> values;
    COLORREF colour = RGB(0, 0, 0);
    int style = 1;   // 1 = lines
    int pen = 1;
    CString name;
  };

  BOOL AddValue(int set, double value);
  BOOL SetDataColour(int set, COLORREF colour);
  BOOL SetDataStyle(int set, int style);
  BOOL SetDataPen(int set, int width);
  BOOL SetDataName(int set, const CString& name);
  void AddXLabel(const CString& label) { m_labels.push_back(label); }
  void SetXLabelStep(int step) { m_labelStep = step < 1 ? 1 : step; }
  void SetYDivisions(int divisions) { m_yDivisions = divisions < 1 ? 1 : divisions; }
  void SetTitle(const CString& title) { m_title = title; }
  void SetXAxisTitle(const CString& title) { m_xTitle = title; }
  void ClearData();
  void Redraw();
  // The colour dialog with the current background; OK sets it and repaints.
  BOOL ChooseBackground();
  // The save dialog ("Chart", .bmp); OK writes the chart as a BMP file.
  BOOL SaveAsBitmap();
  BOOL WriteBitmapFile(const CString& path);

  // Paints the whole chart into dc over r.
  void Paint(HDC dc, const RECT& r);

  const DataSet& Data(int set) const { return m_sets[set]; }
  const std::vector<CString>& Labels() const { return m_labels; }
  int XLabelStep() const { return m_labelStep; }
  int YDivisions() const { return m_yDivisions; }
  const CString& Title() const { return m_title; }
  const CString& XAxisTitle() const { return m_xTitle; }
  COLORREF m_background = RGB(255, 255, 255);

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()
  DataSet m_sets[kDataSets];
  std::vector<CString> m_labels;
  int m_labelStep = 1;
  int m_yDivisions = 10;
  CString m_title, m_xTitle;
};
