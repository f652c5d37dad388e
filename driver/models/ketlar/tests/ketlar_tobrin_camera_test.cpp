// The Ketlar and Tobrin cameras as the driver creates them: each model table row's create function over its
// simulated board, the model's answers through the camera interfaces, and frames through the transport the
// camera object owns.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/core/camera/registry_settings.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/cameras/camera_models.h"
#include "driver/models/ketlar/ketlar27195_camera.h"
#include "driver/models/tobrin/tobrin35284kpb_camera.h"
#include "driver/models/table/model_table.h"
#include "driver/models/tobrin/tobrin_board.h"
#include "tests/support/win_gtest.h"

namespace zv::models {
namespace {

struct Row {
  uint16_t productId;
  const char* board;      // the simulated board's name
  const char* firmware;   // its version text
  unsigned resolutions, stills, maxSpeed, maxBitDepth, mono;
  unsigned short gainMax;
  unsigned expoMin, expoMax;
};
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
CameraTransport* TransportOf(ZoltcamImplBase* camera, uint16_t productId) {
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
  static void SetUpTestSuite() {
    RegisterModels();
    InstallModelCreateFunctions();
  }
  void SetUp() override {
    static int instance = 0;
    entry_ = FindModelByProductId(GetParam().productId);
    ASSERT_NE(entry_, nullptr);
    const std::string id = std::string("sim:") + GetParam().board + "-c" + std::to_string(instance++);
    id_.assign(id.begin(), id.end());
    board_ = FindSimulatedCamera(id_);
    camera_ = static_cast<ZoltcamImplBase*>(entry_->create(id_.c_str(), nullptr, 1, entry_->descriptor));
    ASSERT_NE(camera_, nullptr);
  }
  void TearDown() override {
    if (camera_) camera_->Close();
  }

  const ModelTableEntry* entry_ = nullptr;
  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ZoltcamImplBase* camera_ = nullptr;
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
    std::vector<uint8_t> frame(size_t{s.width} * s.height + 4);
    int whole = 0;
    for (int read = 0; read < 6 && whole < 3; ++read)
      if (t->ReadFrame(frame.data(), stop.get(), static_cast<uint32_t>(frame.size()), 6000) == 1) ++whole;
    EXPECT_EQ(whole, 3);
    t->CloseDevice();
  }
  EXPECT_TRUE(board_->UnexpectedRequests().empty());
}

// What the data callback saw of one stream.
struct Delivered {
  std::atomic<int> frames{0}, wrongSize{0};
  LONG width = 0, height = 0;
};

void CALLBACK OnFrame(const void* image, const BITMAPINFOHEADER* header, BOOL, void* ctx) {
  auto* seen = static_cast<Delivered*>(ctx);
  if (!image) return;
  if (header->biWidth != seen->width || header->biHeight != seen->height) ++seen->wrongSize;
  ++seen->frames;
}

// The camera object streams 100 frames at each preview size from its board, each of the size asked for, and none
// of the frames the board sent goes missing on the way.
TEST_P(KetlarTobrinCameraTest, CameraStreamsAHundredFramesPerPreviewSize) {
  const Row& row = GetParam();
  if (row.productId == 0xD133) GTEST_SKIP() << "the same board as 0xB133";
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(3000), S_OK);
  for (unsigned index = 0; index < row.resolutions; ++index) {
    SCOPED_TRACE(index);
    ASSERT_EQ(camera_->put_eSize(index), S_OK);
    Delivered seen;
    seen.width = static_cast<LONG>(entry_->descriptor->resolutions[index].width);
    seen.height = static_cast<LONG>(entry_->descriptor->resolutions[index].height);
    ASSERT_EQ(camera_->StartCapture(&OnFrame, nullptr, nullptr, &seen, nullptr, nullptr, nullptr, 0, 0), S_OK);
    const uint32_t sentBefore = board_->FramesSent();
    const auto start = std::chrono::steady_clock::now();
    while (seen.frames < 100 && std::chrono::steady_clock::now() - start < std::chrono::seconds(90)) Sleep(5);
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
    seen.width = 640, seen.height = 480;
    ASSERT_EQ(camera_->StartCapture(&OnFrame, nullptr, nullptr, &seen, nullptr, nullptr, nullptr, 0, 0), S_OK);
    const auto start = std::chrono::steady_clock::now();
    while (seen.frames < 10 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) Sleep(5);
    EXPECT_EQ(board_->Sensor().bytesPerPixel, 2u);
    ASSERT_EQ(camera_->Shutdown(), S_OK);
    EXPECT_GE(seen.frames, 10);
    EXPECT_EQ(seen.wrongSize, 0);
  }
  EXPECT_TRUE(board_->UnexpectedRequests().empty());
}

void CALLBACK CountImage(const void*, const BITMAPINFOHEADER*, BOOL, void*) {}

// The brightest sample of the delivered images.
void CALLBACK BrightestSample(const void* image, const BITMAPINFOHEADER* header, BOOL, void* ctx) {
  if (!image) return;
  const auto* p = static_cast<const uint8_t*>(image);
  const uint8_t most = *std::max_element(p, p + header->biSizeImage);
  auto* brightest = static_cast<std::atomic<int>*>(ctx);
  *brightest = std::max(brightest->load(), int{most});
}

// None of the Ketlar boards corrects the sensor's colours: all report zeros, and a colour board's image is
// still not black with options 13 and 14 on. The Tobrin reports its own matrix and base factors.
TEST_P(KetlarTobrinCameraTest, SensorColourConstantsAreTheModelsOwn) {
  const Row& row = GetParam();
  double matrix[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  unsigned gains[3] = {1, 1, 1};
  ASSERT_EQ(camera_->get_SensorColorMatrix(matrix), S_OK);
  ASSERT_EQ(camera_->get_SensorWbGains(gains), S_OK);
  if (row.productId == 0xF312) {
    const double kTobrin[9] = {1.277592,  -0.365244, 0.087652,  -0.20856, 1.316861,
                               -0.108301, -0.02804,  -0.556305, 1.584345};
    EXPECT_EQ(std::memcmp(matrix, kTobrin, sizeof matrix), 0);
    EXPECT_EQ(gains[0], 230u);
    EXPECT_EQ(gains[1], 252u);
    EXPECT_EQ(gains[2], 255u);
    return;
  }
  for (double v : matrix) EXPECT_EQ(v, 0.0);
  for (unsigned g : gains) EXPECT_EQ(g, 0u);
  if (row.productId != 0xB133) return;   // one colour board streams
  int on13 = 0, on14 = 0;
  ASSERT_EQ(camera_->get_Option(13, &on13), S_OK);
  ASSERT_EQ(camera_->get_Option(14, &on14), S_OK);
  EXPECT_TRUE(on13 && on14);
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(20000), S_OK);
  std::atomic<int> brightest{0};
  ASSERT_EQ(camera_->StartCapture(&BrightestSample, nullptr, nullptr, &brightest, nullptr, nullptr, nullptr, 0, 0),
            S_OK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (brightest == 0 && std::chrono::steady_clock::now() < until) Sleep(10);
  camera_->Shutdown();
  EXPECT_GT(brightest.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, KetlarTobrinCameraTest, ::testing::ValuesIn(kRows), [](const auto& info) {
  char name[8];
  snprintf(name, sizeof name, "%04X", info.param.productId);
  return std::string(info.param.board) + "_" + name;
});

// Cameras opened with a settings key under kKey, each over a board of its own.
class KetlarTobrinSettings : public ::testing::Test {
 protected:
  static constexpr wchar_t kKey[] = L"Software\\ZoltviewKetlarTobrinTests";
  static void SetUpTestSuite() {
    RegisterModels();
    InstallModelCreateFunctions();
  }
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  void TearDown() override {
    CloseCamera();
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  }
  static void Store(const char16_t* product, const char* name, uint32_t value) {
    RegistrySettingsStore(std::u16string(u"Software\\ZoltviewKetlarTobrinTests\\m\\") + product)
        .write_dword(name, value);
  }
  void Open(const Row& row, bool withKey = true) {
    static int instance = 0;
    CloseCamera();
    const ModelTableEntry* entry = FindModelByProductId(row.productId);
    ASSERT_NE(entry, nullptr);
    const std::string id = std::string("sim:") + row.board + "-s" + std::to_string(instance++);
    const std::u16string id16(id.begin(), id.end());
    camera_ = static_cast<ZoltcamImplBase*>(entry->create(
        id16.c_str(), withKey ? u"Software\\ZoltviewKetlarTobrinTests\\m" : nullptr, 1, entry->descriptor));
    ASSERT_NE(camera_, nullptr);
  }
  void CloseCamera() {
    if (camera_) camera_->Close();
    camera_ = nullptr;
  }
  // The exposure after a stream start, the exposure set before it being 7000 us.
  unsigned ExposureAfterStart() {
    EXPECT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    EXPECT_EQ(camera_->put_ExpoTime(7000), S_OK);
    EXPECT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    unsigned us = 0;
    EXPECT_EQ(camera_->get_ExpoTime(&us), S_OK);
    camera_->Shutdown();
    return us;
  }

  ZoltcamImplBase* camera_ = nullptr;
};

// The third-generation Ketlar boards take the stored "VideoModeTime" at every start; the others, and every
// board without a settings key, keep the exposure they have.
TEST_F(KetlarTobrinSettings, ThirdGenerationBoardsStartOnTheStoredVideoTime) {
  const struct {
    int row;
    const char16_t* product;
    bool takesStored;
  } cases[] = {{0, u"DuskroverPilotc", false}, {1, u"DuskroverPilotc", false}, {2, u"DuskroverPilotc", true},
               {4, u"DuskroverVLm", false},    {5, u"DuskroverVLm", true},     {6, u"DuskroverPilotm", false},
               {7, u"DuskroverPilotm", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kRows[c.row].board);
    CloseCamera();
    Store(c.product, "VideoModeTime", 5000);
    Open(kRows[c.row]);
    EXPECT_EQ(ExposureAfterStart(), c.takesStored ? 5000u : 7000u);
    EXPECT_EQ(ExposureAfterStart(), c.takesStored ? 5000u : 7000u) << "the second start";
    if (!c.takesStored) continue;
    Store(c.product, "VideoModeTime", 100);   // below the range: its bottom
    EXPECT_EQ(ExposureAfterStart(), 180u);
    Open(kRows[c.row], false);
    EXPECT_EQ(ExposureAfterStart(), 7000u);
  }
}

// With nothing stored the Tobrin previews 1024 x 768 and takes stills at the full size; stored indices past
// the last size give the last.
TEST_F(KetlarTobrinSettings, TobrinStartsOnItsOwnDefaultSizes) {
  const Row& tobrin = kRows[8];
  const struct {
    bool withKey;
    uint32_t preview, still;   // stored values, ~0u: none
    unsigned expectPreview, expectStill;
  } cases[] = {{false, ~0u, ~0u, 1, 0}, {true, ~0u, ~0u, 1, 0}, {true, 0, 2, 0, 2}, {true, 5, 3, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.withKey << " " << c.preview << " " << c.still);
    CloseCamera();   // which writes its sizes back
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    if (c.preview != ~0u) Store(u"DuskroverPlanet3c", "PreviewSize", c.preview);
    if (c.still != ~0u) Store(u"DuskroverPlanet3c", "StillSize", c.still);
    Open(tobrin, c.withKey);
    unsigned preview = 9, still = 9;
    ASSERT_EQ(camera_->get_eSize(&preview), S_OK);
    IZoltcamStillImage* stills = nullptr;
    ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&stills)), S_OK);
    ASSERT_EQ(stills->get_eStillSize(&still), S_OK);
    EXPECT_EQ(preview, c.expectPreview);
    EXPECT_EQ(still, c.expectStill);
    unsigned emax = 0;
    ASSERT_EQ(camera_->get_ExpTimeRange(nullptr, &emax, nullptr), S_OK);
    EXPECT_EQ(emax, c.expectPreview ? 2700000u : 8000000u);
  }
}

// Which raw sample values reached the demosaic step of one frame.
struct RawValues {
  std::mutex lock;
  bool seen[256] = {};
  int frames = 0;
};
void CALLBACK OnDemosaic(DWORD, int width, int height, const void* raw, void* rgb, int, void* ctx) {
  auto* values = static_cast<RawValues*>(ctx);
  const auto* p = static_cast<const uint8_t*>(raw);
  std::lock_guard<std::mutex> hold(values->lock);
  for (size_t i = 0; i < size_t(width) * height; ++i) values->seen[p[i]] = true;
  std::memset(rgb, 0, size_t(width) * height * 3);
  ++values->frames;
}

// The Tobrin's raw samples go through its tone table while option 9 is on (the default): values the table never
// gives do not reach the demosaic step; with option 9 off they do.
TEST_F(KetlarTobrinSettings, TobrinRawSamplesGoThroughItsToneTable) {
  bool given[256] = {};
  for (uint8_t v : zv::models::tobrin::kTobrinToneTable) given[v] = true;
  ASSERT_FALSE(given[3]);   // the table skips some values
  Open(kRows[8], false);
  int on = 0;
  ASSERT_EQ(camera_->get_Option(9, &on), S_OK);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(20000), S_OK);
  for (int table : {1, 0}) {
    SCOPED_TRACE(table);
    ASSERT_EQ(camera_->put_Option(9, table), S_OK);
    RawValues values;
    ASSERT_EQ(camera_->put_DemosaicCallback(&OnDemosaic, &values), S_OK);
    ASSERT_EQ(camera_->StartCapture(&CountImage, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard<std::mutex> hold(values.lock);
        if (values.frames >= 3) break;
      }
      Sleep(10);
    }
    camera_->Shutdown();
    ASSERT_EQ(camera_->put_DemosaicCallback(nullptr, nullptr), S_OK);
    std::lock_guard<std::mutex> hold(values.lock);
    ASSERT_GE(values.frames, 3);
    int outside = 0;
    for (int v = 0; v < 256; ++v) outside += values.seen[v] && !given[v];
    if (table)
      EXPECT_EQ(outside, 0);
    else
      EXPECT_GT(outside, 0);
  }
}

}   // namespace
}   // namespace zv::models
