// The image view's export picture (the printer, printer/image_printer.h, exports it), the Layer menu
// and the file commands of the window tab and the file-name pane: copy
// the path, show its folder in the browser or the shell, and the file's shell properties.
#include <windows.h>
// clang-format off
#include <shellapi.h>   // after windows.h, whose types they use
#include <shlwapi.h>
// clang-format on

#include <cstring>

#include "app/common/translation/dialog_translation.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/layers/gdi/gdi_surface.h"
#include "app/layers/panes/layer_dialogs.h"
#include "app/layers/panes/measure_export.h"
#include "app/layers/panes/name_dlg.h"
#include "app/layers/ui/layer_module.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "resources/frame/menu_ids.h"

namespace zl = zv::layers;

namespace {

// The text of a key with its "%s" replaced by value.
std::u16string Filled(const char* key, const char16_t* english, const std::u16string& value) {
  // A text without "%s" comes back as it stands and value is dropped; where it has several, the
  // first one is replaced. "Size: %s bytes" with "2048" gives "Size: 2048 bytes".
  std::u16string text = zv::ImageDialogText(key, english);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

// Copying char by char into char16_t is enough here, because std::to_string of an unsigned number
// yields nothing but ASCII digits.
std::u16string Number(unsigned long long n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The file's own properties, for a system that shows no properties window: why, then the path,
// the size and the time of the last change, and the picture's size when there is one.
void ShowOwnFileProperties(const std::u16string& path, const PackedDib* image) {
  std::u16string text = zv::ImageDialogText("ids_zoltview_fileprops_none",
                                            u"The system shows no properties window here. The file's properties:") +
                        u"\n\n" + path;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(reinterpret_cast<const WCHAR*>(path.c_str()), GetFileExInfoStandard, &data)) {
    // The size comes as two 32-bit halves. The high half is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined; high 1 and low 0 give 4294967296 bytes.
    const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    text += u"\n" + Filled("ids_zoltview_fileprops_size", u"Size: %s bytes", Number(size));
    FILETIME local{};
    SYSTEMTIME t{};
    // The file time is in UTC, so it is turned into local time before it is split into fields. If
    // either step fails the line is left out and the rest of the text still shows.
    if (::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && ::FileTimeToSystemTime(&local, &t)) {
      WCHAR when[64];
      wsprintfW(when, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
      text +=
          u"\n" + Filled("ids_zoltview_fileprops_modified", u"Modified: %s", reinterpret_cast<const char16_t*>(when));
    }
  } else {
    text += u"\n" + zv::ImageDialogText("ids_zoltview_fileprops_gone", u"The file cannot be read now.");
  }
  // A top-down picture has a negative height, hence the abs. A 24-bit picture 640 wide with height
  // -480 reads "Picture: 640 x 480, 24 bpp".
  if (image != nullptr)
    text += u"\n" + Filled("ids_zoltview_fileprops_picture", u"Picture: %s",
                           Number(static_cast<unsigned>(dib_width(image))) + u" x " +
                               Number(static_cast<unsigned>(std::abs(dib_height(image)))) + u", " +
                               Number(static_cast<unsigned>(dib_bit_count(image))) + u" bpp");
  zv::views::ShowMessage(text, MB_OK | MB_ICONINFORMATION);
}

}   // namespace

// A caller that passes pixels_per_metre gets 0 there, with or without a picture, so it must not
// expect a resolution from it. Without a picture the result is null.
PackedDib* CScopeView::GetExportPicture(double* pixels_per_metre) {
  if (pixels_per_metre != nullptr) *pixels_per_metre = 0;
  if (m_Doc.m_Image != nullptr) return m_Printer.RenderWithLayers(m_Doc.m_Image);
  return nullptr;
}

void CScopeView::OnExportImage() {
  m_Printer.ExportImage();
}

// An empty result means that there is no path to work on, and the copy and folder commands test
// for just that. "0007" gives an empty string, "C:\pics\a.tif" comes back whole.
std::u16string CScopeView::CommandPath() const {
  // A new picture's "%04u" name is no path.
  return m_Doc.m_Path.find(u'\\') != std::u16string::npos ? m_Doc.m_Path : std::u16string();
}

namespace {

std::u16string FolderOf(const std::u16string& path) {
  std::u16string folder = path;
  // The shell function below shortens the text in place, so it works on a copy that carries its
  // own terminator.
  folder.push_back(0);
  ::PathRemoveFileSpecW(reinterpret_cast<WCHAR*>(folder.data()));
  // The shell function cuts by writing a null and leaves the string's size as it was. The resize
  // brings the size back in line: "C:\pics\a.tif" becomes "C:\pics" with 7 characters.
  folder.resize(std::char_traits<char16_t>::length(folder.c_str()));
  return folder;
}

}   // namespace

// The cases test again what OnUpdateViewCommand tests for the menu, so a command that arrives
// while its entry would be disabled has no effect. Keep the two switches in step.
void CScopeView::OnViewCommand(UINT id) {
  CWnd* main = AfxGetMainWnd();
  const std::u16string path = CommandPath();
  switch (id) {
    case IDM_VIEW_LAYER_NEW: zl::PromptNewLayer(main); break;
    case IDM_VIEW_LAYER_REMOVE:
      if (!m_Layers.layers_.empty()) zl::ShowLayerDeleteDlg(m_Layers, main);
      break;
    case IDM_VIEW_LAYER_CURRENT:
      if (!m_Layers.layers_.empty()) zl::ShowLayerCurrentDlg(m_Layers, main);
      break;
    case IDM_VIEW_LAYER_SHOW:
      if (!m_Layers.layers_.empty()) zl::ShowLayerManageDlg(m_Layers, main);
      break;
    case IDM_VIEW_LAYER_RENAME:
      // Having layers is not enough here: the rename works on one index, so current_index_ must be
      // 0 or more as well.
      if (!m_Layers.layers_.empty() && m_Layers.current_index_ >= 0)
        zl::RenameLayer(m_Layers, main, m_Layers.current_index_);
      break;
    case ID_COPY_FULLPATH:
      if (!path.empty()) copy_text_to_clipboard(reinterpret_cast<const WCHAR*>(path.c_str()), m_hWnd);
      break;
    case ID_BROWSE_FOLDER: {
      auto& browse = zv::views::Services().browse_folder;
      // The browser is a service that may be unset, so it is tested before the call.
      if (m_Doc.m_Path.find(u'\\') != std::u16string::npos && browse) browse(FolderOf(m_Doc.m_Path));
      break;
    }
    case ID_OPEN_FOLDER:
      if (!path.empty())
        ::ShellExecuteW(m_hWnd, L"explore", reinterpret_cast<const WCHAR*>(FolderOf(path).c_str()), nullptr, nullptr,
                        SW_SHOWNORMAL);
      break;
    case ID_FILE_PROPERTIES: {
      const bool backed = HasBackingFile();
      if (!backed || m_Doc.m_Path.empty()) break;
      // A picture with a backing file may still have a name without a backslash, for which
      // CommandPath is empty; the bare name is then handed to the shell.
      const std::u16string target = path.empty() ? m_Doc.m_Path : path;
      SHELLEXECUTEINFOW info{};
      info.cbSize = sizeof info;
      // The "properties" verb comes from the shell's context menu handlers, which
      // SEE_MASK_INVOKEIDLIST brings in. SEE_MASK_FLAG_NO_UI keeps the shell's own error box away,
      // so a failure shows just the message of ShowOwnFileProperties.
      info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
      info.hwnd = m_hWnd;
      info.lpVerb = L"properties";
      info.lpFile = reinterpret_cast<const WCHAR*>(target.c_str());
      info.nShow = SW_SHOW;
      if (!::ShellExecuteExW(&info)) ShowOwnFileProperties(target, m_Doc.m_Image);
      break;
    }
    default: break;
  }
}

void CScopeView::OnUpdateViewCommand(CCmdUI* ui) {
  const bool layers = !m_Layers.layers_.empty();
  switch (ui->m_nID) {
    case IDM_VIEW_LAYER_NEW: ui->Enable(TRUE); break;
    case IDM_VIEW_LAYER_REMOVE:
    case IDM_VIEW_LAYER_CURRENT:
    case IDM_VIEW_LAYER_SHOW: ui->Enable(layers); break;
    case IDM_VIEW_LAYER_RENAME: ui->Enable(layers && m_Layers.current_index_ >= 0); break;
    case ID_COPY_FULLPATH:
    case ID_OPEN_FOLDER: ui->Enable(!CommandPath().empty()); break;
    case ID_BROWSE_FOLDER:
      // Both the path and the service are needed, as in the command itself; otherwise the entry
      // would be enabled and do nothing.
      ui->Enable(m_Doc.m_Path.find(u'\\') != std::u16string::npos && zv::views::Services().browse_folder != nullptr);
      break;
    case ID_FILE_PROPERTIES: ui->Enable(HasBackingFile()); break;
    default: ui->Enable(FALSE); break;
  }
}
