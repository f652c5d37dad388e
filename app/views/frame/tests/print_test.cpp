// Printing an image window as a user does: File > Print through the system's print dialog onto a
// PostScript printer of the test prefix whose port is a file, the file then read back as text
// (header, table rows, page count); the picture's size as the printer is told it; print preview's
// tool bar in English and in Polish, its pages button, and closing the frame ending the preview.
#include <windows.h>
// clang-format off
#include <commctrl.h>   // after windows.h
#include <winspool.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/frame/image_windows.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/ext/frameex.h"
#include "platform/afx/ext/pane.h"
#include "tests/support/dialog_player.h"
#include "tests/support/function_translation.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    return IDOK;
  }
  std::vector<std::u16string> messages;
};
TestApp g_app;

class CHostFrame : public CMDIFrameWndEx {};

const WCHAR kPrinter[] = L"ZV Print Test";

// The printer's description: A4 at 300 dots per inch with a quarter-inch margin.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVPRINT.PPD\"\n*Manufacturer: \"ZV\"\n*Product: \"(ZV Print Test)\"\n"
    "*ModelName: \"ZV Print Test\"\n*ShortNickName: \"ZV Print Test\"\n*NickName: \"ZV Print Test\"\n"
    "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n"
    "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
    "*DefaultResolution: 300dpi\n"
    "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n"
    "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

PackedDib* Picture(int w, int h) {
  PackedDib* d = dib_create(w, h, 24, true);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(x + y);
  }
  return d;
}

// ---- the printed file read back ----

// The texts of one page: each drawn string with its baseline (device units, downwards).
struct Run {
  int x = 0, y = 0;
  std::string text;
};
using Page = std::vector<Run>;

char GlyphChar(const std::string& name) {
  static const std::map<std::string, char> named = {
      {"space", ' '},      {"period", '.'}, {"slash", '/'}, {"percent", '%'},   {"ampersand", '&'},
      {"hyphen", '-'},     {"comma", ','},  {"colon", ':'}, {"parenleft", '('}, {"parenright", ')'},
      {"underscore", '_'}, {"zero", '0'},   {"one", '1'},   {"two", '2'},       {"three", '3'},
      {"four", '4'},       {"five", '5'},   {"six", '6'},   {"seven", '7'},     {"eight", '8'},
      {"nine", '9'},       {"equal", '='},  {"plus", '+'},  {"backslash", '\\'}};
  if (name.size() == 1) return name[0];
  auto it = named.find(name);
  return it == named.end() ? '?' : it->second;
}

// The file's bytes; empty when it cannot be read.
std::string FileText(const std::u16string& path) {
  std::string all;
  HANDLE file = CreateFileW(reinterpret_cast<const WCHAR*>(path.c_str()), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return all;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) all.append(buf, got);
  CloseHandle(file);
  return all;
}

// Whether the PostScript file is whole: the driver writes its end comment last.
bool Ended(const std::u16string& path) {
  return FileText(path).find("%%EOF") != std::string::npos;
}

// The pages of a PostScript file as the printer driver wrote them: "x y moveto" starts a string,
// "/name glyphshow" adds a character.
std::vector<Page> ReadPages(const std::u16string& path) {
  std::vector<Page> pages;
  const std::string all = FileText(path);
  Run run;
  bool in_page = false;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    if (line.rfind("%%Page:", 0) == 0) {
      if (!pages.empty() && !run.text.empty()) pages.back().push_back(run);
      pages.emplace_back();
      in_page = true;
      run = Run{};
      continue;
    }
    if (line.rfind("%%Trailer", 0) == 0) {
      if (!pages.empty() && !run.text.empty()) pages.back().push_back(run);
      run = Run{};
      in_page = false;
    }
    if (!in_page) continue;
    int x = 0, y = 0;
    char word[16] = {};
    if (std::sscanf(line.c_str(), "%d %d %15s", &x, &y, word) == 3 && std::string(word) == "moveto") {
      if (!run.text.empty()) pages.back().push_back(run);
      run = Run{x, y, {}};
      continue;
    }
    const size_t glyph = line.find(" glyphshow");
    if (line.size() > 1 && line[0] == '/' && glyph != std::string::npos)
      run.text.push_back(GlyphChar(line.substr(1, glyph - 1)));
  }
  if (!pages.empty() && !run.text.empty()) pages.back().push_back(run);
  return pages;
}

// A page's lines: its strings grouped by baseline, left to right, top to bottom.
std::vector<std::string> Lines(const Page& page) {
  std::map<int, std::map<int, std::string>> by_y;
  for (const Run& r : page) by_y[r.y][r.x] += r.text;
  std::vector<std::string> lines;
  for (const auto& [y, cells] : by_y) {
    std::string line;
    for (const auto& [x, text] : cells) line += (line.empty() ? "" : " ") + text;
    lines.push_back(line);
  }
  return lines;
}

// ---- Polish texts of the preview ----

const WCHAR* Polish(const char* key) {
  static const std::map<std::string, const WCHAR*> texts = {{"ids_pp_print", L"Drukuj..."},
                                                            {"ids_pp_next", L"Nast\x0119pna"},
                                                            {"ids_pp_prev", L"Poprzednia"},
                                                            {"ids_pp_zoomin", L"Powi\x0119ksz"},
                                                            {"ids_pp_zoomout", L"Pomniejsz"},
                                                            {"ids_close", L"Zamknij"},
                                                            {"ids_pp_twop", L"Dwie strony"},
                                                            {"ids_pp_onep", L"Jedna strona"},
                                                            {"ids_page_desc", L"Strona %u\nStrony %u-%u"}};
  auto it = texts.find(key);
  return it == texts.end() ? nullptr : it->second;
}
const char* PolishCode() {
  return "pl";
}

// What a page's metafile tells the printer: the pictures' sizes and the texts.
struct Seen {
  std::vector<SIZE> pictures;
  std::u16string text;
};
int CALLBACK CollectRecord(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM p) {
  auto* s = reinterpret_cast<Seen*>(p);
  if (rec->iType == EMR_STRETCHDIBITS) {
    const auto* r = reinterpret_cast<const EMRSTRETCHDIBITS*>(rec);
    s->pictures.push_back({r->cxDest, r->cyDest});
  } else if (rec->iType == EMR_EXTTEXTOUTW) {
    const auto* r = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
    const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(r) + r->emrtext.offString);
    s->text.append(chars, r->emrtext.nChars);
  }
  return 1;
}

const UINT kPreviewButtons[] = {AFX_ID_PREVIEW_PRINT,   AFX_ID_PREVIEW_NEXT,   AFX_ID_PREVIEW_PREV,
                                AFX_ID_PREVIEW_NUMPAGE, AFX_ID_PREVIEW_ZOOMIN, AFX_ID_PREVIEW_ZOOMOUT,
                                AFX_ID_PREVIEW_CLOSE};

struct Button {
  std::u16string text;
  RECT rect;
  bool enabled;
};

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    UrInit();
    host_ = new CHostFrame;
    ASSERT_TRUE(host_->LoadFrame(128));
    host_->SetWindowPos(nullptr, 0, 0, 1000, 760, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
    g_app.m_pMainWnd = host_;
    g_app.messages.clear();
    auto& print = zv::views::Services().print;
    print = {};
    print.header = u"&f &p/&P %Y";
    lstrcpyW(print.font.lfFaceName, L"Tahoma");
    print.font.lfHeight = -60;   // large: the table needs pages of its own
    zv::views::Services().current_language = nullptr;
    zv::views::SetImageDialogTranslation(nullptr);
    zv::test::PumpPosted();
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    if (host_->m_hWnd) host_->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    zv::test::PumpPosted();
    UrShutdown();
    zv::views::Services().current_language = nullptr;
    zv::views::SetImageDialogTranslation(nullptr);
    RemovePrinter();
  }

  // A printer on the system's PostScript driver whose port is a file of the test: every job lands
  // there. The default printer from here on.
  bool InstallPrinter() {
    WCHAR dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    output_ = zv::test::U16(dir) + u"zv_print_test.ps";
    DeleteFileW(reinterpret_cast<const WCHAR*>(output_.c_str()));
    // The driver reads its description from the system's driver folder.
    WCHAR system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::u16string ppd = zv::test::U16(system) + u"\\spool\\drivers\\x64\\3\\zvprint.ppd";
    HANDLE file =
        CreateFileW(reinterpret_cast<const WCHAR*>(ppd.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    WriteFile(file, kPpd, sizeof kPpd - 1, &wrote, nullptr);
    CloseHandle(file);
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(L"ZV Print Test Driver");
    driver.pEnvironment = const_cast<LPWSTR>(L"Windows x64");
    driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
    driver.pDataFile = const_cast<LPWSTR>(L"zvprint.ppd");
    driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
    AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver), APD_COPY_NEW_FILES);
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(kPrinter);
    info.pPortName = const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(output_.c_str()));
    info.pDriverName = const_cast<LPWSTR>(L"ZV Print Test Driver");
    info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
    info.pDatatype = const_cast<LPWSTR>(L"RAW");
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (printer == nullptr) return false;
    ClosePrinter(printer);
    return SetDefaultPrinterW(kPrinter) != FALSE;
  }
  void RemovePrinter() {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &access)) {
      DeletePrinter(printer);
      ClosePrinter(printer);
    }
  }

  CScopeView* NewView(PackedDib* picture, const char16_t* path) {
    CScopeView* v = zv::views::NewImageFromDib(picture, nullptr, 0, nullptr, 0, 0.0);
    zv::test::PumpPosted();
    if (v) v->m_Doc.m_Path = path;
    return v;
  }
  // Layers of 10, 0 and 5 points, each point somewhere else.
  static void AddLayers(CScopeView* v) {
    const int counts[] = {10, 0, 5};
    for (int l = 0; l < 3; ++l) {
      const std::u16string name = u"Layer " + std::u16string(1, static_cast<char16_t>(u'A' + l));
      zv::layers::CLayer* layer = v->m_Layers.AddLayer(name.c_str());
      for (int i = 0; i < counts[l]; ++i) layer->AddShape(new zv::layers::Point(zv::layers::LayerState(), zv::layers::Pt{3 + i * 5, 4 + l * 9}));
    }
  }
  void Post(UINT id) {
    PostMessageW(host_->m_hWnd, WM_COMMAND, id, 0);
    zv::test::PumpPosted();
  }
  HWND Bar() const { return GetDlgItem(host_->m_hWnd, AFX_IDW_PREVIEW_BAR); }
  CPreviewView* Preview() const {
    HWND pane = GetDlgItem(host_->m_hWnd, AFX_IDW_PANE_FIRST);
    return pane ? dynamic_cast<CPreviewView*>(CWnd::FromHandlePermanent(pane)) : nullptr;
  }
  std::vector<Button> Buttons() const {
    std::vector<Button> out;
    for (UINT id : kPreviewButtons) {
      HWND b = GetDlgItem(Bar(), static_cast<int>(id));
      Button button{};
      if (b != nullptr) {
        WCHAR text[80] = {};
        GetWindowTextW(b, text, 80);
        button.text = zv::test::U16(text);
        GetWindowRect(b, &button.rect);
        MapWindowPoints(nullptr, Bar(), reinterpret_cast<POINT*>(&button.rect), 2);
        button.enabled = IsWindowEnabled(b) != FALSE;
      }
      out.push_back(button);
    }
    return out;
  }

  CHostFrame* host_ = nullptr;
  std::u16string output_;
};

// Without any printer, Print and Print Preview each say so once, in the framework's words, and the
// preview closes again at once.
TEST_F(Printing, WithoutAPrinterOnlyTheFrameworksMessageShows) {
  RemovePrinter();
  ASSERT_NE(NewView(Picture(40, 30), u"C:\\img\\a.tft"), nullptr);
  Post(ID_FILE_PRINT);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], u"No printer is installed. Add a printer, then print again.");
  g_app.messages.clear();
  Post(ID_FILE_PRINT_PREVIEW);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], u"No printer is installed. Add a printer, then print again.");
  EXPECT_EQ(Bar(), nullptr);
  EXPECT_TRUE(IsWindowVisible(host_->m_hWndMDIClient));
}

// The header's codes on every page, the table's 19 rows over the pages after the picture with no
// row twice, and the page count the header gives is the pages printed.
TEST_F(Printing, TheHeaderNamesFileAndPagesAndTheTableRowsArePrintedOnce) {
  if (!InstallPrinter()) GTEST_SKIP() << "no printer can be added here (error " << GetLastError() << ")";
  CScopeView* v = NewView(Picture(40, 30), u"img\\a.tft");
  ASSERT_NE(v, nullptr);
  AddLayers(v);
  zv::layers::LayerSettings& layers = zv::layers::LayerState().settings;
  for (int i = 0; i < 12; ++i) layers.column_titles[i] = u"Col" + std::u16string(1, static_cast<char16_t>(u'A' + i));
  zv::test::PlayDialog(L"Print", {[](HWND d) { zv::test::ClickItem(d, IDOK); }}, [&] {
    PostMessageW(host_->m_hWnd, WM_COMMAND, ID_FILE_PRINT, 0);
    // Until the printer driver has ended the document (or the program said why it could not).
    zv::test::PumpMessagesUntil([&] { return Ended(output_) || !g_app.messages.empty(); }, 30000);
    return 0;
  });
  EXPECT_TRUE(g_app.messages.empty()) << Narrow(g_app.messages.empty() ? u"" : g_app.messages[0]);
  const std::vector<Page> pages = ReadPages(output_);
  ASSERT_GE(pages.size(), 3u) << "the font's rows should need two table pages";
  const std::time_t now = std::time(nullptr);
  const std::string year = std::to_string(std::localtime(&now)->tm_year + 1900);
  std::vector<std::string> rows;
  std::string printed_pages;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<std::string> lines = Lines(pages[p]);
    ASSERT_FALSE(lines.empty()) << "page " << p + 1;
    // The header is the page's topmost line: the driver's vertical axis may run either way.
    if (lines.back().rfind("a.tft", 0) == 0) std::reverse(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all += "\n  " + l;
    EXPECT_EQ(lines[0], "a.tft " + std::to_string(p + 1) + "/" + std::to_string(pages.size()) + " " + year)
        << "page " << p + 1 << ":" << all;
    if (p == 0) {
      // The picture with its shapes' labels (two rows of points: layers A and C).
      EXPECT_EQ(lines.size(), 3u) << all;
      continue;
    }
    rows.insert(rows.end(), lines.begin() + 1, lines.end());
    printed_pages += all;
  }
  ASSERT_EQ(rows.size(), 19u) << printed_pages;
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), 19u) << "a row printed twice";
  EXPECT_NE(rows[0].find("ColA"), std::string::npos) << "the column titles first: " << rows[0];
  EXPECT_NE(rows[0].find("ColL"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1], "Layer A");
  EXPECT_EQ(rows[12], "Layer B");   // a layer without shapes: its name alone
  EXPECT_EQ(rows[13], "Layer C");
  // Each layer's first point follows its name; the last layer's rows continue on the next page.
  EXPECT_NE(rows[2].find("(3.00, 4.00)"), std::string::npos) << rows[2];
  EXPECT_NE(rows[14].find("(3.00, 22.00)"), std::string::npos) << rows[14];
}

// The picture is drawn at its screen size in printer pixels, never larger; a "%" of the file name
// prints as it stands.
TEST_F(Printing, ASmallPictureKeepsItsScreenSizeOnPaper) {
  if (!InstallPrinter()) GTEST_SKIP() << "no printer can be added here";
  CScopeView* v = NewView(Picture(40, 30), u"C:\\img\\50%d.tft");
  ASSERT_NE(v, nullptr);
  zv::views::Services().print.header = u"&f";
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgW(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  HDC meta = CreateEnhMetaFileW(pd.hDC, nullptr, nullptr, nullptr);
  CDC dc;
  dc.Attach(meta);
  dc.m_bPrinting = TRUE;
  CPrintInfo info;
  v->OnBeginPrinting(&dc, &info);
  EXPECT_EQ(info.GetMaxPage(), 1u);
  info.m_rectDraw.SetRect(0, 0, GetDeviceCaps(pd.hDC, HORZRES), GetDeviceCaps(pd.hDC, VERTRES));
  v->OnPrint(&dc, &info);
  v->OnEndPrinting(&dc, &info);
  dc.Detach();
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  Seen seen;
  EnumEnhMetaFile(nullptr, emf, CollectRecord, &seen, nullptr);
  HDC screen = GetDC(nullptr);
  const int sx = GetDeviceCaps(screen, LOGPIXELSX), sy = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(seen.pictures.size(), 1u);
  EXPECT_EQ(seen.pictures[0].cx, MulDiv(40, GetDeviceCaps(pd.hDC, LOGPIXELSX), sx));
  EXPECT_EQ(seen.pictures[0].cy, MulDiv(30, GetDeviceCaps(pd.hDC, LOGPIXELSY), sy));
  EXPECT_EQ(seen.text, u"50%d.tft");
  DeleteEnhMetaFile(emf);
  DeleteDC(pd.hDC);
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

// The preview's tool bar: English captions as they stand, Polish ones translated, widened and
// spread; the pages button only for a document of more than one page; closing the main frame ends
// the preview, not the program.
TEST_F(Printing, PreviewTranslatesAndWidensItsButtonsInPolishAndClosingEndsIt) {
  if (!InstallPrinter()) GTEST_SKIP() << "no printer can be added here";
  CScopeView* v = NewView(Picture(40, 30), u"C:\\img\\a.tft");
  ASSERT_NE(v, nullptr);
  Post(ID_FILE_PRINT_PREVIEW);
  ASSERT_NE(Bar(), nullptr) << (g_app.messages.empty() ? "" : Narrow(g_app.messages[0]));
  EXPECT_FALSE(IsWindowVisible(host_->m_hWndMDIClient));
  const std::vector<Button> english = Buttons();
  const std::vector<std::u16string> captions{u"&Print...", u"&Next Page", u"Pre&v Page", u"&Two Page",
                                             u"Zoom &In",  u"Zoom &Out",  u"&Close"};
  for (size_t i = 0; i < captions.size(); ++i) EXPECT_EQ(english[i].text, captions[i]) << i;
  EXPECT_FALSE(english[3].enabled) << "a one-page document has no second page to show";
  EXPECT_FALSE(english[1].enabled);
  Post(AFX_ID_PREVIEW_CLOSE);
  EXPECT_EQ(Bar(), nullptr);
  EXPECT_TRUE(IsWindowVisible(host_->m_hWndMDIClient));
  EXPECT_TRUE(IsWindowVisible(v->m_hWnd));

  // Polish, with shapes: three pages.
  AddLayers(v);
  zv::views::Services().current_language = PolishCode;
  static const zv::test::FunctionTranslation polish_texts{nullptr, Polish};
  zv::views::SetImageDialogTranslation(&polish_texts);
  Post(ID_FILE_PRINT_PREVIEW);
  ASSERT_NE(Bar(), nullptr);
  const std::vector<Button> polish = Buttons();
  const std::vector<std::u16string> translated{u"Drukuj...",     u"Nast\u0119pna", u"Poprzednia", u"Dwie strony",
                                               u"Powi\u0119ksz", u"Pomniejsz",     u"Zamknij"};
  for (size_t i = 0; i < translated.size(); ++i) {
    EXPECT_EQ(polish[i].text, translated[i]) << i;
    EXPECT_EQ(polish[i].rect.left, english[i].rect.left + 48 * static_cast<int>(i)) << i;
    EXPECT_EQ(polish[i].rect.right - polish[i].rect.left, english[i].rect.right - english[i].rect.left + 48) << i;
    EXPECT_EQ(polish[i].rect.top, english[i].rect.top) << i;
  }
  EXPECT_TRUE(polish[3].enabled) << "three pages: two can be shown";
  EXPECT_TRUE(polish[1].enabled);
  EXPECT_FALSE(polish[2].enabled);
  EXPECT_EQ(Preview()->PageRects().size(), 1u);
  zv::test::PumpPosted();
  zv::test::SaveScreenPicture("print-preview-pl");
  if (std::getenv("ZV_SCREENSHOT_DIR")) zv::test::PumpMessages(2000);   // the picture is taken while we wait
  // Two pages side by side: the button offers one page again.
  Post(AFX_ID_PREVIEW_NUMPAGE);
  host_->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  EXPECT_EQ(Buttons()[3].text, u"Jedna strona");
  ASSERT_NE(Preview(), nullptr);
  EXPECT_EQ(Preview()->PageRects().size(), 2u);
  zv::test::PumpPosted();
  zv::test::SaveScreenPicture("print-preview-pl-two-pages");
  if (std::getenv("ZV_SCREENSHOT_DIR")) zv::test::PumpMessages(2000);
  // Paging and zooming: the next page follows; zoomed in, one page is shown and the pages button rests.
  Post(AFX_ID_PREVIEW_NEXT);
  host_->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  EXPECT_EQ(Preview()->GetCurrentPage(), 2u);
  EXPECT_TRUE(Buttons()[2].enabled);
  EXPECT_FALSE(Buttons()[1].enabled) << "pages 2 and 3 are shown: nothing follows";
  Post(AFX_ID_PREVIEW_ZOOMIN);
  host_->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  EXPECT_EQ(Preview()->PageRects().size(), 1u);
  EXPECT_FALSE(Buttons()[3].enabled);
  EXPECT_TRUE(Buttons()[5].enabled);
  // The close request of the main frame ends the preview; the frame and the image window stay.
  PostMessageW(host_->m_hWnd, WM_CLOSE, 0, 0);
  zv::test::PumpPosted();
  ASSERT_TRUE(IsWindow(host_->m_hWnd));
  EXPECT_EQ(Bar(), nullptr);
  EXPECT_TRUE(IsWindowVisible(v->m_hWnd));
  EXPECT_EQ(g_ImageViews.size(), 1u);
}

}   // namespace
