// Stream URLs (Open URL) and broadcast addresses (Open Broadcast) as a graph's source, read with
// FFmpeg's libraries on the player's thread at the source's pace. Opening gives up after 8 s, and a
// running stream after 5 s without a packet.
#include <algorithm>

#include "platform/vidlink/graph.h"
#include "platform/vidlink/sources/graph_source.h"
#include "platform/vidlink/sources/player_run.h"

namespace vidlink {

namespace {

constexpr ReadLimits kStreamLimits{8000, 5000};   // an address that answers nothing fails in 8 s

std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

class StreamUrlSource : public GraphSource {
 public:
  explicit StreamUrlSource(VidlinkGraph& graph) : graph_(graph), run_(graph) {}

  HRESULT Open() override {
    auto player = std::make_unique<FilePlayer>();
    const std::string location = Location(graph_.source_id);
    if (location.empty() || !player->Open(location, kStreamLimits)) return VFW_E_NOT_FOUND;
    run_.Take(std::move(player));
    return S_OK;
  }
  HRESULT Start(bool) override { return run_.HasPlayer() ? run_.Start() : E_UNEXPECTED; }
  void Close() override { run_.Stop(); }
  int State() override { return run_.HasPlayer() ? run_.State() : 0; }
  HRESULT SetState(int state) override { return run_.HasPlayer() ? run_.SetState(state) : E_UNEXPECTED; }
  bool Connected() const override { return run_.HasPlayer(); }
  bool Duration(LONGLONG* duration) override { return run_.HasPlayer() && run_.Duration(duration); }
  bool Position(LONGLONG* position) override { return run_.HasPlayer() && run_.Position(position); }
  bool SetPosition(LONGLONG position) override { return run_.HasPlayer() && run_.SetPosition(position); }

 protected:
  // What FFmpeg opens for the address: a file: URL becomes the file's Unix path (Windows paths such
  // as file:///C:/videos/a.avi included); empty when it names no file.
  virtual std::string Location(const std::u16string& text) const {
    if (Lower(text).rfind(u"file:", 0) != 0) return Utf8(reinterpret_cast<const WCHAR*>(text.c_str()));
    std::u16string path = text.substr(5);
    while (path.size() > 1 && path[0] == u'/' && path[1] == u'/') path.erase(0, 1);
    if (path.size() >= 3 && path[0] == u'/' && path[2] == u':') path.erase(0, 1);   // /C:/...
    const bool windows = path.size() >= 2 && path[1] == u':';
    if (!windows) return Utf8(reinterpret_cast<const WCHAR*>(path.c_str()));
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return UnixPath(reinterpret_cast<const WCHAR*>(path.c_str()));
  }

  VidlinkGraph& graph_;
  PlayerRun run_;
};

// A broadcast address without a scheme (host:port) is read over HTTP, as the broadcast serves it.
class BroadcastSource : public StreamUrlSource {
 public:
  using StreamUrlSource::StreamUrlSource;

 protected:
  std::string Location(const std::u16string& text) const override {
    std::string location = StreamUrlSource::Location(text);
    if (Lower(text).rfind(u"file:", 0) != 0 && location.find("://") == std::string::npos)
      location = "http://" + location + "/";
    return location;
  }
};

}   // namespace

std::unique_ptr<GraphSource> MakeStreamUrlSource(VidlinkGraph& graph) {
  return std::make_unique<StreamUrlSource>(graph);
}

std::unique_ptr<GraphSource> MakeBroadcastSource(VidlinkGraph& graph) {
  return std::make_unique<BroadcastSource>(graph);
}

}   // namespace vidlink
