// Little-endian, unaligned reading and writing of stored records. The reader never reads past the end
// of its buffer: every read answers false once the data runs out, and stays failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zv::layers {

// ByteWriter appends values to the caller's vector, and ByteReader walks the caller's buffer with
// one position that its typed reads move through a single bounds check, Take. Numbers are put
// together byte by byte, so neither the alignment of the buffer nor the machine's byte order
// matters. A failed read sets a flag that makes later reads and seeks fail as well, so a caller
// can chain several reads and test once.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Bytes(const void* p, size_t n) {
    size_t at = out_.size();
    out_.resize(at + n);
    if (n) std::memcpy(out_.data() + at, p, n);
  }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) U8(uint8_t(u >> (8 * i)));
  }
  void Units(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) U16(uint16_t(s[i]));
  }
  size_t Size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Ok() const { return ok_; }
  size_t Pos() const { return pos_; }
  size_t Remaining() const { return ok_ ? size_ - pos_ : 0; }
  const uint8_t* Here() const { return data_ + pos_; }
  // Seeking exactly to the end is allowed. A reader that has failed cannot be revived by seeking
  // back.
  bool Seek(size_t pos) {
    if (!ok_ || pos > size_) return ok_ = false;
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) { return Take(n) != nullptr; }
  bool Bytes(void* dst, size_t n) {
    const uint8_t* p = Take(n);
    if (p && n) std::memcpy(dst, p, n);
    return p != nullptr;
  }
  bool U8(uint8_t& v) {
    const uint8_t* p = Take(1);
    if (p) v = p[0];
    return p != nullptr;
  }
  bool U16(uint16_t& v) {
    const uint8_t* p = Take(2);
    if (p) v = uint16_t(p[0] | p[1] << 8);
    return p != nullptr;
  }
  bool U32(uint32_t& v) {
    const uint8_t* p = Take(4);
    // Bytes 78 56 34 12 give 0x12345678. Widening before the shift keeps a high top byte out of
    // the sign bit of int.
    if (p) v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return p != nullptr;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = int32_t(u);
    return true;
  }
  bool F64(double& v) {
    const uint8_t* p = Take(8);
    if (!p) return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
    std::memcpy(&v, &u, 8);
    return true;
  }
  bool Units(char16_t* dst, size_t n) {
    const uint8_t* p = Take(2 * n);
    if (!p) return false;
    for (size_t i = 0; i < n; ++i) dst[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    return true;
  }

 private:
  // Comparing n with size_ - pos_ cannot wrap, since pos_ stays within size_. A refused read
  // consumes nothing: asking for 4 bytes with 3 left answers null and leaves the position.
  const uint8_t* Take(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}   // namespace zv::layers
