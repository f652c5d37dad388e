// What both focus benchmarks share: the engine's host for file jobs on one processor, and starting a
// program (enfuse, or the benchmark itself as one fusion job) directly, without a shell, with one
// OpenMP thread, timed as a whole process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "app/focus/engine/edf.h"

extern char** environ;

namespace focus_bench {

// One processor, so the engine runs on its worker alone; files are read with OpenCV's codecs into
// bottom-up 24-bit blocks, as the application's image library gives them.
class DoneHost : public EdfStdHost {
 public:
  int ProcessorCount() override { return 1; }
  bool IsWindow(void* w) override { return w == this; }
  void PostProgress(void*, uintptr_t value, intptr_t code) override {
    std::lock_guard l(m_);
    if (code < 0 || (code == 0 && value != 0)) done_ = true, code_ = int32_t(code), result_ = value;
    cv_.notify_all();
  }
  PackedDib* OpenImage(const char16_t* path) override {
    const std::string name(path, path + std::char_traits<char16_t>::length(path));   // ASCII temp paths
    const cv::Mat img = cv::imread(name, cv::IMREAD_COLOR);
    if (img.empty()) return nullptr;
    // Every row is written below, so the block is not zeroed first.
    PackedDib* dib = dib_create_for_writing(img.cols, img.rows, 24);
    if (!dib) return nullptr;
    for (int y = 0; y < img.rows; ++y) std::memcpy(dib_row(dib, y), img.ptr(y), size_t(img.cols) * 3);
    return dib;
  }
  // The result's code (0 or an error) and, for a file job, its block.
  int32_t Wait(uintptr_t* result = nullptr) {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return done_; });
    done_ = false;
    if (result) *result = result_;
    return code_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  int32_t code_ = 0;
  uintptr_t result_ = 0;
};

struct Run {
  double wall = 0, cpu = 0;   // seconds
  int exit_code = -1;         // -1: not started, or ended by a signal
  bool ok() const { return exit_code == 0; }
};

// Starts a program with one thread for OpenMP, its output discarded, and waits for it.
inline Run RunWithOneThread(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = {"OMP_NUM_THREADS=1"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Run r;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) == pid) {
      if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
      r.cpu =
          double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    }
  }
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

}   // namespace focus_bench
