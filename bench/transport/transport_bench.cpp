// Frames per second and processor time per frame of the USB transport and the grab thread, streaming
// full-resolution frames from the simulated reference camera at its top frame rate. The simulator's own
// rendering runs on its streamer thread and is measured apart.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "driver/core/simulator/tests/sim_fixture.h"
#include "driver/core/streaming/grab_stream.h"
#include "driver/core/streaming/transport_frame_source.h"

namespace {

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

int g_instance = 100;

// The simulator's cost alone: rendering one frame of the moving scene.
void BM_SimulatorRenderFrame(benchmark::State& state) {
  SimulatedCamera camera(SimOmbrel48362KPA());
  SimulatedCamera::SensorState s{};
  s.width = 1920, s.height = 1200, s.bytesPerPixel = static_cast<uint32_t>(state.range(0));
  s.exposureUs = 20000, s.gainLinear = 1;
  std::vector<uint8_t> frame;
  uint32_t n = 0;
  for (auto _ : state) {
    camera.RenderFrame(s, n++, frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_SimulatorRenderFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The transport alone: ReadFrame on this thread; its processor time is this thread's. It includes the
// simulated device's copy into the read buffers, which runs on the thread that starts a read.
void BM_TransportReadFrame(benchmark::State& state) {
  const bool high = state.range(0) == 2;
  SimulatedOmbrel sim(g_instance++);
  if (!sim.BringUp() || !sim.StartSensor(0, high, 244)) {
    state.SkipWithError("bring-up failed");
    return;
  }
  auto stop = sim.transport->device()->CreateStopEvent();
  std::vector<uint8_t> frame(sim.frameBytes);
  sim.transport->ReadFrame(frame.data(), stop.get(), CEzusbOmbrel::kTransferSize, sim.frameBytes, 6000);
  int64_t complete = 0;
  const double cpu0 = ThreadCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (sim.transport->ReadFrame(frame.data(), stop.get(), CEzusbOmbrel::kTransferSize, sim.frameBytes, 6000) ==
        kReadFrameComplete)
      ++complete;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = ThreadCpuSeconds() - cpu0;
  sim.transport->SetRunState(0);   // the firmware model outlives the benchmark: stop its streaming
  state.counters["fps"] = complete / wall;
  state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / std::max<int64_t>(complete, 1);
  state.counters["core_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_TransportReadFrame)->Arg(1)->Arg(2)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

// Transport and grab thread together, frames pulled with WaitFrame: the process's processor time less
// the simulator's rendering.
void BM_GrabThreadPull(benchmark::State& state) {
  SimulatedOmbrel sim(g_instance++);
  if (!sim.BringUp() || !sim.StartSensor(0, false, 244)) {
    state.SkipWithError("bring-up failed");
    return;
  }
  sim.transport->SetRunState(0);
  TransportFrameSource source(*sim.transport, 1920, 1200, false);
  GrabStream stream(source, sim.transport->device()->CreateStopEvent(), source.frameBytes());
  stream.StartStreaming(false);
  while (stream.WaitFrame([](const GrabFrame&) {}, 1000) != 1) {
  }
  int64_t frames = 0;
  const double cpu0 = ProcessCpuSeconds(), render0 = sim.camera->RenderCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    while (stream.WaitFrame([](const GrabFrame& f) { benchmark::DoNotOptimize(f.buffer.data()); }, 1000) != 1) {
    }
    ++frames;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double render = sim.camera->RenderCpuSeconds() - render0;
  const double cpu = ProcessCpuSeconds() - cpu0 - render;
  stream.StopStreaming();
  sim.transport->SetRunState(0);
  state.counters["fps"] = frames / wall;
  state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / frames;
  state.counters["core_percent"] = 100.0 * cpu / wall;
  state.counters["sim_ms_per_frame"] = 1000.0 * render / frames;
}
BENCHMARK(BM_GrabThreadPull)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
