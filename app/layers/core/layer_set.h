// Layers, the layer set of one image view and its selection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/layers/core/geometry.h"
#include "app/layers/core/shape.h"

namespace zv::layers {

// LayerEvent codes used by this library
enum LayerEvent : int32_t {
  kEventRemovedAll = 0,
  kEventReset = 1,
  kEventLoaded = 2,
  kEventResolution = 3,
  kEventImageRect = 4,
  kEventLayerAdded = 5,
  kEventLayerRemoved = 6,
  kEventVisibility = 7,
  kEventCurrentLayer = 8,
  kEventZOrder = 9,
  kEventShapesAdded = 10,
  kEventShapesRemoved = 11,
  kEventGeometry = 12,
  kEventAppearance = 13,
  kEventSelection = 14,
  kEventSelectionNotEmpty = 15,
  kEventShapeName = 16,
  // changes that belong to no set: the unit table, the current length unit, the angle unit, the
  // decimal places of the values, the show-all-angles flag
  kEventUnitTable = 17,
  kEventLengthUnit = 18,
  kEventAngleUnit = 19,
  kEventDecimals = 20,
  kEventShowAllAngles = 21,
  kEventShiftAll = 23
};

// The measurement-table row of a shape: number, name, centre, diameter, area, perimeter, angle, end
// point, start point, distance, width, height.
struct MeasureRow {
  std::u16string cells[12];   // each at most 31 characters
};
// The same cells uncut (the exports write whole numbers).
bool GetMeasureCells(const Shape& shape, int32_t index, std::u16string cells[12]);

struct ShapeChangeInfo {
  int32_t count = 0;
  int32_t layer = -1;
  const int32_t* indices = nullptr;
};

class CLayer {
 public:
  explicit CLayer(CLayerSet* owner) : owner_(owner) {}
  virtual ~CLayer() = default;

  int32_t visible_ = 1;
  CLayerSet* owner_;
  std::vector<std::unique_ptr<Shape>> shapes_;
  char16_t name_[64] = {};

  // Appends the shape, takes ownership, corrects its label type and reports event 10 (not while loading).
  void AddShape(Shape* shape);
  // Takes the shape without any report (the loaders).
  void Adopt(std::unique_ptr<Shape> shape);
  int32_t IndexOf(const Shape* shape) const;
  int32_t IndexInSet() const;

 private:
  void ZOrder(int how);

 public:
  // Takes the shape out of the list and destroys it (deselected first); event 11. The modified-callback
  // is the caller's.
  void RemoveShape(Shape* shape);
  // The measurement list's Delete key: asks "ids_layerdll_removeitem", then modified-callback and RemoveShape.
  void RemoveShapeAt(int32_t index);
  // Destroys every shape, no event.
  void RemoveAllShapes();
  // Edit > Delete (no copy, confirm) and Edit > Cut (copy, no confirm) of the selected shapes.
  void DeleteSelection(bool copy_first, bool confirm);
  void InvalidateSelected() const;
  // Drawing order of the one selected shape: the end of the list is drawn last, on top. Nothing
  // unless exactly one shape of this layer is selected; else event 9 even when nothing moved.
  void MoveToTop();
  void MoveToBottom();
  void MoveUp();
  void MoveDown();

  bool Save(ByteWriter& w, int32_t ox, int32_t oy) const;
  bool Load(ByteReader& r, uint8_t version);
  uint32_t GetSaveSize() const;
  bool GetMeasureRow(int32_t index, MeasureRow& row) const;

  // Inverts the visible flag and repaints.
  void ToggleVisible();
  // Measures every shape's label rectangles (the surface carries the label font).
  void CalcLabelRects(DrawSurface& dc);
  // Every shape of the layer, selected in list order (events 14 and 15 when that changed).
  void SelectAll();
  // The select tool's rubber band (view coordinates): adds the shapes inside it.
  void SelectInRect(const Rc& view_rect);
  // The position of the most recently selected shape, -1 when none or the selection is inactive.
  int32_t GetSelectedIndex() const;
  // The topmost shape whose drawn label contains the client point, with the label part.
  Shape* FindShapeByLabel(Pt client, int32_t& part) const;
};

struct CShapeSelection {
  int32_t zoom_num = 1, zoom_den = 1;
  Pt origin;   // view position of image pixel (0, 0)
  int32_t active = 0;
  std::vector<Shape*> selected;
  int32_t cursor_index = -1;

  // view = image * num / den + origin, each coordinate rounded like MulDiv; and back
  Pt ImageToView(Pt p) const;
  Pt ViewToImage(Pt p) const;
  Rc ImageToView(const Rc& r) const;
  Rc ViewToImage(const Rc& r) const;
  // zoom 1/1, origin 0,0, inactive, no part, nothing selected (nothing repainted)
  void Reset();
};

class CLayerSet {
 public:
  // Joins the list of live sets (event 1 before any listener can hear it). The environment outlives
  // the set; the set's shapes are made with it.
  explicit CLayerSet(LayerEnvironment& env);
  // RemoveAll, then leaves the list and the lookup cache.
  ~CLayerSet();
  CLayerSet(const CLayerSet&) = delete;
  CLayerSet& operator=(const CLayerSet&) = delete;

  LayerEnvironment& env_;
  std::vector<std::unique_ptr<CLayer>> layers_;
  CLayer* current_ = nullptr;
  int32_t current_index_ = -1;
  Rc image_rect_;
  double pixel_size_ = 0;
  uint32_t stored_word_ = 0;
  std::unique_ptr<CShapeSelection> selection_ = std::make_unique<CShapeSelection>();
  int32_t redraw_ = 0;
  void* view_window_ = nullptr;   // the view's window (parent of the edit dialogs, clipboard owner)

  // View services: repaint of the whole view, the modified-callback and the event report.
  std::function<void()> invalidate_view;
  std::function<void()> modified;
  std::function<void(int32_t event, const void* data)> notify;

  void Report(int32_t event, const void* data);
  bool IsCalibrated() const;
  double PixelsPerUnit() const;

  void Repaint();   // the whole view and the redraw flag
  int32_t GetShapeCount() const;
  int32_t GetVisibleShapeCount() const;

  // The view became the active one: handles show, and the set is g_ActiveLayerSet.
  void Activate();
  // A new frame size of a live view: back to the state of a new set, keeping view, callbacks and
  // selection object; event 1.
  void Reset();
  // Normalised; event 4.
  bool SetImageRect(const Rc& r);
  // Pixels per metre; repaint, event 3.
  void SetResolution(double pixels_per_metre);
  // The view point maps into the image rectangle (edges included).
  bool IsPointInImage(Pt view_point) const;
  // After a crop: every shape moves by (-dx, -dy); event 23.
  void ShiftAll(int32_t dx, int32_t dy);
  // Nothing for the current layer or an index out of range; event 7.
  void SetLayerVisible(int32_t index, int32_t visible);
  // The first layer of exactly that name; else false with -1 for the background entry's text, -2.
  bool FindLayerByName(std::u16string_view name, int32_t& index) const;
  // Appends a layer (name cut to 63 characters), event 5, and makes it current.
  CLayer* AddLayer(std::u16string_view name);
  int32_t IndexOf(const CLayer* layer) const;
  // Destroys every layer and forgets the selection.
  void RemoveAll();
  // An index out of range leaves no current layer; the selection is cleared and the layer shown.
  int32_t SetCurrentLayer(int32_t index);
  // Refuses with a message when there is no layer or it is the current one; asks
  // "ids_layerdll_removelayer" first. Event 6.
  bool RemoveLayer(int32_t index);
  // Measurements > Scale bar at an image point: asks the length (pixels uncalibrated, metres
  // calibrated), makes a current layer when there is none, adds the bar and selects it.
  void InsertScalebar(Pt at);
  // RemoveAll, no current layer, message "ids_layerdll_errordata"; answers false.
  bool ReportDamagedData();
  // Repaints and empties the selection; no event.
  void ClearSelection();
  // The part of the shape at the image point becomes the selection's part; the shape is selected
  // alone when it has one. Events 14 and 15 on a change; answers the part or -1.
  int32_t SelectAtPart(Shape* shape, Pt image_point);
  // Adds the shape to the selection (alone unless add); nothing when it is selected already. With
  // report, a change of membership raises event 14, and 15 when the selection is not empty.
  void Select(Shape* shape, bool report, bool add);
  void Deselect(Shape* shape);
  // Events 14 and 15 when the membership differs from the snapshot taken before a change.
  std::vector<Shape*> SelectionSnapshot() const;
  void ReportSelectionChange(const std::vector<Shape*>& before);
  bool IsSelected(const Shape* shape) const;
};

// The live sets in order of creation, the one of the active view and the lookup by view window.
const std::vector<CLayerSet*>& LayerSets();
CLayerSet*& ActiveLayerSet();
CLayerSet* GetLayerSet(const void* view);
// Every set marked for redraw and its view repainted (after the measurement options change).
void RepaintAllLayerSets();
// "ids_layerdll_background": the entry that stands for no current layer.
std::u16string GetBackgroundLayerName(const LayerEnvironment& env);

bool IsPointInImage(Pt view_point, const void* view);
// On the active set: toggles a layer's visibility (never the current one); event 7.
void ToggleLayerVisible(int32_t index);
// A drawing tool's finished shape: into the current layer of the view's set, then the modified-callback.
void AddShapeToCurrentLayer(const void* view, Shape* shape);
// The measurement list's row: selects that shape of the active set's current layer alone.
void SelectShapeAtIndex(int32_t index);
void SelectShapeInView(const void* view, Shape* shape, bool add);
Shape* IsShapeSelectedInView(const void* view, const Shape* shape);
Shape* GetLastSelectedShape(const void* view);

}   // namespace zv::layers
