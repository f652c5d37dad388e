// The still-image view (see still_view.h).
#include "app/views/view/still/still_view.h"

#include "app/views/image_views.h"
#include "app/views/view/view_services.h"

CStillView::CStillView(CScopeFrame* frame) : CScopeView(frame, kViewStill) {
  AddImageView(this);
}

void CStillView::OnUpdateFileSave(CCmdUI* ui) {
  BOOL on = FALSE;
  if (m_FileInfo.format_id != kFormatNeverSaved) {
    if (zv::views::Services().astronomy)
      on = !(HasFileExtension(m_Path, u"fit") || HasFileExtension(m_Path, u"fits")) && m_Image != nullptr &&
           (m_Flags & VF_IMAGEMODIFIED);
    else
      on = IsTftPath(m_Path) ? IsModified() : (m_Image != nullptr && IsModified());
  }
  ui->Enable(on);
}

void CStillView::OnUpdateFileSaveAs(CCmdUI* ui) {
  ui->Enable(m_Image != nullptr);
}

void CStillView::OnUpdateQuickSave(CCmdUI* ui) {
  BOOL on = FALSE;
  if (!m_HasFile)
    on = IsModified();
  else if (m_FileInfo.format_id == kFormatNeverSaved)
    on = FALSE;
  else if (zv::views::Services().astronomy)
    on = (m_Flags & VF_IMAGEMODIFIED) != 0;
  else if (!IsTftPath(m_Path) && HasMeasurements())
    on = FALSE;
  else
    on = IsModified();
  ui->Enable(on);
}
