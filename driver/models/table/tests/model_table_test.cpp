/*
 * Checks the registered table against a hand-written copy of its rows, then the lookups, the
 * create hook, the slot search and the header helpers for triggers, bit depth and MulDiv32. The
 * tests share the global table, which is filled once per process, so a test that changes an entry
 * must put it back. The case without a free slot uses a local entry and local slots, because
 * registration takes up the global ones.
 */
#include "driver/models/table/model_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/models/table/register_sink.h"

using namespace zv::models;

namespace {

// A string object makes the comparisons look at the characters and not at the pointers. The name
// must not be null.
std::u16string Name(const ModelDescriptor* d) {
  return d->productName;
}

struct Row {
  unsigned pos;
  uint16_t id;
  const char16_t* name;
  uint32_t flags;
  uint32_t maxSpeed, preview, still;
  uint32_t w0, h0, w1, h1, w2, h2;
  const char16_t* key;
};

// Written out as numbers and not taken from kRows, so that a changed flag constant or a moved row
// shows up. Row 2, for example, has 0x209 | 0x2000 | 0x280000 = 0x282209.
const Row kExpected[] = {
    {0, 0xB122, u"DuskroverPilotc", 0x209, 4, 2, 0, 1280, 960, 640, 480, 0, 0, u"DuskroverPilotc"},
    {1, 0xB123, u"DuskroverPilotc", 0x2209, 4, 2, 0, 1280, 960, 640, 480, 0, 0, u"DuskroverPilotc"},
    {2, 0xB133, u"DuskroverPilotc", 0x282209, 4, 2, 0, 1280, 960, 640, 480, 0, 0, u"DuskroverPilotc"},
    {3, 0xB121, u"DuskroverVLm", 0x2219, 4, 2, 0, 1280, 960, 640, 480, 0, 0, u"DuskroverVLm"},
    {4, 0xB135, u"DuskroverVLm", 0x282219, 4, 2, 0, 1280, 960, 640, 480, 0, 0, u"DuskroverVLm"},
    {5, 0xB124, u"DuskroverPilotm", 0x2219, 4, 2, 0, 1280, 960, 640, 480, 0, 0, u"DuskroverPilotm"},
    {6, 0xB134, u"DuskroverPilotm", 0x282219, 4, 2, 0, 1280, 960, 640, 480, 0, 0, u"DuskroverPilotm"},
    {7, 0x8047, u"DuskroverK9m", 0x14, 1, 1, 0, 748, 578, 0, 0, 0, 0, u"DuskroverK9m"},
    {8, 0x8046, u"DuskroverK9c", 0x4, 1, 1, 0, 748, 576, 0, 0, 0, 0, u"DuskroverK9c"},
    {9, 0xF312, u"DuskroverPlanet3c", 0x1, 2, 3, 3, 2048, 1536, 1024, 768, 684, 512, u"DuskroverPlanet3c"},
    {10, 0x3723, u"DuskroverM7", 0x2041, 2, 2, 2, 1920, 1200, 960, 600, 0, 0, u"DuskroverM7"},
    {11, 0x4723, u"DuskroverM7(USB2.0)", 0x2101, 2, 2, 2, 1920, 1200, 960, 600, 0, 0, u"DuskroverM7"},
    {12, 0xE317, u"DuskroverQM7", 0x92241, 2, 2, 0, 1920, 1200, 960, 600, 0, 0, u"DuskroverQM7"},
    {13, 0xE217, u"DuskroverQM7(USB2.0)", 0x92301, 2, 2, 0, 1920, 1200, 960, 600, 0, 0, u"DuskroverQM7"},
    {14, 0x804A, u"DuskroverK9c", 0x80004, 1, 1, 0, 748, 576, 0, 0, 0, 0, u"DuskroverK9c"},
    {15, 0x804C, u"DuskroverK9m", 0x80014, 1, 1, 0, 748, 578, 0, 0, 0, 0, u"DuskroverK9m"},
    {16, 0x3008, u"DuskroverQM7X", 0x92241, 2, 1, 0, 1920, 1200, 0, 0, 0, 0, u"DuskroverQM7X"},
    {17, 0x300D, u"DuskroverQM7X(USB2.0)", 0x92301, 2, 1, 0, 1920, 1200, 0, 0, 0, 0, u"DuskroverQM7X"},
};

TEST(ModelTable, EveryEntryHoldsItsSlotAndRow) {
  RegisterModels();
  for (const Row& r : kExpected) {
    SCOPED_TRACE(r.pos);
    const ModelTableEntry& e = ModelTable[r.pos];
    // Entry and slot share a position because registration runs in table order and takes the first
    // free slot. A mismatch ends the test before the descriptor is read.
    ASSERT_EQ(e.descriptor, &g_ModelDescriptors[r.pos]);
    EXPECT_EQ(e.productIds[0], r.id);
    EXPECT_EQ(e.productIds[2], 0);
    EXPECT_EQ(e.reserved, 0);
    EXPECT_EQ(e.create, nullptr);
    const ModelDescriptor* d = e.descriptor;
    EXPECT_EQ(Name(d), r.name);
    EXPECT_EQ(d->flags, r.flags);
    EXPECT_EQ(d->maxSpeed, r.maxSpeed);
    EXPECT_EQ(d->previewResolutionCount, r.preview);
    EXPECT_EQ(d->stillResolutionCount, r.still);
    const uint32_t sizes[6] = {r.w0, r.h0, r.w1, r.h1, r.w2, r.h2};
    for (unsigned i = 0; i < kMaxModelResolutions; ++i) {
      uint32_t w = i < 3 ? sizes[2 * i] : 0, h = i < 3 ? sizes[2 * i + 1] : 0;
      EXPECT_EQ(d->resolutions[i].width, w) << i;
      EXPECT_EQ(d->resolutions[i].height, h) << i;
    }
    EXPECT_EQ(std::u16string(ModelSettingsKey(e)), r.key);
    // The first match wins, so this also shows that no earlier entry carries the same id.
    EXPECT_EQ(FindModelByProductId(r.id), &e);
  }
}

TEST(ModelTable, SecondRegistrationChangesNothing) {
  RegisterModels();
  RegisterModels();
  for (unsigned k = 0; k < kModelCount; ++k) EXPECT_EQ(ModelTable[k].descriptor, &g_ModelDescriptors[k]);
}

TEST(ModelTable, RowTwoAnswersBothIdsAndEmptyPlacesNeverMatch) {
  EXPECT_EQ(FindModelByProductId(0xB133), &ModelTable[2]);
  EXPECT_EQ(FindModelByProductId(0xD133), &ModelTable[2]);
  // 0 fills the unused places of productIds, yet it must find nothing.
  EXPECT_EQ(FindModelByProductId(0), nullptr);
  EXPECT_EQ(FindModelByProductId(0x1234), nullptr);
  EXPECT_EQ(FindModelByProductId(0xFFFF), nullptr);
}

TEST(ModelTable, Usb2VariantSharesClassAndKeyButNotFlags) {
  const ModelTableEntry* usb2 = FindModelByProductId(0x4723);
  const ModelTableEntry* usb3 = FindModelByProductId(0x3723);
  ASSERT_TRUE(usb2 && usb3);
  EXPECT_EQ(ModelClassOf(*usb2), ModelClass::Ombrel48362KPA);
  EXPECT_EQ(ModelClassOf(*usb3), ModelClass::Ombrel48362KPA);
  EXPECT_EQ(usb2->descriptor->flags & MODELFLAG_USB30, 0u);
  EXPECT_EQ(Name(usb2->descriptor), u"DuskroverM7(USB2.0)");
  EXPECT_EQ(std::u16string(ModelSettingsKey(*usb2)), std::u16string(ModelSettingsKey(*usb3)));
}

// Hands the descriptor back as the camera object, so the test can see which argument arrived;
// nothing is built.
void* FakeCreate(const char16_t*, const char16_t*, uint8_t, const ModelDescriptor* d) {
  return const_cast<ModelDescriptor*>(d);
}

TEST(ModelTable, CreateHookReachesEveryEntryOfTheClassOnly) {
  SetModelCreateFunction(ModelClass::Tarvek48362KPA, &FakeCreate);
  for (unsigned k = 0; k < kModelCount; ++k) EXPECT_EQ(ModelTable[k].create != nullptr, k == 12 || k == 13) << k;
  const ModelTableEntry* e = FindModelByProductId(0xE217);
  EXPECT_EQ(e->create(u"id", nullptr, 0, e->descriptor), e->descriptor);
  // The table outlives this test, and the row test expects null here if the tests run shuffled or
  // repeated.
  SetModelCreateFunction(ModelClass::Tarvek48362KPA, nullptr);
}

TEST(ModelTable, CopiedDescriptorKeepsItsNameAndBitDepth) {
  for (const ModelTableEntry& e : ModelTable) {
    ModelDescriptor copy;
    // The byte copy carries the name pointer, not the text; it stays valid because the names are
    // string literals.
    std::memcpy(&copy, e.descriptor, sizeof copy);
    EXPECT_EQ(copy.productName, e.descriptor->productName);
    int depth = ModelMaxBitDepth(copy.flags);
    // 8 bits are expected where the 12-bit flag 0x2000 is absent: the CCD rows, row 0 with 0x209
    // and row 9 with 0x1.
    if (copy.flags & MODELFLAG_CCD)
      EXPECT_EQ(depth, 8);
    else if (copy.flags == 0x209 || copy.flags == 0x1)
      EXPECT_EQ(depth, 8);
    else
      EXPECT_EQ(depth, 12);
  }
}

// The register function knows its row from its template argument, not from the entry's address, so
// it can fill a local entry.
TEST(ModelTable, RegisterFunctionWithoutFreeSlotLeavesDescriptorNull) {
  ModelDescriptor slots[2] = {};
  slots[0].productName = u"x";
  slots[1].productName = u"y";
  ModelTableEntry entry{};
  ModelTable[10].registerModel(&entry, &entry.descriptor, slots, 2);
  EXPECT_EQ(entry.descriptor, nullptr);
  EXPECT_EQ(entry.productIds[0], 0x3723);

  // Clearing the name frees the slot: the search passes slots[0] and takes slots[1].
  slots[1].productName = nullptr;
  ModelTable[10].registerModel(&entry, &entry.descriptor, slots, 2);
  EXPECT_EQ(entry.descriptor, &slots[1]);
  EXPECT_EQ(slots[1].resolutions[1].width, 960u);
}

TEST(ModelFlags, TriggerRulesAndBitDepth) {
  // 0x282209 has the software flag but not the external one, so mode 2 is refused. 0x14 has no
  // trigger flag, which leaves mode 1 to the driver. 0x100000 is the reverse of the first: mode 2
  // passes and mode 1 does not.
  struct Case {
    uint32_t flags, mode;
    FlagCheck expected;
  } cases[] = {
      {0x282209, 2, FlagCheck::NotImplemented},
      {0x282209, 1, FlagCheck::Accepted},
      {0x282209, 3, FlagCheck::InvalidArgument},
      {0x14, 1, FlagCheck::Accepted},
      {0x14, 2, FlagCheck::NotImplemented},
      {0x80014, 1, FlagCheck::Accepted},
      {0x100000, 1, FlagCheck::NotImplemented},
      {0x100000, 2, FlagCheck::Accepted},
      {0x1, 0, FlagCheck::Accepted},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckTriggerMode(c.flags, c.mode), c.expected) << c.flags << " " << c.mode;
  EXPECT_EQ(CheckTriggerCount(0x282209, 2), FlagCheck::InvalidArgument);
  EXPECT_EQ(CheckTriggerCount(0x282209, 1), FlagCheck::Accepted);
  // Without the single-frame flag no count is refused.
  EXPECT_EQ(CheckTriggerCount(0x80014, 0xFFFF), FlagCheck::Accepted);
  EXPECT_EQ(ModelMaxBitDepth(0x2209), 12);
  EXPECT_EQ(ModelMaxBitDepth(0x209), 8);
  EXPECT_FALSE(HasHighBitDepth(0x209));
  EXPECT_TRUE(HasHighBitDepth(0x2209));
}

TEST(MulDiv32, RoundsAndReportsOverflow) {
  EXPECT_EQ(MulDiv32(25, 156, 3120), 1);
  EXPECT_EQ(MulDiv32(5, 1, 2), 3);
  // Rounding works on the magnitude, (5 + 1) / 2 = 3, and the sign is put back afterwards, so
  // halves move away from zero.
  EXPECT_EQ(MulDiv32(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv32(1, 1, 0), -1);
  EXPECT_EQ(MulDiv32(INT32_MAX, 2, 1), -1);
  // The product 156,000,000,000 needs the 64-bit intermediate; only the quotient has to fit 32
  // bits.
  EXPECT_EQ(MulDiv32(1000000000, 156, 3120), 50000000);
}

}   // namespace
