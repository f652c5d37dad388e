// The camera's parameter groups: the list of stored `ParameterGroupEntry` records of one camera model,
// kept in the camera's settings key as a parameter-group image ("pgt", or "pgt@WBRGB" in RGB-gain
// white-balance mode) and stored again after every change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/camera_core/camera_settings_store.h"
#include "shared/pgt_image.h"
#include "shared/parameter_group.h"

class ParameterGroup {
 public:
  // `keyPath` is the camera's key text (its last component names the model), or empty without a key;
  // `store` is null without a key. `tempTintMode` is the white-balance mode (false: RGB gains).
  ParameterGroup(const std::u16string& keyPath, bool tempTintMode, CameraSettingsStore* store);

  size_t Count() const { return groups_.size(); }
  // Copies the group; an index out of range gives an all-zero record.
  void GetGroup(unsigned index, ParameterGroupEntry* out) const;
  // 0; -3 a group with exactly this name exists; -1 the list could not be stored (the group stays).
  int AddGroup(const ParameterGroupEntry& entry);
  // Replaces the group at the index keeping its name: 0, or -1 index out of range or store failed.
  int SetGroup(unsigned index, const ParameterGroupEntry& entry);
  // Replaces the whole list (count 0 empties it) and stores it: 0 or -1.
  int SetGroups(const ParameterGroupEntry* entries, size_t count);

  const char16_t* ModelName() const { return modelName_; }
  bool TempTintMode() const { return tempTintMode_; }
  bool DeviceFilter() const { return deviceFilter_; }
  const char* ValueName() const { return tempTintMode_ ? "pgt" : "pgt@WBRGB"; }
  // Name of the value that keeps a stored list this driver could not read, before it is replaced.
  const char* UnreadValueName() const { return tempTintMode_ ? "pgt.unread" : "pgt@WBRGB.unread"; }

 private:
  void Load();
  int Store();
  void ClearVignetting(ParameterGroupEntry* entry) const;

  CameraSettingsStore* store_;
  bool tempTintMode_;
  bool deviceFilter_ = true;
  char16_t modelName_[kPgtModelNameChars] = {};
  std::vector<ParameterGroupEntry> groups_;
  std::vector<uint8_t> unreadValue_;   // a stored value that did not parse, kept aside before overwriting
};

// Model limits that `ClampParameterGroupEntry` applies beyond the record's own ranges.
struct GroupClampLimits {
  uint16_t gainMin = 100, gainMax = 5000;
  uint32_t expoMin = 244, expoMax = 2000000;
  uint8_t fanMax = 0;   // 0 on a model without a fan
};

// Brings every field with a range into it. Exposure and gain are clamped to the model's ranges too, so a
// stored or imported group never reaches the sensor out of range. Temperature and tint are clamped only
// in temperature/tint mode (in RGB-gain mode they carry gains, which the pipeline clamps).
void ClampParameterGroupEntry(ParameterGroupEntry* entry, bool tempTintMode, const GroupClampLimits& limits);

// Copies a name of at most 127 characters into the record's name field, zero-padded.
void SetGroupName(ParameterGroupEntry* entry, const char16_t* name);
