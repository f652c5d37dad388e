/*
 * Runs the one-field name dialog for a new layer, an existing layer or a shape. Each entry
 * function builds a CNameDlg, runs it through RunNameDialog and goes on only after IDOK, when
 * name_ holds the accepted text. A dialog given a layer writes the name to it from OnOK. Without a
 * layer the caller must store the name itself, which is why PromptNewLayer calls ApplyToLayer once
 * the layer exists.
 */
#include "app/layers/panes/name_dlg.h"

#include "app/layers/core/text_util.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/property_pane.h"

namespace zv::layers {

namespace {

NameDialogRunner* g_runner = nullptr;

INT_PTR RunNameDialog(CNameDlg& dlg) {
  return g_runner ? g_runner->Run(dlg) : dlg.DoModal();
}

std::u16string Units(const char16_t* s) {
  return std::u16string(s);
}

LPCWSTR W16(const char16_t* s) {
  return reinterpret_cast<LPCWSTR>(s);
}

// Whether the name may be taken without asking: empty, or no layer and not the background has it.
bool NameIsFree(const CLayerSet& set, const std::u16string& name, const CLayer* except) {
  if (name.empty()) return true;
  // The background's name counts as taken although the loop below looks only at the set's own
  // layers.
  if (name == GetBackgroundLayerName(LayerState())) return false;
  for (const auto& l : set.layers_)
    if (l.get() != except && Units(l->name_) == name) return false;
  return true;
}

}   // namespace

void SetNameDialogRunner(NameDialogRunner* runner) {
  g_runner = runner;
}

CNameDlg::CNameDlg(bool layer_mode, CLayer* layer, CWnd* parent)
    : CLayerDialog(IDD_NAME, parent), layer_mode_(layer_mode), layer_(layer) {}

BOOL CNameDlg::OnInitDialog() {
  CLayerDialog::OnInitDialog();
  Translate(L"IDD_NAME");
  // A shape's name: the dialog is captioned with the group's (translated) "Name", the group hidden.
  if (!layer_mode_)
    if (CWnd* group = GetDlgItem(IDC_NAME_GROUP)) {
      CString name;
      group->GetWindowText(name);
      SetWindowText(name);
      group->ShowWindow(SW_HIDE);
    }
  CWnd* edit = GetDlgItem(IDC_NAME_EDIT);
  if (edit) {
    edit->SendMessage(EM_LIMITTEXT, 62);
    // Without a layer, a shape's dialog shows what the caller put in name_ before running it; a
    // new layer's edit gets no text here.
    if (layer_)
      edit->SetWindowText(W16(layer_->name_));
    else if (!layer_mode_)
      edit->SetWindowText(W16(name_));
  }
  return TRUE;
}

void CNameDlg::OnOK() {
  WCHAR text[64] = {};
  if (CWnd* edit = GetDlgItem(IDC_NAME_EDIT)) ::GetWindowTextW(edit->m_hWnd, text, 63);
  text[62] = 0;   // at most 62 characters and the terminator
  // A layer needs a name the list can show: an empty (or blank) one is refused, the dialog stays.
  if (layer_mode_ && std::u16string_view(reinterpret_cast<const char16_t*>(text)).find_first_not_of(u" \t") ==
                         std::u16string_view::npos) {
    ShowLayerMessage("ids_layerdll_emptylayername");
    if (CWnd* edit = GetDlgItem(IDC_NAME_EDIT)) edit->SetFocus();
    return;
  }
  // name_ must be filled before the base class ends the dialog, because callers and ApplyToLayer
  // read it afterwards.
  CopyUnits(name_, 64, reinterpret_cast<const char16_t*>(text));
  CLayerDialog::OnOK();
  if (layer_) ApplyToLayer(layer_);
}

void CNameDlg::ApplyToLayer(CLayer* layer) {
  if (!layer) return;
  std::u16string name = Units(name_);
  CLayerSet* set = layer->owner_;
  // The tests run in this order so that an unchanged name asks nothing and a free one is copied
  // without a question; only a taken name depends on the user's answer.
  if (name != Units(layer->name_) && set &&
      (NameIsFree(*set, name, layer) || AskLayerQuestion("ids_layerdll_samename")))
    CopyUnits(layer->name_, 64, name);
  if (set) {
    if (set->modified) set->modified();
    set->Repaint();
  }
}

bool PromptNewLayer(CWnd* parent) {
  CLayerSet* set = ActiveLayerSet();
  if (!set) return false;
  CNameDlg dlg(true, nullptr, parent);
  if (RunNameDialog(dlg) != IDOK) return false;
  std::u16string name = Units(dlg.name_);
  if (!NameIsFree(*set, name, nullptr) && !AskLayerQuestion("ids_layerdll_samename")) return false;
  CLayer* layer = set->AddLayer(name);
  if (!layer) return false;
  dlg.ApplyToLayer(layer);
  return true;
}

bool RenameLayer(CLayerSet& set, CWnd* parent, int32_t index) {
  // An empty slot is refused too: a null layer would turn the rename into the dialog for a new
  // layer.
  if (index < 0 || index >= static_cast<int32_t>(set.layers_.size()) || !set.layers_[index]) return false;
  CNameDlg dlg(true, set.layers_[static_cast<size_t>(index)].get(), parent);
  if (RunNameDialog(dlg) != IDOK) return false;
  LayerAddedInfo info{index, nullptr};
  set.Report(kEventLayerAdded, &info);
  return true;
}

bool EditShapeName(Shape& shape, CWnd* parent) {
  CNameDlg dlg(false, nullptr, parent);
  // The dialog has no access to the shape, so the current name travels in through name_ and the
  // new one comes back the same way.
  CopyUnits(dlg.name_, 64, shape.Name());
  if (RunNameDialog(dlg) != IDOK) return false;
  std::u16string name = Units(dlg.name_);
  // An unchanged name still counts as accepted, but causes no repaint and no change report.
  if (name != shape.Name()) {
    shape.SetName(name);
    shape.Invalidate();
    shape.NotifyChanged(kEventShapeName);
  }
  return true;
}

}   // namespace zv::layers
