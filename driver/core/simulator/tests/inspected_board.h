// A simulated camera of a registered board, opened through the transport under a "test:<n>" id, that goes
// away with the test (the board list's cameras live as long as the process), with its board's inspection
// interface.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "driver/core/simulator/simulated_camera.h"

namespace sim_test {

struct InspectedCameras {
  std::mutex lock;
  std::map<std::u16string, std::shared_ptr<SimulatedCamera>> cameras;
  int next = 0;

  static InspectedCameras& Get() {
    static InspectedCameras table;
    return table;
  }
};

// Board is the inspection interface of the model's board (boards/fpga_boards.h).
template <class Board>
struct InspectedBoard {
  explicit InspectedBoard(const char* modelName) {
    InspectedCameras& table = InspectedCameras::Get();
    std::lock_guard<std::mutex> hold(table.lock);
    static std::once_flag registered;
    std::call_once(registered, [] {
      RegisterUsbDeviceOpener(u"test:", [](const std::u16string& id, uint32_t* error) -> std::unique_ptr<UsbDevice> {
        InspectedCameras& cameras = InspectedCameras::Get();
        std::lock_guard<std::mutex> hold(cameras.lock);
        auto found = cameras.cameras.find(id);
        if (found == cameras.cameras.end()) {
          if (error) *error = kUsbErrorNotConnected;
          return nullptr;
        }
        return found->second->OpenHandle(true);
      });
    });
    const SimBoardModel* model = FindSimBoardModel(modelName);
    if (!model) return;
    camera = std::make_shared<SimulatedCamera>(*model);
    camera->InspectBoard([this](SimBoard& firmware) { board = dynamic_cast<Board*>(&firmware); });
    std::string text = "test:" + std::to_string(table.next++);
    id.assign(text.begin(), text.end());
    table.cameras[id] = camera;
  }
  ~InspectedBoard() {
    InspectedCameras& table = InspectedCameras::Get();
    std::lock_guard<std::mutex> hold(table.lock);
    table.cameras.erase(id);
  }

  std::u16string id;
  std::shared_ptr<SimulatedCamera> camera;
  Board* board = nullptr;
};

}   // namespace sim_test
