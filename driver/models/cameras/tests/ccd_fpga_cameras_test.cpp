// The Tarvek and Sarnex cameras as the driver creates them: each model table row's create function over
// its simulated board, checked through the camera interfaces and the board's own registers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/camera/registry_settings.h"
#include "driver/core/simulator/fpga_boards.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/cameras/camera_models.h"
#include "driver/models/tarvek/tarvek48362_camera.h"
#include "driver/models/table/model_table.h"
#include "tests/support/win_gtest.h"

namespace zv::models {
namespace {

// What one model is expected to report. The exposure bounds are in microseconds and unsigned,
// because 3600000000 does not fit a signed 32-bit int. A boardType of 2 selects the CCD checks in
// the tests.
struct Row {
  uint16_t productId;
  const char* board;
  unsigned resolutions, boardType;
  const char* firmware;
  unsigned expoMin, expoMax;
  unsigned short gainMax;
};
// The tests pick rows by index, so the order matters: 0 and 2 stand for the two CMOS boards, 4 to
// 7 for the four CCD boards.
const Row kRows[] = {
    {0xE317, "Tarvek48362KPA", 2, 1, "TVK-FW 2.4", 25, 1000000000, 5000},
    {0xE217, "Tarvek48362KPA", 2, 1, "TVK-FW 2.4", 25, 1000000000, 5000},
    {0x3008, "Tarvek48362KPB", 1, 1, "TVK-FW 2.6", 25, 1000000000, 5000},
    {0x300D, "Tarvek48362KPB", 1, 1, "TVK-FW 2.6", 25, 1000000000, 5000},
    {0x8047, "Sarnex60917KMB", 1, 2, "SRX-FW 1.3", 203, 3600000000u, 500},
    {0x804C, "Sarnex60917KMBV2", 1, 2, "SRX-FW 2.1", 203, 3600000000u, 500},
    {0x8046, "Sarnex60917KPB", 1, 2, "SRX-FW 1.3C", 203, 3600000000u, 500},
    {0x804A, "Sarnex60917KPBV2", 1, 2, "SRX-FW 2.1C", 203, 3600000000u, 500},
};

// Keeps one open camera at a time together with its simulated board. The board is held by its own
// shared pointer, so its registers can still be read after the camera has shut down.
class FpgaAndCcdCameras : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterModels();
    InstallModelCreateFunctions();
  }
  void TearDown() override {
    if (camera_) camera_->Close();
  }
  // Replaces the current camera with one created through the model table. The running letter gives
  // each call its own board id, "sim:Tarvek48362KPA-ca" for a first call with row 0 and an ending
  // of "-cb" for the next, so register values and refused requests of an earlier case do not carry
  // over.
  void Open(const Row& row, const char16_t* registryBase = nullptr) {
    static int instance = 0;
    if (camera_) camera_->Close();
    camera_ = nullptr;
    entry_ = FindModelByProductId(row.productId);
    ASSERT_NE(entry_, nullptr);
    id_ = u"sim:" + std::u16string(row.board, row.board + std::char_traits<char>::length(row.board)) + u"-c" +
          std::u16string(1, static_cast<char16_t>(u'a' + instance++));
    board_ = FindSimulatedCamera(id_);
    ASSERT_NE(entry_->create, nullptr);
    camera_ = static_cast<ZoltcamImplBase*>(entry_->create(id_.c_str(), registryBase, 1, entry_->descriptor));
    ASSERT_NE(camera_, nullptr);
  }

  void CloseCamera() {
    if (camera_) camera_->Close();
    camera_ = nullptr;
  }
  // For Tarvek boards: the cast to a reference throws std::bad_cast on another board type.
  uint16_t BoardFan() {
    uint16_t fan = 9;
    board_->InspectBoard([&](SimBoard& b) { fan = dynamic_cast<SimTarvekBoard&>(b).Fpga(0x0C00); });
    return fan;
  }

  const ModelTableEntry* entry_ = nullptr;
  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ZoltcamImplBase* camera_ = nullptr;
};

TEST_F(FpgaAndCcdCameras, EveryRowCreatesItsCameraOverItsBoard) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.board);
    Open(row);
    EXPECT_EQ(camera_->get_ResolutionNumber(), row.resolutions);
    EXPECT_EQ(camera_->get_BoardType(), row.boardType);
    IZoltcamVersion* version = nullptr;
    ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamVersion, reinterpret_cast<void**>(&version)), S_OK);
    char text[16] = {};
    ASSERT_EQ(version->get_FwVersion(text), S_OK);   // the board accepted the bring-up
    EXPECT_STREQ(text, row.firmware);
    EXPECT_TRUE(board_->UnexpectedRequests().empty());
    EXPECT_EQ(entry_->create(u"sim:NoSuchBoard-0", nullptr, 1, entry_->descriptor), nullptr);
  }
}

TEST_F(FpgaAndCcdCameras, ExposureAndGainAtTheirBoundsReachTheBoard) {
  for (const Row& row : {kRows[0], kRows[2], kRows[4], kRows[7]}) {
    SCOPED_TRACE(row.board);
    Open(row);
    const bool ccd = row.boardType == 2;
    // Settings reach an open device only: a version read brings it up.
    IZoltcamVersion* version = nullptr;
    ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamVersion, reinterpret_cast<void**>(&version)), S_OK);
    char text[16] = {};
    ASSERT_EQ(version->get_FwVersion(text), S_OK);
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    for (unsigned us : {row.expoMin, row.expoMax}) {
      SCOPED_TRACE(us);
      ASSERT_EQ(camera_->put_ExpoTime(us), S_OK);
      if (ccd) {   // frame length and shutter position at the transport's speed 1 (28 clocks per us)
        uint32_t frameLength = 0, shutter = 0;
        board_->InspectBoard([&](SimBoard& b) {
          auto& ccdBoard = dynamic_cast<SimSarnexBoard&>(b);
          // The frame length spans two 16-bit registers, low half first: 105000001 is 0x06422C41,
          // so register 0 holds 0x2C41 and register 1 holds 0x0642.
          frameLength = ccdBoard.Fpga(0) | uint32_t(ccdBoard.Fpga(1)) << 16;
          shutter = ccdBoard.BoardRegister(0x64) >> 12;
        });
        // The difference of the two values is the exposure in lines. At the top, 3600000000 us
        // times 28 clocks over 105000000 lines makes 960 clocks a line; at the bottom, 203 * 28 =
        // 5684 clocks hold 5 whole lines, hence 314 - 309.
        EXPECT_EQ(frameLength, us == row.expoMin ? 314u : 105000001u);
        EXPECT_EQ(shutter, us == row.expoMin ? 309u : 1u);
      } else {
        const SimulatedCamera::SensorState s = board_->Sensor();
        const double clocksPerUs = row.productId == 0x3008 ? 23.65 : 156.0;   // line time = line length / this
        // The sensor exposes in whole lines, so the reading may miss the request by up to one line
        // time, plus 1 us for rounding.
        EXPECT_NEAR(s.exposureUs, us, s.lineLength / clocksPerUs + 1);
      }
    }
    EXPECT_EQ(camera_->put_ExpoTime(row.expoMin - 1), E_INVALIDARG);
    EXPECT_EQ(camera_->put_ExpoTime(row.expoMax + 1u), E_INVALIDARG);
    ASSERT_EQ(camera_->put_ExpoAGain(row.gainMax), S_OK);
    if (ccd) {
      uint32_t code = 0;
      board_->InspectBoard([&](SimBoard& b) { code = dynamic_cast<SimSarnexBoard&>(b).BoardRegister(0x05); });
      EXPECT_EQ(code, 623u);
    } else {
      const bool kpb = row.productId == 0x3008;
      // The KPB board splits its gain code over two registers, low byte first: 339 is 0x53 in
      // 0x3204 and 0x01 in 0x3205. The other CMOS board holds its 113 in one register.
      EXPECT_EQ(kpb ? board_->Register(0x3204) | board_->Register(0x3205) << 8 : board_->Register(0x3014),
                kpb ? 339 : 113);
    }
    EXPECT_EQ(camera_->put_ExpoAGain(99), E_INVALIDARG);
    EXPECT_EQ(camera_->put_ExpoAGain(row.gainMax + 1), E_INVALIDARG);
  }
}

// What the raw-frame callback saw: the frames' numbers (the CMOS boards' trailer, the mono CCD boards'
// dark-reference columns) and any row of a mono CCD frame that is not its own line of that frame.
struct RawSeen {
  // The sizes and kind are set before the callback is installed. The lock guards numbers and
  // seams, while frames is atomic so that the waiting loops can poll it without the lock.
  uint32_t width = 0, height = 0;
  enum Kind { kTrailer, kTaggedRows, kUntagged } kind = kTrailer;
  std::mutex lock;
  std::vector<uint32_t> numbers;
  int seams = 0;
  std::atomic<int> frames{0};
};

// Drops the image: the counting happens in OnRawFrame, on the raw data.
void CALLBACK CountImage(const void*, const BITMAPINFOHEADER*, BOOL, void*) {}

// Records one raw frame in the RawSeen passed as ctx. The buffer is read as one byte per pixel, so
// the sizes set there must match the frame.
void CALLBACK OnRawFrame(const void* raw, const RECT*, BOOL, void* ctx) {
  auto* seen = static_cast<RawSeen*>(ctx);
  const auto* p = static_cast<const uint8_t*>(raw);
  std::lock_guard<std::mutex> hold(seen->lock);
  if (seen->kind == RawSeen::kTrailer) {
    const uint8_t* t = p + size_t(seen->width) * seen->height;
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would reach the sign bit of an int.
    seen->numbers.push_back(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24);
  } else if (seen->kind == RawSeen::kTaggedRows) {
    // The first four bytes of a row are its row number and the frame number, 16 bits each with the
    // low byte first. The first row sets the frame number, so a row left over from another frame,
    // or out of place, counts as one seam.
    const uint32_t number = p[2] | p[3] << 8;
    for (uint32_t row = 0; row < seen->height; ++row) {
      const uint8_t* line = p + size_t(row) * seen->width;
      if ((line[0] | line[1] << 8) != int(row) || (line[2] | line[3] << 8) != int(number)) ++seen->seams;
    }
    seen->numbers.push_back(number);
  }
  // Raised last, so a reader that sees n frames knows that the entries for those n are stored.
  // Untagged frames raise just this count.
  ++seen->frames;
}

// Streams a board at each of its resolutions and checks that frames arrive whole, in order and
// without unexplained losses. Rows 1 and 3 are left out, since they differ from rows 0 and 2 in
// product id alone.
TEST_F(FpgaAndCcdCameras, HundredFramesPerResolutionThroughTheCameraObject) {
  for (const Row& row : {kRows[0], kRows[2], kRows[4], kRows[5], kRows[6], kRows[7]})
    for (unsigned index = 0; index < row.resolutions; ++index) {
      SCOPED_TRACE(testing::Message() << row.board << " index " << index);
      Open(row);
      ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
      // Slow enough for the colour pipeline of a full CMOS frame on a shared machine: every frame reaches
      // the client.
      const bool ccd = row.boardType == 2, colour = row.productId == 0x8046 || row.productId == 0x804A;
      ASSERT_EQ(camera_->put_ExpoTime(!ccd && index == 0 ? 50000 : 20000), S_OK);
      ASSERT_EQ(camera_->put_eSize(index), S_OK);
      RawSeen seen;
      // The shift binds tighter than the conditional, so index 1 halves the CMOS frame to 960 x
      // 600, while the CCD size does not depend on the index.
      seen.width = ccd ? 748 : 1920 >> index;
      seen.height = ccd ? (colour ? 576 : 578) : 1200 >> index;
      seen.kind = !ccd ? RawSeen::kTrailer : colour ? RawSeen::kUntagged : RawSeen::kTaggedRows;
      ASSERT_EQ(camera_->put_RawFrameCallback(&OnRawFrame, &seen), S_OK);
      ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
      if (colour) {   // the remosaiced frames are an "RGGB" mosaic
        DWORD fourcc = 0;
        int bits = 0;
        EXPECT_EQ(camera_->get_RawFormat(&fourcc, &bits), S_OK);
        EXPECT_EQ(fourcc, DWORD('R' | 'G' << 8 | 'G' << 16 | 'B' << 24));
        EXPECT_EQ(bits, 8);
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (seen.frames < 100 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Comes before the lock is taken, because a callback still under way needs that lock to
      // finish. The overrun list and the streaming state are then read after the stop.
      camera_->Shutdown();
      EXPECT_GE(seen.frames.load(), 100);
      std::lock_guard<std::mutex> hold(seen.lock);
      EXPECT_EQ(seen.seams, 0);
      // A host kept behind the sensor by a loaded machine misses frames at the sensor, as with a real camera;
      // the board names each frame it overran. Any other missing number is a frame the transport or the
      // pipeline lost.
      const uint32_t mask = ccd ? 0xFFFF : 0xFFFFFFFF;
      const std::vector<uint32_t> overruns = board_->OverrunFrames();
      auto overran = [&](uint32_t number) {
        return std::any_of(overruns.begin(), overruns.end(), [&](uint32_t o) { return ((o ^ number) & mask) == 0; });
      };
      int gaps = 0;
      for (size_t i = 1; i < seen.numbers.size(); ++i) {
        const uint32_t step = (seen.numbers[i] - seen.numbers[i - 1]) & mask;
        EXPECT_GE(step, 1u) << "frame " << i << " came again";
        bool lost = false;
        // For numbers 10 and then 13 the step is 3, and the loop asks about 11 and 12. If either
        // is missing from the overrun list, the whole jump counts as one gap, however many frames
        // it spans.
        for (uint32_t k = 1; k < step; ++k) lost = lost || !overran(seen.numbers[i - 1] + k);
        gaps += lost;
      }
      // Up to three gaps are tolerated. For the colour CCD rows numbers stays empty, so there the
      // frame count above is the real check.
      EXPECT_LE(gaps, 3) << "frames lost, " << overruns.size() << " overrun at the sensor";
      EXPECT_FALSE(board_->Sensor().streaming) << "the shutdown stops the board";
      EXPECT_TRUE(board_->UnexpectedRequests().empty());
    }
}

TEST_F(FpgaAndCcdCameras, CcdSpeedChangeWhileStreaming) {
  // The first board restarts with the new pixel clock; the second keeps streaming at the old one.
  for (const Row& row : {kRows[4], kRows[5]}) {
    SCOPED_TRACE(row.board);
    Open(row);
    const bool restarts = row.productId == 0x8047;
    RawSeen seen;
    seen.width = 748, seen.height = 578, seen.kind = RawSeen::kTaggedRows;
    ASSERT_EQ(camera_->put_RawFrameCallback(&OnRawFrame, &seen), S_OK);
    ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    // Here n counts from the start of the capture, not from the call, which is why the later wait
    // asks for before + 3.
    auto waitFrames = [&](int n) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (seen.frames < n && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return seen.frames >= n;
    };
    ASSERT_TRUE(waitFrames(3));
    // The answer is S_OK on both boards, so get_Speed and the clock register are what tell an
    // accepted change from an ignored one.
    ASSERT_EQ(camera_->put_Speed(0), S_OK);
    unsigned short speed = 9;
    ASSERT_EQ(camera_->get_Speed(&speed), S_OK);
    EXPECT_EQ(speed, restarts ? 0 : 1);
    uint32_t clock = 0;
    board_->InspectBoard([&](SimBoard& b) { clock = dynamic_cast<SimSarnexBoard&>(b).BoardRegister(0x30); });
    EXPECT_EQ(clock, restarts ? 1u : 0u) << "1 selects 14 MHz";
    const int before = seen.frames;
    EXPECT_TRUE(waitFrames(before + 3)) << "streaming goes on";
    camera_->Shutdown();
    std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_EQ(seen.seams, 0);
  }
}

TEST_F(FpgaAndCcdCameras, SoftwareTriggerReachesTheBoard) {
  // Trigger mode holds the board's run register at 0; a trigger of n lets exactly n frames through.
  for (const Row& row : {kRows[0], kRows[5]}) {
    SCOPED_TRACE(row.board);
    Open(row);
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    // Option 11 at 1 is trigger mode. Set before the start, it keeps the board from sending frames
    // until Trigger is called.
    ASSERT_EQ(camera_->put_Option(11, 1), S_OK);
    ASSERT_EQ(camera_->put_ExpoTime(5000), S_OK);
    RawSeen seen;
    const bool ccd = row.boardType == 2;
    seen.width = ccd ? 748 : 1920, seen.height = ccd ? 578 : 1200;
    seen.kind = ccd ? RawSeen::kTaggedRows : RawSeen::kTrailer;
    ASSERT_EQ(camera_->put_RawFrameCallback(&OnRawFrame, &seen), S_OK);
    ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    // This is sixty times the exposure, so a free-running board would have delivered frames by now
    // and the zero shows that it is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(seen.frames.load(), 0);
    ASSERT_EQ(camera_->Trigger(2), S_OK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.frames < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Waits on after the second frame, to give a third, unwanted one time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(seen.frames.load(), 2);
    camera_->Shutdown();
    EXPECT_TRUE(board_->UnexpectedRequests().empty());
  }
}

TEST_F(FpgaAndCcdCameras, StoredFanSettingReachesTheBoardAtTheStart) {
  const struct {
    bool stored;
    uint32_t value;
    uint16_t fan;
  } cases[] = {{false, 0, 1}, {true, 0, 0}, {true, 1, 1}, {true, 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " value " << c.value);
    // Without this, Open would close the previous camera, whose write-back would land on top of
    // the value prepared for this case.
    CloseCamera();   // a closing camera writes its fan setting back
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZoltviewFanTests");
    // The settings live under the registry base plus the product name, so this path must match
    // both the base passed to Open and the model of row 0.
    if (c.stored) RegistrySettingsStore(u"Software\\ZoltviewFanTests\\fan\\DuskroverQM7").write_dword("Fan", c.value);
    Open(kRows[0], u"Software\\ZoltviewFanTests\\fan");
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(camera_->put_ExpoTime(5000), S_OK);
    ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    uint16_t fan = 9;
    board_->InspectBoard([&](SimBoard& b) { fan = dynamic_cast<SimTarvekBoard&>(b).Fpga(0x0C00); });
    EXPECT_EQ(fan, c.fan);
    camera_->Shutdown();
    board_->InspectBoard([&](SimBoard& b) { fan = dynamic_cast<SimTarvekBoard&>(b).Fpga(0x0C00); });
    EXPECT_EQ(fan, 0) << "the stop switches the fan off";
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZoltviewFanTests");
}

// Follows one fan setting through put_Fan, option 7, the parameter groups, a vanished board and
// the closing write to the registry. The steps build on each other, so their order matters.
TEST_F(FpgaAndCcdCameras, FanThroughTheCameraAndItsGroups) {
  const wchar_t* kKey = L"Software\\ZoltviewFanTests";
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  Open(kRows[0], u"Software\\ZoltviewFanTests\\fan");
  EXPECT_EQ(camera_->get_FanMaxSpeed(), 1u);
  EXPECT_EQ(camera_->get_Fan(nullptr), E_POINTER);
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(5000), S_OK);
  ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
  // Each step: the call (0 put_Fan, 1 option 7), its value, the answer, then the setting and the board's
  // fan register (a refused level changes neither).
  const struct {
    int through;
    int value;
    HRESULT hr;
    int fan;
  } steps[] = {{0, 0, S_OK, 0}, {0, 2, E_INVALIDARG, 0}, {0, -1, E_INVALIDARG, 0}, {0, 1, S_OK, 1},
               {1, 0, S_OK, 0}, {1, 5, E_INVALIDARG, 0}, {1, 1, S_OK, 1}};
  // Each refused step runs from level 0, so a value clamped to 1 instead of being refused would
  // show.
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "through " << step.through << " value " << step.value);
    EXPECT_EQ(step.through ? camera_->put_Option(7, step.value) : camera_->put_Fan(step.value), step.hr);
    int fan = -1, option = -1;
    ASSERT_EQ(camera_->get_Fan(&fan), S_OK);
    ASSERT_EQ(camera_->get_Option(7, &option), S_OK);
    EXPECT_EQ(fan, step.fan);
    EXPECT_EQ(option, step.fan);
    EXPECT_EQ(BoardFan(), step.fan);
  }

  // A group carries the fan setting; loading it switches the fan.
  IZoltcamPgt* groups = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamPgt, reinterpret_cast<void**>(&groups)), S_OK);
  ASSERT_EQ(camera_->put_Fan(0), S_OK);
  ASSERT_EQ(groups->Save(L"quiet"), S_OK);
  ParameterGroupEntry entry{};
  ASSERT_EQ(groups->get_Group(0, &entry), S_OK);
  EXPECT_EQ(entry.fan, 0);
  EXPECT_EQ(entry.reserved380[0], 0);
  // Moves the fan away from the saved level, so that the 0 read after Load must come from the
  // group.
  ASSERT_EQ(camera_->put_Fan(1), S_OK);
  ASSERT_EQ(groups->Load(0), S_OK);
  int fan = -1;
  EXPECT_EQ(camera_->get_Fan(&fan), S_OK);
  EXPECT_EQ(fan, 0);
  EXPECT_EQ(BoardFan(), 0);
  entry.fan = 0, entry.reserved380[0] = 1;   // the byte after the fan byte turns it on
  ASSERT_EQ(groups->put_Groups(&entry, 1), S_OK);
  ASSERT_EQ(groups->Load(0), S_OK);
  EXPECT_EQ(BoardFan(), 1);
  camera_->Shutdown();

  // A board that refuses the write: the setting is kept, the answer is E_UNEXPECTED.
  board_->Vanish();
  // The setting is 1 at this point, loaded from the edited group, so reading 0 afterwards shows
  // that the call changed it although the board refused. The closing camera then stores that 0.
  EXPECT_EQ(camera_->put_Fan(0), E_UNEXPECTED);
  EXPECT_EQ(camera_->get_Fan(&fan), S_OK);
  EXPECT_EQ(fan, 0);
  CloseCamera();
  EXPECT_EQ(RegistrySettingsStore(u"Software\\ZoltviewFanTests\\fan\\DuskroverQM7").read_dword("Fan"), 0u)
      << "the closing camera writes its setting back";
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

// Raises the atomic behind ctx to the largest byte found so far in the images. Calls without an
// image or header are ignored.
void CALLBACK BrightestSample(const void* image, const BITMAPINFOHEADER* header, BOOL, void* ctx) {
  if (!image || !header) return;
  const auto* p = static_cast<const uint8_t*>(image);
  auto* brightest = static_cast<std::atomic<int>*>(ctx);
  // An uncompressed bitmap may leave biSizeImage at 0. The size then comes from the row length
  // rounded up to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4 = 32 bytes.
  // The height is negative for a top-down bitmap, hence the abs.
  const size_t bytes = header->biSizeImage ? header->biSizeImage
                                           : size_t((header->biWidth * header->biBitCount + 31) / 32 * 4) *
                                                 size_t(std::abs(header->biHeight));
  int most = 0;
  for (size_t i = 0; i < bytes; ++i) most = std::max<int>(most, p[i]);
  *brightest = std::max(brightest->load(), most);
}

TEST_F(FpgaAndCcdCameras, SensorColourDataIsReportedAsGivenAndNeutralWhereNone) {
  const double kNone[9] = {};
  for (const Row& row : {kRows[0], kRows[2], kRows[4], kRows[6]}) {
    SCOPED_TRACE(row.board);
    Open(row);
    const bool colourCcd = row.productId == 0x8046;
    // Filled with ones so that the zeros expected from the boards without colour data prove that
    // the call wrote its result.
    double matrix[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    unsigned gains[3] = {1, 1, 1};
    ASSERT_EQ(camera_->get_SensorColorMatrix(matrix), S_OK);
    ASSERT_EQ(camera_->get_SensorWbGains(gains), S_OK);
    if (colourCcd) {
      EXPECT_NE(std::memcmp(matrix, kNone, sizeof matrix), 0);
      EXPECT_EQ(gains[0], 298u);
      EXPECT_EQ(gains[1], 256u);
      EXPECT_EQ(gains[2], 480u);
    } else {
      for (double v : matrix) EXPECT_EQ(v, 0.0);
      for (unsigned g : gains) EXPECT_EQ(g, 0u);
    }
    // With options 13 and 14 on, the zeros are not what the processor applies: the image is not black.
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(camera_->put_ExpoTime(std::max(row.expoMin, 20000u)), S_OK);
    int on13 = 0, on14 = 0;
    ASSERT_EQ(camera_->get_Option(13, &on13), S_OK);
    ASSERT_EQ(camera_->get_Option(14, &on14), S_OK);
    EXPECT_TRUE(on13 && on14);
    std::atomic<int> brightest{0};
    ASSERT_EQ(camera_->StartCapture(&BrightestSample, nullptr, nullptr, &brightest, nullptr, nullptr, nullptr, 0, 0),
              S_OK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (brightest == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    camera_->Shutdown();
    EXPECT_GT(brightest.load(), 0);
  }
}

// At the start, the stored time for the current mode replaces the one set by put_ExpoTime; with
// nothing stored for that mode, 94000 us is taken. A stored 10 is raised to the model's minimum of
// 25, and a stored video time is ignored in trigger mode.
TEST_F(FpgaAndCcdCameras, EachOpenTakesTheStoredTimeOfTheCamerasMode) {
  const wchar_t* kKey = L"Software\\ZoltviewModeTimeTests";
  // Stored value (0: none) of "VideoModeTime" or "TriggerModeTime", the camera's mode, the exposure after
  // the start (the exposure set before the start is 7000 us).
  const struct {
    const char* name;
    uint32_t stored;
    int trigger;
    unsigned expected;
  } cases[] = {{"VideoModeTime", 0, 0, 94000},
               {"VideoModeTime", 5000, 0, 5000},
               {"VideoModeTime", 10, 0, 25},
               {"TriggerModeTime", 3000, 1, 3000},
               {"VideoModeTime", 4000, 1, 94000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.stored << " trigger " << c.trigger);
    // The previous camera must be closed before the key is deleted, since closing writes its fan
    // setting under that key.
    CloseCamera();
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    if (c.stored)
      RegistrySettingsStore(u"Software\\ZoltviewModeTimeTests\\m\\DuskroverQM7").write_dword(c.name, c.stored);
    Open(kRows[0], u"Software\\ZoltviewModeTimeTests\\m");
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    // Set ahead of StartCapture, because the start chooses the stored time by mode.
    if (c.trigger) {
      ASSERT_EQ(camera_->put_Option(11, 1), S_OK);
    }
    ASSERT_EQ(camera_->put_ExpoTime(7000), S_OK);
    ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    unsigned us = 0;
    ASSERT_EQ(camera_->get_ExpoTime(&us), S_OK);
    EXPECT_EQ(us, c.expected);
    camera_->Shutdown();
  }
  Open(kRows[0]);   // without a settings key the exposure set before the start stays
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(7000), S_OK);
  ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
  unsigned us = 0;
  ASSERT_EQ(camera_->get_ExpoTime(&us), S_OK);
  EXPECT_EQ(us, 7000u);
  camera_->Shutdown();
  CloseCamera();
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

// Of the CCD cameras only the second board revision takes the stored "VideoModeTime" at every start; the first
// keeps the exposure set before it.
TEST_F(FpgaAndCcdCameras, OnlyTheSecondCcdRevisionStartsOnTheStoredVideoTime) {
  const wchar_t* kKey = L"Software\\ZoltviewCcdModeTimeTests";
  const struct {
    const Row& row;
    const char16_t* product;
    bool takesStored;
  } cases[] = {{kRows[4], u"DuskroverK9m", false},
               {kRows[5], u"DuskroverK9m", true},
               {kRows[6], u"DuskroverK9c", false},
               {kRows[7], u"DuskroverK9c", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.board);
    CloseCamera();
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    // Both revisions of a board share a product name and thus a key, so each case deletes the key
    // and stores the value anew.
    RegistrySettingsStore(std::u16string(u"Software\\ZoltviewCcdModeTimeTests\\m\\") + c.product)
        .write_dword("VideoModeTime", 100);   // below the range: its bottom
    Open(c.row, u"Software\\ZoltviewCcdModeTimeTests\\m");
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(camera_->put_ExpoTime(7000), S_OK);
    ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    unsigned us = 0;
    ASSERT_EQ(camera_->get_ExpoTime(&us), S_OK);
    // The stored 100 lies below the CCD minimum of 203, so a revision that reads it starts at 203,
    // while the other shows the 7000 set above.
    EXPECT_EQ(us, c.takesStored ? 203u : 7000u);
    camera_->Shutdown();
  }
  CloseCamera();
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

}   // namespace
}   // namespace zv::models
