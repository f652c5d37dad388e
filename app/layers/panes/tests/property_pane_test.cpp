// The property pane on a layer set as the user sees it: the rows of one selected shape, a pair's
// results, values typed into the grid (clamped to their ranges and to the image), the label type
// and colour lists, and the pane following the set's events.
#include "app/layers/panes/property_pane.h"

#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/name_dlg.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

class PropertyPaneTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    pane = new CPropertyPane;
    // The window's destruction deletes the pane, so the pointer kept here is not to be used after
    // TearDown destroys it.
    pane->delete_on_destroy_ = true;
    ASSERT_TRUE(pane->Create(L"Properties", &host, CRect(0, 0, 300, 400), TRUE, 12,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_LEFT));
    pane->SetWindowPos(nullptr, 0, 0, 300, 560, SWP_NOZORDER | SWP_SHOWWINDOW);
    PropertyPane() = pane;
    set.notify = [this](int32_t e, const void*) {
      // Events may arrive when no pane is registered, so the pointer is looked up at each one.
      if (PropertyPane()) PropertyPane()->OnLayerEvent(e);
    };
    set.AddLayer(u"one");
    Pump();
  }
  void TearDown() override {
    set.notify = nullptr;
    if (PropertyPane()) PropertyPane()->DestroyWindow();
    PaneTest::TearDown();
  }
  CPropertyList& Grid() { return pane->list_; }
  // Finds a row by its displayed name, which in these tests is the text key. A missing group or
  // name gives null, so callers check before use.
  CMFCPropertyGridProperty* Row(int group, const CString& name) {
    CMFCPropertyGridProperty* g = Grid().Group(group);
    for (int i = 0; g && i < g->GetSubItemsCount(); ++i)
      if (g->GetSubItem(i)->GetName() == name) return g->GetSubItem(i);
    return nullptr;
  }
  int Rows(int group) { return Grid().Group(group)->GetSubItemsCount(); }
  // The layer owns the shape from here on; the returned pointer serves only to look at it while it
  // is in the layer.
  Shape* AddShape(Shape* s) {
    set.current_->AddShape(s);
    return s;
  }
  void Select(Shape* s, bool add = false) {
    set.Select(s, true, add);
    // Lets the pane finish any posted work before the test reads its rows.
    Pump();
  }
  // Types text into a row's editor and presses Enter, as the user does.
  void TypeInto(CMFCPropertyGridProperty* row, const wchar_t* text) {
    ASSERT_NE(row, nullptr);
    CPoint p = Grid().ValueRect(row).CenterPoint();
    // An empty rectangle means the row is not laid out, and the click would land elsewhere.
    ASSERT_FALSE(Grid().ValueRect(row).IsRectEmpty());
    Grid().PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    Grid().PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    Pump();
    // The editor exists only after the click has been handled, hence the pump before it.
    CWnd* edit = row->GetInPlaceWnd();
    ASSERT_NE(edit, nullptr);
    ::SetWindowTextW(edit->m_hWnd, reinterpret_cast<LPCWSTR>(text));
    // Enter commits the text. The message goes to the editor itself, not to the grid.
    edit->PostMessage(WM_KEYDOWN, VK_RETURN, 1);
    Pump();
  }
  // Opens a list row and picks the option, as a click in its drop-down list does.
  void Pick(CMFCPropertyGridProperty* row, int option) {
    ASSERT_NE(row, nullptr);
    CPoint p = Grid().ValueRect(row).CenterPoint();
    Grid().PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    Pump();
    CComboBox* combo = row->GetComboWnd();
    ASSERT_NE(combo, nullptr);
    // Choosing an item from code sends no notification, so the message a real click would cause is
    // posted to the grid next.
    combo->SetCurSel(option);
    Grid().PostMessage(WM_COMMAND, MAKEWPARAM(combo->GetDlgCtrlID(), CBN_SELENDOK),
                       reinterpret_cast<LPARAM>(combo->m_hWnd));
    Pump();
  }
  // Reads the integer member of the variant directly, so it suits only rows that hold a 32 bit
  // integer.
  int Int(CMFCPropertyGridProperty* row) { return V_I4(&row->GetValue()); }

  CPropertyPane* pane = nullptr;
};

TEST_F(PropertyPaneTest, OneLineShowsItsRowsAndTheCalibratedLength) {
  set.SetResolution(10000);
  Units().current = 3;   // mm
  // The line is 100 pixels long, which at 10 pixels a millimetre is 10 mm.
  Shape* line = AddShape(new Rect(LayerState(), kSubLine, {10, 10, 110, 10}));
  Select(line);
  ASSERT_EQ(Grid().shown_, line);
  EXPECT_NE(Row(0, L"ids_layerdll_linewidth"), nullptr);
  EXPECT_NE(Row(0, L"ids_layerdll_arrow1"), nullptr);
  // the length result reads 10.00 in mm
  bool found = false;
  for (int i = 0; i < Rows(1); ++i) {
    std::u16string v = RowText(Grid().Group(1)->GetSubItem(i));
    // Only the start is compared, because a unit may follow the number; the check below makes sure
    // that it is not pixels.
    if (v.rfind(u"10.00", 0) == 0) {
      found = true;
      EXPECT_EQ(v.find(u"px"), std::u16string::npos);
    }
  }
  EXPECT_TRUE(found);
  // two end points, X and Y each
  EXPECT_EQ(Rows(2), 4);
}

TEST_F(PropertyPaneTest, LineWidthAndArrowAreClampedToTheirRanges) {
  Shape* line = AddShape(new Rect(LayerState(), kSubLine, {10, 10, 110, 10}));
  Select(line);
  struct Case {
    const wchar_t* typed;
    int shown;
  } cases[] = {{L"9", 8}, {L"-3", 0}, {L"5", 5}, {L"8", 8}};
  for (const Case& c : cases) {
    TypeInto(Row(0, L"ids_layerdll_linewidth"), c.typed);
    // The row is looked up again, because applying a value may rebuild the rows.
    CMFCPropertyGridProperty* row = Row(0, L"ids_layerdll_linewidth");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Int(row), c.shown) << c.typed;
    // The shape is checked besides the row, as a row could show the clamped number while the shape
    // kept the typed one.
    EXPECT_EQ(line->pen_.width, c.shown) << c.typed;
  }
}

// Every number and sample row given a value outside its range, as an edit that got past the editor
// would: the shape stores the nearest bound and the row shows it.
TEST_F(PropertyPaneTest, EveryRangedRowStoresTheNearestBound) {
  struct Case {
    int kind;   // 0 line, 1 parallel, 2 scale bar, 3 point
    int32_t id;
    int value, stored;
  } cases[] = {{0, kPropLineWidth, 9, 8},      {0, kPropLineWidth, -1, 0}, {0, kPropLineStyle, 7, 4},
               {0, kPropLineStyle, -2, 0},     {0, kPropArrow1, 6, 5},     {0, kPropArrow2, -9, 0},
               {1, kPropMLineWidth, 20, 8},    {1, kPropMLineStyle, 5, 4}, {2, kPropFontSize, 4, 5},
               {2, kPropFontSize, 100000, 72}, {3, kPropSize, 1, 2},       {3, kPropSize, 17, 16}};
  for (const Case& c : cases) {
    Shape* s = c.kind == 0   ? AddShape(new Rect(LayerState(), kSubLine, {10, 10, 60, 10}))
               : c.kind == 1 ? AddShape(new Line2(LayerState(), kParallelForm, Pt{10, 10}))
               : c.kind == 2 ? AddShape(new Scalebar(LayerState(), Pt{10, 10}, 0, 100))
                             : AddShape(new Point(LayerState(), Pt{10, 10}));
    // The previous case's shape is still selected; without this each case would depend on the one
    // before it.
    set.ClearSelection();
    Select(s);
    ASSERT_EQ(Grid().shown_, s) << c.id;
    CMFCPropertyGridProperty* row = nullptr;
    CMFCPropertyGridProperty* g = Grid().Group(0);
    for (int i = 0; i < g->GetSubItemsCount(); ++i)
      if (Grid().record_.appearance[g->GetSubItem(i)->GetData() - kTagAppearance].id == c.id) row = g->GetSubItem(i);
    ASSERT_NE(row, nullptr) << c.id;
    // Set on the row directly, so that the editor's own limits do not step in first.
    row->SetValue(COleVariant(c.value));
    // Sent, not posted, so the pane has dealt with the change when the call returns.
    pane->SendMessage(AFX_WM_PROPERTYCHANGED, 1, reinterpret_cast<LPARAM>(row));
    // Read back from the shape through a fresh record, not from the one the grid holds.
    PropertyRecord rec;
    rec.request = kRequestAppearance;
    ASSERT_TRUE(s->GetProperties(rec));
    for (const AppearanceItem& it : rec.appearance)
      if (it.id == c.id) {
        EXPECT_EQ(it.value, c.stored) << c.id << " " << c.value;
      }
    EXPECT_EQ(Int(row), c.stored) << c.id << " " << c.value;
  }
}

TEST_F(PropertyPaneTest, CoordinatesAreKeptInsideTheImage) {
  Shape* line = AddShape(new Rect(LayerState(), kSubLine, {10, 10, 110, 20}));
  Select(line);
  struct Case {
    int row;
    const wchar_t* typed;
    int shown;
  } cases[] = {{0, L"-50", 0}, {0, L"640", 640}, {0, L"641", 640}, {1, L"-1", 0}, {3, L"999", 480}, {2, L"77", 77}};
  for (const Case& c : cases) {
    TypeInto(Grid().Group(2)->GetSubItem(c.row), c.typed);
    CMFCPropertyGridProperty* row = Grid().Group(2)->GetSubItem(c.row);
    EXPECT_EQ(Int(row), c.shown) << c.typed;
  }
  // The left end now lies to the right of the other one: the end points of a line are not swapped
  // into order.
  EXPECT_EQ(line->rect_.left, 640);
  EXPECT_EQ(line->rect_.top, 0);
  EXPECT_EQ(line->rect_.right, 77);
  EXPECT_EQ(line->rect_.bottom, 480);
}

TEST_F(PropertyPaneTest, PointListIndexIsClampedAndItsPointEdited) {
  auto* poly = new Poly(LayerState(), kPoly);
  poly->pts_ = {{10, 10}, {100, 10}, {100, 90}, {10, 90}};
  // The points were assigned directly, so the bounds have to be brought up to date by hand.
  poly->UpdateBounds();
  AddShape(poly);
  Select(poly);
  CMFCPropertyGridProperty* g = Grid().Group(2);
  ASSERT_EQ(g->GetSubItemsCount(), 3);   // index, X, Y
  struct Case {
    const wchar_t* index;
    int shown, x, y;
  } cases[] = {{L"0", 1, 10, 10}, {L"-4", 1, 10, 10}, {L"3", 3, 100, 90}, {L"99", 4, 10, 90}};
  for (const Case& c : cases) {
    // A new index has to refill the X and Y rows with that point's coordinates.
    TypeInto(g->GetSubItem(0), c.index);
    EXPECT_EQ(Int(g->GetSubItem(0)), c.shown) << c.index;
    EXPECT_EQ(Int(g->GetSubItem(1)), c.x) << c.index;
    EXPECT_EQ(Int(g->GetSubItem(2)), c.y) << c.index;
  }
  // point 4 is shown: its x goes to the image's left edge, its y is taken as typed
  TypeInto(g->GetSubItem(1), L"-20");
  TypeInto(g->GetSubItem(2), L"70");
  EXPECT_EQ(Int(g->GetSubItem(1)), 0);
  // Point 4 of the row is element 3 of the list.
  EXPECT_EQ(poly->pts_[3].x, 0);
  EXPECT_EQ(poly->pts_[3].y, 70);
  // The first point shows that only the chosen one was edited.
  EXPECT_EQ(poly->pts_[0].x, 10);
  EXPECT_EQ(Int(g->GetSubItem(0)), 4);   // the index row keeps its point after the update
}

TEST_F(PropertyPaneTest, PairShowsItsDistanceAndAThirdShapeEmptiesTheGrid) {
  Shape* line = AddShape(new Rect(LayerState(), kSubLine, {0, 0, 10, 0}));
  Shape* point = AddShape(new Point(LayerState(), Pt{3, 4}));
  Shape* third = AddShape(new Point(LayerState(), Pt{50, 50}));
  Select(line);
  Select(point, true);
  // A pair is kept apart from the single shape, so the latter is null while two are selected.
  EXPECT_EQ(Grid().shown_, nullptr);
  EXPECT_EQ(Grid().pair_[0], line);
  EXPECT_EQ(Rows(0), 0);
  EXPECT_EQ(Rows(2), 0);
  ASSERT_EQ(Rows(1), 1);
  // The point (3, 4) is nearest to the line along y = 0 at (3, 0), which makes the distance 4.
  EXPECT_EQ(RowText(Grid().Group(1)->GetSubItem(0)).rfind(u"4.00", 0), 0u);
  // hiding and showing the pane shows the pair again
  pane->ShowWindow(SW_HIDE);
  // A hidden pane holds no rows; showing it has to rebuild them from the set's selection.
  EXPECT_EQ(Rows(1), 0);
  pane->ShowWindow(SW_SHOW);
  EXPECT_EQ(Rows(1), 1);
  Select(third, true);
  EXPECT_EQ(Rows(0) + Rows(1) + Rows(2), 0);
  // The three groups stay in the grid even when they have no rows.
  EXPECT_EQ(Grid().GetPropertyCount(), 3);
  set.ClearSelection();
  Select(point);
  EXPECT_EQ(Grid().shown_, point);
  EXPECT_GT(Rows(0), 0);
}

TEST_F(PropertyPaneTest, SelectingTheShownShapeAgainKeepsItsRows) {
  Shape* point = AddShape(new Point(LayerState(), Pt{3, 4}));
  Select(point);
  // The row's address is kept: if the grid were rebuilt, the pointer compared below would normally
  // differ.
  CMFCPropertyGridProperty* first = Grid().Group(0)->GetSubItem(0);
  set.ReportSelectionChange({});
  EXPECT_EQ(Grid().Group(0)->GetSubItem(0), first);
}

TEST_F(PropertyPaneTest, LabelTypeListEndsWithNoneAndPickingItStoresZero) {
  Shape* line = AddShape(new Rect(LayerState(), kSubLine, {0, 0, 10, 0}));
  line->label_type_ = GetAllowedLabelTypes(kLine)[0];
  Select(line);
  CMFCPropertyGridProperty* row = Row(0, L"ids_layerdll_labeltype");
  ASSERT_NE(row, nullptr);
  size_t allowed = GetAllowedLabelTypes(kLine).size();
  ASSERT_EQ(row->GetOptionCount(), static_cast<int>(allowed) + 1);
  // The options count from 0, so the index equal to the number of allowed types is the extra one
  // at the end. With three types they are 0 to 2 and none is 3.
  Pick(row, static_cast<int>(allowed));
  EXPECT_EQ(line->label_type_, 0);
  if (allowed > 1) {
    Pick(Row(0, L"ids_layerdll_labeltype"), 1);
    // Picking an option stores the type at that index of the allowed list, not the index.
    EXPECT_EQ(line->label_type_, GetAllowedLabelTypes(kLine)[1]);
  }
}

TEST_F(PropertyPaneTest, AutomaticColourStoresTheDefaultColour) {
  Shape* point = AddShape(new Point(LayerState(), Pt{3, 4}));
  // A colour of the shape's own, so that the default has something to replace.
  point->pen_.color = RGB(1, 2, 3);
  Select(point);
  auto* row = static_cast<CMFCPropertyGridColorProperty*>(Row(0, L"ids_layerdll_linecolor"));
  ASSERT_NE(row, nullptr);
  row->SetColor(static_cast<COLORREF>(-1));   // what the popup's automatic button does
  // Setting the colour from code does not tell the pane, so the change message is sent by hand.
  pane->SendMessage(AFX_WM_PROPERTYCHANGED, 1, reinterpret_cast<LPARAM>(row));
  // The automatic value of -1 is not stored; the colour set for points in the settings takes its
  // place.
  EXPECT_EQ(point->pen_.color, LayerState().settings.kinds[kPoint].pen.color);
}

TEST_F(PropertyPaneTest, PointSizeOutOfRangeIsClampedAndAHiddenPaneIgnoresChanges) {
  Shape* point = AddShape(new Point(LayerState(), Pt{3, 4}));
  Select(point);
  TypeInto(Row(0, L"ids_layerdll_size"), L"100");
  // The point size runs from 2 to 16, so 100 falls to the upper bound and 0 rises to the lower.
  EXPECT_EQ(Int(Row(0, L"ids_layerdll_size")), 16);
  TypeInto(Row(0, L"ids_layerdll_size"), L"0");
  EXPECT_EQ(Int(Row(0, L"ids_layerdll_size")), 2);
  pane->ShowWindow(SW_HIDE);
  pane->OnLayerEvent(kEventGeometry);
  pane->OnLayerEvent(kEventAppearance);
  // Neither event may fill the grid again while the pane is hidden.
  EXPECT_EQ(Rows(0), 0);
  pane->OnLayerEvent(kEventRemovedAll);   // always handled
  EXPECT_EQ(Grid().shown_, point);
}

TEST_F(PropertyPaneTest, TheShapesNameDialogRenamesTheShape) {
  Shape* point = AddShape(new Point(LayerState(), Pt{3, 4}));
  Select(point);
  std::u16string before = RowText(Row(0, L"ids_name"));
  // Takes the place of the modal dialog, which would otherwise wait for a user; it fills in the
  // name and answers OK.
  FunctionNameRunner runner([](CNameDlg& dlg) -> INT_PTR {
    CopyUnits(dlg.name_, 64, u"marker");
    return IDOK;
  });
  SetNameDialogRunner(&runner);
  Grid().SendMessage(MSG_PROPERTY_EDITNAME, 0, 0);
  // The runner is a local object, so it is removed before the test ends.
  SetNameDialogRunner(nullptr);
  EXPECT_EQ(point->Name(), u"marker");
  // the row shows the new name (shortened for display)
  std::u16string after = RowText(Row(0, L"ids_name"));
  EXPECT_NE(after, before);
  // The row may shorten the name, so only its first letter is compared; the full name is checked
  // on the shape.
  EXPECT_EQ(after.substr(0, 1), u"m");
}

}   // namespace
}   // namespace zv::layers
