// The shape kinds: point, rectangle/ellipse/line, circle forms, polygon and curves, parallel and
// perpendicular lines, angles, text and scale bar.
#pragma once

#include <string>
#include <vector>

#include "app/layers/core/shape.h"

namespace zv::layers {

// What every shape kind answers itself: drawing, copying, its record and its property grid.
#define ZV_SHAPE_OWN_OVERRIDES                                         \
  void Draw(DrawSurface& dc) override;                                 \
  Shape* Clone(CLayer* layer) const override;                          \
  bool Save(ByteWriter& w, int32_t ox, int32_t oy) const override;     \
  bool Load(ByteReader& r, uint32_t length, uint8_t version) override; \
  bool GetProperties(PropertyRecord& rec) const override;

// What the kinds edited point by point (circle forms, polygons and curves, parallel and perpendicular
// lines, angles) answer themselves: handles, hit tests, creation by clicks and moves.
#define ZV_SHAPE_POINT_EDIT_OVERRIDES                            \
  void GetHandlePoint(int32_t index, PtD& out) const override;   \
  bool HitTest(Pt p) const override;                             \
  bool IsInsideRect(const Rc& r) const override;                 \
  bool ClampOffset(int32_t& dx, int32_t& dy) const override;     \
  void MoveHandle(int32_t handle, Pt p, uint32_t keys) override; \
  void TrackCreate(Pt p) override;                               \
  bool AddCreatePoint(Pt p) override;                            \
  void Offset(int32_t dx, int32_t dy) override;                  \
  void ShiftBack(int32_t dx, int32_t dy) override;

class Point : public Shape {
 public:
  explicit Point(LayerEnvironment& env);
  Point(LayerEnvironment& env, Pt at);
  int32_t half_ = 0;   // cross half-length

  ZV_SHAPE_OWN_OVERRIDES
  void GetGeometry(ShapeGeometry& g) const override;
  int32_t GetLabelAnchor(Pt& anchor) const override;
  bool FormatLabel(std::u16string& out) const override;
  int32_t GetHandleCount() const override { return 1; }
  void GetHandleRect(int32_t index, RcD& out) const override;
  bool HitTest(Pt p) const override;
  bool IsInsideRect(const Rc& r) const override;
  void MoveHandle(int32_t handle, Pt p, uint32_t keys) override;
  CursorId GetHandleCursor(int32_t) const override { return CursorId::kMove; }
  uint32_t GetSaveSize() const override { return 201; }
  int32_t GetPoints(PtD* out) const override;
  bool GetCenter(PtD& p) const override;
  bool SetPointProperty(int32_t index, const PointItem& item, char16_t letter) override;
  bool SetProperty(const AppearanceItem& item) override;
};

enum RectSubtype : int32_t { kSubRect = 0, kSubEllipse = 2, kSubLine = 3, kSubVLine = 4, kSubHLine = 5 };

class Rect : public Shape {
 public:
  explicit Rect(LayerEnvironment& env);
  Rect(LayerEnvironment& env, int32_t subtype, const Rc& r);
  int32_t subtype_ = 0, arrow1_ = 0, arrow2_ = 0;
  Pt dim1_offset_, dim2_offset_;
  Rc dim1_rect_, dim2_rect_;

  bool IsLine() const { return subtype_ == kSubLine || subtype_ == kSubVLine || subtype_ == kSubHLine; }
  ZV_SHAPE_OWN_OVERRIDES
  int32_t GetKind() const override;
  void GetGeometry(ShapeGeometry& g) const override;
  int32_t GetLabelAnchor(Pt& anchor) const override;
  bool FormatLabel(std::u16string& out) const override;
  bool IsMeasureLabel() const override;
  void DrawLabel(DrawSurface& dc, bool measure_only) override;
  void ResetLabelRects() override { dim1_rect_ = dim2_rect_ = Rc{}; }
  int32_t GetHandleCount() const override { return IsLine() ? 2 : 8; }
  void GetHandlePoint(int32_t index, PtD& out) const override;
  bool HitTest(Pt p) const override;
  bool HitTestLabel(Pt client, int32_t& part) const override;
  void MoveHandle(int32_t handle, Pt p, uint32_t keys) override;
  void TrackCreate(Pt p) override;
  void MoveLabel(int32_t dx, int32_t dy, int32_t part) override;
  CursorId GetHandleCursor(int32_t h) const override;
  uint32_t GetSaveSize() const override { return 225; }
  int32_t GetPoints(PtD* out) const override;
  bool GetArea(double& a) const override;
  bool GetPerimeter(double& p) const override;
  bool GetAngle(double& a) const override;
  bool GetEndPoint(PtD& p) const override;
  bool GetStartPoint(PtD& p) const override;
  bool GetCenter(PtD& p) const override;
  bool GetRadii(double& r1, double& r2) const override;
  bool GetWidth(double& w) const override;
  bool GetHeight(double& h) const override;
  bool SetPointProperty(int32_t index, const PointItem& item, char16_t letter) override;
  bool SetProperty(const AppearanceItem& item) override;
};

enum CircleForm : int32_t {
  kCenterRadius = 0,
  kTwoPoints = 1,
  kThreePoints = 2,
  kArcForm = 3,
  kAnnulusForm = 4,
  kTwoCirclesCR = 5,
  kTwoCircles3P = 6
};

class Circle : public Shape {
 public:
  explicit Circle(LayerEnvironment& env);
  Circle(LayerEnvironment& env, int32_t form, Pt first);
  int32_t form_ = 0;
  Pt p_[6];
  int32_t count_ = 0;
  Pt ring1_offset_, ring2_offset_;
  Rc ring1_rect_, ring2_rect_;

  bool GetCircle(CircleFit& c) const;
  bool GetFirstCircle(CircleFit& c) const;
  bool GetSecondCircle(CircleFit& c) const;
  bool IsComplete() const;
  double CircleTolerance() const;
  // The defined points in click order.
  int DefinedPoints(Pt* out) const;
  void AddTwoCircleRows(PropertyRecord& rec) const;
  // Whether handle h moves a whole circle (the centre handles).
  bool IsCentreHandle(int32_t h) const;
  // Forms 5 and 6: one circle of the pair moves, the offset limited so the whole shape stays inside.
  void MoveFirstCircle(int32_t dx, int32_t dy);
  void MoveSecondCircle(int32_t dx, int32_t dy);

  ZV_SHAPE_OWN_OVERRIDES
  ZV_SHAPE_POINT_EDIT_OVERRIDES
  int32_t GetKind() const override;
  void GetGeometry(ShapeGeometry& g) const override;
  int32_t GetLabelAnchor(Pt& anchor) const override;
  bool HasLabel() const override;
  bool IsLabelShown() const override;
  bool FormatLabel(std::u16string& out) const override;
  bool IsMeasureLabel() const override { return form_ != kAnnulusForm; }
  void DrawLabel(DrawSurface& dc, bool measure_only) override;
  void ResetLabelRects() override { ring1_rect_ = ring2_rect_ = Rc{}; }
  int32_t GetHandleCount() const override;
  bool HitTestLabel(Pt client, int32_t& part) const override;
  int32_t HitTestPart(Pt p) const override;
  void OffsetPart(int32_t dx, int32_t dy, int32_t part) override;
  void MoveLabel(int32_t dx, int32_t dy, int32_t part) override;
  CursorId GetHandleCursor(int32_t h) const override;
  uint32_t GetSaveSize() const override { return 269; }
  bool GetAreas(double& a1, double& a2) const override;
  bool GetArea(double& a) const override;
  bool GetPerimeter(double& p) const override;
  bool GetAngle(double& a) const override;
  bool GetEndPoint(PtD& p) const override;
  bool GetStartPoint(PtD& p) const override;
  bool GetCenter(PtD& p) const override;
  bool GetCenters(PtD& c1, PtD& c2) const override;
  bool GetRadius(double& r) const override;
  bool GetRadii(double& r1, double& r2) const override;
  bool GetSecondLength(double& l) const override;
  bool GetDistance(double& d) const override;
  bool SetProperty(const AppearanceItem& item) override;
};

constexpr int32_t kMaxPolyPoints = 1024;

class Poly : public Shape {
 public:
  Poly(LayerEnvironment& env, int32_t kind);
  Poly(LayerEnvironment& env, int32_t kind, Pt first);
  std::vector<Pt> pts_;

  ZV_SHAPE_OWN_OVERRIDES
  ZV_SHAPE_POINT_EDIT_OVERRIDES
  void ClearData() override { pts_.clear(); }
  void GetGeometry(ShapeGeometry& g) const override;
  int32_t GetLabelAnchor(Pt& anchor) const override;
  bool HasLabel() const override { return label_type_ != 0; }
  bool IsLabelShown() const override;
  bool FormatLabel(std::u16string& out) const override;
  int32_t GetHandleCount() const override { return class_kind_ == kCurve && !pts_.empty() ? 1 : int32_t(pts_.size()); }
  CursorId GetHandleCursor(int32_t) const override { return CursorId::kMove; }
  uint32_t GetSaveSize() const override { return 201 + 8 * uint32_t(pts_.size()); }
  bool GetArea(double& a) const override;
  bool GetPerimeter(double& p) const override;
  bool GetCenter(PtD& p) const override;
  // The grid's edit of one vertex: the list item carries every point, one of them changed.
  bool SetPointProperty(int32_t index, const PointItem& item, char16_t letter) override;

  // Appends a point unless the shape already holds the most a record can carry.
  bool AppendPoint(Pt p);
  // Ends the creation by dropping the point that followed the mouse; false (nothing changed) below 4
  // points, the tool then removes the shape.
  bool FinishCreate();
  // Removes vertex i (from 1) while more than 3 points remain; the covering rectangle stays as it is.
  void RemoveVertex(int32_t i);
  void UpdateBounds();
};

double PolylineLength(const Pt* pts, int n, bool closed);
double PolygonArea(const Pt* pts, int n);

enum Line2Form : int32_t { kParallelForm = 0, kPerp4 = 1, kPerp3 = 2, kTwoParallels = 3 };

class Line2 : public Shape {
 public:
  explicit Line2(LayerEnvironment& env);
  Line2(LayerEnvironment& env, int32_t form, Pt first);
  Pt p_[8];
  int32_t count_ = 0, form_ = 0, aux_ = 0;
  LogPen aux_pen_;
  Pt second_offset_;
  Rc second_rect_;

  ZV_SHAPE_OWN_OVERRIDES
  ZV_SHAPE_POINT_EDIT_OVERRIDES
  int32_t GetKind() const override;
  void GetGeometry(ShapeGeometry& g) const override;
  bool HasLabel() const override { return false; }
  bool IsMeasureLabel() const override { return false; }
  void DrawLabel(DrawSurface& dc, bool measure_only) override;
  void ResetLabelRects() override { second_rect_ = Rc{}; }
  bool HitTestLabel(Pt client, int32_t& part) const override;
  void MoveLabel(int32_t dx, int32_t dy, int32_t part) override;
  int32_t GetHandleCount() const override { return count_ < 0 ? 0 : count_ > 8 ? 8 : count_; }
  int32_t HitTestPart(Pt p) const override;
  void BeginDrag(int32_t handle, uint32_t keys) override;
  void OffsetPart(int32_t dx, int32_t dy, int32_t part) override;
  CursorId GetHandleCursor(int32_t) const override { return CursorId::kMove; }
  uint32_t GetSaveSize() const override { return 297; }
  int32_t GetPoints(PtD* out) const override;
  bool GetPerimeter(double& p) const override;
  bool GetAngle(double& a) const override;
  bool GetEndPoint(PtD& p) const override;
  bool GetStartPoint(PtD& p) const override;
  bool GetSecondLength(double& l) const override;
  bool GetAngle2(double& a) const override;
  bool GetDistance(double& d) const override;
  bool SetProperty(const AppearanceItem& item) override;

  // The distance line of forms 0 and 3, from S on the reference line to E on the target line.
  // ref and target, when given, receive the reference and target segments; the answer is 2 when the
  // start was slid along the reference line by the second offset, 1 otherwise, 0 without a line.
  int ComputeDistanceLine(Pt& s, Pt& e, Pt* ref = nullptr, Pt* target = nullptr) const;
  // Middle lines of form 3, extension lines and the base copy of the perpendiculars (auxiliary pen).
  void DrawAuxiliaryLines(DrawSurface& dc) const;
  void Constrain(int index);
};

double ParallelLineDistance(PtD a, PtD b, PtD c);
double VertexAngle(Pt p1, Pt p2, Pt p3);

class Angle : public Shape {
 public:
  explicit Angle(LayerEnvironment& env);
  Angle(LayerEnvironment& env, Pt first, bool four_point);
  Pt p_[4];
  int32_t count_ = 3;
  uint8_t four_ = 0;

  ZV_SHAPE_OWN_OVERRIDES
  ZV_SHAPE_POINT_EDIT_OVERRIDES
  void GetGeometry(ShapeGeometry& g) const override;
  int32_t GetLabelAnchor(Pt& anchor) const override;
  bool IsLabelShown() const override;
  bool FormatLabel(std::u16string& out) const override;
  int32_t GetHandleCount() const override { return count_ < 0 ? 0 : count_ > 4 ? 4 : count_; }
  CursorId GetHandleCursor(int32_t) const override { return CursorId::kMove; }
  uint32_t GetSaveSize() const override { return four_ ? 230 : 221; }
  int32_t GetPoints(PtD* out) const override;
  bool GetAngle(double& a) const override;
  bool GetEndPoint(PtD& p) const override;
  bool GetStartPoint(PtD& p) const override;
  bool GetCenter(PtD& p) const override;
  bool SetPointProperty(int32_t index, const PointItem& item, char16_t letter) override;
  bool SetProperty(const AppearanceItem& item) override;
};

constexpr size_t kMaxTextUnits = 8191;   // characters a stored text can carry

class Text : public Shape {
 public:
  explicit Text(LayerEnvironment& env);
  Text(LayerEnvironment& env, const Rc& box);
  std::u16string text_;
  LogFont16 font_;
  uint32_t color_ = 0;
  int32_t format_ = 0;

  ZV_SHAPE_OWN_OVERRIDES
  void ClearData() override { text_.clear(); }
  void GetGeometry(ShapeGeometry& g) const override;
  bool HasLabel() const override { return false; }
  bool IsLabelShown() const override { return false; }
  void MoveHandle(int32_t handle, Pt p, uint32_t keys) override;
  void TrackCreate(Pt p) override;
  void Offset(int32_t dx, int32_t dy) override { Shape::Offset(dx, dy); }
  uint32_t GetSaveSize() const override { return 303 + 2 * uint32_t(std::min(text_.size(), kMaxTextUnits)); }
  // The text editor: on OK a different text replaces this one; true for OK.
  bool EditProperties() override;
  bool GetCenter(PtD& p) const override;
  bool SetProperty(const AppearanceItem& item) override;
  // Sets the text, cut to what a record can carry.
  void SetText(std::u16string_view text);
};

class Scalebar : public Shape {
 public:
  explicit Scalebar(LayerEnvironment& env);
  Scalebar(LayerEnvironment& env, Pt at, double metres, int32_t pixels);
  int32_t font_size_ = 16;
  uint32_t color_ = 0, bk_color_ = 0;
  double metres_ = 0;
  int32_t pixels_ = -1;
  int32_t flags_ = 2;
  int32_t box_w_ = 0, box_h_ = 0;

  bool PixelLength(int32_t& length) const;
  std::u16string FormatBarText() const;
  LogFont16 TextFont(int32_t dpi_y) const;
  bool TextBox(Rc& box) const;
  ZV_SHAPE_OWN_OVERRIDES
  int32_t GetHandleCount() const override { return 0; }
  bool HitTest(Pt p) const override;
  bool IsInsideRect(const Rc& r) const override;
  uint32_t GetSaveSize() const override { return 225; }
  // The length dialog of the bar's kind: true when OK brought a different length.
  bool EditProperties() override;
  bool GetPerimeter(double& p) const override;
  bool SetProperty(const AppearanceItem& item) override;
};

// The length of a bar in the current unit as its text: no trailing zeros, small values as 0.0..
std::u16string FormatScalebarLength(double metres);

}   // namespace zv::layers

#undef ZV_SHAPE_OWN_OVERRIDES
#undef ZV_SHAPE_POINT_EDIT_OVERRIDES
