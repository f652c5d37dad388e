// Signing of product configuration blocks with libcrypto's EVP interface.
#include "tools/exml_make/exml_maker.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace zv {

namespace {

// Signs data with a 1024-bit RSA private key and reports failure as an empty vector. The
// constructor loads the key, Make signs a text chunk by chunk, and SignRaw signs one ready-made
// block; both go through Sign and differ in the padding they ask for. Without a loaded key both
// return empty.
std::vector<uint8_t> Sign(EVP_PKEY* key, int padding, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t out_len = 0;
  // The first EVP_PKEY_sign call, with a null output, only asks for the buffer size; the second
  // signs and sets the actual length.
  if (ctx != nullptr && EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, padding) > 0 &&
      EVP_PKEY_sign(ctx, nullptr, &out_len, data, size) > 0) {
    out.resize(out_len);
    if (EVP_PKEY_sign(ctx, out.data(), &out_len, data, size) > 0)
      out.resize(out_len);
    else
      out.clear();
  }
  EVP_PKEY_CTX_free(ctx);
  return out;
}

}   // namespace

ExmlSigner::ExmlSigner(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (key == nullptr) {
    error_ = "cannot read the private key";
  } else if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) != 1024) {
    error_ = "the private key is not a 1024-bit RSA key";
    // key_ stays null on this path, so the destructor would never free this key.
    EVP_PKEY_free(key);
  } else {
    key_ = key;
  }
}

ExmlSigner::~ExmlSigner() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::vector<uint8_t> ExmlSigner::Make(std::string_view text, size_t chunk) {
  std::vector<uint8_t> file;
  // PKCS #1 v1.5 padding takes at least 11 of the 128 bytes, leaving 117 for text.
  if (!ok() || chunk > 117) return file;
  auto* key = static_cast<EVP_PKEY*>(key_);
  size_t offset = 0;
  // The body runs at least once, so an empty text or a chunk of 0 gives one block with no text.
  // With the default chunk, 250 bytes split into 117, 117 and 16: 384 bytes of output.
  do {
    const size_t n = chunk == 0 ? 0 : std::min(chunk, text.size() - offset);
    std::vector<uint8_t> block =
        Sign(key, RSA_PKCS1_PADDING, reinterpret_cast<const uint8_t*>(text.data()) + offset, n);
    if (block.size() != 128) return {};
    file.insert(file.end(), block.begin(), block.end());
    offset += n;
  } while (offset < text.size() && chunk > 0);
  return file;
}

std::vector<uint8_t> ExmlSigner::SignRaw(const uint8_t opened[128]) {
  if (!ok()) return {};
  // Without padding the input must be as long as the modulus and numerically below it, or signing
  // fails.
  std::vector<uint8_t> block = Sign(static_cast<EVP_PKEY*>(key_), RSA_NO_PADDING, opened, 128);
  return block.size() == 128 ? block : std::vector<uint8_t>{};
}

bool ReadWholeFile(const std::string& path, std::string* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushing first brings out errors of still buffered data.
  return static_cast<bool>(out.flush());
}

}   // namespace zv
