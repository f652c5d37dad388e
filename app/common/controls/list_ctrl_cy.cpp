/*
 * Turns the selected rows of a list into text and puts it on the clipboard when Ctrl+C is pressed.
 * The message map reflects the list's own key notification back to the class, where OnLvnKeydown
 * checks the keys and the selection. SelectedRowsText then builds the text and
 * copy_text_to_clipboard hands it over in a global memory block.
 */
#include "app/common/controls/list_ctrl_cy.h"

#include <cstring>
#include <vector>

BOOL copy_text_to_clipboard(HWND owner, const WCHAR* text) {
  // The extra character is the terminating null that CF_UNICODETEXT data must end with.
  const size_t bytes = (static_cast<size_t>(lstrlenW(text)) + 1) * sizeof(WCHAR);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return FALSE;
  void* p = ::GlobalLock(block);
  std::memcpy(p, text, bytes);
  ::GlobalUnlock(block);
  if (!::OpenClipboard(owner)) {
    ::GlobalFree(block);
    return FALSE;
  }
  ::EmptyClipboard();
  const BOOL ok = ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  ::CloseClipboard();
  // After a successful SetClipboardData the system owns the block, so it is freed here only on
  // failure.
  if (!ok) ::GlobalFree(block);
  return ok;
}

BEGIN_MESSAGE_MAP(CListCtrlCy, CListCtrl)
ON_NOTIFY_REFLECT(LVN_KEYDOWN, OnLvnKeydown)
END_MESSAGE_MAP()

std::u16string CListCtrlCy::SelectedRowsText() const {
  std::u16string out;
  CHeaderCtrl* header = GetHeaderCtrl();
  const int columns = header != nullptr ? header->GetItemCount() : 0;
  if (columns < 1) return out;
  std::vector<WCHAR> buffer(4096);
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    if (!out.empty()) out += u"\r\n";
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out += u"\t";
      // The buffer is shared by all cells; emptying it keeps a cell that yields no text from
      // repeating the previous one.
      buffer[0] = 0;
      LVITEMW item = {};
      item.iSubItem = c;
      item.pszText = buffer.data();
      item.cchTextMax = static_cast<int>(buffer.size());
      SendMessage(LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
      out += reinterpret_cast<const char16_t*>(buffer.data());
    }
  }
  return out;
}

void CListCtrlCy::OnLvnKeydown(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
  // GetKeyState is negative while the key is held down.
  if (key->wVKey != 'C' || ::GetKeyState(VK_CONTROL) >= 0 || GetSelectedCount() == 0) return;
  const std::u16string text = SelectedRowsText();
  if (!text.empty()) copy_text_to_clipboard(m_hWnd, reinterpret_cast<LPCWSTR>(text.c_str()));
}
