/*
 * Holds the supported camera models as constant rows and turns them, at library load, into the
 * table that lookups by USB product id search. Row K and table entry K belong together: the
 * entry's register function copies ids and descriptor values from that row into the entry and a
 * free descriptor slot. Model class and settings key stay in the rows, so their accessors go back
 * through the entry's position. Create functions are installed separately, per class.
 */
#include "driver/models/table/model_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace zv::models {
namespace {

// One product variant. Places left out of ids and sizes become 0, and previewCount is the number
// of sizes copied, so it must not exceed 3.
struct ModelRow {
  uint16_t ids[3];
  const char16_t* name;
  const char16_t* settingsKey;
  ModelClass modelClass;
  uint32_t flags;
  uint32_t maxSpeed;
  uint32_t previewCount;
  uint32_t stillCount;
  ModelResolution sizes[3];
};

constexpr uint32_t kKetlar = MODELFLAG_CMOS | MODELFLAG_REAPPLY_ROI | MODELFLAG_ST4;   // 0x209
// With these flags CheckTriggerMode accepts mode 1 but not mode 2, and CheckTriggerCount refuses
// more than one frame.
constexpr uint32_t kTrigger = MODELFLAG_TRIGGER_SOFTWARE | MODELFLAG_TRIGGER_SINGLE;
// The USB flag is left to the rows, where it separates the two variants: USB30 gives 0x92241,
// USB20 gives 0x92301.
constexpr uint32_t kTarvek =
    MODELFLAG_CMOS | MODELFLAG_ST4 | MODELFLAG_BITDEPTH12 | MODELFLAG_FAN | MODELFLAG_TRIGGER_SOFTWARE;
#define KETLAR_SIZES           \
  {                            \
    {1280, 960}, {640, 480}, { \
      0, 0                     \
    }                          \
  }
#define M7_SIZES                \
  {                             \
    {1920, 1200}, {960, 600}, { \
      0, 0                      \
    }                           \
  }

// The order is binding, since RegisterEntry and IndexOf go by position alone. A USB 2.0 row
// repeats the class and settings key of its USB 3.0 row: 0x3723 and 0x4723 are both Ombrel48362KPA
// with the key DuskroverM7.
constexpr std::array<ModelRow, kModelCount> kRows{{
    {{0xB122}, u"DuskroverPilotc", u"DuskroverPilotc", ModelClass::Ketlar27195KPB, kKetlar, 4, 2, 0, KETLAR_SIZES},
    {{0xB123},
     u"DuskroverPilotc",
     u"DuskroverPilotc",
     ModelClass::Ketlar27195KPBV2,
     kKetlar | MODELFLAG_BITDEPTH12,
     4,
     2,
     0,
     KETLAR_SIZES},
    {{0xB133, 0xD133},
     u"DuskroverPilotc",
     u"DuskroverPilotc",
     ModelClass::Ketlar27195KPBV3,
     kKetlar | MODELFLAG_BITDEPTH12 | kTrigger,
     4,
     2,
     0,
     KETLAR_SIZES},
    {{0xB121},
     u"DuskroverVLm",
     u"DuskroverVLm",
     ModelClass::Ketlar27195KMA,
     kKetlar | MODELFLAG_MONO | MODELFLAG_BITDEPTH12,
     4,
     2,
     0,
     KETLAR_SIZES},
    {{0xB135},
     u"DuskroverVLm",
     u"DuskroverVLm",
     ModelClass::Ketlar27195KMAV3,
     kKetlar | MODELFLAG_MONO | MODELFLAG_BITDEPTH12 | kTrigger,
     4,
     2,
     0,
     KETLAR_SIZES},
    {{0xB124},
     u"DuskroverPilotm",
     u"DuskroverPilotm",
     ModelClass::Ketlar27195KMB,
     kKetlar | MODELFLAG_MONO | MODELFLAG_BITDEPTH12,
     4,
     2,
     0,
     KETLAR_SIZES},
    {{0xB134},
     u"DuskroverPilotm",
     u"DuskroverPilotm",
     ModelClass::Ketlar27195KMBV3,
     kKetlar | MODELFLAG_MONO | MODELFLAG_BITDEPTH12 | kTrigger,
     4,
     2,
     0,
     KETLAR_SIZES},
    {{0x8047},
     u"DuskroverK9m",
     u"DuskroverK9m",
     ModelClass::Sarnex60917KMB,
     MODELFLAG_CCD | MODELFLAG_MONO,
     1,
     1,
     0,
     {{748, 578}}},
    {{0x8046}, u"DuskroverK9c", u"DuskroverK9c", ModelClass::Sarnex60917KPB, MODELFLAG_CCD, 1, 1, 0, {{748, 576}}},
    {{0xF312},
     u"DuskroverPlanet3c",
     u"DuskroverPlanet3c",
     ModelClass::Tobrin35284KPB,
     MODELFLAG_CMOS,
     2,
     3,
     3,
     {{2048, 1536}, {1024, 768}, {684, 512}}},
    {{0x3723},
     u"DuskroverM7",
     u"DuskroverM7",
     ModelClass::Ombrel48362KPA,
     MODELFLAG_CMOS | MODELFLAG_USB30 | MODELFLAG_BITDEPTH12,
     2,
     2,
     2,
     M7_SIZES},
    {{0x4723},
     u"DuskroverM7(USB2.0)",
     u"DuskroverM7",
     ModelClass::Ombrel48362KPA,
     MODELFLAG_CMOS | MODELFLAG_USB20 | MODELFLAG_BITDEPTH12,
     2,
     2,
     2,
     M7_SIZES},
    {{0xE317},
     u"DuskroverQM7",
     u"DuskroverQM7",
     ModelClass::Tarvek48362KPA,
     kTarvek | MODELFLAG_USB30,
     2,
     2,
     0,
     M7_SIZES},
    {{0xE217},
     u"DuskroverQM7(USB2.0)",
     u"DuskroverQM7",
     ModelClass::Tarvek48362KPA,
     kTarvek | MODELFLAG_USB20,
     2,
     2,
     0,
     M7_SIZES},
    {{0x804A},
     u"DuskroverK9c",
     u"DuskroverK9c",
     ModelClass::Sarnex60917KPBV2,
     MODELFLAG_CCD | MODELFLAG_TRIGGER_SOFTWARE,
     1,
     1,
     0,
     {{748, 576}}},
    {{0x804C},
     u"DuskroverK9m",
     u"DuskroverK9m",
     ModelClass::Sarnex60917KMBV2,
     MODELFLAG_CCD | MODELFLAG_MONO | MODELFLAG_TRIGGER_SOFTWARE,
     1,
     1,
     0,
     {{748, 578}}},
    {{0x3008},
     u"DuskroverQM7X",
     u"DuskroverQM7X",
     ModelClass::Tarvek48362KPB,
     kTarvek | MODELFLAG_USB30,
     2,
     1,
     0,
     {{1920, 1200}}},
    {{0x300D},
     u"DuskroverQM7X(USB2.0)",
     u"DuskroverQM7X",
     ModelClass::Tarvek48362KPB,
     kTarvek | MODELFLAG_USB20,
     2,
     1,
     0,
     {{1920, 1200}}},
}};
#undef KETLAR_SIZES
#undef M7_SIZES

// The register function of table position K: writes the product ids, takes the first free slot and
// fills it with the row's constants.
template <size_t K>
void RegisterEntry(ModelTableEntry* entry, ModelDescriptor** descriptorField, ModelDescriptor* slots,
                   unsigned slotCount) {
  const ModelRow& row = kRows[K];
  // The ids go in before the slot search, so they are set even when no slot is free and the
  // descriptor stays null.
  std::copy(std::begin(row.ids), std::end(row.ids), entry->productIds);
  entry->reserved = 0;
  ModelDescriptor* slot = nullptr;
  for (unsigned i = 0; i < slotCount; ++i) {
    // A null name marks a free slot, and filling it makes it taken. In table order entry 0 gets
    // slot 0, entry 1 slot 1 and so on; a second run for an entry would use up another slot.
    if (slots[i].productName == nullptr) {
      slot = &slots[i];
      break;
    }
  }
  if (slot == nullptr) return;
  *descriptorField = slot;
  slot->productName = row.name;
  slot->flags = row.flags;
  slot->maxSpeed = row.maxSpeed;
  slot->previewResolutionCount = row.previewCount;
  slot->stillResolutionCount = row.stillCount;
  std::memset(slot->resolutions, 0, sizeof slot->resolutions);
  // The memset leaves the sizes after previewCount at 0: for 0x3008, with a count of 1, only
  // 1920x1200 is set.
  std::copy_n(row.sizes, row.previewCount, slot->resolutions);
}

template <size_t... K>
constexpr std::array<ModelTableEntry, kModelCount> MakeTable(std::index_sequence<K...>) {
  // The pack expands once for each K from 0 to 17, so each entry points to the RegisterEntry
  // instance bound to its own row.
  return {{ModelTableEntry{{0, 0, 0}, 0, nullptr, &RegisterEntry<K>, nullptr}...}};
}

constexpr auto kInitialTable = MakeTable(std::make_index_sequence<kModelCount>{});

// The entry must be an element of ModelTable itself: a copy has another address and would give a
// meaningless index into kRows.
size_t IndexOf(const ModelTableEntry& entry) {
  return size_t(&entry - ModelTable);
}

}   // namespace

// A plain array cannot be initialised from a std::array, hence the list. Raising kModelCount needs
// a further element here, or that entry's registerModel is null when RegisterModels calls it.
ModelTableEntry ModelTable[kModelCount] = {
    kInitialTable[0],  kInitialTable[1],  kInitialTable[2],  kInitialTable[3],  kInitialTable[4],  kInitialTable[5],
    kInitialTable[6],  kInitialTable[7],  kInitialTable[8],  kInitialTable[9],  kInitialTable[10], kInitialTable[11],
    kInitialTable[12], kInitialTable[13], kInitialTable[14], kInitialTable[15], kInitialTable[16], kInitialTable[17],
};
ModelDescriptor g_ModelDescriptors[kModelCount] = {};

void RegisterModels() {
  static std::once_flag once;
  // Threads that arrive during the first call wait here until the whole table is filled.
  std::call_once(once, [] {
    for (ModelTableEntry& entry : ModelTable)
      entry.registerModel(&entry, &entry.descriptor, g_ModelDescriptors, kModelCount);
  });
}

// The table is filled when the library is loaded, before any caller can look a camera up.
static const bool g_modelsRegistered = (RegisterModels(), true);

const ModelTableEntry* FindModelByProductId(uint16_t productId) {
  if (productId == 0) return nullptr;
  for (const ModelTableEntry& entry : ModelTable)
    for (uint16_t id : entry.productIds)
      if (id != 0 && id == productId) return &entry;
  return nullptr;
}

ModelClass ModelClassOf(const ModelTableEntry& entry) {
  return kRows[IndexOf(entry)].modelClass;
}

const char16_t* ModelSettingsKey(const ModelTableEntry& entry) {
  return kRows[IndexOf(entry)].settingsKey;
}

// Works before or after registration, since RegisterEntry leaves create alone. Passing null takes
// the function out again.
void SetModelCreateFunction(ModelClass modelClass, ModelCreateFunction create) {
  for (size_t k = 0; k < kModelCount; ++k)
    if (kRows[k].modelClass == modelClass) ModelTable[k].create = create;
}

}   // namespace zv::models
