// The browser's file commands: the clipboard (CF_HDROP and the preferred drop effect), paste and
// paste shortcut, delete through the shell, properties, and drag and drop in both directions.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "app/views/browse/browse_module.h"
#include "app/views/browse/browse_view.h"
#include "app/views/browse/core/browse_rules.h"
#include "app/views/drop/drop_files.h"

namespace {

// Carries files between the browser, the clipboard and the shell. Going out, SelectedPaths is
// packed into a CF_HDROP block for the clipboard or a drag; coming in, such a block is parsed by
// FilesOfBlock and handed to CopyOrMoveFiles or CreateShortcutInFolder. A drop takes a detour:
// OnDrop copies its data into a payload and posts it, and OnDeferredDrop does the work and frees
// it. The methods share the item list g_BrowseItems and the folder g_BrowseFolder, where an empty
// folder disables paste and drop, and m_Dragging marks a drag that began in this view.
std::u16string U(const WCHAR* s) {
  return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// The deferred drop's payload: the destination folder (520 bytes, zero padded), the size of the
// dropped block (8 bytes), then a copy of the block and two zero bytes.
constexpr size_t kDropHead = 520 + 8;

UINT EffectFormat() {
  // Windows gives the same number for the same name, so asking once is enough.
  static const UINT format = ::RegisterClipboardFormatW(L"Preferred DropEffect");
  return format;
}

std::u16string AnsiToWide(const std::string& ansi) {
  std::u16string wide;
  // The first call only measures and the second converts. The length is passed explicitly, so no
  // terminator is counted; an empty text makes the call return 0 and gives an empty result.
  const int n = ::MultiByteToWideChar(CP_THREAD_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) return wide;
  wide.resize(static_cast<size_t>(n));
  ::MultiByteToWideChar(CP_THREAD_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                        reinterpret_cast<WCHAR*>(&wide[0]), n);
  return wide;
}

// The names of a CF_HDROP block, read only within the block's size.
std::vector<std::u16string> FilesOfBlock(const void* block, size_t size) {
  return dropfiles::parse(static_cast<const uint8_t*>(block), size, AnsiToWide);
}

std::vector<std::u16string> FilesOfGlobal(HGLOBAL global) {
  std::vector<std::u16string> files;
  if (global == nullptr) return files;
  // The size is that of the allocated block, which may exceed what was asked for; it is the limit
  // for the parser, not the length of the list.
  const size_t size = ::GlobalSize(global);
  if (const void* p = ::GlobalLock(global)) {
    files = FilesOfBlock(p, size);
    ::GlobalUnlock(global);
  }
  return files;
}

// Builds the list form SHFileOperation expects: a zero after each path and one more at the end.
// Paths "a" and "b" give a 0 b 0 0 0.
std::vector<WCHAR> PathList(const std::vector<std::u16string>& files) {
  std::vector<WCHAR> list;
  for (const std::u16string& f : files) {
    list.insert(list.end(), f.begin(), f.end());
    list.push_back(0);
  }
  // With at least one path a single extra zero would do; the two together also end an empty list
  // properly.
  list.push_back(0);
  list.push_back(0);
  return list;
}

// Copies bytes into movable global memory, the kind the clipboard requires. The caller owns the
// handle; on failure the block is freed here and null returned.
HGLOBAL GlobalCopy(const void* bytes, size_t size) {
  HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (g == nullptr) return nullptr;
  if (void* p = ::GlobalLock(g)) {
    std::memcpy(p, bytes, size);
    ::GlobalUnlock(g);
    return g;
  }
  ::GlobalFree(g);
  return nullptr;
}

// Returns copies of the paths, so the callers' lists stay valid when items are later removed.
std::vector<std::u16string> SelectedPaths() {
  std::vector<std::u16string> paths;
  for (const BrowseItem* item : g_BrowseItems)
    if (item->flags & kItemSelected) paths.push_back(U(item->path));
  return paths;
}

// The clipboard's files and its preferred effect (-1 when it carries none).
bool ClipboardFiles(std::vector<std::u16string>& files, long& effect) {
  // Set first, so every early return leaves "no effect" behind.
  effect = -1;
  COleDataObject data;
  if (!data.AttachClipboard() || !data.IsDataAvailable(CF_HDROP)) return false;
  STGMEDIUM medium{};
  FORMATETC etc{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  if (!data.GetData(CF_HDROP, &medium, &etc)) return false;
  files = FilesOfGlobal(medium.hGlobal);
  ::ReleaseStgMedium(&medium);
  FORMATETC e{static_cast<CLIPFORMAT>(EffectFormat()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  // A clipboard without the effect is no failure: the files are still returned and the effect
  // stays -1.
  if (data.GetData(static_cast<CLIPFORMAT>(EffectFormat()), &m, &e)) {
    if (m.hGlobal != nullptr && ::GlobalSize(m.hGlobal) >= 4) {
      if (const void* p = ::GlobalLock(m.hGlobal)) {
        DWORD v = 0;
        std::memcpy(&v, p, 4);
        effect = static_cast<long>(v);
        ::GlobalUnlock(m.hGlobal);
      }
    }
    ::ReleaseStgMedium(&m);
  }
  return true;
}

// Also gives -1 when the clipboard holds no files; the names read along the way are dropped.
long ClipboardEffect() {
  std::vector<std::u16string> files;
  long effect = -1;
  ClipboardFiles(files, effect);
  return effect;
}

}   // namespace

BOOL CBrowseView::PutSelectionOnClipboard(DWORD effect) {
  const std::vector<std::u16string> paths = SelectedPaths();
  // With nothing selected the clipboard keeps what it had.
  if (paths.empty()) return FALSE;
  const std::vector<uint8_t> block = dropfiles::build(paths);
  HGLOBAL files = GlobalCopy(block.data(), block.size());
  HGLOBAL effect_block = GlobalCopy(&effect, sizeof effect);
  // Both blocks must exist before either is handed on; if one is missing, the other is freed here.
  if (files == nullptr || effect_block == nullptr) {
    if (files) ::GlobalFree(files);
    if (effect_block) ::GlobalFree(effect_block);
    return FALSE;
  }
  auto* source = new COleDataSource;
  source->CacheGlobalData(CF_HDROP, files);
  source->CacheGlobalData(static_cast<CLIPFORMAT>(EffectFormat()), effect_block);
  source->SetClipboard();
  source->InternalRelease();
  return TRUE;
}

void CBrowseView::OnCut() {
  // Only the move bit is set, so a paste moves the files, and a paste shortcut is refused.
  PutSelectionOnClipboard(DROPEFFECT_MOVE);
}

void CBrowseView::OnCopy() {
  // The link bit is what makes paste shortcut available for these files; without the move bit a
  // plain paste copies.
  PutSelectionOnClipboard(DROPEFFECT_COPY | DROPEFFECT_LINK);
}

void CBrowseView::OnPaste() {
  PasteFiles(false);
}

void CBrowseView::OnPasteShortcut() {
  PasteFiles(true);
}

void CBrowseView::OnUpdatePaste(CCmdUI* ui) {
  // Only asks whether the format is present and does not open the data, unlike the shortcut case,
  // which needs the effect.
  ui->Enable(g_BrowseFolder[0] != 0 && ::IsClipboardFormatAvailable(CF_HDROP));
}

// The link bit of the clipboard's effect is tested before any shortcut is offered or made.
void CBrowseView::OnUpdatePasteShortcut(CCmdUI* ui) {
  if (g_BrowseFolder[0] == 0 || !::IsClipboardFormatAvailable(CF_HDROP)) {
    ui->Enable(FALSE);
    return;
  }
  const long effect = ClipboardEffect();
  // The sign test is needed: -1 has all bits set and would pass the mask on its own.
  ui->Enable(effect >= 0 && (effect & DROPEFFECT_LINK) != 0);
}

BOOL CBrowseView::PasteFiles(bool shortcuts) {
  if (g_BrowseFolder[0] == 0) return FALSE;
  std::vector<std::u16string> files;
  long effect = -1;
  if (!ClipboardFiles(files, effect) || files.empty()) return FALSE;
  if (shortcuts) {
    // Shortcuts only for data that offers the link effect.
    if (effect < 0 || !(effect & DROPEFFECT_LINK)) return FALSE;
    // Only 0 ends the loop, after a Cancel or when no shell link could be set up; -1 stands for
    // one shortcut not made and goes on with the next file.
    for (const std::u16string& f : files)
      if (CreateShortcutInFolder(W(f)) == 0) break;
    return TRUE;
  }
  // Without a stated effect the files are copied, never moved.
  const bool move = effect >= 0 && (effect & DROPEFFECT_MOVE);
  // When the operation fails the clipboard is left as it was, so the paste can be tried again.
  if (!CopyOrMoveFiles(files, g_BrowseFolder, move)) return FALSE;
  if (move) {
    // The moved files are no longer where the clipboard says: it is emptied.
    ::OleSetClipboard(nullptr);
    // If the file list is still offered after the OLE call, the clipboard is opened and emptied
    // directly.
    if (::IsClipboardFormatAvailable(CF_HDROP) && ::OpenClipboard(m_hWnd)) {
      ::EmptyClipboard();
      ::CloseClipboard();
    }
  }
  return TRUE;
}

BOOL CBrowseView::CopyOrMoveFiles(const std::vector<std::u16string>& files, const WCHAR* folder, bool move) {
  if (files.empty() || folder == nullptr || folder[0] == 0) return FALSE;
  std::vector<WCHAR> from = PathList(files);
  // The destination gets the same double zero as the source list. Both vectors must live until the
  // call returns, since the structure only points into them.
  std::vector<WCHAR> to(folder, folder + lstrlenW(folder));
  to.push_back(0);
  to.push_back(0);
  SHFILEOPSTRUCTW op{};
  CWnd* parent = GetParent();
  op.hwnd = parent ? parent->m_hWnd : m_hWnd;
  op.wFunc = move ? FO_MOVE : FO_COPY;
  op.pFrom = from.data();
  op.pTo = to.data();
  return ::SHFileOperationW(&op) == 0;
}

// Returns 1 when the shortcut was saved, -1 when this one was not made, and 0 when the caller
// should stop.
int CBrowseView::CreateShortcutInFolder(const WCHAR* source) {
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
    return 0;
  IPersistFile* file = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    link->Release();
    return 0;
  }
  int result = -1;
  const std::u16string src = U(source);
  const size_t slash = src.find_last_of(u'\\');
  // A source without a backslash yields no name, and the result stays -1.
  if (slash != std::u16string::npos) {
    std::u16string name = src.substr(slash + 1);
    // The extension is compared without case: "a.jpg" becomes "a.jpg.lnk", while "b.LNK" keeps its
    // name.
    const bool is_link = name.size() >= 4 && lstrcmpiW(W(name.substr(name.size() - 4)), L".lnk") == 0;
    if (!is_link) name += u".lnk";
    // The name is appended directly, so g_BrowseFolder has to end in a backslash.
    const std::u16string path = U(g_BrowseFolder) + name;
    // Starts as Yes, so a name not yet taken goes ahead without a question.
    int answer = IDYES;
    if (::GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES) {
      const WCHAR* format = zv::browse::Services().hooks.translate
                                ? zv::browse::Services().hooks.translate("ids_zoltview_browse_shutcut")
                                : nullptr;
      std::u16string text = format && *format ? U(format) : u"%s already exists. Replace it?";
      const size_t at = text.find(u"%s");
      // A plain text replacement, not a format call: a translation without the mark is simply
      // shown as it is.
      if (at != std::u16string::npos) text.replace(at, 2, name);
      answer = AfxMessageBox(W(text), MB_YESNOCANCEL | MB_ICONQUESTION);
    }
    // Cancel ends the whole run with 0, while No falls through both branches and leaves -1,
    // skipping only this file.
    if (answer == IDCANCEL) {
      result = 0;
    } else if (answer == IDYES && path.size() < MAX_PATH && SUCCEEDED(link->SetPath(source)) &&
               SUCCEEDED(file->Save(W(path), TRUE))) {
      result = 1;
    }
  }
  file->Release();
  link->Release();
  return result;
}

void CBrowseView::OnDelete() {
  DeleteSelection();
}

void CBrowseView::DeleteSelection() {
  const std::vector<std::u16string> paths = SelectedPaths();
  if (paths.empty()) return;
  std::vector<WCHAR> list = PathList(paths);
  SHFILEOPSTRUCTW op{};
  CWnd* parent = GetParent();
  op.hwnd = parent ? parent->m_hWnd : m_hWnd;
  op.wFunc = FO_DELETE;
  op.pFrom = list.data();
  op.fFlags = FOF_NOCONFIRMMKDIR;
  // Shift deletes for good; otherwise the files go to the recycle bin.
  if (::GetKeyState(VK_SHIFT) >= 0) op.fFlags |= FOF_ALLOWUNDO;
  // After a failure or an abort the item list is left untouched.
  if (::SHFileOperationW(&op) != 0 || op.fAnyOperationsAborted) return;
  // Comes before the first item is freed; Relayout and ResumeThumbnails follow once the list is
  // whole again.
  LockBrowseItems();
  // The index moves on only when an item stays, because erasing brings the next item to the same
  // place.
  for (size_t i = 0; i < g_BrowseItems.size();) {
    BrowseItem* item = g_BrowseItems[i];
    // The disk is asked about each selected file, so one the shell left in place keeps its item.
    if ((item->flags & kItemSelected) && ::GetFileAttributesW(item->path) == INVALID_FILE_ATTRIBUTES) {
      g_BrowseItems.erase(g_BrowseItems.begin() + static_cast<long>(i));
      // The buffers are released with free, which accepts null, and the item itself with delete;
      // the pairing has to match how they are allocated.
      std::free(item->target);
      std::free(item->large_pixels);
      std::free(item->small_pixels);
      delete item;
      continue;
    }
    ++i;
  }
  Relayout();
  ResumeThumbnails();
}

void CBrowseView::OnProperties() {
  const BrowseItem* one = SingleSelected();
  if (one == nullptr) return;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // "properties" is a verb of the shell's context menu, which ShellExecuteEx reaches only with the
  // ID list flag. The other flag suppresses error boxes.
  info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
  info.hwnd = m_hWnd;
  info.lpVerb = L"properties";
  info.lpFile = one->path;
  info.nShow = SW_SHOW;
  ::ShellExecuteExW(&info);
}

// ---- drag and drop ----

void CBrowseView::BeginDragItems(CPoint point) {
  const int hit = ItemAt(point);
  // Only a press on a selected item can start a drag, since the selection is what gets dragged.
  if (hit < 0 || !(g_BrowseItems[static_cast<size_t>(hit)]->flags & kItemSelected)) return;
  CPoint screen = point;
  // DragDetect and the start rectangle both work in screen coordinates, while the point arrives in
  // the view's own.
  ClientToScreen(&screen);
  const int dx = ::GetSystemMetrics(SM_CXDRAG), dy = ::GetSystemMetrics(SM_CYDRAG);
  // Adding 1 on the far side keeps odd sizes whole: a width of 5 gives 2 to the left and 3 to the
  // right.
  const RECT start{screen.x - dx / 2, screen.y - dy / 2, screen.x + (dx + 1) / 2, screen.y + (dy + 1) / 2};
  // The drag begins only once the mouse leaves the rectangle with the button held.
  if (!::DragDetect(m_hWnd, screen)) return;
  const std::vector<std::u16string> paths = SelectedPaths();
  if (paths.empty()) return;
  const std::vector<uint8_t> block = dropfiles::build(paths);
  HGLOBAL files = GlobalCopy(block.data(), block.size());
  if (files == nullptr) return;
  auto* source = new COleDataSource;
  source->CacheGlobalData(CF_HDROP, files);
  // DoDragDrop returns only when the drag is over, so the flag is set for exactly that time and
  // DropEffectFor can tell this view's own files.
  m_Dragging = 1;
  source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &start);
  m_Dragging = 0;
  // Gives back the reference held since the new.
  source->InternalRelease();
}

namespace {

// Turns the keys held into the effect of a drop. Without a folder or a file list nothing is
// accepted.
DROPEFFECT DropEffectFor(const CBrowseView* view, COleDataObject* data, DWORD keys) {
  if (g_BrowseFolder[0] == 0 || data == nullptr || !data->IsDataAvailable(CF_HDROP)) return DROPEFFECT_NONE;
  const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0, alt = (keys & MK_ALT) != 0;
  // The files already lie in this view's folder, so copy and move are refused and only a link,
  // with Alt or Ctrl+Shift, is offered.
  if (view->m_Dragging) return (alt || (ctrl && shift)) ? DROPEFFECT_LINK : DROPEFFECT_NONE;
  // Must be tested before Ctrl alone, which would turn the link into a copy.
  if (ctrl && shift) return DROPEFFECT_LINK;
  if (ctrl) return DROPEFFECT_COPY;
  if (alt) return DROPEFFECT_LINK;
  // Left for no keys and for Shift alone: files from elsewhere are moved.
  return DROPEFFECT_MOVE;
}

}   // namespace

DROPEFFECT CBrowseView::DropTarget::OnDragEnter(CWnd* window, COleDataObject* data, DWORD key_state, CPoint) {
  return DropEffectFor(static_cast<CBrowseView*>(window), data, key_state);
}

// Works out the effect anew from the current keys, so it changes when a key is pressed or let go
// during the drag.
DROPEFFECT CBrowseView::DropTarget::OnDragOver(CWnd* window, COleDataObject* data, DWORD key_state, CPoint) {
  return DropEffectFor(static_cast<CBrowseView*>(window), data, key_state);
}

// The drop is finished later, from the view's own message, so that the source's drag loop ends first.
BOOL CBrowseView::DropTarget::OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint) {
  if (g_BrowseFolder[0] == 0 || data == nullptr || window == nullptr) return FALSE;
  STGMEDIUM medium{};
  FORMATETC etc{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  if (!data->GetData(CF_HDROP, &medium, &etc)) return FALSE;
  BOOL posted = FALSE;
  // Any medium other than global memory counts as size 0; it is then not read, only released, and
  // the drop is reported as refused.
  const size_t size = medium.tymed == TYMED_HGLOBAL && medium.hGlobal ? ::GlobalSize(medium.hGlobal) : 0;
  const void* p = size ? ::GlobalLock(medium.hGlobal) : nullptr;
  if (p != nullptr) {
    // The zeroed block supplies the end of the folder name, its padding and the two zero bytes
    // after the copied list.
    auto* payload = static_cast<uint8_t*>(std::calloc(1, kDropHead + size + 2));
    if (payload != nullptr) {
      // The folder is copied now, so a copy or move still goes where the files were dropped if the
      // view changes folder before the message arrives.
      std::memcpy(payload, g_BrowseFolder, static_cast<size_t>(lstrlenW(g_BrowseFolder)) * sizeof(WCHAR));
      const uint64_t block_size = size;
      std::memcpy(payload + 520, &block_size, sizeof block_size);
      std::memcpy(payload + kDropHead, p, size);
      // Reduces the effect to one number for the message: 4 link, 2 move, 1 copy. Link is tested
      // first, so it wins if several bits are set.
      const LPARAM op = (effect & DROPEFFECT_LINK) ? 4 : (effect & DROPEFFECT_MOVE) ? 2 : 1;
      posted = ::PostMessageW(window->m_hWnd, kMsgDeferredDrop, reinterpret_cast<WPARAM>(payload), op);
      // A posted payload belongs to OnDeferredDrop, which frees it; if posting fails it has to be
      // freed here.
      if (!posted) std::free(payload);
    }
    ::GlobalUnlock(medium.hGlobal);
  }
  ::ReleaseStgMedium(&medium);
  return posted;
}

// Takes over the payload from OnDrop, so the message may only carry a block from calloc in that
// layout.
LRESULT CBrowseView::OnDeferredDrop(WPARAM wparam, LPARAM effect) {
  auto* payload = reinterpret_cast<uint8_t*>(wparam);
  if (payload == nullptr) return 0;
  WCHAR folder[MAX_PATH];
  std::memcpy(folder, payload, sizeof folder);
  // Ends the name in any case, even if all 260 units of the field were filled.
  folder[MAX_PATH - 1] = 0;
  uint64_t size = 0;
  std::memcpy(&size, payload + 520, sizeof size);
  // The list is read only within the size the drop measured.
  const std::vector<std::u16string> files = FilesOfBlock(payload + kDropHead, static_cast<size_t>(size));
  // Folder and names have been copied out, so the block can go before the file operations, which
  // may take long.
  std::free(payload);
  if (effect == 1 || effect == 2) {
    CopyOrMoveFiles(files, folder, effect == 2);
  } else if (effect == 4) {
    for (const std::u16string& f : files)
      if (CreateShortcutInFolder(W(f)) == 0) break;
  }
  return 0;
}
