#include "app/shell/prefs/watermark_file.h"

namespace zv::prefs {

int WatermarkFileBits(const uint8_t* head, size_t size) {
  if (head == nullptr || size < kWatermarkHeadBytes || head[0] != 'B' || head[1] != 'M') return 0;
  const uint32_t header = head[14] | head[15] << 8 | head[16] << 16 | static_cast<uint32_t>(head[17]) << 24;
  const size_t at = header == 12 ? 24 : 28;   // bcBitCount after a core header, else biBitCount
  return head[at] | head[at + 1] << 8;
}

}   // namespace zv::prefs
