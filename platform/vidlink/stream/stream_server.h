// The broadcast of a running graph: the frames pushed in are encoded as H.264 (MPEG-2 video where
// the H.264 encoder is missing) in an MPEG transport stream and served over HTTP to every viewer
// that connects to the address (http://host:port/, any path). Viewers that join later start at a
// key frame with the stream's tables in front, so any player (ffplay, ffprobe, this program's
// "Open Broadcast") reads it. Every connection is served on its own with a time limit for its
// request, so a client that sends nothing or reads slowly holds up no other viewer. Encoding and sending run on threads
// of the server's own; Push only copies the newest frame, so the live picture never waits for the network. Portable: no
// Win32 here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vidlink {

struct BroadcastAddress {
  std::string host;   // an IPv4 address or a host name; 0.0.0.0 for every interface
  int port = 0;       // 0: a free port the system picks
};

// "http://host:port/path", "host:port", ":port" or "port"; false with the reason for anything else.
// Without a host the broadcast is served to this computer only (127.0.0.1): other computers see it
// when the address names an interface of theirs or 0.0.0.0 (every interface).
bool ParseBroadcastAddress(const std::string& text, BroadcastAddress* address, std::string* error);

// The most viewers served at once; one more is answered "503 Service Unavailable" with the reason.
constexpr int kMaxBroadcastViewers = 16;

// What the bytes a client sent so far ask for: a GET, another method, no HTTP request at all, or
// nothing yet (the request line and headers end at the first blank line; `limit` bytes at most).
enum class HttpRequest { kIncomplete, kGet, kOtherMethod, kMalformed };
HttpRequest ReadHttpRequest(const std::string& bytes, size_t limit);

class StreamServer {
 public:
  StreamServer();
  ~StreamServer();
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  // Listens on the address; false with the reason (a bad address, a port in use) when it cannot.
  bool Start(const std::string& address, std::string* error);
  // Ends the broadcast: every viewer's connection is closed (its player sees the end of the stream).
  void Stop();
  bool running() const;
  // The port listened on, the address viewers open, and the address listened on as the user chose
  // it (http://0.0.0.0:8090/ for every interface).
  int port() const;
  std::string url() const;
  std::string bound_address() const;
  // The newest frame: 24-bit rows (blue, green, red), bottom row first, each padded to 4 bytes.
  void Push(const uint8_t* rows, int width, int height);
  // The source's frames a second, which the stream's header claims (25 until it is set); taken when
  // the encoder opens, at the first frame and at a change of the frame size.
  void SetFrameRate(double fps);
  // Viewers connected now, frames encoded so far, and the encoder's name ("libx264", "mpeg2video").
  int viewers() const;
  int64_t frames_encoded() const;
  std::string codec_name() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}   // namespace vidlink
