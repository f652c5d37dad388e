// Device authentication shared by the driver and the simulated camera firmware: the key mixing of the
// scramble seed and the 16-byte challenge. Real firmware uses its maker's own constants; this system
// keeps them in one place so that another mixing can be plugged in without touching the transport.
#pragma once

#include <cstdint>

struct DeviceAuthentication {
  // The 16-bit key combined by exclusive-or with the value and index of scrambled requests.
  uint16_t (*scrambleKey)(uint16_t seed);
  // The 16 bytes a genuine camera answers to 16 challenge bytes.
  void (*challengeAnswer)(const uint8_t challenge[16], uint8_t answer[16]);
  // Request codes of the challenge: OUT codes outLow..outHigh, IN codes inLow..inHigh.
  uint8_t outLow, outHigh, inLow, inHigh;
};

const DeviceAuthentication& ProjectDeviceAuthentication();
