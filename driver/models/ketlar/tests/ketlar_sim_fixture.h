// A simulated Ketlar camera driven the way its camera object does: the board code over the transport (the board's
// request sink) over the simulated device.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "driver/models/ketlar/sim_ketlar27195.h"
#include "driver/core/simulator/sim_scene.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/ezusb.h"
#include "driver/models/ketlar/frame_assembly.h"
#include "driver/models/ketlar/ketlar_board.h"

namespace zv::models::ketlar {

using KetlarTransport = CEzusbCmos<4, 0x28000, 2>;

struct KetlarSimModel {
  const char* name;
  KetlarBoardKind kind;
  bool mono;
};
inline constexpr KetlarSimModel kKetlarSimModels[] = {
    {"Ketlar27195KPB", KetlarBoardKind::kKPB, false},     {"Ketlar27195KPBV2", KetlarBoardKind::kKPBV2, false},
    {"Ketlar27195KPBV3", KetlarBoardKind::kKPBV3, false}, {"Ketlar27195KMA", KetlarBoardKind::kKMA, true},
    {"Ketlar27195KMAV3", KetlarBoardKind::kKMAV3, true},  {"Ketlar27195KMB", KetlarBoardKind::kKMB, true},
    {"Ketlar27195KMBV3", KetlarBoardKind::kKMBV3, true},
};

// Forwards requests and drops the waits: for register checks that need no real timing.
class NoWaitSink : public BoardRequestSink {
 public:
  explicit NoWaitSink(BoardRequestSink& inner) : inner_(inner) {}
  bool Send(const BoardRequest& request, uint8_t* data) override { return inner_.Send(request, data); }
  void Wait(uint32_t) override {}

 private:
  BoardRequestSink& inner_;
};

class SimulatedKetlar {
 public:
  SimulatedKetlar(const KetlarSimModel& model, uint16_t speed, bool realWaits = true) : model_(model) {
    static std::atomic<int> instance{0};
    RegisterSimulatedCameraOpener();
    std::string id = std::string("sim:") + model.name + "-k" + std::to_string(instance++);
    id_.assign(id.begin(), id.end());
    camera = FindSimulatedCamera(id_);
    transport = std::make_unique<KetlarTransport>(nullptr, id_.c_str());
    noWait_ = std::make_unique<NoWaitSink>(*transport);
    board = std::make_unique<KetlarBoard>(model.kind, realWaits ? static_cast<BoardRequestSink&>(*transport) : *noWait_,
                                          speed);
  }

  bool Open() { return transport->Open() && transport->SelfCheck() && transport->ChallengeDevice(); }

  // The camera's stream start: preparation at a resolution and depth, the start request, the stream-start hook.
  KetlarRect Start(uint32_t resolution, bool high, uint32_t exposureUs, uint32_t gainPercent,
                   const KetlarRect& roi = {}) {
    board->set_high_bit_depth(high);
    const KetlarRect hardware = board->PrepareStream(resolution, roi, exposureUs, gainPercent);
    transport->SetRunState(3);
    board->OnStreamStart();
    window_ = hardware;
    return hardware;
  }

  size_t FrameBytes() const { return KetlarFrameBytes(board->resolution(), window_, board->high_bit_depth()); }

  // One frame as the frame reader takes it: packets of 128 resolution lines, then the 12-bit unpacking.
  int Read(std::vector<uint8_t>& frame, uint32_t timeoutMs = 5000) {
    const size_t bytes = FrameBytes();
    frame.resize(bytes);
    const int result = transport->ReadFrame(frame.data(), nullptr, KetlarPacketBytes(board->resolution()),
                                            static_cast<uint32_t>(bytes), timeoutMs);
    if (result == kReadFrameComplete) KetlarFinishFrame(frame.data(), bytes, board->high_bit_depth());
    return result;
  }

  // The frame the board lit for `number`, as samples (one byte, or two little-endian bytes of 12 bits), full size.
  std::vector<uint8_t> Expected(uint32_t number) {
    const SimSensorState s = camera->Sensor();
    SimScene scene(1280, 960, model_.mono ? SimLayout::kMono : SimLayout::kGBRG);
    std::vector<uint8_t> out(size_t{s.width} * s.height * s.bytesPerPixel);
    scene.Render({s.width, s.height, s.bytesPerPixel, 12, s.exposureUs, s.gainLinear, s.binning}, number, out.data());
    return out;
  }

  uint16_t Reg(uint16_t address) {
    uint16_t v = 0;
    camera->InspectBoard([&](SimBoard& b) { v = SimKetlarRegister(b, address); });
    return v;
  }
  SimKetlarStatus Status() {
    SimKetlarStatus s{};
    camera->InspectBoard([&](SimBoard& b) { s = SimKetlarStatusOf(b); });
    return s;
  }

  std::shared_ptr<SimulatedCamera> camera;
  std::unique_ptr<KetlarTransport> transport;

 private:
  std::unique_ptr<NoWaitSink> noWait_;

 public:
  std::unique_ptr<KetlarBoard> board;

 private:
  const KetlarSimModel& model_;
  std::u16string id_;
  KetlarRect window_;
};

}   // namespace zv::models::ketlar
