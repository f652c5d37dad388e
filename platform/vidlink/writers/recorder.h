// The writer thread of a recording. The live path hands frames over with Push, which copies the
// frame into a bounded queue and never waits for the disk: a full queue drops the frame (counted).
// The thread only writes files (no Win32 calls); the caller learns of a failure from Push and
// failed(), and reports it on its own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vidlink/writers/frame_writer.h"

namespace vidlink {

class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder() { Stop(); }

  // Takes over an open writer and starts the thread; at most capacity frames wait for the disk.
  void Start(std::unique_ptr<FrameWriter> writer, size_t capacity);
  // Starts the thread, which first creates the file at path with the writer; frames pushed meanwhile
  // wait in the queue. A file that cannot be created fails the recording (failed(), error()).
  void Start(std::unique_ptr<FrameWriter> writer, const std::string& path, const FrameFormat& format, size_t capacity);
  // False when the frame was not taken: the queue is full, the writer failed or no recording runs.
  bool Push(const uint8_t* rows, int64_t time);
  // Writes what is queued, closes the file and ends the thread. True when every taken frame was
  // written and the file closed cleanly.
  bool Stop();

  bool running() const { return thread_.joinable(); }
  bool failed() const;
  std::string error() const;
  int64_t written() const;
  int64_t accepted() const;
  int64_t dropped() const;

 private:
  void Run();
  void Launch(std::unique_ptr<FrameWriter> writer, size_t frame_bytes, size_t capacity);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::pair<std::vector<uint8_t>, int64_t>> queue_;
  std::vector<std::vector<uint8_t>> spare_;   // buffers for reuse
  std::unique_ptr<FrameWriter> writer_;
  std::string open_path_;   // the file the thread creates first (empty: the writer came open)
  FrameFormat open_format_;
  std::thread thread_;
  size_t capacity_ = 0;
  size_t frame_bytes_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::string error_;
  int64_t written_ = 0, accepted_ = 0, dropped_ = 0;
};

}   // namespace vidlink
