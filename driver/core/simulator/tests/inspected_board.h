// A simulated camera of a registered board, opened through the transport under a "test:<n>" id, whose
// firmware object the test can inspect (the board list's cameras keep theirs private).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "driver/core/simulator/simulated_camera.h"

namespace sim_test {

struct InspectedCameras {
  std::mutex lock;
  std::map<std::u16string, std::shared_ptr<SimulatedCamera>> cameras;
  std::deque<SimBoardModel> models;   // the cameras keep references to these
  std::unique_ptr<SimBoard> (*innerCreate)() = nullptr;
  SimBoard* created = nullptr;
  int next = 0;

  static InspectedCameras& Get() {
    static InspectedCameras table;
    return table;
  }
};

inline std::unique_ptr<SimBoard> CreateInspected() {
  InspectedCameras& table = InspectedCameras::Get();
  std::unique_ptr<SimBoard> board = table.innerCreate();
  table.created = board.get();
  return board;
}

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
    table.models.push_back({model->name, model->productId, CreateInspected});
    table.innerCreate = model->create;
    camera = std::make_shared<SimulatedCamera>(table.models.back());
    board = dynamic_cast<Board*>(table.created);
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
