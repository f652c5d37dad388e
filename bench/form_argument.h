// The benchmark programs' --form=plain|avx2|avx512 argument: which vector form of the measured loops
// runs, so the narrower forms can be timed on a processor that has the wider ones.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace zv::bench {

// Takes every --form= argument out of argv (the rest is left for the benchmark library) and returns
// the last one's value, or "" when there is none; a given form is noted in the run's context.
inline std::string TakeFormArgument(int& argc, char** argv) {
  std::string form;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--form=", 7) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    form = argv[i] + 7;
    benchmark::AddCustomContext("form", form);
  }
  argc = kept;
  return form;
}

}   // namespace zv::bench
