// The tests' calls of the system's own programs (ffprobe, ffmpeg, python3): what a shell command
// prints, without the line ends after it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace zv::test {

inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Waits until a program of the host listens on the TCP port (a server started in the background, such
// as ffmpeg -listen, which takes its one client only once it listens); false when `timeout_ms` passed
// first. Read from the kernel's socket tables: a trial connection would be that one client.
inline bool WaitForTcpListener(int port, int timeout_ms) {
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", static_cast<unsigned>(port) & 0xFFFFu);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      FILE* f = std::fopen(table, "r");
      if (!f) continue;
      char line[512], local[128], remote[128], state[8];
      bool listening = false;
      while (!listening && std::fgets(line, sizeof line, f))
        listening = std::sscanf(line, "%*s %127s %127s %7s", local, remote, state) == 3 && std::string(state) == "0A" &&
                    std::string(local).size() > 5 &&
                    std::string(local).compare(std::string(local).size() - 5, 5, want) == 0;
      std::fclose(f);
      if (listening) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(50 * 1000);
  }
}

}   // namespace zv::test
