/*
 * Tests the stored list of parameter groups and the clamping of a single group. The store tests
 * run against an in-memory settings object, mostly building a ParameterGroup, changing it, and
 * then looking at the stored bytes or at a second object loaded from them. The clamp tests call
 * the free function directly with chosen model limits.
 */
#include "driver/core/camera_core/parameter_group.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

const std::u16string kKey = u"Software\\BRENORCAM\\dshow\\DuskroverM7";

// The vignetting fields are non-zero so that a test can tell whether they were kept or cleared.
ParameterGroupEntry Named(const char16_t* name) {
  ParameterGroupEntry g{};
  SetGroupName(&g, name);
  g.vignetEnable = 1;
  g.vignetAmount = 0.5;
  g.vignetMidPoint = 0.25;
  return g;
}

TEST(ParameterGroupStore, NamesAreUniqueExactlyAndCaseCounts) {
  MemoryCameraSettings settings;
  ParameterGroup groups(kKey, true, &settings);
  EXPECT_EQ(groups.AddGroup(Named(u"Day")), 0);
  EXPECT_EQ(groups.AddGroup(Named(u"day")), 0);
  EXPECT_EQ(groups.AddGroup(Named(u"Day")), -3);
  EXPECT_EQ(groups.Count(), 2u);

  ParameterGroupEntry out;
  // Filling the record with a pattern first proves that an index past the end writes zeros rather
  // than leaving the output alone.
  std::memset(&out, 0x5A, sizeof out);
  groups.GetGroup(2, &out);
  const ParameterGroupEntry zero{};
  EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
}

TEST(ParameterGroupStore, ListRoundTripsThroughTheSettingsKey) {
  MemoryCameraSettings settings;
  {
    // The inner scope destroys the first object, so what the second one returns can only have come
    // from the settings.
    ParameterGroup groups(kKey, true, &settings);
    ASSERT_EQ(groups.AddGroup(Named(u"one")), 0);
    // The name differs on purpose: replacing a group must keep the stored name "one" and take only
    // the other fields.
    ParameterGroupEntry changed = Named(u"ignored");
    changed.saturation = 99;
    ASSERT_EQ(groups.SetGroup(0, changed), 0);
    EXPECT_EQ(groups.SetGroup(1, changed), -1);
  }
  ASSERT_EQ(settings.binaries.count("pgt"), 1u);
  ParameterGroup again(kKey, true, &settings);
  ASSERT_EQ(again.Count(), 1u);
  ParameterGroupEntry g;
  again.GetGroup(0, &g);
  EXPECT_EQ(std::u16string(g.name), u"one");
  EXPECT_EQ(g.saturation, 99);
  EXPECT_EQ(g.vignetEnable, 1);
}

TEST(ParameterGroupStore, EmptyListStoresAHeaderOnlyImage) {
  MemoryCameraSettings settings;
  ParameterGroup groups(kKey, true, &settings);
  EXPECT_EQ(groups.SetGroups(nullptr, 0), 0);
  // An empty list is still written, as an 84-byte header with no records, rather than the value
  // being removed.
  EXPECT_EQ(settings.binaries.at("pgt").size(), 84u);
}

TEST(ParameterGroupStore, RgbGainModeHasItsOwnValueAndModelName) {
  MemoryCameraSettings settings;
  ParameterGroup tempTint(kKey, true, &settings);
  ASSERT_EQ(tempTint.AddGroup(Named(u"tt")), 0);
  ParameterGroup rgb(kKey, false, &settings);
  EXPECT_EQ(std::u16string(rgb.ModelName()), u"DuskroverM7@WBRGB");
  // Both modes share one settings key, yet the group added in temperature/tint mode must not
  // appear here.
  EXPECT_EQ(rgb.Count(), 0u);
  ASSERT_EQ(rgb.AddGroup(Named(u"rgb")), 0);
  EXPECT_EQ(settings.binaries.count("pgt@WBRGB"), 1u);
}

TEST(ParameterGroupStore, CapiKeysDropVignetting) {
  MemoryCameraSettings settings;
  // Only the "capi" component differs from kKey; it turns the device filter off, and vignetting is
  // then cleared from incoming groups.
  ParameterGroup groups(u"Software\\BRENORCAM\\capi\\DuskroverM7", true, &settings);
  EXPECT_FALSE(groups.DeviceFilter());
  const ParameterGroupEntry list[] = {Named(u"a")};
  ASSERT_EQ(groups.SetGroups(list, 1), 0);
  ParameterGroupEntry g;
  groups.GetGroup(0, &g);
  EXPECT_EQ(g.vignetEnable, 0);
  EXPECT_EQ(g.vignetAmount, 0.0);
}

TEST(ParameterGroupStore, FailuresAreReportedAndAnUnreadableListIsKeptAside) {
  ParameterGroup keyless(u"", true, nullptr);
  EXPECT_EQ(keyless.AddGroup(Named(u"x")), -1);
  EXPECT_EQ(keyless.Count(), 1u) << "a failed store leaves the list changed in memory";

  MemoryCameraSettings settings;
  // Five bytes are fewer than the 84-byte header, so the value cannot be read and the list starts
  // empty.
  settings.binaries["pgt"] = {1, 2, 3, 4, 5};
  ParameterGroup groups(kKey, true, &settings);
  EXPECT_EQ(groups.Count(), 0u);
  settings.fail_writes = true;
  EXPECT_EQ(groups.AddGroup(Named(u"x")), -1);
  settings.fail_writes = false;
  EXPECT_EQ(groups.AddGroup(Named(u"y")), 0);
  // The unreadable bytes must survive unchanged under the second name once a store has succeeded,
  // even though an earlier attempt failed.
  EXPECT_EQ(settings.binaries.at("pgt.unread"), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(settings.binaries.at("pgt").size(), 84u + 800u);
}

TEST(ParameterGroupClamp, FieldsComeIntoRange) {
  ParameterGroupEntry e{};
  e.autoExpoTarget = 250;
  e.analogGain = 0;   // would give log10(0) in a gain code
  e.exposureTime = 4000000000u;
  e.hue = -500;
  e.saturation = 300;
  e.brightness = 100;
  e.contrast = -101;
  e.gamma = 0;
  e.temperature = 100;
  e.tint = 9999;
  e.antiFlicker = -1;
  e.fan = 9;
  e.tecTarget = 400;
  // Copied before clamping, so the RGB-gain case starts from the same out-of-range fields.
  ParameterGroupEntry rgb = e;
  const GroupClampLimits limits{100, 5000, 244, 2000000, 0};
  ClampParameterGroupEntry(&e, true, limits);
  // 64-bit pairs let an unsigned exposure time and a negative hue be compared in one type.
  const std::pair<int64_t, int64_t> checks[] = {
      {e.autoExpoTarget, 220}, {e.analogGain, 100}, {e.exposureTime, 2000000}, {e.hue, -180},
      {e.saturation, 255},     {e.brightness, 64},  {e.contrast, -100},        {e.gamma, 20},
      {e.temperature, 2000},   {e.tint, 2500},      {e.antiFlicker, 2},        {e.fan, 0},
      {e.tecTarget, 300},
  };
  for (size_t i = 0; i < std::size(checks); ++i) EXPECT_EQ(checks[i].first, checks[i].second) << i;

  // This packs 256 into both 16-bit halves, 16777472 in all, far above the range temperature is
  // held to in the other mode. It must come through unchanged.
  rgb.temperature = 256 | 256 << 16;
  rgb.tint = 128;
  // With a highest speed of 3 the fan value 9 becomes 3; the limits above, with 0, forced it to 0.
  ClampParameterGroupEntry(&rgb, false, GroupClampLimits{100, 5000, 244, 2000000, 3});
  EXPECT_EQ(rgb.temperature, 256 | 256 << 16);
  EXPECT_EQ(rgb.tint, 128);
  EXPECT_EQ(rgb.fan, 3);
}

TEST(ParameterGroupClamp, FanByteFollowsTheModelsFan) {
  // fan byte, the byte after it, highest fan speed -> clamped fan byte
  const struct {
    uint8_t fan, next, fanMax, expected;
  } cases[] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {7, 0, 1, 1}, {0, 1, 1, 1}, {0, 0x80, 1, 1}, {1, 1, 0, 0}, {5, 0, 0, 0}};
  // A non-zero byte after the fan byte counts as a value above the limit: fan 0 followed by 1 or
  // 0x80 gives 1. Without a fan the result is 0 whatever was stored.
  for (const auto& c : cases) {
    ParameterGroupEntry e{};
    e.fan = c.fan;
    e.reserved380[0] = c.next;
    ClampParameterGroupEntry(&e, true, GroupClampLimits{100, 5000, 244, 2000000, c.fanMax});
    EXPECT_EQ(e.fan, c.expected) << int(c.fan) << " " << int(c.next) << " " << int(c.fanMax);
  }
}

}   // namespace
