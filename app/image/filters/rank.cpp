// The rank filter as a selection network. Each window's columns are sorted first (shared by the w
// outputs that see the column); a comparator network over the w x w values then selects the wanted
// rank. The network is Batcher's odd-even merge sort, stripped of every comparator that cannot
// change the selected output for inputs with sorted columns, and it runs across a chunk of columns
// at a time so that the compiler vectorises each comparator.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/image/filters/enhance.h"
#include "app/image/filters/pixels.h"

using zv::filters::PixelRows;

namespace {

using Comparator = std::pair<int, int>;   // after it, first holds the minimum and second the maximum

// Batcher's odd-even merge sort for n wires (padded to a power of two, padding wires dropped: they
// hold +infinity, so comparators touching them never exchange).
std::vector<Comparator> batcher(int n) {
  std::vector<Comparator> net;
  int size = 1;
  while (size < n) size <<= 1;
  for (int p = 1; p < size; p <<= 1)
    for (int k = p; k >= 1; k >>= 1)
      for (int j = k % p; j + k < size; j += 2 * k)
        for (int i = 0; i < k && i + j + k < size; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n) net.emplace_back(i + j, i + j + k);
  return net;
}

struct Network {
  int window = 0;
  int output = 0;                   // wire that holds the selected value
  std::vector<Comparator> column;   // sorts one column of `window` values
  std::vector<Comparator> select;   // over wires dy * window + dx (dy: position in the sorted column dx)
};

// Drops the comparators that never exchange when every column enters sorted. By the 0-1 principle it
// suffices to try inputs of zeros and ones with sorted columns: (w + 1)^w of them, run bit-parallel.
std::vector<Comparator> drop_idle(const std::vector<Comparator>& net, int w) {
  const int n = w * w;
  size_t vectors = 1;
  for (int i = 0; i < w; ++i) vectors *= static_cast<size_t>(w + 1);
  const size_t words = (vectors + 63) / 64;
  std::vector<uint64_t> bits(static_cast<size_t>(n) * words, 0);
  for (size_t v = 0; v < vectors; ++v) {
    size_t digits = v;
    for (int dx = 0; dx < w; ++dx) {
      const int zeros = static_cast<int>(digits % (w + 1));
      digits /= static_cast<size_t>(w + 1);
      for (int dy = zeros; dy < w; ++dy)
        bits[static_cast<size_t>(dy * w + dx) * words + v / 64] |= uint64_t{1} << (v % 64);
    }
  }
  std::vector<Comparator> kept;
  for (const auto& [a, b] : net) {
    uint64_t* pa = &bits[static_cast<size_t>(a) * words];
    uint64_t* pb = &bits[static_cast<size_t>(b) * words];
    uint64_t swaps = 0;
    for (size_t i = 0; i < words; ++i) {
      const uint64_t x = pa[i], y = pb[i];
      swaps |= x & ~y;
      pa[i] = x & y;
      pb[i] = x | y;
    }
    if (swaps != 0) kept.emplace_back(a, b);
  }
  return kept;
}

// Keeps only the comparators on which the wanted output depends.
std::vector<Comparator> keep_needed(const std::vector<Comparator>& net, int n, int output) {
  std::vector<char> needed(n, 0);
  needed[output] = 1;
  std::vector<Comparator> kept;
  for (auto it = net.rbegin(); it != net.rend(); ++it)
    if (needed[it->first] || needed[it->second]) {
      needed[it->first] = needed[it->second] = 1;
      kept.push_back(*it);
    }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

std::shared_ptr<const Network> network_for(int w, int output) {
  static std::mutex lock;
  static std::map<int, std::vector<Comparator>> sorters;   // per window, idle comparators dropped
  static std::map<std::pair<int, int>, std::shared_ptr<const Network>> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = cache[{w, output}];
  if (!slot) {
    auto sorter = sorters.find(w);
    if (sorter == sorters.end())
      // The idle-comparator search tries (w + 1)^w inputs: affordable up to 7 x 7 windows.
      sorter = sorters.emplace(w, w <= 7 ? drop_idle(batcher(w * w), w) : batcher(w * w)).first;
    auto net = std::make_shared<Network>();
    net->window = w;
    net->output = output;
    net->column = batcher(w);
    net->select = keep_needed(sorter->second, w * w, output);
    slot = net;
  }
  return slot;
}

constexpr size_t kChunk = 64;

// By value: the reference-returning standard forms keep the compiler from plain byte min and max.
inline uint8_t min8(uint8_t a, uint8_t b) {
  return a < b ? a : b;
}
inline uint8_t max8(uint8_t a, uint8_t b) {
  return a < b ? b : a;
}

// Applies the comparators to rows of kChunk bytes.
inline void run(const std::vector<Comparator>& net, uint8_t (*v)[kChunk]) {
  for (const auto& [a, b] : net) {
    uint8_t* __restrict pa = v[a];
    uint8_t* __restrict pb = v[b];
    for (size_t i = 0; i < kChunk; ++i) {
      const uint8_t x = pa[i], y = pb[i];
      pa[i] = x < y ? x : y;
      pb[i] = x < y ? y : x;
    }
  }
}

// ---- The 5 x 5 median with its network fixed at compile time ----
// The same construction as above, evaluated by the compiler, so that every comparator becomes two
// instructions on 16 columns held in registers.

constexpr int kFixedW = 5, kFixedN = 25, kFixedOutput = 12;

struct FixedNetwork {
  std::array<Comparator, 160> c{};
  size_t count = 0;
};

constexpr FixedNetwork fixed_median5() {
  FixedNetwork full;
  int size = 32;
  for (int p = 1; p < size; p <<= 1)
    for (int k = p; k >= 1; k >>= 1)
      for (int j = k % p; j + k < size; j += 2 * k)
        for (int i = 0; i < k && i + j + k < size; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < kFixedN)
            full.c[full.count++] = {i + j, i + j + k};
  // Idle comparators for sorted columns, by the 0-1 inputs (6^5 of them).
  constexpr size_t kVectors = 7776, kWords = (kVectors + 63) / 64;
  std::array<uint64_t, kFixedN * kWords> bits{};
  for (size_t v = 0; v < kVectors; ++v) {
    size_t digits = v;
    for (int dx = 0; dx < kFixedW; ++dx) {
      const int zeros = static_cast<int>(digits % 6);
      digits /= 6;
      for (int dy = zeros; dy < kFixedW; ++dy) bits[(dy * kFixedW + dx) * kWords + v / 64] |= uint64_t{1} << (v % 64);
    }
  }
  FixedNetwork busy;
  for (size_t n = 0; n < full.count; ++n) {
    const auto [a, b] = full.c[n];
    uint64_t swaps = 0;
    for (size_t i = 0; i < kWords; ++i) {
      const uint64_t x = bits[a * kWords + i], y = bits[b * kWords + i];
      swaps |= x & ~y;
      bits[a * kWords + i] = x & y;
      bits[b * kWords + i] = x | y;
    }
    if (swaps != 0) busy.c[busy.count++] = full.c[n];
  }
  // Only what the median depends on, in order.
  std::array<bool, kFixedN> needed{};
  needed[kFixedOutput] = true;
  std::array<bool, 160> keep{};
  for (size_t n = busy.count; n-- > 0;)
    if (needed[busy.c[n].first] || needed[busy.c[n].second]) {
      needed[busy.c[n].first] = needed[busy.c[n].second] = true;
      keep[n] = true;
    }
  FixedNetwork out;
  for (size_t n = 0; n < busy.count; ++n)
    if (keep[n]) out.c[out.count++] = busy.c[n];
  return out;
}

constexpr FixedNetwork kMedian5 = fixed_median5();

typedef uint8_t Lanes __attribute__((vector_size(16)));

template <size_t... I>
inline void run_fixed(Lanes* v, std::index_sequence<I...>) {
  (
      [&] {
        constexpr int a = kMedian5.c[I].first, b = kMedian5.c[I].second;
        const Lanes x = v[a], y = v[b];
        v[a] = x < y ? x : y;
        v[b] = x < y ? y : x;
      }(),
      ...);
}

// Outputs [x, x + 16) of a row from the five sorted columns.
inline void median5_lanes(const uint8_t* sorted, size_t pitch, size_t x, int bpp, uint8_t* out) {
  Lanes v[kFixedN];
  for (int dy = 0; dy < kFixedW; ++dy)
    for (int dx = 0; dx < kFixedW; ++dx)
      std::memcpy(&v[dy * kFixedW + dx], sorted + dy * pitch + x + static_cast<ptrdiff_t>(dx - 2) * bpp, 16);
  run_fixed(v, std::make_index_sequence<kMedian5.count>{});
  std::memcpy(out + x, &v[kFixedOutput], 16);
}

// One pass, in place. Rows are done bottom to top; the rows below the current one that its window
// still reads were already written, so their input values are kept in a ring of t + 1 saved rows.
// Rows of the scratch buffers lie a little more than a row apart: rows of power-of-two lengths would
// otherwise share their low address bits, and loads would wait on unrelated stores.
size_t scratch_pitch(size_t row_bytes) {
  return (row_bytes + 63) / 64 * 64 + 192;
}

bool rank_pass(const PixelRows& img, const Network& net, uint8_t* ring, uint8_t* sorted, uint8_t (*wires)[kChunk]) {
  const int w = net.window, t = (w - 1) / 2, bpp = img.bytes_per_pixel();
  const size_t row_bytes = static_cast<size_t>(img.width) * bpp, pitch = scratch_pitch(row_bytes);
  const size_t begin = static_cast<size_t>(t) * bpp, end = row_bytes - begin;
  auto saved = [&](int q) { return ring + static_cast<size_t>(q % (t + 1)) * pitch; };
  auto source = [&](int q, int r) -> const uint8_t* { return q <= r ? saved(q) : img.row(q); };
  for (int q = 0; q < t; ++q) std::memcpy(saved(q), img.row(q), row_bytes);
  for (int r = t; r <= img.height - 1 - t; ++r) {
    std::memcpy(saved(r), img.row(r), row_bytes);
    // Sorted columns of the w rows r - t .. r + t: sorted + dy * pitch.
    if (w == 3) {
      const uint8_t* __restrict a = source(r - 1, r);
      const uint8_t* __restrict b = source(r, r);
      const uint8_t* __restrict c = source(r + 1, r);
      uint8_t* __restrict lo = sorted;
      uint8_t* __restrict mid = sorted + pitch;
      uint8_t* __restrict hi = sorted + 2 * pitch;
      for (size_t i = 0; i < row_bytes; ++i) {
        const uint8_t p = a[i], q = b[i], z = c[i];
        const uint8_t x = p < q ? p : q, y = p < q ? q : p;
        const uint8_t m = y < z ? y : z;
        lo[i] = x < z ? x : z;
        hi[i] = y < z ? z : y;
        mid[i] = x < m ? m : x;
      }
    } else {
      for (int dy = 0; dy < w; ++dy) std::memcpy(sorted + dy * pitch, source(r - t + dy, r), row_bytes);
      for (const auto& [a, b] : net.column) {
        uint8_t* __restrict pa = sorted + a * pitch;
        uint8_t* __restrict pb = sorted + b * pitch;
        for (size_t i = 0; i < row_bytes; ++i) {
          const uint8_t x = pa[i], y = pb[i];
          pa[i] = x < y ? x : y;
          pb[i] = x < y ? y : x;
        }
      }
    }
    uint8_t* out = img.row(r);
    if (w == 3 && net.output == 4) {
      // The median of nine from sorted columns: the median of the largest low, the median middle
      // and the smallest high of the three columns.
      const uint8_t* lo = sorted;
      const uint8_t* mid = sorted + pitch;
      const uint8_t* hi = sorted + 2 * pitch;
      for (size_t i = begin; i < end; ++i) {
        const uint8_t a = max8(max8(lo[i - bpp], lo[i]), lo[i + bpp]);
        const uint8_t c = min8(min8(hi[i - bpp], hi[i]), hi[i + bpp]);
        const uint8_t m0 = mid[i - bpp], m1 = mid[i], m2 = mid[i + bpp];
        const uint8_t b = max8(min8(m0, m1), min8(max8(m0, m1), m2));
        out[i] = max8(min8(a, b), min8(max8(a, b), c));
      }
      continue;
    }
    if (w == kFixedW && net.output == kFixedOutput && end - begin >= 16) {
      // The last block overlaps the one before: it reads the sorted copy, so it recomputes the same.
      for (size_t x = begin;; x += 16) {
        if (x + 16 > end) x = end - 16;
        median5_lanes(sorted, pitch, x, bpp, out);
        if (x + 16 == end) break;
      }
      continue;
    }
    for (size_t x = begin; x < end; x += kChunk) {
      const size_t len = std::min(kChunk, end - x);
      for (int dy = 0; dy < w; ++dy)
        for (int dx = 0; dx < w; ++dx) {
          const uint8_t* s = sorted + dy * pitch + x + static_cast<ptrdiff_t>(dx - t) * bpp;
          std::memcpy(wires[dy * w + dx], s, len);
        }
      run(net.select, wires);
      std::memcpy(out + x, wires[net.output], len);
    }
  }
  return true;
}

}   // namespace

int pd_rank_filter(PackedDib* dib, int window, int passes, int rank) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != 8 && img.bit_count != 24) return 1;
  // An even or non-positive window has no centre; the filter sheet passes 3, 5 or 7.
  if (window < 1 || window % 2 == 0 || window > 15) return 0;
  if (passes <= 0 || window == 1 || img.width < window || img.height < window) return 1;
  const int n = window * window;
  const int index = std::clamp(static_cast<int>(static_cast<int64_t>(rank) * (n - 1) / 100), 0, n - 1);
  const std::shared_ptr<const Network> net = network_for(window, index);
  const size_t row_bytes = static_cast<size_t>(img.width) * img.bytes_per_pixel();
  const size_t pitch = scratch_pitch(row_bytes);
  zv::filters::Scratch ring = zv::filters::scratch(pitch * ((window + 1) / 2));
  zv::filters::Scratch sorted = zv::filters::scratch(pitch * window);
  std::unique_ptr<uint8_t[][kChunk]> wires(new (std::nothrow) uint8_t[n][kChunk]);
  if (!ring || !sorted || !wires) return 0;
  for (int pass = 0; pass < passes; ++pass) rank_pass(img, *net, ring.get(), sorted.get(), wires.get());
  return 1;
}
