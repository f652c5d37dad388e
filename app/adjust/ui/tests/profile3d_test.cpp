// The line profile window, the 3-D surface view, the colour composite and the dye dialogs, driven by
// posted input as a user works them; the tests read what the windows show and what they write.
#include <windows.h>
// commctrl.h needs windows.h first
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/adjust/ui/composite_dlg.h"
#include "app/adjust/ui/dye_dialogs.h"
#include "app/adjust/ui/pd_text.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/adjust/ui/profile3d_res.h"
#include "app/adjust/ui/profile_dlg.h"
#include "app/adjust/ui/surface_dlg.h"
#include "app/image/gdi/dib_gdi.h"
#include "tests/support/dialog_player.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

using zv::test::ClickItem;
using zv::test::ItemEnabled;
using zv::test::ItemText;

// Message boxes are recorded, not shown: questions are answered Yes, the others OK.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"Profile3dTest") {}
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
  }
  std::vector<std::u16string> messages;
};
TestApp g_app;

// ---- playing a user through several dialogs in turn

struct Step {
  const WCHAR* caption;   // the dialog the step works in, once it is up and takes input
  zv::test::DialogStep act;
};
struct Script {
  std::vector<Step> steps;
  size_t next = 0;
  DWORD deadline = 0;
};
Script* g_script = nullptr;

void CALLBACK PlayNext(HWND, UINT, UINT_PTR, DWORD) {
  if (g_script == nullptr) return;
  // A dialog that stays up past the deadline (a step that failed) is cancelled, so no test hangs.
  if (static_cast<LONG>(::GetTickCount() - g_script->deadline) > 0) {
    if (HWND any = ::GetActiveWindow()) ::PostMessageW(any, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  if (g_script->next >= g_script->steps.size()) return;
  const Step& s = g_script->steps[g_script->next];
  HWND dlg = ::FindWindowW(L"#32770", s.caption);
  if (dlg == nullptr || !::IsWindowVisible(dlg) || !::IsWindowEnabled(dlg)) return;
  ++g_script->next;
  s.act(dlg);
}

// Runs start (which may open a modal dialog and return when it closes) while the steps play, then
// pumps until every step ran and done() holds. False on a timeout. The deadlines are a loaded
// machine's: a file dialog there may take many seconds to come up.
bool Play(
    std::vector<Step> steps, const std::function<void()>& start,
    const std::function<bool()>& done = [] { return true; }) {
  Script script{std::move(steps), 0, ::GetTickCount() + 60000};
  g_script = &script;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 40, PlayNext);
  start();
  const bool ok = zv::test::PumpMessagesUntil([&] { return script.next == script.steps.size() && done(); }, 75000);
  ::KillTimer(nullptr, timer);
  g_script = nullptr;
  EXPECT_EQ(script.next, script.steps.size()) << "not every step ran";
  return ok;
}

// A picture of the screen for the documentation (with ZV_SCREENSHOT_DIR set); the picture is taken by
// a host process, which is given time before the windows change.
void Shot(const char* name) {
  const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == 0) return;
  zv::test::SaveScreenPicture(name);
  ::Sleep(2500);
}

std::u16string Temp(const char16_t* name) {
  WCHAR dir[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, dir);
  return reinterpret_cast<const char16_t*>(dir) + std::u16string(name);
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
std::string ReadAll(const std::u16string& path) {
  std::string text;
  if (!ReadDyeFileText(W(path), &text)) text = "<missing>";
  return text;
}
void WriteAll(const std::u16string& path, const std::string& text) {
  HANDLE f = ::CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  ::CloseHandle(f);
}

// The colour (0x00BBGGRR) at (x, y) of a window's picture, y from the top.
uint32_t PixelAt(const PackedDib* d, int x, int y) {
  const uint8_t* p = dib_bits(d) + static_cast<size_t>(d->biHeight - 1 - y) * dib_stride(d->biWidth, 24) + x * 3;
  return static_cast<uint32_t>(p[2] | p[1] << 8 | p[0] << 16);
}
int CountColour(const PackedDib* d, uint32_t colour) {
  int n = 0;
  for (int y = 0; y < d->biHeight; ++y)
    for (int x = 0; x < d->biWidth; ++x) n += PixelAt(d, x, y) == colour;
  return n;
}

// ---- the host: an image and its profile line, a record of the images opened

struct Host : ImageCommandHost {
  PackedDib* image = nullptr;
  int line_y = 0, line_x0 = 0, line_x1 = 0;   // a horizontal line, its end not walked
  std::vector<PackedDib*> opened;
  void Clear() {
    dib_free(image);
    image = nullptr;
    for (PackedDib* d : opened) dib_free(d);
    opened.clear();
  }

  PackedDib*& Image() override { return image; }
  int RecordStep(const WCHAR*, const PackedDib*) override { return 0; }
  int RevertImage() override { return 0; }
  void DropLastStep() override {}
  void Refresh() override {}
  int ProfileSamples(std::vector<uint32_t>* samples) override {
    if (image == nullptr) return 0;
    samples->clear();
    for (int x = line_x0; x < line_x1; ++x) {
      const uint8_t* p = dib_bits(image) + static_cast<size_t>(line_y) * dib_stride(image->biWidth, 24) + x * 3;
      samples->push_back(static_cast<uint32_t>(p[2] | p[1] << 8 | p[0] << 16));
    }
    return 1;
  }
  void OpenNewImage(const PackedDib* picture) override { opened.push_back(dib_duplicate(picture)); }
};
Host g_host;

// A 24-bit picture: grey 100 everywhere but a brighter gradient in the right part.
PackedDib* Picture(int w, int h) {
  PackedDib* d = dib_create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib_bits(d) + static_cast<size_t>(y) * dib_stride(w, 24) + x * 3;
      const bool grey = x < 20;
      p[0] = static_cast<uint8_t>(grey ? 100 : (x * 3) & 255);
      p[1] = static_cast<uint8_t>(grey ? 100 : (y * 5) & 255);
      p[2] = static_cast<uint8_t>(grey ? 100 : (x + y) & 255);
    }
  return d;
}

class Profile3d : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    InitPdModule(L"ZvTest", L"Profile3dTest");
  }
  void SetUp() override { g_app.messages.clear(); }
  void TearDown() override { g_host.Clear(); }
};

// ---- line profile

TEST_F(Profile3d, ProfileChartsTheLineWithItsLabelsAndExportsTheChosenColumns) {
  g_host.image = Picture(300, 10);
  g_host.line_y = 4, g_host.line_x0 = 10, g_host.line_x1 = 20;
  ASSERT_EQ(PdCreateProfileWindow(), 1);
  CProfileDlg* w = PdProfileWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(PdIsProfileWindowVisible()) << "created hidden";
  PdShowProfileWindow();
  PdSetProfileView(&g_host);
  PdRefreshProfileWindow();
  zv::test::PumpMessagesUntil([] { return PdIsProfileWindowVisible() != 0; });
  ASSERT_TRUE(PdIsProfileWindowVisible());
  const CHMXChart& chart = w->m_chart;
  ASSERT_EQ(chart.Labels().size(), 10u);
  EXPECT_EQ(zv::test::U16(chart.Labels().front()), u"0");
  EXPECT_EQ(zv::test::U16(chart.Labels().back()), u"9");
  EXPECT_EQ(chart.XLabelStep(), 1);
  EXPECT_EQ(chart.YDivisions(), 10);
  EXPECT_EQ(chart.Data(3).values, std::vector<double>(10, 100.0));
  EXPECT_EQ(zv::test::U16(chart.Title()), u"Line Profile");
  EXPECT_EQ(zv::test::U16(chart.XAxisTitle()), u"Position");
  // What the user sees: the curves in black (the mean is drawn last, over the grey channels).
  auto shownColour = [&](uint32_t colour) {
    PackedDib* shown = dib_from_window(chart.m_hWnd);
    const int n = shown != nullptr ? CountColour(shown, colour) : -1;
    dib_free(shown);
    return n;
  };
  zv::test::PumpMessagesUntil([&] { return shownColour(0x000000) > 50; });
  EXPECT_GT(shownColour(0x000000), 50);

  // 250 samples: every 25th label shows.
  g_host.line_x0 = 20, g_host.line_x1 = 270;
  PdRefreshProfileWindow();
  EXPECT_EQ(chart.Labels().size(), 250u);
  EXPECT_EQ(chart.XLabelStep(), 25);
  zv::test::PumpMessagesUntil([&] { return shownColour(0x0000FF) > 20; });
  EXPECT_GT(shownColour(0x0000FF), 20) << "no red curve";
  Shot("adjust-line-profile");

  // Capture: the chart as a new image of the chart's size.
  ClickItem(w->m_hWnd, IDC_PROFILE_CAPTURE);
  zv::test::PumpMessagesUntil([] { return !g_host.opened.empty(); });
  ASSERT_EQ(g_host.opened.size(), 1u);
  CRect client;
  ::GetClientRect(chart.m_hWnd, &client);
  EXPECT_EQ(g_host.opened[0]->biWidth, client.Width());

  // Export of one grey pixel with all four boxes (checked when the dialog opens).
  g_host.line_x0 = 10, g_host.line_x1 = 11;
  const std::u16string path = Temp(u"profile.txt");
  ::DeleteFileW(W(path));
  bool all_checked = false;
  Play(
      {{L"Select Color",
        [&](HWND d) {
          all_checked = IsDlgButtonChecked(d, IDC_CHANNEL_RED) && IsDlgButtonChecked(d, IDC_CHANNEL_GREEN) &&
                        IsDlgButtonChecked(d, IDC_CHANNEL_BLUE) && IsDlgButtonChecked(d, IDC_CHANNEL_BRIGHTNESS);
          ClickItem(d, IDOK);
        }},
       {L"Save As",
        [&](HWND d) {
          HWND name = GetDlgItem(d, 1148);   // the explorer-style name box, else the old one
          SetWindowTextW(name != nullptr ? name : GetDlgItem(d, 1152), W(path));
        }},
       {L"Save As", [](HWND d) { ClickItem(d, IDOK); }}},
      [&] { ClickItem(w->m_hWnd, IDC_PROFILE_EXPORT); },
      [&] { return ::GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES; });
  EXPECT_TRUE(all_checked);
  zv::test::PumpMessagesUntil([&] { return ReadAll(path) == "100\t100\t100\t100\r\n"; });
  EXPECT_EQ(ReadAll(path), "100\t100\t100\t100\r\n");
  // Only brightness, on two pixels: one number a line.
  g_host.line_x1 = 12;
  ASSERT_TRUE(w->ExportTo(W(path), {false, false, false, true}));
  EXPECT_EQ(ReadAll(path), "100\r\n100\r\n");

  // The bound view goes away: the chart keeps its curves, a refresh changes nothing.
  const size_t shown_labels = chart.Labels().size();
  PdDetachProfileView(&g_host);
  g_host.line_x1 = 15;
  PdRefreshProfileWindow();
  EXPECT_EQ(chart.Labels().size(), shown_labels);
  ClickItem(w->m_hWnd, IDOK);
  zv::test::PumpMessagesUntil([] { return !PdIsProfileWindowVisible(); });
  EXPECT_FALSE(PdIsProfileWindowVisible());
  PdDestroyProfileWindow();
}

// ---- 3-D surface

CSurfaceDlg* SurfaceOf(HWND d) {
  return static_cast<CSurfaceDlg*>(CWnd::FromHandlePermanent(d));
}

TEST_F(Profile3d, SurfaceDrawsTurnsWithTheDragAndCapturesAsANewImage) {
  g_host.image = Picture(96, 64);
  bool drawn = false;
  int background = -1;
  double about_x = 0, about_y = 0;
  int result = -1;
  Play({{L"3-D Setup",
         [&](HWND d) {
           CSurfaceDlg* dlg = SurfaceOf(d);
           ASSERT_NE(dlg, nullptr);
           dlg->m_surface.UpdateWindow();
           drawn = dlg->m_surface.m_drawn;
           EXPECT_EQ(ItemText(d, IDC_SURFACE_SCALE), u"1");
           EXPECT_FLOAT_EQ(dlg->m_surface.m_scale, 1.0f);
           EXPECT_FLOAT_EQ(dlg->m_surface.m_offset, -0.5f);
           PackedDib* shown = dib_from_window(dlg->m_surface.m_hWnd);
           ASSERT_NE(shown, nullptr);
           background = CountColour(shown, 0xAF4110);   // red 16, green 65, blue 175
           const int all = shown->biWidth * shown->biHeight;
           EXPECT_LT(background, all) << "only background: no surface";
           EXPECT_GT(background, 0) << "no background round the surface";
           dib_free(shown);
           Shot("adjust-surface");
           // A drag from (100, 100) to (110, 90) in one move.
           PostMessageW(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
           PostMessageW(d, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(110, 90));
           PostMessageW(d, WM_LBUTTONUP, 0, MAKELPARAM(110, 90));
         }},
        {L"3-D Setup",
         [&](HWND d) {
           about_x = SurfaceOf(d)->m_surface.m_turn.about_x;
           about_y = SurfaceOf(d)->m_surface.m_turn.about_y;
           // A move with the button up turns nothing.
           SendMessageW(d, WM_MOUSEMOVE, 0, MAKELPARAM(150, 150));
           EXPECT_DOUBLE_EQ(SurfaceOf(d)->m_surface.m_turn.about_y, about_y);
           ClickItem(d, IDC_SURFACE_CAPTURE);
         }},
        {L"3-D Setup", [](HWND d) { ClickItem(d, IDOK); }}},
       [&] { result = PdCmdSurfacePlot(g_host); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(drawn);
  EXPECT_DOUBLE_EQ(about_y, -303.3 - 2);
  EXPECT_DOUBLE_EQ(about_x, -66.8 + 2);
  ASSERT_EQ(g_host.opened.size(), 1u);
  EXPECT_GT(g_host.opened[0]->biWidth, 100);

  // A 1 x 1 image: the dialog opens, draws no surface, and closes.
  dib_free(g_host.image);
  g_host.image = dib_create(1, 1, 24);
  drawn = true;
  Play({{L"3-D Setup",
         [&](HWND d) {
           SurfaceOf(d)->m_surface.UpdateWindow();
           drawn = SurfaceOf(d)->m_surface.m_drawn;
           ClickItem(d, IDCANCEL);
         }}},
       [&] { result = PdCmdSurfacePlot(g_host); });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(drawn);
}

// ---- colour composite

struct Notified {
  std::vector<LPARAM> codes;
  std::vector<uint8_t> result;   // the result's pixel rows at the last code 0
  int width = 0;
};
Notified g_notified;
LRESULT CALLBACK NotifyProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == 1146) {
    g_notified.codes.push_back(lp);
    auto* block = reinterpret_cast<CompositeNotify*>(wp);
    if (lp == kCompositeShow && block != nullptr && block->result != nullptr) {
      const PackedDib* r = block->result;
      g_notified.width = r->biWidth;
      const uint8_t* p = dib_bits(r);
      g_notified.result.assign(p, p + dib_stride(r->biWidth, 24) * static_cast<size_t>(r->biHeight));
    }
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}
// Red, green, blue of the result at (x, 0).
std::vector<int> ResultAt(int x) {
  const uint8_t* p = g_notified.result.data() + x * 3;
  return {p[2], p[1], p[0]};
}

PackedDib* Grey2(uint8_t first, uint8_t second) {
  PackedDib* d = dib_create(2, 1, 8);
  dib_bits(d)[0] = first;
  dib_bits(d)[1] = second;
  return d;
}

TEST_F(Profile3d, CompositeAddsTintedSourcesUpToEightAndLetsGoOnClose) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = NotifyProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CompositeNotifyTest";
  RegisterClassW(&wc);
  HWND notify =
      CreateWindowW(L"CompositeNotifyTest", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  // Source 0 and 1 hold 200 and 100 at the first pixel; the seven white ones 255 at the second.
  std::vector<PackedDib*> images{Grey2(200, 0), Grey2(100, 0)};
  for (int i = 0; i < 7; ++i) images.push_back(Grey2(0, 255));
  std::vector<std::u16string> titles;
  for (size_t i = 0; i < images.size(); ++i) titles.push_back(u"C:\\pics\\src" + std::u16string(1, u'0' + i) + u".bmp");
  std::vector<CompositeEntry> entries;
  for (size_t i = 0; i < images.size(); ++i) entries.push_back({W(titles[i]), images[i]});
  entries.push_back({nullptr, nullptr});
  CDialogColorComposite& dlg = TheColorComposite();
  ASSERT_TRUE(dlg.CreateWithSources(notify, 1146, entries.data(), 1000, 2000));
  EXPECT_FALSE(dlg.CreateWithSources(notify, 1146, entries.data(), 0, 0)) << "one window at a time";
  // The offering windows may free their images at once: the composite works on its own copies.
  for (PackedDib* d : images) dib_free(d);
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(ColorCompositeWindowExists());
  EXPECT_FALSE(CanEditDyeList()) << "the dye list waits while the composite is open";
  HWND d = dlg.m_hWnd;
  EXPECT_EQ(ItemText(d, IDC_CC_X), u"X:");
  EXPECT_FALSE(ItemEnabled(d, IDC_CC_DELETE));

  // Each Add: the first source of the combo, a basic colour in the Select Color dialog.
  auto add = [&](int colour_button) {
    std::u16string for_file;
    Play(
        {{L"Color Composite", [](HWND c) { ClickItem(c, IDC_CC_ADD); }},
         {L"Select Color",
          [&, colour_button](HWND s) {
            for_file = ItemText(s, IDC_SEL_FORFILE);
            ClickItem(s, colour_button);
          }},
         {L"Select Color", [](HWND s) { ClickItem(s, IDOK); }}},
        [] {}, [&] { return IsWindowEnabled(d) && FindWindowW(L"#32770", L"Select Color") == nullptr; });
    return for_file;
  };
  EXPECT_EQ(add(IDC_SEL_RED), u"For file: src0.bmp");
  add(IDC_SEL_GREEN);
  ASSERT_EQ(g_notified.width, 2);
  EXPECT_EQ(ResultAt(0), (std::vector<int>{200, 100, 0}));
  add(IDC_SEL_WHITE);
  add(IDC_SEL_WHITE);
  EXPECT_EQ(ResultAt(1), (std::vector<int>{255, 255, 255})) << "white twice saturates";
  EXPECT_EQ(ResultAt(0), (std::vector<int>{200, 100, 0}));
  for (int i = 0; i < 3; ++i) add(IDC_SEL_BLUE);
  EXPECT_TRUE(ItemEnabled(d, IDC_CC_ADD)) << "seven colours";
  add(IDC_SEL_BLUE);
  EXPECT_EQ(dlg.m_colours.GetCount(), 8);
  EXPECT_EQ(dlg.m_sources.GetCount(), 1);
  EXPECT_FALSE(ItemEnabled(d, IDC_CC_ADD)) << "eight colours";
  // Every colour row has its swatch, in the row's colour.
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_CC_SWATCH0 + 7)));
  // A swatch's colour at its middle as the screen shows it (0x1000000: no picture).
  auto swatchShown = [&](int row) {
    PackedDib* swatch = dib_from_window(GetDlgItem(d, IDC_CC_SWATCH0 + row));
    const uint32_t colour = swatch != nullptr ? PixelAt(swatch, swatch->biWidth / 2, swatch->biHeight / 2) : 0x1000000;
    dib_free(swatch);
    return colour;
  };
  const std::vector<std::pair<int, uint32_t>> swatches{{0, 0x0000FF}, {1, 0x00FF00}, {7, 0xFF0000}};
  zv::test::PumpMessagesUntil([&] {
    for (auto [row, colour] : swatches)
      if (swatchShown(row) != colour) return false;
    return true;
  });
  for (auto [row, colour] : swatches) EXPECT_EQ(swatchShown(row), colour) << "row " << row;
  Shot("adjust-color-composite");

  // The first row's swatch hides the red colour; a nudge right moves the second one.
  ClickItem(d, IDC_CC_SWATCH0);
  zv::test::PumpMessagesUntil([&] { return ResultAt(0) == std::vector<int>{0, 100, 0}; });
  EXPECT_EQ(ResultAt(0), (std::vector<int>{0, 100, 0}));
  ClickItem(d, IDC_CC_SWATCH0);
  SendMessageW(GetDlgItem(d, IDC_CC_COLOURS), LB_SETCURSEL, 1, 0);
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_CC_COLOURS, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_CC_COLOURS)));
  ClickItem(d, IDC_CC_RIGHT);
  zv::test::PumpMessagesUntil([&] { return ItemText(d, IDC_CC_X) == u"X:  1"; });
  EXPECT_EQ(ItemText(d, IDC_CC_X), u"X:  1");
  EXPECT_EQ(ResultAt(0), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(ResultAt(1)[1], 255);
  // Held down, the nudge repeats.
  HWND right = GetDlgItem(d, IDC_CC_RIGHT);
  // Held until the repeats have moved it to 5 (a loaded machine's timer may fire late), then let go.
  auto nudgedTo = [&] { return std::atoi(zv::adjust::Narrow(ItemText(d, IDC_CC_X).substr(2)).c_str()); };
  PostMessageW(right, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  zv::test::PumpMessagesUntil([&] { return nudgedTo() >= 5; }, 200 * CRepeatButton::RepeatInterval());
  PostMessageW(right, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  zv::test::PumpMessagesUntil([&] { return ::GetCapture() != right; });
  const std::u16string x_text = ItemText(d, IDC_CC_X);
  EXPECT_GE(std::stoi(zv::adjust::Narrow(x_text.substr(2))), 5) << zv::adjust::Narrow(x_text);

  // Closing tells the main frame to clear the marks, and the command may start a new composite.
  g_notified.codes.clear();
  ClickItem(d, IDCANCEL);
  zv::test::PumpMessagesUntil([] { return !ColorCompositeWindowExists(); });
  EXPECT_FALSE(ColorCompositeWindowExists());
  EXPECT_EQ(g_notified.codes, (std::vector<LPARAM>{kCompositeForget}));
  PackedDib* again = Grey2(1, 2);
  const CompositeEntry one[] = {{L"again", again}, {nullptr, nullptr}};
  EXPECT_TRUE(dlg.CreateWithSources(notify, 1146, one, 0, 0));
  dib_free(again);
  DestroyColorCompositeWindow();
  DestroyWindow(notify);
}

// ---- dye list

TEST_F(Profile3d, DyeListAddsANewRedDyeSortedAndRefusesANameInOtherCase) {
  const std::u16string user = Temp(u"user.dye"), def = Temp(u"default.dye");
  ::DeleteFileW(W(user));
  // A line that is no dye ends the reading: here after the last dye.
  WriteAll(def, "Dye list 1\r\n520\t488\t0\t255\t0\tZeta\r\n461\t350\t0\t0\t255\talpha\r\nzeta\n-1\t-1\t-1\t-1\t-1");
  SetDyeFilePaths(W(user), W(def));
  EXPECT_TRUE(CanEditDyeList());
  std::u16string first, rgb, proposed, second_proposal, third_proposal;
  bool result = false;
  Play({{L"Edit Dye List",
         [&](HWND d) {
           first = ItemText(d, IDC_DYE_NAME);
           rgb = ItemText(d, IDC_DYE_RGB);
           EXPECT_FALSE(ItemEnabled(d, IDC_DYE_SAVE));
           ClickItem(d, IDC_DYE_NEW);
         }},
        {L"New Dye",
         [&](HWND n) {
           proposed = ItemText(n, IDC_NEWDYE_NAME);
           ClickItem(n, IDOK);
         }},
        {L"Edit Dye List",
         [&](HWND d) {
           Shot("adjust-dye-list");
           ClickItem(d, IDC_DYE_NEW);
         }},
        {L"New Dye",
         [&](HWND n) {
           second_proposal = ItemText(n, IDC_NEWDYE_NAME);
           SetWindowTextW(GetDlgItem(n, IDC_NEWDYE_NAME), L"ZETA");
           ClickItem(n, IDOK);
         }},
        {L"New Dye",
         [&](HWND n) {
           third_proposal = ItemText(n, IDC_NEWDYE_NAME);
           ClickItem(n, IDCANCEL);
         }},
        {L"Edit Dye List", [](HWND d) { ClickItem(d, IDOK); }}},
       [&] { result = DoEditDyeList(); });
  EXPECT_TRUE(result);
  EXPECT_EQ(first, u"alpha") << "the alphabetically first dye is shown";
  EXPECT_EQ(rgb, u"R: 0  G: 0  B: 255");
  EXPECT_EQ(proposed, u"New Dye 1");
  EXPECT_EQ(second_proposal, u"New Dye 2");
  EXPECT_EQ(third_proposal, u"New Dye 3");
  EXPECT_EQ(g_app.messages, (std::vector<std::u16string>{zv::adjust::Text("ids_extra_dyeexist")}));
  EXPECT_EQ(ReadAll(user),
            "Dye list 1\n"
            "461\t350\t0\t0\t255\talpha\n"
            "647\t546\t255\t0\t0\tNew Dye 1\n"
            "520\t488\t0\t255\t0\tZeta\n"
            "-1\t-1\t-1\t-1\t-1");

  // The Select Color dialog lists the dyes; a basic colour equal to a dye's selects that dye.
  std::u16string dye;
  Play({{L"Select Color", [](HWND s) { ClickItem(s, IDC_SEL_GREEN); }},
        {L"Select Color",
         [&](HWND s) {
           dye = ItemText(s, IDC_SEL_DYES);
           ClickItem(s, IDOK);
         }}},
       [&] {
         CDialogSelectColor s(L"x.bmp", RGB(255, 255, 255));
         EXPECT_EQ(s.DoModal(), IDOK);
         EXPECT_EQ(s.m_selected, RGB(0, 255, 0));
       });
  EXPECT_EQ(dye, u"Zeta");
  SetDyeFilePaths(L"", L"");
}

}   // namespace
