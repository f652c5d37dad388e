/*
 * Keeps a model's list of parameter groups in memory and mirrors it to the settings store. The
 * constructor derives the model name from the key path and loads the list; each accepted change
 * then rewrites the whole list through Store. A failed store returns -1 but leaves the change in
 * memory. The free functions at the end prepare single entries: one forces values into range, the
 * other fills in the name.
 */
#include "driver/core/camera_core/parameter_group.h"

#include <algorithm>
#include <cstring>

namespace {

// Compares the whole field, including what follows the terminator, so equal names match only if
// their tails are equal too. SetGroupName zeroes the field for this reason.
bool SameName(const ParameterGroupEntry& a, const ParameterGroupEntry& b) {
  return std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

template <typename T>
void ClampField(T& value, T low, T high) {
  value = std::clamp(value, low, high);
}

}   // namespace

// The last path component is the model and the one before it is tested for "capi": a path ending
// in capi\M1 gives model M1 and turns deviceFilter_ off. Without temperature/tint mode the name
// gets a suffix, which keeps the lists of the two modes apart.
ParameterGroup::ParameterGroup(const std::u16string& keyPath, bool tempTintMode, CameraSettingsStore* store)
    : store_(store), tempTintMode_(tempTintMode) {
  if (keyPath.empty()) return;
  const size_t last = keyPath.rfind(u'\\');
  const std::u16string model = last == std::u16string::npos ? keyPath : keyPath.substr(last + 1);
  if (last != std::u16string::npos) {
    const size_t before = keyPath.rfind(u'\\', last == 0 ? 0 : last - 1);
    const size_t start = before == std::u16string::npos ? 0 : before + 1;
    if (last >= start && keyPath.compare(start, last - start, u"capi") == 0) deviceFilter_ = false;
  }
  std::u16string name = model + (tempTintMode ? u"" : u"@WBRGB");
  // Cut after the suffix is added, leaving room for the terminator; a very long model name can
  // therefore lose part of the suffix.
  name.resize(std::min(name.size(), kPgtModelNameChars - 1));
  std::copy(name.begin(), name.end(), modelName_);
  if (modelName_[0]) Load();
}

void ParameterGroup::Load() {
  if (!store_) return;
  const auto value = store_->read_binary(ValueName());
  if (!value) return;
  std::vector<ParameterGroupEntry> list;
  if (ParsePgtBuffer(value->data(), value->size(), modelName_, &list) != kPgtOk) {
    // The raw bytes are kept so that Store can save them before overwriting the value.
    unreadValue_ = *value;
    return;
  }
  if (!deviceFilter_)
    for (auto& g : list) ClearVignetting(&g);
  groups_.swap(list);
}

int ParameterGroup::Store() {
  if (!store_ || !modelName_[0]) return -1;
  std::vector<uint8_t> image;
  if (!BuildPgtImage(modelName_, groups_.data(), groups_.size(), &image)) return -1;
  // A stored list this driver could not read (another version's, or damaged) is kept under its own
  // name before the first store replaces it, so the user's groups are not lost without a trace.
  if (!unreadValue_.empty()) {
    // If this copy fails, the main value is not touched and the bytes stay in memory, so the next
    // store tries again.
    if (!store_->write_binary(UnreadValueName(), unreadValue_.data(), unreadValue_.size())) return -1;
    unreadValue_.clear();
  }
  return store_->write_binary(ValueName(), image.data(), image.size()) ? 0 : -1;
}

void ParameterGroup::ClearVignetting(ParameterGroupEntry* entry) const {
  entry->vignetEnable = 0;
  entry->vignetAmount = 0;
  entry->vignetMidPoint = 0;
}

void ParameterGroup::GetGroup(unsigned index, ParameterGroupEntry* out) const {
  if (index < groups_.size())
    *out = groups_[index];
  else
    *out = ParameterGroupEntry{};
}

int ParameterGroup::AddGroup(const ParameterGroupEntry& entry) {
  for (const auto& g : groups_)
    if (SameName(g, entry)) return -3;
  groups_.push_back(entry);
  groups_.back().name[127] = 0;
  return Store();
}

// The stored name wins over the one in the entry, so this call cannot rename a group or create a
// duplicate.
int ParameterGroup::SetGroup(unsigned index, const ParameterGroupEntry& entry) {
  if (index >= groups_.size()) return -1;
  ParameterGroupEntry replaced = entry;
  std::memcpy(replaced.name, groups_[index].name, sizeof replaced.name);
  groups_[index] = replaced;
  return Store();
}

// Replaces the whole list; a null pointer or a count of 0 empties it. Names are not checked for
// duplicates here, unlike in AddGroup.
int ParameterGroup::SetGroups(const ParameterGroupEntry* entries, size_t count) {
  if (count == 0 || !entries) {
    groups_.clear();
  } else {
    groups_.assign(entries, entries + count);
    for (auto& g : groups_) {
      g.name[127] = 0;
      if (!deviceFilter_) ClearVignetting(&g);
    }
  }
  return Store();
}

// Each minimum in limits must not exceed its maximum, as std::clamp requires. Temperature and tint
// are left as they are outside temperature/tint mode.
void ClampParameterGroupEntry(ParameterGroupEntry* e, bool tempTintMode, const GroupClampLimits& limits) {
  ClampField<uint8_t>(e->autoExpoTarget, 16, 220);
  ClampField<uint16_t>(e->analogGain, limits.gainMin, limits.gainMax);
  ClampField<uint32_t>(e->exposureTime, limits.expoMin, limits.expoMax);
  ClampField<int32_t>(e->hue, -180, 180);
  ClampField<int32_t>(e->saturation, 0, 255);
  ClampField<int32_t>(e->brightness, -64, 64);
  ClampField<int32_t>(e->contrast, -100, 100);
  ClampField<int32_t>(e->gamma, 20, 180);
  if (tempTintMode) {
    ClampField<int32_t>(e->temperature, 2000, 15000);
    ClampField<int32_t>(e->tint, 200, 2500);
  }
  // The unsigned cast sends negative values to 2 as well: -1 becomes the largest 32-bit number.
  if (static_cast<uint32_t>(e->antiFlicker) > 2) e->antiFlicker = 2;
  // On a model with a fan a set byte after the fan byte turns the fan on.
  e->fan = limits.fanMax && e->reserved380[0] ? limits.fanMax : std::min(e->fan, limits.fanMax);
  ClampField<int32_t>(e->tecTarget, -300, 300);
}

// Copies at most 127 characters, so the last one stays zero; a null name leaves the field empty.
void SetGroupName(ParameterGroupEntry* entry, const char16_t* name) {
  std::memset(entry->name, 0, sizeof entry->name);
  for (size_t i = 0; i < 127 && name && name[i]; ++i) entry->name[i] = name[i];
}
