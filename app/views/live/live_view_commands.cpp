// The image view's file, crop, export, print and drag-out commands as a live view answers them: each
// acts on a grab of the current frame of the frame's graph (see live_video.h).
#include <cstring>

#include "app/image/gdi/dib_gdi.h"
#include "app/layers/tools/drawing_tools.h"
#include "app/layers/ui/layer_clipboard.h"
#include "app/views/drop/live_drag_record.h"
#include "app/views/live/live_video.h"
#include "app/views/magn/magn_file.h"
#include "app/views/view/view_services.h"
#include "platform/afx/afxole.h"
#include "resources/frame/menu_ids.h"

namespace zl = zv::layers;

namespace {

// The current frame of the view's window for saving: a new 24-bit picture (cropped to the view's
// selection) whose header holds the pixel size of the current magnification at the camera's current
// resolution, also given in pixels_per_metre; null when no frame comes.
PackedDib* GrabFrameForSave(const CLiveView* view, double* pixels_per_metre) {
  if (pixels_per_metre != nullptr) *pixels_per_metre = 0;
  if (view->VideoFrame() == nullptr) return nullptr;
  CVideoFrame* frame = view->VideoFrame();
  CaptureInfo info{};
  PackedDib* picture = frame->GrabFrame(FALSE, 0, &info, nullptr, TRUE);
  if (picture == nullptr) return nullptr;
  int32_t ratio[2];
  frame->GetResolutionRatio(ratio);
  const double ppm = MagnGetPixelSize(ratio[0], ratio[1]);
  const int32_t whole = ppm >= 1.0 && ppm <= 2147483647.0 ? static_cast<int32_t>(ppm) : 0;
  picture->biXPelsPerMeter = picture->biYPelsPerMeter = whole;
  if (pixels_per_metre != nullptr) *pixels_per_metre = ppm;
  return picture;
}

// Save As: the current frame through the save dialog (offered as calibrated when it has a pixel
// size). 1 when a file was written.
int SaveFrameAs(CLiveView* view) {
  double ppm = 0;
  PackedDib* picture = GrabFrameForSave(view, &ppm);
  if (picture == nullptr) return 0;
  const bool calibrated = picture->biXPelsPerMeter > 0;
  std::u16string path;
  int result = 0;
  for (;;) {
    ImageFileInfo options{};
    path.clear();
    if (!view->m_Doc.RunSaveAsDialog(&path, &options, view->HasMeasurements(), calibrated, picture)) break;
    options.pixels_per_metre = ppm;
    result = view->m_Doc.WriteImageFile(reinterpret_cast<const WCHAR*>(path.c_str()), picture, &options);
    if (result != kWriteReselect) break;
  }
  if ((result & (kWroteImage | kWroteLayers)) && zv::views::Services().add_recent)
    zv::views::Services().add_recent(reinterpret_cast<const WCHAR*>(path.c_str()));
  dib_free(picture);
  return (result & (kWroteImage | kWroteLayers)) ? 1 : 0;
}

}   // namespace

void CLiveView::SetLayerBandRepaint() {
  zl::SetBandRepaintMode(true);
}

VidlinkGraph* CLiveView::ShownGraph() const {
  return m_VideoFrame != nullptr ? m_VideoFrame->m_Graph : nullptr;
}

bool CLiveView::VideoImageSize(int* width, int* height) const {
  Live().ImageSize(width, height);
  return true;
}

// ---- Save, Save As, Quick Save ----

int CLiveView::DoFileSave() {
  return SaveFrameAs(this);
}

void CLiveView::OnFileSaveAs() {
  SaveFrameAs(this);
}

void CLiveView::OnQuickSave() {
  double ppm = 0;
  if (PackedDib* frame = GrabFrameForSave(this, &ppm)) {
    m_Doc.QuickSaveImage(frame, ppm);
    dib_free(frame);
  }
}

void CLiveView::OnUpdateSaveCommand(CCmdUI* ui) {
  ui->Enable(m_VideoFrame != nullptr && VideoFrame()->CanGrabFrame());
}

// ---- Crop captures ----

bool CLiveView::ImageCommandEnabled(UINT id) const {
  if (id == IDM_IMAGE_CROP) return true;
  return CScopeView::ImageCommandEnabled(id);
}

BOOL CLiveView::OnCropCommand() {
  if (m_VideoFrame != nullptr && m_VideoFrame->m_hWnd != nullptr) VideoFrame()->OnCaptureImage();
  return FALSE;
}

// ---- export and the file commands ----

PackedDib* CLiveView::GetExportPicture(double* pixels_per_metre) {
  if (m_Doc.m_Image != nullptr || m_VideoFrame == nullptr) return CScopeView::GetExportPicture(pixels_per_metre);
  if (pixels_per_metre != nullptr) *pixels_per_metre = 0;
  CaptureInfo info{};
  PackedDib* frame = VideoFrame()->GrabFrame(FALSE, 0, &info, nullptr, FALSE);
  if (frame == nullptr) return nullptr;
  PackedDib* picture = m_Printer.RenderWithLayers(frame);
  dib_free(frame);
  if (pixels_per_metre != nullptr) *pixels_per_metre = Live().LivePixelsPerMetre;
  return picture;
}

std::u16string CLiveView::CommandPath() const {
  // The source is a video file (kinds 4 and 6) with a path.
  if (m_VideoFrame == nullptr || (m_VideoFrame->m_SourceKind != 4 && m_VideoFrame->m_SourceKind != 6) ||
      m_VideoFrame->m_SourcePath == nullptr)
    return std::u16string();
  return reinterpret_cast<const char16_t*>(m_VideoFrame->m_SourcePath);
}

// ---- printing ----

bool CLiveView::CanPrintPreview() const {
  return CScopeView::CanPrintPreview() && !Live().FullScreen;
}

void CLiveView::OnExportImage() {
  if (!Live().FullScreen) CScopeView::OnExportImage();
}

bool CLiveView::PrintVideo(HDC dc, const CRect& dst, const CRect& src) {
  if (ShownGraph() == nullptr || !Vidlink().vidlink_draw) return false;
  Vidlink().vidlink_draw(ShownGraph(), dc, &dst, src.Width(), src.Height());
  return true;
}

void CLiveView::ResumePrintedVideo() {
  if (!m_PrintPausedLive) return;
  const VidlinkApi& api = Vidlink();
  if (m_VideoFrame && m_VideoFrame->m_Graph && api.vidlink_set_state) api.vidlink_set_state(m_VideoFrame->m_Graph, 1);
  m_PrintPausedLive = 0;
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
  record.frame = m_VideoFrame != nullptr ? reinterpret_cast<uintptr_t>(m_VideoFrame->m_hWnd) : 0;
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
