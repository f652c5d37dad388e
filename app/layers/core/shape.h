// The base of every measurement shape: fields, the 56 virtual operations in their fixed order, the
// common part of the shape record and the shape factory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/layers/core/byte_io.h"
#include "app/layers/core/draw_surface.h"
#include "app/layers/core/geometry.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/property_record.h"

namespace zv::layers {

class CLayer;
class CLayerSet;

// ShapeGeometry: what the image view reads of a shape (line profiles and the like).
struct ShapeGeometry {
  int32_t type = -1;
  Pt pts[8];
  PtD center;
  double radius = 0;
  std::vector<Pt> list;   // point-list types 6, 16, 17
  std::u16string name;
  void Clear() { *this = ShapeGeometry(); }
};

struct RcD {
  double left = 0, top = 0, right = 0, bottom = 0;
};

enum class CursorId { kArrow, kSizeNWSE, kSizeNS, kSizeNESW, kSizeWE, kMove, kShapeMove, kLabelMove, kCross };

enum : uint32_t { kKeyControl = 0x0008, kKeyShift = 0x0004 };   // mouse key flags

constexpr size_t kCommonRecordSize = 197;
constexpr size_t kOldCommonRecordSize = 60;

class Shape {
 public:
  // The environment gives the defaults of a new shape and, for its whole life, the settings and texts
  // it is drawn and measured with; it outlives every shape.
  Shape(LayerEnvironment& env, int32_t class_kind) : env_(&env), class_kind_(class_kind) {}
  Shape(LayerEnvironment& env, int32_t class_kind, const Rc& rect) : rect_(rect), env_(&env), class_kind_(class_kind) {}
  Shape(const Shape&) = default;
  Shape& operator=(const Shape& other);

  // The 56 virtual operations, in slot order.
  virtual ~Shape();
  virtual void ClearData() {}
  virtual int32_t GetKind() const { return class_kind_; }
  virtual void GetGeometry(ShapeGeometry& g) const { g.name = Name(); }
  virtual void Draw(DrawSurface& dc) = 0;
  virtual void DrawHandles(DrawSurface& dc);
  virtual int32_t GetLabelAnchor(Pt& anchor) const { return 0; }
  virtual bool HasLabel() const { return GetKind() != kText && label_type_ != 0; }
  virtual bool IsLabelShown() const { return GetKind() != kText && label_type_ != 0; }
  virtual bool FormatLabel(std::u16string& out) const { return false; }
  virtual bool IsMeasureLabel() const { return true; }
  virtual void DrawLabel(DrawSurface& dc, bool measure_only) {}
  virtual void ResetLabelRects() {}
  virtual void OnReserved() {}
  virtual int32_t GetHandleCount() const { return 8; }
  virtual void GetHandlePoint(int32_t index, PtD& out) const;
  virtual void GetHandleRect(int32_t index, RcD& out) const;
  virtual bool HitTest(Pt p) const;
  virtual bool IsInsideRect(const Rc& r) const;
  virtual bool HitTestLabel(Pt client, int32_t& part) const;
  virtual int32_t HitTestPart(Pt p) const { return -1; }
  virtual bool ClampOffset(int32_t& dx, int32_t& dy) const;
  virtual int32_t HitTestHandle(Pt p, int32_t mode) const;
  virtual void BeginDrag(int32_t handle, uint32_t keys) {}
  virtual void MoveHandle(int32_t handle, Pt p, uint32_t keys);
  virtual void TrackCreate(Pt p) {}
  virtual bool AddCreatePoint(Pt p) { return false; }
  virtual void Offset(int32_t dx, int32_t dy);
  virtual void OffsetPart(int32_t dx, int32_t dy, int32_t part) {}
  virtual void MoveLabel(int32_t dx, int32_t dy, int32_t part);
  virtual CursorId GetHandleCursor(int32_t handle) const;
  virtual Shape* Clone(CLayer* layer) const = 0;
  virtual void ShiftBack(int32_t dx, int32_t dy);
  virtual bool Save(ByteWriter& w, int32_t ox, int32_t oy) const;
  virtual bool Load(ByteReader& r, uint32_t length, uint8_t version);
  virtual uint32_t GetSaveSize() const = 0;
  virtual bool EditProperties() { return false; }
  virtual int32_t GetPoints(PtD* out) const { return 0; }   // out holds 8
  virtual bool GetAreas(double& a1, double& a2) const { return false; }
  virtual bool GetArea(double& a) const { return false; }
  virtual bool GetPerimeter(double& p) const { return false; }
  virtual bool GetAngle(double& a) const { return false; }
  virtual bool GetEndPoint(PtD& p) const { return false; }
  virtual bool GetStartPoint(PtD& p) const { return false; }
  virtual bool GetCenter(PtD& p) const { return false; }
  virtual bool GetCenters(PtD& c1, PtD& c2) const { return false; }
  virtual bool GetRadius(double& r) const { return false; }
  virtual bool GetRadii(double& r1, double& r2) const { return false; }
  virtual bool GetSecondLength(double& l) const { return false; }
  virtual bool GetAngle2(double& a) const { return false; }
  virtual bool GetDistance(double& d) const { return false; }
  virtual bool GetWidth(double& w) const { return false; }
  virtual bool GetHeight(double& h) const { return false; }
  virtual bool GetProperties(PropertyRecord& rec) const { return false; }
  virtual bool SetPointProperty(int32_t index, const PointItem& item, char16_t letter);
  virtual bool SetProperty(const AppearanceItem& item) { return false; }

  // Fields
  Rc rect_;
  CLayer* layer_ = nullptr;
  LayerEnvironment* env_;
  int32_t class_kind_;
  int32_t pen_flag_ = 0;
  LogPen pen_;
  int32_t brush_flag_ = 0;
  LogBrush brush_;
  Pt label_offset_;
  uint8_t label_type_ = 0;
  char16_t name_[64] = {};
  Rc label_rect_;

  std::u16string Name() const;
  void SetName(std::u16string_view name);

  LayerEnvironment& Env() const { return *env_; }
  const LayerSettings& Settings() const { return env_->settings; }

  // Context reached through the layer
  CLayerSet* Set() const;
  Rc ImageRect() const;
  double Zoom() const;   // numerator / denominator
  int32_t ToView(int32_t v) const;
  Pt ToView(Pt p) const;
  Pt ScrollOrigin() const;
  double Tolerance() const;   // hit tolerance in image pixels
  int32_t PenHalf() const { return pen_.width / 2; }
  double PixelsPerUnit() const;
  bool IsCalibrated() const;
  bool IsSelected() const;

  // Clears every drawing tool's reference to this shape, and g_DrawingWindow with each one cleared.
  void DetachFromTools() const;

  // Change reporting
  void Invalidate() const;
  void NotifyChanged(int32_t code) const;

  // Labels
  bool FormatLabelText(std::u16string& out) const;
  void CalcLabelRect(DrawSurface& dc);
  void DrawLabels(DrawSurface& dc);
  void DrawLabelText(DrawSurface& dc, std::u16string_view text, Pt anchor, int32_t code);
  bool MeasureLabel(DrawSurface& dc, std::u16string_view text, Pt anchor, int32_t code, Rc& out) const;
  bool MoveLabelRect(int32_t& dx, int32_t& dy, const Rc& label) const;

  // Shared setters of appearance items; true when the id is theirs.
  bool SetLabelTypeProperty(const AppearanceItem& item);
  bool SetPenProperty(const AppearanceItem& item);
  bool SetBrushProperty(const AppearanceItem& item);
  void AddCaptionItem(PropertyRecord& rec) const;
  void AddLabelTypeItem(PropertyRecord& rec) const;
  void AddPenItems(PropertyRecord& rec, uint32_t default_color) const;
  void AddBrushItems(PropertyRecord& rec, uint32_t default_color) const;

 protected:
  // Clamps a point to the image rectangle (unchanged without a layer set).
  Pt ClampToImage(Pt p) const;
  double Scale() const { return PixelsPerUnit(); }
};

// The shape each drawing tool holds: the one a creation tool is drawing, the select tool's. A
// destroyed shape clears its slots (Shape::DetachFromTools), so no tool keeps a dangling pointer.
enum class ToolSlot { kSelect, kPoint, kAngle, kRect, kPoly, kText, kLine2, kCircle, kCount };
Shape*& ToolShape(ToolSlot slot);

// Moves a text box whose top-left corner lies on the anchor so that the point named by the code lies
// there; answers the alignment flags.
uint32_t AlignLabelRect(Rc& r, int32_t code);

// Writes count points as int32 pairs minus the origin.
void SavePointsRelative(ByteWriter& w, const Pt* pts, int32_t ox, int32_t oy, int count);
bool LoadPoints(ByteReader& r, Pt* pts, int count);

// Reads one record and builds its shape; null for a short or unknown record or one that fails to load.
// The reader is left after the record (or after the length field when the length is below 8).
std::unique_ptr<Shape> CreateShapeFromRecord(LayerEnvironment& env, ByteReader& r, uint8_t version);

}   // namespace zv::layers
