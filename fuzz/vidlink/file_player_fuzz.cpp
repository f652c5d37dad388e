// Any bytes as a video file of the capture library's file player: opening, reading, seeking back and
// reading again never crash, and every frame read is a bottom-up 24-bit picture of the size reported.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vidlink/player/file_player.h"

namespace {

void CheckFrame(const vidlink::FilePlayer& player, const std::vector<uint8_t>& rows) {
  if (player.width() <= 0 || player.height() <= 0) __builtin_trap();
  const size_t stride = (static_cast<size_t>(player.width()) * 3 + 3) & ~size_t{3};
  if (rows.size() != stride * static_cast<size_t>(player.height())) __builtin_trap();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/zv_player_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    vidlink::FilePlayer player;
    if (player.Open(path, vidlink::ReadLimits{2000, 2000})) {
      std::vector<uint8_t> rows;
      for (int i = 0; i < 8 && player.Read(rows); ++i) CheckFrame(player, rows);
      if (player.Seek(player.frame_count() / 2))
        for (int i = 0; i < 2 && player.Read(rows); ++i) CheckFrame(player, rows);
    } else if (player.error().empty()) {
      __builtin_trap();   // a refusal always says why
    }
  }
  unlink(path);
  return 0;
}
