// The common controls in windows under the display: the graph's markers as drawn and dragged with
// posted mouse input, the live histogram fed from another thread, Ctrl+C on a list, and the
// off-screen drawing context.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/common/controls/histogram_controls.h"
#include "app/common/controls/list_ctrl_cy.h"
#include "app/common/controls/memory_dc.h"
#include "app/common/styles/ui_styles.h"
#include "tests/support/snapshot.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

// The single instance below is built during static initialisation, so an application object exists
// before a test creates its first window.
class ControlsTestApp : public CWinApp {
 public:
  ControlsTestApp() : CWinApp(L"ControlsWindowTest") {}
};
ControlsTestApp g_app;

void Pump(DWORD ms = 50) {
  zv::test::PumpMessages(ms);
}

// Used where a change arrives through the window's message queue from another thread, so that the
// test goes on as soon as the condition holds instead of sleeping for a fixed time.
template <class Pred>
bool PumpUntil(Pred done, DWORD timeout_ms = 10000) {
  return zv::test::PumpMessagesUntil(done, timeout_ms);
}

// What the window shows: its client area copied off the screen.
struct Snapshot {
  int w = 0, h = 0;
  std::vector<COLORREF> pixels;
  // Forces a repaint and lets messages run for a moment before copying, so that the pixels show
  // the current state. The window has to be visible, since the copy is taken from its own window
  // context.
  explicit Snapshot(HWND hwnd) {
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump(30);
    RECT r;
    ::GetClientRect(hwnd, &r);
    w = r.right, h = r.bottom;
    HDC dc = ::GetDC(hwnd);
    HDC mem = ::CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The negative height makes the bitmap top-down, so row 0 is the top row and At can index with
    // y * w + x.
    bi.bmiHeader.biWidth = w, bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1, bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ::BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    ::GdiFlush();
    pixels.resize(size_t(w) * h);
    // The bits are read directly, which is why the GdiFlush above must first complete any batched
    // drawing.
    const auto* p = static_cast<const uint32_t*>(bits);
    // A 32-bit DIB holds blue in its lowest byte while a COLORREF holds red there, so the bytes
    // are reordered: 0x00FF0000 in the bitmap becomes RGB(255, 0, 0).
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::ReleaseDC(hwnd, dc);
  }
  // There is no range check, so x and y must lie inside the client area.
  COLORREF At(int x, int y) const { return pixels[size_t(y) * w + x]; }
  // A marker is a vertical line, so its column gives a count close to the plot height, and a
  // column without one gives 0.
  int CountColumn(int x, COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h; ++y) n += At(x, y) == c;
    return n;
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (COLORREF p : pixels) n += p == c;
    return n;
  }
};

// A visible popup of fixed size that serves as parent for the controls under test. Its destructor
// destroys the window and with it any child windows still alive.
class Host : public CWnd {
 public:
  Host() {
    CreateEx(0, AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE)),
             L"controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 600, 400, nullptr, nullptr);
  }
  ~Host() override { DestroyWindow(); }
};

// Plays the owner that the graph asks for its range and tells about a drop. Tests write range
// directly to set the markers up, then read set to see what the graph reported.
struct RangeOwner : IHistogramGraph {
  zv::histogram::Range range;
  // One entry per SetRange call, so its size also proves that no drop was reported.
  std::vector<zv::histogram::Range> set;
  BOOL GetRange(uint16_t low[4], uint16_t high[4]) override {
    std::memcpy(low, range.low, sizeof range.low);
    std::memcpy(high, range.high, sizeof range.high);
    return TRUE;
  }
  BOOL SetRange(const uint16_t low[4], const uint16_t high[4]) override {
    zv::histogram::Range r;
    std::memcpy(r.low, low, sizeof r.low);
    std::memcpy(r.high, high, sizeof r.high);
    set.push_back(r);
    // Kept as the current range too, so that the next GetRange returns what was just dropped.
    range = r;
    return TRUE;
  }
};

// The colour by which the tests find marker lines among the other pixels.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The width of 510 is twice 255, so level n lies exactly at x = 2n and the expected pixel
    // columns need no rounding.
    graph_.Create(L"", WS_VISIBLE, CRect(0, 0, 510, 200), &host_, 100);
    // Four tables of 256 values stand one after the other, table t starting at t * 256. The values
    // run from 1 to 97, so no bin is empty.
    std::vector<float> tables(4 * 256);
    for (int i = 0; i < 256; ++i)
      for (int t = 0; t < 4; ++t) tables[t * 256 + i] = float((i * (t + 3)) % 97 + 1);
    graph_.SetHistogram(tables.data());
    graph_.SetActive(TRUE);
  }
  // Half of the height that the label strip leaves, which keeps the simulated mouse on the plot.
  int PlotMiddle() const { return (200 - graph_.LabelStripHeight()) / 2; }
  // Presses at from_x, moves in two steps and releases at to_x. The messages are posted, so they
  // pass through the queue in this order and take effect during the Pump at the end.
  void Click(int from_x, int to_x) {
    const int y = PlotMiddle();
    ::PostMessageW(graph_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from_x, y));
    ::PostMessageW(graph_.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from_x + to_x) / 2, y));
    ::PostMessageW(graph_.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to_x, y));
    ::PostMessageW(graph_.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to_x, y));
    Pump(100);
  }
  // Members are destroyed in reverse order, so the graph goes before the owner it points to and
  // before its parent window.
  Host host_;
  RangeOwner owner_;
  CHistogramGraph graph_{&owner_};
};

TEST_F(GraphTest, EqualLowAndHighAreDrawnOneLevelApart) {
  graph_.SetChannel(2);   // red
  // Nothing notifies the graph of this change; the repaint forced by the snapshot picks it up.
  owner_.range.low[2] = owner_.range.high[2] = 100;
  Snapshot shot(graph_.m_hWnd);
  const int plot_h = 200 - graph_.LabelStripHeight();
  // level x 510 / 255: 99 -> 198, 101 -> 202, each a line over the plot
  EXPECT_GE(shot.CountColumn(198, kMagenta), plot_h - 2);
  EXPECT_GE(shot.CountColumn(202, kMagenta), plot_h - 2);
  // Column 200 is where level 100 itself would lie, so a line here would mean the pair was not
  // moved apart.
  EXPECT_EQ(shot.CountColumn(200, kMagenta), 0);
  EXPECT_GT(shot.Count(RGB(255, 0, 0)), 100);   // the red curve
  EXPECT_EQ(shot.Count(RGB(0, 0, 255)), 0);     // and no other
  // The two ends of the scale frame the four ticks that BinTicks lists for 256 bins.
  EXPECT_EQ(graph_.AxisLabels(), (std::vector<std::u16string>{u"0", u"50", u"100", u"150", u"200", u"255"}));
  SaveWindowPicture(graph_.m_hWnd, "histogram-graph-range-100-100");
}

TEST_F(GraphTest, AllColoursShowThreeCurvesAndInactiveShowsNone) {
  // No channel has been chosen here, so this is the state a new graph starts in.
  Snapshot all(graph_.m_hWnd);
  for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}) EXPECT_GT(all.Count(c), 100) << std::hex << c;
  EXPECT_EQ(all.Count(kMagenta), 0);
  graph_.SetActive(FALSE);
  Snapshot idle(graph_.m_hWnd);
  for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}) EXPECT_EQ(idle.Count(c), 0) << std::hex << c;

  // too narrow for labels, then for curves
  graph_.SetActive(TRUE);
  graph_.MoveWindow(0, 0, 90, 200);
  Snapshot narrow(graph_.m_hWnd);
  EXPECT_TRUE(graph_.AxisLabels().empty());
  // At 90 pixels only the labels have gone and the curves are still drawn; at 14 pixels the curves
  // go as well.
  EXPECT_GT(narrow.Count(RGB(255, 0, 0)), 10);
  graph_.MoveWindow(0, 0, 14, 200);
  Snapshot tiny(graph_.m_hWnd);
  EXPECT_EQ(tiny.Count(RGB(255, 0, 0)), 0);
}

TEST_F(GraphTest, DraggingTheLowMarkerPastTheHighOneSwapsThePair) {
  graph_.SetChannel(2);
  owner_.range.low[2] = 50, owner_.range.high[2] = 100;
  Click(100, 300);   // level 50 -> 150
  ASSERT_EQ(owner_.set.size(), 1u);
  // The drop makes the pair 150,100, which ApplyDrag turns round to 100,150.
  EXPECT_EQ(owner_.set[0].low[2], 100);
  EXPECT_EQ(owner_.set[0].high[2], 150);
  // A capture left behind after the button is released would keep sending mouse input to the
  // graph.
  EXPECT_EQ(::GetCapture(), nullptr);
  Snapshot shot(graph_.m_hWnd);
  // Columns 200 and 300 are the swapped levels 100 and 150.
  EXPECT_GE(shot.CountColumn(200, kMagenta), 50);
  EXPECT_GE(shot.CountColumn(300, kMagenta), 50);

  // all colours: the low marker is the lowest low, and a drop sets all three
  graph_.SetChannel(4);
  owner_.range = zv::histogram::Range();
  owner_.range.low[0] = 40, owner_.range.low[1] = 20, owner_.range.low[2] = 60;
  // The lowest low is 20 at x = 40, so the press grabs the merged low marker. The release at 60
  // gives 60 * 255 / 510 = 30.
  Click(40, 60);
  ASSERT_EQ(owner_.set.size(), 2u);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(owner_.set[1].low[c], 30) << c;

  // a click away from the markers does nothing
  Click(350, 360);
  // The press at 350 is far from the low marker, now at 60, and from the high one at the right
  // edge, so the count stays at 2.
  EXPECT_EQ(owner_.set.size(), 2u);
}

TEST_F(GraphTest, MarkersOfChannelsTheCameraLacksCannotBeGrabbed) {
  // Both channels get a low marker at x = 100, so the same press would hit in either one and only
  // the camera mode decides the outcome.
  owner_.range.low[2] = owner_.range.low[3] = 50;
  graph_.SetMode(TRUE);   // monochrome: luminance only
  graph_.SetChannel(2);
  Click(100, 300);
  EXPECT_TRUE(owner_.set.empty());
  graph_.SetChannel(3);
  Click(100, 300);
  ASSERT_EQ(owner_.set.size(), 1u);
  EXPECT_EQ(owner_.set[0].low[3], 150);

  graph_.SetMode(FALSE);
  graph_.SetChannel(3);
  // The previous drop left the luminance low at 150, which is x = 300, so this press is exactly on
  // a marker and is still refused in colour mode.
  Click(300, 400);
  EXPECT_EQ(owner_.set.size(), 1u);
}

// The live histogram with a camera stand-in: the feed is recorded, the bins arrive from a thread.
class TestPaneBody : public CHistogramPaneBody {
 public:
  int registered = 0;

 protected:
  void RegisterFeed(ZoltcamImplBase*) override { ++registered; }
};

// The arguments of one callback call together with its result, passed to the thread as a single
// pointer.
struct Feed {
  HWND pane;
  uint32_t flags;
  std::vector<uint32_t> bins;
  // The value -1 differs from both answers of the callback, 0 for refused and 1 for taken, so a
  // thread that never ran is noticed.
  int result = -1;
};

DWORD WINAPI FeedThread(void* p) {
  auto* f = static_cast<Feed*>(p);
  // An empty vector is passed as a null pointer, the form that stands for no histogram.
  f->result = HistogramPaneCallback(f->bins.empty() ? nullptr : f->bins.data(), f->flags, f->pane);
  return 0;
}

// The Feed belongs to the caller, so waiting keeps it alive while the thread uses it. No messages
// are dispatched during the wait, so a callback that sent a message to the pane and waited for the
// answer would stall here.
int FeedFromThread(Feed& f) {
  HANDLE t = ::CreateThread(nullptr, 0, FeedThread, &f, 0, nullptr);
  ::WaitForSingleObject(t, 10000);
  ::CloseHandle(t);
  return f.result;
}

// A bell-shaped histogram per channel, the channels' peaks apart, like a camera frame's.
std::vector<uint32_t> Bins(uint32_t n, int channels) {
  std::vector<uint32_t> v(size_t(n) * channels);
  for (int c = 0; c < channels; ++c) {
    // The peaks lie at 0.3, 0.5 and 0.7 of the range, so for 1024 bins near 307, 512 and 717.
    const double peak = n * (0.3 + 0.2 * c), width = n / 10.0;
    for (uint32_t i = 0; i < n; ++i) {
      const double d = (i - peak) / width;
      // The leading 1 keeps every bin above zero, and the modulo term adds a ripple of up to 30
      // percent so that the curve is not perfectly smooth.
      v[size_t(c) * n + i] = uint32_t(1 + 10000 * std::exp(-d * d / 2) * (1 + 0.05 * ((i * 7919) % 7)));
    }
  }
  return v;
}

TEST(HistogramPaneTest, CameraThreadFeedsTheLiveHistogram) {
  Host host;
  TestPaneBody body;
  ASSERT_TRUE(body.Create(&host, CRect(0, 0, 520, 220), 5));
  auto* camera = reinterpret_cast<ZoltcamImplBase*>(&host);   // never called: the feed is the test's
  body.AttachCamera(camera, 1);
  EXPECT_EQ(body.registered, 1);
  CRect inner;
  body.m_wndHistogram.GetWindowRect(&inner);
  body.ScreenToClient(&inner);
  // The pane keeps a border of one pixel on each side of its histogram.
  EXPECT_EQ(inner, CRect(1, 1, 519, 219));

  // Flags 10 mean 2^10 = 1024 bins, and without 0x8000 there are three channels, which is the size
  // of the vector passed.
  Feed ten{body.m_hWnd, 10, Bins(1024, 3)};
  EXPECT_EQ(FeedFromThread(ten), 1);
  // The callback returns before the window has taken the payload over, so the test waits for the
  // new bin count.
  ASSERT_TRUE(PumpUntil([&] { return body.m_wndHistogram.BinCount() == 1024; }));
  EXPECT_EQ(body.m_wndHistogram.ChannelCount(), 3);
  Snapshot shot(body.m_wndHistogram.m_hWnd);
  for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}) EXPECT_GT(shot.Count(c), 100) << std::hex << c;
  // The last label is the highest bin index, 1023, not the number of bins.
  EXPECT_EQ(body.m_wndHistogram.AxisLabels(),
            (std::vector<std::u16string>{u"0", u"200", u"400", u"600", u"800", u"1023"}));
  SaveWindowPicture(body.m_hWnd, "live-histogram-10-bit");

  // The low five bits of 0x8008 are 8, giving 256 bins, and the 0x8000 bit makes it one channel.
  Feed mono{body.m_hWnd, 0x8008, Bins(256, 1)};
  EXPECT_EQ(FeedFromThread(mono), 1);
  ASSERT_TRUE(PumpUntil([&] { return body.m_wndHistogram.BinCount() == 256; }));
  EXPECT_EQ(body.m_wndHistogram.ChannelCount(), 1);
  Snapshot one(body.m_wndHistogram.m_hWnd);
  EXPECT_EQ(one.Count(RGB(255, 0, 0)), 0);
  EXPECT_GT(one.Count(VmTextColor()), 300);   // the one curve in the text colour
  EXPECT_EQ(body.m_wndHistogram.AxisLabels().back(), u"255");

  // more bins than any camera gives: refused on the camera's thread, nothing changes
  Feed huge{body.m_hWnd, 28, Bins(4, 3)};
  // Flags 28 announce 2^28 bins per channel while the vector holds 12 values, so copying before
  // the size check would read far past its end.
  EXPECT_EQ(FeedFromThread(huge), 0);
  // The control is also called directly, with a shift of 31, to show that it checks the size
  // itself and does not rely on the callback.
  body.m_wndHistogram.SetHistogram(huge.bins.data(), 0x801F);
  // There is no change to wait for, so a fixed time is given in which a wrong update would show.
  Pump(100);
  EXPECT_EQ(body.m_wndHistogram.BinCount(), 256u);

  Feed none{body.m_hWnd, 0, {}};
  // A null payload counts as taken, and its effect is to empty the histogram.
  EXPECT_EQ(FeedFromThread(none), 1);
  ASSERT_TRUE(PumpUntil([&] { return body.m_wndHistogram.BinCount() == 0; }));

  // detached: the histogram is empty and late payloads are only freed
  ASSERT_EQ(FeedFromThread(ten), 1);
  ASSERT_TRUE(PumpUntil([&] { return body.m_wndHistogram.BinCount() == 1024; }));
  body.AttachCamera(nullptr, 0);
  EXPECT_EQ(body.m_wndHistogram.BinCount(), 0u);
  // The callback still answers 1 because the window exists; the payload is dropped later, when the
  // pane handles it without a camera.
  EXPECT_EQ(FeedFromThread(ten), 1);
  Pump(150);
  EXPECT_EQ(body.m_wndHistogram.BinCount(), 0u);

  // a window that is gone gets nothing
  HWND gone = body.m_hWnd;
  body.DestroyWindow();
  Feed late{gone, 10, Bins(1024, 3)};
  // The handle was saved before the window was destroyed, so the callback is given one that no
  // longer names a window and must answer 0.
  EXPECT_EQ(FeedFromThread(late), 0);
}

// Returns a recognisable text when the clipboard cannot be opened, so that this case is not
// confused with an empty clipboard.
std::u16string ClipboardText() {
  std::u16string out;
  if (!::OpenClipboard(nullptr)) return u"<no clipboard>";
  if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
    // The handle belongs to the clipboard, so the text is copied while it is locked and the block
    // is not freed.
    out = static_cast<const char16_t*>(::GlobalLock(h));
    ::GlobalUnlock(h);
  }
  ::CloseClipboard();
  return out;
}

TEST(ListCtrlCyTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedLines) {
  Host host;
  CListCtrlCy list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 500, 300), &host, 7));
  for (int c = 0; c < 3; ++c) list.InsertColumn(c, L"col", LVCFMT_LEFT, 100);
  for (int r = 0; r < 6; ++r) {
    WCHAR text[16];
    wsprintfW(text, L"r%d", r);
    list.InsertItem(r, text);
    for (int c = 1; c < 3; ++c) {
      // Each cell names its row and column, so a misplaced one is visible in the copied text.
      wsprintfW(text, L"r%dc%d", r, c);
      list.SetItemText(r, c, text);
    }
  }
  // A known text goes in first, so an unwanted copy would show as a change.
  copy_text_to_clipboard(host.m_hWnd, L"before");
  // A posted key message does not alter the keyboard state, so the state of Ctrl is set by hand.
  // It has to stay set during the Pump, because the handler reads it when the message is
  // dispatched.
  auto press_c = [&](bool ctrl) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The high bit marks a key as down, which is what makes GetKeyState negative in the handler.
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    ::SetKeyboardState(keys);
    ::PostMessageW(list.m_hWnd, WM_KEYDOWN, 'C', 0x002E0001);
    Pump(80);
    // Ctrl is released again so that it does not leak into the next press.
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
  };
  list.SetFocus();
  press_c(true);   // nothing selected
  EXPECT_EQ(ClipboardText(), u"before");

  // Rows 1 and 4 are not adjacent, so the copy must skip the unselected rows between them.
  for (int r : {1, 4}) list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
  press_c(false);   // C alone
  EXPECT_EQ(ClipboardText(), u"before");
  press_c(true);
  EXPECT_EQ(ClipboardText(), u"r1\tr1c1\tr1c2\r\nr4\tr4c1\tr4c2");
}

TEST(MemoryDcTest, DrawingLandsAtTheClipBoxAndPrintersAreDrawnDirectly) {
  HDC screen = ::GetDC(nullptr);
  CDC target;
  target.CreateCompatibleDC(CDC::FromHandle(screen));
  CBitmap bitmap;
  // The bitmap is made from the screen because a new memory context holds a monochrome bitmap, and
  // one compatible with that would have no colours.
  bitmap.Attach(::CreateCompatibleBitmap(screen, 100, 100));
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(target.m_hDC, bitmap.m_hObject);
  RECT all = {0, 0, 100, 100};
  target.FillSolidRect(&all, RGB(255, 255, 255));
  ::IntersectClipRect(target.m_hDC, 30, 40, 70, 90);
  {
    CMemoryDC mem(&target);
    EXPECT_TRUE(mem.IsInMemory());
    EXPECT_EQ(mem.DrawnRect(), CRect(30, 40, 70, 90));
    // Starting at 30,40 with a size of 40 by 50, this fills the clip box exactly.
    mem.FillSolidRect(30, 40, 40, 50, RGB(0, 0, 255));
    mem.SetPixel(31, 41, RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(35, 45), RGB(255, 255, 255));   // nothing on the target before the end
  }
  ::SelectClipRgn(target.m_hDC, nullptr);
  EXPECT_EQ(target.GetPixel(31, 41), RGB(255, 0, 0));
  EXPECT_EQ(target.GetPixel(35, 45), RGB(0, 0, 255));
  // Right and bottom edges are exclusive, so 69,89 is the last pixel copied, while 29,45 and 35,90
  // below lie just outside.
  EXPECT_EQ(target.GetPixel(69, 89), RGB(0, 0, 255));
  EXPECT_EQ(target.GetPixel(29, 45), RGB(255, 255, 255));
  EXPECT_EQ(target.GetPixel(35, 90), RGB(255, 255, 255));

  target.m_bPrinting = TRUE;   // a printer: drawn straight onto the target, whose handle stays
  {
    CMemoryDC direct(&target);
    EXPECT_FALSE(direct.IsInMemory());
    EXPECT_EQ(direct.m_hDC, target.m_hDC);
    direct.SetPixel(5, 5, RGB(0, 255, 0));
    // The pixel is there while the object still lives, so no copy at the end is involved.
    EXPECT_EQ(target.GetPixel(5, 5), RGB(0, 255, 0));
  }
  // The handle is still a valid memory context, so the end of the borrowing object did not delete
  // it.
  EXPECT_EQ(::GetObjectType(target.m_hDC), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_EQ(target.GetPixel(5, 5), RGB(0, 255, 0));
  ::SelectObject(target.m_hDC, old);
}

}   // namespace
