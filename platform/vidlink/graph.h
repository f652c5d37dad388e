// One capture graph: the DirectShow graph around a source, Sample Grabbers with Null Renderers on
// the preview (or capture) and still pins, the newest frame, stills, the recording and overlays.
// Frames arrive on the graph's streaming threads; everything there only copies, draws into copies,
// queues for the writer thread and posts.
#pragma once

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "platform/vidlink/library.h"
#include "platform/vidlink/overlay/overlay.h"
#include "platform/vidlink/player/file_player.h"
#include "platform/vidlink/vidlink.h"
#include "platform/vidlink/writers/recorder.h"

struct VidlinkGraph {
  class Grabber;   // the callback of one Sample Grabber
  VidlinkGraph();
  ~VidlinkGraph();

  HRESULT OpenDevice(const VidlinkSource& source);
  HRESULT OpenFile(const WCHAR* path);
  HRESULT Start(HWND notify, UINT msg_still, bool still_match);
  void Teardown();
  int State();
  HRESULT SetState(int state);

  std::vector<VidlinkCapability> Capabilities(bool still);
  bool VideoSize(int* w, int* h);
  bool StillSize(int* w, int* h);
  int SetSize(int index, int still);

  bool CanGrab() const;
  // raw: the frame as an 8-bit mosaic ("RGGB", or "YYYY" for grey sources), top row first.
  bool CopyFrame(void* block, bool still, bool raw = false);
  bool TriggerStill();
  // A camera of ours that is monochrome or set to grey: raw frames are then plain samples.
  bool RawIsGrey();
  bool Draw(HDC dc, const RECT& rect, int video_width, int video_height);

  int StartRecording(const std::u16string& path, int seconds, int frames);
  int StopRecording();
  bool Recording() const;
  std::string RecordingError() const;

  // Called on the streaming threads (and the file player's thread).
  void OnFrame(IMediaSample* sample, bool still);
  void Deliver(const uint8_t* data, size_t length, int new_w, int new_h, bool still);

  // Seeking in files, in 100-ns units; false when the source cannot seek.
  bool Duration(LONGLONG* duration);
  bool Position(LONGLONG* position);
  bool SetPosition(LONGLONG position);

  void HandleEvents();
  void FrameRateTexts(WCHAR first[32], WCHAR second[32]);

  // Set-up
  HWND frame = nullptr, view = nullptr, notify = nullptr;
  UINT msg_still = 0;
  int kind = 0;
  std::u16string source_id;
  bool com_owned = false;

  IGraphBuilder* graph = nullptr;
  ICaptureGraphBuilder2* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IMediaSeeking* seeking = nullptr;
  IBaseFilter* source = nullptr;
  IPin* preview_pin = nullptr;
  IPin* still_pin = nullptr;
  ISampleGrabber* grabbers[2] = {nullptr, nullptr};
  std::unique_ptr<Grabber> callbacks[2];

  // Files that DirectShow cannot play: decoded on a thread of our own.
  std::unique_ptr<vidlink::FilePlayer> player;
  CRITICAL_SECTION player_lock;
  HANDLE play_thread = nullptr, play_wake = nullptr;
  volatile LONG play_state = 0, play_quit = 0;
  HRESULT StartPlayer();
  void StopPlayer();
  static DWORD WINAPI PlayThread(void* self);

  // Network cameras (kind 2): the SDK's camera, which pushes frames from a thread of its own.
  HMODULE net_sdk = nullptr;
  void* net_camera = nullptr;
  volatile LONG net_state = 0;   // 1 running, 2 paused, 3 stopped
  HRESULT OpenNetCamera();
  HRESULT StartNetCamera();
  void StopNetCamera();

  // Frames (guarded by lock)
  mutable CRITICAL_SECTION lock;
  std::vector<uint8_t> frame_rows, shown_rows, still_rows;
  int width = 0, height = 0, still_width = 0, still_height = 0;
  bool have_frame = false, have_still = false, still_wanted = false;
  int64_t frames_seen = 0;
  DWORD rate_tick = 0;
  int64_t rate_frames = 0;
  double frame_rate = 0.0;
  VidlinkRegion grey_region{};
  HWND grey_window = nullptr;
  UINT grey_message = 0;
  int flip = 0, negative = 0, chrome = 0;   // applied by the library for sources without a camera object
  int capture_format = 0, trigger_mode = 0, trigger_state = 0;
  vidlink::OverlayState overlay;

  // Recording (guarded by record_lock)
  mutable CRITICAL_SECTION record_lock;
  vidlink::Recorder recorder;
  bool recording = false;
  int64_t record_frames = 0, record_frame_limit = 0;
  DWORD record_start = 0, record_time_limit = 0;   // milliseconds
  int record_width = 0, record_height = 0;
  std::string record_error;
  void EndRecording(const std::string& reason);   // record_lock held
};
