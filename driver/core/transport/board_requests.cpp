/*
 * Imitates a board by logging requests and answering them from a register map, and sends such a
 * log on to another sink.
 */
#include "driver/core/transport/board_requests.h"

#include <cstring>

bool RecordingSink::Send(const BoardRequest& request, uint8_t* data) {
  // Logged before the failure check, so failed transfers appear in events too.
  events.push_back({false, request, 0});
  if (fail_transfers) return false;
  if (!request.device_to_host || request.length == 0 || data == nullptr) return true;
  std::memset(data, 0, request.length);
  if (request.request == read_request_ && request.length >= 2) {
    const auto it = registers.find(request.index);
    const uint16_t v = it == registers.end() ? 0 : it->second;
    // High byte first: 0x1234 is answered as 0x12, 0x34.
    data[0] = static_cast<uint8_t>(v >> 8);
    data[1] = static_cast<uint8_t>(v);
    return true;
  }
  // Reached only by device-to-host requests with a data stage, so a write without one leaves
  // registers unchanged.
  if (request.request == write_request_) registers[request.index] = request.value;
  data[0] = status_answer;
  return true;
}

std::vector<std::pair<uint16_t, uint16_t>> RecordingSink::Writes(uint8_t request) const {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const BoardEvent& e : events)
    if (!e.is_wait && e.request.request == request) out.emplace_back(e.request.index, e.request.value);
  return out;
}

uint32_t RecordingSink::TotalWaitMs() const {
  uint32_t total = 0;
  for (const BoardEvent& e : events) total += e.wait_ms;
  return total;
}

bool Replay(const std::vector<BoardEvent>& events, BoardRequestSink& sink) {
  bool ok = true;
  std::vector<uint8_t> data;
  for (const BoardEvent& e : events) {
    if (e.is_wait) {
      sink.Wait(e.wait_ms);
      continue;
    }
    data.assign(e.request.length, 0);
    // Send stands left of &&, so later requests still go out after one has failed.
    ok = sink.Send(e.request, data.data()) && ok;
  }
  return ok;
}
