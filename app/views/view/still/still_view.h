// The view of a still-image window: a picture of its own (opened, pasted, captured or made by a
// command) that carries the modified mark, keeps an undo history and shows the ruler grid.
#pragma once

#include "app/views/view/scope_view.h"

class CStillView : public CScopeView {
 public:
  explicit CStillView(CViewFrame* frame);

  // The ruler grid of the frame's grid commands over the picture.
  void DrawRulerGrid(CDC* dc) override;

 protected:
  // Save, Save As and Quick Save follow the picture's file, format and modified marks.
  void OnUpdateFileSave(CCmdUI* ui) override;
  void OnUpdateFileSaveAs(CCmdUI* ui) override;
  void OnUpdateQuickSave(CCmdUI* ui) override;
};
