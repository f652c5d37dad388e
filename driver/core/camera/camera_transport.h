// What the camera object needs of its USB transport: vendor requests, stored-block and version reads,
// the region of interest, triggers, speed and the sensor writes of exposure and gain. The USB
// transport implements it; tests use a recording fake. Results: 0 or a positive count on success,
// negative on failure.
#pragma once

#include <cstddef>
#include <cstdint>

struct TransportRect {   // bottom-up rows; all zero = no region
  int32_t left, top, right, bottom;
  bool operator==(const TransportRect&) const = default;
};

class CameraTransport {
 public:
  virtual ~CameraTransport() = default;
  // Opens and initialises the device when needed; false when it does not answer.
  virtual bool EnsureReady() = 0;
  virtual int VendorRequest(uint8_t request, uint16_t value, uint16_t index, void* data, uint16_t length,
                            bool deviceToHost) = 0;
  virtual int ReadStoredBlock(uint8_t* buffer, size_t capacity) = 0;   // bytes read
  virtual int WriteStoredBlock(const uint8_t* data, size_t size) = 0;
  virtual int ReadVersionString(int which, char* text, size_t capacity) = 0;   // 0 firmware, 1 hardware
  // Records the requested region; true when it differs from the one in force.
  virtual bool SetRequestedRoi(const TransportRect& rect) = 0;
  virtual TransportRect RequestedRoi() = 0;
  virtual void ClearRoi() = 0;
  virtual void OnRoiSet() {}
  virtual int Trigger(uint16_t count) = 0;
  virtual uint16_t Speed() = 0;
  virtual void ApplySpeed(uint16_t level) = 0;
  virtual unsigned BoardType() = 0;   // 1 CMOS, 2 CCD
  virtual void WriteExposure(uint32_t microseconds) = 0;
  virtual void WriteGain(uint16_t percent) = 0;
  virtual int ST4Guide(unsigned direction, unsigned milliseconds) = 0;
  virtual int WriteFpgaRegister(uint16_t reg, uint16_t value) { return -1; }
  virtual void ApplyTriggerMode(int mode) {}
  // Temperature in tenths of a degree; false when the board cannot.
  virtual bool GetTemperature(int16_t* tenths) { return false; }
  virtual bool PutTemperature(int16_t tenths) { return false; }
};
