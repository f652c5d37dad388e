// What the camera object needs of its model transport: vendor requests, stored-block and version reads,
// the region of interest, triggers, speed, the sensor writes of exposure and gain, and streaming (the
// board's set-up for a resolution and bit depth, the frame read of the grab thread, the still
// resolution switch and the close). A model's transport class implements it over the USB transport
// (CEzusbReader); tests use a recording fake. Results: 0 or a positive count on success, negative on
// failure; frame reads answer the kReadFrame values of the USB transport.
//
// Threads: settings calls come from the client's thread; during streaming the grab thread calls
// StartStream, TakeRoiForFrame, ReadFrame, SetBitDepth and the exposure and gain writes of auto
// exposure, while the client's thread may still write settings. SelectResolution and CloseDevice run
// with no streaming thread alive; SwitchResolution and the still's ReadFrame run while the grab thread
// is paused, so at most one thread reads frames at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/core/transport/ezusb.h"

class CameraTransport {
 public:
  virtual ~CameraTransport() = default;
  // Opens and initialises the device when needed; false when it does not answer.
  virtual bool EnsureReady() = 0;
  // Whether the device is open and initialised, without any traffic: the settings write to the sensor
  // only then (a closed device takes them when it comes up).
  virtual bool IsReady() const = 0;
  virtual int VendorRequest(uint8_t request, uint16_t value, uint16_t index, void* data, uint16_t length,
                            bool deviceToHost) = 0;
  virtual int ReadStoredBlock(uint8_t* buffer, size_t capacity) = 0;   // bytes read
  virtual int WriteStoredBlock(const uint8_t* data, size_t size) = 0;
  virtual int ReadVersionString(int which, char* text, size_t capacity) = 0;   // 0 firmware, 1 hardware

  // Region of interest in bottom-up rows (all zero: none). SetRequestedRoi records the requested region
  // and answers whether it differs from the one requested before; the grab thread takes it with the
  // next frame (TakeRoiForFrame), and RoiChanged stays true until it has.
  virtual bool SetRequestedRoi(const TransportRect& rect) = 0;
  virtual TransportRect RequestedRoi() = 0;
  virtual void ClearRoi() = 0;
  virtual void OnRoiSet() {}
  virtual bool RoiChanged() = 0;

  // The board's own trigger (models with a software or external trigger flag): `count` frames,
  // 0xFFFF continuous. Models without a board trigger are triggered by the grab thread instead.
  virtual int Trigger(uint16_t count) = 0;
  virtual void ApplyTriggerMode(int /*mode*/) {}   // 0 video, 1 software, 2 external
  // Speed: ApplySpeed stores the level and, when it differs from the stored one, writes its line
  // length and rewrites the last exposure time; it is called streaming or not. A board that must
  // restart its stream for a new speed says so here, and the camera object then closes and restarts.
  virtual uint16_t Speed() = 0;
  virtual void ApplySpeed(uint16_t level) = 0;
  virtual bool RestartOnSpeedChange() { return false; }
  virtual unsigned BoardType() = 0;   // 1 CMOS, 2 CCD
  // Sensor writes. The transport keeps the last exposure written: its own sequences (the sensor start,
  // the bit-depth and speed changes, a resolution switch) rewrite that time, and a switch that keeps the
  // brightness scales it.
  virtual void WriteExposure(uint32_t microseconds) = 0;
  virtual void WriteGain(uint16_t percent) = 0;
  virtual int ST4Guide(unsigned direction, unsigned milliseconds) = 0;
  virtual int WriteFpgaRegister(uint16_t /*reg*/, uint16_t /*value*/) { return -1; }
  // The board's fan: its setting (0 .. FanMaxSpeed()) and the write of a new one, which stores the
  // setting and answers kTransportOk, kTransportInvalidArg for a level out of range (nothing changes) or
  // kTransportFail when the board refused the write. Boards without a fan answer kTransportNotImpl.
  virtual int32_t PutFan(int /*level*/) { return kTransportNotImpl; }
  virtual int FanSetting() { return 0; }
  virtual unsigned FanMaxSpeed() { return 0; }
  // Temperature in tenths of a degree; false when the board cannot.
  virtual bool GetTemperature(int16_t* /*tenths*/) { return false; }
  virtual bool PutTemperature(int16_t /*tenths*/) { return false; }

  // Streaming. The raw frame of a resolution index is its width x height samples, one byte each or two
  // at high bit depth (little-endian, the model's bit depth significant), followed by 4 bytes from the
  // device; when the board reads a sensor window, the window's size instead.

  // The sensor's Bayer phase at the frame origin (0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG) and the sensor
  // pattern kind handed to the image processors (0 sensor samples, 2 colour CCD board frames).
  virtual unsigned BayerPhase() { return 3; }
  virtual int SensorPatternKind() { return 0; }
  // Programs the sensor for streaming at a preview resolution and bit depth, bringing the device up
  // first when needed (the stream start, and the restart of a speed change); false when the device is
  // not ready or the sensor does not start.
  virtual bool SelectResolution(unsigned index, bool highBitDepth) = 0;
  // Reprograms the running sensor for another resolution around a still capture: with keepBrightness
  // (to the still resolution) the last exposure is scaled by (old + 1)^2 / (new + 1)^2 and the stored
  // time is kept; without it (back to the preview) the speed's line length and the stored time are
  // written. The index already programmed writes nothing.
  virtual bool SwitchResolution(unsigned index, bool keepBrightness) = 0;
  // The board's bit-depth switch (the bit-depth request, the line length of the speed, the exposure).
  virtual void SetBitDepth(bool high) = 0;
  // The manual-reset event frame reads wait on beside their transfers; made after SelectResolution
  // succeeded (the device is open). Set, a read in progress ends with kReadFrameStopped.
  virtual std::unique_ptr<UsbStopEvent> CreateStopEvent() = 0;
  // First call of the grab thread: the start request (request 1, value 3, index 15) and the board's
  // stream-start hook.
  virtual bool StartStream() = 0;
  // Before each frame read: a changed requested region becomes the current one and the board's aligned
  // window is programmed; answers the current region and the window the frame covers (empty: the whole
  // frame).
  virtual void TakeRoiForFrame(TransportRect* roi, TransportRect* frameRect) = 0;
  // Reads one frame of `frameBytes` bytes into `destination` with the board's transfer size; a
  // kReadFrame result (1 complete, 0 dropped, -1 time-out or error, -2 stopped, -3 gone, -4 recoverable).
  virtual int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) = 0;
  // Colour CCD boards turn their frame into a Bayer mosaic in place before processing; others nothing.
  virtual void PrepareRawFrame(uint8_t* /*frame*/, uint32_t /*width*/, uint32_t /*height*/, bool /*sixteenBit*/) {}
  // Stops the stream and the device: the board's standby write with its pause, then the close. The
  // next EnsureReady or SelectResolution brings the device up again.
  virtual void CloseDevice() = 0;
};
