// The options sheet's page of default appearance: one grid group per measurement kind, edited rows
// written into the module's settings when the sheet applies, "Defaults" putting the factory values
// back into the rows.
#pragma once

#include <functional>
#include <vector>

#include "app/layers/panes/property_items.h"
#include "platform/afx/ext/afxpropertysheet.h"

namespace zv::layers {

class CPropPage : public CMFCPropertyPage {
 public:
  CPropPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnDefaults();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  CMFCPropertyGridCtrl grid_;
  // One row: what it edits, its range, its factory colour and its reset value (none: kept).
  struct Row {
    int32_t id = 0;
    int32_t kind = -1;   // the label type's kind
    int lo = 0, hi = 0;
    COLORREF automatic = 0;
    bool has_reset = false;
    int32_t reset = 0;
    std::function<int32_t()> get;
    std::function<void(int32_t)> set;
  };
  struct Group {
    const char* title;
    std::vector<Row> rows;
  };
  std::vector<Group> groups_;

 protected:
  CMFCPropertyGridProperty* MakeRow(const Row& row);
  int32_t ReadRow(const Row& row, CMFCPropertyGridProperty* prop) const;
  void BuildGroups();
};

}   // namespace zv::layers
