// The camera pane's decisions that need no window: which device kind the pane shows, where an
// anchored control moves when its section is resized, which section receives a network camera's
// parameter event, and the texts and level rules the sections share.
#pragma once

#include <cstdint>
#include <string>

namespace zv::pane {

// Device kinds 0..8 and their product-configuration words ("dshow", "zoltnam", ...).
constexpr int kDeviceKindCount = 9;
// The kind a configuration word names; unknown words and no word give 0. Case-sensitive, whole word.
int DeviceKindFromWord(const char* word);
// The stored "DeviceType" as the pane uses it: astronomy mode keeps only 8; otherwise 1..8 are kept.
// Every other value, including any outside 0..8, gives 0.
int ValidStoredDeviceKind(int64_t stored, bool astroMode);

// Source kinds of the live window.
enum SourceKind : unsigned { kSourceNone = 0, kSourceCamera = 1, kSourceNetwork = 2, kSourceDshow = 3 };
// Network instance flags.
constexpr uint32_t kNetFlagCheck = 0x10, kNetFlagUvc = 0x20, kNetFlagGain = 0x40;
constexpr uint32_t kModelTriggerFlags = 0x80000 | 0x100000;

// The kind an attach chooses, or -1 when the source kind leaves the pane as it is (0, 4..6).
int DeviceKindForSource(unsigned sourceKind, bool fbs, uint32_t netFlags, uint32_t modelFlags);

// A control's rectangle after its section was resized from width w0 to w (left edge fixed).
struct Box {
  int left, top, right, bottom;
};
Box AnchoredBox(int anchor, const Box& initial, int w0, int w);

// Who receives a network parameter event. Ids of 32 and more lie beyond the instance record and are
// dropped before it is read.
enum class NetReceiver {
  kDropped,
  kUExposure,
  kSExposure,
  kSWB,
  kNetCheckWB,
  kNetOnePushWB,
  kNetCheckGainWB,
  kNetOnePushGainWB,
  kSHSB,
  kUHSB,
  kSample,
  kSLs,
  kBps,
  kSMisc,
};
constexpr unsigned kNetParamCount = 32;
NetReceiver RouteNetParam(unsigned id, uint32_t netFlags, bool astroMode);

// The own camera's temperature/tint section template for the current language: its longer Polish
// and shorter Chinese hint take templates of their own.
unsigned UwbTemplateFor(const std::string& language);

// The gain text: a multiple of the minimum with two decimals ("2.50"), or the raw gain without one.
std::string FormatGainText(unsigned gain, unsigned minimum);

// A single channel's low and high levels made a usable range: swapped when crossed and spread to
// low - 1 and high + 1 (within 0..255) when equal, so that a marker dropped on the other leaves a
// range of at least one level.
void NormaliseLevelPair(uint16_t* low, uint16_t* high);

// A translated format used with two strings only when it converts exactly two strings ("%s", with
// "%%" for a percent sign), so a translation cannot turn the message into other conversions; else
// the English format.
std::u16string FormatWithTwoStrings(const std::u16string& format, const std::u16string& english,
                                    const std::u16string& a, const std::u16string& b);

}   // namespace zv::pane
