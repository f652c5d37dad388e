// The SER sequence view (see ser_view.h).
#include "app/views/view/ser/ser_view.h"

#include <commctrl.h>   // after windows.h, whose types it uses
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "app/views/dialogs/image_dialogs.h"
#include "app/views/image_views.h"

using zv::views::PostFramePos;

// Shows one frame of a SER sequence at a time, with m_Ser holding the open file and the current
// position. The slider and the step commands ask the reader for a frame, which replaces the
// document's image, and then post the new position. Deleting rewrites the file first, then adjusts
// the slider's range and loads another frame. The picture on show is given up only once its
// successor has been read.
CSerView::CSerView(CViewFrame* frame) : CScopeView(frame, kViewSer) {
  AddImageView(this);
}

bool CSerView::ShapeEditCommand(UINT id, int code, void* extra) {
  // Clear is answered here so that the base class never applies it to shapes.
  if (id == ID_EDIT_CLEAR) return false;
  return CScopeView::ShapeEditCommand(id, code, extra);
}

// ---- stepping ----

void CSerView::SeekSerFrame(int position) {
  if (m_Ser == nullptr || m_Ser->file == nullptr) return;
  // Slider positions count from 1 and go to the reader negated: 5 is asked for as -5. The lower
  // bound matters, since -1 would otherwise become 1, the request for the next frame.
  if (PackedDib* frame = ser_read_frame(m_Ser, -std::max(position, 1))) {
    FreeDisplayDib();
    dib_free(m_Doc.m_Image);
    m_Doc.m_Image = frame;
    OnImageChanged(kPixelsChanged);
  }
  // Sent even when the read failed. Unlike StepTo, this doesn't move the slider.
  PostFramePos(m_Ser);
}

BEGIN_MESSAGE_MAP(CSerView, CScopeView)
ON_COMMAND(ID_SER_NEXT, OnSerNextFrame)
ON_COMMAND(ID_SER_PREV, OnSerPreviousFrame)
ON_UPDATE_COMMAND_UI(ID_SER_NEXT, OnUpdateSerNextFrame)
ON_UPDATE_COMMAND_UI(ID_SER_PREV, OnUpdateSerPreviousFrame)
END_MESSAGE_MAP()

bool CSerView::CanStep(int direction) const {
  if (m_Ser == nullptr || m_Ser->file == nullptr) return false;
  const int64_t count = ser_field(*m_Ser, kSerFrameCount);
  // current counts from 0: with 10 frames, frame 9 has no next one, as 10 < 10 is false, and frame
  // 0 has no previous one.
  return direction > 0 ? m_Ser->current + 1 < count : m_Ser->current > 0;
}

void CSerView::StepTo(int32_t request) {
  if (m_Ser == nullptr || m_Ser->file == nullptr) return;
  if (PackedDib* frame = ser_read_frame(m_Ser, request)) {
    FreeDisplayDib();
    dib_free(m_Doc.m_Image);
    m_Doc.m_Image = frame;
    OnImageChanged(kPixelsChanged);
  }
  // Set from the reader's own position rather than from the request, so a failed read can't leave
  // the slider on a frame that isn't current. The slider counts from 1.
  if (m_Frame != nullptr) m_Frame->SetSeekPosition(static_cast<int>(m_Ser->current + 1));
  PostFramePos(m_Ser);
}

void CSerView::OnSerNextFrame() {
  StepTo(1);
}

void CSerView::OnSerPreviousFrame() {
  // Ordinary negative requests are absolute positions (see SeekSerFrame), so -1 would mean the
  // first frame; stepping back uses this value instead.
  StepTo(INT32_MIN);
}

void CSerView::OnUpdateSerNextFrame(CCmdUI* ui) {
  ui->Enable(CanStep(1));
}

void CSerView::OnUpdateSerPreviousFrame(CCmdUI* ui) {
  ui->Enable(CanStep(-1));
}

// ---- deleting a frame ----

int CSerView::DeleteSerFrame() {
  if (m_Ser == nullptr || m_Ser->file == nullptr) return 0;
  // The last remaining frame can't be deleted.
  if (ser_field(*m_Ser, kSerFrameCount) < 2) return 0;
  const std::u16string ask =
      zv::views::ImageDialogText("ids_pddll_deletesure", u"Do you really want to delete the current frame?");
  if (zv::views::ShowMessage(ask, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  const SerDeleteResult r = ser_delete_frame(m_Ser);
  if (r != kSerDeleted) {
    // The file is left as it was (or could not be reopened): the user is told, never shown success.
    const char16_t* why = r == kSerDeleteReadOnly       ? u"The file may not be written."
                          : r == kSerDeleteReopenFailed ? u"The file was changed but could not be opened again."
                                                        : u"The file could not be rewritten; it is unchanged.";
    zv::views::ShowMessage(std::u16string(u"The frame was not deleted. ") + why, MB_ICONERROR);
    return 0;
  }
  // Read again after the deletion, as the slider's range and the message both need the new count.
  const uint32_t left = ser_field(*m_Ser, kSerFrameCount);
  if (m_Frame != nullptr) m_Frame->SetSeekRange(static_cast<int>(left));
  // The frame that took the deleted one's place, or the new last one.
  if (PackedDib* next = ser_read_frame(m_Ser, 1)) {
    dib_free(m_Doc.m_Image);
    m_Doc.m_Image = next;
    FreeDisplayDib();
    OnImageChanged(kSizeAndResolutionChanged);
  }
  WCHAR text[128];
  wsprintfW(text, L"The frame was deleted; %u frame(s) left.", left);
  zv::views::ShowMessage(reinterpret_cast<const char16_t*>(text), MB_ICONINFORMATION);
  // Reports the deletion itself, so it is 1 even if no following frame could be read.
  return 1;
}

void CSerView::OnEditDelete() {
  DeleteSerFrame();
}

void CSerView::OnUpdateEditDelete(CCmdUI* ui) {
  // The same conditions DeleteSerFrame checks before it asks.
  ui->Enable(m_Ser != nullptr && m_Ser->file != nullptr && ser_field(*m_Ser, kSerFrameCount) >= 2);
}

bool CSerView::OnDeleteKey() {
  DeleteSerFrame();
  // Also true when the user answers No or the deletion fails.
  return true;
}
