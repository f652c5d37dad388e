// The transports of the Tarvek and Sarnex models against their simulated boards: each streams 100 frames
// per resolution through the camera transport's calls, and the board follows the trigger, speed and close
// rules of its model.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/core/simulator/fpga_boards.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/sarnex/sarnex60917_transport.h"
#include "driver/models/tarvek/tarvek48362_transport.h"

namespace zv::models {
namespace {

struct Model {
  const char* name;
  uint32_t flags;
  unsigned resolutions;
  uint32_t width, height;   // at index 0
};

std::unique_ptr<ModelTransport> MakeTransport(const Model& m, const ModelDescriptor* d, const std::u16string& id) {
  const std::string name = m.name;
  if (name == "Tarvek48362KPA") return std::make_unique<CommUsbTarvek48362KPA>(d, id.c_str(), 2, 1);
  if (name == "Tarvek48362KPB") return std::make_unique<CommUsbTarvek48362KPB>(d, id.c_str(), 2, 1);
  const sarnex::CcdVariant variant = name == "Sarnex60917KMB"     ? sarnex::CcdVariant::KMB
                                     : name == "Sarnex60917KMBV2" ? sarnex::CcdVariant::KMBV2
                                     : name == "Sarnex60917KPB"   ? sarnex::CcdVariant::KPB
                                                                  : sarnex::CcdVariant::KPBV2;
  return std::make_unique<CommUsbSarnex60917>(d, id.c_str(), 1, variant);
}

struct Rig {
  explicit Rig(const Model& m) {
    static int instance = 0;
    RegisterSimulatedCameraOpener();
    id = u"sim:" + std::u16string(m.name, m.name + std::char_traits<char>::length(m.name)) + u"-t" +
         std::u16string(1, char16_t(u'a' + instance++));
    board = FindSimulatedCamera(id);
    descriptor.flags = m.flags;
    transport = MakeTransport(m, &descriptor, id);
  }
  ~Rig() { transport.reset(); }

  std::u16string id;
  std::shared_ptr<SimulatedCamera> board;
  ModelDescriptor descriptor{};
  std::unique_ptr<ModelTransport> transport;
};

const Model kModels[] = {
    {"Tarvek48362KPA", MODELFLAG_USB30, 2, 1920, 1200}, {"Tarvek48362KPB", MODELFLAG_USB30, 1, 1920, 1200},
    {"Sarnex60917KMB", MODELFLAG_CCD, 1, 748, 578},     {"Sarnex60917KMBV2", MODELFLAG_CCD, 1, 748, 578},
    {"Sarnex60917KPB", MODELFLAG_CCD, 1, 748, 576},     {"Sarnex60917KPBV2", MODELFLAG_CCD, 1, 748, 576},
};

uint32_t FrameNumberOf(bool ccd, const std::vector<uint8_t>& frame, uint32_t samples) {
  if (ccd) return frame[2] | frame[3] << 8;   // the dark-reference columns of the first row
  const uint8_t* t = frame.data() + samples;
  return t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24;
}

TEST(CcdAndFpgaTransports, RegisterSinkSendsTheFpgaBoardsWrite) {
  // The FPGA board knows only its own FPGA request (11): a write lands in its register file, a register
  // it lacks is refused.
  RegisterSimulatedCameraOpener();
  const std::u16string id = u"sim:Tarvek48362KPA-sink";
  std::shared_ptr<SimulatedCamera> board = FindSimulatedCamera(id);
  tarvek::CEzusbTarvek usb(nullptr, id.c_str());
  ASSERT_TRUE(usb.Open() && usb.SelfCheck());
  TransportRegisterSink<tarvek::CEzusbTarvek> sink(usb);
  const struct {
    uint16_t reg, value;
    bool accepted;
  } writes[] = {{0x0C00, 1, true}, {0x0A00, 0xFFFF, true}, {0x8000, 1800, true}, {0x7000, 1, false}};
  for (const auto& w : writes) {
    SCOPED_TRACE(w.reg);
    EXPECT_EQ(sink.WriteFpga(w.reg, w.value), w.accepted);
    if (!w.accepted) continue;
    uint16_t value = 0;
    board->InspectBoard([&](SimBoard& b) { value = dynamic_cast<SimTarvekBoard&>(b).Fpga(w.reg); });
    EXPECT_EQ(value, w.value);
  }
  const std::vector<EzusbVendorRequest> refused = board->UnexpectedRequests();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].request, tarvek::kFpgaWriteRequest);
}

TEST(CcdAndFpgaTransports, HundredFramesPerResolution) {
  for (const Model& m : kModels)
    for (unsigned index = 0; index < m.resolutions; ++index) {
      SCOPED_TRACE(testing::Message() << m.name << " index " << index);
      Rig rig(m);
      const bool ccd = m.flags & MODELFLAG_CCD;
      rig.board->SetBackPressure(true);     // a gap is then a frame the transport lost, never a late test
      rig.transport->WriteExposure(5000);   // kept until the stream start writes it
      ASSERT_TRUE(rig.transport->SelectResolution(index, false));
      std::unique_ptr<UsbStopEvent> stop = rig.transport->CreateStopEvent();
      ASSERT_TRUE(rig.transport->StartStream());
      const uint32_t w = m.width >> index, h = m.height >> index, samples = w * h;
      std::vector<uint8_t> frame(samples + 4);
      uint32_t previous = 0;
      for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(rig.transport->ReadFrame(frame.data(), stop.get(), samples + 4, 6000), kReadFrameComplete)
            << "frame " << i;
        const uint32_t number = FrameNumberOf(ccd, frame, samples);
        if (ccd) {   // every row holds its own line of this frame: no seams
          for (uint32_t row = 0; row < h; ++row)
            ASSERT_EQ(frame[row * w] | frame[row * w + 1] << 8 | frame[row * w + 2] << 16 | frame[row * w + 3] << 24,
                      int(row | number << 16))
                << "frame " << i << " row " << row;
        }
        if (i > 0) {
          ASSERT_EQ(number, ccd ? (previous + 1) & 0xFFFF : previous + 1) << "frames lost before " << i;
        }
        previous = number;
      }
      EXPECT_TRUE(rig.board->UnexpectedRequests().empty());
      rig.transport->CloseDevice();
      EXPECT_FALSE(rig.board->Sensor().streaming);
    }
}

TEST(CcdAndFpgaTransports, TriggerRunRegisterAndClose) {
  // Models with a software trigger: in trigger mode the board waits, a trigger of n delivers n frames.
  for (const Model& m : {kModels[0], kModels[3], kModels[5]}) {
    SCOPED_TRACE(m.name);
    Rig rig(m);
    // A triggered frame the host has not begun to read would be replaced by the next one, and a read in
    // trigger mode waits without a time limit: with back pressure a late host (a loaded machine) still
    // gets both frames.
    rig.board->SetBackPressure(true);
    rig.transport->WriteExposure(5000);
    rig.transport->ApplyTriggerMode(1);
    ASSERT_TRUE(rig.transport->SelectResolution(0, false));
    std::unique_ptr<UsbStopEvent> stop = rig.transport->CreateStopEvent();
    ASSERT_TRUE(rig.transport->StartStream());
    EXPECT_FALSE(rig.board->Sensor().streaming);
    EXPECT_EQ(rig.transport->Trigger(2), 0);
    const uint32_t samples = m.width * m.height;
    std::vector<uint8_t> frame(samples + 4);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(rig.transport->ReadFrame(frame.data(), stop.get(), samples + 4, 6000), 1);
    EXPECT_FALSE(rig.board->Sensor().streaming);
    rig.transport->ApplyTriggerMode(0);   // video mode: free running again
    EXPECT_TRUE(rig.board->Sensor().streaming);
    rig.transport->CloseDevice();
    EXPECT_FALSE(rig.board->Sensor().streaming);
    EXPECT_TRUE(rig.board->UnexpectedRequests().empty());
  }
  // The first CCD board has no board trigger.
  Rig first(kModels[2]);
  EXPECT_NE(first.transport->Trigger(1), 0);
}

TEST(CcdAndFpgaTransports, CcdSpeedRules) {
  // An initialised board keeps its speed; after a close the next open programs the new one.
  for (const Model& m : {kModels[2], kModels[3]}) {
    SCOPED_TRACE(m.name);
    Rig rig(m);
    ASSERT_TRUE(rig.transport->SelectResolution(0, false));
    auto& ccd = static_cast<CommUsbSarnex60917&>(*rig.transport);
    const bool restarts = rig.transport->RestartOnSpeedChange();
    EXPECT_EQ(restarts, m.name == std::string("Sarnex60917KMB"));
    rig.transport->ApplySpeed(0);
    EXPECT_EQ(rig.transport->Speed(), 1) << "kept while the board is initialised";
    rig.transport->CloseDevice();
    rig.transport->ApplySpeed(0);
    ASSERT_TRUE(rig.transport->SelectResolution(0, false));
    EXPECT_EQ(ccd.programmedSpeed(), 0);
    uint32_t clockRegister = 0;
    rig.board->InspectBoard(
        [&](SimBoard& b) { clockRegister = dynamic_cast<SimSarnexBoard&>(b).BoardRegister(sarnex::kBoardSpeed); });
    EXPECT_EQ(clockRegister, 1u);   // 14 MHz at speed 0
  }
}

}   // namespace
}   // namespace zv::models
