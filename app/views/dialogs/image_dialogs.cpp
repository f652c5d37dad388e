/*
 * Runs the modal dialogs around saving an image: a save prompt, a rename box, the TFT compression
 * options and a format question. Each one translates its template in OnInitDialog, then closes
 * through EndDialog with the outcome left in members, or in a global for the save prompt. The TFT
 * settings enter through a ProfileReader when the dialog is constructed and leave through a
 * ProfileWriter on OK. Either pointer may be null: defaults then apply, or nothing is stored.
 */
#include "app/views/dialogs/image_dialogs.h"

#include <commctrl.h>

#include "app/image/save/save_names.h"
#include "app/views/dialogs/image_dialogs_res.h"
#include "platform/afx/afxcmn.h"

namespace zv::views {
namespace {

// The cast relies on wchar_t being 16 bits wide on Windows. The pointer is valid only while the
// string lives and stays unchanged.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

std::u16string ItemText(HWND dlg, int id) {
  const int n = GetWindowTextLengthW(GetDlgItem(dlg, id));
  // One extra unit leaves room for the terminator that GetDlgItemTextW writes; the resize below
  // drops it again. Empty text gives an empty string.
  std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
  GetDlgItemTextW(dlg, id, reinterpret_cast<LPWSTR>(&text[0]), n + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

// A number of at most three digits, as the quality edit holds it; -1 for anything else.
int QualityNumber(const std::u16string& text) {
  // The length limit also keeps the sum below 1000, so it can't overflow. "075" gives 75, while
  // "-5" is refused at its sign.
  if (text.empty() || text.size() > 3) return -1;
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

}   // namespace

int g_SavePromptAnswer = 0;

// The value doubles as the index in the compression list: 0 none, 1 lossless, 2 JPEG. A stored 7
// comes back as 2.
int TftCompressSetting(const ProfileReader* reader) {
  return Clamp(reader != nullptr ? reader->GetInt("Settings", "TftCompress", 1) : 1, 0, 2);
}

int TftQualitySetting(const ProfileReader* reader) {
  return Clamp(reader != nullptr ? reader->GetInt("Settings", "TftCompressRatio", 75) : 75, 0, 100);
}

// ---- "Save Files"

BEGIN_MESSAGE_MAP(CPromptSaveDlg, CDialog)
ON_COMMAND_RANGE(IDC_PROMPT_YES, IDC_PROMPT_BATCH, OnAnswer)
END_MESSAGE_MAP()

CPromptSaveDlg::CPromptSaveDlg(CWnd* parent) : CDialog(IDD_PROMTSAVE, parent) {}

BOOL CPromptSaveDlg::OnInitDialog() {
  TranslateImageDialog(m_hWnd, L"IDD_PROMTSAVE");
  return CDialog::OnInitDialog();
}

void CPromptSaveDlg::OnAnswer(UINT id) {
  // Needs the button ids to be consecutive: IDC_PROMPT_YES stores 1, the next id 2, and so on.
  g_SavePromptAnswer = static_cast<int>(id - IDC_PROMPT_YES) + 1;
  EndDialog(IDOK);
}

// ---- rename

BEGIN_MESSAGE_MAP(CRenameDlg, CDialog)
ON_EN_CHANGE(IDC_RENAME_EDIT, OnNameChange)
END_MESSAGE_MAP()

CRenameDlg::CRenameDlg(const std::u16string& name, CWnd* parent) : CDialog(IDD_QUICKSAVERENAME, parent), m_name(name) {}

BOOL CRenameDlg::OnInitDialog() {
  TranslateImageDialog(m_hWnd, L"IDD_QUICKSAVERENAME");
  CDialog::OnInitDialog();
  ::SetDlgItemTextW(m_hWnd, IDC_RENAME_EDIT, W(m_name));
  // Sets the initial state of OK without relying on a change notification from the edit.
  OnNameChange();
  return TRUE;
}

void CRenameDlg::OnNameChange() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), savenames::is_acceptable_file_name(ItemText(m_hWnd, IDC_RENAME_EDIT)));
}

void CRenameDlg::OnOK() {
  const std::u16string name = savenames::trim(ItemText(m_hWnd, IDC_RENAME_EDIT));
  if (!savenames::is_acceptable_file_name(name)) return;   // Enter while OK is disabled
  // Assigned only after the check, so a refused or cancelled edit leaves the earlier name in
  // place.
  m_name = name;
  EndDialog(IDOK);
}

CQuicksaveRenameDlg::CQuicksaveRenameDlg(const std::u16string& proposed_path, CWnd* parent)
    : CRenameDlg(std::u16string(), parent) {
  // The base starts with an empty name because the split fills it here, before the dialog shows
  // it. The extension is kept apart and isn't offered for editing.
  savenames::split_file_name(proposed_path, &m_name, &m_extension);
}

// An empty folder gives a bare file name. No dot is inserted, so m_extension has to bring its own.
std::u16string CQuicksaveRenameDlg::JoinedPath(const std::u16string& folder) const {
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path + m_name + m_extension;
}

// ---- "TFT"

BEGIN_MESSAGE_MAP(CTftDlg, CDialog)
ON_CBN_SELCHANGE(IDC_TFT_COMPRESSION, OnCompressionChange)
ON_EN_CHANGE(IDC_TFT_QUALITY, OnQualityChange)
ON_BN_CLICKED(IDC_TFT_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CTftDlg::CTftDlg(BOOL defaults_mode, const ProfileReader* reader, ProfileWriter* writer, CWnd* parent)
    : CDialog(IDD_TFT, parent),
      m_compression(TftCompressSetting(reader)),
      m_quality(TftQualitySetting(reader)),
      m_defaultsMode(defaults_mode),
      m_writer(writer) {}

BOOL CTftDlg::OnInitDialog() {
  TranslateImageDialog(m_hWnd, L"IDD_TFT");
  CDialog::OnInitDialog();
  // With m_defaultsMode set, OnOK stores the choice regardless of this check box.
  if (m_defaultsMode) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_TFT_ASDEFAULT), SW_HIDE);
  const std::u16string names[] = {ImageDialogText("ids_tft_none", u"None"),
                                  ImageDialogText("ids_tft_lossless", u"Lossless"),
                                  ImageDialogText("ids_tft_jpg", u"JPEG")};
  // The order must match the stored values 0 to 2, since list indexes are used directly as
  // settings.
  for (const auto& n : names)
    ::SendDlgItemMessageW(m_hWnd, IDC_TFT_COMPRESSION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(n)));
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_COMPRESSION, CB_SETCURSEL, static_cast<WPARAM>(m_compression), 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_SLIDER, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_SLIDER, TBM_SETTICFREQ, 10, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_SLIDER, TBM_SETPOS, TRUE, m_quality);
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_SPIN, UDM_SETRANGE32, 0, 100);
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_QUALITY, EM_SETLIMITTEXT, 3, 0);
  ::SetDlgItemInt(m_hWnd, IDC_TFT_QUALITY, static_cast<UINT>(m_quality), FALSE);
  // Reads the list selection, so it has to follow CB_SETCURSEL.
  EnableQuality();
  return TRUE;
}

void CTftDlg::EnableQuality() {
  const bool jpeg = ::SendDlgItemMessageW(m_hWnd, IDC_TFT_COMPRESSION, CB_GETCURSEL, 0, 0) == 2;
  for (int id : {IDC_TFT_SLIDER, IDC_TFT_QUALITY, IDC_TFT_SPIN}) ::EnableWindow(::GetDlgItem(m_hWnd, id), jpeg);
}

void CTftDlg::OnCompressionChange() {
  EnableQuality();
}

void CTftDlg::OnQualityChange() {
  const int value = QualityNumber(ItemText(m_hWnd, IDC_TFT_QUALITY));
  // Text that isn't a number leaves the slider where it was; 150 moves it to 100. TBM_SETPOS sends
  // no WM_HSCROLL, so this and OnHScroll don't trigger each other endlessly.
  if (value >= 0) ::SendDlgItemMessageW(m_hWnd, IDC_TFT_SLIDER, TBM_SETPOS, TRUE, Clamp(value, 0, 100));
}

void CTftDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // Other controls can send the same message, and bar is null for the window's own scroll bar.
  if (bar == nullptr || bar->m_hWnd != ::GetDlgItem(m_hWnd, IDC_TFT_SLIDER)) return;
  const int pos = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_TFT_SLIDER, TBM_GETPOS, 0, 0));
  ::SetDlgItemInt(m_hWnd, IDC_TFT_QUALITY, static_cast<UINT>(pos), FALSE);
}

// Changes the controls only; nothing reaches the members or the profile until OnOK.
void CTftDlg::OnDefaults() {
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_COMPRESSION, CB_SETCURSEL, 1, 0);
  ::SetDlgItemInt(m_hWnd, IDC_TFT_QUALITY, 75, FALSE);
  ::SendDlgItemMessageW(m_hWnd, IDC_TFT_SLIDER, TBM_SETPOS, TRUE, 75);
  EnableQuality();
}

void CTftDlg::OnOK() {
  const int selection = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_TFT_COMPRESSION, CB_GETCURSEL, 0, 0));
  // With no selection CB_GETCURSEL returns -1, which becomes 0, no compression.
  m_compression = Clamp(selection, 0, 2);
  const bool store = m_defaultsMode || ::IsDlgButtonChecked(m_hWnd, IDC_TFT_ASDEFAULT) == BST_CHECKED;
  if (store && m_writer != nullptr) m_writer->WriteInt("Settings", "TftCompress", m_compression);
  // For the other two modes m_quality and the stored ratio keep their values.
  if (m_compression == 2) {
    // Three digits may say more than 100: the quality is kept within 0..100.
    const int typed = QualityNumber(ItemText(m_hWnd, IDC_TFT_QUALITY));
    m_quality = typed < 0 ? 0 : Clamp(typed, 0, 100);
    // An empty edit yields -1: m_quality becomes 0, but the stored ratio isn't overwritten. A
    // typed 150 is used and stored as 100.
    if (typed >= 0 && store && m_writer != nullptr) m_writer->WriteInt("Settings", "TftCompressRatio", m_quality);
  }
  EndDialog(IDOK);
}

// ---- "tft Format"

BEGIN_MESSAGE_MAP(CSftDlg, CDialog)
ON_BN_CLICKED(IDC_SFT_NOREMIND, OnRemind)
ON_BN_CLICKED(IDC_SFT_RESELECT, OnReselect)
END_MESSAGE_MAP()

CSftDlg::CSftDlg(ProfileWriter* writer, CWnd* parent) : CDialog(IDD_SFT, parent), m_writer(writer) {}

BOOL CSftDlg::OnInitDialog() {
  TranslateImageDialog(m_hWnd, L"IDD_SFT");
  return CDialog::OnInitDialog();
}

void CSftDlg::OnRemind() {
  // Flips the member instead of reading the button's state, and writes at once, so cancelling the
  // dialog later doesn't undo it.
  m_remind = m_remind ? 0 : 1;
  if (m_writer != nullptr) m_writer->WriteInt("Settings", "RemindSaveNotSft", m_remind);
}

void CSftDlg::OnOK() {
  m_result = 1;
  EndDialog(IDOK);
}

void CSftDlg::OnCancel() {
  m_result = 2;
  EndDialog(IDCANCEL);
}

void CSftDlg::OnReselect() {
  // Ends with IDCANCEL just as OnCancel does, so only m_result tells the two apart: 3 here, 2
  // there.
  m_result = 3;
  EndDialog(IDCANCEL);
}

}   // namespace zv::views
