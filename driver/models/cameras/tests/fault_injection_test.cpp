// The faults of a device against every board family's transport, through the calls of the grab side: a
// short read, a broken frame sync and a stalled pipe are recovered within a few reads, a vanished device
// ends the stream as gone, and a stop during a read ends it promptly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/ketlar/ketlar27195_transport.h"
#include "driver/models/ombrel/ombrel48362kpa_transport.h"
#include "driver/models/sarnex/sarnex60917_transport.h"
#include "driver/models/tarvek/tarvek48362_transport.h"
#include "driver/models/tobrin/tobrin35284kpb_transport.h"

namespace zv::models {
namespace {

using Clock = std::chrono::steady_clock;

struct Family {
  const char* board;   // the simulated board
  unsigned index;      // the resolution streamed
  uint32_t width, height;
  std::function<std::unique_ptr<ModelTransport>(const ModelDescriptor*, const char16_t*)> make;
};

const Family kFamilies[] = {
    {"Ombrel48362KPA", 1, 960, 600,
     [](const ModelDescriptor* d, const char16_t* id) { return std::make_unique<CommUsbOmbrel48362KPA>(d, id, 2); }},
    {"Tarvek48362KPA", 1, 960, 600,
     [](const ModelDescriptor* d, const char16_t* id) { return std::make_unique<CommUsbTarvek48362KPA>(d, id, 2, 1); }},
    {"Sarnex60917KMB", 0, 748, 578,
     [](const ModelDescriptor* d, const char16_t* id) {
       return std::make_unique<CommUsbSarnex60917>(d, id, 1, sarnex::CcdVariant::KMB);
     }},
    {"Ketlar27195KPB", 1, 640, 480,
     [](const ModelDescriptor* d, const char16_t* id) {
       return std::make_unique<CommUsbKetlar27195>(*zv::models::ketlar::FindKetlarModel(0xB122), d, id, 4);
     }},
    {"Tobrin35284KPB", 2, 684, 512,
     [](const ModelDescriptor* d, const char16_t* id) { return std::make_unique<CommUsbTobrin35284kpb>(d, id, 2); }},
};

// One family's transport streaming from its simulated board.
class Rig {
 public:
  explicit Rig(const Family& f) : family_(f) {
    // Once, and before rigs on other threads open their devices through it.
    static const bool registered = (RegisterSimulatedCameraOpener(), true);
    (void)registered;
    static std::atomic<int> instance{0};
    const std::string id = std::string("sim:") + f.board + "-f" + std::to_string(instance++);
    id_.assign(id.begin(), id.end());
    board_ = FindSimulatedCamera(id_);
    transport_ = f.make(&descriptor_, id_.c_str());
  }
  ~Rig() {
    if (transport_) transport_->CloseDevice();
  }
  bool Start() {
    transport_->WriteExposure(2000);
    if (!transport_->SelectResolution(family_.index, false)) return false;
    stop_ = transport_->CreateStopEvent();
    return stop_ && transport_->StartStream();
  }
  int Read(uint32_t timeoutMs) {
    TransportRect roi, window;
    transport_->TakeRoiForFrame(&roi, &window);
    const uint32_t bytes = family_.width * family_.height + 4;
    frame_.assign(bytes, 0);
    return transport_->ReadFrame(frame_.data(), stop_.get(), bytes, timeoutMs);
  }
  // Reads until `count` whole frames came one after another; false when that takes more than `reads`.
  bool Settles(int count, int reads) {
    int whole = 0;
    for (int i = 0; i < reads && whole < count; ++i) {
      const int r = Read(1000);
      if (r < 0 && r != kReadFrameTimeout && r != kReadFrameRecoverable) return false;
      whole = r == kReadFrameComplete ? whole + 1 : 0;
    }
    return whole == count;
  }

  SimulatedCamera& board() { return *board_; }
  ModelTransport& transport() { return *transport_; }
  UsbStopEvent& stop() { return *stop_; }

 private:
  const Family& family_;
  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ModelDescriptor descriptor_{};
  std::unique_ptr<ModelTransport> transport_;
  std::unique_ptr<UsbStopEvent> stop_;
  std::vector<uint8_t> frame_;
};

TEST(FaultInjection, ShortReadsBrokenSyncsAndStallsAreRecoveredOnEveryFamily) {
  SimFaults shortRead, brokenSync, stall;
  shortRead.shortPackets = 1;
  brokenSync.brokenSyncs = 1;
  stall.stallUntilReset = true;
  const std::pair<const char*, SimFaults> faults[] = {
      {"short read", shortRead}, {"broken sync", brokenSync}, {"stall", stall}};
  // A stall is noticed only when the family's own frame wait runs out (up to half a minute), so the
  // families run side by side, each on a thread and boards of its own.
  std::vector<std::thread> runs;
  for (const Family& f : kFamilies)
    runs.emplace_back([&f, &faults] {
      for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(::testing::Message() << f.board << ", " << name);
        Rig rig(f);
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.Settles(2, 10)) << "before the fault";
        rig.board().InjectFaults(fault);
        EXPECT_TRUE(rig.Settles(3, 12)) << "after the fault";
      }
    });
  for (std::thread& run : runs) run.join();
}

TEST(FaultInjection, AVanishedDeviceEndsTheStreamOnEveryFamily) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.board);
    Rig rig(f);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settles(1, 10));
    rig.board().Vanish();
    int r = 0;
    for (int i = 0; i < 8 && r >= 0; ++i) r = rig.Read(500);
    EXPECT_EQ(r, kReadFrameDeviceGone);
  }
}

TEST(FaultInjection, AStopDuringAReadEndsItPromptlyOnEveryFamily) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.board);
    Rig rig(f);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settles(1, 10));
    rig.transport().usb().SetRunState(0);   // nothing arrives any more
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      rig.stop().Set();
    });
    const Clock::time_point begin = Clock::now();
    int r = rig.Read(10000);
    stopper.join();
    EXPECT_EQ(r, kReadFrameStopped);
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(3000));
  }
}

}   // namespace
}   // namespace zv::models
