// The pictures of the main frame's tool bars as the user sees them: in every look of Options > Style
// each button shows a picture (several colours inside its rectangle, not a flat square), in both
// editions, and at 144 DPI the bars take the strips drawn for that size, also in the panes' own
// tool bars. With ZV_SCREENSHOT_DIR set, one screen picture per look and one at 144 DPI.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/panes/panes_res.h"
#include "app/shell/frame/tests/frame_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/edit/ui/undo_pane_res.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/view/scope_view.h"
#include "resources/zoltview_res.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"

namespace {

class TestApp : public CScopeApp {
 public:
  TestApp() { SetRegistryKey(L"ZvToolbarPicturesTest"); }
  int DoMessageBox(LPCWSTR, UINT, UINT) override { return IDOK; }
};
TestApp g_app;

void Pump(int ms = 0) {
  zv::frame_test::PumpApp(g_app, ms);
}

void PumpIdle() {
  zv::frame_test::PumpAppIdle(g_app, 30);
}

// The client area of a window as the screen shows it, 0x00RRGGBB top-down.
struct Picture {
  int width = 0, height = 0;
  std::vector<DWORD> pixels;
  DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

Picture Grab(HWND hwnd) {
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
  Picture p;
  RECT r;
  ::GetClientRect(hwnd, &r);
  p.width = r.right, p.height = r.bottom;
  if (p.width <= 0 || p.height <= 0) return p;
  HDC dc = ::GetDC(hwnd);
  HDC mem = ::CreateCompatibleDC(dc);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width, bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1, bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, p.width, p.height, dc, 0, 0, SRCCOPY);
  ::GdiFlush();
  const DWORD* px = static_cast<const DWORD*>(bits);
  p.pixels.assign(px, px + static_cast<size_t>(p.width) * p.height);
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(hwnd, dc);
  return p;
}

// Every picture button of a bar (not separators, not the combo boxes that replace theirs) shows a
// picture on the screen: several colours inside its rectangle and a good number of pixels unlike the
// most common one (a flat square shows only its face and border).
void ExpectPictures(CMFCToolBar& bar, const std::string& where) {
  const Picture shot = Grab(bar.m_hWnd);
  int checked = 0;
  for (int i = 0; i < bar.GetCount(); ++i) {
    CMFCToolBarButton* b = bar.GetButton(i);
    if ((b->m_nStyle & TBBS_SEPARATOR) || dynamic_cast<CMFCToolBarComboBoxButton*>(b) || b->IsHidden()) continue;
    // (at twice the DPI the bar is wider than the screen: the buttons beyond its end are not shown)
    if (b->m_rect.IsRectEmpty() || b->m_rect.right > shot.width || b->m_rect.bottom > shot.height) continue;
    ++checked;
    EXPECT_GE(b->GetImage(), 0) << where << " button " << b->m_nID;
    std::map<DWORD, int> counts;
    const CRect& r = b->m_rect;
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(shot.height, r.bottom); ++y)
      for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(shot.width, r.right); ++x) ++counts[shot.At(x, y)];
    int most = 0, all = 0;
    for (const auto& c : counts) most = std::max(most, c.second), all += c.second;
    EXPECT_GE(counts.size(), 3u) << where << " button " << b->m_nID;
    EXPECT_GE(all - most, bar.GetImageSize().cx * 2) << where << " button " << b->m_nID;
  }
  EXPECT_GT(checked, bar.GetCount() / 2) << where;
  // And every button its own picture: no two images of the bar have the same outline (the opaque
  // pixels), as placeholder squares would.
  CMFCToolBarImages* images = bar.GetBarImages();
  const CSize size = images->GetImageSize();
  std::map<std::string, UINT> outlines;
  for (int i = 0; i < bar.GetCount(); ++i) {
    CMFCToolBarButton* b = bar.GetButton(i);
    if ((b->m_nStyle & TBBS_SEPARATOR) || b->GetImage() < 0) continue;
    std::string outline;
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) outline += images->GetPixel(b->GetImage(), x, y) == CLR_NONE ? '.' : '#';
    const auto seen = outlines.emplace(outline, b->m_nID);
    EXPECT_TRUE(seen.second) << where << ": buttons " << seen.first->second << " and " << b->m_nID
                             << " show the same outline";
  }
}

struct Look {
  UINT command;
  const char* name;
};
const Look kLooks[] = {{32400, "windows"},
                       {32401, "windows7"},
                       {32402, "vs2008"},
                       {32403, "office2007-blue"},
                       {32404, "office2007-black"},
                       {32405, "office2007-aqua"},
                       {32406, "office2007-silver"},
                       {32407, "vs2005"},
                       {32408, "office2003"},
                       {32409, "officexp"},
                       {32410, "vs97"}};

class ToolbarPicturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zv::frame_test::BindLibrariesWithEnglishTexts();
    zv::frame_test::TranslateLayerTexts();
  }
  void SetUp() override {
    zv::g_Product = {};
    zv::g_Product.app_name = "ZoltView";
    g_app.CleanState();
    FreshImages();
  }
  void TearDown() override {
    Close();
    g_app.ApplyUiStyle(0);
    g_app.CleanState();
    CMFCToolBarImages::SetScreenDpi(0);
    FreshImages();
  }
  // The tool bars' shared images start empty, so that the next bar loads them at the DPI now set.
  static void FreshImages() {
    CMFCToolBar::GetImages()->Clear();
    afxCommandManager->ClearAllCmdImages();
  }
  CMainFrame* Open(bool astro) {
    zv::g_Product.astro_mode = astro;
    frame_ = new CMainFrame;
    if (!zv::frame_test::LoadMainFrame(g_app, frame_, astro ? IDR_ASTROFRAME : IDR_MAINFRAME, 1280, 1000)) {
      frame_ = nullptr;
      return nullptr;
    }
    PumpIdle();
    return frame_;
  }
  void Close() {
    if (frame_ && frame_->m_hWnd) frame_->DestroyWindow();
    Pump(30);
    frame_ = nullptr;
    g_app.m_pMainWnd = nullptr;
  }
  // An image window with a colour ramp, so that the image tools are enabled.
  CScopeView* OpenImage() {
    PackedDib* picture = dib_create(300, 200, 24, false);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        uint8_t* px = dib_row(picture, y) + x * 3;
        px[0] = static_cast<uint8_t>(x * 255 / 300), px[1] = static_cast<uint8_t>(y * 255 / 200), px[2] = 160;
      }
    CScopeView* v = zv::views::NewImageFromDib(picture, nullptr, 0, nullptr, 0, 0.0);
    PumpIdle();
    return v;
  }
  void CloseImage(CScopeView* v) {
    if (!v) return;
    v->m_Flags = 0;   // a new picture would ask to be saved
    v->m_Frame->SendMessage(WM_CLOSE);
    Pump(30);
  }
  // Options > Style > look, as the menu sends it.
  void ChooseLook(UINT command) {
    frame_->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    PumpIdle();
    frame_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    Pump(50);
  }
  CMainFrame* frame_ = nullptr;
};

TEST_F(ToolbarPicturesTest, EveryLookShowsAPictureOnEveryButtonOfBothEditions) {
  for (bool astro : {false, true}) {
    CMainFrame* f = Open(astro);
    ASSERT_NE(f, nullptr);
    // Every button of the resource has its own image, in button order.
    EXPECT_EQ(CMFCToolBar::GetImages()->GetImageSize(), CSize(16, 15));
    CScopeView* image = OpenImage();
    ASSERT_NE(image, nullptr);
    for (const Look& look : kLooks) {
      ChooseLook(look.command);
      ExpectPictures(f->m_wndToolBar, std::string(astro ? "astronomy " : "microscope ") + look.name);
      if (!astro) zv::test::SaveScreenPicture((std::string("toolbar-") + look.name).c_str());
    }
    CloseImage(image);
    Close();
    FreshImages();
  }
}

// At a DPI above 96 the bars' images are the strips drawn for that size, and the bars show them.
void ExpectScaledBars(CMainFrame* f, int dpi, const std::string& where) {
  const int w = MulDiv(16, dpi, 96), h = MulDiv(15, dpi, 96), pane = MulDiv(16, dpi, 96);
  CMFCToolBarImages* images = CMFCToolBar::GetImages();
  ASSERT_EQ(images->GetImageSize(), CSize(w, h)) << where;
  EXPECT_EQ(images->GetLogicalSize(), CSize(16, 15)) << where;
  // The first images are the drawn strip's cells, pixel for pixel (a stretched 16-pixel strip would
  // differ).
  WCHAR name[32];
  ::wsprintfW(name, L"TB%d_128", w);
  HBITMAP strip =
      static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(strip, nullptr) << where;
  DIBSECTION ds = {};
  ASSERT_TRUE(::GetObjectW(strip, sizeof ds, &ds));
  EXPECT_EQ(ds.dsBm.bmWidth, w * 29) << where;
  EXPECT_EQ(ds.dsBm.bmHeight, h) << where;
  HDC mem = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(mem, strip);
  int opaque = 0, same = 0, clear = 0;
  for (int image = 0; image < 3; ++image) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const COLORREF want = ::GetPixel(mem, image * w + x, y);
        const COLORREF got = images->GetPixel(image, x, y);
        if (want == RGB(255, 0, 255)) {
          clear += got == CLR_NONE;
          continue;
        }
        ++opaque;
        same += got == want;
      }
    }
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::DeleteObject(strip);
  EXPECT_GT(opaque, w * h) << where;
  EXPECT_EQ(same, opaque) << where;
  EXPECT_EQ(clear, 3 * w * h - opaque) << where;
  // The bar's buttons grow with their pictures and still show them.
  const int index = f->m_wndToolBar.CommandToIndex(ID_FILE_OPEN);
  ASSERT_GE(index, 0);
  EXPECT_GE(f->m_wndToolBar.GetButton(index)->m_rect.Height(), h) << where;
  ExpectPictures(f->m_wndToolBar, where);
  // The undo and layer panes' locked bars keep their own images, one per button; the one in front
  // shows them.
  int pane_bars = 0;
  for (CMFCToolBar* bar : CMFCToolBar::GetAllToolbars()) {
    if (!bar->m_hWnd || (bar->CommandToIndex(ID_UR_BACKWARD) < 0 && bar->CommandToIndex(ID_LAYER_TB_NEW) < 0)) continue;
    EXPECT_TRUE(bar->IsLocked());
    ++pane_bars;
    EXPECT_NE(bar->GetBarImages(), CMFCToolBar::GetImages());
    EXPECT_EQ(bar->GetImageSize(), CSize(pane, pane)) << where;
    int buttons = 0;
    for (int i = 0; i < bar->GetCount(); ++i) buttons += (bar->GetButton(i)->m_nStyle & TBBS_SEPARATOR) ? 0 : 1;
    EXPECT_EQ(bar->GetBarImages()->GetCount(), buttons);
    if (bar->IsWindowVisible()) ExpectPictures(*bar, where + " pane bar");
  }
  EXPECT_GE(pane_bars, 2);
}

TEST_F(ToolbarPicturesTest, AtOneAndAHalfAndTwiceTheDpiTheBarsTakeTheStripsDrawnForThatSize) {
  for (int dpi : {144, 192}) {
    CMFCToolBarImages::SetScreenDpi(dpi);
    CMainFrame* f = Open(false);
    ASSERT_NE(f, nullptr);
    CScopeView* image = OpenImage();
    ASSERT_NE(image, nullptr);
    ExpectScaledBars(f, dpi, std::to_string(dpi) + " DPI");
    CloseImage(image);
    Close();
    FreshImages();
  }
}

// Run by ctest a second time in a prefix whose screen has 144 DPI (at_dpi.sh); skipped at 96 DPI.
TEST_F(ToolbarPicturesTest, OnAScreenOfMoreThan96DpiTheBarsFollowIt) {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  if (dpi <= 96) GTEST_SKIP() << "the screen has " << dpi << " DPI";
  CMainFrame* f = Open(false);
  ASSERT_NE(f, nullptr);
  CScopeView* image = OpenImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CMFCToolBarImages::GetScreenDpi(), dpi);
  ExpectScaledBars(f, dpi, "screen at " + std::to_string(dpi) + " DPI");
  zv::test::SaveScreenPicture(("toolbar-" + std::to_string(dpi) + "dpi").c_str());
  CloseImage(image);
}

}   // namespace
