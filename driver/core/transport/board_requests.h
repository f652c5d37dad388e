// Vendor control requests of the sensor boards, expressed into a sink so that the same board code drives the real
// transport (CEzusbBase is a sink), a recorder in the tests and the simulated boards.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct BoardRequest {
  uint8_t request = 0;
  bool device_to_host = false;
  bool scrambled = false;   // value and index are to be combined with the open device's scramble key
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;   // bytes of the data stage

  bool operator==(const BoardRequest&) const = default;
};

class BoardRequestSink {
 public:
  virtual ~BoardRequestSink() = default;
  // Sends one request with plain value and index (the transport applies the scramble key when `scrambled`).
  // `data` has `length` bytes; for device-to-host requests the answer is stored there. False on a transfer error.
  virtual bool Send(const BoardRequest& request, uint8_t* data) = 0;
  virtual void Wait(uint32_t ms) = 0;
};

struct BoardEvent {
  bool is_wait = false;
  BoardRequest request;
  uint32_t wait_ms = 0;

  bool operator==(const BoardEvent&) const = default;
};

// Records every request and wait. Answers like a cooperative board: the status byte of one-byte requests is
// `status_answer`, and the sensor read request returns the last value written to that register index (or the
// preset in `registers`) as big-endian bytes.
class RecordingSink : public BoardRequestSink {
 public:
  RecordingSink(uint8_t read_request = 10, uint8_t write_request = 11)
      : read_request_(read_request), write_request_(write_request) {}

  bool Send(const BoardRequest& request, uint8_t* data) override;
  void Wait(uint32_t ms) override { events.push_back({true, {}, ms}); }

  // (index, value) of every request with this code, in order.
  std::vector<std::pair<uint16_t, uint16_t>> Writes(uint8_t request) const;
  uint32_t TotalWaitMs() const;
  void Clear() { events.clear(); }

  std::vector<BoardEvent> events;
  std::map<uint16_t, uint16_t> registers;
  uint8_t status_answer = 8;
  bool fail_transfers = false;

 private:
  uint8_t read_request_;
  uint8_t write_request_;
};

// Plays recorded traffic into another sink (answers are discarded); false when any request failed.
bool Replay(const std::vector<BoardEvent>& events, BoardRequestSink& sink);
