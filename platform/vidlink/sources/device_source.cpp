// Video-input devices as a graph's source: any DirectShow device, bound through a kept moniker, and
// the own cameras, whose listed entry names the filter of one camera of our driver. The preview and
// still formats are set to the largest size by area that the pins offer; an own camera adds its
// camera object (name, grey, flips, raw frames).
#include <algorithm>

#include "platform/vidlink/graph.h"
#include "platform/vidlink/sources/dshow_source.h"
#include "shared/camera_interfaces.h"

namespace vidlink {

namespace {

class DeviceSource : public DshowSource {
 public:
  using DshowSource::DshowSource;

  HRESULT Open() override;
  int SetSize(int index, int still) override;

 protected:
  void PreparePins(bool still_match) override;
  // The capture pin, else the preview pin.
  HRESULT RenderVideo(IBaseFilter* grabber, IBaseFilter* renderer) override;
  // Finds the device's filter by its listed id.
  IBaseFilter* BindDevice();
};

class OwnCameraSource : public DeviceSource {
 public:
  using DeviceSource::DeviceSource;

  void* Interface(const IID* iid) const override;
  int SetRawMode(bool raw) override;
  bool OffersRaw() const override { return true; }
  int RawDepth() override;
  bool CameraGrey(bool* grey) override;
  std::u16string CameraName() override;
  bool CorrectsFrames() const override { return true; }

 protected:
  void PreparePins(bool still_match) override;
};

// A listed device binds through its kept moniker, or one parsed from its name, without a new
// enumeration (Wine's device enumerator leaves a few handles open each time it runs); else through
// the enumeration, matching its device path, friendly name or display name.
IBaseFilter* DeviceSource::BindDevice() {
  const std::u16string& id = graph_.source_id;
  const WCHAR* wid = reinterpret_cast<const WCHAR*>(id.c_str());
  IBaseFilter* filter = nullptr;
  if (IMoniker* kept = CachedMoniker(id)) {
    kept->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    kept->Release();
  }
  if (filter == nullptr && id.rfind(u"@device:", 0) == 0) {
    IBindCtx* ctx = nullptr;
    IMoniker* moniker = nullptr;
    ULONG eaten = 0;
    if (SUCCEEDED(CreateBindCtx(0, &ctx)) && SUCCEEDED(MkParseDisplayName(ctx, wid, &eaten, &moniker)) && moniker) {
      if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
        CacheMoniker(id, moniker);
      moniker->Release();
    }
    SafeRelease(ctx);
  }
  ICreateDevEnum* devices = nullptr;
  IEnumMoniker* monikers = nullptr;
  const HRESULT hr = filter != nullptr ? S_OK
                                       : CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                                          IID_ICreateDevEnum, reinterpret_cast<void**>(&devices));
  if (SUCCEEDED(hr) && devices &&
      devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (filter == nullptr && monikers->Next(1, &moniker, nullptr) == S_OK) {
      bool match = false;
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        for (const WCHAR* property : {L"DevicePath", L"FriendlyName"}) {
          VARIANT v;
          VariantInit(&v);
          if (SUCCEEDED(bag->Read(property, &v, nullptr)) && V_VT(&v) == VT_BSTR && lstrcmpiW(V_BSTR(&v), wid) == 0)
            match = true;
          VariantClear(&v);
        }
        bag->Release();
      }
      LPOLESTR display = nullptr;
      if (!match && SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &display)) && display) {
        match = lstrcmpiW(display, wid) == 0;
        CoTaskMemFree(display);
      }
      if (match &&
          SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
        CacheMoniker(id, moniker);
      moniker->Release();
    }
  }
  SafeRelease(monikers);
  SafeRelease(devices);
  return filter;
}

// A listed own camera opens as the filter of that camera, from its driver; any other id names a
// device.
HRESULT DeviceSource::Open() {
  bool own = false;
  IBaseFilter* camera = OpenOwnCamera(graph_.source_id, &own);
  return AddSource(own ? camera : BindDevice());
}

HRESULT DeviceSource::RenderVideo(IBaseFilter* grabber, IBaseFilter* renderer) {
  HRESULT hr = builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_, grabber, renderer);
  if (FAILED(hr)) hr = builder_->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, filter_, grabber, renderer);
  return hr;
}

void DeviceSource::PreparePins(bool still_match) {
  if (FAILED(
          builder_->FindPin(filter_, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0, &preview_pin_)))
    builder_->FindPin(filter_, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, FALSE, 0, &preview_pin_);
  FindStillPin();
  // The largest size by area (a list sorted any way gives the same choice).
  const int preview = LargestByArea(PinCapabilities(preview_pin_, false));
  if (preview >= 0) SetPinFormat(preview_pin_, preview);
  // Stills at their largest size, or with the still-match flag at the preview's size where offered.
  const std::vector<VidlinkCapability> stills = PinCapabilities(still_pin_, true);
  int still = LargestByArea(stills);
  if (still_match && preview >= 0) {
    const std::vector<VidlinkCapability> previews = PinCapabilities(preview_pin_, false);
    for (const VidlinkCapability& c : previews)
      if (c.index == preview)
        for (const VidlinkCapability& sc : stills)
          if (sc.width == c.width && sc.height == c.height) still = sc.index;
  }
  if (still >= 0) SetPinFormat(still_pin_, still);
}

int DeviceSource::SetSize(int index, int still) {
  if (control_ == nullptr) return 0;
  const std::vector<VidlinkCapability> caps = Capabilities(false);
  if (index < 0 || index >= static_cast<int>(caps.size())) return 0;
  const int state = State();
  graph_.StopRecording();   // a recording keeps one size
  control_->Stop();
  RemoveAllButSource();
  const bool set = SetPinFormat(preview_pin_, caps[static_cast<size_t>(index)].index);
  // With the flag the still pin takes the same entry of its own list, where it has one.
  if (still && still_pin_ && index < static_cast<int>(Capabilities(true).size())) SetPinFormat(still_pin_, index);
  if (!still_pin_ && grabbers_[1] == nullptr) FindStillPin();
  const bool rendered = SUCCEEDED(RenderBranches());
  if (rendered && state == 1) control_->Run();
  if (rendered && state == 2) control_->Pause();
  PostTo(graph_.view, Setup().msg_video_size, static_cast<WPARAM>(graph_.width), static_cast<LPARAM>(graph_.height));
  return set && rendered;
}

// Without an IID the camera object itself.
void* OwnCameraSource::Interface(const IID* iid) const {
  if (iid != nullptr || filter_ == nullptr) return DeviceSource::Interface(iid);
  IZoltcam* camera = nullptr;
  filter_->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera));
  return camera;
}

void OwnCameraSource::PreparePins(bool still_match) {
  DeviceSource::PreparePins(still_match);
  if (graph_.capture_format) {
    raw_subtype_ = GUID_NULL;
    const int bytes = RawDepth() > 8 ? 2 : 1;
    if (SetPinRaw(preview_pin_, true, &raw_subtype_, bytes) && still_pin_) SetPinRaw(still_pin_, true, nullptr, bytes);
  }
}

int OwnCameraSource::SetRawMode(bool want) {
  if (control_ == nullptr || preview_pin_ == nullptr) return 1;
  EnterCriticalSection(&graph_.lock);
  const int sample = graph_.raw_bytes[0];
  LeaveCriticalSection(&graph_.lock);
  // Raw frames again: connected once more when the sensor's depth no longer fits the connection's
  // samples (the bit depth changed in raw mode), so the frames keep the sensor's own depth.
  const int bytes = want ? (RawDepth() > 8 ? 2 : 1) : 0;
  if ((sample > 0) == want && sample == bytes) return 1;
  const int state = State();
  graph_.StopRecording();   // a recording keeps one kind of frame
  control_->Stop();
  RemoveAllButSource();
  GUID subtype = GUID_NULL;
  const bool set = SetPinRaw(preview_pin_, want, &subtype, bytes);
  raw_subtype_ = set ? subtype : GUID_NULL;
  if (!still_pin_ && grabbers_[1] == nullptr) FindStillPin();
  if (set && still_pin_) SetPinRaw(still_pin_, want, nullptr, bytes);
  const bool rendered = SUCCEEDED(RenderBranches());
  if (rendered && state == 1) control_->Run();
  if (rendered && state == 2) control_->Pause();
  PostTo(graph_.view, Setup().msg_video_size, static_cast<WPARAM>(graph_.width), static_cast<LPARAM>(graph_.height));
  return set && rendered;
}

int OwnCameraSource::RawDepth() {
  IZoltcam* camera = nullptr;
  if (filter_ == nullptr || FAILED(filter_->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera))) ||
      camera == nullptr)
    return 0;
  DWORD fourcc = 0;
  int bits = 0;
  if (FAILED(CameraObjectOf(camera)->get_RawFormat(&fourcc, &bits))) bits = 0;
  camera->Release();
  return bits;
}

bool OwnCameraSource::CameraGrey(bool* grey) {
  IZoltcam* camera = nullptr;
  if (filter_ == nullptr || FAILED(filter_->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera))))
    return false;
  int mono = 0;
  const bool answered = SUCCEEDED(camera->get_Chrome(&mono));
  if (answered) *grey = mono != 0;
  camera->Release();
  return answered;
}

std::u16string OwnCameraSource::CameraName() {
  IZoltcamSerialNumber* serial = nullptr;
  if (filter_ == nullptr ||
      FAILED(filter_->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial))) || !serial)
    return {};
  char name[64] = {};
  const HRESULT hr = serial->get_Name(name);
  serial->Release();
  WCHAR wide[64] = {};
  name[63] = 0;
  if (SUCCEEDED(hr) && name[0] && MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 64) > 0)
    return reinterpret_cast<const char16_t*>(wide);
  return {};
}

}   // namespace

std::unique_ptr<GraphSource> MakeOwnCameraSource(VidlinkGraph& graph) {
  return std::make_unique<OwnCameraSource>(graph);
}

std::unique_ptr<GraphSource> MakeDeviceSource(VidlinkGraph& graph) {
  return std::make_unique<DeviceSource>(graph);
}

}   // namespace vidlink
