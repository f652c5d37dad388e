// The image view's file, crop, export, print and drag-out commands as a live view answers them: each
// acts on a grab of the current frame of the frame's graph (see live_video.h).
#include <cstring>

#include "app/layers/ui/layer_clipboard.h"
#include "app/views/drop/live_drag_record.h"
#include "app/views/live/live_video.h"
#include "app/views/view/view_services.h"
#include "platform/afx/afxole.h"
#include "resources/frame/menu_ids.h"

namespace zl = zv::layers;

VidlinkGraph* CLiveView::ShownGraph() const {
  return m_Frame != nullptr ? m_Frame->m_Graph : nullptr;
}

bool CLiveView::VideoImageSize(int* width, int* height) const {
  Live().ImageSize(width, height);
  return true;
}

// ---- Save, Save As, Quick Save ----

int CLiveView::DoFileSave() {
  return zv::views::SaveLiveFrameAs(this);
}

void CLiveView::OnFileSaveAs() {
  zv::views::SaveLiveFrameAs(this);
}

void CLiveView::OnQuickSave() {
  double ppm = 0;
  if (PackedDib* frame = zv::views::GrabLiveFrameForSave(this, &ppm)) {
    QuickSaveImage(frame, ppm);
    dib_free(frame);
  }
}

void CLiveView::OnUpdateSaveCommand(CCmdUI* ui) {
  ui->Enable(m_Frame != nullptr && VideoFrame()->CanGrabFrame());
}

// ---- Crop captures ----

bool CLiveView::ImageCommandEnabled(UINT id) const {
  if (id == IDM_IMAGE_CROP) return true;
  return CScopeView::ImageCommandEnabled(id);
}

BOOL CLiveView::OnCropCommand() {
  if (m_Frame != nullptr && m_Frame->m_hWnd != nullptr) VideoFrame()->OnCaptureImage();
  return FALSE;
}

// ---- export and the file commands ----

PackedDib* CLiveView::GetExportPicture(double* pixels_per_metre) {
  if (m_Image != nullptr || m_Frame == nullptr) return CScopeView::GetExportPicture(pixels_per_metre);
  if (pixels_per_metre != nullptr) *pixels_per_metre = 0;
  CaptureInfo info{};
  PackedDib* frame = VideoFrame()->GrabFrame(FALSE, 0, &info, nullptr, FALSE);
  if (frame == nullptr) return nullptr;
  PackedDib* picture = RenderWithLayers(frame);
  dib_free(frame);
  if (pixels_per_metre != nullptr) *pixels_per_metre = Live().LivePixelsPerMetre;
  return picture;
}

std::u16string CLiveView::CommandPath() const {
  // The source is a video file (kinds 4 and 6) with a path.
  if (m_Frame == nullptr || (m_Frame->m_SourceKind != 4 && m_Frame->m_SourceKind != 6) ||
      m_Frame->m_SourcePath == nullptr)
    return std::u16string();
  return reinterpret_cast<const char16_t*>(m_Frame->m_SourcePath);
}

// ---- printing ----

bool CLiveView::CanPrintPreview() const {
  return CScopeView::CanPrintPreview() && !Live().FullScreen;
}

void CLiveView::PausePrintedVideo() {
  const VidlinkApi& api = Vidlink();
  VidlinkGraph* graph = ShownGraph();
  if (graph != nullptr && api.vidlink_get_state && api.vidlink_set_state && api.vidlink_get_state(graph) == 1) {
    api.vidlink_set_state(graph, 2);
    m_PrintPausedLive = 1;
  }
}

// ---- drag-out ----

COleDataSource* CLiveView::CreateDragOutSource() const {
  // A reference to the frame, from which the drop target grabs (live_drag_record.h).
  const UINT format = zl::ShapeClipboardFormat();
  if (format == 0) return nullptr;
  dropfiles::LiveDragRecord record;
  record.frame = m_Frame != nullptr ? reinterpret_cast<uintptr_t>(m_Frame->m_hWnd) : 0;
  record.still = m_DragOutStill ? 1 : 0;
  const auto bytes = dropfiles::BuildLiveDragRecord(record);
  HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
  if (global == nullptr) return nullptr;
  auto* p = static_cast<uint8_t*>(::GlobalLock(global));
  std::memcpy(p, bytes.data(), bytes.size());
  ::GlobalUnlock(global);
  auto* source = new COleDataSource;
  FORMATETC etc = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  source->CacheGlobalData(static_cast<CLIPFORMAT>(format), global, &etc);
  return source;
}
