// The main frame's file commands and messages as a user meets them: File > Open of a picture, File >
// Open Video of a video file, a file dropped onto the frame, the recent-file entries, one "Save Files"
// prompt when the program closes with several modified images, and payload messages that free what
// they carry.
#include <unistd.h>   // getpid: unique among the window tests, which each have a wineserver of their own

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/adjust/ui/composite_result.h"
#include "app/common/scope_messages.h"
#include "app/image/core/dib.h"
#include "app/image/files/ser.h"
#include "app/image/save/pictio_save.h"
#include "app/layers/core/shapes.h"
#include "app/shell/frame/network_dlg.h"
#include "app/shell/frame/tests/frame_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/dialogs/image_dialogs_res.h"
#include "app/views/frame/image_window.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/frame/ser_frame.h"
#include "app/views/image_views.h"
#include "app/views/live/tests/live_test_host.h"
#include "app/views/live/video_frame.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "platform/vidlink/writers/frame_writer.h"
#include "resources/zoltview_res.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_files.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

class TestApp : public CScopeApp {
 public:
  TestApp() { SetRegistryKey(L"ZvFrameCommandsTest"); }
  // The program's message boxes are recorded and answered OK (or what a test sets).
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    return answer;
  }
  std::vector<std::u16string> messages;
  int answer = IDOK;
};
TestApp g_app;

void Pump(int ms = 0) {
  zv::frame_test::PumpApp(g_app, ms);
}

std::u16string U(const WCHAR* s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s));
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

PackedDib* Picture(int w, int h, uint8_t seed) {
  PackedDib* d = dib_create(w, h, 24, false);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<uint8_t>(x + seed);
      row[x * 3 + 1] = static_cast<uint8_t>(y);
      row[x * 3 + 2] = seed;
    }
  }
  return d;
}

void WriteBmp(const std::u16string& path, int w, int h, uint8_t seed) {
  PackedDib* d = Picture(w, h, seed);
  const size_t total = dib_total_size(d);
  std::vector<uint8_t> out(14 + total);
  out[0] = 'B';
  out[1] = 'M';
  const uint32_t size = static_cast<uint32_t>(out.size()), off = 14 + 40 + dib_palette_size(d);
  std::memcpy(&out[2], &size, 4);
  std::memcpy(&out[10], &off, 4);
  std::memcpy(&out[14], d, total);
  dib_free(d);
  zv::test::WriteFileBytes(path, out.data(), out.size());
}

std::u16string Title(HWND wnd) {
  WCHAR t[300] = {};
  GetWindowTextW(wnd, t, 300);
  return U(t);
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c);
  return out;
}

// Plays the user in a modal dialog: each step runs on a timer tick while the dialog with the caption
// is up.
struct Player {
  const WCHAR* caption;
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
};
Player* g_player = nullptr;

void CALLBACK PlayStep(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_player) return;
  HWND dlg = FindWindowW(L"#32770", g_player->caption);
  if (!dlg || !IsWindowVisible(dlg)) return;
  if (g_player->next < g_player->steps.size()) g_player->steps[g_player->next++](dlg);
}

// Runs `run` while the player answers the dialog; returns how many steps ran.
size_t Played(const WCHAR* caption, std::vector<std::function<void(HWND)>> steps, const std::function<void()>& run) {
  Player player{caption, std::move(steps)};
  g_player = &player;
  const UINT_PTR timer = SetTimer(nullptr, 0, 60, PlayStep);
  run();
  KillTimer(nullptr, timer);
  g_player = nullptr;
  return player.next;
}

void Click(HWND dlg, int id) {
  PostMessageW(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}

// The steps that answer an open-file dialog with a path: typed into the name box, then OK.
std::vector<std::function<void(HWND)>> ChooseFile(const std::u16string& path) {
  return {[path](HWND d) {
            HWND edit = GetDlgItem(d, 1148);
            if (!edit) edit = GetDlgItem(d, 1152);
            SetWindowTextW(edit, reinterpret_cast<LPCWSTR>(path.c_str()));
          },
          [](HWND d) { PostMessageW(d, WM_COMMAND, IDOK, 0); }};
}

class FrameCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As the program does at start-up: drop targets register only with OLE on the thread.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    zv::BindProgramLibraries();
    ASSERT_NE(LoadBuiltModule(u"pictio.dll"), nullptr);
    g_app.InstallImageWindowServices();
  }
  // OLE ends as at shut-down: every registration still held (of windows long gone) is released now.
  static void TearDownTestSuite() { OleUninitialize(); }
  void SetUp() override {
    zv::g_Product = {};
    zv::g_Product.astro_mode = astro_;
    zv::g_Product.app_name = "ZoltView";
    zv::g_Product.company = "Zolt";
    g_app.CleanState();
    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    folder_ = U(tmp) + u"zv_frame_commands";
    CreateDirectoryW(W(folder_), nullptr);
    delete g_app.m_pRecentFileList;
    recent_ = new CRecentFileListEx(ID_FILE_MRU_FILE1, L"Recent File List", L"File%d", 8, 30, 8);
    g_app.m_pRecentFileList = recent_;
    frame_ = new CMainFrame;
    ASSERT_TRUE(zv::frame_test::LoadMainFrame(g_app, frame_, IDR_MAINFRAME, 1280, 1000));
    hwnd_ = frame_->m_hWnd;
    Pump(60);
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    zv::views::g_SavePromptAnswer = 0;
    if (IsWindow(hwnd_)) frame_->DestroyWindow();
    Pump(60);
    g_MainFrame = nullptr;
    g_app.m_pMainWnd = nullptr;
    g_app.CleanState();
  }
  std::u16string File(const char16_t* name) { return folder_ + u"\\" + name; }
  HWND ActiveChild() { return reinterpret_cast<HWND>(SendMessageW(frame_->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0)); }
  CScopeView* ViewOf(HWND child) {
    for (CScopeView* v : g_ImageViews)
      if (v->m_Frame && v->m_Frame->m_hWnd == child) return v;
    return nullptr;
  }
  // A menu choice reaches the frame as a command without a control.
  void Choose(UINT id) { frame_->SendMessage(WM_COMMAND, id, 0); }
  bool Enabled(UINT id) { return zv::frame_test::CommandEnabled(frame_, id); }

  bool astro_ = false;
  std::u16string folder_;
  CMainFrame* frame_ = nullptr;
  HWND hwnd_ = nullptr;
  CRecentFileListEx* recent_ = nullptr;
};

TEST_F(FrameCommands, FileOpenThroughTheMenuShowsTheBmpAtTheFitZoomAndListsItAsRecent) {
  const std::u16string path = File(u"open640.bmp");
  WriteBmp(path, 640, 480, 10);
  const size_t steps = Played(L"Open", ChooseFile(path), [&] {
    Choose(ID_FILE_OPEN);
    Pump(100);
  });
  EXPECT_EQ(steps, 2u);
  ASSERT_EQ(g_ImageViews.size(), 1u);
  CScopeView* view = g_ImageViews[0];
  EXPECT_EQ(Narrow(Title(view->m_Frame->m_hWnd)), "open640.bmp");
  EXPECT_EQ(view->m_Frame->m_hWnd, ActiveChild());
  // The frame's client leaves room for the whole picture: the fit zoom is 1:1.
  EXPECT_EQ(view->m_Zoom.Current().num, view->m_Zoom.Current().den);
  EXPECT_FALSE(view->m_Doc.IsModified());
  // The file is the first recent entry; choosing it again activates the window, and after the window
  // has closed, the entry reopens the file.
  ASSERT_GE(recent_->GetSize(), 1);
  EXPECT_EQ(lstrcmpiW((*recent_)[0], W(path)), 0);
  Choose(ID_FILE_MRU_FILE1);
  Pump(60);
  EXPECT_EQ(g_ImageViews.size(), 1u);
  view->m_Frame->SendMessage(WM_CLOSE);
  Pump(60);
  ASSERT_TRUE(g_ImageViews.empty());
  Choose(ID_FILE_MRU_FILE1);
  Pump(100);
  ASSERT_EQ(g_ImageViews.size(), 1u);
  EXPECT_EQ(Narrow(Title(g_ImageViews[0]->m_Frame->m_hWnd)), "open640.bmp");
  // With the display count at 0 the entries are not offered.
  recent_->SetDisplayCount(0);
  g_ImageViews[0]->m_Frame->SendMessage(WM_CLOSE);
  Pump(60);
  Choose(ID_FILE_MRU_FILE1);
  Pump(60);
  EXPECT_TRUE(g_ImageViews.empty());
  recent_->SetDisplayCount(8);
}

// The status bar as the user sees it: every pane's id and text, "id=text" joined by "|".
std::string StatusPanes(CMainFrame* frame) {
  std::string out;
  CMFCStatusBar& bar = frame->m_wndStatusBar;
  for (int i = 0; i < bar.GetCount(); ++i) {
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(i, id, style, width);
    out += (i ? "|" : "") + std::to_string(id) + "=" + Narrow(U(bar.GetPaneText(i)));
  }
  return out;
}

// The program's message loop between messages: the idle updates of bars and panes.
void PumpIdle() {
  zv::frame_test::PumpAppIdle(g_app, 40);
}

TEST_F(FrameCommands, TheStatusBarShowsAnOpenedPictureAtOnceAndReturnsToOnePaneWhenItsWindowCloses) {
  const std::u16string path = File(u"status.bmp");
  WriteBmp(path, 640, 480, 5);
  auto* heap = static_cast<WCHAR*>(std::malloc((path.size() + 1) * 2));
  std::memcpy(heap, path.c_str(), (path.size() + 1) * 2);
  PostMessageW(hwnd_, WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(heap), 0);
  // No mouse over the window: the panes fill as soon as the program is idle.
  PumpIdle();
  ASSERT_EQ(g_ImageViews.size(), 1u);
  CScopeFrame* frame = zv::live_test::ImageFrameOf(g_ImageViews[0]->m_Frame);
  ASSERT_NE(frame, nullptr);
  const std::string unit = Narrow(frame->m_HorzRuler.GetUnitText());
  EXPECT_FALSE(unit.empty());
  EXPECT_EQ(StatusPanes(frame_),
            "149=" + Narrow(path) + "|154=640 x 480|152=100%|156=|31259=" + unit + "|158=24 bpp NA");
  frame_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(60);
  zv::test::SaveScreenPicture("main-frame-picture-status-bar");
  // A second window, closed again: the bar shows the first one's panes.
  const std::u16string second = File(u"status2.bmp");
  WriteBmp(second, 320, 200, 6);
  heap = static_cast<WCHAR*>(std::malloc((second.size() + 1) * 2));
  std::memcpy(heap, second.c_str(), (second.size() + 1) * 2);
  PostMessageW(hwnd_, WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(heap), 0);
  PumpIdle();
  ASSERT_EQ(g_ImageViews.size(), 2u);
  EXPECT_NE(StatusPanes(frame_).find("|154=320 x 200|"), std::string::npos) << StatusPanes(frame_);
  SendMessageW(ActiveChild(), WM_CLOSE, 0, 0);
  PumpIdle();
  EXPECT_EQ(StatusPanes(frame_),
            "149=" + Narrow(path) + "|154=640 x 480|152=100%|156=|31259=" + unit + "|158=24 bpp NA");
  // The last window closed: the one pane with the program's name.
  SendMessageW(ActiveChild(), WM_CLOSE, 0, 0);
  PumpIdle();
  EXPECT_TRUE(g_ImageViews.empty());
  EXPECT_EQ(StatusPanes(frame_), "122=ZoltView");
}

// The selected entry of the Save As dialog's type list and the name in its name box.
std::string ShownType(HWND d) {
  HWND combo = GetDlgItem(d, 1136);
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  WCHAR text[256] = {};
  if (sel >= 0) SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  return Narrow(U(text));
}
std::string ShownName(HWND d) {
  HWND name = GetDlgItem(d, 1148);
  if (!name) name = GetDlgItem(d, 1152);
  return Narrow(Title(name));
}

// Save As of a picture with measurements proposes a TFT file with the TFT type shown; choosing
// another type in the list gives the name that type's extension.
TEST_F(FrameCommands, SaveAsProposesTheNameOfTheTypeShownAndTheNameFollowsTheTypeChosen) {
  const std::u16string path = File(u"measured.bmp");
  WriteBmp(path, 64, 48, 7);
  auto* heap = static_cast<WCHAR*>(std::malloc((path.size() + 1) * 2));
  std::memcpy(heap, path.c_str(), (path.size() + 1) * 2);
  PostMessageW(hwnd_, WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(heap), 0);
  Pump(100);
  ASSERT_EQ(g_ImageViews.size(), 1u);
  CScopeView* view = g_ImageViews[0];
  zv::layers::CLayer* layer = view->m_Layers.current_ ? view->m_Layers.current_ : view->m_Layers.AddLayer(u"one");
  layer->AddShape(new zv::layers::Rect(zv::layers::LayerState(), zv::layers::kSubLine, {5, 5, 40, 30}));
  ASSERT_TRUE(view->HasMeasurements());
  std::string first_type, first_name, bmp_name;
  int bmp = -1;
  const size_t steps =
      Played(L"Save As",
             {[&](HWND d) {
                first_type = ShownType(d);
                first_name = ShownName(d);
                HWND combo = GetDlgItem(d, 1136);
                for (int i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
                  WCHAR text[256] = {};
                  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                  if (bmp < 0 && Narrow(U(text)).find("*.bmp") != std::string::npos) bmp = i;
                }
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(bmp), 0);
                PostMessageW(d, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                PostMessageW(d, WM_COMMAND, MAKEWPARAM(1136, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
              },
              [&](HWND d) {
                bmp_name = ShownName(d);
                PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
              }},
             [&] {
               Choose(ID_FILE_SAVE_AS);
               Pump(100);
             });
  EXPECT_EQ(steps, 2u);
  EXPECT_EQ(first_name, "measured.tft");
  EXPECT_NE(first_type.find("*.tft"), std::string::npos) << first_type;
  EXPECT_GE(bmp, 0);
  EXPECT_EQ(bmp_name, "measured.bmp");
  view->m_Flags = 0;
}

// A data object as a drag source hands it over: the given format in a global block.
IDataObject* DataObjectWith(COleDataSource& source, CLIPFORMAT format, const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  source.CacheGlobalData(format, block);
  return source.GetDataObject();
}

std::vector<uint8_t> DropFiles(const std::vector<std::u16string>& names) {
  std::vector<uint8_t> block(20, 0);
  const uint32_t offset = 20, wide = 1;
  std::memcpy(&block[0], &offset, 4);
  std::memcpy(&block[16], &wide, 4);
  for (const std::u16string& n : names) {
    const auto* p = reinterpret_cast<const uint8_t*>(n.c_str());
    block.insert(block.end(), p, p + (n.size() + 1) * 2);
  }
  block.push_back(0);
  block.push_back(0);
  return block;
}

TEST_F(FrameCommands, FilesAndPicturesDroppedOnTheFrameOpenAndOthersAreRefused) {
  const std::u16string a = File(u"dropped.bmp"), text = File(u"notes.txt");
  WriteBmp(a, 320, 200, 30);
  IDropTarget* target = frame_->m_dropTarget.GetDropTarget();
  ASSERT_NE(target, nullptr);
  RECT r;
  GetWindowRect(frame_->m_hWndMDIClient, &r);
  const POINTL at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  struct Case {
    const char* what;
    std::vector<std::u16string> files;
    DWORD effect;
    size_t windows;
  } cases[] = {{"a text file", {text}, DROPEFFECT_NONE, 0},
               {"a picture among others", {text, a}, DROPEFFECT_MOVE, 1},
               {"a long name", {folder_ + u"\\" + std::u16string(260, u'x') + u".bmp"}, DROPEFFECT_NONE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COleDataSource source;
    const std::vector<uint8_t> block = DropFiles(c.files);
    IDataObject* data = DataObjectWith(source, CF_HDROP, block.data(), block.size());
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, c.effect);
    if (effect != DROPEFFECT_NONE) {
      EXPECT_EQ(target->Drop(data, 0, at, &effect), S_OK);
    } else {
      target->DragLeave();
    }
    Pump(100);
    EXPECT_EQ(g_ImageViews.size(), c.windows);
  }
  ASSERT_EQ(g_ImageViews.size(), 1u);
  EXPECT_EQ(Narrow(Title(g_ImageViews[0]->m_Frame->m_hWnd)), "dropped.bmp");
  // A dropped picture opens as a new, numbered image.
  PackedDib* picture = Picture(64, 48, 5);
  {
    COleDataSource source;
    IDataObject* data = DataObjectWith(source, CF_DIB, picture, dib_total_size(picture));
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(target->Drop(data, 0, at, &effect), S_OK);
  }
  dib_free(picture);
  Pump(60);
  ASSERT_EQ(g_ImageViews.size(), 2u);
  EXPECT_EQ(g_ImageViews[1]->m_Doc.m_Image->biWidth, 64);
  // A drag record naming some other window is not the live frame's: nothing happens.
  {
    COleDataSource source;
    uint8_t record[12] = {};
    HWND other = frame_->m_hWnd;
    std::memcpy(record, &other, sizeof other);
    IDataObject* data = DataObjectWith(source, static_cast<CLIPFORMAT>(LiveDragClipboardFormat()), record, 12);
    DWORD effect = DROPEFFECT_COPY;
    target->DragEnter(data, MK_LBUTTON, at, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    target->Drop(data, 0, at, &effect);
  }
  Pump(60);
  EXPECT_EQ(g_ImageViews.size(), 2u);
}

TEST_F(FrameCommands, APictureDroppedOnAViewOpensAndFramesWithViewsCloseCleanlyTwentyTimes) {
  const std::u16string a = File(u"view_a.bmp"), b = File(u"view_b.bmp");
  WriteBmp(a, 120, 90, 3);
  WriteBmp(b, 80, 60, 4);
  auto open = [&](const std::u16string& p) {
    auto* heap = static_cast<WCHAR*>(std::malloc((p.size() + 1) * 2));
    std::memcpy(heap, p.c_str(), (p.size() + 1) * 2);
    PostMessageW(hwnd_, WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(heap), 0);
    Pump(80);
  };
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    open(a);
    ASSERT_EQ(g_ImageViews.size(), 1u);
    CScopeView* view = g_ImageViews[0];
    // The view itself is registered: the system refuses a second registration on it.
    COleDropTarget other;
    EXPECT_EQ(RegisterDragDrop(view->m_hWnd, other.GetDropTarget()), DRAGDROP_E_ALREADYREGISTERED);
    IDropTarget* target = FrameOf(view)->m_ViewDrop.GetDropTarget();
    RECT r;
    GetWindowRect(view->m_hWnd, &r);
    const POINTL at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    COleDataSource source;
    const std::vector<uint8_t> block = DropFiles({b});
    IDataObject* data = DataObjectWith(source, CF_HDROP, block.data(), block.size());
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_EQ(target->Drop(data, 0, at, &effect), S_OK);
    data->Release();
    Pump(80);
    ASSERT_EQ(g_ImageViews.size(), 2u);
    EXPECT_EQ(Narrow(Title(g_ImageViews[1]->m_Frame->m_hWnd)), "view_b.bmp");
    // A drag is still over the first view (the system holds its target) when the frames close with
    // their views open: one by the window's close, the rest together.
    target->AddRef();
    COleDataSource later;
    IDataObject* dragged = DataObjectWith(later, CF_HDROP, block.data(), block.size());
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(dragged, MK_LBUTTON, at, &effect), S_OK);
    const HWND first = view->m_Frame->m_hWnd;
    if (cycle % 2 == 0) {
      SendMessageW(first, WM_CLOSE, 0, 0);
      Pump(20);
    }
    Choose(ID_CLOSE_ALL);
    Pump(40);
    EXPECT_TRUE(g_ImageViews.empty());
    EXPECT_FALSE(IsWindow(first));
    // The target outlives its window and refuses what is dropped on the window that is gone.
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop(dragged, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    dragged->Release();
    target->Release();
    Pump(20);
    EXPECT_TRUE(g_ImageViews.empty());
  }
}

// A stand-in live frame: a window that keeps the device records posted to it.
std::vector<ScopeDeviceRecord*> g_openedDevices;
LRESULT CALLBACK RecordingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SCOPE_OPENDEVICE) {
    g_openedDevices.push_back(reinterpret_cast<ScopeDeviceRecord*>(wParam));
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

// File > Open Video asks for a file and plays it in a playback window, the program's one live frame
// until it closes; while it is open the command is disabled.
TEST_F(FrameCommands, OpenVideoThroughTheMenuPlaysTheChosenFileInAPlaybackWindow) {
  if (VidlinkLibrary() == nullptr) GTEST_SKIP() << "no capture-graph library beside the program";
  const std::string unix_path = "/tmp/zv_open_video_" + std::to_string(getpid()) + ".avi";
  struct Removed {
    const std::string& path;
    ~Removed() { unlink(path.c_str()); }
  } removed{unix_path};
  {
    auto writer = vidlink::MakeAviWriter();
    vidlink::FrameFormat format;
    format.width = 96;
    format.height = 64;
    format.frames_per_second = 10;
    ASSERT_TRUE(writer->Open(unix_path, format));
    std::vector<uint8_t> rows(format.FrameBytes(), 0x80);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(writer->Write(rows.data(), i * int64_t{1000000}));
    ASSERT_TRUE(writer->Close());
  }
  std::u16string path = u"Z:";
  for (char c : unix_path) path += c == '/' ? u'\\' : static_cast<char16_t>(c);
  const size_t steps = Played(L"Open", ChooseFile(path), [&] {
    Choose(ID_OPEN_VIDEO);
    Pump(100);
  });
  EXPECT_EQ(steps, 2u);
  using StateFn = int(WINAPI*)(VidlinkGraph*);
  using SizeFn = int(WINAPI*)(VidlinkGraph*, int*, int*);
  auto state = VidlinkEntry<StateFn>("vidlink_get_state");
  auto size = VidlinkEntry<SizeFn>("vidlink_video_size");
  ASSERT_TRUE(state && size);
  CMDIChildWnd* playback = frame_->m_pLiveFrame;
  ASSERT_TRUE(playback != nullptr && playback->IsKindOf(RUNTIME_CLASS(CPlaybackFrame))) << "no playback window opened";
  int w = 0, h = 0;
  const DWORD end = GetTickCount() + 20000;
  VidlinkGraph* graph = nullptr;
  while (GetTickCount() < end &&
         !((graph = zv::views::CaptureGraphOf(playback)) != nullptr && state(graph) == 1 && size(graph, &w, &h)))
    Pump(30);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(playback->m_hWnd, ActiveChild());
  EXPECT_TRUE(g_app.messages.empty()) << "a message was shown";
  EXPECT_FALSE(Enabled(ID_OPEN_VIDEO));
  playback->SendMessage(WM_CLOSE);
  Pump(100);
  EXPECT_EQ(frame_->m_pLiveFrame, nullptr);
  EXPECT_TRUE(Enabled(ID_OPEN_VIDEO));
}

TEST_F(FrameCommands, CameraListEntriesOpenTheirDeviceInTheLiveFrameAndOthersDoNothing) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZvRecordingLiveFrame";
  RegisterClassW(&wc);
  CMDIChildWnd live;
  live.Attach(CreateWindowW(L"ZvRecordingLiveFrame", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  frame_->m_pLiveFrame = &live;
  CameraListRecord list[] = {{L"\\\\?\\usb#vid_1234&pid_0001#global", L"Scope Camera", 3},
                             {L"192.168.1.9", L"Net Camera (!)", 2},
                             {nullptr, nullptr, 0}};
  CameraListRecord* kept = g_CameraList;
  g_CameraList = list;
  g_openedDevices.clear();
  for (UINT id : {31201u, 31202u, 31203u, 31230u}) Choose(id);
  Pump(60);
  // Only the first entry opens: the second is a network camera that needs its settings (and the
  // network library is not there to give them), the others are beyond the list.
  ASSERT_EQ(g_openedDevices.size(), 1u);
  ScopeDeviceRecord* r = g_openedDevices[0];
  EXPECT_EQ(U(r->path), U(list[0].first));
  EXPECT_EQ(U(r->name), u"Scope Camera");
  EXPECT_EQ(r->kind, 3);
  EXPECT_NE(r->path, list[0].first);   // the record carries its own copies
  FreeScopeDevice(r);
  g_openedDevices.clear();
  g_CameraList = kept;
  frame_->m_pLiveFrame = nullptr;
  DestroyWindow(live.Detach());
}

// The network settings record: flag, then three dotted quads of 64 wide characters.
struct NetworkRecord {
  uint8_t bytes[kNetworkSettingsSize] = {};
  void Set(int32_t flag, const std::vector<std::u16string>& texts) {
    std::memcpy(bytes, &flag, 4);
    for (size_t i = 0; i < texts.size(); ++i) std::memcpy(bytes + 4 + i * 128, texts[i].c_str(), texts[i].size() * 2);
  }
  int32_t Flag() const {
    int32_t f;
    std::memcpy(&f, bytes, 4);
    return f;
  }
  std::u16string Text(int i) const { return U(reinterpret_cast<const WCHAR*>(bytes + 4 + i * 128)); }
};

TEST_F(FrameCommands, TheNetworkDialogShowsTheRecordsAddressesAndWritesWhatTheUserChose) {
  NetworkRecord record;
  record.Set(0, {u"192.168.1.20", u"255.255.255.0", u"999.1.1.1"});
  DWORD shown[3] = {};
  BOOL enabled = FALSE, enabled_auto = TRUE;
  auto address = [](HWND d, int id) {
    DWORD v = 0;
    SendDlgItemMessageW(d, id, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&v));
    return v;
  };
  INT_PTR result = 0;
  const size_t steps = Played(
      L"Netwok",
      {[&](HWND d) {
         for (int i = 0; i < 3; ++i) shown[i] = address(d, 1113 + i);
         enabled = IsWindowEnabled(GetDlgItem(d, 1113));
         Click(d, 1070);
       },
       [&](HWND d) {
         enabled_auto = IsWindowEnabled(GetDlgItem(d, 1113));
         Click(d, 1072);
       },
       [](HWND d) {
         SendDlgItemMessageW(d, 1115, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 1));
         PostMessageW(d, WM_COMMAND, IDOK, 0);
       }},
      [&] {
        CNetworkDlg dialog(record.bytes, frame_);
        result = dialog.DoModal();
      });
  EXPECT_EQ(steps, 3u);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(shown[0], static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 20)));
  EXPECT_EQ(shown[1], static_cast<DWORD>(MAKEIPADDRESS(255, 255, 255, 0)));
  EXPECT_EQ(shown[2], 0u);   // not an address: left empty
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(enabled_auto);
  EXPECT_EQ(record.Flag(), 0);
  EXPECT_EQ(record.Text(0), u"192.168.1.20");
  EXPECT_EQ(record.Text(1), u"255.255.255.0");
  EXPECT_EQ(record.Text(2), u"192.168.1.1");
  // Automatic: the flag and three empty strings.
  Played(L"Netwok",
         {[](HWND d) { Click(d, 1070); }, [](HWND d) { PostMessageW(d, WM_COMMAND, IDOK, 0); }},
         [&] {
           CNetworkDlg dialog(record.bytes, frame_);
           dialog.DoModal();
         });
  EXPECT_EQ(record.Flag(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(record.Text(i), u"");
}

TEST_F(FrameCommands, CompositeResultsShowInOneLockedWindowUntilTheDialogLetsGoAndSerPositionsShowInTheirPane) {
  PackedDib* first = Picture(40, 30, 1);
  PackedDib* second = Picture(40, 30, 90);
  CompositeNotify block{nullptr, first, WM_SCOPE_COMPOSITE, hwnd_};
  EXPECT_EQ(SendMessageW(hwnd_, WM_SCOPE_COMPOSITE, reinterpret_cast<WPARAM>(&block), kCompositeShow), 0);
  Pump(40);
  ASSERT_EQ(g_ImageViews.size(), 1u);
  CScopeView* view = g_ImageViews[0];
  EXPECT_EQ(block.resultView, view->m_hWnd);
  EXPECT_EQ(dib_row(view->m_Doc.m_Image, 0)[2], 1);
  EXPECT_NE(view->m_Doc.m_Image, first);   // a copy: the dialog keeps its own
  // A new result goes into the same window.
  block.result = second;
  SendMessageW(hwnd_, WM_SCOPE_COMPOSITE, reinterpret_cast<WPARAM>(&block), kCompositeShow);
  Pump(40);
  ASSERT_EQ(g_ImageViews.size(), 1u);
  EXPECT_EQ(dib_row(view->m_Doc.m_Image, 0)[2], 90);
  // While the dialog shows it, the user cannot close the window; once the dialog lets go, it closes.
  g_app.messages.clear();
  SendMessageW(view->m_Frame->m_hWnd, WM_CLOSE, 0, 0);
  Pump(20);
  EXPECT_EQ(g_ImageViews.size(), 1u);
  EXPECT_EQ(g_app.messages.size(), 1u);
  SendMessageW(hwnd_, WM_SCOPE_COMPOSITE, 0, kCompositeForget);
  EXPECT_EQ(view->m_LockFlags & 1u, 0u);
  view->m_LockFlags |= 1;
  SendMessageW(hwnd_, WM_SCOPE_COMPOSITE, reinterpret_cast<WPARAM>(&block), kCompositeClose);
  Pump(40);
  EXPECT_TRUE(g_ImageViews.empty());
  // No result: nothing.
  block.result = nullptr;
  EXPECT_EQ(SendMessageW(hwnd_, WM_SCOPE_COMPOSITE, reinterpret_cast<WPARAM>(&block), kCompositeShow), -1);
  dib_free(first);
  dib_free(second);
}

class AstroFrameCommands : public FrameCommands {
 protected:
  void SetUp() override {
    astro_ = true;
    FrameCommands::SetUp();
    zv::views::Services().astronomy = true;
  }
  void TearDown() override {
    FrameCommands::TearDown();
    zv::views::Services().astronomy = false;
  }
};

TEST_F(AstroFrameCommands, ADroppedSerOpensInItsWindowAndTheStatusBarFollowsItsFrames) {
  const std::u16string path = File(u"dropped.ser");
  std::vector<uint8_t> bytes(kSerHeaderSize);
  // 320 x 240, top row first: frame k holds 40 + 70 k + (x + y) / 8.
  ser_build_header(bytes.data(), 0, 320, 240, 8, 3);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) bytes.push_back(static_cast<uint8_t>(40 + 70 * k + (x + y) / 8));
  zv::test::WriteFileBytes(path, bytes.data(), bytes.size());
  IDropTarget* target = frame_->m_dropTarget.GetDropTarget();
  RECT r;
  GetWindowRect(frame_->m_hWndMDIClient, &r);
  const POINTL at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  COleDataSource source;
  const std::vector<uint8_t> block = DropFiles({path});
  IDataObject* data = DataObjectWith(source, CF_HDROP, block.data(), block.size());
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, at, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(target->Drop(data, 0, at, &effect), S_OK);
  data->Release();
  Pump(150);
  ASSERT_EQ(g_ImageViews.size(), 1u);
  CScopeView* view = g_ImageViews[0];
  EXPECT_TRUE(view->m_Frame->IsKindOf(RUNTIME_CLASS(CSerFrame)));
  const int pane = frame_->m_wndStatusBar.CommandToIndex(159);
  ASSERT_GE(pane, 0);
  EXPECT_EQ(U(frame_->m_wndStatusBar.GetPaneText(pane)), u"1 / 3");
  HWND slider = FrameOf(view)->m_Slider.m_hWnd;
  SetFocus(slider);
  PostMessageW(slider, WM_KEYDOWN, VK_END, 1);
  Pump(60);
  EXPECT_EQ(U(frame_->m_wndStatusBar.GetPaneText(pane)), u"3 / 3");
  EXPECT_EQ(dib_row(view->m_Doc.m_Image, 0)[0], 180);               // the top row, first column
  EXPECT_EQ(dib_row(view->m_Doc.m_Image, 239)[0], 180 + 239 / 8);   // the bottom row
  frame_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(100);
  zv::test::SaveScreenPicture("ser-window");
}

TEST_F(FrameCommands, ClosingWithTwoModifiedImagesAsksOnceCancelKeepsAllAndYesToAllSavesBoth) {
  const std::u16string a = File(u"first.bmp"), b = File(u"second.bmp"), c = File(u"unchanged.bmp");
  WriteBmp(a, 200, 100, 1);
  WriteBmp(b, 200, 100, 2);
  WriteBmp(c, 200, 100, 3);
  for (const std::u16string& p : {a, b, c}) {
    auto* heap = static_cast<WCHAR*>(std::malloc((p.size() + 1) * 2));
    std::memcpy(heap, p.c_str(), (p.size() + 1) * 2);
    frame_->PostMessage(WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(heap), 0);
  }
  Pump(100);
  ASSERT_EQ(g_ImageViews.size(), 3u);
  for (int i = 0; i < 2; ++i) g_ImageViews[i]->SetImage(Picture(200, 100, 99), nullptr, 0);
  Pump(30);
  EXPECT_EQ(Narrow(Title(g_ImageViews[0]->m_Frame->m_hWnd)), "first.bmp*");
  const std::vector<uint8_t> before_a = zv::test::ReadFileBytes(a);
  // Exit, then Cancel in the one prompt: every window, the unchanged one too, and the frame stay.
  size_t steps = Played(L"Save Files", {[](HWND d) { Click(d, IDC_PROMPT_CANCEL); }}, [&] {
    Choose(ID_APP_EXIT);
    Pump(60);
  });
  EXPECT_EQ(steps, 1u);
  ASSERT_TRUE(IsWindow(hwnd_));
  EXPECT_EQ(g_ImageViews.size(), 3u);
  // Close All with one changed window: its own question, cancelled, keeps the unchanged one as well.
  g_ImageViews[1]->m_Flags &= ~VF_IMAGEMODIFIED;
  ASSERT_FALSE(g_ImageViews[1]->m_Doc.IsModified());
  g_app.messages.clear();
  g_app.answer = IDCANCEL;
  Choose(ID_CLOSE_ALL);
  Pump(60);
  g_app.answer = IDOK;
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(Narrow(g_app.messages[0]), "Save the changed image first.bmp?");
  EXPECT_EQ(g_ImageViews.size(), 3u);
  g_ImageViews[1]->m_Flags |= VF_IMAGEMODIFIED;
  EXPECT_EQ(zv::test::ReadFileBytes(a), before_a);
  // Exit, then Yes to All: both files rewritten with the new picture, the program ends.
  steps = Played(L"Save Files", {[](HWND d) { Click(d, IDC_PROMPT_YESALL); }}, [&] {
    Choose(ID_APP_EXIT);
    Pump(100);
  });
  EXPECT_EQ(steps, 1u);
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_TRUE(g_ImageViews.empty());
  for (const std::u16string& p : {a, b}) {
    const std::vector<uint8_t> bytes = zv::test::ReadFileBytes(p);
    ASSERT_GT(bytes.size(), 60u) << Narrow(p);
    EXPECT_EQ(bytes[54 + 2], 99) << Narrow(p);   // the red of the first pixel is the new picture's
  }
  EXPECT_EQ(zv::views::g_SavePromptAnswer, 0);
}

TEST_F(FrameCommands, TheFileAndAddressDialogsOpenOverTheMiddleOfTheMainWindow) {
  // Two changed pictures: Save As has a picture to save and closing them asks with "Save Files".
  for (const char16_t* name : {u"left.bmp", u"right.bmp"}) {
    const std::u16string p = File(name);
    WriteBmp(p, 120, 80, 4);
    auto* heap = static_cast<WCHAR*>(std::malloc((p.size() + 1) * 2));
    std::memcpy(heap, p.c_str(), (p.size() + 1) * 2);
    frame_->PostMessage(WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(heap), 0);
  }
  Pump(100);
  ASSERT_EQ(g_ImageViews.size(), 2u);
  for (CScopeView* v : g_ImageViews) v->SetImage(Picture(120, 80, 50), nullptr, 0);
  // The main window away from the screen's corner and off its middle.
  frame_->SetWindowPos(nullptr, 260, 120, 900, 720, SWP_NOZORDER);
  Pump(60);
  CRect main;
  GetWindowRect(hwnd_, &main);
  const struct {
    const WCHAR* caption;
    UINT command;
    int cancel;
  } dialogs[] = {{L"Open", ID_FILE_OPEN, IDCANCEL},
                 {L"Save As", ID_FILE_SAVE_AS, IDCANCEL},
                 {L"Open Broadcast", ID_OPEN_BROADCAST, IDCANCEL},
                 {L"Open Url", ID_OPEN_URL, IDCANCEL},
                 {L"Save Files", ID_CLOSE_ALL, IDC_PROMPT_CANCEL}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(Narrow(U(d.caption)));
    CRect shown;
    const size_t steps = Played(d.caption, {[&](HWND dlg) {
                                  GetWindowRect(dlg, &shown);
                                  PostMessageW(dlg, WM_COMMAND, static_cast<WPARAM>(d.cancel), 0);
                                }},
                                [&] {
                                  Choose(d.command);
                                  Pump(100);
                                });
    ASSERT_EQ(steps, 1u);
    EXPECT_NEAR(shown.CenterPoint().x, main.CenterPoint().x, 2);
    EXPECT_NEAR(shown.CenterPoint().y, main.CenterPoint().y, 2);
    EXPECT_TRUE(main.PtInRect(shown.TopLeft()));
  }
  EXPECT_EQ(g_ImageViews.size(), 2u);   // every dialog was cancelled
}

TEST_F(FrameCommands, PayloadMessagesThatAreIgnoredFreeWhatTheyCarry) {
  // A path to a missing file: reported and freed, no window.
  const std::u16string missing = File(u"gone.bmp");
  DeleteFileW(W(missing));
  auto* heap = static_cast<WCHAR*>(std::malloc((missing.size() + 1) * 2));
  std::memcpy(heap, missing.c_str(), (missing.size() + 1) * 2);
  g_app.messages.clear();
  frame_->PostMessage(WM_SCOPE_OPENFILE, reinterpret_cast<WPARAM>(heap), 0);
  Pump(100);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"gone.bmp"), std::u16string::npos);
  EXPECT_TRUE(g_ImageViews.empty());
  // A picture for a new window arrives as WM_SCOPE_NEWIMAGE and opens numbered.
  frame_->SendMessage(WM_SCOPE_NEWIMAGE, 0, reinterpret_cast<LPARAM>(Picture(50, 40, 3)));
  Pump(30);
  ASSERT_EQ(g_ImageViews.size(), 1u);
  EXPECT_EQ(Title(g_ImageViews[0]->m_Frame->m_hWnd).substr(0, 4).size(), 4u);
  // Null payloads are ignored.
  EXPECT_EQ(frame_->SendMessage(WM_SCOPE_NEWIMAGE, 0, 0), 0);
  EXPECT_EQ(frame_->SendMessage(WM_SCOPE_OPENFILE, 0, 0), 0);
}

// ---- zoltview.exe as a user runs it ----

struct Seek {
  DWORD pid;
  const WCHAR* cls;
  const char16_t* title_prefix;
  HWND found;
};

BOOL CALLBACK SeekTop(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<Seek*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != s->pid || !IsWindowVisible(wnd)) return TRUE;
  WCHAR cls[64] = {};
  GetClassNameW(wnd, cls, 64);
  if (s->cls && lstrcmpW(cls, s->cls) != 0) return TRUE;
  if (s->title_prefix && Title(wnd).rfind(s->title_prefix, 0) != 0) return TRUE;
  s->found = wnd;
  return FALSE;
}

HWND WaitForTop(DWORD pid, const WCHAR* cls, const char16_t* title_prefix) {
  Seek s{pid, cls, title_prefix, nullptr};
  for (int i = 0; i < 300 && !s.found; ++i) {
    EnumWindows(SeekTop, reinterpret_cast<LPARAM>(&s));
    if (!s.found) Sleep(100);
  }
  return s.found;
}

// Waits until the process shows no window of the class; false when one still shows after 30 s.
bool WaitUntilGone(DWORD pid, const WCHAR* cls) {
  for (int i = 0; i < 300; ++i) {
    Seek s{pid, cls, nullptr, nullptr};
    EnumWindows(SeekTop, reinterpret_cast<LPARAM>(&s));
    if (!s.found) return true;
    Sleep(100);
  }
  return false;
}

struct ChildSeek {
  std::u16string title;
  const WCHAR* cls;
  HWND found;
};

BOOL CALLBACK SeekChild(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<ChildSeek*>(param);
  WCHAR cls[64] = {};
  GetClassNameW(wnd, cls, 64);
  if (s->cls && lstrcmpiW(cls, s->cls) != 0) return TRUE;
  // Another process's control answers WM_GETTEXT with what it shows.
  WCHAR text[300] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(wnd, WM_GETTEXT, 300, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &got);
  const std::u16string t = U(text);
  if (s->cls ? (!t.empty() && t.back() == u'%') : t == s->title) {
    s->found = wnd;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForChild(HWND parent, const std::u16string& title, const WCHAR* cls = nullptr) {
  ChildSeek s{title, cls, nullptr};
  for (int i = 0; i < 300 && !s.found; ++i) {
    EnumChildWindows(parent, SeekChild, reinterpret_cast<LPARAM>(&s));
    if (!s.found) Sleep(100);
  }
  return s.found;
}

// File > Open in the program: the dialog gets the path typed and OK.
void OpenThroughTheMenu(DWORD pid, HWND frame, const std::u16string& path) {
  PostMessageW(frame, WM_COMMAND, ID_FILE_OPEN, 0);
  HWND dlg = WaitForTop(pid, L"#32770", u"Open");
  ASSERT_NE(dlg, nullptr) << "no Open dialog";
  // The name box, once the dialog has made it (the explorer-style one, else the old one).
  HWND edit = nullptr;
  for (int i = 0; i < 300 && !edit; ++i) {
    edit = GetDlgItem(dlg, 1148);
    if (!edit) edit = GetDlgItem(dlg, 1152);
    if (!edit) Sleep(50);
  }
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(W(path)));
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 300 && IsWindow(dlg); ++i) Sleep(100);
}

TEST(Zoltview, FileOpenOfTwoBmpsShowsThemAtTheFitZoomAndExitEndsTheProgram) {
  const std::u16string bin = DosFolderFromEnv("ZV_BIN_DIR");
  ASSERT_FALSE(bin.empty());
  WCHAR tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::u16string folder = U(tmp) + u"zv_frame_commands_exe";
  CreateDirectoryW(W(folder), nullptr);
  const std::u16string first = folder + u"\\first640.bmp", second = folder + u"\\second640.bmp";
  WriteBmp(first, 640, 480, 40);
  WriteBmp(second, 640, 480, 160);
  std::u16string exe = bin + u"zoltview.exe";
  std::u16string command = u"\"" + exe + u"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(W(exe), const_cast<WCHAR*>(W(command)), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                             &pi));
  HWND frame = WaitForTop(pi.dwProcessId, nullptr, u"ZoltView");
  if (frame) {
    // The splash closes once the start is through.
    EXPECT_TRUE(WaitUntilGone(pi.dwProcessId, L"ZoltViewSplash")) << "the splash stayed";
    OpenThroughTheMenu(pi.dwProcessId, frame, first);
    HWND child = WaitForChild(frame, u"first640.bmp");
    EXPECT_NE(child, nullptr) << "no window for the first file";
    // The zoom box shows the fit zoom: the picture fits the client whole, so 100%.
    HWND zoom = WaitForChild(frame, u"", L"ComboBox");
    if (!zoom) zoom = WaitForChild(frame, u"", L"Edit");
    ASSERT_NE(zoom, nullptr);
    WCHAR shown[64] = {};
    SendMessageW(zoom, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(Narrow(U(shown)), "100%");
    OpenThroughTheMenu(pi.dwProcessId, frame, second);
    EXPECT_NE(WaitForChild(frame, u"second640.bmp"), nullptr) << "no window for the second file";
    if (std::getenv("ZV_SCREENSHOT_DIR")) Sleep(500);
    zv::test::SaveScreenPicture("zoltview-two-image-windows");
    // Nothing is modified: Exit closes everything without asking.
    PostMessageW(frame, WM_COMMAND, ID_APP_EXIT, 0);
  }
  const bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(pi.hProcess, 1);
  EXPECT_NE(frame, nullptr);
  EXPECT_TRUE(ended);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}   // namespace
