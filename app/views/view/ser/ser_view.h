// The view of a SER sequence window: one frame of the sequence at a time (m_Ser, opened by
// OpenSerFile), stepped with the frame's slider and Next/Previous Frame; Delete removes the current
// frame from the file. The frames are read, never changed: the image and count commands that change
// the picture, and deleting shapes, are off.
#pragma once

#include "app/views/view/scope_view.h"

class CSerView : public CScopeView {
 public:
  explicit CSerView(CViewFrame* frame);

  bool CanChangeImage() const override { return false; }
  bool CountCommandEnabled(UINT) const override { return false; }
  // Delete is the frame's (DeleteSerFrame), never the shapes'.
  bool ShapeEditCommand(UINT id, int code, void* extra) override;

  // Each step tells the main frame the new position.
  void SeekSerFrame(int position) override;
  // Asks, removes the current frame from the file, says how many are left and shows the frame that
  // took its place. 1 when a frame was removed.
  int DeleteSerFrame();
  bool OnDeleteKey() override;

 protected:
  void OnEditDelete() override;
  void OnUpdateEditDelete(CCmdUI* ui) override;
  // Next and Previous Frame step by one, each while a frame lies that way.
  void OnSerNextFrame();
  void OnSerPreviousFrame();
  void OnUpdateSerNextFrame(CCmdUI* ui);
  void OnUpdateSerPreviousFrame(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  // Reads frame request (ser_read_frame's request) into the view and moves the slider to it.
  void StepTo(int32_t request);
  // Whether a step forwards (direction > 0) or backwards is possible.
  bool CanStep(int direction) const;
};

namespace zv::views {
// Posts the sequence's position and frame count to the main frame (its SER frame pane).
void PostFramePos(const SerReader* ser);
}   // namespace zv::views
