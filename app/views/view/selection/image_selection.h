// The image selection of a view: the rectangle in image pixels (a band while it is dragged, then a
// selection with eight handles), its mouse (a new band, a handle, moving it), its pane text, drawing,
// Select All / None and Copy. The view owns one, hands it the mouse in the image-select mode and
// routes the Edit commands to it; the selection bits stay in the view's flag word.
#pragma once

#include <string>

#include "app/views/edit/core/selection_edit.h"
#include "platform/afx/afxwin.h"

class CScopeView;

class CImageSelection : public CCmdTarget {
 public:
  explicit CImageSelection(CScopeView* view) : m_View(view) {}
  CImageSelection(const CImageSelection&) = delete;
  CImageSelection& operator=(const CImageSelection&) = delete;

  bool HasSelection() const;
  void SelectAll();
  void SelectNone();
  // Copies the selection (the whole picture without one) as CF_DIB.
  BOOL CopySelection();
  // The selection pane's text: "left,top widthxheight" in whole image pixels.
  std::u16string SelectionText() const;
  void ShowSelectionText();
  // The band or the selection with its handles, in the scrolled coordinates of OnDraw's DC.
  void Draw(CDC* dc);
  // The mouse in the image-select mode (client points).
  void LButtonDown(CPoint point);
  void MouseMove(CPoint point);
  void LButtonUp(CPoint point, bool apply);

  zv::edit::SelectionF m_Rect{};
  int m_DragMode = 0;   // 0 none, 1 new band, 2 a handle, 3 moving the selection
  int m_DragHandle = -1;
  float m_DragX = 0, m_DragY = 0;

 private:
  void OnEditCopy();
  void OnEditSelectAll();
  void OnEditSelectNone();
  void OnUpdateEditCopy(CCmdUI* ui);
  void OnUpdateEditSelectNone(CCmdUI* ui);

  CScopeView* m_View;
  DECLARE_MESSAGE_MAP()
};
