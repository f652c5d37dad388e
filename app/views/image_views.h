// The open image views (still images and SER sequences) in creation order. A view enters the list
// when it is constructed and leaves it in its destructor; commands over all open images walk a copy.
#pragma once

#include <algorithm>
#include <vector>

class CScopeView;

inline std::vector<CScopeView*> g_ImageViews;

// Adds view at the end of g_ImageViews unless it is listed already (the still and SER views' own
// constructors call it).
inline void AddImageView(CScopeView* view) {
  if (std::find(g_ImageViews.begin(), g_ImageViews.end(), view) == g_ImageViews.end()) g_ImageViews.push_back(view);
}

// Removes every occurrence of view from g_ImageViews (nothing when it is not listed).
inline void RemoveImageView(CScopeView* view) {
  g_ImageViews.erase(std::remove(g_ImageViews.begin(), g_ImageViews.end(), view), g_ImageViews.end());
}
