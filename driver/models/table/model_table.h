// The driver's model table: one entry per supported USB product variant, mapping its product ids to
// the model class that drives it and to the variant's descriptor. Filled once at library load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/camera_model.h"

namespace zv::models {

constexpr unsigned kModelCount = 18;

// Builds the camera object of a model class for one device: the camera id text, the registry base of
// the stored settings (or null), the white-balance mode (nonzero: temperature and tint) and the
// variant's descriptor. Answers the new camera object or null. Filled in by the driver.
using ModelCreateFunction = void* (*)(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                                      const ModelDescriptor* descriptor);

struct ModelTableEntry;
using ModelRegisterFunction = void (*)(ModelTableEntry* entry, ModelDescriptor** descriptorField,
                                       ModelDescriptor* slots, unsigned slotCount);

struct ModelTableEntry {
  uint16_t productIds[3];   // 0 marks an empty place
  uint16_t reserved;        // always 0
  ModelCreateFunction create;
  ModelRegisterFunction registerModel;
  ModelDescriptor* descriptor;   // null until registered
};

// The model classes, in the order of their first table entry.
enum class ModelClass : uint8_t {
  Ketlar27195KPB,
  Ketlar27195KPBV2,
  Ketlar27195KPBV3,
  Ketlar27195KMA,
  Ketlar27195KMAV3,
  Ketlar27195KMB,
  Ketlar27195KMBV3,
  Sarnex60917KMB,
  Sarnex60917KPB,
  Tobrin35284KPB,
  Ombrel48362KPA,
  Tarvek48362KPA,
  Sarnex60917KPBV2,
  Sarnex60917KMBV2,
  Tarvek48362KPB,
};
constexpr unsigned kModelClassCount = 15;

extern ModelTableEntry ModelTable[kModelCount];
extern ModelDescriptor g_ModelDescriptors[kModelCount];

// Runs every entry's register function once, in table order. Called at library load; later calls do
// nothing.
void RegisterModels();

// The first entry (table order) one of whose nonzero product ids equals `productId`; null for 0 or an
// id that no entry carries. The vendor id is never part of the match.
const ModelTableEntry* FindModelByProductId(uint16_t productId);

// The model class of a table entry and the name of its settings key (the product name without the
// "(USB2.0)" ending, shared by both variants of a class).
ModelClass ModelClassOf(const ModelTableEntry& entry);
const char16_t* ModelSettingsKey(const ModelTableEntry& entry);

// What the model flags allow of a trigger mode (camera option 11: 0 video, 1 software, 2 external)
// and of a trigger request for `frames` frames.
enum class FlagCheck : uint8_t { Accepted, InvalidArgument, NotImplemented };
constexpr FlagCheck CheckTriggerMode(uint32_t flags, uint32_t mode) {
  if (mode > 2) return FlagCheck::InvalidArgument;
  if (mode == 0) return FlagCheck::Accepted;
  if ((flags & MODELFLAG_TRIGGER_MASK) == 0)   // the driver alone carries out software triggers
    return mode == 1 ? FlagCheck::Accepted : FlagCheck::NotImplemented;
  uint32_t needed = mode == 1 ? MODELFLAG_TRIGGER_SOFTWARE : MODELFLAG_TRIGGER_EXTERNAL;
  return (flags & needed) ? FlagCheck::Accepted : FlagCheck::NotImplemented;
}
constexpr FlagCheck CheckTriggerCount(uint32_t flags, uint32_t frames) {
  return (flags & MODELFLAG_TRIGGER_SINGLE) && frames > 1 ? FlagCheck::InvalidArgument : FlagCheck::Accepted;
}
// Whether the high-bit-depth camera options (6 and 12) exist.
constexpr bool HasHighBitDepth(uint32_t flags) {
  return (flags & MODELFLAG_BITDEPTH_MASK) != 0;
}

// Installs the create function of a model class into every entry of that class.
void SetModelCreateFunction(ModelClass modelClass, ModelCreateFunction create);

}   // namespace zv::models
