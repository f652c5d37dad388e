// The depth a watermark bitmap file states in its header (portable): the picture codec widens
// 16-bit bitmaps to 24 bits when it reads them, so the watermark dialog asks the file as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::prefs {

// The bytes a caller reads from the start of the file for WatermarkFileBits.
constexpr size_t kWatermarkHeadBytes = 30;

// The bits per pixel of a bitmap file's header (a core or a larger info header) from the first bytes
// of the file; 0 for fewer than kWatermarkHeadBytes bytes and for files that are no bitmap.
int WatermarkFileBits(const uint8_t* head, size_t size);

}   // namespace zv::prefs
