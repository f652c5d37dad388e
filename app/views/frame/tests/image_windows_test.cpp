// Image windows as a user meets them, hosted in an MDI frame of the test: files opened show at the
// fit zoom in their own windows in order, an open path in other letter case activates its window,
// zoom commands keep the centre, small pictures lie centred, TFT round trips keep rows and layers,
// Quick Save names, saving all modified images, a failed save, and damaged or odd input.
#include "app/views/frame/image_windows.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/common/settings/tests/memory_profile.h"
#include "app/image/core/dib.h"
#include "app/layers/core/layer_block.h"
#include "app/layers/core/shapes.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/dialogs/image_dialogs_res.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/edit/ui/undo_pane.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/frame/ser_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/view_services.h"
#include "platform/afx/ext/frameex.h"
#include "resources/frame/menu_ids.h"
#include "shared/bayer_rows.h"
#include "tests/support/dialog_player.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_files.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"
#include "tests/win_paths.h"

// clang-format off
#include "tests/support/native_headers_begin.h"
#include <opencv2/imgcodecs.hpp>
#include "tests/support/native_headers_end.h"
// clang-format on

namespace {

class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    if (answers.empty()) return IDOK;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  std::vector<std::u16string> messages;
  std::vector<int> answers;
};
TestApp g_app;

class CHostFrame : public CMDIFrameWndEx {
 public:
  CHostFrame() = default;
};

std::u16string U(const WCHAR* s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s));
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
WCHAR* HeapCopy(const std::u16string& s) {
  auto* p = static_cast<WCHAR*>(std::malloc((s.size() + 1) * 2));
  std::memcpy(p, s.c_str(), (s.size() + 1) * 2);
  return p;
}

// A 24-bit picture with a gradient, so rows differ.
PackedDib* Picture(int w, int h) {
  PackedDib* d = dib_create(w, h, 24, false);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<uint8_t>(x);
      row[x * 3 + 1] = static_cast<uint8_t>(y);
      row[x * 3 + 2] = static_cast<uint8_t>(x + y);
    }
  }
  return d;
}

// A BMP file of the picture.
std::vector<uint8_t> BmpBytes(const PackedDib* d) {
  const size_t total = dib_total_size(d);
  std::vector<uint8_t> out(14 + total);
  out[0] = 'B';
  out[1] = 'M';
  const uint32_t size = static_cast<uint32_t>(out.size()), off = 14 + 40 + dib_palette_size(d);
  std::memcpy(&out[2], &size, 4);
  std::memcpy(&out[10], &off, 4);
  std::memcpy(&out[14], d, total);
  return out;
}

// Whether the frame's update handlers (its view's first) enable the command.
class EnableProbe : public CCmdUI {
 public:
  BOOL enabled = TRUE;
  void Enable(BOOL on) override {
    enabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCWSTR) override {}
};
bool Enabled(CScopeFrame* f, UINT id) {
  EnableProbe ui;
  ui.m_nID = id;
  f->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.enabled != FALSE;
}

std::u16string Title(CScopeView* v) {
  WCHAR t[300] = {};
  GetWindowTextW(v->m_Frame->m_hWnd, t, 300);
  return U(t);
}

// Plays the user in a modal dialog (tests/support/dialog_player.h); `run` is what opens it.
using zv::test::ClickItem;
using zv::test::DialogStep;
template <class Run>
auto Played(const WCHAR* caption, std::vector<DialogStep> steps, Run run) {
  return zv::test::PlayDialog(caption, std::move(steps), run);
}

// Chooses the file type whose text begins with `prefix` in the save dialog's type list.
void ChooseType(HWND d, const WCHAR* prefix) {
  HWND combo = GetDlgItem(d, 1136);
  const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[200] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (U(text).rfind(U(prefix), 0) == 0) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      PostMessageW(d, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
      PostMessageW(d, WM_COMMAND, MAKEWPARAM(1136, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
      return;
    }
  }
  ADD_FAILURE() << "no such file type";
}

void SetName(HWND d, const std::u16string& name) {
  HWND edit = GetDlgItem(d, 1148);
  if (edit == nullptr) edit = GetDlgItem(d, 1152);
  SetWindowTextW(edit, W(name));
}

using MemoryProfile = zv::test::MemoryProfile;

class ImageWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pictio_ = LoadBuiltModule(u"pictio.dll");
    ASSERT_NE(pictio_, nullptr);
    ASSERT_TRUE(zv::BindPictioEntries(pictio_, &lib_));
    auto& svc = zv::views::Services();
    svc.pictio = &lib_;
    svc.get_fmt_info = reinterpret_cast<decltype(&::PictIO_GetFmtInfo)>(GetProcAddress(pictio_, "PictIO_GetFmtInfo"));
    svc.can_save = reinterpret_cast<decltype(&::PictIO_CanSave)>(GetProcAddress(pictio_, "PictIO_CanSave"));
  }
  void SetUp() override {
    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    folder_ = U(tmp) + u"zv_image_windows";
    CreateDirectoryW(W(folder_), nullptr);
    host_ = new CHostFrame;
    ASSERT_TRUE(host_->LoadFrame(128));
    host_->SetWindowPos(nullptr, 0, 0, 1100, 860, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
    g_app.m_pMainWnd = host_;
    zv::views::Services().quick_save_folder = [this] { return folder_; };
    g_app.messages.clear();
    g_app.answers.clear();
    zv::views::g_SavePromptAnswer = 0;
    zv::test::PumpPosted();
  }
  void TearDown() override {
    // Nothing asks on the way out.
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    zv::views::g_SavePromptAnswer = 0;
    if (host_->m_hWnd) host_->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    zv::test::PumpPosted();
  }
  std::u16string File(const char16_t* name) { return folder_ + u"\\" + name; }
  std::u16string WriteBmp(const char16_t* name, int w, int h) {
    PackedDib* d = Picture(w, h);
    const auto bytes = BmpBytes(d);
    dib_free(d);
    zv::test::WriteFileBytes(File(name), bytes.data(), bytes.size());
    return File(name);
  }
  HWND ActiveChild() { return reinterpret_cast<HWND>(SendMessageW(host_->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0)); }
  CScopeView* NewView(int w, int h) {
    CScopeView* v = zv::views::NewImageFromDib(Picture(w, h), nullptr, 0, nullptr, 0, 0.0);
    zv::test::PumpPosted();
    return v;
  }

  static inline HMODULE pictio_ = nullptr;
  static inline zv::PictioEntries lib_;
  std::u16string folder_;
  CHostFrame* host_ = nullptr;
};

TEST_F(ImageWindows, OpenedFilesShowAtTheFitZoomInOrderAndAnOpenPathActivatesItsWindow) {
  std::vector<std::u16string> paths;
  for (const char16_t* n : {u"a.bmp", u"b.bmp", u"c.bmp", u"d.bmp", u"e.bmp"}) paths.push_back(WriteBmp(n, 640, 480));
  host_->SetWindowPos(nullptr, 0, 0, 620, 520, SWP_NOZORDER | SWP_NOMOVE);   // smaller than the picture
  zv::test::PumpPosted();
  // The first file shows at the fit ladder's step for the MDI client less its margins (584 x 446
  // here): 584 / 640 and 446 / 480 are both 9/10 or more, so it shows 1:1, a little larger than the
  // view (a near fit).
  ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(paths[0])));
  zv::test::PumpPosted();
  ASSERT_EQ(g_ImageViews.size(), 1u);
  CScopeView* first = g_ImageViews[0];
  EXPECT_EQ(Title(first), u"a.bmp");
  CRect client;
  first->GetClientRect(&client);
  EXPECT_EQ(first->m_Zoom.Current(), (zv::zoom::Ratio{1, 1}));
  CRect image;
  first->m_Zoom.ImageRect(&image);
  EXPECT_GT(image.Width(), client.Width());
  EXPECT_LE(image.Width() * 9, client.Width() * 10 + 90);
  // Four times as large: 584 / 2560 and 446 / 1920 lie between 2/10 and 1/4, so the step above, 1/4.
  {
    const std::u16string big = WriteBmp(u"big.bmp", 2560, 1920);
    ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(big)));
    zv::test::PumpPosted();
    ASSERT_EQ(g_ImageViews.size(), 2u);
    EXPECT_EQ(g_ImageViews[1]->m_Zoom.Current(), (zv::zoom::Ratio{1, 4}));
    g_ImageViews[1]->m_Frame->SendMessage(WM_CLOSE);
    zv::test::PumpPosted();
    ASSERT_EQ(g_ImageViews.size(), 1u);
    first->m_Frame->ActivateFrame();
    zv::test::PumpPosted();
  }
  first->UpdateWindow();
  zv::test::SaveScreenPicture("image_window_fit_zoom");
  // The other four open in their own windows, in the order given.
  for (size_t i = 1; i < paths.size(); ++i) ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(paths[i])));
  zv::test::PumpPosted();
  ASSERT_EQ(g_ImageViews.size(), 5u);
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(g_ImageViews[i]->m_Doc.m_Path, paths[i]);
  EXPECT_EQ(ActiveChild(), g_ImageViews[4]->m_Frame->m_hWnd);
  // The first path in capitals activates the first window instead of opening a sixth.
  std::u16string upper = paths[0];
  CharUpperW(const_cast<WCHAR*>(W(upper)));
  EXPECT_TRUE(zv::views::OpenImagePath(HeapCopy(upper)));
  zv::test::PumpPosted();
  EXPECT_EQ(g_ImageViews.size(), 5u);
  EXPECT_EQ(ActiveChild(), first->m_Frame->m_hWnd);
}

TEST_F(ImageWindows, FitsKeepTheCentreAndCentreSmallPictures) {
  CScopeView* v = NewView(4000, 3000);
  ASSERT_NE(v, nullptr);
  // A client of 1000 x 700 (scroll bars included, as the fit counts them away).
  v->m_Zoom.Set({1, 1});
  zv::test::PumpPosted();
  CRect c;
  v->GetClientRect(&c);
  const CRect outer = [&] {
    CRect r;
    v->GetWindowRect(&r);
    return r;
  }();
  v->SetWindowPos(nullptr, 0, 0, 1000 + outer.Width() - c.Width() - GetSystemMetrics(SM_CXVSCROLL),
                  700 + outer.Height() - c.Height() - GetSystemMetrics(SM_CYHSCROLL), SWP_NOZORDER | SWP_NOMOVE);
  zv::test::PumpPosted();
  SendMessageW(v->m_Frame->m_hWnd, WM_COMMAND, IDM_VIEW_BESTFIT, 0);
  EXPECT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{23, 100}));
  // 100 %, scrolled to the middle, then "200%": the same image point stays in the middle.
  SendMessageW(v->m_Frame->m_hWnd, WM_COMMAND, 31179, 0);
  v->m_Zoom.CentreOn(CPoint(1500, 1200));
  CPoint before, after;
  ASSERT_TRUE(v->m_Zoom.CentreImagePoint(&before));
  SendMessageW(v->m_Frame->m_hWnd, WM_COMMAND, 31181, 0);
  EXPECT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{200, 100}));
  ASSERT_TRUE(v->m_Zoom.CentreImagePoint(&after));
  EXPECT_NEAR(after.x, before.x, 1);
  EXPECT_NEAR(after.y, before.y, 1);

  // A 300 x 200 picture at 100 % lies centred, with the background around it.
  CScopeView* s = NewView(300, 200);
  SendMessageW(s->m_Frame->m_hWnd, WM_COMMAND, 31179, 0);
  zv::test::PumpPosted();
  CRect sc, image;
  s->GetClientRect(&sc);
  s->m_Zoom.ImageRect(&image);
  EXPECT_EQ(image.left, (sc.Width() - 300) / 2);
  EXPECT_EQ(image.top, (sc.Height() - 200) / 2);
  s->UpdateWindow();
  HDC dc = GetDC(s->m_hWnd);
  EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_APPWORKSPACE));
  const COLORREF inside = GetPixel(dc, image.left + 10, image.top + 5);   // picture row 5, column 10
  EXPECT_EQ(inside, RGB(15, 5, 10));
  ReleaseDC(s->m_hWnd, dc);
  zv::test::SaveScreenPicture("image_window_centred_100");
}

TEST_F(ImageWindows, SaveAsTftThenReopenKeepsRowsAndLayersAndClearsTheStar) {
  CScopeView* v = NewView(120, 80);
  ASSERT_NE(v, nullptr);
  v->m_Layers.AddLayer(u"Layer A");
  v->m_Flags |= VF_LAYERSMODIFIED;
  v->UpdateFrameTitle();
  EXPECT_EQ(Title(v).back(), u'*');
  std::vector<uint8_t> layers;
  zv::layers::WriteLayerBlock(v->m_Layers, layers, 0, 0);
  const std::u16string path = File(u"round.tft");
  DeleteFileW(W(path));
  // File > Save As: the user picks the TFT type, types the name and confirms.
  const int saved_as = Played(
      L"Save As",
      {[](HWND d) { ChooseType(d, L"TFT"); }, [&](HWND d) { SetName(d, path); }, [](HWND d) { ClickItem(d, IDOK); }},
      [&] { return v->m_Doc.DoFileSaveAs(); });
  EXPECT_EQ(saved_as, 1);
  EXPECT_EQ(Title(v), u"round.tft");
  EXPECT_EQ(v->m_Doc.m_Path, path);   // the view follows the file it was saved as
  PackedDib* saved = v->m_Doc.CopyImage();
  // Reopened in a new window: the same rows and the same layer block.
  v->m_Doc.m_Path.clear();   // so the reopen makes a new window rather than activating this one
  ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(path)));
  zv::test::PumpPosted();
  CScopeView* r = g_ImageViews.back();
  ASSERT_NE(r, v);
  ASSERT_NE(r->m_Doc.m_Image, nullptr);
  ASSERT_EQ(dib_width(r->m_Doc.m_Image), 120);
  for (int y = 0; y < 80; ++y) ASSERT_EQ(std::memcmp(dib_row(r->m_Doc.m_Image, y), dib_row(saved, y), 120 * 3), 0) << y;
  std::vector<uint8_t> reread;
  zv::layers::WriteLayerBlock(r->m_Layers, reread, 0, 0);
  EXPECT_EQ(reread, layers);
  EXPECT_FALSE(r->m_Doc.IsModified());
  EXPECT_EQ(Title(r), u"round.tft");
  dib_free(saved);
}

// A JPEG file that lacks its end opens in its window with one message: the picture is incomplete.
TEST_F(ImageWindows, AJpegCutShortOpensWithANoteThatItIsIncomplete) {
  DeleteFileW(W(File(u"0001.jpg")));
  CScopeView* v = NewView(64, 48);
  v->m_Number = 1;
  SendMessageW(v->m_Frame->m_hWnd, WM_COMMAND, ID_QUICKSAVE, 0);
  const std::u16string path = File(u"0001.jpg");
  HANDLE f = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  SetFilePointer(f, static_cast<LONG>(GetFileSize(f, nullptr) - 2), nullptr, FILE_BEGIN);   // no end marker
  SetEndOfFile(f);
  CloseHandle(f);
  v->m_Doc.m_Path.clear();   // so the open makes a new window
  g_app.messages.clear();
  ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(path)));
  zv::test::PumpPosted();
  CScopeView* r = g_ImageViews.back();
  ASSERT_NE(r, v);
  ASSERT_NE(r->m_Doc.m_Image, nullptr);
  EXPECT_EQ(dib_width(r->m_Doc.m_Image), 64);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], u"The picture is incomplete: the file ends early and the missing part is filled in.");
}

TEST_F(ImageWindows, QuickSaveNamesAndSaveAllWithYesToAll) {
  for (const char16_t* n : {u"0001.jpg", u"0001(2).jpg"}) DeleteFileW(W(File(n)));
  CScopeView* v = NewView(64, 48);
  v->m_Number = 1;   // the first image of a session
  SendMessageW(v->m_Frame->m_hWnd, WM_COMMAND, ID_QUICKSAVE, 0);
  EXPECT_NE(GetFileAttributesW(W(File(u"0001.jpg"))), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Title(v), u"0001.jpg");
  EXPECT_TRUE(v->m_Doc.QuickSaveImage(v->m_Doc.m_Image, 0.0));
  EXPECT_NE(GetFileAttributesW(W(File(u"0001(2).jpg"))), INVALID_FILE_ATTRIBUTES);

  // Two modified images with files: one "Save Files" prompt; Yes to All saves both without more questions.
  const std::u16string a = WriteBmp(u"all_a.bmp", 32, 32), b = WriteBmp(u"all_b.bmp", 32, 32);
  ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(a)));
  ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(b)));
  zv::test::PumpPosted();
  const auto before = zv::test::ReadFileBytes(a);
  std::vector<CScopeView*> two(g_ImageViews.end() - 2, g_ImageViews.end());
  for (CScopeView* w : two) w->SetImage(Picture(40, 30), nullptr, 0);
  EXPECT_EQ(Title(two[0]), u"all_a.bmp*");
  g_app.messages.clear();
  EXPECT_TRUE(Played(L"Save Files", {[](HWND d) { ClickItem(d, IDC_PROMPT_YESALL); }},
                     [] { return zv::views::PromptSaveModified(); }));
  EXPECT_EQ(zv::views::g_SavePromptAnswer, 4);
  EXPECT_TRUE(zv::views::SaveAllModified());
  EXPECT_TRUE(g_app.messages.empty());
  for (CScopeView* w : two) EXPECT_FALSE(w->m_Doc.IsModified());
  EXPECT_EQ(Title(two[0]), u"all_a.bmp");
  EXPECT_NE(zv::test::ReadFileBytes(a), before);
  // Cancel in the prompt stops the closing: every window stays, still modified (changed again: the
  // picture just saved would be the file's own).
  for (CScopeView* w : two) w->SetImage(Picture(30, 40), nullptr, 0);
  EXPECT_FALSE(Played(L"Save Files", {[](HWND d) { ClickItem(d, IDC_PROMPT_CANCEL); }},
                      [] { return zv::views::PromptSaveModified(); }));
  for (CScopeView* w : two) {
    EXPECT_TRUE(IsWindow(w->m_Frame->m_hWnd));
    EXPECT_TRUE(w->m_Doc.IsModified());
  }
  // A view asked on its own (no shared answer) that is answered Cancel refuses to close.
  zv::views::g_SavePromptAnswer = 0;
  g_app.answers = {IDCANCEL};
  EXPECT_FALSE(zv::views::SaveAllModified());
  EXPECT_EQ(g_app.messages.size(), 1u);
}

TEST_F(ImageWindows, AFailedSaveKeepsTheFileTheStarAndSaysWhy) {
  // The file is held open by another program that lets nobody replace it.
  const std::u16string path = File(u"kept.tft");
  const char original[] = "original bytes";
  zv::test::WriteFileBytes(path, original, sizeof original);
  HANDLE held = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CScopeView* v = NewView(50, 40);
  g_app.messages.clear();
  v->m_Doc.SaveToFile(W(path), nullptr);
  CloseHandle(held);
  const auto now = zv::test::ReadFileBytes(path);
  ASSERT_EQ(now.size(), sizeof original);
  EXPECT_EQ(std::memcmp(now.data(), original, sizeof original), 0);
  EXPECT_TRUE(v->m_Doc.IsModified());
  EXPECT_EQ(Title(v).back(), u'*');
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(path), std::u16string::npos);
  EXPECT_NE(g_app.messages[0].find(u"\n"), std::u16string::npos) << "the system's reason follows";
}

// A file holding more than the window shows (16-bit grey samples, transparency) is read as the window
// holds it; saving over that file, or in a format that could have kept what it held, asks first, and
// No writes nothing. A plain picture, or a format that never holds it, is saved without a question.
TEST_F(ImageWindows, SavingAwayWhatTheOpenedFileHeldAsksFirst) {
  struct Case {
    const char16_t* name;
    cv::Mat picture;
  };
  cv::Mat deep(30, 40, CV_16UC1), alpha(30, 40, CV_8UC4, cv::Scalar(10, 20, 30, 128)), plain(30, 40, CV_8UC3);
  for (int y = 0; y < deep.rows; ++y)
    for (int x = 0; x < deep.cols; ++x) deep.at<uint16_t>(y, x) = static_cast<uint16_t>(1000 * x + y);
  plain.setTo(cv::Scalar(5, 6, 7));
  const Case rich[] = {{u"deep.tif", deep}, {u"alpha.png", alpha}};
  auto write = [&](const char16_t* name, const cv::Mat& m) {
    std::vector<uint8_t> bytes;
    const std::u16string n(name);
    EXPECT_TRUE(cv::imencode(n.substr(n.rfind(u'.')) == u".tif" ? ".tif" : ".png", m, bytes));
    zv::test::WriteFileBytes(File(name), bytes.data(), bytes.size());
    return File(name);
  };
  auto open = [&](const std::u16string& path) -> CScopeView* {
    if (!zv::views::OpenImagePath(HeapCopy(path))) return nullptr;
    zv::test::PumpPosted();
    for (CScopeView* v : g_ImageViews)
      if (v->m_Doc.m_Path == path) return v;
    return nullptr;
  };
  for (const Case& c : rich) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const std::u16string path = write(c.name, c.picture);
    const auto original = zv::test::ReadFileBytes(path);
    CScopeView* v = open(path);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(dib_bit_count(v->m_Doc.m_Image), c.picture.channels() == 1 ? 8 : 24) << "read as the window holds it";
    ASSERT_TRUE(v->m_Commands.CmdInvert());
    // Save over the file: asked, No keeps the file as it was.
    g_app.messages.clear();
    g_app.answers = {IDNO};
    EXPECT_EQ(v->DoFileSave(), 0);
    ASSERT_EQ(g_app.messages.size(), 1u) << "no question before losing what the file holds";
    EXPECT_NE(g_app.messages[0].find(path), std::u16string::npos);
    EXPECT_EQ(zv::test::ReadFileBytes(path), original);
    EXPECT_EQ(Title(v).back(), u'*');
    // Another file of a format that could have kept it: asked as well.
    const std::u16string copy = File((std::u16string(u"copy_") + c.name).c_str());
    g_app.messages.clear();
    g_app.answers = {IDNO};
    v->m_Doc.SaveToFile(W(copy), nullptr);
    EXPECT_EQ(g_app.messages.size(), 1u);
    EXPECT_EQ(GetFileAttributesW(W(copy)), INVALID_FILE_ATTRIBUTES);
    // A JPEG never held it: written at once, and the window follows that file.
    const std::u16string jpeg = File((std::u16string(c.name) + u".jpg").c_str());
    g_app.messages.clear();
    v->m_Doc.SaveToFile(W(jpeg), nullptr);
    EXPECT_TRUE(g_app.messages.empty());
    EXPECT_NE(GetFileAttributesW(W(jpeg)), INVALID_FILE_ATTRIBUTES);
    v->m_Flags = 0;
    v->m_Frame->SendMessage(WM_CLOSE);
    zv::test::PumpPosted();
  }
  // A plain picture is saved over its file without a question.
  CScopeView* v = open(write(u"plain.png", plain));
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->m_Commands.CmdInvert());
  g_app.messages.clear();
  EXPECT_EQ(v->DoFileSave(), 1);
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_NE(Title(v).back(), u'*');
}

TEST_F(ImageWindows, BadInputGivesAClearErrorAndNoWindow) {
  const std::u16string empty = File(u"empty.bmp"), cut = File(u"cut.bmp"), huge = File(u"huge.bmp"),
                       percent = File(u"100%n%s.bmp"), tft = File(u"cut.tft");
  zv::test::WriteFileBytes(empty, "", 0);
  PackedDib* d = Picture(64, 64);
  auto bytes = BmpBytes(d);
  dib_free(d);
  zv::test::WriteFileBytes(cut, bytes.data(), bytes.size() / 2);
  zv::test::WriteFileBytes(tft, bytes.data(), bytes.size() / 2);
  auto big = bytes;
  const int32_t side = 100000;
  std::memcpy(&big[14 + 4], &side, 4);
  std::memcpy(&big[14 + 8], &side, 4);
  zv::test::WriteFileBytes(huge, big.data(), big.size());
  for (const auto& p : {empty, cut, huge, tft}) {
    g_app.messages.clear();
    EXPECT_TRUE(zv::views::OpenImagePath(HeapCopy(p)));   // a window was made for the file ...
    zv::test::PumpPosted();
    EXPECT_TRUE(g_ImageViews.empty()) << "a window is left for a damaged file";   // ... and closed
  }
  // "%n" in a name is only text.
  zv::test::WriteFileBytes(percent, bytes.data(), bytes.size());
  EXPECT_TRUE(zv::views::OpenImagePath(HeapCopy(percent)));
  zv::test::PumpPosted();
  ASSERT_EQ(g_ImageViews.size(), 1u);
  EXPECT_EQ(Title(g_ImageViews[0]), u"100%n%s.bmp");
  // Paths of 259 to 261 characters: 259 is the longest a window holds and opens; longer ones are
  // refused with a message and no window.
  for (size_t length : {259u, 260u, 261u}) {
    std::u16string p = folder_ + u"\\";
    while (p.size() < length - 4) p += u'x';
    p += u".bmp";
    ASSERT_EQ(p.size(), length);
    zv::test::WriteFileBytes(p, bytes.data(), bytes.size());
    const size_t before = g_ImageViews.size();
    g_app.messages.clear();
    const bool opened = zv::views::OpenImagePath(HeapCopy(p));
    zv::test::PumpPosted();
    if (length == 259) {
      EXPECT_TRUE(opened);
      ASSERT_EQ(g_ImageViews.size(), before + 1);
      EXPECT_EQ(g_ImageViews.back()->m_Doc.m_Path, p);
    } else {
      EXPECT_FALSE(opened) << length;
      EXPECT_EQ(g_app.messages.size(), 1u) << length;
      EXPECT_EQ(g_ImageViews.size(), before);
    }
    DeleteFileW(W(p));
  }
  EXPECT_FALSE(zv::views::OpenImagePath(nullptr));
  EXPECT_FALSE(zv::views::OpenImagePath(HeapCopy(u"")));
}

TEST_F(ImageWindows, FramesLayOutRulersViewAndSliderAndCarryGridAndCloseCommands) {
  CScopeView* still = NewView(100, 100);
  CScopeFrame* ser = CreateImageChildFrame(RUNTIME_CLASS(CSerFrame));
  ASSERT_NE(ser, nullptr);
  zv::test::PumpPosted();
  EXPECT_EQ(ser->Kind(), kViewSer);
  const int T = CScopeFrame::RulerThickness(), S = CScopeFrame::SliderHeight();
  for (CScopeFrame* f : {FrameOf(still), ser}) {
    CRect client, view, horz, vert;
    f->GetClientRect(&client);
    auto child = [&](UINT id, CRect* r) {
      HWND w = GetDlgItem(f->m_hWnd, static_cast<int>(id));
      ASSERT_NE(w, nullptr) << id;
      GetWindowRect(w, r);
      MapWindowPoints(nullptr, f->m_hWnd, reinterpret_cast<POINT*>(r), 2);
    };
    child(kViewId, &view);
    child(kHorzRulerId, &horz);
    child(kVertRulerId, &vert);
    EXPECT_EQ(horz, CRect(0, 0, client.Width(), T));
    EXPECT_EQ(vert, CRect(0, T, T, client.Height()));
    // The SER window keeps the slider's strip at the bottom even while the slider is hidden.
    const int bottom = f == ser ? client.Height() - S : client.Height();
    EXPECT_EQ(view, CRect(T, T, client.Width(), bottom));
  }
  HWND slider = GetDlgItem(ser->m_hWnd, static_cast<int>(kSeekSliderId));
  ASSERT_NE(slider, nullptr);
  EXPECT_FALSE(IsWindowVisible(slider));
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100);

  // Manual grids: chosen in one window, stored, and Remove All Grids empties that window's lines.
  MemoryProfile profile;
  zv::views::Services().profile_writer = &profile;
  still->m_Grids.push_back({1, 20});
  SendMessageW(still->m_Frame->m_hWnd, WM_COMMAND, ID_GRID_MANUAL, 0);
  EXPECT_EQ(zv::views::Services().grid_mode, 2);
  EXPECT_EQ(profile.ints["Ruler/Grid"], 2);
  SendMessageW(still->m_Frame->m_hWnd, WM_COMMAND, ID_GRID_REMOVE_ALL, 0);
  EXPECT_TRUE(still->m_Grids.empty());
  SendMessageW(still->m_Frame->m_hWnd, WM_COMMAND, ID_GRID_NONE, 0);
  EXPECT_EQ(profile.ints["Ruler/Grid"], 0);
  zv::views::Services().profile_writer = nullptr;

  // Close All But This keeps the window it came from; Close closes the tab's window.
  SendMessageW(still->m_Frame->m_hWnd, WM_COMMAND, ID_CLOSE_ALL_BUT_THIS, 0);
  zv::test::PumpPosted();
  ASSERT_EQ(g_ImageViews.size(), 1u);
  EXPECT_EQ(g_ImageViews[0], still);
  SendMessageW(still->m_Frame->m_hWnd, WM_COMMAND, ID_CLOSE_ALL_BUT_THIS, 0);   // the only window: nothing closes
  zv::test::PumpPosted();
  EXPECT_EQ(g_ImageViews.size(), 1u);
  still->m_Flags = 0;
  SendMessageW(still->m_Frame->m_hWnd, WM_COMMAND, ID_CLOSE_TAB, 0);
  zv::test::PumpPosted();
  EXPECT_TRUE(g_ImageViews.empty());
}

TEST_F(ImageWindows, AstronomyModeSavesAndOpensFitsThroughOurReader) {
  auto& svc = zv::views::Services();
  svc.astronomy = true;
  CScopeView* v = NewView(48, 32);
  const std::u16string path = File(u"frame.fits");
  DeleteFileW(W(path));
  v->m_Doc.SaveToFile(W(path), nullptr);
  EXPECT_FALSE(v->m_Doc.IsModified());
  PackedDib* saved = v->m_Doc.CopyImage();
  v->m_Doc.m_Path.clear();
  ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(path)));
  zv::test::PumpPosted();
  CScopeView* r = g_ImageViews.back();
  svc.astronomy = false;
  ASSERT_NE(r, v);
  ASSERT_NE(r->m_Doc.m_Image, nullptr);
  ASSERT_EQ(dib_width(r->m_Doc.m_Image), 48);
  for (int y = 0; y < 32; ++y) ASSERT_EQ(std::memcmp(dib_row(r->m_Doc.m_Image, y), dib_row(saved, y), 48 * 3), 0) << y;
  EXPECT_TRUE(r->m_Flags & VF_FROMFILE);
  dib_free(saved);
}

// A CF_DIB block on the clipboard: a header of header_size bytes (40, 108 or 124) for a w x h 16-bit
// 5-6-5 bit-field picture, the masks and the rows.
void PutClipboardDib(HWND owner, uint32_t header_size, int32_t w, int32_t h, size_t cut = 0) {
  const size_t stride = (static_cast<size_t>(w) * 2 + 3) & ~size_t{3};
  const size_t masks = header_size == 40 ? 12 : 0;
  const size_t rows = w > 0 && w < 4096 && h > 0 && h < 4096 ? stride * static_cast<size_t>(h) : 64;
  std::vector<uint8_t> block(header_size + masks + rows, 0);
  DibInfoHeader hdr{};
  hdr.biSize = header_size;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biPlanes = 1;
  hdr.biBitCount = 16;
  hdr.biCompression = 3;   // BI_BITFIELDS
  std::memcpy(block.data(), &hdr, sizeof hdr);
  const uint32_t m[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(block.data() + 40, m, sizeof m);   // in the V4/V5 header or right after the 40 bytes
  for (size_t i = header_size + masks; i + 1 < block.size(); i += 2) block[i + 1] = 0xF8;   // pure red
  const size_t size = block.size() - cut;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(g), block.data(), size);
  GlobalUnlock(g);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_DIB, g);
  CloseClipboard();
}

TEST_F(ImageWindows, PastedBitFieldPicturesOpenAsTwentyFourBitAndDamagedOnesAreRefused) {
  for (uint32_t header : {40u, 124u}) {
    PutClipboardDib(host_->m_hWnd, header, 30, 20);
    ASSERT_TRUE(zv::views::PasteAsNewFile(host_->m_hWnd)) << header;
    zv::test::PumpPosted();
    CScopeView* v = g_ImageViews.back();
    EXPECT_EQ(dib_bit_count(v->m_Doc.m_Image), 24);
    EXPECT_EQ(dib_width(v->m_Doc.m_Image), 30);
    EXPECT_EQ(dib_row(v->m_Doc.m_Image, 3)[2], 255) << "red stays red";
    EXPECT_EQ(dib_row(v->m_Doc.m_Image, 3)[0], 0);
  }
  const size_t before = g_ImageViews.size();
  PutClipboardDib(host_->m_hWnd, 40, 100000, 100000);   // claims far more rows than it holds
  EXPECT_FALSE(zv::views::PasteAsNewFile(host_->m_hWnd));
  PutClipboardDib(host_->m_hWnd, 124, 30, 20, 200);   // truncated rows
  EXPECT_FALSE(zv::views::PasteAsNewFile(host_->m_hWnd));
  EXPECT_EQ(g_ImageViews.size(), before);
}

}   // namespace

// ---- editing in the view: the selection band, the command layer and its undo steps, the clipboard ----

// The undo pane's list as the history fills it.
class RowsSink : public UrListSink {
 public:
  void DeleteAllRows() override { rows.clear(); }
  void DeleteRow(int row) override { rows.erase(rows.begin() + row); }
  void InsertRow(int row, const char16_t* index_text, const char16_t* name) override {
    rows.insert(rows.begin() + row, std::u16string(index_text) + u" " + name);
  }
  void SetIndexText(int row, const char16_t* index_text) override {
    const std::u16string& r = rows[static_cast<size_t>(row)];
    rows[static_cast<size_t>(row)] = std::u16string(index_text) + r.substr(r.find(u' '));
  }
  void CheckOnly(int) override {}
  std::vector<std::u16string> rows;
};

class ViewEditing : public ImageWindows {
 protected:
  void SetUp() override {
    UrInit();
    UrSetListSink(&sink_);
    g_MouseMode = MM_IMAGESELECT;   // a layer made current by an earlier case left it for the hand
    ImageWindows::SetUp();
  }
  void TearDown() override {
    ImageWindows::TearDown();
    UrSetListSink(nullptr);
    UrShutdown();
  }
  // Client point of an image point at the view's zoom.
  static LPARAM At(CScopeView* v, float x, float y) {
    const CPoint p = v->ImageToClient(x, y);
    return MAKELPARAM(p.x, p.y);
  }
  static void Drag(CScopeView* v, float x0, float y0, float x1, float y1) {
    PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, x0, y0));
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(v, (x0 + x1) / 2, (y0 + y1) / 2));
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(v, x1, y1));
    PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, x1, y1));
    zv::test::PumpPosted();
  }
  // A key with Shift or Ctrl held, as the view reads the key state.
  static void Key(CScopeView* v, UINT key, int modifier) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    BYTE saved[256];
    std::memcpy(saved, state, sizeof state);
    if (modifier) state[modifier] = 0x80;
    SetKeyboardState(state);
    SendMessageW(v->m_hWnd, WM_KEYDOWN, key, 1);
    SetKeyboardState(saved);
    zv::test::PumpPosted();
  }
  static std::vector<uint8_t> Pixels(const PackedDib* d) {
    const auto* p = reinterpret_cast<const uint8_t*>(d);
    return std::vector<uint8_t>(p, p + dib_total_size(d));
  }
  RowsSink sink_;
};

TEST_F(ViewEditing, ABandReadsItsRectangleAHandleDraggedPastItsOppositeSwapsAndShiftCCropsAsOneStep) {
  std::vector<std::u16string> panes;
  zv::views::Services().set_pane_text = [&](UINT pane, const std::u16string& t) {
    if (pane == kPaneSelection) panes.push_back(t);
  };
  CScopeView* v = NewView(300, 200);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{1, 1}));
  EXPECT_EQ(sink_.rows, (std::vector<std::u16string>{u"1 Open"}));
  Drag(v, 10, 10, 110, 60);
  EXPECT_TRUE(v->m_Flags & VF_SELECTION);
  EXPECT_EQ(v->m_Select.SelectionText(), u"10,10 100x50");
  ASSERT_FALSE(panes.empty());
  EXPECT_EQ(panes.back(), u"10,10 100x50");
  // Handle 1 (top-left) dragged past handle 5 (bottom-right) becomes handle 5.
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, 10, 10));
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(v, 150, 90));
  zv::test::PumpPosted();
  EXPECT_EQ(v->m_Select.m_DragHandle, 5);
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, 150, 90));
  zv::test::PumpPosted();
  EXPECT_EQ(v->m_Select.SelectionText(), u"110,60 40x30");
  v->UpdateWindow();
  zv::test::SaveScreenPicture("image_window_selection");
  // A band is kept inside the picture.
  Drag(v, 250, 150, 400, 300);
  EXPECT_EQ(v->m_Select.SelectionText(), u"250,150 50x50");
  Drag(v, 10, 10, 110, 60);
  PackedDib* before = v->m_Doc.CopyImage();
  Key(v, 'C', VK_SHIFT);
  ASSERT_EQ(dib_width(v->m_Doc.m_Image), 100);
  ASSERT_EQ(std::abs(dib_height(v->m_Doc.m_Image)), 50);
  EXPECT_EQ(sink_.rows, (std::vector<std::u16string>{u"1 Open", u"2 Crop"}));
  EXPECT_TRUE(v->m_Doc.IsModified());
  EXPECT_EQ(Title(v).back(), u'*');
  EXPECT_FALSE(v->m_Select.HasSelection());
  // The cropped picture's first pixel is the old (10, 10).
  for (int y : {0, 49}) EXPECT_EQ(std::memcmp(dib_row(v->m_Doc.m_Image, y), dib_row(before, 10 + y) + 30, 300), 0) << y;
  dib_free(before);
  // Shift+C without a selection does nothing.
  Key(v, 'C', VK_SHIFT);
  EXPECT_EQ(sink_.rows.size(), 2u);
  zv::views::Services().set_pane_text = nullptr;
}

TEST_F(ViewEditing, BackwardTwiceGivesStepOneExactlyANewCommandCutsTheLaterStepsAndShapesFollowCrops) {
  CScopeView* v = NewView(120, 80);
  ASSERT_NE(v, nullptr);
  const std::vector<uint8_t> opened = Pixels(v->m_Doc.m_Image);
  ASSERT_TRUE(v->m_Commands.CmdInvert());
  ASSERT_TRUE(v->m_Commands.CmdFlipHorizontal());
  ASSERT_TRUE(v->m_Commands.CmdFlipVertical());
  ASSERT_EQ(sink_.rows.size(), 4u);
  UrStepBackward();
  UrStepBackward();
  ASSERT_TRUE(v->m_Commands.CmdInvert());   // back at step 2: inverting again gives step 1's pixels
  UrStepBackward();
  EXPECT_EQ(Pixels(v->m_Doc.m_Image), Pixels(UrFindEntry(v)->steps[1].image));
  UrStepBackward();
  EXPECT_EQ(Pixels(v->m_Doc.m_Image), opened);
  // The new command cut the two flips.
  EXPECT_EQ(sink_.rows, (std::vector<std::u16string>{u"1 Open", u"2 Invert", u"3 Invert"}));
  UrStepForward();
  ASSERT_TRUE(v->m_Commands.CmdGrey());
  EXPECT_EQ(sink_.rows, (std::vector<std::u16string>{u"1 Open", u"2 Invert", u"3 Gray Scale"}));
}

// The "*" follows the pixels of an opened file: undoing every step takes it away, redoing brings it
// back, and a filter dialog cancelled on the opened picture leaves it unmarked (on a changed one,
// marked).
TEST_F(ViewEditing, TheModifiedMarkFollowsThePixelsThroughUndoAndCancelledFilters) {
  ASSERT_TRUE(zv::views::OpenImagePath(HeapCopy(WriteBmp(u"marked.bmp", 96, 64))));
  zv::test::PumpPosted();
  ASSERT_EQ(g_ImageViews.size(), 1u);
  CScopeView* v = g_ImageViews[0];
  ASSERT_NE(Title(v).back(), u'*');
  ASSERT_TRUE(v->m_Commands.CmdInvert());
  ASSERT_TRUE(v->m_Commands.CmdFlipHorizontal());
  EXPECT_EQ(Title(v).back(), u'*');
  UrStepBackward();
  EXPECT_EQ(Title(v).back(), u'*') << "one step is still taken";
  UrStepBackward();
  EXPECT_NE(Title(v).back(), u'*') << "every step undone";
  EXPECT_FALSE(v->m_Doc.IsModified());
  UrStepForward();
  EXPECT_EQ(Title(v).back(), u'*');
  UrStepBackward();
  EXPECT_NE(Title(v).back(), u'*');
  struct Filter {
    UINT id;
    const WCHAR* caption;
  };
  const Filter filters[] = {{IDM_FILTER_BILATERAL, L"Bilateral Filter"},
                            {IDM_FILTER_UNSHARP, L"Unsharp Mask"},
                            {IDM_FILTER_CLAHE, L"Histogram Equalization"}};
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.id);
    Played(f.caption, {[](HWND d) { ClickItem(d, IDCANCEL); }}, [&] { return v->m_Commands.RunImageCommandId(f.id); });
    zv::test::PumpPosted();
    EXPECT_NE(Title(v).back(), u'*');
    EXPECT_FALSE(v->m_Doc.IsModified());
  }
  ASSERT_TRUE(v->m_Commands.CmdInvert());
  Played(L"Unsharp Mask", {[](HWND d) { ClickItem(d, IDCANCEL); }},
         [&] { return v->m_Commands.RunImageCommandId(IDM_FILTER_UNSHARP); });
  EXPECT_EQ(Title(v).back(), u'*') << "the inverted picture is still not the file's";
}

TEST_F(ViewEditing, AShapeStaysOnItsImagePointThroughCropBackwardAndForward) {
  CScopeView* v = NewView(200, 150);
  ASSERT_NE(v, nullptr);
  zv::layers::CLayer* layer = v->m_Layers.AddLayer(u"Layer 1");
  ASSERT_NE(layer, nullptr);
  auto* point = new zv::layers::Point(zv::layers::LayerState(), zv::layers::Pt{60, 50});
  layer->AddShape(point);
  const zv::layers::Rc at = point->rect_;
  v->m_Select.m_Rect = {20.f, 10.f, 120.f, 110.f};
  v->m_Flags |= VF_SELECTION;
  ASSERT_TRUE(v->m_Commands.CmdCrop());
  EXPECT_EQ(point->rect_.left, at.left - 20);
  EXPECT_EQ(point->rect_.top, at.top - 10);
  UrStepBackward();
  EXPECT_EQ(dib_width(v->m_Doc.m_Image), 200);
  EXPECT_EQ(point->rect_.left, at.left);
  EXPECT_EQ(point->rect_.top, at.top);
  UrStepForward();
  EXPECT_EQ(dib_width(v->m_Doc.m_Image), 100);
  EXPECT_EQ(point->rect_.left, at.left - 20);
  EXPECT_EQ(point->rect_.top, at.top - 10);
}

TEST_F(ViewEditing, CtrlCCopiesTheRoundedSelectionAndADamagedClipboardPictureIsRefused) {
  CScopeView* v = NewView(64, 40);
  ASSERT_NE(v, nullptr);
  v->m_Select.m_Rect = {10.4f, 5.f, 20.6f, 15.f};
  v->m_Flags |= VF_SELECTION;
  Key(v, 'C', VK_CONTROL);
  ASSERT_TRUE(OpenClipboard(v->m_hWnd));
  HGLOBAL h = GetClipboardData(CF_DIB);
  ASSERT_NE(h, nullptr);
  const auto* d = static_cast<const PackedDib*>(GlobalLock(h));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dib_width(d), 11);
  EXPECT_EQ(std::abs(dib_height(d)), 10);
  // Its first pixel is the picture's (10, 5): blue x, green y.
  const uint8_t* top = reinterpret_cast<const uint8_t*>(d) + 40 + static_cast<size_t>(((11 * 3 + 3) & ~3) * 9);
  EXPECT_EQ(top[0], 10);
  EXPECT_EQ(top[1], 5);
  GlobalUnlock(h);
  CloseClipboard();
  // A clipboard DIB whose header claims more rows than it holds opens no window.
  const size_t views = g_ImageViews.size();
  ASSERT_TRUE(OpenClipboard(v->m_hWnd));
  EmptyClipboard();
  HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE, 60);
  auto* hdr = static_cast<BITMAPINFOHEADER*>(GlobalLock(bad));
  std::memset(hdr, 0, 60);
  hdr->biSize = 40;
  hdr->biWidth = 5000;
  hdr->biHeight = 5000;
  hdr->biPlanes = 1;
  hdr->biBitCount = 24;
  GlobalUnlock(bad);
  SetClipboardData(CF_DIB, bad);
  CloseClipboard();
  EXPECT_FALSE(zv::views::PasteAsNewFile(v->m_hWnd));
  zv::test::PumpPosted();
  EXPECT_EQ(g_ImageViews.size(), views);
}

TEST_F(ViewEditing, RulersAtFullSizeFollowTheImageAndAGuideDroppedOffThePictureIsRemoved) {
  CScopeView* v = NewView(400, 300);
  ASSERT_NE(v, nullptr);
  CScopeFrame* f = FrameOf(v);
  ASSERT_NE(f->m_HorzRuler.m_hWnd, nullptr);
  // The rulers know where the picture starts once the view has told them.
  CPoint left_top = v->ImageToClient(0, 0);
  EXPECT_EQ(f->m_HorzRuler.Origin(), left_top.x);
  EXPECT_EQ(f->m_VertRuler.Origin(), left_top.y);
  // A guide dropped on the picture is kept, at its image position; dropped off the picture it goes.
  const int x_screen = v->GuideScreenPos(1, 50);
  v->EndGuideDrag(1, x_screen, -1);
  ASSERT_EQ(v->m_Guides.size(), 1u);
  EXPECT_EQ(v->m_Guides[0].orientation, 1);
  EXPECT_EQ(v->m_Guides[0].position, 50);
  v->EndGuideDrag(1, v->GuideScreenPos(1, 0) - 30, 0);
  EXPECT_TRUE(v->m_Guides.empty());
  // The manual grid mode reaches the overlay; a guide line shows in the picture.
  SendMessageW(f->m_hWnd, WM_COMMAND, ID_GRID_MANUAL, 0);
  v->EndGuideDrag(1, v->GuideScreenPos(1, 120), -1);
  v->m_Select.m_Rect = {20.f, 20.f, 100.f, 80.f};
  v->m_Flags |= VF_SELECTION;
  v->Invalidate(TRUE);
  f->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  zv::test::PumpPosted();
  HDC dc = GetDC(v->m_hWnd);
  const CPoint g = v->ImageToClient(120, 150);
  const COLORREF line = GetPixel(dc, g.x, g.y), beside = GetPixel(dc, g.x + 3, g.y);
  ReleaseDC(v->m_hWnd, dc);
  EXPECT_NE(line, beside);
  zv::test::SaveScreenPicture("image_window_rulers_selection_guide");
  SendMessageW(f->m_hWnd, WM_COMMAND, ID_GRID_NONE, 0);
}

// What a window shows in its client area, row by row.
std::vector<COLORREF> ClientPixels(HWND wnd, CRect* size) {
  ::GetClientRect(wnd, size);
  HDC dc = ::GetDC(wnd);
  HDC mem = ::CreateCompatibleDC(dc);
  HBITMAP bmp = ::CreateCompatibleBitmap(dc, size->Width(), size->Height());
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, size->Width(), size->Height(), dc, 0, 0, SRCCOPY);
  std::vector<COLORREF> out;
  for (int y = 0; y < size->Height(); ++y)
    for (int x = 0; x < size->Width(); ++x) out.push_back(::GetPixel(mem, x, y));
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(wnd, dc);
  return out;
}

TEST_F(ViewEditing, TheRulerLabelsStayWholeWhereTheCursorMarkCrossedThem) {
  CScopeView* v = NewView(4000, 3000);
  ASSERT_NE(v, nullptr);
  CScopeFrame* f = FrameOf(v);
  // 200 %: the view scrolls by itself to keep its middle, and the labels move with the picture.
  SendMessageW(f->m_hWnd, WM_COMMAND, 31179, 0);
  v->m_Zoom.CentreOn(CPoint(1500, 1200));
  SendMessageW(f->m_hWnd, WM_COMMAND, 31181, 0);
  ASSERT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{200, 100}));
  f->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  zv::test::PumpPosted();
  // The pointer crosses the picture from left to right and up and down, a few pixels at a time: each
  // step moves the rulers' marks, and each ruler repaints the strips the marks leave.
  CRect c;
  v->GetClientRect(&c);
  for (int x = 4; x < c.right - 4; x += 3) {
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, c.bottom / 2));
    zv::test::PumpPosted();
  }
  int last_y = 4;
  for (int y = 4; y < c.bottom - 4; y += 3) {
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(c.right - 6, y));
    zv::test::PumpPosted();
    last_y = y;
  }
  zv::test::PumpPosted();
  ASSERT_TRUE(f->m_HorzRuler.MarkVisible());
  // Each ruler shows what a whole repaint of it shows, but for the three columns (rows) of its mark.
  for (CScopeRuler* ruler : {&f->m_HorzRuler, &f->m_VertRuler}) {
    const bool horizontal = ruler == &f->m_HorzRuler;
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    ruler->UpdateWindow();
    CRect size;
    const std::vector<COLORREF> seen = ClientPixels(ruler->m_hWnd, &size);
    ruler->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::vector<COLORREF> whole = ClientPixels(ruler->m_hWnd, &size);
    POINT mark = {c.right - 6, last_y};
    ::ClientToScreen(v->m_hWnd, &mark);
    ::ScreenToClient(ruler->m_hWnd, &mark);
    int differ = 0, text = 0;
    for (int y = 0; y < size.Height(); ++y)
      for (int x = 0; x < size.Width(); ++x) {
        const int along = horizontal ? x : y;
        if (std::abs(along - (horizontal ? mark.x : mark.y)) <= 2) continue;
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(size.Width()) + static_cast<size_t>(x);
        differ += seen[i] != whole[i];
        text += whole[i] != whole[0];
      }
    EXPECT_GT(text, 200) << "the ruler shows no ticks or labels";
    EXPECT_EQ(differ, 0) << "pixels of labels the mark crossed are missing";
  }
  zv::test::SaveScreenPicture("image_window_rulers_after_pointer");
}

// The undo pane docked in the main window lists the steps of the active image window.
TEST_F(ViewEditing, TheUndoPaneListsOpenAndCropAfterABandAndShiftC) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  host_->EnableDocking(CBRS_ALIGN_ANY);
  auto* pane = new CUrImplPane;
  ASSERT_TRUE(pane->Create(L"Undo/Redo", host_, CRect(0, 0, 260, 400), TRUE, 23,
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_LEFT | CBRS_FLOAT_MULTI));
  pane->EnableDocking(CBRS_ALIGN_ANY);
  host_->DockPane(pane);
  host_->RecalcLayout();
  zv::test::PumpPosted();
  CScopeView* v = NewView(320, 240);
  ASSERT_NE(v, nullptr);
  Drag(v, 10, 10, 110, 60);
  Key(v, 'C', VK_SHIFT);
  v->m_Select.SelectAll();
  CListCtrl& list = pane->List();
  ASSERT_EQ(list.GetItemCount(), 2);
  std::vector<std::u16string> rows;
  for (int i = 0; i < 2; ++i) {
    WCHAR index[16] = {}, name[80] = {};
    ListView_GetItemText(list.m_hWnd, i, 1, index, 16);
    ListView_GetItemText(list.m_hWnd, i, 2, name, 80);
    rows.push_back(U(index) + u" " + U(name));
  }
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"1 Open", u"2 Crop"}));
  host_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  zv::test::PumpPosted();
  zv::test::SaveScreenPicture("image_window_undo_pane_rulers_selection");
  pane->DestroyWindow();
  delete pane;
}

// Tiny pictures: a band, Select All, crop and copy neither crash nor leave a selection outside.
TEST_F(ViewEditing, OneByOneAndOneByNPicturesEditSafely) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {1, 40}, {40, 1}}) {
    CScopeView* v = NewView(w, h);
    ASSERT_NE(v, nullptr) << w << "x" << h;
    Drag(v, 0, 0, 500, 500);
    if (v->m_Select.HasSelection()) {
      EXPECT_LE(v->m_Select.m_Rect.right, static_cast<float>(w));
      EXPECT_LE(v->m_Select.m_Rect.bottom, static_cast<float>(h));
    }
    v->m_Select.SelectAll();
    EXPECT_EQ(v->m_Select.SelectionText(), zv::edit::SelectionPaneText(u"%d,%d %dx%d", {0, 0, float(w), float(h)}));
    EXPECT_TRUE(v->m_Select.CopySelection());
    EXPECT_TRUE(v->m_Commands.CmdCrop());   // the whole picture: one step, same size
    EXPECT_EQ(dib_width(v->m_Doc.m_Image), w);
    EXPECT_EQ(std::abs(dib_height(v->m_Doc.m_Image)), h);
    UrStepBackward();
    EXPECT_EQ(dib_width(v->m_Doc.m_Image), w);
  }
}

// Grey samples straight into 24-bit rows.
void GreyRows(const char[4], int width, int height, const void* samples, uint8_t* rows, uint8_t) {
  const auto* s = static_cast<const uint8_t*>(samples);
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::memset(rows + y * stride + x * 3, s[y * width + x], 3);
}

TEST_F(ViewEditing, DeleteInATwoFrameSerLeavesOneFrameAndSaysSo) {
  const std::u16string path = File(u"two.ser");
  std::vector<uint8_t> bytes(kSerHeaderSize);
  ser_build_header(bytes.data(), 0, 8, 8, 8, 2);
  for (uint8_t v : {uint8_t{10}, uint8_t{200}}) bytes.insert(bytes.end(), 64, v);
  zv::test::WriteFileBytes(path, bytes.data(), bytes.size());
  CScopeFrame* f = CreateImageChildFrame(RUNTIME_CLASS(CSerFrame));
  ASSERT_NE(f, nullptr);
  CScopeView* v = f->View();
  v->m_Ser = new SerReader;
  char* unix_path = wine_get_unix_file_name(W(path));
  ASSERT_NE(unix_path, nullptr);
  const std::string opened = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  ASSERT_EQ(ser_open(opened, v->m_Ser, GreyRows), 0);
  v->SetNewImage(ser_read_frame(v->m_Ser, 0), nullptr, 0, 1, 1, nullptr, 0, 0.0);
  zv::test::PumpPosted();
  // No: nothing changes.
  g_app.answers = {IDNO};
  Key(v, VK_DELETE, 0);
  EXPECT_EQ(ser_field(*v->m_Ser, kSerFrameCount), 2u);
  g_app.messages.clear();
  g_app.answers = {IDYES, IDOK};
  Key(v, VK_DELETE, 0);
  EXPECT_EQ(ser_field(*v->m_Ser, kSerFrameCount), 1u);
  ASSERT_EQ(g_app.messages.size(), 2u);
  EXPECT_NE(g_app.messages[1].find(u"1 frame"), std::u16string::npos);
  // The file on disk holds one frame, and a single frame is not deleted.
  EXPECT_EQ(zv::test::ReadFileBytes(path).size(), kSerHeaderSize + 64);
  g_app.messages.clear();
  Key(v, VK_DELETE, 0);
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_EQ(ser_field(*v->m_Ser, kSerFrameCount), 1u);
}

// The built-in demosaic takes the camera's code, as the camera library's does: a flat colour comes
// back in every mosaic, at an even and an odd height, in bytes and in 12-bit words.
TEST(BuiltInSerDemosaic, TheCamerasCodeGivesEveryMosaicItsColours) {
  const int w = 10;
  for (const char* code : {"GBRG", "RGGB", "BGGR", "GRBG"})
    for (int h : {8, 9})
      for (int bits : {8, 12}) {
        SCOPED_TRACE(std::string(code) + ", height " + std::to_string(h) + ", " + std::to_string(bits) + " bits");
        uint32_t fourcc = 0;
        std::memcpy(&fourcc, code, 4);
        char rows[4];
        ASSERT_TRUE(bayer_memory_rows(fourcc, rows));
        std::vector<uint8_t> bytes(static_cast<size_t>(w) * h);
        std::vector<uint16_t> words(bytes.size());
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const char c = rows[(y % 2) * 2 + x % 2];
            const int v = c == 'R' ? 200 : c == 'G' ? 100 : 30;
            bytes[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
            words[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(v << 4);
          }
        const size_t stride = dib_stride(w, 24);
        std::vector<uint8_t> out(stride * h);
        zv::views::BuiltInSerDemosaic(code, w, h, bits == 8 ? static_cast<const void*>(bytes.data()) : words.data(),
                                      out.data(), static_cast<uint8_t>(bits));
        const uint8_t* p = out.data() + stride * static_cast<size_t>(h / 2) + 3 * 5;   // blue, green, red
        EXPECT_EQ(p[2], 200);
        EXPECT_EQ(p[1], 100);
        EXPECT_EQ(p[0], 30);
      }
}

namespace {

// A grey 8-bit SER of 16 x 8 pixels written here: frame k holds 20 + 80 k + x in column x.
std::vector<uint8_t> ThreeFrameSer() {
  std::vector<uint8_t> bytes(kSerHeaderSize);
  ser_build_header(bytes.data(), 0, 16, 8, 8, 3);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) bytes.push_back(static_cast<uint8_t>(20 + 80 * k + x));
  return bytes;
}

class SerWindows : public ImageWindows {
 protected:
  void SetUp() override {
    ImageWindows::SetUp();
    zv::views::Services().astronomy = true;
  }
  void TearDown() override {
    ImageWindows::TearDown();
    zv::views::Services().astronomy = false;
  }
  CScopeView* OpenSer(const std::u16string& path) {
    EXPECT_TRUE(zv::views::OpenImagePath(HeapCopy(path)));
    zv::test::PumpPosted();
    for (CScopeView* v : g_ImageViews)
      if (v->m_Kind == kViewSer && v->m_Doc.m_Path == path) return v;
    return nullptr;
  }
  // The colour the window shows inside the image pixel (ImageToClient rounds to the nearest edge).
  static COLORREF Shown(CScopeView* v, int x, int y) {
    v->UpdateWindow();
    const CPoint p = v->ImageToClient(static_cast<float>(x) + 0.25f, static_cast<float>(y) + 0.25f);
    HDC dc = GetDC(v->m_hWnd);
    const COLORREF c = GetPixel(dc, p.x, p.y);
    ReleaseDC(v->m_hWnd, dc);
    return c;
  }
  static int Pos(HWND slider) { return static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)); }
  static void Press(HWND wnd, UINT key) {
    PostMessageW(wnd, WM_KEYDOWN, key, 1);
    PostMessageW(wnd, WM_KEYUP, key, 0xC0000001);
    zv::test::PumpPosted();
  }
};

TEST_F(SerWindows, ASequenceOpensWithItsSliderAndTheSliderKeysAndCommandsStepItsFrames) {
  const std::u16string path = File(u"three.ser");
  const auto bytes = ThreeFrameSer();
  zv::test::WriteFileBytes(path, bytes.data(), bytes.size());
  CScopeView* v = OpenSer(path);
  ASSERT_NE(v, nullptr);
  CScopeFrame* f = FrameOf(v);
  EXPECT_TRUE(f->IsKindOf(RUNTIME_CLASS(CSerFrame)));
  EXPECT_EQ(Title(v), u"three.ser");
  HWND slider = f->m_Slider.m_hWnd;
  ASSERT_NE(slider, nullptr);
  EXPECT_TRUE(IsWindowVisible(slider));
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 3);
  ASSERT_NE(v->m_Doc.m_Image, nullptr);
  EXPECT_EQ(dib_width(v->m_Doc.m_Image), 16);
  EXPECT_EQ(Shown(v, 5, 2), RGB(25, 25, 25));   // frame 1
  // The slider's own keys move it; the frame it names is shown.
  SetFocus(slider);
  Press(slider, VK_RIGHT);
  EXPECT_EQ(Pos(slider), 2);
  EXPECT_EQ(v->m_Ser->current, 1);
  EXPECT_EQ(dib_row(v->m_Doc.m_Image, 0)[3 * 5], 105);
  EXPECT_EQ(Shown(v, 5, 2), RGB(105, 105, 105));   // frame 2's pixels on the screen
  Press(slider, VK_END);
  EXPECT_EQ(Pos(slider), 3);
  EXPECT_EQ(Shown(v, 0, 7), RGB(180, 180, 180));
  // Next is disabled on the last frame; Previous steps back and moves the slider with it.
  EXPECT_FALSE(Enabled(f, ID_SER_NEXT));
  f->SendMessage(WM_COMMAND, ID_SER_PREV, 0);
  zv::test::PumpPosted();
  EXPECT_EQ(Pos(slider), 2);
  EXPECT_EQ(Shown(v, 5, 2), RGB(105, 105, 105));
  f->SendMessage(WM_COMMAND, ID_SER_PREV, 0);
  f->SendMessage(WM_COMMAND, ID_SER_PREV, 0);   // stays on the first
  zv::test::PumpPosted();
  EXPECT_EQ(Pos(slider), 1);
  EXPECT_EQ(v->m_Ser->current, 0);
  EXPECT_FALSE(Enabled(f, ID_SER_PREV));
  EXPECT_TRUE(Enabled(f, ID_SER_NEXT));
}

TEST_F(SerWindows, AReadOnlySequenceOpensAndDeleteSaysItCannotAndBadFilesGiveTheirMessage) {
  const std::u16string path = File(u"locked.ser");
  SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
  const auto bytes = ThreeFrameSer();
  zv::test::WriteFileBytes(path, bytes.data(), bytes.size());
  ASSERT_TRUE(SetFileAttributesW(W(path), FILE_ATTRIBUTE_READONLY));
  CScopeView* v = OpenSer(path);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->m_Doc.m_Image, nullptr);
  g_app.messages.clear();
  g_app.answers = {IDYES, IDOK};
  v->SetFocus();
  Press(v->m_hWnd, VK_DELETE);
  ASSERT_EQ(g_app.messages.size(), 2u);
  EXPECT_NE(g_app.messages[1].find(u"may not be written"), std::u16string::npos);
  EXPECT_EQ(zv::test::ReadFileBytes(path), bytes);   // the file is as it was
  EXPECT_EQ(ser_field(*v->m_Ser, kSerFrameCount), 3u);
  v->m_Frame->SendMessage(WM_CLOSE);
  zv::test::PumpPosted();
  SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);

  // Not a SER file, and a colour layout the reader does not know: a message each and no window.
  struct Case {
    const char16_t* name;
    std::vector<uint8_t> bytes;
    const char16_t* text;
  } cases[] = {{u"text.ser", std::vector<uint8_t>(200, 'x'), u"damaged"}, {u"layout.ser", bytes, u"not supported"}};
  cases[1].bytes[18] = 77;   // ColorID 77
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    g_app.messages.clear();
    zv::test::WriteFileBytes(File(c.name), c.bytes.data(), c.bytes.size());
    const size_t before = g_ImageViews.size();
    zv::views::OpenImagePath(HeapCopy(File(c.name)));
    zv::test::PumpPosted();
    EXPECT_EQ(g_ImageViews.size(), before);
    ASSERT_EQ(g_app.messages.size(), 1u);
    EXPECT_NE(g_app.messages[0].find(c.text), std::u16string::npos);
  }
}

}   // namespace
