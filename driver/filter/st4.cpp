// The ST4 guide port exports: a camera's guide socket through its bare USB transport, or the HID guide
// box of the camera interface class. One port at a time, process-wide; the guiding driver calls from
// one thread at a time.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstring>
#include <memory>
#include <string>

#include "driver/core/transport/ezusb.h"
#include "driver/filter/camera_list.h"
#include "driver/filter/module.h"
#include "driver/filter/rules/filter_rules.h"

namespace zv::filter {
namespace {

constexpr uint16_t kGuideBoxVendor = 0x10C4;
constexpr uint16_t kGuideBoxProduct = 0x82CD;

using HidReportFn = BOOLEAN(WINAPI*)(HANDLE, void*, ULONG);

struct GuideBox {
  HMODULE hid = nullptr;
  HANDLE device = INVALID_HANDLE_VALUE;
  std::u16string path;
  HidReportFn setOutput = nullptr;
  HidReportFn getInput = nullptr;
  ~GuideBox() {
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
    if (hid) FreeLibrary(hid);
  }
};

std::unique_ptr<CEzusbBase> g_cameraPort;
std::unique_ptr<GuideBox> g_guideBox;

bool OpenGuideBox(GuideBox& box) {
  box.device = CreateFileW(reinterpret_cast<LPCWSTR>(box.path.c_str()), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (box.device == INVALID_HANDLE_VALUE) return false;
  box.hid = LoadLibraryW(L"hid.dll");
  if (!box.hid) return false;
  box.setOutput = reinterpret_cast<HidReportFn>(GetProcAddress(box.hid, "HidD_SetOutputReport"));
  box.getInput = reinterpret_cast<HidReportFn>(GetProcAddress(box.hid, "HidD_GetInputReport"));
  return box.setOutput && box.getInput;
}

bool FindGuideBox() {
  bool opened = false;
  ForEachCameraInterfacePath([&opened](const std::u16string& path) {
    uint16_t vid = 0, pid = 0;
    if (!ParseUsbIds(path, &vid, &pid) || vid != kGuideBoxVendor || pid != kGuideBoxProduct) return true;
    auto box = std::make_unique<GuideBox>();
    box->path = path;
    if (OpenGuideBox(*box)) {
      g_guideBox = std::move(box);
      opened = true;
    }
    return false;   // only the first matching box is tried
  });
  return opened;
}

}   // namespace

bool St4OpenCameraPort(const char16_t* id) {
  auto port = std::make_unique<CEzusbBase>(nullptr, id);
  if (!port->OpenDevice()) return false;
  g_guideBox.reset();
  g_cameraPort = std::move(port);
  return true;
}

int St4Connect(int connect) {
  if (!connect) {
    g_cameraPort.reset();   // releases the interface and closes the device
    g_guideBox.reset();
    return 1;
  }
  if (g_cameraPort || g_guideBox) return 1;
  CameraEnumRecord records[kMaxCameras];
  std::memset(records, 0, sizeof records);
  int count = EnumCameras(records);
  for (int i = 0; i < count; ++i) {
    if (!records[i].model || !(records[i].model->flags & MODELFLAG_ST4)) continue;
    if (St4OpenCameraPort(records[i].id)) return 1;
  }
  return FindGuideBox() ? 1 : 0;
}

int St4Guide(int direction, unsigned milliseconds) {
  // Only the four guide directions and stop: any other value would form another vendor request.
  if (direction < 0 || direction > 4) return g_cameraPort ? E_INVALIDARG : 0;
  if (g_cameraPort) {
    // The request carries at most 65535 x 30 + 29 ms; longer pulses are clamped, not wrapped.
    int duration = static_cast<int>(std::min<unsigned>(milliseconds, 65535u * 30 + 29));
    return g_cameraPort->ST4PlusGuide(direction, duration) == kTransportOk ? S_OK : E_FAIL;
  }
  if (g_guideBox) {
    uint8_t report[4];
    if (!MakeGuideReport(direction, milliseconds, report)) return 0;
    return g_guideBox->setOutput(g_guideBox->device, report, sizeof report) ? 1 : 0;
  }
  return 0;
}

int St4GuideState() {
  if (g_cameraPort) return g_cameraPort->ST4PlusGuideState() ? 1 : 0;
  if (g_guideBox) {
    uint8_t report[2] = {kGuideStateReport, 0};
    return g_guideBox->getInput(g_guideBox->device, report, sizeof report) && GuideBoxGuiding(report, sizeof report)
               ? 1
               : 0;
  }
  return 0;
}

}   // namespace zv::filter
