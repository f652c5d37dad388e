// Save options of the image codec: a 12-byte record per format, the same bytes as offsets 4 to 15 of
// the file information block: a 32-bit word, four option bytes (the fourth the JPEG quality), then a
// 32-bit flags word whose three low bytes are the PNG level, the TIFF compression and the WebP quality.
#pragma once

#include <cstdint>

struct ImageFileInfo;

namespace pictio {

#pragma pack(push, 1)
struct IoptRecord {
  int32_t word;
  uint8_t noReplacePrompt;   // non-zero: the save dialog does not ask before replacing a file
  uint8_t option9;
  uint8_t option10;
  uint8_t jpegQuality;   // 1 .. 100
  uint8_t pngLevel;      // 1 .. 10: zlib level + 1
  uint8_t tiffCompression;   // 0 none, 1 LZW, 2 deflate
  uint8_t webpQuality;       // 1 .. 100, 101 lossless
  uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(IoptRecord) == 12);

IoptRecord DefaultOptions(int32_t format);
// Brings every field the format uses into its range.
void ClampOptions(IoptRecord* options);
void OptionsToInfo(const IoptRecord& options, ImageFileInfo* info);
IoptRecord OptionsFromInfo(const ImageFileInfo& info);
// Whether a format has settings worth a dialog.
bool HasOptionsDialog(int32_t format);

}   // namespace pictio
