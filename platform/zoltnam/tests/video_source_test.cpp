#include "platform/zoltnam/video_source.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <string>

namespace {

TEST(VideoSource, DecodesEveryFrameBottomUpWithItsDuration) {
  const std::string path = ::testing::TempDir() + "/zv_video_source.avi";
  ASSERT_TRUE(zoltnam::WriteTestVideo(path, 64, 48, 12, 10.0));
  zoltnam::VideoSource source;
  ASSERT_TRUE(source.Open(path));
  EXPECT_NEAR(source.DurationMs(), 1200, 100);
  std::vector<uint8_t> rows;
  int w = 0, h = 0, frames = 0;
  while (source.Next(&rows, &w, &h)) {
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    ASSERT_EQ(rows.size(), size_t{64 * 3} * 48);
    // Away from the bar the frame is grey at 10 x its number (JPEG keeps it close).
    const uint8_t* pixel = rows.data() + 24 * 64 * 3 + ((frames * 4 + 32) % 64) * 3;
    EXPECT_NEAR(pixel[1], 10 * frames, 6) << "frame " << frames;
    ++frames;
  }
  EXPECT_EQ(frames, 12);
  EXPECT_GT(source.PositionMs(), 900);
  std::remove(path.c_str());
}

TEST(VideoSource, RefusesWhatIsNotAVideo) {
  zoltnam::VideoSource source;
  EXPECT_FALSE(source.Open(::testing::TempDir() + "/no_such_video.avi"));
  const std::string junk = ::testing::TempDir() + "/zv_junk.avi";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("RIFF junk that is no video", f);
  std::fclose(f);
  zoltnam::VideoSource broken;
  std::vector<uint8_t> rows;
  int w, h;
  EXPECT_FALSE(broken.Open(junk) && broken.Next(&rows, &w, &h));
  std::remove(junk.c_str());
}

// Opening something that is not a video takes the file back end only: no camera back end is probed,
// and repeated attempts leave no memory behind.
TEST(VideoSource, FailedOpensLeaveNoMemoryBehind) {
  const std::string junk = ::testing::TempDir() + "/zv_not_a_video.avi";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("RIFF junk that is no video", f);
  std::fclose(f);
  for (const std::string& location : {junk, ::testing::TempDir() + "/zv_no_such_video.avi"}) {
    {
      zoltnam::VideoSource warm;   // the back ends' one-time set-up
      EXPECT_FALSE(warm.Open(location));
    }
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 40; ++i) {
      zoltnam::VideoSource source;
      EXPECT_FALSE(source.Open(location));
    }
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 64 * 1024) << location << ": " << (after - before) / 40 << " bytes kept per open";
  }
  std::remove(junk.c_str());
}

}   // namespace

namespace {

// The damaged 3,530-byte MJPEG AVI that once made the reader run past a buffer: it opens with a
// reason or plays, each frame whole (the sanitizer build checks the reads).
TEST(VideoSource, DamagedMjpegAviPlaysOrIsRefused) {
  zoltnam::VideoSource source;
  if (!source.Open("../vidlink/player/tests/data/video_overflow.avi")) return;
  std::vector<uint8_t> rows;
  int w = 0, h = 0;
  for (int n = 0; n < 100 && source.Next(&rows, &w, &h); ++n) {
    ASSERT_GT(w, 0);
    ASSERT_EQ(rows.size(), ((static_cast<size_t>(w) * 3 + 3) & ~size_t{3}) * static_cast<size_t>(h));
  }
}

}   // namespace
