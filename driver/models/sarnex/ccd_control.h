// The camera-side rules of the CCD boards that decide when exposure, gain and speed reach the board.
#pragma once

#include <cstdint>

#include "driver/models/sarnex/ccd_board.h"

namespace zv::models::sarnex {

// Keeps the last exposure and gain written, so that the setters and the auto-exposure callback write
// only what changed, while an open or a parameter-group load writes both.
class CcdExposureWriter {
 public:
  // Writes whatever differs from the last value written; answers whether anything was written.
  bool WriteChanged(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs, uint32_t gainPercent);
  void WriteAll(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs, uint32_t gainPercent);
  bool WriteExposureIfChanged(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs);
  bool WriteGainIfChanged(RegisterSink& sink, uint32_t gainPercent);

 private:
  uint32_t lastExposureUs_ = 0;
  uint32_t lastGainPercent_ = 0;
};

// What a speed request does on a CCD board.
struct CcdSpeedDecision {
  uint16_t stored;         // the value written to "FrameRate"
  bool transportTakesIt;   // the transport's speed level becomes `stored`
  bool restartStream;      // stop, close, take the level, start again with the open request
};
CcdSpeedDecision DecideSpeedChange(CcdVariant variant, uint16_t requested, uint16_t current, bool force, bool streaming,
                                   bool boardReady);

}   // namespace zv::models::sarnex
