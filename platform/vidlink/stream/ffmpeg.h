// FFmpeg's C headers for the stream library's own sources (never included by winelib code), and the
// helpers the reader and the server share.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>

namespace vidlink {

// Milliseconds of a monotonic clock.
int64_t SteadyMs();
// FFmpeg's text for an error code.
std::string AvErrorText(int code);
// Network set-up and quiet logging, once per process.
void InitFfmpeg();

}   // namespace vidlink
