// The reference camera as the driver creates it: the model table's create function over a simulated
// board, checked through the camera interfaces and the board's own register and sensor state.
#include "driver/models/ombrel/ombrel48362kpa_camera.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/cameras/camera_models.h"
#include "driver/models/table/model_table.h"
#include "tests/support/win_gtest.h"

namespace zv::models {
namespace {

class OmbrelCameraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterModels();
    InstallModelCreateFunctions();
  }
  void SetUp() override { Open(MODELFLAG_USB30); }
  void TearDown() override {
    if (camera_) camera_->Close();
  }
  // A camera of the USB 3.0 (or 2.0) variant on a fresh simulated board.
  void Open(uint32_t variantFlag) {
    static int instance = 0;
    if (camera_) camera_->Close();
    camera_ = nullptr;
    entry_ = FindModelByProductId(variantFlag == MODELFLAG_USB30 ? 0x3723 : 0x4723);
    ASSERT_NE(entry_, nullptr);
    id_ = u"sim:Ombrel48362KPA-c" + std::u16string(1, static_cast<char16_t>(u'a' + instance++));
    board_ = FindSimulatedCamera(id_);
    camera_ = static_cast<ZoltcamImplBase*>(entry_->create(id_.c_str(), nullptr, 1, entry_->descriptor));
    ASSERT_NE(camera_, nullptr);
  }
  // Pull mode: no delivery callbacks, frames taken with WaitFrame on this thread.
  HRESULT StartPull() {
    return camera_->StartCapture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  }
  // Waits for the next frame; the raw-frame callback has recorded its raw samples by then.
  bool NextFrame() {
    int width = 0, height = 0;
    if (camera_->get_Size(&width, &height) != S_OK) return false;
    image_.resize(static_cast<size_t>((width * 24 + 31) / 32 * 4) * height);
    return camera_->WaitFrame(image_.data(), static_cast<int>(image_.size()), nullptr) == S_OK;
  }
  double ImageMean() const {
    uint64_t sum = 0;
    for (uint8_t v : image_) sum += v;
    return image_.empty() ? 0 : static_cast<double>(sum) / image_.size();
  }
  uint32_t Register17(uint16_t low) {
    return board_->Register(low) | board_->Register(low + 1) << 8 | (board_->Register(low + 2) & 1) << 16;
  }

  const ModelTableEntry* entry_ = nullptr;
  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ZoltcamImplBase* camera_ = nullptr;
  std::vector<uint8_t> image_;
};

// What the raw-frame callback saw of each frame: its size in samples, depth, the board's frame number
// (the 4 bytes after the samples) and the mean sample.
struct RawFrames {
  struct Frame {
    bool high;
    uint32_t number;
    double mean;
  };
  std::vector<Frame> frames;
  size_t samples = 0;
  static void CALLBACK Record(const void* raw, const RECT*, BOOL high, void* ctx) {
    auto* self = static_cast<RawFrames*>(ctx);
    const auto* bytes = static_cast<const uint8_t*>(raw);
    const size_t sample = high ? 2 : 1;
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i) number |= static_cast<uint32_t>(bytes[self->samples * sample + i]) << (8 * i);
    uint64_t sum = 0;
    for (size_t i = 0; i < self->samples; i += 97)
      sum += high ? (bytes[2 * i] | bytes[2 * i + 1] << 8) >> 4 : bytes[i];   // 12 significant bits to 8
    self->frames.push_back({high != 0, number, static_cast<double>(sum) / ((self->samples + 96) / 97)});
  }
};

TEST_F(OmbrelCameraTest, CreateFunctionOpensTheDeviceAndTheBoardAcceptsTheBringUp) {
  EXPECT_EQ(camera_->get_ResolutionNumber(), 2u);
  EXPECT_EQ(camera_->get_BoardType(), 1u);
  IZoltcamVersion* version = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamVersion, reinterpret_cast<void**>(&version)), S_OK);
  char text[16] = {};
  ASSERT_EQ(version->get_FwVersion(text), S_OK);   // answered only after self-check and challenge passed
  EXPECT_STREQ(text, "OMB-FW 3.2");
  EXPECT_TRUE(board_->UnexpectedRequests().empty());
  // Both variants share the create function; a device that does not open gives no camera.
  EXPECT_EQ(FindModelByProductId(0x4723)->create, entry_->create);
  EXPECT_EQ(entry_->create(u"sim:NoSuchBoard-0", nullptr, 1, entry_->descriptor), nullptr);
  EXPECT_EQ(entry_->create(u"7-3723", nullptr, 1, entry_->descriptor), nullptr);
}

TEST_F(OmbrelCameraTest, BothVariantsShareTheModelsSettings) {
  const char16_t base[] = u"Software\\ZoltviewTests\\modelcore";
  const ModelTableEntry* usb2 = FindModelByProductId(0x4723);
  auto* first = static_cast<ZoltcamImplBase*>(usb2->create(id_.c_str(), base, 1, usb2->descriptor));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->put_eSize(1), S_OK);
  EXPECT_EQ(first->put_Speed(1), S_OK);
  first->Close();
  auto* second = static_cast<ZoltcamImplBase*>(entry_->create(id_.c_str(), base, 1, entry_->descriptor));
  ASSERT_NE(second, nullptr);
  unsigned index = 0;
  unsigned short speed = 0;
  EXPECT_EQ(second->get_eSize(&index), S_OK);
  EXPECT_EQ(second->get_Speed(&speed), S_OK);
  second->Close();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZoltviewTests");
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(speed, 1);
}

TEST_F(OmbrelCameraTest, ACameraOfANonGenuineBoardStaysUnready) {
  board_->SetGenuine(false);
  IZoltcamVersion* version = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamVersion, reinterpret_cast<void**>(&version)), S_OK);
  char text[16] = {};
  EXPECT_EQ(version->get_FwVersion(text), E_UNEXPECTED);
  board_->SetGenuine(true);
  EXPECT_EQ(version->get_FwVersion(text), S_OK);
}

TEST_F(OmbrelCameraTest, SerialNumberComesFromTheBoardsStoredBlock) {
  // L = 9 (no defect table to unpack), format "2", U = 0, then the 32-byte serial text at offset L.
  const char serial[] = "AB2406151230450123456789ABCDEF0";
  std::vector<uint8_t> block(9 + sizeof serial);
  block[0] = 9;
  block[4] = '2';
  std::memcpy(block.data() + 9, serial, sizeof serial);
  board_->SetStoredBlock(block);
  IZoltcamSerialNumber* number = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&number)), S_OK);
  char text[32] = {};
  ASSERT_EQ(number->get_SerialNumber(text), S_OK);
  EXPECT_STREQ(text, serial);
}

TEST_F(OmbrelCameraTest, ExposureAndGainAtTheirBoundsReachTheSensor) {
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_EQ(board_->Sensor().lineLength, 3120u);   // USB 3.0, speed 2, full readout, 8 bits
  struct Case {
    unsigned us;
    uint32_t frameLength, shutter;
  } cases[] = {{244, 1320, 1308}, {1000, 1320, 1271}, {94000, 4535, 0}, {2000000, 96475, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    ASSERT_EQ(camera_->put_ExpoTime(c.us), S_OK);
    EXPECT_EQ(Register17(0x3018), c.frameLength);
    EXPECT_EQ(Register17(0x3020), c.shutter);
    const SimulatedCamera::SensorState s = board_->Sensor();
    EXPECT_NEAR(s.exposureUs, c.us, s.lineLength / 150.5 + 4);
  }
  EXPECT_EQ(camera_->put_ExpoTime(243), E_INVALIDARG);
  EXPECT_EQ(camera_->put_ExpoTime(2000001), E_INVALIDARG);
  for (auto [percent, code] : {std::pair<unsigned short, uint8_t>{5000, 113}, {200, 20}, {100, 0}}) {
    SCOPED_TRACE(percent);
    ASSERT_EQ(camera_->put_ExpoAGain(percent), S_OK);
    EXPECT_EQ(board_->Register(0x3014), code);
  }
  EXPECT_EQ(camera_->put_ExpoAGain(99), E_INVALIDARG);
  EXPECT_EQ(camera_->put_ExpoAGain(5001), E_INVALIDARG);
}

TEST_F(OmbrelCameraTest, StreamsAHundredFramesAtEachResolutionWithoutLoss) {
  for (unsigned index : {0u, 1u}) {
    SCOPED_TRACE(index);
    Open(MODELFLAG_USB30);
    int width = 0, height = 0;
    ASSERT_EQ(camera_->put_eSize(index), S_OK);
    ASSERT_EQ(camera_->get_Size(&width, &height), S_OK);
    RawFrames raw;
    raw.samples = static_cast<size_t>(width) * height;
    ASSERT_EQ(camera_->put_RawFrameCallback(&RawFrames::Record, &raw), S_OK);
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    // 25 frames a second, and the sensor waits for the grab thread (a starved process would otherwise lose
    // frames at the sensor): a gap in the board's frame numbers is a frame the transport or grab side lost.
    board_->SetBackPressure(true);
    ASSERT_EQ(camera_->put_ExpoTime(40000), S_OK);
    ASSERT_EQ(camera_->put_ProcessMode(1), S_OK);
    ASSERT_EQ(StartPull(), S_OK);
    EXPECT_EQ(board_->Sensor().width, static_cast<uint32_t>(width));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(NextFrame()) << "frame " << i;
    ASSERT_EQ(raw.frames.size(), 100u);
    for (size_t i = 1; i < raw.frames.size(); ++i)
      ASSERT_EQ(raw.frames[i].number, raw.frames[i - 1].number + 1) << "after frame " << i - 1;
    EXPECT_GT(ImageMean(), 5.0);
    EXPECT_EQ(camera_->Shutdown(), S_OK);
    EXPECT_FALSE(board_->Sensor().streaming);
    EXPECT_EQ(board_->Register(0x3000), 0x01);   // standby
    EXPECT_TRUE(board_->UnexpectedRequests().empty());
  }
}

TEST_F(OmbrelCameraTest, BrightnessFollowsExposure) {
  RawFrames raw;
  raw.samples = 1920 * 1200;
  ASSERT_EQ(camera_->put_RawFrameCallback(&RawFrames::Record, &raw), S_OK);
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  auto settle = [&](unsigned us, double* rawMean, double* imageMean) {
    ASSERT_EQ(camera_->put_ExpoTime(us), S_OK);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(NextFrame());   // frames exposed before the change drain
    raw.frames.clear();
    ASSERT_TRUE(NextFrame());
    ASSERT_EQ(raw.frames.size(), 1u);
    *rawMean = raw.frames[0].mean;
    *imageMean = ImageMean();
  };
  ASSERT_EQ(camera_->put_ExpoTime(10000), S_OK);
  ASSERT_EQ(StartPull(), S_OK);
  double raw10, image10, raw30, image30;
  settle(10000, &raw10, &image10);
  settle(30000, &raw30, &image30);
  // The sensor signal is linear in exposure above its black level (one count at 8 bits).
  EXPECT_NEAR((raw30 - 1) / (raw10 - 1), 3.0, 0.3);
  EXPECT_GT(image30, image10 * 1.3);
}

TEST_F(OmbrelCameraTest, StillAtFullResolutionIsExposedForTheBinningAndReturnsToThePreview) {
  ASSERT_EQ(camera_->put_eSize(1), S_OK);
  IZoltcamStillImage* still = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&still)), S_OK);
  ASSERT_EQ(still->put_eStillSize(0), S_OK);
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(10000), S_OK);
  ASSERT_EQ(StartPull(), S_OK);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NextFrame());
  const double preview = ImageMean();
  std::vector<uint8_t> picture(static_cast<size_t>(1920 * 3) * 1200);
  ASSERT_EQ(camera_->CaptureStill(picture.data(), static_cast<int>(picture.size()), nullptr), S_OK);
  // The still was exposed four times as long (full readout against 2 x 2 binning, whose samples add
  // four cells): it is as bright as the preview, not overexposed.
  uint64_t sum = 0;
  for (uint8_t v : picture) sum += v;
  const double still_mean = static_cast<double>(sum) / picture.size();
  EXPECT_GT(preview, 20.0);
  EXPECT_NEAR(still_mean, preview, preview * 0.1);
  // Back at the preview: binned readout, its line length and the stored exposure.
  const SimulatedCamera::SensorState s = board_->Sensor();
  EXPECT_EQ(s.width, 960u);
  EXPECT_EQ(s.lineLength, 3600u);
  EXPECT_NEAR(s.exposureUs, 10000, s.lineLength / 150.5 + 4);
  ASSERT_TRUE(NextFrame());
  // A speed change while streaming rewrites the line length and keeps the exposure.
  ASSERT_EQ(camera_->put_Speed(0), S_OK);
  EXPECT_EQ(board_->Sensor().lineLength, 5400u);
  EXPECT_NEAR(board_->Sensor().exposureUs, 10000, 5400 / 150.5 + 4);
  ASSERT_TRUE(NextFrame());
}

TEST_F(OmbrelCameraTest, EveryResolutionAndBothBitDepthsSwitch) {
  struct Case {
    unsigned index;
    bool high;
    uint32_t width, lineLength;
  } cases[] = {{0, false, 1920, 3120}, {0, true, 1920, 3750}, {1, false, 960, 3600}, {1, true, 960, 3600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " high " << c.high);
    Open(MODELFLAG_USB30);
    int width = 0, height = 0;
    ASSERT_EQ(camera_->put_eSize(c.index), S_OK);
    ASSERT_EQ(camera_->get_Size(&width, &height), S_OK);
    ASSERT_EQ(camera_->put_Option(6, c.high ? 1 : 0), S_OK);
    RawFrames raw;
    raw.samples = static_cast<size_t>(width) * height;
    ASSERT_EQ(camera_->put_RawFrameCallback(&RawFrames::Record, &raw), S_OK);
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(camera_->put_ExpoTime(20000), S_OK);
    ASSERT_EQ(StartPull(), S_OK);
    SimulatedCamera::SensorState s = board_->Sensor();
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.bytesPerPixel, c.high ? 2u : 1u);
    EXPECT_EQ(s.lineLength, c.lineLength);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(NextFrame());
    EXPECT_EQ(raw.frames.back().high, c.high);
    // The other depth while streaming: the board switches and the frames follow.
    ASSERT_EQ(camera_->put_Option(6, c.high ? 0 : 1), S_OK);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(NextFrame());
    EXPECT_EQ(raw.frames.back().high, !c.high);
    EXPECT_EQ(board_->Sensor().bytesPerPixel, c.high ? 1u : 2u);
    EXPECT_TRUE(board_->UnexpectedRequests().empty());
  }
}

}   // namespace
}   // namespace zv::models
