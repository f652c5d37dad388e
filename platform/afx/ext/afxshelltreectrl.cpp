/*
 * Fills a tree view with shell folders level by level, starting from the CSIDL_DRIVES folder. An
 * item's lParam carries an absolute item-id list; AddItem takes it over and FreeAll gives it back,
 * so FreeAll has to run while the items still exist. Expanding an item arrives as
 * TVN_ITEMEXPANDINGW and leads to AddChildren, while SelectPath calls AddChildren itself on its
 * way down. Both routes rely on AddChildren doing nothing for an item that already has children.
 */
#include "platform/afx/ext/afxshelltreectrl.h"

#include <shellapi.h>

#include <vector>

namespace {

// The folder object of an absolute item-id list (the desktop for the empty one).
IShellFolder* FolderOf(LPCITEMIDLIST pidl) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  // The desktop is the root of the shell's namespace, so the empty list means the desktop object
  // itself. Whichever folder is returned, the caller holds a reference and must release it.
  if (pidl == nullptr || pidl->mkid.cb == 0) return desktop;
  IShellFolder* folder = nullptr;
  if (FAILED(desktop->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))))
    folder = nullptr;
  desktop->Release();
  return folder;
}

CString DisplayName(LPCITEMIDLIST pidl) {
  SHFILEINFOW info{};
  // With SHGFI_PIDL the first argument is read as an item-id list, hence the cast; folders without
  // a file-system path get a name this way too.
  if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME))
    return CString(info.szDisplayName);
  return CString();
}

}   // namespace

CMFCShellTreeCtrl::~CMFCShellTreeCtrl() = default;

BOOL CMFCShellTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CTreeCtrl::Create(style, rect, parent, id)) return FALSE;
  Refresh();
  return TRUE;
}

void CMFCShellTreeCtrl::FreeAll(HTREEITEM item) {
  for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) {
    FreeAll(child);
    if (auto* pidl = reinterpret_cast<LPITEMIDLIST>(GetItemData(child))) {
      ILFree(pidl);
      // The zero keeps a later pass over the same item from freeing the list again.
      SetItemData(child, 0);
    }
  }
}

void CMFCShellTreeCtrl::Refresh() {
  // Deleting items does not free what their lParam points to, so the lists go first.
  FreeAll(TVI_ROOT);
  DeleteAllItems();
  LPITEMIDLIST drives = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)) || drives == nullptr) return;
  HTREEITEM root = AddItem(TVI_ROOT, drives);
  if (root != nullptr) Expand(root, TVE_EXPAND);
}

// Takes ownership of absolute: the new item keeps it, and a failed insertion frees it, so the
// caller must not free it in either case.
HTREEITEM CMFCShellTreeCtrl::AddItem(HTREEITEM parent, LPITEMIDLIST absolute) {
  const CString name = DisplayName(absolute);
  TVINSERTSTRUCTW tis{};
  tis.hParent = parent;
  tis.hInsertAfter = TVI_LAST;
  tis.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  tis.item.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(name));
  tis.item.lParam = reinterpret_cast<LPARAM>(absolute);
  // Claiming a child lets the item be expanded before its folder has been read; AddChildren
  // withdraws the claim when it finds none.
  tis.item.cChildren = 1;   // known when the item is expanded
  HTREEITEM item = InsertItem(&tis);
  if (item == nullptr) ILFree(absolute);
  return item;
}

void CMFCShellTreeCtrl::AddChildren(HTREEITEM parent) {
  // Children already present mean the folder was listed before; a second listing would show them
  // twice.
  if (GetChildItem(parent) != nullptr) return;
  LPCITEMIDLIST base = GetItemIdList(parent);
  IShellFolder* folder = FolderOf(base);
  int added = 0;
  if (folder != nullptr) {
    IEnumIDList* list = nullptr;
    if (folder->EnumObjects(m_hWnd, SHCONTF_FOLDERS, &list) == S_OK && list != nullptr) {
      LPITEMIDLIST child = nullptr;
      ULONG got = 0;
      while (list->Next(1, &child, &got) == S_OK && got == 1) {
        // The flags go in as the question and come back as the answer, so they are set anew for
        // each child.
        SFGAOF attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM;
        LPCITEMIDLIST one = child;
        if (SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)) && (attributes & SFGAO_FOLDER)) {
          // The enumerator's ids are relative to the folder; joined to base they form the absolute
          // list the item keeps. The relative one is freed below.
          if (AddItem(parent, ILCombine(base, child)) != nullptr) ++added;
        }
        ILFree(child);
      }
      list->Release();
    }
    folder->Release();
  }
  if (added == 0) {
    TVITEMW tv{};
    tv.mask = TVIF_CHILDREN;
    tv.hItem = parent;
    tv.cChildren = 0;
    SetItem(&tv);
  }
}

LPCITEMIDLIST CMFCShellTreeCtrl::GetItemIdList(HTREEITEM item) const {
  return item != nullptr ? reinterpret_cast<LPCITEMIDLIST>(GetItemData(item)) : nullptr;
}

BOOL CMFCShellTreeCtrl::GetItemPath(CString& path, HTREEITEM item) const {
  LPCITEMIDLIST pidl = GetItemIdList(item);
  WCHAR buffer[MAX_PATH] = {};
  // On failure path keeps its old content.
  if (pidl == nullptr || !SHGetPathFromIDListW(pidl, buffer) || buffer[0] == 0) return FALSE;
  path = buffer;
  return TRUE;
}

BOOL CMFCShellTreeCtrl::SelectPath(LPCWSTR path) {
  if (path == nullptr || path[0] == 0) return FALSE;
  LPITEMIDLIST pidl = ILCreateFromPathW(path);
  if (pidl == nullptr) return FALSE;
  const BOOL found = SelectPath(pidl);
  ILFree(pidl);
  return found;
}

// Walks down from the root, one level a turn. For C:\A\B the drives folder, C: and A each match as
// an ancestor and are opened, and B then matches as equal and is selected. A level with neither
// match ends the search.
BOOL CMFCShellTreeCtrl::SelectPath(LPCITEMIDLIST target) {
  if (target == nullptr) return FALSE;
  HTREEITEM level = TVI_ROOT;
  for (int depth = 0; depth < 64; ++depth) {
    HTREEITEM next = nullptr;
    for (HTREEITEM child = GetChildItem(level); child != nullptr; child = GetNextSiblingItem(child)) {
      LPCITEMIDLIST pidl = GetItemIdList(child);
      if (pidl == nullptr) continue;
      if (ILIsEqual(pidl, target)) {
        SelectItem(child);
        Expand(child, TVE_EXPAND);
        EnsureVisible(child);
        return TRUE;
      }
      // FALSE accepts an ancestor at any distance, not just the direct parent.
      if (ILIsParent(pidl, target, FALSE)) {
        next = child;
        break;
      }
    }
    if (next == nullptr) return FALSE;
    // Listed here because the next turn looks through these children at once.
    AddChildren(next);
    Expand(next, TVE_EXPAND);
    level = next;
  }
  return FALSE;
}

LRESULT CMFCShellTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Before the base class handles the message, while the items can still be walked.
  if (message == WM_DESTROY) FreeAll(TVI_ROOT);
  return CTreeCtrl::WindowProc(message, wParam, lParam);
}

// Children are listed when an item opens for the first time.
BOOL CMFCShellTreeCtrl::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TVN_ITEMEXPANDINGW) {
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(header);
      if (tv->action & TVE_EXPAND) AddChildren(tv->itemNew.hItem);
      // Zero lets the expansion go ahead.
      if (result) *result = 0;
      return FALSE;   // the parent may still hear it
    }
  }
  return CTreeCtrl::OnChildNotify(msg, wParam, lParam, result);
}
