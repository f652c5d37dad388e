// The magnification dialog: the user reorders, deletes and clears the magnification entries and
// exchanges the whole table with a ".magn" file, all on a working copy that reaches the application's
// table only on OK.
#pragma once

#include <string>

#include "app/common/controls/list_ctrl_cy.h"
#include "app/common/translation/translation.h"
#include "app/views/magn/magn_table.h"
#include "platform/resizable/resizable_dialog.h"

namespace zv::magn {

// Where the dialog takes its texts: the dialog's translation by template key and the text of a key
// (none, or an empty text: the built-in English text is used). Unset by default; the caller keeps it
// alive while set.
void SetMagnTranslation(const zv::Translation* translation);

// The name the export dialog proposes (the application's name).
void SetMagnExportName(const std::u16string& name);

}   // namespace zv::magn

class CMagDlg : public CResizableDialog {
 public:
  // Copies the entries of table (the current index is not copied: the dialog never changes it).
  explicit CMagDlg(zv::magn::MagnTable& table, CWnd* parent = nullptr);

  const zv::magn::MagnTable& Working() const { return m_working; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  // The file the user picks; false when they cancel. Tests answer these themselves.
  virtual bool ChooseImportFile(CString& path);
  virtual bool ChooseExportFile(CString& path);

  void FillList();
  void UpdateTableButtons();
  void UpdateSelectionButtons();
  int Selected() const;
  void Select(int item);
  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnUp();
  void OnDown();
  void OnDelete();
  void OnClearAll();
  void OnImport();
  void OnExport();
  DECLARE_MESSAGE_MAP()

  zv::magn::MagnTable& m_table;
  zv::magn::MagnTable m_working;
  CListCtrlCy m_list;

 private:
  void Move(int from, int to);
};

// The Magnification command: the dialog over the application's table; on OK the current index is
// clamped, the table saved and WM_SCOPE_MAGNCHANGED (1, 0) posted to the main window.
void RunMagnificationCommand(CWnd* parent);
