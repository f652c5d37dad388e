// The browser's model: the item list of the folder shown, the thumbnail worker that fills the
// thumbnails in off the user-interface thread, and the on-disk thumbnail cache. One of each per
// process; the view (browse_view.h) and the folders pane read and change them.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "app/image/core/dib.h"
#include "app/views/browse/browse_services.h"

// One listed file.
struct BrowseItem {
  WCHAR path[MAX_PATH];    // folder + file name; for a shortcut the ".lnk" file itself
  WCHAR* target;           // a shortcut's resolved target (heap), else null
  uint8_t* large_pixels;   // thumbnail-mode picture: 24-bit bottom-up rows (heap), or null
  uint8_t* small_pixels;   // list-mode picture
  SIZE large_size;
  SIZE small_size;
  RECT thumb_cell;   // cells in the view's document coordinates, per mode
  RECT list_cell;
  int32_t flags;   // kItemSelected, kItemMade
  FILETIME source_time;
  SIZE source_size;
  int32_t source_depth;

  const WCHAR* Source() const { return target != nullptr ? target : path; }
};
constexpr int32_t kItemSelected = 1, kItemMade = 2;

enum ThumbState : LONG { kThumbRun = 1, kThumbPause = 2, kThumbRestart = 3 };

extern std::vector<BrowseItem*> g_BrowseItems;
extern WCHAR g_BrowseFolder[MAX_PATH];
extern WCHAR g_ThumbCacheDir[MAX_PATH];
extern CRITICAL_SECTION g_BrowseLock;
extern std::atomic<LONG> g_ThumbState;
extern std::atomic<LONG> g_ThumbFirstIndex;
extern std::atomic<LONG> g_ThumbsReady;
extern HANDLE g_ThumbWakeEvent;
extern int g_BrowseSortKey;
extern int g_BrowseDescending;
extern int g_BrowseLargeIcons;
// The window the worker repaints and tells when a pass ends (the browser view), or null.
extern std::atomic<HWND> g_BrowseViewWnd;

// Start-up: hooks, the three "browse" settings (read by the caller), the cache folder and the worker.
// FALSE when the cache folder or the worker cannot be made; the lock stays usable then.
BOOL BrowseStart(const BrowseHooks& hooks);
// Shut-down: stops and joins the worker, frees the items.
void BrowseStop();

// Listing and changes (the user-interface thread; list changes with the lock held).
int IsBrowsableFile(const WCHAR* path, WCHAR target[MAX_PATH]);
void LoadFolderItems();
void ClearBrowseItems();
int CheckBrowseItem(BrowseItem* item);   // 0 unchanged, 1 gone, 2 changed
BOOL ScanNewFiles();
void DiscardThumbnails(BrowseItem* item);
void LockBrowseItems();   // pause the worker, then take the lock
// Leaves the lock and lets the worker run from `first_index` (the first visible item).
void ResumeThumbnailsFrom(LONG first_index);

// Thumbnails and cache.
void MakeThumbnails(const WCHAR* source, BrowseItem* item);
BOOL ThumbnailCachePath(WCHAR out[MAX_PATH], const WCHAR* source);
BOOL LoadThumbnailFromCache(BrowseItem* item);
void SaveThumbnailToCache(const BrowseItem* item);
void CheckCacheFile(const WCHAR* cache_file);
void CleanRandomCacheShard();
void ClearThumbnailCache();

// Queries on the list.
size_t SelectedCount();
BrowseItem* SingleSelected();
int SingleSelectedIndex();   // 1-based, -1 unless exactly one is selected
