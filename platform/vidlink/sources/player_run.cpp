/*
 * Runs a player on its own thread and hands its frames to the graph. Take comes first, then Start;
 * Stop joins the thread and drops the player, so another run needs a new Take. Callers steer the
 * loop through the state and quit flags and signal the wake event to cut its waits short, while
 * the lock keeps seeks and position queries out of a running read.
 */
#include "platform/vidlink/sources/player_run.h"

#include <algorithm>

#include "platform/vidlink/graph.h"

namespace vidlink {

PlayerRun::PlayerRun(VidlinkGraph& graph) : graph_(graph) {
  InitializeCriticalSection(&lock_);
}

PlayerRun::~PlayerRun() {
  Stop();
  DeleteCriticalSection(&lock_);
}

void PlayerRun::Take(std::unique_ptr<FilePlayer> player) {
  EnterCriticalSection(&graph_.lock);
  graph_.width = player->width();
  graph_.height = player->height();
  graph_.have_frame = false;
  LeaveCriticalSection(&graph_.lock);
  player_ = std::move(player);
}

HRESULT PlayerRun::Start() {
  if (player_ == nullptr) return E_UNEXPECTED;
  // Auto-reset: a signal set while the loop is busy is kept and ends its next wait.
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  quit_ = 0;
  state_ = 1;
  thread_ = CreateThread(nullptr, 0, Thread, this, 0, nullptr);
  if (thread_ == nullptr) {
    // This drops the player too, so HasPlayer is false after a failed start.
    Stop();
    return E_FAIL;
  }
  graph_.rate_tick = GetTickCount();
  PostTo(graph_.view, Setup().msg_video_size, static_cast<WPARAM>(graph_.width), static_cast<LPARAM>(graph_.height));
  return S_OK;
}

void PlayerRun::Stop() {
  if (thread_) {
    InterlockedExchange(&quit_, 1);
    player_->Interrupt();   // a read that waits for the network returns at once
    SetEvent(wake_);
    // Run uses the player and the wake event until it returns, so both outlive the thread.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (wake_) CloseHandle(wake_);
  wake_ = nullptr;
  player_.reset();
}

HRESULT PlayerRun::SetState(int state) {
  if (state != 1) graph_.StopRecording();
  InterlockedExchange(&state_, state == 1 ? 1 : state == 2 ? 2 : 3);
  SetEvent(wake_);
  return S_OK;
}

DWORD WINAPI PlayerRun::Thread(void* self) {
  static_cast<PlayerRun*>(self)->Run();
  return 0;
}

void PlayerRun::Run() {
  std::vector<uint8_t> rows;
  // Rounded to whole milliseconds: 25 frames a second give 40, 29.97 give 33.
  const DWORD period = static_cast<DWORD>(1000.0 / player_->frames_per_second() + 0.5);
  DWORD next = GetTickCount();
  const bool live = player_->live();
  while (!quit_) {
    // A paused live stream is still read, so that it goes on from the present when resumed; its
    // frames are not shown. A paused file waits.
    if (state_ != 1 && !(live && state_ == 2)) {
      WaitForSingleObject(wake_, INFINITE);
      // Restarts the schedule, or the frames due during the pause would follow in a burst.
      next = GetTickCount();
      continue;
    }
    EnterCriticalSection(&lock_);
    const bool ok = player_->Read(rows);
    const int w = player_->width(), h = player_->height();
    LeaveCriticalSection(&lock_);
    if (ok && live) {
      if (state_ == 1) graph_.Deliver(rows.data(), rows.size(), w, h, false);
      continue;   // the source sets the pace
    }
    if (!ok && live) {
      if (quit_) break;
      // The stream ended (its sender stopped) or stalled: the graph stops and says so.
      EnterCriticalSection(&lock_);
      const bool failed = !player_->error().empty();
      LeaveCriticalSection(&lock_);
      graph_.StopRecording();
      // State 3 sends the loop to the wait at its top instead of reading the ended stream again.
      InterlockedExchange(&state_, 3);
      PostTo(graph_.view, Setup().msg_graph_state, 2, failed ? 1 : 0);
      continue;
    }
    if (ok) {
      graph_.Deliver(rows.data(), rows.size(), w, h, false);
    } else {
      // The end of the file: the player pauses there, ready to be moved back.
      graph_.StopRecording();
      InterlockedExchange(&state_, 2);
      PostTo(graph_.view, Setup().msg_graph_state, 0, 0);
      continue;
    }
    next += period;
    // The signed difference stays right when the tick count wraps. With a frame due at 1040 and
    // the clock at 1030 it waits 10 ms; a late frame restarts the schedule from now.
    const LONG wait = static_cast<LONG>(next - GetTickCount());
    if (wait > 0)
      WaitForSingleObject(wake_, static_cast<DWORD>(wait));
    else
      next = GetTickCount();
  }
}

bool PlayerRun::Duration(LONGLONG* duration) {
  if (player_->live()) return false;
  *duration = static_cast<LONGLONG>(player_->frame_count() * 1e7 / player_->frames_per_second());
  return *duration > 0;
}

bool PlayerRun::Position(LONGLONG* position) {
  EnterCriticalSection(&lock_);
  *position = static_cast<LONGLONG>(player_->position() * 1e7 / player_->frames_per_second());
  LeaveCriticalSection(&lock_);
  return true;
}

bool PlayerRun::SetPosition(LONGLONG position) {
  const LONGLONG at = std::max<LONGLONG>(position, 0);
  EnterCriticalSection(&lock_);
  // Converts 100-ns units to a frame number: 20,000,000 at 25 frames a second is frame 50.
  const bool ok = player_->Seek(static_cast<int64_t>(at * player_->frames_per_second() / 1e7));
  LeaveCriticalSection(&lock_);
  // Ends the wait for the next frame; a paused file wakes, finds its state unchanged and waits
  // again.
  SetEvent(wake_);
  return ok;
}

}   // namespace vidlink
