// The sources that run in a DirectShow graph (Wine's filter graph and capture graph builder):
// Sample Grabbers (RGB24, or the camera's raw type in raw mode) with Null Renderers sit on the
// capture (else preview) pin and on the still pin of the source filter. Devices and own cameras
// (device_source.cpp) and video files (file_source.cpp) differ in how the filter is found, how its
// pins are set before they connect and what a graph event means to them.
#pragma once

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
// clang-format on

#include <memory>
#include <vector>

#include "platform/vidlink/sources/graph_source.h"

namespace vidlink {

class DshowSource : public GraphSource {
 public:
  explicit DshowSource(VidlinkGraph& graph);
  ~DshowSource() override;

  HRESULT Start(bool still_match) override;
  void Close() override;
  int State() override;
  HRESULT SetState(int state) override;
  bool Connected() const override { return filter_ != nullptr && control_ != nullptr; }
  IBaseFilter* Filter() const override { return filter_; }
  IPin* PreviewPin() const override { return preview_pin_; }
  IPin* StillPin() const override { return still_pin_; }
  std::vector<VidlinkCapability> Capabilities(bool still) override;
  bool TriggerStill() override;
  bool ApplyTrigger(int mode, int state) override;
  double FormatRate() override;
  bool Position(LONGLONG* position) override;
  bool SetPosition(LONGLONG position) override;
  void HandleEvents() override;

 protected:
  class Grabber;   // the callback of one Sample Grabber

  // The filter graph with its control, events and seeking; the filter is added to it by the kind.
  HRESULT CreateGraph();
  HRESULT AddSource(IBaseFilter* filter);
  // Sets the pins' formats before they connect (nothing for a file).
  virtual void PreparePins(bool /*still_match*/) {}
  // Connects the source's video to the grabber and renderer of the frames.
  virtual HRESULT RenderVideo(IBaseFilter* grabber, IBaseFilter* renderer);
  // What Start does when the graph cannot be connected: fails by default.
  virtual HRESULT Unrenderable(HRESULT hr) { return hr; }
  // The end of the stream (EC_COMPLETE) arrived.
  virtual void OnComplete() {}
  HRESULT RenderBranches();
  // Removes every filter but the source, so that the source's pins are free to change format.
  void RemoveAllButSource();
  HRESULT AddGrabber(int slot, IBaseFilter** grabber_filter, IBaseFilter** null_renderer);
  void FindStillPin();

  VidlinkGraph& graph_;
  IGraphBuilder* dshow_ = nullptr;
  ICaptureGraphBuilder2* builder_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEventEx* events_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
  IBaseFilter* filter_ = nullptr;
  IPin* preview_pin_ = nullptr;
  IPin* still_pin_ = nullptr;
  ISampleGrabber* grabbers_[2] = {nullptr, nullptr};
  std::unique_ptr<Grabber> callbacks_[2];
  // The type the grabbers take while raw frames are wanted; GUID_NULL for RGB24.
  GUID raw_subtype_ = GUID_NULL;
};

// Helpers of the pins' formats, shared by the DirectShow sources.
IAMStreamConfig* ConfigOf(IPin* pin);
std::vector<VidlinkCapability> PinCapabilities(IPin* pin, bool still);
bool SetPinFormat(IPin* pin, int index);
bool SetPinRaw(IPin* pin, bool raw, GUID* subtype, int sample_bytes = 0);
int LargestByArea(const std::vector<VidlinkCapability>& caps);

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}   // namespace vidlink
