// The resolution pages: radio buttons for the preview resolutions and, on the still pages, the still
// resolutions. Nothing is written while the user clicks; Apply sends the choice to the camera.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <vector>

#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"

namespace zv::filter {

class CSizePropertyPage : public CMuiPropertyPage {
 public:
  // The radio buttons of each column, in index order.
  CSizePropertyPage(const WCHAR* name, IUnknown* outer, int dialog, std::initializer_list<int> preview,
                    std::initializer_list<int> still)
      : CMuiPropertyPage(name, outer, dialog, 112), preview_(preview), still_(still) {}
  // A page released while active leaves no watch on its host behind.
  ~CSizePropertyPage() override {
    if (host_) RemoveWindowSubclass(host_, HostProc, kHostSubclass);
  }

  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcam, &camera_);
    if (FAILED(hr)) return hr;
    camera_->get_eSize(&previewIndex_);
    if (!still_.empty()) {
      hr = ConnectCamera(object, IID_IZoltcamStillImage, &stillImage_);
      if (FAILED(hr)) return hr;
      stillImage_->get_eStillSize(&stillIndex_);
    }
    active_ = false;
    return S_OK;
  }
  HRESULT OnActivate() override {
    TranslatePage();
    BeforeShowing();
    Check(preview_, previewIndex_);
    Check(still_, stillIndex_);
    // Both columns show the preview resolutions.
    Label(preview_);
    Label(still_);
    active_ = true;
    // A frame built on the system's property sheet, as Wine's is, may never call Apply: its OK and
    // Apply reach the window it gave the page as the sheet's PSN_APPLY (Cancel as PSN_RESET), so a
    // changed page applies itself there. A frame that calls Apply finds the page clean afterwards.
    host_ = GetParent(m_hwnd);
    if (host_ && !SetWindowSubclass(host_, HostProc, kHostSubclass, reinterpret_cast<DWORD_PTR>(this))) host_ = nullptr;
    return S_OK;
  }
  HRESULT OnDeactivate() override {
    if (host_) RemoveWindowSubclass(host_, HostProc, kHostSubclass);
    host_ = nullptr;
    return CMuiPropertyPage::OnDeactivate();
  }
  HRESULT OnApplyChanges() override {
    if (!camera_ || (!still_.empty() && !stillImage_)) return E_POINTER;
    ReadSelection();
    // A camera that refuses (streaming, or a connected pin of another size) keeps its resolution.
    camera_->put_eSize(previewIndex_);
    if (stillImage_) stillImage_->put_eStillSize(stillIndex_);
    return S_OK;
  }
  // Every Apply from the host writes the selection, changed or not.
  HRESULT STDMETHODCALLTYPE Apply() override {
    if (!m_pPageSite) return E_UNEXPECTED;
    HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) m_bDirty = false;
    return hr;
  }

  // A click on a size marks the page changed: frames that apply only changed pages (and enable their
  // Apply button for them) then apply it.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_COMMAND && active_ && HIWORD(wp) == BN_CLICKED && IsSizeButton(LOWORD(wp))) SetDirty();
    return CMuiPropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

  static LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    if (msg == WM_NOTIFY && hdr && hdr->code == static_cast<UINT>(PSN_APPLY) && hdr->hwndFrom == GetParent(hwnd)) {
      auto* page = reinterpret_cast<CSizePropertyPage*>(data);
      if (page->m_bDirty) page->Apply();
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
  }

  virtual void ReadSelection() {
    previewIndex_ = Selected(preview_, previewIndex_);
    stillIndex_ = Selected(still_, stillIndex_);
  }

 protected:
  virtual void BeforeShowing() {}

  bool IsSizeButton(int id) const {
    return std::find(preview_.begin(), preview_.end(), id) != preview_.end() ||
           std::find(still_.begin(), still_.end(), id) != still_.end();
  }

  unsigned Selected(const std::vector<int>& column, unsigned current) const {
    for (size_t k = 0; k < column.size(); ++k)
      if (IsDlgButtonChecked(m_hwnd, column[k]) == BST_CHECKED) return static_cast<unsigned>(k);
    return current;
  }
  void Check(const std::vector<int>& column, unsigned index) {
    for (size_t k = 0; k < column.size(); ++k)
      CheckDlgButton(m_hwnd, column[k], k == index ? BST_CHECKED : BST_UNCHECKED);
  }
  void Label(const std::vector<int>& column) {
    for (size_t k = 0; k < column.size(); ++k) {
      int w = 0, h = 0;
      if (camera_ && SUCCEEDED(camera_->get_Resolution(static_cast<unsigned>(k), &w, &h)))
        SetItemText(column[k], MuiFormat(m_LangId, L"%d * %d", w, h));
    }
  }

  static constexpr UINT_PTR kHostSubclass = 0x5a53;   // the page's watch on its host window
  HWND host_ = nullptr;
  IZoltcam* camera_ = nullptr;
  IZoltcamStillImage* stillImage_ = nullptr;
  unsigned previewIndex_ = 0, stillIndex_ = 0;
  std::vector<int> preview_, still_;
};

class CPreviewSizePropertyPage : public CSizePropertyPage {
 public:
  CPreviewSizePropertyPage(IUnknown* outer, int dialog, std::initializer_list<int> preview)
      : CSizePropertyPage(L"Size Page", outer, dialog, preview, {}) {}
};

class CStillSizePropertyPage : public CSizePropertyPage {
 public:
  CStillSizePropertyPage(IUnknown* outer, int dialog, std::initializer_list<int> preview,
                         std::initializer_list<int> still)
      : CSizePropertyPage(L"Size Page", outer, dialog, preview, still) {}
};

class CSize10PropertyPage : public CPreviewSizePropertyPage {
 public:
  explicit CSize10PropertyPage(IUnknown* outer) : CPreviewSizePropertyPage(outer, 1088, {1034}) {}
  void ReadSelection() override { previewIndex_ = 0; }
};

class CSize20PropertyPage : public CPreviewSizePropertyPage {
 public:
  explicit CSize20PropertyPage(IUnknown* outer) : CPreviewSizePropertyPage(outer, 1089, {1034, 1035}) {}
};

class CSize30PropertyPage : public CPreviewSizePropertyPage {
 public:
  explicit CSize30PropertyPage(IUnknown* outer) : CPreviewSizePropertyPage(outer, 1103, {1034, 1035, 1036}) {}
};

// Two and two: with a single still resolution, still 2 is usable only with preview 2.
class CSize22PropertyPage : public CStillSizePropertyPage {
 public:
  explicit CSize22PropertyPage(IUnknown* outer) : CStillSizePropertyPage(outer, 1087, {1034, 1035}, {1038, 1039}) {}

  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != WM_COMMAND) return CStillSizePropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
    if (!active_ || HIWORD(wp) != BN_CLICKED) return TRUE;
    if (IsSizeButton(LOWORD(wp))) SetDirty();
    if (!SingleStill()) return TRUE;
    if (LOWORD(wp) == 1034) {
      if (IsDlgButtonChecked(m_hwnd, 1039) == BST_CHECKED) {
        CheckDlgButton(m_hwnd, 1039, BST_UNCHECKED);
        CheckDlgButton(m_hwnd, 1038, BST_CHECKED);
      }
      EnableWindow(Item(1039), FALSE);
    } else if (LOWORD(wp) == 1035) {
      EnableWindow(Item(1039), TRUE);
    }
    return TRUE;
  }

 protected:
  void BeforeShowing() override {
    if (!SingleStill()) return;
    if (previewIndex_ == 1)
      stillIndex_ = 0;
    else
      EnableWindow(Item(1039), FALSE);
  }
  bool SingleStill() const { return stillImage_ && stillImage_->get_StillResolutionNumber() == 1; }
};

class CSize33PropertyPage : public CStillSizePropertyPage {
 public:
  explicit CSize33PropertyPage(IUnknown* outer)
      : CStillSizePropertyPage(outer, 123, {1034, 1035, 1036}, {1038, 1039, 1040}) {}
};

class CSize88PropertyPage : public CStillSizePropertyPage {
 public:
  explicit CSize88PropertyPage(IUnknown* outer)
      : CStillSizePropertyPage(outer, 1092, {1451, 1452, 1453, 1454, 1455, 1456, 1457, 1458},
                               {1461, 1462, 1463, 1464, 1465, 1466, 1467, 1468}) {}
};

}   // namespace zv::filter

ZV_DEFINE_PAGE_CREATOR(Size10, CSize10PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Size20, CSize20PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Size30, CSize30PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Size22, CSize22PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Size33, CSize33PropertyPage)
ZV_DEFINE_PAGE_CREATOR(Size88, CSize88PropertyPage)
