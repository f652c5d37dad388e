// The frame's factory of views: the one place that turns a window's kind into the class of its view.
#pragma once

#include <memory>

class CScopeFrame;
class CScopeView;

// A new view of the kind (ViewKind) for frame: CStillView, CLiveView, CPlaybackView or CSerView.
std::unique_ptr<CScopeView> CreateScopeView(CScopeFrame* frame, int kind);
