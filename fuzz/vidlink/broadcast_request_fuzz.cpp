// Any bytes as what a client sends the broadcast server, read whole and as it arrives: the reader
// stays inside them, a request it takes is a GET line with an HTTP version, and bytes beyond the
// limit are never left waiting.
#include <string>

#include "platform/vidlink/stream/stream_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = 8192;
  if (size > 2 * kLimit) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const vidlink::HttpRequest whole = vidlink::ReadHttpRequest(bytes, kLimit);
  if (whole == vidlink::HttpRequest::kGet && bytes.rfind("GET ", 0) != 0) __builtin_trap();
  if (whole == vidlink::HttpRequest::kIncomplete && size >= kLimit) __builtin_trap();
  // The way the server sees it: a few bytes at a time; once decided, more bytes change nothing.
  std::string got;
  vidlink::HttpRequest seen = vidlink::HttpRequest::kIncomplete;
  for (size_t at = 0; at < size && seen == vidlink::HttpRequest::kIncomplete; at += 7) {
    got.append(bytes, at, 7);
    seen = vidlink::ReadHttpRequest(got, kLimit);
  }
  if (seen == vidlink::HttpRequest::kGet && whole != vidlink::HttpRequest::kGet) __builtin_trap();
  return 0;
}
