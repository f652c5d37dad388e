/*
 * Pins down the filter rules with literal inputs and expected results, so it needs neither a
 * camera nor DirectShow. Most of the tests walk a local table of cases and print the failing input
 * with the message. The cases sit mainly at the edges: the first and last values accepted, their
 * neighbours just outside, and inputs that must be refused. No state passes from one test to
 * another, so they can run in any order.
 */
#include "driver/filter/rules/filter_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zv::filter {
namespace {

TEST(ExposureSteps, TimesRoundUpToTheLongerStep) {
  struct Case {
    uint32_t us;
    int step;
  };
  // 125000 is exactly a step and keeps it, while one microsecond more moves to the next. 2 already
  // needs step -18, because the time of step -19 is rounded down to 1. The largest 32-bit value
  // ends at step 11, although that step is shorter.
  for (Case c :
       {Case{0, -19}, Case{1, -19}, Case{2, -18}, Case{94000, -3}, Case{125000, -3}, Case{125001, -2}, Case{244, -12},
        Case{1000000, 0}, Case{2000000, 1}, Case{3000000, 2}, Case{2048000000, 11}, Case{0xFFFFFFFFu, 11}}) {
    EXPECT_EQ(ExposureStepOfTime(c.us), c.step) << c.us;
  }
}

TEST(ExposureSteps, StepsGiveTheirTimeOrNone) {
  struct Case {
    long step;
    bool has;
    uint32_t us;
  };
  // Step 12 lies above kMaxExposureStep but still has a time. Step -20 would round down to 0
  // microseconds.
  for (Case c : {Case{-19, true, 1}, Case{-3, true, 125000}, Case{0, true, 1000000}, Case{11, true, 2048000000},
                 Case{12, true, 4096000000u}, Case{13, false, 0}, Case{20, false, 0}, Case{-20, false, 0},
                 Case{-25, false, 0}}) {
    // 7 is the time of no accepted row, so finding it afterwards proves that a refused step leaves
    // the output alone.
    uint32_t us = 7;
    EXPECT_EQ(ExposureTimeOfStep(c.step, &us), c.has) << c.step;
    EXPECT_EQ(us, c.has ? c.us : 7u) << c.step;
  }
}

TEST(CameraIds, PrefixesChooseSettingsAndWhiteBalance) {
  struct Case {
    const char16_t* text;
    bool ok, stored, tempTint;
    CameraIdKind kind;
    uint16_t pid;
    const char16_t* id;
  };
  // The first four rows differ only in their prefix, so they isolate what each one sets; no prefix
  // means no stored settings, but temperature and tint. The refused rows cover empty text, a bare
  // prefix, product ids of 0, a vendor id of two digits and an empty simulated model.
  const Case cases[] = {
      {u"$1-f312", true, true, false, CameraIdKind::KernelDriver, 0xF312, u"1-f312"},
      {u"!1-f312", true, true, true, CameraIdKind::KernelDriver, 0xF312, u"1-f312"},
      {u"@1-f312", true, false, false, CameraIdKind::KernelDriver, 0xF312, u"1-f312"},
      {u"1-f312", true, false, true, CameraIdKind::KernelDriver, 0xF312, u"1-f312"},
      {u"$\\\\?\\usb#vid_0547&pid_3723#5&1a2b", true, true, false, CameraIdKind::WinUsb, 0x3723,
       u"\\\\?\\usb#vid_0547&pid_3723#5&1a2b"},
      {u"$sim:Ombrel48362KPA-0", true, true, false, CameraIdKind::Simulated, 0, u"sim:Ombrel48362KPA-0"},
      {u"", false, false, false, CameraIdKind::KernelDriver, 0, u""},
      {u"$", false, false, false, CameraIdKind::KernelDriver, 0, u""},
      {u"0-0000", false, false, false, CameraIdKind::KernelDriver, 0, u""},
      {u"\\\\?\\usb#vid_0547&pid_0000#x", false, false, false, CameraIdKind::WinUsb, 0, u""},
      {u"camera", false, false, false, CameraIdKind::KernelDriver, 0, u""},
      {u"\\\\?\\usb#vid_05&pid_3723", false, false, false, CameraIdKind::WinUsb, 0, u""},
      {u"sim:-0", false, false, false, CameraIdKind::Simulated, 0, u""},
  };
  for (const Case& c : cases) {
    ParsedCameraId p{};
    std::u16string text = c.text;
    // An assertion rather than an expectation, since the fields below mean nothing once the
    // verdict is wrong. Copying the text character by character suits the message because these
    // ids are ASCII.
    ASSERT_EQ(ParseCameraId(text, &p), c.ok) << std::string(text.begin(), text.end());
    // The other columns of a refused row are placeholders and are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(p.storedSettings, c.stored);
    EXPECT_EQ(p.tempTint, c.tempTint);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.productId, c.pid);
    EXPECT_EQ(p.id, c.id);
  }
  ParsedCameraId sim{};
  // A two-digit number shows that the model is cut at the dash, not by a fixed length.
  ASSERT_TRUE(ParseCameraId(u"sim:Ombrel48362KPA-12", &sim));
  EXPECT_EQ(sim.simulatedModel, "Ombrel48362KPA");
}

TEST(CameraIds, KernelIdsAreDecimalDashFourHexDigits) {
  EXPECT_EQ(KernelCameraId(1, 0xF312), u"1-f312");
  // A small product id shows the zero padding, and its letter the lower case.
  EXPECT_EQ(KernelCameraId(7, 0x00b1), u"7-00b1");
}

TEST(DevicePaths, OnlyTheCameraClassMatchesExactly) {
  // 36 characters long, well within the 63 an id may have, so the refusals built on it come from
  // the class text alone.
  const std::u16string head = u"\\\\?\\usb#vid_0547&pid_3723#5&1a2b&0&2";
  struct Case {
    std::u16string path;
    bool match;
  };
  // Upper case is accepted in the USB part but the class must match to the last character, so a
  // changed digit or a trailing "x" fails. In the long row the id has 86 characters and the whole
  // path 125, so it is the id limit that refuses it, not the 263 for paths.
  const Case cases[] = {
      {head + u"#{05476310-0000-0000-0000-000000000000}", true},
      {head + u"#{05476310-0000-0000-0000-00000000000A}", false},
      {u"\\\\?\\USB#VID_0547&PID_3723#x#{05476310-0000-0000-0000-000000000000}", true},
      {head + u"#{05476310-0000-0000-0000-000000000000}x", false},
      {u"\\\\?\\usb#vid_0547&pid_0000#x#{05476310-0000-0000-0000-000000000000}", false},
      {u"\\\\?\\hid#vid_0547&pid_3723#x#{05476310-0000-0000-0000-000000000000}", false},
      // An id part over 63 characters cannot be kept whole, so the device is skipped.
      {u"\\\\?\\usb#vid_0547&pid_3723#" + std::u16string(60, u'a') + u"#{05476310-0000-0000-0000-000000000000}", false},
  };
  for (const Case& c : cases) {
    uint16_t pid = 0;
    std::u16string id;
    EXPECT_EQ(MatchDevicePath(c.path, &pid, &id), c.match) << std::string(c.path.begin(), c.path.end());
    if (c.match) {
      EXPECT_EQ(pid, 0x3723);
      // The id is the path's own text with its case kept, so the upper-case row returns an
      // upper-case id.
      EXPECT_EQ(id, c.path.substr(0, c.path.rfind(u'#')));
    }
  }
}

// The different name in between shows that numbering counts equal names, not list positions: the
// third entry is #2.
TEST(DisplayNames, SharedNamesAreNumberedInListOrder) {
  std::vector<std::u16string> in = {u"DuskroverPilotc", u"DuskroverM7", u"DuskroverPilotc", u"DuskroverPilotc"};
  std::vector<std::u16string> want = {u"DuskroverPilotc #1", u"DuskroverM7", u"DuskroverPilotc #2",
                                      u"DuskroverPilotc #3"};
  EXPECT_EQ(NumberDuplicateNames(in), want);
  EXPECT_EQ(NumberDuplicateNames({u"DuskroverM7"}), std::vector<std::u16string>{u"DuskroverM7"});
}

TEST(Media, Rgb24RowsArePaddedToFourBytes) {
  EXPECT_EQ(Rgb24ImageSize(1280, 960), 3686400u);
  // 684 pixels take 2052 bytes, already a multiple of 4, so nothing is added. In the next case 3
  // pixels take 9 bytes, padded to 12, and two rows make 24.
  EXPECT_EQ(Rgb24ImageSize(684, 512), 1050624u);
  EXPECT_EQ(Rgb24ImageSize(3, 2), 24u);
}

TEST(Media, RawSamplesWidenAsTheyAreAndNarrowToTheirTopEightSignificantBits) {
  // Bytes to words in place: the words overwrite the bytes they come from.
  uint8_t buffer[8] = {0, 1, 128, 255};
  // Four samples grow to fill all eight bytes. Converting from the front would overwrite the 1
  // with the first word's high byte before it was read.
  ConvertRawSamples(buffer, 1, 8, buffer, 2, 4);
  const uint8_t wide[8] = {0, 0, 1, 0, 128, 0, 255, 0};
  EXPECT_TRUE(std::equal(buffer, buffer + 8, wide));
  // 12-bit words (4095 the brightest) to bytes, and 16-bit words; a value beyond the depth stays 255.
  const uint16_t words[4] = {0, 15, 4095, 0x2345};
  uint8_t in[8], out[4];
  // Split by hand into low byte then high byte, so the input is little-endian on any host.
  for (int i = 0; i < 4; ++i) in[2 * i] = words[i] & 0xff, in[2 * i + 1] = words[i] >> 8;
  // Shifted by 4: 15 falls to 0, 4095 gives 255, and 0x2345 gives 564, which is clamped. With 16
  // bits the shift is 8, so the same words give 0, 0, 15 and 0x23.
  ConvertRawSamples(in, 2, 12, out, 1, 4);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 255, 255}));
  ConvertRawSamples(in, 2, 16, out, 1, 4);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 15, 0x23}));
  EXPECT_EQ(RawImageSize(1280, 960, 2), 2457600u);
}

TEST(Media, TheFrameIntervalIsTheExposureWhenItIsLongerThanTheFastestFrame) {
  struct Case {
    uint32_t fps, exposure_us;
    int64_t interval;
  } cases[] = {
      {30, 94000, 940000},   // the default exposure paces the frames: 10.6 a second
      {30, 1000, 333333},    // a short exposure: the resolution's own rate
      {65, 15385, 153850},   // just longer than 1 / 65 s
      {0, 1000, 333333},     // no rate in the table: 30
  };
  // At 65 frames a second the fastest frame is 10000000 / 65 = 153846 units, just below the 153850
  // of the exposure, so that row fails if the comparison is coarse.
  for (const Case& c : cases)
    EXPECT_EQ(FrameInterval(c.fps, c.exposure_us), c.interval) << c.fps << " " << c.exposure_us;
}

TEST(GuideReports, DirectionsOutsideTheFiveAreRefused) {
  uint8_t r[4] = {};
  ASSERT_TRUE(MakeGuideReport(0, 1000, r));
  EXPECT_EQ((std::vector<int>{r[0], r[1], r[2], r[3]}), (std::vector<int>{3, 0x82, 0xE8, 0x03}));
  ASSERT_TRUE(MakeGuideReport(4, 0, r));
  EXPECT_EQ(r[1], 0x86);
  ASSERT_TRUE(MakeGuideReport(1, 70000, r));   // clamped, not wrapped to 4464
  EXPECT_EQ(r[2] | r[3] << 8, 0xFFFF);
  // -1 and 5 are the nearest values outside the range. 127 would wrap the request byte, since 0x82
  // + 127 is 257, leaving 1.
  for (int bad : {-1, 5, 127, 160, 168}) EXPECT_FALSE(MakeGuideReport(bad, 100, r)) << bad;
}

TEST(GuideReports, TheStateIsTakenOnlyFromAWholeStateReport) {
  const uint8_t guiding[2] = {5, 1}, idle[2] = {5, 0}, other[2] = {3, 1};
  EXPECT_TRUE(GuideBoxGuiding(guiding, 2));
  EXPECT_FALSE(GuideBoxGuiding(idle, 2));
  EXPECT_FALSE(GuideBoxGuiding(other, 2));   // a device that answered another report
  // The bytes are those of a running pulse, but a size of 1 says the state byte was not received.
  // The null case claims a size of 2, so only the pointer test can refuse it.
  EXPECT_FALSE(GuideBoxGuiding(guiding, 1));
  EXPECT_FALSE(GuideBoxGuiding(nullptr, 2));
}

}   // namespace
}   // namespace zv::filter
