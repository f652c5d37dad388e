// The Layer menu's dialogs run modeless and clicked as a user would: the show/hide list's boxes
// (the current layer's cannot change, Cancel keeps everything), the current-layer list with the
// background first and the remove list without it.
#include "app/layers/panes/layer_dialogs.h"

#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

class LayerDialogsTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    set.AddLayer(u"one");
    set.AddLayer(u"");
    set.AddLayer(u"three");
    set.SetCurrentLayer(0);
  }
  void Notify(CDialog& dlg, UINT code, int row, int sub, CPoint at) {
    NMITEMACTIVATE a{};
    a.hdr = {::GetDlgItem(dlg.m_hWnd, IDC_LAYER_LIST), IDC_LAYER_LIST, code};
    a.iItem = row, a.iSubItem = sub, a.ptAction = at;
    dlg.SendMessage(WM_NOTIFY, IDC_LAYER_LIST, reinterpret_cast<LPARAM>(&a));
  }
};

TEST_F(LayerDialogsTest, ShowHideTogglesAllButTheCurrentLayer) {
  CLayerManageDlg dlg(set);
  ASSERT_TRUE(dlg.Create(MAKEINTRESOURCEW(IDD_LAYER_MANAGE), &host));
  EXPECT_EQ(ListView_GetItemCount(::GetDlgItem(dlg.m_hWnd, IDC_LAYER_LIST)), 3);
  Notify(dlg, NM_CLICK, 1, 2, dlg.GlyphRect(1).CenterPoint());   // the box of layer 2
  Notify(dlg, NM_CLICK, 0, 2, dlg.GlyphRect(0).CenterPoint());   // the current layer: no change
  Notify(dlg, NM_DBLCLK, 2, 1, CPoint(5, 5));                    // a double click on the name
  Notify(dlg, NM_CLICK, 2, 2, CPoint(0, 0));                     // beside the box: nothing
  EXPECT_EQ(dlg.visible_, (std::vector<int32_t>{1, 0, 0}));
  dlg.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(set.layers_[0]->visible_, 1);
  EXPECT_EQ(set.layers_[1]->visible_, 0);
  EXPECT_EQ(set.layers_[2]->visible_, 0);
  dlg.DestroyWindow();

  CLayerManageDlg cancelled(set);
  ASSERT_TRUE(cancelled.Create(MAKEINTRESOURCEW(IDD_LAYER_MANAGE), &host));
  Notify(cancelled, NM_DBLCLK, 1, 0, CPoint(5, 5));
  cancelled.SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(set.layers_[1]->visible_, 0);
  cancelled.DestroyWindow();
}

TEST_F(LayerDialogsTest, CurrentListsTheBackgroundFirstAndRemoveDoesNot) {
  CLayerCurrentDlg current(set);
  ASSERT_TRUE(current.Create(MAKEINTRESOURCEW(IDD_LAYER_CURRENT), &host));
  HWND combo = ::GetDlgItem(current.m_hWnd, IDC_LAYER_COMBO);
  EXPECT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  WCHAR text[80] = {};
  ::SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"ids_layerdll_noname");
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  current.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(current.chosen_, -1);   // the background: no current layer
  current.DestroyWindow();

  CLayerDeleteDlg remove(set);
  ASSERT_TRUE(remove.Create(MAKEINTRESOURCEW(IDD_LAYER_DELETE), &host));
  combo = ::GetDlgItem(remove.m_hWnd, IDC_LAYER_COMBO);
  EXPECT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  ::SendMessageW(combo, CB_SETCURSEL, 2, 0);
  remove.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(remove.chosen_, 2);
  remove.DestroyWindow();
}

}   // namespace
}   // namespace zv::layers
