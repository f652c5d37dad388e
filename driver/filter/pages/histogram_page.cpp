// The histogram and levels page: the histogram of a recent frame, with the camera's input level range
// per channel edited by dragging two markers on the plot, by typing, by Auto and by Defaults.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/filter/page_rules/level_rules.h"
#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"

// clang-format off
#include <commctrl.h>
#include <windowsx.h>
// clang-format on

namespace zv::filter {
namespace {

constexpr int kChannelList = 1022, kRefresh = 1018, kDefaults = 1019, kAuto = 1013, kPlot = 1021;
constexpr int kLowEdit = 1044, kLowUpDown = 1447, kHighEdit = 1449, kHighUpDown = 1448;
// EditEnterHookProc sends these to the dialog when Return is pressed in the low or the high edit.
constexpr UINT kLowEnter = 1034, kHighEnter = 1035;
// Posted to the dialog by the camera callbacks; the histogram message carries a HistogramBlock in
// wParam, and the receiver has to free it.
constexpr UINT kHistogramMessage = 2025, kChromeMessage = 2026;
// Gray is index 3 in bins_ and in Levels, after blue 0, green 1 and red 2.
constexpr int kGray = 3, kBins = 256;
// The plot window keeps its page pointer under this property, which is how the static
// HistogramPlotProc finds the object.
constexpr WCHAR kPlotProperty[] = L"{76A25F6A-3920-4172-96A3-05EA24A40129}";

// The block a histogram travels in from the camera's thread: gray, red, green, blue.
struct HistogramBlock {
  float bins[4][kBins];
};
// Four channels of 256 four-byte floats: 4 * 256 * 4 = 4096.
static_assert(sizeof(HistogramBlock) == 4096);

}   // namespace

// The page keeps no copy of the levels: the edits, the markers and the hit test read them from the
// camera through ReadLevels, and a change is written back at once. Histograms arrive on the
// camera's thread and reach bins_ by a posted message, so the bins are filled and painted on the
// dialog's thread. During a drag the marker follows dragX_, and the camera gets the new level when
// the button is released.
class CHistogramPropertyPage : public CMuiPropertyPage {
 public:
  explicit CHistogramPropertyPage(IUnknown* outer) : CMuiPropertyPage(L"Histogram Page", outer, 127, 116) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    // A negative height asks for the character height without internal leading. Seven points at 96
    // dpi give MulDiv(7, 96, 72) = 9 pixels.
    metrics.lfMenuFont.lfHeight = -MulDiv(7, dpi, 72);
    metrics.lfMenuFont.lfWidth = 0;
    font_ = CreateFontIndirectW(&metrics.lfMenuFont);
    // The font has to be selected to be measured, and the old one goes back before the shared
    // screen DC is released.
    HGDIOBJ old = SelectObject(screen, font_);
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    tick_ = MulDiv(4, dpi, 96);
    // The strip under the graph holds the tick marks, one line of text and one spare row; the tick
    // is 4 pixels at 96 dpi and 8 at 192.
    band_ = tm.tmHeight + tick_ + 1;
    lowHook_.message = kLowEnter;
    highHook_.message = kHighEnter;
  }
  ~CHistogramPropertyPage() override {
    if (font_) DeleteObject(font_);
  }

  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcam, &camera_);
    if (FAILED(hr)) return hr;
    colour_ = camera_->get_MonoMode() != 0;   // 0 for a monochrome camera
    // A monochrome camera stays in gray for good, because ReadOutputMode returns early when
    // colour_ is false.
    if (!colour_) grayOut_ = true;
    // Until OnActivate has filled the controls, WM_COMMAND is swallowed without reaching
    // OnCommand.
    active_ = false;
    return S_OK;
  }
  HRESULT OnActivate() override {
    TranslatePage();
    SendDlgItemMessageW(m_hwnd, kLowUpDown, UDM_SETRANGE32, 0, 255);
    SendDlgItemMessageW(m_hwnd, kHighUpDown, UDM_SETRANGE32, 0, 255);
    SendDlgItemMessageW(m_hwnd, kLowEdit, EM_LIMITTEXT, 3, 0);
    SendDlgItemMessageW(m_hwnd, kHighEdit, EM_LIMITTEXT, 3, 0);
    // The output mode decides the channel and the channel decides which levels are shown, so these
    // four steps depend on their order.
    ReadOutputMode();
    channel_ = grayOut_ ? kGray : kRgbChannel;
    FillChannelList();
    ShowLevels();
    HWND plot = Item(kPlot);
    GetClientRect(plot, &plot_);
    // The lower 20 pixels are kept out of the graph area for the scale. The rectangle is taken
    // before the control is widened below, so the extra 4 pixels lie to the right of the graph.
    plot_.bottom -= 20;
    RECT wr;
    GetWindowRect(plot, &wr);
    SetWindowPos(plot, nullptr, 0, 0, wr.right - wr.left + 4, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER);
    if (camera_) {
      // The window handle is the callback context, not the page, so a late callback never follows
      // a page pointer.
      camera_->GetHistogram(HistogramCallback, m_hwnd);
      camera_->put_ChromeCallback(HistogramChromeCallback, m_hwnd);
    }
    active_ = true;
    return S_OK;
  }
  // There is nothing left to write here, since edits go to the camera as they are made.
  HRESULT OnApplyChanges() override { return ConnectedResult(camera_); }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_INITDIALOG:
        if (HWND plot = GetDlgItem(hwnd, kPlot)) {
          // The property is set before the procedure is replaced, because HistogramPlotProc looks
          // the page up on every message.
          SetPropW(plot, kPlotProperty, this);
          oldPlotProc_ = reinterpret_cast<WNDPROC>(
              SetWindowLongPtrW(plot, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HistogramPlotProc)));
          // Without SS_NOTIFY a static control is transparent to hit tests, and the mouse messages
          // would go to the dialog instead.
          SetWindowLongPtrW(plot, GWL_STYLE, GetWindowLongPtrW(plot, GWL_STYLE) | SS_NOTIFY);
        }
        lowHook_.Attach(hwnd, GetDlgItem(hwnd, kLowEdit));
        highHook_.Attach(hwnd, GetDlgItem(hwnd, kHighEdit));
        return TRUE;
      case WM_DESTROY:
        if (camera_) camera_->put_ChromeCallback(nullptr, nullptr);
        // Messages still queued for a destroyed window are discarded, and the blocks they point to
        // would leak.
        DropPendingHistograms(hwnd);
        break;
      case WM_COMMAND:
        if (active_) OnCommand(LOWORD(wp), HIWORD(wp));
        return TRUE;
      case WM_VSCROLL:
        // The up-down control is told apart by its handle in lParam. The value is taken from the
        // edit, not from the scroll position.
        if (reinterpret_cast<HWND>(lp) == Item(kLowUpDown)) ApplyTyped(false);
        if (reinterpret_cast<HWND>(lp) == Item(kHighUpDown)) ApplyTyped(true);
        break;
      case kLowEnter: ApplyTyped(false); break;
      case kHighEnter: ApplyTyped(true); break;
      case kHistogramMessage:
        // The page owns the block from here on: it is copied into bins_ and then freed.
        if (auto* block = reinterpret_cast<HistogramBlock*>(wp)) {
          TakeHistogram(*block);
          delete block;
          ShowLevels();
          RepaintPlot();
        }
        break;
      // The camera switched between colour and gray. FillChannelList clears the bins, so a new
      // histogram is requested; a chosen colour channel survives if the output is still colour.
      case kChromeMessage:
        ReadOutputMode();
        FillChannelList();
        ShowLevels();
        if (camera_) camera_->GetHistogram(HistogramCallback, m_hwnd);
        break;
      // Unlike the chrome message, this puts the choice back to RGB or gray whatever channel was
      // selected.
      case kSettingsReloadedMessage:
        ReadOutputMode();
        channel_ = grayOut_ ? kGray : kRgbChannel;
        FillChannelList();
        ShowLevels();
        break;
      default: break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

 private:
  // Runs on the camera's thread: the bins travel to the page in a block the page frees.
  static void CALLBACK HistogramCallback(const float gray[256], const float red[256], const float green[256],
                                         const float blue[256], void* ctx) {
    HWND hwnd = static_cast<HWND>(ctx);
    if (!IsWindow(hwnd)) return;
    // The nothrow form keeps an exception from leaving the camera's callback; without memory this
    // histogram is simply dropped.
    auto* block = new (std::nothrow) HistogramBlock;
    if (!block) return;
    const float* from[4] = {gray, red, green, blue};
    for (int i = 0; i < 4; ++i) std::copy(from[i], from[i] + kBins, block->bins[i]);
    // A failed post leaves the block with this function, which must free it.
    if (!PostMessageW(hwnd, kHistogramMessage, reinterpret_cast<WPARAM>(block), 0)) delete block;
  }
  // Only posts a message, so the camera is queried later, from the dialog's own message handling.
  static void CALLBACK HistogramChromeCallback(void* ctx) {
    HWND hwnd = static_cast<HWND>(ctx);
    if (IsWindow(hwnd)) PostMessageW(hwnd, kChromeMessage, 0, 0);
  }
  // Blocks still queued when the dialog goes are freed here.
  static void DropPendingHistograms(HWND hwnd) {
    // The filter takes histogram messages for this window alone and leaves the rest of the queue
    // as it is.
    MSG m;
    while (PeekMessageW(&m, hwnd, kHistogramMessage, kHistogramMessage, PM_REMOVE))
      delete reinterpret_cast<HistogramBlock*>(m.wParam);
  }

  void TakeHistogram(const HistogramBlock& block) {
    // The block holds gray, red, green, blue; the page keeps them by channel (blue, green, red, gray).
    const int channelOf[4] = {kGray, 2, 1, 0};
    // For example, red is i = 1 in the block and lands in bins_[2].
    for (int i = 0; i < 4; ++i) std::copy(block.bins[i], block.bins[i] + kBins, bins_[channelOf[i]]);
  }

  // A failed read keeps the previous mode.
  void ReadOutputMode() {
    if (!colour_ || !camera_) return;
    int mono = 0;
    if (SUCCEEDED(camera_->get_Chrome(&mono))) grayOut_ = mono != 0;
  }

  // Clears the bins, since old curves may belong to another output mode, and leaves channel_ and
  // the list selection in agreement. CB_SETCURSEL sends no CBN_SELCHANGE, so OnCommand is not
  // entered from here.
  void FillChannelList() {
    for (auto& b : bins_) std::fill(b, b + kBins, 0.0f);
    HWND list = Item(kChannelList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    if (grayOut_) {
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MuiText(m_LangId, L"Gray")));
      SendMessageW(list, CB_SETCURSEL, 0, 0);
      channel_ = kGray;
      return;
    }
    if (channel_ == kGray) channel_ = kRgbChannel;
    // The order matters: the list index of Blue, Green and Red is also their channel number. RGB
    // sits at index 3, which as a channel number means gray, so it is translated separately in
    // both directions.
    for (const WCHAR* name : {L"Blue", L"Green", L"Red", L"RGB"})
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MuiText(m_LangId, name)));
    SendMessageW(list, CB_SETCURSEL, channel_ == kRgbChannel ? 3 : channel_, 0);
  }

  // False means no camera or a failed read; callers must not use the levels then.
  bool ReadLevels(Levels* levels) { return camera_ && SUCCEEDED(camera_->get_LevelRange(levels->low, levels->high)); }
  void WriteLevels(Levels* levels) {
    if (camera_) camera_->put_LevelRange(levels->low, levels->high);
  }

  void ShowLevels() {
    Levels levels{};
    if (!ReadLevels(&levels)) return;
    unsigned low = 0, high = 0;
    ShownLevels(levels, channel_, &low, &high);
    SetIfChanged(kLowEdit, low);
    SetIfChanged(kHighEdit, high);
  }
  void SetIfChanged(int id, unsigned value) {
    const std::u16string text = MuiFormat(0, L"%u", value);
    // Rewriting an edit resets its caret, so text that already matches is left alone.
    if (WindowText(Item(id), 16) != text) SetItemText(id, text);
  }

  void OnCommand(int id, int code) {
    if (id == kChannelList && code == CBN_SELCHANGE) {
      if (grayOut_) {
        channel_ = kGray;
      } else {
        const auto sel = static_cast<int>(SendMessageW(Item(kChannelList), CB_GETCURSEL, 0, 0));
        if (sel == CB_ERR) return;
        channel_ = sel >= 3 ? kRgbChannel : sel;
        if (channel_ == kRgbChannel) {
          Levels levels{};
          if (ReadLevels(&levels)) {
            // Choosing RGB changes the camera, not just the view: the levels pass through
            // MergeRgbLevels and are written back before ShowLevels reads them again.
            MergeRgbLevels(&levels);
            WriteLevels(&levels);
          }
        }
      }
      ShowLevels();
      RepaintPlot();
      return;
    }
    if (code != BN_CLICKED || !camera_) return;
    if (id == kAuto) {
      camera_->GetHistogram(HistogramCallback, m_hwnd);
      camera_->AutoLevelRange();
      // The levels are read back from the camera, as AutoLevelRange hands none to the page.
      ShowLevels();
      RepaintPlot();
    } else if (id == kRefresh) {
      camera_->GetHistogram(HistogramCallback, m_hwnd);
    } else if (id == kDefaults) {
      // Full range for all four channels, whichever one is selected.
      Levels levels{{0, 0, 0, 0}, {255, 255, 255, 255}};
      WriteLevels(&levels);
      ShowLevels();
      RepaintPlot();
    }
  }

  // Handles both Return and the up-down arrows. Text that is empty or not a number changes
  // nothing. Setting the edits from here raises notifications, but OnCommand ignores codes other
  // than a list selection or a click.
  void ApplyTyped(bool high) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(m_hwnd, high ? kHighEdit : kLowEdit, &ok, FALSE);
    if (!ok) return;
    Levels levels{};
    if (!ReadLevels(&levels)) return;
    const Levels before = levels;
    ApplyTypedLevel(&levels, channel_, high, value);
    WriteLevels(&levels);
    // The edit shows the clamped value even when the levels stay (300 typed over a high of 255).
    ShowLevels();
    SetIfChanged(high ? kHighEdit : kLowEdit, ShownValue(high));
    if (std::memcmp(&before, &levels, sizeof levels) != 0) RepaintPlot();
  }
  unsigned ShownValue(bool high) {
    Levels levels{};
    if (!ReadLevels(&levels)) return 0;
    unsigned low = 0, hi = 0;
    ShownLevels(levels, channel_, &low, &hi);
    return high ? hi : low;
  }

  // No background erase is needed, because PaintHistogram covers the area with one finished
  // bitmap; erasing would flicker.
  void RepaintPlot() { InvalidateRect(Item(kPlot), nullptr, FALSE); }

  // Maps level 0 to the left edge and 255 to the right edge. In a graph 510 pixels wide, level 128
  // is 128 * 510 / 255 = 256 pixels from the left.
  int MarkerX(unsigned level) const {
    const int w = plot_.right - plot_.left;
    return plot_.left + static_cast<int>(level * w / 255.0);
  }

  void PaintHistogram(HWND plot, HDC dc) {
    const int w = plot_.right - plot_.left, h = plot_.bottom - plot_.top;
    // plot_ is empty until OnActivate measures it, so earlier paints draw nothing.
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    // Made from dc, because a new memory DC holds a monochrome bitmap and one compatible with it
    // would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h + band_);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // Shifts the origin so that drawing can use plot coordinates: the point (plot_.left,
    // plot_.top) falls on bitmap pixel (0, 0).
    SetViewportOrgEx(mem, -plot_.left, -plot_.top, nullptr);
    HGDIOBJ oldPen = SelectObject(mem, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(WHITE_BRUSH));
    Rectangle(mem, plot_.left, plot_.top, plot_.right, plot_.bottom + band_);
    HGDIOBJ oldFont = SelectObject(mem, font_);
    SetBkMode(mem, TRANSPARENT);
    for (unsigned level : {50u, 100u, 150u, 200u}) {
      const int x = plot_.left + static_cast<int>((w * level) / 255);
      MoveToEx(mem, x, plot_.bottom, nullptr);
      LineTo(mem, x, plot_.bottom + tick_);
      RECT band{x - 100, plot_.bottom + tick_, x + 100, plot_.bottom + band_};
      const std::u16string text = MuiFormat(0, L"%u", level);
      DrawTextW(mem, W(text), -1, &band, DT_CENTER | DT_SINGLELINE);
    }
    RECT band{plot_.left + 2, plot_.bottom + tick_, plot_.right - 2, plot_.bottom + band_};
    DrawTextW(mem, L"0", -1, &band, DT_LEFT | DT_SINGLELINE);
    DrawTextW(mem, L"255", -1, &band, DT_RIGHT | DT_SINGLELINE);

    Levels levels{{0, 0, 0, 0}, {255, 255, 255, 255}};
    // Read into a separate variable, so that a failed call cannot disturb the full-range fallback.
    Levels read{};
    if (ReadLevels(&read)) levels = read;
    const COLORREF colours[4] = {RGB(0, 0, 255), RGB(0, 160, 0), RGB(255, 0, 0), RGB(0, 0, 0)};
    // Draws one channel scaled to its own highest bin, then its two markers. A channel whose bins
    // are all zero gets neither.
    auto curve = [&](int c) {
      const float* bins = bins_[c];
      float m = 0;
      for (int i = 0; i < kBins; ++i) m = std::max(m, bins[i]);
      if (!(m > 0)) return;
      HPEN pen = CreatePen(PS_SOLID, 1, colours[c]);
      HGDIOBJ old = SelectObject(mem, pen);
      POINT points[kBins];
      for (int i = 0; i < kBins; ++i) {
        points[i].x = plot_.left + i * w / 255;
        // The y axis points down. With bottom 200, h 200 and a maximum of 50, a bin of 25 rises
        // 100 pixels and is drawn at y = 99.
        points[i].y = plot_.bottom - static_cast<int>(bins[i] / m * static_cast<float>(h)) - 1;
      }
      Polyline(mem, points, kBins);
      SelectObject(mem, old);
      DeleteObject(pen);
      // The channel's markers.
      unsigned low = levels.low[c], high = levels.high[c];
      if (channel_ != kRgbChannel) {
        if (low > high) std::swap(low, high);
        // Equal levels would put both markers on one spot, so they are spread for display: 100
        // becomes 99 and 101, 0 becomes 0 and 1, 255 becomes 254 and 255.
        if (low == high) {
          if (low > 0) --low;
          if (high < 255) ++high;
        }
      }
      int lowX = dragLow_ ? dragX_ : MarkerX(low);
      // The frame drawn at the end would hide a marker on the border, so level 0 moves one pixel
      // in, and level 255 moves to right - 2, as the frame's right line is at right - 1.
      if (!dragLow_ && lowX == plot_.left) lowX = plot_.left + 1;
      int highX = dragHigh_ ? dragX_ : MarkerX(high);
      if (!dragHigh_ && highX >= plot_.right - 1) highX = plot_.right - 2;
      HPEN marker = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
      old = SelectObject(mem, marker);
      for (int x : {lowX, highX}) {
        MoveToEx(mem, x, plot_.bottom, nullptr);
        LineTo(mem, x, plot_.top);
      }
      SelectObject(mem, old);
      DeleteObject(marker);
    };
    if (channel_ == kRgbChannel)
      for (int c = 0; c < 3; ++c) curve(c);
    else
      curve(channel_);
    // The frame is drawn again without a fill, over whatever the curves left on the border.
    SelectObject(mem, GetStockObject(NULL_BRUSH));
    SelectObject(mem, GetStockObject(BLACK_PEN));
    Rectangle(mem, plot_.left, plot_.top, plot_.right, plot_.bottom);
    // BitBlt reads its source in logical coordinates, so the origin has to be back at zero.
    SetViewportOrgEx(mem, 0, 0, nullptr);
    BitBlt(dc, plot_.left, plot_.top, w, h + band_, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBrush);
    SelectObject(mem, oldPen);
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
    (void)plot;
  }

  // Which marker the mouse is over: 1 low, 2 high, 0 none (also when the levels cannot be read).
  int HitTest(int x) {
    Levels levels{};
    if (!ReadLevels(&levels)) return 0;
    unsigned low = 0, high = 0;
    ShownLevels(levels, channel_, &low, &high);
    // Two pixels either side count as a hit: a marker at 100 answers from 98 to 102. The low
    // marker wins when both are in reach.
    if (std::abs(x - MarkerX(low)) <= 2) return 1;
    if (std::abs(x - MarkerX(high)) <= 2) return 2;
    return 0;
  }
  // The gray channel can be dragged in gray output and the colour channels in colour output.
  bool DragAllowed() const { return (channel_ == kGray) == grayOut_; }

  static LRESULT CALLBACK HistogramPlotProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* page = static_cast<CHistogramPropertyPage*>(GetPropW(hwnd, kPlotProperty));
    if (!page || !page->oldPlotProc_) return 0;
    switch (msg) {
      case WM_SETCURSOR: {
        // WM_SETCURSOR carries no position, so it is fetched. A marker that cannot be dragged
        // falls through to the control's own handling.
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        const int hit = page->HitTest(pt.x);
        if (hit && page->DragAllowed()) {
          SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32644)));
          return TRUE;
        }
        if (!hit) {
          SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
          return TRUE;
        }
        break;
      }
      case WM_LBUTTONDOWN: {
        const int x = GET_X_LPARAM(lp);
        const int hit = page->DragAllowed() ? page->HitTest(x) : 0;
        if (hit) {
          (hit == 1 ? page->dragLow_ : page->dragHigh_) = true;
          page->dragX_ = x;
          // Capture brings moves and the release here even outside the control, and the handlers
          // below take it as the sign that a drag is on.
          SetCapture(hwnd);
        }
        return 0;
      }
      case WM_MOUSEMOVE:
        if (GetCapture() == hwnd) {
          const int x = GET_X_LPARAM(lp);
          // Positions outside the graph are ignored, and the marker waits at the last one inside.
          if (x >= page->plot_.left && x <= page->plot_.right) {
            page->dragX_ = x;
            InvalidateRect(hwnd, nullptr, FALSE);
          }
        }
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
          ReleaseCapture();
          page->EndDrag();
        }
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        page->PaintHistogram(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      default: break;
    }
    return CallWindowProcW(page->oldPlotProc_, hwnd, msg, wp, lp);
  }

  void EndDrag() {
    if (!dragLow_ && !dragHigh_) return;
    const int w = plot_.right - plot_.left;
    const double v = w > 0 ? (dragX_ - plot_.left) * 255.0 / w : 0;
    // A press may land up to two pixels outside the graph, hence the clamp: in a graph 510 wide,
    // offset -2 gives -1 and becomes 0, while offset 256 gives 128.
    const unsigned value = static_cast<unsigned>(std::clamp(static_cast<int>(v), 0, 255));
    Levels levels{};
    if (ReadLevels(&levels)) {
      ApplyDraggedLevel(&levels, channel_, dragHigh_, value);
      WriteLevels(&levels);
    }
    // Cleared after dragHigh_ has chosen the level and before the repaint, which then draws the
    // markers from the camera's levels. This happens even when the read failed.
    dragLow_ = dragHigh_ = false;
    ShowLevels();
    RepaintPlot();
  }

  IZoltcam* camera_ = nullptr;
  // colour_ tells whether the camera can give colour at all, grayOut_ whether its output is gray
  // now.
  bool colour_ = true, grayOut_ = false;
  int channel_ = kRgbChannel;
  float bins_[4][kBins] = {};
  // The graph area in the plot's client coordinates, without the scale strip below it.
  RECT plot_{};
  int band_ = 0, tick_ = 0;
  HFONT font_ = nullptr;
  bool dragLow_ = false, dragHigh_ = false;
  int dragX_ = 0;
  WNDPROC oldPlotProc_ = nullptr;
  // The edits hold pointers to these hooks, so they must stay in place while the edits exist.
  EditEnterHook lowHook_, highHook_;
};

}   // namespace zv::filter

ZV_DEFINE_PAGE_CREATOR(Histogram, CHistogramPropertyPage)
