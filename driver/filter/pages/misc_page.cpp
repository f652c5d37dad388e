// The misc pages: speed level (as frame rate), flips, and by class the anti-flicker frequency, colour
// or gray output, bin or skip sampling, contrast and gamma, and the bit depth when the camera has more
// than 8 bits. Every change goes to the camera at once.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>

#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"

namespace zv::filter {

namespace {

enum : int {
  kSpeedSlider = 1445,
  kHFlip = 1222,
  kVFlip = 1223,
  kAc50 = 1046,
  kAc60 = 1047,
  kDc = 1045,
  // CheckRadioButton treats the colour and gray ids as a range, and likewise bin and skip, so the
  // ids of a pair must stay next to each other.
  kColour = 1007,
  kGray = 1008,
  kBin = 1320,
  kSkip = 1321,
  kBits8 = 1003,
  kBitsHigh = 1002,
  kContrastSlider = 1075,
  kGammaSlider = 1074,
  kContrastText = 1072,
  kGammaText = 1071,
  kDefaults = 1023,
};

// Gamma is kept in hundredths: 100 gives "1.00" and 45 gives "0.45". The output is plain ASCII, so
// widening it character by character is enough.
std::u16string GammaText(int gamma) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", gamma / 100.0);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}   // namespace

// CMiscPageOf fills this by position, so changing the order of the fields would switch features
// without a compile error.
struct MiscFeatures {
  bool colourMode, sampling, antiFlicker, contrastGamma;
};

// One class serves all the misc dialogs; features_ and bitDepth_ decide which controls are read
// and which commands are obeyed. Refresh carries values from the camera to the controls, while
// OnButton and OnSlider carry them back.
class CMiscPropertyPage : public CMuiPropertyPage {
 public:
  CMiscPropertyPage(IUnknown* outer, int dialog, MiscFeatures features)
      : CMuiPropertyPage(L"Misc", outer, dialog, 114), features_(features) {}

  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcam, &camera_);
    if (FAILED(hr)) return hr;
    // A property of the connected camera, not of the page class: 8 bits gives false, 12 bits gives
    // true.
    bitDepth_ = camera_->get_MaxBitDepth() > 8;
    active_ = false;
    return S_OK;
  }
  HRESULT OnApplyChanges() override { return ConnectedResult(camera_); }

  HRESULT OnActivate() override {
    TranslatePage();
    // Without a camera active_ stays false, so commands and slider moves are not acted on.
    if (!camera_) return S_OK;
    // Ranges come before Refresh, because a trackbar clamps a position to the range it has at that
    // moment.
    SendDlgItemMessageW(m_hwnd, kSpeedSlider, TBM_SETRANGE, FALSE,
                        MAKELPARAM(0, static_cast<WORD>(camera_->get_MaxSpeed())));
    if (features_.contrastGamma) {
      SetSliderRange(kContrastSlider, -100, 100);
      SetSliderRange(kGammaSlider, 20, 180);
    }
    Refresh();
    // Set last, so that notifications raised while the controls are filled are not sent back to
    // the camera.
    active_ = true;
    return S_OK;
  }

  // Reads every value the page shows; a read that fails leaves its controls as they are.
  void Refresh() {
    // The settings-reloaded message calls this without checking active_, so the camera and the
    // window are tested here.
    if (!camera_ || !m_hwnd) return;
    unsigned short speed = 0;
    if (SUCCEEDED(camera_->get_Speed(&speed))) SetSlider(kSpeedSlider, speed);
    if (features_.antiFlicker) {
      int hz = 0;
      if (SUCCEEDED(camera_->get_HZ(&hz))) {
        // The camera's codes are 1 for kAc50, 0 for kAc60 and 2 for kDc. For any other code button
        // is 0, which matches no id and leaves all three unchecked.
        const int button = hz == 1 ? kAc50 : hz == 0 ? kAc60 : hz == 2 ? kDc : 0;
        for (int id : {kAc50, kAc60, kDc}) CheckDlgButton(m_hwnd, id, id == button ? BST_CHECKED : BST_UNCHECKED);
      }
      int autoExpo = 0;
      // A failed read counts as auto exposure off, which leaves the frequency buttons enabled.
      if (FAILED(camera_->get_AutoExpoEnable(&autoExpo))) autoExpo = 0;
      for (int id : {kAc50, kAc60, kDc}) EnableWindow(Item(id), !autoExpo);
    }
    if (features_.colourMode) {
      int mono = 0;
      if (SUCCEEDED(camera_->get_Chrome(&mono))) CheckRadioButton(m_hwnd, kColour, kGray, mono ? kGray : kColour);
    }
    int flip = 0;
    if (SUCCEEDED(camera_->get_VFlip(&flip))) CheckDlgButton(m_hwnd, kVFlip, flip ? BST_CHECKED : BST_UNCHECKED);
    if (SUCCEEDED(camera_->get_HFlip(&flip))) CheckDlgButton(m_hwnd, kHFlip, flip ? BST_CHECKED : BST_UNCHECKED);
    if (features_.sampling) {
      int skip = 0;
      if (SUCCEEDED(camera_->get_Skip(&skip))) CheckRadioButton(m_hwnd, kBin, kSkip, skip ? kSkip : kBin);
    }
    if (features_.contrastGamma) {
      int contrast = 0, gamma = 0;
      if (SUCCEEDED(camera_->get_Contrast(&contrast))) {
        SetSlider(kContrastSlider, contrast);
        SetItemInt(kContrastText, contrast);
      }
      if (SUCCEEDED(camera_->get_Gamma(&gamma))) {
        SetSlider(kGammaSlider, gamma);
        SetItemText(kGammaText, GammaText(gamma));
      }
    }
    if (bitDepth_) {
      // On a class without the bit-depth group these controls do not exist and nothing happens.
      SetItemText(kBits8, MuiFormat(m_LangId, L"%u Bits", 8u));
      // On a 12-bit camera this label starts from "12 Bits"; the format itself goes through the
      // translation table.
      SetItemText(kBitsHigh, MuiFormat(m_LangId, L"%u Bits", camera_->get_MaxBitDepth()));
      int high = 0;
      // When the depth cannot be read, the 8-bit button is shown as chosen.
      if (FAILED(camera_->get_BitDepth(&high))) high = 0;
      CheckDlgButton(m_hwnd, kBits8, high ? BST_UNCHECKED : BST_CHECKED);
      CheckDlgButton(m_hwnd, kBitsHigh, high ? BST_CHECKED : BST_UNCHECKED);
    }
  }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_COMMAND && active_ && camera_ && HIWORD(wp) == BN_CLICKED) {
      OnButton(LOWORD(wp));
      return TRUE;
    }
    // A null lParam means a window's own scroll bar rather than a slider. The message still goes
    // on to the base class, unlike a handled click.
    if (msg == WM_HSCROLL && active_ && camera_ && lp) OnSlider(GetDlgCtrlID(reinterpret_cast<HWND>(lp)));
    if (msg == kSettingsReloadedMessage) Refresh();
    return CMuiPropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

 private:
  bool Checked(int id) const { return IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED; }

  // The flips are on all the pages and return at once. The other ids also need their feature
  // switch, so a page never changes a setting it does not offer.
  void OnButton(int id) {
    switch (id) {
      case kHFlip: camera_->put_HFlip(Checked(kHFlip)); return;
      case kVFlip: camera_->put_VFlip(Checked(kVFlip)); return;
      default: break;
    }
    // The reverse of the mapping in Refresh; the two must change together.
    if (features_.antiFlicker && (id == kAc60 || id == kAc50 || id == kDc))
      camera_->put_HZ(id == kAc60 ? 0 : id == kAc50 ? 1 : 2);
    if (features_.colourMode && (id == kColour || id == kGray)) camera_->put_Chrome(id == kGray);
    if (features_.sampling && (id == kBin || id == kSkip)) camera_->put_Skip(id == kSkip);
    if (bitDepth_ && (id == kBits8 || id == kBitsHigh)) camera_->put_BitDepth(id == kBitsHigh);
    if (features_.contrastGamma && id == kDefaults) {
      // Moving a trackbar from code sends no WM_HSCROLL, so the texts and the camera are set
      // explicitly. Gamma 100 is shown as 1.00.
      SetSlider(kContrastSlider, 0);
      SetItemInt(kContrastText, 0);
      SetSlider(kGammaSlider, 100);
      SetItemText(kGammaText, GammaText(100));
      camera_->put_Contrast(0);
      camera_->put_Gamma(100);
    }
  }

  // Acts on every scroll notice, so the camera follows the slider while it is still being dragged.
  void OnSlider(int id) {
    const int pos = SliderPos(id);
    if (id == kSpeedSlider) {
      // The low eight bits are sent, so this path can set speeds from 0 to 255.
      camera_->put_Speed(static_cast<unsigned short>(pos & 0xFF));
    } else if (features_.contrastGamma && id == kGammaSlider) {
      SetItemText(kGammaText, GammaText(pos));
      camera_->put_Gamma(pos);
    } else if (features_.contrastGamma && id == kContrastSlider) {
      SetItemInt(kContrastText, pos);
      camera_->put_Contrast(pos);
    }
  }

  const MiscFeatures features_;
  // Stays false until OnConnect succeeds, and then gates both the bit-depth labels and the
  // commands.
  bool bitDepth_ = false;
  IZoltcam* camera_ = nullptr;
};

// The twelve classes differ in their template and their feature switches only.
template <int Dialog, bool ColourMode, bool Sampling, bool AntiFlicker, bool ContrastGamma>
class CMiscPageOf final : public CMiscPropertyPage {
 public:
  // The braces follow the field order of MiscFeatures. CMisc4PropertyPage, with true, false, true,
  // false, gets colour mode and anti-flicker but neither sampling nor contrast and gamma. A
  // BitDepth class has the same switches as its partner and differs in the dialog number.
  explicit CMiscPageOf(IUnknown* outer)
      : CMiscPropertyPage(outer, Dialog, {ColourMode, Sampling, AntiFlicker, ContrastGamma}) {}
};

using CMisc2PropertyPage = CMiscPageOf<1086, false, false, false, true>;
using CMisc2BitDepthPropertyPage = CMiscPageOf<1097, false, false, false, true>;
using CMisc3PropertyPage = CMiscPageOf<1091, true, false, false, false>;
using CMisc3BitDepthPropertyPage = CMiscPageOf<1098, true, false, false, false>;
using CMisc4PropertyPage = CMiscPageOf<1090, true, false, true, false>;
using CMisc4BitDepthPropertyPage = CMiscPageOf<1099, true, false, true, false>;
using CMisc5PropertyPage = CMiscPageOf<126, true, true, true, false>;
using CMisc5BitDepthPropertyPage = CMiscPageOf<1101, true, true, true, false>;
using CMisc4AscomPropertyPage = CMiscPageOf<1094, true, false, false, false>;
using CMisc4BitDepthAscomPropertyPage = CMiscPageOf<1100, true, false, false, false>;
using CMisc5AscomPropertyPage = CMiscPageOf<1095, true, true, false, false>;
using CMisc5BitDepthAscomPropertyPage = CMiscPageOf<1102, true, true, false, false>;

}   // namespace zv::filter

ZV_DEFINE_PAGE_CREATOR(Misc2, CMisc2PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc2BitDepth, CMisc2BitDepthPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc3, CMisc3PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc3BitDepth, CMisc3BitDepthPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc4, CMisc4PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc4BitDepth, CMisc4BitDepthPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc5, CMisc5PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc5BitDepth, CMisc5BitDepthPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc4Ascom, CMisc4AscomPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc4BitDepthAscom, CMisc4BitDepthAscomPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc5Ascom, CMisc5AscomPropertyPage)
ZV_DEFINE_PAGE_CREATOR(Misc5BitDepthAscom, CMisc5BitDepthAscomPropertyPage)
