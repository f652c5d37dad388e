// The reference camera as the driver creates it: the model table's create function over a simulated
// board, checked through the camera interfaces and the board's own register and sensor state.
#include "driver/models/cameras/ombrel48362kpa_camera.h"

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
    camera_ = static_cast<ZoltcamObject*>(entry_->create(id_.c_str(), nullptr, 1, entry_->descriptor));
    ASSERT_NE(camera_, nullptr);
  }
  uint32_t Register17(uint16_t low) {
    return board_->Register(low) | board_->Register(low + 1) << 8 | (board_->Register(low + 2) & 1) << 16;
  }

  const ModelTableEntry* entry_ = nullptr;
  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ZoltcamObject* camera_ = nullptr;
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
  std::vector<uint8_t> block = {9, 0, 0, 0, '2', 0, 0, 0, 0};
  block.insert(block.end(), serial, serial + sizeof serial);
  board_->SetStoredBlock(block);
  IZoltcamSerialNumber* number = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&number)), S_OK);
  char text[32] = {};
  ASSERT_EQ(number->get_SerialNumber(text), S_OK);
  EXPECT_STREQ(text, serial);
}

TEST_F(OmbrelCameraTest, ExposureAndGainAtTheirBoundsReachTheSensor) {
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  for (unsigned us : {244u, 1000u, 94000u, 2000000u}) {
    SCOPED_TRACE(us);
    ASSERT_EQ(camera_->put_ExpoTime(us), S_OK);
    const SimulatedCamera::SensorState s = board_->Sensor();
    EXPECT_NEAR(s.exposureUs, us, s.lineLength / 150.5 + 4);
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

}   // namespace
}   // namespace zv::models
