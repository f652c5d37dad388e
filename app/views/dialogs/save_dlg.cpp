/*
 * Extends the system's save dialog with a template panel, which is a child of that dialog: m_hWnd
 * is the panel, and the system's own controls are reached through its parent. The caller's filters
 * become m_patterns, from which the initial type is picked, so the patterns have to be built
 * before the type is chosen. When the dialog opens, the panel is laid out and the current type
 * goes through the same type-change step as a later choice. That step sets the format id, the
 * format's default options, the "Option" button and the name's extension. The last step, on Save,
 * reads the check box and may hold the dialog open with a question.
 */
#include "app/views/dialogs/save_dlg.h"

#include "app/image/save/save_names.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/dialogs/image_dialogs_res.h"

namespace zv::views {
namespace {

// The result points into the string and is valid only while that string lives unchanged.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}
const char16_t* U(LPCWSTR s) {
  return reinterpret_cast<const char16_t*>(s);
}

std::u16string WindowText(HWND w) {
  const int n = GetWindowTextLengthW(w);
  // One unit more than the text, for the terminator the system writes; it is cut off again below.
  // An empty or missing window still gets a buffer of one.
  std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
  GetWindowTextW(w, reinterpret_cast<LPWSTR>(&text[0]), n + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

// Length of a filter string up to and including its ending empty entry.
size_t FilterLength(LPCWSTR filters) {
  // Stops at the first of two zeros in a row and counts both. For "A\0*.b\0\0" the pair starts at
  // 5, so the length is 7.
  size_t n = 0;
  while (filters[n] != 0 || filters[n + 1] != 0) ++n;
  return n + 2;
}

constexpr int kTypeCombo = 1136;   // cmb1
constexpr int kNameCombo = 1148;   // cmb13
constexpr int kNameEdit = 1152;    // edt1
constexpr int kTypeLabel = 1089;   // stc2

}   // namespace

BEGIN_MESSAGE_MAP(CSaveDlg, CFileDialog)
ON_BN_CLICKED(IDC_SAVEDLG_OPTION, OnOption)
END_MESSAGE_MAP()

CSaveDlg::CSaveDlg(BOOL calibration_shown, LPCWSTR proposed_name, const PictioEntries* lib, const ProfileReader* reader,
                   ProfileWriter* writer)
    : CFileDialog(FALSE, nullptr, proposed_name, OFN_HIDEREADONLY, nullptr, nullptr, 0, FALSE),
      m_tftVariant(TftCompressSetting(reader)),
      m_tftQuality(TftQualitySetting(reader)),
      m_calibrationShown(calibration_shown),
      m_lib(lib),
      m_reader(reader),
      m_writer(writer) {
  // The overwrite flag is not among those passed to the base class, so the replace question falls
  // to OnFileNameOK. The sizing flag is cleared because the panel is laid out once, in OnInitDone,
  // and would not follow a resized dialog.
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLESIZING);
  m_ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_SAVEDLG);
}

// Entry i of m_patterns belongs to entry i of the type box and to nFilterIndex i + 1. Without
// filters the list stays empty, and the format id is then 0.
void CSaveDlg::BuildExtensionList() {
  LPCWSTR filters = m_ofn.lpstrFilter != nullptr ? m_ofn.lpstrFilter : m_ofn.lpstrCustomFilter;
  m_patterns.clear();
  if (filters == nullptr) return;
  m_patterns = savenames::filter_patterns(U(filters), FilterLength(filters), m_ofn.nMaxCustFilter);
}

// Searches m_patterns, so BuildExtensionList has to run first. A null reader or a null extension
// counts as an empty string.
void CSaveDlg::InitFileName(LPCWSTR extension) {
  const std::u16string last = m_reader != nullptr ? m_reader->GetString("titleext", "save", u"") : u"";
  m_ofn.nFilterIndex = static_cast<DWORD>(
      savenames::initial_filter_index(U(m_ofn.lpstrFile), extension != nullptr ? U(extension) : u"", last, m_patterns));
}

void CSaveDlg::DoDataExchange(CDataExchange* dx) {
  CFileDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SAVEDLG_OPTION, m_btnOption);
}

HWND CSaveDlg::FileNameControl() const {
  HWND dlg = ::GetParent(m_hWnd);
  HWND name = ::GetDlgItem(dlg, kNameCombo);
  return name != nullptr ? name : ::GetDlgItem(dlg, kNameEdit);
}

// The type box counts from 0 and answers -1 when nothing is selected. The result 0 stands for no
// known format.
int CSaveDlg::SelectedFormat() const {
  const LRESULT sel = ::SendDlgItemMessageW(::GetParent(m_hWnd), kTypeCombo, CB_GETCURSEL, 0, 0);
  if (sel < 0 || static_cast<size_t>(sel) >= m_patterns.size()) return 0;
  const std::u16string ext = savenames::first_extension(m_patterns[static_cast<size_t>(sel)]);
  if (ext.empty()) return 0;
  if (ext == u"TFT") return kTftFormatId;   // patterns are kept in upper case
  return m_lib != nullptr ? GetPictIOFormatFromExt(*m_lib, W(ext)) : 0;
}

// A folder in front of the name is dropped: "C:\pics\photo.jpg" gives "photo.jpg". nFilterIndex
// counts from 1, hence the index - 1; with 0 or a value past the list the name keeps its
// extension.
std::u16string CSaveDlg::NameForSelectedType() const {
  std::u16string name = WindowText(FileNameControl());
  const size_t slash = name.rfind(u'\\');
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  const size_t index = m_ofn.nFilterIndex;
  if (name.empty() || index == 0 || index > m_patterns.size()) return name;
  return savenames::name_for_type(name, m_patterns[index - 1]);
}

void CSaveDlg::OnTypeChange() {
  m_formatId = SelectedFormat();
  const bool options = m_formatId == kTftFormatId || (m_lib != nullptr && m_lib->has_options_dialog != nullptr &&
                                                      m_lib->has_options_dialog(m_formatId));
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SAVEDLG_OPTION), options);
  // The new format's defaults replace options chosen for the previous type. If the codec has none
  // for this format, m_options stays as it was.
  if (m_lib != nullptr && m_lib->get_default != nullptr)
    if (const pictio::IoptRecord* defaults = m_lib->get_default(m_formatId)) m_options = *defaults;
  if (HWND name = FileNameControl()) ::SetWindowTextW(name, W(NameForSelectedType()));
  const size_t index = m_ofn.nFilterIndex;
  if (index >= 1 && index <= m_patterns.size()) {
    // The patterns are in upper case, so "JPG" is turned into "jpg" before it becomes the
    // extension the system adds to a name typed without one.
    std::u16string ext = savenames::first_extension(m_patterns[index - 1]);
    for (char16_t& c : ext)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    SetDefExt(W(ext));
  }
}

void CSaveDlg::OnInitDone() {
  HWND dlg = ::GetParent(m_hWnd);
  HWND check = ::GetDlgItem(m_hWnd, IDC_SAVEDLG_CALIBRATION);
  if (m_calibrationShown)
    ::CheckDlgButton(m_hWnd, IDC_SAVEDLG_CALIBRATION, m_saveWithCalibration ? BST_CHECKED : BST_UNCHECKED);
  else
    ::ShowWindow(check, SW_HIDE);

  // The panel takes the system dialog's font and width; "Option" sits under Cancel in OK's column.
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dlg, WM_GETFONT, 0, 0));
  for (HWND child : {::GetDlgItem(m_hWnd, IDC_SAVEDLG_OPTION), check})
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // Only the panel's width changes, to that of the dialog's client area; its height and position
  // stay.
  RECT client{}, panel{};
  ::GetClientRect(dlg, &client);
  ::GetWindowRect(m_hWnd, &panel);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&panel), 2);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, client.right, panel.bottom - panel.top, SWP_NOMOVE | SWP_NOZORDER);
  RECT ok{}, cancel{};
  HWND ok_button = ::GetDlgItem(dlg, IDOK), cancel_button = ::GetDlgItem(dlg, IDCANCEL);
  // "Option" continues the column at the same spacing. With OK at 10 to 33 and Cancel at 40 to 63,
  // its top is 40 + 63 - 33 = 70. If either button is missing, the controls stay where the
  // template put them.
  if (ok_button != nullptr && cancel_button != nullptr) {
    ::GetWindowRect(ok_button, &ok);
    ::GetWindowRect(cancel_button, &cancel);
    ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&ok), 2);
    ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&cancel), 2);
    // In the system dialog's coordinates, then into the panel's.
    POINT at{ok.left, cancel.top + cancel.bottom - ok.bottom};
    ::MapWindowPoints(dlg, m_hWnd, &at, 1);
    ::SetWindowPos(::GetDlgItem(m_hWnd, IDC_SAVEDLG_OPTION), nullptr, at.x, at.y, ok.right - ok.left,
                   ok.bottom - ok.top, SWP_NOZORDER);
    if (m_calibrationShown) {
      RECT label{};
      if (HWND type_label = ::GetDlgItem(dlg, kTypeLabel)) {
        ::GetWindowRect(type_label, &label);
        // Just the x is used from this point; the check box shares its top with "Option".
        POINT left{label.left, 0};
        ::ScreenToClient(m_hWnd, &left);
        RECT box{};
        ::GetWindowRect(check, &box);
        ::SetWindowPos(check, nullptr, left.x, at.y, box.right - box.left, box.bottom - box.top, SWP_NOZORDER);
      }
    }
  }
  // Without this call the format id would stay 0 and the proposed name could show another type's
  // extension until the user changed the type.
  OnTypeChange();
  TranslateImageDialog(m_hWnd, L"IDD_SAVEDLG");
  CFileDialog::OnInitDone();
}

void CSaveDlg::OnOption() {
  if (m_formatId == kTftFormatId) {
    CTftDlg tft(FALSE, m_reader, m_writer, CWnd::FromHandle(::GetParent(m_hWnd)));
    // Cancel leaves the earlier compression and quality in place.
    if (tft.DoModal() == IDOK) {
      m_tftVariant = tft.m_compression;
      m_tftQuality = tft.m_quality;
    }
    return;
  }
  if (m_lib != nullptr && m_lib->options_dialog != nullptr)
    m_lib->options_dialog(&m_options, m_formatId, ::GetParent(m_hWnd), 0);
}

// FALSE accepts the name and lets the dialog close; TRUE keeps it open for another name.
BOOL CSaveDlg::OnFileNameOK() {
  if (m_calibrationShown)
    m_saveWithCalibration = ::IsDlgButtonChecked(m_hWnd, IDC_SAVEDLG_CALIBRATION) == BST_CHECKED ? 1 : 0;
  if ((m_ofn.Flags & OFN_OVERWRITEPROMPT) != 0 || m_options.noReplacePrompt != 0) return FALSE;
  const CString path = GetPathName();
  if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return FALSE;
  // The path goes in place of the text's "%s" as it stands: a "%" in it is never read as a format.
  std::u16string text =
      ImageDialogText("ids_zoltview_savedlg_replace", u"%s already exists.\nDo you want to replace it?");
  const size_t at = text.find(u"%s");
  // A translation without "%s" is shown as it is, without the path.
  if (at != std::u16string::npos) text.replace(at, 2, U(path));
  return AfxMessageBox(W(text), MB_YESNO | MB_ICONWARNING) == IDYES ? FALSE : TRUE;
}

}   // namespace zv::views
