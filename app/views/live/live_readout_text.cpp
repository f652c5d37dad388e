// The live readouts' texts and seek arithmetic (see live_readout_text.h).
#include "app/views/live/live_readout_text.h"

#include <algorithm>
#include <cstdio>

namespace zv::live {

namespace {

// Formats the numbers behind the live readouts as UTF-16 text and converts between slider
// positions and media time. The text functions print ASCII into a local buffer and pass it through
// Widen, while CountdownText first builds both its times with Clock. SeekFromScroll turns a scroll
// code into a slider position, SeekTime maps that to a time, and SliderPosition maps a time back.
// Nothing here keeps state between calls.
std::u16string Widen(const char* s) {
  std::u16string out;
  // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended into a
  // wrong UTF-16 unit.
  for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}

// h:m:s, m:s or s of a number of seconds as the countdown writes them (two digits each).
std::string Clock(uint32_t seconds, int parts) {
  char buf[40];
  if (parts == 3)
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else if (parts == 2)
    std::snprintf(buf, sizeof buf, "%02u:%02u", seconds / 60, seconds % 60);
  else
    std::snprintf(buf, sizeof buf, "%02u", seconds);
  return buf;
}

}   // namespace

std::u16string CountdownText(uint32_t left, uint32_t total, uint32_t factor, const std::u16string& mul) {
  // The product is taken in 64 bits, so a large total and factor cannot wrap to a small value.
  if (static_cast<uint64_t>(total) * factor < 3) return u"";
  // The total picks the layout for both times, so 5 s left of 90 reads "00:05 / 01:30".
  const int parts = total >= 3600 ? 3 : total >= 60 ? 2 : 1;
  const std::u16string r = Widen(Clock(left, parts).c_str()), t = Widen(Clock(total, parts).c_str());
  if (factor == 1) return r + u" / " + t;
  return r + u" / (" + t + u" " + mul + u" " + Widen(std::to_string(factor).c_str()) + u")";
}

std::u16string PlayPositionText(int64_t position, int64_t duration) {
  const int64_t p = std::max<int64_t>(position, 0) / 10000000, d = std::max<int64_t>(duration, 0) / 10000000;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d/%d:%02d:%02d", static_cast<int>(p / 3600), static_cast<int>(p / 60 % 60),
                static_cast<int>(p % 60), static_cast<int>(d / 3600), static_cast<int>(d / 60 % 60),
                static_cast<int>(d % 60));
  return Widen(buf);
}

std::u16string TemperatureText(int tenths, bool centigrade, const std::u16string& unit) {
  const double c = tenths / 10.0;
  char buf[40];
  // 215 tenths give "21.5" in Celsius and 21.5 * 1.8 + 32 = "70.7" in Fahrenheit.
  std::snprintf(buf, sizeof buf, "%.1f", centigrade ? c : c * 1.8 + 32);
  return Widen(buf) + unit;
}

std::u16string FramePositionText(int index, int count) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d / %d", index + 1, count);
  return Widen(buf);
}

SeekStep SeekFromScroll(int code, int current, int thumb) {
  SeekStep s;
  int p = current;
  switch (code) {
    case kLineLeft: p = current - 1; break;
    case kLineRight: p = current + 1; break;
    case kPageLeft: p = current - 10; break;
    case kPageRight: p = current + 10; break;
    case kThumbPosition: p = thumb; break;
    case kHome: p = 0; break;
    case kEnd: p = 100; break;
    case kThumbTrack: s.dragging = true; return s;
    default: return s;
  }
  // Steps past an end stop there: a page right from 95 gives 100, and a repeat at 100 asks for no
  // move.
  s.position = std::clamp(p, 0, 100);
  // The released thumb always seeks: the slider already stands where it was dropped.
  s.move = code == kThumbPosition || s.position != current;
  return s;
}

int64_t SeekTime(int position, int64_t duration) {
  // Multiplying before dividing keeps the precision of short durations.
  return static_cast<int64_t>(std::clamp(position, 0, 100)) * duration / 100;
}

int SliderPosition(int64_t position, int64_t duration) {
  if (duration <= 0) return 0;
  return static_cast<int>(std::clamp<int64_t>(position * 100 / duration, 0, 100));
}

}   // namespace zv::live
