// The Ketlar and Tobrin cameras as the driver creates them: each model table row's create function over its
// simulated board, the model's answers through the camera interfaces, and frames through the transport the
// camera object owns.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/cameras/camera_models.h"
#include "driver/models/cameras/ketlar27195_camera.h"
#include "driver/models/cameras/tobrin35284kpb_camera.h"
#include "driver/models/table/model_table.h"
#include "tests/support/win_gtest.h"

namespace zv::models {
namespace {

// One product id with the answers its camera must give. The first test compares the answers; the
// streaming tests also use `resolutions` as their loop bound and `maxBitDepth` to decide on the
// 12-bit run.
struct Row {
  uint16_t productId;
  const char* board;      // the simulated board's name
  const char* firmware;   // its version text
  unsigned resolutions, stills, maxSpeed, maxBitDepth, mono;
  unsigned short gainMax;
  // An `expoMax` of 0 is a marker, not a limit: it sends the first test to the check that reads
  // the maximum per preview size.
  unsigned expoMin, expoMax;
};
// 0xB133 and 0xD133 name the same board and expect the same answers, so only the product id tells
// those two rows apart.
constexpr Row kRows[] = {
    {0xB122, "Ketlar27195KPB", "KPB-FW 1.4", 2, 0, 4, 8, 1, 600, 180, 800000000},
    {0xB123, "Ketlar27195KPBV2", "KPB-FW 2.1", 2, 0, 4, 12, 1, 1000, 180, 800000000},
    {0xB133, "Ketlar27195KPBV3", "KPB-FW 3.0", 2, 0, 4, 12, 1, 1000, 180, 800000000},
    {0xD133, "Ketlar27195KPBV3", "KPB-FW 3.0", 2, 0, 4, 12, 1, 1000, 180, 800000000},
    {0xB121, "Ketlar27195KMA", "KMA-FW 1.6", 2, 0, 4, 12, 0, 1000, 180, 800000000},
    {0xB135, "Ketlar27195KMAV3", "KMA-FW 3.0", 2, 0, 4, 12, 0, 1000, 180, 800000000},
    {0xB124, "Ketlar27195KMB", "KMB-FW 1.5", 2, 0, 4, 12, 0, 1000, 180, 800000000},
    {0xB134, "Ketlar27195KMBV3", "KMB-FW 3.0", 2, 0, 4, 12, 0, 1000, 180, 800000000},
    {0xF312, "Tobrin35284KPB", "TBR-FW 2.3", 3, 3, 2, 8, 1, 400, 244, 0},   // 0: by the preview size
};

// The transport a camera object of the row's model owns.
CameraTransport* TransportOf(ZoltcamObject* camera, uint16_t productId) {
  // The casts are unchecked, so each id must name the class its create function builds. A new row
  // in `kRows` needs a case here too; without one the null result fails the transport test's first
  // assertion.
  switch (productId) {
    case 0xB122: return static_cast<ImplKetlar27195KPB*>(camera)->transport();
    case 0xB123: return static_cast<ImplKetlar27195KPBV2*>(camera)->transport();
    case 0xB133:
    case 0xD133: return static_cast<ImplKetlar27195KPBV3*>(camera)->transport();
    case 0xB121: return static_cast<ImplKetlar27195KMA*>(camera)->transport();
    case 0xB135: return static_cast<ImplKetlar27195KMAV3*>(camera)->transport();
    case 0xB124: return static_cast<ImplKetlar27195KMB*>(camera)->transport();
    case 0xB134: return static_cast<ImplKetlar27195KMBV3*>(camera)->transport();
    case 0xF312: return static_cast<ImplTobrin35284KPB*>(camera)->transport();
    default: return nullptr;
  }
}

class KetlarTobrinCameraTest : public ::testing::TestWithParam<Row> {
 protected:
  // Runs once before the first `SetUp`, which needs both the registered table to find its entry
  // and the installed create functions to build the camera.
  static void SetUpTestSuite() {
    RegisterModels();
    InstallModelCreateFunctions();
  }
  void SetUp() override {
    // Counts across all tests of the suite, so no two share a board id: the first asks for
    // "sim:Ketlar27195KPB-c0", the next one for a name ending in "-c1".
    static int instance = 0;
    entry_ = FindModelByProductId(GetParam().productId);
    ASSERT_NE(entry_, nullptr);
    const std::string id = std::string("sim:") + GetParam().board + "-c" + std::to_string(instance++);
    id_.assign(id.begin(), id.end());
    // Looked up under the id that is then passed to `create`, so the test can watch the board the
    // camera talks to.
    board_ = FindSimulatedCamera(id_);
    camera_ = static_cast<ZoltcamObject*>(entry_->create(id_.c_str(), nullptr, 1, entry_->descriptor));
    ASSERT_NE(camera_, nullptr);
  }
  void TearDown() override {
    // A failed assertion in `SetUp` skips the test body but still gets here, possibly with no
    // camera made.
    if (camera_) camera_->Close();
  }

  const ModelTableEntry* entry_ = nullptr;
  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ZoltcamObject* camera_ = nullptr;
};

TEST_P(KetlarTobrinCameraTest, CreateFunctionOpensTheBoardAndTheCameraAnswersForTheModel) {
  const Row& row = GetParam();
  EXPECT_EQ(camera_->get_ResolutionNumber(), row.resolutions);
  EXPECT_EQ(camera_->get_MaxSpeed(), row.maxSpeed);
  EXPECT_EQ(camera_->get_MaxBitDepth(), row.maxBitDepth);
  EXPECT_EQ(camera_->get_MonoMode(), row.mono);
  EXPECT_EQ(camera_->get_BoardType(), 1u);
  unsigned short gmin = 0, gmax = 0, gdef = 0;
  ASSERT_EQ(camera_->get_ExpoAGainRange(&gmin, &gmax, &gdef), S_OK);
  EXPECT_EQ(gmin, 100);
  EXPECT_EQ(gmax, row.gainMax);
  EXPECT_EQ(gdef, 100);
  unsigned emin = 0, emax = 0;
  ASSERT_EQ(camera_->get_ExpTimeRange(&emin, &emax, nullptr), S_OK);
  EXPECT_EQ(emin, row.expoMin);
  if (row.expoMax) {
    EXPECT_EQ(emax, row.expoMax);
  } else {   // 8 s only while previewing the full size
    // Size 1 is selected before size 0, so the maximum has to rise from 2.7 s to 8 s when the size
    // changes; a limit fixed at opening would fail one of the two.
    for (unsigned index : {1u, 0u}) {
      ASSERT_EQ(camera_->put_eSize(index), S_OK);
      ASSERT_EQ(camera_->get_ExpTimeRange(nullptr, &emax, nullptr), S_OK);
      EXPECT_EQ(emax, index ? 2700000u : 8000000u);
    }
  }
  IZoltcamStillImage* still = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&still)), S_OK);
  EXPECT_EQ(still->get_StillResolutionNumber(), row.stills);
  IZoltcamVersion* version = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamVersion, reinterpret_cast<void**>(&version)), S_OK);
  char text[16] = {};
  ASSERT_EQ(version->get_FwVersion(text), S_OK);   // only after the self-check and challenge passed
  EXPECT_STREQ(text, row.firmware);
  EXPECT_TRUE(board_->UnexpectedRequests().empty());
}

// The transport the camera object owns starts the sensor at each preview size and reads whole frames.
TEST_P(KetlarTobrinCameraTest, ItsTransportStreamsEveryPreviewSize) {
  const Row& row = GetParam();
  CameraTransport* t = TransportOf(camera_, row.productId);
  ASSERT_NE(t, nullptr);
  t->WriteExposure(3000);
  for (unsigned index = 0; index < row.resolutions; ++index) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(t->SelectResolution(index, false));
    std::unique_ptr<UsbStopEvent> stop = t->CreateStopEvent();
    ASSERT_TRUE(t->StartStream());
    const SimSensorState s = board_->Sensor();
    EXPECT_EQ(s.width, entry_->descriptor->resolutions[index].width);
    EXPECT_EQ(s.height, entry_->descriptor->resolutions[index].height);
    // One byte per pixel, as the 8-bit mode was selected, plus 4 bytes: 640 x 480 gives 307204.
    std::vector<uint8_t> frame(size_t{s.width} * s.height + 4);
    int whole = 0;
    // Three whole frames within six reads, not necessarily in a row: any result other than 1 just
    // uses up a read.
    for (int read = 0; read < 6 && whole < 3; ++read)
      if (t->ReadFrame(frame.data(), stop.get(), static_cast<uint32_t>(frame.size()), 6000) == 1) ++whole;
    EXPECT_EQ(whole, 3);
    // Closing inside the loop makes the next size start from a closed device, and it ends the
    // stream while the stop event still exists.
    t->CloseDevice();
  }
  EXPECT_TRUE(board_->UnexpectedRequests().empty());
}

// What the data callback saw of one stream.
struct Delivered {
  // Atomic because the callback may count on another thread while the test polls. The plain sizes
  // below are set before the capture starts and only read afterwards.
  std::atomic<int> frames{0}, wrongSize{0};
  LONG width = 0, height = 0;
};

void CALLBACK OnFrame(const void* image, const BITMAPINFOHEADER* header, BOOL, void* ctx) {
  auto* seen = static_cast<Delivered*>(ctx);
  if (!image) return;
  // A wrong size is noted before the frame is counted, so once the test sees 100 frames, the
  // verdict on each of them is already in.
  if (header->biWidth != seen->width || header->biHeight != seen->height) ++seen->wrongSize;
  ++seen->frames;
}

// The camera object streams 100 frames at each preview size from its board, each of the size asked for, and none
// of the frames the board sent goes missing on the way.
TEST_P(KetlarTobrinCameraTest, CameraStreamsAHundredFramesPerPreviewSize) {
  const Row& row = GetParam();
  if (row.productId == 0xD133) GTEST_SKIP() << "the same board as 0xB133";
  // Auto exposure goes off first so that it can't move the 3 ms set next.
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(3000), S_OK);
  for (unsigned index = 0; index < row.resolutions; ++index) {
    SCOPED_TRACE(index);
    ASSERT_EQ(camera_->put_eSize(index), S_OK);
    Delivered seen;
    seen.width = static_cast<LONG>(entry_->descriptor->resolutions[index].width);
    seen.height = static_cast<LONG>(entry_->descriptor->resolutions[index].height);
    // The callback keeps a pointer to the local `seen`, so the capture must be shut down before
    // the loop body ends.
    ASSERT_EQ(camera_->StartCapture(&OnFrame, nullptr, nullptr, &seen, nullptr, nullptr, nullptr, 0, 0), S_OK);
    const uint32_t sentBefore = board_->FramesSent();
    const auto start = std::chrono::steady_clock::now();
    while (seen.frames < 100 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) Sleep(5);
    // The delivered count is taken before the board's, so frames sent in between, or still on
    // their way, show up as a surplus. The check below allows three: with 100 delivered, up to 103
    // may have been sent.
    const int frames = seen.frames;
    const uint32_t sent = board_->FramesSent() - sentBefore;
    ASSERT_EQ(camera_->Shutdown(), S_OK);
    EXPECT_GE(frames, 100);
    EXPECT_EQ(seen.wrongSize, 0);
    EXPECT_LE(sent, static_cast<uint32_t>(frames) + 3) << "frames read but not delivered";
  }
  if (row.maxBitDepth == 12) {   // and in 12 bits, the board sending two bytes a sample
    ASSERT_EQ(camera_->put_Option(6, 1), S_OK);
    Delivered seen;
    // The loop above left the last preview size selected, and for the 12-bit rows, with two sizes
    // each, that is index 1, 640 x 480.
    seen.width = 640, seen.height = 480;
    ASSERT_EQ(camera_->StartCapture(&OnFrame, nullptr, nullptr, &seen, nullptr, nullptr, nullptr, 0, 0), S_OK);
    const auto start = std::chrono::steady_clock::now();
    while (seen.frames < 10 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) Sleep(5);
    // Asked of the board while it still streams, since the callback checks only width and height
    // and would not notice a stream left at 8 bits.
    EXPECT_EQ(board_->Sensor().bytesPerPixel, 2u);
    ASSERT_EQ(camera_->Shutdown(), S_OK);
    EXPECT_GE(seen.frames, 10);
    EXPECT_EQ(seen.wrongSize, 0);
  }
  EXPECT_TRUE(board_->UnexpectedRequests().empty());
}

// Test names must be unique, and the board name alone is not: the hex id separates
// Ketlar27195KPBV3_B133 from Ketlar27195KPBV3_D133.
INSTANTIATE_TEST_SUITE_P(Rows, KetlarTobrinCameraTest, ::testing::ValuesIn(kRows), [](const auto& info) {
  char name[8];
  snprintf(name, sizeof name, "%04X", info.param.productId);
  return std::string(info.param.board) + "_" + name;
});

}   // namespace
}   // namespace zv::models
