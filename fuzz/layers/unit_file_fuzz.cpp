// Reads arbitrary bytes as a unit table file (with a correct digest when asked), then writes the
// table and reads it back: the round trip must give the same table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/common/md5/md5.h"
#include "app/layers/core/units.h"

using namespace zv::layers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) && file.size() >= kUnitFileSize) {
    static const char marker[] = "{064E3698-563A-4457-AB34-2A4B85014F4B}";
    MD5Context md5;
    MD5Init(&md5);
    for (int i = 0; i < 12; ++i) {
      std::memcpy(file.data() + i * 215, marker, 39);
      MD5Update(&md5, file.data() + i * 215 + 39, 176);
    }
    std::memcpy(file.data() + 2580, marker, 39);
    std::memcpy(file.data() + 2623, marker, 39);
    MD5Update(&md5, file.data() + 2619, 4);
    MD5Update(&md5, file.data() + 2662, 4);
    MD5Final(file.data() + 2666, &md5);
  }
  BuildSystemUnits(nullptr, 0);
  ReadUnitFileBytes(file.data(), file.size());
  UnitTable before = Units();
  if (before.current < 0 || before.current >= before.Count() || before.angle_unit < 0 || before.angle_unit > 2)
    __builtin_trap();
  std::vector<uint8_t> out = WriteUnitFileBytes();
  BuildSystemUnits(nullptr, 0);
  if (!ReadUnitFileBytes(out.data(), out.size()) || !(Units() == before)) __builtin_trap();
  return 0;
}
