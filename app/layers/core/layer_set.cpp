#include "app/layers/core/layer_set.h"

#include <algorithm>

#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

void CLayer::AddShape(Shape* shape) {
  shape->layer_ = this;
  shape->label_type_ = CorrectLabelType(shape->GetKind(), shape->label_type_);
  shapes_.emplace_back(shape);
  if (!LayerState().loading && owner_) {
    int32_t index = int32_t(shapes_.size()) - 1;
    ShapeChangeInfo info{1, owner_->IndexOf(this), &index};
    owner_->Report(kEventShapesAdded, &info);
  }
}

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

int32_t CLayer::Index() const {
  return owner_ ? owner_->IndexOf(this) : -1;
}

uint32_t CLayer::GetSaveSize() const {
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
    if (!s->Save(w, ox, oy) || w.Size() - before != s->GetSaveSize()) return false;
  }
  return true;
}

bool CLayer::Load(ByteReader& r, uint8_t version) {
  shapes_.clear();
  int32_t count = 0;
  if (!r.I32(count) || !r.I32(visible_) || count < 0) return false;
  if (version <= 2) {
    char name[64];
    if (!r.Bytes(name, 64)) return false;
    name[63] = 0;
    CopyUnits(name_, 64, FromAnsi(name, 64));
    if (version == 1 && !r.Skip(212)) return false;
  } else {
    if (!r.Units(name_, 64)) return false;
    name_[63] = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<Shape> s = CreateShapeFromRecord(r, version);
    if (!s) {
      shapes_.clear();
      ShowLayerMessage("ids_layerdll_errorfile");
      return false;
    }
    Adopt(std::move(s));
  }
  return true;
}

bool GetMeasureCells(const Shape& s, int32_t index, std::u16string cells[12]) {
  for (int i = 0; i < 12; ++i) cells[i].clear();
  cells[0] = Ascii(std::to_string(index + 1));
  cells[1] = s.Name();
  PtD c;
  if (s.GetCenter(c)) cells[2] = FormatPoint(c);
  FormatDiameterText(cells[3], s);
  FormatAreaText(cells[4], s);
  FormatLengthText(cells[5], s);
  FormatAngleText(cells[6], s);
  FormatEndPointText(cells[7], s);
  FormatStartPointText(cells[8], s);
  double v = 0;
  if (s.GetDistance(v)) cells[9] = FormatSingle(v);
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

CLayerSet::CLayerSet() = default;
CLayerSet::~CLayerSet() = default;

void CLayerSet::Report(int32_t event, const void* data) {
  if (LayerState().loading) return;
  if (notify) notify(event, data);
}

bool CLayerSet::IsCalibrated() const {
  return zv::layers::IsCalibrated(pixel_size_);
}
double CLayerSet::PixelsPerUnit() const {
  return zv::layers::PixelsPerUnit(pixel_size_);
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
  return l;
}

int32_t CLayerSet::IndexOf(const CLayer* layer) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].get() == layer) return int32_t(i);
  return -1;
}

void CLayerSet::RemoveAll() {
  if (selection_) selection_->selected.clear(), selection_->cursor_index = -1;   // no pointer outlives its shape
  layers_.clear();
  current_ = nullptr;
  current_index_ = -1;
  redraw_ = 1;
  Report(kEventRemovedAll, this);
}

void CLayerSet::SetCurrentLayer(int32_t index) {
  int32_t old = current_index_;
  if (index < 0 || index >= int32_t(layers_.size())) index = -1;
  if (selection_) selection_->selected.clear();
  current_index_ = index;
  current_ = index >= 0 ? layers_[size_t(index)].get() : nullptr;
  int32_t data[2] = {old, index};
  if (old != index) Report(kEventCurrentLayer, data);
}

bool CLayerSet::ReportDamagedData() {
  RemoveAll();
  SetCurrentLayer(-1);
  ShowLayerMessage("ids_layerdll_errordata");
  return false;
}

void CLayerSet::Select(Shape* shape, bool report, bool add) {
  if (!selection_) return;
  auto& sel = selection_->selected;
  bool changed = false;
  if (!add && !sel.empty()) sel.clear(), changed = true;
  if (shape && std::find(sel.begin(), sel.end(), shape) == sel.end()) sel.push_back(shape), changed = true;
  if (report && changed) Report(kEventSelection, this);
}

bool CLayerSet::IsSelected(const Shape* shape) const {
  if (!selection_ || !current_) return false;
  const auto& sel = selection_->selected;
  return std::find(sel.begin(), sel.end(), shape) != sel.end();
}

}   // namespace zv::layers
