// The image view's files: opening into the view, TFT reading and writing, the writer that picks the
// format from the extension, Save, Save As, Quick Save, the close prompt and the batch save.
#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "app/common/scope_messages.h"
#include "app/image/files/fits.h"
#include "app/image/files/tft.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/image/picture/picture_file.h"
#include "app/image/save/tft_file_win.h"
#include "app/image/save/tft_jpeg_pictio.h"
#include "app/layers/core/layer_block.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/dialogs/save_dlg.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/pictio/pictio.h"

// clang-format off
#include <commctrl.h>   // after windows.h, whose types it uses
// clang-format on

using zv::views::ImageDialogText;
using zv::views::Services;
using zv::views::ShowMessage;
using ViewServicesRef = const zv::views::ViewServices&;

namespace {

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

}   // namespace

LRESULT CScopeView::OnOpenFileMsg(WPARAM wParam, LPARAM) {
  auto* path = reinterpret_cast<WCHAR*>(wParam);
  if (path == nullptr) return 0;
  const std::u16string copy(reinterpret_cast<const char16_t*>(path));
  std::free(path);
  if (copy.empty()) return 0;
  return m_Doc.OpenImageFile(W(copy));
}

// ---- SER sequences ----

namespace zv::views {

void PostFramePos(const SerReader* ser) {
  CWnd* main = AfxGetMainWnd();
  if (ser == nullptr || main == nullptr || main->m_hWnd == nullptr) return;
  ::PostMessageW(main->m_hWnd, WM_SCOPE_FRAMEPOS, static_cast<WPARAM>(ser->current),
                 static_cast<LPARAM>(ser_field(*ser, kSerFrameCount)));
}

}   // namespace zv::views

using zv::views::PostFramePos;

int CScopeView::DoFileSave() {
  const ViewServicesRef svc = Services();
  if (m_Doc.m_FileInfo.format_id == kFormatNeverSaved) return 0;
  if (svc.astronomy && m_Doc.IsTftPath(m_Doc.m_Path)) return 0;
  if (m_Doc.m_Image == nullptr) return 1;
  if (m_Doc.m_Path.empty() || !m_Doc.m_HasFile ||
      (!svc.astronomy && !m_Doc.IsTftPath(m_Doc.m_Path) && HasMeasurements()))
    return m_Doc.DoFileSaveAs();
  ImageFileInfo options = m_Doc.m_FileInfo;
  options.tft_variant = m_Doc.m_TftVariant;
  options.tft_jpeg_quality = 75;
  options.save_with_calibration = 1;
  std::memset(options.error_text, 0, sizeof options.error_text);
  const int result = m_Doc.WriteImageFile(W(m_Doc.m_Path), m_Doc.m_Image, &options);
  if (!(result & (kWroteImage | kWroteLayers))) return 0;
  m_Doc.ClearModified(result);
  return 1;
}

void CScopeView::OnFileSave() {
  DoFileSave();
}
void CScopeView::OnFileSaveAs() {
  m_Doc.DoFileSaveAs();
}

void CScopeView::OnQuickSave() {
  if (m_Doc.m_HasFile && !Services().astronomy && (m_Doc.IsTftPath(m_Doc.m_Path) || !HasMeasurements())) {
    DoFileSave();
    return;
  }
  m_Doc.QuickSaveImage(m_Doc.m_Image, m_Doc.m_FileInfo.pixels_per_metre);
}

// A picture without the modified mark (a sequence's frame) offers none of the save commands; a still
// picture and a live window decide their own.
void CScopeView::OnUpdateFileSave(CCmdUI* ui) {
  ui->Enable(FALSE);
}

void CScopeView::OnUpdateFileSaveAs(CCmdUI* ui) {
  ui->Enable(FALSE);
}

void CScopeView::OnUpdateQuickSave(CCmdUI* ui) {
  ui->Enable(FALSE);
}
