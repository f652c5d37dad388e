// A tree of the shell's folders (the desktop's "My Computer" drives and their sub-folders), built on
// the shell's own folder interfaces. Each item holds its absolute item-id list; children are listed
// when an item is first expanded.
#pragma once

#include <shlobj.h>

#include "platform/afx/afxcmn.h"

class CMFCShellTreeCtrl : public CTreeCtrl {
 public:
  CMFCShellTreeCtrl() = default;
  ~CMFCShellTreeCtrl() override;

  // Creates the window and lists the roots.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void Refresh();

  // The absolute item-id list of an item (owned by the tree), or null.
  LPCITEMIDLIST GetItemIdList(HTREEITEM item) const;
  // The file-system path of an item; FALSE for virtual folders.
  BOOL GetItemPath(CString& path, HTREEITEM item) const;
  // Selects the folder, expanding the tree down to it; FALSE when it is not in the tree.
  BOOL SelectPath(LPCWSTR path);
  BOOL SelectPath(LPCITEMIDLIST pidl);

 protected:
  void AddChildren(HTREEITEM parent);
  HTREEITEM AddItem(HTREEITEM parent, LPITEMIDLIST absolute);
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void FreeAll(HTREEITEM item);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
