#include "platform/vidlink/stream/media_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/vidlink/stream/ffmpeg.h"

namespace vidlink {
namespace {

constexpr int kMaxSide = 32768;
constexpr int kMaxBadPackets = 1000;   // packets in a row the decoder refuses before the source counts as broken

size_t Stride24(int width) {
  return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

// The decoders the reader may use: FFmpeg's own, and dav1d for AV1 (FFmpeg has no software AV1 decoder
// of its own). The wrappers of other outside libraries are left out: they decode still pictures (JPEG XL,
// JPEG 2000, SVG), which are the picture codec's job, or run on hardware the reader does not ask for,
// and the JPEG XL wrapper of the system's FFmpeg crashes on a damaged stream.
bool UsableDecoder(const AVCodec* codec) {
  return codec != nullptr && av_codec_is_decoder(codec) &&
         (codec->wrapper_name == nullptr || std::strcmp(codec->name, "libdav1d") == 0);
}

// Their names as FFmpeg's decoder white list, for the demuxer's probing decoders and the reader's own.
const char* DecoderWhitelist() {
  static const std::string list = [] {
    std::string names;
    void* at = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&at))
      if (UsableDecoder(codec)) names.append(names.empty() ? "" : ",").append(codec->name);
    return names;
  }();
  return list.c_str();
}

// The usable decoder of a codec: the one FFmpeg prefers when usable, else the first usable one.
const AVCodec* FindUsableDecoder(AVCodecID id, const AVCodec* preferred) {
  if (UsableDecoder(preferred)) return preferred;
  void* at = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&at))
    if (codec->id == id && UsableDecoder(codec)) return codec;
  return nullptr;
}

}   // namespace

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void InitFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);   // failures are reported through our own texts
    avformat_network_init();
  });
}

struct MediaReader::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational time_base{1, 1};
  int64_t start_pts = 0;
  bool flushed = false;   // the demuxer ended; the decoder gives out what it still holds
  int64_t skip_before = AV_NOPTS_VALUE;
  // The converted picture, top row first.
  uint8_t* picture[4] = {};
  int picture_lines[4] = {};
  int picture_w = 0, picture_h = 0;
  // Blocking steps give up at the deadline (steady milliseconds; 0 = none) or when aborted.
  std::atomic<int64_t> deadline{0};
  std::atomic<bool> abort{false};

  static int Interrupted(void* self) {
    auto* impl = static_cast<Impl*>(self);
    const int64_t d = impl->deadline.load();
    return impl->abort.load() || (d != 0 && SteadyMs() > d) ? 1 : 0;
  }
  bool TimedOut() const {
    const int64_t d = deadline.load();
    return !abort.load() && d != 0 && SteadyMs() > d;
  }
  void Release() {
    av_freep(&picture[0]);
    picture_w = picture_h = 0;
    sws_freeContext(scaler);
    scaler = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    stream = -1;
    flushed = false;
    skip_before = AV_NOPTS_VALUE;
  }
};

MediaReader::MediaReader() : impl_(std::make_unique<Impl>()) {}
MediaReader::~MediaReader() {
  Close();
}

void MediaReader::Close() {
  impl_->Release();
  width_ = height_ = 0;
  count_ = position_ = position_ms_ = 0;
  duration_ms_ = -1;
  live_ = false;
}

bool MediaReader::is_open() const {
  return impl_->codec != nullptr;
}

void MediaReader::Interrupt() {
  impl_->abort = true;
}

bool MediaReader::Open(const std::string& location, const ReadLimits& limits) {
  Close();
  error_.clear();
  impl_->abort = false;
  InitFfmpeg();
  Impl& m = *impl_;
  if (location.empty()) {
    error_ = "no address given";
    return false;
  }
  m.format = avformat_alloc_context();
  if (m.format == nullptr) {
    error_ = "out of memory";
    return false;
  }
  m.format->interrupt_callback.callback = &Impl::Interrupted;
  m.format->interrupt_callback.opaque = &m;
  m.format->codec_whitelist = av_strdup(DecoderWhitelist());
  AVDictionary* options = nullptr;
  // Each read of the network gives up a second after the read limit even where the interrupt is not
  // polled (the deadline, checked first, names the silence as such).
  av_dict_set_int(&options, "rw_timeout", (int64_t{std::max(limits.read_ms, 100)} + 1000) * 1000, 0);
  av_dict_set(&options, "reconnect", "0", 0);
  const bool network = location.find("://") != std::string::npos && location.rfind("file:", 0) != 0;
  if (network) {
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set_int(&options, "analyzeduration", 2000000, 0);
  }
  m.deadline = SteadyMs() + std::max(limits.open_ms, 100);
  int r = avformat_open_input(&m.format, location.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) {
    m.format = nullptr;   // freed by the failed open
    error_ = m.TimedOut() ? "no answer within " + std::to_string(limits.open_ms / 1000.0).substr(0, 3) + " s"
                          : AvErrorText(r);
    m.Release();
    return false;
  }
  r = avformat_find_stream_info(m.format, nullptr);
  if (r < 0) {
    error_ = m.TimedOut() ? "no video arrived in time" : AvErrorText(r);
    m.Release();
    return false;
  }
  const AVCodec* decoder = nullptr;
  m.stream = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (m.stream >= 0) decoder = FindUsableDecoder(m.format->streams[m.stream]->codecpar->codec_id, decoder);
  if (m.stream < 0 || decoder == nullptr) {
    error_ = m.stream >= 0 || m.stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video" : "no video in it";
    m.Release();
    return false;
  }
  AVStream* st = m.format->streams[m.stream];
  const AVCodecParameters* par = st->codecpar;
  if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide) {
    error_ = "its video has no usable picture size";
    m.Release();
    return false;
  }
  m.codec = avcodec_alloc_context3(decoder);
  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  if (m.codec == nullptr || m.packet == nullptr || m.frame == nullptr ||
      avcodec_parameters_to_context(m.codec, par) < 0) {
    error_ = "out of memory";
    m.Release();
    return false;
  }
  m.codec->thread_count = 1;
  if (network) m.codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
  AVDictionary* codec_options = nullptr;
  av_dict_set(&codec_options, "codec_whitelist", DecoderWhitelist(), 0);
  r = avcodec_open2(m.codec, decoder, &codec_options);
  av_dict_free(&codec_options);
  if (r < 0) {
    error_ = "its decoder refuses it: " + AvErrorText(r);
    m.Release();
    return false;
  }
  m.deadline = 0;
  m.time_base = st->time_base;
  m.start_pts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  width_ = par->width;
  height_ = par->height;
  AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  fps_ = fps > 0.5 && fps < 10000 ? fps : 25.0;
  duration_ms_ = m.format->duration != AV_NOPTS_VALUE && m.format->duration > 0 ? m.format->duration / 1000 : -1;
  if (st->nb_frames > 0)
    count_ = st->nb_frames;
  else if (duration_ms_ > 0)
    count_ = static_cast<int64_t>(duration_ms_ * fps_ / 1000.0 + 0.5);
  live_ = m.format->pb != nullptr ? (m.format->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0 : duration_ms_ < 0;
  read_ms_ = std::max(limits.read_ms, 100);
  return true;
}

bool MediaReader::Read(std::vector<uint8_t>& rows) {
  Impl& m = *impl_;
  error_.clear();
  if (m.codec == nullptr) return false;
  int bad_packets = 0;
  for (;;) {
    int r = avcodec_receive_frame(m.codec, m.frame);
    if (r == 0) {
      const int64_t pts = m.frame->best_effort_timestamp;
      if (m.skip_before != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE && pts < m.skip_before) {
        av_frame_unref(m.frame);
        continue;   // decoding forward to the frame a seek asked for
      }
      m.skip_before = AV_NOPTS_VALUE;
      const int w = m.frame->width, h = m.frame->height;
      const auto format = static_cast<AVPixelFormat>(m.frame->format);
      if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || format == AV_PIX_FMT_NONE) {
        av_frame_unref(m.frame);
        continue;   // a picture the decoder could not make sense of
      }
      if (w != m.picture_w || h != m.picture_h) {
        av_freep(&m.picture[0]);
        if (av_image_alloc(m.picture, m.picture_lines, w, h, AV_PIX_FMT_BGR24, 32) < 0) {
          m.picture_w = m.picture_h = 0;
          av_frame_unref(m.frame);
          error_ = "out of memory";
          return false;
        }
        m.picture_w = w, m.picture_h = h;
      }
      m.scaler =
          sws_getCachedContext(m.scaler, w, h, format, w, h, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
      if (m.scaler == nullptr ||
          sws_scale(m.scaler, m.frame->data, m.frame->linesize, 0, h, m.picture, m.picture_lines) != h) {
        av_frame_unref(m.frame);
        continue;
      }
      av_frame_unref(m.frame);
      width_ = w, height_ = h;
      const size_t stride = Stride24(w);
      rows.assign(stride * static_cast<size_t>(h), 0);
      for (int y = 0; y < h; ++y)
        std::memcpy(&rows[stride * static_cast<size_t>(h - 1 - y)],
                    m.picture[0] + static_cast<ptrdiff_t>(m.picture_lines[0]) * y, static_cast<size_t>(w) * 3);
      if (pts != AV_NOPTS_VALUE) position_ms_ = av_rescale_q(pts - m.start_pts, m.time_base, AVRational{1, 1000});
      ++position_;
      return true;
    }
    if (r == AVERROR_EOF) return false;   // everything given out
    if (r != AVERROR(EAGAIN)) {
      error_ = "its video cannot be decoded: " + AvErrorText(r);
      return false;
    }
    if (m.flushed) return false;
    // The decoder wants more: the next packet of the video stream.
    m.deadline = live_ ? SteadyMs() + read_ms_ : 0;
    r = av_read_frame(m.format, m.packet);
    // The deadline may have passed in an earlier read ahead: only the interrupt gives AVERROR_EXIT.
    const bool timed_out =
        m.TimedOut() ||
        (!m.abort && (r == AVERROR_EXIT || (m.format->pb != nullptr && m.format->pb->error == AVERROR_EXIT)));
    m.deadline = 0;
    if (r < 0) {
      // The far end closing its connection is the end of its stream, as the end of a file is.
      const bool plain_end =
          (r == AVERROR_EOF || (m.format->pb != nullptr && m.format->pb->eof_reached)) && !timed_out && !m.abort;
      if (!plain_end) {
        if (m.abort)
          error_ = "stopped";
        else if (timed_out || r == AVERROR_EXIT || r == AVERROR(ETIMEDOUT))
          error_ = "no video arrived for " + std::to_string(read_ms_ / 1000) + " s";
        else
          error_ = AvErrorText(r);
        return false;
      }
      m.flushed = true;   // the end: the decoder gives out the frames it still holds
      avcodec_send_packet(m.codec, nullptr);
      continue;
    }
    if (m.packet->stream_index == m.stream) {
      r = avcodec_send_packet(m.codec, m.packet);
      if (r < 0 && r != AVERROR(EAGAIN) && ++bad_packets > kMaxBadPackets) {
        av_packet_unref(m.packet);
        error_ = "its video cannot be decoded: " + AvErrorText(r);
        return false;
      }
      if (r == 0) bad_packets = 0;
    }
    av_packet_unref(m.packet);
  }
}

bool MediaReader::Seek(int64_t frame) {
  Impl& m = *impl_;
  if (m.codec == nullptr || live_) return false;
  const int64_t at = std::clamp<int64_t>(frame, 0, std::max<int64_t>(count_ - 1, 0));
  const int64_t target =
      m.start_pts + av_rescale_q(static_cast<int64_t>(at * 1000.0 / fps_ + 0.5), AVRational{1, 1000}, m.time_base);
  if (av_seek_frame(m.format, m.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(m.codec);
  m.flushed = false;
  // Frames before the one asked for (half a frame of tolerance for rounded time stamps) are decoded
  // and passed over.
  m.skip_before = target - av_rescale_q(static_cast<int64_t>(500.0 / fps_), AVRational{1, 1000}, m.time_base);
  position_ = at;
  return true;
}

}   // namespace vidlink
