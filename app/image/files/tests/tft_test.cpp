/*
 * Checks the TFT picture format from both ends: what the writer puts in a file, byte by byte, and
 * what the reader makes of good and damaged files. Most cases encode a patterned picture, in
 * memory or through a scratch folder, then decode it and compare pixels, layer bytes or the error
 * code. Damaged inputs are made by patching a valid plain file at fixed header offsets, so the
 * tests also pin down which check answers first. Another group covers saving as a replacement: a
 * failed or killed save must keep the old file, and its leftover temporary must be removed later.
 * Those cases fork children and change process-wide state such as the environment and the file
 * size limit.
 */
#include "app/image/files/tft.h"

#include <bzlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "app/image/files/fits.h"
#include "app/image/files/tests/test_files.h"
#include "shared/temp_journal.h"

namespace {

// The zero byte in the middle would cut the block to 5 of its 10 bytes if it were ever handled as
// a C string.
const std::vector<uint8_t> kLayers = {'L', 'A', 'Y', 'E', 'R', 0, 1, 2, 3, 250};

struct VariantDepth {
  TftVariant variant;
  int bits;
};

class TftRoundTrip : public testing::TestWithParam<VariantDepth> {};

// Saves and loads one variant and depth, first with a layer block and then without. The width of
// 37 makes rows end inside a byte at 1 and 4 bits and need padding at the other depths. Both
// passes use the same path, so the second save also replaces an existing file.
TEST_P(TftRoundTrip, SavedFileReadsBackIdentically) {
  const auto [variant, bits] = GetParam();
  ScratchDir dir;
  const DibPtr dib = make_pattern_dib(37, 11, bits, 3);
  // The cast gives both list entries the same pointer type, which the deduction of the initializer
  // list needs.
  for (const std::vector<uint8_t>* layers : {&kLayers, static_cast<const std::vector<uint8_t>*>(nullptr)}) {
    TftWriteOptions options;
    options.variant = variant;
    options.layers = layers;
    const std::string path = dir.file("a.tft");
    ASSERT_EQ(tft_save(path, dib.get(), options), kTftOk);
    std::vector<uint8_t> encoded;
    // Encoding in memory must give the same bytes as the saved file, so the tests that only call
    // tft_encode speak for tft_save too.
    ASSERT_EQ(tft_encode(dib.get(), options, encoded), kTftOk);
    EXPECT_EQ(read_file(path), encoded);

    TftPicture picture;
    ASSERT_EQ(tft_load(path, nullptr, true, picture), kTftOk);
    // The loaded block belongs to the caller; DibPtr frees it at the end of the pass.
    const DibPtr back(picture.dib);
    EXPECT_EQ(picture.variant, variant);
    EXPECT_TRUE(same_pixels(dib.get(), back.get()));
    EXPECT_EQ(picture.has_layers, layers != nullptr);
    EXPECT_EQ(picture.layers, layers != nullptr ? kLayers : std::vector<uint8_t>{});

    const DibPtr preview(tft_load_dib(path, nullptr));
    EXPECT_TRUE(same_pixels(dib.get(), preview.get()));
  }
  EXPECT_EQ(dir.entries(), 1u);   // no temporary left behind
}

// The JPEG variant is left out because it is lossy and could not pass same_pixels; TftJpeg checks
// it with a tolerance.
INSTANTIATE_TEST_SUITE_P(Variants, TftRoundTrip,
                         testing::Values(VariantDepth{kTftPlain, 1}, VariantDepth{kTftPlain, 4},
                                         VariantDepth{kTftPlain, 8}, VariantDepth{kTftPlain, 24},
                                         VariantDepth{kTftCompressed, 1}, VariantDepth{kTftCompressed, 4},
                                         VariantDepth{kTftCompressed, 8}, VariantDepth{kTftCompressed, 24}));

TEST(TftLayout, PlainFileIsABmpWithTheLayerBlockBehind) {
  const DibPtr dib = make_pattern_dib(3, 2, 24);
  TftWriteOptions options;
  options.layers = &kLayers;
  std::vector<uint8_t> file;
  ASSERT_EQ(tft_encode(dib.get(), options, file), kTftOk);
  // A row of 3 pixels takes 9 bytes, padded to 12; two rows make 24, and with 14 + 40 header bytes
  // that gives 78. The size field at offset 2 counts those 78 bytes and leaves out the layers.
  ASSERT_EQ(file.size(), 78u + kLayers.size());
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(get_le32(&file[2]), 78u);
  EXPECT_EQ(get_le32(&file[6]), 0u);
  EXPECT_EQ(get_le32(&file[10]), 54u);
  // Behind the 14-byte file header the block is written as it lies in memory: 40 bytes of info
  // header and 24 of pixels.
  EXPECT_EQ(std::memcmp(&file[14], dib.get(), 64), 0);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 78, file.end()), kLayers);
  // A BMP reader sees the same picture.
  const cv::Mat bmp = cv::imdecode(file, cv::IMREAD_COLOR);
  ASSERT_EQ(bmp.cols, 3);
  // Row 0 of the OpenCV image is the top one, so this also shows that dib_row counts from the top.
  // Only the 9 pixel bytes are compared, not the padding.
  EXPECT_EQ(std::memcmp(bmp.ptr(0), dib_row(dib.get(), 0), 9), 0);
}

TEST(TftLayout, OffBitsCountTheFullTable) {
  // The offset is 54 header bytes plus four per table entry: 54 + 2 * 4 = 62, 54 + 16 * 4 = 118
  // and 54 + 256 * 4 = 1078. A 24-bit picture has no table.
  for (const auto& [bits, off] : std::vector<std::pair<int, uint32_t>>{{1, 62}, {4, 118}, {8, 1078}, {24, 54}}) {
    const DibPtr dib = make_pattern_dib(5, 3, bits);
    std::vector<uint8_t> file;
    ASSERT_EQ(tft_encode(dib.get(), {}, file), kTftOk);
    EXPECT_EQ(get_le32(&file[10]), off) << bits;
    EXPECT_EQ(get_le32(&file[2]), file.size()) << bits;
  }
}

// Unpacks the compressed file with the bzip2 library itself, so the layout is checked without
// relying on the TFT reader.
TEST(TftLayout, CompressedFileIsOneBzip2StreamOfThePlainBytes) {
  const DibPtr dib = make_pattern_dib(30, 20, 8);
  TftWriteOptions options;
  std::vector<uint8_t> plain, packed;
  options.layers = &kLayers;
  ASSERT_EQ(tft_encode(dib.get(), options, plain), kTftOk);
  options.variant = kTftCompressed;
  ASSERT_EQ(tft_encode(dib.get(), options, packed), kTftOk);
  std::vector<char> out(plain.size() + 100);
  unsigned out_len = static_cast<unsigned>(out.size());
  ASSERT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &out_len, reinterpret_cast<char*>(packed.data()),
                                       static_cast<unsigned>(packed.size()), 0, 0),
            BZ_OK);
  // The four extra bytes are the length of the layer block, stored between picture and layers. The
  // plain variant has no such field.
  ASSERT_EQ(out_len, plain.size() + 4);
  const size_t picture = plain.size() - kLayers.size();
  EXPECT_EQ(std::memcmp(out.data(), plain.data(), picture), 0);
  EXPECT_EQ(get_le32(reinterpret_cast<uint8_t*>(out.data()) + picture), kLayers.size());
  EXPECT_EQ(std::memcmp(out.data() + picture + 4, kLayers.data(), kLayers.size()), 0);
  EXPECT_EQ(packed[3], '9');   // block size 900 k
}

TEST(TftJpeg, HeaderJpegAndLayersRoundTrip) {
  ScratchDir dir;
  OpenCvJpegCodec codec;
  const DibPtr dib = make_pattern_dib(64, 48, 24);
  // Flat grey survives JPEG almost unchanged, which allows the narrow tolerance of 2 below; the
  // usual pattern would not.
  for (uint8_t* p = dib_bits(dib.get()); p < dib_bits(dib.get()) + dib->biSizeImage; ++p) *p = 128;   // flat grey
  TftWriteOptions options;
  options.variant = kTftJpeg;
  options.jpeg_quality = 95;
  options.codec = &codec;
  options.layers = &kLayers;
  const std::string path = dir.file("j.tft");
  ASSERT_EQ(tft_save(path, dib.get(), options), kTftOk);
  const std::vector<uint8_t> file = read_file(path);
  ASSERT_GT(file.size(), 14 + kLayers.size());
  EXPECT_EQ(std::memcmp(file.data(), "pjpjpjpjpj", 10), 0);
  const uint32_t n = get_le32(&file[10]);
  // The layout is ten bytes of signature, a four-byte JPEG length, the JPEG data and then the
  // layers, which take the rest of the file.
  ASSERT_EQ(file.size(), 14 + n + kLayers.size());
  const cv::Mat jpeg = cv::imdecode(std::vector<uint8_t>(file.begin() + 14, file.begin() + 14 + n), cv::IMREAD_COLOR);
  EXPECT_EQ(jpeg.cols, 64);

  TftPicture picture;
  ASSERT_EQ(tft_load(path, &codec, true, picture), kTftOk);
  const DibPtr back(picture.dib);
  EXPECT_EQ(picture.variant, kTftJpeg);
  EXPECT_EQ(picture.layers, kLayers);
  ASSERT_EQ(back->biWidth, 64);
  EXPECT_NEAR(dib_row(back.get(), 10)[30], 128, 2);
  // This load must give the full width of 64, whereas tft_load_dib is only required to return a
  // picture, because a preview may be smaller.
  const DibPtr full(tft_load_jpeg_dib(path, &codec));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->biWidth, 64);
  EXPECT_NE(DibPtr(tft_load_dib(path, &codec)), nullptr);   // the preview decode
}

// The depth and codec refusals must come before anything is created in the folder, hence the count
// of 0 after three failed saves. In the last case the folder does not exist, so the failure comes
// from opening the output and has a different code.
TEST(TftWriter, RefusesWhatItCannotWriteWithoutCreatingAFile) {
  ScratchDir dir;
  OpenCvJpegCodec codec;
  const DibPtr deep = make_pattern_dib(4, 4, 16);
  EXPECT_EQ(tft_save(dir.file("x.tft"), deep.get(), {}), kTftBadImage);
  const DibPtr grey = make_pattern_dib(4, 4, 8);
  TftWriteOptions jpeg;
  jpeg.variant = kTftJpeg;
  EXPECT_EQ(tft_save(dir.file("x.tft"), grey.get(), jpeg), kTftEncodeFailed);   // no codec
  jpeg.codec = &codec;
  EXPECT_EQ(tft_save(dir.file("x.tft"), grey.get(), jpeg), kTftEncodeFailed);   // codec refuses 8 bits
  EXPECT_EQ(dir.entries(), 0u);
  EXPECT_EQ(tft_save(dir.file("missing/x.tft"), grey.get(), {}), kTftWriteFailed);
}

TEST(TftWriter, FailedSaveLeavesTheExistingFileUntouched) {
  ScratchDir dir;
  const std::string path = dir.file("keep.tft");
  const DibPtr small = make_pattern_dib(8, 8, 24, 1);
  ASSERT_EQ(tft_save(path, small.get(), {}), kTftOk);
  const std::vector<uint8_t> before = read_file(path);
  // 300 rows of 900 bytes plus 54 make 270054 bytes, far over the limit of 4096 set below, so the
  // plain save stops part-way.
  const DibPtr big = make_pattern_dib(300, 300, 24, 2);
  for (TftVariant v : {kTftPlain, kTftCompressed}) {
    TftWriteOptions options;
    options.variant = v;
    int err = 0;
    {
      // The inner block lifts the limit before the checks and the later good save, which needs
      // more than 4096 bytes.
      FileSizeLimit limit(4096);
      EXPECT_EQ(tft_save(path, big.get(), options, &err), kTftWriteFailed);
    }
    EXPECT_NE(err, 0);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(dir.entries(), 1u);
  }
  ASSERT_EQ(tft_save(path, big.get(), {}), kTftOk);   // and a good save replaces it
  const DibPtr back(tft_load_dib(path, nullptr));
  EXPECT_TRUE(same_pixels(big.get(), back.get()));
}

// A save whose process dies before the rename leaves its temporary file beside the target; the next
// save of that file removes it. A temporary file another writer still holds (locked), and the files
// of other names, stay.
TEST(TftWriter, TheNextSaveRemovesTheTemporaryFilesOfAKilledSave) {
  ScratchDir dir;
  const std::string path = dir.file("pic.tft");
  const DibPtr dib = make_pattern_dib(8, 8, 24, 1);
  ASSERT_EQ(tft_save(path, dib.get(), {}), kTftOk);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_file_replacing(path, [](std::FILE* f) {
      // Flushed by hand because _exit does not flush stdio buffers. Leaving from inside the
      // callback means that write_file_replacing never gets to its rename.
      std::fputs("half a picture", f);
      std::fflush(f);
      _exit(9);   // killed mid-save
      return true;
    });
    // Reached only if the callback did not end the process; status 0 then fails the check for 9 in
    // the parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  ASSERT_EQ(dir.entries(), 2u);   // the target and the dead save's temporary file
  const int held = open(dir.file("pic.tft.tmpHELD01").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description, so it also holds against another open of
  // the file within this same process.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  write_file(dir.file("other.tft.tmpABCDEF"), {1});
  // Only one character follows .tmp here, against six in the held name, so this file must not be
  // taken for a leftover of a save.
  write_file(dir.file("pic.tft.tmp1"), {2});
  ASSERT_EQ(dir.entries(), 5u);

  ASSERT_EQ(tft_save(path, dib.get(), {}), kTftOk);
  // Of the five entries only the dead save's file goes: the target is replaced under its own name,
  // and the held file and the two others stay.
  EXPECT_EQ(dir.entries(), 4u);   // the dead save's file went
  EXPECT_EQ(access(dir.file("pic.tft.tmpHELD01").c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.file("other.tft.tmpABCDEF").c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.file("pic.tft.tmp1").c_str(), F_OK), 0);
  close(held);
  const DibPtr back(tft_load_dib(path, nullptr));
  EXPECT_TRUE(same_pixels(dib.get(), back.get()));
}

// The names in a folder other than "." and "..".
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

// A writer killed (kill -9) while its temporary file grows leaves the file; the next start removes it
// and keeps the file it was to replace, whatever the writer: the TFT writer (compressed, over a
// picture of its own) and the FITS writer (of a new file).
TEST(TempFiles, TheStartAfterAKilledWriterRemovesItsTemporary) {
  // The journal has its own folder, so that its records do not count among the names in dir.
  ScratchDir dir, journal;
  // Set before the fork, so that the child records its temporary in the same journal that the
  // parent reads afterwards.
  setenv("ZV_TEMP_JOURNAL", journal.file("records").c_str(), 1);
  // 3000 rows of 9000 bytes give 27 million bytes, enough work for the parent to catch the child
  // in the middle of writing.
  const DibPtr big = make_pattern_dib(3000, 3000, 24, 5);
  const DibPtr small = make_pattern_dib(8, 8, 24, 1);
  const struct {
    const char* name;
    bool existing;
    std::function<void(const std::string&)> save;
  } kWriters[] = {
      {"tft.tft", true,
       [&](const std::string& path) {
         TftWriteOptions o;
         o.variant = kTftCompressed;
         tft_save(path, big.get(), o);
       }},
      {"cube.fits", false, [&](const std::string& path) { save_fits_dib(path, big.get()); }},
  };
  for (const auto& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string path = dir.file(w.name);
    if (w.existing) ASSERT_EQ(tft_save(path, small.get(), {}), kTftOk);
    const std::vector<uint8_t> before = w.existing ? read_file(path) : std::vector<uint8_t>{};
    const size_t names_before = names_in(dir.file("")).size();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      w.save(path);
      // _exit keeps the child from returning into the test runner and running the remaining tests
      // a second time.
      _exit(0);
    }
    // Killed as soon as its temporary holds bytes.
    bool seen = false;
    // Polls up to 20000 times with a pause of 100 microseconds, so it waits at least two seconds
    // before giving up.
    for (int i = 0; i < 20000 && !seen; ++i) {
      for (const std::string& name : names_in(dir.file("")))
        if (name.find(".tmp") != std::string::npos) {
          struct stat st {};
          // The name alone is not enough: the file must hold bytes, so that the kill falls within
          // the writing. A stat that fails because the file has just gone counts as not seen.
          seen = stat(dir.file(name).c_str(), &st) == 0 && st.st_size > 0;
        }
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The kill and the wait come before the check of seen, so no child stays behind when the
    // polling gave up. The wait also makes sure that the writer is dead before its leftovers are
    // cleared.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";
    // Exactly one more name shows that the rename did not happen; a finished save would leave no
    // temporary.
    ASSERT_EQ(names_in(dir.file("")).size(), names_before + 1) << "its temporary is left";

    // The return value is the number of files removed, here the one temporary of this pass.
    EXPECT_EQ(zv::remove_stale_temps(), 1);
    EXPECT_EQ(names_in(dir.file("")).size(), names_before);
    if (w.existing) EXPECT_EQ(read_file(path), before);
  }
  // The journal folder is deleted when the test ends, so the variable must not outlast it.
  unsetenv("ZV_TEMP_JOURNAL");
}

TEST(TftWriter, ShortColourTableIsWrittenAsTheFullTable) {
  // An 8-bit block with 16 table entries.
  const size_t stride = dib_stride(6, 8);
  // Built by hand to get a table shorter than the depth allows: 40 header bytes, 16 entries of 4
  // bytes and two rows of 8 bytes (6 pixels plus padding), 120 in all.
  auto* raw = static_cast<PackedDib*>(dib_calloc(40 + 16 * 4 + stride * 2));
  DibPtr dib(raw);
  *raw = DibInfoHeader{40, 6, 2, 1, 8, 0, static_cast<uint32_t>(stride * 2), 0, 0, 16, 0};
  for (int i = 0; i < 16; ++i) dib_colors(raw)[i] = {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), 0};
  for (size_t i = 0; i < stride * 2; ++i) dib_bits(raw)[i] = static_cast<uint8_t>(i % 16);
  std::vector<uint8_t> file;
  ASSERT_EQ(tft_encode(raw, {}, file), kTftOk);
  // The file has room for all 256 entries: 54 + 1024 = 1078 bytes before the pixels, plus 16 of
  // rows, so 1094.
  EXPECT_EQ(get_le32(&file[2]), 1078 + stride * 2);
  TftPicture picture;
  ASSERT_EQ(tft_decode(file.data(), file.size(), nullptr, false, picture), kTftOk);
  const DibPtr back(picture.dib);
  EXPECT_EQ(dib_num_colors(back.get()), 256);
  // 64 bytes are the 16 original entries. The pixels must be unchanged too, since their indexes
  // still point at the same colours.
  EXPECT_EQ(std::memcmp(dib_colors(back.get()), dib_colors(raw), 64), 0);
  EXPECT_EQ(std::memcmp(dib_bits(back.get()), dib_bits(raw), stride * 2), 0);
}

TEST(TftReader, FullTableWithSmallClrUsedIsAcceptedAndTheHeaderMadeConsistent) {
  const DibPtr dib = make_pattern_dib(9, 4, 8);
  std::vector<uint8_t> file;
  ASSERT_EQ(tft_encode(dib.get(), {}, file), kTftOk);
  // The info header starts at 14 and biClrUsed lies 32 bytes into it, so offset 46 is patched. The
  // reader must still report 256 colours, because same_pixels compares the table lengths.
  put_le32(&file[14 + 32], 16);   // biClrUsed 16, the table still full
  TftPicture picture;
  ASSERT_EQ(tft_decode(file.data(), file.size(), nullptr, false, picture), kTftOk);
  const DibPtr back(picture.dib);
  EXPECT_TRUE(same_pixels(dib.get(), back.get()));
}

TEST(TftReader, TrailingBytesOfAPlainFileAreTheLayerBlock) {
  const DibPtr dib = make_pattern_dib(3, 2, 24);
  std::vector<uint8_t> file;
  ASSERT_EQ(tft_encode(dib.get(), {}, file), kTftOk);
  EXPECT_EQ(file.size(), 78u);   // no layers: the file ends after the picture
  file.insert(file.end(), {1, 2, 3});
  TftPicture picture;
  ASSERT_EQ(tft_decode(file.data(), file.size(), nullptr, true, picture), kTftOk);
  dib_free(picture.dib);
  EXPECT_EQ(picture.layers, (std::vector<uint8_t>{1, 2, 3}));
}

std::vector<uint8_t> bzip2(const std::vector<uint8_t>& bytes) {
  // One percent plus 600 bytes is the room that bzip2 asks for in the worst case, so even
  // incompressible input fits.
  std::vector<char> out(bytes.size() + bytes.size() / 100 + 600);
  unsigned len = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                                     static_cast<unsigned>(bytes.size()), 9, 0, 0),
            BZ_OK);
  return {out.begin(), out.begin() + len};
}

// One damaged input: make gets its own copy of a valid plain file and returns the bytes to read.
// It is a plain function pointer, so the lambdas in the table cannot capture anything.
struct BadFile {
  const char* name;
  std::vector<uint8_t> (*make)(std::vector<uint8_t> plain);
  TftResult expected;
};

// Takes the file by value, so calls can be nested and the caller's bytes stay as they were. The
// offset must leave room for four bytes.
std::vector<uint8_t> set32(std::vector<uint8_t> f, size_t at, uint32_t v) {
  put_le32(&f[at], v);
  return f;
}
std::vector<uint8_t> set16(std::vector<uint8_t> f, size_t at, uint16_t v) {
  put_le16(&f[at], v);
  return f;
}

// The plain file passed in is a 5 x 3 picture of 24 bits: rows of 15 bytes padded to 16, 48 bytes
// of pixels and 102 in all. The patched offsets are 2 for the file size, 6 for the reserved word,
// 14 for the info header size, 18 and 22 for width and height, 26 for planes, 28 for bits and 30
// for compression.
const BadFile kBadFiles[] = {
    {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }, kTftReadFailed},
    {"thirteen bytes", [](std::vector<uint8_t> f) { return std::vector<uint8_t>(f.begin(), f.begin() + 13); },
     kTftReadFailed},
    {"short info header", [](std::vector<uint8_t> f) { return std::vector<uint8_t>(f.begin(), f.begin() + 30); },
     kTftReadFailed},
    {"core header size", [](std::vector<uint8_t> f) { return set32(f, 14, 12); }, kTftBadInfoHeader},
    {"two planes", [](std::vector<uint8_t> f) { return set16(f, 26, 2); }, kTftBadInfoHeader},
    {"rle", [](std::vector<uint8_t> f) { return set32(f, 30, 1); }, kTftBadInfoHeader},
    {"16 bits", [](std::vector<uint8_t> f) { return set16(f, 28, 16); }, kTftBitCountNotSupported},
    {"32 bits", [](std::vector<uint8_t> f) { return set16(f, 28, 32); }, kTftBitCountNotSupported},
    {"top-down", [](std::vector<uint8_t> f) { return set32(f, 22, static_cast<uint32_t>(-2)); }, kTftInvalidFileSize},
    {"zero width", [](std::vector<uint8_t> f) { return set32(f, 18, 0); }, kTftInvalidFileSize},
    {"bfSize one more", [](std::vector<uint8_t> f) { return set32(f, 2, get_le32(&f[2]) + 1); }, kTftInvalidFileSize},
    {"huge size that wraps 32 bits",
     [](std::vector<uint8_t> f) {
       // 65536 x 65536 x 3 bytes is 12 GiB; in 32 bits it wraps to the small size written here.
       f = set32(set32(f, 18, 65536), 22, 65536);
       // The pixel bytes are exactly three times 2^32, so the cast leaves 54. A size computed in
       // 32 bits would agree with this field and accept the file.
       return set32(f, 2, static_cast<uint32_t>(uint64_t{65536} * 65536 * 3 + 54));
     },
     kTftInvalidFileSize},
    {"huge size matching bfSize",
     [](std::vector<uint8_t> f) {
       f = set32(set32(f, 18, 20000), 22, 20000);
       // Rows of 60000 bytes times 20000 make 1200000054, which fits 32 bits and agrees with the
       // header, so only a cap on bytes can refuse it. The picture also has 400 million pixels,
       // yet the size error is expected, so the byte cap is checked before the pixel cap.
       return set32(f, 2, 20000u * 60000u + 54);
     },
     kTftInvalidFileSize},
    {"over the pixel cap, bzip2 of its header alone",
     [](std::vector<uint8_t> f) {
       // 16384 x 21845 x 3 bytes fits the byte cap but not the pixel cap: refused before any row is
       // inflated.
       f = set32(set32(f, 18, 16384), 22, 21845);
       // 49152 * 21845 is 1073725440 bytes, just under 2^30, while the pixels number 357908480.
       // Only the 54 header bytes are packed, so a reader that went on to the rows would report a
       // read failure instead.
       f = set32(f, 2, 16384u * 3u * 21845u + 54);
       return bzip2(std::vector<uint8_t>(f.begin(), f.begin() + 54));
     },
     kTftTooLarge},
    {"over the pixel cap, plain",
     [](std::vector<uint8_t> f) {
       f = set32(set32(f, 18, 16384), 22, 21845);
       return set32(f, 2, 16384u * 3u * 21845u + 54);
     },
     kTftTooLarge},
    {"large size in a short file",
     [](std::vector<uint8_t> f) {
       f = set32(set32(f, 18, 4000), 22, 4000);
       // 48000054 bytes are claimed and lie within both caps, but the file has only 102, so the
       // error must come from reading.
       return set32(f, 2, 4000u * 12000u + 54);
     },
     kTftReadFailed},
    {"rows cut short", [](std::vector<uint8_t> f) { return std::vector<uint8_t>(f.begin(), f.end() - 1); },
     kTftReadFailed},
    {"reserved word set: no bzip2 stream", [](std::vector<uint8_t> f) { return set16(f, 6, 1); }, kTftReadFailed},
    {"bzip2 of no bmp", [](std::vector<uint8_t> f) { return bzip2(set16(f, 0, 0x4141)); }, kTftBadSyntax},
    {"bzip2 cut short",
     [](std::vector<uint8_t> f) {
       const auto z = bzip2(f);
       return std::vector<uint8_t>(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
     },
     kTftReadFailed},
    {"bzip2 of a lying size", [](std::vector<uint8_t> f) { return bzip2(set32(f, 2, get_le32(&f[2]) - 4)); },
     kTftInvalidFileSize},
    {"bzip2 of cut rows", [](std::vector<uint8_t> f) { return bzip2(std::vector<uint8_t>(f.begin(), f.end() - 5)); },
     kTftReadFailed},
    {"jpeg of length 0",
     [](std::vector<uint8_t>) {
       return std::vector<uint8_t>{'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 0, 0, 0, 0};
     },
     kTftEmptyJpeg},
    {"jpeg longer than the file",
     [](std::vector<uint8_t>) {
       // The length is 0x7fffffff with two bytes left, which must be answered without reading past
       // the end.
       return std::vector<uint8_t>{'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 0xff, 0xff, 0xff, 0x7f, 1, 2};
     },
     kTftNoPicture},
    {"jpeg that is none",
     [](std::vector<uint8_t>) {
       return std::vector<uint8_t>{'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 2, 0, 0, 0, 1, 2};
     },
     kTftNoPicture},
};

// Runs each damaged file through memory and through disk, because both ways must give the same
// error. The picture pointer must stay null after a failure, so a caller has nothing to free.
TEST(TftReader, DamagedFilesGiveTheirErrors) {
  ScratchDir dir;
  OpenCvJpegCodec codec;
  const DibPtr dib = make_pattern_dib(5, 3, 24);
  std::vector<uint8_t> plain;
  ASSERT_EQ(tft_encode(dib.get(), {}, plain), kTftOk);
  for (const BadFile& bad : kBadFiles) {
    const std::vector<uint8_t> bytes = bad.make(plain);
    TftPicture picture;
    EXPECT_EQ(tft_decode(bytes.data(), bytes.size(), &codec, true, picture), bad.expected) << bad.name;
    EXPECT_EQ(picture.dib, nullptr) << bad.name;
    const std::string path = dir.file("bad.tft");
    write_file(path, bytes);
    EXPECT_EQ(tft_load(path, &codec, true, picture), bad.expected) << bad.name;
    EXPECT_EQ(tft_load_dib(path, &codec), nullptr) << bad.name;
  }
}

TEST(TftReader, ErrorTexts) {
  EXPECT_EQ(tft_error_text(kTftReadFailed), "Failed to read file");
  EXPECT_EQ(tft_error_text(kTftBadInfoHeader), "Bad BITMAPINFOHEADER");
  EXPECT_EQ(tft_error_text(kTftBitCountNotSupported), "BitCount not supported");
  EXPECT_EQ(tft_error_text(kTftInvalidFileSize), "Invalid file size");
  EXPECT_EQ(tft_error_text(kTftLowMemory), "Low memory");
  EXPECT_EQ(tft_error_text(kTftBadSyntax), "Bad syntax");
  EXPECT_EQ(tft_error_text(kTftNoPicture), "");
  EXPECT_EQ(tft_error_text(kTftEmptyJpeg), "The file holds no picture: its JPEG data has a length of 0");
  EXPECT_EQ(tft_error_text(kTftWriteFailed, 28), "Error code: 28");
  EXPECT_EQ(tft_error_text(kTftTooLarge), "The picture is too large: it has more than 268 million pixels.");
  TftPicture picture;
  int err = 0;
  // The system error is handed out through err, and the text for a failed open is made from it; a
  // failed write shows the bare number instead.
  EXPECT_EQ(tft_load("/nonexistent/zv.tft", nullptr, true, picture, &err), kTftOpenFailed);
  EXPECT_EQ(tft_error_text(kTftOpenFailed, err), std::strerror(ENOENT));
}

}   // namespace
