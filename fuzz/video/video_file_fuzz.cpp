// Any bytes as a video file of the network-camera library: opening and reading never crash, and every
// frame read is a bottom-up 24-bit picture of the size it reports.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/zoltnam/video_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/zv_video_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    zoltnam::VideoSource source;
    if (source.Open(path)) {
      std::vector<uint8_t> rows;
      int width = 0, height = 0;
      for (int i = 0; i < 8 && source.Next(&rows, &width, &height); ++i) {
        if (width <= 0 || height <= 0) __builtin_trap();
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        if (rows.size() != stride * static_cast<size_t>(height)) __builtin_trap();
      }
    }
  }
  unlink(path);
  return 0;
}
