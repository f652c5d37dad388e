/*
 * Drives the board code against a sink that records its requests and waits, then compares register
 * numbers, values and order with worked-out ones. Most board tests run a start, clear the record
 * and look at what the next call sends. Stills read from a scripted source, so the order of
 * dropped, failed and good frames is fixed. The last test checks tables, ranges and stored-setting
 * fallbacks without a board.
 */
#include "driver/models/tobrin/tobrin_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zv::models::tobrin {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// Register writes (register number, value) without the 0x1000 offset; the read-out mode request appears as
// register 0x1000 (selector 0x2000 - 0x1000).
Writes RegisterWrites(const RecordingSink& sink) {
  Writes out;
  for (const auto& [index, value] : sink.Writes(kTobrinWriteRequest))
    out.emplace_back(static_cast<uint16_t>(index - kTobrinRegisterBase), value);
  return out;
}

// Later writes replace earlier ones, as in the sensor. A register that was not written gives all
// ones, which no 8-bit value equals, so a missing write fails the comparison.
uint32_t LastWrite(const RecordingSink& sink, uint16_t reg) {
  uint32_t v = ~0u;
  for (const auto& [r, value] : RegisterWrites(sink))
    if (r == reg) v = value;
  return v;
}

struct Fixture {
  explicit Fixture(uint16_t speed = 0) : board(sink, speed) {}
  RecordingSink sink;
  TobrinBoard board;
};

TEST(TobrinProtocol, RegisterWritesAndTheModeRequest) {
  Fixture f;
  EXPECT_TRUE(f.board.WriteSensorRegister(97, 60));
  EXPECT_TRUE(f.board.WriteSonyMode(2));
  EXPECT_TRUE(f.board.SendStartupRunStates());
  EXPECT_EQ(f.sink.events, (std::vector<BoardEvent>{{false, {11, true, true, 60, 0x1061, 1}, 0},
                                                    {false, {11, true, true, 2, 0x2000, 1}, 0},
                                                    {false, {1, false, false, 1, 15, 0}, 0},
                                                    {false, {1, false, false, 0, 15, 0}, 0},
                                                    {false, {1, false, false, 1, 15, 0}, 0}}));
  f.sink.status_answer = 0;
  EXPECT_FALSE(f.board.WriteSensorRegister(0, 68));
}

TEST(TobrinStart, SensorStartAtEachResolution) {
  for (uint32_t index = 0; index < kTobrinResolutionCount; ++index) {
    Fixture f(1);
    EXPECT_EQ(f.board.PrepareStream(index, 200000), 1);
    const TobrinResolution& r = kTobrinResolutions[index];
    const uint32_t lines = f.board.ExposureToLines(200000, index);
    // The list below holds only while the exposure fills the shortest frame, so that frame length
    // equals exposure lines and the shutter offset is 0. At full size, (200000 * 48 + 1424) / 2986
    // gives 3215 lines.
    ASSERT_GE(lines, kTobrinMinFrameLength);
    // Whole vectors are compared, so order counts: register 0 gets the operating value 68 only
    // after mode, line length and exposure are set. 2986 is the line length of speed 1, split into
    // 170 and 11.
    const Writes expected = {{45, 0},
                             {1, 0},
                             {3, 0},
                             {37, 70},
                             {0x1000, r.readout_mode},
                             {2, r.reg2},
                             {4, r.reg4},
                             {7, 2986 & 0xFF},
                             {8, 2986 >> 8},
                             {9, lines & 0xFF},
                             {10, (lines >> 8) & 0xFF},
                             {11, (lines >> 16) & 1},
                             {12, 0},
                             {13, 0},
                             {38, 0},
                             {40, 0},
                             {41, 193},
                             {31, 0},
                             {0, 68},
                             {45, 0}};
    EXPECT_EQ(RegisterWrites(f.sink), expected) << index;
    EXPECT_EQ(f.sink.TotalWaitMs(), 10u + 200) << index;
    EXPECT_EQ(f.board.resolution(), index);
  }
}

TEST(TobrinExposure, LinesFrameLengthAndShutterAtTheBounds) {
  // Lines are exposure clocks times binned cells, divided by the line length and cut down: 244 us
  // gives (244 * 48 + 1424) / 3732 = 3. The frame stays at 1608 lines, so the shutter offset is
  // 1605. At speed 2, 8 s would need 154,341 lines of 2488 clocks, more than the 17-bit frame
  // length holds (131,071); with the line at 4095, 93,773 lines are enough.
  struct Case {
    uint32_t us, index;
    uint16_t speed;
    uint32_t lines, frame_length, shutter, line_written;
  } cases[] = {
      {244, 0, 0, 3, 1608, 1605, 3732},
      {100, 0, 0, 3, 1608, 1605, 3732},   // clamped to 244
      {8000000, 0, 0, 102894, 102894, 0, 3732},
      {8000000, 0, 2, 93773, 93773, 0, 4095},
      {1000000, 1, 0, (1000000 * 48 + 1424) * 4 / 3732, (1000000 * 48 + 1424) * 4 / 3732, 0, 3732},
      // 3,000,000 is clamped to 2,700,000, whose 138,908 lines need the long line.
      {3000000, 1, 0, 126594, 126594, 0, 4095},
      {1000000, 2, 0, (1000000 * 213 / 10 + 1424) * 9 / 3732, (1000000 * 213 / 10 + 1424) * 9 / 3732, 0, 3732},
      {2700000, 2, 2, 126398, 126398, 0, 4095},
  };
  for (const Case& c : cases) {
    Fixture f(c.speed);
    // WriteExpoTime takes no size, so the start has to set it first; clearing then keeps the
    // start's own writes out of LastWrite.
    f.board.PrepareStream(c.index, 1000);
    f.sink.Clear();
    EXPECT_EQ(f.board.ExposureToLines(c.us, c.index), c.lines) << c.us;
    f.sink.Clear();
    f.board.WriteExpoTime(c.us);
    EXPECT_EQ(LastWrite(f.sink, 9) | LastWrite(f.sink, 10) << 8 | LastWrite(f.sink, 11) << 16, c.frame_length);
    EXPECT_EQ(LastWrite(f.sink, 12) | LastWrite(f.sink, 13) << 8, c.shutter) << c.us;
    EXPECT_EQ(f.board.line_length_written(), c.line_written) << c.us;
  }
  // The long line is written once and the base line comes back for a short exposure.
  Fixture f(2);
  f.board.PrepareStream(0, 8000000);
  EXPECT_EQ(LastWrite(f.sink, 7) | LastWrite(f.sink, 8) << 8, 4095u);
  f.sink.Clear();
  f.board.WriteExpoTime(1000);
  EXPECT_EQ(LastWrite(f.sink, 7) | LastWrite(f.sink, 8) << 8, 2488u);
}

TEST(TobrinGain, CodesAndRegisters) {
  // The analogue code stops at 959; beyond that, digital steps supply the rest, 1 at 265 percent
  // and 60 at 400. Neighbouring percentages can share a code, as 100 and 101 do.
  struct Case {
    uint32_t percent;
    uint16_t analog;
    uint8_t digital;
  } cases[] = {{100, 299, 0}, {101, 299, 0},  {162, 729, 0},  {223, 908, 0}, {262, 959, 0},
               {265, 959, 1}, {300, 959, 16}, {400, 959, 60}, {0, 0, 0}};
  for (const Case& c : cases) {
    const TobrinGainCode g = TobrinGain(c.percent);
    EXPECT_EQ(g.analog, c.analog) << c.percent;
    EXPECT_EQ(g.digital_steps, c.digital) << c.percent;
  }
  Fixture f;
  f.board.WriteGain(100);
  // Code 299 is 1 * 256 + 43, and register 97 is written even when the digital step is 0.
  EXPECT_EQ(RegisterWrites(f.sink), (Writes{{5, 43}, {6, 1}, {97, 0}}));
  f.sink.Clear();
  f.board.WriteGain(400);
  EXPECT_EQ(RegisterWrites(f.sink), (Writes{{5, 959 & 0xFF}, {6, 3}, {97, 60}}));
}

TEST(TobrinSwitch, KeepBrightnessScalesTheExposureAndUsesSpeedZero) {
  Fixture f(2);
  f.board.PrepareStream(1, 90000);
  f.sink.Clear();
  EXPECT_EQ(f.board.SwitchResolution(1, true, 90000), std::nullopt);
  EXPECT_TRUE(f.sink.events.empty());
  EXPECT_EQ(f.board.SwitchResolution(0, true, 90000), 4u * 90000);   // (1 + 1)^2 / (0 + 1)^2
  // Keeping brightness sets the 3732-clock line of speed 0 although the board was built with speed
  // 2. The later switch without it returns to 2488 and leaves the exposure as given.
  EXPECT_EQ(f.board.line_length(), 3732u);
  EXPECT_EQ(LastWrite(f.sink, 0x1000), 0u);   // read-out mode of the full resolution
  EXPECT_EQ(f.sink.TotalWaitMs(), 10u + 5 + 10 + 5);
  EXPECT_EQ(f.board.SwitchResolution(2, false, 90000), 90000u);
  EXPECT_EQ(f.board.line_length(), 2488u);
}

// Plays back the listed results, then reports good frames once they run out. Each read fills the
// buffer with its own number, starting at 1, so the content shows which read wrote last.
class FakeSource : public TobrinFrameSource {
 public:
  std::vector<TobrinReadResult> results;
  size_t reads = 0;
  bool stop = false;
  TobrinReadResult ReadFrame(uint8_t* buffer, size_t bytes) override {
    const TobrinReadResult r = reads < results.size() ? results[reads] : TobrinReadResult::kFrame;
    std::memset(buffer, static_cast<int>(++reads), bytes);
    return r;
  }
  bool StopRequested() override { return stop; }
};

TEST(TobrinStill, TwoReadsThenBackToThePreview) {
  using R = TobrinReadResult;
  // A still needs two good frames. Dropped ones are read again without counting, hence four reads
  // in the second case; a failure ends the capture at once, and a stop request ends it after a
  // dropped frame.
  struct Case {
    std::vector<R> results;
    bool stop;
    R expected;
    size_t reads;
  } cases[] = {
      {{}, false, R::kFrame, 2},
      {{R::kNoFrame, R::kFrame, R::kNoFrame, R::kFrame}, false, R::kFrame, 4},
      {{R::kFrame, R::kFailed}, false, R::kFailed, 2},
      {{R::kNoFrame}, true, R::kStopped, 1},
  };
  std::vector<uint8_t> buffer(TobrinFrameBytes(0));
  for (const Case& c : cases) {
    Fixture f(1);
    f.board.PrepareStream(1, 94000);
    f.sink.Clear();
    FakeSource source;
    source.results = c.results;
    source.stop = c.stop;
    EXPECT_EQ(f.board.CaptureStill(0, 1, 94000, source, buffer.data(), buffer.size()), c.expected);
    EXPECT_EQ(source.reads, c.reads);
    if (c.expected == R::kFrame) {
      EXPECT_EQ(buffer[0], c.reads);
    }   // the last reading is kept
    // Failed and stopped captures must pass this too: the preview's size, mode and speed 1 line
    // length come back in each case.
    EXPECT_EQ(f.board.resolution(), 1u);
    EXPECT_EQ(LastWrite(f.sink, 0x1000), 1u);
    EXPECT_EQ(f.board.line_length(), 2986u);
  }
  Fixture f;
  FakeSource source;
  // A buffer one byte short of the full-size frame is refused before a request is sent or a frame
  // read.
  EXPECT_EQ(f.board.CaptureStill(0, 1, 94000, source, buffer.data(), buffer.size() - 1), R::kFailed);
  EXPECT_EQ(source.reads, 0u);
  EXPECT_TRUE(f.sink.events.empty());
}

TEST(TobrinBoardMisc, StandbySpeedAndFrames) {
  Fixture f;
  f.board.Standby();
  EXPECT_EQ(RegisterWrites(f.sink), (Writes{{13, 1}}));
  f.sink.Clear();
  f.board.SetSpeed(2);
  EXPECT_EQ(RegisterWrites(f.sink), (Writes{{7, 2488 & 0xFF}, {8, 2488 >> 8}}));
  EXPECT_EQ(TobrinLineLength(7), 3732u);
  EXPECT_EQ(TobrinFrameBytes(2), 684u * 512);
  EXPECT_EQ(TobrinPacketBytes(0), 2048u * 128);
}

TEST(TobrinModel, TablesRangesAndRegistry) {
  EXPECT_EQ(kTobrinGainTable[10], 299);
  EXPECT_EQ(kTobrinGainTable[80], 959);
  for (size_t i = 1; i < kTobrinGainTable.size(); ++i) EXPECT_GT(kTobrinGainTable[i], kTobrinGainTable[i - 1]);
  EXPECT_EQ(kTobrinToneTable[0], 0);
  EXPECT_EQ(kTobrinToneTable[60], 64);
  EXPECT_EQ(kTobrinToneTable[173], 173);
  EXPECT_EQ(kTobrinToneTable[174], 174);
  EXPECT_EQ(kTobrinToneTable[255], 255);
  for (size_t i = 1; i < kTobrinToneTable.size(); ++i) EXPECT_GE(kTobrinToneTable[i], kTobrinToneTable[i - 1]);
  const auto m = TobrinSensorColorMatrix(true);
  // Rows that sum to 1 keep grey neutral: three equal inputs come out at the same value.
  for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1e-6);
  EXPECT_EQ(TobrinSensorColorMatrix(false)[4], 1.0);
  EXPECT_EQ(TobrinWhiteBalanceBase(true), (std::array<uint32_t, 3>{230, 252, 255}));
  EXPECT_EQ(TobrinWhiteBalanceBase(false), (std::array<uint32_t, 3>{256, 256, 256}));

  EXPECT_EQ(TobrinExposureRange(0).max, 8000000u);
  EXPECT_EQ(TobrinExposureRange(1).max, 2700000u);
  EXPECT_EQ(TobrinExposureRange(2).min, 244u);
  EXPECT_EQ(TobrinGainRange().max, 400u);
  EXPECT_EQ(TobrinMaxFrameRateOf(0), 13u);
  EXPECT_EQ(TobrinMaxFrameRateOf(1), 33u);
  EXPECT_EQ(TobrinMaxFrameRateOf(5), 45u);
  double size = 0;
  EXPECT_TRUE(TobrinPixelSize(2, &size));
  EXPECT_DOUBLE_EQ(size, 7.5);
  EXPECT_FALSE(TobrinPixelSize(3, &size));
  EXPECT_STREQ(TobrinRawFourcc(0), "GBRG");
  EXPECT_STREQ(TobrinRawFourcc(3), "GRBG");
  EXPECT_TRUE(TobrinDefectTableUsable(3));
  EXPECT_FALSE(TobrinDefectTableUsable(2));

  // A stored size above the last index is cut to 2, a missing one takes the given default, and a
  // stored 0 is kept, not treated as missing. A missing speed gives 2.
  EXPECT_EQ(TobrinSizeFromRegistry(5, 1), 2u);
  EXPECT_EQ(TobrinSizeFromRegistry(std::nullopt, 1), 1u);
  EXPECT_EQ(TobrinSizeFromRegistry(std::nullopt, 0), 0u);
  EXPECT_EQ(TobrinSizeFromRegistry(0, 1), 0u);
  EXPECT_EQ(TobrinSpeedFromRegistry(3), 2);
  EXPECT_EQ(TobrinSpeedFromRegistry(1), 1);
  EXPECT_EQ(TobrinSpeedFromRegistry(std::nullopt), 2);
}

}   // namespace
}   // namespace zv::models::tobrin
