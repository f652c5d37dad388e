// The SER sequence frame (see ser_frame.h).
#include "app/views/frame/ser_frame.h"

IMPLEMENT_DYNCREATE(CSerFrame, CScopeFrame)

bool CSerFrame::SeekSliderMoved(UINT code, int position) {
  if (code != SB_ENDSCROLL && m_View != nullptr) m_View->SeekSerFrame(position);
  return true;
}
