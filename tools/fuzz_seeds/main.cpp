// fuzz_seeds: writes seeds for the fuzz targets whose inputs the program writes itself, made by the
// program's own writers so that they follow the formats as they stand:
//   fuzz_seeds <fuzz folder>     (the source tree's fuzz/; each target's seeds are written anew)
// The layer block and the copied shapes are the bytes WriteLayerBlock and WriteClipboardPayload
// write; the network camera's record is WriteInstance's. The settings targets read a stream of
// answers to the reader's questions (see each target): their seeds are the answers a profile gives
// that holds what the program saved, recorded in that stream's form while the reader asks them. The
// boards' answers are the simulated boards', recorded as each family's transport asks for them, as a
// board's and as a back end's system's.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/settings/app_settings.h"
#include "app/layers/core/layer_block.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_settings.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/system_usb_device.h"
#include "driver/core/transport/transport_clock.h"
#include "driver/models/ketlar/ketlar27195_transport.h"
#include "driver/models/ombrel/ombrel48362kpa_transport.h"
#include "driver/models/sarnex/sarnex60917_transport.h"
#include "driver/models/tarvek/tarvek48362_transport.h"
#include "driver/models/tobrin/tobrin35284kpb_transport.h"
#include "platform/zoltnam/instance_record.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Seeds = std::map<std::string, Bytes>;

void Put32Be(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put32Le(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutUtf16(Bytes& out, const std::u16string& text, size_t max_bytes) {
  for (char16_t c : text) {
    if (out.size() + 2 > max_bytes) break;
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// ---- the program's settings (app_settings_fuzz): per number a byte (bit 0 clear: the value is
// there) then its four bytes, most significant first; per text a byte (bit 0 clear: there, its
// length in bytes above) then its UTF-16 bytes.

using ProfileKey = std::pair<std::string, std::string>;

class SavedProfile : public zv::ProfileReader, public zv::ProfileWriter {
 public:
  std::map<ProfileKey, int32_t> ints;
  std::map<ProfileKey, std::u16string> texts;
  bool all_there = false;   // a value never written reads as saved with its default
  bool stretched = false;   // ... and its numbers as another version or a hand could leave them
  bool mixed = false;       // ... every other value missing, as an older version left it
  mutable Bytes answers;
  mutable int asked = 0;

  int32_t GetInt(const char* s, const char* k, int32_t def) const override {
    auto it = ints.find({s, k});
    if ((it == ints.end() && !all_there) || (mixed && ++asked % 2)) {
      answers.push_back(1);
      return def;
    }
    int32_t v = it != ints.end() ? it->second : def;
    if (stretched) v = ++asked % 2 ? v + 100000 : -100 - v;
    answers.push_back(0);
    Put32Be(answers, static_cast<uint32_t>(v));
    return v;
  }
  std::u16string GetString(const char* s, const char* k, const std::u16string& def) const override {
    auto it = texts.find({s, k});
    if ((it == texts.end() && !all_there) || (mixed && ++asked % 2)) {
      answers.push_back(1);
      return def;
    }
    Bytes text;
    PutUtf16(text, it != texts.end() ? it->second : def, 126);
    if (stretched) {   // a text with a NUL inside and half a unit at its end, as a hand could leave it
      PutUtf16(text, std::u16string(1, u'\0') + u"tail", 120);
      text.push_back('x');
    }
    answers.push_back(static_cast<uint8_t>(text.size() << 1));
    answers.insert(answers.end(), text.begin(), text.end());
    return it != texts.end() ? it->second : def;
  }
  void WriteInt(const char* s, const char* k, int32_t v) override { ints[{s, k}] = v; }
  void WriteString(const char* s, const char* k, const std::u16string& v) override { texts[{s, k}] = v; }
};

Seeds AppSettingsSeeds() {
  Seeds seeds;
  const struct {
    const char* name;
    bool astro, all_there, stretched, mixed;
    int ui_style;
  } cases[] = {{"saved_at_exit", false, false, false, false, 4},
               {"full_profile", false, true, false, false, 1},
               {"astronomy", true, true, false, false, 7},
               {"out_of_range", false, true, true, false, 12},
               {"half_missing", true, true, true, true, 3}};
  for (const auto& c : cases) {
    zv::SettingsContext context;
    context.astro_mode = c.astro;
    context.ui_style = c.ui_style;
    context.language = u"English";
    context.menu_font = u"Tahoma";
    // The settings a first start reads, written back as shut-down writes them.
    SavedProfile first;
    const zv::AppSettings read = zv::ReadAppSettings(first, context);
    SavedProfile saved;
    zv::WriteAppSettingsAtExit(saved, read, u"C:\\pictures");
    saved.all_there = c.all_there;
    saved.stretched = c.stretched;
    saved.mixed = c.mixed;
    saved.answers.clear();
    (void)zv::ReadAppSettings(saved, context);
    Bytes seed{static_cast<uint8_t>((c.astro ? 1 : 0) | c.ui_style << 1)};
    seed.insert(seed.end(), saved.answers.begin(), saved.answers.end());
    seeds[c.name] = seed;
  }
  return seeds;
}

// ---- the measurement module's settings (layer_settings_fuzz): per number a byte (bit 0 clear: there,
// its length in bytes in bits 5 to 7) then its bytes; per text a byte (bit 0 clear: there, its length
// in bytes above) then its UTF-16 bytes; per block of 48 bytes a byte (bit 0 clear: there) and the block.

class SavedStore : public zv::layers::SettingsStore {
 public:
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, std::u16string> strings;
  std::map<std::string, Bytes> binaries;
  Bytes answers;

  bool GetDword(const std::string& n, uint32_t& v) override {
    auto it = dwords.find(n);
    if (it == dwords.end()) return answers.push_back(1), false;
    answers.push_back(4 << 5);
    Put32Le(answers, it->second);
    v = it->second;
    return true;
  }
  bool GetString(const std::string& n, std::u16string& v) override {
    auto it = strings.find(n);
    if (it == strings.end()) return answers.push_back(1), false;
    Bytes text;
    PutUtf16(text, it->second, 62);
    answers.push_back(static_cast<uint8_t>(text.size() << 1));
    answers.insert(answers.end(), text.begin(), text.end());
    v = it->second.substr(0, text.size() / 2);
    return true;
  }
  bool GetBinary48(const std::string& n, uint8_t v[48]) override {
    auto it = binaries.find(n);
    if (it == binaries.end()) return answers.push_back(1), false;
    answers.push_back(0);
    answers.insert(answers.end(), it->second.begin(), it->second.end());
    std::memcpy(v, it->second.data(), 48);
    return true;
  }
  void SetDword(const std::string& n, uint32_t v) override { dwords[n] = v; }
  void SetString(const std::string& n, const std::u16string& v) override { strings[n] = v; }
  void SetBinary48(const std::string& n, const uint8_t* v) override { binaries[n].assign(v, v + 48); }
  void Delete(const std::string& n) override { binaries.erase(n); }
};

Seeds LayerSettingsSeeds() {
  using namespace zv::layers;
  Seeds seeds;
  const LayerSettings built_in = LayerState().settings;
  for (int changed = 0; changed < 3; ++changed) {
    LayerState().settings = built_in;
    if (changed) {   // what a user's choices leave: other decimals, a bold face of its own
      LayerState().settings.decimal = 3;
      LayerState().settings.text.font.weight = 700;
      std::memcpy(LayerState().settings.text.font.face, u"Courier New", sizeof(u"Courier New"));
    }
    SavedStore store;
    SaveLayerSettings(store);
    if (changed == 2) {   // what another version or a hand could leave: numbers beyond their ranges
      int n = 0;
      for (auto& [name, value] : store.dwords) value = ++n % 2 ? value + 100000 : 0xFFFFFF00u - value;
      for (auto& [name, text] : store.strings) text += u" and a name longer than the field";
    }
    LayerState().settings = built_in;
    LoadLayerSettings(store);
    seeds[changed == 0 ? "built_in" : changed == 1 ? "changed" : "out_of_range"] = store.answers;
  }
  LayerState().settings = built_in;
  return seeds;
}

// ---- layers and shapes as the program writes them

void FillSet(zv::layers::CLayerSet& set) {
  using namespace zv::layers;
  set.image_rect_ = {0, 0, 640, 480};
  set.pixel_size_ = 2.5;
  CLayer* a = set.AddLayer(u"marks");
  a->AddShape(new Point(LayerState(), Pt{100, 50}));
  a->AddShape(new Rect(LayerState(), kSubEllipse, {10, 20, 200, 150}));
  a->AddShape(new Circle(LayerState(), 0, Pt{320, 240}));
  a->AddShape(new Line2(LayerState(), 0, Pt{20, 20}));
  CLayer* b = set.AddLayer(u"notes");
  auto* t = new Text(LayerState(), Rc{5, 5, 160, 40});
  t->SetText(u"cell 12");
  b->AddShape(t);
  b->AddShape(new Angle(LayerState(), Pt{30, 30}, false));
  b->AddShape(new Scalebar(LayerState(), Pt{500, 440}, 0.001, 100));
  b->AddShape(new Poly(LayerState(), kPoly, Pt{60, 60}));
}

Seeds LayerBlockSeeds() {
  using namespace zv::layers;
  Seeds seeds;
  CLayerSet empty{LayerState()}, filled{LayerState()};
  FillSet(filled);
  for (const auto& [name, set] : {std::pair<const char*, const CLayerSet*>{"empty", &empty}, {"two_layers", &filled}}) {
    Bytes block;
    if (!WriteLayerBlock(*set, block, 0, 0)) continue;
    Bytes seed{0};   // the block as it stands (the target's first byte, bit 0 clear)
    seed.insert(seed.end(), block.begin(), block.end());
    seeds[name] = seed;
  }
  return seeds;
}

Seeds ClipboardSeeds() {
  using namespace zv::layers;
  Seeds seeds;
  CLayerSet set{LayerState()};
  FillSet(set);
  std::vector<Shape*> all, one;
  for (auto& layer : set.layers_)
    for (auto& shape : layer->shapes_) all.push_back(shape.get());
  one.push_back(all.front());
  for (const auto& [name, shapes] :
       {std::pair<const char*, std::vector<Shape*>*>{"one_point", &one}, {"every_kind", &all}}) {
    const Bytes payload = WriteClipboardPayload(*shapes);
    // The target puts the format's text in front itself.
    if (payload.size() > sizeof kShapeClipboardFormat &&
        std::memcmp(payload.data(), kShapeClipboardFormat, sizeof kShapeClipboardFormat) == 0)
      seeds[name] = Bytes(payload.begin() + sizeof kShapeClipboardFormat, payload.end());
  }
  return seeds;
}

// ---- the network camera's instance record

Seeds NetcamInstanceSeeds() {
  Seeds seeds;
  zoltnam::InstanceRecord camera;
  camera.name = u"Bench camera";
  camera.serial = u"NC-20431";
  for (unsigned i = 0; i < zoltnam::kInstanceParamCount; i += 2) camera.params[i] = {0, 0, 100 + 10 * int(i), 50};
  zoltnam::InstanceRecord flagged = camera;
  flagged.flags = 1;
  flagged.params[1] = {0, -20, 20, 0};
  // What another library version could hand over: full-length texts, inverted ranges, defaults outside.
  zoltnam::InstanceRecord odd = camera;
  odd.name = std::u16string(zoltnam::kInstanceTextUnits, u'N');
  odd.serial = std::u16string(zoltnam::kInstanceTextUnits, u'7');
  odd.flags = 0xFFFFFFFFu;
  for (unsigned i = 0; i < zoltnam::kInstanceParamCount; ++i)
    odd.params[i] = i % 3 == 0   ? zoltnam::InstanceParam{0, 50, 10, 0}
                    : i % 3 == 1 ? zoltnam::InstanceParam{0, 0, 10, 99}
                                 : zoltnam::InstanceParam{static_cast<int32_t>(i), 5, 6, 7};
  for (const auto& [name, record] : {std::pair<const char*, const zoltnam::InstanceRecord*>{"camera", &camera},
                                     {"flagged", &flagged},
                                     {"out_of_range", &odd}}) {
    Bytes bytes(zoltnam::kInstanceSize);
    zoltnam::WriteInstance(*record, bytes.data());
    seeds[name] = bytes;
  }
  // A record cut short on its way (what is missing reads as zero).
  Bytes cut(zoltnam::kInstanceSize);
  zoltnam::WriteInstance(camera, cut.data());
  cut.resize(zoltnam::kInstanceSize / 2 + 3);
  seeds["cut_short"] = cut;
  return seeds;
}

// ---- a board's answers to its family's transport (board_answers_fuzz): per control answer its length
// (four bytes, most significant first) and its bytes; per bulk read its length (the top bit: all that
// was asked) and one byte its data is filled with. The transport runs what the target runs (bring-up,
// resolution, stream start, three frames, temperature, gain, stored block, close) against the simulated
// board of its family, and the simulated board's answers are recorded.

Bytes* g_board_answers = nullptr;

class RecordedBoard : public UsbDevice {
 public:
  explicit RecordedBoard(std::unique_ptr<UsbDevice> board) : board_(std::move(board)) {}
  bool IsKernelDriver() const override { return board_->IsKernelDriver(); }
  void SelectBulkInPipe(uint8_t pipe) override { board_->SelectBulkInPipe(pipe); }
  bool PrepareReads(int slots) override { return board_->PrepareReads(slots); }
  void ReleaseReads() override { board_->ReleaseReads(); }
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return board_->CreateStopEvent(); }
  bool ControlRequest(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned,
                      uint32_t* error) override {
    uint32_t got = 0;
    const bool ok = board_->ControlRequest(record, data, length, &got, error);
    if (!ok) got = 0;   // (the target has no refusal but the end of its input: an empty answer)
    Put32Be(*g_board_answers, got);
    for (uint32_t i = 0; i < got && i < length && data; ++i) g_board_answers->push_back(static_cast<uint8_t*>(data)[i]);
    if (returned) *returned = got;
    return ok;
  }
  uint32_t StartRead(int slot, void* buffer, uint32_t length) override {
    at_[slot] = g_board_answers->size();
    asked_[slot] = length;
    buffer_[slot] = static_cast<uint8_t*>(buffer);
    Put32Be(*g_board_answers, 0);
    g_board_answers->push_back(0);
    return board_->StartRead(slot, buffer, length);
  }
  uint32_t ReadResult(int slot, uint32_t* bytes) override {
    const uint32_t result = board_->ReadResult(slot, bytes);
    const uint32_t got = bytes ? *bytes : 0;
    const uint32_t pick = got >= asked_[slot] ? 0x80000000u : got;
    for (int i = 0; i < 4; ++i) (*g_board_answers)[at_[slot] + i] = static_cast<uint8_t>(pick >> (8 * (3 - i)));
    (*g_board_answers)[at_[slot] + 4] = got > 0 && buffer_[slot] ? buffer_[slot][0] : 0;
    return result;
  }
  int WaitReads(const int* slots, int count, bool wait_all, UsbStopEvent* stop, uint32_t timeout_ms) override {
    return board_->WaitReads(slots, count, wait_all, stop, timeout_ms);
  }
  void ResetPipe() override { board_->ResetPipe(); }
  void AbortPipe() override { board_->AbortPipe(); }
  bool QueryDeviceGone(bool* gone) override { return board_->QueryDeviceGone(gone); }

 private:
  std::unique_ptr<UsbDevice> board_;
  size_t at_[kMaxSlots] = {};
  uint32_t asked_[kMaxSlots] = {};
  uint8_t* buffer_[kMaxSlots] = {};
};

// Each family's transport (the target's first byte picks the family, and the Ketlar model and the Sarnex
// variant, as below) over the board opened as scheme + model: the resolution, three frames, then the
// target's own steps. A family's seed is its byte and the answers recorded.
template <typename Steps>
Seeds RecordFamilies(const std::string& scheme, const std::string& suffix, Steps steps) {
  using namespace zv::models;
  const struct {
    uint8_t pick;
    const char* model;
  } families[] = {{0, "Ketlar27195KPB"}, {1, "Tarvek48362KPA"}, {2, "Tarvek48362KPB"},
                  {3, "Sarnex60917KMB"}, {4, "Tobrin35284KPB"}, {5, "Ombrel48362KPA"}};
  Seeds seeds;
  int instance = 0;
  for (const auto& f : families) {
    Bytes answers;
    g_board_answers = &answers;
    const std::string id = scheme + f.model + suffix + std::to_string(instance++);
    const std::u16string path(id.begin(), id.end());
    ModelDescriptor descriptor{};
    ManualTransportClock clock;
    std::unique_ptr<ModelTransport> transport;
    switch (f.pick) {
      case 0:
        transport =
            std::make_unique<CommUsbKetlar27195>(*ketlar::FindKetlarModel(0xB122), &descriptor, path.c_str(), 4);
        break;
      case 1: transport = std::make_unique<CommUsbTarvek48362KPA>(&descriptor, path.c_str(), 2, 1); break;
      case 2: transport = std::make_unique<CommUsbTarvek48362KPB>(&descriptor, path.c_str(), 2, 1); break;
      case 3:
        transport = std::make_unique<CommUsbSarnex60917>(&descriptor, path.c_str(), 1, sarnex::CcdVariant::KMB);
        break;
      case 4: transport = std::make_unique<CommUsbTobrin35284kpb>(&descriptor, path.c_str(), 2); break;
      default: transport = std::make_unique<CommUsbOmbrel48362KPA>(&descriptor, path.c_str(), 2); break;
    }
    transport->usb().SetClock(&clock);
    transport->WriteExposure(1000);
    CameraTransport& t = *transport;
    answers.push_back(0);   // the resolution (index 0) and the depth (low) the target reads next
    answers.push_back(0);
    if (t.SelectResolution(0, false)) {
      std::unique_ptr<UsbStopEvent> stop = t.CreateStopEvent();
      if (stop && t.StartStream()) {
        std::vector<uint8_t> frame(2048 * 1536 * 2 + 4);
        for (int i = 0; i < 3; ++i) {
          TransportRect roi, window;
          t.TakeRoiForFrame(&roi, &window);
          t.ReadFrame(frame.data(), stop.get(), static_cast<uint32_t>(frame.size()), 100);
        }
      }
      steps(t, answers);
      std::vector<uint8_t> block(8192);
      t.ReadStoredBlock(block.data(), block.size());
    }
    t.CloseDevice();
    g_board_answers = nullptr;
    Bytes seed{f.pick};
    seed.insert(seed.end(), answers.begin(), answers.end());
    seeds[f.model] = seed;
  }
  return seeds;
}

Seeds BoardAnswerSeeds() {
  using namespace zv::models;
  RegisterSimulatedCameraOpener();
  RegisterUsbDeviceOpener(u"rec:", [](const std::u16string& id, uint32_t* error) -> std::unique_ptr<UsbDevice> {
    std::unique_ptr<UsbDevice> board = OpenUsbDevice(u"sim:" + id.substr(4), error);
    return board ? std::make_unique<RecordedBoard>(std::move(board)) : nullptr;
  });
  return RecordFamilies("rec:", "-seed", [](CameraTransport& t, Bytes& answers) {
    int16_t tenths = 0;
    t.GetTemperature(&tenths);
    answers.push_back(20);   // the gain the target writes: 100 + this byte
    t.WriteGain(120);
  });
}

// ---- the same below a real back end's checks (usb_backend_fuzz): per control call a byte (0: it
// succeeded; low four bits set: it failed, its error above), the count the system reported (four
// bytes, most significant first; the top bit alone: all that was asked) and the bytes; per finished
// read the count and one byte its data is filled with. The target's steps differ from the board
// answers' (a guide pulse and the version text instead of the gain) and read their own bytes.

class RecordedSystem : public SystemUsbDevice {
 public:
  explicit RecordedSystem(std::unique_ptr<UsbDevice> board) : board_(std::move(board)) {}
  bool IsKernelDriver() const override { return false; }   // the WinUSB side: no device-state query
  bool PrepareReads(int slots) override {
    slots_ = board_->PrepareReads(slots) ? slots : 0;
    return slots_ != 0;
  }
  void ReleaseReads() override {
    board_->ReleaseReads();
    slots_ = 0;
  }
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return board_->CreateStopEvent(); }
  int WaitReads(const int* slots, int count, bool wait_all, UsbStopEvent* stop, uint32_t timeout_ms) override {
    return board_->WaitReads(slots, count, wait_all, stop, timeout_ms);
  }
  void ResetPipe() override { board_->ResetPipe(); }
  void AbortPipe() override { board_->AbortPipe(); }

 protected:
  int PreparedSlots() const override { return slots_; }
  bool SystemControl(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* moved,
                     uint32_t* error) override {
    uint32_t got = 0;
    if (!board_->ControlRequest(record, data, length, &got, error)) {
      g_board_answers->push_back(static_cast<uint8_t>(0x0F | (*error & 15) << 4));
      *error &= 15;
      return false;
    }
    g_board_answers->push_back(0);
    Put32Be(*g_board_answers, got >= length ? 0x80000000u : got);
    for (uint32_t i = 0; i < got && i < length && data; ++i) g_board_answers->push_back(static_cast<uint8_t*>(data)[i]);
    *moved = got;
    return true;
  }
  uint32_t SystemStartRead(int slot, void* buffer, uint32_t length) override {
    buffer_[slot] = static_cast<uint8_t*>(buffer);
    asked_[slot] = length;
    return board_->StartRead(slot, buffer, length);
  }
  uint32_t SystemReadResult(int slot, uint32_t* moved) override {
    uint32_t got = 0;
    const uint32_t result = board_->ReadResult(slot, &got);
    Put32Be(*g_board_answers, got >= asked_[slot] ? 0x80000000u : got);
    g_board_answers->push_back(got > 0 && buffer_[slot] ? buffer_[slot][0] : 0);
    *moved = got;
    return result;
  }
  bool SystemDeviceState(uint8_t*, uint32_t, uint32_t*) override { return false; }

 private:
  std::unique_ptr<UsbDevice> board_;
  int slots_ = 0;
  uint8_t* buffer_[kMaxSlots] = {};
  uint32_t asked_[kMaxSlots] = {};
};

Seeds UsbBackendSeeds() {
  using namespace zv::models;
  RegisterSimulatedCameraOpener();
  RegisterUsbDeviceOpener(u"sys:", [](const std::u16string& id, uint32_t* error) -> std::unique_ptr<UsbDevice> {
    std::unique_ptr<UsbDevice> board = OpenUsbDevice(u"sim:" + id.substr(4), error);
    return board ? std::make_unique<RecordedSystem>(std::move(board)) : nullptr;
  });
  // The WinUSB side follows from the first byte too ((byte / 6) even).
  return RecordFamilies("sys:", "-system", [](CameraTransport& t, Bytes& answers) {
    answers.push_back(1);   // a guide pulse on line 1 of 200 ms
    Put32Be(answers, 200000);
    t.ST4Guide(1, 200000);
    int16_t tenths = 0;
    t.GetTemperature(&tenths);
    answers.push_back(0);   // the version text's first kind
    char version[32] = {};
    t.ReadVersionString(0, version, sizeof version);
  });
}

bool WriteSeeds(const std::string& fuzz, const char* area, const char* target, const Seeds& seeds) {
  const std::string folder = fuzz + "/" + area + "/seeds/" + target;
  mkdir((fuzz + "/" + area + "/seeds").c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  for (const char* old : {"values_a", "values_b", "small_numbers"}) std::remove((folder + "/" + old).c_str());
  if (seeds.empty()) return std::fprintf(stderr, "fuzz_seeds: no seeds for %s\n", target), false;
  for (const auto& [name, bytes] : seeds) {
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
      return std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str()), false;
    std::printf("%s/%s: %zu bytes\n", target, name.c_str(), bytes.size());
  }
  return true;
}

}   // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <fuzz folder>\n");
    return 2;
  }
  const std::string fuzz = argv[1];
  bool ok = WriteSeeds(fuzz, "settings", "app_settings_fuzz", AppSettingsSeeds());
  ok = WriteSeeds(fuzz, "layers", "layer_settings_fuzz", LayerSettingsSeeds()) && ok;
  ok = WriteSeeds(fuzz, "layers", "layer_block_fuzz", LayerBlockSeeds()) && ok;
  ok = WriteSeeds(fuzz, "layers", "clipboard_fuzz", ClipboardSeeds()) && ok;
  ok = WriteSeeds(fuzz, "camera", "netcam_instance_fuzz", NetcamInstanceSeeds()) && ok;
  ok = WriteSeeds(fuzz, "transport", "board_answers_fuzz", BoardAnswerSeeds()) && ok;
  ok = WriteSeeds(fuzz, "transport", "usb_backend_fuzz", UsbBackendSeeds()) && ok;
  return ok ? 0 : 1;
}
