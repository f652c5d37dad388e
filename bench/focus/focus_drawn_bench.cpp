// Focus stacking over series drawn at random (focus_series::Draw: any size, 5 to 20 frames, 0.5 to 2 px
// of blur a frame, random steps, slopes and bumps, textures from fine noise to smooth gradients, sensor
// noise, grey or colour, small shifts): every method of the engine and enfuse with the same settings
// (contrast weight only, hard masks, a 5 x 5 contrast window), each as a whole process that reads the
// frames from TIFF files and writes the result as one, started the same way (no shell) with one thread.
// Each result is scored against the true scene (PSNR over the channels, mean SSIM of the channels,
// without a margin of a sixteenth of the shorter side); the table ends with each method's worst series
// and the largest shortfall of the best method against enfuse.
//
//   taskset -c 7 build/bench/focus_drawn_bench [--series N] [--first SEED] [--methods 0123hnrc] [--min-side PX]
//   [--max-side PX]
//       [--stack DEPTHMAP,ISLANDS,LOWPASS,HIGHPASS,CONTRAST]   (the pyramid stack's settings; the wizard's
//       defaults 3,5,250,750,5 unless given) [--classic WxH,FRAMES]   (the steps-and-slopes series of the
//       engine's tests instead of drawn ones) [--keep DIR]   (the last series' frames, results and scene
//       stay in DIR) [--apart]   (series of focus_apart::Make instead: disc blur, own scenes and seeds)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "app/focus/engine/edf.h"
#include "app/focus/engine/focus_series.h"
#include "bench/focus/apart_series.h"
#include "bench/focus/focus_bench_support.h"

namespace {

// The pyramid methods with neutral gains, the frequency method without reference search, the pyramid
// stack with the wizard's defaults.
EdfParams g_stack{{3, 5, 250, 750, 5, 10}};
EdfParams MethodParams(int method) {
  return method == 2 ? EdfParams{{0, 0, 0, 0, 0, 0}} : method == 3 ? g_stack : EdfParams{{100, 100, 100, 0, 0, 10}};
}

// Column letters: 0 to 3 the methods with the settings above; h the pyramid stack with the wizard's
// settings nearest to enfuse's, the least sharpening and stretch its sliders give (Highpass 900,
// Contrast 1); n the pyramid stack with enfuse's own settings, no sharpening (Highpass 1000, a window
// of 1 at every frequency) and no stretch beyond the histogram's ends (Contrast 0), outside the
// wizard's slider ranges but accepted by the engine; r the reference blend below with enfuse's 5 x 5
// contrast window, c the same with the contrast of one cell (neither is a method of the engine, so
// neither counts as the best method); a and s are select and the pyramid stack with the wizard's
// defaults as above, after the engine's shift-and-scale alignment of the frames.
int ColumnMethod(char c) {
  if (c == 'a') return int(edf_mode(0, EdfAlignShiftScale));
  if (c == 's') return int(edf_mode(3, EdfAlignShiftScale));
  return c == 'n' || c == 'h' ? 3 : c - '0';
}
EdfParams ColumnParams(char c) {
  if (c == 'h') return EdfParams{{3, 5, 250, 900, 1, 10}};
  if (c == 'a' || c == 's') return MethodParams(c == 'a' ? 0 : 3);
  return c == 'n' ? EdfParams{{3, 5, 250, 1000, 0, 10}} : MethodParams(c - '0');
}

using focus_bench::DoneHost;
using focus_bench::Run;

// --fuse MODE P0 .. P5 OUTPUT INPUT...: one file job of the engine as a process of its own (MODE is the
// method, or the whole mode word with the alignment in its bits 8 to 11).
int FuseCommand(int argc, char** argv) {
  if (argc < 11) return std::fprintf(stderr, "usage: --fuse METHOD P0..P5 OUTPUT INPUT...\n"), 2;
  const int mode = std::atoi(argv[2]);
  EdfParams params{};
  for (int i = 0; i < 6; ++i) params.v[i] = std::atoi(argv[3 + i]);
  DoneHost host;
  edf_set_host(&host);
  edf_start();
  std::vector<std::u16string> names;
  for (int i = 10; i < argc; ++i) names.emplace_back(argv[i], argv[i] + std::strlen(argv[i]));
  std::vector<const char16_t*> paths;
  for (const auto& n : names) paths.push_back(n.c_str());
  edf_fuse_files(paths.data(), paths.size(), edf_mode(mode & 0xFF, (mode >> 8) & 0xF), &params, &host);
  uintptr_t block = 0;
  const int32_t code = host.Wait(&block);
  edf_stop();
  if (code != 0 || !block) return std::fprintf(stderr, "fusion failed: %d\n", int(code)), 1;
  PackedDib* dib = reinterpret_cast<PackedDib*>(block);
  cv::Mat img(std::abs(dib->biHeight), dib->biWidth, CV_8UC3);
  for (int y = 0; y < img.rows; ++y) std::memcpy(img.ptr(y), dib_row(dib, y), size_t(img.cols) * 3);
  dib_free(dib);
  return cv::imwrite(argv[9], img) ? 0 : 1;
}

// --reference WINDOW OUTPUT INPUT...: the plain form of what enfuse does with these settings, as a
// yardstick for the engine's pyramid stack: each pixel's mask is 1 for the frame whose grey (the mean
// of the three channels) has the highest variance in a WINDOW x WINDOW square around it (the first on
// ties), 0 for the others; every frame's Laplacian pyramid is weighted by the Gaussian pyramid of its
// mask, the sums collapsed, rounded and clamped. The levels follow the engine's rule (halving while
// the smaller side of the level below stays at least 8 cells, at most 12 levels).
int ReferenceCommand(int argc, char** argv) {
  if (argc < 5) return std::fprintf(stderr, "usage: --reference WINDOW OUTPUT INPUT...\n"), 2;
  const int window = std::max(1, std::atoi(argv[2]));
  std::vector<cv::Mat> frames;
  for (int i = 4; i < argc; ++i) {
    cv::Mat f = cv::imread(argv[i], cv::IMREAD_COLOR);
    if (f.empty() || (!frames.empty() && f.size() != frames[0].size()))
      return std::fprintf(stderr, "cannot read %s\n", argv[i]), 1;
    frames.push_back(f);
  }
  const cv::Size size = frames[0].size();
  int levels = 1;
  while (levels < 12 && std::min(size.width, size.height) >> (levels + 1) >= 8) ++levels;
  cv::Mat best(size, CV_32F, cv::Scalar(-1)), index(size, CV_16S, cv::Scalar(0)), grey, mean, square;
  for (size_t i = 0; i < frames.size(); ++i) {
    cv::Mat f;
    frames[i].convertTo(f, CV_32FC3, 1.0 / 3);
    cv::transform(f, grey, cv::Matx13f(1, 1, 1));
    cv::Mat variance;
    if (window == 1) {
      // One cell: the squared band-pass of the grey, the engine's own measure at its finest level.
      cv::pyrDown(grey, mean);
      cv::pyrUp(mean, square, grey.size());
      variance = grey - square;
      variance = variance.mul(variance);
    } else {
      cv::blur(grey, mean, cv::Size(window, window));
      cv::blur(grey.mul(grey), square, cv::Size(window, window));
      variance = square - mean.mul(mean);
    }
    for (int y = 0; y < size.height; ++y) {
      const float* v = variance.ptr<float>(y);
      float* b = best.ptr<float>(y);
      int16_t* k = index.ptr<int16_t>(y);
      for (int x = 0; x < size.width; ++x)
        if (v[x] > b[x]) b[x] = v[x], k[x] = int16_t(i);
    }
  }
  std::vector<cv::Mat> acc(size_t(levels) + 1), g(size_t(levels) + 1), m(size_t(levels) + 1);
  cv::Mat up, w3;
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i].convertTo(g[0], CV_32FC3);
    cv::compare(index, int(i), m[0], cv::CMP_EQ);
    m[0].convertTo(m[0], CV_32F, 1.0 / 255);
    for (int l = 0; l < levels; ++l)
      cv::pyrDown(g[size_t(l)], g[size_t(l) + 1]), cv::pyrDown(m[size_t(l)], m[size_t(l) + 1]);
    for (int l = 0; l <= levels; ++l) {
      cv::Mat band = g[size_t(l)];
      if (l < levels) cv::pyrUp(g[size_t(l) + 1], up, band.size()), band = band - up;
      cv::cvtColor(m[size_t(l)], w3, cv::COLOR_GRAY2BGR);
      if (acc[size_t(l)].empty()) acc[size_t(l)] = cv::Mat::zeros(band.size(), CV_32FC3);
      cv::accumulateProduct(band, w3, acc[size_t(l)]);
    }
  }
  cv::Mat r = acc[size_t(levels)];
  for (int l = levels - 1; l >= 0; --l) cv::pyrUp(r, up, acc[size_t(l)].size()), r = up + acc[size_t(l)];
  cv::Mat out;
  r.convertTo(out, CV_8UC3);   // rounds and saturates
  return cv::imwrite(argv[3], out) ? 0 : 1;
}

// Starts a program with one thread for OpenMP and waits for it: wall and processor seconds.
Run Spawn(const std::vector<std::string>& args) {
  return focus_bench::RunWithOneThread(args);
}

struct Cell {
  focus_series::Fidelity f;
  double cpu = 0;
  bool ok = false;
};

// The score of a result of frames that moved: every method (and enfuse) may give its result in the
// geometry of another frame than the first, in which the scene is drawn, so the result is first moved
// back by the translation that phase correlation finds between it and the scene (when that lies within
// the frames' own movement; of the two signs the better), then scored as a still series' result is.
// Only the series made apart are scored so (they move by up to 3 px); the drawn ones, which move by
// under a pixel, keep the plain score their recorded figures were made with.
focus_series::Fidelity MovedScore(const cv::Mat& img, const cv::Mat& scene, int border, double shift) {
  focus_series::Fidelity best = focus_series::Score(img, scene, border);
  cv::Mat a, b, wa, wb;
  cv::cvtColor(img, a, cv::COLOR_BGR2GRAY), cv::cvtColor(scene, b, cv::COLOR_BGR2GRAY);
  a.convertTo(wa, CV_64F), b.convertTo(wb, CV_64F);
  cv::Mat window;
  cv::createHanningWindow(window, a.size(), CV_64F);
  const cv::Point2d t = cv::phaseCorrelate(wb, wa, window);
  if (std::hypot(t.x, t.y) > 2 * shift + 1) return best;
  for (const double sign : {-1.0, 1.0}) {
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, sign * t.x, 0, 1, sign * t.y);
    cv::Mat moved;
    cv::warpAffine(img, moved, m, img.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT_101);
    const focus_series::Fidelity f = focus_series::Score(moved, scene, border);
    if (f.psnr > best.psnr) best = f;
  }
  return best;
}

}   // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  if (argc > 1 && std::strcmp(argv[1], "--fuse") == 0) return FuseCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--reference") == 0) return ReferenceCommand(argc, argv);
  int count = 12, min_side = 480, max_side = 1400;
  unsigned first = 1;
  std::string methods = "0123hn";
  int classic[3] = {0, 0, 0};
  std::string keep;
  bool apart = false;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--apart")) apart = true, min_side = 600, max_side = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--apart"))
      --i;   // a flag without a value
    else if (!std::strcmp(argv[i], "--series"))
      count = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--first"))
      first = unsigned(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--methods"))
      methods = argv[i + 1];
    else if (!std::strcmp(argv[i], "--max-side"))
      max_side = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--min-side"))
      min_side = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--keep"))
      keep = argv[i + 1];
    else if (!std::strcmp(argv[i], "--classic"))
      std::sscanf(argv[i + 1], "%dx%d,%d", &classic[0], &classic[1], &classic[2]);
    else if (!std::strcmp(argv[i], "--stack"))
      std::sscanf(argv[i + 1], "%d,%d,%d,%d,%d", &g_stack.v[0], &g_stack.v[1], &g_stack.v[2], &g_stack.v[3],
                  &g_stack.v[4]);
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto dir = keep.empty()
                       ? std::filesystem::temp_directory_path() / ("zv_focus_drawn_" + std::to_string(getpid()))
                       : std::filesystem::path(keep);
  std::filesystem::create_directories(dir);
  const int columns = int(methods.size()) + 1;   // the methods, then enfuse
  std::vector<std::vector<Cell>> table;
  std::vector<focus_series::Drawn> drawn;
  std::printf("%-4s %-11s %-3s %-5s %-5s %-5s %-4s", "seed", "size", "n", apart ? "disc" : "blur", "noise", "shift",
              "grey");
  if (apart) std::printf(" %-14s", "relief");
  for (char m : methods) std::printf(" | method %c dB / SSIM / s ", m);
  std::printf(" | enfuse dB / SSIM / s\n");
  for (int k = 0; k < count; ++k) {
    focus_series::Drawn d = focus_series::Draw(first + unsigned(k), min_side, max_side);
    focus_series::Series s;
    focus_apart::Conditions a;
    if (apart) {
      // Conditions of their own; the table shows the disc radius a frame, and as noise the deviation of
      // the read and shot noise at mid-grey.
      a = focus_apart::Draw(first + unsigned(k), min_side, max_side);
      focus_apart::Made m = focus_apart::Make(a);
      s.scene = m.scene, s.depth = m.depth, s.frames = std::move(m.frames);
      d = focus_series::Drawn{};
      d.seed = a.seed, d.width = a.width, d.height = a.height, d.frames = a.frames;
      d.blur_per_frame = a.radius_per_frame, d.shift = a.shift, d.grey = a.grey;
      d.noise = std::sqrt(a.read_noise * a.read_noise + a.shot_gain * 128);
    } else if (classic[0] > 0) {
      // The steps-and-slopes series of the engine's tests and first benchmark, at the size given.
      focus_series::Options o;
      o.width = d.width = classic[0], o.height = d.height = classic[1], o.frames = d.frames = classic[2];
      o.seed = 12345 + unsigned(k);
      d.blur_per_frame = o.blur_per_frame, d.noise = 0, d.shift = 0, d.grey = false;
      s = focus_series::Make(o);
    } else {
      s = focus_series::MakeDrawn(d);
    }
    const int border = std::max(8, std::min(d.width, d.height) / 16);
    std::vector<std::string> files;
    for (int i = 0; i < d.frames; ++i) {
      files.push_back((dir / ("frame" + std::to_string(i) + ".tif")).string());
      cv::imwrite(files.back(), s.frames[size_t(i)]);
    }
    std::vector<Cell> row(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const std::string out = (dir / ("out" + std::to_string(c) + ".tif")).string();
      std::filesystem::remove(out);
      std::vector<std::string> args;
      if (c < int(methods.size()) && (methods[size_t(c)] == 'r' || methods[size_t(c)] == 'c')) {
        args = {self, "--reference", methods[size_t(c)] == 'r' ? "5" : "1", out};
      } else if (c < int(methods.size())) {
        const int m = ColumnMethod(methods[size_t(c)]);
        const EdfParams p = ColumnParams(methods[size_t(c)]);
        args = {self, "--fuse", std::to_string(m)};
        for (int32_t v : p.v) args.push_back(std::to_string(v));
        args.push_back(out);
      } else {
        args = {"enfuse",
                "--exposure-weight=0",
                "--saturation-weight=0",
                "--contrast-weight=1",
                "--hard-mask",
                "--contrast-window-size=5",
                "-o",
                out};
      }
      args.insert(args.end(), files.begin(), files.end());
      const Run r = Spawn(args);
      const cv::Mat img = cv::imread(out, cv::IMREAD_COLOR);
      Cell& cell = row[size_t(c)];
      cell.cpu = r.cpu;
      cell.ok = r.ok() && !img.empty() && img.size() == s.scene.size();
      if (cell.ok)
        cell.f = apart && d.shift > 0 ? MovedScore(img, s.scene, border, d.shift)
                                      : focus_series::Score(img, s.scene, border);
    }
    std::printf("%-4u %4dx%-6d %-3d %-5.2f %-5.2f %-5.2f %-4s", d.seed, d.width, d.height, d.frames, d.blur_per_frame,
                d.noise, d.shift, d.grey ? "yes" : "no");
    if (apart) std::printf(" %-14s", focus_apart::ReliefName(a.relief));
    for (const Cell& c : row) {
      if (c.ok)
        std::printf(" | %6.2f / %.3f / %5.2f   ", c.f.psnr, c.f.ssim, c.cpu);
      else
        std::printf(" | %-24s", "failed");
    }
    std::printf("\n");
    std::fflush(stdout);
    table.push_back(row);
    drawn.push_back(d);
    if (keep.empty()) {
      for (const auto& f : files) std::filesystem::remove(f);
    } else {
      cv::imwrite((dir / "scene.tif").string(), s.scene);   // the frames and results stay beside it
    }
  }
  if (keep.empty()) std::filesystem::remove_all(dir);
  // Each program's own start-up (loading its libraries), from a run that does nothing: this program
  // loads the whole of OpenCV, enfuse its few libraries. The net ratios leave both out.
  double start[2] = {1e9, 1e9};
  for (int i = 0; i < 3; ++i) {
    start[0] = std::min(start[0], Spawn({self, "--fuse"}).cpu);
    start[1] = std::min(start[1], Spawn({"enfuse", "--version"}).cpu);
  }
  std::printf("\nstart-up (processor s): engine %.2f, enfuse %.2f\n", start[0], start[1]);
  // Worst series of each column, then the best method's largest shortfall against enfuse.
  std::printf(
      "worst series (PSNR, its SSIM, seed; lowest SSIM; processor time / enfuse's, largest whole and net of "
      "start-up, and over all series):\n");
  for (int c = 0; c < columns; ++c) {
    size_t worst = 0, worst_ssim = 0;
    double ratio = 0, net = 0, sum = 0, enfuse_sum = 0;
    for (size_t k = 0; k < table.size(); ++k) {
      if (table[k][size_t(c)].f.psnr < table[worst][size_t(c)].f.psnr) worst = k;
      if (table[k][size_t(c)].f.ssim < table[worst_ssim][size_t(c)].f.ssim) worst_ssim = k;
      const double e = table[k][size_t(columns - 1)].cpu, t = table[k][size_t(c)].cpu;
      const double own = c + 1 < columns ? start[0] : start[1];
      if (e > 0) ratio = std::max(ratio, t / e);
      if (e > start[1]) net = std::max(net, (t - own) / (e - start[1]));
      sum += t - own, enfuse_sum += e - start[1];
    }
    const char* name = c < int(methods.size()) ? "method" : "enfuse";
    std::printf("  %s %c: %6.2f dB / %.3f (seed %u); SSIM %.3f (seed %u); time ratio %.2f, net %.2f, all %.2f\n", name,
                c < int(methods.size()) ? methods[size_t(c)] : ' ', table[worst][size_t(c)].f.psnr,
                table[worst][size_t(c)].f.ssim, drawn[worst].seed, table[worst_ssim][size_t(c)].f.ssim,
                drawn[worst_ssim].seed, ratio, net, enfuse_sum > 0 ? sum / enfuse_sum : 0.0);
  }
  // The best method's largest shortfall against enfuse: over every column, and over the columns whose
  // settings the wizard's sliders can give (all but n).
  for (const bool wizard : {false, true}) {
    double gap_db = -1e9, gap_ssim = -1e9;
    unsigned gap_seed = 0, gap_ssim_seed = 0;
    bool any = false;
    for (size_t k = 0; k < table.size(); ++k) {
      double best_db = 0, best_ssim = 0;
      for (int c = 0; c + 1 < columns; ++c) {
        if (std::strchr("rc", methods[size_t(c)]) || (wizard && methods[size_t(c)] == 'n')) continue;
        any = true;
        best_db = std::max(best_db, table[k][size_t(c)].f.psnr);
        best_ssim = std::max(best_ssim, table[k][size_t(c)].f.ssim);
      }
      const Cell& e = table[k][size_t(columns - 1)];
      if (e.f.psnr - best_db > gap_db) gap_db = e.f.psnr - best_db, gap_seed = drawn[k].seed;
      if (e.f.ssim - best_ssim > gap_ssim) gap_ssim = e.f.ssim - best_ssim, gap_ssim_seed = drawn[k].seed;
    }
    if (any)
      std::printf("best method%s under enfuse, worst series: %.2f dB (seed %u), SSIM %.4f (seed %u)\n",
                  wizard ? " within the wizard's settings" : "", gap_db, gap_seed, gap_ssim, gap_ssim_seed);
  }
  return 0;
}
