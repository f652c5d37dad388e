// The product configuration file ".exml": where it is looked for, its size limits, and the opening of
// its 128-byte RSA blocks into the XML text. Portable: no Win32, the big numbers through libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// An RSA public key as the program holds it: bit length, modulus and public exponent as 128-byte
// big-endian numbers.
struct RsaPublicKey {
  uint32_t bits;
  uint8_t modulus[128];
  uint8_t exponent[128];
};

// The key this build was configured with (build setting ZV_EXML_PUBLIC_MODULUS / _EXPONENT).
const RsaPublicKey& ProgramPublicKey();

constexpr size_t kExmlBlockSize = 128;
constexpr size_t kExmlMaxBlockText = 117;   // 128 minus 11 bytes of type-1 framing
constexpr uint64_t kExmlMaxFileSize = 1048576;

// Results of RsaPublicBlock.
constexpr int kRsaBlockOk = 0;
constexpr int kRsaBlockInvalid = 1025;   // not a valid type-1 block, or not below the modulus
constexpr int kRsaBlockLength = 1030;    // the opened block is not as long as the modulus

// Opens one block: 0 and up to 117 text bytes in out (*out_length set), or 1025 / 1030.
// out must have room for 128 bytes.
int RsaPublicBlock(uint8_t* out, size_t* out_length, const uint8_t* block, size_t block_length, size_t modulus_length,
                   const RsaPublicKey& key);

// Opens every block of a file and joins their texts: 0 with a malloc'ed buffer (the caller frees it
// with free) and its byte count, or -1 with nothing allocated.
int DecipherProductConfig(size_t size, char** text, size_t* length, const uint8_t* data,
                          const RsaPublicKey& key = ProgramPublicKey());

// True for a file size the reader accepts before reading (1 to 1,048,576 bytes).
inline bool ExmlFileSizeAllowed(uint64_t size) {
  return size >= 1 && size <= kExmlMaxFileSize;
}

// The places a file named after the executable is looked for, in order: the parent folder of the
// executable's folder, then the executable's folder. exe_path is a Windows path ('\\' or '/');
// extension is the new one with its dot (".exml", ".dis"). Empty when the path has no folder.
std::vector<std::u16string> ProductFileCandidates(std::u16string_view exe_path, std::u16string_view extension);

// The fixed English failure texts of reading the configuration (shown before translations exist).
namespace exml_text {
inline constexpr const char* kNoOwnPath = "the exml file is missing.";
inline constexpr const char* kMissing = "The exml file is missing.";
inline constexpr const char* kCorrupted = "The exml file is corrupted.";
inline constexpr const char* kReadFailed = "Failed to read the exml file.";
inline constexpr const char* kNoMsxml =
    "Cannot parse the exml file. MSXML 3.0 or above is required, you can download it from Microsoft "
    "website.";
inline constexpr const char* kLoadXml = "Failed to parse the exml file, loadXML error.";
inline constexpr const char* kBadSyntax = "Bad syntax in the exml file.";
inline constexpr const char* kBadVersion = "Bad version of the exml file.";
}   // namespace exml_text

}   // namespace zv
