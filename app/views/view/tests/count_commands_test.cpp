// Object counting as the menu reaches it: Process > Segmentation & Count chosen as posted WM_COMMANDs
// through the main frame, the options dialog answered by the dialog player, the colour-cube dialog
// fed by posted clicks on the picture, and the result dialog's rows, sorting and export read back
// from its list. Texts come from the English table, as the program shows them.
#include <windows.h>
// clang-format off
#include <commctrl.h>   // after windows.h
// clang-format on

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/adjust/ui/pd_module.h"
#include "app/adjust/ui/pd_text.h"
#include "app/image/core/dib.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/units.h"
#include "app/processing/count_ui/count_dialogs.h"
#include "app/processing/count_ui/count_res.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/image_command_ids.h"
#include "app/views/view/image_windows.h"
#include "app/views/view/scope_view.h"
#include "platform/afx/ext/frameex.h"
#include "tests/support/dialog_player.h"
#include "tests/support/screen_picture.h"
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
std::vector<uint8_t> Pixel(const PackedDib* d, int x, int y) {
  const uint8_t* p = dib_row(d, y) + x * 3;
  return {p[2], p[1], p[0]};   // R, G, B
}
std::vector<uint8_t> Bytes(const PackedDib* d) {
  const auto* p = reinterpret_cast<const uint8_t*>(d);
  return std::vector<uint8_t>(p, p + dib_total_size(d));
}

class CountCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadEnglish();
    PdSetTranslation(nullptr, LookUp);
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
    zv::test::PumpMessages(30);
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) {
      v->m_Flags = 0;
      v->m_Frame->SendMessage(WM_CLOSE);
    }
    zv::test::PumpMessages(30);
    if (host_->m_hWnd) host_->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    zv::test::PumpMessages(30);
    UrShutdown();
  }
  CScopeView* NewView(PackedDib* picture) {
    CScopeView* v = zv::views::NewImageFromDib(picture, nullptr, 0, nullptr, 0, 0.0);
    zv::test::PumpMessages(30);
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
      zv::test::PumpMessages(60);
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
    zv::test::PumpMessages(40);
  }
  static std::vector<CountObjectInfo> Results(CScopeView* v) {
    CountObjectInfo* block = nullptr;
    const int n = ObjCountGetResults(&block, v->m_CountState);
    std::vector<CountObjectInfo> out(block, block + (n > 0 ? n : 0));
    dib_free(block);
    return out;
  }
  CHostFrame* host_ = nullptr;
};

// The colour cube: with tolerance 10 a pick of (5, 250, 128) takes R 0..15, G 240..255, B 118..138,
// shown in the display colour at once; Cancel gives the picture back, OK opens the counted window.
TEST_F(CountCommands, AColourCubePickTakesTheToleranceBoxAndOkOpensTheCount) {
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
  const std::vector<uint8_t> opened = Bytes(v->m_Image);
  ASSERT_TRUE(Enabled(ID_COUNT_CUBE));
  EXPECT_FALSE(Enabled(ID_COUNT_RESULT));
  EXPECT_FALSE(Enabled(ID_COUNT_RGB));   // the histogram count is not offered
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "OK" : "Cancel");
    Choose(ID_COUNT_CUBE);
    HWND dlg = FindWindowW(L"#32770", L"Color Cube");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(zv::test::ItemText(dlg, IDC_CUBE_TOLR), u"10");
    EXPECT_FALSE(zv::test::ItemEnabled(dlg, IDOK));
    EXPECT_FALSE(Enabled(ID_COUNT_WATERSHED)) << "one count dialog at a time";
    ClickImage(v, 7, 7);
    EXPECT_TRUE(zv::test::ItemEnabled(dlg, IDOK));
    // Inside the box the display colour (green, every channel at least 1), outside the picture's own.
    const std::vector<uint8_t> shown{1, 255, 1};
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      const std::vector<uint8_t> want = i < 3 ? shown : std::vector<uint8_t>{b.r, b.g, b.b};
      EXPECT_EQ(Pixel(v->m_Image, b.x + 2, b.y + 2), want) << "block " << i;
    }
    EXPECT_EQ(Pixel(v->m_Image, 1, 1), (std::vector<uint8_t>{100, 100, 100}));
    if (accept) zv::test::SaveScreenPicture("count-colour-cube");
    const size_t windows = g_ImageViews.size();
    ClickItem(dlg, accept ? IDOK : IDCANCEL);
    zv::test::PumpMessages(60);
    EXPECT_EQ(FindWindowW(L"#32770", L"Color Cube"), nullptr);
    EXPECT_EQ(Bytes(v->m_Image), opened);
    EXPECT_EQ(v->m_CountState, nullptr);
    ASSERT_EQ(g_ImageViews.size(), windows + (accept ? 1 : 0));
    if (accept) {
      CScopeView* counted = g_ImageViews.back();
      ASSERT_NE(counted->m_CountState, nullptr);
      EXPECT_EQ(counted->m_CountMethod, kCountColorCube);
      EXPECT_EQ(Results(counted).size(), 3u);
      EXPECT_TRUE(Enabled(ID_COUNT_CUBE));
      EXPECT_FALSE(Enabled(ID_COUNT_WATERSHED)) << "a colour-cube count offers only its own mode";
      EXPECT_TRUE(Enabled(ID_COUNT_RESULT));
    }
  }
}

// The options dialog: an area minimum of 2 unit² at 1,000,000 px/m in micrometres is 2 px²; a limit
// "12abc" is refused with the invalid-number message and the dialog stays open.
TEST_F(CountCommands, OptionsTakeLimitsInTheUnitAndRefuseTextAfterANumber) {
  zv::layers::UnitTable& units = zv::layers::Units();
  int micrometre = -1;
  for (int i = 0; i < 12; ++i)
    if (units.slots[i].used && units.slots[i].factor == 1e6) micrometre = i;
  ASSERT_GE(micrometre, 0);
  units.current = micrometre;
  CScopeView* v = NewView(BlockPicture({{6, 6, 20, 20, 20}, {20, 6, 20, 20, 20}}, 40, 24, 230));
  ASSERT_NE(v, nullptr);
  v->m_FileInfo.pixels_per_metre = 1e6;
  size_t refused_at = 0;
  Choose(ID_COUNT_OTSU_DARK, L"Options",
         {[](HWND d) { ClickItem(d, IDC_COUNT_AREA); },
          [](HWND d) {
            EXPECT_TRUE(zv::test::ItemEnabled(d, IDC_COUNT_AREAMIN));
            TypeInto(d, IDC_COUNT_AREAMIN, L"2");
            TypeInto(d, IDC_COUNT_AREAMAX, L"12abc");
          },
          [](HWND d) { ClickItem(d, IDOK); },
          [&](HWND d) {
            refused_at = g_app.messages.size();
            zv::test::SaveScreenPicture("count-options");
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
  ASSERT_NE(counted->m_CountState, nullptr);
  EXPECT_TRUE(counted->m_CountFilter.area_on);
  EXPECT_DOUBLE_EQ(counted->m_CountFilter.area_min, 2.0);
  EXPECT_EQ(counted->m_CountFilter.area_max, kCountNoLimit);
  EXPECT_DOUBLE_EQ(counted->m_CountParams.area_min, 2.0);
  EXPECT_EQ(Results(counted).size(), 2u);
}

// The result dialog: the rows of the count with an average row, sorted by the centre (x, then y) at
// a click on its heading; without a spreadsheet program the export says so and changes nothing.
TEST_F(CountCommands, ResultsHaveAnAverageRowSortByTheCentreAndExportNeedsASpreadsheet) {
  CScopeView* v = NewView(BlockPicture({{30, 6, 20, 20, 20}, {6, 24, 20, 20, 20}, {6, 4, 20, 20, 20}}, 48, 36, 230));
  ASSERT_NE(v, nullptr);
  Choose(ID_COUNT_OTSU_DARK, L"Options", {[](HWND d) { ClickItem(d, IDOK); }});
  CScopeView* counted = g_ImageViews.back();
  ASSERT_NE(counted->m_CountState, nullptr);
  const std::vector<CountObjectInfo> objects = Results(counted);
  ASSERT_EQ(objects.size(), 3u);
  Choose(ID_COUNT_RESULT);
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
  EXPECT_EQ(cell(3, 2), zv::count::FormatValue(mean_area, zv::layers::LayerState().decimal));
  // The heading of the centre column, clicked.
  HWND header = ListView_GetHeader(list);
  RECT r{};
  Header_GetItemRect(header, 1, &r);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(header, WM_LBUTTONUP, 0, at);
  zv::test::PumpMessages(40);
  std::vector<CountObjectInfo> by_centre = objects;
  std::sort(by_centre.begin(), by_centre.end(), [](const CountObjectInfo& a, const CountObjectInfo& b) {
    return a.centre_x != b.centre_x ? a.centre_x < b.centre_x : a.centre_y < b.centre_y;
  });
  std::vector<std::u16string> want;
  for (const CountObjectInfo& o : by_centre) want.push_back(zv::adjust::Widen(std::to_string(o.index)));
  want.push_back(En("ids_avg"));
  EXPECT_EQ(numbers(), want);
  EXPECT_NE(want, (std::vector<std::u16string>{u"1", u"2", u"3", En("ids_avg")})) << "the order changes";
  zv::test::SaveScreenPicture("count-result");
  // Export: no spreadsheet program here.
  const std::vector<uint8_t> before = Bytes(counted->m_Image);
  g_app.messages.clear();
  ClickItem(dlg, IDC_RESULT_EXPORT);
  zv::test::PumpMessages(60);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], En("ids_noexcel"));
  EXPECT_TRUE(g_app.message_flags[0] & MB_ICONWARNING);
  EXPECT_EQ(Bytes(counted->m_Image), before);
  // Count Result again closes the dialog.
  Choose(ID_COUNT_RESULT);
  EXPECT_EQ(FindWindowW(L"#32770", L"Result"), nullptr);
  EXPECT_EQ(counted->m_CountResultDlg, nullptr);
}

}   // namespace
