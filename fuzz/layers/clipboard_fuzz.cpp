// Pastes arbitrary bytes as clipboard data of copied shapes into a layer, then runs the layer set's
// selection, drawing-order and delete operations over whatever was pasted, and copies it again.
#include <cstdint>
#include <vector>

#include "app/layers/core/layer_block.h"
#include "app/layers/core/layer_set.h"

using namespace zv::layers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    LayerState().services.ask = [](const char*) { return true; };
    return true;
  }();
  (void)init;
  // the data starts with the format's text, so that the records are reached
  std::vector<uint8_t> payload(kShapeClipboardFormat, kShapeClipboardFormat + 39);
  payload.insert(payload.end(), data, data + size);
  CLayerSet set{LayerState()};
  set.image_rect_ = {0, 0, 640, 480};
  set.selection_->active = 1;
  CLayer* layer = set.AddLayer(u"");
  int n = PasteShapes(*layer, payload.data(), payload.size());
  if (n == 0) return 0;
  std::vector<uint8_t> again = WriteClipboardPayload(set.selection_->selected);
  if (!again.empty()) PasteShapes(*layer, again.data(), again.size());
  set.Select(layer->shapes_.front().get(), true, false);
  layer->MoveToTop();
  layer->MoveDown();
  layer->SelectAll();
  layer->SelectInRect(Rc{0, 0, 320, 240});
  layer->DeleteSelection(false, true);
  set.ShiftAll(3, -4);
  return 0;
}
