// Both directions of the two-nearest-neighbour search from one pass over every descriptor pair: the
// descriptors packed into 64-bit words, each pair's distance the population count of their exclusive
// or, offered to the row's and to the column's two best in the order the library's matcher sees them.
#include "app/processing/cv/hamming_match.h"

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

void HammingNearestTwoBothWays(const cv::Mat& a, const cv::Mat& b, KnnList& a_to_b, KnnList& b_to_a) {
  CV_Assert(a.type() == CV_8UC1 && b.type() == CV_8UC1 && (a.empty() || b.empty() || a.cols == b.cols));
  a_to_b.clear();
  b_to_a.clear();
  // The library's matcher gives no lists at all when either side has no descriptors.
  if (a.empty() || b.empty()) return;
  const size_t words = (size_t(a.cols) + 7) / 8;
  const std::vector<uint64_t> pa = Pack(a, words), pb = Pack(b, words);
  std::vector<NearestTwo> row(size_t(a.rows)), col(size_t(b.rows));
  static const bool popcnt = [] {
    __builtin_cpu_init();   // the processor model may not be read yet where this runs from a module's start
    return __builtin_cpu_supports("popcnt") != 0;
  }();
  (popcnt ? SweepWithPopcnt : SweepPortable)(pa.data(), row.size(), pb.data(), col.size(), words, row.data(),
                                             col.data());
  ToList(row, a_to_b);
  ToList(col, b_to_a);
}
