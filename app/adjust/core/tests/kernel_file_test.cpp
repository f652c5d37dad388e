// The kernel files read within their bounds, written in the marked form, and the editor's rules.
#include "app/adjust/core/kernel_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/adjust/core/filter_rules.h"
#include "app/image/filters/enhance.h"

namespace zv::adjust {
namespace {

void Put(std::vector<uint8_t>* out, int32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A 3 x 3 record with two points; the name in bytes (older form) or UTF-16.
void PutRecord(std::vector<uint8_t>* out, const std::string& name, bool wide, int32_t dx = 1, int32_t dy = -1) {
  for (int32_t v : {3, 3, 1, 1, 2, 7}) Put(out, v);
  Put(out, 0), Put(out, 0), Put(out, dx), Put(out, dy);
  Put(out, static_cast<int32_t>(name.size()));
  for (char c : name) {
    out->push_back(static_cast<uint8_t>(c));
    if (wide) out->push_back(0);
  }
  Put(out, 0), Put(out, 5);
}

std::vector<std::u16string> Names(const KernelFileContents& c) {
  std::vector<std::u16string> out;
  for (const KERNAL* k : c.kernels) out.emplace_back(k->name);
  return out;
}

TEST(KernelFile, BuiltinListsRoundTripInTheMarkedForm) {
  for (bool elements : {true, false}) {
    std::vector<KERNAL*> list = BuiltinKernelList(elements);
    ASSERT_EQ(list.size(), elements ? 9u : 25u);
    const std::vector<uint8_t> bytes = WriteKernelFile(list);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\xff\xff\xff\xff", 4), 0);
    KernelFileContents back = ReadKernelFile(bytes.data(), bytes.size());
    EXPECT_TRUE(back.marked);
    EXPECT_FALSE(back.damaged);
    ASSERT_EQ(back.kernels.size(), list.size());
    EXPECT_EQ(WriteKernelFile(back.kernels), bytes);
    FreeKernels(&back.kernels);
    FreeKernels(&list);
  }
  // The lists' order is the one of the names the page shows.
  std::vector<KERNAL*> elements = BuiltinKernelList(true), kernels = BuiltinKernelList(false);
  EXPECT_EQ(std::u16string(elements.front()->name), u"Circle 5x5");
  EXPECT_EQ(std::u16string(elements.back()->name), u"Square 2x2");
  EXPECT_EQ(std::u16string(kernels[12]->name), u"sculpt ");
  EXPECT_EQ(std::u16string(kernels.back()->name), u"well 7x7");
  FreeKernels(&elements);
  FreeKernels(&kernels);
}

TEST(KernelFile, OlderFormIsReadAndWrittenBackMarked) {
  std::vector<uint8_t> old;
  Put(&old, 2);
  PutRecord(&old, "edge \xe9", false);   // a byte name in the ANSI code page
  PutRecord(&old, "second", false);
  KernelFileContents c = ReadKernelFile(old.data(), old.size());
  EXPECT_FALSE(c.marked);
  EXPECT_FALSE(c.damaged);
  EXPECT_EQ(Names(c), (std::vector<std::u16string>{u"edge \u00e9", u"second"}));
  ASSERT_EQ(c.kernels[0]->count, 2);
  EXPECT_EQ(c.kernels[0]->bias, 7);
  EXPECT_EQ(c.kernels[0]->points[1].x, 1);
  EXPECT_EQ(c.kernels[0]->points[1].y, -1);
  EXPECT_EQ(c.kernels[0]->weights[1], 5);
  std::vector<uint8_t> marked;
  Put(&marked, -1);
  Put(&marked, 2);
  PutRecord(&marked, "edge \xe9", true);
  PutRecord(&marked, "second", true);
  EXPECT_EQ(WriteKernelFile(c.kernels), marked);
  FreeKernels(&c.kernels);
}

// Damaged files: only the whole, valid records before the damage are kept; nothing is read past the
// end (the sanitizer build checks that on the exact-size copies).
TEST(KernelFile, DamageKeepsOnlyTheWholeRecordsBeforeIt) {
  std::vector<uint8_t> good;
  Put(&good, -1);
  Put(&good, 2);
  PutRecord(&good, "one", true);
  const size_t first_end = good.size();
  PutRecord(&good, "two", true);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t kept;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t{0}, size_t{3}, size_t{6}, first_end - 1, first_end, first_end + 20, good.size() - 1})
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)),
                     cut >= first_end ? 1u : 0u});
  auto patched = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  const size_t second = first_end;
  cases.push_back({"huge count", patched(4, 0x7fffffff), 2});
  cases.push_back({"negative count", patched(4, -5), 0});
  cases.push_back({"width 0", patched(second, 0), 1});
  cases.push_back({"width 10", patched(second, 10), 1});
  cases.push_back({"x offset outside", patched(second + 8, 3), 1});
  cases.push_back({"points beyond the box", patched(second + 16, 10), 1});
  cases.push_back({"negative points", patched(second + 16, -1), 1});
  cases.push_back({"point outside the box", patched(second + 32, 2), 1});
  cases.push_back({"negative name length", patched(second + 40, -1), 1});
  cases.push_back({"huge name length", patched(second + 40, 0x40000000), 1});
  for (Case& c : cases) {
    std::vector<uint8_t> exact(c.bytes);
    KernelFileContents r = ReadKernelFile(exact.data(), exact.size());
    EXPECT_TRUE(r.damaged) << c.what << " " << c.bytes.size();
    EXPECT_EQ(r.kernels.size(), c.kept) << c.what << " " << c.bytes.size();
    for (const KERNAL* k : r.kernels) EXPECT_TRUE(KernelIsValid(k)) << c.what;
    FreeKernels(&r.kernels);
  }
}

TEST(KernelEditor, OnesAreStoredAsWeightZeroAndShownAsOne) {
  // Row by row from the top: a cross of 1s with a 4 at the centre, centre (1, 1).
  const std::vector<int> cells = {0, 1, 0, 1, 4, 1, 0, 1, 0};
  KERNAL* k = KernelFromCells(cells, 3, 3, 1, 1, -3, u"cross");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->count, 5);
  EXPECT_EQ(k->bias, -3);
  // The first point is the top cell: column 1, row 0, dy upwards.
  EXPECT_EQ(k->points[0].x, 0);
  EXPECT_EQ(k->points[0].y, 1);
  EXPECT_EQ(k->weights[0], 0);
  EXPECT_EQ(k->points[2].x, 0);
  EXPECT_EQ(k->points[2].y, 0);
  EXPECT_EQ(k->weights[2], 4);
  EXPECT_EQ(KernelCells(k), cells);
  pd_kernal_free(k);
  EXPECT_EQ(KernelFromCells(std::vector<int>(9, 0), 3, 3, 1, 1, 0, u"empty"), nullptr);
}

TEST(KernelEditor, SizeStepMovesTheCentre) {
  struct Case {
    GridCentre old;
    int w, h;
    GridCentre now;
  } cases[] = {
      {{4, 4}, 4, 5, {0, 2}},   // the centre left the box: first column
      {{2, 2}, 4, 5, {1, 2}},
      {{0, 0}, 9, 1, {4, 0}},
  };
  for (const Case& c : cases) {
    const GridCentre got = CentreAfterSizeStep(c.old, c.w, c.h);
    EXPECT_EQ(got.x, c.now.x);
    EXPECT_EQ(got.y, c.now.y);
  }
}

TEST(FilterRules, ChoicesRunTheirOperations) {
  FilterValues v;
  EXPECT_EQ(v.strength, 10);
  EXPECT_EQ(v.enhance.window, 56);
  EXPECT_STREQ(reinterpret_cast<const char*>(EnhanceSizeLabel(3, 2)), reinterpret_cast<const char*>(u"9 x 9"));
  EXPECT_TRUE(EnhanceOptions(8).rank);
  EXPECT_FALSE(EnhanceOptions(7).strength);
  EXPECT_TRUE(EnhanceOptions(4).equalize);
  for (int kind = 6; kind <= 9; ++kind) {
    EXPECT_FALSE(MorphologyKindOffered(kind, 24));
    EXPECT_TRUE(MorphologyKindOffered(kind, 8));
  }
  // Median on 24 bits: each channel at rank 50, whatever the rank shown for Rank.
  PackedDib* a = dib_create(9, 7, 24);
  uint8_t* px = dib_bits(a);
  for (size_t i = 0; i < dib_stride(9, 24) * 7; ++i) px[i] = static_cast<uint8_t>(i * 37 % 251);
  PackedDib* b = dib_duplicate(a);
  v.enhance.kind = 7;
  v.enhance.rank = 90;
  v.enhance.size = 1;
  v.passes = 2;
  ASSERT_NE(RunEnhanceFilter(a, v), 0);
  ASSERT_NE(pd_rank_filter(b, 5, 2, 50), 0);
  EXPECT_EQ(std::memcmp(a, b, dib_total_size(a)), 0);
  // Gradient on 24 bits is refused, not run.
  v.morphology.kind = 6;
  EXPECT_EQ(RunMorphologyFilter(a, v), 0);
  dib_free(a);
  dib_free(b);
}

}   // namespace
}   // namespace zv::adjust
