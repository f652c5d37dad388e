// Layer sets as the views see them: lookup by window, coordinate mapping, the image test,
// visibility, names, reset and shift, and the selection commands.
#include <string>
#include <vector>

#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

// A point whose part under an image point is that point's x (none for negative x).
class PartPoint : public Point {
 public:
  using Point::Point;
  // The part number is simply x, so a test picks the part it expects through the point it passes:
  // x 3 gives part 3, and x -1 gives -1, a miss.
  int32_t HitTestPart(Pt p) const override { return p.x >= 0 ? p.x : -1; }
};

int g_view_a, g_view_b, g_not_a_view;   // stand-ins for view windows

class ViewsTest : public OneLayerTest {
 protected:
  // The hooks go in after the base SetUp, so events and modified hold nothing from the building of
  // the fixture.
  void SetUp() override {
    OneLayerTest::SetUp();
    set.view_window_ = &g_view_a;
    set.notify = [this](int32_t e, const void*) { events.push_back(e); };
    set.modified = [this] { ++modified; };
  }
  // Event codes in the order they were reported; tests clear the list just before the step they
  // check.
  std::vector<int32_t> events;
  int modified = 0;
};

TEST_F(ViewsTest, LayerSetsAreFoundByTheirViewWindow) {
  EXPECT_EQ(GetLayerSet(nullptr), nullptr);
  EXPECT_EQ(GetLayerSet(&g_not_a_view), nullptr);
  EXPECT_EQ(GetLayerSet(&g_view_a), &set);
  EXPECT_EQ(GetLayerSet(&g_view_a), &set);   // from the cache
  {
    // The inner block ends the life of other. Looking it up before then gives the cache a chance
    // to hold it, which is what the null answer after the block tests.
    CLayerSet other{LayerState()};
    other.view_window_ = &g_view_b;
    EXPECT_EQ(GetLayerSet(&g_view_b), &other);
    EXPECT_EQ(LayerSets().back(), &other);
  }
  EXPECT_EQ(GetLayerSet(&g_view_b), nullptr);   // a destroyed set is never answered from the cache
  EXPECT_EQ(LayerSets().back(), &set);
}

TEST_F(ViewsTest, ViewAndImageCoordinatesMapWithZoomAndOrigin) {
  // Each view value is image * num / den + origin. At zoom 2 with origin (5, -7), image (10, 20)
  // gives 20 + 5 = 25 and 40 - 7 = 33. At 1/2, 11 becomes 5.5 and rounds to 6, while -11 becomes
  // -5.5 and rounds to -6.
  const struct {
    int32_t num, den;
    Pt origin, image, view;
  } cases[] = {
      {1, 1, {0, 0}, {10, 20}, {10, 20}},  {2, 1, {5, -7}, {10, 20}, {25, 33}},
      {1, 2, {0, 0}, {11, 21}, {6, 11}},     // rounded like MulDiv
      {1, 2, {0, 0}, {-11, -3}, {-6, -2}},   // half away from zero
      {3, 2, {100, 0}, {-4, 8}, {94, 12}},
  };
  for (const auto& c : cases) {
    CShapeSelection s;
    s.zoom_num = c.num, s.zoom_den = c.den, s.origin = c.origin;
    EXPECT_EQ(s.ImageToView(c.image), c.view);
    // A rectangle with both corners on one point must map exactly as that point does, so the two
    // overloads cannot round differently.
    EXPECT_EQ(s.ImageToView(Rc{c.image.x, c.image.y, c.image.x, c.image.y}),
              (Rc{c.view.x, c.view.y, c.view.x, c.view.y}));
  }
  CShapeSelection s;
  s.zoom_num = 2, s.origin = {5, 5};
  EXPECT_EQ(s.ViewToImage(Pt{25, 45}), (Pt{10, 20}));
  // (6 - 5) / 2 is 0.5, which goes to 1 and not 0.
  EXPECT_EQ(s.ViewToImage(Pt{6, 6}), (Pt{1, 1}));   // half a pixel rounds up
}

TEST_F(ViewsTest, PointsInTheImageIncludeItsEdges) {
  set.SetImageRect(Rc{100, 80, 0, 0});   // normalised when stored
  EXPECT_EQ(set.image_rect_, (Rc{0, 0, 100, 80}));
  // With zoom 2 and origin 10, the 100 by 80 image covers view x 10 to 210 and y 10 to 170. View x
  // 212 maps back to 101 and x 8 to -1, each one pixel outside.
  set.selection_->zoom_num = 2, set.selection_->origin = {10, 10};
  const struct {
    Pt view;
    bool in;
  } cases[] = {{{10, 10}, true}, {{210, 170}, true}, {{212, 170}, false}, {{8, 10}, false}, {{100, 100}, true}};
  for (const auto& c : cases) EXPECT_EQ(IsPointInImage(c.view, &g_view_a), c.in) << c.view.x << "," << c.view.y;
  EXPECT_FALSE(IsPointInImage(Pt{20, 20}, &g_not_a_view));
}

TEST_F(ViewsTest, OnlyLayersOtherThanTheCurrentOneHide) {
  set.AddLayer(u"b");   // current: 1
  // ToggleLayerVisible takes no set and works on the active one, so this has to come before the
  // toggle cases.
  ActiveLayerSet() = &set;
  events.clear();
  // The cases run in order and each starts from the flags the last one left. Layer 0 goes 1, 1, 0,
  // 7, 0, 1, 1: a toggle turns the stored 7 into 0, and the next one gives 1. A refused change
  // must neither send an event nor mark the set modified.
  const struct {
    bool toggle;
    int32_t index, visible;
    std::vector<int32_t> flags;   // visible flags of layers 0 and 1 afterwards
    bool reported;
  } cases[] = {
      {false, 1, 0, {1, 1}, false},                                // the current layer
      {false, 2, 0, {1, 1}, false},                                // out of range
      {false, 0, 0, {0, 1}, true},  {false, 0, 7, {7, 1}, true},   // stored as given
      {true, 0, 0, {0, 1}, true},   {true, 0, 0, {1, 1}, true},  {true, 1, 0, {1, 1}, false},
  };
  for (const auto& c : cases) {
    events.clear(), modified = 0;
    if (c.toggle)
      ToggleLayerVisible(c.index);
    else
      set.SetLayerVisible(c.index, c.visible);
    EXPECT_EQ(set.layers_[0]->visible_, c.flags[0]);
    EXPECT_EQ(set.layers_[1]->visible_, c.flags[1]);
    EXPECT_EQ(events, c.reported ? std::vector<int32_t>{kEventVisibility} : std::vector<int32_t>{});
    EXPECT_EQ(modified, c.reported ? 1 : 0);
  }
  // The active set is state shared between tests, and this one belongs to the fixture, so the
  // pointer is cleared before the fixture goes away.
  ActiveLayerSet() = nullptr;
}

TEST_F(ViewsTest, LayersAreFoundByTheirExactName) {
  set.AddLayer(u"Cells");
  set.AddLayer(u"cells");
  set.AddLayer(std::u16string(70, u'n'));
  // A name is stored in 64 units including its terminator, so 70 units are cut to 63.
  EXPECT_EQ(std::u16string(UnitsView(set.layers_[3]->name_, 64)).size(), 63u);
  const struct {
    std::u16string name;
    bool found;
    int32_t index;
  } cases[] = {{u"a", true, 0},
               {u"cells", true, 2},
               {u"Cells", true, 1},
               {u"CELLS", false, -2},
               {u"ids_layerdll_background", false, -1}};
  for (const auto& c : cases) {
    // The preset 99 shows that index is written on a miss too: the two failing names give -2 and
    // -1, so a caller must go by the return value and not by index alone.
    int32_t index = 99;
    EXPECT_EQ(set.FindLayerByName(c.name, index), c.found);
    EXPECT_EQ(index, c.index);
  }
}

TEST_F(ViewsTest, ResetReturnsToANewSetAndShiftMovesEveryShape) {
  Add(new Point(LayerState(), Pt{50, 60}));
  set.pixel_size_ = 100, set.stored_word_ = 9;
  set.selection_->zoom_num = 4, set.selection_->active = 1;
  set.Select(layer->shapes_[0].get(), false, false);
  events.clear();
  // A shift by nothing must not be reported.
  set.ShiftAll(0, 0);
  EXPECT_TRUE(events.empty());
  // The offset is subtracted from the coordinates: 50 - 10 = 40 and 60 - (-5) = 65.
  set.ShiftAll(10, -5);
  EXPECT_EQ(layer->shapes_[0]->rect_, (Rc{40, 65, 40, 65}));
  EXPECT_EQ(events, (std::vector<int32_t>{kEventShiftAll}));
  events.clear();
  // Reset must keep the same selection object and only put its fields back, so a pointer taken
  // before the call remains good. The view window also survives, as the lookup further down shows.
  CShapeSelection* selection = set.selection_.get();
  set.Reset();
  EXPECT_TRUE(set.layers_.empty());
  EXPECT_EQ(set.current_, nullptr);
  EXPECT_EQ(set.image_rect_, Rc{});
  EXPECT_EQ(set.pixel_size_, 0);
  EXPECT_EQ(set.stored_word_, 0u);
  EXPECT_EQ(set.selection_.get(), selection);
  EXPECT_EQ(selection->zoom_num, 1);
  EXPECT_EQ(selection->active, 0);
  EXPECT_TRUE(selection->selected.empty());
  EXPECT_EQ(events, (std::vector<int32_t>{kEventReset}));   // no "all removed"
  EXPECT_EQ(GetLayerSet(&g_view_a), &set);
  set.ShiftAll(1, 1);   // no layers: nothing
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(ViewsTest, SelectAllSelectInRectAndParts) {
  set.selection_->active = 1;
  Add(new PartPoint(LayerState(), Pt{10, 10}));
  Add(new PartPoint(LayerState(), Pt{50, 50}));
  Add(new PartPoint(LayerState(), Pt{90, 90}));
  events.clear();
  // The second call finds the three points selected already and must stay silent. The selected
  // index is that of the last shape selected, here 2.
  layer->SelectAll();
  layer->SelectAll();
  EXPECT_EQ(events, (std::vector<int32_t>{kEventSelection, kEventSelectionNotEmpty}));   // the second changed nothing
  EXPECT_EQ(layer->GetSelectedIndex(), 2);

  // Selecting null empties the selection, so the band test starts from exactly one selected shape.
  set.Select(nullptr, false, false);
  set.Select(layer->shapes_[0].get(), false, false);
  events.clear();
  set.selection_->zoom_num = 2;   // the band is in view coordinates
  // Counted from a zero origin, the points at 10, 50 and 90 are drawn at 20, 100 and 180, so the
  // band from 60 to 140 holds just the middle one.
  layer->SelectInRect(Rc{60, 60, 140, 140});
  ASSERT_EQ(set.selection_->selected.size(), 2u);   // added to, not replaced
  EXPECT_EQ(set.selection_->selected[1], layer->shapes_[1].get());
  EXPECT_EQ(events, (std::vector<int32_t>{kEventSelection, kEventSelectionNotEmpty}));

  // A hit leaves one shape selected and a miss or a null shape leaves none. Part 0 counts as a
  // hit; only -1 means nothing. The point is in image coordinates: zoom is still 2 here, yet x 3
  // gives part 3.
  const struct {
    int shape;   // -1: none
    Pt at;
    int32_t part;
    size_t selected;
  } cases[] = {{1, {3, 0}, 3, 1}, {1, {-1, 0}, -1, 0}, {-1, {3, 0}, -1, 0}, {2, {0, 0}, 0, 1}};
  for (const auto& c : cases) {
    Shape* s = c.shape >= 0 ? layer->shapes_[size_t(c.shape)].get() : nullptr;
    EXPECT_EQ(set.SelectAtPart(s, c.at), c.part);
    EXPECT_EQ(set.selection_->cursor_index, c.part);
    EXPECT_EQ(set.selection_->selected.size(), c.selected);
  }
  set.selection_->active = 0;
  EXPECT_EQ(layer->GetSelectedIndex(), -1);   // inactive
}

TEST_F(ViewsTest, LabelsAreHitTopmostFirstAndOnlyWhenDrawn) {
  auto* low = Add(new Point(LayerState(), Pt{10, 10}));
  auto* high = Add(new Point(LayerState(), Pt{12, 12}));
  // Both labels cover the same area, so the order of the shapes alone decides, and the one added
  // later wins.
  low->label_rect_ = high->label_rect_ = Rc{0, 0, 20, 20};
  int32_t part = -1;
  EXPECT_EQ(layer->FindShapeByLabel(Pt{5, 5}, part), high);
  EXPECT_EQ(part, 0);
  EXPECT_EQ(layer->FindShapeByLabel(Pt{25, 5}, part), nullptr);
  high->label_type_ = 0;   // no label drawn
  EXPECT_EQ(layer->FindShapeByLabel(Pt{5, 5}, part), low);
  // Hiding the layer takes its labels out of the test as well, though low still has one.
  layer->visible_ = 0;
  EXPECT_EQ(layer->FindShapeByLabel(Pt{5, 5}, part), nullptr);
}

TEST_F(ViewsTest, RepaintAllMarksEverySet) {
  int repaints = 0;
  CLayerSet other{LayerState()};
  // Clearing redraw_ first means the sum of 2 below can come only from both sets being marked.
  for (CLayerSet* s : {&set, &other}) s->invalidate_view = [&] { ++repaints; }, s->redraw_ = 0;
  RepaintAllLayerSets();
  EXPECT_EQ(repaints, 2);
  EXPECT_EQ(set.redraw_ + other.redraw_, 2);
  // The hook holds repaints by reference, and set outlives this test body, so the hook must go
  // before the local does. The set named other needs no such step, being destroyed before
  // repaints.
  set.invalidate_view = nullptr;
}

TEST_F(ViewsTest, ViewCommandsActOnTheirSets) {
  set.Activate();
  EXPECT_EQ(ActiveLayerSet(), &set);
  EXPECT_EQ(set.selection_->active, 1);
  auto* p = new Point(LayerState(), Pt{1, 1});
  // The layer takes over the new shape, and the raw pointer is kept for the comparisons below.
  AddShapeToCurrentLayer(&g_view_a, p);
  EXPECT_EQ(layer->shapes_.back().get(), p);
  EXPECT_EQ(modified, 1);
  AddShapeToCurrentLayer(&g_not_a_view, nullptr);   // no set: nothing
  Add(new Point(LayerState(), Pt{2, 2}));
  SelectShapeAtIndex(1);
  EXPECT_EQ(GetLastSelectedShape(&g_view_a), layer->shapes_[1].get());
  SelectShapeAtIndex(5);   // no such row
  // The last argument adds to the selection. Row 1 was selected before and the bad row 5 changed
  // nothing, so two shapes are selected afterwards and p is the last.
  SelectShapeInView(&g_view_a, p, true);
  EXPECT_EQ(GetLastSelectedShape(&g_view_a), p);
  EXPECT_EQ(IsShapeSelectedInView(&g_view_a, p), p);
  EXPECT_EQ(IsShapeSelectedInView(&g_view_b, p), nullptr);
  EXPECT_EQ(set.selection_->selected.size(), 2u);
  // Removing everything must also clear the active set, and leave no pointer to a deleted shape in
  // the selection.
  set.RemoveAll();
  EXPECT_EQ(ActiveLayerSet(), nullptr);
  EXPECT_EQ(GetLastSelectedShape(&g_view_a), nullptr);
}

}   // namespace
}   // namespace zv::layers
