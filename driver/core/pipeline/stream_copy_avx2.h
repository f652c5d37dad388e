// A copy whose stores bypass the cache, for frames larger than the last-level cache: the 32-byte blocks
// of the destination between its unaligned ends are written whole, without being read in first. The
// stores are weakly ordered: the caller ends its writing with _mm_sfence.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zv::pipeline {

__attribute__((target("avx2"))) inline void StreamCopy256(void* dst, const void* src, size_t bytes) {
  auto* d = static_cast<char*>(dst);
  const auto* s = static_cast<const char*>(src);
  const size_t head = std::min(bytes, (32 - reinterpret_cast<uintptr_t>(d) % 32) % 32);
  std::memcpy(d, s, head);
  d += head, s += head, bytes -= head;
  for (; bytes >= 32; d += 32, s += 32, bytes -= 32)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
  std::memcpy(d, s, bytes);
}

}   // namespace zv::pipeline
