// The exposure page: exposure time on a cube-root slider with a display of the time the camera really
// uses (a push button while the mouse is over it, opening the millisecond entry dialog), and the
// analog gain. Every change goes to the camera at once.
#include <climits>

#include "driver/filter/page_rules/exposure_rules.h"
#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"

// clang-format off
#include <commctrl.h>
// clang-format on

namespace zv::filter {
namespace {

// Lets the user set exposure time and analog gain and shows the time the camera really uses.
// OnConnect reads the ranges, which OnActivate turns into slider ranges before loading the current
// values. A slider move or an accepted dialog puts the wanted time into current_ and the camera,
// then reads the real time back for the display. The display is a subclassed button that finds its
// page through a window property, while the entry dialog finds it through its user data. Times are
// held in microseconds and shown in milliseconds.
constexpr int kExposureSlider = 1051, kTimeButton = 1054, kGainSlider = 1053, kGainText = 1058;
constexpr int kHiddenControls[] = {1048, 1049, 1052, 1006, 1470};
constexpr int kTimeDialog = 143, kTimeEdit = 1044, kTimeUpDown = 1447, kRangeText = 1446;
constexpr WCHAR kButtonProperty[] = L"{02B45186-1647-4e16-8E77-A9BA99703F1D}";
// The value of BS_OWNERDRAW. Clearing these type bits leaves 0, a plain push button.
constexpr LONG_PTR kOwnerDrawBits = 0xB;

}   // namespace

class CExposureBasePropertyPage : public CMuiPropertyPage {
 public:
  using CMuiPropertyPage::CMuiPropertyPage;
};

class CExposurePropertyPage : public CExposureBasePropertyPage {
 public:
  explicit CExposurePropertyPage(IUnknown* outer) : CExposureBasePropertyPage(L"Exposure Page", outer, 125, 115) {}

  // Refuses the connection if either range cannot be read, because the sliders, the typed check
  // and the gain multiple depend on them.
  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcam, &camera_);
    if (FAILED(hr)) return hr;
    hr = camera_->get_ExpTimeRange(&min_, &max_, &def_);
    if (FAILED(hr)) return hr;
    hr = camera_->get_ExpoAGainRange(&gainMin_, &gainMax_, &gainDef_);
    if (FAILED(hr)) return hr;
    active_ = false;
    return S_OK;
  }
  HRESULT OnActivate() override {
    TranslatePage();
    const ExpoSliderRange r = ExpoSliderPositions(min_, max_);
    SetSliderRange(kExposureSlider, static_cast<int>(r.bottom), static_cast<int>(r.top));
    // A range below one millisecond leaves the slider a single position: the time is typed instead.
    EnableWindow(Item(kExposureSlider), r.usable);
    SetSliderRange(kGainSlider, gainMin_, gainMax_);
    // Marks that no time is shown yet, so the next ShowRealExpoTime writes its text even if the
    // time has not changed.
    shown_ = UINT_MAX;
    Refresh();
    active_ = true;
    return S_OK;
  }
  // The page registers no exposure callback, so it has none to remove: another client's (the
  // application's pane following auto exposure) stays.
  HRESULT OnApplyChanges() override { return ConnectedResult(camera_); }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_INITDIALOG:
        if (HWND button = GetDlgItem(hwnd, kTimeButton)) {
          // The property must be in place before the procedure is swapped, since the new procedure
          // looks up the page by it.
          SetPropW(button, kButtonProperty, this);
          oldButtonProc_ = reinterpret_cast<WNDPROC>(
              SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ExpoTimeButtonProc)));
        }
        break;
      case WM_COMMAND:
        if (active_ && LOWORD(wp) == kTimeButton && HIWORD(wp) == BN_CLICKED)
          DialogBoxParamW(g_hInst, MAKEINTRESOURCEW(kTimeDialog), hwnd, ExpoTimeDlgProc,
                          reinterpret_cast<LPARAM>(this));
        break;
      case WM_HSCROLL:
        if (active_ && camera_) {
          const auto from = reinterpret_cast<HWND>(lp);
          if (from == Item(kExposureSlider)) {
            current_ = SliderPosToExpoTime(static_cast<uint32_t>(SliderPos(kExposureSlider)), min_, max_);
            camera_->put_ExpoTime(current_);
            // The camera may use another time than the one asked for, so the display reads it
            // back.
            ShowRealExpoTime();
          } else if (from == Item(kGainSlider)) {
            const int gain = SliderPos(kGainSlider);
            ShowGain(gain);
            camera_->put_ExpoAGain(static_cast<unsigned short>(gain));
          }
        }
        break;
      case kSettingsReloadedMessage: Refresh(); break;
      default: break;
    }
    return CExposureBasePropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

 private:
  void Refresh() {
    for (int id : kHiddenControls) ShowWindow(Item(id), SW_HIDE);
    if (!camera_) return;
    unsigned time = 0;
    if (SUCCEEDED(camera_->get_ExpoTime(&time))) {
      current_ = time;
      ShowRealExpoTime();
      SetSlider(kExposureSlider, static_cast<int>(ExpoTimeToSliderPos(time, min_, max_)));
    }
    unsigned short gain = 0;
    if (SUCCEEDED(camera_->get_ExpoAGain(&gain))) {
      SetSlider(kGainSlider, gain);
      ShowGain(gain);
    }
  }

  void ShowRealExpoTime() {
    unsigned real = 0;
    if (!camera_ || FAILED(camera_->get_RealExpoTime(&real))) real = 0;
    // An unchanged time is left alone, which spares a needless repaint.
    if (real == shown_) return;
    shown_ = real;
    SetItemText(kTimeButton, MuiFormat(m_LangId, L"%.3fms", real / 1000.0));
    InvalidateRect(Item(kTimeButton), nullptr, TRUE);
  }

  void ShowGain(int gain) {
    // The gain is shown as a multiple of the minimum: 250 with a minimum of 100 gives 2.50. A
    // minimum of 0 gives 0.00 instead of a division by zero.
    const double multiple = gainMin_ ? static_cast<double>(gain) / gainMin_ : 0.0;
    SetItemText(kGainText, MuiFormat(m_LangId, L"%.2f", multiple));
  }

  // The display looks like a right-aligned label until the mouse is over it, then like a push button.
  static LRESULT CALLBACK ExpoTimeButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* page = static_cast<CExposurePropertyPage*>(GetPropW(hwnd, kButtonProperty));
    if (!page || !page->oldButtonProc_) return 0;
    switch (msg) {
      case WM_MOUSEMOVE:
        // Mouse moves keep coming, so only the first one switches the look and asks for
        // WM_MOUSELEAVE. Windows sends that once for each request, so every new entry has to ask
        // again.
        if (!page->hover_) {
          page->hover_ = true;
          SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~kOwnerDrawBits);
          InvalidateRect(hwnd, nullptr, TRUE);
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
          TrackMouseEvent(&track);
        }
        break;
      case WM_MOUSELEAVE:
        if (page->hover_) {
          page->hover_ = false;
          SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | kOwnerDrawBits);
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        break;
      case WM_PAINT:
        // The label is painted here unless the mouse is over an enabled button, when the button's
        // own procedure paints it. BeginPaint also marks the area as painted; without it WM_PAINT
        // would keep coming.
        if (!page->hover_ || !IsWindowEnabled(hwnd)) {
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(hwnd, &ps);
          RECT rc;
          GetClientRect(hwnd, &rc);
          FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
          // The font belongs to the dialog, so it is only selected, and the old one is put back
          // before EndPaint.
          HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0)));
          SetBkMode(dc, TRANSPARENT);
          SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
          const std::u16string text = WindowText(hwnd, 256);
          DrawTextW(dc, W(text), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
          SelectObject(dc, old);
          EndPaint(hwnd, &ps);
          return 0;
        }
        break;
      default: break;
    }
    return CallWindowProcW(page->oldButtonProc_, hwnd, msg, wp, lp);
  }

  static INT_PTR CALLBACK ExpoTimeDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      // Later messages find the page here. Those that arrive before WM_INITDIALOG find null and
      // are left to the default handling.
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      reinterpret_cast<CExposurePropertyPage*>(lp)->InitTimeDialog(dlg);
      return TRUE;
    }
    auto* page = reinterpret_cast<CExposurePropertyPage*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (!page) return FALSE;
    switch (msg) {
      case WM_COMMAND:
        if (LOWORD(wp) == kTimeEdit && HIWORD(wp) == EN_CHANGE) {
          const ExpoText t = ValidateExpoText(WindowText(GetDlgItem(dlg, kTimeEdit), 256), page->min_, page->max_);
          // Keeps the arrows in step with the typing, so the next click goes on from the typed
          // time. Unfinished or refused text leaves the last good position.
          if (t.status == ExpoTextStatus::Ok)
            SendDlgItemMessageW(dlg, kTimeUpDown, UDM_SETPOS32, 0, static_cast<LPARAM>(t.microseconds));
          return TRUE;
        }
        if (LOWORD(wp) == IDOK) {
          page->AcceptTimeDialog(dlg);
          return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
          EndDialog(dlg, 0);
          return TRUE;
        }
        break;
      case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lp) == GetDlgItem(dlg, kTimeUpDown)) {
          const auto pos = static_cast<unsigned>(SendDlgItemMessageW(dlg, kTimeUpDown, UDM_GETPOS32, 0, 0));
          // The position is in microseconds: 93701 gives 93.701. Writing the text raises
          // EN_CHANGE, so the branch above then reads it back.
          SetDlgItemTextW(dlg, kTimeEdit, W(MuiFormat(page->m_LangId, L"%.3f", pos / 1000.0)));
          return TRUE;
        }
        break;
      default: break;
    }
    return FALSE;
  }

  void InitTimeDialog(HWND dlg) {
    unsigned time = current_, real = 0;
    // Starts from the time in use, or from current_ if that cannot be read.
    if (camera_ && SUCCEEDED(camera_->get_RealExpoTime(&real))) time = real;
    // Range before position: the control would otherwise hold the time to its old range.
    SendDlgItemMessageW(dlg, kTimeUpDown, UDM_SETRANGE32, min_, max_);
    SendDlgItemMessageW(dlg, kTimeUpDown, UDM_SETPOS32, 0, time);
    // The translated label goes into the format with its '%' escaped: it must stay text.
    const std::u16string label = EscapePercentText(MuiText(m_LangId, L"Range:"));
    // Escaped, a label with 50% enters the format as 50%% and prints as 50% again, so only the two
    // numbers take arguments.
    const std::u16string format = label + u" [%.3f, %.3f] ms";
    SetDlgItemTextW(dlg, kRangeText, W(MuiFormat(m_LangId, W(format), min_ / 1000.0, max_ / 1000.0)));
    SetDlgItemTextW(dlg, kTimeEdit, W(MuiFormat(m_LangId, L"%.3f", time / 1000.0)));
    MuiTranslateDialog(m_LangId, dlg, true);
  }

  void AcceptTimeDialog(HWND dlg) {
    HWND edit = GetDlgItem(dlg, kTimeEdit);
    const ExpoText t = ValidateExpoText(WindowText(edit, 256), min_, max_);
    const WCHAR* error = nullptr;
    switch (t.status) {
      case ExpoTextStatus::Ok: break;
      case ExpoTextStatus::Empty: error = L"The exposure time must not be empty."; break;
      case ExpoTextStatus::Invalid: error = L"The exposure time is invalid."; break;
      case ExpoTextStatus::OutOfRange: error = L"The exposure time is out of range."; break;
    }
    // A refused text leaves the dialog open with the focus in the edit, and neither current_ nor
    // the camera is changed.
    if (error) {
      SetFocus(edit);
      MuiMessageBox(m_LangId, dlg, error, L"Error", MB_ICONINFORMATION);
      return;
    }
    // Ok means the time lies between min_ and max_, both 32-bit, so the cast loses nothing.
    current_ = static_cast<uint32_t>(t.microseconds);
    if (camera_) camera_->put_ExpoTime(current_);
    ShowRealExpoTime();
    // Setting the slider by code sends no WM_HSCROLL, so the typed time is kept even when no
    // position matches it. With a range of 244 to 2000000, 94 ms lands on 721, which alone would
    // stand for 93.701 ms.
    SetSlider(kExposureSlider, static_cast<int>(ExpoTimeToSliderPos(current_, min_, max_)));
    EndDialog(dlg, IDOK);
  }

  static std::u16string EscapePercentText(const WCHAR* text) {
    std::u16string out;
    for (const WCHAR* p = text; p && *p; ++p) {
      out.push_back(static_cast<char16_t>(*p));
      if (*p == L'%') out.push_back(u'%');
    }
    return out;
  }

  IZoltcam* camera_ = nullptr;
  // current_ is the time last requested or read as the setting, shown_ the real time now on the
  // display, with UINT_MAX for none.
  uint32_t current_ = 0, shown_ = UINT_MAX;
  unsigned min_ = 0, max_ = 0, def_ = 0;
  unsigned short gainMin_ = 0, gainMax_ = 0, gainDef_ = 0;
  WNDPROC oldButtonProc_ = nullptr;
  bool hover_ = false;
};

}   // namespace zv::filter

ZV_DEFINE_PAGE_CREATOR(Exposure, CExposurePropertyPage)
