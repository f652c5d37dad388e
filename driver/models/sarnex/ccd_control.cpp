/*
 * Decides which exposure, gain and speed requests lead to board writes. The writer compares each
 * request with the value it last remembered, while WriteAll skips the comparison and refreshes
 * both.
 */
#include "driver/models/sarnex/ccd_control.h"

#include <algorithm>

#include "driver/models/sarnex/sarnex_models.h"

namespace zv::models::sarnex {

bool CcdExposureWriter::WriteExposureIfChanged(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs) {
  // The speed level is not compared: the same exposure at another level writes nothing here, so
  // such a change needs WriteAll.
  if (exposureUs == lastExposureUs_) return false;
  lastExposureUs_ = exposureUs;
  WriteExpoTime(sink, speedLevel, exposureUs);
  return true;
}

bool CcdExposureWriter::WriteGainIfChanged(RegisterSink& sink, uint32_t gainPercent) {
  if (gainPercent == lastGainPercent_) return false;
  lastGainPercent_ = gainPercent;
  WriteGain(sink, gainPercent);
  return true;
}

bool CcdExposureWriter::WriteChanged(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs,
                                     uint32_t gainPercent) {
  // Both calls run before the results are combined; joining them directly with || would skip the
  // gain whenever the exposure had changed.
  bool exposure = WriteExposureIfChanged(sink, speedLevel, exposureUs);
  bool gain = WriteGainIfChanged(sink, gainPercent);
  return exposure || gain;
}

void CcdExposureWriter::WriteAll(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs, uint32_t gainPercent) {
  lastExposureUs_ = exposureUs;
  lastGainPercent_ = gainPercent;
  WriteExpoTime(sink, speedLevel, exposureUs);
  WriteGain(sink, gainPercent);
}

CcdSpeedDecision DecideSpeedChange(CcdVariant variant, uint16_t requested, uint16_t current, bool force, bool streaming,
                                   bool boardReady) {
  CcdSpeedDecision d{std::min<uint16_t>(requested, kMaxSpeed), false, false};
  if (!streaming) {
    // Otherwise the level is only stored, as it is while streaming when no restart applies.
    d.transportTakesIt = !boardReady;
  } else if (RestartOnSpeedChange(variant) && (force || d.stored != current)) {
    d.transportTakesIt = true;
    d.restartStream = true;
  }
  return d;
}

}   // namespace zv::models::sarnex
