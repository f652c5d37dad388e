#include "app/layers/core/pixel_map.h"

#include <algorithm>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"

namespace zv::layers {

PixelMap PixelMap::Translate(int32_t dx, int32_t dy) {
  PixelMap m;
  m.tx = -dx, m.ty = -dy;
  return m;
}

// Pixel (x, y) of a width x height picture lies, after one clockwise quarter turn, at
// (height - 1 - y, x); two turns give (width - 1 - x, height - 1 - y), three (y, width - 1 - x).
PixelMap PixelMap::Turn(int32_t quarters, int32_t width, int32_t height) {
  PixelMap m;
  switch (quarters) {
    case 1: m = {0, -1, 1, 0, height - 1, 0}; break;
    case 2: m = {-1, 0, 0, -1, width - 1, height - 1}; break;
    case 3: m = {0, 1, -1, 0, 0, width - 1}; break;
    default: break;
  }
  return m;
}

PixelMap PixelMap::MirrorX(int32_t width) {
  return {-1, 0, 0, 1, width - 1, 0};
}

PixelMap PixelMap::MirrorY(int32_t height) {
  return {1, 0, 0, -1, 0, height - 1};
}

PixelMap Compose(const PixelMap& a, const PixelMap& b) {
  PixelMap m;
  m.xx = a.xx * b.xx + a.xy * b.yx;
  m.xy = a.xx * b.xy + a.xy * b.yy;
  m.yx = a.yx * b.xx + a.yy * b.yx;
  m.yy = a.yx * b.xy + a.yy * b.yy;
  m.tx = a.xx * b.tx + a.xy * b.ty + a.tx;
  m.ty = a.yx * b.tx + a.yy * b.ty + a.ty;
  return m;
}

// The matrix part is a turn or a mirror: its inverse is its transpose.
PixelMap Inverse(const PixelMap& m) {
  PixelMap r;
  r.xx = m.xx, r.xy = m.yx, r.yx = m.xy, r.yy = m.yy;
  r.tx = -(r.xx * m.tx + r.xy * m.ty);
  r.ty = -(r.yx * m.tx + r.yy * m.ty);
  return r;
}

namespace {

// Both corners through the map, normalised.
Rc MapBox(const Rc& r, const PixelMap& m) {
  const Pt a = m.Apply({r.left, r.top}), b = m.Apply({r.right, r.bottom});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The box keeps its size (its axes follow a quarter turn only for measured rectangles, not for texts)
// and its centre moves through the map.
Rc MapKeepingSize(const Rc& r, const PixelMap& m) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  const Pt c = m.Apply({r.left + w / 2, r.top + h / 2});
  return {c.x - w / 2, c.y - h / 2, c.x - w / 2 + w, c.y - h / 2 + h};
}

void MapPoints(Pt* pts, size_t n, const PixelMap& m) {
  for (size_t i = 0; i < n; ++i) pts[i] = m.Apply(pts[i]);
}

}   // namespace

void MapShape(Shape& shape, const PixelMap& m) {
  if (m.IsIdentity()) return;
  if (auto* r = dynamic_cast<Rect*>(&shape)) {
    if (r->IsLine()) {
      // A line keeps its start and end; a vertical line turned a quarter is a horizontal one.
      const Pt a = m.Apply({r->rect_.left, r->rect_.top}), b = m.Apply({r->rect_.right, r->rect_.bottom});
      r->rect_ = {a.x, a.y, b.x, b.y};
      if (m.SwapsAxes() && r->subtype_ != kSubLine) r->subtype_ = r->subtype_ == kSubVLine ? kSubHLine : kSubVLine;
    } else {
      r->rect_ = MapBox(r->rect_, m);
    }
    r->ResetLabelRects();
  } else if (auto* c = dynamic_cast<Circle*>(&shape)) {
    MapPoints(c->p_, std::size(c->p_), m);
    c->rect_ = MapBox(c->rect_, m);
    c->ResetLabelRects();
  } else if (auto* p = dynamic_cast<Poly*>(&shape)) {
    MapPoints(p->pts_.data(), p->pts_.size(), m);
    p->rect_ = MapBox(p->rect_, m);
  } else if (auto* l = dynamic_cast<Line2*>(&shape)) {
    MapPoints(l->p_, std::size(l->p_), m);
    l->rect_ = MapBox(l->rect_, m);
    l->ResetLabelRects();
  } else if (auto* a = dynamic_cast<Angle*>(&shape)) {
    MapPoints(a->p_, std::size(a->p_), m);
    a->rect_ = MapBox(a->rect_, m);
  } else {
    // Points, texts, scale bars and pairs: the box around the moved centre.
    shape.rect_ = MapKeepingSize(shape.rect_.Normalized(), m);
  }
  shape.label_rect_ = Rc{};
}

void MapAllShapes(CLayerSet& set, const PixelMap& m) {
  if (m.IsIdentity() || set.GetShapeCount() == 0) return;
  for (auto& layer : set.layers_)
    for (auto& s : layer->shapes_) MapShape(*s, m);
  set.Report(kEventShiftAll, &set);
  set.Repaint();
}

}   // namespace zv::layers
