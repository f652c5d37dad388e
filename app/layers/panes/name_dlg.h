// The name dialog: the name of a new layer, a new name for a layer, or a shape's name.
#pragma once

#include "app/layers/core/layer_set.h"
#include "app/layers/ui/layer_dialogs.h"

namespace zv::layers {

// What a layer-added report carries; a rename carries the same with no layer, so that the layer
// list redraws its rows rather than gaining one.
struct LayerAddedInfo {
  int32_t index;
  CLayer* layer;
};

class CNameDlg : public CLayerDialog {
 public:
  // layer_mode: a layer's name (the layer to rename, or none for a new one); else a shape's name.
  CNameDlg(bool layer_mode, CLayer* layer, CWnd* parent = nullptr);
  bool layer_mode_;
  CLayer* layer_;
  char16_t name_[64] = {};

  BOOL OnInitDialog() override;
  void OnOK() override;
  // The name goes to the layer unless another layer (or the background) has it and the user says No.
  void ApplyToLayer(CLayer* layer);
};

// A new layer named by the user in the active set; true when one was added.
bool PromptNewLayer(CWnd* parent);
// The layer's name dialog; OK reports event 5 with the index and no layer. False for a bad index or Cancel.
bool RenameLayer(CLayerSet& set, CWnd* parent, int32_t index);
// The dialog as a test or caller wants to run it; by default (null) modal. The caller keeps its
// runner alive while set.
class NameDialogRunner {
 public:
  virtual ~NameDialogRunner() = default;
  virtual INT_PTR Run(CNameDlg& dlg) = 0;
};
void SetNameDialogRunner(NameDialogRunner* runner);

}   // namespace zv::layers
