// The seven parameter dialogs of the OpenCV filters. They share one life: the dialog opens with its
// defaults and previews them at once; a released slider puts the picture of the current undo step
// back and previews the new values; OK does that once more with the current positions; Cancel puts
// the picture back. The view keeps the filtered picture and records the step itself.
#include "app/processing/ui/filter_dialogs.h"

#include <commctrl.h>

#include <array>
#include <cstring>

#include "app/adjust/ui/pixel_commands.h"
#include "app/processing/cv/processing.h"
#include "app/processing/ui/filter_dialogs_res.h"
#include "platform/afx/afxwin.h"

namespace {

struct SliderSpec {
  int id;
  int label;
  int lo, hi, def;
};

constexpr int kMaxSliders = 3;
constexpr UINT_PTR kFirstPreviewTimer = 1;

// One member of the family: its template, translation key, sliders and the filter it calls.
class CFilterParamDlg : public CDialog {
 public:
  CFilterParamDlg(UINT id, const wchar_t* key, std::initializer_list<SliderSpec> sliders, const FilterDialogHost& host)
      : CDialog(id, host.parent), m_key(key), m_host(host) {
    for (const SliderSpec& s : sliders) m_sliders[m_count++] = s;
  }
  ~CFilterParamDlg() override { dib_free(m_copy); }
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  // The filter on the view's picture with the given positions.
  virtual void Filter(PackedDib* image, const int* pos) = 0;
  // The first preview; the non-local-means dialog defers it.
  virtual void FirstPreview() { Preview(); }
  // A slider was released; false when the release changes nothing.
  virtual bool BeforeReleasePreview() { return true; }
  // Whether OK must restore and preview again.
  virtual bool OkNeedsPreview() { return true; }
  virtual void AfterCancel() {}

  void Preview();
  void Restore();
  void Refresh() {
    if (m_host.refresh != nullptr) m_host.refresh(m_host.view);
  }
  int Pos(int i) const { return static_cast<int>(::SendDlgItemMessageW(m_hWnd, m_sliders[i].id, TBM_GETPOS, 0, 0)); }
  void SetPos(int i, int pos) { ::SendDlgItemMessageW(m_hWnd, m_sliders[i].id, TBM_SETPOS, TRUE, pos); }
  void ShowLabels() {
    for (int i = 0; i < m_count; ++i) ::SetDlgItemInt(m_hWnd, m_sliders[i].label, static_cast<UINT>(Pos(i)), TRUE);
  }
  void OnSliderReleased(UINT id, NMHDR* hdr, LRESULT* result);

  const wchar_t* m_key;
  FilterDialogHost m_host;
  std::array<SliderSpec, kMaxSliders> m_sliders{};
  int m_count = 0;
  PackedDib* m_copy = nullptr;   // the picture as the dialog found it, when the history cannot restore
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFilterParamDlg, CDialog)
ON_NOTIFY_RANGE(NM_RELEASEDCAPTURE, IDC_FILTER_SLIDER1, IDC_FILTER_SLIDER3, OnSliderReleased)
END_MESSAGE_MAP()

BOOL CFilterParamDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  PdTranslateDialog(m_hWnd, m_key);
  if (m_host.slot != nullptr && *m_host.slot != nullptr) m_copy = dib_duplicate(*m_host.slot);
  for (int i = 0; i < m_count; ++i) {
    ::SendDlgItemMessageW(m_hWnd, m_sliders[i].id, TBM_SETRANGE, TRUE, MAKELPARAM(m_sliders[i].lo, m_sliders[i].hi));
    SetPos(i, m_sliders[i].def);
  }
  ShowLabels();
  FirstPreview();
  return TRUE;
}

void CFilterParamDlg::Preview() {
  if (m_host.slot == nullptr || *m_host.slot == nullptr) return;
  int pos[kMaxSliders] = {};
  for (int i = 0; i < m_count; ++i) pos[i] = Pos(i);
  {
    CWaitCursor wait;
    Filter(*m_host.slot, pos);
  }
  Refresh();
}

void CFilterParamDlg::Restore() {
  if (m_host.slot == nullptr) return;
  if (m_host.restore != nullptr && m_host.restore(m_host.view) != 0) return;
  // No history step to go back to: the copy taken at the start stands in for it.
  if (m_copy == nullptr) return;
  PackedDib* fresh = dib_duplicate(m_copy);
  if (fresh == nullptr) return;
  dib_free(*m_host.slot);
  *m_host.slot = fresh;
}

void CFilterParamDlg::OnSliderReleased(UINT, NMHDR*, LRESULT* result) {
  *result = 0;
  ShowLabels();
  if (!BeforeReleasePreview()) return;
  Restore();
  Preview();
}

void CFilterParamDlg::OnOK() {
  if (OkNeedsPreview()) {
    Restore();
    Preview();
  }
  EndDialog(IDOK);
}

void CFilterParamDlg::OnCancel() {
  Restore();
  Refresh();
  AfterCancel();
  EndDialog(IDCANCEL);
}

// ---- the members

constexpr SliderSpec S1(int lo, int hi, int def) {
  return {IDC_FILTER_SLIDER1, IDC_FILTER_VALUE1, lo, hi, def};
}
constexpr SliderSpec S2(int lo, int hi, int def) {
  return {IDC_FILTER_SLIDER2, IDC_FILTER_VALUE2, lo, hi, def};
}
constexpr SliderSpec S3(int lo, int hi, int def) {
  return {IDC_FILTER_SLIDER3, IDC_FILTER_VALUE3, lo, hi, def};
}

// Strength 1..100; the filter takes 101 - position. A release at the position already shown does
// not recompute.
class CLLCDlg : public CFilterParamDlg {
 public:
  explicit CLLCDlg(const FilterDialogHost& host) : CFilterParamDlg(IDD_LLC, L"IDD_LLC", {S1(1, 100, 50)}, host) {}

 protected:
  void Filter(PackedDib* image, const int* pos) override { ApplyLlc(image, 101 - pos[0]); }
  void FirstPreview() override {
    m_lastValue = 50;
    Preview();
  }
  bool BeforeReleasePreview() override { return TakeChange(); }
  bool OkNeedsPreview() override { return TakeChange(); }
  bool TakeChange() {
    if (Pos(0) == m_lastValue) return false;
    m_lastValue = Pos(0);
    return true;
  }
  int m_lastValue = 50;
};

class CUnsharpmaskDlg : public CFilterParamDlg {
 public:
  explicit CUnsharpmaskDlg(const FilterDialogHost& host)
      : CFilterParamDlg(IDD_UNSHARPMASK, L"IDD_UNSHARPMASK", {S1(1, 5, 1), S2(1, 255, 5), S3(1, 255, 1)}, host) {}

 protected:
  void Filter(PackedDib* image, const int* pos) override { ApplyUnsharpmask(image, pos[0], pos[1], pos[2]); }
};

class CCLAHEDlg : public CFilterParamDlg {
 public:
  explicit CCLAHEDlg(const FilterDialogHost& host) : CFilterParamDlg(IDD_CLAHE, L"IDD_CLAHE", {S1(1, 200, 10)}, host) {}

 protected:
  void Filter(PackedDib* image, const int* pos) override { ApplyClahe(image, pos[0]); }
};

// Value domain as the diameter, space domain as the sigma.
class CBfDlg : public CFilterParamDlg {
 public:
  explicit CBfDlg(const FilterDialogHost& host)
      : CFilterParamDlg(IDD_BF, L"IDD_BF", {S1(1, 10, 5), S2(1, 100, 20)}, host) {}

 protected:
  void Filter(PackedDib* image, const int* pos) override { ApplyBf(image, pos[0], pos[1]); }
};

// The slow first preview runs from a timer once the dialog shows; "Defaults" is enabled by the first
// slider release.
class CNlmDlg : public CFilterParamDlg {
 public:
  explicit CNlmDlg(const FilterDialogHost& host)
      : CFilterParamDlg(IDD_NLM, L"IDD_NLM", {S1(1, 100, 50), S2(1, 100, 50), S3(1, 100, 50)}, host) {}
  int pending = 1;

 protected:
  void Filter(PackedDib* image, const int* pos) override {
    const NlmValues v = NlmValuesFromPositions(pos[0], pos[1], pos[2]);
    if (v.filter) ApplyNlm(image, v.h, v.h, v.template_window, v.search_window);
  }
  void FirstPreview() override {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FILTER_DEFAULTS), FALSE);
    SetTimer(kFirstPreviewTimer, 200);
  }
  bool BeforeReleasePreview() override {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FILTER_DEFAULTS), TRUE);
    pending = 0;
    return true;
  }
  bool OkNeedsPreview() override {
    pending = 0;
    return true;
  }
  void AfterCancel() override { pending = 0; }
  void OnTimer(UINT_PTR id) {
    if (id != kFirstPreviewTimer) return;
    KillTimer(kFirstPreviewTimer);
    if (pending == 1) {
      pending = 0;
      Preview();
    }
  }
  void OnDefaults() {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FILTER_DEFAULTS), FALSE);
    for (int i = 0; i < m_count; ++i) SetPos(i, 50);
    ShowLabels();
    Restore();
    Preview();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNlmDlg, CFilterParamDlg)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_FILTER_DEFAULTS, OnDefaults)
END_MESSAGE_MAP()

class CDetailEnhanceDlg : public CFilterParamDlg {
 public:
  explicit CDetailEnhanceDlg(const FilterDialogHost& host)
      : CFilterParamDlg(IDD_DETAILENHANCE, L"IDD_DETAILENHANCE", {S1(0, 200, 60), S2(0, 100, 40)}, host) {}

 protected:
  void Filter(PackedDib* image, const int* pos) override { ApplyDetailEnhance(image, pos[0], pos[1]); }
};

// The kind is 1 (recursive) or 2 (normalised convolution); the radio buttons alone do not preview.
class CEdgePreservingSmoothDlg : public CFilterParamDlg {
 public:
  explicit CEdgePreservingSmoothDlg(const FilterDialogHost& host)
      : CFilterParamDlg(IDD_EDGEPRESERVINGSMOOTH, L"IDD_EDGEPRESERVINGSMOOTH", {S1(0, 200, 60), S2(0, 100, 40)}, host) {
  }

 protected:
  void Filter(PackedDib* image, const int* pos) override {
    const int kind = ::IsDlgButtonChecked(m_hWnd, IDC_FILTER_RECURSIVE) == BST_CHECKED ? 1 : 2;
    ApplyEdgePreservingSmooth(image, kind, pos[0], pos[1]);
  }
  void FirstPreview() override {
    ::CheckRadioButton(m_hWnd, IDC_FILTER_RECURSIVE, IDC_FILTER_NORMALIZED, IDC_FILTER_RECURSIVE);
    Preview();
  }
};

}   // namespace

NlmValues NlmValuesFromPositions(int strength, int template_pos, int search_pos) {
  auto odd = [](int w) {
    if (w % 2 == 0) ++w;
    return w < 1 ? 1 : w;
  };
  NlmValues v;
  v.h = static_cast<float>(strength) / 16.7f;
  v.template_window = odd(template_pos / 4);
  v.search_window = odd(search_pos / 7);
  v.filter = strength > 1;
  return v;
}

bool FilterDialogAvailable(FilterDialog) {
  return true;
}

INT_PTR RunFilterDialog(FilterDialog dialog, const FilterDialogHost& host) {
  if (host.slot == nullptr || *host.slot == nullptr) return 0;
  switch (dialog) {
    case FilterDialog::kEdgePreservingSmooth: return CEdgePreservingSmoothDlg(host).DoModal();
    case FilterDialog::kDetailEnhance: return CDetailEnhanceDlg(host).DoModal();
    case FilterDialog::kBilateral: return CBfDlg(host).DoModal();
    case FilterDialog::kNonLocalMeans: return CNlmDlg(host).DoModal();
    case FilterDialog::kUnsharpMask: return CUnsharpmaskDlg(host).DoModal();
    case FilterDialog::kClahe: return CCLAHEDlg(host).DoModal();
    case FilterDialog::kLocalColorCorrection: return CLLCDlg(host).DoModal();
  }
  return 0;
}
