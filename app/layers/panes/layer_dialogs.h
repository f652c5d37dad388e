// The Layer menu's dialogs: show or hide layers, choose the current layer, choose the layer to remove.
#pragma once

#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/ui/layer_dialogs.h"

namespace zv::layers {

class CLayerManageDlg : public CLayerDialog {
 public:
  CLayerManageDlg(CLayerSet& set, CWnd* parent = nullptr);
  CLayerSet& set_;
  std::vector<int32_t> visible_;   // one flag per layer, the working copy
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Inverts a layer's flag unless it is the current layer.
  void Toggle(int row);
  CRect GlyphRect(int row);
};

// Current layer: the background first, then the layers; chosen_ is the combo index minus 1.
class CLayerCurrentDlg : public CLayerDialog {
 public:
  CLayerCurrentDlg(CLayerSet& set, CWnd* parent = nullptr);
  CLayerSet& set_;
  int32_t chosen_ = -1;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// Remove layer: the layers only; chosen_ is the combo index.
class CLayerDeleteDlg : public CLayerDialog {
 public:
  CLayerDeleteDlg(CLayerSet& set, CWnd* parent = nullptr);
  CLayerSet& set_;
  int32_t chosen_ = -1;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// The Layer menu's commands on a set.
void ShowLayerManageDlg(CLayerSet& set, CWnd* parent);
void ShowLayerCurrentDlg(CLayerSet& set, CWnd* parent);
void ShowLayerDeleteDlg(CLayerSet& set, CWnd* parent);

}   // namespace zv::layers
