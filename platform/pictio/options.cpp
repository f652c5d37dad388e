/*
 * Supplies the starting save options, forces stored ones into range, and moves the record into and
 * out of the information block as raw bytes.
 */
#include "platform/pictio/options.h"

#include <algorithm>
#include <cstring>

#include "platform/pictio/picture_block.h"
#include "platform/pictio/codec.h"

namespace pictio {

// The copies below start at offset 4, so these fields must stay there.
static_assert(offsetof(ImageFileInfo, save_flags) == 4 && offsetof(ImageFileInfo, save_option12) == 12);

IoptRecord DefaultOptions(int32_t) {
  IoptRecord r{};
  r.jpegQuality = 90;
  // Stored one above the zlib level: 4 means level 3.
  r.pngLevel = 4;
  r.tiffCompression = 1;
  r.webpQuality = 90;
  return r;
}

// Zeroed fields rise to their minimum, so pngLevel 0 becomes 1, zlib level 0.
void ClampOptions(IoptRecord* r) {
  r->jpegQuality = std::clamp<uint8_t>(r->jpegQuality, 1, 100);
  r->pngLevel = std::clamp<uint8_t>(r->pngLevel, 1, 10);
  r->tiffCompression = std::min<uint8_t>(r->tiffCompression, 2);
  r->webpQuality = std::clamp<uint8_t>(r->webpQuality, 1, 101);
}

void OptionsToInfo(const IoptRecord& options, ImageFileInfo* info) {
  std::memcpy(reinterpret_cast<uint8_t*>(info) + 4, &options, sizeof options);
}

IoptRecord OptionsFromInfo(const ImageFileInfo& info) {
  IoptRecord r;
  std::memcpy(&r, reinterpret_cast<const uint8_t*>(&info) + 4, sizeof r);
  return r;
}

bool HasOptionsDialog(int32_t format) {
  return format == kFormatJpeg || format == kFormatPng || format == kFormatTiff || format == kFormatWebp;
}

}   // namespace pictio
