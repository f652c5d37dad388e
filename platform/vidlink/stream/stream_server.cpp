/*
 * Frames handed to Push are turned into one MPEG transport stream that is sent over HTTP to
 * several viewers. Push leaves the newest frame in a shared slot. The encoding thread takes it
 * from there, encodes it and multiplexes the packets, whose bytes come back through Write and go
 * to each joined viewer's socket. A second thread accepts connections, reads their requests and
 * adds viewers, who get no stream bytes until the next key frame. The slot and the viewer list
 * have a mutex each, while the encoder and multiplexer belong to the encoding thread alone. Stop
 * joins both threads before it closes the viewers.
 */
#include "platform/vidlink/stream/stream_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vidlink/stream/ffmpeg.h"

namespace vidlink {
namespace {

// 8u << 20 is 8388608 bytes, counted for each viewer separately.
constexpr size_t kMaxBacklog = 8u << 20;   // bytes a slow viewer may fall behind before it is dropped
constexpr int kMuxBuffer = 188 * 64;       // whole transport packets
constexpr int kTicks = 90000;              // the transport stream's clock
constexpr int64_t kRepeatMs = 1000;        // the last frame again after this long without a new one
constexpr int64_t kRequestMs = 2000;       // the time a new connection has to send its request
constexpr size_t kMaxRequest = 8192;       // the longest request read
constexpr size_t kMaxWaiting = 32;         // connections that may be sending their request at once

// The limit of five digits keeps std::stoi from overflowing on what passes here. Values such as
// 70000 still pass, so the caller checks the range.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}   // namespace

HttpRequest ReadHttpRequest(const std::string& bytes, size_t limit) {
  // npos is the largest size_t, so the minimum is whichever blank line was found first, and npos
  // only when there is neither kind. Bare line feeds are accepted as well as CR LF.
  const size_t end = std::min(bytes.find("\r\n\r\n"), bytes.find("\n\n"));
  if (end == std::string::npos) {
    if (bytes.size() >= limit) return HttpRequest::kMalformed;
    // A request line that cannot be one is refused at once, without waiting for the rest.
    const size_t line = bytes.find_first_of("\r\n");
    // With no line break yet, find_first_of gives npos and substr takes all the bytes received so
    // far.
    const std::string first = bytes.substr(0, line);
    for (unsigned char c : first)
      if (c < 0x20 && c != '\t') return HttpRequest::kMalformed;
    return HttpRequest::kIncomplete;
  }
  const std::string line = bytes.substr(0, std::min(bytes.find_first_of("\r\n"), end));
  // METHOD SP target SP HTTP/x.y
  const size_t a = line.find(' ');
  const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  // For "GET /live HTTP/1.1" a is 3 and b is 9, so the version is compared from index 10. A
  // missing method, an empty target or a missing second space is malformed. When there is no space
  // at all, b is npos too, which the second test catches before b + 1 is used.
  if (a == 0 || b == std::string::npos || b == a + 1 || line.compare(b + 1, 5, "HTTP/") != 0)
    return HttpRequest::kMalformed;
  // Methods are upper case only: "get / HTTP/1.0" is malformed, not another method.
  for (size_t i = 0; i < a; ++i)
    if (line[i] < 'A' || line[i] > 'Z') return HttpRequest::kMalformed;
  return line.compare(0, a, "GET") == 0 && a == 3 ? HttpRequest::kGet : HttpRequest::kOtherMethod;
}

bool ParseBroadcastAddress(const std::string& text, BroadcastAddress* address, std::string* error) {
  std::string s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  const size_t scheme = s.find("://");
  if (scheme != std::string::npos) {
    std::string name = s.substr(0, scheme);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name != "http") {
      *error = "only http:// addresses can be served";
      return false;
    }
    s.erase(0, scheme + 3);
  }
  s = s.substr(0, s.find('/'));   // the path plays no part
  std::string host, port;
  // The last colon divides host from port. Without a colon, one to five digits are a port and
  // anything else is a host, so "123456" is taken as a host name.
  const size_t colon = s.rfind(':');
  if (colon == std::string::npos) {
    if (AllDigits(s))
      port = s;
    else
      host = s;
  } else {
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
  }
  if (host.empty()) host = "127.0.0.1";
  if (port.empty()) port = "8090";
  // AllDigits has to come first: std::stoi throws on text without a number and on one too large
  // for an int. Port 0 passes and lets the system choose.
  if (!AllDigits(port) || std::stoi(port) > 65535) {
    *error = "\"" + port + "\" is no port number";
    return false;
  }
  if (host.find_first_of(" \t[]") != std::string::npos) {
    *error = "\"" + host + "\" is no host address";
    return false;
  }
  address->host = host;
  address->port = std::stoi(port);
  return true;
}

struct StreamServer::Impl {
  struct Viewer {
    int fd = -1;
    bool joined = false;   // receives the stream (from a key frame on)
    std::string backlog;
  };

  // Also the sign that the server runs: Start leaves it at 0 or above on success, Stop sets it
  // back to -1, and Push, running() and bound_address() test it.
  int listen_fd = -1;
  BroadcastAddress address;
  std::atomic<bool> quit{false};
  std::thread accept_thread, encode_thread;

  // The newest frame (guarded by frame_lock).
  std::mutex frame_lock;
  std::condition_variable frame_ready;
  std::vector<uint8_t> frame;
  int frame_w = 0, frame_h = 0;
  // True from a Push until the encoding thread takes the frame. A second Push in that time
  // replaces the frame, so a slow encoder skips frames instead of queueing them.
  bool fresh = false;

  // Viewers (guarded by viewer_lock).
  mutable std::mutex viewer_lock;
  std::vector<Viewer> viewers;
  // Set by Answer for a new viewer, read by Encode to ask for a key frame, and cleared by Drain
  // when that key frame comes out.
  bool waiting = false;   // someone waits for a key frame

  // Encoder and multiplexer (encoding thread only).
  const AVCodec* encoder = nullptr;
  AVCodecContext* codec = nullptr;
  AVFormatContext* mux = nullptr;
  AVStream* stream = nullptr;
  AVIOContext* io = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  // The coded size is the source size rounded down to even sides. The source size is kept apart,
  // because comparing incoming frames with the coded size would reopen the encoder on every frame
  // with an odd side.
  int coded_w = 0, coded_h = 0, source_w = 0, source_h = 0;
  // t0 is the steady clock at the first encoded frame, with 0 meaning not yet set. Both values
  // outlive a reopened encoder, so timestamps keep rising when the frame size changes.
  int64_t t0 = 0, last_pts = -1;
  // Counts frames the encoder accepted, including repeats of the last frame while the source is
  // paused.
  std::atomic<int64_t> encoded{0};
  std::atomic<double> frame_rate{0.0};   // of the source; 0 unknown
  mutable std::mutex name_lock;
  std::string codec_name;

  void AcceptLoop();
  void Answer(int fd, HttpRequest request);
  static void Refuse(int fd, const char* status, const std::string& reason);
  void EncodeLoop();
  bool OpenEncoder(int w, int h);
  void CloseEncoder();
  bool OpenMux();
  void Encode(const std::vector<uint8_t>& rows, int w, int h);
  void Drain(bool flushing);
  static int Write(void* self, uint8_t* data, int size);
  void SendTo(Viewer& v, const uint8_t* data, size_t size);
  void CloseViewers();
};

// Every connection is served on its own: the listening socket and every connection still sending
// its request are watched together, each with a deadline of its own, so a silent or slow client
// holds up nobody but itself.
void StreamServer::Impl::AcceptLoop() {
  struct Pending {
    int fd;
    int64_t until;
    std::string request;
  };
  std::vector<Pending> pending;
  std::vector<pollfd> watch;
  while (!quit) {
    // Entry 0 is the listening socket and entry i + 1 belongs to pending[i]. The list is rebuilt
    // in each round, and pending must not change size before the loop below has used these
    // indexes.
    watch.assign(1, pollfd{listen_fd, POLLIN, 0});
    int64_t next = SteadyMs() + 200;
    for (const Pending& c : pending) {
      watch.push_back(pollfd{c.fd, POLLIN, 0});
      next = std::min(next, c.until);
    }
    // The wait ends at the nearest deadline but lasts 200 ms at most, which bounds how long Stop
    // waits for this loop to see quit.
    const int wait = static_cast<int>(std::clamp<int64_t>(next - SteadyMs(), 0, 200));
    // After an interrupted poll the revents are still the zeros set above, so the round only
    // checks deadlines.
    if (poll(watch.data(), watch.size(), wait) < 0 && errno != EINTR) break;
    const int64_t now = SteadyMs();
    for (size_t i = 0; i < pending.size(); ++i) {
      Pending& c = pending[i];
      // Any event leads to recv, not just POLLIN, so that hang-ups and errors show up as its
      // result. One read takes up to 1024 bytes; if more is there, the next poll returns at once.
      if (watch[i + 1].revents != 0) {
        char buffer[1024];
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          c.request.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          close(c.fd);   // gone before its request was whole
          c.fd = -1;
          continue;
        }
      }
      const HttpRequest request = ReadHttpRequest(c.request, kMaxRequest);
      // A request that is whole is answered even when its deadline has just passed. One still
      // incomplete by then goes to Answer as kIncomplete and gets the 408 reply.
      if (request == HttpRequest::kIncomplete && now < c.until) continue;
      Answer(c.fd, request);
      // Answer has taken over the descriptor, either closing it or giving it to a viewer. The -1
      // marks the entry for removal, so the final loop cannot close it a second time.
      c.fd = -1;
    }
    pending.erase(std::remove_if(pending.begin(), pending.end(), [](const Pending& c) { return c.fd < 0; }),
                  pending.end());
    if (!(watch[0].revents & POLLIN)) continue;
    // Takes every queued connection until accept4 fails. This relies on the listening socket being
    // non-blocking, or the loop would hang once the queue is empty.
    for (int fd; (fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
      if (pending.size() >= kMaxWaiting)
        Refuse(fd, "503 Service Unavailable", "Too many connections wait to be served; try again later.");
      else
        pending.push_back(Pending{fd, SteadyMs() + kRequestMs, {}});
    }
  }
  for (const Pending& c : pending) close(c.fd);
}

// Takes ownership of the descriptor and closes it. The send does not block, so the reply is a
// single attempt and a client that reads nothing cannot delay the accepting thread. The length
// adds 2 for the line end after the reason.
void StreamServer::Impl::Refuse(int fd, const char* status, const std::string& reason) {
  const std::string text =
      "HTTP/1.0 " + std::string(status) +
      "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " + std::to_string(reason.size() + 2) +
      "\r\n\r\n" + reason + "\r\n";
  send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_WR);
  close(fd);
}

void StreamServer::Impl::Answer(int fd, HttpRequest request) {
  if (quit) {
    close(fd);
    return;
  }
  switch (request) {
    case HttpRequest::kGet: break;
    case HttpRequest::kIncomplete: Refuse(fd, "408 Request Timeout", "No request came."); return;
    case HttpRequest::kOtherMethod: Refuse(fd, "405 Method Not Allowed", "The broadcast answers GET only."); return;
    case HttpRequest::kMalformed: Refuse(fd, "400 Bad Request", "The request is no HTTP request."); return;
  }
  // Held from the count to the insertion, so the limit and the list agree. The sends made under it
  // do not block, so the encoding thread is not kept waiting for a client.
  std::lock_guard<std::mutex> hold(viewer_lock);
  if (viewers.size() >= static_cast<size_t>(kMaxBroadcastViewers)) {
    Refuse(fd, "503 Service Unavailable",
           "The broadcast serves " + std::to_string(kMaxBroadcastViewers) + " viewers at most; try again later.");
    return;
  }
  static const std::string head =
      "HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
  Viewer v{fd, false, {}};
  // A new socket may take only part of the header or none of it. Being full is no failure: the
  // unsent part starts the backlog, and SendTo sends the backlog first, so the header stays ahead
  // of the stream.
  const ssize_t n = send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    close(fd);
    return;
  }
  v.backlog = head.substr(static_cast<size_t>(std::max<ssize_t>(n, 0)));   // the rest goes with the stream
  viewers.push_back(std::move(v));
  waiting = true;
}

// The caller holds viewer_lock. New bytes join the end of the backlog before anything is sent,
// which keeps the order after a partial send. A dropped viewer is only marked with fd -1 here,
// because Write is still iterating over the list and erases it afterwards.
void StreamServer::Impl::SendTo(Viewer& v, const uint8_t* data, size_t size) {
  if (v.fd < 0) return;
  v.backlog.append(reinterpret_cast<const char*>(data), size);
  while (!v.backlog.empty()) {
    const ssize_t n = send(v.fd, v.backlog.data(), v.backlog.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      v.backlog.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    close(v.fd);   // the viewer went away
    v.fd = -1;
    return;
  }
  // Checked after sending, so only bytes the socket refused count against the viewer.
  if (v.backlog.size() > kMaxBacklog) {
    close(v.fd);   // too slow for the stream: dropped rather than holding up the others
    v.fd = -1;
  }
}

// The multiplexer's output callback, called on the encoding thread with self as the Impl given in
// OpenMux. It takes viewer_lock, so nothing that writes or flushes the multiplexer may run with
// that lock held. It reports the full size even when viewers were lost, so that one broken
// connection does not become an output error for the others.
int StreamServer::Impl::Write(void* self, uint8_t* data, int size) {
  auto* impl = static_cast<Impl*>(self);
  std::lock_guard<std::mutex> hold(impl->viewer_lock);
  for (Viewer& v : impl->viewers)
    if (v.joined) impl->SendTo(v, data, static_cast<size_t>(size));
  impl->viewers.erase(
      std::remove_if(impl->viewers.begin(), impl->viewers.end(), [](const Viewer& v) { return v.fd < 0; }),
      impl->viewers.end());
  return size;
}

void StreamServer::Impl::CloseViewers() {
  std::lock_guard<std::mutex> hold(viewer_lock);
  for (Viewer& v : viewers) {
    if (v.fd < 0) continue;
    // What is left, such as the end of the stream, gets one blocking send limited to 200 ms, so a
    // stalled viewer delays Stop only briefly.
    if (!v.backlog.empty()) {
      fcntl(v.fd, F_SETFL, fcntl(v.fd, F_GETFL) & ~O_NONBLOCK);
      timeval limit{0, 200000};
      setsockopt(v.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      send(v.fd, v.backlog.data(), v.backlog.size(), MSG_NOSIGNAL);
    }
    shutdown(v.fd, SHUT_RDWR);
    close(v.fd);
  }
  viewers.clear();
}

bool StreamServer::Impl::OpenEncoder(int w, int h) {
  CloseEncoder();
  // A width of 641 is coded as 640, and a width of 1 as 2.
  coded_w = std::max(2, w & ~1), coded_h = std::max(2, h & ~1);   // 4:2:0 pictures have even sides
  // The first candidate that is present and opens is used. One that fails is freed, which sets
  // codec back to null, so the test after the loop means that none opened.
  for (const AVCodec* candidate :
       {avcodec_find_encoder_by_name("libx264"), avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO)}) {
    if (candidate == nullptr) continue;
    codec = avcodec_alloc_context3(candidate);
    if (codec == nullptr) return false;
    codec->width = coded_w;
    codec->height = coded_h;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, kTicks};
    const double fps = frame_rate.load();
    // The rate becomes a fraction in thousandths: 29.97 gives 29970/1000. It is only declared to
    // the encoder; the real timing comes from the timestamps set in Encode.
    codec->framerate =
        fps > 0 && fps < 1000 ? AVRational{static_cast<int>(std::lround(fps * 1000)), 1000} : AVRational{25, 1};
    codec->gop_size = 50;
    // Without B-frames packets come out in display order, and no frame waits for a later one.
    codec->max_b_frames = 0;
    codec->thread_count = 2;
    AVDictionary* options = nullptr;
    if (candidate->id == AV_CODEC_ID_H264) {
      av_dict_set(&options, "preset", "ultrafast", 0);
      av_dict_set(&options, "tune", "zerolatency", 0);
      // Makes a key frame requested through pict_type an IDR frame, from which a decoder can start
      // without earlier frames. Joining viewers depend on this.
      av_dict_set(&options, "forced-idr", "1", 0);
    } else {
      codec->bit_rate = 8000000;
    }
    const int r = avcodec_open2(codec, candidate, &options);
    av_dict_free(&options);
    if (r >= 0) {
      encoder = candidate;
      std::lock_guard<std::mutex> hold(name_lock);
      codec_name = candidate->name;
      break;
    }
    avcodec_free_context(&codec);
  }
  if (codec == nullptr) return false;
  picture = av_frame_alloc();
  packet = av_packet_alloc();
  // What was allocated up to here stays in the members; Encode calls CloseEncoder after a failure,
  // which frees it.
  if (picture == nullptr || packet == nullptr) return false;
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = coded_w;
  picture->height = coded_h;
  if (av_frame_get_buffer(picture, 0) < 0) return false;
  source_w = w, source_h = h;
  return true;
}

void StreamServer::Impl::CloseEncoder() {
  // Packets still in the encoder have to go out before it is freed. On the first opening there is
  // no codec yet, so this is skipped.
  if (codec != nullptr && mux != nullptr && packet != nullptr) Drain(true);
  av_packet_free(&packet);
  av_frame_free(&picture);
  avcodec_free_context(&codec);
  sws_freeContext(scaler);
  scaler = nullptr;
  source_w = source_h = 0;
}

bool StreamServer::Impl::OpenMux() {
  if (avformat_alloc_output_context2(&mux, nullptr, "mpegts", nullptr) < 0 || mux == nullptr) return false;
  stream = avformat_new_stream(mux, nullptr);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kMuxBuffer));
  io = buffer ? avio_alloc_context(buffer, kMuxBuffer, 1, this, nullptr, &Impl::Write, nullptr) : nullptr;
  if (stream == nullptr || io == nullptr) {
    // Once io exists it holds the buffer, so the buffer is freed here only when creating io
    // failed.
    if (io == nullptr) av_free(buffer);
    return false;
  }
  // Copies the size and codec headers from the encoder, which is why Encode opens the encoder
  // before the multiplexer.
  avcodec_parameters_from_context(stream->codecpar, codec);
  stream->time_base = AVRational{1, kTicks};
  mux->pb = io;
  // Flushing after each packet sends a frame on at once instead of leaving it in the buffer until
  // later frames fill it.
  mux->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "muxdelay", "0", 0);
  const int r = avformat_write_header(mux, &options);
  av_dict_free(&options);
  return r >= 0;
}

void StreamServer::Impl::Drain(bool flushing) {
  // A null frame makes the encoder release what it holds. It accepts no frames after that, so
  // flushing is only for an encoder about to be closed.
  if (flushing) avcodec_send_frame(codec, nullptr);
  while (avcodec_receive_packet(codec, packet) == 0) {
    if (packet->flags & AV_PKT_FLAG_KEY) {
      // Viewers that wait join here: whatever the multiplexer still holds goes out first, then the
      // stream's tables again, then this key frame.
      avio_flush(io);
      // Locked only after the flush, because flushing calls Write, which takes the same
      // non-recursive mutex. For the same reason the lock ends with this block, before
      // av_write_frame. Viewers not yet joined miss the flushed bytes, which belong to earlier
      // frames.
      std::lock_guard<std::mutex> hold(viewer_lock);
      if (waiting) {
        for (Viewer& v : viewers) v.joined = true;
        waiting = false;
        av_opt_set(mux->priv_data, "mpegts_flags", "+resend_headers", 0);
      }
    }
    packet->stream_index = stream->index;
    // Writing the header may change the stream's time base, so timestamps are converted rather
    // than assumed equal.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    av_write_frame(mux, packet);   // takes the packet's data
    av_packet_unref(packet);
  }
}

void StreamServer::Impl::Encode(const std::vector<uint8_t>& rows, int w, int h) {
  if (codec == nullptr || w != source_w || h != source_h) {
    if (!OpenEncoder(w, h)) {
      CloseEncoder();
      return;
    }
  }
  if (mux == nullptr && !OpenMux()) return;
  // The encoder may still hold a reference to the previous picture's data; this gives the picture
  // its own buffer before it is overwritten.
  if (av_frame_make_writable(picture) < 0) return;
  scaler = sws_getCachedContext(scaler, w, h, AV_PIX_FMT_BGR24, coded_w, coded_h, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
  if (scaler == nullptr) return;
  // Bottom-up rows: start at the last row and step backwards.
  const int stride = static_cast<int>((static_cast<size_t>(w) * 3 + 3) & ~size_t{3});
  const uint8_t* source[4] = {rows.data() + static_cast<size_t>(stride) * static_cast<size_t>(h - 1), nullptr, nullptr,
                              nullptr};
  // The negative stride turns the picture upright while scaling. A width of 10 has 30 bytes of
  // pixels and a stride of 32.
  const int source_lines[4] = {-stride, 0, 0, 0};
  sws_scale(scaler, source, source_lines, 0, h, picture->data, picture->linesize);
  if (t0 == 0) t0 = SteadyMs();
  // Milliseconds times 90 give ticks, so a frame 40 ms after the first gets 3600. Two frames
  // within one millisecond would get the same value, so the later one is moved on by a tick to
  // keep timestamps strictly rising.
  int64_t pts = (SteadyMs() - t0) * (kTicks / 1000);
  if (pts <= last_pts) pts = last_pts + 1;
  last_pts = pts;
  picture->pts = pts;
  {
    std::lock_guard<std::mutex> hold(viewer_lock);
    // Without the request a new viewer could wait for the next regular key frame, up to 50 frames
    // away.
    picture->pict_type = waiting ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  }
  if (avcodec_send_frame(codec, picture) < 0) return;
  ++encoded;
  Drain(false);
}

void StreamServer::Impl::EncodeLoop() {
  std::vector<uint8_t> rows;
  int w = 0, h = 0;
  int64_t last = 0;
  while (!quit) {
    {
      std::unique_lock<std::mutex> hold(frame_lock);
      // The timeout lets the loop check for a repeat even when no frame arrives. With a 1000 ms
      // interval and 200 ms steps, a repeat comes after roughly 1 to 1.2 seconds.
      frame_ready.wait_for(hold, std::chrono::milliseconds(200), [&] { return fresh || quit.load(); });
      if (quit) break;
      if (fresh) {
        // Swapping avoids copying under the lock and keeps the frame in rows for repeats. The slot
        // gets the old buffer, which the next Push overwrites.
        rows.swap(frame);
        w = frame_w, h = frame_h;
        fresh = false;
      } else if (rows.empty() || SteadyMs() - last < kRepeatMs) {
        continue;
      }
      // Without new frames (the live video paused) the last one is sent again now and then, so that
      // viewers keep a picture and do not take the silence for the end of the broadcast.
    }
    last = SteadyMs();
    Encode(rows, w, h);
  }
  // The order matters: the encoder's last packets, then the trailer, then the flush, and only then
  // are the buffer and contexts freed. All of it reaches the viewers through Write, so they must
  // still be connected.
  CloseEncoder();
  if (mux != nullptr && io != nullptr) av_write_trailer(mux);
  if (io != nullptr) {
    avio_flush(io);
    // Freed through io->buffer because the library may have replaced the buffer allocated in
    // OpenMux.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  if (mux != nullptr) {
    mux->pb = nullptr;
    avformat_free_context(mux);
    mux = nullptr;
  }
}

StreamServer::StreamServer() : impl_(std::make_unique<Impl>()) {}
// The threads have to be joined before Impl goes, since destroying a joinable std::thread ends the
// program.
StreamServer::~StreamServer() {
  Stop();
}

bool StreamServer::Start(const std::string& text, std::string* error) {
  // A running broadcast ends first, even if the new address then proves unusable.
  Stop();
  InitFfmpeg();
  Impl& m = *impl_;
  BroadcastAddress address;
  if (!ParseBroadcastAddress(text, &address, error)) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    *error = "the host \"" + address.host + "\" is not known";
    return false;
  }
  // Asking for AF_INET makes this cast valid. The address is copied because freeaddrinfo releases
  // the list.
  sockaddr_in at = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  at.sin_port = htons(static_cast<uint16_t>(address.port));
  m.listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (m.listen_fd >= 0) setsockopt(m.listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (m.listen_fd < 0 || bind(m.listen_fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      listen(m.listen_fd, 64) != 0) {
    *error = "cannot listen on " + address.host + ":" + std::to_string(address.port) + ": " + std::strerror(errno);
    // The message is built before this close, which could change errno.
    if (m.listen_fd >= 0) close(m.listen_fd);
    m.listen_fd = -1;
    return false;
  }
  fcntl(m.listen_fd, F_SETFL, fcntl(m.listen_fd, F_GETFL) | O_NONBLOCK);
  socklen_t length = sizeof at;
  // Reads back the port actually bound, so that port() and url() are right when 0 was asked for.
  getsockname(m.listen_fd, reinterpret_cast<sockaddr*>(&at), &length);
  address.port = ntohs(at.sin_port);
  m.address = address;
  // Everything the threads read is set before they start, so the first frame of a restarted
  // broadcast gets timestamp 0.
  m.quit = false;
  m.t0 = 0;
  m.last_pts = -1;
  m.encoded = 0;
  m.accept_thread = std::thread([&m] { m.AcceptLoop(); });
  m.encode_thread = std::thread([&m] { m.EncodeLoop(); });
  return true;
}

void StreamServer::Stop() {
  Impl& m = *impl_;
  if (m.listen_fd < 0) return;
  m.quit = true;
  m.frame_ready.notify_all();
  if (m.accept_thread.joinable()) m.accept_thread.join();
  // The encoding thread ends by writing the stream's tail into the viewers' backlogs, so it is
  // joined before CloseViewers sends what is left.
  if (m.encode_thread.joinable()) m.encode_thread.join();
  close(m.listen_fd);
  m.listen_fd = -1;
  m.CloseViewers();
  std::lock_guard<std::mutex> hold(m.frame_lock);
  // A frame not yet taken is dropped, so the next Start does not begin with an old picture.
  m.frame.clear();
  m.fresh = false;
}

bool StreamServer::running() const {
  return impl_->listen_fd >= 0;
}

int StreamServer::port() const {
  return impl_->address.port;
}

std::string StreamServer::bound_address() const {
  if (impl_->listen_fd < 0) return {};
  return "http://" + impl_->address.host + ":" + std::to_string(impl_->address.port) + "/";
}

std::string StreamServer::url() const {
  const std::string host = impl_->address.host == "0.0.0.0" ? "127.0.0.1" : impl_->address.host;
  return "http://" + host + ":" + std::to_string(impl_->address.port) + "/";
}

void StreamServer::SetFrameRate(double fps) {
  impl_->frame_rate = fps;
}

// The caller's buffer must hold the padded row size times the height: 641 by 480 needs 1924 * 480
// = 923520 bytes. It is copied before the return, so the caller may reuse it. Frames with a null
// pointer, a side outside 1 to 16384 or no running server are ignored.
void StreamServer::Push(const uint8_t* rows, int width, int height) {
  Impl& m = *impl_;
  if (m.listen_fd < 0 || rows == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  const size_t bytes = ((static_cast<size_t>(width) * 3 + 3) & ~size_t{3}) * static_cast<size_t>(height);
  {
    std::lock_guard<std::mutex> hold(m.frame_lock);
    m.frame.assign(rows, rows + bytes);
    m.frame_w = width, m.frame_h = height;
    m.fresh = true;
  }
  m.frame_ready.notify_one();
}

// Includes viewers still waiting for their first key frame.
int StreamServer::viewers() const {
  std::lock_guard<std::mutex> hold(impl_->viewer_lock);
  return static_cast<int>(impl_->viewers.size());
}

int64_t StreamServer::frames_encoded() const {
  return impl_->encoded.load();
}

std::string StreamServer::codec_name() const {
  std::lock_guard<std::mutex> hold(impl_->name_lock);
  return impl_->codec_name;
}

}   // namespace vidlink
