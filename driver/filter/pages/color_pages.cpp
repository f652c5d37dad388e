// The colour pages: white balance by red, green and blue gains (template 1096) or by temperature and
// tint (template 124), with hue, saturation, brightness, contrast and gamma. Every slider move goes to
// the camera at once.
#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"

// clang-format off
#include <commctrl.h>
// clang-format on

namespace zv::filter {
namespace {

// Implements two colour pages on one base class, whose tempTint_ flag picks the white balance
// controls. Connecting stores the camera and clears active_; activating sets the slider ranges,
// loads the camera's values and only then sets active_, so earlier clicks and scrolls are ignored.
// After that OnReceiveMessage passes buttons and sliders to handlers that update the page and
// write to the camera. A one-push white balance ends on the camera's thread, which posts a message
// so that the page reads the result on its own thread.
constexpr int kRed = 1079, kGreen = 1077, kBlue = 1081, kRedText = 1080, kGreenText = 1078, kBlueText = 1082;
constexpr int kOnePush = 1058, kGainDefaults = 1004, kTempTintDefaults = 1060;
constexpr int kTemp = 1062, kTint = 1066, kTempText = 1065, kTintText = 1068;
constexpr int kHue = 1156, kSaturation = 1076, kBrightness = 1157, kHueText = 1160, kSaturationText = 1073,
              kBrightnessText = 1164, kHsbDefaults = 1010;
constexpr int kContrast = 1075, kGamma = 1074, kContrastText = 1072, kGammaText = 1071, kContrastDefaults = 1023;
// Posted by Notify to the page's dialog. It carries no values, so its handler reads them from the
// camera.
constexpr UINT kOnePushDone = 2025;
// Both arrays run red, green, blue, the order of the gains array that ShowGains and OnSlider
// index.
constexpr int kGainSliders[3] = {kRed, kGreen, kBlue}, kGainTexts[3] = {kRedText, kGreenText, kBlueText};
// The camera's temperature and tint ranges and defaults.
constexpr int kTempMin = 2000, kTempMax = 15000, kTintMin = 200, kTintMax = 2500, kTempDefault = 6503,
              kTintDefault = 1000;

}   // namespace

class CColorBasePropertyPage : public CMuiPropertyPage {
 public:
  CColorBasePropertyPage(IUnknown* outer, int dialog, bool tempTint)
      : CMuiPropertyPage(L"Color Page", outer, dialog, 113), tempTint_(tempTint) {}

  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcam, &camera_);
    if (FAILED(hr)) return hr;
    active_ = false;
    return S_OK;
  }
  // Ranges come before Refresh because a trackbar holds its position to the range it has at that
  // moment.
  HRESULT OnActivate() override {
    TranslatePage();
    if (tempTint_) {
      SetSliderRange(kTemp, kTempMin, kTempMax);
      SetSliderRange(kTint, kTintMin, kTintMax);
    } else {
      for (int id : kGainSliders) SetSliderRange(id, -128, 128);
    }
    SetSliderRange(kHue, -180, 180);
    SetSliderRange(kSaturation, 0, 255);
    SetSliderRange(kBrightness, -64, 64);
    SetSliderRange(kContrast, -100, 100);
    SetSliderRange(kGamma, 20, 180);
    Refresh();
    active_ = true;
    return S_OK;
  }
  // Nothing is left to apply, as the changes have already been sent.
  HRESULT OnApplyChanges() override { return ConnectedResult(camera_); }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_COMMAND:
        if (active_ && HIWORD(wp) == BN_CLICKED) {
          OnButton(LOWORD(wp));
          return TRUE;
        }
        break;
      case WM_HSCROLL:
        // For a trackbar lp is the control's handle, and its id selects the setting. The message
        // still goes on to the base class.
        if (active_ && camera_) OnSlider(GetDlgCtrlID(reinterpret_cast<HWND>(lp)));
        break;
      case kOnePushDone:
        if (tempTint_) {
          ShowTempTint();
        } else {
          int gains[3] = {0, 0, 0};
          if (camera_) camera_->get_WhiteBalanceGain(gains);
          ShowGains(gains);
        }
        break;
      case kSettingsReloadedMessage: Refresh(); break;
      default: break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

 private:
  // Loads each value on its own: one that cannot be read leaves its controls as they were and does
  // not stop the rest.
  void Refresh() {
    if (!camera_) return;
    int gains[3];
    if (!tempTint_ && SUCCEEDED(camera_->get_WhiteBalanceGain(gains))) ShowGains(gains);
    if (tempTint_) ShowTempTint();
    int v = 0;
    if (SUCCEEDED(camera_->get_Hue(&v))) Show(kHue, kHueText, v);
    if (SUCCEEDED(camera_->get_Saturation(&v))) Show(kSaturation, kSaturationText, v);
    if (SUCCEEDED(camera_->get_Brightness(&v))) Show(kBrightness, kBrightnessText, v);
    if (SUCCEEDED(camera_->get_Contrast(&v))) Show(kContrast, kContrastText, v);
    if (SUCCEEDED(camera_->get_Gamma(&v))) ShowGamma(v);
  }
  void Show(int slider, int text, int value) {
    SetSlider(slider, value);
    SetItemInt(text, value);
  }
  // Gamma is kept in hundredths: 85 shows as 0.85, and the slider's 20 to 180 as 0.20 to 1.80.
  void ShowGamma(int gamma) {
    SetSlider(kGamma, gamma);
    SetItemText(kGammaText, MuiFormat(m_LangId, L"%.2f", gamma / 100.0));
  }
  void ShowGains(const int gains[3]) {
    for (int i = 0; i < 3; ++i) Show(kGainSliders[i], kGainTexts[i], gains[i]);
  }
  void ShowTempTint() {
    int temp = 0, tint = 0;
    if (camera_ && SUCCEEDED(camera_->get_TempTint(&temp, &tint))) {
      Show(kTemp, kTempText, temp);
      Show(kTint, kTintText, tint);
    }
  }

  void OnButton(int id) {
    if (!camera_) return;
    switch (id) {
      case kGainDefaults: {
        int zero[3] = {0, 0, 0};
        ShowGains(zero);
        camera_->put_WhiteBalanceGain(zero);
        break;
      }
      case kTempTintDefaults:
        // The gain page must not write temperature and tint, so the button acts only on the other
        // page.
        if (tempTint_) {
          Show(kTemp, kTempText, kTempDefault);
          Show(kTint, kTintText, kTintDefault);
          camera_->put_TempTint(kTempDefault, kTintDefault);
        }
        break;
      case kHsbDefaults:
        Show(kHue, kHueText, 0);
        Show(kSaturation, kSaturationText, 128);
        Show(kBrightness, kBrightnessText, 0);
        camera_->put_Hue(0);
        camera_->put_Saturation(128);
        camera_->put_Brightness(0);
        break;
      case kContrastDefaults:
        Show(kContrast, kContrastText, 0);
        ShowGamma(100);
        camera_->put_Contrast(0);
        camera_->put_Gamma(100);
        break;
      case kOnePush:
        // Both calls are given the window handle as context, not the page, so the callback has no
        // need to touch the page object from another thread.
        if (tempTint_)
          camera_->AwbTempTintOnePush(TempTintPushed, m_hwnd);
        else
          camera_->AwbGainOnePush(OnePushCallback, m_hwnd);
        break;
      default: break;
    }
  }

  void OnSlider(int id) {
    const int p = SliderPos(id);
    switch (id) {
      case kTemp:
        SetItemInt(kTempText, p);
        // Temperature and tint are written together, so the unchanged one is taken from its
        // slider.
        camera_->put_TempTint(p, SliderPos(kTint));
        break;
      case kTint:
        SetItemInt(kTintText, p);
        camera_->put_TempTint(SliderPos(kTemp), p);
        break;
      case kGamma:
        ShowGamma(p);
        camera_->put_Gamma(p);
        break;
      case kContrast:
        SetItemInt(kContrastText, p);
        camera_->put_Contrast(p);
        break;
      case kSaturation:
        SetItemInt(kSaturationText, p);
        camera_->put_Saturation(p);
        break;
      case kHue:
        SetItemInt(kHueText, p);
        camera_->put_Hue(p);
        break;
      case kBrightness:
        SetItemInt(kBrightnessText, p);
        camera_->put_Brightness(p);
        break;
      case kRed:
      case kGreen:
      case kBlue: {
        int gains[3] = {0, 0, 0};
        // All three gains are written at once, so the other two are read from the camera first;
        // without that they would be reset to 0.
        camera_->get_WhiteBalanceGain(gains);
        const int i = id == kRed ? 0 : id == kGreen ? 1 : 2;
        SetItemInt(kGainTexts[i], p);
        gains[i] = p;
        camera_->put_WhiteBalanceGain(gains);
        break;
      }
      default: break;
    }
  }

  // Run on the camera's thread when a one-push white balance finished.
  static void CALLBACK OnePushCallback(const int[3], void* ctx) { Notify(ctx); }
  static void CALLBACK TempTintPushed(int, int, void* ctx) { Notify(ctx); }
  // Posting returns at once and does not hold up the camera's thread. If the dialog is already
  // gone when the camera finishes, nothing is posted.
  static void Notify(void* ctx) {
    HWND hwnd = static_cast<HWND>(ctx);
    if (IsWindow(hwnd)) PostMessageW(hwnd, kOnePushDone, 0, 0);
  }

  IZoltcam* camera_ = nullptr;
  // Decides which ranges, reads, defaults and one-push call the page uses.
  const bool tempTint_;
};

class CColorAscomPropertyPage : public CColorBasePropertyPage {
 public:
  explicit CColorAscomPropertyPage(IUnknown* outer) : CColorBasePropertyPage(outer, 1096, false) {}
};

class CColorPropertyPage : public CColorBasePropertyPage {
 public:
  explicit CColorPropertyPage(IUnknown* outer) : CColorBasePropertyPage(outer, 124, true) {}
};

}   // namespace zv::filter

ZV_DEFINE_PAGE_CREATOR(ColorAscom, CColorAscomPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Color, CColorPropertyPage)
