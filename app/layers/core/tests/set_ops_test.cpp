// Operations of the layer set: drawing order, deleting shapes and layers, the scale-bar command, the
// editors behind texts and bars, selection reports and the drawing tools' shape references.
#include <string>
#include <vector>

#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

// Four points A..D (x = 0..3) in the current layer of an active set; events and callbacks recorded.
class SetOpsTest : public OneLayerTest {
 protected:
  void SetUp() override {
    // The base goes first, as it provides the set and the layer used below. The points are added
    // before notify and modified are set, so building them leaves no trace in the records.
    OneLayerTest::SetUp();
    set.selection_->active = 1;
    for (int i = 0; i < 4; ++i) Add(new Point(LayerState(), Pt{i, 0}));
    set.notify = [this](int32_t e, const void* data) {
      events.push_back(e);
      if (e == kEventShapesRemoved) {
        // The data pointer is read as ShapeChangeInfo for this event alone. The indices are copied
        // so that a test can look at them after the call.
        auto* info = static_cast<const ShapeChangeInfo*>(data);
        removed.assign(info->indices, info->indices + info->count);
      }
    };
    set.modified = [this] { ++modified; };
    // Gives the preset answer and keeps the key of the question, so a test can also check that
    // nothing was asked.
    LayerState().services.ask = [this](const char* key) {
      asked.push_back(key);
      return answer;
    };
  }
  void TearDown() override {
    // The services belong to the shared state, and the lambdas in them hold this or locals of a
    // test, so they must not remain after it.
    LayerState().services.ask = nullptr;
    LayerState().services.edit_text = nullptr;
    LayerState().services.edit_bar_length = nullptr;
    LayerState().services.edit_bar_pixels = nullptr;
    LayerState().services.copy_selection = nullptr;
    OneLayerTest::TearDown();
  }
  // The layer's order as the points' letters.
  std::string Order() const {
    std::string s;
    // The x coordinate is the letter: 0 gives A, 3 gives D. It identifies a point wherever it has
    // moved.
    for (const auto& p : layer->shapes_) s += char('A' + p->rect_.left);
    return s;
  }
  void SelectOnly(std::initializer_list<int> indices) {
    // The first call empties the selection and the later ones add to it through the last argument.
    // Events raised on the way are dropped, so the test starts with an empty list.
    set.Select(nullptr, false, false);
    for (int i : indices) set.Select(layer->shapes_[size_t(i)].get(), false, true);
    events.clear();
  }
  std::vector<int32_t> events, removed;
  std::vector<std::string> asked;
  bool answer = true;
  int modified = 0;
};

TEST_F(SetOpsTest, DrawingOrderMovesTheOneSelectedShape) {
  const struct {
    // The top is the end of shapes_: moving B, index 1, to the top gives ACDB, while moving it up
    // swaps it with C and gives ACBD.
    void (CLayer::*op)();
    std::vector<int> selected;
    const char* order;
    bool reported;
  } cases[] = {
      {&CLayer::MoveToTop, {1}, "ACDB", true},     {&CLayer::MoveToBottom, {2}, "CABD", true},
      {&CLayer::MoveUp, {1}, "ACBD", true},        {&CLayer::MoveDown, {2}, "ACBD", true},
      {&CLayer::MoveUp, {3}, "ABCD", true},   // last: nothing moves, still reported
      {&CLayer::MoveDown, {0}, "ABCD", true},      {&CLayer::MoveToTop, {3}, "ABCD", true},
      {&CLayer::MoveToTop, {}, "ABCD", false},       // nothing selected
      {&CLayer::MoveToTop, {0, 1}, "ABCD", false},   // two selected
  };
  for (const auto& c : cases) {
    // back to A B C D
    std::sort(layer->shapes_.begin(), layer->shapes_.end(),
              [](const auto& a, const auto& b) { return a->rect_.left < b->rect_.left; });
    // Selecting comes after the sort because the indices refer to A B C D. The old selection has
    // to go first, since the operations do nothing when two shapes are selected.
    set.Select(nullptr, false, false);
    for (int i : c.selected) set.Select(layer->shapes_[size_t(i)].get(), false, true);
    events.clear();
    modified = 0;
    (layer->*c.op)();
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(events, c.reported ? std::vector<int32_t>{kEventZOrder} : std::vector<int32_t>{});
    EXPECT_EQ(modified, c.reported ? 1 : 0);   // through the shape's invalidation
  }
}

TEST_F(SetOpsTest, DeleteSelectionAsksCopiesAndReportsOldIndices) {
  int copied = -1;
  LayerState().services.copy_selection = [&](CLayerSet& s) { copied = int(s.selection_->selected.size()); };
  const struct {
    std::vector<int> selected;
    bool copy_first, confirm, answer;
    const char* order;
    // The indices as they were before the deletion, in the order of selection: {2, 0} removes C
    // and A and leaves BD, and neither number is shifted by the other removal.
    std::vector<int32_t> removed;
    int copied, asked;
  } cases[] = {
      {{}, false, true, true, "ABCD", {}, -1, 0},         // nothing selected: no question
      {{2, 0}, false, true, false, "ABCD", {}, -1, 1},    // No leaves everything
      {{2, 0}, false, true, true, "BD", {2, 0}, -1, 1},   // Edit > Delete
      {{3, 1}, true, false, true, "AC", {3, 1}, 2, 0},    // Edit > Cut copies first
  };
  for (const auto& c : cases) {
    layer->shapes_.clear();
    for (int i = 0; i < 4; ++i) Add(new Point(LayerState(), Pt{i, 0}));
    SelectOnly({});
    for (int i : c.selected) set.Select(layer->shapes_[size_t(i)].get(), false, true);
    events.clear(), removed.clear(), asked.clear();
    modified = 0, copied = -1, answer = c.answer;
    layer->DeleteSelection(c.copy_first, c.confirm);
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(copied, c.copied);
    EXPECT_EQ(int(asked.size()), c.asked);
    bool deleted = !c.removed.empty();
    EXPECT_EQ(modified, deleted ? 1 : 0);
    // However many shapes go, there is one report and one modification, and the emptied selection
    // raises no event of its own.
    EXPECT_EQ(events, deleted ? std::vector<int32_t>{kEventShapesRemoved} : std::vector<int32_t>{});
    if (deleted) {
      EXPECT_TRUE(set.selection_->selected.empty());
    }
  }
}

TEST_F(SetOpsTest, RemoveShapeAtAsksAndRemoveShapeDeselects) {
  SelectOnly({1, 2});
  answer = false;
  layer->RemoveShapeAt(1);
  layer->RemoveShapeAt(9);   // out of range: not even asked
  EXPECT_EQ(Order(), "ABCD");
  EXPECT_EQ(asked, (std::vector<std::string>{"ids_layerdll_removeitem"}));
  answer = true;
  layer->RemoveShapeAt(1);
  EXPECT_EQ(Order(), "ACD");
  EXPECT_EQ(removed, (std::vector<int32_t>{1}));
  EXPECT_EQ(modified, 1);
  ASSERT_EQ(set.selection_->selected.size(), 1u);   // the other selected shape stays
  // With B gone, C has moved to index 1, so the check goes by its x coordinate, which is still 2.
  EXPECT_EQ(set.selection_->selected[0]->rect_.left, 2);
}

TEST_F(SetOpsTest, RemoveLayerRefusesTheCurrentAndShiftsTheIndex) {
  set.AddLayer(u"b");
  set.AddLayer(u"c");   // current: 2
  // The cases run one after the other on the same set. Removing layer 0 in the fifth moves the
  // current layer from index 2 to 1, which is why the last case, index 1, is refused as the
  // current one.
  const struct {
    int32_t index;
    bool answer, result;
    std::vector<std::string> shown;
    int32_t current, layers;
  } cases[] = {
      {5, true, false, {}, 2, 3},
      {-1, true, false, {}, 2, 3},
      {2, true, false, {"ids_layerdll_removecurrent"}, 2, 3},
      {0, false, false, {}, 2, 3},   // answered No
      {0, true, true, {}, 1, 2},     // below the current one: the current index drops
      {1, true, false, {"ids_layerdll_removecurrent"}, 1, 2},
  };
  for (const auto& c : cases) {
    messages.clear(), events.clear();
    answer = c.answer;
    EXPECT_EQ(set.RemoveLayer(c.index), c.result) << c.index;
    EXPECT_EQ(messages, c.shown);
    EXPECT_EQ(set.current_index_, c.current);
    EXPECT_EQ(int32_t(set.layers_.size()), c.layers);
    EXPECT_EQ(events, c.result ? std::vector<int32_t>{kEventLayerRemoved} : std::vector<int32_t>{});
  }
  EXPECT_EQ(set.current_, set.layers_[1].get());
  CLayerSet empty{LayerState()};
  EXPECT_FALSE(empty.RemoveLayer(0));
  EXPECT_EQ(messages.back(), "ids_layerdll_only1layer");
}

TEST_F(SetOpsTest, CurrentLayerChangeClearsTheSelectionAndShowsTheLayer) {
  CLayer* b = set.AddLayer(u"b");   // becomes current
  EXPECT_EQ(set.current_, b);
  // Leaves b, so that the later SetCurrentLayer(1) is a real change. A call for the layer that is
  // already current would leave it hidden.
  set.SetCurrentLayer(0);
  SelectOnly({0});
  b->visible_ = 0;
  events.clear();
  EXPECT_EQ(set.SetCurrentLayer(1), 1);
  EXPECT_EQ(b->visible_, 1);
  EXPECT_TRUE(set.selection_->selected.empty());
  // The emptied selection is reported first, then the new layer.
  EXPECT_EQ(events, (std::vector<int32_t>{kEventSelection, kEventCurrentLayer}));
  events.clear();
  EXPECT_EQ(set.SetCurrentLayer(1), 1);   // unchanged: nothing raised
  EXPECT_TRUE(events.empty());
  // -5 is taken as no layer and comes back as -1. Nothing was selected this time, so the layer
  // event stands alone.
  EXPECT_EQ(set.SetCurrentLayer(-5), -1);
  EXPECT_EQ(events, (std::vector<int32_t>{kEventCurrentLayer}));
}

TEST_F(SetOpsTest, SelectionReportsMembershipNotOrder) {
  Shape* a = layer->shapes_[0].get();
  Shape* b = layer->shapes_[1].get();
  SelectOnly({});
  set.Select(a, true, false);
  EXPECT_EQ(events, (std::vector<int32_t>{kEventSelection, kEventSelectionNotEmpty}));
  set.Select(b, true, true);
  events.clear();
  set.Select(a, true, false);   // already selected: b stays, nothing raised
  EXPECT_EQ(set.selection_->selected.size(), 2u);
  EXPECT_TRUE(events.empty());
  set.Select(nullptr, true, false);
  EXPECT_EQ(events, (std::vector<int32_t>{kEventSelection}));
  events.clear();
  set.Select(nullptr, true, false);   // nothing to clear
  EXPECT_TRUE(events.empty());
}

TEST_F(SetOpsTest, InsertScalebarAsksTheLengthOfItsKind) {
  // The pixel size decides which editor must open, and so whether metres or pixels counts; the
  // other one is 0 in the table.
  const struct {
    double pixel_size;   // 0: uncalibrated
    bool ok;
    double metres;
    int32_t pixels;
    bool layers_exist;
    bool added;
  } cases[] = {
      {0, true, 0, 250, false, true},       // a pixel bar in a new layer
      {0, false, 0, 250, true, false},      // Cancel
      {0, true, 0, 0, true, false},         // no length
      {1e4, true, 0.002, 0, true, true},    // a length bar in layer 0, made current
      {1e4, true, 1e-20, 0, true, false},   // not above the epsilon
  };
  Units().current = 3;   // mm
  for (const auto& c : cases) {
    CLayerSet s{LayerState()};
    s.image_rect_ = {0, 0, 1000, 1000};
    s.selection_->active = 1;
    s.pixel_size_ = c.pixel_size;
    // The layer exists but is not current. A bar that is added must make it current, and a refused
    // one must leave current_ null.
    if (c.layers_exist) s.AddLayer(u"x"), s.SetCurrentLayer(-1);
    int asked_pixels = 0, asked_metres = 0;
    LayerState().services.edit_bar_pixels = [&](void*, int32_t& px) {
      ++asked_pixels;
      EXPECT_EQ(px, 100);   // proposed
      px = c.pixels;
      return c.ok;
    };
    LayerState().services.edit_bar_length = [&](void*, double& m) {
      ++asked_metres;
      EXPECT_EQ(m, 0);   // nothing proposed
      m = c.metres;
      return c.ok;
    };
    s.InsertScalebar(Pt{400, 300});
    EXPECT_EQ(asked_pixels, c.pixel_size > 0 ? 0 : 1);
    EXPECT_EQ(asked_metres, c.pixel_size > 0 ? 1 : 0);
    EXPECT_EQ(s.current_ != nullptr, c.added);
    if (!c.added) {
      EXPECT_EQ(s.GetShapeCount(), 0);
      EXPECT_EQ(s.layers_.size(), c.layers_exist ? 1u : 0u);
      continue;
    }
    ASSERT_EQ(s.current_index_, 0);
    ASSERT_EQ(s.current_->shapes_.size(), 1u);
    auto* bar = dynamic_cast<Scalebar*>(s.current_->shapes_[0].get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->rect_, (Rc{400, 300, 400, 300}));
    // A pixels_ of -1 marks a bar defined by its length in metres; a pixel bar keeps its count
    // here and has metres_ at 0.
    EXPECT_EQ(bar->pixels_, c.pixel_size > 0 ? -1 : c.pixels);
    EXPECT_EQ(bar->metres_, c.metres);
    EXPECT_EQ(s.selection_->selected, (std::vector<Shape*>{bar}));
  }
}

TEST_F(SetOpsTest, TextEditorReplacesOnlyAChangedText) {
  auto* t = Add(new Text(LayerState(), Rc{0, 0, 50, 20}));
  t->SetText(u"old");
  // The cases build on each other, each starting from the text the one before left. The result
  // tells whether the editor was confirmed, not whether the text changed: typing "old" again
  // returns true but marks nothing as modified.
  const struct {
    bool ok;
    std::u16string typed;
    bool result;
    size_t length;
    int modified;
  } cases[] = {
      {false, u"new", false, 3, 0},
      {true, u"old", true, 3, 0},
      {true, u"hello", true, 5, 1},
      {true, std::u16string(9000, u'x'), true, 8191, 1},   // cut to what a record carries
  };
  for (const auto& c : cases) {
    modified = 0;
    LayerState().services.edit_text = [&](void*, std::u16string& text) {
      // The text is written even when the editor returns false, so a cancelled edit has to discard
      // it.
      text = c.typed;
      return c.ok;
    };
    EXPECT_EQ(t->EditProperties(), c.result);
    EXPECT_EQ(t->text_.size(), c.length);
    EXPECT_EQ(modified, c.modified);
  }
}

TEST_F(SetOpsTest, ScalebarEditorsKeepTheBarsKind) {
  auto* px = Add(new Scalebar(LayerState(), Pt{10, 10}, 0, 100));
  auto* len = Add(new Scalebar(LayerState(), Pt{10, 10}, 0.5, -1));
  LayerState().services.edit_bar_pixels = [](void*, int32_t& p) { return p = 300, true; };
  LayerState().services.edit_bar_length = [](void*, double& m) { return m = 0.25, true; };
  events.clear();
  // Each bar asks the editor of its own kind, and the field of the other kind keeps its value:
  // metres_ stays 0 for the pixel bar and pixels_ stays -1 for the length bar.
  EXPECT_TRUE(px->EditProperties());
  EXPECT_TRUE(len->EditProperties());
  EXPECT_EQ(px->pixels_, 300);
  EXPECT_EQ(px->metres_, 0);
  EXPECT_EQ(len->metres_, 0.25);
  EXPECT_EQ(len->pixels_, -1);
  EXPECT_EQ(events, (std::vector<int32_t>{kEventAppearance, kEventAppearance}));
  // Unlike the text editor, a bar returns false when an unchanged value is confirmed.
  EXPECT_FALSE(px->EditProperties());   // the same length again: no change
  LayerState().services.edit_bar_length = [](void*, double&) { return false; };
  EXPECT_FALSE(len->EditProperties());
  EXPECT_EQ(len->metres_, 0.25);
}

TEST_F(SetOpsTest, DestroyedShapesLeaveNoToolReference) {
  // Just its address is used, as a window pointer that is not null.
  int window = 0;
  const struct {
    const char* how;
    void (*destroy)(CLayerSet&, Shape*);
  } cases[] = {
      {"RemoveShape", [](CLayerSet& s, Shape* a) { s.current_->RemoveShape(a); }},
      {"DeleteSelection",
       [](CLayerSet& s, Shape* a) {
         s.Select(a, false, false);
         s.current_->DeleteSelection(false, false);
       }},
      {"RemoveLayer",
       [](CLayerSet& s, Shape* a) {
         // The current layer cannot be removed, so first none is made current. Selecting has to
         // come after that, because a change of the current layer clears the selection.
         s.SetCurrentLayer(-1);
         s.Select(a, false, false);
         s.RemoveLayer(0);
       }},
      {"RemoveAll", [](CLayerSet& s, Shape*) { s.RemoveAll(); }},
  };
  for (const auto& c : cases) {
    CLayerSet s{LayerState()};
    CLayer* l = s.AddLayer(u"");
    Shape* a = new Point(LayerState(), Pt{0, 0});
    l->AddShape(a);
    Point other(LayerState(), Pt{1, 1});   // held by a tool, never destroyed here
    ToolShape(ToolSlot::kRect) = a;
    ToolShape(ToolSlot::kSelect) = a;
    // Two slots hold the shape about to go and this one holds another, which must survive, so the
    // cleanup has to go by the pointer. The drawing window is let go even though this slot is
    // still in use.
    ToolShape(ToolSlot::kCircle) = &other;
    LayerState().drawing_window = &window;
    c.destroy(s, a);
    EXPECT_EQ(ToolShape(ToolSlot::kRect), nullptr) << c.how;
    EXPECT_EQ(ToolShape(ToolSlot::kSelect), nullptr) << c.how;
    EXPECT_EQ(ToolShape(ToolSlot::kCircle), &other) << c.how;
    EXPECT_EQ(LayerState().drawing_window, nullptr) << c.how;
    EXPECT_TRUE(s.selection_->selected.empty()) << c.how;   // nor does the selection
    // The slots outlive this pass, so the pointer to other is taken out before that local goes.
    ToolShape(ToolSlot::kCircle) = nullptr;
  }
  // a shape no tool holds leaves the drawing window alone
  LayerState().drawing_window = &window;
  layer->RemoveShape(layer->shapes_[0].get());
  EXPECT_EQ(LayerState().drawing_window, &window);
  LayerState().drawing_window = nullptr;
}

}   // namespace
}   // namespace zv::layers
