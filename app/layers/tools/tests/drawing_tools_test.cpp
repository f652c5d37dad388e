// The drawing tools driven with mouse and key input on a fake view over a 1000 x 1000 image at
// zoom 1: polygons finished or removed by the right button, presses outside the image, lines that
// read their calibrated length, nudging with the arrow keys, the select tool's moves and band, and
// the drawing given up when the view goes.
#include "app/layers/tools/drawing_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {
namespace {

class FakeView : public ToolView {
 public:
  void* Window() const override { return const_cast<FakeView*>(this); }
  Rc ClientRect() const override { return {0, 0, 1200, 1200}; }
  void SetCursor(int c) override { cursor = c; }
  void Beep() override { ++beeps; }
  void SetCapture(bool on) override { captured = on; }
  bool HasCapture() const override { return captured; }
  void InvalidateAll() override { ++invalidated; }
  void DrawFocusRect(const Rc& r) override { bands.push_back(r); }
  bool PrimaryButtonDown() const override { return button_down; }
  bool ControlDown() const override { return ctrl; }
  int cursor = -1, beeps = 0, invalidated = 0;
  bool captured = false, button_down = false, ctrl = false;
  std::vector<Rc> bands;
};

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    LayerState().services.translate = [](const char* key) -> std::u16string { return Ascii(key); };
    BuildSystemUnits(nullptr, 0);
    set.view_window_ = view.Window();
    set.image_rect_ = {0, 0, 1000, 1000};
    set.selection_->active = 1;
    layer = set.AddLayer(u"a");
  }
  void TearDown() override {
    AbortToolShapes(set, view);
    SetDrawMode(-1);
    LayerState().services.translate = nullptr;
  }
  void Mode(int m) { SetDrawMode(m); }
  void Click(Pt p, uint32_t keys = 0) {
    GetToolForMode()->OnMouseMove(view, keys, p);
    GetToolForMode()->OnLButtonDown(view, keys | kMkLButton, p);
    GetToolForMode()->OnLButtonUp(view);
  }
  void Move(Pt p) { GetToolForMode()->OnMouseMove(view, view.button_down ? uint32_t(kMkLButton) : 0u, p); }
  void Right(Pt p) { GetToolForMode()->OnRButtonDown(view, kMkRButton, p); }
  FakeView view;
  CLayerSet set{LayerState()};
  CLayer* layer = nullptr;
};

TEST_F(ToolsTest, PolygonOfTwoClicksIsRemovedAndOfThreeKeepsThreeVertices) {
  Mode(7);
  Click({100, 100});
  Click({200, 100});
  ASSERT_EQ(layer->shapes_.size(), 1u);
  Right({300, 300});
  EXPECT_TRUE(layer->shapes_.empty());
  EXPECT_EQ(LayerState().drawing_window, nullptr);
  Click({100, 100});
  Click({200, 100});
  Click({200, 200});
  Click({200, 200});   // the same point again adds nothing
  Right({300, 300});
  ASSERT_EQ(layer->shapes_.size(), 1u);
  auto* poly = static_cast<Poly*>(layer->shapes_[0].get());
  EXPECT_EQ(poly->pts_.size(), 3u);
  EXPECT_EQ(poly->pts_[2], (Pt{200, 200}));
  EXPECT_EQ(DrawMode(), 7);   // the mode stays for the next polygon
}

TEST_F(ToolsTest, APressOutsideTheImageBeepsAndCreatesNothing) {
  for (int mode : {1, 2, 4, 5, 7, 9, 12}) {
    Mode(mode);
    view.beeps = 0;
    Click({1100, 50});
    EXPECT_EQ(view.beeps, 1) << mode;
    EXPECT_EQ(view.cursor, kCursorArrow) << mode;
    EXPECT_TRUE(layer->shapes_.empty()) << mode;
  }
  // a press outside while drawing leaves the drawing as it was
  Mode(4);
  Click({10, 10});
  Click({1100, 10});
  EXPECT_NE(LayerState().drawing_window, nullptr);
  ASSERT_EQ(layer->shapes_.size(), 1u);
}

TEST_F(ToolsTest, ALineDrawnWithTheMouseReadsItsCalibratedLength) {
  set.pixel_size_ = 10000;   // pixels per metre
  Units().current = 3;       // mm
  Mode(4);
  Click({100, 100});
  Move({200, 100});
  Click({200, 100});
  ASSERT_EQ(layer->shapes_.size(), 1u);
  EXPECT_EQ(LayerState().drawing_window, nullptr);
  std::u16string length;
  ASSERT_TRUE(FormatLengthText(length, *layer->shapes_[0]));
  EXPECT_EQ(length, u"10.00");
  std::u16string label;
  ASSERT_TRUE(layer->shapes_[0]->FormatLabelText(label));
  std::u16string mm;
  AppendUnitSymbol(mm, true);
  EXPECT_NE(label.find(u"10.00" + mm), std::u16string::npos);
  EXPECT_EQ(set.selection_->selected.size(), 1u);
}

// A press, a drag and a release make the whole shape; a press and release on one point leaves it
// following the mouse, and a new tool keeps what has an extent and drops a bare first click.
TEST_F(ToolsTest, ADraggedShapeIsCompleteOnReleaseAndANewToolKeepsWhatWasDrawn) {
  for (int mode : {4, 5, 6}) {
    Mode(mode);
    view.button_down = true;
    GetToolForMode()->OnLButtonDown(view, kMkLButton, {10, 20});
    Move({110, 80});
    view.button_down = false;
    GetToolForMode()->OnLButtonUp(view);
    EXPECT_EQ(LayerState().drawing_window, nullptr) << mode;
    Move({300, 300});   // no longer followed
    AbortToolShapes(set, view);
    ASSERT_EQ(layer->shapes_.size(), 1u) << mode;
    EXPECT_EQ(layer->shapes_[0]->rect_, (Rc{10, 20, 110, 80})) << mode;
    layer->RemoveShape(layer->shapes_[0].get());
  }
  Mode(4);
  Click({10, 10});
  Move({70, 10});
  Mode(1);   // the point tool: the line stays with its end where the mouse left it
  EXPECT_EQ(LayerState().drawing_window, nullptr);
  AbortToolShapes(set, view);
  ASSERT_EQ(layer->shapes_.size(), 1u);
  EXPECT_EQ(layer->shapes_[0]->rect_, (Rc{10, 10, 70, 10}));
  Mode(5);
  Click({200, 200});
  ASSERT_EQ(layer->shapes_.size(), 2u);
  Mode(0);
  EXPECT_EQ(layer->shapes_.size(), 1u);
}

TEST_F(ToolsTest, ArrowKeysMoveTheSelectionByTheirRepeatCount) {
  auto* p = new Point(LayerState(), Pt{50, 50});
  layer->AddShape(p);
  Mode(0);
  EXPECT_FALSE(GetToolForMode()->OnKeyDown(view, kVkRight, 3));   // nothing selected
  set.Select(p, true, false);
  EXPECT_TRUE(GetToolForMode()->OnKeyDown(view, kVkRight, 3));
  EXPECT_TRUE(GetToolForMode()->OnKeyDown(view, kVkUp, 2));
  EXPECT_EQ(p->rect_.left, 53);
  EXPECT_EQ(p->rect_.top, 48);
  EXPECT_FALSE(GetToolForMode()->OnKeyDown(view, kVkDown, 0));
  view.ctrl = true;
  EXPECT_FALSE(GetToolForMode()->OnKeyDown(view, 'A', 1));   // selects all, answers no
  EXPECT_TRUE(GetToolForMode()->OnKeyDown(view, kVkDelete, 1));
  EXPECT_TRUE(layer->shapes_.empty());
}

TEST_F(ToolsTest, TheSelectToolMovesAShapeAndBandsSelect) {
  auto* a = new Point(LayerState(), Pt{100, 100});
  auto* b = new Point(LayerState(), Pt{300, 300});
  layer->AddShape(a);
  layer->AddShape(b);
  Mode(0);
  GetToolForMode()->OnLButtonDown(view, kMkLButton, {100, 100});
  EXPECT_TRUE(view.captured);
  EXPECT_TRUE(set.IsSelected(a));
  GetToolForMode()->OnMouseMove(view, kMkLButton, {110, 105});
  GetToolForMode()->OnLButtonUp(view);
  EXPECT_FALSE(view.captured);
  EXPECT_EQ(a->rect_.left, 110);
  EXPECT_EQ(a->rect_.top, 105);
  // a band over both from empty ground selects both
  Mode(0);
  GetToolForMode()->OnLButtonDown(view, kMkLButton, {600, 600});
  EXPECT_TRUE(set.selection_->selected.empty());
  GetToolForMode()->OnMouseMove(view, kMkLButton, {50, 50});
  EXPECT_FALSE(view.bands.empty());
  GetToolForMode()->OnLButtonUp(view);
  EXPECT_EQ(set.selection_->selected.size(), 2u);
  EXPECT_EQ(DrawMode(), 0);
}

TEST_F(ToolsTest, RightButtonCancelsAnAngleThenLeavesSelectMode) {
  Mode(2);
  Click({10, 10});
  Click({50, 10});
  ASSERT_EQ(layer->shapes_.size(), 1u);
  Right({60, 60});
  EXPECT_TRUE(layer->shapes_.empty());
  EXPECT_EQ(DrawMode(), 2);
  Right({60, 60});
  EXPECT_EQ(DrawMode(), 0);
}

TEST_F(ToolsTest, AbortRemovesTheShapeInProgressOnlyInItsSet) {
  Mode(5);
  Click({10, 10});
  Move({60, 80});
  ASSERT_EQ(layer->shapes_.size(), 1u);
  CLayerSet other{LayerState()};
  FakeView other_view;
  other.view_window_ = other_view.Window();
  other.AddLayer(u"b");
  AbortToolShapes(other, other_view);
  EXPECT_EQ(layer->shapes_.size(), 1u);
  EXPECT_EQ(DrawMode(), 0);
  AbortToolShapes(set, view);
  EXPECT_TRUE(layer->shapes_.empty());
  EXPECT_EQ(LayerState().drawing_window, nullptr);
}

TEST_F(ToolsTest, AFreehandCurveStopsAtTheMostARecordCarries) {
  Mode(22);
  view.button_down = true;
  Click({0, 0});
  for (int i = 1; i < 1500; ++i) Move({(i * 10) % 1000, (i * 10) / 1000 * 10});
  auto* poly = static_cast<Poly*>(layer->shapes_.at(0).get());
  EXPECT_EQ(poly->pts_.size(), 1024u);
  Right({5, 5});
  EXPECT_EQ(poly->pts_.size(), 1023u);   // finishing drops the last point
}

}   // namespace
}   // namespace zv::layers
