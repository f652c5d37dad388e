/*
 * Builds one list of cameras from three sources and turns an id back into a camera object.
 * EnumCameras appends kernel driver devices, then WinUSB devices, then simulated cameras, and that
 * order decides which ones fit under kMaxCameras and which one OpenFirstCamera takes. Every listed
 * camera carries the descriptor of its model table entry. Opening works from the id text alone, so
 * a camera listed a moment ago may be gone when it is opened.
 */
#include "driver/filter/camera_list.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/simulator/simulated_camera.h"
#include "driver/filter/rules/filter_rules.h"
#include "driver/models/table/model_table.h"

namespace zv::filter {
namespace {

// {05476310-0000-0000-0000-000000000000}
constexpr GUID kCameraInterfaceGuid = {0x05476310, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};

struct Found {
  std::u16string name, id;
  const ModelDescriptor* model;
};

// Falls back to an empty string at each missing link, because a null pointer could not initialise
// the std::u16string in Found.
const char16_t* ProductName(const models::ModelTableEntry* entry) {
  return entry && entry->descriptor && entry->descriptor->productName ? entry->descriptor->productName : u"";
}

// Probes by name: for each nonzero product id it asks for instances 0 to 7, and a name that
// resolves counts as a present camera. A ninth instance of one product id is not found.
void AddKernelDriverCameras(std::vector<Found>& list) {
  WCHAR target[260];
  for (const models::ModelTableEntry& entry : models::ModelTable) {
    for (uint16_t pid : entry.productIds) {
      if (pid == 0) continue;
      for (unsigned instance = 0; instance < 8; ++instance) {
        std::u16string id = KernelCameraId(instance, pid);
        std::u16string name = u"zoltcam-" + id;
        if (QueryDosDeviceW(reinterpret_cast<LPCWSTR>(name.c_str()), target, 260) == 0) continue;
        list.push_back({ProductName(&entry), id, entry.descriptor});
      }
    }
  }
}

// GetVersionExW reports at most 6.2 to a program whose manifest names no later Windows, which
// still passes this test.
bool WindowsAtLeast62() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return false;
  return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 2);
}

// The WinUSB cameras of the camera interface class.
void EnumWinUsbDevices(std::vector<Found>& list) {
  ForEachCameraInterfacePath([&list](const std::u16string& path) {
    uint16_t pid = 0;
    std::u16string id;
    // Answering true for a path that does not match keeps the walk going to the next device.
    if (!MatchDevicePath(path, &pid, &id)) return true;
    const models::ModelTableEntry* entry = models::FindModelByProductId(pid);
    if (entry) list.push_back({ProductName(entry), id, entry->descriptor});
    return true;
  });
}

}   // namespace

void ForEachCameraInterfacePath(const std::function<bool(const std::u16string& path)>& visit) {
  HDEVINFO set = SetupDiGetClassDevsW(&kCameraInterfaceGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return;
  alignas(8) BYTE buffer[1032];
  for (DWORD member = 0;; ++member) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(set, member, &device)) break;
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!SetupDiEnumDeviceInterfaces(set, &device, &kCameraInterfaceGuid, 0, &iface)) continue;
    std::memset(buffer, 0, sizeof buffer);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
    // SetupAPI wants the size of the fixed structure here; the size of the whole buffer goes in
    // the call below.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // Two bytes short of the buffer, so the path always ends in the zero left by the memset.
    if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, sizeof buffer - 2, nullptr, nullptr)) continue;
    // Leaves by break, not return, so that the device set is still destroyed.
    if (!visit(std::u16string(reinterpret_cast<const char16_t*>(detail->DevicePath)))) break;
  }
  SetupDiDestroyDeviceInfoList(set);
}

int EnumCameras(CameraEnumRecord* records) {
  std::vector<Found> list;
  AddKernelDriverCameras(list);
  if (WindowsAtLeast62()) EnumWinUsbDevices(list);
  for (const SimulatedCameraEntry& sim : EnumerateSimulatedCameras(!list.empty())) {
    const models::ModelTableEntry* entry = models::FindModelByProductId(sim.model->productId);
    // A longer id would be cut to 63 characters in the record and could no longer open its camera.
    if (!entry || sim.deviceId.size() > 63) continue;
    list.push_back({ProductName(entry), sim.deviceId, entry->descriptor});
  }

  // Duplicates are numbered over the whole list, before it is cut to kMaxCameras.
  std::vector<std::u16string> names;
  for (const Found& f : list) names.push_back(f.name);
  names = NumberDuplicateNames(names);
  int count = 0;
  for (size_t i = 0; i < list.size() && count < kMaxCameras; ++i, ++count) {
    if (!records) continue;
    CameraEnumRecord& r = records[count];
    // The zeros end both strings, as u16string::copy writes no terminator.
    std::memset(&r, 0, sizeof r);
    names[i].copy(r.displayName, 63);
    list[i].id.copy(r.id, 63);
    r.model = list[i].model;
  }
  return count;
}

ZoltcamImplBase* OpenCameraById(const char16_t* text) {
  if (!text || !*text) return nullptr;
  ParsedCameraId parsed{};
  if (!ParseCameraId(text, &parsed)) return nullptr;
  uint16_t pid = parsed.productId;
  // A simulated id names a board model, so the product id for the table lookup comes from that
  // board.
  if (parsed.kind == CameraIdKind::Simulated) {
    const SimBoardModel* board = FindSimBoardModel(parsed.simulatedModel);
    if (!board) return nullptr;
    pid = board->productId;
  }
  const models::ModelTableEntry* entry = models::FindModelByProductId(pid);
  if (!entry || !entry->create) return nullptr;
  return static_cast<ZoltcamImplBase*>(entry->create(parsed.id.c_str(), parsed.storedSettings ? kSettingsBase : nullptr,
                                                     parsed.tempTint ? 1 : 0, entry->descriptor));
}

ZoltcamImplBase* OpenFirstCamera(char16_t prefix) {
  CameraEnumRecord records[kMaxCameras];
  if (EnumCameras(records) == 0) return nullptr;
  std::u16string text;
  if (prefix) text += prefix;
  text += records[0].id;
  return OpenCameraById(text.c_str());
}

}   // namespace zv::filter
