/*
 * Holds the pane's choices as pure functions of their arguments, so they can run without a window.
 * Device kinds are small numbers shared by the word table, the stored setting and the choice made
 * on attach, and these must agree on the numbering. Network flags steer both the kind and the
 * receiver of each parameter event. The remaining functions place resized controls and prepare
 * texts and level ranges.
 */
#include "app/camera/pane/rules/pane_rules.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/zoltnam/zoltnam_para.h"

namespace zv::pane {

int DeviceKindFromWord(const char* word) {
  static const char* const kWords[kDeviceKindCount] = {
      nullptr, "dshow", "zoltnam", "zoltnamcheck", "netuvc", "dshowfbs", "zoltnamgain", "zoltnamcheckgain", "trigger"};
  if (word == nullptr) return 0;
  // Starts at 1 because entry 0 is null and strcmp can't take it.
  for (int kind = 1; kind < kDeviceKindCount; ++kind)
    if (std::strcmp(word, kWords[kind]) == 0) return kind;
  return 0;
}

int ValidStoredDeviceKind(int64_t stored, bool astroMode) {
  if (astroMode) return stored == 8 ? 8 : 0;
  // Compared in 64 bits before the cast, so 4294967297 gives 0 and is not narrowed to 1.
  return stored >= 1 && stored <= 8 ? static_cast<int>(stored) : 0;
}

int DeviceKindForSource(unsigned sourceKind, bool fbs, uint32_t netFlags, uint32_t modelFlags) {
  switch (sourceKind) {
    case kSourceDshow: return fbs ? 5 : 1;
    case kSourceNetwork:
      if (netFlags & kNetFlagUvc) return 4;
      // The sum relies on the order of kWords: 2 is plain, 3 adds check, 6 adds gain and 7 has
      // both. UVC is tested first and overrides the other two flags.
      return 2 + ((netFlags & kNetFlagCheck) ? 1 : 0) + ((netFlags & kNetFlagGain) ? 4 : 0);
    case kSourceCamera: return (modelFlags & kModelTriggerFlags) ? 8 : 0;
    default: return -1;
  }
}

// r must be the rectangle at width w0, not the last result; working from the initial one keeps
// rounding errors from adding up over many resizes.
Box AnchoredBox(int anchor, const Box& r, int w0, int w) {
  const int shift = w - w0;
  const int width = r.right - r.left;
  // Each half is rounded on its own so that edges follow the true middle: from 101 to 102 it moves
  // by 51 - 50 = 1, where half the shift would give 0.
  const int middleShift = w / 2 - w0 / 2;
  Box b = r;
  switch (anchor) {
    case 1: b.right += shift; break;
    case 2:
    case 256: b.left += shift, b.right += shift; break;
    case 4: b.left = (w - width) / 2, b.right = b.left + width; break;
    case 8: b.left = (w / 2 - width) / 2, b.right = b.left + width; break;
    case 16: b.left = w / 2 + (w / 2 - width) / 2, b.right = b.left + width; break;
    case 32: b.right += middleShift; break;
    case 64: b.left += middleShift, b.right += shift; break;
    case 128:
      b.left += shift, b.right += shift;
      // Only the left edge is held at the middle, so the control narrows. From width 200 to 100, a
      // box at 120..190 moves to 20..90 and ends as 50..90.
      if (b.left < w / 2) b.left = w / 2;
      break;
    default: break;
  }
  return b;
}

NetReceiver RouteNetParam(unsigned id, uint32_t flags, bool astroMode) {
  const bool uvc = flags & kNetFlagUvc, gain = flags & kNetFlagGain, check = flags & kNetFlagCheck;
  if (id >= kNetParamCount) return NetReceiver::kDropped;
  switch (id) {
    case kZoltnamParaExposure:
    case kZoltnamParaGain:
    case kZoltnamParaTarget:
    case kZoltnamParaAutoExposure:
    case kZoltnamParaLowLight: return uvc ? NetReceiver::kSExposure : NetReceiver::kUExposure;
    case kZoltnamParaTemperature:
    case kZoltnamParaTint:
      // Gain cameras take the three colour gains in place of temperature and tint, so each group
      // is dropped for the other sort. UVC is tested before this and keeps temperature and tint
      // whatever the gain flag says.
      if (uvc) return NetReceiver::kSWB;
      if (gain) return NetReceiver::kDropped;
      return check ? NetReceiver::kNetCheckWB : NetReceiver::kNetOnePushWB;
    case kZoltnamParaRedGain:
    case kZoltnamParaGreenGain:
    case kZoltnamParaBlueGain:
      if (gain && check) return NetReceiver::kNetCheckGainWB;
      return gain ? NetReceiver::kNetOnePushGainWB : NetReceiver::kDropped;
    case kZoltnamParaContrast:
    case kZoltnamParaHue:
    case kZoltnamParaSaturation:
    case kZoltnamParaBrightness:
    case kZoltnamParaGamma: return uvc ? NetReceiver::kSHSB : NetReceiver::kUHSB;
    case kZoltnamParaSampling: return NetReceiver::kSample;
    case kZoltnamParaLightSource: return astroMode ? NetReceiver::kDropped : NetReceiver::kSLs;
    case kZoltnamParaBandwidth: return NetReceiver::kBps;
    case kZoltnamParaSharpness: return astroMode ? NetReceiver::kDropped : NetReceiver::kSMisc;
    default: return NetReceiver::kDropped;
  }
}

unsigned UwbTemplateFor(const std::string& language) {
  if (language == "pl") return 1124;
  if (language == "hans" || language == "hant") return 1125;
  return 124;
}

std::string FormatGainText(unsigned gain, unsigned minimum) {
  char text[32];
  // Also keeps the division away from zero. A gain of 250 with minimum 100 reads "2.50".
  if (minimum != 0)
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(gain) / minimum);
  else
    std::snprintf(text, sizeof text, "%hu", static_cast<unsigned short>(gain));
  return text;
}

void NormaliseLevelPair(uint16_t* low, uint16_t* high) {
  if (*low > 255) *low = 255;
  if (*high > 255) *high = 255;
  if (*low > *high) std::swap(*low, *high);
  // Runs after the clamping, which can itself make the levels equal: 300 and 400 both become 255,
  // then 254 and 255. A pair of 100 becomes 99 and 101, and a pair of 0 becomes 0 and 1.
  if (*low == *high) {
    if (*low > 0) --*low;
    if (*high < 255) ++*high;
  }
}

// The strings are inserted as they are and not scanned again, so a % inside a or b is harmless to
// the count. The first %s takes a and the second b.
std::u16string FormatWithTwoStrings(const std::u16string& format, const std::u16string& english,
                                    const std::u16string& a, const std::u16string& b) {
  auto fill = [&](const std::u16string& f, std::u16string* out) {
    int strings = 0;
    out->clear();
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] != u'%') {
        *out += f[i];
        continue;
      }
      // A % at the very end has no conversion character to read.
      if (i + 1 >= f.size()) return false;
      const char16_t c = f[++i];
      if (c == u'%') {
        *out += u'%';
      } else if (c == u's' && strings < 2) {
        *out += strings++ == 0 ? a : b;
      } else {
        return false;
      }
    }
    return strings == 2;
  };
  std::u16string out;
  if (fill(format, &out)) return out;
  // The result is ignored, so the English format must hold exactly two %s. The lambda clears what
  // the failed translation left in out.
  fill(english, &out);
  return out;
}

}   // namespace zv::pane
