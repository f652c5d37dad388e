/*
 * Exercises DIB blocks from header to pixels: the header readers, creation and copying, layout,
 * the takeover of codec blocks, the nearest-colour lookup and the splitting of row loops. Header
 * tests fill plain vectors or structs by hand, while tests that create blocks must give them back
 * through dib_free. The codec tests share two globals written by count_release, so each resets the
 * counter before its first call. Expected sizes are spelled out as header plus table plus rows.
 */
#include "app/image/core/dib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/image/core/parallel_rows.h"

namespace {

// The first two fields go into the header; the last two are what the readers should answer.
struct HeaderCase {
  uint16_t bits;
  uint32_t clr_used;
  uint16_t colors;
  uint32_t palette_bytes;
};

class InfoHeaderTable : public ::testing::TestWithParam<HeaderCase> {};

// A biClrUsed of 0 means the full table of the depth, and another value replaces it. The count
// comes back in 16 bits, so 65537 is expected as 1, with 4 bytes of table.
TEST_P(InfoHeaderTable, ColourTableFollowsDepthAndClrUsed) {
  const HeaderCase c = GetParam();
  // Header, the largest table in the cases (256 entries of 4 bytes) and a little room for rows.
  std::vector<uint8_t> block(40 + 1024 + 16);
  DibInfoHeader h{};
  h.biSize = 40;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = c.bits;
  h.biClrUsed = c.clr_used;
  std::memcpy(block.data(), &h, sizeof h);
  EXPECT_EQ(dib_num_colors(block.data()), c.colors);
  EXPECT_EQ(dib_palette_size(block.data()), c.palette_bytes);
  EXPECT_EQ(dib_bits(block.data()), block.data() + 40 + c.palette_bytes);
}

INSTANTIATE_TEST_SUITE_P(Depths, InfoHeaderTable,
                         ::testing::Values(HeaderCase{1, 0, 2, 8}, HeaderCase{1, 2, 2, 8}, HeaderCase{4, 0, 16, 64},
                                           HeaderCase{8, 0, 256, 1024}, HeaderCase{24, 3, 3, 12},
                                           HeaderCase{24, 0, 0, 0}, HeaderCase{16, 0, 0, 0}, HeaderCase{32, 0, 0, 0},
                                           HeaderCase{8, 65537, 1, 4}),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                           // GoogleTest wants unique names of letters, digits and underscores.
                           // Both fields are needed, since depths repeat: bits8_clrused0 and
                           // bits8_clrused65537.
                           return "bits" + std::to_string(info.param.bits) + "_clrused" +
                                  std::to_string(info.param.clr_used);
                         });

TEST(CoreHeader, EightBitTableIsRgbTriples) {
  std::vector<uint8_t> block(12 + 768);
  // Size, width, height, planes and depth. At 8 bits the table has 256 entries of 3 bytes, hence
  // 768.
  DibCoreHeader h{12, 5, 7, 1, 8};
  std::memcpy(block.data(), &h, sizeof h);
  EXPECT_EQ(dib_num_colors(block.data()), 256);
  EXPECT_EQ(dib_palette_size(block.data()), 768u);
  EXPECT_EQ(dib_bits(block.data()), block.data() + 12 + 768);
  EXPECT_EQ(dib_width(block.data()), 5);
  EXPECT_EQ(dib_height(block.data()), 7);
  EXPECT_EQ(dib_bit_count(block.data()), 8);
}

TEST(DibIsColor, GreyRampIsGreyUntilOneEntryDiffers) {
  PackedDib* dib = dib_create(4, 4, 8, true);
  ASSERT_NE(dib, nullptr);
  EXPECT_FALSE(dib_is_color(dib));
  // Entry 100 of a 256-step ramp is (100, 100, 100), so one step of red is the smallest change
  // that makes it a colour.
  dib_colors(dib)[100].rgbRed += 1;
  EXPECT_TRUE(dib_is_color(dib));
  EXPECT_FALSE(dib_is_color(nullptr));
  dib_free(dib);
  PackedDib* rgb = dib_create(4, 4, 24);
  // Without a colour table the block counts as colour, although its pixels are all zero.
  EXPECT_TRUE(dib_is_color(rgb));
  dib_free(rgb);
}

TEST(DibBlock, CreateRecordsSizeAndRowsArePadded) {
  PackedDib* dib = dib_create(3, 2, 24);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib_stride(3, 24), 12u);
  // A row has 9 bytes of pixels and is padded to 12.
  EXPECT_EQ(dib_block_size(dib), 40u + 12 * 2);
  EXPECT_EQ(dib_total_size(dib), 64u);
  EXPECT_EQ(dib_row(dib, 1), dib_bits(dib));   // bottom row first
  PackedDib* copy = dib_duplicate(dib);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, dib, 64), 0);
  dib_free(copy);
  dib_free(dib);
}

TEST(DibBlock, RefusesBadSizesAndDepths) {
  EXPECT_EQ(dib_create(0, 5, 24), nullptr);
  EXPECT_EQ(dib_create(5, -1, 8), nullptr);
  EXPECT_EQ(dib_create(5, 5, 7), nullptr);
  // These sizes need about 1.4e19 bytes, more than PTRDIFF_MAX on a 64-bit system, so no block may
  // come back.
  EXPECT_EQ(dib_create(0x7fffffff, 0x7fffffff, 24), nullptr);
  EXPECT_EQ(dib_stride(-3, 8), 0u);
}

TEST(DibFixClrUsed, FillsOnlyEmptyTableCounts) {
  DibInfoHeader h{};
  h.biSize = 40;
  h.biBitCount = 4;
  dib_fix_clr_used(&h);
  EXPECT_EQ(h.biClrUsed, 16u);
  // Fewer than the 16 entries that 4 bits allow is a valid count and must survive.
  h.biClrUsed = 5;
  dib_fix_clr_used(&h);
  EXPECT_EQ(h.biClrUsed, 5u);
}

}   // namespace

#include "app/image/core/palette.h"

namespace {

TEST(NearestPaletteIndex, PicksClosestAndFirstOfEquals) {
  // Entries are written blue, green, red, so the last two are red 200. Being equal, they show that
  // the lower index wins.
  const DibRgbQuad table[] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 200, 0}, {0, 0, 200, 0}};
  EXPECT_EQ(dib_nearest_palette_index(table, 4, 10, 10, 10), 0u);
  EXPECT_EQ(dib_nearest_palette_index(table, 4, 250, 240, 255), 1u);
  // The squared distance is 10 * 10 = 100 to entry 2, against 190 * 190 = 36100 to black.
  EXPECT_EQ(dib_nearest_palette_index(table, 4, 190, 0, 0), 2u);   // red 190 is nearest entry 2 (red 200)
  EXPECT_EQ(dib_nearest_palette_index(table, 0, 1, 2, 3), 0u);
}

}   // namespace

namespace {

int g_released = 0;
void* g_released_block = nullptr;
// DibReleaseFn is a plain function pointer and carries no state, so the call is recorded in
// globals.
void count_release(void* block) {
  ++g_released;
  g_released_block = block;
}

TEST(DibFromPictio, CopiesHeaderTableAndRowsThenReleasesTheCodecBlock) {
  std::vector<uint8_t> codec(64 + 8, 0xee);   // a codec block with more behind the rows
  DibInfoHeader h{};
  h.biSize = 40;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::memcpy(codec.data(), &h, sizeof h);
  // Each row byte gets its own value, so a copy shifted by even one byte fails the comparison.
  for (int i = 40; i < 64; ++i) codec[i] = static_cast<uint8_t>(i);
  g_released = 0;
  PackedDib* dib = dib_from_pictio(codec.data(), count_release);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(g_released_block, codec.data());
  // 40 + 2 * 12 bytes; the 0xee bytes behind the rows must stay out of the copy.
  EXPECT_EQ(dib_block_size(dib), 64u);
  EXPECT_EQ(std::memcmp(dib, codec.data(), 64), 0);
  dib_free(dib);
}

TEST(DibFromPictio, LongHeadersBecomeInfoHeaders) {
  // A 124-byte header, two table entries of 4 bytes and one 4-byte row.
  std::vector<uint8_t> codec(124 + 8 + 4);
  DibInfoHeader h{};
  h.biSize = 124;
  h.biWidth = 2;
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = 1;
  // Fills only the first 40 bytes; the other 84 of the long header stay zero and should vanish in
  // the copy.
  std::memcpy(codec.data(), &h, sizeof h);
  codec[124 + 4] = 0xff;   // second table entry blue
  codec[132] = 0x40;       // pixels 0, 1
  g_released = 0;
  PackedDib* dib = dib_from_pictio(codec.data(), count_release);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(dib->biSize, 40u);
  EXPECT_EQ(dib_block_size(dib), 40u + 8 + 4);
  EXPECT_EQ(dib_colors(dib)[1].rgbBlue, 0xff);
  EXPECT_EQ(dib_bits(dib)[0], 0x40);
  dib_free(dib);
}

TEST(DibFromPictio, NullAndUnusableBlocksGiveNullButAreStillReleased) {
  g_released = 0;
  EXPECT_EQ(dib_from_pictio(nullptr, count_release), nullptr);
  // With no block there is nothing to hand back, so the release function must not run.
  EXPECT_EQ(g_released, 0);
  std::vector<uint8_t> codec(64);
  DibInfoHeader h{};
  h.biSize = 52;   // no header of this size exists
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = 24;
  std::memcpy(codec.data(), &h, sizeof h);
  EXPECT_EQ(dib_from_pictio(codec.data(), count_release), nullptr);
  h.biSize = 40;
  h.biHeight = 0;
  std::memcpy(codec.data(), &h, sizeof h);
  EXPECT_EQ(dib_from_pictio(codec.data(), count_release), nullptr);
  // One release for the unknown header size and one for the zero height.
  EXPECT_EQ(g_released, 2);
}

TEST(DibLayout, AcceptsOnlyBlocksWhoseRowsFit) {
  PackedDib* dib = dib_create(5, 3, 8);
  DibLayout l;
  ASSERT_TRUE(dib_layout(dib, &l));
  EXPECT_EQ(l.stride, 8u);
  EXPECT_EQ(l.colors, 256u);
  EXPECT_EQ(l.pixels, dib_bits(dib));
  dib->biHeight = 4;   // one row more than the block holds
  EXPECT_FALSE(dib_layout(dib, &l));
  // The height is put back first, so that the header size alone causes the next refusal.
  dib->biHeight = 3;
  dib->biSize = 124;
  EXPECT_FALSE(dib_layout(dib, &l));
  EXPECT_FALSE(dib_layout(nullptr, &l));
  dib_free(dib);
}

// A block's address lies behind its prefix, so the default delete would get a wrong pointer. The
// deleter also frees the blocks when an ASSERT leaves the test early.
struct FreeBlock {
  void operator()(PackedDib* d) const { dib_free(d); }
};
using Block = std::unique_ptr<PackedDib, FreeBlock>;

// A block for writing has dib_create's header and size, and zero padding after each row's pixels.
TEST(DibCreate, BlocksForWritingHaveTheHeaderAndZeroPadding) {
  for (uint16_t bits : {16, 24, 32, 48}) {
    // At 24 bits these widths leave 1, 1 and 0 bytes of padding: 3 of 4, 15 of 16 and 24 of 24
    // bytes used.
    for (int w : {1, 5, 8}) {
      Block plain(dib_create(w, 3, bits));
      // Reuse of freed memory would show stale bytes in the padding if it were not cleared.
      void* junk = dib_alloc(dib_block_size(plain.get()));
      // Has the size of the block created next, so the heap may well hand out this same memory
      // again.
      std::memset(junk, 0xa5, dib_block_size(plain.get()));
      dib_free(junk);
      Block fresh(dib_create_for_writing(w, 3, bits));
      ASSERT_NE(fresh, nullptr);
      ASSERT_EQ(dib_block_size(fresh.get()), dib_block_size(plain.get()));
      // Covers the whole header, so biSizeImage and biClrUsed must match as well.
      EXPECT_EQ(std::memcmp(fresh.get(), plain.get(), sizeof(DibInfoHeader)), 0) << bits << " " << w;
      const size_t stride = dib_stride(w, bits), used = static_cast<size_t>(w) * bits / 8;
      for (int y = 0; y < 3; ++y)
        for (size_t i = used; i < stride; ++i) EXPECT_EQ(dib_bits(fresh.get())[stride * y + i], 0) << bits << " " << w;
    }
  }
  EXPECT_EQ(dib_create_for_writing(4, 4, 8), nullptr);
  EXPECT_EQ(dib_create_for_writing(0, 4, 24), nullptr);
}

#if defined(__linux__)
// A thread pinned to one core gets one worker, and row loops then run on the calling thread alone.
TEST(ParallelRows, ThreadCountFollowsTheAffinityMask) {
  // On Linux sched_setaffinity with 0 changes only the calling thread. Doing it in a thread of its
  // own leaves the test runner free to use its other cores.
  std::thread pinned([] {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // Looks for a core the process is already allowed to use, since core 0 may be outside the
    // mask.
    int first = 0;
    while (!CPU_ISSET(first, &set)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(dib_worker_threads(), 1u);
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<int> elsewhere{0}, rows{0};
    // 1 GiB of work over 4096 rows would be enough for 16 threads, so only the mask can hold it to
    // one.
    dib_parallel_rows(4096, size_t{1} << 30, [&](int a, int b) {
      if (std::this_thread::get_id() != self) ++elsewhere;
      rows += b - a;
    });
    EXPECT_EQ(elsewhere.load(), 0);
    // The range lengths must add up to the full row count.
    EXPECT_EQ(rows.load(), 4096);
  });
  pinned.join();
}
#endif

}   // namespace
