/*
 * Manages the layers of one image, the shapes on them and the current selection. The set owns its
 * layers and a layer owns its shapes, with the end of the list as the top, while the selection
 * holds bare pointers, so the removal paths drop these before the shapes die. Changes go out
 * through Report as events, through the modified callback and through Repaint; Report is silent
 * while a block is loading. Saving and loading keep the record layout that the block code relies
 * on.
 */
#include "app/layers/core/layer_set.h"

#include <algorithm>

#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

// Takes ownership of the raw pointer. The label type is corrected to one that fits the kind of
// shape before listeners hear of it.
void CLayer::AddShape(Shape* shape) {
  shape->layer_ = this;
  shape->label_type_ = CorrectLabelType(shape->GetKind(), shape->label_type_);
  shapes_.emplace_back(shape);
  if (owner_ && !owner_->env_.loading) {
    int32_t index = int32_t(shapes_.size()) - 1;
    ShapeChangeInfo info{1, owner_->IndexOf(this), &index};
    owner_->Report(kEventShapesAdded, &info);
  }
}

// Does the same as AddShape without the event, for loading and for pasting, where the caller
// reports the shapes together.
void CLayer::Adopt(std::unique_ptr<Shape> shape) {
  shape->layer_ = this;
  shape->label_type_ = CorrectLabelType(shape->GetKind(), shape->label_type_);
  shapes_.push_back(std::move(shape));
}

int32_t CLayer::IndexOf(const Shape* shape) const {
  for (size_t i = 0; i < shapes_.size(); ++i)
    if (shapes_[i].get() == shape) return int32_t(i);
  return -1;
}

int32_t CLayer::IndexInSet() const {
  return owner_ ? owner_->IndexOf(this) : -1;
}

uint32_t CLayer::GetSaveSize() const {
  // Shape count and visibility (4 bytes each) plus 64 name units of 2 bytes: 8 + 128 = 136.
  uint32_t n = 136;
  for (const auto& s : shapes_) n += s->GetSaveSize();
  return n;
}

bool CLayer::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  w.I32(int32_t(shapes_.size()));
  w.I32(visible_);
  w.Units(name_, 64);
  for (const auto& s : shapes_) {
    size_t before = w.Size();
    // Comparing the bytes written with the announced size pins a mismatch to the shape that caused
    // it and keeps the block's total right.
    if (!s->Save(w, ox, oy) || w.Size() - before != s->GetSaveSize()) return false;
  }
  return true;
}

bool CLayer::Load(ByteReader& r, uint8_t version) {
  shapes_.clear();
  int32_t count = 0;
  if (!r.I32(count) || !r.I32(visible_) || count < 0) return false;
  // Versions 1 and 2 store the name as 64 single bytes, later ones as 64 UTF-16 units. The last
  // place is set to zero in both cases, since the stored name may lack its end.
  if (version <= 2) {
    char name[64];
    if (!r.Bytes(name, 64)) return false;
    name[63] = 0;
    CopyUnits(name_, 64, FromAnsi(name, 64));
    // Version 1 has 212 more bytes here, which are passed over unread so that the shape records
    // line up.
    if (version == 1 && !r.Skip(212)) return false;
  } else {
    if (!r.Units(name_, 64)) return false;
    name_[63] = 0;
  }
  if (!owner_) return false;   // shapes are made with the set's environment
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<Shape> s = CreateShapeFromRecord(owner_->env_, r, version);
    // Unlike on the clipboard, a record that gives no shape fails the whole layer, and the shapes
    // loaded so far are dropped.
    if (!s) {
      shapes_.clear();
      owner_->env_.services.ShowMessage("ids_layerdll_errorfile");
      return false;
    }
    Adopt(std::move(s));
  }
  return true;
}

bool GetMeasureCells(const Shape& s, int32_t index, std::u16string cells[12]) {
  // Cleared first, so a column stays empty when the shape has no such value.
  for (int i = 0; i < 12; ++i) cells[i].clear();
  // Rows are numbered from 1 for the user, while the index counts from 0.
  cells[0] = Ascii(std::to_string(index + 1));
  cells[1] = s.Name();
  PtD c;
  if (s.GetCenter(c)) cells[2] = FormatPoint(s.Env(), c);
  FormatDiameterText(cells[3], s);
  FormatAreaText(cells[4], s);
  FormatLengthText(cells[5], s);
  FormatAngleText(cells[6], s);
  // Columns 7 and 8 carry the titles the Properties pane gives a shape's first and second point
  // ("ids_layerdll_sheet7", "ids_layerdll_sheet8"). A rectangle or line runs from its start point
  // (left, top) to its end point (right, bottom); the other shapes hand out their first point as
  // the end point.
  if (dynamic_cast<const Rect*>(&s) != nullptr) {
    FormatStartPointText(cells[7], s);
    FormatEndPointText(cells[8], s);
  } else {
    FormatEndPointText(cells[7], s);
    FormatStartPointText(cells[8], s);
  }
  double v = 0;
  if (s.GetDistance(v)) cells[9] = FormatSingle(s.Env(), v);
  FormatWidthText(cells[10], s);
  FormatHeightText(cells[11], s);
  return true;
}

bool CLayer::GetMeasureRow(int32_t index, MeasureRow& row) const {
  if (index < 0 || index >= int32_t(shapes_.size())) return false;
  GetMeasureCells(*shapes_[size_t(index)], index, row.cells);
  for (auto& cell : row.cells)
    if (cell.size() > 31) cell.resize(31);
  return true;
}

void CLayer::RemoveShape(Shape* shape) {
  if (!shape) return;
  // Taken before the erase, because listeners get the position the shape had and the shape itself
  // is gone by then.
  int32_t index = IndexOf(shape);
  ShapeChangeInfo info{1, IndexInSet(), &index};
  // Must come before the erase, or the selection would keep a pointer to a destroyed shape.
  if (owner_) owner_->Deselect(shape);
  if (index >= 0) shapes_.erase(shapes_.begin() + index);   // destroys it
  if (owner_) {
    owner_->Repaint();
    owner_->Report(kEventShapesRemoved, &info);
  }
}

void CLayer::RemoveShapeAt(int32_t index) {
  if (index < 0 || index >= int32_t(shapes_.size())) return;
  // Nothing has changed yet when the user declines, so the modified callback comes after the
  // question.
  if (owner_ && !owner_->env_.services.Ask("ids_layerdll_removeitem")) return;
  if (owner_ && owner_->modified) owner_->modified();
  RemoveShape(shapes_[size_t(index)].get());
}

void CLayer::RemoveAllShapes() {
  if (owner_ && owner_->selection_) owner_->selection_->selected.clear();
  for (auto& s : shapes_) s.reset();   // in list order
  shapes_.clear();
}

void CLayer::InvalidateSelected() const {
  if (!owner_ || !owner_->selection_ || !visible_) return;
  if (!owner_->selection_->selected.empty()) owner_->Repaint();
}

void CLayer::DeleteSelection(bool copy_first, bool confirm) {
  if (!owner_ || !owner_->selection_ || owner_->selection_->selected.empty()) return;
  CLayerSet& set = *owner_;
  if (confirm && !set.env_.services.Ask("ids_layerdll_removeitem")) return;
  if (set.modified) set.modified();
  // The copy needs the shapes alive, so it is made before anything is removed.
  if (copy_first && set.env_.services.copy_selection) set.env_.services.copy_selection(set);
  InvalidateSelected();
  // A copy, because the selection is emptied below while this list still drives the removal.
  std::vector<Shape*> picked = set.selection_->selected;
  std::vector<int32_t> indices;
  // Positions are collected before the first erase, so they refer to the old list. Deleting the
  // shapes at 1 and 3 reports 1 and 3, though the second one is found at 2 by then.
  for (Shape* s : picked) indices.push_back(IndexOf(s));
  set.selection_->selected.clear();
  set.selection_->cursor_index = -1;
  for (Shape* s : picked) {
    // Looked up again, as an earlier erase may have shifted the shape.
    int32_t i = IndexOf(s);
    if (i >= 0) shapes_.erase(shapes_.begin() + i);
  }
  ShapeChangeInfo info{int32_t(indices.size()), IndexInSet(), indices.data()};
  set.Repaint();
  set.Report(kEventShapesRemoved, &info);
}

void CLayer::ZOrder(int how) {
  // Works on a single selected shape; with none or several, nothing happens.
  if (!owner_ || !owner_->selection_ || owner_->selection_->selected.size() != 1) return;
  Shape* shape = owner_->selection_->selected[0];
  int32_t i = IndexOf(shape), n = int32_t(shapes_.size());
  if (i < 0) return;
  auto at = shapes_.begin() + i;
  switch (how) {
    // Rotating keeps the order of the others: with B picked in A B C D, top gives A C D B and
    // bottom gives B A C D.
    case 0: std::rotate(at, at + 1, shapes_.end()); break;     // top: to the end
    case 1: std::rotate(shapes_.begin(), at, at + 1); break;   // bottom: to the front
    case 2:
      if (i + 1 < n) std::iter_swap(at, at + 1);
      break;
    default:
      if (i > 0) std::iter_swap(at, at - 1);
      break;
  }
  // Lives on the stack, so a listener must copy what it wants to keep after the call.
  struct {
    int32_t layer;
    Shape* shape;
  } data{IndexInSet(), shape};
  owner_->Report(kEventZOrder, &data);
  owner_->Repaint();
  shape->Invalidate();
}

void CLayer::MoveToTop() {
  ZOrder(0);
}
void CLayer::MoveToBottom() {
  ZOrder(1);
}
void CLayer::MoveUp() {
  ZOrder(2);
}
void CLayer::MoveDown() {
  ZOrder(3);
}

void CLayerSet::Report(int32_t event, const void* data) {
  // Shapes and layers made while a block loads are not announced one by one; ParseLayerBlock
  // reports the finished set.
  if (env_.loading) return;
  if (notify) notify(event, data);
}

bool CLayerSet::IsCalibrated() const {
  // The qualified name reaches the free function; the plain one would find this member instead.
  return zv::layers::IsCalibrated(pixel_size_);
}
double CLayerSet::PixelsPerUnit() const {
  return zv::layers::PixelsPerUnit(pixel_size_);
}

void CLayerSet::Repaint() {
  // The callback may be unset, but the redraw mark is set regardless.
  if (invalidate_view) invalidate_view();
  redraw_ = 1;
}

int32_t CLayerSet::GetShapeCount() const {
  size_t n = 0;
  for (const auto& l : layers_) n += l->shapes_.size();
  return int32_t(n);
}

CLayer* CLayerSet::AddLayer(std::u16string_view name) {
  layers_.push_back(std::make_unique<CLayer>(this));
  CLayer* l = layers_.back().get();
  CopyUnits(l->name_, 64, name);
  struct {
    int32_t index;
    CLayer* layer;
  } data{int32_t(layers_.size()) - 1, l};
  redraw_ = 1;
  Report(kEventLayerAdded, &data);
  // Sent after the layer-added event, so listeners know the layer before they hear that it is
  // current. It also clears the selection of the former layer.
  SetCurrentLayer(data.index);
  return l;
}

int32_t CLayerSet::IndexOf(const CLayer* layer) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].get() == layer) return int32_t(i);
  return -1;
}

void CLayerSet::RemoveAll() {
  // The active-set pointer is shared beyond this object, so it is cleared if it points here.
  if (ActiveLayerSet() == this) ActiveLayerSet() = nullptr;
  if (selection_) selection_->selected.clear(), selection_->cursor_index = -1;   // no pointer outlives its shape
  while (!layers_.empty()) layers_.pop_back();                                   // from the last to the first
  current_ = nullptr;
  current_index_ = -1;
  redraw_ = 1;
  Report(kEventRemovedAll, this);
}

int32_t CLayerSet::SetCurrentLayer(int32_t index) {
  // Choosing the current layer again is no change: no event, no modified callback, and the
  // selection stays.
  if (index == current_index_) return index;
  int32_t old = current_index_;
  // Selected shapes belong to the layer being left, so they are deselected before the switch.
  if (current_ && selection_) {
    Select(nullptr, true, false);
    Repaint();
  }
  // An index out of range means no layer: with three layers and 1 current, asking for 7 reports
  // {1, -1} and returns -1.
  if (index < 0 || index >= int32_t(layers_.size())) {
    current_ = nullptr, current_index_ = -1;
  } else {
    current_ = layers_[size_t(index)].get(), current_index_ = index;
    current_->visible_ = 1;   // a layer made current is shown
    if (selection_) Repaint();
  }
  // The current index is stored in the layer block, so changing it alters what would be saved.
  if (modified) modified();
  int32_t data[2] = {old, current_index_};
  Report(kEventCurrentLayer, data);
  return current_index_;
}

bool CLayerSet::RemoveLayer(int32_t index) {
  if (layers_.empty()) {
    env_.services.ShowMessage("ids_layerdll_only1layer");
    return false;
  }
  if (index < 0 || index >= int32_t(layers_.size())) return false;
  // Refusing the current layer also keeps current_ from pointing to a destroyed one.
  if (index == current_index_) {
    env_.services.ShowMessage("ids_layerdll_removecurrent");
    return false;
  }
  if (!env_.services.Ask("ids_layerdll_removelayer")) return false;
  CLayer* gone = layers_[size_t(index)].get();
  // Asked while the layer still exists; a hidden one leaves nothing to repaint.
  if (gone->visible_) Repaint();
  if (selection_) {   // the selection holds the current layer's shapes; none of this one may stay
    auto& sel = selection_->selected;
    sel.erase(std::remove_if(sel.begin(), sel.end(), [gone](Shape* s) { return s->layer_ == gone; }), sel.end());
  }
  layers_.erase(layers_.begin() + index);
  // Later layers move down by one: removing 1 while 3 is current makes the index 2. current_
  // itself stays valid, because the list holds pointers and the layers do not move.
  if (index < current_index_) --current_index_;
  // Carries the index the layer had before its removal.
  Report(kEventLayerRemoved, &index);
  if (modified) modified();
  return true;
}

void CLayerSet::InsertScalebar(Pt at) {
  if (!selection_) return;
  const LayerServices& st = env_.services;
  int32_t pixels = 100;
  double metres = 0;
  // Without a calibration the bar gets a length in pixels, otherwise a real length; the answer
  // picks both the dialog and the constructor arguments below.
  bool calibrated = IsCalibrated();
  if (!calibrated) {
    if (!st.edit_bar_pixels || !st.edit_bar_pixels(view_window_, pixels) || pixels <= 0) return;
  } else {
    // Written as a negation so that NaN is refused along with zero and negative lengths.
    if (!st.edit_bar_length || !st.edit_bar_length(view_window_, metres) || !(metres > kDblEpsilon)) return;
  }
  // Reached after the dialog was accepted, so cancelling it does not leave a new layer behind. An
  // existing first layer is preferred to adding one.
  if (!current_) {
    if (!layers_.empty())
      SetCurrentLayer(0);
    else
      AddLayer(u"");
  }
  if (!current_) return;
  auto* bar = calibrated ? new Scalebar(env_, at, metres, -1) : new Scalebar(env_, at, 0, pixels);
  // The layer takes ownership of the bar here, so it must be in the list before it is selected.
  current_->AddShape(bar);
  if (selection_->active) Select(bar, true, false);
  if (modified) modified();
}

bool CLayerSet::ReportDamagedData() {
  RemoveAll();
  SetCurrentLayer(-1);
  env_.services.ShowMessage("ids_layerdll_errordata");
  return false;
}

std::vector<Shape*> CLayerSet::SelectionSnapshot() const {
  std::vector<Shape*> v;
  if (selection_) v = selection_->selected;
  // Sorted by address so that two snapshots compare equal when they hold the same shapes, whatever
  // order they were picked in.
  std::sort(v.begin(), v.end());
  return v;
}

void CLayerSet::ReportSelectionChange(const std::vector<Shape*>& before) {
  std::vector<Shape*> after = SelectionSnapshot();
  // Compares contents, so clearing and selecting the same shape again between the two snapshots
  // reports nothing.
  if (after == before) return;
  Report(kEventSelection, this);
  if (!after.empty()) Report(kEventSelectionNotEmpty, nullptr);
}

void CLayerSet::Select(Shape* shape, bool report, bool add) {
  if (!selection_) return;
  auto& sel = selection_->selected;
  if (!shape && sel.empty()) return;
  // Selecting a shape that is already selected changes nothing, even without add: the other
  // selected shapes stay.
  if (shape && std::find(sel.begin(), sel.end(), shape) != sel.end()) return;
  // Taken before the list changes, as the report compares it with the state afterwards.
  std::vector<Shape*> before = SelectionSnapshot();
  // Without add the new shape replaces the selection; a null shape then just empties it.
  if (!add && !sel.empty()) {
    sel.clear();
    Repaint();
  }
  if (shape) {
    sel.push_back(shape);
    Repaint();
  }
  if (report) ReportSelectionChange(before);
}

// Sends no selection event. RemoveShape uses it and reports the removal itself.
void CLayerSet::Deselect(Shape* shape) {
  if (!selection_) return;
  auto& sel = selection_->selected;
  sel.erase(std::remove(sel.begin(), sel.end(), shape), sel.end());
  Repaint();
}

bool CLayerSet::IsSelected(const Shape* shape) const {
  // Without a current layer nothing counts as selected, whatever the list holds.
  if (!selection_ || !current_) return false;
  const auto& sel = selection_->selected;
  return std::find(sel.begin(), sel.end(), shape) != sel.end();
}

}   // namespace zv::layers
