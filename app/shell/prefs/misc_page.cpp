// The miscellaneous page: one options tree of check boxes and radio buttons (see prefs_sheet.h).
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <shlwapi.h>

#include "app/camera/pane/pane_services.h"
#include "app/processing/cv/processing.h"
#include "app/shell/prefs/prefs_common.h"
#include "app/shell/prefs/prefs_host.h"
#include "app/shell/prefs/prefs_res.h"
#include "app/shell/prefs/prefs_sheet.h"
#include "app/views/live/video_frame.h"

using zv::prefs::ReadInt;
using zv::prefs::ReadString;
using zv::prefs::Text;
using zv::prefs::WriteInt;

namespace {

// The number field of the recent-file count: a spin of 0..8.
class CTreeOptionsSpinCtrlRecentFiles : public CTreeOptionsSpinCtrl {
  // The tree gets this class as a RUNTIME_CLASS and creates the control from it, which needs this
  // macro and its counterpart below.
  DECLARE_DYNCREATE(CTreeOptionsSpinCtrlRecentFiles)
 public:
  // OnApply accepts the same 0 to 8, so both places have to change together.
  void GetDefaultRange(int& lower, int& upper) const override { lower = 0, upper = 8; }
};
IMPLEMENT_DYNCREATE(CTreeOptionsSpinCtrlRecentFiles, CTreeOptionsSpinCtrl)

const WCHAR* const kStyleNames[] = {
    L"Windows", L"Windows 7",          L"Visual Studio 2008", L"Luna Blue", L"Obsidian Black",  L"Aqua",
    L"Silver",  L"Visual Studio 2005", L"Office 2003",        L"Office XP", L"Visual Studio 97"};

// The list may be null, which the callers check; it ends at the entry whose code is null.
const I18nLanguage* Languages() {
  return zv::prefs::Host().Languages();
}

CString Ascii(const char* text) {
  CString out;
  // The step through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9. A null text gives an empty string.
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) out += static_cast<WCHAR>(static_cast<unsigned char>(*p));
  return out;
}

bool FileExists(const WCHAR* path) {
  const DWORD a = ::GetFileAttributesW(path);
  // A folder of that name does not count, and a path whose attributes can't be read is taken as
  // absent.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}   // namespace

BEGIN_MESSAGE_MAP(CMiscPage, CMFCPropertyPage)
ON_MESSAGE(WM_TREEOPTIONS_CHANGED, OnTreeChanged)
ON_WM_DESTROY()
ON_NOTIFY(TVN_GETDISPINFOW, IDC_MISC_TREE, OnTreeImage)
END_MESSAGE_MAP()

bool CMiscPage::SplashOffered() {
  WCHAR exe[MAX_PATH] = {};
  if (::GetModuleFileNameW(nullptr, exe, MAX_PATH) == 0) return false;
  // The picture is named after the program, in the folder above the program's, else beside it.
  WCHAR name[MAX_PATH] = {};
  // For C:\App\bin\prog.exe the name becomes prog.dis. C:\App\prog.dis is tried first, then
  // C:\App\bin\prog.dis. The path functions edit their buffer in place, which is why each step
  // works on its own copy.
  lstrcpynW(name, ::PathFindFileNameW(exe), MAX_PATH);
  ::PathRenameExtensionW(name, L".dis");
  WCHAR folder[MAX_PATH] = {};
  lstrcpynW(folder, exe, MAX_PATH);
  ::PathRemoveFileSpecW(folder);
  WCHAR above[MAX_PATH] = {};
  lstrcpynW(above, folder, MAX_PATH);
  ::PathRemoveFileSpecW(above);
  WCHAR path[MAX_PATH] = {};
  ::PathCombineW(path, above, name);
  if (FileExists(path)) return true;
  ::PathCombineW(path, folder, name);
  return FileExists(path);
}

// The values are read here, before a window exists; BuildTree later turns them into check marks.
// The pane, temperature and style choices are instead taken from the host when the tree is built.
CMiscPage::CMiscPage() : CMFCPropertyPage(IDD_MISC), m_splashOffered(SplashOffered()) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_zoltview_preferences_misc", L"Misc"));
  m_remindTft = !zv::prefs::Astronomy() && ReadInt(L"Settings", L"RemindSaveNotSft", 1) != 0;
  m_splash = m_splashOffered && ReadInt(L"Settings", L"SplashWnd", 1) != 0;
  m_screenSaver = ReadInt(L"Settings", L"ScreenSaver", 1) != 0;
  m_language = ReadString(L"Settings", L"LanguageName", L"auto");
  const int recent = zv::prefs::Host().RecentFileCount();
  // A negative count means the host has none to give, so the stored number is used, or 4 when
  // nothing is stored.
  m_recent = recent >= 0 ? recent : ReadInt(L"Settings", L"MaxRecentFiles", 4);
  m_clearRecent = ReadInt(L"Settings", L"ClearRecentFiles", 0) != 0;
  // Shut-down treats a value never written as on: the page shows the same.
  m_saveDir = ReadInt(L"Settings", L"SaveCurrentDirectory", 1) != 0;
}

BOOL CMiscPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  m_tree.SubclassDlgItem(IDC_MISC_TREE, this);
  // The groups' icons; the options themselves show none (an empty cell).
  if (m_images.m_hImageList == nullptr && m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 1)) {
    // The order fixes the image numbers that BuildTree passes to InsertGroup: privacy 0, language
    // 1, side panes 2, TFT 3, style 4, OpenCL 5, temperature 6. A new icon belongs at the end.
    for (int id : {IDI_MISC_PRIVACY, IDI_MISC_LANGUAGE, IDI_MISC_SIDEBAR, IDI_MISC_TFT, IDI_MISC_STYLE, IDI_MISC_OPENCL,
                   IDI_MISC_TEMPERATURE}) {
      HICON icon = static_cast<HICON>(
          ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
      ImageList_AddIcon(m_images.m_hImageList, icon);
      // The image list keeps its own copy, so the icon can be destroyed at once.
      if (icon != nullptr) ::DestroyIcon(icon);
    }
    HBITMAP blank = ::CreateBitmap(16, 16, 1, 32, nullptr);
    HBITMAP mask = ::CreateBitmap(16, 16, 1, 1, nullptr);
    if (blank != nullptr && mask != nullptr) {
      // A one-bit mask of 16 by 16 takes 2 bytes a row, 32 in all. Set bits mean transparent, so
      // this cell draws nothing.
      BYTE ones[32];
      memset(ones, 0xFF, sizeof ones);
      ::SetBitmapBits(mask, sizeof ones, ones);
      m_blankImage = ImageList_Add(m_images.m_hImageList, blank, mask);
    }
    if (blank != nullptr) ::DeleteObject(blank);
    if (mask != nullptr) ::DeleteObject(mask);
  }
  // The image list outlives the window and is made once, but each new tree window has to be given
  // it again.
  if (m_images.m_hImageList != nullptr) TreeView_SetImageList(m_tree.m_hWnd, m_images.m_hImageList, TVSIL_NORMAL);
  BuildTree();
  return TRUE;
}

void CMiscPage::BuildTree() {
  // One build for each window; a second would insert every item twice.
  if (m_built) return;
  m_built = true;
  const bool micro = !zv::prefs::Astronomy();
  const auto& s = zv::prefs::Host().Settings();
  if (m_splashOffered)
    m_hSplash = m_tree.InsertCheckBox(Text("ids_zoltview_misc_splash", L"Show the splash screen"), TVI_ROOT, m_splash);
  m_hScreenSaver = m_tree.InsertCheckBox(Text("ids_zoltview_misc_screensaver", L"Keep the screen saver off"), TVI_ROOT,
                                         m_screenSaver);
  if (micro) {
    HTREEITEM tft = m_tree.InsertGroup(Text("ids_zoltview_misc_tft", L"TFT Files"), 3);
    m_hRemind = m_tree.InsertCheckBox(Text("ids_zoltview_misc_tftremind", L"Remind me"), tft, m_remindTft);
  }
  m_hTemp = m_tree.InsertGroup(Text("ids_tempunit", L"Temperature Unit"), 6);
  CString celsius, fahrenheit;
  celsius.Format(L"%s (%s)", static_cast<LPCWSTR>(Text("ids_celsius", L"Celsius")),
                 static_cast<LPCWSTR>(Text("ids_ucelsius", L"\u00B0C")));
  fahrenheit.Format(L"%s (%s)", static_cast<LPCWSTR>(Text("ids_fahrenheit", L"Fahrenheit")),
                    static_cast<LPCWSTR>(Text("ids_ufahrenheit", L"\u00B0F")));
  // Celsius has to come first: OnApply takes radio button 0 of this group as Celsius.
  m_tree.InsertRadioButton(celsius, m_hTemp, s.centigrade);
  m_tree.InsertRadioButton(fahrenheit, m_hTemp, !s.centigrade);
  HTREEITEM side = m_tree.InsertGroup(Text("ids_zoltview_misc_sidebar", L"Side Panes"), 2);
  if (micro)
    m_hMeasure = m_tree.InsertCheckBox(Text("ids_zoltview_misc_sidebar_measurement", L"Measurement pane"), side,
                                       s.auto_measure_pane);
  m_hFolders =
      m_tree.InsertCheckBox(Text("ids_zoltview_misc_sidebar_folders", L"Folders pane"), side, s.auto_folders_pane);
  m_hBrowse = m_tree.InsertCheckBox(Text("ids_zoltview_misc_sidebar_browse", L"Browse by double-click"), side,
                                    s.dblclick_folders);
  m_hCamera = m_tree.InsertCheckBox(Text("ids_zoltview_misc_sidebar_camerastartup", L"Camera pane at startup"), side,
                                    s.startup_camera_pane);
  m_hStyle = m_tree.InsertGroup(Text("ids_zoltview_misc_uistyle", L"User Interface Style"), 4);
  // The bound is the number of entries in kStyleNames. A name's position is also the style number
  // that OnApply hands to ApplyUiStyle, so the order of the names matters.
  for (int i = 0; i < 11; ++i)
    m_tree.InsertRadioButton(kStyleNames[i], m_hStyle, i == zv::prefs::Host().UiStyleApplied());
  CString lang_group;
  CWinApp* app = AfxGetApp();
  lang_group.Format(Text("ids_zoltview_misc_lang", L"Language of %s"), app != nullptr ? app->m_pszAppName : L"");
  m_hLanguage = m_tree.InsertGroup(lang_group, 1);
  // Default takes radio button 0, so entry n of the language list is button n + 1. OnApply undoes
  // this shift.
  HTREEITEM def =
      m_tree.InsertRadioButton(Text("ids_zoltview_misc_langdefault", L"Default"), m_hLanguage, m_language == L"auto");
  bool checked = m_language == L"auto";
  if (const I18nLanguage* list = Languages()) {
    for (int n = 0; list[n].code != nullptr; ++n) {
      CString title = list[n].name;
      if (list[n].secondName != nullptr && list[n].secondName[0] != 0)
        title.Format(L"%s (%s)", list[n].name, list[n].secondName);
      // Once a button is marked, later entries are not, even if a code occurs twice.
      const bool mine = !checked && m_language == Ascii(list[n].code);
      m_tree.InsertRadioButton(title, m_hLanguage, mine);
      checked = checked || mine;
    }
  }
  // The stored code is not in the list, or there is no list: Default is marked, so the group
  // always has a choice.
  if (!checked) m_tree.SetRadioButton(def);
  const char* device = GetOpenClDeviceName();
  const bool opencl = device != nullptr && device[0] != '\0';
  CString ocl_title = Text("ids_zoltview_misc_opencl", L"OpenCL Acceleration");
  if (opencl) ocl_title += L" (" + Ascii(device) + L")";
  m_hOpencl = m_tree.InsertGroup(ocl_title, 5);
  HTREEITEM yes = m_tree.InsertRadioButton(Text("ids_yes", L"Yes"), m_hOpencl, opencl && OpenClEnabled());
  // Without a device No is marked, and both buttons are then disabled so that the choice can't be
  // changed.
  HTREEITEM no = m_tree.InsertRadioButton(Text("ids_no", L"No"), m_hOpencl, !(opencl && OpenClEnabled()));
  if (!opencl) {
    m_tree.SetItemEnabled(yes, FALSE);
    m_tree.SetItemEnabled(no, FALSE);
  }
  HTREEITEM privacy = m_tree.InsertGroup(Text("ids_zoltview_misc_privacy", L"Privacy"), 0);
  CString recent;
  recent.Format(L"%d", m_recent);
  m_hRecent = m_tree.InsertEditBox(Text("ids_zoltview_misc_recent", L"Number of recent files"), privacy, recent,
                                   RUNTIME_CLASS(CTreeOptionsNumEdit), RUNTIME_CLASS(CTreeOptionsSpinCtrlRecentFiles));
  m_hClear = m_tree.InsertCheckBox(Text("ids_zoltview_misc_clear", L"Clear the recent files"), privacy, m_clearRecent);
  m_hRestore = m_tree.InsertCheckBox(Text("ids_zoltview_misc_restore", L"Remember the folder"), privacy, m_saveDir);
  // Expanding may scroll the tree, so the first item is brought back into view afterwards.
  for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item))
    m_tree.Expand(item, TVE_EXPAND);
  m_tree.EnsureVisible(m_tree.GetRootItem());
}

void CMiscPage::OnTreeImage(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
  // Asked for by items that were inserted without a fixed image. The same empty cell serves the
  // normal and the selected state.
  if ((info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) != 0)
    info->item.iImage = info->item.iSelectedImage = m_blankImage;
  *result = 0;
}

LRESULT CMiscPage::OnTreeChanged(WPARAM, LPARAM) {
  SetModified();
  return 0;
}

BOOL CMiscPage::OnKillActive() {
  // Closes the number field that the tree opens over an item, so it does not stay open when the
  // user turns to another page.
  if (m_tree.m_hWnd != nullptr) m_tree.DestroyOldChildControl();
  return CMFCPropertyPage::OnKillActive();
}

void CMiscPage::OnDestroy() {
  // A new window builds the tree again.
  m_built = false;
  CMFCPropertyPage::OnDestroy();
}

BOOL CMiscPage::OnApply() {
  if (m_tree.m_hWnd == nullptr) return TRUE;   // never shown: nothing changed
  // The open number field is closed before the text is read, so that a number still being edited
  // is taken in.
  m_tree.DestroyOldChildControl();
  const CString recent_text = m_tree.GetEditText(m_hRecent);
  // -1 marks bad input and ends the loop. "7" gives 7 and "007" too; "7a" and an empty text give
  // -1; "12" gives 12 and fails the range check. Testing for less than 100 before multiplying
  // keeps the value at 999 or below, so a long row of digits can't overflow.
  int recent = recent_text.IsEmpty() ? -1 : 0;
  for (int i = 0; i < recent_text.GetLength() && recent >= 0; ++i)
    recent =
        recent_text[i] >= L'0' && recent_text[i] <= L'9' && recent < 100 ? recent * 10 + (recent_text[i] - L'0') : -1;
  if (recent < 0 || recent > 8) {
    zv::prefs::Message(m_hWnd, Text("ids_int_minmax", L"Please enter a whole number from 0 to 8."), MB_ICONWARNING);
    // Nothing has been stored yet, so a refused number leaves all the page's settings unchanged.
    return FALSE;
  }
  auto& s = zv::prefs::Host().Settings();
  const bool micro = !zv::prefs::Astronomy();
  auto checked = [this](HTREEITEM item) {
    BOOL on = FALSE;
    // An option that was not inserted has a null handle and counts as off.
    return item != nullptr && m_tree.GetCheckBox(item, on) && on;
  };
  s.dblclick_folders = checked(m_hBrowse);
  WriteInt(L"Settings", L"DblclickFolders", s.dblclick_folders);
  // The measurement box exists in this mode alone. Writing it in the other mode would store "off"
  // over the user's choice.
  if (micro) {
    s.auto_measure_pane = checked(m_hMeasure);
    WriteInt(L"Settings", L"AutoMeasurePane", s.auto_measure_pane);
  }
  s.auto_folders_pane = checked(m_hFolders);
  WriteInt(L"Settings", L"AutoFoldersPane", s.auto_folders_pane);
  s.startup_camera_pane = checked(m_hCamera);
  WriteInt(L"Settings", L"StartupCameraPane", s.startup_camera_pane);
  const char* device = GetOpenClDeviceName();
  if (device != nullptr && device[0] != '\0') {
    // Yes is button 0 and No is button 1, so starting at 1 leaves acceleration off when no button
    // is reported. Without a device the block is skipped and the stored choice survives.
    int index = 1;
    m_tree.GetRadioButton(m_hOpencl, index);
    s.opencl = index == 0;
    WriteInt(L"Settings", L"Opencl", s.opencl);
    SetOpenClEnabled(s.opencl);
  }
  int temp = 0;
  m_tree.GetRadioButton(m_hTemp, temp);
  // The pane and the live window are updated just when the unit really changes.
  if ((temp == 0) != s.centigrade) {
    s.centigrade = temp == 0;
    WriteInt(L"Settings", L"Centigrade", s.centigrade);
    zv::prefs::Host().SetPaneCentigrade(s.centigrade);   // the camera pane's cooling target follows
    if (CWnd* main = AfxGetMainWnd()) {
      if (auto* frame = dynamic_cast<CMDIFrameWnd*>(main)) {
        if (auto* active = zv::live::LiveWindowOf(frame->MDIGetActive())) active->UpdateTemperatureText();
      }
    }
  }
  // Starting from the applied style means that nothing is switched when no button is reported.
  int style = zv::prefs::Host().UiStyleApplied();
  m_tree.GetRadioButton(m_hStyle, style);
  if (style != zv::prefs::Host().UiStyleApplied()) {
    zv::prefs::Host().ApplyUiStyle(style);
  }
  int lang = 0;
  m_tree.GetRadioButton(m_hLanguage, lang);
  CString code = L"auto";
  // Button 0 stays "auto"; button 3 takes entry 2 of the list, because Default stands before the
  // languages.
  if (lang > 0 && Languages() != nullptr) code = Ascii(Languages()[lang - 1].code);
  zv::prefs::WriteString(L"Settings", L"LanguageName", code);
  if (micro) WriteInt(L"Settings", L"RemindSaveNotSft", checked(m_hRemind));
  // Written just when the box was offered, so a missing picture does not switch the stored choice
  // off.
  if (m_splashOffered) WriteInt(L"Settings", L"SplashWnd", checked(m_hSplash));
  WriteInt(L"Settings", L"ScreenSaver", checked(m_hScreenSaver));
  zv::prefs::Host().SetMaxRecentFiles(recent);
  s.max_recent_files = recent;
  s.clear_recent_files = checked(m_hClear);
  s.save_current_directory = checked(m_hRestore);
  WriteInt(L"Settings", L"ClearRecentFiles", s.clear_recent_files);
  WriteInt(L"Settings", L"SaveCurrentDirectory", s.save_current_directory);
  // Reads back the value written above. When the folder is not to be remembered, the one already
  // stored is emptied as well.
  if (ReadInt(L"Settings", L"SaveCurrentDirectory", 1) == 0) zv::prefs::WriteString(L"titleext", L"dir", L"");
  return CMFCPropertyPage::OnApply();
}
