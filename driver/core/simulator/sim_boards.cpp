// The simulated boards this build knows. Adding a board: its file under boards/, its factory below and one
// line in the list.
#include <memory>

#include "driver/core/simulator/sim_board.h"

std::unique_ptr<SimBoard> CreateSimOmbrel48362KPA();

const std::vector<SimBoardModel>& SimBoardModels() {
  static const std::vector<SimBoardModel> kModels = {
      {"Ombrel48362KPA", 0x3723, CreateSimOmbrel48362KPA},
  };
  return kModels;
}

const SimBoardModel* FindSimBoardModel(const std::string& name) {
  for (const SimBoardModel& model : SimBoardModels())
    if (name == model.name) return &model;
  return nullptr;
}
