// MD5 message digest (RFC 1321): the damage check of the program's own records.
#pragma once

#include <cstdint>

struct MD5Context {
  uint32_t state[4];
  uint32_t count[2];   // message length in bits, low word first
  uint8_t buffer[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* bytes, uint32_t count);
// Pads, appends the length, writes the 16-byte digest and clears the context to zeros.
void MD5Final(uint8_t digest[16], MD5Context* context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

// One-call digest of a buffer.
void MD5Digest(const void* bytes, uint32_t count, uint8_t digest[16]);
