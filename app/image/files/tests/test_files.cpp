/*
 * Gives the file-format tests repeatable input and a way to make writes fail. Tests build a
 * patterned picture, pass it through the code under test inside a scratch folder, and compare the
 * outcome by bytes or by pixels. The JPEG codec converts between the bottom-up rows of a DIB and
 * the top-down rows of an OpenCV image. Two helpers act on the whole process: the demosaicer
 * records its last code in a global, and the file size limit changes a resource limit and a signal
 * handler until it is destroyed.
 */
#include "app/image/files/tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

namespace fs = std::filesystem;

char g_last_demosaic_code[5];

// mkdtemp overwrites the six X characters in place, so path_ is taken only afterwards. ADD_FAILURE
// is used because gtest's ASSERT macros return from the function, which a constructor cannot do
// with a value.
ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "zvfilesXXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

size_t ScratchDir::entries() const {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(path_)) ++n;
  return n;
}

// An unopenable file and an empty one both give an empty vector.
std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) != 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // An empty vector may have a null data(), so the write is skipped; fopen has already created or
  // truncated the file.
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

DibPtr make_pattern_dib(int width, int height, int bits, unsigned seed) {
  DibPtr dib(dib_create(width, height, static_cast<uint16_t>(bits), false));
  if (!dib) return dib;
  for (unsigned i = 0; i < dib->biClrUsed; ++i)
    dib_colors(dib.get())[i] = {static_cast<uint8_t>(i * 3 + seed), static_cast<uint8_t>(i * 5),
                                static_cast<uint8_t>(255 - i), 0};
  const size_t stride = dib_stride(width, bits);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib_row(dib.get(), y);
    // Fills the padding too. With seed 1, x = 8 and y = 1 the byte is (56 + 13 + 31) ^ 1 = 101.
    for (size_t x = 0; x < stride; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 13 + seed * 31) ^ (x >> 3));
  }
  return dib;
}

// Two null blocks count as different, so a failed load cannot pass as a match. Size, depth and
// table length are compared first because the memcmp lengths come from a alone.
bool same_pixels(const PackedDib* a, const PackedDib* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->biWidth != b->biWidth || a->biHeight != b->biHeight || a->biBitCount != b->biBitCount) return false;
  if (dib_num_colors(a) != dib_num_colors(b)) return false;
  if (std::memcmp(dib_colors(a), dib_colors(b), dib_palette_size(a)) != 0) return false;
  // Compare the pixels of each row, not the padding.
  const size_t used = (static_cast<size_t>(a->biWidth) * a->biBitCount + 7) / 8;
  for (int y = 0; y < a->biHeight; ++y)
    if (std::memcmp(dib_row(a, y), dib_row(b, y), used) != 0) return false;
  return true;
}

bool OpenCvJpegCodec::encode(const PackedDib* dib, int quality, std::vector<uint8_t>& jpeg) {
  if (dib->biBitCount != 24) return false;
  // The Mat borrows the DIB's memory, whose first stored row is the bottom one; flip then makes a
  // top-down copy for imencode.
  const cv::Mat bottom_up(dib->biHeight, dib->biWidth, CV_8UC3, const_cast<uint8_t*>(dib_bits(dib)),
                          dib_stride(dib->biWidth, 24));
  cv::Mat top_down;
  cv::flip(bottom_up, top_down, 0);
  return cv::imencode(".jpg", top_down, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
}

PackedDib* OpenCvJpegCodec::decode(const uint8_t* jpeg, size_t size, bool preview) {
  const cv::Mat bytes(1, static_cast<int>(size), CV_8UC1, const_cast<uint8_t*>(jpeg));
  cv::Mat image;
  try {
    // The preview decodes at half width and height, so 64 x 48 becomes 32 x 24.
    image = cv::imdecode(bytes, preview ? cv::IMREAD_REDUCED_COLOR_2 : cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    return nullptr;
  }
  if (image.empty() || image.type() != CV_8UC3) return nullptr;
  PackedDib* dib = dib_create(image.cols, image.rows, 24);
  if (dib == nullptr) return nullptr;
  // Copied row by row because DIB rows are padded to four bytes. The caller owns the returned
  // block.
  for (int y = 0; y < image.rows; ++y) std::memcpy(dib_row(dib, y), image.ptr(y), static_cast<size_t>(image.cols) * 3);
  return dib;
}

void grey_demosaic(const char code[4], int width, int height, const void* samples, uint8_t* rows, uint8_t bit_depth) {
  std::memcpy(g_last_demosaic_code, code, 4);
  const size_t stride = dib_stride(width, 24);
  const auto* s8 = static_cast<const uint8_t*>(samples);
  const auto* s16 = static_cast<const uint16_t*>(samples);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = rows + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      // A 14-bit sample is shifted right by 6, so 16383 becomes 255; depths up to 8 are read as
      // bytes and kept unchanged.
      const uint8_t v = bit_depth < 9 ? s8[i] : static_cast<uint8_t>(s16[i] >> (bit_depth - 8));
      out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
    }
  }
}

#include <sys/resource.h>

#include <csignal>

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  old_soft_ = r.rlim_cur;
  // Ignored before the limit drops, so that no write can meet the new limit with the old handler.
  // The destructor undoes the two in reverse order.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit moves; the hard limit stays, which lets the destructor raise the soft one
  // again without privileges.
  r.rlim_cur = bytes;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = old_soft_;
  setrlimit(RLIMIT_FSIZE, &r);
  std::signal(SIGXFSZ, old_handler_);
}
