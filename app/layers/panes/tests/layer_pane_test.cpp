// The layer pane and the name dialog as the user drives them: the background row and the layer
// rows, clicks on the check boxes, new and renamed layers through the real dialog (names of 0 and
// 64 characters, a duplicate name asked about), no extra row after a rename, the tool bar's states,
// and the three panes created and tabbed on a docking frame.
#include "app/layers/panes/layer_pane.h"

#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/panes/measure_pane.h"
#include "app/layers/panes/name_dlg.h"
#include "app/layers/panes/pane_menus.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/property_pane.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/function_translation.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

std::u16string g_typed;
bool g_cancel = false;
bool g_stayed_open = false;   // OK left the dialog open
// Runs the real dialog modeless: the name typed into its edit, then OK (or Cancel) clicked; a dialog
// that stays open after OK is cancelled.
INT_PTR TypeName(CNameDlg& dlg) {
  if (!dlg.Create(MAKEINTRESOURCEW(630), nullptr)) return IDCANCEL;
  ::SetDlgItemTextW(dlg.m_hWnd, IDC_NAME_EDIT, reinterpret_cast<LPCWSTR>(g_typed.c_str()));
  dlg.SendMessage(WM_COMMAND, g_cancel ? IDCANCEL : IDOK, 0);
  g_stayed_open = dlg.Result() == -1;
  if (g_stayed_open) dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
  INT_PTR r = dlg.Result();
  dlg.DestroyWindow();
  return r;
}

std::u16string RowText(HWND list, int row) {
  WCHAR text[600] = {};
  LVITEMW item{};
  item.iSubItem = 3, item.pszText = text, item.cchTextMax = 600;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return reinterpret_cast<const char16_t*>(text);
}

class LayerPaneTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    SetNameDialogRunner(&type_name_);
    g_typed.clear(), g_cancel = false;
    pane = new CLayerPane;
    pane->delete_on_destroy_ = true;
    LayerPane() = pane;
    ASSERT_TRUE(pane->Create(L"Layers", &host, CRect(0, 0, 300, 300), TRUE, 11,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_LEFT));
    pane->SetWindowPos(nullptr, 0, 0, 300, 400, SWP_NOZORDER | SWP_SHOWWINDOW);
    AttachLayerSet(set);
    set.AddLayer(u"one");
    set.AddLayer(u"");
    ActivateLayerSet(nullptr);
    ActivateLayerSet(&set);
    Pump();
  }
  void TearDown() override {
    SetNameDialogRunner(nullptr);
    set.notify = nullptr;
    if (LayerPane()) LayerPane()->DestroyWindow();
    PaneTest::TearDown();
  }
  FunctionNameRunner type_name_{TypeName};
  HWND List() { return pane->list_.m_hWnd; }
  int Rows() { return ListView_GetItemCount(List()); }
  void Click(int row, int sub, CPoint at) {
    NMITEMACTIVATE a{};
    a.hdr = {List(), 1, static_cast<UINT>(NM_CLICK)};
    a.iItem = row, a.iSubItem = sub, a.ptAction = at;
    ::SendMessageW(pane->m_hWnd, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&a));
  }
  CLayerPane* pane = nullptr;
};

TEST_F(LayerPaneTest, RowsShowTheBackgroundAndTheLayers) {
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(RowText(List(), 0), u"ids_layerdll_background");
  EXPECT_EQ(RowText(List(), 1), u"one");
  EXPECT_EQ(RowText(List(), 2), u"ids_layerdll_noname");
  EXPECT_EQ(RowText(List(), 3), u"");   // past the layers
}

TEST_F(LayerPaneTest, CheckBoxClicksMakeCurrentAndHide) {
  set.SetCurrentLayer(-1);
  // the current box of row 1 makes layer 0 current
  Click(1, 1, pane->list_.CurrentBox(1).CenterPoint());
  EXPECT_EQ(set.current_index_, 0);
  // the visibility box of the current layer changes nothing; of another layer it hides it
  Click(1, 0, pane->list_.VisibleBox(1).CenterPoint());
  EXPECT_EQ(set.layers_[0]->visible_, 1);
  Click(2, 0, pane->list_.VisibleBox(2).CenterPoint());
  EXPECT_EQ(set.layers_[1]->visible_, 0);
  // beside the glyph, in the same cell: nothing
  CRect box = pane->list_.VisibleBox(2);
  Click(2, 0, CPoint(box.right + 3, box.CenterPoint().y));
  EXPECT_EQ(set.layers_[1]->visible_, 0);
  // row 0's current box: no current layer
  Click(0, 1, pane->list_.CurrentBox(0).CenterPoint());
  EXPECT_EQ(set.current_index_, -1);
}

TEST_F(LayerPaneTest, NewLayersTakeTheTypedNameCutTo62Characters) {
  struct Case {
    std::u16string typed;
    std::u16string stored;
  } cases[] = {{std::u16string(64, u'x'), std::u16string(62, u'x')}, {u"three", u"three"}};
  for (const Case& c : cases) {
    g_typed = c.typed;
    int before = Rows();
    ASSERT_TRUE(PromptNewLayer(&host));
    EXPECT_EQ(std::u16string(set.layers_.back()->name_), c.stored);
    EXPECT_EQ(Rows(), before + 1);
  }
  g_cancel = true;
  EXPECT_FALSE(PromptNewLayer(&host));
  EXPECT_TRUE(questions.empty());
}

TEST_F(LayerPaneTest, AnEmptyNameIsRefusedAndTheDialogStays) {
  for (const char16_t* typed : {u"", u"   "}) {
    g_typed = typed;
    shown.clear();
    const size_t layers = set.layers_.size();
    EXPECT_FALSE(PromptNewLayer(&host));
    EXPECT_TRUE(g_stayed_open) << "OK closed the dialog";
    EXPECT_EQ(set.layers_.size(), layers);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "ids_layerdll_emptylayername");
  }
}

TEST_F(LayerPaneTest, ADuplicateNameIsAskedAbout) {
  g_typed = u"one";
  answer_yes = false;
  size_t layers = set.layers_.size();
  EXPECT_FALSE(PromptNewLayer(&host));
  EXPECT_EQ(set.layers_.size(), layers);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "ids_layerdll_samename");
  g_typed = u"ids_layerdll_background";   // the background's text counts as taken
  answer_yes = true;
  EXPECT_TRUE(PromptNewLayer(&host));
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(LayerPaneTest, RenameKeepsTheRowCount) {
  int modified = 0;
  set.modified = [&] { ++modified; };
  g_typed = u"renamed";
  ASSERT_TRUE(RenameLayer(set, &host, 1));
  EXPECT_EQ(std::u16string(set.layers_[1]->name_), u"renamed");
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(RowText(List(), 2), u"renamed");
  // the unchanged name still counts as a rename: the view is marked, no row appears
  ASSERT_TRUE(RenameLayer(set, &host, 1));
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(modified, 2);
  EXPECT_FALSE(RenameLayer(set, &host, 7));
  set.modified = nullptr;
}

TEST_F(LayerPaneTest, RemovingTheLastLayerRowAndTheToolBarStates) {
  set.SetCurrentLayer(0);
  ListView_SetItemState(List(), 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_TRUE(CLayerList::ToolEnabled(ID_LAYER_TB_REMOVE));
  EXPECT_TRUE(CLayerList::ToolEnabled(ID_LAYER_TB_SHOW));
  ListView_SetItemState(List(), 2, 0, LVIS_SELECTED);
  ListView_SetItemState(List(), 1, LVIS_SELECTED, LVIS_SELECTED);   // the current layer
  EXPECT_FALSE(CLayerList::ToolEnabled(ID_LAYER_TB_REMOVE));
  EXPECT_FALSE(CLayerList::ToolEnabled(ID_LAYER_TB_SHOW));
  EXPECT_TRUE(pane->list_.MenuEnabled(ID_LAYER_SHOW, 1));   // the menu's show/hide stays enabled
  EXPECT_TRUE(CLayerList::ToolEnabled(ID_LAYER_TB_RENAME));
  ListView_SetItemState(List(), 1, 0, LVIS_SELECTED);
  ListView_SetItemState(List(), 2, LVIS_SELECTED, LVIS_SELECTED);
  pane->SendMessage(WM_COMMAND, ID_LAYER_TB_REMOVE, 0);
  EXPECT_EQ(set.layers_.size(), 1u);
  EXPECT_EQ(Rows(), 2);
}

// ---- the three panes on a docking frame ----

class TestFrame : public CFrameWndEx {};

TEST_F(LayerPaneTest, CreateLayerPanesMakesThreeTabbedPanes) {
  LayerPane()->DestroyWindow();
  Pump();
  auto* frame = new TestFrame;
  ASSERT_TRUE(frame->Create(nullptr, L"frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600)));
  frame->EnableDocking(CBRS_ALIGN_ANY);
  EXPECT_EQ(CreateLayerPanes(frame, nullptr, 200), 1);
  ASSERT_NE(MeasurementPane(), nullptr);
  ASSERT_NE(LayerPane(), nullptr);
  ASSERT_NE(PropertyPane(), nullptr);
  EXPECT_EQ(MeasurementPane()->GetDlgCtrlID(), 10);
  EXPECT_EQ(LayerPane()->GetDlgCtrlID(), 11);
  EXPECT_EQ(PropertyPane()->GetDlgCtrlID(), 12);
  EXPECT_TRUE(PropertyPane()->IsTabbed());
  EXPECT_EQ(PropertyPane()->GetParentTabbedPane(), LayerPane()->GetParentTabbedPane());
  // the panes follow the active set
  ActivateLayerSet(nullptr);
  ActivateLayerSet(&set);
  EXPECT_EQ(ListView_GetItemCount(LayerPane()->list_.m_hWnd), 3);
  frame->DestroyWindow();
  Pump();
  EXPECT_EQ(LayerPane(), nullptr);
  EXPECT_EQ(MeasurementPane(), nullptr);
  EXPECT_EQ(PropertyPane(), nullptr);
}

}   // namespace
}   // namespace zv::layers

namespace zv::layers {
namespace {

const WCHAR* g_language = L"de";
const WCHAR* WINAPI Language() {
  return g_language;
}

TEST_F(LayerPaneTest, PaneMenusLoseTheTabbedItemAndTakeTheirTranslations) {
  zv::test::FunctionTranslation translation;
  translation.language = Language;
  SetMenuTranslation(&translation);
  auto make = [](int items) {
    HMENU m = CreatePopupMenu();
    for (int i = 0; i < items; ++i) AppendMenuW(m, MF_STRING, 100 + i, L"item");
    return m;
  };
  auto text = [](HMENU m, int pos) {
    WCHAR t[64] = {};
    GetMenuStringW(m, pos, t, 64, MF_BYPOSITION);
    return std::u16string(reinterpret_cast<const char16_t*>(t));
  };
  HMENU five = make(5);
  TranslatePaneMenu(five);
  ASSERT_EQ(GetMenuItemCount(five), 4);
  EXPECT_EQ(GetMenuItemID(five, 2), 103u);   // the tabbed item (102) is gone
  EXPECT_EQ(text(five, 2), u"ids_pane_autohide");
  EXPECT_EQ(text(five, 3), u"ids_pane_hide");
  DestroyMenu(five);
  g_language = L"en";
  HMENU english = make(5);
  TranslatePaneMenu(english);
  EXPECT_EQ(GetMenuItemCount(english), 4);
  EXPECT_EQ(text(english, 0), u"item");
  DestroyMenu(english);
  HMENU four = make(4);   // the framework's own menu has no tabbed item
  TranslatePaneMenu(four);
  EXPECT_EQ(GetMenuItemCount(four), 4);
  DestroyMenu(four);
  SetMenuTranslation(nullptr);
  g_language = L"de";
}

}   // namespace
}   // namespace zv::layers
