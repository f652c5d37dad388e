// The edit dialogs of the measurement shapes on the framework: the text editor and the two scale-bar
// length dialogs. Their templates are in layers.rc.
#pragma once

#include <string>

#include "app/common/translation/translation.h"
#include "app/layers/core/units.h"
#include "platform/afx/afxwin.h"

namespace zv::layers {

// The translation the dialogs translate themselves through by template key; none by default (the
// caller keeps it alive while set).
void SetDialogTranslation(const zv::Translation* translation);
void TranslateLayerDialog(HWND dialog, const WCHAR* key);

class CLayerDialog : public CDialog {
 public:
  using CDialog::CDialog;
  // IDOK or IDCANCEL once the dialog ended; -1 before (for modeless use).
  int Result() const { return m_nModalResult; }

 protected:
  void Translate(const WCHAR* key);
  void Warn(const std::u16string& text);
};

// "IDD_TEXT": the multi-line text of a text shape. The editor takes at most the 8191 characters a
// stored text can carry.
class CTextDlg : public CLayerDialog {
 public:
  explicit CTextDlg(const std::u16string& text, CWnd* parent = nullptr);
  std::u16string text_;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
};

// "IDD_SCALEBARLEN": the real length of a length bar, typed in one of the defined length units.
class CScalebarlenDlg : public CLayerDialog {
 public:
  // metres above 0 is shown in the current unit, when that is a length unit.
  explicit CScalebarlenDlg(double metres, CWnd* parent = nullptr);
  double metres_;

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void UpdateOk();
  DECLARE_MESSAGE_MAP()
};

// "IDD_SCALEBARPX": the length of a pixel bar, 10 to 10000.
class CScalebarpxdlg : public CLayerDialog {
 public:
  explicit CScalebarpxdlg(int32_t pixels = 100, CWnd* parent = nullptr);
  int32_t pixels_;

  BOOL OnInitDialog() override;
  void OnOK() override;
};

// "IDD_ADDUNIT": a new user unit for the length unit page's working copy of the table. OK is enabled
// while the fields pass the check without the duplicate test; OK checks against the table too and
// shows the first failure, focusing its field.
class CAddunitDlg : public CLayerDialog {
 public:
  CAddunitDlg(const UnitTable& table, double scale = 1.0, CWnd* parent = nullptr);
  std::u16string name_, symbol_;
  double scale_;   // units in one metre

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void OnFieldChange();
  // The check of the three fields; the message key of the first failure, or null.
  const char* Check(bool with_duplicates, double* scale) const;
  const UnitTable& table_;
  DECLARE_MESSAGE_MAP()
};

// The text of "ids_int_minmax" with the two numbers; a translation that is not exactly two "%d"
// conversions is not used as a format (the English text is).
std::u16string FormatIntRange(int32_t low, int32_t high);
// The whole of text, trimmed, as one finite number; false for anything else.
bool ParseWholeNumber(const std::u16string& text, double& value);

// Modal runs for the module's editor hooks (parent: a window or null).
bool RunTextEditor(HWND parent, std::u16string& text);
bool RunScalebarLengthDialog(HWND parent, double& metres);
bool RunScalebarPixelDialog(HWND parent, int32_t& pixels);

}   // namespace zv::layers
