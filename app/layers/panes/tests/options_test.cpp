// The measurement options pages driven as a user would: the general page's range check and its
// settings, the column page's moves, fixed columns and defaults, and the sheet's list width.
#include <string>

#include "app/layers/core/layer_state.h"
#include "app/layers/panes/options_sheet.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

using OptionsTest = PaneTest;

TEST_F(OptionsTest, GeneralPageChecksTheFontSizeAndStoresItsSettings) {
  LayerState().settings.label_color = 0x0000FF;   // red opens as the automatic colour
  CGeneralPage page;
  // A colour of -1 is the control's mark for automatic.
  EXPECT_EQ(page.color_.GetColor(), static_cast<COLORREF>(-1));
  ASSERT_TRUE(page.Create(MAKEINTRESOURCEW(IDD_GENERAL), &host));
  // The choices are 0 to 5, and the index picked is stored as it is, as the 3 below shows.
  EXPECT_EQ(::SendDlgItemMessageW(page.m_hWnd, IDC_GENERAL_DECIMALS, CB_GETCOUNT, 0, 0), 6);
  ::SetDlgItemTextW(page.m_hWnd, IDC_GENERAL_FONTSIZE, L"4");
  // Cleared so the count below holds only what this apply reports.
  TheApp().messages.clear();
  EXPECT_FALSE(page.OnApply());
  EXPECT_EQ(TheApp().messages.size(), 1u);   // the range message
  // A refused apply leaves the stored size as it was.
  EXPECT_EQ(LayerState().settings.label_font_size, 15);
  ::SetDlgItemTextW(page.m_hWnd, IDC_GENERAL_FONTSIZE, L"20");
  ::SendDlgItemMessageW(page.m_hWnd, IDC_GENERAL_DECIMALS, CB_SETCURSEL, 3, 0);
  ::CheckDlgButton(page.m_hWnd, IDC_GENERAL_NAME, BST_UNCHECKED);
  EXPECT_TRUE(page.OnApply());
  EXPECT_EQ(LayerState().settings.label_font_size, 20);
  EXPECT_EQ(LayerState().settings.decimal, 3);
  EXPECT_EQ(LayerState().settings.label_name, 0);
  // Automatic is written back as red, not as the control's -1, so opening and applying the page
  // changes nothing.
  EXPECT_EQ(LayerState().settings.label_color, 0x0000FFu);
  // The page is a local object, so its window has to go first.
  page.DestroyWindow();
}

TEST_F(OptionsTest, ColumnPageMovesColumnsButNotTheFirstTwo) {
  CMeasureListPage page;
  ASSERT_TRUE(page.Create(MAKEINTRESOURCEW(IDD_MEASURELIST), &host));
  ASSERT_EQ(page.list_.GetCount(), 12);
  EXPECT_FALSE(page.list_.IsEnabled(0));
  EXPECT_FALSE(page.list_.IsEnabled(1));
  auto enabled = [&](int id) { return ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, id)) != FALSE; };
  page.list_.SetCurSel(2);
  // Setting the selection from code sends no notification, so the buttons are updated by hand.
  page.UpdateButtons();
  // Moving up from place 2 would push a column into the two fixed places.
  EXPECT_FALSE(enabled(IDC_MEASURELIST_UP));
  EXPECT_TRUE(enabled(IDC_MEASURELIST_DOWN));
  page.list_.SetCurSel(11);
  page.UpdateButtons();
  EXPECT_FALSE(enabled(IDC_MEASURELIST_DOWN));
  // the area column one place down, and the angle column hidden
  page.list_.SetCurSel(4);
  page.SendMessage(WM_COMMAND, IDC_MEASURELIST_DOWN, 0);
  // The selection moves with the column, so pressing the button again would carry the same one
  // further.
  EXPECT_EQ(page.list_.GetCurSel(), 5);
  page.list_.SetCheck(6, 0);
  EXPECT_TRUE(page.OnApply());
  // The two neighbours have changed places; the column at 6 keeps its place and is only hidden.
  EXPECT_EQ(LayerState().settings.columns[4].kind, 5);
  EXPECT_EQ(LayerState().settings.columns[5].kind, 4);
  EXPECT_EQ(LayerState().settings.columns[6].visible, 0);
  page.SendMessage(WM_COMMAND, IDC_MEASURELIST_DEFAULT, 0);
  // The default button changes the page's list; the settings follow with this apply.
  EXPECT_TRUE(page.OnApply());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(LayerState().settings.columns[i].kind, i);
    EXPECT_EQ(LayerState().settings.columns[i].visible, 1);
  }
  page.DestroyWindow();
}

TEST_F(OptionsTest, TheListIsAsWideAsTheLongestTitle) {
  {
    CDefOptionSheet sheet(3);
    EXPECT_GE(sheet.nav_width_, 90);
    EXPECT_LE(sheet.nav_width_, 282);
  }
  LayerState().services.translate = [](const char* key) -> std::u16string {
    // 200 wide letters ask for far more than the limit, so the width stops at 282.
    if (std::string(key) == "ids_layerdll_object") return std::u16string(200, u'W');
    return u"x";
  };
  // The width is worked out while the sheet is constructed, so the texts must be in place before
  // it.
  CDefOptionSheet wide(0);
  EXPECT_EQ(wide.nav_width_, 282);
  LayerState().services.translate = [](const char*) -> std::u16string { return u"x"; };
  CDefOptionSheet narrow(0);
  // One letter needs almost nothing, and the lower limit of 90 holds.
  EXPECT_EQ(narrow.nav_width_, 90);
}

}   // namespace
}   // namespace zv::layers
