/*
 * Supplies the single table of device authentication values that other code fetches by reference.
 */
#include "driver/core/transport/scramble.h"

namespace {

uint16_t MixKey(uint16_t seed) {
  uint32_t x = seed * 0x9E37u + 0x7F4Au;
  x ^= x >> 7;
  x *= 0x2C1Bu;
  return static_cast<uint16_t>(x ^ (x >> 16) ^ 0xA55Au);
}

void MixChallenge(const uint8_t challenge[16], uint8_t answer[16]) {
  uint8_t carry = 0x5C;
  // The carry takes in each answer byte, so the order matters. The buffers must not overlap, since
  // byte 11 reads challenge[0] again.
  for (int i = 0; i < 16; ++i) {
    uint8_t b = static_cast<uint8_t>(challenge[i] ^ challenge[(i + 5) & 15] ^ carry);
    b = static_cast<uint8_t>((b << 3) | (b >> 5));
    answer[i] = static_cast<uint8_t>(b + 0x3D * i);
    carry = static_cast<uint8_t>(carry + answer[i]);
  }
}

}   // namespace

const DeviceAuthentication& ProjectDeviceAuthentication() {
  static const DeviceAuthentication kAuth{MixKey, MixChallenge, 160, 167, 170, 177};
  return kAuth;
}
