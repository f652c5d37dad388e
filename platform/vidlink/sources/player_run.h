// The frames of an FFmpeg player (player/) on a thread of our own: video files that DirectShow
// cannot play, stream URLs and broadcast addresses. A file plays at its frame rate and pauses at its
// end; a live stream comes at its own pace, and its end (the far end stopped, or nothing arrived for
// a while) stops it and posts the graph-state message with wParam 2 (lParam 1 when it failed).
#pragma once

#include <windows.h>

#include <memory>

#include "platform/vidlink/player/file_player.h"

struct VidlinkGraph;

namespace vidlink {

class PlayerRun {
 public:
  explicit PlayerRun(VidlinkGraph& graph);
  ~PlayerRun();
  PlayerRun(const PlayerRun&) = delete;
  PlayerRun& operator=(const PlayerRun&) = delete;

  // Takes an opened player: the graph's frame size becomes the player's.
  void Take(std::unique_ptr<FilePlayer> player);
  bool HasPlayer() const { return player_ != nullptr; }
  HRESULT Start();
  // Ends the thread (a read that waits for the network returns at once) and the player.
  void Stop();
  int State() const { return state_; }
  HRESULT SetState(int state);
  bool Duration(LONGLONG* duration);
  bool Position(LONGLONG* position);
  bool SetPosition(LONGLONG position);

 private:
  static DWORD WINAPI Thread(void* self);
  void Run();

  VidlinkGraph& graph_;
  std::unique_ptr<FilePlayer> player_;
  CRITICAL_SECTION lock_;   // the player's reads against seeking and its position
  HANDLE thread_ = nullptr, wake_ = nullptr;
  volatile LONG state_ = 0, quit_ = 0;
};

}   // namespace vidlink
