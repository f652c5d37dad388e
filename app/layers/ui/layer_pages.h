// The unit pages of the measurement options: the length units (a working copy of the unit table,
// applied as a whole) and the angle unit.
#pragma once

#include <string>

#include "app/layers/core/units.h"
#include "platform/afx/afxdlgs.h"

namespace zv::layers {

// "IDD_UNIT": the defined units in a list (name, current mark, symbol, kind, factor), "Add..." and
// "Delete" for user units, a click in the current column picks the current unit.
class CUnitPage : public CPropertyPage {
 public:
  CUnitPage();
  UnitTable work_;   // taken when the page is made

  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void FillList();
  // CUnitPage::ApplyUnits
  void ApplyUnits() { ApplyUnitTable(work_); }

 protected:
  // Asks for a new unit (CAddunitDlg, scale 1 proposed); true with its fields on OK.
  virtual bool AskNewUnit(std::u16string& name, std::u16string& symbol, double& scale);
  void OnAdd();
  void OnDelete();
  void OnListClick(NMHDR* nm, LRESULT* result);
  void OnItemChanged(NMHDR* nm, LRESULT* result);
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  int FirstSelected() const;
  bool IsUserRow(int row) const { return row > 0 && row < work_.Count() && !work_.slots[row].system; }
  DECLARE_MESSAGE_MAP()
};

// "IDD_AUNIT": the angle unit and the show-all switch, applied with SetAngleSettings.
class CAunitPage : public CPropertyPage {
 public:
  CAunitPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void OnChange() { SetModified(); }
  DECLARE_MESSAGE_MAP()
};

}   // namespace zv::layers
