// The default appearance page: values typed into its rows are brought into range when the sheet
// applies, the automatic colour stores the factory colour, "none" stores no label, and "Defaults"
// resets the rows only (the settings change when applied).
#include "app/layers/panes/default_page.h"

#include "app/layers/core/layer_state.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// Drives the page as a real modeless window on the host and edits its grid rows directly, so
// OnApply is the step that carries row values into LayerState().settings. Row takes positions, not
// names, so moving a group or row in the grid changes what these tests touch.
class DefaultPageTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    ASSERT_TRUE(page.Create(MAKEINTRESOURCEW(IDD_PROP), &host));
    // The tests index groups up to 14, so a grid of another size must stop the test here, before a
    // row is looked up.
    ASSERT_EQ(page.grid_.GetPropertyCount(), 16);
  }
  void TearDown() override {
    page.DestroyWindow();
    PaneTest::TearDown();
  }
  CMFCPropertyGridProperty* Row(int group, int row) { return page.grid_.GetProperty(group)->GetSubItem(row); }
  CPropPage page;
};

TEST_F(DefaultPageTest, AppliedValuesAreBroughtIntoRange) {
  LayerSettings& st = LayerState().settings;
  // An out-of-range value does not simply go to the nearest bound: a width of -3 gives 0, but a
  // font size of -5 gives 128. The cases share one page and one settings object, so values carry
  // over from case to case.
  struct Case {
    int group, row, typed;
    const int32_t* setting;
    int32_t stored;
  } cases[] = {{1, 1, 12, &st.kinds[kLine].pen.width, 8}, {1, 1, -3, &st.kinds[kLine].pen.width, 0},
               {0, 1, 1, &st.kinds[kPoint].marker, 2},    {0, 1, 40, &st.kinds[kPoint].marker, 16},
               {14, 2, 40, &st.scalebar.font_size, 40},   {14, 2, 300, &st.scalebar.font_size, 128},
               {14, 2, -5, &st.scalebar.font_size, 128},  {14, 0, 1, &st.scalebar.pen.width, 2},
               {1, 4, 9, &st.kinds[kLine].arrow1, 5},     {2, 5, 99, &st.kinds[kParallel].aux_pen.width, 8}};
  for (const Case& c : cases) {
    Row(c.group, c.row)->SetValue(COleVariant(c.typed));
    page.OnApply();
    EXPECT_EQ(*c.setting, c.stored) << c.group << "/" << c.row << " " << c.typed;
  }
}

TEST_F(DefaultPageTest, AutomaticColourAndNoLabelAreStoredAsValues) {
  static_cast<CMFCPropertyGridColorProperty*>(Row(0, 2))->SetColor(static_cast<COLORREF>(-1));
  CMFCPropertyGridProperty* label = Row(1, 0);
  // The row's value is the index of the chosen option and "none" is the last one, yet the setting
  // stores it as 0.
  label->SetValue(COleVariant(label->GetOptionCount() - 1));   // "none"
  page.OnApply();
  EXPECT_EQ(LayerState().settings.kinds[kPoint].pen.color, 0xFF3E00u);
  EXPECT_EQ(LayerState().settings.kinds[kLine].label, 0);
}

TEST_F(DefaultPageTest, DefaultsResetTheRowsNotTheSettings) {
  LayerState().settings.kinds[kLine].pen.width = 6;
  LayerState().settings.kinds[kParallel].aux_pen.width = 5;
  // The rows take their values from the settings when the page is created, so the window is made
  // again to pick up 6 and 5.
  page.DestroyWindow();
  ASSERT_TRUE(page.Create(MAKEINTRESOURCEW(IDD_PROP), &host));
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROP_DEFAULTS, BN_CLICKED), 0);
  EXPECT_EQ(V_I4(&Row(1, 1)->GetValue()), 0);
  EXPECT_EQ(V_I4(&Row(2, 5)->GetValue()), 5);   // the parallel's middle line keeps its value
  EXPECT_EQ(LayerState().settings.kinds[kLine].pen.width, 6);
  page.OnApply();
  EXPECT_EQ(LayerState().settings.kinds[kLine].pen.width, 0);
  EXPECT_EQ(LayerState().settings.kinds[kParallel].aux_pen.width, 5);
}

}   // namespace
}   // namespace zv::layers
