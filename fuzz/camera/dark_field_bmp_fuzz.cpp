// Dark-field BMP files as a user may load them: the first two bytes choose the corrector's frame size
// (so headers of the right size are reached), the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/core/camera_core/dark_field.h"

namespace {

struct Source : IDfcBaseImpl::ByteSource {
  const uint8_t* data;
  size_t size, pos = 0;
  size_t read(void* out, size_t n) override {
    n = std::min(n, size - pos);
    std::memcpy(out, data + pos, n);
    pos += n;
    return n;
  }
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  IDfcBaseImpl dfc(data[0] % 64 + 1, data[1] % 64 + 1);
  Source source;
  source.data = data + 2;
  source.size = size - 2;
  if (dfc.ImportBmp(source) == IDfcBaseImpl::FileResult::kOk) {
    dfc.SetEnabled(true);
    std::vector<uint8_t> image(imgproc_row_stride(dfc.Width()) * dfc.Height(), 128);
    dfc.apply(image.data(), dfc.Width(), dfc.Height());
  }
  return 0;
}
