// The program's themed dialog and controls: a dialog in the Vm colours whose push buttons and spin
// controls follow the style (refreshed after a style change), and a drop-down list drawn in them.
#pragma once

#include <memory>
#include <vector>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdialog.h"
#include "platform/afx/ext/afxbutton.h"
#include "platform/afx/ext/afxlistctrl.h"

// A spin control whose buttons are drawn on the Vm background.
class CVmSpinButtonCtrl : public CMFCSpinButtonCtrl {
 protected:
  void OnDraw(CDC* dc) override;
};

// A list header whose texts are drawn in the look's own header colour (GetCustomHeaderTextColor).
class CVmHeaderCtrl : public CMFCHeaderCtrl {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A drop-down list drawn flat in the Vm colours with a one-pixel frame and the drop-down arrow.
class CVmComboBox : public CComboBox {
 public:
  void DrawCombo(CDC* dc);

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class CVmDialog : public CDialog {
 public:
  explicit CVmDialog(UINT id = 0, CWnd* parent = nullptr);
  ~CVmDialog() override;

  // First theming of the children (from a derived dialog's initialisation).
  void ThemeChildren();
  // After a style change: the background brush remade, the children themed again.
  void RefreshBackground();
  // One child: push buttons get our button object and the style's colours, spin controls our spin
  // control; trackbars repaint when refreshing.
  void ThemeChild(CWnd* child, BOOL refreshing);

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  CBrush m_brBack;
  // the control objects made for the children, freed in the order they were made
  std::vector<std::unique_ptr<CWnd>> m_controls;
  DECLARE_MESSAGE_MAP()
};
