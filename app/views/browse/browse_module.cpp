// The browser's model: listing, change checks, thumbnails, the cache files and the worker thread.
#include "app/views/browse/browse_module.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/views/browse/core/browse_rules.h"
#include "app/views/browse/core/thumb_cache.h"
#include "app/views/browse/core/thumbnails.h"

// Holds the list of pictures in one folder and fills in their thumbnails on an idle-priority
// worker thread. BrowseStart prepares the cache folder and the thread. The view's side then
// changes the list between LockBrowseItems and ResumeThumbnailsFrom, and the latter wakes the
// worker. For each item the worker tries the disk cache first, then decodes the picture and saves
// the result. The list is guarded by g_BrowseLock, while g_ThumbState, an atomic, asks the worker
// to pause or start over without taking the lock. BrowseStop joins the thread before it releases
// the shared objects.
std::vector<BrowseItem*> g_BrowseItems;
WCHAR g_BrowseFolder[MAX_PATH] = {};
WCHAR g_ThumbCacheDir[MAX_PATH] = {};
// Guards g_BrowseItems and the items in it. The worker keeps it for a whole pass, so other threads
// go through LockBrowseItems rather than entering it directly and waiting for the pass to end.
CRITICAL_SECTION g_BrowseLock;
std::atomic<LONG> g_ThumbState{kThumbPause};
// Index at which the worker starts its first sweep, so those items get their pictures before the
// ones ahead of them.
std::atomic<LONG> g_ThumbFirstIndex{0};
// Becomes 1 when the worker has completed a pass without being paused, and goes back to 0 in
// ResumeThumbnailsFrom.
std::atomic<LONG> g_ThumbsReady{0};
HANDLE g_ThumbWakeEvent = nullptr;
int g_BrowseSortKey = 0;
int g_BrowseDescending = 0;
int g_BrowseLargeIcons = 1;
// Atomic because the worker reads it while repainting and posting; null means there is no view to
// notify.
std::atomic<HWND> g_BrowseViewWnd{nullptr};

namespace {
zv::browse::BrowseServices* g_handedServices = nullptr;
}   // namespace

zv::browse::BrowseServices& zv::browse::Services() {
  static BrowseServices own;
  return g_handedServices != nullptr ? *g_handedServices : own;
}

// Stores the pointer without copying, so the object must outlive its use here; null switches back
// to the built-in one. Hooks set by BrowseStart stay with whichever object was current at that
// time.
void zv::browse::UseServices(BrowseServices* services) {
  g_handedServices = services;
}

namespace {

using zv::browse::Size2;
using zv::browse::Stride24;

std::atomic<LONG> g_ThumbWorkerRunning{0};
HANDLE g_Worker = nullptr;
bool g_LockReady = false;
HDC g_ScreenDc = nullptr;
HDC g_MemoryDc = nullptr;
IShellLinkW* g_Link = nullptr;
IPersistFile* g_LinkFile = nullptr;

// The view's message that a whole pass is done.
constexpr UINT kThumbnailReadyMessage = 1129;
// The largest cache file a record can make (both pictures at their box sizes).
constexpr size_t kMaxCacheFile = zv::browse::kPathBytes + 2 * zv::browse::kHeaderBytes +
                                 Stride24(zv::browse::kLargeBox) * zv::browse::kLargeBox +
                                 Stride24(zv::browse::kSmallBox) * zv::browse::kSmallBox;

// BrowseStart calls this before it creates the worker, so the lock exists before two threads can
// want it. BrowseStop leaves the lock initialized, which keeps later calls to LockBrowseItems
// valid.
void EnsureLock() {
  if (!g_LockReady) {
    InitializeCriticalSection(&g_BrowseLock);
    g_LockReady = true;
  }
}

std::u16string U(const WCHAR* s) {
  return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}
// The pointer belongs to the string and dies with it, so a temporary may be passed only within the
// same expression.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Returns the text after the last dot of the last path component, or null. "C:\a.b\pic.JPG" gives
// "JPG", while "C:\a.b\pic" gives null because the backslash resets the dot. A trailing dot gives
// an empty string, which ExtensionListed rejects.
const WCHAR* ExtensionOf(const WCHAR* path) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p) {
    if (*p == L'.') dot = p;
    if (*p == L'\\') dot = nullptr;
  }
  return dot ? dot + 1 : nullptr;
}

BOOL ExtensionListed(const WCHAR* path) {
  const WCHAR* ext = ExtensionOf(path);
  if (ext == nullptr || *ext == 0) return FALSE;
  // When the hook is set, its answer is final and the built-in list is not consulted.
  if (zv::browse::Services().hooks.format_enabled != nullptr) return zv::browse::Services().hooks.format_enabled(ext);
  static const WCHAR* const kFallback[] = {L"bmp", L"jpg", L"jpeg", L"png", L"tif", L"tiff", L"gif"};
  for (const WCHAR* e : kFallback)
    if (lstrcmpiW(e, ext) == 0) return TRUE;
  return FALSE;
}

bool IsLink(const WCHAR* path) {
  const WCHAR* ext = ExtensionOf(path);
  return ext != nullptr && lstrcmpiW(ext, L"lnk") == 0;
}

// Creates the shell link objects on first use and keeps them for reuse. CoCreateInstance needs COM
// initialized on the calling thread. On failure both pointers end up null, so the next call tries
// again.
bool ShellLinkReady() {
  if (g_Link != nullptr && g_LinkFile != nullptr) return true;
  if (g_Link == nullptr && FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                                   reinterpret_cast<void**>(&g_Link))))
    g_Link = nullptr;
  if (g_Link != nullptr && g_LinkFile == nullptr &&
      FAILED(g_Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&g_LinkFile)))) {
    g_Link->Release();
    g_Link = nullptr;
    g_LinkFile = nullptr;
  }
  return g_Link != nullptr && g_LinkFile != nullptr;
}

// A shortcut's target, resolved without user interface, search or tracking, waiting at most 500 ms.
bool ResolveLink(const WCHAR* lnk, WCHAR target[MAX_PATH]) {
  if (!ShellLinkReady()) return false;
  if (FAILED(g_LinkFile->Load(lnk, STGM_READ))) return false;
  // With SLR_NO_UI, the high word of the flags is the timeout in milliseconds, hence the shift by
  // 16.
  const DWORD flags = SLR_NO_UI | SLR_NOUPDATE | SLR_NOSEARCH | SLR_NOTRACK | SLR_NOLINKINFO | (500u << 16);
  if (FAILED(g_Link->Resolve(nullptr, flags))) return false;
  // GetPath can succeed without giving a path, for a link to something that is not a file, so the
  // buffer is emptied first and tested afterwards.
  target[0] = 0;
  if (FAILED(g_Link->GetPath(target, MAX_PATH, nullptr, 0)) || target[0] == 0) return false;
  target[MAX_PATH - 1] = 0;
  return true;
}

HANDLE OpenForReading(const WCHAR* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The error pointer may be null. Callers use the code to tell a file that is gone from one that
// merely cannot be opened now.
bool LastWriteTime(const WCHAR* path, FILETIME* time, DWORD* error) {
  HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return false;
  }
  const BOOL ok = GetFileTime(h, nullptr, nullptr, time);
  CloseHandle(h);
  if (error) *error = ok ? 0 : GetLastError();
  return ok != FALSE;
}

// The item owns a heap copy of the target. A null target marks an ordinary file, and
// CheckBrowseItem and LoadThumbnailFromCache rely on that to recognize shortcuts.
BrowseItem* NewItem(const WCHAR* path, const WCHAR* target) {
  auto* item = new BrowseItem{};
  lstrcpynW(item->path, path, MAX_PATH);
  if (target != nullptr && target[0]) {
    const size_t n = static_cast<size_t>(lstrlenW(target)) + 1;
    item->target = static_cast<WCHAR*>(std::malloc(n * sizeof(WCHAR)));
    if (item->target) std::memcpy(item->target, target, n * sizeof(WCHAR));
  }
  return item;
}

void FreeItem(BrowseItem* item) {
  if (item == nullptr) return;
  std::free(item->target);
  std::free(item->large_pixels);
  std::free(item->small_pixels);
  delete item;
}

// Uses malloc because FreeItem and DiscardThumbnails release the pixels with free. Null means
// either empty input or no memory.
uint8_t* HeapCopy(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (p) std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

void InvalidateItem(const BrowseItem* item) {
  HWND view = g_BrowseViewWnd.load();
  if (view == nullptr) return;
  RECT r = g_BrowseLargeIcons ? item->thumb_cell : item->list_cell;
  // Cells are kept in scrolled-content coordinates, so the scroll position is subtracted to reach
  // client coordinates: a cell top of 900 with the view scrolled by 600 is repainted at 300.
  OffsetRect(&r, -GetScrollPos(view, SB_HORZ), -GetScrollPos(view, SB_VERT));
  InvalidateRect(view, &r, FALSE);
}

// Pictures of other depths are drawn by GDI into a 24-bit bitmap of the target size.
std::vector<uint8_t> FitByGdi(const PackedDib* picture, const DibLayout& l, Size2 t) {
  std::vector<uint8_t> out;
  if (g_ScreenDc == nullptr || g_MemoryDc == nullptr) return out;
  HBITMAP bitmap = CreateCompatibleBitmap(g_ScreenDc, t.w, t.h);
  if (bitmap == nullptr) return out;
  HGDIOBJ old = SelectObject(g_MemoryDc, bitmap);
  SetStretchBltMode(g_MemoryDc, COLORONCOLOR);
  const int drawn = StretchDIBits(g_MemoryDc, 0, 0, t.w, t.h, 0, 0, l.width, l.height, l.pixels,
                                  reinterpret_cast<const BITMAPINFO*>(picture), DIB_RGB_COLORS, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
  // before the rows are read.
  SelectObject(g_MemoryDc, old);
  if (drawn > 0) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = t.w;
    h.biHeight = t.h;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // GetDIBits pads each 24-bit row to a multiple of four bytes: 50 pixels take 152 bytes, not
    // 150. The buffer is therefore sized by stride rather than by width.
    out.assign(Stride24(t.w) * static_cast<size_t>(t.h), 0);
    if (GetDIBits(g_MemoryDc, bitmap, 0, static_cast<UINT>(t.h), out.data(), reinterpret_cast<BITMAPINFO*>(&h),
                  DIB_RGB_COLORS) != t.h)
      out.clear();
  }
  DeleteObject(bitmap);
  return out;
}

std::vector<uint8_t> FitThumbnail(const PackedDib* picture, const DibLayout& l, int32_t box, Size2* size) {
  *size = zv::browse::FitThumbnailSize(l.width, l.height, box, box);
  // A width below 1 means there is no usable size; the empty result makes MakeThumbnails leave
  // that picture unset.
  if (size->w < 1) return {};
  if (l.bits == 24 && l.info) return zv::browse::ScaleRows24(l.pixels, l.width, l.height, l.stride, size->w, size->h);
  return FitByGdi(picture, l, *size);
}

// Sleeps until the wake event, then works through the list with the lock held. Pausing ends the
// pass early, and the next wake begins a new one that skips items already marked kItemMade.
DWORD WINAPI ThumbnailWorker(void*) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  while (g_ThumbWorkerRunning.load()) {
    WaitForSingleObject(g_ThumbWakeEvent, INFINITE);
    // BrowseStop signals the same event after clearing the flag, so a wake can mean exit rather
    // than work.
    if (!g_ThumbWorkerRunning.load()) break;
    EnterCriticalSection(&g_BrowseLock);
    const size_t count = g_BrowseItems.size();
    bool paused = false;
    bool again = true;
    while (again && !paused) {
      again = false;
      // The first sweep runs from the requested index to the end, the second from the start. With
      // 10 items and first index 6, items 6 to 9 are handled first; the second sweep then makes 0
      // to 5 and passes over the rest.
      for (int pass = 0; pass < 2 && !paused && !again; ++pass) {
        const size_t first = pass == 0 ? static_cast<size_t>(std::max<LONG>(0, g_ThumbFirstIndex.load())) : 0;
        for (size_t i = first; i < count && i < g_BrowseItems.size(); ++i) {
          BrowseItem* item = g_BrowseItems[i];
          if (!(item->flags & kItemMade) && !LoadThumbnailFromCache(item)) {
            MakeThumbnails(item->Source(), item);
            // Set even when decoding gave nothing, so an unreadable picture is not decoded again
            // on every pass.
            item->flags |= kItemMade;
            if (item->large_pixels != nullptr || item->small_pixels != nullptr) SaveThumbnailToCache(item);
            InvalidateItem(item);
          }
          // Checked after each item, so a thread waiting in LockBrowseItems waits for one item at
          // most, not the whole list.
          const LONG state = g_ThumbState.load();
          if (state == kThumbPause) {
            paused = true;
            break;
          }
          LONG restart = kThumbRestart;
          // The exchange succeeds only while the state is still a restart request. A pause stored
          // in the meantime is therefore not overwritten and is seen after the next item. A
          // restart reads g_ThumbFirstIndex afresh.
          if (state == kThumbRestart && g_ThumbState.compare_exchange_strong(restart, kThumbRun)) {
            again = true;
            break;
          }
        }
      }
    }
    if (!paused) {
      g_ThumbsReady.store(1);
      // Posted because the lock is still held here: a sent message could deadlock with a view
      // thread that is waiting for the lock.
      if (HWND view = g_BrowseViewWnd.load()) PostMessageW(view, kThumbnailReadyMessage, 0, 0);
    }
    LeaveCriticalSection(&g_BrowseLock);
  }
  return 0;
}

std::u16string CacheFileOf(const WCHAR* source) {
  WCHAR path[MAX_PATH];
  return ThumbnailCachePath(path, source) ? U(path) : std::u16string();
}

// CreateFileW, making the missing folders of the path once when they are not there.
HANDLE OpenCacheFile(const WCHAR* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
  HANDLE h = CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
  // Only a missing folder is worth a second attempt; any other failure goes back to the caller as
  // it is.
  if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PATH_NOT_FOUND) return h;
  std::u16string folder = U(path);
  const size_t slash = folder.find_last_of(u'\\');
  if (slash == std::u16string::npos) return h;
  folder.resize(slash);
  // When the folder cannot be made, its parent may be missing too, so the parent is created and
  // the folder tried again. Two levels are covered, no more.
  if (!CreateDirectoryW(W(folder), nullptr)) {
    const size_t up = folder.find_last_of(u'\\');
    if (up != std::u16string::npos) CreateDirectoryW(W(folder.substr(0, up)), nullptr);
    CreateDirectoryW(W(folder), nullptr);
  }
  return CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
}

bool ReadWhole(HANDLE h, std::vector<uint8_t>& bytes) {
  LARGE_INTEGER size{};
  // The size limit is applied before the buffer is allocated, so an oversized file cannot cause a
  // huge allocation. An empty file counts as read and is left to the record parser.
  if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxCacheFile)
    return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  return bytes.empty() ||
         (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
}

}   // namespace

// May be called again while running: the hooks are replaced and the existing thread is kept. FALSE
// means no worker was started by this call, and a later call can try again.
BOOL BrowseStart(const BrowseHooks& hooks) {
  EnsureLock();
  zv::browse::Services().hooks = hooks;
  if (g_ScreenDc == nullptr) g_ScreenDc = GetDC(nullptr);
  if (g_MemoryDc == nullptr && g_ScreenDc != nullptr) g_MemoryDc = CreateCompatibleDC(g_ScreenDc);
  if (g_ScreenDc == nullptr || g_MemoryDc == nullptr) return FALSE;
  SetStretchBltMode(g_ScreenDc, COLORONCOLOR);
  SetStretchBltMode(g_MemoryDc, COLORONCOLOR);
  if (g_Worker != nullptr) return TRUE;
  ShellLinkReady();
  g_BrowseFolder[0] = 0;
  WCHAR base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base))) return FALSE;
  std::u16string dir = U(base);
  if (!dir.empty() && dir.back() != u'\\') dir += u'\\';
  if (hooks.company != nullptr && hooks.company[0]) dir += U(hooks.company) + u'\\';
  dir += u"cache\\";
  // Leaves 40 characters for the shard folder and file name: MAX_PATH is 260, so a folder path of
  // 220 characters or more is refused.
  if (dir.size() >= MAX_PATH - 40) return FALSE;
  lstrcpynW(g_ThumbCacheDir, W(dir), MAX_PATH);
  const int made = SHCreateDirectoryExW(nullptr, g_ThumbCacheDir, nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS) return FALSE;
  // Auto-reset and initially unsignaled: each wake is consumed by one wait, and a signal sent
  // while the worker is busy is kept for its next wait.
  g_ThumbWakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_ThumbWakeEvent == nullptr) return FALSE;
  // Must be set before the thread starts, or the worker would find 0 and leave its loop at once.
  g_ThumbWorkerRunning.store(1);
  g_Worker = CreateThread(nullptr, 0, ThumbnailWorker, nullptr, 0, nullptr);
  if (g_Worker == nullptr) {
    g_ThumbWorkerRunning.store(0);
    CloseHandle(g_ThumbWakeEvent);
    g_ThumbWakeEvent = nullptr;
    return FALSE;
  }
  return TRUE;
}

// The caller must not hold g_BrowseLock, because the worker may be waiting for it while this
// function waits for the worker.
void BrowseStop() {
  // The pause makes a pass in progress stop after its current item; the cleared flag and the event
  // then end the loop, whether the worker was busy or asleep.
  g_ThumbState.store(kThumbPause);
  g_ThumbWorkerRunning.store(0);
  if (g_ThumbWakeEvent) SetEvent(g_ThumbWakeEvent);
  if (g_Worker != nullptr) {
    WaitForSingleObject(g_Worker, INFINITE);
    CloseHandle(g_Worker);
    g_Worker = nullptr;
  }
  if (g_ThumbWakeEvent) CloseHandle(g_ThumbWakeEvent);
  g_ThumbWakeEvent = nullptr;
  // From here on the thread has ended, so the items, link objects and device contexts it could use
  // may be released.
  if (g_LockReady) ClearBrowseItems();
  if (g_LinkFile) g_LinkFile->Release();
  if (g_Link) g_Link->Release();
  g_LinkFile = nullptr;
  g_Link = nullptr;
  if (g_MemoryDc) DeleteDC(g_MemoryDc);
  if (g_ScreenDc) ReleaseDC(nullptr, g_ScreenDc);
  g_MemoryDc = nullptr;
  g_ScreenDc = nullptr;
}

// Returns 1 for a listed picture file, -1 for a shortcut to one and 0 for anything else. The
// target buffer is optional and is written only when the result is -1.
int IsBrowsableFile(const WCHAR* path, WCHAR target[MAX_PATH]) {
  if (path == nullptr || ExtensionOf(path) == nullptr) return 0;
  if (!IsLink(path)) return ExtensionListed(path) ? 1 : 0;
  WCHAR resolved[MAX_PATH];
  if (!ResolveLink(path, resolved)) return 0;
  const DWORD attributes = GetFileAttributesW(resolved);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // A shortcut that leads to another shortcut is refused, so resolution goes one step deep.
  if (IsLink(resolved) || !ExtensionListed(resolved)) return 0;
  if (target) lstrcpynW(target, resolved, MAX_PATH);
  return -1;
}

namespace {

template <typename Fn>
void ForEachFile(const WCHAR* folder, Fn fn) {
  std::u16string pattern = U(folder) + u"*";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(W(pattern), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    fn(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}   // namespace

// Frees every item and rebuilds the list, so the caller must hold g_BrowseLock once the worker is
// running, and pointers to old items are invalid afterwards.
void LoadFolderItems() {
  for (BrowseItem* item : g_BrowseItems) FreeItem(item);
  g_BrowseItems.clear();
  if (g_BrowseFolder[0] == 0) return;
  ForEachFile(g_BrowseFolder, [](const WCHAR* name) {
    const std::u16string path = U(g_BrowseFolder) + U(name);
    if (path.size() >= MAX_PATH) return;
    WCHAR target[MAX_PATH] = {};
    const int kind = IsBrowsableFile(W(path), target);
    if (kind != 0) g_BrowseItems.push_back(NewItem(W(path), kind < 0 ? target : nullptr));
  });
}

// Takes the lock itself. A thread already inside LockBrowseItems may still call it, because a
// critical section can be re-entered by its owner.
void ClearBrowseItems() {
  EnsureLock();
  EnterCriticalSection(&g_BrowseLock);
  for (BrowseItem* item : g_BrowseItems) FreeItem(item);
  g_BrowseItems.clear();
  LeaveCriticalSection(&g_BrowseLock);
}

// Frees the pictures and clears kItemMade, so the worker's next pass builds them again. The source
// time is left for the caller to reset.
void DiscardThumbnails(BrowseItem* item) {
  item->flags &= ~kItemMade;
  item->source_size = {};
  item->source_depth = 0;
  item->large_size = {};
  item->small_size = {};
  std::free(item->large_pixels);
  std::free(item->small_pixels);
  item->large_pixels = nullptr;
  item->small_pixels = nullptr;
}

// Returns 0 for no detected change, 1 when the file is gone or its shortcut no longer resolves,
// and 2 when the thumbnails were discarded and must be remade. Errors other than file-not-found
// count as 0, so a file that is briefly locked is not reported as gone.
int CheckBrowseItem(BrowseItem* item) {
  const FILETIME zero{};
  // A zero time means the worker has not yet recorded one, so there is nothing to compare with.
  // Results of 2 reset it to zero for the same reason.
  if (CompareFileTime(&item->source_time, &zero) == 0) return 0;
  FILETIME time;
  DWORD error = 0;
  if (item->target != nullptr) {
    if (!LastWriteTime(item->path, &time, &error)) return error == ERROR_FILE_NOT_FOUND ? 1 : 0;
    if (CompareFileTime(&time, &item->source_time) != 0) {
      WCHAR target[MAX_PATH];
      if (!ResolveLink(item->path, target)) return 1;
      if (lstrcmpiW(target, item->target) != 0) {
        std::free(item->target);
        item->target = nullptr;
        BrowseItem* fresh = NewItem(item->path, target);
        item->target = fresh->target;
        // The new string now belongs to the item; without this reset, FreeItem would free it and
        // leave the item with a dangling pointer.
        fresh->target = nullptr;
        FreeItem(fresh);
        DiscardThumbnails(item);
        item->source_time = zero;
        return 2;
      }
    }
  }
  if (!LastWriteTime(item->Source(), &time, &error)) return error == ERROR_FILE_NOT_FOUND ? 1 : 0;
  if (CompareFileTime(&time, &item->source_time) != 0) {
    DiscardThumbnails(item);
    const std::u16string cache = CacheFileOf(item->Source());
    if (!cache.empty()) DeleteFileW(W(cache));
    item->source_time = zero;
    return 2;
  }
  return 0;
}

// Adds files that are not listed yet at the end of the list, without sorting, and returns TRUE if
// there were any. As with LoadFolderItems, the caller must hold the lock.
BOOL ScanNewFiles() {
  if (g_BrowseFolder[0] == 0) return FALSE;
  std::vector<std::u16string> names;
  for (BrowseItem* item : g_BrowseItems) names.push_back(zv::browse::FileNamePart(U(item->path)));
  auto less = [](const std::u16string& a, const std::u16string& b) { return lstrcmpiW(W(a), W(b)) < 0; };
  // The search below needs the names sorted by the same case-insensitive comparison, so "A.JPG" on
  // disk matches a listed "a.jpg".
  std::sort(names.begin(), names.end(), less);
  BOOL appended = FALSE;
  ForEachFile(g_BrowseFolder, [&](const WCHAR* name) {
    if (std::binary_search(names.begin(), names.end(), U(name), less)) return;
    const std::u16string path = U(g_BrowseFolder) + U(name);
    if (path.size() >= MAX_PATH) return;
    WCHAR target[MAX_PATH] = {};
    const int kind = IsBrowsableFile(W(path), target);
    if (kind == 0) return;
    g_BrowseItems.push_back(NewItem(W(path), kind < 0 ? target : nullptr));
    appended = TRUE;
  });
  return appended;
}

void LockBrowseItems() {
  EnsureLock();
  // The pause comes before the lock: in the other order the caller would wait until the worker had
  // finished its whole pass.
  g_ThumbState.store(kThumbPause);
  EnterCriticalSection(&g_BrowseLock);
}

// Must be called on the thread that called LockBrowseItems, as it releases that thread's hold on
// the lock. The ready flag and start index are set before the release, so the next pass sees both.
void ResumeThumbnailsFrom(LONG first_index) {
  g_ThumbsReady.store(0);
  g_ThumbFirstIndex.store(std::max<LONG>(0, first_index));
  LeaveCriticalSection(&g_BrowseLock);
  g_ThumbState.store(kThumbRun);
  if (g_ThumbWakeEvent) SetEvent(g_ThumbWakeEvent);
}

void MakeThumbnails(const WCHAR* source, BrowseItem* item) {
  // The pointers are overwritten without being freed, so the item must own no pictures on entry;
  // DiscardThumbnails brings it to that state.
  item->large_pixels = item->small_pixels = nullptr;
  if (source == nullptr || source[0] == 0 || zv::browse::Services().hooks.read_picture == nullptr) return;
  PackedDib* picture = zv::browse::Services().hooks.read_picture->Read(source);
  if (picture == nullptr) return;
  DibLayout l{};
  if (dib_layout(picture, &l)) {
    item->source_size = {l.width, l.height};
    item->source_depth = l.bits;
    Size2 thumb_size, list_size;
    const auto thumb = FitThumbnail(picture, l, zv::browse::kLargeBox, &thumb_size);
    const auto list = FitThumbnail(picture, l, zv::browse::kSmallBox, &list_size);
    if (!thumb.empty()) {
      item->large_pixels = HeapCopy(thumb);
      item->large_size = {thumb_size.w, thumb_size.h};
    }
    if (!list.empty()) {
      item->small_pixels = HeapCopy(list);
      item->small_size = {list_size.w, list_size.h};
    }
  }
  dib_free(picture);
}

// Returns FALSE with an empty string when the source gets no cache file. The test handed to
// HasCachePath accepts only roots on fixed drives.
BOOL ThumbnailCachePath(WCHAR out[MAX_PATH], const WCHAR* source) {
  out[0] = 0;
  if (source == nullptr || g_ThumbCacheDir[0] == 0) return FALSE;
  const std::u16string s = U(source);
  const bool ok =
      zv::browse::HasCachePath(s, [](const std::u16string& root) { return GetDriveTypeW(W(root)) == DRIVE_FIXED; });
  if (!ok) return FALSE;
  const std::u16string path = U(g_ThumbCacheDir) + zv::browse::ThumbnailCacheName(s);
  if (path.size() >= MAX_PATH) return FALSE;
  lstrcpynW(out, W(path), MAX_PATH);
  return TRUE;
}

BOOL LoadThumbnailFromCache(BrowseItem* item) {
  if (item->target != nullptr) {
    HANDLE lnk = OpenForReading(item->path);
    if (lnk == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(lnk);
  }
  HANDLE src = OpenForReading(item->Source());
  if (src == INVALID_HANDLE_VALUE) return FALSE;
  FILETIME source_time{};
  GetFileTime(src, nullptr, nullptr, &source_time);
  CloseHandle(src);
  // Recorded even if the cache lookup then fails, because CheckBrowseItem needs it for freshly
  // decoded pictures too. Being taken before decoding, it also exposes a source that changes
  // during the decoding.
  item->source_time = source_time;
  WCHAR cache[MAX_PATH];
  if (!ThumbnailCachePath(cache, item->Source())) return FALSE;
  HANDLE h = OpenCacheFile(cache, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FILETIME cache_time{};
  std::vector<uint8_t> bytes;
  zv::browse::CacheRecord record;
  // The cache file must be strictly newer than the source; equal times are rejected. The stored
  // path must also match, so a record written for another source is not shown for this one.
  const bool ok = GetFileTime(h, nullptr, nullptr, &cache_time) && CompareFileTime(&cache_time, &source_time) > 0 &&
                  ReadWhole(h, bytes) && zv::browse::ReadCacheRecord(bytes.data(), bytes.size(), record) &&
                  lstrcmpiW(W(record.path), item->Source()) == 0;
  // Closed before the delete, which the open handle would block because it does not share delete
  // access.
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(cache);
    return FALSE;
  }
  item->source_size = {record.source.w, record.source.h};
  item->source_depth = record.depth;
  item->large_size = {record.thumb.size.w, record.thumb.size.h};
  item->small_size = {record.list.size.w, record.list.size.h};
  item->large_pixels = HeapCopy(record.thumb.rows);
  item->small_pixels = HeapCopy(record.list.rows);
  item->flags |= kItemMade;
  InvalidateItem(item);
  return TRUE;
}

void SaveThumbnailToCache(const BrowseItem* item) {
  // A record holds both pictures, so an item with only one is not saved.
  if (item->large_pixels == nullptr || item->small_pixels == nullptr) return;
  WCHAR cache[MAX_PATH];
  if (!ThumbnailCachePath(cache, item->Source())) return;
  zv::browse::CacheRecord r;
  r.path = U(item->Source());
  r.source = {item->source_size.cx, item->source_size.cy};
  r.depth = item->source_depth;
  r.thumb.size = {item->large_size.cx, item->large_size.cy};
  r.thumb.rows.assign(item->large_pixels, item->large_pixels + Stride24(r.thumb.size.w) * r.thumb.size.h);
  r.list.size = {item->small_size.cx, item->small_size.cy};
  r.list.rows.assign(item->small_pixels, item->small_pixels + Stride24(r.list.size.w) * r.list.size.h);
  const std::vector<uint8_t> bytes = zv::browse::WriteCacheRecord(r);
  if (bytes.empty()) return;
  // The hidden attribute is also needed to replace an earlier file: CREATE_ALWAYS fails on an
  // existing hidden file when the attribute is not given.
  HANDLE h = OpenCacheFile(cache, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// Deletes a cache file whose stored source path cannot be read or no longer exists. Only the path
// block at the start is read, which keeps the check cheap.
void CheckCacheFile(const WCHAR* cache_file) {
  HANDLE h =
      CreateFileW(cache_file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  uint8_t head[zv::browse::kPathBytes];
  DWORD got = 0;
  std::u16string path;
  const bool ok = ReadFile(h, head, sizeof head, &got, nullptr) && got == sizeof head &&
                  zv::browse::ReadCachePath(head, sizeof head, path) && PathFileExistsW(W(path));
  CloseHandle(h);
  if (!ok) DeleteFileW(cache_file);
}

void CleanRandomCacheShard() {
  if (g_ThumbCacheDir[0] == 0) return;
  // Cleaning one shard per call spreads the cost over many calls; the mask keeps the number within
  // 0 to 255.
  const std::u16string shard = U(g_ThumbCacheDir) + zv::browse::ShardName(std::rand() & 0xff);
  ForEachFile(W(shard), [&](const WCHAR* name) { CheckCacheFile(W(shard + U(name))); });
}

// Removes the files but keeps the shard folders. Pictures already loaded into items are not
// affected.
void ClearThumbnailCache() {
  if (g_ThumbCacheDir[0] == 0) return;
  for (int i = 0; i < zv::browse::kShardCount; ++i) {
    const std::u16string shard = U(g_ThumbCacheDir) + zv::browse::ShardName(i);
    ForEachFile(W(shard), [&](const WCHAR* name) { DeleteFileW(W(shard + U(name))); });
  }
}

size_t SelectedCount() {
  size_t n = 0;
  for (const BrowseItem* item : g_BrowseItems) n += (item->flags & kItemSelected) ? 1 : 0;
  return n;
}

// Null means either no selection or more than one item; SelectedCount tells the two apart.
BrowseItem* SingleSelected() {
  BrowseItem* found = nullptr;
  for (BrowseItem* item : g_BrowseItems) {
    if (!(item->flags & kItemSelected)) continue;
    if (found) return nullptr;
    found = item;
  }
  return found;
}

// The position counts from 1, so a lone selection at index 0 gives 1; -1 stands for none or
// several.
int SingleSelectedIndex() {
  int found = -1;
  for (size_t i = 0; i < g_BrowseItems.size(); ++i) {
    if (!(g_BrowseItems[i]->flags & kItemSelected)) continue;
    if (found != -1) return -1;
    found = static_cast<int>(i) + 1;
  }
  return found;
}
