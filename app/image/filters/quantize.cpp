// The colour network: 2^bits neurons in the colour cube, trained by a Kohonen self-organising map on
// a sample of the pixels (the NeuQuant method), each pixel then mapped to its nearest neuron.
#include "app/image/filters/quantize.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/image/filters/pixels.h"

using zv::filters::PixelRows;

namespace {

// Converts a packed bitmap to another depth by building a new block and swapping it in for the
// caller's. Palette sources are first widened to 24 bits, since training and matching read blue,
// green and red triples; a lower target then gets a table of trained colours. The steps share one
// network's arrays and depend on their order: learn moves neurons in fixed point, unbias turns
// them into bytes and numbers them, the table is written in that numbering, build_index sorts by
// green, and lookup searches the sorted arrays but answers with the number from before the sort.
constexpr int kNetBiasShift = 4;   // network values carry 4 fraction bits
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;                        // 64
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);   // 65536
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDec = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);   // 262144
constexpr int kCycles = 100;
constexpr int kSampleFactor = 10;
constexpr int kPrimes[] = {499, 491, 487, 503};

// The network of one quantisation; it lives for the call only.
struct Network {
  int size;
  std::vector<int> b, g, r, pos;   // per neuron; pos is its number once unbiased
  // radpower has one weight per step of the widest radius: 32 for 256 neurons, 2 for 16 and none
  // for 2, where neighbours are never moved.
  std::vector<int> freq, bias, radpower;
  // Maps a green byte to the position in the sorted arrays where lookup starts.
  int index[256] = {};
  // Borrowed from the source block, which must stay allocated while the network learns.
  const uint8_t* bytes;
  size_t length;

  // pd_quant_init
  Network(const uint8_t* data, size_t n, int bits)
      : size(1 << bits),
        b(size),
        g(size),
        r(size),
        pos(size),
        freq(size),
        bias(size),
        radpower(size >> 3),
        bytes(data),
        length(n) {
    for (int i = 0; i < size; ++i) {
      // Neurons start evenly spaced on the grey diagonal: with 16 of them, neuron 3 gets (3 << 12)
      // / 16 = 768, which is level 48 with 4 fraction bits.
      b[i] = g[i] = r[i] = (i << (kNetBiasShift + 8)) / size;
      freq[i] = kIntBias / size;
      bias[i] = 0;
    }
  }

  // pd_quant_contest: the winner by biased distance; the nearest neuron gains frequency.
  int contest(int cb, int cg, int cr) {
    int best = 0x7fffffff, best_biased = 0x7fffffff, best_pos = -1, best_biased_pos = -1;
    for (int i = 0; i < size; ++i) {
      const int dist = std::abs(b[i] - cb) + std::abs(g[i] - cg) + std::abs(r[i] - cr);
      if (dist < best) best = dist, best_pos = i;
      // Coming nearest lowers a neuron's bias, which lengthens its distance here and lets rarely
      // used neurons win. One gain costs 65536, and 65536 >> 12 = 16 is one colour level in
      // network units.
      const int biased = dist - (bias[i] >> (kIntBiasShift - kNetBiasShift));
      if (biased < best_biased) best_biased = biased, best_biased_pos = i;
      // The decay moves 1/1024 of the frequency back into the bias, so old wins are gradually
      // forgiven. The shift gives 0 while freq is below 1024.
      const int beta_freq = freq[i] >> kBetaShift;
      freq[i] -= beta_freq;
      bias[i] += beta_freq << kGammaShift;
    }
    // The unbiased nearest neuron pays for the win, even when a different one is returned to be
    // trained.
    freq[best_pos] += kBeta;
    bias[best_pos] -= kBetaGamma;
    return best_biased_pos;
  }

  // pd_quant_alter_single
  void alter_single(int alpha, int i, int cb, int cg, int cr) {
    // The full alpha of 1024 puts the neuron exactly on the sample; 512 would move it half way.
    b[i] -= alpha * (b[i] - cb) / kInitAlpha;
    g[i] -= alpha * (g[i] - cg) / kInitAlpha;
    r[i] -= alpha * (r[i] - cr) / kInitAlpha;
  }

  // pd_quant_alter_neighbours
  void alter_neighbours(int rad, int i, int cb, int cg, int cr) {
    // Both limits are exclusive, so at most rad - 1 neurons move on each side, m stays below rad,
    // and radpower is not read past the entries set_powers filled.
    const int lo = i - rad < -1 ? -1 : i - rad, hi = i + rad > size ? size : i + rad;
    for (int j = i + 1, k = i - 1, m = 1; j < hi || k > lo; ++m) {
      const int a = radpower[m];
      if (j < hi) {
        // The largest product, 262144 * 4080, is about 1.07 billion and still fits an int; more
        // fraction bits would overflow it.
        b[j] -= a * (b[j] - cb) / kAlphaRadBias;
        g[j] -= a * (g[j] - cg) / kAlphaRadBias;
        r[j] -= a * (r[j] - cr) / kAlphaRadBias;
        ++j;
      }
      if (k > lo) {
        b[k] -= a * (b[k] - cb) / kAlphaRadBias;
        g[k] -= a * (g[k] - cg) / kAlphaRadBias;
        r[k] -= a * (r[k] - cr) / kAlphaRadBias;
        --k;
      }
    }
  }

  void set_powers(int alpha, int rad) {
    // Weights fall off as a parabola: for rad 32 and k 16, (1024 - 256) * 256 / 1024 = 192, three
    // quarters of alpha. A rad of 0 skips the loop and so the division.
    for (int k = 0; k < rad; ++k) radpower[k] = alpha * (((rad * rad - k * k) * kRadBias) / (rad * rad));
  }

  // The byte at position p of the stream; the stream's last pixel may be cut short by the end of the
  // rows, and bytes beyond it read as 0 rather than outside the block.
  int byte_at(size_t p) const { return p < length ? bytes[p] : 0; }

  // pd_quant_learn
  void learn() {
    const int alphadec = 30 + (kSampleFactor - 1) / 3;
    // One pixel in ten is sampled. Below 30 bytes there are no samples, and the neurons keep their
    // grey ramp.
    const size_t samples = length / (3 * kSampleFactor);
    // Fewer than 100 samples would make the phase length 0; one sample per phase at the least.
    const size_t delta = samples / kCycles == 0 ? 1 : samples / kCycles;
    int alpha = kInitAlpha;
    int radius = (size >> 3) * kRadiusBias;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    set_powers(alpha, rad);
    size_t step = 3 * static_cast<size_t>(kPrimes[3]);
    // A stride built on a prime that does not divide the length keeps the wrapping walk from
    // falling into a short cycle. 503 is the fallback and is not tested.
    for (int i = 0; i < 3; ++i)
      if (length % kPrimes[i] != 0) {
        step = 3 * static_cast<size_t>(kPrimes[i]);
        break;
      }
    size_t p = 0;
    for (size_t i = 0; i < samples;) {
      const int cb = byte_at(p) << kNetBiasShift, cg = byte_at(p + 1) << kNetBiasShift,
                cr = byte_at(p + 2) << kNetBiasShift;
      const int j = contest(cb, cg, cr);
      alter_single(alpha, j, cb, cg, cr);
      if (rad != 0) alter_neighbours(rad, j, cb, cg, cr);
      p += step;
      while (p >= length) p -= length;
      ++i;
      // After each phase alpha loses 1/33 and the radius 1/30: 1024 becomes 993, and 2048 becomes
      // 1980, a rad of 30. The powers depend on both, so they are recomputed.
      if (i % delta == 0) {
        alpha -= alpha / alphadec;
        radius -= radius / kRadiusDec;
        rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        set_powers(alpha, rad);
      }
    }
  }

  // pd_quant_unbias
  void unbias() {
    for (int i = 0; i < size; ++i) {
      for (int* v : {&b[i], &g[i], &r[i]}) {
        // Adding 8 before the shift rounds to the nearest level; a value of 4088 or more would
        // give 256, hence the cap.
        const int t = (*v + (1 << (kNetBiasShift - 1))) >> kNetBiasShift;
        *v = t > 255 ? 255 : t;
      }
      // Recorded before the sort, because this number is the colour-table index.
      pos[i] = i;
    }
  }

  // pd_quant_build_index: selection sort by green, then the green index.
  void build_index() {
    int previous = 0, start = 0;
    for (int i = 0; i < size; ++i) {
      int small = i, small_g = g[i];
      for (int j = i + 1; j < size; ++j)
        if (g[j] < small_g) small = j, small_g = g[j];
      if (small != i) {
        std::swap(b[i], b[small]);
        std::swap(g[i], g[small]);
        std::swap(r[i], r[small]);
        std::swap(pos[i], pos[small]);
      }
      // A new green value closes the previous run, whose index becomes its midpoint, and unused
      // greens in between point at the new run. Sorted greens 0, 0, 5, 9 give index[0] = 1,
      // index[1..4] = 2, index[5] = 2 and index[6..9] = 3.
      if (small_g != previous) {
        index[previous] = (start + i) >> 1;
        for (int j = previous + 1; j < small_g; ++j) index[j] = i;
        previous = small_g;
        start = i;
      }
    }
    index[previous] = (start + size - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j) index[j] = size - 1;
  }

  // pd_quant_lookup
  int lookup(int cb, int cg, int cr) const {
    // 1000 exceeds the largest possible distance, 3 * 255 = 765, so the first neuron examined is
    // accepted and best does not stay -1.
    int best_d = 1000, best = -1;
    int i = index[cg], j = i - 1;
    while (i < size || j >= 0) {
      if (i < size) {
        int dist = g[i] - cg;
        // Greens only grow in this direction, so once the green gap alone reaches the best
        // distance no later neuron can beat it. The downward search stops by the same rule.
        if (dist >= best_d) {
          i = size;
        } else {
          dist = std::abs(dist) + std::abs(b[i] - cb);
          if (dist < best_d) {
            dist += std::abs(r[i] - cr);
            // Strictly less, so on a tie the neuron found first stays.
            if (dist < best_d) best_d = dist, best = pos[i];
          }
          ++i;
        }
      }
      if (j >= 0) {
        int dist = cg - g[j];
        if (dist >= best_d) {
          j = -1;
        } else {
          dist = std::abs(dist) + std::abs(b[j] - cb);
          if (dist < best_d) {
            dist += std::abs(r[j] - cr);
            if (dist < best_d) best_d = dist, best = pos[j];
          }
          --j;
        }
      }
    }
    return best;
  }
};

// Stores the depth in bits even when it returns false.
bool header_depth(const PackedDib* dib, int& bits) {
  bits = dib_bit_count(dib);
  return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

// Header of dib with a new depth and table length; the block holds header, table and rows.
PackedDib* new_block(const PackedDib* dib, int bits, unsigned entries) {
  // The const_cast only serves to obtain the view; dib is read, not written.
  const PixelRows img = zv::filters::pixel_rows(const_cast<PackedDib*>(dib));
  const bool info = img.info;
  const size_t stride = dib_stride(img.width, bits);
  const size_t table = static_cast<size_t>(entries) * (info ? 4 : 3);
  if (stride == 0 || img.height == 0) return nullptr;
  auto* out = static_cast<PackedDib*>(dib_calloc(dib->biSize + table + stride * img.height));
  if (out == nullptr) return nullptr;
  std::memcpy(out, dib, dib->biSize);
  // Only the info header can record the table length; the core header has no such field.
  if (info) {
    out->biBitCount = static_cast<uint16_t>(bits);
    out->biClrUsed = entries;
    if (bits <= 8) out->biClrImportant = 0;
  } else {
    reinterpret_cast<DibCoreHeader*>(out)->bcBitCount = static_cast<uint16_t>(bits);
  }
  return out;
}

// Step 2: a palette image as 24 bits, rows taken from each pixel's colour-table entry.
PackedDib* expand(const PackedDib* dib) {
  PackedDib* out = new_block(dib, 24, 0);
  if (out == nullptr) return nullptr;
  const PixelRows src = zv::filters::pixel_rows(const_cast<PackedDib*>(dib));
  const PixelRows dst = zv::filters::pixel_rows(out);
  for (int r = 0; r < src.height; ++r) {
    uint8_t* p = dst.row(r);
    // Rows are padded differently at the two depths, so each side uses its own stride.
    for (int c = 0; c < src.width; ++c, p += 3) src.entry(src.index(c, r), p[0], p[1], p[2]);
  }
  return out;
}

}   // namespace

int pd_color_quantize(PackedDib** pdib, int bits) {
  if (pdib == nullptr || *pdib == nullptr) return 0;
  int source_bits;
  if (!header_depth(*pdib, source_bits) || bits == source_bits) return 0;
  // The target is checked before anything changes, so a refused call leaves the image as it was.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return 0;
  if (dib_width(*pdib) <= 0 || dib_height(*pdib) <= 0) return 0;
  // The wide block replaces the caller's at once, so a later failure leaves *pdib on a live 24-bit
  // image, not on freed memory.
  if (source_bits != 24) {
    PackedDib* wide = expand(*pdib);
    if (wide == nullptr) return 0;
    dib_free(*pdib);
    *pdib = wide;
  }
  if (bits == 24) return 1;
  PackedDib* src = *pdib;
  const unsigned entries = 1u << bits;
  PackedDib* out = new_block(src, bits, entries);
  if (out == nullptr) return 0;
  const PixelRows in = zv::filters::pixel_rows(src);
  const PixelRows dst = zv::filters::pixel_rows(out);
  try {
    // The network's vectors throw when memory runs out, which the handler below turns into a
    // return of 0.
    Network net(in.bits, in.bytes(), bits);
    net.learn();
    net.unbias();
    // pd_quant_write_table: entries in neuron order.
    uint8_t* table = reinterpret_cast<uint8_t*>(out) + out->biSize;
    const int entry = dst.info ? 4 : 3;
    for (int i = 0; i < net.size; ++i) {
      table[i * entry] = static_cast<uint8_t>(net.b[i]);
      table[i * entry + 1] = static_cast<uint8_t>(net.g[i]);
      table[i * entry + 2] = static_cast<uint8_t>(net.r[i]);
    }
    // Must follow the table write: sorting moves the colours out of neuron order, and the pixel
    // numbers would no longer match their entries.
    net.build_index();
    for (int r = 0; r < in.height; ++r) {
      const uint8_t* p = in.row(r);
      for (int c = 0; c < in.width; ++c, p += 3)
        dst.set_index(c, r, static_cast<unsigned>(net.lookup(p[0], p[1], p[2])));
    }
  } catch (const std::bad_alloc&) {
    dib_free(out);
    return 0;
  }
  // The source is released only now, because training and mapping read its rows.
  dib_free(src);
  *pdib = out;
  return 1;
}
