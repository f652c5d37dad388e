// The application's side of the layer events. The shell hands the module one at start-up
// (SetLayerEventSink); every change of a set reaches it after the panes (NotifyLayerChange), and so do
// the unit and settings changes that belong to no set (NotifyApplication).
#pragma once

#include <cstdint>

namespace zv::layers {

class LayerEventSink {
 public:
  // event: one of the kEvent... values; view: the set's view window (null for no set); data: the
  // event's own data or null.
  virtual void OnLayerEvent(int32_t event, void* view, const void* data) = 0;

 protected:
  ~LayerEventSink() = default;
};

// The sink the module reports to; null: none (the module alone, as in its tests).
void SetLayerEventSink(LayerEventSink* sink);

}   // namespace zv::layers
