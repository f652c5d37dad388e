// Maker side of the product configuration: splits a text into PKCS #1 v1.5 type-1 blocks and
// signs each with an RSA private key (the inverse of DecipherProductConfig).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class ExmlSigner {
 public:
  // Loads a PEM private key (text before the PEM lines is allowed). ok() tells whether it worked.
  explicit ExmlSigner(std::string_view pem);
  ~ExmlSigner();
  ExmlSigner(const ExmlSigner&) = delete;
  ExmlSigner& operator=(const ExmlSigner&) = delete;

  bool ok() const { return key_ != nullptr; }
  const std::string& error() const { return error_; }

  // The text in blocks of chunk (at most 117) bytes, each a signed 128-byte block; empty on failure.
  std::vector<uint8_t> Make(std::string_view text, size_t chunk = 117);
  // Raises one 128-byte number to the private exponent as it is (no padding): lets tests build
  // blocks with wrong framing. Empty on failure.
  std::vector<uint8_t> SignRaw(const uint8_t opened[128]);

 private:
  void* key_ = nullptr;   // EVP_PKEY
  std::string error_;
};

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* data);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

}   // namespace zv
