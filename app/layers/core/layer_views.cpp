// The layer sets of the views: their list, lookup and activation, the state a view hands over
// (image rectangle, calibration, zoom and scroll), visibility, and the selection commands.
#include <algorithm>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/text_util.h"

namespace zv::layers {

namespace {

std::vector<CLayerSet*> g_LayerSets;
CLayerSet* g_active = nullptr;
// GetLayerSet's one-entry cache: the last window asked for and its set.
const void* g_cached_view = nullptr;
CLayerSet* g_cached_set = nullptr;

}   // namespace

const std::vector<CLayerSet*>& LayerSets() {
  return g_LayerSets;
}
CLayerSet*& ActiveLayerSet() {
  return g_active;
}

// A miss empties the cache before searching the list, so a window without a set is searched for
// again at each call. A null window returns at once and so cannot match the empty cache.
CLayerSet* GetLayerSet(const void* view) {
  if (!view) return nullptr;
  if (view == g_cached_view) return g_cached_set;
  g_cached_view = nullptr, g_cached_set = nullptr;
  for (CLayerSet* s : g_LayerSets)
    if (s->view_window_ == view) {
      g_cached_view = view, g_cached_set = s;
      return s;
    }
  return nullptr;
}

void RepaintAllLayerSets() {
  for (CLayerSet* s : g_LayerSets) s->Repaint();
}

void CLayer::CalcLabelRects(DrawSurface& dc) {
  for (auto& s : shapes_) s->CalcLabelRect(dc);
}

std::u16string GetBackgroundLayerName(const LayerEnvironment& env) {
  return env.Text("ids_layerdll_background");
}

CLayerSet::CLayerSet(LayerEnvironment& env) : env_(env) {
  redraw_ = 1;
  Report(kEventReset, this);
  g_LayerSets.push_back(this);
}

// RemoveAll runs while the set is still listed. After that the list, the cache and the active
// pointer drop the set, or they would dangle. The cache is also checked by window, so an entry for
// this window goes too.
CLayerSet::~CLayerSet() {
  RemoveAll();
  g_LayerSets.erase(std::remove(g_LayerSets.begin(), g_LayerSets.end(), this), g_LayerSets.end());
  if (g_cached_set == this || (view_window_ && g_cached_view == view_window_))
    g_cached_view = nullptr, g_cached_set = nullptr;
  if (g_active == this) g_active = nullptr;
}

void CLayerSet::Activate() {
  if (!selection_) return;
  selection_->active = 1;
  g_active = this;
  if (!selection_->selected.empty()) Repaint();
}

void CLayerSet::Reset() {
  // The selection holds raw pointers to shapes that the layers own, so it is emptied before the
  // layers go.
  if (selection_) selection_->Reset();
  while (!layers_.empty()) layers_.pop_back();   // from the last to the first, no event 0
  current_ = nullptr, current_index_ = -1;
  image_rect_ = Rc{};
  stored_word_ = 0;
  pixel_size_ = 0;
  redraw_ = 1;
  Report(kEventReset, this);
}

bool CLayerSet::SetImageRect(const Rc& r) {
  // Normalised because IsPointInImage relies on left <= right and top <= bottom; {100, 50, 0, 0}
  // is stored as {0, 0, 100, 50}.
  image_rect_ = r.Normalized();
  Report(kEventImageRect, &image_rect_);
  return true;
}

void CLayerSet::SetResolution(double pixels_per_metre) {
  pixel_size_ = pixels_per_metre;
  Repaint();
  Report(kEventResolution, this);
}

// The right and bottom edges count as inside. Without selection state there is no zoom or scroll
// to undo, so the point is taken as an image point as it stands.
bool CLayerSet::IsPointInImage(Pt view_point) const {
  Pt p = selection_ ? selection_->ViewToImage(view_point) : view_point;
  return p.x >= image_rect_.left && p.x <= image_rect_.right && p.y >= image_rect_.top && p.y <= image_rect_.bottom;
}

bool IsPointInImage(Pt view_point, const void* view) {
  const CLayerSet* s = GetLayerSet(view);
  return s && s->IsPointInImage(view_point);
}

// The offset is subtracted, as in ShiftBack: ShiftAll(10, 0) moves a rectangle from left 30 to
// left 20, which suits a picture that lost its ten left columns.
void CLayerSet::ShiftAll(int32_t dx, int32_t dy) {
  if (layers_.empty() || (dx == 0 && dy == 0)) return;
  for (auto& l : layers_)
    for (auto& s : l->shapes_) s->ShiftBack(dx, dy);
  Report(kEventShiftAll, this);
}

int32_t CLayerSet::GetVisibleShapeCount() const {
  size_t n = 0;
  for (const auto& l : layers_)
    if (l->visible_) n += l->shapes_.size();
  return int32_t(n);
}

// The current layer's index is refused along with those out of range. The event carries the
// address of the parameter, so a receiver must copy the index to keep it.
void CLayerSet::SetLayerVisible(int32_t index, int32_t visible) {
  if (index == current_index_ || index < 0 || index >= int32_t(layers_.size())) return;
  layers_[size_t(index)]->visible_ = visible;
  Repaint();
  if (modified) modified();
  Report(kEventVisibility, &index);
}

void CLayer::ToggleVisible() {
  visible_ = visible_ ? 0 : 1;
  if (owner_) owner_->Repaint();
}

void ToggleLayerVisible(int32_t index) {
  CLayerSet* s = g_active;
  if (!s || index == s->current_index_ || index < 0 || index >= int32_t(s->layers_.size())) return;
  s->layers_[size_t(index)]->ToggleVisible();
  if (s->modified) s->modified();
  s->Report(kEventVisibility, &index);
}

// False has two meanings, told apart by index: -1 for the background's name, -2 for an unknown
// name. Layers are compared first, so a layer bearing the background's name is found as that
// layer.
bool CLayerSet::FindLayerByName(std::u16string_view name, int32_t& index) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (UnitsView(layers_[i]->name_, 64) == name) {
      index = int32_t(i);
      return true;
    }
  index = name == GetBackgroundLayerName(env_) ? -1 : -2;
  return false;
}

void AddShapeToCurrentLayer(const void* view, Shape* shape) {
  CLayerSet* s = GetLayerSet(view);
  if (!s || !s->current_) return;
  s->current_->AddShape(shape);
  if (s->modified) s->modified();
}

// ---- selection ----

Pt CShapeSelection::ImageToView(Pt p) const {
  // Zoom first, then scroll: at zoom 3/2 and origin (10, -5) the image point (40, 20) becomes (70,
  // 25). ViewToImage undoes the steps in reverse order with the fraction swapped.
  return {MulDiv(p.x, zoom_num, zoom_den) + origin.x, MulDiv(p.y, zoom_num, zoom_den) + origin.y};
}
Pt CShapeSelection::ViewToImage(Pt p) const {
  return {MulDiv(p.x - origin.x, zoom_den, zoom_num), MulDiv(p.y - origin.y, zoom_den, zoom_num)};
}
Rc CShapeSelection::ImageToView(const Rc& r) const {
  Pt a = ImageToView(Pt{r.left, r.top}), b = ImageToView(Pt{r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}
Rc CShapeSelection::ViewToImage(const Rc& r) const {
  Pt a = ViewToImage(Pt{r.left, r.top}), b = ViewToImage(Pt{r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}
void CShapeSelection::Reset() {
  zoom_num = zoom_den = 1;
  origin = Pt{};
  active = 0;
  cursor_index = -1;
  selected.clear();
}

void CLayerSet::ClearSelection() {
  if (!selection_) return;
  if (!selection_->selected.empty()) Repaint();
  selection_->selected.clear();
}

int32_t CLayerSet::SelectAtPart(Shape* shape, Pt image_point) {
  if (!selection_) return -1;
  // The snapshot has to precede ClearSelection, or the old selection would be lost for the report.
  // A null shape or a miss still leaves the selection empty.
  std::vector<Shape*> before = SelectionSnapshot();
  ClearSelection();
  selection_->cursor_index = shape ? shape->HitTestPart(image_point) : -1;
  if (shape && selection_->cursor_index >= 0) {
    selection_->selected.push_back(shape);
    Repaint();
  }
  ReportSelectionChange(before);
  return selection_->cursor_index;
}

// The selection is rebuilt in shape order and compared with the old one; an equal result ends
// without event or repaint. The layer's last shape ends up at the back, where GetSelectedIndex
// looks.
void CLayer::SelectAll() {
  if (!owner_ || !owner_->selection_) return;
  std::vector<Shape*> before = owner_->SelectionSnapshot();
  auto& sel = owner_->selection_->selected;
  sel.clear();
  for (auto& s : shapes_) sel.push_back(s.get());
  if (owner_->SelectionSnapshot() == before) return;
  owner_->ReportSelectionChange(before);
  owner_->Repaint();
}

void CLayer::SelectInRect(const Rc& view_rect) {
  if (!owner_ || !owner_->selection_) return;
  std::vector<Shape*> before = owner_->SelectionSnapshot();
  // Shapes are stored in image pixels, so the view rectangle is converted once here. Shapes wholly
  // inside it are added to what is already selected, and the change is reported once after the
  // loop.
  Rc r = owner_->selection_->ViewToImage(view_rect);
  for (auto& s : shapes_)
    if (s->IsInsideRect(r)) owner_->Select(s.get(), false, true);
  owner_->ReportSelectionChange(before);
}

int32_t CLayer::GetSelectedIndex() const {
  if (!owner_ || !owner_->selection_ || !owner_->selection_->active || owner_->selection_->selected.empty()) return -1;
  return IndexOf(owner_->selection_->selected.back());
}

Shape* CLayer::FindShapeByLabel(Pt client, int32_t& part) const {
  if (!visible_) return nullptr;
  // From the last shape to the first, so where labels overlap the later shape wins.
  for (auto it = shapes_.rbegin(); it != shapes_.rend(); ++it) {
    Shape* s = it->get();
    bool names = s->Settings().label_name != 0;
    if ((s->IsLabelShown() || (names && s->HasLabel())) && s->HitTestLabel(client, part)) return s;
  }
  return nullptr;
}

void SelectShapeAtIndex(int32_t index) {
  CLayerSet* s = g_active;
  if (!s || !s->current_ || !s->selection_ || !s->selection_->active) return;
  if (index < 0 || index >= int32_t(s->current_->shapes_.size())) return;
  s->Select(s->current_->shapes_[size_t(index)].get(), true, false);
}

void SelectShapeInView(const void* view, Shape* shape, bool add) {
  CLayerSet* s = GetLayerSet(view);
  if (s && s->current_ && s->selection_) s->Select(shape, true, add);
}

Shape* IsShapeSelectedInView(const void* view, const Shape* shape) {
  CLayerSet* s = GetLayerSet(view);
  if (!s || !s->selection_) return nullptr;
  const auto& sel = s->selection_->selected;
  // The pointer is only compared, never followed, and comes back without its const.
  return std::find(sel.begin(), sel.end(), shape) != sel.end() ? const_cast<Shape*>(shape) : nullptr;
}

Shape* GetLastSelectedShape(const void* view) {
  CLayerSet* s = GetLayerSet(view);
  if (!s || !s->current_ || !s->selection_ || s->selection_->selected.empty()) return nullptr;
  return s->selection_->selected.back();
}

}   // namespace zv::layers
