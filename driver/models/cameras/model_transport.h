// The transport every camera model hands its camera object: `CameraTransport` over the board family's
// USB transport (a CEzusbReader), written once. It brings the device up (open, self-check, challenge, the
// stop request, then the board's own steps), forwards vendor requests, the stored block, version texts,
// the region of interest, triggers, the ST4 port, FPGA writes and the temperature, keeps the speed level
// and the last exposure and gain, reads frames, and sends settings to the sensor through the model's
// hooks.
//
// A model's transport class derives from `ModelBoard<its CEzusb class>` and supplies the hooks; its
// register sequences (driver/models/*) write into `sink()`, which turns them into the family's requests.
// Board sequences run under `boardLock()`, so that the grab thread's writes (auto exposure, the bit-depth
// switch) and the client's never interleave their register writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "driver/core/camera/camera_transport.h"
#include "driver/core/transport/ezusb.h"
#include "driver/models/cameras/transport_register_sink.h"

namespace zv::models {

class ModelTransport : public CameraTransport {
 public:
  ModelTransport(CEzusbReader& usb, RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs, uint16_t gain);
  ~ModelTransport() override;
  ModelTransport(const ModelTransport&) = delete;
  ModelTransport& operator=(const ModelTransport&) = delete;

  CEzusbReader& usb() { return usb_; }
  RegisterSink& sink() { return sink_; }
  bool IsReady() const override { return usb_.deviceReady_; }
  uint32_t exposureUs() const { return exposureUs_; }
  uint16_t gain() const { return gain_; }

  // Opens the device when it is closed and runs the bring-up once; false (device closed again) when a
  // step fails, so that the next call starts over.
  bool EnsureReady() override;
  int VendorRequest(uint8_t request, uint16_t value, uint16_t index, void* data, uint16_t length,
                    bool deviceToHost) override;
  int ReadStoredBlock(uint8_t* buffer, size_t capacity) override;
  int WriteStoredBlock(const uint8_t* data, size_t size) override;
  int ReadVersionString(int which, char* text, size_t capacity) override;

  bool SetRequestedRoi(const TransportRect& rect) override;
  TransportRect RequestedRoi() override;
  void ClearRoi() override;
  void OnRoiSet() override;
  bool RoiChanged() override;

  int Trigger(uint16_t count) override;
  void ApplyTriggerMode(int mode) override;
  uint16_t Speed() override { return speed_; }
  void ApplySpeed(uint16_t level) override;
  bool RestartOnSpeedChange() override;
  unsigned BoardType() override;
  void WriteExposure(uint32_t microseconds) override;
  void WriteGain(uint16_t percent) override;
  int ST4Guide(unsigned direction, unsigned milliseconds) override;
  int WriteFpgaRegister(uint16_t reg, uint16_t value) override;
  bool GetTemperature(int16_t* tenths) override;
  bool PutTemperature(int16_t tenths) override;

  std::unique_ptr<UsbStopEvent> CreateStopEvent() override;
  bool StartStream() override;
  void TakeRoiForFrame(TransportRect* roi, TransportRect* frameRect) override;
  int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) override;
  // The board's standby (when ready), then the device closed: ready flag cleared, the stop request and a
  // status read sent to an open device, handles released. Safe on a closed transport.
  void CloseDevice() override;

  // Asks `ready` every `intervalMs` until it answers true or `limitMs` have passed since the first ask.
  bool PollUntil(const std::function<bool()>& ready, uint32_t intervalMs, uint32_t limitMs);

 protected:
  std::recursive_mutex& boardLock() { return boardLock_; }
  // The board's own bring-up after the stop request (ready polls, fixed set-up); default nothing.
  virtual bool BringUpBoard() { return true; }
  // Sensor writes of the model; called with the board lock held, only while the device is ready.
  virtual void WriteSensorExposure(uint32_t microseconds) = 0;
  virtual void WriteSensorGain(uint16_t percent) = 0;
  // A new speed level while the device is ready (the stored level is already updated).
  virtual void WriteSpeed(uint16_t /*level*/) {}
  // The board's standby before a close; default nothing.
  virtual void StandbyBoard() {}
  // The stored exposure as the model's own sequences rewrite it.
  void StoreExposure(uint32_t microseconds) { exposureUs_ = microseconds; }
  // A frame read's wait on a board whose longest wait covers its longest exposure: `exposures` times
  // the current exposure and the family's margin, at most `longestMs`. The longest exposure still gets
  // the whole wait, and a stalled stream at a short exposure is noticed within seconds.
  uint32_t FrameWaitMs(uint32_t longestMs, uint32_t exposures, uint32_t marginMs) const {
    const uint64_t ms = uint64_t{exposureUs_.load()} * exposures / 1000 + marginMs;
    return ms < longestMs ? static_cast<uint32_t>(ms) : longestMs;
  }

 private:
  void CloseUsb();

  CEzusbReader& usb_;
  RegisterSink& sink_;
  std::recursive_mutex boardLock_;
  std::atomic<uint16_t> speed_;
  std::atomic<uint32_t> exposureUs_;
  std::atomic<uint16_t> gain_;
};

// The board's USB transport and the model transport in one object (the model's `CommUsb` class derives
// from it); the sink speaks the board family's encodings.
template <class Board>
class ModelBoard : public Board, public ModelTransport {
 public:
  ModelBoard(const ModelDescriptor* descriptor, const char16_t* deviceId, uint16_t speedLevel, uint32_t exposureUs,
             uint16_t gain)
      : Board(descriptor, deviceId), ModelTransport(*this, sink_, speedLevel, exposureUs, gain) {}

  // The names both bases have mean the camera transport's.
  using ModelTransport::ApplyTriggerMode;
  using ModelTransport::ClearRoi;
  using ModelTransport::OnRoiSet;
  using ModelTransport::ReadFrame;
  using ModelTransport::ReadStoredBlock;
  using ModelTransport::ReadVersionString;
  using ModelTransport::RestartOnSpeedChange;
  using ModelTransport::SetRequestedRoi;
  using ModelTransport::TakeRoiForFrame;
  using ModelTransport::WriteFpgaRegister;
  using ModelTransport::WriteStoredBlock;

 private:
  TransportRegisterSink<Board> sink_{*this};
};

}   // namespace zv::models
