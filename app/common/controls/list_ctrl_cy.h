// A report list whose selected rows Ctrl+C copies to the clipboard: one line per row, the columns
// separated by tabs.
#pragma once

#include <string>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxwin.h"

// Puts the text on the clipboard as CF_UNICODETEXT; FALSE when the clipboard cannot be had.
BOOL copy_text_to_clipboard(HWND owner, const WCHAR* text);

class CListCtrlCy : public CListCtrl {
 public:
  // The selected rows in order, "\r\n" between rows and "\t" between columns.
  std::u16string SelectedRowsText() const;

 protected:
  void OnLvnKeydown(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};
