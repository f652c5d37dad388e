// The Filter command's sheet on an image held by a test host that plays the view (its image, its
// undo steps, the refreshes). The sheet, its pages and the kernel editor are driven by posted input
// as a user works them; the tests check the image bytes, the steps, what the pages show and the
// kernel files on disk.
#include "app/adjust/ui/filter_sheet.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/adjust/core/kernel_file.h"
#include "app/adjust/ui/filter_res.h"
#include "app/image/filters/enhance.h"
#include "app/image/geometry/geometry.h"
#include "tests/support/dialog_player.h"
#include "tests/support/win_gtest.h"

namespace {

using namespace zv::test;

// Message boxes are recorded and answered, not shown: OK, or the test's answer to a question.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"FilterSheetTest") {}
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
  }
  std::vector<std::u16string> messages;
  int answer = IDYES;
};
TestApp g_app;

// The view: its image and undo steps (the first is the image before the command).
struct Host : ImageCommandHost {
  PackedDib* image = nullptr;
  std::vector<PackedDib*> steps;
  std::vector<std::u16string> texts;
  ~Host() { Clear(); }
  void Clear() {
    dib_free(image);
    image = nullptr;
    for (PackedDib* s : steps) dib_free(s);
    steps.clear();
    texts.clear();
  }
  void Take(PackedDib* img) {
    Clear();
    image = img;
    steps.push_back(dib_duplicate(img));
    texts.push_back(u"open");
  }
  size_t Recorded() const { return steps.size() - 1; }

  PackedDib*& Image() override { return image; }
  int RecordStep(const WCHAR* text, const PackedDib* img) override {
    steps.push_back(dib_duplicate(img));
    texts.push_back(reinterpret_cast<const char16_t*>(text));
    return 1;
  }
  int RevertImage() override { return 0; }
  // Drops the last step and puts the image before it back, as a new block.
  void DropLastStep() override {
    if (steps.size() < 2) return;
    dib_free(steps.back());
    steps.pop_back();
    texts.pop_back();
    dib_free(image);
    image = dib_duplicate(steps.back());
  }
  void Refresh() override {}
  int ProfileSamples(std::vector<uint32_t>*) override { return 0; }
  void OpenNewImage(const PackedDib*) override {}
};
Host g_host;

std::vector<uint8_t> Bytes(const PackedDib* d) {
  const auto* p = reinterpret_cast<const uint8_t*>(d);
  return {p, p + dib_total_size(d)};
}

// Soft colour ramps with a few rings and bars: edges, flats and noise for every filter to change.
PackedDib* TestImage(int w, int h, int bits) {
  PackedDib* d = dib_create(w, h, static_cast<uint16_t>(bits));
  uint8_t* px = dib_bits(d);
  const size_t stride = dib_stride(w, bits);
  for (int y = 0; y < h; ++y)
    for (size_t i = 0; i < stride; ++i) {
      const int x = static_cast<int>(bits == 24 ? i / 3 : i), dx = x - w / 2, dy = y - h / 2;
      const int ring = ((dx * dx + dy * dy) / 90) % 2 ? 60 : 0;
      const int bar = (x / 12) % 3 == 0 ? 40 : 0;
      const int noise = static_cast<int>((i * 7919 + static_cast<size_t>(y) * 104729) % 5);
      px[y * stride + i] = static_cast<uint8_t>((x * 2 + y + ring + bar + noise + static_cast<int>(i % 3) * 50) & 0xFF);
    }
  return d;
}

const WCHAR kKey[] = L"SOFTWARE\\ZvTest\\FilterTest";

DWORD ReadValue(const WCHAR* section, const WCHAR* name, DWORD def) {
  DWORD v = def;
  PdReadSetting(section, name, &v, def);
  return v;
}

std::u16string KernelPath(const char16_t* name) {
  return KernelFolder() + u"\\" + name;
}
std::vector<uint8_t> ReadBytes(const std::u16string& path) {
  std::vector<uint8_t> out;
  HANDLE f = CreateFileW(reinterpret_cast<const WCHAR*>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(f, nullptr));
  DWORD n = 0;
  ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
  CloseHandle(f);
  return out;
}
void WriteBytes(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  HANDLE f =
      CreateFileW(reinterpret_cast<const WCHAR*>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
}
void DeleteKernelFiles() {
  for (const char16_t* name : {u"morkernel.dat", u"conkernel.dat", u"morkernel.dat.damaged", u"conkernel.dat.damaged"})
    DeleteFileW(reinterpret_cast<const WCHAR*>(KernelPath(name).c_str()));
}

// The page on top of the sheet, and the sheet's buttons.
HWND Page(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
DialogStep ShowPage(int index) {
  return [index](HWND sheet) { PostMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0); };
}
DialogStep ClickSheet(int id) {
  return [id](HWND sheet) { ClickItem(sheet, id); };
}
DialogStep ClickOnPage(int id) {
  return [id](HWND sheet) { ClickItem(Page(sheet), id); };
}
constexpr int kApply = 12321, kUndo = 8192;
// The selected entry of the kernel page's list.
std::u16string ListSelection(HWND page) {
  const LRESULT i = SendDlgItemMessageW(page, IDC_KER_LIST, LB_GETCURSEL, 0, 0);
  WCHAR text[100] = {};
  if (i >= 0)
    SendDlgItemMessageW(page, IDC_KER_LIST, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return reinterpret_cast<const char16_t*>(text);
}
bool Checked(HWND dlg, int id) {
  return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

// With ZV_SCREENSHOT_DIR set (a folder of the host), the window is saved there as <name>.png.
void Screenshot(HWND wnd, const char* name) {
  const char* dir = getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == 0) return;
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r;
  GetWindowRect(wnd, &r);
  char command[600];
  snprintf(command, sizeof command, "/bin/sh -c \"import -window root -crop %dx%d+%d+%d '%s/%s.png'\"",
           r.right - r.left, r.bottom - r.top, r.left, r.top, dir, name);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  Sleep(1500);   // the host's program runs on after its launcher returned
}

class FilterSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    InitPdModule(L"ZvTest", L"FilterTest");
  }
  void SetUp() override {
    // First use: nothing stored, no kernel files.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    PdModuleClose();
    InitPdModule(L"ZvTest", L"FilterTest");
    DeleteKernelFiles();
    g_app.messages.clear();
    g_app.answer = IDYES;
  }
  void TearDown() override { g_host.Clear(); }
  static int Run(std::vector<DialogStep> steps) {
    return PlayDialog(L"Filters", std::move(steps), [] { return PdCmdFilter(g_host); });
  }
};

TEST_F(FilterSheet, ApplyRunsOnlyThePageOnTopOnceAndUndoTakesEachStepBack) {
  // Three Applies and three Undos end where they began (Cancel then reports no change); two Applies
  // and Cancel report two.
  struct Case {
    int applies, undos, result;
  } cases[] = {{3, 3, 0}, {2, 0, 2}};
  for (const Case& c : cases) {
    g_host.Take(TestImage(150, 120, 24));
    const std::vector<uint8_t> start = Bytes(g_host.image);
    PackedDib* once = dib_duplicate(g_host.image);
    ASSERT_NE(pd_edge_filter(once, 0, 1, 1, 0), 0);   // Sobel, the edge page's first kind
    std::vector<DialogStep> steps = {
        [](HWND sheet) { EXPECT_FALSE(ItemEnabled(sheet, kUndo)) << "Undo before any Apply"; },
        ShowPage(1),
        ShowPage(0),
        ShowPage(1),
        ClickSheet(kApply),
        [&](HWND sheet) {
          ASSERT_EQ(g_host.Recorded(), 1u) << "the visited enhance page applied too";
          EXPECT_EQ(g_host.texts.back(), u"Edge Filter");
          EXPECT_EQ(Bytes(g_host.image), Bytes(once));
          EXPECT_TRUE(ItemEnabled(sheet, kUndo));
          EXPECT_TRUE(ItemEnabled(sheet, kApply)) << "a filter can be applied again unchanged";
          if (c.result == 2) Screenshot(sheet, "filter-edge");
        }};
    for (int i = 1; i < c.applies; ++i) steps.push_back(ClickSheet(kApply));
    steps.push_back([&](HWND) { EXPECT_EQ(g_host.Recorded(), static_cast<size_t>(c.applies)); });
    for (int i = 0; i < c.undos; ++i) steps.push_back(ClickSheet(kUndo));
    steps.push_back([&](HWND sheet) {
      EXPECT_EQ(g_host.Recorded(), static_cast<size_t>(c.applies - c.undos));
      if (c.undos == c.applies) {
        EXPECT_EQ(Bytes(g_host.image), start);
        EXPECT_FALSE(ItemEnabled(sheet, kUndo));
      }
    });
    steps.push_back(ClickSheet(IDCANCEL));
    EXPECT_EQ(Run(steps), c.result);
    EXPECT_EQ(ReadValue(L"Share_Data", L"CurrentPage", 9), 1u);
    dib_free(once);
  }
}

TEST_F(FilterSheet, FourBitImageAsksToChangeItsDepthAndNoChangesNothing) {
  g_host.Take(TestImage(40, 30, 4));
  const std::vector<uint8_t> start = Bytes(g_host.image);
  g_app.answer = IDNO;
  EXPECT_EQ(Run({ClickSheet(kApply), ClickSheet(IDCANCEL)}), 0);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0],
            u"The filters work on 8-bit and 24-bit images only. Change the color bits of the image?");
  EXPECT_EQ(Bytes(g_host.image), start);
  EXPECT_EQ(g_host.Recorded(), 0u);
}

TEST_F(FilterSheet, FirstUseShowsThePageDefaultsAndTheOptionsOfEachKind) {
  // A stored morphology kind that 24-bit images do not offer.
  PdWriteSetting(L"Morphological_Page", L"FilterType", 7);
  g_host.Take(TestImage(90, 70, 24));
  PackedDib* median = dib_duplicate(g_host.image);
  ASSERT_NE(pd_rank_filter(median, 7, 1, 50), 0);
  const int result = Run({
      [](HWND sheet) {
        HWND page = Page(sheet);
        // the values the first filter runs with: full strength, a window of 56
        EXPECT_EQ(ItemText(page, IDC_ENH_STRENGTH), u"10");
        EXPECT_EQ(ItemText(page, IDC_ENH_WINDOW), u"56");
        EXPECT_TRUE(Checked(page, IDC_ENH_LOWPASS));
        EXPECT_EQ(ItemText(page, IDC_ENH_RUNTIME_FIRST + 2), u"7 x 7");
        ClickItem(page, IDC_ENH_RUNTIME_FIRST + 2);
      },
      ClickOnPage(IDC_ENH_HIGHGAUSS),
      [](HWND sheet) {
        HWND page = Page(sheet);
        EXPECT_EQ(ItemText(page, IDC_ENH_RUNTIME_FIRST + 2), u"9 x 9");
        EXPECT_TRUE(Checked(page, IDC_ENH_RUNTIME_FIRST + 2));
        Screenshot(sheet, "filter-enhance");
      },
      // Equalization: the mappings and the local box; the window edit only while the box is checked.
      ClickOnPage(IDC_ENH_EQUALIZE),
      [](HWND sheet) {
        HWND page = Page(sheet);
        EXPECT_EQ(ItemText(page, IDC_ENH_RUNTIME_FIRST + 3), u"Best Fit");
        EXPECT_EQ(ItemText(page, IDC_ENH_LOCAL), u"Local");
        EXPECT_TRUE(Checked(page, IDC_ENH_RUNTIME_FIRST));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_ENH_WINDOW)));
        EXPECT_FALSE(ItemEnabled(page, IDC_ENH_WINDOW));
        ClickItem(page, IDC_ENH_LOCAL);
      },
      [](HWND sheet) {
        EXPECT_TRUE(ItemEnabled(Page(sheet), IDC_ENH_WINDOW));
        ClickItem(Page(sheet), IDC_ENH_LOCAL);
      },
      [](HWND sheet) {
        EXPECT_FALSE(ItemEnabled(Page(sheet), IDC_ENH_WINDOW));
        EXPECT_EQ(ItemText(Page(sheet), IDC_ENH_WINDOW), u"56") << "the window size stays";
      },
      ClickOnPage(IDC_ENH_MEDIAN),
      [](HWND sheet) {
        HWND page = Page(sheet);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_ENH_STRENGTH))) << "Median has no strength";
        EXPECT_TRUE(Checked(page, IDC_ENH_RUNTIME_FIRST + 2)) << "the size stays";
      },
      ClickSheet(kApply),
      [&](HWND) {
        ASSERT_EQ(g_host.Recorded(), 1u);
        EXPECT_EQ(g_host.texts.back(), u"Enhancement Filter");
        EXPECT_EQ(Bytes(g_host.image), Bytes(median)) << "Median of 7 x 7 at rank 50 on each channel";
      },
      ShowPage(2),
      [](HWND sheet) {
        HWND page = Page(sheet);
        for (int id : {IDC_MOR_GRADIENT, IDC_MOR_DISTANCE, IDC_MOR_THINNING, IDC_MOR_WATERSHED})
          EXPECT_FALSE(ItemEnabled(page, id)) << id;
        EXPECT_TRUE(Checked(page, IDC_MOR_ERODE));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_MOR_SQUARE2)));
        Screenshot(sheet, "filter-morphology");
      },
      ClickSheet(IDOK),
  });
  // OK applies the page on top once more.
  EXPECT_EQ(result, 1);
  ASSERT_EQ(g_host.Recorded(), 2u);
  EXPECT_EQ(g_host.texts.back(), u"Morphological Filter");
  EXPECT_EQ(ReadValue(L"Morphological_Page", L"FilterType", 9), 0u);
  EXPECT_EQ(ReadValue(L"Enhance_Page", L"StructType", 9), 2u);
  dib_free(median);
}

// What the preview shows: the visible part of the image filtered as Apply would filter it; a drag
// moves the part once, on release, and never beyond the image.
TEST_F(FilterSheet, PreviewShowsTheFilteredPartAndDragMovesItInsideTheImage) {
  PdWriteSetting(L"Share_Data", L"CurrentPage", 1);   // the edge page, Sobel
  g_host.Take(TestImage(400, 300, 24));
  auto expect_shows = [](HWND page, int x0, int y0) {
    HWND preview = GetDlgItem(page, IDC_FS_PREVIEW);
    RECT r;
    GetClientRect(preview, &r);
    PackedDib* part = dib_copy_rect(g_host.image, x0, y0, r.right, r.bottom);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(pd_edge_filter(part, 0, 1, 1, 0), 0);
    UpdateWindow(page);
    HDC dc = GetDC(preview);
    int wrong = 0;
    for (int y = 1; y < r.bottom - 1; y += 7)
      for (int x = 1; x < r.right - 1; x += 5) {
        const uint8_t* p = dib_bits(part) + dib_stride(r.right, 24) * static_cast<size_t>(r.bottom - 1 - y) + 3 * x;
        wrong += GetPixel(dc, x, y) != RGB(p[2], p[1], p[0]);
      }
    ReleaseDC(preview, dc);
    dib_free(part);
    EXPECT_EQ(wrong, 0) << "at " << x0 << ", " << y0;
  };
  // The page's own coordinates of a point of the preview.
  auto at = [](HWND page, int dx, int dy) {
    RECT r;
    GetWindowRect(GetDlgItem(page, IDC_FS_PREVIEW), &r);
    POINT p = {(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2 + dy};
    ScreenToClient(page, &p);
    return MAKELPARAM(p.x, p.y);
  };
  auto drag = [&](int dx, int dy) {
    return [=](HWND sheet) {
      HWND page = Page(sheet);
      PostMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, at(page, 0, 0));
      PostMessageW(page, WM_MOUSEMOVE, MK_LBUTTON, at(page, dx, dy));
      PostMessageW(page, WM_LBUTTONUP, 0, at(page, dx, dy));
    };
  };
  int w = 0, h = 0;
  Run({[&](HWND sheet) {
         RECT r;
         GetClientRect(GetDlgItem(Page(sheet), IDC_FS_PREVIEW), &r);
         w = r.right, h = r.bottom;
         ASSERT_LT(w, 400);
         ASSERT_LT(h, 300);
         expect_shows(Page(sheet), 0, 0);
       },
       drag(-30, -20),   // to the left and up: the part further right and down
       [&](HWND sheet) { expect_shows(Page(sheet), 30, 20); }, drag(-1000, -1000),
       [&](HWND sheet) { expect_shows(Page(sheet), 400 - w, 300 - h); }, drag(1000, 0),
       [&](HWND sheet) { expect_shows(Page(sheet), 0, 300 - h); }, ClickSheet(IDCANCEL)});
  EXPECT_EQ(g_host.Recorded(), 0u) << "the preview changed the image";
}

std::vector<std::u16string> FileNames(const std::u16string& path, bool* marked = nullptr) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  zv::adjust::KernelFileContents c = zv::adjust::ReadKernelFile(bytes.data(), bytes.size());
  std::vector<std::u16string> names;
  for (const KERNAL* k : c.kernels) names.emplace_back(k->name);
  if (marked != nullptr) *marked = c.marked;
  EXPECT_FALSE(c.damaged) << "damaged";
  zv::adjust::FreeKernels(&c.kernels);
  return names;
}

TEST_F(FilterSheet, FirstOpeningOfTheKernelPageCreatesBothFiles) {
  g_host.Take(TestImage(40, 30, 8));
  // Apply on the kernel page convolves with the selected kernel, the first of the list, at the
  // strength the page shows at first use (10, full effect).
  PackedDib* expected = dib_duplicate(g_host.image);
  ASSERT_NE(pd_convolve_kernal(expected, pd_builtin_kernal(9), 1, 10), 0);
  EXPECT_EQ(Run({ShowPage(3),
                 [](HWND sheet) {
                   EXPECT_EQ(SendDlgItemMessageW(Page(sheet), IDC_KER_LIST, LB_GETCOUNT, 0, 0), 25);
                   EXPECT_EQ(ListSelection(Page(sheet)), u"higauss 5x5");
                   Screenshot(sheet, "filter-kernel");
                 },
                 ClickSheet(kApply), ClickSheet(IDCANCEL)}),
            1);
  ASSERT_EQ(g_host.Recorded(), 1u);
  EXPECT_EQ(g_host.texts.back(), u"Kernel Filter");
  EXPECT_EQ(Bytes(g_host.image), Bytes(expected));
  dib_free(expected);
  bool marked = false;
  EXPECT_EQ(FileNames(KernelPath(u"morkernel.dat"), &marked).size(), 9u);
  EXPECT_TRUE(marked);
  const std::vector<std::u16string> kernels = FileNames(KernelPath(u"conkernel.dat"), &marked);
  ASSERT_EQ(kernels.size(), 25u);
  EXPECT_EQ(kernels[12], u"sculpt ");
  EXPECT_EQ(ReadValue(L"Share_Data", L"FirstOpen", 9), 0u);
}

// Files that exist are read even without "FirstOpen"; a file of the older form is written back in
// the marked form at the next save; a damaged file keeps its whole records and is not written over.
TEST_F(FilterSheet, ExistingKernelFilesAreReadDamagedOnesKeptAndTheOlderFormRewritten) {
  std::vector<uint8_t> old;
  auto put = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) old.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  put(1);   // the older form: no marker, byte names
  for (int32_t v : {3, 3, 1, 1, 1, 0, 0, 0, 4}) put(v);
  old.insert(old.end(), {'D', 'o', 't', '!'});
  put(0);
  WriteBytes(KernelPath(u"morkernel.dat"), old);
  std::vector<KERNAL*> builtin = zv::adjust::BuiltinKernelList(false);
  std::vector<uint8_t> damaged = zv::adjust::WriteKernelFile(builtin);
  damaged.resize(damaged.size() - 10);   // the last record cut short
  zv::adjust::FreeKernels(&builtin);
  WriteBytes(KernelPath(u"conkernel.dat"), damaged);
  PdWriteSetting(L"Kernel_Page", L"FilterType", 1);   // the structuring elements shown
  g_host.Take(TestImage(40, 30, 8));
  auto editor = [] { return FindWindowW(L"#32770", L"Kernel"); };
  Run({ShowPage(3),
       [](HWND sheet) {
         HWND page = Page(sheet);
         ASSERT_EQ(SendDlgItemMessageW(page, IDC_KER_LIST, LB_GETCOUNT, 0, 0), 1);
         EXPECT_EQ(ListSelection(page), u"Dot!");
         ClickItem(page, IDC_KER_NEW);
       },
       [&](HWND) {
         HWND ed = editor();
         ASSERT_NE(ed, nullptr);
         TypeInto(ed, IDC_KED_NAME, L"Ones");
         ClickItem(ed, IDC_KED_FILL);
       },
       [](HWND) { ClickItem(FindWindowW(L"#32770", L"Fill"), IDOK); }, [&](HWND) { ClickItem(editor(), IDOK); },
       [](HWND sheet) {
         HWND page = Page(sheet);
         EXPECT_EQ(SendDlgItemMessageW(page, IDC_KER_LIST, LB_GETCOUNT, 0, 0), 2);
         ClickItem(page, IDC_KER_EDIT);   // the new kernel is selected
       },
       [&](HWND) {
         HWND ed = editor();
         ASSERT_NE(ed, nullptr);
         EXPECT_EQ(ItemText(ed, IDC_KED_NAME), u"Ones");
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 3; ++c) EXPECT_EQ(ItemText(ed, IDC_KED_CELL_FIRST + r * 9 + c), u"1");
         ClickItem(ed, IDCANCEL);
       },
       ClickSheet(IDCANCEL)});
  // The damaged file is said once, by its path; nothing else is.
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"damaged"), std::u16string::npos);
  EXPECT_NE(g_app.messages[0].find(u"\\conkernel.dat"), std::u16string::npos);
  // The elements: the older file's kernel and the new one, in the marked form, sorted.
  bool marked = false;
  EXPECT_EQ(FileNames(KernelPath(u"morkernel.dat"), &marked), (std::vector<std::u16string>{u"Dot!", u"Ones"}));
  EXPECT_TRUE(marked);
  const std::vector<uint8_t> now = ReadBytes(KernelPath(u"morkernel.dat"));
  zv::adjust::KernelFileContents c = zv::adjust::ReadKernelFile(now.data(), now.size());
  ASSERT_EQ(c.kernels.size(), 2u);
  ASSERT_EQ(c.kernels[1]->count, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c.kernels[1]->weights[i], 0) << "a cell of 1 is a plain member point";
  zv::adjust::FreeKernels(&c.kernels);
  // The damaged convolution file: its 24 whole records written anew, the original kept aside.
  EXPECT_EQ(FileNames(KernelPath(u"conkernel.dat")).size(), 24u);
  EXPECT_EQ(ReadBytes(KernelPath(u"conkernel.dat.damaged")), damaged);
}

TEST_F(FilterSheet, DamagedFileIsNotWrittenOverWhenThePageOpens) {
  std::vector<uint8_t> damaged = {0xff, 0xff, 0xff, 0xff, 3, 0, 0, 0, 1, 2};
  WriteBytes(KernelPath(u"conkernel.dat"), damaged);
  g_host.Take(TestImage(40, 30, 8));
  Run({ShowPage(3), [](HWND sheet) { EXPECT_EQ(SendDlgItemMessageW(Page(sheet), IDC_KER_LIST, LB_GETCOUNT, 0, 0), 0); },
       ClickSheet(IDCANCEL)});
  EXPECT_EQ(ReadBytes(KernelPath(u"conkernel.dat")), damaged);
  EXPECT_EQ(FileNames(KernelPath(u"morkernel.dat")).size(), 9u) << "the missing file is created";
  ASSERT_EQ(g_app.messages.size(), 1u) << "the damaged file is said";
  EXPECT_NE(g_app.messages[0].find(u"\\conkernel.dat"), std::u16string::npos);
}

TEST_F(FilterSheet, WidthSpinStepGivesABlankGridAndMovesTheCentre) {
  struct Case {
    const wchar_t* x;
    const wchar_t* y;
    std::u16string new_x, new_y;
  } cases[] = {{L"4", L"4", u"0", u"2"}, {L"2", L"2", u"1", u"2"}};
  g_host.Take(TestImage(40, 30, 8));
  auto editor = [] { return FindWindowW(L"#32770", L"Kernel"); };
  std::vector<DialogStep> steps = {ShowPage(3)};
  for (const Case& c : cases) {
    steps.push_back(ClickOnPage(IDC_KER_NEW));
    steps.push_back([&](HWND) {
      HWND ed = editor();
      ASSERT_NE(ed, nullptr);
      SetFocus(GetDlgItem(ed, IDC_KED_HEIGHT));
      TypeInto(ed, IDC_KED_WIDTH, L"5");
      TypeInto(ed, IDC_KED_HEIGHT, L"5");
      PostMessageW(ed, WM_NEXTDLGCTL, 0, 0);   // leaving the height field rebuilds the grid
    });
    steps.push_back([&](HWND) {
      HWND ed = editor();
      EXPECT_EQ(ItemText(ed, IDC_KED_XOFFSET), u"2") << "the centre of the new grid";
      SetFocus(GetDlgItem(ed, IDC_KED_XOFFSET));
      TypeInto(ed, IDC_KED_XOFFSET, c.x);
      TypeInto(ed, IDC_KED_YOFFSET, c.y);
      PostMessageW(ed, WM_NEXTDLGCTL, 0, 0);
    });
    steps.push_back([&](HWND) {
      HWND ed = editor();
      EXPECT_EQ(ItemText(ed, IDC_KED_CELL_FIRST + 4 * 9 + 4), u"0") << "no 5 x 5 grid";
      SetFocus(GetDlgItem(ed, IDC_KED_WIDTH));
      PressKey(GetDlgItem(ed, IDC_KED_WIDTH), VK_DOWN);
    });
    steps.push_back([&](HWND) {
      HWND ed = editor();
      EXPECT_EQ(ItemText(ed, IDC_KED_WIDTH), u"4");
      EXPECT_EQ(ItemText(ed, IDC_KED_XOFFSET), c.new_x);
      EXPECT_EQ(ItemText(ed, IDC_KED_YOFFSET), c.new_y);
      int cells = 0;
      for (int r = 0; r < 9; ++r)
        for (int col = 0; col < 9; ++col)
          if (GetDlgItem(ed, IDC_KED_CELL_FIRST + r * 9 + col) != nullptr) {
            ++cells;
            EXPECT_EQ(ItemText(ed, IDC_KED_CELL_FIRST + r * 9 + col), u"0");
            EXPECT_LT(col, 4);
          }
      EXPECT_EQ(cells, 20);
      if (c.new_x == u"1") Screenshot(ed, "filter-kernel-editor");
      ClickItem(ed, IDCANCEL);
    });
  }
  steps.push_back(ClickSheet(IDCANCEL));
  Run(steps);
}

}   // namespace
