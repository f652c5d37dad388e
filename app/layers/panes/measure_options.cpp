// The measurement options sheet is not here yet: its least form opens nothing.
#include "app/layers/panes/measure_pane.h"

namespace zv::layers {

void ShowMeasurementOptions(int /*page*/) {}

}   // namespace zv::layers
