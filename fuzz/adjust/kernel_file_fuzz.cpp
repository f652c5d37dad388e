// Any byte string as a kernel file: the reader stays inside it, keeps only valid records, and what it
// keeps writes and reads back unchanged.
#include <cstdint>
#include <vector>

#include "app/adjust/core/kernel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer sees any read past the end.
  std::vector<uint8_t> copy(data, data + size);
  zv::adjust::KernelFileContents c = zv::adjust::ReadKernelFile(copy.data(), copy.size());
  for (const KERNAL* k : c.kernels)
    if (!zv::adjust::KernelIsValid(k)) __builtin_trap();
  const std::vector<uint8_t> written = zv::adjust::WriteKernelFile(c.kernels);
  zv::adjust::KernelFileContents back = zv::adjust::ReadKernelFile(written.data(), written.size());
  if (back.damaged || back.kernels.size() != c.kernels.size() || zv::adjust::WriteKernelFile(back.kernels) != written)
    __builtin_trap();
  zv::adjust::FreeKernels(&back.kernels);
  zv::adjust::FreeKernels(&c.kernels);
  return 0;
}
