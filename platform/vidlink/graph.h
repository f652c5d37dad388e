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
#include "platform/vidlink/stream/stream_server.h"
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
  // raw: the sensor's raw frame as the pins carry it in raw mode (one sample a pixel, rows from the
  // top; biBitCount the sensor's depth, words past 8 bits; biCompression its layout); refused without
  // raw frames.
  bool CopyFrame(void* block, bool still, bool raw = false);
  bool CanGrabRaw() const;
  // Raw mode (format 1, own cameras): the pins are connected with the camera's raw types, the newest
  // raw frame is kept as it came and shown demosaiced; format 0 connects them with RGB again. A
  // running graph is stopped, connected again and run. Zero when raw frames were asked for and the
  // camera has none.
  int SetCaptureFormat(int format);
  bool TriggerStill();
  bool ApplyTrigger(int mode, int state);
  // False for a live frame that comes before the frame-rate limit allows it (lock not held).
  bool PassesRateLimit(int limit);
  // The significant bits of the camera's raw samples (8, or its high depth), 0 without a camera.
  int RawDepth();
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
  std::u16string source_id, source_name;   // the listed id and the name it was opened with
  // The name a user knows the source by, for its property frames: an own camera's listed name, else
  // the name the source was opened with.
  std::u16string SourceName();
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

  // Files that DirectShow cannot play, stream URLs and broadcast addresses (kinds 6 and 5): decoded
  // with FFmpeg's libraries on a thread of our own. A live stream comes at its own pace; its end
  // (the far end stopped, or nothing arrived for a while) stops the graph and posts the graph-state
  // message with wParam 2 (lParam 1 when it failed; the reason is in source_error).
  std::unique_ptr<vidlink::FilePlayer> player;
  CRITICAL_SECTION player_lock;
  HANDLE play_thread = nullptr, play_wake = nullptr;
  volatile LONG play_state = 0, play_quit = 0;
  std::string source_error;
  HRESULT OpenStream();
  HRESULT StartPlayer();
  void StopPlayer();
  static DWORD WINAPI PlayThread(void* self);

  // The broadcast of this graph's frames (guarded by lock); its start and stop post the graph-state
  // message with wParam 3 and lParam 1 or 0.
  std::unique_ptr<vidlink::StreamServer> broadcast;
  HRESULT StartBroadcast(HWND owner);
  HRESULT StopBroadcast();
  bool Broadcasting();
  std::string BroadcastAddress();   // as listened on; empty without a broadcast
  void BroadcastFrame(const uint8_t* rows, int w, int h);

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
  // Raw mode: the newest raw frames (preview, still), and what the connections carry: bytes a sample
  // (0: RGB) and the layout. The grabbers take raw_subtype while it is set.
  std::vector<uint8_t> raw_rows, still_raw_rows;
  int raw_bytes[2] = {0, 0};
  DWORD raw_fourcc[2] = {0, 0};
  GUID raw_subtype = GUID_NULL;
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
  uint64_t rate_limit_next = 0;   // microseconds of the tick counter when the next frame may pass
  vidlink::OverlayState overlay;

  // Recording (guarded by record_lock). The writer thread creates the file; a recording that ends
  // hands its recorder to a closing thread, which posts the end once the file is complete.
  mutable CRITICAL_SECTION record_lock;
  std::unique_ptr<vidlink::Recorder> recorder, finishing_recorder;
  HANDLE record_finisher = nullptr;
  bool recording = false, record_finishing = false;
  int64_t record_frames = 0, record_frame_limit = 0;
  DWORD record_start = 0, record_time_limit = 0;   // milliseconds
  int record_width = 0, record_height = 0;
  std::u16string record_path;
  std::string record_error;
  void RecordFrame(int new_w, int new_h);
  void EndRecording(const std::string& reason);   // record_lock held
  void WaitRecordingClosed();                     // record_lock not held
  // Why a recording into path cannot start (folder, disk, name); empty when it can.
  static std::string RecordingRefusal(const std::u16string& path, const vidlink::FrameFormat& format);
};
