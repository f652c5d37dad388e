// Any byte string: the codec returns a picture or null with an error text, and never crashes.
#include <cstdlib>

#include "app/image/core/capture_info.h"
#include "app/image/core/dib.h"
#include "platform/pictio/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFileInfo info{};
  info.preview = size > 0 && (data[0] & 1);
  DibInfoHeader* dib = pictio::Decode(data, size, &info);
  if (dib == nullptr && info.error_text[0] == 0) __builtin_trap();
  if (dib != nullptr) {
    std::vector<uint8_t> out;
    pictio::Encode(dib, pictio::kFormatBmp, &info, &out);
  }
  std::free(dib);
  return 0;
}
