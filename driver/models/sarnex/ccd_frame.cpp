#include "driver/models/sarnex/ccd_frame.h"

#include <algorithm>
#include <cstring>

namespace zv::models::sarnex {

bool CcdCopyPacket(const CcdGeometry& g, CcdFieldState& state, uint32_t packetCount, const uint8_t* packet,
                   size_t bytesReturned, uint8_t* frame) {
  if (bytesReturned != g.ExpectedBytes(packetCount)) {
    state = {};
    return false;
  }
  for (size_t offset = 0; offset + g.width <= bytesReturned; offset += g.width) {
    std::memcpy(frame + size_t(state.field + 2 * state.line) * g.width, packet + offset, g.width);
    if (++state.line == g.linesPerField) {
      state.line = 0;
      state.field = 1 - state.field;
    }
  }
  return true;
}

namespace {

inline uint8_t Clamp8(int v) {
  return uint8_t(std::clamp(v, 0, 255));
}

}   // namespace

bool RemosaicCcdFrame(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  if (width < 3 || height < 4) return false;
  const size_t w = width;
  for (uint32_t i = 0; i + 2 < height; ++i) {
    const uint8_t* s0 = src + i * w;
    const uint8_t* s2 = s0 + 2 * w;
    uint8_t* d = dst + i * w;
    const bool swapRows = (i % 4 == 0) || (i % 4 == 3);
    for (uint32_t j = 1; j + 1 < width; ++j) {
      int a = s0[j], dd = s2[j];
      int y = (a + s0[j + 1] + dd + s2[j + 1]) >> 2;
      int h1 = ((s0[j - 1] + s0[j + 1]) >> 1) - a;
      int h2 = ((s2[j - 1] + s2[j + 1]) >> 1) - dd;
      int u = swapRows ? h2 : h1, v = swapRows ? h1 : h2;
      if (j & 1) {
        u = -u;
        v = -v;
      }
      bool evenRow = !(i & 1), evenCol = !(j & 1);
      int value;
      if (evenRow && evenCol)
        value = y + (v >> 1) + 2 * u;   // red
      else if (!evenRow && !evenCol)
        value = y - 2 * v - (u >> 1);   // blue
      else
        value = 2 * y - u + v;   // green
      d[j] = Clamp8(value);
    }
    d[0] = d[2];
    d[w - 1] = d[w - 3];
  }
  auto copyRow = [&](uint32_t to, uint32_t from) { std::memcpy(dst + to * w, dst + from * w, w); };
  copyRow(0, 2);
  copyRow(1, 3);
  copyRow(height - 2, height - 4);
  copyRow(height - 1, height - 3);
  return true;
}

}   // namespace zv::models::sarnex
