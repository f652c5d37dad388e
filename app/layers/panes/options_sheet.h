// The measurement options: one modal sheet with its pages in a list (general, length units, angle
// units, measurement table, default appearance).
#pragma once

#include "app/layers/panes/default_page.h"
#include "app/layers/ui/layer_pages.h"
#include "platform/afx/ext/afxcolorbutton.h"

namespace zv::layers {

// Works on copies of the general settings; the initial values below are replaced from the settings
// in the constructor.
class CGeneralPage : public CMFCPropertyPage {
 public:
  CGeneralPage();
  // decimal_ is the combo's zero-based index, 0 to 5, and font_size_ must lie in 5 to 72 to be
  // applied.
  int decimal_ = 1, font_size_ = 15, draw_size_unit_ = 1, label_name_ = 1;
  CMFCColorButton color_;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnApply() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void ApplySettings();

 private:
  CString title_;
};

class CMeasureListPage : public CMFCPropertyPage {
 public:
  CMeasureListPage();
  CCheckListBox list_;
  // Parallel arrays by row: order_[i] is the column kind shown in row i and visible_[i] its check,
  // so both must be swapped together.
  int32_t order_[12] = {}, visible_[12] = {};
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void FillList();
  void Move(int by);
  void Defaults();
  void UpdateButtons();

 private:
  CString title_;
};

class CDefOptionSheet : public CMFCPropertySheet {
 public:
  explicit CDefOptionSheet(int page);
  CUnitPage unit_;
  CAunitPage aunit_;
  CGeneralPage general_;
  CMeasureListPage list_;
  CPropPage prop_;
  int nav_width_ = 90;

 private:
  // The page titles point into these strings, so they must not change while the sheet is in use.
  CString caption_, unit_title_, aunit_title_, prop_title_;
};

}   // namespace zv::layers
