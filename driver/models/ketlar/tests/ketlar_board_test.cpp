/*
 * Drives a KetlarBoard against a RecordingSink, which keeps requests and waits in one ordered
 * event list and answers register reads from its own map. Most cases call one board operation and
 * compare the recorded traffic with literal register values, so both the values and their order
 * are pinned. Tests that care about a later step call PrepareStream first to set resolution,
 * window and exposure, then clear the sink so that only the step's own traffic remains.
 */
#include "driver/models/ketlar/ketlar_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv::models::ketlar {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// Sensor writes to one register, in order.
std::vector<uint16_t> WritesTo(const RecordingSink& sink, uint16_t reg) {
  std::vector<uint16_t> out;
  for (const auto& [r, v] : sink.Writes(kKetlarWriteSensorRequest))
    if (r == reg) out.push_back(v);
  return out;
}

// The sink is declared before the board because the board keeps a reference to it and must be
// built after it. The preset chip identification lets start-up succeed on the first read, without
// retry waits.
struct Fixture {
  explicit Fixture(KetlarBoardKind kind, uint16_t speed = 0) : board(kind, sink, speed) {
    sink.registers[0x3000] = kKetlarChipId;
  }
  RecordingSink sink;
  KetlarBoard board;
};

// The sink records a write with its plain value and a flag that asks for scrambling, so 0x1234 is
// visible here. It also stores the value, which is why the read returns it.
TEST(KetlarSensorProtocol, WritesAreScrambledOneByteReadsArePlainThreeBytes) {
  Fixture f(KetlarBoardKind::kKMA);
  EXPECT_TRUE(f.board.WriteSensor(0x3012, 0x1234));
  uint16_t v = 0;
  EXPECT_TRUE(f.board.ReadSensor(0x3012, &v));
  EXPECT_EQ(v, 0x1234);
  ASSERT_EQ(f.sink.events.size(), 2u);
  EXPECT_EQ(f.sink.events[0].request, (BoardRequest{11, true, true, 0x1234, 0x3012, 1}));
  EXPECT_EQ(f.sink.events[1].request, (BoardRequest{10, true, false, 0, 0x3012, 3}));

  // Success needs the status byte 8 as well as a completed transfer, so an answer of 7 fails the
  // write even though the transfer itself worked.
  f.sink.status_answer = 7;
  EXPECT_FALSE(f.board.WriteSensor(0x3012, 1));
  f.sink.fail_transfers = true;
  EXPECT_FALSE(f.board.WriteSensor(0x3012, 1));
  EXPECT_FALSE(f.board.ReadSensor(0x3012, &v));
}

// The order matters: the reset comes first, the output is switched off, and 0x3088 opens the
// sequencer before its words go through 0x3086. A reset after the table would lose the program.
TEST(KetlarStartup, FullStartupWritesTheSequencerTableAndSetupInOrder) {
  Fixture f(KetlarBoardKind::kKMA);
  EXPECT_EQ(f.board.InitSensor(), 1);
  EXPECT_EQ(WritesTo(f.sink, 0x3086),
            std::vector<uint16_t>(kKetlarSequencerWords.begin(), kKetlarSequencerWords.end()));
  EXPECT_EQ(kKetlarSequencerWords.front(), 0x0025);
  EXPECT_EQ(kKetlarSequencerWords[175], 0x1616);   // word 176
  EXPECT_EQ(kKetlarSequencerWords.back(), 0x2C2C);
  const Writes w = f.sink.Writes(11);
  ASSERT_EQ(w.size(), 3u + 276 + 34 - 3);   // 3 before the table, the table, the set-up without its three waits
  EXPECT_EQ(w[0], (std::pair<uint16_t, uint16_t>{0x301A, 0x0001}));
  EXPECT_EQ(w[1], (std::pair<uint16_t, uint16_t>{0x301A, 0x10D8}));
  EXPECT_EQ(w[2], (std::pair<uint16_t, uint16_t>{0x3088, 0x8000}));
  // Index 279 is the first set-up write: 3 writes before the table plus its 276 words.
  EXPECT_EQ(w[279], (std::pair<uint16_t, uint16_t>{0x309E, 0x018A}));
  EXPECT_EQ(w.back(), (std::pair<uint16_t, uint16_t>{0x3064, 0x1802}));
  EXPECT_EQ(f.sink.TotalWaitMs(), 100u + 20 + 100 + 100);
}

// These boards keep the sensor's own sequencer program, so nothing goes to 0x3088 or 0x3086. The
// register list is the same for all five; they differ in the wait after the reset (100 ms, or 20
// ms on the V3 boards) and in whether the output is left on.
TEST(KetlarStartup, ShortStartupsOfTheBoards) {
  const Writes kShort = {{0x301A, 0x0001}, {0x3082, 0x0029}, {0x301E, 0x0000}, {0x3044, 0x0000}, {0x3064, 0x1802},
                         {0x301A, 0x10D8}, {0x30D4, 0xC007}, {0x30BA, 0x0008}, {0x301A, 0x10DE}, {0x301A, 0x10D8}};
  struct Case {
    KetlarBoardKind kind;
    uint32_t waits;
    bool output_on;
  } cases[] = {{KetlarBoardKind::kKMB, 100 + 300, false},
               {KetlarBoardKind::kKMBV3, 20 + 300, false},
               {KetlarBoardKind::kKPB, 100 + 300 + 20, true},
               {KetlarBoardKind::kKPBV2, 100 + 300, false},
               {KetlarBoardKind::kKPBV3, 20 + 300, false}};
  for (const Case& c : cases) {
    Fixture f(c.kind);
    f.board.InitSensor();
    Writes expected = kShort;
    // The first colour board waits another 20 ms and switches the output on again, which accounts
    // for its total of 420 ms.
    if (c.output_on) expected.push_back({0x301A, 0x10DE});
    EXPECT_EQ(f.sink.Writes(11), expected) << int(c.kind);
    EXPECT_EQ(f.sink.TotalWaitMs(), c.waits) << int(c.kind);
  }
}

// A wrong identification only costs time: the board reads it five times and then starts up
// regardless, so InitSensor cannot be used to detect a missing sensor.
TEST(KetlarStartup, ChipIdentificationIsTriedFiveTimesThenIgnored) {
  for (auto [kind, wait] : {std::pair{KetlarBoardKind::kKMB, 30u}, std::pair{KetlarBoardKind::kKMBV3, 20u}}) {
    Fixture f(kind);
    f.sink.registers[0x3000] = 0x1111;
    f.board.InitSensor();
    EXPECT_EQ(f.sink.Writes(10).size(), 5u);
    // Event 0 is the first read, so event 1 is the pause before the second.
    EXPECT_EQ(f.sink.events[1].wait_ms, wait);
    EXPECT_FALSE(f.sink.Writes(11).empty());   // start-up goes on
  }
  Fixture ok(KetlarBoardKind::kKMB);
  ok.board.InitSensor();
  EXPECT_EQ(ok.sink.Writes(10).size(), 1u);
}

// With the multiplier 40 and the other two dividers at 2, the pixel clock is 24 x 40 / (2 x 2 x P)
// = 240 / P MHz: P = 8 gives 30, 6 gives 40, 5 gives 48 and 16 gives 15. At full resolution the
// line length also depends on the window width; widths 1024 and 1025 mark one edge, 1830 against
// 2000 clocks. The last row shows that a speed above 4 uses the row of speed 4.
TEST(KetlarClocks, NormalClockTable) {
  struct Case {
    uint32_t res;
    uint16_t speed;
    uint32_t width;
    bool high;
    uint16_t p, line;
  } cases[] = {
      {0, 0, 1280, false, 8, 2300}, {0, 0, 1024, false, 8, 1830}, {0, 0, 1025, false, 8, 2000},
      {0, 0, 1100, false, 8, 2000}, {0, 0, 1150, false, 8, 2100}, {0, 0, 1200, false, 8, 2200},
      {0, 1, 1280, false, 8, 2100}, {0, 2, 100, false, 8, 1430},  {0, 3, 1280, false, 6, 2600},
      {0, 4, 1150, false, 6, 2100}, {0, 0, 1280, true, 16, 2700}, {0, 2, 1024, true, 16, 1830},
      {0, 3, 1280, true, 16, 2600}, {0, 4, 1200, true, 16, 2150}, {1, 0, 640, false, 8, 2500},
      {1, 2, 640, false, 8, 2300},  {1, 3, 640, false, 5, 2400},  {1, 4, 100, false, 5, 2300},
      {1, 0, 640, true, 16, 2700},  {1, 2, 640, true, 16, 2500},  {1, 3, 640, true, 16, 2400},
      {1, 9, 640, false, 5, 2300},
  };
  for (const Case& c : cases) {
    const KetlarClockRow row = KetlarNormalClocks(c.res, c.speed, c.width, c.high);
    EXPECT_EQ(row.p, c.p) << c.res << " " << c.speed << " " << c.width << " " << c.high;
    EXPECT_EQ(row.line_length, c.line) << c.res << " " << c.speed << " " << c.width << " " << c.high;
  }
}

TEST(KetlarClocks, RegistersAndTheLongLineAboveTheTimeOf65535Lines) {
  // Speed 0, full width: 65,535 lines take 2300 x 8 x 2 x 131070 / 960 = 5,024,350 us.
  for (auto [exposure, line] : {std::pair{5024350u, 2300u}, std::pair{5024351u, 0xFFFEu}}) {
    Fixture f(KetlarBoardKind::kKPB);
    f.board.PrepareStream(0, {}, exposure, 100);
    f.sink.Clear();
    f.board.WriteClocks(0, 0, false);
    EXPECT_EQ(f.sink.Writes(11), (Writes{{0x3030, 40}, {0x302E, 2}, {0x302C, 2}, {0x302A, 8}, {0x300C, line}}));
    EXPECT_EQ(f.board.line_length_written(), line);
  }
  Fixture f(KetlarBoardKind::kKMA);
  // The long-exposure clock is 24 x 32 / (2 x 6 x 12) = 5.33 MHz, and its line is the longest one
  // whatever the window or speed.
  f.board.WriteClocks(0, 0, true);
  EXPECT_EQ(f.sink.Writes(11), (Writes{{0x3030, 32}, {0x302E, 2}, {0x302C, 6}, {0x302A, 12}, {0x300C, 0xFFFE}}));
}

// One board is taken through both sides of the long-exposure threshold and both clamps; each step
// depends on the state left by the one before it.
TEST(KetlarExposure, LinesAtTheBounds) {
  Fixture f(KetlarBoardKind::kKMA);
  f.board.PrepareStream(0, {}, kKetlarDefaultExposureUs, 100);
  EXPECT_EQ(WritesTo(f.sink, 0x3012).back(), 1108);   // 85,000 x 30 / 2300

  f.sink.Clear();
  // Exactly 89 seconds still runs on the normal clock: at 30 MHz with the longest line it needs
  // 40,742 lines, which fit the register.
  f.board.WriteExposure(89000000, false);
  EXPECT_FALSE(f.board.long_exposure());
  EXPECT_TRUE(WritesTo(f.sink, 0x3030).empty());

  f.sink.Clear();
  f.board.WriteExposure(89000001, false);
  EXPECT_TRUE(f.board.long_exposure());
  EXPECT_EQ(WritesTo(f.sink, 0x3030), std::vector<uint16_t>{32});
  // The output is off while the clocks change and comes back on afterwards.
  EXPECT_EQ(WritesTo(f.sink, 0x301A), (std::vector<uint16_t>{0x10D8, 0x10DE}));
  EXPECT_EQ(f.board.line_length(), 0xFFFEu);

  f.sink.Clear();
  f.board.WriteExposure(900000000, false);   // clamped to 800,000,000
  // 800,000,000 us x 5.33 MHz / 65,534 clocks = 65,106 lines, close to the most that 16 bits can
  // hold.
  EXPECT_EQ(WritesTo(f.sink, 0x3012), std::vector<uint16_t>{65106});

  f.sink.Clear();
  // The comparison is made after clamping, so 900,000,000 equals the 800,000,000 already applied.
  // Passing force writes it again all the same.
  f.board.WriteExposure(900000000, false);   // unchanged: nothing written
  EXPECT_TRUE(f.sink.events.empty());
  f.board.WriteExposure(900000000, true);
  EXPECT_EQ(WritesTo(f.sink, 0x3012), std::vector<uint16_t>{65106});

  f.sink.Clear();
  f.board.WriteExposure(10, false);   // clamped to 180, back to the normal clock
  EXPECT_FALSE(f.board.long_exposure());
  EXPECT_EQ(WritesTo(f.sink, 0x3012).back(), 180u * 30 / f.board.line_length());
}

// At speed 3 the clock is 40 MHz. 76,923 lines exceed 65,535, so the line is stretched to 0xFFFE
// clocks and the count falls to 3051. The line length goes out before the line count that was
// computed from it.
TEST(KetlarExposure, TooManyLinesUseTheLongestLine) {
  Fixture f(KetlarBoardKind::kKMA, 3);
  f.board.PrepareStream(0, {}, 1000, 100);
  EXPECT_EQ(f.board.line_length_written(), 2600u);
  f.sink.Clear();
  f.board.WriteExposure(5000000, false);   // 200,000,000 clocks / 2600 = 76,923 lines
  EXPECT_EQ(f.sink.Writes(11), (Writes{{0x300C, 0xFFFE}, {0x3012, 200000000 / 0xFFFE}}));
  EXPECT_EQ(f.board.line_length(), 2600u);   // the chosen line stays
  f.sink.Clear();
  // The short exposure fits the normal line again, so 2600 is written back before the new count of
  // 15; without that the exposure would last about 25 times too long.
  f.board.WriteExposure(1000, false);
  EXPECT_EQ(f.sink.Writes(11), (Writes{{0x300C, 2600}, {0x3012, 40000 / 2600}}));
}

// In 12-bit mode P is 16 and the clock 15 MHz, against 48 MHz for this resolution and speed in
// 8-bit mode. The 100 ms exposure therefore becomes 100,000 x 15 / 2300 = 652 lines. Request 34
// comes first, with index 1 for two-byte pixels.
TEST(KetlarExposure, HighBitDepthRunsAt15MHz) {
  Fixture f(KetlarBoardKind::kKMB, 4);
  f.board.PrepareStream(1, {}, 100000, 100);
  f.sink.Clear();
  f.board.SetBitDepth(true);
  ASSERT_FALSE(f.sink.events.empty());
  EXPECT_EQ(f.sink.events[0].request, (BoardRequest{34, false, false, 0, 1, 0}));
  EXPECT_EQ(WritesTo(f.sink, 0x3012), std::vector<uint16_t>{static_cast<uint16_t>(100000 * 15 / 2300)});

  // This board has no 12-bit output, so the request is ignored and the board's state stays at 8
  // bits.
  Fixture kpb(KetlarBoardKind::kKPB);
  kpb.board.SetBitDepth(true);
  EXPECT_TRUE(kpb.sink.events.empty());
  EXPECT_FALSE(kpb.board.high_bit_depth());
}

// The clock switch turns the output off, and in trigger mode the matching 0x10DE is left out so
// that the board does not start sending by itself.
TEST(KetlarExposure, V3BoardsStayHeldAfterALongExposureSwitchInTriggerMode) {
  Fixture f(KetlarBoardKind::kKMBV3);
  f.board.set_trigger_mode(true);
  f.board.WriteExposure(100000000, true);
  EXPECT_EQ(WritesTo(f.sink, 0x301A), std::vector<uint16_t>{0x10D8});
}

// The analogue steps start at 100, 125, 200, 250, 400, 500, 800 and 1000 percent. The digital
// register carries the rest in 1/32 units, rounded down: 199 percent is step 1, and 199 x 32 / 125
// gives 50.
TEST(KetlarGain, StepsAndDigitalGain) {
  struct Case {
    uint32_t gain;
    uint16_t step, digital;
  } cases[] = {{100, 0, 32}, {124, 0, 39}, {125, 1, 32}, {150, 1, 38}, {199, 1, 50}, {200, 2, 32}, {250, 3, 32},
               {400, 4, 32}, {500, 5, 32}, {600, 5, 38}, {800, 6, 32}, {999, 6, 39}, {1000, 7, 32}};
  for (const Case& c : cases) {
    EXPECT_EQ(GainStep(c.gain), c.step) << c.gain;
    EXPECT_EQ(KetlarDigitalGain(c.gain), c.digital) << c.gain;
    Fixture f(KetlarBoardKind::kKMB);
    // Both registers start with their gain bits set, so the expected values prove that WriteGain
    // clears the old bits and keeps the neighbouring ones. Half the step goes to bits 4 and 5 of
    // 0x30B0, its lowest bit to bit 8 of 0x3EE4.
    f.sink.registers[0x30B0] = 0x1300 | 0x30;
    f.sink.registers[0x3EE4] = 0xD208 | 0x100;
    f.board.WriteGain(c.gain);
    EXPECT_EQ(f.sink.Writes(11), (Writes{{0x30B0, static_cast<uint16_t>(0x1300 | (c.step / 2) << 4)},
                                         {0x3EE4, static_cast<uint16_t>(0xD208 | (c.step % 2) << 8)},
                                         {0x305E, c.digital}}))
        << c.gain;
  }
  Fixture kma(KetlarBoardKind::kKMA);
  kma.board.WriteGain(150);
  EXPECT_TRUE(WritesTo(kma.sink, 0x305E).empty());
  // The two reads fetch 0x30B0 and 0x3EE4 before they are modified.
  EXPECT_EQ(kma.sink.Writes(10).size(), 2u);
}

TEST(KetlarWindow, AlignmentAndRegisters) {
  EXPECT_EQ(KetlarAlignRoi({3, 5, 101, 99}), (KetlarRect{2, 4, 102, 100}));
  EXPECT_EQ(KetlarAlignRoi({2, 4, 100, 98}), (KetlarRect{2, 4, 100, 98}));

  // At full resolution the end registers are inclusive, so right 102 is written as 101. In the
  // binned mode the window is doubled into sensor cells and the end is one past it: left 10 and
  // right 110 become 20 and 221, and (221 - 20) / 2 gives 100 samples. The frame length is the
  // output height plus 40 lines in both modes.
  struct Case {
    uint32_t res;
    KetlarRect roi;
    uint16_t x0, x1, y0, y1, frame_length, mode, width;
  } cases[] = {
      {0, {3, 5, 101, 99}, 2, 101, 4, 99, 96 + 40, 0, 100},
      {0, {}, 0, 1279, 0, 959, 1000, 0, 1280},
      {1, {}, 0, 1281, 0, 961, 520, 2, 640},
      {1, {10, 20, 110, 220}, 20, 221, 40, 441, 240, 2, 100},
  };
  for (const Case& c : cases) {
    Fixture f(KetlarBoardKind::kKMA);
    f.board.PrepareStream(c.res, c.roi, kKetlarDefaultExposureUs, 100);
    EXPECT_EQ(WritesTo(f.sink, 0x3004).back(), c.x0);
    EXPECT_EQ(WritesTo(f.sink, 0x3008).back(), c.x1);
    EXPECT_EQ(WritesTo(f.sink, 0x3002).back(), c.y0);
    EXPECT_EQ(WritesTo(f.sink, 0x3006).back(), c.y1);
    EXPECT_EQ(WritesTo(f.sink, 0x300A).back(), c.frame_length);
    EXPECT_EQ(WritesTo(f.sink, 0x3032).back(), c.mode);
    EXPECT_EQ(f.board.window_width(), c.width);
  }
}

// The wait before the restart lets the new window settle into place in the event order: 20 ms on
// boards with short waits, 10 ms on the others, which also wait afterwards.
TEST(KetlarWindow, WaitsAroundTheRestartByBoard) {
  for (auto [kind, short_waits] : {std::pair{KetlarBoardKind::kKMA, false}, std::pair{KetlarBoardKind::kKMAV3, true},
                                   std::pair{KetlarBoardKind::kKPB, false}, std::pair{KetlarBoardKind::kKPBV2, true}}) {
    Fixture f(kind);
    f.board.ApplyRoi({});
    std::vector<BoardEvent> tail;
    // The restart is the second write to 0x301A; look at the events around it.
    size_t restart = 0;
    // The loop keeps the last match, so it lands on the restart and not on the write that stopped
    // the output.
    for (size_t i = 0; i < f.sink.events.size(); ++i)
      if (!f.sink.events[i].is_wait && f.sink.events[i].request.index == 0x301A) restart = i;
    ASSERT_GT(restart, 0u);
    EXPECT_EQ(f.sink.events[restart].request.value, kOutputOn);
    EXPECT_TRUE(f.sink.events[restart - 1].is_wait);
    EXPECT_EQ(f.sink.events[restart - 1].wait_ms, short_waits ? 20u : 10u);
    // Where no wait follows, the next event is ordinary traffic, because ApplyRoi still has the
    // exposure to rewrite.
    EXPECT_EQ(f.sink.events[restart + 1].is_wait, !short_waits);
  }
}

// In request 34 the value is the run state and the index the pixel depth. The value is 1 only on a
// V3 board outside trigger mode; in trigger mode 0 keeps it held until a frame is asked for.
TEST(KetlarStream, StreamStartAndPixelFormatByBoard) {
  struct Case {
    KetlarBoardKind kind;
    bool trigger, high;
    std::vector<BoardEvent> expected;
  };
  const BoardEvent wait300{true, {}, 300};
  // Arguments are value, then index, as in the request itself.
  auto req34 = [](uint16_t v, uint16_t i) { return BoardEvent{false, {34, false, false, v, i, 0}, 0}; };
  const BoardEvent on{false, {11, true, true, 0x10DE, 0x301A, 1}, 0};
  const Case cases[] = {
      {KetlarBoardKind::kKMA, false, false, {wait300, req34(0, 0)}},
      {KetlarBoardKind::kKMB, false, true, {wait300, req34(0, 1)}},
      {KetlarBoardKind::kKMAV3, false, true, {wait300, req34(1, 1)}},
      {KetlarBoardKind::kKMBV3, true, false, {wait300, req34(0, 0)}},
      {KetlarBoardKind::kKPB, false, true, {}},
      {KetlarBoardKind::kKPBV2, false, false, {on, wait300, req34(0, 0)}},
      {KetlarBoardKind::kKPBV2, false, true, {on, wait300, req34(0, 1)}},
      {KetlarBoardKind::kKPBV3, false, false, {wait300, req34(1, 0)}},
  };
  for (const Case& c : cases) {
    Fixture f(c.kind);
    f.board.set_trigger_mode(c.trigger);
    f.board.set_high_bit_depth(c.high);
    f.board.OnStreamStart();
    EXPECT_EQ(f.sink.events, c.expected) << int(c.kind);
  }
}

// The clock column is 240 / P MHz, so each row can be checked against the P beside it. None of the
// resulting counts comes near 65,535 lines, so the table's own line length is expected throughout.
TEST(KetlarStream, StartTrafficAtEveryResolutionSpeedAndDepth) {
  // Full window: P, line length and exposure lines of 85,000 us from the clock tables.
  struct Row {
    uint16_t p[5], line[5];
    uint32_t mhz[5];
  };
  const Row rows[2][2] = {{{{8, 8, 8, 6, 6}, {2300, 2100, 1900, 2600, 2200}, {30, 30, 30, 40, 40}},
                           {{16, 16, 16, 16, 16}, {2700, 2500, 2300, 2600, 2200}, {15, 15, 15, 15, 15}}},
                          {{{8, 8, 8, 5, 5}, {2500, 2400, 2300, 2400, 2300}, {30, 30, 30, 48, 48}},
                           {{16, 16, 16, 16, 16}, {2700, 2600, 2500, 2400, 2300}, {15, 15, 15, 15, 15}}}};
  for (uint32_t res = 0; res < 2; ++res)
    for (int high = 0; high < 2; ++high)
      for (uint16_t speed = 0; speed <= 4; ++speed) {
        SCOPED_TRACE(testing::Message() << res << " " << high << " " << speed);
        Fixture f(KetlarBoardKind::kKMBV3, speed);
        f.board.set_high_bit_depth(high);
        f.board.PrepareStream(res, {}, kKetlarDefaultExposureUs, 100);
        const Row& r = rows[res][high];
        EXPECT_EQ(WritesTo(f.sink, 0x3030), std::vector<uint16_t>{40});
        EXPECT_EQ(WritesTo(f.sink, 0x302A), std::vector<uint16_t>{r.p[speed]});
        EXPECT_EQ(WritesTo(f.sink, 0x300C), std::vector<uint16_t>{r.line[speed]});
        const uint16_t lines = static_cast<uint16_t>(kKetlarDefaultExposureUs * r.mhz[speed] / r.line[speed]);
        // The exposure is written twice: ApplyRoi rewrites it after programming the window, and
        // PrepareStream then writes it as its own step.
        EXPECT_EQ(WritesTo(f.sink, 0x3012), (std::vector<uint16_t>{lines, lines}));
        EXPECT_EQ(WritesTo(f.sink, 0x305E), std::vector<uint16_t>{32});
        EXPECT_EQ(WritesTo(f.sink, 0x301A).back(), kOutputOn);
      }
}

TEST(KetlarStream, FirstColourGenerationLeavesOutputOnAndNeverSendsPixelFormat) {
  Fixture f(KetlarBoardKind::kKPB, 2);
  f.board.PrepareStream(0, {}, kKetlarDefaultExposureUs, 600);
  f.board.OnStreamStart();
  f.board.SetBitDepth(true);
  EXPECT_EQ(WritesTo(f.sink, 0x301A).back(), kOutputOn);
  EXPECT_TRUE(f.sink.Writes(34).empty());
  // 600 percent is analogue step 5 (500 percent) with a remainder of 600 x 32 / 500, rounded down
  // to 38.
  EXPECT_EQ(WritesTo(f.sink, 0x305E).back(), 38);
}

TEST(KetlarStream, SpeedIsClampedAndReportsAChange) {
  Fixture f(KetlarBoardKind::kKMA, 9);
  EXPECT_EQ(f.board.speed(), 4);
  // Level 7 is clamped to 4, the level already set, so no change is reported.
  EXPECT_FALSE(f.board.SetSpeed(7));
  EXPECT_TRUE(f.board.SetSpeed(0));
  EXPECT_TRUE(f.sink.events.empty());   // no restart, only a later window reprogramming
}

// Holding the board takes a single request, while running it repeats the whole stream preparation,
// because the sensor reset discards the sequencer program.
TEST(KetlarTrigger, RunRegisterAndTriggerModeOnV3Boards) {
  Fixture f(KetlarBoardKind::kKMAV3);
  f.board.set_trigger_mode(true);
  f.board.WriteRunRegister(0, {}, kKetlarDefaultExposureUs, 100);
  EXPECT_EQ(f.sink.events, (std::vector<BoardEvent>{{false, {34, false, false, 0, 0, 0}, 0}}));

  // A count of 1 waits 300 ms before the run request and 0xFFFF only 10 ms. Both send run value 1
  // although trigger mode is on, as this call is what releases the held board.
  for (auto [n, wait] : {std::pair{uint16_t{1}, 300u}, std::pair{uint16_t{0xFFFF}, 10u}}) {
    f.sink.Clear();
    f.board.set_high_bit_depth(true);
    f.board.WriteRunRegister(n, {}, kKetlarDefaultExposureUs, 150);
    EXPECT_EQ(WritesTo(f.sink, 0x3086).size(), 276u);   // the whole start-up runs again
    const auto& ev = f.sink.events;
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[ev.size() - 3].request, (BoardRequest{11, true, true, 0x10DE, 0x301A, 1}));
    EXPECT_EQ(ev[ev.size() - 2].wait_ms, wait);
    EXPECT_EQ(ev.back().request, (BoardRequest{34, false, false, 1, 1, 0}));
  }

  f.sink.Clear();
  // Entering trigger mode holds the board, waits 20 ms and then clears the DMA, so the clear comes
  // after the board was told to stop. Index 1 remains because 12-bit mode is still set.
  EXPECT_TRUE(f.board.ApplyTriggerMode(true, {}, kKetlarDefaultExposureUs, 100));
  EXPECT_EQ(f.sink.events,
            (std::vector<BoardEvent>{
                {false, {34, false, false, 0, 1, 0}, 0}, {true, {}, 20}, {false, {42, true, false, 0, 0, 1}, 0}}));

  // A board without run control reports success and sends nothing, so callers need not tell the
  // boards apart.
  Fixture kma(KetlarBoardKind::kKMA);
  kma.board.WriteRunRegister(1, {}, kKetlarDefaultExposureUs, 100);
  EXPECT_TRUE(kma.board.ApplyTriggerMode(true, {}, kKetlarDefaultExposureUs, 100));
  EXPECT_TRUE(kma.sink.events.empty());
}

// The reset comes first on every board. The boards with the full start-up then also write the
// output-off value, and KMAV3 keeps the 100 ms wait although the other V3 boards wait 20 ms.
TEST(KetlarShutdown, SequencesByBoard) {
  const BoardEvent reset{false, {11, true, true, 0x0001, 0x301A, 1}, 0};
  const BoardEvent off{false, {11, true, true, 0x10D8, 0x301A, 1}, 0};
  struct Case {
    KetlarBoardKind kind;
    std::vector<BoardEvent> expected;
  } cases[] = {
      {KetlarBoardKind::kKMA, {reset, off, {true, {}, 100}}}, {KetlarBoardKind::kKMAV3, {reset, off, {true, {}, 100}}},
      {KetlarBoardKind::kKMB, {reset, {true, {}, 100}}},      {KetlarBoardKind::kKMBV3, {reset, {true, {}, 20}}},
      {KetlarBoardKind::kKPB, {reset, {true, {}, 100}}},      {KetlarBoardKind::kKPBV2, {reset, {true, {}, 100}}},
      {KetlarBoardKind::kKPBV3, {reset, {true, {}, 20}}},
  };
  for (const Case& c : cases) {
    Fixture f(c.kind);
    f.board.Shutdown();
    EXPECT_EQ(f.sink.events, c.expected) << int(c.kind);
  }
}

TEST(KetlarFrames, SizesAndPackets) {
  EXPECT_EQ(KetlarPacketBytes(0), 163840u);
  EXPECT_EQ(KetlarPacketBytes(1), 81920u);
  const size_t full12 = KetlarFrameBytes(0, {}, true);
  EXPECT_EQ(full12, 2457600u);
  const KetlarPacketPlan p12 = KetlarPackets(full12, KetlarPacketBytes(0));
  EXPECT_EQ(p12.full_packets, 15u);
  EXPECT_EQ(p12.last_packet_bytes, 0u);   // ends with a zero-length packet
  const KetlarPacketPlan p8 = KetlarPackets(KetlarFrameBytes(0, {}, false), KetlarPacketBytes(0));
  EXPECT_EQ(p8.full_packets, 7u);
  // 1,228,800 bytes are 7 packets of 163,840 plus 81,920, so this frame ends with a short packet
  // instead of an empty one.
  EXPECT_EQ(p8.last_packet_bytes, 81920u);
  // The rectangle is already in output pixels, so the binned resolution does not scale it: 100 x
  // 96 is 9600 bytes.
  EXPECT_EQ(KetlarFrameBytes(1, {2, 4, 102, 100}, false), 9600u);
  EXPECT_EQ(KetlarFrameBytes(1, {}, true), 640u * 480 * 2);
}

TEST(KetlarFrames, TwelveBitUnpackingIsExactForEverySample) {
  // The extra byte makes the length odd, to show that the unpacking stops at the last whole word.
  std::vector<uint8_t> buf(4096 * 2 + 1);
  for (uint32_t v = 0; v < 4096; ++v) {
    // For example 0xABC is stored as AB C0, read as the word 0xC0AB and rotated to 0x0ABC.
    buf[2 * v] = static_cast<uint8_t>(v >> 4);              // bits 11..4
    buf[2 * v + 1] = static_cast<uint8_t>((v & 15) << 4);   // bits 3..0 in the high nibble
  }
  buf.back() = 0xAB;
  KetlarUnpack12(buf.data(), buf.size());
  for (uint32_t v = 0; v < 4096; ++v) ASSERT_EQ(buf[2 * v] | buf[2 * v + 1] << 8, static_cast<int>(v)) << v;
  EXPECT_EQ(buf.back(), 0xAB);

  uint8_t stray[2] = {0x12, 0x3F};   // a low nibble that is not zero rotates into the top
  KetlarUnpack12(stray, 2);
  EXPECT_EQ(stray[0] | stray[1] << 8, 0xF123);
}

// The event lists include the waits, so equality covers timing as well as requests. Replay must
// also report failure when the target's transfers fail.
TEST(KetlarReplay, RecordedTrafficPlaysBackIdentically) {
  Fixture f(KetlarBoardKind::kKMBV3, 1);
  f.board.PrepareStream(0, {100, 100, 900, 700}, 500000, 300);
  f.board.OnStreamStart();
  RecordingSink copy;
  EXPECT_TRUE(Replay(f.sink.events, copy));
  EXPECT_EQ(copy.events, f.sink.events);
  copy.fail_transfers = true;
  EXPECT_FALSE(Replay(f.sink.events, copy));
}

}   // namespace
}   // namespace zv::models::ketlar
