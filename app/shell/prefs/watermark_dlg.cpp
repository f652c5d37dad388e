// The watermark and stream-address dialogs (see watermark_dlg.h).
#include "app/shell/prefs/watermark_dlg.h"

#include <commctrl.h>

#include "app/shell/prefs/prefs_common.h"
#include "app/shell/prefs/prefs_res.h"
#include "app/shell/prefs/watermark_file.h"
#include "platform/pictio/pictio.h"
#include "platform/vidlink/client/vidlink_client.h"

namespace {

// The capture graph's watermark record: the transparency and the picture (or none).
struct WaterRecord {
  uint8_t transparency;
  uint8_t unused[7];
  const void* picture;
};
// 1 + 7 + 8 bytes: the sum holds only with 8-byte pointers, so a 32-bit build stops here instead
// of passing a record of another layout.
static_assert(sizeof(WaterRecord) == 16);

template <class Fn>
Fn PictioEntry(const char* name) {
  // A module already in the process is used before a load is tried, and it is not released here,
  // so the returned pointer stays callable. A missing library or entry gives null, which callers
  // have to test.
  HMODULE module = ::GetModuleHandleW(L"pictio.dll");
  if (module == nullptr) module = ::LoadLibraryW(L"pictio.dll");
  return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

int BitsPerPixel(const void* block) {
  const auto* info = static_cast<const DibInfoHeader*>(block);
  // Both header kinds begin with their size, so it can be read before the kind is known; the core
  // header keeps its bit count at another offset.
  if (info->biSize == kDibCoreHeaderSize) return static_cast<const DibCoreHeader*>(block)->bcBitCount;
  return info->biBitCount;
}

// The depth a bitmap file states in its header (the codec widens 16-bit bitmaps to 24 bits when it
// reads them, so the file's own depth is asked as well); 0 for other files.
int FileBitsPerPixel(const WCHAR* path) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  uint8_t head[zv::prefs::kWatermarkHeadBytes] = {};
  DWORD got = 0;
  const bool read = ::ReadFile(file, head, sizeof head, &got, nullptr);
  ::CloseHandle(file);
  // A short file still reads successfully; passing the count on makes anything under 30 bytes come
  // back as 0.
  return read ? zv::prefs::WatermarkFileBits(head, got) : 0;
}

}   // namespace

BEGIN_MESSAGE_MAP(CWatermarkDlg, CDialog)
ON_BN_CLICKED(IDC_WATER_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CWatermarkDlg::CWatermarkDlg(CWnd* parent) : CDialog(IDD_WATERMARK, parent) {
  const int stored = zv::prefs::ReadInt(L"Water", L"Transparnet", 50);
  // The clamp comes before the narrowing: a stored 300 becomes 100, where the cast alone would
  // give 44.
  m_nTransparency = static_cast<uint8_t>(stored < 0 ? 0 : stored > 100 ? 100 : stored);
}

BOOL CWatermarkDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_WATERMARK");
  ::SetDlgItemInt(m_hWnd, IDC_WATER_TRANSPARENCY, m_nTransparency, FALSE);
  ::SendDlgItemMessageW(m_hWnd, IDC_WATER_SPIN, UDM_SETRANGE32, 0, 100);
  return TRUE;
}

void CWatermarkDlg::OnBrowse() {
  CFileDialog dialog(TRUE, L".bmp", nullptr, OFN_HIDEREADONLY, L"Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||",
                     this);
  if (dialog.DoModal() == IDOK) ::SetDlgItemTextW(m_hWnd, IDC_WATER_FILE, dialog.GetPathName());
}

// Each refusal returns before CDialog::OnOK, so the dialog stays open with the user's input. An
// empty path is accepted and sends a record with a null picture.
void CWatermarkDlg::OnOK() {
  WCHAR path[MAX_PATH + 1] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_WATER_FILE, path, MAX_PATH + 1);
  BOOL number = FALSE;
  // Read as unsigned, so an empty field or "-5" leaves number FALSE and is refused together with
  // values above 100.
  const UINT transparency = ::GetDlgItemInt(m_hWnd, IDC_WATER_TRANSPARENCY, &number, FALSE);
  if (!number || transparency > 100) {
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_WATER_TRANSPARENCY));
    zv::prefs::Message(
        m_hWnd,
        zv::prefs::Text("ids_zoltview_watermarkdlg_transpant", L"Please enter a transparency between 0 and 100."),
        MB_ICONINFORMATION);
    return;
  }
  void* picture = nullptr;
  auto free_picture = PictioEntry<decltype(&::PictIO_Free)>("PictIO_Free");
  if (path[0] != 0) {
    auto open = PictioEntry<decltype(&::PictIO_Open)>("PictIO_Open");
    ImageFileInfo info{};
    // A missing library or entry ends in the same message as a file that cannot be opened.
    picture = open != nullptr ? open(path, &info) : nullptr;
    if (picture == nullptr) {
      CString text;
      text.Format(zv::prefs::Text("ids_zoltview_watermarkdlg_openfilefail", L"The file \"%s\" could not be opened."),
                  path);
      zv::prefs::Message(m_hWnd, text, MB_ICONINFORMATION);
      return;
    }
    const int file_bits = FileBitsPerPixel(path);
    // Both depths count: a 16-bit bitmap decodes to 24 bits and passes the first test, but its
    // file depth of 16 refuses it. For a file that is no bitmap file_bits is 0 and the decoded
    // depth decides alone.
    if (BitsPerPixel(picture) != 24 || (file_bits != 0 && file_bits != 24)) {
      // A refused picture goes back to the library at once.
      if (free_picture != nullptr) free_picture(picture);
      zv::prefs::Message(
          m_hWnd,
          zv::prefs::Text("ids_zoltview_watermarkdlg_24bit", L"The watermark picture must be a 24-bit color image."),
          MB_ICONINFORMATION);
      return;
    }
  }
  WaterRecord record{};
  record.transparency = static_cast<uint8_t>(transparency);
  record.picture = picture;
  if (auto set_water = VidlinkEntry<int(WINAPI*)(VidlinkGraph*, const WaterRecord*)>("vidlink_set_water"))
    set_water(m_hVidlink, &record);
  // The dialog owns the picture and frees it here, so the pointer in the record is good only while
  // set_water runs.
  if (picture != nullptr && free_picture != nullptr) free_picture(picture);
  m_nTransparency = static_cast<uint8_t>(transparency);
  CDialog::OnOK();
  // Reached only after the checks, so 0 to 100 is stored, under the key the constructor reads.
  zv::prefs::WriteInt(L"Water", L"Transparnet", m_nTransparency);
}

COpenurlDlg::COpenurlDlg(CWnd* parent) : CDialog(IDD_OPENURL, parent) {}

void COpenurlDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_URL_ADDRESS, m_strUrl);
  // Trimmed only on the way from the control to the member; filling the control leaves the text as
  // it is.
  if (dx->m_bSaveAndValidate) m_strUrl.Trim();
}

CBroadcastDlg::CBroadcastDlg(CWnd* parent) : CDialog(IDD_BROADCAST, parent) {}

BOOL CBroadcastDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_BROADCAST");
  return TRUE;
}

void CBroadcastDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_BROADCAST_ADDRESS, m_strAddress);
  if (dx->m_bSaveAndValidate) m_strAddress.Trim();
}

int vidlink_openbroadcat(HWND owner, WCHAR* address) {
  if (address == nullptr) return 0;
  // Emptied first, so a cancelled dialog leaves an empty string and not the buffer's old content.
  address[0] = 0;
  CBroadcastDlg dialog(CWnd::FromHandle(owner));
  // The 2048 characters include the terminator: 2047 typed characters fit, and 2048 are refused
  // rather than cut short.
  if (dialog.DoModal() != IDOK || dialog.m_strAddress.IsEmpty() || dialog.m_strAddress.GetLength() >= 2048) return 0;
  lstrcpynW(address, dialog.m_strAddress, 2048);
  return 1;
}
