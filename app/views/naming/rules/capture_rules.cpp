/*
 * Turns raw numbers from cameras, stored settings and picture headers into values that live
 * capture can use without further range checks. Exposures become fractions of a second, batch and
 * time-lapse settings are clamped, and a network picture's size is weighed against its header. The
 * functions keep no state; the naming update changes just the object passed to it.
 */
#include "app/views/naming/rules/capture_rules.h"

#include <algorithm>

namespace zv::live {

// 2^30 is the largest power of two an int32_t holds, hence the bound of 30. Exponent 2 gives 4/1
// and -3 gives 1/8.
Exposure ExposureFromExponent(long exponent) {
  if (exponent < -30 || exponent > 30) return {};
  if (exponent >= 0) return {int32_t{1} << exponent, 1};
  return {1, int32_t{1} << -exponent};
}

Exposure ExposureFromMicroseconds(unsigned microseconds) {
  // Exposures beyond 2^31 - 1 microseconds (about 35 minutes) are kept in milliseconds.
  if (microseconds > 0x7fffffffu) return {static_cast<int32_t>(microseconds / 1000), 1000};
  return {static_cast<int32_t>(microseconds), 1000000};
}

double ExposureSeconds(int32_t numerator, int32_t denominator) {
  return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator;
}

// The unsigned reading sends a negative value to the upper limit: -1 becomes 10000, not 2.
uint32_t BatchNumber(int32_t stored) {
  return std::clamp<uint32_t>(static_cast<uint32_t>(stored), 2, 10000);
}

uint32_t BatchInterval(int32_t stored) {
  return std::min<uint32_t>(static_cast<uint32_t>(stored), 36000);
}

// Clamps as signed numbers, so a slot of -5 becomes 1 here, while LapseFromAutoastro turns the
// same value into 3600.
LapseSettings LapseFromAuto(int32_t capture_all, int32_t slot, int32_t limit, int32_t times) {
  LapseSettings s;
  s.every_frame = capture_all != 0;
  s.interval = static_cast<uint32_t>(std::clamp(slot, 1, 3600));
  s.total = limit != 0 ? std::clamp(times, 1, 9999) : 0x7fffffff;
  return s;
}

LapseSettings LapseFromAutoastro(int32_t all, int32_t slot, int32_t limited, int32_t times) {
  LapseSettings s;
  s.every_frame = all != 0;
  s.interval = std::clamp<uint32_t>(static_cast<uint32_t>(slot), 1, 3600);
  s.total =
      limited != 0 ? static_cast<int32_t>(std::clamp<uint32_t>(static_cast<uint32_t>(times), 1, 9999)) : 0x7fffffff;
  return s;
}

bool NetPictureComplete(int32_t width, int32_t height, int bit_count, size_t length) {
  if (width <= 0 || height == 0 || width > 65536 || height < -65536 || height > 65536) return false;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32)
    return false;
  // Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, giving 16 bytes. A
  // negative height marks a top-down bitmap and counts by its size. The largest accepted picture
  // needs 2^34 bytes, so the product must be 64-bit.
  const uint64_t stride = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bit_count) + 31) / 32 * 4;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  return static_cast<uint64_t>(length) >= stride * rows;
}

// A count of 0, or one larger than the depth allows, means the full table: 256 entries at 8 bits.
int NetPictureColours(int bit_count, uint32_t clr_used) {
  if (bit_count > 8) return 0;
  const int full = 1 << bit_count;
  return clr_used > 0 && clr_used <= static_cast<uint32_t>(full) ? static_cast<int>(clr_used) : full;
}

void RememberCaptureNaming(CaptureNaming& naming, int kind, int format_index, const char16_t* extension,
                           const char16_t* title, bool astronomy) {
  if (title != nullptr) naming.title = title;
  naming.format_index = format_index;
  const bool takes_extension = (kind & ~16) != 0 || (kind == 0 && astronomy);
  if (extension != nullptr && takes_extension) naming.extension = extension;
}

}   // namespace zv::live
