// The still-image view (see still_view.h).
#include "app/views/view/still/still_view.h"

#include "app/views/image_views.h"
#include "app/views/view/view_services.h"

// A still picture carries the "*" mark: its changes are the user's to save.
CStillView::CStillView(CViewFrame* frame) : CScopeView(frame, kViewStill, std::make_unique<CStillPictureMark>(this)) {
  AddImageView(this);
}

void CStillView::OnUpdateFileSave(CCmdUI* ui) {
  BOOL on = FALSE;
  if (m_Doc.m_FileInfo.format_id != kFormatNeverSaved) {
    // In astronomy mode a .fit or .fits path keeps Save off even after changes: a modified
    // m42.fits can't be saved this way, a modified m42.tif can.
    if (zv::views::Services().astronomy)
      on = !(m_Doc.HasFileExtension(m_Doc.m_Path, u"fit") || m_Doc.HasFileExtension(m_Doc.m_Path, u"fits")) &&
           m_Doc.m_Image != nullptr && (m_Flags & VF_IMAGEMODIFIED);
    else
      on = m_Doc.IsTftPath(m_Doc.m_Path) ? m_Doc.IsModified() : (m_Doc.m_Image != nullptr && m_Doc.IsModified());
  }
  ui->Enable(on);
}

void CStillView::OnUpdateFileSaveAs(CCmdUI* ui) {
  ui->Enable(m_Doc.m_Image != nullptr);
}

void CStillView::OnUpdateQuickSave(CCmdUI* ui) {
  BOOL on = FALSE;
  // The first matching case decides. A picture without a file is judged by its modified state
  // alone; outside astronomy mode, measurements turn Quick Save off unless the path is a TFT one.
  if (!m_Doc.m_HasFile)
    on = m_Doc.IsModified();
  else if (m_Doc.m_FileInfo.format_id == kFormatNeverSaved)
    on = FALSE;
  else if (zv::views::Services().astronomy)
    on = (m_Flags & VF_IMAGEMODIFIED) != 0;
  else if (!m_Doc.IsTftPath(m_Doc.m_Path) && HasMeasurements())
    on = FALSE;
  else
    on = m_Doc.IsModified();
  ui->Enable(on);
}

void CStillView::DrawRulerGrid(CDC* dc) {
  if (g_RulerGrid.mode == 0) return;
  // OnDraw's DC is in scrolled coordinates; the grid is placed in client ones.
  const CPoint s = GetScrollPosition();
  CRect image;
  m_Zoom.ImageRect(&image);
  GridScene scene;
  scene.image_rect = {image.left, image.top, image.right, image.bottom};
  scene.zoom_num = m_Zoom.Current().num;
  scene.zoom_den = m_Zoom.Current().den;
  // The file's stated resolution wins; the DIB header's is used only when that is zero or less.
  scene.pixels_per_metre =
      m_Doc.m_FileInfo.pixels_per_metre > 0 ? m_Doc.m_FileInfo.pixels_per_metre : m_Doc.m_Image->biXPelsPerMeter;
  scene.units_per_metre = CurrentRulerUnit().units_per_metre;
  scene.guides = &m_Guides;
  scene.preview = m_GuidePreview;
  // Moves the client position into scrolled coordinates: 50 with a scroll of 200 becomes 250. Only
  // the scene's copy changes, so repeated painting doesn't add the scroll again.
  scene.preview.pos += scene.preview.orientation == 1 ? s.x : s.y;
  DrawImageGrid(dc->m_hDC, scene);
}
