/*
 * Turns mouse and key events of an image view into measuring shapes on the current layer and into
 * edits of the selected ones. GetToolForMode picks one of the static tools from DrawMode(), and
 * that tool receives the events. A drawing tool adds its shape to the layer at the first click and
 * keeps a plain pointer to it in its slot, reached by shape(). Later moves and clicks shape it
 * through that slot, until it is finished, which only empties the slot, or removed from the layer.
 * The select tool keeps its drag in g_drag instead. Since tools and drag state are shared by all
 * views, one drawing or drag is under way at a time.
 */
#include "app/layers/tools/drawing_tools.h"

#include <algorithm>

#include "app/layers/core/shapes.h"

namespace zv::layers {

namespace {

CLayerSet* SetOf(ToolView& view) {
  return GetLayerSet(view.Window());
}

Pt ToImage(CLayerSet* set, Pt p) {
  // Without a set or a selection object the point comes back unchanged, so view and image
  // coordinates count as equal.
  return set && set->selection_ ? set->selection_->ViewToImage(p) : p;
}

bool InClient(ToolView& view, Pt p) {
  Rc r = view.ClientRect();
  // Right and bottom are exclusive: in a client area 100 wide, x may be 0 to 99.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

int StyleCursor() {
  switch (LayerState().settings.cursor_style) {
    case 1: return kCursorDot;
    case 2: return kCursorNone;
    default: return kCursorCross;
  }
}

// The creation tools' checks: inside the client area and the image; a press outside the image beeps.
bool CanCreateAt(ToolView& view, Pt p, bool press) {
  if (!InClient(view, p)) return false;
  // The image test takes the view point, so it has to come before any ToImage conversion.
  if (!IsPointInImage(p, view.Window())) {
    view.SetCursor(kCursorArrow);
    if (press) view.Beep();
    return false;
  }
  return true;
}

std::vector<Shape*>* Selected(CLayerSet* set) {
  // This is the live list, not a copy. Loops that change shapes therefore run over a copy of it.
  return set && set->selection_ ? &set->selection_->selected : nullptr;
}

Rc Normalized(Pt a, Pt b) {
  // A drag may go in any direction: from (50, 40) to (10, 20) gives left 10, top 20, right 50,
  // bottom 40.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// ---- the select tool's drag ----

struct Drag {
  int state = 0;   // 0 none, 1 band, 2 move, 3 handle, 4 part, 5 label
  // The band's corners are view points, while last is an image point. They must not be mixed when
  // the image is scrolled or zoomed.
  Pt band_start, band_end, last;
  int32_t handle = 0, label_part = -1;
  // The keys held at the press. MoveHandle gets these for the whole drag, not those held during
  // the move.
  uint32_t keys = 0;
  bool dragging = false, band_shown = false;
};
Drag g_drag;
// Selects how the band is shown: drawn straight onto the view, or by repainting the view and
// letting OnDraw add it.
bool g_band_repaint = false;
// The view point of the last vertex taken, used to ignore repeated events at one place. The start
// value lies outside the client area, so it matches no accepted point.
Pt g_poly_last{-1, -1};

class CSelectTool : public CTool {
 public:
  CSelectTool() : CTool(ToolSlot::kSelect) {}
  void OnLButtonDown(ToolView& view, uint32_t keys, Pt point) override {
    CLayerSet* set = SetOf(view);
    if (!set || !InClient(view, point)) return;
    Pt p = ToImage(set, point);
    g_drag.state = 0;
    auto* sel = Selected(set);
    CLayer* layer = set->current_;
    bool done = false;
    // Handles are tried first, and only with a single shape selected, so a handle can be grabbed
    // even where another shape covers it.
    if (sel && sel->size() == 1) {
      g_drag.handle = (*sel)[0]->HitTestHandle(p, 1);
      if (g_drag.handle != 0) {
        g_drag.state = 3;
        (*sel)[0]->BeginDrag(g_drag.handle, keys);
        done = true;
      }
    }
    if (!done && layer) {
      // The search runs backwards, so where shapes overlap the one added later is hit.
      for (auto it = layer->shapes_.rbegin(); it != layer->shapes_.rend(); ++it) {
        Shape* s = it->get();
        if (!s || !s->HitTest(p)) continue;
        // Control aims at a part of the shape. If no part is found, the press falls back to moving
        // the whole shape.
        if ((keys & kMkControl) && set->SelectAtPart(s, p) >= 0) {
          g_drag.state = 4;
        } else {
          g_drag.state = 2;
          // A shape that is already selected leaves the selection alone, so dragging one of
          // several selected shapes moves them all.
          if (!set->IsSelected(s)) set->Select(s, true, (keys & kMkShift) != 0);
        }
        done = true;
        break;
      }
    }
    if (!done && layer) {
      int32_t part = -1;
      // Labels are looked up with the view point, unlike the shapes above, which are hit with the
      // image point.
      if (Shape* s = layer->FindShapeByLabel(point, part)) {
        g_drag.label_part = part;
        g_drag.state = 5;
        if (!set->IsSelected(s)) set->Select(s, true, false);
        done = true;
      }
    }
    if (!done) {
      // A press on empty ground clears the selection unless Shift is held, and then starts a band.
      if (!(keys & kMkShift)) set->Select(nullptr, true, false);
      g_drag.state = 1;
    }
    g_drag.last = p, g_drag.band_start = g_drag.band_end = point, g_drag.keys = keys;
    g_drag.dragging = true;
    view.SetCapture(true);
  }

  void OnMouseMove(ToolView& view, uint32_t, Pt point) override {
    CLayerSet* set = SetOf(view);
    if (!set || !InClient(view, point)) return;
    Pt p = ToImage(set, point);
    auto* sel = Selected(set);
    CLayer* layer = set->current_;
    if (!g_drag.dragging) {
      int32_t h = sel && sel->size() == 1 ? (*sel)[0]->HitTestHandle(p, 1) : 0;
      if (h) {
        view.SetCursor(kCursorShape + static_cast<int>((*sel)[0]->GetHandleCursor(h)));
        return;
      }
      if (layer)
        for (auto it = layer->shapes_.rbegin(); it != layer->shapes_.rend(); ++it)
          if (*it && (*it)->HitTest(p)) {
            view.SetCursor(kCursorShape + static_cast<int>(CursorId::kShapeMove));
            return;
          }
      int32_t part = -1;
      if (layer && layer->FindShapeByLabel(point, part)) {
        view.SetCursor(kCursorShape + static_cast<int>(CursorId::kLabelMove));
        return;
      }
      view.SetCursor(kCursorArrow);
      return;
    }
    // The step is measured from the previous move, not from the press, because Offset adds to the
    // shape's present place. With last at (10, 10) and p at (13, 9) the step is (3, -1).
    int dx = p.x - g_drag.last.x, dy = p.y - g_drag.last.y;
    switch (g_drag.state) {
      case 1:
        if (g_band_repaint) {
          g_drag.band_shown = true;
          g_drag.band_end = point;
          view.InvalidateAll();
        } else {
          // A focus rectangle is drawn by inverting, so drawing the old one a second time erases
          // it before the new one appears.
          Rc old = Normalized(g_drag.band_start, g_drag.band_end);
          if (!old.IsEmpty()) view.DrawFocusRect(old);
          Rc now = Normalized(g_drag.band_start, point);
          if (!now.IsEmpty()) view.DrawFocusRect(now);
          g_drag.band_end = point;
        }
        return;
      case 2:
        if (sel)
          for (Shape* s : std::vector<Shape*>(*sel)) s->Offset(dx, dy);
        view.SetCursor(kCursorShape + static_cast<int>(CursorId::kShapeMove));
        break;
      case 4:
        if (sel && !sel->empty() && set->selection_->cursor_index >= 0)
          (*sel)[0]->OffsetPart(dx, dy, set->selection_->cursor_index);
        view.SetCursor(kCursorShape + static_cast<int>(CursorId::kShapeMove));
        break;
      case 5:
        if ((dx || dy) && sel && sel->size() == 1) (*sel)[0]->MoveLabel(dx, dy, g_drag.label_part);
        view.SetCursor(kCursorShape + static_cast<int>(CursorId::kLabelMove));
        break;
      case 3:
        // A handle is given the absolute point instead of a step, so rounding cannot add up over
        // the drag.
        if (g_drag.handle && sel)
          for (Shape* s : std::vector<Shape*>(*sel)) s->MoveHandle(g_drag.handle, p, g_drag.keys);
        g_drag.band_end = point;
        if (Shape* last = GetLastSelectedShape(view.Window()))
          view.SetCursor(kCursorShape + static_cast<int>(last->GetHandleCursor(g_drag.handle)));
        break;
      default: break;
    }
    // Only the states that move something get here. The band returns earlier and does not need
    // last.
    g_drag.last = p;
  }

  // Also called by AbortToolShapes without a button release. With no drag under way it only resets
  // the state and puts the mode back to 0, the select tool.
  void OnLButtonUp(ToolView& view) override {
    CLayerSet* set = SetOf(view);
    if (g_drag.state == 1) {
      // Cleared before the repaint, so that OnDraw no longer draws the band.
      g_drag.band_shown = false;
      Rc band = Normalized(g_drag.band_start, g_drag.band_end);
      if (!band.IsEmpty()) {
        if (g_band_repaint)
          view.InvalidateAll();
        else
          view.DrawFocusRect(band);
      }
      if (set && set->current_) set->current_->SelectInRect(band);
    } else if (g_drag.state != 0) {
      view.InvalidateAll();
    }
    DrawMode() = 0;
    g_drag.state = 0;
    g_drag.dragging = false;
    if (view.HasCapture()) view.SetCapture(false);
  }

  void OnDraw(ToolView& view) override {
    if (!g_band_repaint || !g_drag.band_shown) return;
    Rc band = Normalized(g_drag.band_start, g_drag.band_end);
    if (!band.IsEmpty()) view.DrawFocusRect(band);
  }
};

// Starts a shape at the image point: drawn in this view, added to its current layer, selected.
void Start(ToolView& view, Shape*& slot, Shape* shape) {
  // Slot and drawing window are set before the shape is added and selected, so code run by those
  // calls already finds the drawing in progress.
  LayerState().drawing_window = view.Window();
  slot = shape;
  AddShapeToCurrentLayer(view.Window(), shape);
  SelectShapeInView(view.Window(), shape, false);
}

void Finish(Shape*& slot) {
  // The shape stays in its layer, which owns it. Only the tool lets go of it.
  LayerState().drawing_window = nullptr;
  if (slot) slot->Invalidate();
  slot = nullptr;
}

class CPointTool : public CTool {
 public:
  CPointTool() : CTool(ToolSlot::kPoint) {}
  void OnMouseMove(ToolView& view, uint32_t, Pt point) override {
    if (CanCreateAt(view, point, false)) view.SetCursor(StyleCursor());
  }
  void OnLButtonDown(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, true)) return;
    CLayerSet* set = SetOf(view);
    if (!set || !set->current_) return;
    // A point is complete with one click, so it never enters the tool's slot.
    auto* p = new Point(set->env_, ToImage(set, point));
    set->current_->AddShape(p);
    if (set->modified) set->modified();
    set->Select(p, true, false);
  }
};

// The tools that build their shape click by click (angles, circles, parallels and perpendiculars).
class CClickTool : public CTool {
 public:
  explicit CClickTool(ToolSlot slot) : CTool(slot) {}
  void OnMouseMove(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, false)) return;
    view.SetCursor(StyleCursor());
    if (shape()) {
      shape()->TrackCreate(ToImage(SetOf(view), point));
      shape()->Invalidate();
    }
  }
  void OnLButtonDown(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, true)) return;
    CLayerSet* set = SetOf(view);
    Pt p = ToImage(set, point);
    if (!shape()) {
      // Make returns null for a mode it does not know, and then nothing is started.
      if (Shape* s = Make(set->env_, p)) Start(view, shape(), s);
      return;
    }
    // A true result means that the shape waits for more points; false means that this click
    // completed it.
    if (shape()->AddCreatePoint(p))
      shape()->Invalidate();
    else
      Finish(shape());
  }

 protected:
  virtual Shape* Make(LayerEnvironment& env, Pt p) = 0;
};

class CAngleTool : public CClickTool {
 public:
  CAngleTool() : CClickTool(ToolSlot::kAngle) {}
  Shape* Make(LayerEnvironment& env, Pt p) override { return new Angle(env, p, DrawMode() == 3); }
};

class CCircleTool : public CClickTool {
 public:
  CCircleTool() : CClickTool(ToolSlot::kCircle) {}
  Shape* Make(LayerEnvironment& env, Pt p) override {
    int form = -1;
    switch (DrawMode()) {
      case 11: form = 3; break;
      case 12: form = 0; break;
      case 13: form = 1; break;
      case 14: form = 2; break;
      case 15: form = 4; break;
      case 19: form = 6; break;
      case 20: form = 5; break;
      default: return nullptr;
    }
    return new Circle(env, form, p);
  }
};

class CLine2Tool : public CClickTool {
 public:
  CLine2Tool() : CClickTool(ToolSlot::kLine2) {}
  Shape* Make(LayerEnvironment& env, Pt p) override {
    switch (DrawMode()) {
      case 9: return new Line2(env, kParallelForm, p);
      case 10: return new Line2(env, kPerp4, p);
      case 16: return new Line2(env, kPerp3, p);
      case 21: return new Line2(env, kTwoParallels, p);
      default: return nullptr;
    }
  }
};

class CRectTool : public CTool {
 public:
  CRectTool() : CTool(ToolSlot::kRect) {}
  void OnMouseMove(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, false)) return;
    view.SetCursor(StyleCursor());
    if (shape()) {
      shape()->TrackCreate(ToImage(SetOf(view), point));
      shape()->Invalidate();
    }
  }
  void OnLButtonDown(ToolView& view, uint32_t, Pt point) override {
    int subtype = -1;
    switch (DrawMode()) {
      case 4: subtype = kSubLine; break;
      case 5: subtype = kSubRect; break;
      case 6: subtype = kSubEllipse; break;
      case 17: subtype = kSubVLine; break;
      case 18: subtype = kSubHLine; break;
      default: return;
    }
    if (!CanCreateAt(view, point, true)) return;
    // Stays false on the press that ends a shape, so the release after it does nothing.
    pressed_ = false;
    if (shape()) {
      Finish(shape());   // the corner stays where the last move put it
      return;
    }
    CLayerSet* set = SetOf(view);
    Pt p = ToImage(set, point);
    Start(view, shape(), new Rect(set->env_, subtype, {p.x, p.y, p.x, p.y}));
    pressed_ = true;
  }
  // A shape drawn by a drag is complete when the button comes up; a press and release on one
  // point leaves it following the mouse until the second press.
  void OnLButtonUp(ToolView&) override {
    const bool started_here = pressed_;
    pressed_ = false;
    if (!started_here || !shape()) return;
    const Rc& r = shape()->rect_;
    // A press at (10, 10) and release at (40, 25) leaves a rectangle with an extent, so the shape
    // is finished. If both corners are equal, it stays in the slot and follows the mouse.
    if (r.left != r.right || r.top != r.bottom) Finish(shape());
  }
  // A new tool ends the drawing: a shape with an extent is kept, a bare first click is dropped.
  void EndForNewMode() {
    pressed_ = false;
    Shape* s = shape();
    if (!s) return;
    const Rc& r = s->rect_;
    if (r.left != r.right || r.top != r.bottom) {
      Finish(shape());
    } else {
      // The slot is emptied first, because RemoveShape takes the shape from the layer that owns it
      // and the pointer must not be used after that.
      shape() = nullptr;
      LayerState().drawing_window = nullptr;
      if (s->layer_) s->layer_->RemoveShape(s);
    }
  }

 private:
  bool pressed_ = false;
};

class CTextTool : public CTool {
 public:
  CTextTool() : CTool(ToolSlot::kText) {}
  void OnMouseMove(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, false)) return;
    view.SetCursor(StyleCursor());
    if (shape()) {
      shape()->TrackCreate(ToImage(SetOf(view), point));
      shape()->Invalidate();
    }
  }
  void OnLButtonDown(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, true)) return;
    CLayerSet* set = SetOf(view);
    Pt p = ToImage(set, point);
    if (!shape()) {
      Start(view, shape(), new Text(set->env_, Rc{p.x, p.y, p.x, p.y}));
      return;
    }
    auto* text = static_cast<Text*>(shape());
    text->TrackCreate(p);
    text->Invalidate();
    // The drawing ends before the editor opens, so events that arrive meanwhile find no shape to
    // track.
    shape() = nullptr;
    LayerState().drawing_window = nullptr;
    // A text that was cancelled or left empty is taken off the layer again.
    if (!text->EditProperties() || text->text_.empty())
      if (text->layer_) text->layer_->RemoveShape(text);
  }
};

class CPolyTool : public CTool {
 public:
  CPolyTool() : CTool(ToolSlot::kPoly) {}
  // In these kinds the last vertex is loose and follows the mouse. The remaining kind, kCurve,
  // collects points instead.
  static bool Moving(int32_t kind) { return kind == kPoly || kind == kCurve2; }
  void OnLButtonDown(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, true)) return;
    CLayerSet* set = SetOf(view);
    Pt p = ToImage(set, point);
    if (!shape()) {
      int32_t kind = DrawMode() == 22 ? kCurve : DrawMode() == 23 ? kCurve2 : kPoly;
      g_poly_last = point;
      auto* poly = new Poly(set->env_, kind);
      Start(view, shape(), poly);
      poly->AddCreatePoint(p);
      poly->Invalidate();
      if (Moving(kind)) {
        // This adds the loose vertex, one pixel aside. A click at (50, 60) gives (50, 60) and (51,
        // 60); moves then drag the second one, and the next click fixes it and adds another.
        poly->AddCreatePoint({p.x + 1, p.y});
        poly->Invalidate();
      }
      return;
    }
    // A second press on the same spot, as in a double click, adds no vertex.
    if (point == g_poly_last) return;
    auto* poly = static_cast<Poly*>(shape());
    if (Moving(poly->GetKind())) {
      poly->TrackCreate(p);
      g_poly_last = point;
      // at the most points a record carries, the last one stays where it was clicked
      poly->AddCreatePoint({p.x + 1, p.y});
      poly->Invalidate();
    } else if (poly->AddCreatePoint(p)) {
      g_poly_last = point;
      poly->Invalidate();
    }
  }
  void OnMouseMove(ToolView& view, uint32_t, Pt point) override {
    if (!CanCreateAt(view, point, false)) return;
    view.SetCursor(StyleCursor());
    if (!shape() || point == g_poly_last) return;
    auto* poly = static_cast<Poly*>(shape());
    Pt p = ToImage(SetOf(view), point);
    if (Moving(poly->GetKind())) {
      poly->TrackCreate(p);
      poly->Invalidate();
    } else if (view.PrimaryButtonDown() && poly->AddCreatePoint(p)) {
      g_poly_last = point;
      poly->Invalidate();
    }
  }
  int OnRButtonDown(ToolView& view, uint32_t keys, Pt point) override {
    if (!InClient(view, point)) return 0;
    LayerState().drawing_window = nullptr;
    if (Shape* s = shape()) {
      auto* poly = static_cast<Poly*>(s);
      shape() = nullptr;
      // The right button completes the shape. If FinishCreate refuses it, the shape is removed.
      if (!poly->FinishCreate() && poly->layer_) poly->layer_->RemoveShape(poly);
      return 0;
    }
    CLayerSet* set = SetOf(view);
    auto* sel = Selected(set);
    if (sel && sel->size() == 1 && (*sel)[0]->GetKind() == kPoly) {
      int32_t h = (*sel)[0]->HitTestHandle(ToImage(set, point), 1);
      // With nothing being drawn, a right click on a handle of the sole selected polygon removes
      // that vertex. Elsewhere the base class handles the click.
      if (h > 0) {
        static_cast<Poly*>((*sel)[0])->RemoveVertex(h);
        return 0;
      }
    }
    return CTool::OnRButtonDown(view, keys, point);
  }
};

// the base tool of mode -1 and every mode without a tool: it does nothing
class CBaseTool : public CTool {};
CBaseTool g_base;
CSelectTool g_select;
CPointTool g_point;
CAngleTool g_angle;
CRectTool g_rect;
CPolyTool g_poly;
CTextTool g_text;
CLine2Tool g_line2;
CCircleTool g_circle;

}   // namespace

Shape*& CTool::shape() {
  // A tool without a slot of its own gets none_, so callers can use the reference without a check.
  return slot_ == ToolSlot::kCount ? none_ : ToolShape(slot_);
}

void CTool::OnLButtonDown(ToolView&, uint32_t, Pt) {}
void CTool::OnLButtonUp(ToolView&) {}
void CTool::OnMouseMove(ToolView&, uint32_t, Pt) {}
void CTool::OnDraw(ToolView&) {}

int CTool::OnRButtonDown(ToolView& view, uint32_t, Pt) {
  // The first right click only drops the unfinished shape and keeps the tool. The next one clears
  // the selection and returns to mode 0.
  if (Shape* s = shape()) {
    shape() = nullptr;
    LayerState().drawing_window = nullptr;
    if (s->layer_) s->layer_->RemoveShape(s);
    return 0;
  }
  if (CLayerSet* set = SetOf(view); set && set->current_) set->Select(nullptr, true, false);
  DrawMode() = 0;
  return 0;
}

bool CTool::OnKeyDown(ToolView& view, uint32_t key, int32_t n) {
  CLayerSet* set = SetOf(view);
  CLayer* layer = set ? set->current_ : nullptr;
  switch (key) {
    case kVkDelete:
      if (layer) layer->DeleteSelection(false, true);
      return true;
    case 'A':
      if (view.ControlDown() && layer) layer->SelectAll();
      // Reported as not handled even after selecting all, whereas Delete counts as handled even
      // without a layer.
      return false;
    case kVkLeft:
    case kVkUp:
    case kVkRight:
    case kVkDown: {
      auto* sel = Selected(set);
      if (!layer || !sel || sel->empty() || n == 0) return false;
      // With n = 5, Up gives (0, -5) and Right gives (5, 0).
      int dx = key == kVkLeft ? -n : key == kVkRight ? n : 0, dy = key == kVkUp ? -n : key == kVkDown ? n : 0;
      for (Shape* s : std::vector<Shape*>(*sel)) s->Offset(dx, dy);
      return true;
    }
    default: return false;
  }
}

int32_t& DrawMode() {
  // Starts at -1, which GetToolForMode answers with the base tool. Code that writes through the
  // reference skips the clean-up in SetDrawMode.
  static int32_t mode = -1;
  return mode;
}

void SetDrawMode(int32_t mode) {
  // Runs before the mode changes, and only for a real change, so choosing the same mode again
  // leaves a half-drawn shape alone.
  if (mode != DrawMode()) g_rect.EndForNewMode();
  DrawMode() = mode;
  g_poly_last = {-1, -1};
}

CTool* GetToolForMode() {
  switch (DrawMode()) {
    case 0: return &g_select;
    case 1: return &g_point;
    case 2:
    case 3: return &g_angle;
    case 4:
    case 5:
    case 6:
    case 17:
    case 18: return &g_rect;
    case 7:
    case 22:
    case 23: return &g_poly;
    case 8: return &g_text;
    case 9:
    case 10:
    case 16:
    case 21: return &g_line2;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 19:
    case 20: return &g_circle;
    default: return &g_base;
  }
}

void SetBandRepaintMode(bool on) {
  g_band_repaint = on;
}

void AbortToolShapes(CLayerSet& set, ToolView& view) {
  CLayer* layer = set.current_;
  if (!layer) return;
  // Ends a running drag first, which takes the band off the view and releases the mouse capture.
  g_select.OnLButtonUp(view);
  for (CTool* t : std::initializer_list<CTool*>{&g_point, &g_angle, &g_rect, &g_poly, &g_text, &g_line2, &g_circle}) {
    Shape* s = t->shape();
    // Only a shape on this set's current layer is dropped. One being drawn elsewhere keeps its
    // slot.
    if (s && layer->IndexOf(s) >= 0) {
      t->shape() = nullptr;
      LayerState().drawing_window = nullptr;
      layer->RemoveShape(s);
    }
  }
}

}   // namespace zv::layers
