// The frame of a SER sequence window: its seek slider counts the sequence's frames.
#pragma once

#include "app/views/frame/scope_frame.h"

class CSerFrame : public CScopeFrame {
  DECLARE_DYNCREATE(CSerFrame)
 public:
  CSerFrame() : CScopeFrame(kViewSer) {}

  bool CreateKindChildren() override { return CreateSeekSlider(); }
  // Every move shows its frame, a dragged thumb too; the end of a scroll changes nothing.
  bool SeekSliderMoved(UINT code, int position) override;
};
