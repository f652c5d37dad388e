// The unit pages driven programmatically: the length unit page's rows, current-unit clicks, adding
// and deleting user units and applying the working copy; the angle unit page's apply.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_pages.h"
#include "app/layers/ui/layers_res.h"
#include "app/layers/ui/tests/test_app.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// The page with the add dialog replaced by a list of answers.
class TestUnitPage : public CUnitPage {
 public:
  struct Answer {
    std::u16string name, symbol;
    double scale;
  };
  // Used up from the front, one answer for each new unit the page asks about.
  std::vector<Answer> answers;
  using CUnitPage::FirstSelected;

 protected:
  bool AskNewUnit(std::u16string& name, std::u16string& symbol, double& scale) override {
    // An empty list acts like a cancelled dialog.
    if (answers.empty()) return false;
    name = answers.front().name, symbol = answers.front().symbol, scale = answers.front().scale;
    answers.erase(answers.begin());
    return true;
  }
};

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    // Keys other than these two come back as their own text, so the cells can be compared with key
    // names.
    LayerState().services.translate = [](const char* key) -> std::u16string {
      std::string k = key;
      if (k == "ids_m") return u"Meter";
      if (k == "ids_in") return u"Inch";
      return Ascii(k);
    };
    // Captures this fixture, hence the reset in TearDown.
    LayerState().services.units_changed = [this](int32_t e) { events.push_back(e); };
    BuildSystemUnits(nullptr, 0);
    // The page is a member and was constructed before the table was built here, so its working
    // copy has to be taken again.
    page.work_ = Units();   // the copy a page made now would take
    parent_ = CreateWindowExW(0, L"STATIC", L"sheet", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    // Destroying the parent also destroys the page window created under it.
    DestroyWindow(parent_);
    LayerState().services.translate = nullptr;
    LayerState().services.units_changed = nullptr;
  }
  std::u16string Cell(int row, int col) {
    WCHAR text[128] = {};
    ListView_GetItemText(List(), row, col, text, 128);
    return reinterpret_cast<const char16_t*>(text);
  }
  HWND List() { return GetDlgItem(page.m_hWnd, IDC_UNIT_LIST); }
  bool DeleteEnabled() { return IsWindowEnabled(GetDlgItem(page.m_hWnd, IDC_UNIT_DELETE)); }
  void SelectRow(int row) {
    // Index -1 addresses every row, which clears the old selection before the new one is set.
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
    ListView_SetItemState(List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  void ClickColumn(int row, int col) {
    // For column 0 these bounds span the entire row, so the click point then lies in the middle of
    // the row; iSubItem still names column 0.
    RECT cell{};
    ListView_GetSubItemRect(List(), row, col, LVIR_BOUNDS, &cell);
    NMITEMACTIVATE a{};
    a.hdr = {List(), UINT_PTR(IDC_UNIT_LIST), UINT(NM_CLICK)};
    a.iItem = row, a.iSubItem = col;
    a.ptAction = {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    // The notification is built by hand and sent to the page, so no mouse input or visible window
    // is needed.
    SendMessageW(page.m_hWnd, WM_NOTIFY, IDC_UNIT_LIST, LPARAM(&a));
  }
  void Press(int id) { SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  HWND parent_ = nullptr;
  TestUnitPage page;
  std::vector<int32_t> events;
};

TEST_F(PagesTest, UnitRowsShowTheWorkingCopy) {
  ASSERT_TRUE(page.Create(IDD_UNIT, CWnd::FromHandle(parent_)));
  ASSERT_EQ(ListView_GetItemCount(List()), 6);
  // Column 1 holds the mark of the current unit rather than text and is left out. An inch is
  // 0.0254 m, so a metre has 39.3701 of them when shown with six digits; pixels have no ratio to a
  // length.
  const struct {
    int row;
    std::u16string name, symbol, kind, factor;
  } rows[] = {{0, u"ids_pixel", u"px", u"ids_layerdll_sysunit", u"NA"},
              {1, u"Meter", u"m", u"ids_layerdll_sysunit", u"1"},
              {5, u"Inch", u"in", u"ids_layerdll_sysunit", u"39.3701"}};
  for (const auto& r : rows) {
    EXPECT_EQ(Cell(r.row, 0), r.name);
    EXPECT_EQ(Cell(r.row, 2), r.symbol);
    EXPECT_EQ(Cell(r.row, 3), r.kind);
    EXPECT_EQ(Cell(r.row, 4), r.factor);
  }
  EXPECT_FALSE(DeleteEnabled());
  SelectRow(2);   // a system unit cannot be deleted
  EXPECT_FALSE(DeleteEnabled());
}

TEST_F(PagesTest, UsersUnitsAreAddedPickedDeletedAndApplied) {
  ASSERT_TRUE(page.Create(IDD_UNIT, CWnd::FromHandle(parent_)));
  // Names u0 to u6 with the factors 10 to 16. Behind the six system units u0 lands in row 6 and
  // u5, with factor 15, in row 11.
  for (int i = 0; i < 7; ++i) page.answers.push_back({u"u" + Ascii(std::to_string(i)), u"s", 10.0 + i});
  TestApp().messages.clear();
  // The table holds twelve units, so the seventh press gives the message and leaves the count
  // alone.
  for (int i = 0; i < 7; ++i) Press(IDC_UNIT_ADD);   // six fit, the seventh does not
  EXPECT_EQ(page.work_.Count(), 12);
  EXPECT_EQ(TestApp().messages, (std::vector<std::u16string>{u"ids_layerdll_toomanyunit"}));
  EXPECT_EQ(Cell(6, 3), u"ids_layerdll_userunit");
  EXPECT_EQ(Cell(11, 4), u"15");

  // Row 8 is u2, since the user units begin at row 6.
  ClickColumn(8, 1);   // the current unit becomes u2
  EXPECT_EQ(page.work_.current, 8);
  ClickColumn(9, 0);   // another column: nothing
  EXPECT_EQ(page.work_.current, 8);

  // The deletions build on one another. Removing row 6 moves u1 to 6 and the current u2 from 8 to
  // 7. Removing row 7 then takes u2 itself, so u3 moves there and the current unit falls back to
  // 0.
  const struct {
    int row;
    int current;   // afterwards
    const char16_t* now_at_row;
  } deletes[] = {{6, 7, u"u1"},    // before the current one: the same unit, one index lower
                 {7, 0, u"u3"},    // the current one: pixels become current
                 {2, 0, u"cm"}};   // a system unit: nothing
  for (const auto& d : deletes) {
    SelectRow(d.row);
    EXPECT_EQ(DeleteEnabled(), d.row >= 6);
    // Also pressed for the system unit, whose button is disabled: the handler itself has to
    // refuse.
    Press(IDC_UNIT_DELETE);
    EXPECT_EQ(page.work_.current, d.current);
    const UnitEntry& u = page.work_.slots[d.row];
    // Under this fixture's hook a system unit's name is its key, so the system row is recognised
    // by its symbol instead.
    EXPECT_EQ(d.row >= 6 ? std::u16string(UnitsView(u.name, 64)) : std::u16string(UnitsView(u.symbol, 16)),
              d.now_at_row);
  }
  EXPECT_EQ(page.work_.Count(), 10);
  // The later units move down over a deleted one, so the free slots gather at the end.
  EXPECT_EQ(page.work_.slots[11].used, 0);

  EXPECT_EQ(Units().Count(), 6);   // nothing reaches the table before Apply
  EXPECT_TRUE(page.OnApply());
  // Apply copies the working table over the shared one and raises a single event. A second apply
  // finds both equal and raises none.
  EXPECT_EQ(Units(), page.work_);
  EXPECT_EQ(events, (std::vector<int32_t>{17}));
  EXPECT_TRUE(page.OnApply());   // no change: no event
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(PagesTest, RowsDrawSelectionAndTheCurrentMark) {
  ASSERT_TRUE(page.Create(IDD_UNIT, CWnd::FromHandle(parent_)));
  ShowWindow(parent_, SW_SHOW);
  page.ShowWindow(SW_SHOW);
  RECT row{};
  ListView_GetItemRect(List(), 0, &row, LVIR_BOUNDS);
  BITMAPINFO bi{};
  // The negative height makes the bitmap start with its top row, so y * 600 + x finds a pixel
  // directly. With 32 bits per pixel the rows have no padding.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 600, -200, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  auto at = [&](int x, int y) {
    // Drawing calls may still be waiting in a batch; they must be finished before the bitmap's
    // memory is read.
    GdiFlush();
    // The bitmap stores red in the high byte and blue in the low one, the reverse of a COLORREF,
    // so the parts are taken out and put together again for comparison.
    uint32_t p = static_cast<uint32_t*>(bits)[y * 600 + x] & 0xFFFFFF;
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  for (bool selected : {false, true}) {
    for (int row_index : {0, 1}) {   // row 0 is current (pixels)
      DRAWITEMSTRUCT d{};
      d.CtlType = ODT_LISTVIEW;
      d.CtlID = IDC_UNIT_LIST;
      d.itemID = UINT(row_index);
      d.itemState = selected ? ODS_SELECTED : 0;
      d.hwndItem = List();
      d.hDC = dc;
      // Moved to the origin, so that the background of either row can be checked at the same point
      // of the bitmap.
      d.rcItem = {0, 0, row.right - row.left, row.bottom - row.top};
      SendMessageW(page.m_hWnd, WM_DRAWITEM, IDC_UNIT_LIST, LPARAM(&d));
      COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
      EXPECT_EQ(at(2, 1), back) << selected;
      // the radio mark's dot only in the current row's mark
      RECT mark{};
      ListView_GetSubItemRect(List(), row_index, 1, LVIR_BOUNDS, &mark);
      int cx = (mark.left + mark.right) / 2, cy = (mark.top + mark.bottom) / 2;
      // Counts the pixels of a 5 by 5 square whose red and green are both below 96. More than four
      // of the 25 count as a dot, which leaves room for a few dark stray pixels.
      int dark = 0;
      for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) dark += GetRValue(at(x, y)) < 96 && GetGValue(at(x, y)) < 96;
      EXPECT_EQ(dark > 4, row_index == 0) << selected << " row " << row_index;
    }
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST_F(PagesTest, AngleUnitPageAppliesThroughTheAngleSettings) {
  CAunitPage aunit;
  ASSERT_TRUE(aunit.Create(IDD_AUNIT, CWnd::FromHandle(parent_)));
  HWND list = GetDlgItem(aunit.m_hWnd, IDC_AUNIT_LIST);
  EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), kDegree);
  EXPECT_EQ(IsDlgButtonChecked(aunit.m_hWnd, IDC_AUNIT_SHOWALL), UINT(BST_UNCHECKED));
  // List positions are the values of the angle unit constants. Setting the selection sends no
  // notification, so OnApply has to read the control itself.
  SendMessageW(list, CB_SETCURSEL, kRadian, 0);
  CheckDlgButton(aunit.m_hWnd, IDC_AUNIT_SHOWALL, BST_CHECKED);
  EXPECT_TRUE(aunit.OnApply());
  EXPECT_EQ(Units().angle_unit, kRadian);
  EXPECT_EQ(LayerState().settings.show_all_angle, 1);
  // Two settings were changed, and each raises its own event, in this order.
  EXPECT_EQ(events, (std::vector<int32_t>{19, 21}));
  aunit.DestroyWindow();
}

}   // namespace
}   // namespace zv::layers
