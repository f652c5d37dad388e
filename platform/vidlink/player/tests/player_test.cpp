// Files our AVI writer made, decoded frame for frame by the OpenCV player, with seeking; files that
// are no video are refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "platform/vidlink/player/file_player.h"
#include "platform/vidlink/writers/frame_writer.h"

namespace {

TEST(FilePlayer, PlaysOurAviFrameForFrameAndSeeks) {
  char dir[] = "/tmp/zv_player_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/p.avi";
  vidlink::FrameFormat f;
  f.width = 30;
  f.height = 20;
  f.frames_per_second = 12.5;
  auto writer = vidlink::MakeAviWriter();
  ASSERT_TRUE(writer->Open(path, f));
  std::vector<std::vector<uint8_t>> frames;
  for (int n = 0; n < 7; ++n) {
    std::vector<uint8_t> rows(f.FrameBytes());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(n * 31 + i % 97);
    for (int y = 0; y < f.height; ++y)   // the row padding is not part of the picture
      std::fill(rows.begin() + static_cast<long>(f.Stride() * y + 90),
                rows.begin() + static_cast<long>(f.Stride() * (y + 1)), 0);
    ASSERT_TRUE(writer->Write(rows.data(), 0));
    frames.push_back(rows);
  }
  ASSERT_TRUE(writer->Close());

  vidlink::FilePlayer player;
  ASSERT_TRUE(player.Open(path));
  EXPECT_EQ(player.width(), 30);
  EXPECT_EQ(player.height(), 20);
  EXPECT_EQ(player.frame_count(), 7);
  EXPECT_NEAR(player.frames_per_second(), 12.5, 0.01);
  std::vector<uint8_t> rows;
  for (int n = 0; n < 7; ++n) {
    ASSERT_TRUE(player.Read(rows)) << n;
    EXPECT_EQ(rows, frames[static_cast<size_t>(n)]) << "frame " << n;
  }
  EXPECT_FALSE(player.Read(rows)) << "past the end";
  ASSERT_TRUE(player.Seek(3));
  ASSERT_TRUE(player.Read(rows));
  EXPECT_EQ(rows, frames[3]);

  std::ofstream(std::string(dir) + "/x.avi") << "not a video";
  vidlink::FilePlayer bad;
  EXPECT_FALSE(bad.Open(std::string(dir) + "/x.avi"));
  EXPECT_FALSE(bad.Open(std::string(dir) + "/missing.avi"));
  EXPECT_FALSE(bad.Read(rows));
  system((std::string("rm -rf ") + dir).c_str());
}

}   // namespace

namespace {

// A damaged 3,530-byte MJPEG AVI (its index and chunk sizes point past the data): it opens with a
// reason or plays what can be decoded, each frame whole at the size it reports. Under the
// sanitizer build nothing is read outside a buffer.
TEST(FilePlayer, DamagedMjpegAviOpensWithAReasonOrPlays) {
  vidlink::FilePlayer player;
  if (!player.Open("tests/data/video_overflow.avi")) {
    EXPECT_FALSE(player.error().empty());
    return;
  }
  std::vector<uint8_t> rows;
  for (int n = 0; n < 100 && player.Read(rows); ++n) {
    const size_t stride = (static_cast<size_t>(player.width()) * 3 + 3) & ~size_t{3};
    ASSERT_EQ(rows.size(), stride * static_cast<size_t>(player.height())) << n;
  }
  EXPECT_FALSE(player.Seek(1000000) && player.Read(rows) && rows.empty());
}

// A damaged JPEG XL code stream (25 bytes a fuzzer found): still pictures are not the player's, so it is
// refused with a reason; the system's JPEG XL decoder would crash on it.
TEST(FilePlayer, StillPictureStreamIsRefusedWithAReason) {
  static const unsigned char kStream[] = {0xff, 0x0a, 0x5b, 0x41, 0x54, 0x5d, 0x00, 0x00, 0x4e, 0x00, 0x00, 0x00, 0x49,
                                          0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x19, 0x19, 0x74};
  char path[] = "/tmp/zv_player_jxl_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, kStream, sizeof kStream), static_cast<ssize_t>(sizeof kStream));
  close(fd);
  vidlink::FilePlayer player;
  const bool opened = player.Open(path);
  unlink(path);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(player.error().empty());
}

}   // namespace
