// The layer pane: a tool bar and a list of the active set's layers below a fixed background row,
// each row with a visibility box, a current-layer box and the name. Also the creation of the three
// measurement panes for the main frame, and the module's notification of the panes.
#pragma once

#include "app/common/controls/list_ctrl_cy.h"
#include "app/common/styles/vm_dialog.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/panes/layer_events.h"
#include "app/layers/panes/pane_base.h"
#include "platform/afx/ext/afxtoolbar.h"
#include "platform/afx/ext/frameex.h"

namespace zv::layers {

class CLayerPane;
CLayerPane*& LayerPane();

// The pane's tool bar: its commands go to the pane, which decides their states; it keeps no state.
class CLayerPaneToolBar : public CMFCToolBar {
 public:
  CLayerPane* pane_ = nullptr;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  BOOL OnSendCommand(const CMFCToolBarButton* button) override;
  BOOL OnUserToolTip(CMFCToolBarButton* button, CString& tip) const override;
  BOOL LoadState(LPCWSTR, int, UINT) override { return FALSE; }
  BOOL SaveState(LPCWSTR, int, UINT) override { return TRUE; }
};

class CLayerList : public CListCtrlCy {
 public:
  CLayerList();
  ~CLayerList() override;
  // Columns and the context menu; false when a part is missing.
  bool Init();
  void Refill();
  void OnLayerEvent(const CLayerSet* set, int32_t event, const void* data);
  // The row's check-box rectangles (client coordinates).
  CRect VisibleBox(int row);
  CRect CurrentBox(int row);
  // Whether a command of the menu (row under the right click) or the tool bar (first selected row)
  // may run, and running it.
  bool MenuEnabled(UINT id, int row) const;
  static bool ToolEnabled(UINT id);
  static void RunCommand(UINT id, int row, CWnd* parent);
  int menu_row_ = -1;
  HMENU menu_ = nullptr;

  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  CSize GlyphSize();
  static CRect Centered(const CRect& cell, CSize glyph);
  void DrawRow(const DRAWITEMSTRUCT* dis);
  void RedrawRange(int from, int to);
  CSize glyph_;
  bool glyph_known_ = false;
};

class CLayerPane : public CModulePane<CLayerPane, LayerPane> {
 public:
  CLayerPane() : CModulePane(list_) {}
  CLayerPaneToolBar toolbar_;
  CLayerList list_;
  CVmHeaderCtrl header_;
  // The tool bar at the top, the list in its frame below.
  void AdjustLayout() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void PaintFrame(CDC& dc, const CRect& frame) override;
};

void SetLayerListColors(COLORREF text, COLORREF background);
void SaveLayerListWidths();

// Creates the measurement, layer and property panes on the main frame and tabs the layer and
// property panes into the group of tab_with (may be null). Always 1.
int CreateLayerPanes(CFrameWndEx* frame, CDockablePane* tab_with, int default_width);
int CreateLayerPanes(CMDIFrameWndEx* frame, CDockablePane* tab_with, int default_width);

// Every change of a set, in this order: the layer pane, the measurement pane, the property pane,
// then the application's sink (layer_events.h). A new set hands its reports here with AttachLayerSet.
void NotifyLayerChange(CLayerSet* set, int32_t event, const void* data);
void AttachLayerSet(CLayerSet& set);
// The application's sink alone (the unit and settings changes, which belong to no set).
void NotifyApplication(int32_t event, void* view, const void* data);
// The view became active: its set feeds the panes.
void ActivateLayerSet(CLayerSet* set);
// The panes' colours of the visual style.
void SetLayerPaneColors(COLORREF text, COLORREF background, COLORREF accent);

}   // namespace zv::layers
