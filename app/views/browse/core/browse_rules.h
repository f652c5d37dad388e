// The browser's rules without windows: the grid of cells, the folder check's period, the sort order,
// the status-bar texts, which files a job takes, and the folder history of the folders pane.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/views/browse/core/thumbnails.h"

namespace zv::browse {

// Timer period of the folder check for a list of `count` items: 2 s below 1,000, 3 s below 2,000,
// else 4 s.
int CheckPeriodMs(size_t count);

struct Grid {
  int32_t columns = 0;
  int32_t rows = 0;
};

// Columns and rows of `count` cells in a window: columns from the available width (client width plus
// the scroll bars the window has now), recomputed without the vertical bar's width when the rows do
// not fit the client height. No columns for an empty list.
Grid LayoutGrid(size_t count, int32_t available_width, int32_t client_height, Size2 cell, int32_t vscroll_width);

// What the sort compares of one item.
struct SortFacts {
  std::u16string path;
  int type_index = -1;   // position of the extension in the codec table, -1 when not there
  int32_t width = 0;
  int32_t height = 0;
};

enum SortKey { kByName = 0, kByType = 1, kBySize = 2, kByWidth = 3, kByHeight = 4 };

// Strict weak order of the browser for a key and direction; descending reverses every comparison.
bool SortsBefore(const SortFacts& a, const SortFacts& b, int key, bool descending);

// The job rule of stitching, HDR and focus stacking: two or more selected items, or none selected and
// two or more items. Returns the indices of the files the job takes, in list order; empty when the
// job is disabled.
std::vector<size_t> JobFileIndices(const std::vector<bool>& selected);

// Status texts of the browser layout.
// Pane 142: "%d/%d" with one selected item (its 1-based index), else "%d, %d" (selected, count).
std::u16string PositionText(size_t count, size_t selected_count, int selected_index_1based);

struct ItemInfo {
  bool selected = false;
  bool made = false;   // thumbnails made or tried
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
};
// Pane 144: empty with no selection; "Waiting..." while a selected item has no thumbnails yet;
// "%d bpp  %d x %d" when every selected item has the same size and depth; empty otherwise, and for
// items whose picture could not be read. The two texts are the translated ones; the size format takes
// depth, width and height as its three "%d" in that order.
std::u16string ImageInfoText(const std::vector<ItemInfo>& items, const std::u16string& waiting = u"Waiting...",
                             const std::u16string& size_format = u"%d bpp  %d x %d");

// Pane 141 for a shortcut: the name, " --> " and the target (only its name when it lies in the same
// folder, folders compared without regard to case). For an ordinary file just its name.
std::u16string ItemNameText(const std::u16string& path, const std::u16string& target);

// The text after the last backslash (the whole text without one).
std::u16string FileNamePart(const std::u16string& path);

// Back and forward history of folders (the newest at the back of each). The back history's last entry
// is the folder shown now. T is any copyable folder handle (a path, an item-id list wrapper).
template <typename T>
class FolderHistory {
 public:
  // A folder was selected: it becomes the current one. The forward history is kept.
  void Visit(T folder) { back_.push_back(std::move(folder)); }
  bool CanGoBack() const { return back_.size() >= 2; }
  bool CanGoForward() const { return !forward_.empty(); }
  // Takes the folder to select going back: the current one moves to the forward history and the
  // previous one leaves the back history (selecting it visits it again).
  bool Back(T& to_select) {
    if (!CanGoBack()) return false;
    forward_.push_back(std::move(back_.back()));
    back_.pop_back();
    to_select = std::move(back_.back());
    back_.pop_back();
    return true;
  }
  bool Forward(T& to_select) {
    if (!CanGoForward()) return false;
    to_select = std::move(forward_.back());
    forward_.pop_back();
    return true;
  }
  const std::deque<T>& back() const { return back_; }
  const std::deque<T>& forward() const { return forward_; }

 private:
  std::deque<T> back_;
  std::deque<T> forward_;
};

// The sample of an automatic name the naming dialogs show: "<prefix>-<stamp>.<type>", or
// "<stamp>.<type>" without a prefix. Format 4 and above stamps "0001", 0..3 the local time by their
// patterns. Empty when the format is negative, the stamp cannot be made or the type is empty.
std::u16string SampleFileName(const std::u16string& prefix, int format, const std::u16string& type,
                              const std::tm& local_time);

}   // namespace zv::browse
