/*
 * Moves three frame nodes between a free list and a ready list. The grab thread takes a free node,
 * has the source read into it and queues it as ready; the callback thread or a WaitFrame client
 * takes it from there and recycles it. FrameListLock guards the lists, the event flags and the
 * client count, and one condition variable serves all the waits, while run state, delivery mode
 * and trigger count are atomics that the threads poll between steps. A stream that failed still
 * counts as started until StopStreaming has joined its threads.
 */
#include "driver/core/streaming/grab_stream.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The steady clock keeps changes of the system time out of the no-frame watchdog.
uint64_t TickMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The body starts running in the constructor. Destroying a joinable std::thread ends the process,
// so the destructor joins, and joinable() lets it follow an explicit Join.
class StdStreamThread : public StreamThread {
 public:
  explicit StdStreamThread(std::function<void()> body) : thread_(std::move(body)) {}
  void Join() override {
    if (thread_.joinable()) thread_.join();
  }
  ~StdStreamThread() override { Join(); }

 private:
  std::thread thread_;
};

}   // namespace

StreamThreadStarter StdStreamThreadStarter() {
  return [](std::function<void()> body) -> std::unique_ptr<StreamThread> {
    return std::make_unique<StdStreamThread>(std::move(body));
  };
}

GrabStream::GrabStream(GrabFrameSource& source, std::unique_ptr<UsbStopEvent> stop, size_t frameBytes,
                       StreamThreadStarter starter)
    : source_(source), StopEvent(std::move(stop)), starter_(std::move(starter)) {
  for (GrabFrame& node : nodes_) node.buffer.resize(frameBytes);
  ResetLists();
}

// The threads use the members, so they must have ended before any member is destroyed.
GrabStream::~GrabStream() {
  StopStreaming();
}

// Relinks the nodes wherever they are, so no thread or client may hold one at this point.
void GrabStream::ResetLists() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  for (int i = 0; i < kFrameNodes; ++i) nodes_[i].next = i + 1 < kFrameNodes ? &nodes_[i + 1] : nullptr;
  freeList_ = &nodes_[0];
  readyList_ = nullptr;
}

bool GrabStream::StartStreaming(bool hold, FrameDeliverySink* sink, int previewIndex) {
  if (grabThread_) return false;
  ResetLists();
  {
    std::lock_guard<std::mutex> guard(SnapQueueLock);
    snapQueue_.clear();
    snapPending_ = false;
  }
  sink_ = sink;
  previewIndex_ = previewIndex;
  {
    // StopStreaming leaves these flags set; a leftover stopping_ would end the waits of the new
    // threads at once.
    std::lock_guard<std::mutex> guard(FrameListLock);
    FreeFrameEvent = true;
    FrameReadyEvent = TriggerEvent = stopping_ = waked_ = false;
  }
  triggerCount_ = 0;
  grabState_ = kGrabStateOk;
  lastGoodTick_ = 0;
  if (StopEvent) StopEvent->Reset();
  deliveryMode_ = hold ? kDeliveryHeld : kDeliveryFlowing;
  // State, result and end mark are set before the thread starts, since it reads the run state at
  // once and sets grabEnded_ itself when it ends.
  grabRunState_ = kGrabRunning;
  lastGrabResult_ = 1;
  grabEnded_ = false;
  grabThread_ = starter_([this] { RunGrabThread(); });
  if (grabThread_ && sink_) callbackThread_ = starter_([this] { RunCallbackThread(); });
  // When just one of two threads started, StopStreaming joins it and resets the lists.
  if (!grabThread_ || (sink_ && !callbackThread_)) {
    StopStreaming();
    return false;
  }
  return true;
}

// The run state changes first, so that a thread woken by the flags or by the stop event finds its
// loop condition false. It joins the threads and waits for clients, so calling it from a stream
// thread, from consume or from readStill would wait on itself.
void GrabStream::StopStreaming() {
  grabRunState_ = kGrabStopped;
  triggerCount_ = 0;
  {
    std::lock_guard<std::mutex> hold(FrameListLock);
    FreeFrameEvent = FrameReadyEvent = TriggerEvent = stopping_ = true;
    wake_.notify_all();
  }
  if (StopEvent) StopEvent->Set();
  for (std::unique_ptr<StreamThread>* thread : {&grabThread_, &callbackThread_}) {
    if (*thread) {
      (*thread)->Join();
      thread->reset();
    }
  }
  {
    // A pull client still working on a frame (or a still) gives its node back before the lists reset.
    std::unique_lock<std::mutex> hold(FrameListLock);
    wake_.wait(hold, [&] { return clients_ == 0; });
  }
  ResetLists();
}

void GrabStream::EnterClient() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  ++clients_;
}

void GrabStream::LeaveClient() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  --clients_;
  wake_.notify_all();
}

// Frames from before the trigger are flushed first, and the count is stored before the event is
// raised, so the woken grab thread finds it. 0xFFFF becomes 2147483647 frames, in practice
// endless.
int32_t GrabStream::Trigger(uint16_t count) {
  if (!grabThread_ || !source_.TriggerMode()) return kTransportFail;
  Flush();
  if (source_.BoardTrigger()) return kTransportNotImpl;
  triggerCount_ = count == 0xFFFF ? 0x7FFFFFFF : count;
  std::lock_guard<std::mutex> hold(FrameListLock);
  TriggerEvent = true;
  wake_.notify_all();
  return kTransportOk;
}

void GrabStream::SetDeliveryMode(bool hold) {
  // Resume is a passing state: the grab thread turns it into flowing and restarts the watchdog, so
  // time spent on hold does not count as time without frames.
  deliveryMode_ = hold ? kDeliveryHeld : kDeliveryResume;
  std::lock_guard<std::mutex> guard(FrameListLock);
  wake_.notify_all();
}

void GrabStream::Flush() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  while (GrabFrame* node = readyList_) {
    readyList_ = node->next;
    node->next = freeList_;
    freeList_ = node;
    FreeFrameEvent = true;
  }
  wake_.notify_all();
}

// Succeeds only from the running state. A read in progress is not interrupted, so the call can
// last as long as that read.
bool GrabStream::PauseGrab() {
  uint32_t expected = kGrabRunning;
  if (!grabRunState_.compare_exchange_strong(expected, kGrabPauseRequested)) return false;
  {
    std::lock_guard<std::mutex> hold(FrameListLock);
    // A grab thread waiting for a free node checks just this flag; setting it sends the thread
    // round its loop, where it sees the request.
    FreeFrameEvent = true;
    wake_.notify_all();
  }
  // A grab thread that already ended after a failed read never acknowledges: do not wait for it.
  while (grabRunState_ == kGrabPauseRequested && !grabEnded_)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (grabRunState_ == kGrabPaused) return true;
  // Withdraws the request, but leaves a stop that came in meanwhile untouched.
  expected = kGrabPauseRequested;
  grabRunState_.compare_exchange_strong(expected, kGrabRunning);
  return false;
}

void GrabStream::ResumeGrab() {
  // The exchange keeps a late resume from reviving a stopped stream.
  uint32_t expected = kGrabPaused;
  grabRunState_.compare_exchange_strong(expected, kGrabRunning);
  std::lock_guard<std::mutex> hold(FrameListLock);
  wake_.notify_all();
}

GrabFrame* GrabStream::TakeFreeFrame() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  GrabFrame* node = freeList_;
  if (node) freeList_ = node->next, node->next = nullptr;
  return node;
}

void GrabStream::ReturnFreeFrame(GrabFrame* node) {
  std::lock_guard<std::mutex> hold(FrameListLock);
  node->next = freeList_;
  freeList_ = node;
  FreeFrameEvent = true;
  wake_.notify_all();
}

// Appending at the tail keeps the ready list oldest first. Ready frames are not overwritten: once
// no node is free, the grab thread waits.
void GrabStream::PushReadyFrame(GrabFrame* node) {
  std::lock_guard<std::mutex> hold(FrameListLock);
  node->next = nullptr;
  GrabFrame** end = &readyList_;
  while (*end) end = &(*end)->next;
  *end = node;
  FrameReadyEvent = true;
  wake_.notify_all();
}

GrabFrame* GrabStream::PopReadyFrame() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  GrabFrame* node = readyList_;
  if (node) readyList_ = node->next, node->next = nullptr;
  return node;
}

// With A, B and C ready, A and B go to the free list and C is returned. Recycling C later wakes
// the grab thread.
GrabFrame* GrabStream::TakeNewestFrame() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  GrabFrame* node = readyList_;
  if (!node) return nullptr;
  while (node->next) {   // older frames go back unprocessed, without waking the grab thread
    GrabFrame* newer = node->next;
    node->next = freeList_;
    freeList_ = node;
    node = newer;
  }
  readyList_ = nullptr;
  return node;
}

int GrabStream::GrabOneFrame(GrabFrame& node) {
  const uint64_t noted = TickMs();
  int result = source_.ReadFrame(node, StopEvent.get());
  if (result == kReadFrameDeviceGone) {
    grabState_ = kGrabStateGone;
  } else if (result == kReadFrameTimeout) {
    grabState_ = kGrabStateError;
  } else if (result == kReadFrameComplete) {
    grabState_ = kGrabStateOk;
    lastGoodTick_ = noted;
  } else if (result == kReadFrameDropped) {
    // Zero means no reference time yet, so the watchdog counts from the first dropped read.
    if (lastGoodTick_ == 0) lastGoodTick_ = noted;
    if (noFrameWatch_ && !source_.TriggerMode()) {
      // The limit is in milliseconds: a 1 s exposure gives 4000, raised to 10000, and a 60 s
      // exposure gives 122000. The 64-bit factor keeps long exposures from overflowing.
      const uint64_t limit = std::max<uint64_t>(10000, 2ull * source_.ExposureUs() / 1000 + 2000);
      if (TickMs() - lastGoodTick_ > limit) {
        grabState_ = kGrabStateNoFrames;
        result = kReadFrameTimeout;
      }
    }
  }
  return result;
}

void GrabStream::RunGrabThread() {
  // Marks the end on every way out of the thread, so that PauseGrab stops waiting for an answer.
  struct EndMark {
    std::atomic<bool>& ended;
    ~EndMark() { ended = true; }
  } endMark{grabEnded_};
  if (grabRunState_ == kGrabRunning) source_.SendStartRequest();
  // Just a stop ends this wait early; a resume or the end of a hold is noticed within the
  // interval.
  auto idle = [&](int ms) {
    std::unique_lock<std::mutex> hold(FrameListLock);
    wake_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return stopping_; });
  };
  while (grabRunState_ != kGrabStopped) {
    uint32_t expected = kGrabPauseRequested;
    if (grabRunState_.compare_exchange_strong(expected, kGrabPaused)) {
      idle(100);
      continue;
    }
    uint32_t resume = kDeliveryResume;
    if (deliveryMode_.compare_exchange_strong(resume, kDeliveryFlowing)) {
      lastGoodTick_ = 0;
      continue;
    }
    if (deliveryMode_ == kDeliveryHeld || grabRunState_ == kGrabPaused) {
      idle(100);
      continue;
    }
    bool triggered = false;
    if (!source_.BoardTrigger() && source_.TriggerMode()) {
      // Each trigger allows one read: a count of 2 falls to 1 and 0 for two frames, and the next
      // pass reaches -1 and waits.
      if (--triggerCount_ < 0) {
        // Trigger sets the count outright, so the negative value left here is simply replaced. Waiting for a trigger
        // also ends for a pause or a stop, so that neither hangs on a trigger that never comes.
        std::unique_lock<std::mutex> hold(FrameListLock);
        waitingForTrigger_ = true;
        wake_.wait(hold, [&] { return TriggerEvent || stopping_ || grabRunState_ != kGrabRunning; });
        TriggerEvent = false;
        waitingForTrigger_ = false;
        continue;
      }
      triggered = true;
    }
    GrabFrame* node = TakeFreeFrame();
    if (!node) {
      std::unique_lock<std::mutex> hold(FrameListLock);
      wake_.wait(hold, [&] { return FreeFrameEvent; });
      FreeFrameEvent = false;
      // No frame came of this trigger, so it is given back for the next pass.
      if (triggered) ++triggerCount_;
      continue;
    }
    // Nodes are reused, so flags from the previous frame must not carry over.
    node->sixteenBit = node->roiFlag = node->hardwareRoiFlag = false;
    int result = GrabOneFrame(*node);
    if (result == kReadFrameRecoverable || result == kReadFrameStopped || result == kReadFrameDropped) {
      ReturnFreeFrame(node);
      if (triggered) ++triggerCount_;
      if (result == kReadFrameStopped) lastGrabResult_ = 0;
      if (result == kReadFrameRecoverable) source_.OnGrabEvent(-4);
      continue;
    }
    // Any other negative result is final: the ready event wakes the consumer, which finds the
    // stored result, and the thread ends.
    if (result < 0) {
      lastGrabResult_ = result;
      ReturnFreeFrame(node);
      std::lock_guard<std::mutex> hold(FrameListLock);
      FrameReadyEvent = true;
      wake_.notify_all();
      return;
    }
    PushReadyFrame(node);
  }
}

void GrabStream::Wake() {
  std::lock_guard<std::mutex> hold(FrameListLock);
  waked_ = true;
  wake_.notify_all();
}

// One call either delivers a frame or waits, so after a 0 the caller calls again. The ready flag
// may still stand for a frame already taken, in which case 0 comes back before the timeout.
int GrabStream::WaitFrame(const std::function<void(GrabFrame&)>& consume, uint32_t timeoutMs) {
  if (lastGrabResult_ < 0) return grabRunState_ != kGrabStopped ? -1 : 0;
  // Entering before the run state is read closes a gap: either StopStreaming sees this client and
  // waits for it, or the client sees the stop and takes no node.
  EnterClient();
  GrabFrame* node = grabRunState_ == kGrabStopped           ? nullptr
                    : latestOnly_ && !source_.TriggerMode() ? TakeNewestFrame()
                                                            : PopReadyFrame();
  if (node) {
    consume(*node);
    RecycleFrame(node);
    LeaveClient();
    return 1;
  }
  LeaveClient();
  std::unique_lock<std::mutex> hold(FrameListLock);
  auto ready = [&] { return FrameReadyEvent || stopping_ || waked_; };
  if (timeoutMs == kUsbInfinite)
    wake_.wait(hold, ready);
  else
    wake_.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
  FrameReadyEvent = waked_ = false;
  return 0;
}

int32_t GrabStream::Snap(int index) {
  if (!grabThread_ || source_.TriggerMode()) return kTransportFail;
  std::lock_guard<std::mutex> hold(SnapQueueLock);
  snapQueue_.push_back(index);
  snapPending_ = true;
  return kTransportOk;
}

int GrabStream::CaptureStill(const std::function<int()>& readStill) {
  EnterClient();
  struct Leave {
    GrabStream* stream;
    ~Leave() { stream->LeaveClient(); }
  } leave{this};
  if (!PauseGrab()) return kStillNotPaused;
  int result = readStill();
  if (result < 0) {
    lastGrabResult_ = result;
    grabRunState_ = kGrabStopped;
    std::lock_guard<std::mutex> hold(FrameListLock);
    FrameReadyEvent = true;
    wake_.notify_all();
    return result;
  }
  ResumeGrab();
  return result;
}

void GrabStream::RunCallbackThread() {
  for (;;) {
    if (grabRunState_ == kGrabStopped && lastGrabResult_ >= 0) return;
    if (lastGrabResult_ < 0) break;

    // One request is taken per pass. The atomic flag spares the lock when the queue is empty.
    int snapIndex = -1;
    if (snapPending_) {
      std::lock_guard<std::mutex> hold(SnapQueueLock);
      if (!snapQueue_.empty()) {
        snapIndex = snapQueue_.front();
        snapQueue_.erase(snapQueue_.begin());
      }
      snapPending_ = !snapQueue_.empty();
    }
    const bool snapshot = snapIndex >= 0 && snapIndex == previewIndex_;
    const bool stillElsewhere = snapIndex >= 0 && !snapshot;

    GrabFrame* node = nullptr;
    if (deliveryMode_ == kDeliveryHeld || stillElsewhere) {
      // Returns the ready nodes, so that a hold or a still at another resolution leaves no old
      // frames to deliver.
      Flush();
      if (stillElsewhere) sink_->CaptureStillAt(snapIndex);
    } else {
      node = latestOnly_ && !source_.TriggerMode() ? TakeNewestFrame() : PopReadyFrame();
    }
    if (node) {
      const bool delivered = sink_->DeliverFrame(*node, snapshot);
      RecycleFrame(node);
      if (!delivered) {
        lastGrabResult_ = kReadFrameTimeout;
        break;
      }
      // One ready event can stand for several frames, so the list is drained before waiting.
      continue;
    }
    if (snapshot) {   // not served in this pass: back to the front of the queue
      std::lock_guard<std::mutex> hold(SnapQueueLock);
      snapQueue_.insert(snapQueue_.begin(), snapIndex);
      snapPending_ = true;
    }
    std::unique_lock<std::mutex> hold(FrameListLock);
    wake_.wait_for(hold, std::chrono::milliseconds(1000), [&] { return FrameReadyEvent || stopping_; });
    FrameReadyEvent = false;
  }
  // A requested stop is not reported as a failure.
  if (grabRunState_ != kGrabStopped) sink_->OnStreamFailed(lastGrabResult_);
}
