// The entry points the image view and the application call, on a view window of the test: a left
// press that makes a current layer first, the input filter while a shape is drawn, the edit queries
// and the current unit.
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// Calls the entry functions with window handles: view belongs to the fixture's set, other has no
// set, and child lies inside view. Reported events reach g_recorder, which appends their codes to
// g_events for the tests to compare. The draw mode, the shape being drawn and the event sink are
// shared by the whole module, so each test starts from SetUp and TearDown puts them back.
std::vector<int32_t> g_events;
struct Recorder final : LayerEventSink {
  void OnLayerEvent(int32_t event, void*, const void*) override { g_events.push_back(event); }
} g_recorder;

class EntryTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    ASSERT_TRUE(
        view.CreateEx(0, AfxRegisterWndClass(0), L"view", WS_CHILD | WS_VISIBLE, 0, 0, 700, 500, host.m_hWnd, nullptr));
    ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), L"other", WS_CHILD | WS_VISIBLE, 710, 0, 100, 100,
                               host.m_hWnd, nullptr));
    ASSERT_TRUE(child.CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, view.m_hWnd, nullptr));
    // This handle ties the set to the view; a press in a window that no set names is refused.
    set.view_window_ = view.m_hWnd;
    set.selection_->active = 1;
    AttachLayerSet(set);
    // Cleared after the set is attached, so a test counts only what it causes itself.
    g_events.clear();
    SetLayerEventSink(&g_recorder);
  }
  void TearDown() override {
    // Unfinished shapes are aborted first, while the view they are drawn in still exists.
    AbortAllToolShapes();
    SetDrawMode(-1);
    SetLayerEventSink(nullptr);
    set.notify = nullptr;
    child.DestroyWindow(), view.DestroyWindow(), other.DestroyWindow();
    PaneTest::TearDown();
  }
  CWnd view, other, child;
};

TEST_F(EntryTest, ALeftPressMakesACurrentLayerForADrawingMode) {
  SetDrawMode(0);
  EXPECT_FALSE(ToolOnLButtonDown(view.m_hWnd, MK_LBUTTON, {10, 10}));   // select mode, no layer
  EXPECT_TRUE(set.layers_.empty());
  SetDrawMode(7);
  EXPECT_TRUE(ToolOnLButtonDown(view.m_hWnd, MK_LBUTTON, {10, 10}));
  ASSERT_EQ(set.layers_.size(), 1u);
  // The press both made the layer and put the new shape into it.
  EXPECT_EQ(set.current_->shapes_.size(), 1u);
  AbortAllToolShapes();
  set.AddLayer(u"second");
  // Index -1 means no current layer. With two layers present, the next press takes the first one
  // and adds none.
  set.SetCurrentLayer(-1);
  SetDrawMode(1);
  EXPECT_TRUE(ToolOnLButtonDown(view.m_hWnd, MK_LBUTTON, {20, 20}));
  EXPECT_EQ(set.current_index_, 0);
  // One shape, not two: aborting took the unfinished shape of the first press out of this layer
  // again.
  EXPECT_EQ(set.layers_[0]->shapes_.size(), 1u);
  EXPECT_FALSE(ToolOnLButtonDown(other.m_hWnd, MK_LBUTTON, {20, 20}));   // a window without a set
}

TEST_F(EntryTest, InputAwayFromTheDrawingWindowIsHeldBack) {
  MSG m{};
  m.hwnd = other.m_hWnd, m.message = WM_LBUTTONDOWN;
  EXPECT_FALSE(IsInputBlockedByDrawing(&m));   // nothing is being drawn
  SetDrawMode(4);
  // The press starts a shape and leaves it unfinished, which is what makes view the drawing
  // window.
  ASSERT_TRUE(ToolOnLButtonDown(view.m_hWnd, MK_LBUTTON, {10, 10}));
  ASSERT_EQ(LayerState().drawing_window, view.m_hWnd);
  // Button and key messages to a window outside the view are held back, while paint, timer and
  // horizontal wheel messages pass. The drawing window and its child get their input, and so does
  // a message without a window.
  struct Case {
    HWND hwnd;
    UINT message;
    BOOL blocked;
  } cases[] = {
      {other.m_hWnd, WM_LBUTTONDOWN, TRUE}, {other.m_hWnd, WM_KEYDOWN, TRUE},  {other.m_hWnd, WM_NCLBUTTONDOWN, TRUE},
      {other.m_hWnd, WM_PAINT, FALSE},      {other.m_hWnd, WM_TIMER, FALSE},   {other.m_hWnd, WM_MOUSEHWHEEL, FALSE},
      {view.m_hWnd, WM_LBUTTONDOWN, FALSE}, {child.m_hWnd, WM_KEYDOWN, FALSE}, {nullptr, WM_KEYDOWN, FALSE}};
  for (const Case& c : cases) {
    m.hwnd = c.hwnd, m.message = c.message;
    EXPECT_EQ(IsInputBlockedByDrawing(&m), c.blocked) << c.message;
  }
  EXPECT_FALSE(IsInputBlockedByDrawing(nullptr));
}

TEST_F(EntryTest, EditQueriesNeedACurrentLayerWithASelection) {
  EXPECT_FALSE(CanDeleteShapes(view.m_hWnd));
  CLayer* l = set.AddLayer(u"a");
  auto* p = new Point(LayerState(), Pt{5, 5});
  l->AddShape(p);
  // The layer has a shape by now, but it is not selected yet.
  EXPECT_FALSE(CanCopyShapes(view.m_hWnd));
  set.Select(p, true, false);
  EXPECT_TRUE(CanDeleteShapes(view.m_hWnd));
  EXPECT_TRUE(CanCutShapes(view.m_hWnd));
  set.SetCurrentLayer(-1);
  // Without a current layer the answer is no, even though nothing has cleared the selection
  // explicitly.
  EXPECT_FALSE(CanDeleteShapes(view.m_hWnd));
  set.SetCurrentLayer(0);
  ClearSelection(view.m_hWnd);
  EXPECT_TRUE(set.selection_->selected.empty());
  SelectAllShapes(view.m_hWnd);
  EXPECT_EQ(set.selection_->selected.size(), 1u);
  // Set beforehand so that a question put to the user cannot stop the deletion.
  answer_yes = true;
  DeleteShapes(view.m_hWnd);
  EXPECT_TRUE(l->shapes_.empty());
}

TEST_F(EntryTest, SetCurrentUnitReportsOnlyAChange) {
  int n = Units().Count();
  ASSERT_GT(n, 3);
  Units().current = 0;
  g_events.clear();
  // None of these three calls may report: 0 is already current, and -1 and n lie just outside the
  // valid indexes 0 to n - 1.
  SetCurrentUnit(0);
  SetCurrentUnit(-1);
  SetCurrentUnit(n);
  EXPECT_TRUE(g_events.empty());
  SetCurrentUnit(3);
  EXPECT_EQ(Units().current, 3);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], 18);
}

TEST_F(EntryTest, NothingIsReportedWhileLayersLoadAndTheLoadedSetBecomesActive) {
  // Emptied so that the check below shows the loaded event itself making the set active.
  ActiveLayerSet() = nullptr;
  LayerState().loading = true;
  set.AddLayer(u"x");
  NotifyLayerChange(&set, kEventLoaded, nullptr);
  EXPECT_TRUE(g_events.empty());
  LayerState().loading = false;
  NotifyLayerChange(&set, kEventLoaded, nullptr);
  EXPECT_EQ(ActiveLayerSet(), &set);
  // One event, not three: what happened during loading is dropped, not kept for later.
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], kEventLoaded);
}

}   // namespace
}   // namespace zv::layers
