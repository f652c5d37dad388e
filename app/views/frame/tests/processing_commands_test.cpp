// The OpenCV filters' parameter dialogs and object counting as the menu reaches them: Process > Segmentation & Count
// chosen as posted WM_COMMANDs through the main frame, the options dialog answered by the dialog player, the
// colour-cube dialog fed by posted clicks on the picture, and the result dialog's rows, sorting and export read back
// from its list. Texts come from the English table, as the program shows them.
#include <windows.h>
// clang-format off
#include <commctrl.h>   // after windows.h
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/adjust/ui/pd_text.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/image/core/dib.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
#include "app/processing/count_ui/count_dialogs.h"
#include "app/processing/count_ui/count_res.h"
#include "app/processing/cv/processing.h"
#include "app/processing/ui/filter_dialogs.h"
#include "app/processing/ui/filter_dialogs_res.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "platform/afx/ext/frameex.h"
#include "resources/frame/menu_ids.h"
#include "tests/support/dialog_player.h"
#include "tests/support/function_translation.h"
#include "tests/support/screen_picture.h"
#include "tests/support/shell_output.h"
#include "tests/support/test_files.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR prompt, UINT flags, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    message_flags.push_back(flags);
    return IDOK;
  }
  std::vector<std::u16string> messages;
  std::vector<UINT> message_flags;
};
TestApp g_app;

class CHostFrame : public CMDIFrameWndEx {};

// The English table of the program, read from the source tree.
std::map<std::string, std::u16string>& English() {
  static std::map<std::string, std::u16string> table;
  return table;
}
void LoadEnglish() {
  std::u16string path = u"Z:" ZV_SOURCE_DIR_U16 u"/resources/i18n/en.lng";
  std::replace(path.begin(), path.end(), u'/', u'\\');
  const std::vector<uint8_t> bytes = zv::test::ReadFileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || line[0] == '@' || eq == std::string::npos) continue;
    const std::string value = line.substr(eq + 1);
    std::vector<WCHAR> wide(value.size() + 1);
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), wide.data(), value.size() + 1);
    English()[line.substr(0, eq)] = std::u16string(reinterpret_cast<const char16_t*>(wide.data()), n);
  }
}
const WCHAR* LookUp(const char* key) {
  auto it = English().find(key);
  return it == English().end() ? nullptr : reinterpret_cast<const WCHAR*>(it->second.c_str());
}
std::u16string En(const char* key) {
  return English()[key];
}

using zv::test::ClickItem;
using zv::test::DialogStep;
using zv::test::TypeInto;

// Blocks of colour (R, G, B) on a grey picture, each 6 x 6 with its top-left corner at (x, y).
struct Block {
  int x, y;
  uint8_t r, g, b;
};
PackedDib* BlockPicture(const std::vector<Block>& blocks, int w, int h, uint8_t grey) {
  PackedDib* d = dib_create(w, h, 24, true);
  for (int y = 0; y < h; ++y) std::memset(dib_row(d, y), grey, static_cast<size_t>(w) * 3);
  for (const Block& b : blocks)
    for (int y = b.y; y < b.y + 6; ++y)
      for (int x = b.x; x < b.x + 6; ++x) {
        uint8_t* p = dib_row(d, y) + x * 3;
        p[0] = b.b, p[1] = b.g, p[2] = b.r;
      }
  return d;
}
// A gradient picture for the filters: 8-bit with the grey table, or 24-bit.
PackedDib* Gradient(int bits, int w, int h) {
  PackedDib* d = dib_create(w, h, static_cast<uint16_t>(bits), true);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    for (int x = 0; x < w; ++x) {
      if (bits == 8) {
        row[x] = static_cast<uint8_t>(x * 5 + y * 3);
      } else {
        row[x * 3] = static_cast<uint8_t>(x * 5);
        row[x * 3 + 1] = static_cast<uint8_t>(y * 7);
        row[x * 3 + 2] = static_cast<uint8_t>(x * 2 + y * 4);
      }
    }
  }
  return d;
}
DialogStep Click(int id) {
  return [id](HWND d) { ClickItem(d, id); };
}
std::vector<uint8_t> Pixel(const PackedDib* d, int x, int y) {
  const uint8_t* p = dib_row(d, y) + x * 3;
  return {p[2], p[1], p[0]};   // R, G, B
}
std::vector<uint8_t> Bytes(const PackedDib* d) {
  const auto* p = reinterpret_cast<const uint8_t*>(d);
  return std::vector<uint8_t>(p, p + dib_total_size(d));
}

class ProcessingCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadEnglish();
    static const zv::test::FunctionTranslation translation{nullptr, LookUp};
    PdSetTranslation(&translation);
    zv::layers::BuildSystemUnits(nullptr, 0);
  }
  void SetUp() override {
    UrInit();
    host_ = new CHostFrame;
    ASSERT_TRUE(host_->LoadFrame(128));
    host_->SetWindowPos(nullptr, 0, 0, 1000, 760, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
    g_app.m_pMainWnd = host_;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);
    g_app.messages.clear();
    zv::layers::Units().current = 0;
    zv::test::PumpPosted();
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) {
      v->m_Flags = 0;
      v->m_Frame->SendMessage(WM_CLOSE);
    }
    zv::test::PumpPosted();
    if (host_->m_hWnd) host_->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    zv::test::PumpPosted();
    UrShutdown();
  }
  CScopeView* NewView(PackedDib* picture) {
    CScopeView* v = zv::views::NewImageFromDib(picture, nullptr, 0, nullptr, 0, 0.0);
    zv::test::PumpPosted();
    return v;
  }
  bool Enabled(UINT id) {
    struct Probe : CCmdUI {
      BOOL on = TRUE;
      void Enable(BOOL b) override { on = b, m_bEnableChanged = TRUE; }
      void SetCheck(int) override {}
      void SetRadio(BOOL) override {}
      void SetText(LPCWSTR) override {}
    } ui;
    ui.m_nID = id;
    ui.DoUpdate(host_, TRUE);
    return ui.on != FALSE;
  }
  void Choose(UINT id, const WCHAR* caption = nullptr, std::vector<DialogStep> steps = {}) {
    auto post = [&] {
      PostMessageW(host_->m_hWnd, WM_COMMAND, id, 0);
      zv::test::PumpPosted();
      return 0;
    };
    if (caption != nullptr)
      zv::test::PlayDialog(caption, std::move(steps), post);
    else
      post();
  }
  // A left click on the picture at an image point, as the mouse posts it.
  static void ClickImage(CScopeView* v, int x, int y) {
    const CPoint c = v->ImageToClient(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    zv::test::PumpPosted();
  }
  // A screen picture with the view at 400 % and the dialog beside the picture.
  // Inside a modal dialog's step (modal) nothing is pumped, so the player's next step cannot run early.
  static void Picture(CScopeView* v, HWND dlg, const char* name, bool modal = false) {
    if (std::getenv("ZV_SCREENSHOT_DIR") == nullptr) return;
    v->m_Zoom.SetPercent(400);
    SetWindowPos(dlg, nullptr, 700, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (modal) {
      RedrawWindow(v->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    } else {
      zv::test::PumpPosted();
    }
    zv::test::SaveScreenPicture(name);
  }
  static std::vector<CountObjectInfo> Results(CScopeView* v) {
    CountObjectInfo* block = nullptr;
    const int n = ObjCountGetResults(&block, v->m_Count.m_State);
    std::vector<CountObjectInfo> out(block, block + (n > 0 ? n : 0));
    dib_free(block);
    return out;
  }
  // The names of the view's undo steps.
  static std::vector<std::u16string> StepNames(CScopeView* v) {
    std::vector<std::u16string> out;
    if (const UrViewEntry* e = UrFindEntry(v))
      for (const UrStep& s : e->steps) out.push_back(s.name);
    return out;
  }
  CHostFrame* host_ = nullptr;
};

// The colour cube: with tolerance 10 a pick of (5, 250, 128) takes R 0..15, G 240..255, B 118..138,
// shown in the display colour at once; Cancel gives the picture back, OK opens the counted window.
TEST_F(ProcessingCommands, AColourCubePickTakesTheToleranceBoxAndOkOpensTheCount) {
  const std::vector<Block> blocks = {
      {4, 4, 5, 250, 128},     // picked
      {14, 4, 0, 240, 118},    // the box's low corner
      {24, 4, 15, 255, 138},   // its high corner
      {34, 4, 16, 250, 128},   // one past in R
      {44, 4, 5, 239, 128},    // one below in G
      {4, 20, 5, 250, 139},    // one past in B
      {14, 20, 5, 250, 117},   // one below in B
  };
  CScopeView* v = NewView(BlockPicture(blocks, 60, 40, 100));
  ASSERT_NE(v, nullptr);
  const std::vector<uint8_t> opened = Bytes(v->m_Doc.m_Image);
  ASSERT_TRUE(Enabled(IDM_COUNT_CUBE));
  EXPECT_FALSE(Enabled(IDM_COUNT_RESULT));
  EXPECT_TRUE(Enabled(IDM_COUNT_RGB));
  EXPECT_TRUE(Enabled(IDM_COUNT_HSV));
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "OK" : "Cancel");
    Choose(IDM_COUNT_CUBE);
    HWND dlg = FindWindowW(L"#32770", L"Color Cube");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(zv::test::ItemText(dlg, IDC_CUBE_TOLR), u"10");
    EXPECT_FALSE(zv::test::ItemEnabled(dlg, IDOK));
    EXPECT_FALSE(Enabled(IDM_COUNT_WATERSHED)) << "one count dialog at a time";
    ClickImage(v, 7, 7);
    EXPECT_TRUE(zv::test::ItemEnabled(dlg, IDOK));
    // Inside the box the display colour (green, every channel at least 1), outside the picture's own.
    const std::vector<uint8_t> shown{1, 255, 1};
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      const std::vector<uint8_t> want = i < 3 ? shown : std::vector<uint8_t>{b.r, b.g, b.b};
      EXPECT_EQ(Pixel(v->m_Doc.m_Image, b.x + 2, b.y + 2), want) << "block " << i;
    }
    EXPECT_EQ(Pixel(v->m_Doc.m_Image, 1, 1), (std::vector<uint8_t>{100, 100, 100}));
    if (accept) Picture(v, dlg, "count-colour-cube");
    const size_t windows = g_ImageViews.size();
    ClickItem(dlg, accept ? IDOK : IDCANCEL);
    zv::test::PumpPosted();
    EXPECT_EQ(FindWindowW(L"#32770", L"Color Cube"), nullptr);
    EXPECT_EQ(Bytes(v->m_Doc.m_Image), opened);
    EXPECT_EQ(v->m_Count.m_State, nullptr);
    ASSERT_EQ(g_ImageViews.size(), windows + (accept ? 1 : 0));
    if (accept) {
      CScopeView* counted = g_ImageViews.back();
      ASSERT_NE(counted->m_Count.m_State, nullptr);
      EXPECT_EQ(counted->m_Count.m_Method, kCountColorCube);
      EXPECT_EQ(Results(counted).size(), 3u);
      EXPECT_TRUE(Enabled(IDM_COUNT_CUBE));
      EXPECT_FALSE(Enabled(IDM_COUNT_WATERSHED)) << "a colour-cube count offers only its own mode";
      EXPECT_TRUE(Enabled(IDM_COUNT_RESULT));
    }
  }
}

// The options dialog: an area minimum of 2 unit² at 1,000,000 px/m in micrometres is 2 px²; a limit
// "12abc" is refused with the invalid-number message and the dialog stays open.
TEST_F(ProcessingCommands, OptionsTakeLimitsInTheUnitAndRefuseTextAfterANumber) {
  zv::layers::UnitTable& units = zv::layers::Units();
  int micrometre = -1;
  for (int i = 0; i < 12; ++i)
    if (units.slots[i].used && units.slots[i].factor == 1e6) micrometre = i;
  ASSERT_GE(micrometre, 0);
  units.current = micrometre;
  CScopeView* v = NewView(BlockPicture({{6, 6, 20, 20, 20}, {20, 6, 20, 20, 20}}, 40, 24, 230));
  ASSERT_NE(v, nullptr);
  v->m_Doc.m_FileInfo.pixels_per_metre = 1e6;
  size_t refused_at = 0;
  Choose(IDM_COUNT_OTSU_DARK, L"Options",
         {[](HWND d) { ClickItem(d, IDC_COUNT_AREA); },
          [](HWND d) {
            EXPECT_TRUE(zv::test::ItemEnabled(d, IDC_COUNT_AREAMIN));
            TypeInto(d, IDC_COUNT_AREAMIN, L"2");
            TypeInto(d, IDC_COUNT_AREAMAX, L"12abc");
          },
          [](HWND d) { ClickItem(d, IDOK); },
          [&](HWND d) {
            refused_at = g_app.messages.size();
            Picture(v, d, "count-options", true);
            HWND max = GetDlgItem(d, IDC_COUNT_AREAMAX);
            PostMessageW(max, EM_SETSEL, 0, -1);
            PostMessageW(max, WM_CHAR, VK_BACK, 1);
          },
          [](HWND d) { ClickItem(d, IDOK); }});
  ASSERT_EQ(refused_at, 1u);
  EXPECT_EQ(g_app.messages[0], En("ids_layerdll_invalidnumber"));
  EXPECT_TRUE(g_app.message_flags[0] & MB_ICONERROR);
  CScopeView* counted = g_ImageViews.back();
  ASSERT_NE(counted, v);
  ASSERT_NE(counted->m_Count.m_State, nullptr);
  EXPECT_TRUE(counted->m_Count.m_Filter.area_on);
  EXPECT_DOUBLE_EQ(counted->m_Count.m_Filter.area_min, 2.0);
  EXPECT_EQ(counted->m_Count.m_Filter.area_max, kCountNoLimit);
  EXPECT_DOUBLE_EQ(counted->m_Count.m_Params.area_min, 2.0);
  EXPECT_EQ(Results(counted).size(), 2u);
}

// The result dialog: the rows of the count with an average row, sorted by the centre (x, then y) at
// a click on its heading; without a spreadsheet program the export says so and changes nothing.
TEST_F(ProcessingCommands, ResultsHaveAnAverageRowSortByTheCentreAndExportNeedsASpreadsheet) {
  CScopeView* v = NewView(BlockPicture({{30, 6, 20, 20, 20}, {6, 24, 20, 20, 20}, {6, 4, 20, 20, 20}}, 48, 36, 230));
  ASSERT_NE(v, nullptr);
  Choose(IDM_COUNT_OTSU_DARK, L"Options", {[](HWND d) { ClickItem(d, IDOK); }});
  CScopeView* counted = g_ImageViews.back();
  ASSERT_NE(counted->m_Count.m_State, nullptr);
  const std::vector<CountObjectInfo> objects = Results(counted);
  ASSERT_EQ(objects.size(), 3u);
  Choose(IDM_COUNT_RESULT);
  HWND dlg = FindWindowW(L"#32770", L"Result");
  ASSERT_NE(dlg, nullptr);
  HWND list = GetDlgItem(dlg, IDC_RESULT_LIST);
  auto cell = [&](int row, int column) {
    WCHAR text[80] = {};
    ListView_GetItemText(list, row, column, text, 80);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
  };
  auto numbers = [&] {
    std::vector<std::u16string> out;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) out.push_back(cell(i, 0));
    return out;
  };
  ASSERT_EQ(ListView_GetItemCount(list), 4);
  EXPECT_EQ(numbers(), (std::vector<std::u16string>{u"1", u"2", u"3", En("ids_avg")}));
  double mean_area = 0;
  for (const CountObjectInfo& o : objects) mean_area += o.area / 3;
  EXPECT_EQ(cell(3, 2), zv::count::FormatValue(mean_area, zv::layers::LayerState().settings.decimal));
  // The heading of the centre column, clicked.
  HWND header = ListView_GetHeader(list);
  RECT r{};
  Header_GetItemRect(header, 1, &r);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(header, WM_LBUTTONUP, 0, at);
  zv::test::PumpPosted();
  std::vector<CountObjectInfo> by_centre = objects;
  std::sort(by_centre.begin(), by_centre.end(), [](const CountObjectInfo& a, const CountObjectInfo& b) {
    return a.centre_x != b.centre_x ? a.centre_x < b.centre_x : a.centre_y < b.centre_y;
  });
  std::vector<std::u16string> want;
  for (const CountObjectInfo& o : by_centre) want.push_back(zv::adjust::Widen(std::to_string(o.index)));
  want.push_back(En("ids_avg"));
  EXPECT_EQ(numbers(), want);
  EXPECT_NE(want, (std::vector<std::u16string>{u"1", u"2", u"3", En("ids_avg")})) << "the order changes";
  Picture(counted, dlg, "count-result");
  // Export: no spreadsheet program here.
  const std::vector<uint8_t> before = Bytes(counted->m_Doc.m_Image);
  g_app.messages.clear();
  ClickItem(dlg, IDC_RESULT_EXPORT);
  zv::test::PumpPosted();
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], En("ids_noexcel"));
  EXPECT_TRUE(g_app.message_flags[0] & MB_ICONWARNING);
  EXPECT_EQ(Bytes(counted->m_Doc.m_Image), before);
  // Count Result again closes the dialog.
  Choose(IDM_COUNT_RESULT);
  EXPECT_EQ(FindWindowW(L"#32770", L"Result"), nullptr);
  EXPECT_EQ(counted->m_Count.m_ResultDlg, nullptr);
}

// What the screen shows inside a window's rectangle, as a digest (from the X server, as the user sees it).
std::string ScreenDigest(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  const std::string crop = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                           std::to_string(r.left) + "+" + std::to_string(r.top);
  return zv::test::Shell("import -window root -crop " + crop + " rgb:- 2>/dev/null | md5sum");
}

// The result window paints as it opens, with no click, owned by the main window and in front of it,
// and stays in front when a click on the picture activates the main window again.
TEST_F(ProcessingCommands, TheResultWindowPaintsAtOnceAndStaysInFrontOfTheMainWindowThatOwnsIt) {
  CScopeView* v = NewView(BlockPicture({{30, 6, 20, 20, 20}, {6, 24, 20, 20, 20}}, 48, 36, 230));
  ASSERT_NE(v, nullptr);
  Choose(IDM_COUNT_OTSU_DARK, L"Options", {[](HWND d) { ClickItem(d, IDOK); }});
  CScopeView* counted = g_ImageViews.back();
  Choose(IDM_COUNT_RESULT);
  HWND dlg = FindWindowW(L"#32770", L"Result");
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(IsWindowVisible(dlg));
  for (HWND w : {dlg, GetDlgItem(dlg, IDC_RESULT_LIST), counted->m_hWnd}) {
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(w, &pending, FALSE)) << "a window waits to be painted";
  }
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), host_->m_hWnd);
  auto in_front = [&] {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == dlg) return true;
      if (w == host_->m_hWnd) return false;
    }
    return false;
  };
  EXPECT_TRUE(in_front());
  zv::test::PumpMessages(200);   // what the window system sends on its own; no state of ours follows
  // (the list: the caption changes with the activation)
  const std::string shown = ScreenDigest(GetDlgItem(dlg, IDC_RESULT_LIST));
  // A click on the picture, as the user makes it: the main window is activated and the view takes
  // the focus.
  const CPoint c = counted->ImageToClient(2.5f, 2.5f);
  PostMessageW(counted->m_hWnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(host_->m_hWnd),
               MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  SetActiveWindow(host_->m_hWnd);
  PostMessageW(counted->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
  PostMessageW(counted->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  zv::test::PumpPosted();
  zv::test::PumpMessagesUntil([&] { return GetActiveWindow() == host_->m_hWnd; });
  zv::test::PumpMessages(600);   // and the window system's own messages on the activation
  EXPECT_EQ(GetActiveWindow(), host_->m_hWnd);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_TRUE(in_front()) << "the result window fell behind the main window";
  EXPECT_EQ(ScreenDigest(GetDlgItem(dlg, IDC_RESULT_LIST)), shown) << "the screen no longer shows the result list";
  Choose(IDM_COUNT_RESULT);
}

// A count on a calibrated picture with area labels: a new length unit redraws the labels and the
// result list in that unit without counting again (the objects and the history stay).
TEST_F(ProcessingCommands, ACountFollowsTheLengthUnitWithoutCountingAgain) {
  zv::layers::Units().current = 3;   // mm
  // what the application does when the module reports a unit change
  struct UnitSink final : zv::layers::LayerEventSink {
    void OnLayerEvent(int32_t event, void*, const void*) override {
      if (event == zv::layers::kEventLengthUnit) zv::views::RerenderAllCounts();
    }
  };
  static UnitSink sink;
  zv::layers::SetLayerEventSink(&sink);
  CScopeView* v = zv::views::NewImageFromDib(
      BlockPicture({{30, 6, 20, 20, 20}, {6, 24, 20, 20, 20}, {6, 4, 20, 20, 20}}, 48, 36, 230), nullptr, 0, nullptr, 1,
      10000.0);   // 10 pixels per mm
  zv::test::PumpPosted();
  ASSERT_NE(v, nullptr);
  Choose(IDM_COUNT_OTSU_DARK, L"Options", {[](HWND d) { ClickItem(d, IDOK); }});
  CScopeView* counted = g_ImageViews.back();
  ASSERT_NE(counted->m_Count.m_State, nullptr);
  counted->m_Count.m_Filter.label = 1;
  counted->m_Count.m_Filter.label_type = 1;   // areas
  counted->m_Count.RedrawCountLabels(nullptr, 0);
  Choose(IDM_COUNT_RESULT);
  HWND list = GetDlgItem(FindWindowW(L"#32770", L"Result"), IDC_RESULT_LIST);
  ASSERT_NE(list, nullptr);
  auto area = [&] {
    WCHAR text[80] = {};
    ListView_GetItemText(list, 0, 2, text, 80);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
  };
  const std::u16string area_mm = area();
  const std::vector<uint8_t> labels_mm = Bytes(counted->m_Doc.m_Image);
  const std::vector<CountObjectInfo> objects = Results(counted);
  const size_t steps = StepNames(counted).size();
  zv::layers::SetCurrentUnit(4);   // um, as the unit box sets it
  zv::test::PumpPosted();
  zv::layers::SetLayerEventSink(nullptr);
  const int decimals = zv::layers::LayerState().settings.decimal;
  EXPECT_EQ(area_mm, zv::count::FormatValue(objects[0].area / 100.0, decimals));
  EXPECT_EQ(area(), zv::count::FormatValue(objects[0].area * 10000.0, decimals));
  EXPECT_NE(Bytes(counted->m_Doc.m_Image), labels_mm);
  EXPECT_EQ(Results(counted).size(), objects.size());
  EXPECT_EQ(StepNames(counted).size(), steps);
  // the labels are those a count in micrometres draws
  zv::test::PumpPosted();
  const std::vector<uint8_t> labels_um = Bytes(counted->m_Doc.m_Image);
  counted->m_Count.RedrawCountLabels(nullptr, 0);
  EXPECT_EQ(Bytes(counted->m_Doc.m_Image), labels_um);
  zv::layers::Units().current = 0;
}

// The RGB histogram count: a new count starts each channel's range at its peak; a lower bound typed
// above the upper one swaps them; OK opens the count of that range and gives the source its pixels.
TEST_F(ProcessingCommands, AHistogramCountStartsAtThePeakAndOrdersTypedBounds) {
  // Red 180 on most of the picture (the red peak), red 100 in two blocks.
  CScopeView* v = NewView(BlockPicture({{4, 4, 100, 40, 40}, {20, 4, 100, 40, 40}}, 40, 20, 0));
  ASSERT_NE(v, nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = dib_row(v->m_Doc.m_Image, y) + x * 3;
      if (p[2] == 0) p[0] = 60, p[1] = 60, p[2] = 180;
    }
  const std::vector<uint8_t> opened = Bytes(v->m_Doc.m_Image);
  ASSERT_TRUE(Enabled(IDM_COUNT_RGB));
  Choose(IDM_COUNT_RGB);
  HWND dlg = FindWindowW(L"#32770", L"Histogram");
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(Enabled(IDM_COUNT_CUBE)) << "one count dialog at a time";
  HWND channel = GetDlgItem(dlg, IDC_HIST_CHANNEL);
  EXPECT_EQ(SendMessageW(channel, CB_GETCOUNT, 0, 0), 3);
  SendMessageW(channel, CB_SETCURSEL, 2, 0);   // red
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_HIST_CHANNEL, CBN_SELCHANGE), reinterpret_cast<LPARAM>(channel));
  zv::test::PumpPosted();
  EXPECT_EQ(zv::test::ItemText(dlg, IDC_HIST_LOWER), u"0");
  EXPECT_EQ(zv::test::ItemText(dlg, IDC_HIST_UPPER), u"180");
  TypeInto(dlg, IDC_HIST_UPPER, L"150");
  zv::test::PressKey(GetDlgItem(dlg, IDC_HIST_UPPER), VK_RETURN);
  zv::test::PumpPosted();
  TypeInto(dlg, IDC_HIST_LOWER, L"200");
  zv::test::PressKey(GetDlgItem(dlg, IDC_HIST_LOWER), VK_RETURN);
  zv::test::PumpPosted();
  EXPECT_EQ(zv::test::ItemText(dlg, IDC_HIST_LOWER), u"150");
  EXPECT_EQ(zv::test::ItemText(dlg, IDC_HIST_UPPER), u"200");
  // The preview shows the red-180 background selected, the blocks not.
  EXPECT_EQ(Pixel(v->m_Doc.m_Image, 1, 1), (std::vector<uint8_t>{1, 255, 1}));
  EXPECT_EQ(Pixel(v->m_Doc.m_Image, 6, 6), (std::vector<uint8_t>{100, 40, 40}));
  Picture(v, dlg, "count-histogram");
  ClickItem(dlg, IDOK);
  zv::test::PumpPosted();
  EXPECT_EQ(FindWindowW(L"#32770", L"Histogram"), nullptr);
  EXPECT_EQ(Bytes(v->m_Doc.m_Image), opened);
  CScopeView* counted = g_ImageViews.back();
  ASSERT_NE(counted, v);
  ASSERT_NE(counted->m_Count.m_State, nullptr);
  EXPECT_EQ(counted->m_Count.m_Method, kCountRgbHistogram);
  EXPECT_EQ(counted->m_Count.m_Params.values[0], 150);   // red: 150..200
  EXPECT_EQ(counted->m_Count.m_Params.spreads[0], 50);
}

// Split Objects: checked in the menu, a line dragged across two touching blocks cuts them into two
// objects, and the open result list shows both.
TEST_F(ProcessingCommands, ASplitLineDraggedAcrossAnObjectCutsItInTwo) {
  CScopeView* v = NewView(BlockPicture({{6, 6, 20, 20, 20}, {12, 6, 20, 20, 20}}, 32, 20, 230));
  ASSERT_NE(v, nullptr);
  Choose(IDM_COUNT_OTSU_DARK, L"Options", {[](HWND d) { ClickItem(d, IDOK); }});
  CScopeView* counted = g_ImageViews.back();
  ASSERT_NE(counted->m_Count.m_State, nullptr);
  ASSERT_EQ(Results(counted).size(), 1u);
  Choose(IDM_COUNT_RESULT);
  HWND list = GetDlgItem(FindWindowW(L"#32770", L"Result"), IDC_RESULT_LIST);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListView_GetItemCount(list), 1) << "one object: no average row";
  Choose(IDM_COUNT_SPLIT);
  ASSERT_TRUE(counted->m_Count.m_SplitLines);
  auto at = [&](int x, int y) {
    const CPoint c = counted->ImageToClient(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    return MAKELPARAM(c.x, c.y);
  };
  PostMessageW(counted->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at(12, 1));
  for (int y = 3; y <= 17; y += 2) PostMessageW(counted->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, at(12, y));
  PostMessageW(counted->m_hWnd, WM_LBUTTONUP, 0, at(12, 18));
  zv::test::PumpPosted();
  EXPECT_EQ(Results(counted).size(), 2u);
  EXPECT_EQ(ListView_GetItemCount(list), 3) << "two objects and the average row";
  EXPECT_EQ(StepNames(counted), (std::vector<std::u16string>{En("ids_objcount"), En("ids_objsplit")}));
  // Undo takes the cut back, Redo makes it again; the list follows.
  Choose(ID_EDIT_UNDO);
  EXPECT_EQ(Results(counted).size(), 1u);
  EXPECT_EQ(ListView_GetItemCount(list), 1);
  Choose(ID_EDIT_REDO);
  EXPECT_EQ(Results(counted).size(), 2u);
  EXPECT_EQ(ListView_GetItemCount(list), 3);
  // A single click is no line: nothing changes.
  const std::vector<uint8_t> before = Bytes(counted->m_Doc.m_Image);
  ClickImage(counted, 20, 2);
  EXPECT_EQ(Results(counted).size(), 2u);
  EXPECT_EQ(Bytes(counted->m_Doc.m_Image), before);
}

// Removing counting steps from the undo list takes their cuts out of the count: with three touching
// blocks cut twice, removing the first cut's step leaves the second cut alone (two objects).
TEST_F(ProcessingCommands, RemovingACutStepFromTheHistoryTakesItsCutOut) {
  CScopeView* v = NewView(BlockPicture({{6, 6, 20, 20, 20}, {12, 6, 20, 20, 20}, {18, 6, 20, 20, 20}}, 32, 20, 230));
  ASSERT_NE(v, nullptr);
  Choose(IDM_COUNT_OTSU_DARK, L"Options", {[](HWND d) { ClickItem(d, IDOK); }});
  CScopeView* counted = g_ImageViews.back();
  ASSERT_NE(counted->m_Count.m_State, nullptr);
  ASSERT_EQ(Results(counted).size(), 1u);
  Choose(IDM_COUNT_SPLIT);
  auto cut = [&](int x) {
    auto at = [&](int y) {
      const CPoint c = counted->ImageToClient(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      return MAKELPARAM(c.x, c.y);
    };
    PostMessageW(counted->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at(1));
    for (int y = 3; y <= 17; y += 2) PostMessageW(counted->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, at(y));
    PostMessageW(counted->m_hWnd, WM_LBUTTONUP, 0, at(18));
    zv::test::PumpPosted();
  };
  cut(12);
  cut(18);
  ASSERT_EQ(Results(counted).size(), 3u);
  const std::vector<uint8_t> twice = Bytes(counted->m_Doc.m_Image);
  g_UrActiveView = counted;   // as the undo pane's Remove Steps runs on the active window
  UrRemoveSelectedSteps({1});
  EXPECT_EQ(StepNames(counted), (std::vector<std::u16string>{En("ids_objcount"), En("ids_objsplit")}));
  ASSERT_EQ(Results(counted).size(), 2u);
  EXPECT_NE(Bytes(counted->m_Doc.m_Image), twice);
  // The object left whole is the one the first cut went through: x = 6..17, twice the other's width.
  const std::vector<CountObjectInfo> objects = Results(counted);
  ASSERT_EQ(objects.size(), 2u);
  const float wide = std::max(objects[0].half_width, objects[1].half_width);
  const float narrow = std::min(objects[0].half_width, objects[1].half_width);
  EXPECT_GT(wide, 1.6f * narrow);
}

// A slider released where it stands, as the mouse does it: a press and a release on its thumb.
DialogStep ReleaseOnThumb(int slider, int pos) {
  return [slider, pos](HWND d) {
    HWND s = GetDlgItem(d, slider);
    SendMessageW(s, TBM_SETPOS, TRUE, pos);
    RECT thumb{};
    SendMessageW(s, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const LPARAM at = MAKELPARAM((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    PostMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(s, WM_LBUTTONUP, 0, at);
  };
}

// The parameter dialogs of the OpenCV filters as the menu opens them: Cancel gives the picture back
// byte for byte with no step; OK untouched applies the filter once with the defaults the dialog
// shows, as one step. Detail Enhance and Edge Preserving Smooth are not offered for 8-bit pictures.
TEST_F(ProcessingCommands, FilterDialogsCancelChangesNothingAndOkAppliesTheDefaultsOnce) {
  struct FilterRow {
    UINT id;
    const WCHAR* caption;
    bool grey8;
    void (*defaults)(PackedDib*);
    const char* shot;
  };
  const FilterRow rows[] = {
      {IDM_FILTER_LLC, L"Local Color Correction", true, [](PackedDib* d) { ApplyLlc(d, 51); }, "filter-llc"},
      {IDM_FILTER_UNSHARP, L"Unsharp Mask", true, [](PackedDib* d) { ApplyUnsharpmask(d, 1, 5, 1); },
       "filter-unsharpmask"},
      {IDM_FILTER_CLAHE, L"Histogram Equalization", true, [](PackedDib* d) { ApplyClahe(d, 10); }, "filter-clahe"},
      {IDM_FILTER_BILATERAL, L"Bilateral Filter", true, [](PackedDib* d) { ApplyBf(d, 5, 20); }, "filter-bilateral"},
      {IDM_FILTER_NLM, L"Non Local Means", true, [](PackedDib* d) { ApplyNlm(d, 50 / 16.7f, 50 / 16.7f, 13, 7); },
       "filter-nlm"},
      {IDM_FILTER_DETAIL, L"Detail Enhance", false, [](PackedDib* d) { ApplyDetailEnhance(d, 60, 40); },
       "filter-detailenhance"},
      {IDM_FILTER_SMOOTH, L"Edge Preserving Smooth", false,
       [](PackedDib* d) { ApplyEdgePreservingSmooth(d, 1, 60, 40); }, "filter-edgesmooth"},
  };
  for (int bits : {8, 24}) {
    CScopeView* v = NewView(Gradient(bits, 96, 64));
    ASSERT_NE(v, nullptr);
    if (bits == 24 && std::getenv("ZV_SCREENSHOT_DIR") != nullptr) {
      v->m_Zoom.SetPercent(400);
      zv::test::PumpPosted();
    }
    const std::vector<uint8_t> opened = Bytes(v->m_Doc.m_Image);
    for (const FilterRow& r : rows) {
      SCOPED_TRACE(testing::Message() << bits << "-bit, command " << r.id);
      if (bits == 8 && !r.grey8) {
        EXPECT_FALSE(Enabled(r.id));
        continue;
      }
      ASSERT_TRUE(Enabled(r.id));
      // The rows after the current one are those the last Undo left; a step would cut them.
      const std::vector<std::u16string> rows_before = StepNames(v);
      const size_t current = UrFindEntry(v) != nullptr ? UrFindEntry(v)->current : 0;
      std::vector<uint8_t> previewed;
      Choose(r.id, r.caption, {[&](HWND) { previewed = Bytes(v->m_Doc.m_Image); }, Click(IDCANCEL)});
      EXPECT_EQ(Bytes(v->m_Doc.m_Image), opened);
      EXPECT_EQ(StepNames(v), rows_before);
      PackedDib* want = dib_duplicate(v->m_Doc.m_Image);
      r.defaults(want);
      ASSERT_NE(Bytes(want), opened) << "the defaults change the picture";
      // The picture shows the defaults while the dialog is open (the first preview of the slow
      // non-local-means filter waits for the dialog to show).
      if (r.id != IDM_FILTER_NLM) {
        EXPECT_EQ(previewed, Bytes(want));
      }
      Choose(r.id, r.caption,
             {[&](HWND) {
                if (bits == 24) zv::test::SaveScreenPicture(r.shot);
              },
              Click(IDOK)});
      EXPECT_EQ(Bytes(v->m_Doc.m_Image), Bytes(want));
      dib_free(want);
      ASSERT_EQ(StepNames(v).size(), current + 2);
      Choose(ID_EDIT_UNDO);
      ASSERT_EQ(Bytes(v->m_Doc.m_Image), opened);
    }
    v->m_Flags = 0;
    v->m_Frame->SendMessage(WM_CLOSE);
    zv::test::PumpPosted();
  }
}

// Non-local means: strength 1 leaves the picture as it was; the windows are always odd.
TEST_F(ProcessingCommands, NonLocalMeansStrengthOneDoesNotFilterAndItsWindowsAreOdd) {
  const struct {
    int s, t, w;
    int template_window, search_window;
    bool filter;
  } cases[] = {{50, 50, 50, 13, 7, true}, {1, 1, 1, 1, 1, false},       {2, 3, 7, 1, 1, true},
               {100, 8, 14, 3, 3, true},  {10, 100, 100, 25, 15, true}, {50, 4, 6, 1, 1, true}};
  for (const auto& c : cases) {
    const NlmValues v = NlmValuesFromPositions(c.s, c.t, c.w);
    EXPECT_EQ(v.template_window, c.template_window) << c.t;
    EXPECT_EQ(v.search_window, c.search_window) << c.w;
    EXPECT_EQ(v.filter, c.filter) << c.s;
  }
  EXPECT_NEAR(NlmValuesFromPositions(50, 50, 50).h, 2.994f, 0.001f);

  CScopeView* v = NewView(Gradient(24, 96, 64));
  ASSERT_NE(v, nullptr);
  const std::vector<uint8_t> opened = Bytes(v->m_Doc.m_Image);
  std::vector<uint8_t> at_one;
  bool defaults_before = true, defaults_after = false;
  Choose(IDM_FILTER_NLM, L"Non Local Means",
         {[&](HWND d) { defaults_before = zv::test::ItemEnabled(d, IDC_FILTER_DEFAULTS); },
          ReleaseOnThumb(IDC_FILTER_SLIDER1, 1),
          [&](HWND d) {
            at_one = Bytes(v->m_Doc.m_Image);
            defaults_after = zv::test::ItemEnabled(d, IDC_FILTER_DEFAULTS);
            EXPECT_EQ(zv::test::ItemText(d, IDC_FILTER_VALUE1), u"1");
          },
          Click(IDOK)});
  EXPECT_FALSE(defaults_before);
  EXPECT_TRUE(defaults_after);
  EXPECT_EQ(at_one, opened);
  EXPECT_EQ(Bytes(v->m_Doc.m_Image), opened);
  EXPECT_EQ(StepNames(v).size(), 2u);
  v->m_Flags = 0;
  v->m_Frame->SendMessage(WM_CLOSE);
  zv::test::PumpPosted();
}

}   // namespace
