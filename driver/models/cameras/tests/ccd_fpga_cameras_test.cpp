// The Tarvek and Sarnex cameras as the driver creates them: each model table row's create function over
// its simulated board, checked through the camera interfaces and the board's own registers.
#include <memory>
#include <string>

#include "driver/core/simulator/boards/fpga_boards.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/cameras/camera_models.h"
#include "driver/models/cameras/tarvek48362_camera.h"
#include "driver/models/table/model_table.h"
#include "tests/support/win_gtest.h"

namespace zv::models {
namespace {

struct Row {
  uint16_t productId;
  const char* board;
  unsigned resolutions, boardType;
  const char* firmware;
  unsigned expoMin, expoMax;
  unsigned short gainMax;
};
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

class FpgaAndCcdCameras : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterModels();
    InstallModelCreateFunctions();
  }
  void TearDown() override {
    if (camera_) camera_->Close();
  }
  void Open(const Row& row) {
    static int instance = 0;
    if (camera_) camera_->Close();
    camera_ = nullptr;
    entry_ = FindModelByProductId(row.productId);
    ASSERT_NE(entry_, nullptr);
    id_ = u"sim:" + std::u16string(row.board, row.board + std::char_traits<char>::length(row.board)) + u"-c" +
          std::u16string(1, static_cast<char16_t>(u'a' + instance++));
    board_ = FindSimulatedCamera(id_);
    ASSERT_NE(entry_->create, nullptr);
    camera_ = static_cast<ZoltcamObject*>(entry_->create(id_.c_str(), nullptr, 1, entry_->descriptor));
    ASSERT_NE(camera_, nullptr);
  }

  const ModelTableEntry* entry_ = nullptr;
  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ZoltcamObject* camera_ = nullptr;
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
    ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
    for (unsigned us : {row.expoMin, row.expoMax}) {
      SCOPED_TRACE(us);
      ASSERT_EQ(camera_->put_ExpoTime(us), S_OK);
      if (ccd) {   // frame length and shutter position at the transport's speed 1 (28 clocks per us)
        uint32_t frameLength = 0, shutter = 0;
        board_->InspectBoard([&](SimBoard& b) {
          auto& ccdBoard = dynamic_cast<SimSarnexBoard&>(b);
          frameLength = ccdBoard.Fpga(0) | uint32_t(ccdBoard.Fpga(1)) << 16;
          shutter = ccdBoard.BoardRegister(0x64) >> 12;
        });
        EXPECT_EQ(frameLength, us == row.expoMin ? 314u : 105000001u);
        EXPECT_EQ(shutter, us == row.expoMin ? 309u : 1u);
      } else {
        const SimulatedCamera::SensorState s = board_->Sensor();
        const double clocksPerUs = row.productId == 0x3008 ? 23.65 : 156.0;   // line time = line length / this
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
      EXPECT_EQ(kpb ? board_->Register(0x3204) | board_->Register(0x3205) << 8 : board_->Register(0x3014),
                kpb ? 339 : 113);
    }
    EXPECT_EQ(camera_->put_ExpoAGain(99), E_INVALIDARG);
    EXPECT_EQ(camera_->put_ExpoAGain(row.gainMax + 1), E_INVALIDARG);
  }
}

}   // namespace
}   // namespace zv::models
