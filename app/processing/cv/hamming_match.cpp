// Both directions of the two-nearest-neighbour search from one pass over every descriptor pair: the
// descriptors packed into 64-bit words, each pair's distance the population count of their exclusive
// or, offered to the row's and to the column's two best in the order the library's matcher sees them.
#include "app/processing/cv/hamming_match.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

struct NearestTwo {
  int d0 = INT_MAX, d1 = INT_MAX;
  int i0 = -1, i1 = -1;
};

// The library's insertion for k = 2: a distance enters below the second best, and goes first only
// when strictly below the best, so of equal distances the one offered first stays in front.
inline void Offer(NearestTwo& n, int d, int index) {
  if (d >= n.d1) return;
  if (n.d0 > d) {
    n.d1 = n.d0, n.i1 = n.i0;
    n.d0 = d, n.i0 = index;
  } else {
    n.d1 = d, n.i1 = index;
  }
}

// Rows of a CV_8U matrix as `words` 64-bit words each, the last one padded with zero bits.
std::vector<uint64_t> Pack(const cv::Mat& m, size_t words) {
  std::vector<uint64_t> packed(size_t(m.rows) * words, 0);
  for (int r = 0; r < m.rows; ++r) std::memcpy(&packed[size_t(r) * words], m.ptr(r), size_t(m.cols));
  return packed;
}

template <size_t kWords>
__attribute__((always_inline)) inline int Distance(const uint64_t* p, const uint64_t* q, size_t words) {
  int d = 0;
  if constexpr (kWords != 0) {
    for (size_t w = 0; w < kWords; ++w) d += __builtin_popcountll(p[w] ^ q[w]);
  } else {
    for (size_t w = 0; w < words; ++w) d += __builtin_popcountll(p[w] ^ q[w]);
  }
  return d;
}

// Rows of `a` in order, and for each the rows of `b` in order: every row's and every column's offers
// arrive by ascending index, as in the matcher's own loops.
template <size_t kWords>
__attribute__((always_inline)) inline void Sweep(const uint64_t* a, size_t rows_a, const uint64_t* b, size_t rows_b,
                                                 size_t words, NearestTwo* row, NearestTwo* col) {
  for (size_t i = 0; i < rows_a; ++i) {
    const uint64_t* p = a + i * words;
    NearestTwo best = row[i];
    for (size_t j = 0; j < rows_b; ++j) {
      const int d = Distance<kWords>(p, b + j * words, words);
      Offer(best, d, int(j));
      Offer(col[j], d, int(i));
    }
    row[i] = best;
  }
}

// Descriptors of 57 to 64 bytes (AKAZE's full MLDB descriptor has 61) and of 25 to 32 bytes take
// unrolled forms.
__attribute__((always_inline)) inline void SweepAnyWidth(const uint64_t* a, size_t rows_a, const uint64_t* b,
                                                         size_t rows_b, size_t words, NearestTwo* row,
                                                         NearestTwo* col) {
  if (words == 8)
    Sweep<8>(a, rows_a, b, rows_b, words, row, col);
  else if (words == 4)
    Sweep<4>(a, rows_a, b, rows_b, words, row, col);
  else
    Sweep<0>(a, rows_a, b, rows_b, words, row, col);
}

// The population count is one instruction where the processor has it; the portable form is the
// compiler's bit arithmetic.
__attribute__((target("popcnt"))) void SweepWithPopcnt(const uint64_t* a, size_t rows_a, const uint64_t* b,
                                                       size_t rows_b, size_t words, NearestTwo* row, NearestTwo* col) {
  SweepAnyWidth(a, rows_a, b, rows_b, words, row, col);
}

void SweepPortable(const uint64_t* a, size_t rows_a, const uint64_t* b, size_t rows_b, size_t words, NearestTwo* row,
                   NearestTwo* col) {
  SweepAnyWidth(a, rows_a, b, rows_b, words, row, col);
}

// The trains in groups of eight, word-major: word w of trains 8g to 8g + 7 side by side (zero words
// past the last train), so that one vector instruction gives eight distances.
std::vector<uint64_t> PackGroups(const std::vector<uint64_t>& packed, size_t rows, size_t words) {
  std::vector<uint64_t> groups((rows + 7) / 8 * words * 8, 0);
  for (size_t j = 0; j < rows; ++j)
    for (size_t w = 0; w < words; ++w) groups[(j / 8 * words + w) * 8 + j % 8] = packed[j * words + w];
  return groups;
}

// Eight pairs at a time: one query word broadcast against the same word of eight trains, for four
// queries at once so that each train word is read once for all four. Most groups hold no distance
// below the query's or any column's second best and are passed over at once; the others are offered
// query by query and lane by lane, so every offer arrives in the scalar sweep's order.
template <size_t kWords>
__attribute__((target("avx512f,avx512vpopcntdq"), always_inline)) inline void SweepVectors(
    const uint64_t* a, size_t rows_a, const uint64_t* groups, size_t rows_b, size_t words, NearestTwo* row,
    NearestTwo* col) {
  constexpr size_t kQueries = 4;
  const size_t n_groups = (rows_b + 7) / 8;
  std::vector<int64_t> col_d1(n_groups * 8, INT64_MAX);   // each column's second best, for the quick test
  for (size_t j = 0; j < rows_b; ++j) col_d1[j] = col[j].d1;
  const __mmask8 last = rows_b % 8 != 0 ? __mmask8((1u << (rows_b % 8)) - 1) : __mmask8(0xFF);
  for (size_t i0 = 0; i0 < rows_a; i0 += kQueries) {
    const size_t nq = std::min(kQueries, rows_a - i0);
    NearestTwo best[kQueries];
    const uint64_t* query[kQueries];
    for (size_t q = 0; q < kQueries; ++q) {
      // Past the last query the first one stands in; its distances are not offered.
      query[q] = a + (i0 + (q < nq ? q : 0)) * words;
      if (q < nq) best[q] = row[i0 + q];
    }
    for (size_t g = 0; g < n_groups; ++g) {
      const uint64_t* t = groups + g * words * 8;
      // Four accumulators by name, so that they stay in registers.
      __m512i d0 = _mm512_setzero_si512(), d1 = d0, d2 = d0, d3 = d0;
      const size_t n_words = kWords != 0 ? kWords : words;
#pragma GCC unroll 8
      for (size_t w = 0; w < n_words; ++w) {
        const __m512i train = _mm512_loadu_si512(t + w * 8);
        const __m512i x0 = _mm512_xor_si512(_mm512_set1_epi64(int64_t(query[0][w])), train);
        const __m512i x1 = _mm512_xor_si512(_mm512_set1_epi64(int64_t(query[1][w])), train);
        const __m512i x2 = _mm512_xor_si512(_mm512_set1_epi64(int64_t(query[2][w])), train);
        const __m512i x3 = _mm512_xor_si512(_mm512_set1_epi64(int64_t(query[3][w])), train);
        d0 = _mm512_add_epi64(d0, _mm512_popcnt_epi64(x0));
        d1 = _mm512_add_epi64(d1, _mm512_popcnt_epi64(x1));
        d2 = _mm512_add_epi64(d2, _mm512_popcnt_epi64(x2));
        d3 = _mm512_add_epi64(d3, _mm512_popcnt_epi64(x3));
      }
      const __m512i d[kQueries] = {d0, d1, d2, d3};
      const __mmask8 valid = g + 1 == n_groups ? last : __mmask8(0xFF);
      const __m512i col_limit = _mm512_loadu_si512(&col_d1[g * 8]);
      __mmask8 for_row[kQueries], for_col[kQueries], any = 0;
      for (size_t q = 0; q < nq; ++q) {
        for_row[q] = _mm512_mask_cmplt_epi64_mask(valid, d[q], _mm512_set1_epi64(best[q].d1));
        for_col[q] = _mm512_mask_cmplt_epi64_mask(valid, d[q], col_limit);
        any |= for_row[q] | for_col[q];
      }
      if (any == 0) continue;
      for (size_t q = 0; q < nq; ++q) {
        if ((for_row[q] | for_col[q]) == 0) continue;
        alignas(64) int64_t lanes[8];
        _mm512_store_si512(lanes, d[q]);
        for (unsigned lane = 0; lane < 8; ++lane) {
          const size_t j = g * 8 + lane;
          if (for_row[q] & (1u << lane)) Offer(best[q], int(lanes[lane]), int(j));
          // Offer tests again: the column's limit may have dropped with an earlier query of this block.
          if (for_col[q] & (1u << lane)) {
            Offer(col[j], int(lanes[lane]), int(i0 + q));
            col_d1[j] = col[j].d1;
          }
        }
      }
    }
    for (size_t q = 0; q < nq; ++q) row[i0 + q] = best[q];
  }
}

__attribute__((target("avx512f,avx512vpopcntdq"))) void SweepWithAvx512(const uint64_t* a, size_t rows_a,
                                                                        const uint64_t* groups, size_t rows_b,
                                                                        size_t words, NearestTwo* row,
                                                                        NearestTwo* col) {
  if (words == 8)
    SweepVectors<8>(a, rows_a, groups, rows_b, words, row, col);
  else
    SweepVectors<0>(a, rows_a, groups, rows_b, words, row, col);
}

bool HasAvx512Popcount() {
  __builtin_cpu_init();   // the processor model may not be read yet where this runs from a module's start
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
}

bool HasPopcount() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}

void ToList(const std::vector<NearestTwo>& nearest, KnnList& list) {
  list.assign(nearest.size(), {});
  for (size_t q = 0; q < nearest.size(); ++q) {
    const NearestTwo& n = nearest[q];
    auto& entry = list[q];
    if (n.i0 < 0) continue;
    entry.emplace_back(int(q), n.i0, 0, float(n.d0));
    if (n.i1 >= 0) entry.emplace_back(int(q), n.i1, 0, float(n.d1));
  }
}

}   // namespace

bool HammingFormAvailable(HammingForm form) {
  static const bool avx512 = HasAvx512Popcount(), popcnt = HasPopcount();
  return form == HammingForm::kVector ? avx512 : form == HammingForm::kPopcount ? popcnt : true;
}

void HammingNearestTwoBothWays(const cv::Mat& a, const cv::Mat& b, KnnList& a_to_b, KnnList& b_to_a, HammingForm form) {
  CV_Assert(a.type() == CV_8UC1 && b.type() == CV_8UC1 && (a.empty() || b.empty() || a.cols == b.cols));
  a_to_b.clear();
  b_to_a.clear();
  // The library's matcher gives no lists at all when either side has no descriptors.
  if (a.empty() || b.empty()) return;
  const size_t words = (size_t(a.cols) + 7) / 8;
  const std::vector<uint64_t> pa = Pack(a, words), pb = Pack(b, words);
  std::vector<NearestTwo> row(size_t(a.rows)), col(size_t(b.rows));
  if (form == HammingForm::kFastest)
    form = HammingFormAvailable(HammingForm::kVector)     ? HammingForm::kVector
           : HammingFormAvailable(HammingForm::kPopcount) ? HammingForm::kPopcount
                                                          : HammingForm::kPortable;
  if (!HammingFormAvailable(form)) form = HammingForm::kPortable;
  if (form == HammingForm::kVector) {
    const std::vector<uint64_t> groups = PackGroups(pb, col.size(), words);
    SweepWithAvx512(pa.data(), row.size(), groups.data(), col.size(), words, row.data(), col.data());
  } else {
    (form == HammingForm::kPopcount ? SweepWithPopcnt : SweepPortable)(pa.data(), row.size(), pb.data(), col.size(),
                                                                       words, row.data(), col.data());
  }
  ToList(row, a_to_b);
  ToList(col, b_to_a);
}
