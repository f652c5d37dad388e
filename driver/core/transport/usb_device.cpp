/*
 * Turns control-request records into the bytes or setup packet a back end sends, and picks the
 * opener for a device id. Registration keeps the shared table sorted by falling prefix length, so
 * opening can take the first match. An opener must be registered before an id is opened, or the
 * open fails with kUsbErrorNotConnected.
 */
#include "driver/core/transport/usb_device.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

void EncodeRequestRecord(const EzusbVendorRequest& record, uint8_t out[10]) {
  out[0] = record.direction;
  out[1] = record.requestType;
  out[2] = record.recipient;
  out[3] = record.reservedBits;
  out[4] = record.request;
  out[5] = record.padding;
  out[6] = static_cast<uint8_t>(record.value);
  out[7] = static_cast<uint8_t>(record.value >> 8);
  out[8] = static_cast<uint8_t>(record.index);
  out[9] = static_cast<uint8_t>(record.index >> 8);
}

UsbSetupPacket MakeSetupPacket(const EzusbVendorRequest& record, uint32_t length) {
  uint8_t type = record.direction ? 0x80 : 0x00;
  // Other request types add no bits and so go out as standard requests. A vendor read gives 0x80 |
  // 0x40 = 0xC0.
  if (record.requestType == 1) type |= 0x20;
  if (record.requestType == 2) type |= 0x40;
  type |= record.recipient & 0x1F;
  return UsbSetupPacket{type, record.request, record.value, record.index, static_cast<uint16_t>(length)};
}

namespace {

struct OpenerTable {
  std::mutex lock;
  std::vector<std::pair<std::u16string, UsbDeviceOpener>> openers;
};

OpenerTable& Openers() {
  // Built on first use, so openers can be registered even while other files' static objects are
  // being constructed.
  static OpenerTable table;
  return table;
}

}   // namespace

void RegisterUsbDeviceOpener(const std::u16string& prefix, UsbDeviceOpener opener) {
  OpenerTable& table = Openers();
  std::lock_guard<std::mutex> hold(table.lock);
  auto same = std::find_if(table.openers.begin(), table.openers.end(), [&](auto& e) { return e.first == prefix; });
  if (same != table.openers.end())
    same->second = std::move(opener);
  else
    table.openers.emplace_back(prefix, std::move(opener));
  // The longest matching prefix wins, so the empty prefix is the fallback.
  std::sort(table.openers.begin(), table.openers.end(),
            [](auto& a, auto& b) { return a.first.size() > b.first.size(); });
}

std::unique_ptr<UsbDevice> OpenUsbDevice(const std::u16string& id, uint32_t* error) {
  UsbDeviceOpener opener;
  {
    OpenerTable& table = Openers();
    std::lock_guard<std::mutex> hold(table.lock);
    for (auto& [prefix, candidate] : table.openers) {
      if (id.compare(0, prefix.size(), prefix) == 0) {
        // Copied so that the opener runs after the lock is released; one that registered another
        // opener under the lock would deadlock.
        opener = candidate;
        break;
      }
    }
  }
  if (!opener) {
    if (error) *error = kUsbErrorNotConnected;
    return nullptr;
  }
  return opener(id, error);
}
