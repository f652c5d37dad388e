// The simulated boards this build knows. Adding a board: its file under boards/, its factory below and one
// line in the list.
#include <memory>

#include "driver/core/simulator/sim_board.h"

// The factories are declared here by hand, so a board file needs no header of its own. Each must
// match the signature of SimBoardModel::create, and a missing definition shows up at link time.
std::unique_ptr<SimBoard> CreateSimOmbrel48362KPA();
std::unique_ptr<SimBoard> CreateSimTarvek48362KPA();
std::unique_ptr<SimBoard> CreateSimTarvek48362KPB();
std::unique_ptr<SimBoard> CreateSimSarnex60917KMB();
std::unique_ptr<SimBoard> CreateSimSarnex60917KMBV2();
std::unique_ptr<SimBoard> CreateSimSarnex60917KPB();
std::unique_ptr<SimBoard> CreateSimSarnex60917KPBV2();
std::unique_ptr<SimBoard> CreateSimKetlar27195KPB();
std::unique_ptr<SimBoard> CreateSimKetlar27195KPBV2();
std::unique_ptr<SimBoard> CreateSimKetlar27195KPBV3();
std::unique_ptr<SimBoard> CreateSimKetlar27195KMA();
std::unique_ptr<SimBoard> CreateSimKetlar27195KMAV3();
std::unique_ptr<SimBoard> CreateSimKetlar27195KMB();
std::unique_ptr<SimBoard> CreateSimKetlar27195KMBV3();
std::unique_ptr<SimBoard> CreateSimTobrin35284KPB();

const std::vector<SimBoardModel>& SimBoardModels() {
  // Built on the first call, which the language makes safe between threads, and never changed
  // afterwards. Pointers into the list therefore stay valid until the program exits.
  static const std::vector<SimBoardModel> kModels = {
      {"Ombrel48362KPA", 0x3723, CreateSimOmbrel48362KPA},     {"Tarvek48362KPA", 0xE317, CreateSimTarvek48362KPA},
      {"Tarvek48362KPB", 0x3008, CreateSimTarvek48362KPB},     {"Sarnex60917KMB", 0x8047, CreateSimSarnex60917KMB},
      {"Sarnex60917KMBV2", 0x804C, CreateSimSarnex60917KMBV2}, {"Sarnex60917KPB", 0x8046, CreateSimSarnex60917KPB},
      {"Sarnex60917KPBV2", 0x804A, CreateSimSarnex60917KPBV2}, {"Ketlar27195KPB", 0xB122, CreateSimKetlar27195KPB},
      {"Ketlar27195KPBV2", 0xB123, CreateSimKetlar27195KPBV2}, {"Ketlar27195KPBV3", 0xB133, CreateSimKetlar27195KPBV3},
      {"Ketlar27195KMA", 0xB121, CreateSimKetlar27195KMA},     {"Ketlar27195KMAV3", 0xB135, CreateSimKetlar27195KMAV3},
      {"Ketlar27195KMB", 0xB124, CreateSimKetlar27195KMB},     {"Ketlar27195KMBV3", 0xB134, CreateSimKetlar27195KMBV3},
      {"Tobrin35284KPB", 0xF312, CreateSimTobrin35284KPB},
  };
  return kModels;
}

// The match is exact and case-sensitive, and an unknown name gives nullptr. The result points into
// the static list, so callers may keep it but must not delete it.
const SimBoardModel* FindSimBoardModel(const std::string& name) {
  for (const SimBoardModel& model : SimBoardModels())
    if (name == model.name) return &model;
  return nullptr;
}
