/*
 * Keeps the application's single line profile window and fills its chart from the bound host. The
 * free functions at the end create, bind, refresh, show and destroy the window through g_profile;
 * the window comes first, then PdSetProfileView, because binding does nothing while g_profile is
 * null. UpdateProfile pulls the samples from the host, turns them into four series and redraws the
 * chart. Export takes the samples anew and writes text, while Copy and Capture take the picture of
 * the chart window. The host pointer is not owned, so PdDetachProfileView has to be called before
 * a host goes away.
 */
#include "app/adjust/ui/profile_dlg.h"

#include <cstdio>

#include "app/adjust/ui/pd_text.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/adjust/ui/profile3d_res.h"
#include "app/image/gdi/dib_gdi.h"
#include "platform/afx/afxdlgs.h"

using zv::adjust::Text;
using zv::adjust::W;

namespace {
// Owned by PdCreateProfileWindow and PdDestroyProfileWindow. It may outlive its window, so the
// functions below test m_hWnd as well before they use the window.
CProfileDlg* g_profile = nullptr;
}   // namespace

CProfileDlg* PdProfileWindow() {
  return g_profile;
}

BEGIN_MESSAGE_MAP(CProfileDlg, CDialog)
ON_BN_CLICKED(IDC_PROFILE_BACKGROUND, OnBackground)
ON_BN_CLICKED(IDC_PROFILE_TITLE, OnTitle)
ON_BN_CLICKED(IDC_PROFILE_CAPTURE, OnCapture)
ON_BN_CLICKED(IDC_PROFILE_COPY, OnCopy)
ON_BN_CLICKED(IDC_PROFILE_SAVEAS, OnSaveAs)
ON_BN_CLICKED(IDC_PROFILE_EXPORT, OnExport)
END_MESSAGE_MAP()

BOOL CProfileDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_LINEPROFILE");
  CDialog::OnInitDialog();
  // The chart has to be attached to its control before names or data are given to it.
  m_chart.SubclassDlgItem(IDC_PROFILE_CHART, this);
  m_chart.SetDataName(0, W(Text("ids_pddll_r")));
  m_chart.SetDataName(1, W(Text("ids_pddll_g")));
  m_chart.SetDataName(2, W(Text("ids_pddll_b")));
  m_chart.SetDataName(3, W(Text("ids_pddll_brightness")));
  // During PdCreateProfileWindow no host is bound yet, so this returns at once and the chart stays
  // empty until a later refresh.
  UpdateProfile();
  // Centred on the owner.
  CWnd* owner = GetParent();
  CRect me, on;
  GetWindowRect(&me);
  if (owner != nullptr && owner->m_hWnd != nullptr)
    owner->GetWindowRect(&on);
  else
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &on, 0);
  // Half of the spare room goes to each side: an owner at left 100 and 1000 wide with a window 400
  // wide gives 100 + 600 / 2 = 400. The two zero sizes are ignored because of SWP_NOSIZE.
  SetWindowPos(nullptr, on.left + (on.Width() - me.Width()) / 2, on.top + (on.Height() - me.Height()) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// The vector is cleared first, so it holds no old samples when this returns false. True does not
// promise any samples, which is why the export tests for an empty vector too.
bool CProfileDlg::Samples(std::vector<uint32_t>* out) const {
  out->clear();
  if (m_view == nullptr) return false;
  return m_view->ProfileSamples(out) != 0;
}

void CProfileDlg::UpdateProfile() {
  // Unbound, the chart keeps what it shows. A bound host without samples gets past this line, and
  // the chart is then cleared and redrawn empty.
  if (m_view == nullptr) return;
  m_chart.ClearData();
  std::vector<uint32_t> samples;
  if (Samples(&samples)) {
    const ProfileSeries s = BuildProfileSeries(samples);
    // The index is the same in names, colours and values: 0 red, 1 green, 2 blue, 3 brightness.
    // Changing the order means changing OnInitDialog too.
    for (int k = 0; k < 4; ++k)
      for (double v : s.channel[k]) m_chart.AddValue(k, v);
    for (const std::string& l : s.labels) m_chart.AddXLabel(CString(l.c_str()));
    const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
    for (int k = 0; k < 4; ++k) {
      m_chart.SetDataColour(k, colours[k]);
      m_chart.SetDataStyle(k, 1);
      m_chart.SetDataPen(k, 1);
    }
    m_chart.SetYDivisions(10);
    m_chart.SetXLabelStep(s.label_step);
    m_chart.SetTitle(W(Text("ids_pddll_lineprofile")));
    m_chart.SetXAxisTitle(W(Text("ids_pddll_position")));
  }
  m_chart.Redraw();
}

void CProfileDlg::OnTitle() {
  CTitleDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  m_chart.SetTitle(dlg.m_title);
  m_chart.Redraw();
}

void CProfileDlg::OnCapture() {
  if (m_view == nullptr) return;
  PackedDib* picture = dib_from_window(m_chart.m_hWnd);
  if (picture == nullptr) return;
  // The picture still belongs to this function and is freed right after the call, so the host must
  // not keep the pointer.
  m_view->OpenNewImage(picture);
  dib_free(picture);
}

void CProfileDlg::OnCopy() {
  if (!::OpenClipboard(m_hWnd)) return;
  ::EmptyClipboard();
  PackedDib* picture = dib_from_window(m_chart.m_hWnd);
  HGLOBAL block = picture != nullptr ? PdDibToGlobal(picture) : nullptr;
  dib_free(picture);
  // Once SetClipboardData succeeds the system owns the block; it is freed here only when the call
  // fails.
  if (block != nullptr && ::SetClipboardData(CF_DIB, block) == nullptr) ::GlobalFree(block);
  ::CloseClipboard();
}

BOOL CProfileDlg::ExportTo(const CString& path, const ProfileColumns& columns) {
  std::vector<uint32_t> samples;
  // Takes its own samples, so it can be called without OnExport and writes the line as it is at
  // that moment. The test comes before the file is created, so an empty profile does not wipe an
  // existing file.
  if (!Samples(&samples) || samples.empty()) return FALSE;
  // Written as bytes: every line ends with exactly one CR LF.
  const std::string text = ProfileExportText(samples, columns);
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD n = 0;
  const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  ::CloseHandle(file);
  return ok;
}

void CProfileDlg::OnExport() {
  std::vector<uint32_t> samples;
  // Asked first, so the user is not led through two dialogs when there is nothing to export.
  if (!Samples(&samples) || samples.empty()) return;
  CChannelDlg channels(this);
  if (channels.DoModal() != IDOK) return;
  // OFN_OVERWRITEPROMPT asks before an existing file is chosen; ExportTo then truncates it through
  // CREATE_ALWAYS.
  CFileDialog save(FALSE, L".txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"Text File (*.txt)|*.txt|", this);
  if (save.DoModal() != IDOK) return;
  ExportTo(save.GetPathName(),
           {channels.m_red != 0, channels.m_green != 0, channels.m_blue != 0, channels.m_brightness != 0});
}

// ---- CChannelDlg, CTitleDlg

BOOL CChannelDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_CHANNEL");
  CDialog::OnInitDialog();
  CheckDlgButton(IDC_CHANNEL_RED, m_red ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_CHANNEL_GREEN, m_green ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_CHANNEL_BLUE, m_blue ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_CHANNEL_BRIGHTNESS, m_brightness ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// The boxes are read before CDialog::OnOK ends the dialog, because the controls no longer exist
// when DoModal returns and OnExport uses the members.
void CChannelDlg::OnOK() {
  m_red = IsDlgButtonChecked(IDC_CHANNEL_RED) == BST_CHECKED;
  m_green = IsDlgButtonChecked(IDC_CHANNEL_GREEN) == BST_CHECKED;
  m_blue = IsDlgButtonChecked(IDC_CHANNEL_BLUE) == BST_CHECKED;
  m_brightness = IsDlgButtonChecked(IDC_CHANNEL_BRIGHTNESS) == BST_CHECKED;
  CDialog::OnOK();
}

BOOL CTitleDlg::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_HSETTITLE");
  CDialog::OnInitDialog();
  ::SendDlgItemMessageW(m_hWnd, IDC_TITLE_EDIT, EM_LIMITTEXT, 20, 0);
  return TRUE;
}

void CTitleDlg::OnOK() {
  // Room for the 20 characters that OnInitDialog lets the user type, plus the terminating zero.
  WCHAR text[64] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_TITLE_EDIT, text, 64);
  m_title = text;
  CDialog::OnOK();
}

// ---- the glue the views and the main frame call

int PdCreateProfileWindow() {
  if (g_profile != nullptr && g_profile->m_hWnd != nullptr) return 1;
  // A window its owner took down with it is made again.
  delete g_profile;
  g_profile = nullptr;
  auto* dlg = new CProfileDlg;
  // g_profile is set only after Create succeeds, so a failure leaves it null and the next call can
  // try again.
  if (!dlg->Create(193, AfxGetMainWnd())) {
    delete dlg;
    return 0;
  }
  g_profile = dlg;
  return 1;
}

void PdDestroyProfileWindow() {
  if (g_profile == nullptr) return;
  // The window goes before its object, but it may already be gone when its owner was destroyed
  // first.
  if (g_profile->m_hWnd != nullptr) g_profile->DestroyWindow();
  delete g_profile;
  g_profile = nullptr;
}

void PdDetachProfileView(ImageCommandHost* view) {
  // Unbinds only the host that is bound now, so a closing view cannot cut off another one bound
  // since.
  if (g_profile != nullptr && g_profile->m_view == view) g_profile->m_view = nullptr;
}

void PdRefreshProfileWindow() {
  // A hidden window costs no sampling. Neither binding a host nor showing the window updates the
  // chart, so a refresh has to follow while it is visible.
  if (g_profile != nullptr && g_profile->m_hWnd != nullptr && g_profile->IsWindowVisible()) g_profile->UpdateProfile();
}

void PdSetProfileView(ImageCommandHost* view) {
  if (g_profile != nullptr) g_profile->m_view = view;
}

void PdShowProfileWindow() {
  if (g_profile != nullptr && g_profile->m_hWnd != nullptr) g_profile->ShowWindow(SW_SHOW);
}

int PdIsProfileWindowVisible() {
  return g_profile != nullptr && g_profile->m_hWnd != nullptr && g_profile->IsWindowVisible() ? 1 : 0;
}
