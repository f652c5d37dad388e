// The property pane: one grid showing the selection of the active layer set. One selected shape
// shows its appearance (editable), its results and its coordinates (editable); two shapes show what
// they give together; anything else shows the three empty groups.
#pragma once

#include "app/layers/core/layer_set.h"
#include "app/layers/core/property_record.h"
#include "app/layers/panes/pane_base.h"
#include "app/layers/panes/property_items.h"

namespace zv::layers {

// Row tags: where a row's value lives.
enum : DWORD_PTR { kTagAppearance = 0x10000000, kTagPoint = 0x20000000, kTagResult = 0x40000000 };

class CPropertyList : public CMFCPropertyGridCtrl {
 public:
  CPropertyList();

  // The grid window (id 1) with its three groups; false when it cannot be made.
  bool CreateGrid(CWnd* parent);
  void Refresh();
  void UpdateResults();
  void UpdateGeometry();
  void UpdateAppearance();
  // Forgets the shown shape and pair (their rows stay until the next Refresh).
  void Forget();
  // Removes and deletes every row of the three groups.
  void ClearRows();
  // An edited row (the property-changed message): answers whether the grid must be repainted.
  bool OnRowChanged(CMFCPropertyGridProperty* row);
  CMFCPropertyGridProperty* Group(int i) const { return GetProperty(i); }

  Shape* shown_ = nullptr;
  Shape* pair_[2] = {nullptr, nullptr};
  PropertyRecord record_;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void ShowShape(Shape* shape);
  void ShowPair(Shape* a, Shape* b);
  void BuildAppearance(const PropertyRecord& rec);
  void BuildResults(const PropertyRecord& rec);
  void BuildPoints(const PropertyRecord& rec);
  void ClearGroup(int group);
  void SetAppearanceValues(const PropertyRecord& rec);
  void SetPointValues(const PropertyRecord& rec);
  // Results updated in place (same count) or rebuilt; true when rebuilt.
  bool ApplyResults(PropertyRecord& fresh);
  bool OnAppearanceChanged(CMFCPropertyGridProperty* row, size_t index);
  bool OnPointChanged(CMFCPropertyGridProperty* row, size_t index);
};

class CPropertyPane;
// The module's property pane (null before CreateLayerPanes and after its window went away).
CPropertyPane*& PropertyPane();

class CPropertyPane : public CModulePane<CPropertyPane, PropertyPane> {
 public:
  CPropertyPane();
  CPropertyList list_;
  // Every LayerEvent: see the dispatch in the source.
  void OnLayerEvent(int32_t event);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void PaintFrame(CDC& dc, const CRect& frame) override;
};

// Custom colours of the grid: background, text, group background = accent, lines = accent.
void SetPropertyGridColors(COLORREF text, COLORREF background, COLORREF accent);

// The shape's name dialog: a changed name is stored and reported (event 16). True for OK.
bool EditShapeName(Shape& shape, CWnd* parent);

}   // namespace zv::layers
