// The tests' calls of the system's own programs (ffprobe, ffmpeg, python3): what a shell command
// prints, without the line ends after it.
#pragma once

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

}   // namespace zv::test
