// Video files as a graph's source: Wine's DirectShow plays what it can decode; a file it cannot
// connect plays through our own player (player/) instead, with pause at the end and seeking. A file
// keeps its own pace (the frame-rate limit holds live frames only) and stops at its end, ready to
// play again.
#include "platform/vidlink/graph.h"
#include "platform/vidlink/sources/dshow_source.h"
#include "platform/vidlink/sources/player_run.h"

namespace vidlink {

namespace {

class FileSource : public DshowSource {
 public:
  explicit FileSource(VidlinkGraph& graph) : DshowSource(graph), run_(graph) {}
  ~FileSource() override { FileSource::Close(); }

  HRESULT Open() override {
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr))
      hr = dshow_->AddSourceFilter(reinterpret_cast<const WCHAR*>(graph_.source_id.c_str()), L"Source", &filter_);
    return hr;
  }
  void Close() override {
    run_.Stop();
    DshowSource::Close();
  }
  int State() override { return run_.HasPlayer() ? run_.State() : DshowSource::State(); }
  HRESULT SetState(int state) override {
    return run_.HasPlayer() ? run_.SetState(state) : DshowSource::SetState(state);
  }
  bool Connected() const override { return DshowSource::Connected() || run_.HasPlayer(); }
  bool RateLimited() const override { return false; }

  bool Duration(LONGLONG* duration) override {
    if (run_.HasPlayer()) return run_.Duration(duration);
    if (seeking_ == nullptr) return false;
    DWORD caps = 0;
    if (FAILED(seeking_->GetCapabilities(&caps)) || !(caps & AM_SEEKING_CanSeekAbsolute)) return false;
    return SUCCEEDED(seeking_->GetDuration(duration)) && *duration > 0;
  }
  bool Position(LONGLONG* position) override {
    return run_.HasPlayer() ? run_.Position(position) : DshowSource::Position(position);
  }
  bool SetPosition(LONGLONG position) override {
    return run_.HasPlayer() ? run_.SetPosition(position) : DshowSource::SetPosition(position);
  }

 protected:
  // Wine's DirectShow lacks the decoder: the file plays through our own player, or fails as before.
  HRESULT Unrenderable(HRESULT hr) override {
    auto player = std::make_unique<FilePlayer>();
    if (!player->Open(UnixPath(reinterpret_cast<const WCHAR*>(graph_.source_id.c_str())))) return hr;
    if (dshow_) RemoveAllButSource();
    run_.Take(std::move(player));
    return SUCCEEDED(run_.Start()) ? S_OK : hr;
  }
  // A file stops at its end, ready to play again.
  void OnComplete() override {
    if (control_ == nullptr) return;
    control_->Pause();
    PostTo(graph_.view, Setup().msg_graph_state, 0, 0);
  }

 private:
  PlayerRun run_;
};

}   // namespace

std::unique_ptr<GraphSource> MakeFileSource(VidlinkGraph& graph) {
  return std::make_unique<FileSource>(graph);
}

}   // namespace vidlink
