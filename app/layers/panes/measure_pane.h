// The measurement pane: one table row per shape of the active set's current layer, cells formatted
// from the shape whenever they are drawn, the visible column kinds in the user's order.
#pragma once

#include "app/common/controls/list_ctrl_cy.h"
#include "app/common/styles/vm_dialog.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/panes/pane_base.h"

namespace zv::layers {

class CMeasureList : public CListCtrlCy {
 public:
  bool InsertColumns();
  void SaveColumnWidths();
  void Refill();
  void SyncSelection();
  void AppendRows(const ShapeChangeInfo& info);
  void RemoveTrailingRows(const ShapeChangeInfo& info);
  void RedrawRows(const ShapeChangeInfo& info);
  void RedrawAll();
  void OnLayerEvent(const CLayerSet* set, int32_t event, const void* data);
  // The context menu at a screen point (the right button).
  void ShowMenu(CPoint screen);

  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnGetDispInfo(NMLVDISPINFOW* info);
  void OnItemChanged();
  void OnKeyDown(NMHDR* header, LRESULT* result);
  void OnInitMenu(HMENU menu);
};

class CMeasurementPane;
CMeasurementPane*& MeasurementPane();

class CMeasurementPane : public CModulePane<CMeasurementPane, MeasurementPane> {
 public:
  CMeasurementPane() : CModulePane(list_) {}
  CMeasureList list_;
  CVmHeaderCtrl header_;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void PaintFrame(CDC& dc, const CRect& frame) override;
};

void NotifyMeasurementPane(const CLayerSet* set, int32_t event, const void* data);
void SetMeasureListColors(COLORREF text, COLORREF background);
// The measurement options sheet opened on a page (options_sheet.cpp).
void ShowMeasurementOptions(int page);

}   // namespace zv::layers
