/*
 * Passes frames from a caller to one thread that writes them in order. Start goes through Launch,
 * which resets the state and starts Run; Push copies a frame into queue_ and wakes Run; Stop lets
 * Run empty the queue, joins it and closes the writer. lock_ is released around the writer's Open
 * and Write, so a slow disk does not hold up Push.
 */
#include "platform/vidlink/writers/recorder.h"

#include <cstring>

namespace vidlink {

void Recorder::Start(std::unique_ptr<FrameWriter> writer, size_t capacity) {
  Stop();
  open_path_.clear();
  const size_t frame_bytes = writer->format().FrameBytes();
  Launch(std::move(writer), frame_bytes, capacity);
}

void Recorder::Start(std::unique_ptr<FrameWriter> writer, const std::string& path, const FrameFormat& format,
                     size_t capacity) {
  Stop();
  open_path_ = path;
  open_format_ = format;
  Launch(std::move(writer), format.FrameBytes(), capacity);
}

void Recorder::Launch(std::unique_ptr<FrameWriter> writer, size_t frame_bytes, size_t capacity) {
  std::lock_guard<std::mutex> hold(lock_);
  writer_ = std::move(writer);
  frame_bytes_ = frame_bytes;
  // With a capacity of 0 Push would drop every frame, so it is raised to 1.
  capacity_ = capacity < 1 ? 1 : capacity;
  stopping_ = failed_ = false;
  error_.clear();
  written_ = accepted_ = dropped_ = 0;
  // Run takes lock_ first, so it starts only once these fields are set. thread_ must not be
  // joinable here; the Stop in Start sees to that.
  thread_ = std::thread(&Recorder::Run, this);
}

bool Recorder::Push(const uint8_t* rows, int64_t time) {
  std::vector<uint8_t> buffer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!thread_.joinable() || stopping_ || failed_) return false;
    // The frame being written has already left the queue: capacity 2 means two frames waiting
    // besides it.
    if (queue_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  buffer.resize(frame_bytes_);
  std::memcpy(buffer.data(), rows, frame_bytes_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.emplace_back(std::move(buffer), time);
    ++accepted_;
  }
  wake_.notify_one();
  return true;
}

void Recorder::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!open_path_.empty()) {
    hold.unlock();
    const bool opened = writer_->Open(open_path_, open_format_);
    hold.lock();
    if (!opened) {
      failed_ = true;
      error_ = writer_->error();
    }
  }
  for (;;) {
    wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    // An empty queue after the wait means stopping_ is set, so frames queued before Stop are
    // handled first.
    if (queue_.empty()) break;
    auto item = std::move(queue_.front());
    queue_.pop_front();
    // After a failure the loop only empties the queue until Stop.
    if (!failed_) {
      hold.unlock();
      const bool ok = writer_->Write(item.first.data(), item.second);
      hold.lock();
      if (ok) {
        ++written_;
      } else {
        failed_ = true;
        error_ = writer_->error();
      }
    }
    spare_.push_back(std::move(item.first));
    if (spare_.size() > 4) spare_.pop_back();
  }
}

bool Recorder::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A second Stop also returns false, even when the first one succeeded.
    if (!thread_.joinable()) return false;
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // Only this thread uses the writer now; the lock is not held over the disk.
  const bool closed = writer_->Close();
  std::lock_guard<std::mutex> hold(lock_);
  // The first failure's reason is kept; an error on closing is recorded only when nothing failed
  // before.
  if (!closed && !failed_) {
    failed_ = true;
    error_ = writer_->error();
  }
  writer_.reset();
  queue_.clear();
  return !failed_;
}

bool Recorder::failed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return failed_;
}
std::string Recorder::error() const {
  std::lock_guard<std::mutex> hold(lock_);
  return error_;
}
int64_t Recorder::written() const {
  std::lock_guard<std::mutex> hold(lock_);
  return written_;
}
int64_t Recorder::accepted() const {
  std::lock_guard<std::mutex> hold(lock_);
  return accepted_;
}
int64_t Recorder::dropped() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dropped_;
}

}   // namespace vidlink
