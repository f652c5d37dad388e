// The simulated boards this build knows. Adding a board: its file under boards/, its factory below and one
// line in the list.
#include <memory>

#include "driver/core/simulator/sim_board.h"

std::unique_ptr<SimBoard> CreateSimOmbrel48362KPA();
std::unique_ptr<SimBoard> CreateSimTarvek48362KPA();
std::unique_ptr<SimBoard> CreateSimTarvek48362KPB();
std::unique_ptr<SimBoard> CreateSimSarnex60917KMB();
std::unique_ptr<SimBoard> CreateSimSarnex60917KMBV2();
std::unique_ptr<SimBoard> CreateSimSarnex60917KPB();
std::unique_ptr<SimBoard> CreateSimSarnex60917KPBV2();

const std::vector<SimBoardModel>& SimBoardModels() {
  static const std::vector<SimBoardModel> kModels = {
      {"Ombrel48362KPA", 0x3723, CreateSimOmbrel48362KPA},     {"Tarvek48362KPA", 0xE317, CreateSimTarvek48362KPA},
      {"Tarvek48362KPB", 0x3008, CreateSimTarvek48362KPB},     {"Sarnex60917KMB", 0x8047, CreateSimSarnex60917KMB},
      {"Sarnex60917KMBV2", 0x804C, CreateSimSarnex60917KMBV2}, {"Sarnex60917KPB", 0x8046, CreateSimSarnex60917KPB},
      {"Sarnex60917KPBV2", 0x804A, CreateSimSarnex60917KPBV2},
  };
  return kModels;
}

const SimBoardModel* FindSimBoardModel(const std::string& name) {
  for (const SimBoardModel& model : SimBoardModels())
    if (name == model.name) return &model;
  return nullptr;
}
