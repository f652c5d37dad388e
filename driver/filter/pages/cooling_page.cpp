// The cooling page: the camera's thermoelectric cooler (TEC) on or off, its target temperature, and
// the fan speed. The switch and the fan act at once; the typed target applies on Enter or by Apply.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>

#include "driver/filter/page_rules/cooling_rules.h"
#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"

namespace zv::filter {

namespace {

enum : int {
  kTecOn = 1036,
  kTecOff = 1038,
  kTarget = 1044,
  kFanSlider = 1445,
};

// Enter in the target edit.
constexpr UINT kTargetEnterMessage = 1034;

}   // namespace

class CCoolingPropertyPage : public CMuiPropertyPage {
 public:
  explicit CCoolingPropertyPage(IUnknown* outer) : CMuiPropertyPage(L"Cooling", outer, 128, 119) {
    hook_.message = kTargetEnterMessage;
  }

  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcam, &camera_);
    if (FAILED(hr)) return hr;
    active_ = false;
    return S_OK;
  }
  HRESULT OnActivate() override {
    TranslatePage();
    Refresh();
    active_ = true;
    return S_OK;
  }
  HRESULT OnApplyChanges() override { return camera_ ? ApplyTarget() : E_POINTER; }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_INITDIALOG: hook_.Attach(hwnd, GetDlgItem(hwnd, kTarget)); break;
      case WM_COMMAND:
        if (!active_ || !camera_) break;
        OnCommand(LOWORD(wp), HIWORD(wp));
        return TRUE;
      case WM_HSCROLL:
        if (camera_ && lp && GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == kFanSlider) OnFan();
        break;
      case kTargetEnterMessage:
        if (camera_) ApplyTarget();
        break;
      case kSettingsReloadedMessage: Refresh(); break;
      default: break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

 private:
  bool HasTec() { return camera_->get_Tec(nullptr) != E_NOTIMPL; }

  void Refresh() {
    if (!camera_ || !m_hwnd) return;
    refreshing_ = true;   // the values the page sets are no change of the user's
    int fan = 0;
    const HRESULT fanResult = camera_->get_Fan(&fan);
    HWND slider = Item(kFanSlider);
    if (fanResult == E_NOTIMPL) {
      EnableWindow(slider, FALSE);
    } else {
      EnableWindow(slider, TRUE);
      SetSliderRange(kFanSlider, 0, static_cast<int>(camera_->get_FanMaxSpeed()));
      SetSlider(kFanSlider, SUCCEEDED(fanResult) ? fan : 0);
    }
    int tec = 0;
    const HRESULT tecResult = camera_->get_Tec(&tec);
    if (FAILED(tecResult)) tec = 0;
    const bool hasTec = tecResult != E_NOTIMPL;
    CheckRadioButton(m_hwnd, kTecOn, kTecOff, tec ? kTecOn : kTecOff);
    EnableWindow(Item(kTecOn), hasTec);
    EnableWindow(Item(kTecOff), hasTec);
    EnableWindow(Item(kTarget), hasTec && tec);
    if (!hasTec) {
      SetItemText(kTarget, u"");
    } else {
      int tenths = 0;
      if (FAILED(camera_->get_TecTarget(&tenths))) tenths = 0;
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
      SetItemText(kTarget, std::u16string(text, text + std::char_traits<char>::length(text)));
    }
    refreshing_ = false;
  }

  // S_OK when the target was written or there is nothing to write; E_UNEXPECTED (with a message and
  // the focus in the edit) when the text is refused.
  HRESULT ApplyTarget() {
    int tec = 1;
    camera_->get_Tec(&tec);
    if (!tec) return S_OK;
    if (camera_->get_TecTarget(nullptr) == E_NOTIMPL) return S_OK;
    const std::u16string text = WindowText(Item(kTarget), 256);
    const TecTarget target = ParseTecTarget(text);
    switch (target.status) {
      case TecTargetStatus::Empty: return S_OK;
      case TecTargetStatus::Ok: camera_->put_TecTarget(target.tenths); return S_OK;
      case TecTargetStatus::Invalid:
        SetFocus(Item(kTarget));
        MuiMessageBox(m_LangId, m_hwnd, L"The input value is invalid.", L"Error", MB_OK | MB_ICONWARNING);
        return E_UNEXPECTED;
      case TecTargetStatus::OutOfRange:
        SetFocus(Item(kTarget));
        MuiMessageBox(m_LangId, m_hwnd, L"The input value is out of range [%.1f, %.1f].", L"Error",
                      MB_OK | MB_ICONWARNING, kTecTargetMin / 10.0, kTecTargetMax / 10.0);
        return E_UNEXPECTED;
    }
    return E_UNEXPECTED;
  }

  void OnCommand(int id, int code) {
    if (id == kTarget && code == EN_CHANGE) {
      if (!m_bDirty && !refreshing_) SetDirty();
      return;
    }
    if (code != BN_CLICKED || !HasTec()) return;
    if (id == kTecOn) {
      camera_->put_Tec(1);
      EnableWindow(Item(kTarget), TRUE);
      int fan = 0;
      if (SUCCEEDED(camera_->get_Fan(&fan))) SetSlider(kFanSlider, fan);
    } else if (id == kTecOff) {
      camera_->put_Tec(0);
      EnableWindow(Item(kTarget), FALSE);
    }
  }

  // The fan acts at once, active or not; the TEC buttons then show what the camera reports.
  void OnFan() {
    camera_->put_Fan(SliderPos(kFanSlider));
    int tec = 1;
    if (camera_->get_Tec(&tec) == E_NOTIMPL) return;
    CheckRadioButton(m_hwnd, kTecOn, kTecOff, tec ? kTecOn : kTecOff);
    EnableWindow(Item(kTarget), tec != 0);
  }

  bool refreshing_ = false;
  IZoltcam* camera_ = nullptr;
  EditEnterHook hook_;
};

}   // namespace zv::filter

ZV_DEFINE_PAGE_CREATOR(Cooling, CCoolingPropertyPage)
