// The device side of a streaming camera: start and stop, the grab thread that reads raw frames into three
// frame nodes, the free and ready frame lists, software trigger, hold, pause and flush, and pull delivery
// with WaitFrame. The camera object owns one and supplies the frame reads (its settings object's
// ReadFrame) through GrabFrameSource.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/core/transport/ezusb.h"

// One node of the frame lists.
struct GrabFrame {
  GrabFrame* next = nullptr;
  bool sixteenBit = false;
  bool roiFlag = false;
  bool hardwareRoiFlag = false;
  TransportRect roi;
  TransportRect frameRect;
  std::vector<uint8_t> buffer;   // samples of the frame rectangle, then 4 bytes from the device
};

// What the grab thread needs from the camera.
class GrabFrameSource {
 public:
  virtual ~GrabFrameSource() = default;
  virtual bool SendStartRequest() = 0;   // request 1, value 3, index 15, and the board's stream-start hook
  virtual int ReadFrame(GrabFrame& node, UsbStopEvent* stop) = 0;   // a ReadFrame result
  virtual bool TriggerMode() = 0;                                   // the transport's trigger-mode flag
  virtual bool BoardTrigger() = 0;            // the model triggers on the board (no driver-side trigger)
  virtual uint32_t ExposureUs() = 0;          // for the no-frame watchdog
  virtual void OnGrabEvent(int /*code*/) {}   // -4: a recoverable device fault
};

// What the callback thread hands over (callback and event mode): processing and delivery of one frame
// (the frame-rate limiter, the pipeline and the client callbacks are the camera's), stills at another
// resolution, and the end report of a failed stream. DeliverFrame answers false when the frame could not
// be delivered for good (its image buffer cannot be allocated): the stream then ends with -1.
class FrameDeliverySink {
 public:
  virtual ~FrameDeliverySink() = default;
  virtual bool DeliverFrame(GrabFrame& node, bool snap) = 0;
  virtual void CaptureStillAt(int index) = 0;
  virtual void OnStreamFailed(int lastGrabResult) = 0;   // event 0x81 for -3, else 0x80
};

// Threads of the stream. The default runs std::thread; the camera object on Win32 passes a starter
// that uses CreateThread, since the grab thread calls into Win32 there.
class StreamThread {
 public:
  virtual ~StreamThread() = default;
  virtual void Join() = 0;
};
using StreamThreadStarter = std::function<std::unique_ptr<StreamThread>(std::function<void()> body)>;
StreamThreadStarter StdStreamThreadStarter();

enum GrabRunState : uint32_t { kGrabStopped = 0, kGrabPauseRequested = 1, kGrabPaused = 2, kGrabRunning = 3 };
enum DeliveryMode : uint32_t { kDeliveryResume = 0, kDeliveryHeld = 1, kDeliveryFlowing = 2 };
enum GrabState : uint32_t { kGrabStateOk = 0, kGrabStateNoFrames = 1, kGrabStateError = 2, kGrabStateGone = 3 };

class GrabStream {
 public:
  static constexpr int kFrameNodes = 3;

  // `stop` is the transport's stop event (made by the device so that a read waits on it); `frameBytes`
  // sizes the node buffers (the camera's CameraBufferT).
  GrabStream(GrabFrameSource& source, std::unique_ptr<UsbStopEvent> stop, size_t frameBytes,
             StreamThreadStarter starter = StdStreamThreadStarter());
  ~GrabStream();
  GrabStream(const GrabStream&) = delete;
  GrabStream& operator=(const GrabStream&) = delete;

  // Starting and stopping. StartStreaming resets the lists and starts the grab thread; `hold` starts
  // with frames held. StopStreaming ends the thread and takes every node back.
  bool StartStreaming(bool hold, FrameDeliverySink* sink = nullptr, int previewIndex = 0);
  void StopStreaming();
  // A new stop event (the device's, after it was opened again); only while stopped.
  void ReplaceStopEvent(std::unique_ptr<UsbStopEvent> stop) {
    if (!grabThread_) StopEvent = std::move(stop);
  }
  bool started() const { return grabThread_ != nullptr; }

  int32_t Trigger(uint16_t count);   // 0xFFFF: continuous
  void SetDeliveryMode(bool hold);
  void Flush();
  bool PauseGrab();    // true once the grab thread sits between frames
  void ResumeGrab();   // back from paused to running

  // Pull delivery: takes the oldest ready frame (the newest with latest-only outside a trigger mode),
  // hands it to `consume` and recycles it. 1 delivered, 0 none ready (waited up to timeoutMs or until
  // Wake), -1 the stream failed. A stop waits for a consumer that is running.
  int WaitFrame(const std::function<void(GrabFrame&)>& consume, uint32_t timeoutMs);
  void Wake();

  // Snapshot requests, served by the callback thread: the preview index marks the next delivered image,
  // another index asks for a still at that resolution. kTransportFail when not started or in a trigger mode.
  int32_t Snap(int index);

  // A still for a pull client: pauses the grab thread, runs `readStill` (the switch to the still
  // resolution and the one-frame read) and resumes. The read's result, or kStillNotPaused when the grab
  // thread was not running. A negative read result stops the stream. A stop waits for a still in
  // progress (its read ends on the stop event).
  static constexpr int kStillNotPaused = -100;
  int CaptureStill(const std::function<int()>& readStill);

  void SetLatestOnly(bool on) { latestOnly_ = on; }
  void SetNoFrameWatch(bool on) { noFrameWatch_ = on; }
  uint32_t grabRunState() const { return grabRunState_; }
  uint32_t grabState() const { return grabState_; }
  int32_t lastGrabResult() const { return lastGrabResult_; }
  bool waitingForTrigger() const { return waitingForTrigger_; }
  UsbStopEvent* stopEvent() const { return StopEvent.get(); }

 private:
  void RunGrabThread();
  void RunCallbackThread();
  int GrabOneFrame(GrabFrame& node);
  GrabFrame* TakeFreeFrame();
  void ReturnFreeFrame(GrabFrame* node);
  void PushReadyFrame(GrabFrame* node);
  GrabFrame* PopReadyFrame();
  GrabFrame* TakeNewestFrame();
  void RecycleFrame(GrabFrame* node) { ReturnFreeFrame(node); }
  void ResetLists();
  void EnterClient();
  void LeaveClient();

  GrabFrameSource& source_;
  std::unique_ptr<UsbStopEvent> StopEvent;
  StreamThreadStarter starter_;
  std::unique_ptr<StreamThread> grabThread_, callbackThread_;
  FrameDeliverySink* sink_ = nullptr;
  int previewIndex_ = 0;
  std::mutex SnapQueueLock;
  std::vector<int> snapQueue_;
  std::atomic<bool> snapPending_{false};
  GrabFrame nodes_[kFrameNodes];

  // The frame lists, and the three auto-reset events as flags under their lock.
  std::mutex FrameListLock;
  std::condition_variable wake_;
  GrabFrame* freeList_ = nullptr;
  GrabFrame* readyList_ = nullptr;
  bool FreeFrameEvent = false, FrameReadyEvent = false, TriggerEvent = false, stopping_ = false;
  bool waked_ = false;
  int clients_ = 0;   // WaitFrame consumers and stills in progress, under FrameListLock

  std::atomic<uint32_t> grabRunState_{kGrabStopped};
  std::atomic<uint32_t> deliveryMode_{kDeliveryFlowing};
  std::atomic<int32_t> triggerCount_{0};
  std::atomic<uint32_t> grabState_{kGrabStateOk};
  std::atomic<int32_t> lastGrabResult_{0};
  std::atomic<bool> waitingForTrigger_{false};
  std::atomic<bool> grabEnded_{true};
  std::atomic<bool> latestOnly_{false};
  std::atomic<bool> noFrameWatch_{false};
  uint64_t lastGoodTick_ = 0;
};
