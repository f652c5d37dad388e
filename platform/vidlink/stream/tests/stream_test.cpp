// The FFmpeg reader against sources that answer nothing, streams served by the ffmpeg program, and
// our own broadcast server read back by the reader and by ffprobe; all on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/vidlink/stream/media_reader.h"
#include "platform/vidlink/stream/stream_server.h"
#include "tests/support/shell_output.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A socket bound to a free port of 127.0.0.1; listening (a server that never answers) or closed
// again (nobody there).
struct Port {
  int fd = -1, number = 0;
  explicit Port(int type, bool listening) {
    fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    number = ntohs(a.sin_port);
    if (listening) {
      listen(fd, 4);
    } else {
      close(fd);
      fd = -1;
    }
  }
  ~Port() {
    if (fd >= 0) close(fd);
  }
};

// The red bar's column in a bottom-up frame of the test pattern below (its middle row).
int BarColumn(const std::vector<uint8_t>& rows, int w, int h) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  const uint8_t* row = rows.data() + stride * static_cast<size_t>(h / 2);
  int best = -1, score = -1000;
  for (int x = 0; x < w; ++x) {
    const int s = row[3 * x + 2] - (row[3 * x] + row[3 * x + 1]) / 2;
    if (s > score) score = s, best = x;
  }
  return best;
}

// Grey frames with a red bar 8 pixels wide that moves 4 pixels a frame.
std::vector<uint8_t> Pattern(int w, int h, int n) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> rows(stride * static_cast<size_t>(h), 0);
  const int bar = (n * 4) % (w - 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rows[stride * static_cast<size_t>(y) + 3 * static_cast<size_t>(x)];
      const bool red = x >= bar && x < bar + 8;
      p[0] = red ? 0 : 100, p[1] = red ? 0 : 100, p[2] = red ? 255 : 100;
    }
  return rows;
}


// The ffmpeg program serving its test picture; ended with the object.
struct FfmpegServer {
  pid_t pid = -1;
  explicit FfmpegServer(const std::vector<std::string>& args) {
    pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      freopen("/dev/null", "w", stderr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~FfmpegServer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(MediaReader, AnAddressThatAnswersNothingFailsInBoundedTimeWithAReason) {
  Port silent_tcp(SOCK_STREAM, true), nobody(SOCK_STREAM, false), silent_udp(SOCK_DGRAM, false);
  const std::string cases[] = {
      "http://127.0.0.1:" + std::to_string(silent_tcp.number) + "/live",   // accepts, never answers
      "rtsp://127.0.0.1:" + std::to_string(silent_tcp.number) + "/live",
      "http://127.0.0.1:" + std::to_string(nobody.number) + "/",   // refused
      "udp://127.0.0.1:" + std::to_string(silent_udp.number),      // no datagram ever comes
      "nosuchscheme://somewhere/",
  };
  for (const std::string& url : cases) {
    vidlink::MediaReader reader;
    const auto t = Clock::now();
    EXPECT_FALSE(reader.Open(url, vidlink::ReadLimits{1500, 1500})) << url;
    EXPECT_LT(SecondsSince(t), 5.0) << url;
    EXPECT_FALSE(reader.error().empty()) << url;
    std::vector<uint8_t> rows;
    EXPECT_FALSE(reader.Read(rows));
  }
}

// Streams as the ffmpeg program serves them: MJPEG over HTTP and MPEG-TS over UDP.
TEST(MediaReader, OpensStreamsServedByFfmpeg) {
  struct Case {
    std::string container, codec, url;
  };
  const int http = Port(SOCK_STREAM, false).number, udp = Port(SOCK_DGRAM, false).number;
  const Case cases[] = {
      {"mpjpeg", "mjpeg", "http://127.0.0.1:" + std::to_string(http) + "/"},
      {"mpegts", "mpeg2video", "udp://127.0.0.1:" + std::to_string(udp)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {
        "ffmpeg", "-nostdin", "-re",  "-f",    "lavfi", "-i",       "testsrc=size=160x120:rate=25",
        "-t",     "30",       "-c:v", c.codec, "-f",    c.container};
    if (c.container == "mpjpeg") args.insert(args.end(), {"-listen", "1"});
    args.push_back(c.url);
    FfmpegServer server(args);
    vidlink::MediaReader reader;
    // Until ffmpeg listens or sends: its start-up alone can take seconds on a busy machine.
    bool opened = false;
    for (const auto start = Clock::now(); !opened && SecondsSince(start) < 30.0;) {
      opened = reader.Open(c.url, vidlink::ReadLimits{3000, 3000});
      if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(opened) << c.url << ": " << reader.error();
    EXPECT_TRUE(reader.live()) << c.url;
    std::vector<uint8_t> rows, first;
    for (int n = 0; n < 10; ++n) {
      ASSERT_TRUE(reader.Read(rows)) << c.url << " frame " << n << ": " << reader.error();
      ASSERT_EQ(reader.width(), 160);
      ASSERT_EQ(reader.height(), 120);
      ASSERT_EQ(rows.size(), size_t{160 * 3} * 120);
      if (n == 0) first = rows;
    }
    EXPECT_NE(rows, first) << c.url << ": the picture moves";
  }
}

TEST(BroadcastAddress, ParsesWhatAUserTypes) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"http://127.0.0.1:8554/live", true, "127.0.0.1", 8554},
      {" 192.168.1.5:9000 ", true, "192.168.1.5", 9000},
      {":8080", true, "127.0.0.1", 8080},   // without a host: this computer only
      {"8081", true, "127.0.0.1", 8081},
      {"http://0.0.0.0:8082/", true, "0.0.0.0", 8082},
      {"HTTP://localhost", true, "localhost", 8090},
      {"rtsp://127.0.0.1:554/", false, "", 0},
      {"127.0.0.1:99999", false, "", 0},
      {"127.0.0.1:port", false, "", 0},
  };
  for (const Case& c : cases) {
    vidlink::BroadcastAddress a;
    std::string error;
    EXPECT_EQ(vidlink::ParseBroadcastAddress(c.text, &a, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a.host, c.host) << c.text;
      EXPECT_EQ(a.port, c.port) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  vidlink::StreamServer server;
  std::string error;
  EXPECT_FALSE(server.Start("rtsp://127.0.0.1:1/", &error));
  EXPECT_FALSE(server.running());
}

// The broadcast: viewers that come at any time see the frames move; ffprobe names the stream; a
// second server cannot take the same port; stopping ends every viewer's stream at once.
TEST(StreamServer, ServesMovingFramesThatTheReaderAndFfprobeRead) {
  constexpr int kW = 96, kH = 64;
  vidlink::StreamServer server;
  std::string error;
  ASSERT_TRUE(server.Start("http://127.0.0.1:0/", &error)) << error;
  ASSERT_GT(server.port(), 0);
  vidlink::StreamServer rival;
  EXPECT_FALSE(rival.Start("127.0.0.1:" + std::to_string(server.port()), &error));
  EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;

  std::atomic<bool> stop{false};
  std::thread camera([&] {
    for (int n = 0; !stop; ++n) {
      const std::vector<uint8_t> rows = Pattern(kW, kH, n);
      server.Push(rows.data(), kW, kH);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });

  vidlink::MediaReader viewer;
  ASSERT_TRUE(viewer.Open(server.url(), vidlink::ReadLimits{8000, 3000})) << viewer.error();
  EXPECT_TRUE(viewer.live());
  std::vector<uint8_t> rows;
  std::vector<int> bars;
  for (int n = 0; n < 15; ++n) {
    ASSERT_TRUE(viewer.Read(rows)) << n << ": " << viewer.error();
    ASSERT_EQ(viewer.width(), kW);
    ASSERT_EQ(viewer.height(), kH);
    bars.push_back(BarColumn(rows, kW, kH));
  }
  EXPECT_NE(bars.front(), bars.back()) << "the bar moves";

  const std::string probe = zv::test::Shell(
      "timeout 20 ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 " +
      server.url());
  EXPECT_EQ(probe.substr(0, probe.find('\n')), server.codec_name() == "libx264" ? "h264,96,64" : "mpeg2video,96,64");

  vidlink::MediaReader late;   // joins a running broadcast
  ASSERT_TRUE(late.Open(server.url(), vidlink::ReadLimits{8000, 3000})) << late.error();
  ASSERT_TRUE(late.Read(rows)) << late.error();
  EXPECT_EQ(late.width(), kW);
  EXPECT_GE(server.viewers(), 2);

  const auto t = Clock::now();
  server.Stop();
  EXPECT_FALSE(server.running());
  int after = 0;
  while (viewer.Read(rows) && after < 500) ++after;   // what was on the way, then the end
  EXPECT_LT(SecondsSince(t), 2.5) << "the end reaches the viewer at once, not after a time-out";
  EXPECT_TRUE(viewer.error().empty()) << viewer.error();
  stop = true;
  camera.join();
}

}   // namespace

namespace {

// A paused live video sends no new frames: the broadcast repeats the last one, so a viewer waiting
// less than the pause for its next packet keeps its picture instead of ending.
TEST(StreamServer, APausedSourceKeepsItsViewers) {
  vidlink::StreamServer server;
  std::string error;
  ASSERT_TRUE(server.Start("127.0.0.1:0", &error)) << error;
  std::atomic<bool> paused{false}, stop{false};
  std::thread camera([&] {
    for (int n = 0; !stop; ++n) {
      if (!paused) {
        const std::vector<uint8_t> rows = Pattern(64, 48, n);
        server.Push(rows.data(), 64, 48);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  vidlink::MediaReader viewer;
  ASSERT_TRUE(viewer.Open(server.url(), vidlink::ReadLimits{8000, 2500})) << viewer.error();
  std::vector<uint8_t> rows;
  ASSERT_TRUE(viewer.Read(rows)) << viewer.error();
  paused = true;
  const auto t = Clock::now();
  while (SecondsSince(t) < 6.0)
    ASSERT_TRUE(viewer.Read(rows)) << "after " << SecondsSince(t) << " s: " << viewer.error();
  stop = true;
  camera.join();
}

}   // namespace

namespace {

// A raw TCP client of 127.0.0.1: connects, sends what it is given, reads what comes.
struct Client {
  int fd = -1;
  explicit Client(int port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) close(fd);
  }
  bool Send(const std::string& text) const {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What arrives within the time, up to the end of the header or the connection.
  std::string Head(int ms) const {
    std::string got;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (got.find("\r\n\r\n") == std::string::npos && Clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[512];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
};

// Eight clients connect and send nothing (or half a request): a ninth viewer is answered at once
// and gets the stream; the silent ones are let go after their time; viewers beyond the most served
// are told why they are refused, and requests that are no GET get their answer.
TEST(StreamServer, IdleClientsDelayNoViewerAndTheNumberOfViewersIsBounded) {
  vidlink::StreamServer server;
  std::string error;
  ASSERT_TRUE(server.Start("127.0.0.1:0", &error)) << error;
  EXPECT_EQ(server.bound_address(), "http://127.0.0.1:" + std::to_string(server.port()) + "/");
  std::atomic<bool> stop{false};
  std::thread camera([&] {
    for (int n = 0; !stop; ++n) {
      const std::vector<uint8_t> rows = Pattern(64, 48, n);
      server.Push(rows.data(), 64, 48);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<Client>(server.port()));
    ASSERT_GE(idle.back()->fd, 0);
    if (i % 2) idle.back()->Send("GET / HT");   // half a request line, then silence
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto t = Clock::now();
  Client ninth(server.port());
  ASSERT_TRUE(ninth.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const std::string head = ninth.Head(2000);
  const double first = SecondsSince(t);
  std::printf("ninth viewer's first bytes after %.1f ms beside 8 idle clients\n", first * 1000);
  EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << head;
  EXPECT_LT(first, 0.2);
  vidlink::MediaReader viewer;   // and a player reads the stream beside them
  ASSERT_TRUE(viewer.Open(server.url(), vidlink::ReadLimits{8000, 3000})) << viewer.error();
  std::vector<uint8_t> rows;
  ASSERT_TRUE(viewer.Read(rows)) << viewer.error();
  // The silent clients are answered and closed after their time.
  const std::string timed_out = idle[1]->Head(4000);
  EXPECT_EQ(timed_out.rfind("HTTP/1.0 408", 0), 0u) << timed_out;

  // Bounded: the viewers served at most, then one more is refused with the reason.
  std::vector<std::unique_ptr<Client>> crowd;
  while (server.viewers() < vidlink::kMaxBroadcastViewers) {
    crowd.push_back(std::make_unique<Client>(server.port()));
    ASSERT_TRUE(crowd.back()->Send("GET / HTTP/1.0\r\n\r\n"));
    ASSERT_EQ(crowd.back()->Head(2000).rfind("HTTP/1.0 200", 0), 0u);
  }
  Client refused(server.port());
  ASSERT_TRUE(refused.Send("GET / HTTP/1.0\r\n\r\n"));
  std::string answer = refused.Head(2000);
  EXPECT_EQ(answer.rfind("HTTP/1.0 503", 0), 0u) << answer;
  char rest[256] = {};
  const ssize_t n = recv(refused.fd, rest, sizeof rest - 1, 0);
  answer += std::string(rest, static_cast<size_t>(std::max<ssize_t>(n, 0)));
  EXPECT_NE(answer.find("serves " + std::to_string(vidlink::kMaxBroadcastViewers) + " viewers at most"),
            std::string::npos)
      << answer;
  crowd.clear();   // viewers that leave make room again
  Client other(server.port());
  ASSERT_TRUE(other.Send("POST / HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(other.Head(2000).rfind("HTTP/1.0 405", 0), 0u);
  stop = true;
  camera.join();
}

TEST(HttpRequest, TellsAGetFromWhatIsNot) {
  const struct {
    const char* bytes;
    vidlink::HttpRequest want;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", vidlink::HttpRequest::kGet},
      {"GET /live HTTP/1.0\n\n", vidlink::HttpRequest::kGet},
      {"GET / HTTP/1.1\r\nHost: x\r\n", vidlink::HttpRequest::kIncomplete},
      {"", vidlink::HttpRequest::kIncomplete},
      {"HEAD / HTTP/1.1\r\n\r\n", vidlink::HttpRequest::kOtherMethod},
      {"GETX / HTTP/1.1\r\n\r\n", vidlink::HttpRequest::kOtherMethod},
      {"GET /\r\n\r\n", vidlink::HttpRequest::kMalformed},
      {"\x16\x03\x01\x02", vidlink::HttpRequest::kMalformed},   // a TLS hello
      {"get / HTTP/1.1\r\n\r\n", vidlink::HttpRequest::kMalformed},
  };
  for (const auto& c : cases) EXPECT_EQ(vidlink::ReadHttpRequest(c.bytes, 8192), c.want) << c.bytes;
  EXPECT_EQ(vidlink::ReadHttpRequest(std::string(8192, 'A'), 8192), vidlink::HttpRequest::kMalformed);
}

}   // namespace
