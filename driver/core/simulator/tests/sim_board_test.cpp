#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/simulator/sim_scene.h"
#include "driver/core/simulator/tests/sim_fixture.h"

namespace {

// A board that sends each frame as packets of its own sizes with zero-length packets between them, and
// knows requests of its own: 50 (answered), 51 (refused) and 52 (one still frame, outside the run state).
class PacketBoard : public SimBoard {
 public:
  SimAnswer Request(const SimRequest& request) override {
    if (request.record.request == 50) return SimAnswer::Reply(request, {7});
    if (request.record.request == 51) return SimAnswer::Refused();
    if (request.record.request == 52) {
      stillArmed = true;
      return SimAnswer::Handled(0);
    }
    return SimAnswer::NotMine();
  }
  SimSensorState Sensor(uint8_t runState) const override {
    SimSensorState s{};
    s.width = 45, s.height = 100, s.bytesPerPixel = 1, s.framePeriodUs = 2000, s.gainLinear = 1;
    s.streaming = runState == 3 || stillArmed;
    return s;
  }
  void FrameQueued(uint32_t) override {
    stillArmed = false;
    ++queued;
  }
  void RenderFrame(const SimSensorState&, uint32_t number, SimFrame& frame) override {
    frame.bytes.assign(4500, static_cast<uint8_t>(number));
    frame.transfers = {3000, 0, 1500, 0};
    frame.number = number;
  }
  bool stillArmed = false;
  int queued = 0;
};

const SimBoardModel kPacketBoard{"PacketBoard", 0x1234, [] { return std::unique_ptr<SimBoard>(new PacketBoard); }};

bool Control(UsbDevice& device, const EzusbVendorRequest& record, uint8_t* data, uint32_t length) {
  uint32_t returned = 0, error = 0;
  return device.ControlRequest(record, data, length, &returned, &error);
}

TEST(SimBoard, FramesGoOutAsTheBoardsTransfers) {
  SimulatedCamera camera(kPacketBoard);
  std::unique_ptr<UsbDevice> device = camera.OpenHandle();
  ASSERT_TRUE(device->PrepareReads(1));
  ASSERT_TRUE(Control(*device, VendorOut(1, 3, 15), nullptr, 0));
  std::vector<uint8_t> buffer(2048);
  std::vector<uint32_t> counts;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(kUsbErrorIoPending, device->StartRead(0, buffer.data(), 2048));
    const int slot = 0;
    ASSERT_EQ(0, device->WaitReads(&slot, 1, false, nullptr, 2000));
    uint32_t bytes = 0;
    ASSERT_EQ(0u, device->ReadResult(0, &bytes));
    counts.push_back(bytes);
  }
  // 3000 bytes over two reads, the zero-length packet, 1500 bytes, the zero-length packet, the next frame.
  EXPECT_EQ((std::vector<uint32_t>{2048, 952, 0, 1500, 0, 2048}), counts);
}

TEST(SimBoard, RequestsTheBoardAndCoreDoNotKnowAreLoggedAndRefused) {
  SimulatedCamera camera(kPacketBoard);
  std::unique_ptr<UsbDevice> device = camera.OpenHandle();
  uint8_t answer[2] = {};
  EXPECT_TRUE(Control(*device, VendorIn(50, 0, 0), answer, 1));
  EXPECT_EQ(7, answer[0]);
  EXPECT_FALSE(Control(*device, VendorIn(51, 0, 0), answer, 1));
  EXPECT_TRUE(Control(*device, VendorIn(23, 0, 0), answer, 2));   // common to every board
  EXPECT_TRUE(camera.UnexpectedRequests().empty());
  EXPECT_FALSE(Control(*device, VendorIn(60, 5, 6), answer, 1));
  EXPECT_FALSE(Control(*device, VendorOut(38, 1, 0x3014), nullptr, 0));   // the reference board's, not this one's
  std::vector<EzusbVendorRequest> log = camera.UnexpectedRequests();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(60, log[0].request);
  EXPECT_EQ(5, log[0].value);
  EXPECT_EQ(38, log[1].request);
}

TEST(SimBoard, AStillReadQueuesOneFrame) {
  SimulatedCamera camera(kPacketBoard);
  std::unique_ptr<UsbDevice> device = camera.OpenHandle();
  ASSERT_TRUE(Control(*device, VendorOut(52, 0, 0), nullptr, 0));
  auto queued = [&] {
    int n = 0;
    camera.InspectBoard([&](SimBoard& board) { n = static_cast<PacketBoard&>(board).queued; });
    return n;
  };
  for (int i = 0; i < 200 && queued() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));   // fifteen frame periods
  EXPECT_EQ(1, queued());
  EXPECT_FALSE(camera.Sensor().streaming);
}

TEST(SimBoard, RegistryNamesTheReferenceBoard) {
  const SimBoardModel* model = FindSimBoardModel("Ombrel48362KPA");
  ASSERT_NE(nullptr, model);
  EXPECT_EQ(0x3723, model->productId);
  EXPECT_EQ(model, &SimOmbrel48362KPA());
  EXPECT_EQ(nullptr, FindSimBoardModel("Ombrel48362KPA(USB2.0)"));
}

// The colour layouts: in the red bar a red cell is bright and a green cell dark; mono cells agree.
TEST(SimScene, LayoutsPlaceTheColourCells) {
  struct Case {
    SimLayout layout;
    int redX, redY;   // a red cell of the 2x2 pattern (-1: mono)
  } cases[] = {{SimLayout::kGRBG, 1, 0},
               {SimLayout::kRGGB, 0, 0},
               {SimLayout::kGBRG, 0, 1},
               {SimLayout::kBGGR, 1, 1},
               {SimLayout::kMono, -1, -1}};
  const uint32_t w = 1024, h = 64;
  for (const Case& c : cases) {
    SimScene scene(w, h, c.layout);
    std::vector<uint8_t> frame(w * h);
    scene.Render({w, h, 1, 12, 60000, 1, 1}, 0, frame.data());
    // Columns inside the red bar (the sixth of eight across the scene, which is 256 columns wider), clear of
    // the disc in the middle and of the grid lines.
    double red = 0, green = 0;
    for (uint32_t y = 2; y < 60; y += 2)
      for (uint32_t x = 850; x < 890; x += 2) {
        const int rx = c.redX < 0 ? 0 : c.redX, ry = c.redY < 0 ? 0 : c.redY;
        red += frame[(y + ry) * w + x + rx];
        green += frame[(y + ry) * w + x + (1 - rx)];   // the cell beside red in its row is green
      }
    if (c.redX < 0)
      EXPECT_NEAR(red, green, red * 0.05) << static_cast<int>(c.layout);
    else
      EXPECT_GT(red, green * 2) << static_cast<int>(c.layout);
  }
}

// Each driver Bayer phase is rendered in the layout the pipeline's colour table gives for that phase.
TEST(SimScene, BayerPhasesMatchThePipelinesColourTable) {
  const SimLayout layouts[] = {SimLayout::kGRBG, SimLayout::kRGGB, SimLayout::kGBRG, SimLayout::kBGGR};
  const int redCell[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};   // (x, y) of red, as the test above
  for (unsigned phase = 0; phase < 4; ++phase) {
    const SimLayout layout = SimLayoutOfBayerPhase(phase);
    int index = 0;
    while (layouts[index] != layout) ++index;
    EXPECT_EQ(zv::pipeline::kRed, zv::pipeline::bayer_class(phase, redCell[index][0], redCell[index][1])) << phase;
  }
}

TEST(SimScene, SampleDepthsScaleTheSignal) {
  const uint32_t w = 256, h = 32;
  SimScene scene(w, h, SimLayout::kMono);
  auto mean = [&](uint32_t bytes, uint32_t bits) {
    std::vector<uint8_t> frame(w * h * bytes);
    scene.Render({w, h, bytes, bits, 30000, 1, 1}, 0, frame.data());
    double sum = 0;
    for (size_t i = 0; i < w * h; ++i) sum += bytes == 1 ? frame[i] : frame[2 * i] | frame[2 * i + 1] << 8;
    return sum / (w * h);
  };
  const double eight = mean(1, 8), twelve = mean(2, 12), sixteen = mean(2, 16);
  EXPECT_NEAR(twelve / 16, eight, 1.0);
  EXPECT_NEAR(sixteen / 16, twelve, 1.0);
}

// The transport as the board code's request sink: a scrambled sensor write and a plain read back.
TEST(BoardRequestSink, TransportDrivesTheSimulatedReferenceBoard) {
  SimulatedOmbrel sim(40);
  ASSERT_TRUE(sim.transport->Open());
  ASSERT_TRUE(sim.transport->SelfCheck());
  BoardRequestSink& sink = *sim.transport;
  uint8_t status = 0;
  ASSERT_TRUE(sink.Send({38, true, true, 0x2A, 0x3014, 1}, &status));
  EXPECT_EQ(8, status);
  EXPECT_EQ(0x2A, sim.camera->Register(0x3014));
  uint8_t back[2] = {};
  ASSERT_TRUE(sink.Send({39, true, false, 0, 0x3014, 2}, back));
  EXPECT_EQ(0x2A, back[0]);
  EXPECT_EQ(8, back[1]);
  const auto before = std::chrono::steady_clock::now();
  sink.Wait(20);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
}

}   // namespace
