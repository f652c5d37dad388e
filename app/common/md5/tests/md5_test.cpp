/*
 * Checks the MD5 code against the known digests of RFC 1321, and checks that a message fed in
 * pieces gives the same digest as one call. Digests are compared as lower-case hex text, so a
 * mismatch is readable.
 */
#include "app/common/md5/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(const uint8_t digest[16]) {
  std::string s;
  // Two hex digits and the terminating zero.
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    s += buf;
  }
  return s;
}

std::string md5_of(const std::string& text) {
  uint8_t digest[16];
  MD5Digest(text.data(), static_cast<uint32_t>(text.size()), digest);
  return hex(digest);
}

TEST(MD5, Rfc1321TestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(md5_of(text), digest) << '"' << text << '"';
}

TEST(MD5, SplitFeedingMatchesOneCallAndFinalClearsContext) {
  uint8_t data[100];
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  uint8_t whole[16], split[16];
  MD5Digest(data, 100, whole);
  MD5Context ctx;
  MD5Init(&ctx);
  // The pieces of 1 and 63 bytes fill the 64-byte block exactly, from a buffer already in use; the
  // last 36 bytes wait there until MD5Final pads them.
  MD5Update(&ctx, data, 1);
  MD5Update(&ctx, data + 1, 63);
  MD5Update(&ctx, data + 64, 36);
  MD5Final(split, &ctx);
  EXPECT_EQ(hex(whole), hex(split));
  // The context is 16 + 8 + 64 = 88 bytes without padding, so each raw byte belongs to a field.
  const auto* raw = reinterpret_cast<const uint8_t*>(&ctx);
  for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
}

}   // namespace
