// Frame source reading whole sensor frames straight from a transport: what the settings object does for
// the grab thread without its processing steps (used by the streaming tests and the benchmark).
#pragma once

#include <atomic>

#include "driver/core/streaming/grab_stream.h"

class TransportFrameSource : public GrabFrameSource {
 public:
  TransportFrameSource(CEzusbReader& transport, uint32_t width, uint32_t height, bool sixteenBit)
      : transport_(transport), width_(width), height_(height), sixteenBit_(sixteenBit) {}

  uint32_t frameBytes() const { return width_ * height_ * (sixteenBit_ ? 2 : 1) + 4; }
  bool SendStartRequest() override {
    bool ok = transport_.SetRunState(3);
    transport_.OnStreamStart();
    return ok;
  }
  int ReadFrame(GrabFrame& node, UsbStopEvent* stop) override {
    node.sixteenBit = sixteenBit_;
    transport_.TakeRoiForFrame(&node.roi, &node.frameRect);
    node.roiFlag = !node.roi.empty();
    node.hardwareRoiFlag = !node.frameRect.empty();
    return transport_.ReadFrame(node.buffer.data(), stop, transport_.transferSize(), frameBytes(), timeoutMs);
  }
  bool TriggerMode() override { return transport_.triggerMode_; }
  bool BoardTrigger() override {
    return transport_.descriptor_ && (transport_.descriptor_->flags & MODELFLAG_TRIGGER_MASK);
  }
  uint32_t ExposureUs() override { return exposureUs; }
  void OnGrabEvent(int code) override { lastEvent = code; }

  std::atomic<uint32_t> timeoutMs{6000};
  uint32_t exposureUs = 1000;
  int lastEvent = 0;

 private:
  CEzusbReader& transport_;
  uint32_t width_, height_;
  bool sixteenBit_;
};
