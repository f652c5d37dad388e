// The frame's factory of views: turns a still or SER window's kind into the class of its view.
#pragma once

#include <memory>

class CScopeFrame;
class CScopeView;

// A new view of the kind (ViewKind) for frame: CStillView or CSerView; null for the live kinds, whose
// frame (CVideoFrame) makes its CLiveView or CPlaybackView itself.
std::unique_ptr<CScopeView> CreateScopeView(CScopeFrame* frame, int kind);
