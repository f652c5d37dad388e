// What a capture graph's frames come from. Each kind of source is a class of its own behind
// GraphSource: DirectShow devices and the own cameras (device_source.cpp), video files
// (file_source.cpp), network cameras (network_source.cpp), stream URLs and broadcast addresses
// (stream_source.cpp). A source hands its frames to the graph's Deliver; the graph keeps the newest
// frame, the recording, the broadcast and the overlays for every source alike.
#pragma once

// clang-format off
#include <windows.h>
#include <dshow.h>
// clang-format on

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vidlink/vidlink.h"

struct VidlinkGraph;

namespace vidlink {

// The kinds of source a source record names (VidlinkSource::kind and VidlinkDeviceInfo::kind keep
// these numbers), and the video file of vidlink_file.
enum class SourceKind : int32_t {
  kOwnCamera = 1,       // a camera of our own driver (BRENORCAM)
  kNetworkCamera = 2,   // a camera of the network-camera SDK
  kDevice = 3,          // any other DirectShow video-input device
  kFile = 4,            // a video file
  kBroadcast = 5,       // the broadcast of another graph (host:port or http://host:port/)
  kStreamUrl = 6,       // any address FFmpeg reads
};

class GraphSource {
 public:
  virtual ~GraphSource() = default;

  // Opens the source the graph's source_id names; a failure leaves nothing open.
  virtual HRESULT Open() = 0;
  // Connects the frame path and runs it. still_match: stills at the preview's size where offered.
  virtual HRESULT Start(bool still_match) = 0;
  // Stops the frames and lets go of everything opened: no frame arrives after it returns.
  virtual void Close() = 0;
  // 0 nothing to run, 1 running, 2 paused, 3 stopped.
  virtual int State() = 0;
  virtual HRESULT SetState(int state) = 0;
  // Something is open that can run.
  virtual bool Connected() const = 0;

  // The DirectShow filter and its pins, where the source has them.
  virtual IBaseFilter* Filter() const { return nullptr; }
  virtual IPin* PreviewPin() const { return nullptr; }
  virtual IPin* StillPin() const { return nullptr; }
  // What vidlink_get_interface hands out: with an IID the filter's interface, without one the
  // source's own camera object (none by default).
  virtual void* Interface(const IID* iid) const;

  // The formats the preview or still pin offers, and choosing one of the preview's (with `still`
  // the still pin takes the same entry); 0 where the size cannot change.
  virtual std::vector<VidlinkCapability> Capabilities(bool /*still*/) { return {}; }
  virtual int SetSize(int /*index*/, int /*still*/) { return 0; }
  // Raw frames (own cameras): the pins carry the camera's raw types while raw is true. 1 where
  // nothing needs to change or the source has no raw frames to offer.
  virtual int SetRawMode(bool /*raw*/) { return 1; }
  // The sensor's raw frames can be grabbed (mode 1 of vidlink_grabber).
  virtual bool OffersRaw() const { return false; }
  // The significant bits of the camera's raw samples, 0 without a camera.
  virtual int RawDepth() { return 0; }
  // The camera's own grey setting, where a camera object answers; false otherwise.
  virtual bool CameraGrey(bool* /*grey*/) { return false; }
  // The name a user knows the camera by; empty where the source has no such name.
  virtual std::u16string CameraName() { return {}; }
  // The camera flips and greys its frames itself (the library does it for the others).
  virtual bool CorrectsFrames() const { return false; }
  // Live frames are held to the library's frame-rate limit; a file keeps its own pace.
  virtual bool RateLimited() const { return true; }

  virtual bool TriggerStill() { return false; }
  virtual bool ApplyTrigger(int /*mode*/, int /*state*/) { return false; }
  // The frames a second the connection's format claims, 0 where unknown.
  virtual double FormatRate() { return 0.0; }

  // Seeking in 100-ns units; false where the source cannot.
  virtual bool Duration(LONGLONG* /*duration*/) { return false; }
  virtual bool Position(LONGLONG* /*position*/) { return false; }
  virtual bool SetPosition(LONGLONG /*position*/) { return false; }
  // The graph's events (vidlink_notify).
  virtual void HandleEvents() {}
};

// The source a source record of vidlink_device names; null for a kind no record names (a file is
// opened by vidlink_file alone).
std::unique_ptr<GraphSource> SourceFor(SourceKind kind, VidlinkGraph& graph);
// Each kind's source, made for the graph that takes its frames.
std::unique_ptr<GraphSource> MakeOwnCameraSource(VidlinkGraph& graph);
std::unique_ptr<GraphSource> MakeDeviceSource(VidlinkGraph& graph);
std::unique_ptr<GraphSource> MakeFileSource(VidlinkGraph& graph);
std::unique_ptr<GraphSource> MakeNetworkCameraSource(VidlinkGraph& graph);
std::unique_ptr<GraphSource> MakeStreamUrlSource(VidlinkGraph& graph);
std::unique_ptr<GraphSource> MakeBroadcastSource(VidlinkGraph& graph);

}   // namespace vidlink
