// The arithmetic of live captures that needs no window: exposure fractions, the stored batch and
// time-lapse values with their limits, the check of a network camera's uncompressed picture and the
// shared capture-naming choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::live {

struct Exposure {
  int32_t numerator = 0, denominator = 0;   // seconds = numerator / denominator; 0/0 when unknown
};

// A DirectShow exposure exponent n means 2^n seconds. Exponents beyond +-30 do not fit the fraction
// and give no exposure.
Exposure ExposureFromExponent(long exponent);
// Microseconds of the camera as a fraction of seconds.
Exposure ExposureFromMicroseconds(unsigned microseconds);
// Seconds of a fraction; 0 when the denominator is 0.
double ExposureSeconds(int32_t numerator, int32_t denominator);

// "BatchRecord" "Number" read unsigned: 2..10000.
uint32_t BatchNumber(int32_t stored);
// "BatchRecord" "Inteval" read unsigned: at most 36000 seconds.
uint32_t BatchInterval(int32_t stored);

// The time-lapse values of the "Auto" section (or the astronomy automatic-capture settings).
struct LapseSettings {
  bool every_frame = false;
  uint32_t interval = 6;        // seconds between captures
  int32_t total = 0x7fffffff;   // captures, 0x7fffffff for no limit
};
LapseSettings LapseFromAuto(int32_t capture_all, int32_t slot, int32_t limit, int32_t times);
// The astronomy page's values: 0 becomes 1, above the limit (unsigned) the limit.
LapseSettings LapseFromAutoastro(int32_t all, int32_t slot, int32_t limited, int32_t times);

// Whether an uncompressed network picture holds every row its header describes: positive width and
// height within 65536, 1 to 32 bits a pixel, and at least stride x height bytes.
bool NetPictureComplete(int32_t width, int32_t height, int bit_count, size_t length);
// Colours of the table a picture of 8 bits or fewer a pixel needs (0 for deeper pictures).
int NetPictureColours(int bit_count, uint32_t clr_used);

// The capture-naming choice shared by the naming dialogs.
struct CaptureNaming {
  std::u16string title;
  int format_index = 0;
  std::u16string extension = u"jpg";
};
// Kind 16 (and 0 in microscope mode) keeps the extension; null texts keep theirs.
void RememberCaptureNaming(CaptureNaming& naming, int kind, int format_index, const char16_t* extension,
                           const char16_t* title, bool astronomy);

}   // namespace zv::live
