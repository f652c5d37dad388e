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
  kEventSelection = 14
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
  int32_t Index() const;

  bool Save(ByteWriter& w, int32_t ox, int32_t oy) const;
  bool Load(ByteReader& r, uint8_t version);
  uint32_t GetSaveSize() const;
  bool GetMeasureRow(int32_t index, MeasureRow& row) const;
};

struct CShapeSelection {
  int32_t zoom_num = 1, zoom_den = 1;
  Pt origin;
  int32_t active = 0;
  std::vector<Shape*> selected;
  int32_t cursor_index = -1;
};

class CLayerSet {
 public:
  CLayerSet();
  ~CLayerSet();

  std::vector<std::unique_ptr<CLayer>> layers_;
  CLayer* current_ = nullptr;
  int32_t current_index_ = -1;
  Rc image_rect_;
  double pixel_size_ = 0;
  uint32_t stored_word_ = 0;
  std::unique_ptr<CShapeSelection> selection_ = std::make_unique<CShapeSelection>();
  int32_t redraw_ = 0;

  // View services: repaint of the whole view, the modified-callback and the event report.
  std::function<void()> invalidate_view;
  std::function<void()> modified;
  std::function<void(int32_t event, const void* data)> notify;

  void Report(int32_t event, const void* data);
  bool IsCalibrated() const;
  double PixelsPerUnit() const;

  CLayer* AddLayer(std::u16string_view name);
  int32_t IndexOf(const CLayer* layer) const;
  // Destroys every layer and forgets the selection.
  void RemoveAll();
  void SetCurrentLayer(int32_t index);
  // RemoveAll, no current layer, message "ids_layerdll_errordata"; answers false.
  bool ReportDamagedData();
  // Replaces the selection (null clears it); raises event 14 when report is set and it changed.
  void Select(Shape* shape, bool report, bool add);
  bool IsSelected(const Shape* shape) const;
};

}   // namespace zv::layers
