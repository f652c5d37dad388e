// The frame's factory of views: what turns a window's kind into the class of its view. A frame hands
// its constructor the maker of its views; the live frames (app/views/live) make their own views.
#pragma once

#include <memory>

class CScopeFrame;
class CScopeView;

// Makes the view of the kind (ViewKind) for frame.
using ViewMaker = std::unique_ptr<CScopeView> (*)(CScopeFrame* frame, int kind);

// A new view of the kind for frame: CStillView or CSerView; null for the live kinds, whose frame
// (CVideoFrame) makes its CLiveView or CPlaybackView itself.
std::unique_ptr<CScopeView> CreateScopeView(CScopeFrame* frame, int kind);
