#include "app/image/files/ser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "app/image/files/tests/test_files.h"
#include "platform/vidlink/writers/frame_writer.h"
#include "platform/zoltcam/debayer.h"

namespace {

// Sample of frame n at column x of row y (rows counted from the top, as stored).
uint8_t sample_at(int n, int x, int y) {
  return static_cast<uint8_t>(n * 40 + y * 3 + x);
}

struct SerFixture {
  uint32_t color = 0, width = 8, height = 8, depth = 8, frames = 3, little_endian = 0;
  bool stamps = false;
};

std::vector<uint8_t> make_ser(const SerFixture& s) {
  std::vector<uint8_t> file(kSerHeaderSize);
  ser_build_header(file.data(), s.color, s.width, s.height, s.depth, s.frames, s.little_endian);
  const int bytes = s.depth < 9 ? 1 : 2;
  for (uint32_t n = 0; n < s.frames; ++n)
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint32_t x = 0; x < s.width; ++x) {
        const uint8_t v = sample_at(static_cast<int>(n), static_cast<int>(x), static_cast<int>(y));
        file.push_back(v);
        if (bytes == 2) file.push_back(static_cast<uint8_t>(~v));
      }
  if (s.stamps)
    for (uint32_t n = 0; n < s.frames; ++n)
      for (int b = 0; b < 8; ++b) file.push_back(static_cast<uint8_t>(0xa0 + n * 8 + static_cast<uint32_t>(b)));
  return file;
}

// The frame index a read block shows (grey demosaic: the pixel is the sample).
int frame_of(const PackedDib* dib) {
  if (dib == nullptr) return -100;
  return dib_row(dib, 0)[0] / 40;
}

int read_index(SerReader& r, int32_t request) {
  const DibPtr dib(ser_read_frame(&r, request));
  return frame_of(dib.get());
}

TEST(SerOpen, ChecksTheHeader) {
  struct Case {
    const char* name;
    SerFixture fixture;
    int expected;
  };
  const Case cases[] = {
      {"smallest", {0, 8, 8}, 0},
      {"width 7", {0, 7, 8}, -2},
      {"width 8193", {0, 8193, 8, 8, 1}, -2},
      {"width 8192", {0, 8192, 8, 8, 1}, 0},
      {"height 7", {0, 8, 7}, -2},
      {"height 8193", {0, 8, 8193, 8, 1}, -2},
      {"depth 0", {0, 8, 8, 0}, -2},
      {"depth 17", {0, 8, 8, 17}, -2},
      {"depth 16", {0, 8, 8, 16}, 0},
      {"no frames", {0, 8, 8, 8, 0}, -2},
      {"colour 8", {8}, 0},
      {"colour 11", {11}, 0},
      {"colour 1", {1}, -3},
      {"colour 16 (CMY)", {16}, -3},
      {"colour 100 (RGB)", {100}, -3},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    write_file(dir.file("a.ser"), make_ser(c.fixture));
    SerReader r;
    EXPECT_EQ(ser_open(dir.file("a.ser"), &r, grey_demosaic), c.expected) << c.name;
    EXPECT_EQ(r.file != nullptr, c.expected == 0) << c.name;
    ser_close(&r);
  }
}

TEST(SerOpen, RefusesDamagedFiles) {
  ScratchDir dir;
  SerReader r;
  EXPECT_EQ(ser_open(dir.file("none.ser"), &r, grey_demosaic), -1);
  std::vector<uint8_t> good = make_ser({});
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 177)},
      {"wrong id",
       [&] {
         auto f = good;
         f[0] = 'X';
         return f;
       }()},
      {"frame count that wraps 32 bits x2, no whole frame",
       [&] {
         auto f = good;
         put_le32(&f[kSerWidth], 8192);
         put_le32(&f[kSerHeight], 8192);
         put_le32(&f[kSerDepth], 16);
         put_le32(&f[kSerFrameCount], 32);   // 8192 x 8192 x 2 x 32 = 2^32
         return f;
       }()},
  };
  for (const auto& [name, bytes] : bad) {
    write_file(dir.file("b.ser"), bytes);
    EXPECT_EQ(ser_open(dir.file("b.ser"), &r, grey_demosaic), -2) << name;
    EXPECT_EQ(r.file, nullptr);
  }
}

// A recording cut short (its process killed, its disk full) has a header count of 0 or one larger than
// its frames: the whole frames in the file count, and each reads back as itself. A count the file
// holds is kept, whatever follows the frames.
TEST(SerOpen, TheWholeFramesCountWhenTheHeaderCountIsMissingOrTooLarge) {
  struct Case {
    const char* name;
    uint32_t header_count;
    size_t cut;   // bytes taken off the end of a file of three frames
    int64_t frames;
  };
  const Case cases[] = {
      {"count 0", 0, 0, 3},
      {"count 0, last frame partly written", 0, 10, 2},
      {"count 5", 5, 0, 3},
      {"last frame one byte short", 3, 1, 2},
      {"count that wraps 32 bits", 0x4000000u, 0, 3},
      {"count 2 of 3", 2, 0, 2},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = make_ser({});
    put_le32(&bytes[kSerFrameCount], c.header_count);
    bytes.resize(bytes.size() - c.cut);
    write_file(dir.file("cut.ser"), bytes);
    SerReader r;
    ASSERT_EQ(ser_open(dir.file("cut.ser"), &r, grey_demosaic), 0) << c.name;
    EXPECT_EQ(ser_field(r, kSerFrameCount), c.frames) << c.name;
    for (int64_t n = 0; n < c.frames; ++n) EXPECT_EQ(read_index(r, ~static_cast<int32_t>(n)), n) << c.name;
    EXPECT_EQ(read_index(r, 1), c.frames - 1) << c.name;   // clamped to the last whole frame
    ser_close(&r);
  }
}

// A stream held in memory has no file descriptor: its frames are read through the stream.
TEST(SerOpen, StreamsInMemoryReadEveryFrame) {
  std::vector<uint8_t> bytes = make_ser({});
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(file, nullptr);
  SerReader r;
  ASSERT_EQ(ser_open_stream(file, &r, grey_demosaic), 0);
  EXPECT_EQ(read_index(r, 0), 0);
  EXPECT_EQ(read_index(r, 1), 1);
  EXPECT_EQ(read_index(r, ~2), 2);
  // The same pixels as the frame read from a file.
  ScratchDir dir;
  write_file(dir.file("s.ser"), bytes);
  SerReader from_file;
  ASSERT_EQ(ser_open(dir.file("s.ser"), &from_file, grey_demosaic), 0);
  const DibPtr dib(ser_read_frame(&r, ~1)), expected(ser_read_frame(&from_file, ~1));
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(expected, nullptr);
  EXPECT_TRUE(same_pixels(dib.get(), expected.get()));
  EXPECT_EQ(ser_delete_frame(&r), kSerDeleteNotOpen);   // no path: nothing to rewrite
  ser_close(&r);
  ser_close(&from_file);
}

TEST(SerOpen, ReadOnlyFilesCanBeViewed) {
  ScratchDir dir;
  write_file(dir.file("ro.ser"), make_ser({}));
  chmod(dir.file("ro.ser").c_str(), 0444);
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("ro.ser"), &r, grey_demosaic), 0);
  EXPECT_EQ(read_index(r, 0), 0);
  // Refused also for the superuser, whom the system would let write it.
  EXPECT_EQ(ser_delete_frame(&r), kSerDeleteReadOnly);
  EXPECT_EQ(read_file(dir.file("ro.ser")), make_ser({}));
  ser_close(&r);
}

TEST(SerDeleteEdge, TheRewrittenFileKeepsItsPermissions) {
  ScratchDir dir;
  write_file(dir.file("p.ser"), make_ser({}));
  chmod(dir.file("p.ser").c_str(), 0640);
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("p.ser"), &r, grey_demosaic), 0);
  ASSERT_EQ(ser_delete_frame(&r), kSerDeleted);
  struct stat st {};
  ASSERT_EQ(stat(dir.file("p.ser").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ser_close(&r);
}

TEST(SerRead, RequestsMoveTheIndex) {
  ScratchDir dir;
  write_file(dir.file("a.ser"), make_ser({}));
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("a.ser"), &r, grey_demosaic), 0);
  const std::pair<int32_t, int> steps[] = {{0, 0},         {INT32_MIN, 0}, {1, 1},  {1, 2}, {1, 2},
                                           {INT32_MIN, 1}, {~5, 2},        {~0, 0}, {7, 0}, {~1, 1},
                                           {12345, 1},     {INT32_MAX, 1}, {~2, 2}, {0, 0}};
  for (const auto& [request, frame] : steps) EXPECT_EQ(read_index(r, request), frame) << request;
  ser_close(&r);
}

TEST(SerRead, RowsArriveBottomFirstAndPixelsMatch) {
  ScratchDir dir;
  write_file(dir.file("a.ser"), make_ser({10, 12, 9, 8, 2}));
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("a.ser"), &r, grey_demosaic), 0);
  const DibPtr dib(ser_read_frame(&r, 1));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(std::string(g_last_demosaic_code), "GRBG");
  EXPECT_EQ(dib->biBitCount, 24);
  EXPECT_EQ(dib->biWidth, 12);
  EXPECT_EQ(dib->biHeight, 9);
  EXPECT_EQ(dib->biSizeImage, dib_stride(12, 24) * 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(dib_row(dib.get(), y)[3 * x], sample_at(1, x, y)) << x << "," << y;
  ser_close(&r);
}

// Frames taller than one batch of row reads, at 8 and 16 bits, read out of order: every row in its
// place, whatever frame came before.
TEST(SerRead, TallFramesKeepEveryRowInOrder) {
  ScratchDir dir;
  const int w = 9, h = 700, frames = 3;
  auto value = [](int n, int x, int y) {
    return static_cast<uint8_t>((n * 2654435761u ^ y * 40503u ^ x * 7919u) >> 7);
  };
  for (uint32_t depth : {8u, 16u}) {
    std::vector<uint8_t> file(kSerHeaderSize);
    ser_build_header(file.data(), 0, w, h, depth, frames, 1);
    for (int n = 0; n < frames; ++n)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          file.push_back(value(n, x, y));
          if (depth == 16) file.push_back(0x5a);   // swapped into the low byte
        }
    write_file(dir.file("t.ser"), file);
    SerReader r;
    ASSERT_EQ(ser_open(dir.file("t.ser"), &r, grey_demosaic), 0);
    for (int n : {2, 0, 1}) {
      const DibPtr dib(ser_read_frame(&r, ~n));
      ASSERT_NE(dib, nullptr);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(dib_row(dib.get(), y)[3 * x], value(n, x, y)) << depth << " frame " << n << " at " << x << "," << y;
    }
    ser_close(&r);
  }
}

// A Bayer file as other capture programs write it: the colour id names the mosaic of the first stored
// row (8 RGGB, 9 GRBG, 10 GBRG, 11 BGGR), rows top first, 16-bit samples low byte first with the
// endian field 0 (the reader swaps the bytes when that field is not 0).
std::vector<uint8_t> flat_bayer_ser(uint32_t color, uint32_t w, uint32_t h, uint32_t depth, uint16_t r, uint16_t g,
                                    uint16_t b) {
  static const char* const kLayout[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  const char* layout = kLayout[color - 8];
  std::vector<uint8_t> file(kSerHeaderSize);
  ser_build_header(file.data(), color, w, h, depth, 1, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const char c = layout[(y % 2) * 2 + x % 2];
      const uint16_t v = c == 'R' ? r : c == 'G' ? g : b;
      file.push_back(static_cast<uint8_t>(v));
      if (depth > 8) file.push_back(static_cast<uint8_t>(v >> 8));
    }
  return file;
}

void debayer(const char code[4], int width, int height, const void* samples, uint8_t* rows, uint8_t bit_depth) {
  uint32_t fourcc = 0;
  for (int i = 0; i < 4; ++i) fourcc |= uint32_t{static_cast<uint8_t>(code[i])} << (8 * i);
  ASSERT_TRUE(zoltcam::DeBayer(fourcc, width, height, samples, rows, bit_depth, 0));
}

// The capture library's recordings (its SER writer, bottom-first DIB rows in) read back frame for
// frame: the reader and the writer agree on the layout of shared/ser_layout.h.
TEST(SerRead, RecordingsOfTheCaptureLibraryReadBackFrameForFrame) {
  ScratchDir dir;
  vidlink::FrameFormat f;
  f.width = 21;
  f.height = 13;
  f.bits = 8;
  f.frames_per_second = 10;
  auto frame = [&](int n) {   // every byte depends on n and its place
    std::vector<uint8_t> rows(f.FrameBytes());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(n * 7 + i % 251);
    return rows;
  };
  auto writer = vidlink::MakeSerWriter();
  ASSERT_TRUE(writer->Open(dir.file("a.ser"), f));
  for (int n = 0; n < 6; ++n) ASSERT_TRUE(writer->Write(frame(n).data(), n * 400000));
  ASSERT_TRUE(writer->Close());
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("a.ser"), &r, grey_demosaic), 0);
  EXPECT_EQ(ser_field(r, kSerFrameCount), 6u);
  EXPECT_EQ(ser_field(r, kSerWidth), 21u);
  for (int n = 0; n < 6; ++n) {
    const DibPtr dib(ser_read_frame(&r, ~n));
    ASSERT_NE(dib, nullptr);
    const std::vector<uint8_t> given = frame(n);
    for (int y = 0; y < 13; ++y)   // y counts the given rows from the bottom; dib_row from the top
      for (int x = 0; x < 21; ++x)
        ASSERT_EQ(dib_row(dib.get(), 12 - y)[3 * x],
                  given[f.Stride() * static_cast<size_t>(y) + static_cast<size_t>(x)])
            << "frame " << n << " at " << x << "," << y;
  }
  ser_close(&r);
}

TEST(SerRead, BayerFilesComeOutInTheirColours) {
  ScratchDir dir;
  for (uint32_t color = 8; color <= 11; ++color)
    for (uint32_t h : {8u, 9u})
      for (uint32_t depth : {8u, 12u}) {
        const uint16_t scale = depth > 8 ? 16 : 1;
        write_file(dir.file("b.ser"), flat_bayer_ser(color, 10, h, depth, 200 * scale, 100 * scale, 30 * scale));
        SerReader r;
        ASSERT_EQ(ser_open(dir.file("b.ser"), &r, debayer), 0);
        const DibPtr dib(ser_read_frame(&r, 0));
        ser_close(&r);
        ASSERT_NE(dib, nullptr);
        const uint8_t* p = dib_row(dib.get(), static_cast<int>(h / 2)) + 3 * 5;   // blue, green, red
        EXPECT_EQ(p[2], 200) << "colour id " << color << ", height " << h << ", depth " << depth;
        EXPECT_EQ(p[1], 100) << "colour id " << color << ", height " << h << ", depth " << depth;
        EXPECT_EQ(p[0], 30) << "colour id " << color << ", height " << h << ", depth " << depth;
      }
}

TEST(SerRead, SixteenBitSamplesAreSwappedWhenTheFieldSaysSo) {
  ScratchDir dir;
  for (uint32_t le : {0u, 1u}) {
    // Samples are stored as the bytes (v, ~v); depth 16 keeps the high byte.
    write_file(dir.file("w.ser"), make_ser({0, 8, 8, 16, 1, le}));
    SerReader r;
    ASSERT_EQ(ser_open(dir.file("w.ser"), &r, grey_demosaic), 0);
    const DibPtr dib(ser_read_frame(&r, 0));
    ASSERT_NE(dib, nullptr);
    const uint8_t v = sample_at(0, 3, 2);
    EXPECT_EQ(dib_row(dib.get(), 2)[9], le != 0 ? v : static_cast<uint8_t>(~v)) << le;
    ser_close(&r);
  }
  // 8-bit samples are never swapped.
  write_file(dir.file("n.ser"), make_ser({0, 8, 8, 8, 1, 1}));
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("n.ser"), &r, grey_demosaic), 0);
  const DibPtr dib(ser_read_frame(&r, 0));
  EXPECT_EQ(dib_row(dib.get(), 2)[9], sample_at(0, 3, 2));
  ser_close(&r);
}

struct DeleteCase {
  int index;
  bool stamps;
};

class SerDelete : public testing::TestWithParam<DeleteCase> {};

TEST_P(SerDelete, RemovesTheFrameAndItsTimeStamp) {
  const auto [index, stamps] = GetParam();
  const int frames = 4;
  ScratchDir dir;
  const std::string path = dir.file("d.ser");
  SerFixture fixture;
  fixture.frames = frames;
  fixture.stamps = stamps;
  const std::vector<uint8_t> before = make_ser(fixture);
  write_file(path, before);
  SerReader r;
  ASSERT_EQ(ser_open(path, &r, grey_demosaic), 0);
  ASSERT_EQ(read_index(r, ~index), index);
  ASSERT_EQ(ser_delete_frame(&r), kSerDeleted);
  EXPECT_EQ(ser_field(r, kSerFrameCount), 3u);

  // The expected file: the same without the frame (and its stamp).
  const size_t frame = 64;
  std::vector<uint8_t> expected(before.begin(), before.begin() + kSerHeaderSize);
  put_le32(&expected[kSerFrameCount], 3);
  for (int n = 0; n < frames; ++n)
    if (n != index)
      expected.insert(expected.end(), before.begin() + static_cast<long>(kSerHeaderSize + n * frame),
                      before.begin() + static_cast<long>(kSerHeaderSize + (n + 1) * frame));
  if (stamps)
    for (int n = 0; n < frames; ++n)
      if (n != index) {
        const auto at = before.begin() + static_cast<long>(kSerHeaderSize + frames * frame + n * 8);
        expected.insert(expected.end(), at, at + 8);
      }
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(dir.entries(), 1u);

  // The view's next step: "next" after a frame that had followers, the same request at the end.
  if (index + 1 < frames)
    EXPECT_EQ(read_index(r, 1), index + 1);
  else
    EXPECT_EQ(read_index(r, 12345), frames - 2);
  ser_close(&r);
  ASSERT_EQ(ser_open(path, &r, grey_demosaic), 0);
  std::vector<int> left;
  for (int n = 0; n < 3; ++n) left.push_back(read_index(r, ~n));
  std::vector<int> want;
  for (int n = 0; n < frames; ++n)
    if (n != index) want.push_back(n);
  EXPECT_EQ(left, want);
  ser_close(&r);
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, SerDelete,
                         testing::Values(DeleteCase{0, false}, DeleteCase{1, false}, DeleteCase{3, false},
                                         DeleteCase{0, true}, DeleteCase{2, true}, DeleteCase{3, true}));

TEST(SerDeleteEdge, OtherTrailersAreKeptWhole) {
  ScratchDir dir;
  std::vector<uint8_t> file = make_ser({});
  file.insert(file.end(), {9, 8, 7});
  write_file(dir.file("t.ser"), file);
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("t.ser"), &r, grey_demosaic), 0);
  ASSERT_EQ(ser_delete_frame(&r), kSerDeleted);
  const std::vector<uint8_t> after = read_file(dir.file("t.ser"));
  ASSERT_EQ(after.size(), file.size() - 64);
  EXPECT_EQ(std::vector<uint8_t>(after.end() - 3, after.end()), (std::vector<uint8_t>{9, 8, 7}));
  ser_close(&r);
}

TEST(SerDeleteEdge, TheOnlyFrameStays) {
  ScratchDir dir;
  const std::vector<uint8_t> file = make_ser({0, 8, 8, 8, 1});
  write_file(dir.file("one.ser"), file);
  SerReader r;
  ASSERT_EQ(ser_open(dir.file("one.ser"), &r, grey_demosaic), 0);
  EXPECT_EQ(ser_delete_frame(&r), kSerDeleteOnlyFrame);
  EXPECT_EQ(read_file(dir.file("one.ser")), file);
  ser_close(&r);
  EXPECT_EQ(ser_delete_frame(&r), kSerDeleteNotOpen);
}

TEST(SerDeleteEdge, AFailedWriteLosesNothing) {
  ScratchDir dir;
  SerFixture fixture;
  fixture.width = fixture.height = 64;
  fixture.frames = 5;
  fixture.stamps = true;
  const std::vector<uint8_t> file = make_ser(fixture);
  const std::string path = dir.file("f.ser");
  write_file(path, file);
  SerReader r;
  ASSERT_EQ(ser_open(path, &r, grey_demosaic), 0);
  ASSERT_EQ(read_index(r, ~1), 1);
  {
    FileSizeLimit limit(file.size() / 2);   // the rewrite fails half-way
    EXPECT_EQ(ser_delete_frame(&r), kSerDeleteFailed);
  }
  EXPECT_EQ(read_file(path), file);
  EXPECT_EQ(dir.entries(), 1u);
  EXPECT_EQ(ser_field(r, kSerFrameCount), 5u);
  EXPECT_EQ(read_index(r, 12345), 1);   // the reader still shows the same frame
  ser_close(&r);
}

TEST(SerThumbnail, IsTheFirstFrame) {
  ScratchDir dir;
  write_file(dir.file("a.ser"), make_ser({}));
  const DibPtr dib(ser_load_thumbnail(dir.file("a.ser"), grey_demosaic));
  EXPECT_EQ(frame_of(dib.get()), 0);
  EXPECT_EQ(ser_load_thumbnail(dir.file("none.ser"), grey_demosaic), nullptr);
}

}   // namespace
