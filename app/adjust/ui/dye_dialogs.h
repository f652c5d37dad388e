// The dye list editor, the New Dye dialog and the Select Color dialog, on the dye file of
// app/adjust/core/dye_file.h. The user's copy lives in <local application data>\<company>\<application>,
// the default copy in the parent of the program's folder (else the program's folder).
#pragma once

#include <string>
#include <vector>

#include "app/adjust/core/dye_file.h"
#include "app/adjust/ui/colour_swatch.h"

// The two copies of the dye file; the user's folder is created when missing.
CString DyeUserFilePath();
CString DyeDefaultFilePath();
// Tests and installations may place both copies elsewhere (empty texts: the usual places).
void SetDyeFilePaths(const CString& user, const CString& default_copy);

// Whether the file could be read; text holds its bytes.
bool ReadDyeFileText(const CString& path, std::string* text);

class CDialogDyeList : public CDialog {
 public:
  CDialogDyeList(CWnd* parent = nullptr) : CDialog(132, parent) {}
  std::string m_header;
  BOOL m_modified = FALSE;
  BOOL m_ready = FALSE;
  std::vector<DyeRecord> m_dyes;
  int m_selected = -1;
  int m_extraction = 546, m_emission = 647;
  COLORREF m_colour = RGB(255, 0, 0);
  CComboBox m_names;
  CGradient m_hueBar;
  CExtraColorButton m_swatch;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { EndDialog(IDCANCEL); }
  BOOL LoadDyes(bool default_copy);
  BOOL SaveDyes();

 protected:
  void Refresh();
  void ShowRecord(int item);
  void StoreShown(int item);
  int RecordOf(int item) const;
  void OnNameChange();
  void OnEditChange();
  void OnExtractionLeave() { LeaveField(1003, &m_extraction); }
  void OnEmissionLeave() { LeaveField(1005, &m_emission); }
  void LeaveField(int id, int* value);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnSwatch();
  void OnSave();
  void OnReset();
  void OnDelete();
  void OnNew();
  void OnReload();
  DECLARE_MESSAGE_MAP()
};

class CDialogNewDye : public CDialog {
 public:
  CDialogNewDye(const CString& proposed, CWnd* parent = nullptr) : CDialog(133, parent), m_name(proposed) {}
  CString m_name;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CDialogSelectColor : public CDialog {
 public:
  CDialogSelectColor(const CString& name, COLORREF colour, CWnd* parent = nullptr)
      : CDialog(1028, parent), m_name(name), m_selected(colour), m_current(colour) {}
  CString m_name;
  int m_source = 0;   // 1 hue slider, 2 a colour button, 3 the dye list
  int m_hue = 0;
  int m_dye = -1;
  COLORREF m_selected, m_current;
  CGradient m_hueBar;
  CExtraColorButton m_swatches[10];
  CComboBox m_dyes;
  BOOL OnInitDialog() override;

 protected:
  void Refresh();
  void OnColourButton(UINT id);
  void OnDyeChange();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

// The main frame's Edit Dye List: true when the editor was closed with Close.
bool DoEditDyeList();
// Its enable test: no colour composite window, and either copy of the dye file exists.
bool CanEditDyeList();
