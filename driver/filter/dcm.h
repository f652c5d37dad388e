// The driver's video-capture source filter `CDcm`: one filter per opened camera, with the preview pin
// "Preview" and, when the camera has still sizes, the still pin "~Still". The filter and both pins
// present the camera interface family (forwarded to the camera object, with the filter's own checks),
// the standard DirectShow camera controls, and the interfaces hosts use to choose formats and pages.
#pragma once

#include <vector>

// clang-format off
#include "platform/strmbase/strmbase.h"
#include "driver/filter/controls.h"
#include "shared/camera_interfaces.h"
// clang-format on

namespace zv::filter {

extern const CLSID CLSID_Brenorcam;

class CDcm;

// The camera interface family as the filter and its pins answer it. IUnknown goes to the owner; every
// call lands in the filter, so filter and pins behave alike.
class CImplInterface : public IZoltcam,
                       public IZoltcamStillImage,
                       public IZoltcamInternal,
                       public IZoltcamSerialNumber,
                       public IZoltcamVersion,
                       public IZoltcamPgt,
                       public IZoltcamST4,
                       public IZoltcamIndex,
                       public IZoltcamInternalInternal,
                       public IZoltcamProcessFlag {
 public:
  CImplInterface(IUnknown* owner, CDcm* filter) : owner_(owner), filter_(filter) {}
  ZV_OWNER_IUNKNOWN
  // Answers the interfaces of the family that the owner offers (pins do not offer IZoltcamPgt).
  bool Answer(REFIID iid, bool withPgt, void** out);

  // IZoltcam
  ZOLTCAM_IZOLTCAM_OVERRIDES

  // IZoltcamStillImage
  ZOLTCAM_STILLIMAGE_OVERRIDES

  // IZoltcamInternal
  ZOLTCAM_INTERNAL_OVERRIDES

  // IZoltcamSerialNumber
  HRESULT STDMETHODCALLTYPE get_SerialNumber(char text[32]) override;
  HRESULT STDMETHODCALLTYPE get_Name(char* text) override;

  // IZoltcamVersion
  HRESULT STDMETHODCALLTYPE get_FwVersion(char text[16]) override;
  HRESULT STDMETHODCALLTYPE get_HwVersion(char text[16]) override;
  HRESULT STDMETHODCALLTYPE get_ProductionDate(char text[9]) override;

  // IZoltcamPgt
  ZOLTCAM_PGT_OVERRIDES

  // IZoltcamST4
  HRESULT STDMETHODCALLTYPE ST4PlusGuide(int direction, unsigned milliseconds) override;
  HRESULT STDMETHODCALLTYPE ST4PlusGuideState() override;

  // IZoltcamIndex
  HRESULT STDMETHODCALLTYPE get_Index(int* index) override;
  HRESULT STDMETHODCALLTYPE put_Index(int) override { return E_NOTIMPL; }

  // IZoltcamInternalInternal: the camera's events and its model descriptor.
  HRESULT STDMETHODCALLTYPE put_EventCallback(ZoltcamEventCallback callback, void* ctx) override;
  HRESULT STDMETHODCALLTYPE EnableEvent(int code) override;
  HRESULT STDMETHODCALLTYPE DisableEvent(int code) override;
  HRESULT STDMETHODCALLTYPE AckEvent(int code) override;
  HRESULT STDMETHODCALLTYPE get_ModelInfo(const ModelDescriptor** out) override;

  // IZoltcamProcessFlag: the pipeline's stages.
  HRESULT STDMETHODCALLTYPE put_ProcessFlag(int flags) override;
  HRESULT STDMETHODCALLTYPE get_ProcessFlag(int* flags) override;

 private:
  IUnknown* owner_;
  CDcm* filter_;
};

// One output pin: "Preview" (live video) or "~Still" (one frame per trigger).
class CDcmPin : public CSourceStream, public IAMStreamConfig, public IKsPropertySet, public ISpecifyPropertyPages {
 public:
  CDcmPin(HRESULT* phr, CDcm* filter, bool still);

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  bool IsStill() const { return still_; }
  // Bytes of one frame of the connection's media type.
  LONG FrameBytes() const { return static_cast<LONG>(m_mt.lSampleSize); }
  // Whether the downstream pin takes frames of this size in the connection's buffers: the question
  // asked before the camera changes its output while connected.
  HRESULT CanDeliverSize(int width, int height);
  // On the streaming thread, for a frame of another size than the connection's: the sample carries
  // the new media type, which becomes the connection's. Fails (the frame is not delivered) when the
  // downstream pin refuses that size.
  HRESULT ChangeTypeTo(IMediaSample* sample, int width, int height);
  bool HasSize(int width, int height);
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;

  // Negotiation.
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter*, Quality) override { return E_FAIL; }

  // Streaming.
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;
  // Paused, the pin produces nothing until the next command; a fill without a frame (none ready, or a
  // command pending) is tried again.
  void OnPauseCommand() override { WaitForCommand(); }
  bool FalseFillEndsStream() const override { return false; }

  // IAMStreamConfig
  HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** pmt) override;
  HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) override;

  // IKsPropertySet: the pin category.
  HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instance_size, void* data, DWORD size,
                                DWORD* returned) override;
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  // ISpecifyPropertyPages: the resolution page.
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

 private:
  CDcm* dcm_;
  bool still_;
  CCritSec typeLock_;                          // m_mt while streaming changes it
  int refusedWidth_ = 0, refusedHeight_ = 0;   // the size the downstream pin refused last
  CImplInterface face_;
  ProcAmpControls procAmp_;
  CameraControls cameraControl_;
};

class CDcm : public CSource, public ISpecifyPropertyPages, public IAMFilterMiscFlags, public IAMVideoControl {
 public:
  // The class-factory creator. `arg` below 16 is a camera index (the filter is then not aggregated),
  // anything else the outer object.
  static CUnknown* CreateInstance(IUnknown* arg, HRESULT* phr);
  CDcm(IUnknown* arg, HRESULT* phr);
  ~CDcm() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // A live source cannot cue: paused answers VFW_S_CANT_CUE.
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;

  // ISpecifyPropertyPages
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
  // IAMFilterMiscFlags
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }
  // IAMVideoControl: still triggering.
  HRESULT STDMETHODCALLTYPE GetCaps(IPin* pin, LONG* flags) override;
  HRESULT STDMETHODCALLTYPE SetMode(IPin* pin, LONG mode) override;
  HRESULT STDMETHODCALLTYPE GetMode(IPin* pin, LONG* mode) override;
  HRESULT STDMETHODCALLTYPE GetCurrentActualFrameRate(IPin*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMaxAvailableFrameRate(IPin*, LONG, SIZE, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFrameRateList(IPin*, LONG, SIZE, LONG*, LONGLONG**) override { return E_NOTIMPL; }

  // What the faces and pins use.
  ZoltcamImplBase* camera() const { return camera_; }
  IZoltcamStillImage* stillImage() const { return stillImage_; }
  IUnknown* Companion(REFIID iid) const;   // an interface of the camera object, not referenced
  int cameraIndex() const { return index_; }
  CDcmPin* previewPin() const { return preview_; }
  CDcmPin* stillPin() const { return still_; }
  HRESULT PutBitDepth(int high);
  HRESULT LoadGroup(unsigned index);
  HRESULT PutRoi(unsigned x, unsigned y, unsigned width, unsigned height);
  HRESULT PutSizeIndex(bool still, unsigned index);
  HRESULT GetName(char* text);
  HRESULT TriggerStill(IPin* pin);

  // Streaming (called by the pins' worker threads).
  HRESULT AddActivePin();
  void RemoveActivePin();
  HRESULT FillPreviewSample(IMediaSample* sample);
  HRESULT FillStillSample(IMediaSample* sample);
  // Reads a frame (preview, or still) into a sample of the pin's kind; raw frames of another depth
  // than the connection's are widened or narrowed to it.
  HRESULT ReadFrame(bool still, BYTE* data, LONG size, HANDLE event);

  // What a pin's samples hold: the processed RGB24 frame, or the sensor's raw frame (its Bayer mosaic,
  // or mono samples) in bytes or in two-byte words.
  enum SampleKind { kRgb = 0, kRaw8 = 8, kRaw16 = 16 };
  // The kinds the pins offer, in their order: RGB, then raw at the camera's current depth, then (a
  // camera deeper than 8 bits) raw at the other depth. Returns the count.
  int OfferedKinds(int kinds[3]);
  // The kind of a media type, or -1 when the pins do not offer it.
  int KindOf(const AM_MEDIA_TYPE& mt);
  int& Kind(bool still) { return still ? stillKind_ : previewKind_; }
  // Media types of a pin: index into its resolution table, and the kind of its samples.
  HRESULT BuildMediaType(bool still, unsigned index, CMediaType* pmt, int kind = kRgb);
  // The type of a frame of that size and kind (a region of the resolution `index`, whose frame rate it
  // has).
  HRESULT BuildSizedType(bool still, unsigned index, int width, int height, CMediaType* pmt, int kind = kRgb);
  // The size of the frames the camera delivers now: the region of interest, else the resolution.
  HRESULT DeliveredSize(int* width, int* height);
  // The largest preview frame of the resolution table, in bytes: every connection's buffers hold it,
  // so the camera can change its output while connected.
  LONG LargestPreviewBytes();
  HRESULT CurrentIndex(bool still, unsigned* index);
  unsigned TableSize(bool still);
  HRESULT SizeOf(bool still, unsigned index, int* width, int* height);
  HRESULT CurrentSize(bool still, int* width, int* height);
  HRESULT SelectIndex(bool still, unsigned index);   // on the camera, without the connection check
  bool& FormatFixed(bool still) { return still ? stillFixed_ : previewFixed_; }

 private:
  static IUnknown* OuterOf(IUnknown* arg);

  CImplInterface face_;
  ProcAmpControls procAmp_;
  CameraControls cameraControl_;
  CDcmPin* preview_ = nullptr;
  CDcmPin* still_ = nullptr;
  int index_ = 0;
  bool shared_ = false;   // the one filter of a host that shares it
  ZoltcamImplBase* camera_ = nullptr;
  IZoltcamStillImage* stillImage_ = nullptr;
  int activePins_ = 0;
  CCritSec startLock_;
  bool previewFixed_ = false;
  bool stillFixed_ = false;
  int previewKind_ = kRgb, stillKind_ = kRgb;
  // Deeper frames than the connection carries, before narrowing (one for each pin's thread).
  std::vector<uint8_t> rawScratch_, stillScratch_;
  REFERENCE_TIME streamClock_ = 0;
  REFERENCE_TIME lastStart_ = -1;
  DWORD lastTick_ = 0;
  HANDLE stillTrigger_ = nullptr;
  char name_[64] = {};
};

// Advances a preview stream clock by the ticks since the last frame, counting one gap as at most 15 s.
REFERENCE_TIME AdvanceStreamClock(REFERENCE_TIME clock, DWORD lastTick, DWORD now);

}   // namespace zv::filter
