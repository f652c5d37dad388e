// What the camera object knows of its model: the resolution table, counts, pixel size, exposure and
// gain ranges, colour constants and the optional start-up choices. A model writes them as static
// constants of a class (see zoltcam_impl.h); the camera object reads them through one ModelConstants
// record made from that class at compile time.
#pragma once

#include <cstdint>

struct ResolutionEntry {
  uint32_t width, height, ratioNumerator, ratioDenominator;
};

using RawToneTableFunction = const uint16_t* (*)();

struct ModelConstants {
  const char16_t* productName;   // the settings key's name under the registry base
  unsigned previewCount, stillCount, maxSpeed;
  const ResolutionEntry* resolutions;   // previews and stills index the same table
  const unsigned* maxFrameRate;         // one per preview resolution
  float pixelWidth, pixelHeight;        // micrometres at the first resolution
  uint32_t expoMin, expoMax, expoDefault;
  uint16_t gainMin, gainMax, gainDefault;
  const double* colorMatrix;       // 9 values, all zero without sensor colour correction
  const unsigned* wbMultipliers;   // 3 values, zeros without sensor multipliers
  bool hasSensorMatrix, hasSensorWbGains;
  // The sizes a camera starts on with nothing stored.
  unsigned defaultPreviewIndex, defaultStillIndex;
  // The raw tone table as the 8-bit processor takes it (256 entries); null for models without one.
  RawToneTableFunction rawToneTable8;
  // Whether every open takes the stored exposure time of the camera's mode.
  bool modeTimeAtOpen;
};
