// Parameter-group images as files and registry values bring them: the first byte picks whether the
// checksum is made right, so the record readers behind it are reached too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/pgt_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char16_t kModel[32] = u"DuskroverM7";
  if (size < 1) return 0;
  std::vector<uint8_t> image(data + 1, data + size);
  if ((data[0] & 1) && image.size() >= kPgtMinImageSize) {
    for (size_t i = 0; i < 32; ++i) {   // the expected model name, so the version checks run
      image[16 + 2 * i] = static_cast<uint8_t>(kModel[i]);
      image[17 + 2 * i] = 0;
    }
    const uint32_t crc = PgtCrc32(image.data(), image.size() - 4);
    std::memcpy(image.data() + image.size() - 4, &crc, 4);
  }
  std::vector<ParameterGroupEntry> list;
  if (ParsePgtBuffer(image.data(), image.size(), kModel, &list) == kPgtOk) {
    for (const auto& g : list) {   // every name accepted ends within its field
      size_t end = 0;
      while (end < 128 && g.name[end] != 0) ++end;
      if (end == 128) __builtin_trap();
    }
    std::vector<uint8_t> rebuilt;
    BuildPgtImage(kModel, list.data(), list.size(), &rebuilt);
    std::vector<ParameterGroupEntry> again;
    if (ParsePgtBuffer(rebuilt.data(), rebuilt.size(), kModel, &again) != kPgtOk) __builtin_trap();
  }
  return 0;
}
