// The texts and arithmetic of the live window's readouts: the exposure countdown, the play position
// of a video file, the temperature, the slider's seek steps (portable; the window code formats
// nothing itself).
#pragma once

#include <cstdint>
#include <string>

namespace zv::live {

// The countdown of a long exposure: left and total seconds, the camera's factor (1, or its board type)
// and the translated multiplication word. Empty when total x factor is below 3 s (nothing to count).
// With factor 1: "RR / TT" below a minute, "mm:ss / mm:ss" below an hour, else "hh:mm:ss / hh:mm:ss";
// with another factor the total is followed by the word and the factor in parentheses. The thresholds
// look at the total alone.
std::u16string CountdownText(uint32_t left, uint32_t total, uint32_t factor, const std::u16string& mul);

// The play position of a video file: "h:mm:ss/h:mm:ss" from a position and a duration in 100-ns units.
std::u16string PlayPositionText(int64_t position, int64_t duration);

// A temperature in tenths of a degree Celsius as "%.1f" plus the unit text, in Celsius or Fahrenheit.
std::u16string TemperatureText(int tenths, bool centigrade, const std::u16string& unit);

// "%d / %d" of a SER frame position: index + 1 and the frame count.
std::u16string FramePositionText(int index, int count);

// The scroll codes of a horizontal slider (the values Win32 gives them).
enum ScrollCode : int {
  kLineLeft = 0,
  kLineRight = 1,
  kPageLeft = 2,
  kPageRight = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kHome = 6,
  kEnd = 7,
};

// What a scroll code of the 0..100 seek slider asks for.
struct SeekStep {
  bool move = false;       // set the slider to position and seek there
  bool dragging = false;   // the thumb is being dragged: nothing else happens
  int position = 0;
};
// current: the slider's position; thumb: the thumb's position of a thumb code.
SeekStep SeekFromScroll(int code, int current, int thumb);
// The media time of a slider position (0..100) in a file of the duration.
int64_t SeekTime(int position, int64_t duration);
// The slider position (0..100) of a media time; 0 without a duration.
int SliderPosition(int64_t position, int64_t duration);

}   // namespace zv::live
