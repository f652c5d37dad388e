/*
 * Creates the test program's single application object during static initialisation.
 */
#include "app/layers/panes/tests/pane_test_support.h"

namespace zv::layers {

PaneTestApp& TheApp() {
  static PaneTestApp app;
  return app;
}
PaneTestApp& g_app_instance = TheApp();

}   // namespace zv::layers
