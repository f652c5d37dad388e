// What the three measurement panes share: the docking menu translated before it shows, the module's
// pointer cleared (and the pane deleted when asked) once the window went away, and one content window
// laid out inside a one-pixel frame that the pane paints.
#pragma once

#include "platform/afx/ext/dockablepane.h"

namespace zv::layers {

class CFramedPane : public CDockablePane {
 public:
  // The pane deletes itself after its window went away (the module's one pane).
  bool delete_on_destroy_ = false;
  // The docking menu is translated before it shows.
  BOOL OnBeforeShowPaneMenu(CMenu& menu) override;
  void PostNcDestroy() override;
  // The content over the client area, inside the frame.
  virtual void AdjustLayout();
  // Sizing lays the content out again; painting draws the frame around it.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The content is a member of the pane that is made with the pane's window.
  explicit CFramedPane(CWnd& content) : content_(content) {}
  // The content over the area less a one-pixel frame; nothing before the content's window exists.
  void PlaceContent(const CRect& area);
  // Draws the frame: the content's window rectangle grown by one pixel, in client coordinates.
  virtual void PaintFrame(CDC& dc, const CRect& frame) = 0;
  // A context menu asked for on the content: the content takes the focus and no pane menu shows.
  // False for any other window.
  bool ContextMenuOnContent(WPARAM wParam);

  CWnd& content_;
};

// A pane that is the module's one pane of its kind: Instance() names it until its window goes.
template <class Pane, Pane*& (*Instance)()>
class CModulePane : public CFramedPane {
 public:
  void PostNcDestroy() override {
    if (Instance() == this) Instance() = nullptr;
    CFramedPane::PostNcDestroy();
  }

 protected:
  using CFramedPane::CFramedPane;
};

// A list control's text and background colours, the list repainted.
void SetListColors(CWnd& list, COLORREF text, COLORREF background);

}   // namespace zv::layers
