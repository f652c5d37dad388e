// Any text as the address typed for a broadcast: parsed or refused with a reason, never a crash; an
// address taken has a port number and a host without blanks or brackets, and reads back the same.
#include <string>

#include "platform/vidlink/stream/stream_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  vidlink::BroadcastAddress address;
  std::string error;
  if (!vidlink::ParseBroadcastAddress(text, &address, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (address.port < 0 || address.port > 65535 || address.host.empty() ||
      address.host.find_first_of(" \t[]/") != std::string::npos)
    __builtin_trap();
  vidlink::BroadcastAddress again;
  const std::string shown = "http://" + address.host + ":" + std::to_string(address.port) + "/";
  if (!vidlink::ParseBroadcastAddress(shown, &again, &error) || again.host != address.host ||
      again.port != address.port)
    __builtin_trap();
  return 0;
}
