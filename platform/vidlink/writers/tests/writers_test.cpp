// The recording writers: AVI files read back by OpenCV (and ffprobe when installed), OpenDML segments
// past the segment limit, SER files read back by our reader frame for frame, and failures (a full
// disk, a folder that cannot hold files, bad formats) that stop with a reason and a readable file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/videoio.hpp>
#include <vector>

#include "platform/vidlink/tests/ser_read_back.h"
#include "platform/vidlink/writers/frame_writer.h"
#include "platform/vidlink/writers/recorder.h"

namespace {

namespace fs = std::filesystem;
using vidlink::FrameFormat;

class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/zv_writers_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Scratch() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Frame n of a format: every byte depends on n and its place, so frames differ and can be told apart.
std::vector<uint8_t> MakeFrame(const FrameFormat& f, int n) {
  std::vector<uint8_t> rows(f.FrameBytes());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(n * 7 + i % 251);
  return rows;
}

FrameFormat Format(int w, int h, int bits) {
  FrameFormat f;
  f.width = w;
  f.height = h;
  f.bits = bits;
  f.frames_per_second = 10;
  return f;
}

// Frames OpenCV decodes from a file, with the first one kept as BGR.
int CountWithOpenCv(const std::string& path, cv::Mat* first = nullptr) {
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  if (!capture.isOpened()) return -1;
  int n = 0;
  cv::Mat frame;
  while (capture.read(frame)) {
    if (n == 0 && first) *first = frame.clone();
    ++n;
  }
  return n;
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

bool HaveFfprobe() {
  return system("command -v ffprobe >/dev/null 2>&1") == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t CountFourcc(const std::vector<uint8_t>& bytes, const char* code) {
  size_t n = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) n += std::memcmp(&bytes[i], code, 4) == 0;
  return n;
}

TEST(AviWriter, FilesReadBackByOpenCvWithEveryFrame) {
  struct Case {
    int width, height, bits, frames;
  } cases[] = {{64, 48, 24, 30}, {33, 17, 24, 5}, {40, 30, 8, 12}};
  for (const Case& c : cases) {
    Scratch dir;
    const std::string path = dir.file("a.avi");
    const FrameFormat f = Format(c.width, c.height, c.bits);
    auto writer = vidlink::MakeAviWriter();
    ASSERT_TRUE(writer->Open(path, f)) << writer->error();
    for (int n = 0; n < c.frames; ++n) ASSERT_TRUE(writer->Write(MakeFrame(f, n).data(), n * 1000000));
    ASSERT_TRUE(writer->Close()) << writer->error();
    cv::Mat first;
    EXPECT_EQ(CountWithOpenCv(path, &first), c.frames) << c.width << "x" << c.height << "x" << c.bits;
    ASSERT_EQ(first.cols, c.width);
    ASSERT_EQ(first.rows, c.height);
    // The top-left pixel is the last stored row's first pixel (rows are stored bottom first).
    const std::vector<uint8_t> frame0 = MakeFrame(f, 0);
    const size_t top = f.Stride() * static_cast<size_t>(c.height - 1);
    const cv::Vec3b px = first.at<cv::Vec3b>(0, 0);
    if (c.bits == 24) {
      EXPECT_EQ(px[0], frame0[top]);
      EXPECT_EQ(px[2], frame0[top + 2]);
    } else {
      EXPECT_EQ(px[1], frame0[top]);
    }
    if (HaveFfprobe()) {
      const std::string frames = Shell(
          "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
          "stream=nb_read_frames,width,height -of csv=p=0 " +
          path);
      EXPECT_EQ(frames,
                std::to_string(c.width) + "," + std::to_string(c.height) + "," + std::to_string(c.frames) + "\n");
    }
  }
}

// The rate and scale of the video stream header (strh), read from the file.
double StreamRate(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i + 36 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "strh", 4) == 0 && std::memcmp(&bytes[i + 8], "vids", 4) == 0) {
      uint32_t scale, rate;
      std::memcpy(&scale, &bytes[i + 28], 4);
      std::memcpy(&rate, &bytes[i + 32], 4);
      return scale != 0 ? static_cast<double>(rate) / scale : 0.0;
    }
  return 0.0;
}

// A recording whose process is killed (kill -9) between frames says in its header how many frames it
// holds, and OpenCV (through FFmpeg) reads them all; ffprobe counts them too where it is installed.
TEST(AviWriter, ARecordingKilledMidwayReportsTheFramesItHolds) {
  Scratch dir;
  const std::string path = dir.file("killed.avi");
  const FrameFormat f = Format(64, 48, 24);
  constexpr int kFrames = 7;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto writer = vidlink::MakeAviWriter();
    if (!writer->Open(path, f)) _exit(1);
    for (int n = 0; n < kFrames; ++n)
      if (!writer->Write(MakeFrame(f, n).data(), n * 1000000)) _exit(2);
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  ASSERT_TRUE(capture.isOpened());
  EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_COUNT), kFrames);
  capture.release();
  cv::Mat first;
  EXPECT_EQ(CountWithOpenCv(path, &first), kFrames);
  if (HaveFfprobe()) {
    const std::string frames =
        Shell("ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ(std::atoi(frames.c_str()), kFrames) << frames;
  }
}

TEST(AviWriter, TheHeaderRateIsTheRateOfTheFramesHeldSoPlaybackKeepsRealTime) {
  // The format names 36 fps, but frames reach the file at other rates (frames were lost on the way):
  // the file plays as long as the recording ran, and a file of evenly spaced frames keeps its rate.
  struct Case {
    double named_fps;
    int frames;
    int64_t step;   // 100-ns units between frames
    double seconds;
  } cases[] = {{36.0, 100, 500000, 5.0}, {36.0, 91, 307000, 2.793}, {10.0, 40, 1000000, 4.0}, {25.0, 1, 0, 0.04}};
  for (const Case& c : cases) {
    Scratch dir;
    const std::string path = dir.file("rate.avi");
    FrameFormat f = Format(32, 24, 24);
    f.frames_per_second = c.named_fps;
    auto writer = vidlink::MakeAviWriter();
    ASSERT_TRUE(writer->Open(path, f));
    for (int n = 0; n < c.frames; ++n) ASSERT_TRUE(writer->Write(MakeFrame(f, n).data(), 1234 + n * c.step));
    ASSERT_TRUE(writer->Close());
    // n frames whose stamps span d play for d + one interval: n x d / (n - 1).
    const double rate = StreamRate(ReadAll(path));
    ASSERT_GT(rate, 0.0);
    EXPECT_NEAR(c.frames / rate, c.seconds, c.seconds * 0.005) << c.frames << " frames";
    if (HaveFfprobe()) {
      const double probed =
          std::atof(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path).c_str());
      EXPECT_NEAR(probed, c.seconds, c.seconds * 0.02 + 0.001) << c.frames << " frames";
    }
    EXPECT_EQ(CountWithOpenCv(path), c.frames);
  }
}

TEST(Recorder, CreatesTheFileOnItsOwnThreadAndReportsAFileThatCannotBeMade) {
  Scratch dir;
  const FrameFormat f = Format(64, 48, 24);
  {
    vidlink::Recorder recorder;
    recorder.Start(vidlink::MakeAviWriter(), dir.file("later.avi"), f, 8);
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(recorder.Push(MakeFrame(f, n).data(), n * 400000));
    EXPECT_TRUE(recorder.Stop()) << recorder.error();
    EXPECT_EQ(recorder.written(), 5);
  }
  EXPECT_EQ(CountWithOpenCv(dir.file("later.avi")), 5);

  vidlink::Recorder refused;
  refused.Start(vidlink::MakeAviWriter(), dir.file("missing/a.avi"), f, 8);
  for (int n = 0; n < 200 && !refused.failed(); ++n) {
    refused.Push(MakeFrame(f, n).data(), n);
    usleep(1000);
  }
  EXPECT_TRUE(refused.failed());
  EXPECT_FALSE(refused.Push(MakeFrame(f, 0).data(), 0));
  EXPECT_FALSE(refused.Stop());
  EXPECT_NE(refused.error().find("No such file"), std::string::npos) << refused.error();
  EXPECT_EQ(refused.written(), 0);
}

TEST(AviWriter, SegmentsPastTheLimitKeepAnOpenDmlIndexAndEveryFrame) {
  Scratch dir;
  const std::string path = dir.file("long.avi");
  const FrameFormat f = Format(64, 48, 24);   // 9 216 bytes a frame
  auto writer = vidlink::MakeAviWriter(100000);
  ASSERT_TRUE(writer->Open(path, f));
  for (int n = 0; n < 40; ++n) ASSERT_TRUE(writer->Write(MakeFrame(f, n).data(), 0));
  ASSERT_TRUE(writer->Close());
  const std::vector<uint8_t> bytes = ReadAll(path);
  EXPECT_GE(CountFourcc(bytes, "AVIX"), 3u);
  EXPECT_EQ(CountFourcc(bytes, "ix00"), CountFourcc(bytes, "AVIX") + 1);
  EXPECT_EQ(CountFourcc(bytes, "idx1"), 1u);
  // Every RIFF segment stays below the limit.
  for (size_t i = 0; i + 8 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "RIFF", 4) == 0) {
      uint32_t size;
      std::memcpy(&size, &bytes[i + 4], 4);
      EXPECT_LE(size + 8u, 100000u);
    }
  EXPECT_EQ(CountWithOpenCv(path), 40);
  if (HaveFfprobe()) {
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + path), "40\n");
  }
}

// The top-level RIFF segments of a file: their form types ("AVI ", "AVIX") and sizes.
std::vector<std::pair<std::string, uint64_t>> RiffSegments(const std::string& path) {
  std::vector<std::pair<std::string, uint64_t>> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t head[12];
  for (off_t at = 0; fseeko(f, at, SEEK_SET) == 0 && fread(head, 1, 12, f) == 12;) {
    if (std::memcmp(head, "RIFF", 4) != 0) break;
    uint32_t size;
    std::memcpy(&size, head + 4, 4);
    out.emplace_back(std::string(reinterpret_cast<char*>(head) + 8, 4), size);
    at += 8 + static_cast<off_t>(size);
  }
  fclose(f);
  return out;
}

TEST(AviWriter, AFullSizeRecordingPastOneGibContinuesInAnAvixSegment) {
  Scratch dir;
  const std::string path = dir.file("big.avi");
  const FrameFormat f = Format(1920, 1200, 24);   // 6.9 MB a frame: 165 frames pass 1 GiB
  auto writer = vidlink::MakeAviWriter();
  ASSERT_TRUE(writer->Open(path, f));
  const std::vector<uint8_t> frame = MakeFrame(f, 3);
  for (int n = 0; n < 165; ++n) ASSERT_TRUE(writer->Write(frame.data(), 0)) << writer->error();
  ASSERT_TRUE(writer->Close());
  const auto segments = RiffSegments(path);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].first, "AVI ");
  EXPECT_LE(segments[0].second, uint64_t{1} << 30);
  EXPECT_EQ(segments[1].first, "AVIX");
  EXPECT_GT(fs::file_size(path), uint64_t{1} << 30);
  EXPECT_EQ(CountWithOpenCv(path), 165);
}

TEST(SerWriter, ReadBackFrameForFrame) {
  Scratch dir;
  const std::string path = dir.file("a.ser");
  const FrameFormat f = Format(21, 13, 8);
  auto writer = vidlink::MakeWriterFor(dir.file("a.SER"));
  ASSERT_TRUE(writer->Open(path, f));
  for (int n = 0; n < 6; ++n) ASSERT_TRUE(writer->Write(MakeFrame(f, n).data(), n * 400000));
  ASSERT_TRUE(writer->Close());
  SerReadBack ser;
  ASSERT_TRUE(ReadSerBack(path, &ser));
  EXPECT_EQ(ser.Field(kSerFrameCount), 6u);
  EXPECT_EQ(ser.Field(kSerWidth), 21u);
  for (uint32_t n = 0; n < 6; ++n) {
    const uint8_t* stored = ser.Frame(n);
    ASSERT_NE(stored, nullptr);
    const std::vector<uint8_t> frame = MakeFrame(f, static_cast<int>(n));
    for (int y = 0; y < 13; ++y)   // y counts the given rows from the bottom; the file stores the top row first
      for (int x = 0; x < 21; ++x)
        ASSERT_EQ(stored[21 * (12 - y) + x], frame[f.Stride() * static_cast<size_t>(y) + static_cast<size_t>(x)])
            << "frame " << n << " at " << x << "," << y;
  }
  // The trailer holds one time stamp per frame, 100 ns apart as given.
  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), kSerHeaderSize + 6u * 21 * 13 + 6 * 8);
  int64_t t0, t1;
  std::memcpy(&t0, &bytes[bytes.size() - 48], 8);
  std::memcpy(&t1, &bytes[bytes.size() - 40], 8);
  EXPECT_EQ(t1 - t0, 400000);
}

// A recording whose process is killed midway (no close: no final count, no trailer) reads back with
// every frame it wrote.
TEST(SerWriter, ARecordingKilledMidwayKeepsEveryFrame) {
  Scratch dir;
  const std::string path = dir.file("killed.ser");
  const FrameFormat f = Format(64, 48, 8);
  constexpr int kFrames = 5;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto writer = vidlink::MakeSerWriter();
    if (!writer->Open(path, f)) _exit(1);
    for (int n = 0; n < kFrames; ++n)
      if (!writer->Write(MakeFrame(f, n).data(), n)) _exit(2);
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // The header itself counts the frames (for readers that trust it), and they are all in the file.
  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), kSerHeaderSize + size_t{kFrames} * 64 * 48);
  uint32_t count = 0;
  std::memcpy(&count, &bytes[kSerFrameCount], 4);
  EXPECT_EQ(count, static_cast<uint32_t>(kFrames));
  SerReadBack ser;
  ASSERT_TRUE(ReadSerBack(path, &ser));
  ASSERT_EQ(ser.Field(kSerFrameCount), static_cast<uint32_t>(kFrames));
  for (int n = 0; n < kFrames; ++n) {
    const uint8_t* stored = ser.Frame(static_cast<uint32_t>(n));
    ASSERT_NE(stored, nullptr);
    const std::vector<uint8_t> frame = MakeFrame(f, n);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        ASSERT_EQ(stored[static_cast<size_t>(f.width) * static_cast<size_t>(f.height - 1 - y) + static_cast<size_t>(x)],
                  frame[f.Stride() * static_cast<size_t>(y) + static_cast<size_t>(x)])
            << "frame " << n << " at " << x << "," << y;
  }
}

TEST(SerWriter, ColourFramesBecomeTheMosaicTheHeaderNames) {
  Scratch dir;
  const std::string path = dir.file("c.ser");
  FrameFormat f = Format(4, 2, 24);
  f.ser_color_id = 8;   // RGGB
  auto writer = vidlink::MakeSerWriter();
  ASSERT_TRUE(writer->Open(path, f));
  std::vector<uint8_t> rows(f.FrameBytes());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = &rows[f.Stride() * static_cast<size_t>(y) + 3 * static_cast<size_t>(x)];
      p[0] = 10, p[1] = 20, p[2] = 30;   // blue, green, red everywhere
    }
  ASSERT_TRUE(writer->Write(rows.data(), 0));
  ASSERT_TRUE(writer->Close());
  const std::vector<uint8_t> bytes = ReadAll(path);
  const uint8_t expected[8] = {30, 20, 30, 20, 20, 10, 20, 10};   // top row R G R G, then G B G B
  ASSERT_GE(bytes.size(), kSerHeaderSize + 8);
  EXPECT_EQ(std::memcmp(&bytes[kSerHeaderSize], expected, 8), 0);
  uint32_t color;
  std::memcpy(&color, &bytes[kSerColorId], 4);
  EXPECT_EQ(color, 8u);
}

// The file-size limit stands for a full disk: writes fail with the system's reason part way.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

TEST(Recorder, AFullDiskStopsTheRecordingWithAReasonAndAReadableFile) {
  for (const char* name : {"full.avi", "full.ser"}) {
    Scratch dir;
    const std::string path = dir.file(name);
    const FrameFormat f = Format(64, 48, std::string(name).find(".ser") != std::string::npos ? 8 : 24);
    int64_t written = 0;
    std::string error;
    {
      FullDisk full(200000);
      auto writer = vidlink::MakeWriterFor(path);
      ASSERT_TRUE(writer->Open(path, f));
      vidlink::Recorder recorder;
      recorder.Start(std::move(writer), 4);
      int pushed = 0;
      for (int n = 0; n < 400 && !recorder.failed(); ++n) {
        if (recorder.Push(MakeFrame(f, n).data(), n)) ++pushed;
        usleep(500);
      }
      EXPECT_TRUE(recorder.failed()) << name;
      EXPECT_FALSE(recorder.Push(MakeFrame(f, 0).data(), 0)) << "a failed recording takes no more frames";
      EXPECT_FALSE(recorder.Stop());
      error = recorder.error();
      written = recorder.written();
      EXPECT_LT(written, pushed);
    }
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_GT(written, 0);
    EXPECT_LE(fs::file_size(path), 200000u);
    if (f.bits == 24) {
      // The kept frames are all there and indexed; at most a few were dropped to make room for the index.
      const int read = CountWithOpenCv(path);
      EXPECT_GT(read, 0);
      EXPECT_LE(read, written);
      EXPECT_GE(read, written - 2);
    } else {
      SerReadBack ser;
      ASSERT_TRUE(ReadSerBack(path, &ser));
      EXPECT_EQ(ser.Field(kSerFrameCount), static_cast<uint32_t>(written));
    }
  }
}

TEST(Recorder, FullQueueDropsFramesInsteadOfWaiting) {
  Scratch dir;
  const FrameFormat f = Format(320, 240, 24);
  auto writer = vidlink::MakeAviWriter();
  ASSERT_TRUE(writer->Open(dir.file("q.avi"), f));
  vidlink::Recorder recorder;
  recorder.Start(std::move(writer), 2);
  const std::vector<uint8_t> frame = MakeFrame(f, 1);
  for (int n = 0; n < 200; ++n) recorder.Push(frame.data(), n);
  EXPECT_TRUE(recorder.Stop());
  EXPECT_EQ(recorder.accepted() + recorder.dropped(), 200);
  EXPECT_EQ(recorder.written(), recorder.accepted());
  EXPECT_EQ(CountWithOpenCv(dir.file("q.avi")), recorder.written());
}

TEST(Writers, UnusableFolderAndFormatsFailToOpenWithAReason) {
  Scratch dir;
  std::ofstream(dir.file("plain")) << "x";
  for (auto make : {&vidlink::MakeSerWriter}) {
    auto writer = make();
    EXPECT_FALSE(writer->Open(dir.file("plain/a.ser"), Format(8, 8, 8)));
    EXPECT_NE(writer->error().find("Not a directory"), std::string::npos) << writer->error();
  }
  auto avi = vidlink::MakeAviWriter();
  EXPECT_FALSE(avi->Open(dir.file("plain/a.avi"), Format(8, 8, 24)));
  EXPECT_FALSE(avi->error().empty());
  for (FrameFormat f : {Format(0, 8, 24), Format(8, 0, 24), Format(8, 8, 16), Format(-4, 8, 8)}) {
    EXPECT_FALSE(vidlink::MakeAviWriter()->Open(dir.file("z.avi"), f));
    EXPECT_FALSE(vidlink::MakeSerWriter()->Open(dir.file("z.ser"), f));
  }
  EXPECT_FALSE(fs::exists(dir.file("z.avi")));
  if (geteuid() != 0) {   // the superuser writes into read-only folders
    fs::create_directory(dir.file("ro"));
    fs::permissions(dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    auto writer = vidlink::MakeAviWriter();
    EXPECT_FALSE(writer->Open(dir.file("ro/a.avi"), Format(8, 8, 24)));
    EXPECT_NE(writer->error().find("Permission denied"), std::string::npos) << writer->error();
  }
}

}   // namespace
