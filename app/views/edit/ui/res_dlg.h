// The resolution dialog: the pixel size of an image as pixels per length unit, typed or picked from
// the magnification table (whose value is then used unchanged). Template 175 in res_dlg.rc.
#pragma once

#include <string>

#include "platform/afx/afxdialog.h"

namespace zv {
class ProfileReader;
class ProfileWriter;
}   // namespace zv
namespace zv::magn {
struct MagnTable;
}

class CResDlg : public CDialog {
 public:
  // table: the magnification entries offered (null: none); profile: "Settings"/"ResDlgCombo".
  CResDlg(const zv::magn::MagnTable* table, zv::ProfileReader* reader, zv::ProfileWriter* writer,
          CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  // Pixels per metre: set before the dialog opens, the result after OK (0: not calibrated).
  double m_resolution = 0;

 protected:
  // The refusal of a typed value (translated text, error icon); the edit has the focus.
  virtual void ShowInputError(const std::u16string& text);
  void ShowResolution();
  double SelectedRatio() const;
  int SelectedUnit() const;   // unit table index, or -1
  void OnUnitChange();
  void OnMagnChange();
  void OnValueChange();

  const zv::magn::MagnTable* m_table;
  zv::ProfileReader* m_reader;
  zv::ProfileWriter* m_writer;
  BOOL m_fromTable = TRUE;
  bool m_showing = false;   // our own SetWindowText of the edit is not typing
  DECLARE_MESSAGE_MAP()
};
