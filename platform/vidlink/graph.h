// One capture graph: a source of one of the kinds in sources/ (which owns the DirectShow graph, the
// player or the network camera it reads), the newest frame, stills, the recording, the broadcast and
// overlays. Frames arrive on the source's threads; everything there only copies, draws into copies,
// queues for the writer thread and posts.
#pragma once

// clang-format off
#include <windows.h>
#include <dshow.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "platform/vidlink/library.h"
#include "platform/vidlink/overlay/overlay.h"
#include "platform/vidlink/sources/graph_source.h"
#include "platform/vidlink/stream/stream_server.h"
#include "platform/vidlink/vidlink.h"
#include "platform/vidlink/writers/recorder.h"

struct VidlinkGraph {
  VidlinkGraph();
  ~VidlinkGraph();

  // Opens the source (null: a kind nothing opens, E_NOTIMPL) for the id and the name it was listed
  // with; the graph keeps it.
  HRESULT Open(std::unique_ptr<vidlink::GraphSource> source, const WCHAR* id, const WCHAR* name);
  HRESULT Start(HWND notify, UINT msg_still, bool still_match);
  void Teardown();
  int State();
  HRESULT SetState(int state);

  bool VideoSize(int* w, int* h);
  bool StillSize(int* w, int* h);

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
  // False for a live frame that comes before the frame-rate limit allows it (lock not held).
  bool PassesRateLimit(int limit);
  bool Draw(HDC dc, const RECT& rect, int video_width, int video_height);

  int StartRecording(const std::u16string& path, int seconds, int frames);
  int StopRecording();
  bool Recording() const;
  std::string RecordingError() const;

  // A frame of the source, on the source's thread (a streaming thread of the graph, the player's or
  // the network camera's): new_w and new_h give a new frame size, 0 for the known one.
  void Deliver(const uint8_t* data, size_t length, int new_w, int new_h, bool still);

  void FrameRateTexts(WCHAR first[32], WCHAR second[32]);

  // Set-up
  HWND frame = nullptr, view = nullptr, notify = nullptr;
  UINT msg_still = 0;
  std::u16string source_id, source_name;   // the listed id and the name it was opened with
  // The name a user knows the source by, for its property frames: an own camera's listed name, else
  // the name the source was opened with.
  std::u16string SourceName();
  bool com_owned = false;
  // What the frames come from (set by Open, kept until the graph goes).
  std::unique_ptr<vidlink::GraphSource> input;

  // The broadcast of this graph's frames (guarded by lock); its start and stop post the graph-state
  // message with wParam 3 and lParam 1 or 0.
  std::unique_ptr<vidlink::StreamServer> broadcast;
  HRESULT StartBroadcast(HWND owner);
  HRESULT StopBroadcast();
  bool Broadcasting();
  std::string BroadcastAddress();   // as listened on; empty without a broadcast
  void BroadcastFrame(const uint8_t* rows, int w, int h);

  // Frames (guarded by lock)
  mutable CRITICAL_SECTION lock;
  std::vector<uint8_t> frame_rows, shown_rows, still_rows;
  // Raw mode: the newest raw frames (preview, still), and what the connections carry: bytes a sample
  // (0: RGB) and the layout.
  std::vector<uint8_t> raw_rows, still_raw_rows;
  int raw_bytes[2] = {0, 0};
  DWORD raw_fourcc[2] = {0, 0};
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

namespace vidlink {
// Posts to a window that still exists, where a message was given.
void PostTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
}   // namespace vidlink
