// Opening of the product configuration's RSA blocks and the places the file is looked for.
#include "app/shell/config/exml.h"

#include <openssl/bn.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zv {

namespace {

struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// The key's numbers converted once, reused for every block of a file.
class BlockOpener {
 public:
  // An allocation that fails here leaves a null pointer, which ready() detects before any block is
  // opened.
  explicit BlockOpener(const RsaPublicKey& key)
      : ctx_(BN_CTX_new()),
        n_(BN_bin2bn(key.modulus, sizeof key.modulus, nullptr)),
        e_(BN_bin2bn(key.exponent, sizeof key.exponent, nullptr)),
        c_(BN_new()),
        m_(BN_new()) {}

  bool ready() const { return ctx_ && n_ && e_ && c_ && m_ && !BN_is_zero(n_.get()); }

  int Open(uint8_t* out, size_t* out_length, const uint8_t* block, size_t block_length, size_t modulus_length) {
    *out_length = 0;
    if (!ready() || block_length == 0 || block_length > kExmlBlockSize) return kRsaBlockInvalid;
    if (BN_bin2bn(block, static_cast<int>(block_length), c_.get()) == nullptr) return kRsaBlockInvalid;
    // RSA works on numbers below the modulus; a larger one would be reduced and give the same
    // result as another block.
    if (BN_cmp(c_.get(), n_.get()) >= 0) return kRsaBlockInvalid;
    if (!BN_mod_exp(m_.get(), c_.get(), e_.get(), n_.get(), ctx_.get())) return kRsaBlockInvalid;
    // Tested after the exponentiation, so a block that already failed above reports 1025 whatever
    // the modulus length.
    if (modulus_length != kExmlBlockSize) return kRsaBlockLength;
    uint8_t opened[kExmlBlockSize];
    // Padding to the full 128 bytes keeps the leading zeros, so the framing bytes sit at fixed
    // indexes.
    if (BN_bn2binpad(m_.get(), opened, sizeof opened) != static_cast<int>(sizeof opened)) return kRsaBlockLength;

    // PKCS #1 v1.5 block type 1: 00 01 FF..FF 00 data, at least 8 bytes of FF.
    if (opened[0] != 0 || opened[1] != 1) return kRsaBlockInvalid;
    // The scan stops at index 127 at the latest, so the separator read after it stays inside the
    // buffer even when everything is FF.
    size_t i = 2;
    while (i < kExmlBlockSize - 1 && opened[i] == 0xFF) ++i;
    if (opened[i] != 0) return kRsaBlockInvalid;
    const size_t start = i + 1;
    const size_t data_length = kExmlBlockSize - start;
    // data_length is 127 - i, so this demands i >= 10, which means FF at indexes 2 to 9. With i =
    // 10 there are 117 data bytes and 128 passes; with i = 9 there are 118 and 129 is refused.
    if (data_length + 11 > kExmlBlockSize) return kRsaBlockInvalid;
    std::memcpy(out, opened + start, data_length);
    *out_length = data_length;
    return kRsaBlockOk;
  }

 private:
  std::unique_ptr<BN_CTX, BnCtxFree> ctx_;
  Bn n_, e_, c_, m_;
};

}   // namespace

int RsaPublicBlock(uint8_t* out, size_t* out_length, const uint8_t* block, size_t block_length, size_t modulus_length,
                   const RsaPublicKey& key) {
  BlockOpener opener(key);
  return opener.Open(out, out_length, block, block_length, modulus_length);
}

int DecipherProductConfig(size_t size, char** text, size_t* length, const uint8_t* data, const RsaPublicKey& key) {
  *text = nullptr;
  *length = 0;
  if (size == 0 || size % kExmlBlockSize != 0 || data == nullptr) return -1;
  BlockOpener opener(key);
  if (!opener.ready()) return -1;
  // A block yields at most 117 bytes for its 128, so the file's size is room enough: 256 bytes in,
  // at most 234 out. No terminating zero is added.
  auto* out = static_cast<char*>(std::malloc(size));
  if (out == nullptr) return -1;
  size_t total = 0;
  for (size_t offset = 0; offset < size; offset += kExmlBlockSize) {
    size_t got = 0;
    if (opener.Open(reinterpret_cast<uint8_t*>(out) + total, &got, data + offset, kExmlBlockSize, kExmlBlockSize) !=
        kRsaBlockOk) {
      std::free(out);
      return -1;
    }
    total += got;
  }
  *text = out;
  *length = total;
  return 0;
}

std::vector<std::u16string> ProductFileCandidates(std::u16string_view exe_path, std::u16string_view extension) {
  auto is_sep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  size_t slash = exe_path.size();
  while (slash > 0 && !is_sep(exe_path[slash - 1])) --slash;
  if (slash == 0 || slash == exe_path.size()) return {};
  std::u16string name(exe_path.substr(slash));
  const size_t dot = name.rfind(u'.');
  // A dot in first place is part of the name, not the start of an extension.
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  name += extension;

  const std::u16string_view folder = exe_path.substr(0, slash - 1);   // without its separator
  std::vector<std::u16string> candidates;
  // For C:\App\bin\view.exe the folder is C:\App\bin and the parent C:\App\, so C:\App\view.exml
  // comes before C:\App\bin\view.exml. For C:\view.exe the folder C: has no parent and one
  // candidate remains.
  size_t parent_end = folder.size();
  while (parent_end > 0 && !is_sep(folder[parent_end - 1])) --parent_end;
  if (parent_end > 0) candidates.push_back(std::u16string(folder.substr(0, parent_end)) + name);
  candidates.push_back(std::u16string(exe_path.substr(0, slash)) + name);
  return candidates;
}

}   // namespace zv
