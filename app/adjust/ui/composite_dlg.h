// The colour composite dialog: a modeless window, at most one in the process, that merges grey images
// into one colour picture (app/adjust/core/composite.h) and tells the main frame about its result.
#pragma once

#include "app/adjust/core/composite.h"
#include "app/adjust/ui/colour_swatch.h"
#include "app/adjust/ui/composite_result.h"

struct CompositeEntry {
  const WCHAR* title;       // the image's title (its path or number)
  const PackedDib* image;   // 8-bit identity grey or 24-bit; null ends the list
};

// A push button that clicks again and again while it is held, at the keyboard's repeat rate.
class CRepeatButton : public CButton {
 public:
  // 10000 / (keyboard speed x 10 + 25) ms, 250 ms when the setting cannot be read; read once.
  static UINT RepeatInterval();

 protected:
  void OnLButtonDown(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  void OnTimer(UINT_PTR id);
  void OnCaptureChanged(CWnd* wnd);
  DECLARE_MESSAGE_MAP()
};

class CDialogColorComposite : public CDialog {
 public:
  CDialogColorComposite() : CDialog(1026) {}
  // Copies the sources (the windows that offered them stay free to change or close), makes the black
  // result and creates the hidden window. False, with nothing kept, when no source could be taken or
  // memory ran out.
  virtual BOOL CreateWithSources(HWND notify, UINT message, const CompositeEntry* entries, int32_t x_ppm,
                                 int32_t y_ppm);
  CompositeNotify m_notify{};
  CompositeModel m_model;
  int m_adjustAll = 1;   // 0 All, 1 Selected
  CComboBox m_sources, m_background;
  CListBox m_colours;
  CExtraColorButton m_swatches[kCompositeMaxColours];
  CRepeatButton m_nudges[4];   // left, right, up, down

  BOOL OnInitDialog() override;
  void OnOK() override { DestroyWindow(); }
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override {}
  // The record a command works on in Selected mode (the selected colour), or null.
  CompositeSource* SelectedRecord();
  void UpdateControls();
  void FillLists();

 protected:
  void Changed();   // recompose and notify with code 0
  void Notify(LPARAM code);
  void OnAdd();
  void OnDelete();
  void OnSetColour();
  void OnSwatch(UINT id);
  void OnBackgroundChange();
  void OnListChange() { UpdateControls(); }
  void OnMode();
  void OnNudge(UINT id);
  void OnReset();
  void OnBestFit();
  void OnNew();
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnDestroy();
  bool Adjustable() const;
  void Target(int** b, int** c, int** g, int** dx, int** dy);
  DECLARE_MESSAGE_MAP()
};

// The process's one composite dialog.
CDialogColorComposite& TheColorComposite();
bool ColorCompositeWindowExists();
void DestroyColorCompositeWindow();
