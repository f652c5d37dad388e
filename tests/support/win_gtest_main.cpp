// The main of the winelib test programs: runs the tests, then ends the process at once with their
// result. A normal exit unloads every library through Wine's shutdown and then the system's, and Wine
// ends a process by force a second after its last thread has gone; on a loaded machine that teardown
// can take longer, and a run whose tests had all passed was reported as killed. Nothing a test checks
// happens after its last line, so the program flushes its output and leaves without the teardown.
#include <unistd.h>

#include <cstdio>

#include "tests/support/win_gtest.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  _exit(result);
}
