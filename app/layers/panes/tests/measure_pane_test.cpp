// The measurement pane as the user sees it: rows following the current layer, cells in calibrated
// units, Ctrl+C of selected rows, Delete, the context menu's states, the HTML export's file and the
// spreadsheet export's automation calls against a small automation object of the test.
#include "app/layers/panes/measure_pane.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/measure_export.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// Reads the text the list control reports for a cell, up to 511 characters. The buffer starts
// zeroed, so a cell that gives nothing reads as an empty string.
std::u16string Cell(HWND list, int row, int col) {
  WCHAR text[512] = {};
  LVITEMW item{};
  item.iSubItem = col, item.pszText = text, item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return reinterpret_cast<const char16_t*>(text);
}

// Returns an empty string both when the clipboard cannot be opened and when it holds no Unicode
// text.
std::u16string ClipboardText(HWND owner) {
  std::u16string out;
  if (!OpenClipboard(owner)) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    // The handle still belongs to the clipboard: the text is copied while it is locked, and the
    // handle is not freed.
    out = static_cast<const char16_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

// Clears what an earlier step copied, so a later check cannot pass on old text.
void EmptyClipboardFor(HWND owner) {
  if (OpenClipboard(owner)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

class MeasurePaneTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    pane = new CMeasurementPane;
    // The pane deletes itself with its window, so TearDown destroys the window and never deletes
    // the object.
    pane->delete_on_destroy_ = true;
    ASSERT_TRUE(pane->Create(L"Measurements", &host, CRect(0, 0, 700, 300), TRUE, 10,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_BOTTOM));
    pane->SetWindowPos(nullptr, 0, 0, 880, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
    MeasurementPane() = pane;
    // The callback captures the fixture. It is set before the first layer is added, so the pane
    // hears of that layer too.
    set.notify = [this](int32_t e, const void* data) { NotifyMeasurementPane(&set, e, data); };
    set.AddLayer(u"one");
    Pump();
  }
  void TearDown() override {
    // Cut off first, so that nothing done to the set from here on reaches a pane that is being
    // destroyed.
    set.notify = nullptr;
    if (MeasurementPane()) MeasurementPane()->DestroyWindow();
    PaneTest::TearDown();
  }
  HWND List() { return pane->list_.m_hWnd; }
  int Rows() { return ListView_GetItemCount(List()); }
  void SelectRows(std::initializer_list<int> rows) {
    // Index -1 addresses every row: the old selection is cleared before the wanted rows are set.
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
    for (int r : rows) ListView_SetItemState(List(), r, LVIS_SELECTED, LVIS_SELECTED);
  }
  void Key(UINT vk, bool ctrl) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks a key as held. A posted key message carries no Ctrl state, so it is put
    // in the thread's keyboard table, where a handler can ask for it.
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    SetFocus(List());
    PostMessageW(List(), WM_KEYDOWN, vk, 1);
    // The posted key is handled in here, so Ctrl may be released only afterwards.
    Pump();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
  }
  CMeasurementPane* pane = nullptr;
};

TEST_F(MeasurePaneTest, RowsFollowTheLayerAndCellsAreCalibrated) {
  set.SetResolution(10000);
  Units().current = 3;   // mm
  // At 10000 pixels a metre there are 10 pixels to a millimetre, so this line of 100 pixels reads
  // 10.00.
  set.current_->AddShape(new Rect(LayerState(), kSubLine, {0, 0, 100, 0}));
  set.current_->AddShape(new Point(LayerState(), Pt{5, 6}));
  // No pump is needed before this: the set's notify call reaches the pane directly.
  ASSERT_EQ(Rows(), 2);
  std::u16string mm;
  AppendUnitSymbol(mm, true);
  // An empty symbol would let the title check below pass on a bare pair of brackets.
  ASSERT_FALSE(mm.empty());
  EXPECT_EQ(Cell(List(), 0, 0), u"1");
  EXPECT_EQ(Cell(List(), 1, 0), u"2");
  // the perimeter-or-length column, kind 5, is the sixth with the natural order; its title names
  // the unit, the cells hold the numbers (as they are copied and exported)
  EXPECT_EQ(Cell(List(), 0, 5), u"10.00");
  WCHAR title[128] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT, item.pszText = title, item.cchTextMax = 128;
  Header_GetItem(ListView_GetHeader(List()), 5, &item);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title)), u"ids_layerdll_sheet5(" + mm + u")");
  EXPECT_EQ(Cell(List(), 1, 5), u"");   // a point has no length
  // a new current layer has no shapes: the table empties
  set.AddLayer(u"two");
  Pump();
  EXPECT_EQ(Rows(), 0);
  // The first layer's shapes were kept while the other layer was current, so its rows come back.
  set.SetCurrentLayer(0);
  Pump();
  EXPECT_EQ(Rows(), 2);
}

TEST_F(MeasurePaneTest, CtrlCCopiesTheSelectedRowsAsTabbedUnicodeLines) {
  // Sides of 30 and 40 give a length of 50, the 50.00 looked for at the end.
  set.current_->AddShape(new Rect(LayerState(), kSubLine, {0, 0, 30, 40}));
  set.current_->AddShape(new Point(LayerState(), Pt{5, 6}));
  set.current_->AddShape(new Point(LayerState(), Pt{7, 8}));
  set.current_->shapes_[2]->SetName(u"\u00b5-point");
  // The row between them is left out, so copying must follow the selection and not a range.
  SelectRows({0, 2});
  EmptyClipboardFor(List());
  Key('C', true);
  std::u16string expected;
  int cols = Header_GetItemCount(ListView_GetHeader(List()));
  for (int r : {0, 2}) {
    // The line break stands between rows only, so the copied text has none at its end. The first
    // row's number makes the string non-empty by the second pass.
    if (!expected.empty()) expected += u"\r\n";
    for (int c = 0; c < cols; ++c) expected += (c ? u"\t" : u"") + Cell(List(), r, c);
  }
  EXPECT_EQ(ClipboardText(List()), expected);
  EXPECT_NE(expected.find(u"\u00b5-point"), std::u16string::npos);
  EXPECT_NE(expected.find(u"50.00"), std::u16string::npos);
  // without Ctrl nothing is copied
  EmptyClipboardFor(List());
  Key('C', false);
  EXPECT_EQ(ClipboardText(List()), u"");
}

TEST_F(MeasurePaneTest, DeleteRemovesTheSelectedShapeAfterAsking) {
  set.current_->AddShape(new Point(LayerState(), Pt{1, 1}));
  set.current_->AddShape(new Point(LayerState(), Pt{2, 2}));
  SelectRows({1});
  // A refused question must leave both rows, and the selection too, because the second key press
  // relies on it.
  answer_yes = false;
  Key(VK_DELETE, false);
  EXPECT_EQ(Rows(), 2);
  answer_yes = true;
  Key(VK_DELETE, false);
  EXPECT_EQ(Rows(), 1);
  // The shape has to leave the layer itself, not only the list.
  EXPECT_EQ(set.current_->shapes_.size(), 1u);
  EXPECT_EQ(questions.back(), "ids_layerdll_removeitem");
}

TEST_F(MeasurePaneTest, ColumnsFollowTheOrderAndKeepTheirWidthsInRange) {
  LayerSettings& st = LayerState().settings;
  // One width above and one below the allowed range; they come back as 1024 and 4.
  st.widths[2] = 5000, st.widths[3] = 1;
  for (MeasureColumn& c : st.columns)
    if (c.kind == 4) c.visible = 0;
  // Builds the columns anew from the settings changed above.
  ASSERT_TRUE(pane->list_.InsertColumns());
  HWND header = ListView_GetHeader(List());
  ASSERT_EQ(Header_GetItemCount(header), 11);
  EXPECT_EQ(ListView_GetColumnWidth(List(), 2), 1024);
  EXPECT_EQ(ListView_GetColumnWidth(List(), 3), 4);
  HDITEMW item{};
  // Each header item carries its column's kind, which differs from its position once a column is
  // hidden.
  item.mask = HDI_LPARAM;
  Header_GetItem(header, 4, &item);
  EXPECT_EQ(item.lParam, 5);   // the hidden area column is skipped
  ListView_SetColumnWidth(List(), 4, 77);
  pane->list_.SaveColumnWidths();
  // Widths are stored by kind, not by position: the column at position 4 is kind 5, so 77 goes to
  // entry 5.
  EXPECT_EQ(st.widths[5], 77);
  EXPECT_EQ(st.widths[4], st.default_widths[4]);   // a hidden column keeps its width
}

TEST_F(MeasurePaneTest, ExportIsGrayedWithoutShapesAndHighlightIsChecked) {
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MEASURE_MENU));
  ASSERT_NE(menu, nullptr);
  HMENU popup = GetSubMenu(menu, 0);
  auto state = [&](UINT id) { return GetMenuState(popup, id, MF_BYCOMMAND); };
  // The menu is never opened. Sending this message makes the list set the item states, and it has
  // to be sent again after each change.
  SendMessageW(List(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  EXPECT_TRUE(state(ID_MEASURE_HTML) & MF_GRAYED);
  EXPECT_TRUE(state(ID_MEASURE_HIGHLIGHT) & MF_CHECKED);
  // a shape in a hidden layer still counts
  CLayer* hidden = set.current_;
  hidden->AddShape(new Point(LayerState(), Pt{1, 1}));
  set.AddLayer(u"two");
  set.SetLayerVisible(0, 0);
  // The command switches highlighting off, which the second look at the menu shows as a missing
  // check mark.
  SendMessageW(List(), WM_COMMAND, ID_MEASURE_HIGHLIGHT, 0);
  SendMessageW(List(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  // The current layer is empty and the other one hidden, so export must look at the shapes of all
  // layers.
  EXPECT_FALSE(state(ID_MEASURE_HTML) & MF_GRAYED);
  EXPECT_FALSE(state(ID_MEASURE_HIGHLIGHT) & MF_CHECKED);
  DestroyMenu(menu);
}

TEST_F(MeasurePaneTest, ClickingARowSelectsItsShapeWhenHighlightIsOn) {
  set.selection_->active = 1;
  set.current_->AddShape(new Point(LayerState(), Pt{1, 1}));
  set.current_->AddShape(new Point(LayerState(), Pt{9, 9}));
  SelectRows({1});
  Pump();
  ASSERT_EQ(set.selection_->selected.size(), 1u);
  EXPECT_EQ(set.selection_->selected[0], set.current_->shapes_[1].get());
  // With highlighting off, neither clearing the rows nor selecting the first one may touch the
  // set's selection.
  LayerState().settings.auto_highlight = 0;
  SelectRows({0});
  Pump();
  EXPECT_EQ(set.selection_->selected[0], set.current_->shapes_[1].get());
}

// ---- export ----

std::vector<std::u16string> g_opened;
// A plain function, because the opener takes a function pointer and a lambda with captures would
// not convert to one; the paths therefore go to a global.
bool RecordOpen(const WCHAR* path) {
  g_opened.push_back(reinterpret_cast<const char16_t*>(path));
  return true;
}

// Reads the file in blocks of 4096 bytes until a read brings none. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::u16string& path) {
  std::string out;
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
  CloseHandle(f);
  return out;
}

TEST_F(MeasurePaneTest, HtmlExportWritesANewFileAndOpensIt) {
  // Writes over the name in place, within the layer's buffer of 64 units.
  CopyUnits(set.current_->name_, 64, u"<b>\"&");
  set.current_->AddShape(new Point(LayerState(), Pt{1, 2}));
  set.AddLayer(u"");   // an empty layer
  // The list is global and keeps its paths from one test to the next.
  g_opened.clear();
  FunctionOpener opener(RecordOpen);
  SetShellOpener(&opener);
  std::u16string first, second;
  ASSERT_TRUE(ExportMeasureHtml(&first));
  ASSERT_TRUE(ExportMeasureHtml(&second));
  // The opener is a local object, so it is taken out before it goes out of scope.
  SetShellOpener(nullptr);
  // Each export gets a file of its own, so a page still open in the browser is not written over.
  EXPECT_NE(first, second);
  ASSERT_EQ(g_opened.size(), 2u);
  EXPECT_EQ(g_opened[0], first);
  std::string page = ReadAll(first);
  EXPECT_EQ(page.rfind("<html><head>", 0), 0u);
  EXPECT_NE(page.find("&lt;b&gt;&quot;&amp;"), std::string::npos);
  EXPECT_EQ(page.find("rowspan=0"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 5), u".html");
  for (const auto& p : {first, second}) DeleteFileW(reinterpret_cast<LPCWSTR>(p.c_str()));
}

TEST_F(MeasurePaneTest, SpreadsheetExportWithoutTheProgramSaysSo) {
  set.current_->AddShape(new Point(LayerState(), Pt{1, 2}));
  HRESULT hr = ExportMeasureExcel(set, nullptr);
  // Two codes are accepted: the program's name may be unknown, or known without a registered
  // class.
  EXPECT_TRUE(hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) << std::hex << hr;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "ids_noexcel");
  // a registration whose server is gone (stale registration) says so as well
  shown.clear();
  FunctionFactory gone([](IDispatch** app) -> HRESULT {
    *app = nullptr;
    // The error is 1722, or 0x6BA, which the macro turns into the 0x800706BA expected below.
    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  });
  SetAutomationFactory(&gone);
  EXPECT_EQ(ExportMeasureExcel(set, nullptr), static_cast<HRESULT>(0x800706BA));
  SetAutomationFactory(nullptr);
  // The user is told once, not once for each failed step.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back(), "ids_noexcel");
  // a current layer without shapes exports nothing and says nothing
  shown.clear();
  set.AddLayer(u"empty");
  // S_FALSE is still a success code; it tells an export with nothing to do from a failure.
  EXPECT_EQ(ExportMeasureExcel(set, nullptr), S_FALSE);
  EXPECT_TRUE(shown.empty());
}

}   // namespace
}   // namespace zv::layers
