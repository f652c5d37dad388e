/*
 * Runs a camera as a DirectShow source filter with a preview pin and, where the camera has still
 * sizes, a still pin. The filter opens the camera in its constructor and keeps the state both pins
 * share: the output kind, whether a format was fixed, and the count of active pins. Pins agree on
 * RGB24 or raw types built by the filter. Each pin's streaming thread then calls back: the first
 * one starts capture, FillBuffer reads frames through ReadFrame, and the last one shuts the camera
 * down. Size changes on a connected preview are cleared with the downstream pin before the camera
 * is switched.
 */
#include "driver/filter/dcm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/filter/camera_list.h"
#include "driver/filter/page_ids.h"
#include "driver/filter/rules/filter_rules.h"

namespace zv::filter {

const CLSID CLSID_Brenorcam = kFilterClsid;

namespace {

// One filter serves every creation request of the host process named by the REG_SZ value
// "SharedFilterHost" under the driver's settings key (an executable file name such as "capture.exe"; some
// hosts create the source filter again for every dialog they open). No value: every request gets its own.
CCritSec g_sharedLock;
// Guarded by g_sharedLock. This is not a counted reference: the filter clears it itself when its
// last reference goes.
CDcm* g_sharedFilter = nullptr;

// Reads the registry on every call, so a changed value takes effect with the next filter created.
// The names are compared without their directory and without regard to case.
bool HostSharesOneFilter() {
  {
    WCHAR wanted[MAX_PATH] = {};
    // One character less than the buffer is offered, so the text ends in a zero even when the
    // registry data has none.
    DWORD size = sizeof wanted - sizeof(WCHAR), type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const WCHAR*>(kSettingsBase), 0, KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
      // A value that is too long, missing or of another type counts as no value.
      if (RegQueryValueExW(key, L"SharedFilterHost", nullptr, &type, reinterpret_cast<BYTE*>(wanted), &size) !=
              ERROR_SUCCESS ||
          type != REG_SZ)
        wanted[0] = 0;
      RegCloseKey(key);
    }
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const WCHAR* name = path;
    // Leaves name just after the last separator, so a full path ending in \capture.exe is compared
    // as capture.exe.
    for (DWORD i = 0; i < n; ++i)
      if (path[i] == L'\\' || path[i] == L'/') name = path + i + 1;
    return wanted[0] != 0 && n > 0 && lstrcmpiW(name, wanted) == 0;
  }
}

// The array comes from CoTaskMemAlloc because the caller of GetPages frees it with CoTaskMemFree.
// Room for at least one element is requested, so a null result means lack of memory and not an
// empty list. cElems stays 0 until the ids are in place.
HRESULT AllocPages(CAUUID* pages, const CLSID* ids, ULONG count) {
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * std::max<ULONG>(count, 1)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  std::copy(ids, ids + count, pages->pElems);
  pages->cElems = count;
  return S_OK;
}

const WCHAR* PinName(bool still) {
  // The leading tilde tells the filter graph manager not to render the still pin automatically.
  return still ? L"~Still" : L"Preview";
}

// The media subtype of a four-character code.
GUID FourccSubtype(DWORD fourcc) {
  // Only the first field varies: "RGGB" gives 0x42474752 there, followed by the fixed tail used
  // for such subtypes.
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The first character goes into the lowest byte. The array length 5, four characters and the
// terminator, makes a code of another length fail to compile.
constexpr DWORD Fourcc(const char (&code)[5]) {
  return static_cast<DWORD>(code[0]) | static_cast<DWORD>(code[1]) << 8 | static_cast<DWORD>(code[2]) << 16 |
         static_cast<DWORD>(code[3]) << 24;
}

// The raw layouts a frame can carry: the four Bayer phases and mono samples.
bool IsRawFourcc(DWORD fourcc) {
  for (DWORD known : {Fourcc("RGGB"), Fourcc("GRBG"), Fourcc("GBRG"), Fourcc("BGGR"), Fourcc("YYYY")})
    if (fourcc == known) return true;
  return false;
}

}   // namespace

// Turns elapsed milliseconds into 100 ns units. The unsigned subtraction survives the wrap of the
// tick count: from 0xFFFFFFF0 to 0x10 is 32 ms, which adds 320000. A gap counts for 15 seconds at
// most, so a long pause does not throw the times far ahead.
REFERENCE_TIME AdvanceStreamClock(REFERENCE_TIME clock, DWORD lastTick, DWORD now) {
  DWORD gap = std::min<DWORD>(now - lastTick, 15000);
  return clock + static_cast<REFERENCE_TIME>(gap) * 10000;
}

// ---- CDcm ------------------------------------------------------------------------------------------

IUnknown* CDcm::OuterOf(IUnknown* arg) {
  // The creation argument is either an outer object or a camera index cast to a pointer. Values
  // below kMaxCameras are indexes: 3 means camera 3 without aggregation, and null means camera 0.
  return reinterpret_cast<uintptr_t>(arg) < kMaxCameras ? nullptr : arg;
}

// In a sharing host an existing filter is returned whatever index the request carries. The lock
// spans the test and the creation, so two requests at once cannot both build the shared filter.
CUnknown* CDcm::CreateInstance(IUnknown* arg, HRESULT* phr) {
  CAutoLock lock(&g_sharedLock);
  *phr = S_OK;
  bool shared = HostSharesOneFilter();
  if (shared && g_sharedFilter) {
    // The factory hands out an interface with its own reference and drops the creation one.
    g_sharedFilter->NonDelegatingAddRef();
    return g_sharedFilter;
  }
  auto* filter = new (std::nothrow) CDcm(arg, phr);
  if (!filter) {
    *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  // A filter whose constructor failed must not be shared, since the class factory deletes it and
  // the pointer would be left dangling.
  if (shared && SUCCEEDED(*phr)) {
    filter->shared_ = true;
    g_sharedFilter = filter;
  }
  return filter;
}

// Reports failure through phr and returns early, leaving later members at their initial values;
// the destructor therefore has to cope with a missing camera, pin or event.
CDcm::CDcm(IUnknown* arg, HRESULT* phr)
    : CSource(nullptr, OuterOf(arg), kFilterClsid, phr),
      face_(GetOwner(), this),
      procAmp_(GetOwner(), static_cast<IZoltcam*>(&face_)),
      cameraControl_(GetOwner(), static_cast<IZoltcam*>(&face_)) {
  if (!OuterOf(arg)) index_ = static_cast<int>(reinterpret_cast<uintptr_t>(arg));
  // Auto-reset and initially unsignalled: one trigger releases one wait, and several triggers
  // before a wait count as one.
  stillTrigger_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);

  CameraEnumRecord records[kMaxCameras];
  int count = EnumCameras(records);
  if (index_ < count) {
    std::u16string id = u"$";
    id += records[index_].id;
    // A text of length 1 is the bare prefix, meaning the record has no id; the first listed camera
    // is opened in that case.
    camera_ = id.size() == 1 ? OpenFirstCamera(u'$') : OpenCameraById(id.c_str());
    if (camera_) {
      WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(records[index_].displayName), -1, name_,
                          sizeof name_ - 1, nullptr, nullptr);
      // The conversion fails when the name does not fit, and then it may leave no terminator.
      name_[sizeof name_ - 1] = 0;
      camera_->put_AutoExpoEnable(0);
    }
  }
  if (!camera_) {
    *phr = E_UNEXPECTED;
    return;
  }
  camera_->put_VignetEnable(0);
  camera_->put_LatestOnly(1);
  // Code 2 is direct current, which the powerline property shows as 0, disabled.
  camera_->put_HZ(2);
  if (FAILED(camera_->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&stillImage_))))
    stillImage_ = nullptr;
  HRESULT hr = S_OK;
  // The pin adds itself to the filter's pin list in its base constructor and takes itself out when
  // deleted.
  preview_ = new (std::nothrow) CDcmPin(&hr, this, false);
  if (!preview_ || FAILED(hr)) {
    *phr = E_OUTOFMEMORY;
    return;
  }
  // Without still sizes the filter has no still pin, and TriggerStill fails.
  if (stillImage_ && stillImage_->get_StillResolutionNumber() > 0) {
    still_ = new (std::nothrow) CDcmPin(&hr, this, true);
    if (!still_ || FAILED(hr)) *phr = E_OUTOFMEMORY;
  }
}

ULONG CDcm::NonDelegatingRelease() {
  // Without sharing, no other creation can pick this object up, so the base class version is
  // enough.
  if (!shared_) return CSource::NonDelegatingRelease();
  // In a host that shares one filter: under the lock that hands it out, so a creation never takes up a
  // filter whose last reference is going.
  CAutoLock lock(&g_sharedLock);
  LONG left = --m_cRef;
  if (left == 0) {
    // Cleared before the delete and under the lock, so the next request builds a new filter.
    if (g_sharedFilter == this) g_sharedFilter = nullptr;
    m_cRef = 1;   // a release from inside the destructor must not delete again
    delete this;
  }
  return static_cast<ULONG>(left);
}

// The pins go first, because they use the camera and the trigger event; both must outlast them.
// Deleting the pins here also takes them off the base class's list, so it does not delete them
// again.
CDcm::~CDcm() {
  delete preview_;
  delete still_;
  if (camera_) camera_->Close();
  if (stillTrigger_) CloseHandle(stillTrigger_);
}

HRESULT CDcm::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The camera interface facade is asked before all others; the flag true marks the query as
  // coming from the filter, where the pins pass false.
  if (face_.Answer(riid, true, ppv)) return S_OK;
  // The camera object itself (for the internal operations after its IZoltcam table: the histogram feed,
  // the camera SDK's options) is handed out as it is: it is not reference counted.
  if (IsEqualIID(riid, IID_ZoltcamCameraObject)) {
    // Stored in the caller's variable before the test, so that variable is null when no camera is
    // open.
    IUnknown* p = static_cast<IUnknown*>(camera_);
    *ppv = p;
    if (p == nullptr) return E_NOINTERFACE;
    p->AddRef();
    return S_OK;
  }
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMVideoControl)) return GetInterface(static_cast<IAMVideoControl*>(this), ppv);
  // The control objects pass their IUnknown calls to the owner, so the reference GetInterface adds
  // is counted there.
  if (IsEqualIID(riid, IID_IAMVideoProcAmp)) return GetInterface(static_cast<IAMVideoProcAmp*>(&procAmp_), ppv);
  if (IsEqualIID(riid, IID_IVideoProcAmp)) return GetInterface(static_cast<IVideoProcAmp*>(&procAmp_), ppv);
  if (IsEqualIID(riid, IID_ICameraControl)) return GetInterface(static_cast<ICameraControl*>(&cameraControl_), ppv);
  if (IsEqualIID(riid, IID_IAMCameraControl)) return GetInterface(static_cast<IAMCameraControl*>(&cameraControl_), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// VFW_S_CANT_CUE tells the filter graph not to wait for data from this filter to complete a pause.
// The timeout is ignored, as the state is answered at once.
HRESULT CDcm::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return m_State == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

// Gives an uncounted pointer to another interface of the camera, or null. The caller must not
// release it, and it is good only while the camera object lives.
IUnknown* CDcm::Companion(REFIID iid) const {
  if (!camera_) return nullptr;
  void* p = nullptr;
  if (FAILED(camera_->QueryInterface(iid, &p)) || !p) return nullptr;
  static_cast<IUnknown*>(p)->Release();   // the camera object is not reference counted
  return static_cast<IUnknown*>(p);
}

HRESULT CDcm::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  if (!camera_) return E_UNEXPECTED;
  IZoltcam* cam = &face_;
  bool colour = cam->get_MonoMode() == 1;   // 1 for a colour camera, 0 for a monochrome one
  int hz = 0, skip = 0;
  bool flicker = SUCCEEDED(cam->get_HZ(&hz));
  bool binSkip = SUCCEEDED(cam->get_Skip(&skip));
  bool high = cam->get_MaxBitDepth() > 8;
  // The null pointers ask for support alone: any answer but E_NOTIMPL from either call brings in
  // the cooling page.
  bool cooling = cam->get_Fan(nullptr) != E_NOTIMPL || cam->get_Tec(nullptr) != E_NOTIMPL;
  CLSID misc;
  // The tests run in order and the first that fits decides; the bit depth then picks the variant.
  // A colour camera with an anti-flicker setting, no skip setting and 12 bits gets
  // kMisc4BitDepthAscomPage.
  if (!colour)
    misc = high ? kMisc2BitDepthPage : kMisc2Page;
  else if (!flicker)
    misc = high ? kMisc3BitDepthPage : kMisc3Page;
  else if (!binSkip)
    misc = high ? kMisc4BitDepthAscomPage : kMisc4AscomPage;
  else
    misc = high ? kMisc5BitDepthAscomPage : kMisc5AscomPage;
  // Seven is the most that can be added below: five fixed entries plus colour and cooling. The
  // order here is the order of the pages in the array.
  CLSID ids[7];
  ULONG n = 0;
  ids[n++] = kExposurePage;
  ids[n++] = kRoiPage;
  if (colour) ids[n++] = kColorAscomPage;
  ids[n++] = kHistogramPage;
  if (cooling) ids[n++] = kCoolingPage;
  ids[n++] = misc;
  ids[n++] = kPgtPage;
  return AllocPages(pages, ids, n);
}

HRESULT CDcm::GetCaps(IPin*, LONG* flags) {
  if (!flags) return E_POINTER;
  *flags = stillImage_ && stillImage_->get_StillResolutionNumber() > 0 ? VideoControlFlag_Trigger : 0;
  return S_OK;
}

HRESULT CDcm::SetMode(IPin* pin, LONG mode) {
  // Mode bits other than the trigger are accepted and ignored.
  return mode & VideoControlFlag_Trigger ? TriggerStill(pin) : S_OK;
}

// A trigger is momentary and leaves no mode behind, so there is nothing to report.
HRESULT CDcm::GetMode(IPin*, LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = 0;
  return S_OK;
}

// Only signals the event; the picture is taken on the still pin's thread, which waits for it in
// FillStillSample. A preview pin or a pin of another filter is refused.
HRESULT CDcm::TriggerStill(IPin* pin) {
  if (!camera_) return E_UNEXPECTED;
  if (!still_ || pin != static_cast<IPin*>(still_)) return E_FAIL;
  SetEvent(stillTrigger_);
  return S_OK;
}

// Does nothing, successfully, on a camera with 8 bits at most or when the depth is already as
// asked; both sides are compared as on or off, so 1 and 5 are the same request.
HRESULT CDcm::PutBitDepth(int high) {
  if (!camera_) return E_UNEXPECTED;
  int current = 0;
  if (camera_->get_MaxBitDepth() <= 8) return S_OK;
  if (SUCCEEDED(camera_->get_BitDepth(&current)) && (current != 0) == (high != 0)) return S_OK;
  // Both pins are paused around the switch, and they run again whatever the camera answers.
  if (preview_) preview_->Pause();
  if (still_) still_->Pause();
  HRESULT hr = camera_->put_BitDepth(high);
  if (preview_) preview_->Run(0);
  if (still_) still_->Run(0);
  return hr;   // the camera's answer, also when it refused
}

HRESULT CDcm::LoadGroup(unsigned index) {
  auto* pgt = static_cast<IZoltcamPgt*>(Companion(IID_IZoltcamPgt));
  // Also covers a missing camera, since Companion answers null then.
  if (!pgt) return E_UNEXPECTED;
  // On a camera with more than 8 bits the pins are held during the load, in the same way as in
  // PutBitDepth.
  bool hold = camera_->get_MaxBitDepth() > 8;
  if (hold) {
    if (preview_) preview_->Pause();
    if (still_) still_->Pause();
  }
  HRESULT hr = pgt->Load(index);
  if (hold) {
    if (preview_) preview_->Run(0);
    if (still_) still_->Run(0);
  }
  return hr;
}

HRESULT CDcm::PutRoi(unsigned x, unsigned y, unsigned width, unsigned height) {
  if (!camera_) return E_UNEXPECTED;
  if (!preview_ || !preview_->IsConnected()) return camera_->put_Roi(x, y, width, height);
  // Connected, the frames of another size go out in samples of a new media type: the downstream pin
  // must take that size first, or the region stays as it was.
  int w = static_cast<int>(width), h = static_cast<int>(height);
  // With x, y and width at zero the size to agree on is the camera's current resolution, not 0 by
  // 0.
  if (x == 0 && y == 0 && width == 0 && FAILED(camera_->get_Size(&w, &h))) return E_UNEXPECTED;
  // A region of the connected size only moves the picture, so the downstream pin need not be
  // asked.
  if (!preview_->HasSize(w, h)) {
    HRESULT hr = preview_->CanDeliverSize(w, h);
    if (FAILED(hr)) return hr;
  }
  return camera_->put_Roi(x, y, width, height);
}

HRESULT CDcm::PutSizeIndex(bool still, unsigned index) {
  if (!camera_) return E_UNEXPECTED;
  if (still && !stillImage_) return E_UNEXPECTED;
  CDcmPin* pin = still ? still_ : preview_;
  // A pin without a connection, the index already set, or an index outside the table goes straight
  // to the camera, whose answer is returned.
  unsigned current = 0;
  if (!pin || !pin->IsConnected() || FAILED(CurrentIndex(still, &current)) || current == index ||
      index >= TableSize(still))
    return SelectIndex(still, index);
  // A connected still pin keeps the size of its media type.
  if (still) return VFW_E_ALREADY_CONNECTED;
  // The preview changes its output: the downstream pin must take the new size, and the pins' threads
  // stop (the last one shuts the camera down), the resolution changes and they start again as a
  // graph's stop and run would do it (a paused graph's renderer may hold a thread, so not while paused).
  int w = 0, h = 0;
  HRESULT hr = SizeOf(false, index, &w, &h);
  if (FAILED(hr)) return hr;
  hr = preview_->CanDeliverSize(w, h);
  if (FAILED(hr)) return hr;
  if (State() == State_Paused) return VFW_E_WRONG_STATE;
  const bool running = State() == State_Running;
  CDcmPin* pins[2] = {preview_, still_};
  // Remembers which pins had a thread, so that only those are started again.
  bool streaming[2] = {false, false};
  for (int i = 0; i < 2; ++i)
    if (pins[i] && pins[i]->ThreadExists()) {
      streaming[i] = true;
      // Ends the pin's thread, which drops it from the count of active pins through
      // OnThreadDestroy.
      pins[i]->Inactive();
    }
  hr = SelectIndex(false, index);
  // The pins restart even when the camera refused the index, so the stream goes on at the old
  // size. The first failure is the one returned.
  for (int i = 0; i < 2; ++i) {
    if (!streaming[i]) continue;
    HRESULT started = pins[i]->Active();
    if (SUCCEEDED(started) && running) started = pins[i]->Run(0);
    if (SUCCEEDED(hr)) hr = started;
  }
  return hr;
}

// No buffer size is passed, so the caller must supply 64 bytes.
HRESULT CDcm::GetName(char* text) {
  if (!text) return E_POINTER;
  if (!camera_) return E_UNEXPECTED;
  std::memcpy(text, name_, std::strlen(name_) + 1);   // at most 63 bytes and the terminator
  return S_OK;
}

HRESULT CDcm::SelectIndex(bool still, unsigned index) {
  if (!camera_) return E_UNEXPECTED;
  if (still) return stillImage_ ? stillImage_->put_eStillSize(index) : E_UNEXPECTED;
  return camera_->put_eSize(index);
}

// For the preview the camera must exist; only the still branch tests its pointer.
HRESULT CDcm::CurrentIndex(bool still, unsigned* index) {
  if (still) return stillImage_ ? stillImage_->get_eStillSize(index) : E_UNEXPECTED;
  return camera_->get_eSize(index);
}

unsigned CDcm::TableSize(bool still) {
  if (!camera_) return 0;
  if (still) return stillImage_ ? stillImage_->get_StillResolutionNumber() : 0;
  return camera_->get_ResolutionNumber();
}

HRESULT CDcm::SizeOf(bool still, unsigned index, int* width, int* height) {
  if (still) return stillImage_ ? stillImage_->get_StillResolution(index, width, height) : E_UNEXPECTED;
  return camera_->get_Resolution(index, width, height);
}

HRESULT CDcm::CurrentSize(bool still, int* width, int* height) {
  if (!camera_) {
    *width = 320, *height = 240;
    return S_OK;
  }
  if (still) return stillImage_ ? stillImage_->get_StillSize(width, height) : E_UNEXPECTED;
  return camera_->get_Size(width, height);
}

// RGB is entry 0, and a caller's array of three is enough. The raw kind of the camera's present
// depth comes next and the other depth last: a 12-bit camera now delivering 8 bits gives kRgb,
// kRaw8, kRaw16. A camera with 8 bits at most offers no 16-bit kind after its 8-bit one.
int CDcm::OfferedKinds(int kinds[3]) {
  int n = 0;
  kinds[n++] = kRgb;
  DWORD fourcc = 0;
  int bits = 0;
  if (camera_ && SUCCEEDED(camera_->get_RawFormat(&fourcc, &bits)) && IsRawFourcc(fourcc)) {
    const bool deep = bits > 8;
    kinds[n++] = deep ? kRaw16 : kRaw8;
    if (camera_->get_MaxBitDepth() > 8) kinds[n++] = deep ? kRaw8 : kRaw16;
  }
  return n;
}

// Answers -1 for a type this filter cannot deliver. For raw types the subtype and biCompression
// must both carry the camera's current code, so a type can stop matching when the camera's raw
// format changes.
int CDcm::KindOf(const AM_MEDIA_TYPE& mt) {
  if (!IsEqualGUID(mt.majortype, MEDIATYPE_Video) || !IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || !mt.pbFormat ||
      mt.cbFormat < sizeof(VIDEOINFOHEADER))
    return -1;
  const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24)) return bih.biBitCount == 24 ? kRgb : -1;
  DWORD fourcc = 0;
  int bits = 0;
  if (!camera_ || FAILED(camera_->get_RawFormat(&fourcc, &bits)) || !IsRawFourcc(fourcc)) return -1;
  const GUID subtype = FourccSubtype(fourcc);
  if (!IsEqualGUID(mt.subtype, subtype) || bih.biCompression != fourcc) return -1;
  int kinds[3];
  const int n = OfferedKinds(kinds);
  // Starts at 1 to leave out RGB. The raw kinds are numbered by bits per sample, which lets them
  // be compared with biBitCount.
  for (int i = 1; i < n; ++i)
    if (kinds[i] == bih.biBitCount) return kinds[i];
  return -1;
}

HRESULT CDcm::BuildMediaType(bool still, unsigned index, CMediaType* pmt, int kind) {
  int width = 320, height = 240;
  if (camera_) {
    HRESULT hr = SizeOf(still, index, &width, &height);
    if (FAILED(hr)) return hr;
  }
  return BuildSizedType(still, index, width, height, pmt, kind);
}

// Takes any positive size and not just one from the table, as a region of interest needs. The
// index serves only to look up the highest frame rate.
HRESULT CDcm::BuildSizedType(bool, unsigned index, int width, int height, CMediaType* pmt, int kind) {
  unsigned fps = 30, exposure = 0;
  if (camera_) {
    auto* internal = static_cast<IZoltcamInternal*>(Companion(IID_IZoltcamInternal));
    unsigned rate = internal ? internal->get_MaxFrameRateOf(index) : 0;
    // A rate of 0 means none is known, and 30 stays in place.
    if (rate) fps = rate;
    if (FAILED(camera_->get_ExpoTime(&exposure))) exposure = 0;
  }
  if (width <= 0 || height <= 0) return E_UNEXPECTED;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  DWORD fourcc = 0;
  int bits = 0;
  if (kind != kRgb && (!camera_ || FAILED(camera_->get_RawFormat(&fourcc, &bits)) || !IsRawFourcc(fourcc)))
    return E_UNEXPECTED;
  // A raw kind divided by 8 is its bytes per sample, 1 or 2.
  const DWORD image = kind == kRgb ? Rgb24ImageSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height))
                                   : RawImageSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                  static_cast<uint32_t>(kind / 8));
  // The rate the camera delivers: its exposure paces the frames when it is longer than the fastest.
  vih->AvgTimePerFrame = FrameInterval(fps, exposure);
  // Needs 64 bits: an image of 6220800 bytes at an interval of 333333 gives 497664000000000 before
  // the division and about 1.49 billion after it. Results above 32 bits are capped.
  vih->dwBitRate =
      static_cast<DWORD>(std::min<int64_t>(int64_t{image} * 8 * 10000000 / vih->AvgTimePerFrame, 0xFFFFFFFF));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = static_cast<WORD>(kind == kRgb ? 24 : kind);
  vih->bmiHeader.biCompression = kind == kRgb ? BI_RGB : fourcc;
  vih->bmiHeader.biSizeImage = image;
  pmt->SetType(&MEDIATYPE_Video);
  const GUID subtype = kind == kRgb ? MEDIASUBTYPE_RGB24 : FourccSubtype(fourcc);
  pmt->SetSubtype(&subtype);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(image);
  return S_OK;
}

// The region's size where the camera reports one, otherwise its resolution.
HRESULT CDcm::DeliveredSize(int* width, int* height) {
  if (!camera_) return E_UNEXPECTED;
  unsigned w = 0, h = 0;
  HRESULT hr = camera_->get_Roi(nullptr, nullptr, &w, &h);
  if (FAILED(hr)) return camera_->get_Size(width, height);
  *width = static_cast<int>(w), *height = static_cast<int>(h);
  return S_OK;
}

// Counts three bytes per pixel, which also covers the raw kinds with their one or two. Sizes that
// cannot be read are left out, and an empty table gives 0.
LONG CDcm::LargestPreviewBytes() {
  uint32_t most = 0;
  for (unsigned i = 0, n = TableSize(false); i < n; ++i) {
    int w = 0, h = 0;
    if (SUCCEEDED(SizeOf(false, i, &w, &h)) && w > 0 && h > 0)
      most = std::max(most, Rgb24ImageSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
  }
  return static_cast<LONG>(most);
}

// Called from each pin's own thread, hence the lock. Without a camera it succeeds and
// FillPreviewSample or FillStillSample fails afterwards.
HRESULT CDcm::AddActivePin() {
  if (!camera_) return S_OK;
  CAutoLock lock(&startLock_);
  if (++activePins_ == 1) {
    HRESULT hr = camera_->StartCapture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (FAILED(hr)) {
      // Back to 0, so the next pin to become active tries the start again.
      activePins_ = 0;
      return hr;
    }
    streamClock_ = 0;
    // One below zero, so that the first sample may start at time 0.
    lastStart_ = -1;
    lastTick_ = GetTickCount();
  }
  return S_OK;
}

void CDcm::RemoveActivePin() {
  if (!camera_) return;
  CAutoLock lock(&startLock_);
  // The count can already be 0 here, because the base class also calls OnThreadDestroy after a
  // failed OnThreadCreate.
  if (activePins_ > 0 && --activePins_ == 0) camera_->Shutdown();
}

// Reads the frame first and only then compares its size with the connection's, because the size
// belongs to the frame just read. Results other than S_OK from the read go back unchanged.
HRESULT CDcm::FillPreviewSample(IMediaSample* sample) {
  if (!camera_) return E_FAIL;
  if (!sample) return E_POINTER;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return E_FAIL;
  HRESULT hr = ReadFrame(false, data, sample->GetSize(), preview_->RequestEvent());
  if (hr != S_OK) return hr;
  int fw = 0, fh = 0;
  if (SUCCEEDED(camera_->get_WaitFrameSize(&fw, &fh)) && !preview_->HasSize(fw, fh)) {
    // A frame of another size: the camera's new output goes out with its media type; a frame of the
    // region or resolution before the change is not delivered.
    int dw = 0, dh = 0;
    if (FAILED(DeliveredSize(&dw, &dh)) || dw != fw || dh != fh) return S_FALSE;
    if (FAILED(preview_->ChangeTypeTo(sample, fw, fh))) return S_FALSE;
  }
  // The buffer may be larger than a frame, since it is sized for the largest resolution.
  sample->SetActualDataLength(std::min(preview_->FrameBytes(), sample->GetSize()));
  DWORD now = GetTickCount();
  // Without a running clock, each sample starts where the last one stopped and lasts as long as
  // the ticks since the previous frame.
  REFERENCE_TIME start = streamClock_;
  REFERENCE_TIME stop = AdvanceStreamClock(streamClock_, lastTick_, now);
  lastTick_ = now;
  // While running on a clock the frame carries its stream time, so a renderer that waits for a sample's
  // time holds it no longer than the pipeline needs; a clock that starts elsewhere would make every
  // later frame wait the difference. Times never run backwards.
  REFERENCE_TIME clockNow = 0;
  if (State() == State_Running && Clock() && SUCCEEDED(Clock()->GetTime(&clockNow))) {
    REFERENCE_TIME duration = stop - start;
    // Stream time is the clock minus the start time, but later than the last start. With clock
    // 5000000, start time 2000000 and last start 3500000, the result is 3500001 and not 3000000.
    start = std::max(clockNow - StartTime(), lastStart_ + 1);
    stop = start + std::max<REFERENCE_TIME>(duration, 1);
  }
  // Two frames within one tick would give an empty interval.
  if (stop <= start) stop = start + 1;
  lastStart_ = start;
  // Continues from the stop time actually handed out, so the times still rise if the clock goes
  // away.
  streamClock_ = stop;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  return S_OK;
}

HRESULT CDcm::FillStillSample(IMediaSample* sample) {
  if (!camera_) return E_FAIL;
  if (!sample) return E_POINTER;
  // The request event comes first because the wait reports the lowest signalled index: a pending
  // command to the thread wins over a trigger, and the trigger then stays set.
  HANDLE waits[2] = {still_->RequestEvent(), stillTrigger_};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return S_FALSE;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return E_FAIL;
  HRESULT hr = ReadFrame(true, data, sample->GetSize(), still_->RequestEvent());
  if (hr != S_OK) return hr;
  sample->SetActualDataLength(std::min(still_->FrameBytes(), sample->GetSize()));
  // A still carries no time stamps, so a renderer does not hold it back for a presentation time.
  sample->SetTime(nullptr, nullptr);
  sample->SetSyncPoint(TRUE);
  return S_OK;
}

// Fetches one frame in the kind the pin was connected with. RGB and raw of matching width go
// straight into the sample; otherwise one byte per sample is widened to two, or two are narrowed
// to one. This is how the two pins can carry different raw depths from one camera.
HRESULT CDcm::ReadFrame(bool still, BYTE* data, LONG size, HANDLE event) {
  const auto read = [&](void* buffer, LONG bytes) {
    return still ? camera_->CaptureStill(buffer, bytes, event) : camera_->WaitFrame(buffer, bytes, event);
  };
  const int kind = Kind(still);
  if (kind == kRgb) return read(data, size);
  DWORD fourcc = 0;
  // Stays at 8 if the format cannot be read, which means one byte per sample.
  int bits = 8;
  camera_->get_RawFormat(&fourcc, &bits);
  const uint32_t have = bits > 8 ? 2 : 1, want = static_cast<uint32_t>(kind / 8);
  if (have == want) return read(data, size);
  CDcmPin* pin = still ? still_ : preview_;
  // Samples, not bytes: a 640 by 480 frame in kRaw16 has 614400 bytes and so 307200 samples. The
  // smaller of frame and buffer bounds the conversion.
  const size_t count = static_cast<size_t>(std::min(pin->FrameBytes(), size)) / want;
  if (have < want) {   // the camera's bytes, widened in place
    HRESULT hr = read(data, size);
    // Source and destination are the same memory, so ConvertRawSamples must not overwrite bytes it
    // has yet to read.
    if (hr == S_OK) ConvertRawSamples(data, 1, 8, data, 2, count);
    return hr;
  }
  // The camera's two-byte frame does not fit a sample sized for one byte, so it is read elsewhere
  // first. Each pin has its own buffer because the two pins' threads can be here at the same time.
  std::vector<uint8_t>& scratch = still ? stillScratch_ : rawScratch_;
  try {
    scratch.resize(count * have);
  } catch (const std::bad_alloc&) {
    // Turned into an error code, so the exception does not escape from the streaming thread.
    return E_OUTOFMEMORY;
  }
  HRESULT hr = read(scratch.data(), static_cast<LONG>(scratch.size()));
  if (hr == S_OK) ConvertRawSamples(scratch.data(), 2, static_cast<uint32_t>(bits), data, 1, count);
  return hr;
}

// ---- Pins --------------------------------------------------------------------------------------------

CDcmPin::CDcmPin(HRESULT* phr, CDcm* filter, bool still)
    : CSourceStream(PinName(still), phr, filter, PinName(still)),
      dcm_(filter),
      still_(still),
      face_(static_cast<IPin*>(this), filter),
      procAmp_(static_cast<IPin*>(this), static_cast<IZoltcam*>(&face_)),
      cameraControl_(static_cast<IPin*>(this), static_cast<IZoltcam*>(&face_)) {}

HRESULT CDcmPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (face_.Answer(riid, false, ppv)) return S_OK;
  // These are the pin's own control objects, so references taken through them count on the pin.
  if (IsEqualIID(riid, IID_IAMVideoProcAmp)) return GetInterface(static_cast<IAMVideoProcAmp*>(&procAmp_), ppv);
  if (IsEqualIID(riid, IID_IVideoProcAmp)) return GetInterface(static_cast<IVideoProcAmp*>(&procAmp_), ppv);
  if (IsEqualIID(riid, IID_ICameraControl)) return GetInterface(static_cast<ICameraControl*>(&cameraControl_), ppv);
  if (IsEqualIID(riid, IID_IAMCameraControl)) return GetInterface(static_cast<IAMCameraControl*>(&cameraControl_), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDcmPin::GetMediaType(int position, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (!dcm_->camera()) {
    // Without a camera there is a single type to offer.
    if (position > 0) return E_INVALIDARG;
    CAutoLock lock(m_pFilter->pStateLock());
    return dcm_->BuildMediaType(still_, 0, pmt);
  }
  // Every size in RGB first, then every size in each raw kind; a pin whose format is fixed offers its
  // size in the kind it was set to, then in the others.
  int kinds[3];
  const unsigned m = static_cast<unsigned>(dcm_->OfferedKinds(kinds));
  unsigned index = static_cast<unsigned>(position);
  int kind = CDcm::kRgb;
  if (dcm_->FormatFixed(still_)) {
    if (index >= m) return VFW_S_NO_MORE_ITEMS;
    HRESULT hr = dcm_->CurrentIndex(still_, &index);
    if (FAILED(hr)) return hr;
    // Puts the set kind first and the others behind it: with kRgb, kRaw8 and kRaw16 offered and
    // kRaw16 set, the order is kRaw16, kRgb, kRaw8.
    int order[3] = {dcm_->Kind(still_)};
    unsigned k = 1;
    for (unsigned i = 0; i < m && k < m; ++i)
      if (kinds[i] != order[0]) order[k++] = kinds[i];
    kind = k == m ? order[position] : kinds[position];
  } else {
    const unsigned n = dcm_->TableSize(still_);
    // Also catches an empty table, so the division below cannot be by zero. With 3 sizes and 2
    // kinds, position 4 gives kind 1 and size 1, and position 6 ends the list.
    if (index >= n * m) return VFW_S_NO_MORE_ITEMS;
    kind = kinds[index / n];
    index %= n;
  }
  CAutoLock lock(m_pFilter->pStateLock());
  return dcm_->BuildMediaType(still_, index, pmt, kind);
}

namespace {

// The index of the pin's size table entry with the header's width and height, or the table's size.
unsigned SizeIndexOf(CDcm* dcm, bool still, const BITMAPINFOHEADER& header) {
  const unsigned n = dcm->TableSize(still);
  for (unsigned i = 0; i < n; ++i) {
    int w = 0, h = 0;
    // An entry that cannot be read is passed over, and of equal sizes the first one wins.
    if (SUCCEEDED(dcm->SizeOf(still, i, &w, &h)) && w == header.biWidth && h == header.biHeight) return i;
  }
  return n;
}

}   // namespace

HRESULT CDcmPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !pmt->bFixedSizeSamples ||
      !IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) || !pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER))
    return E_INVALIDARG;
  const int kind = IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB24) ? CDcm::kRgb : dcm_->KindOf(*pmt);
  if (kind < 0) return E_INVALIDARG;
  // The camera gives both pins processed frames or both raw ones.
  CDcmPin* other = still_ ? dcm_->previewPin() : dcm_->stillPin();
  // Only mixing RGB with raw is refused. Raw of 8 and 16 bits may run side by side, as ReadFrame
  // converts for each pin.
  if (other && other->IsConnected() && (dcm_->Kind(!still_) == CDcm::kRgb) != (kind == CDcm::kRgb)) return E_INVALIDARG;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  int width = 0, height = 0;
  HRESULT hr = dcm_->CurrentSize(still_, &width, &height);
  if (FAILED(hr)) return hr;
  LONG h = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
  // Only the size the camera is set to now is accepted.
  return vih->bmiHeader.biWidth == width && h == height ? S_OK : E_INVALIDARG;
}

// Besides storing the type, this switches the camera over: the raw option, the size index and the
// pin's kind are set before the base class takes the type.
HRESULT CDcmPin::SetMediaType(const CMediaType* pmt) {
  if (!pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER)) return E_UNEXPECTED;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  const int kind = dcm_->KindOf(*pmt);
  if (kind < 0) return E_INVALIDARG;
  if (!dcm_->camera()) {
    if (vih->bmiHeader.biWidth != 320 || vih->bmiHeader.biHeight != 240) return E_INVALIDARG;
    return CSourceStream::SetMediaType(pmt);
  }
  const unsigned n = dcm_->TableSize(still_), found = SizeIndexOf(dcm_, still_, vih->bmiHeader);
  if (found == n) return E_INVALIDARG;
  unsigned current = 0;
  // A format fixed through SetFormat binds the size, so a connection may not move it to another
  // table entry.
  if (dcm_->FormatFixed(still_) && SUCCEEDED(dcm_->CurrentIndex(still_, &current)) && current != found)
    return E_INVALIDARG;
  // Raw output is the camera's, for both pins: it follows the first pin connected.
  CDcmPin* other = still_ ? dcm_->previewPin() : dcm_->stillPin();
  if (!other || !other->IsConnected()) {
    HRESULT hr = dcm_->camera()->put_Option(4, kind != CDcm::kRgb);
    // A refusal counts only for a raw type; an RGB connection carries on without it.
    if (FAILED(hr) && kind != CDcm::kRgb) return hr;
  }
  dcm_->SelectIndex(still_, found);
  dcm_->Kind(still_) = kind;
  return CSourceStream::SetMediaType(pmt);
}

HRESULT CDcmPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  if (!alloc || !request) return E_POINTER;
  if (still_ && !dcm_->camera()) return E_UNEXPECTED;
  CAutoLock lock(m_pFilter->pStateLock());
  // Keeps the count the downstream pin asked for and fills in a default only when it named none.
  if (request->cBuffers == 0) request->cBuffers = still_ ? 1 : 3;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
  if (!vih) return E_UNEXPECTED;
  request->cbBuffer = static_cast<LONG>(vih->bmiHeader.biSizeImage);
  // The preview's buffers hold the largest resolution, so a region or resolution change while
  // connected needs no new allocator.
  if (!still_) request->cbBuffer = std::max(request->cbBuffer, dcm_->LargestPreviewBytes());
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may grant less than requested, and a buffer smaller than a frame is of no use.
  return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

bool CDcmPin::HasSize(int width, int height) {
  // The streaming thread can replace the type in ChangeTypeTo while another thread asks here.
  CAutoLock lock(&typeLock_);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
  return vih && m_mt.cbFormat >= sizeof(VIDEOINFOHEADER) && vih->bmiHeader.biWidth == width &&
         std::abs(vih->bmiHeader.biHeight) == height;
}

// Only asks and changes nothing: neither the connection nor the camera is touched. PutRoi and
// PutSizeIndex call it before they switch the camera.
HRESULT CDcmPin::CanDeliverSize(int width, int height) {
  IPin* peer = GetConnected();
  if (!peer) return VFW_E_NOT_CONNECTED;
  unsigned index = 0;
  // The index affects only the frame rate in the type, so entry 0 is good enough when the current
  // one is unknown.
  if (FAILED(dcm_->CurrentIndex(still_, &index))) index = 0;
  CMediaType mt;
  HRESULT hr = dcm_->BuildSizedType(still_, index, width, height, &mt, dcm_->Kind(still_));
  if (FAILED(hr)) return hr;
  if (m_pAllocator) {
    ALLOCATOR_PROPERTIES props{};
    if (SUCCEEDED(m_pAllocator->GetProperties(&props)) && props.cbBuffer > 0 &&
        static_cast<ULONG>(props.cbBuffer) < mt.lSampleSize)
      return VFW_E_BUFFERS_OUTSTANDING;   // the connection's buffers do not hold such a frame
  }
  // QueryAccept refuses with S_FALSE, which is a success code, so the test must be for S_OK.
  return peer->QueryAccept(&mt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Announces a new size by attaching the media type to the sample that carries the first such
// frame, then records it as the connection's type.
HRESULT CDcmPin::ChangeTypeTo(IMediaSample* sample, int width, int height) {
  // A size that was refused is remembered, so the downstream pin is not asked again for every
  // frame. One accepted change of size clears the memory.
  if (width == refusedWidth_ && height == refusedHeight_) return VFW_E_TYPE_NOT_ACCEPTED;
  unsigned index = 0;
  if (FAILED(dcm_->CurrentIndex(still_, &index))) index = 0;
  CMediaType mt;
  HRESULT hr = dcm_->BuildSizedType(still_, index, width, height, &mt, dcm_->Kind(still_));
  if (FAILED(hr)) return hr;
  IPin* peer = GetConnected();
  if (!peer || peer->QueryAccept(&mt) != S_OK || static_cast<ULONG>(sample->GetSize()) < mt.lSampleSize ||
      FAILED(sample->SetMediaType(&mt))) {
    refusedWidth_ = width, refusedHeight_ = height;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  refusedWidth_ = refusedHeight_ = 0;
  // Taken only for the assignment, after the calls into the downstream pin, so no foreign code
  // runs under this lock.
  CAutoLock lock(&typeLock_);
  m_mt = mt;
  return S_OK;
}

HRESULT CDcmPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  // Under the type's own lock only: the streaming thread that changes the type never waits for the
  // filter's state lock, which a stopping graph holds while it waits for that thread.
  CAutoLock lock(&typeLock_);
  if (!IsConnected()) {
    std::memset(pmt, 0, sizeof(*pmt));
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CDcmPin::FillBuffer(IMediaSample* sample) {
  return still_ ? dcm_->FillStillSample(sample) : dcm_->FillPreviewSample(sample);
}

HRESULT CDcmPin::OnThreadCreate() {
  // A camera that does not start makes the thread's creation fail, and with it the pin's
  // activation.
  return FAILED(dcm_->AddActivePin()) ? E_FAIL : S_OK;
}

HRESULT CDcmPin::OnThreadDestroy() {
  dcm_->RemoveActivePin();
  return S_OK;
}

// Selects a size and kind for later connections. On a connected pin it can only confirm the format
// in use, and only while the filter is stopped.
HRESULT CDcmPin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !pmt->bFixedSizeSamples || !pmt->pbFormat ||
      pmt->cbFormat < sizeof(VIDEOINFOHEADER))
    return E_INVALIDARG;
  const int kind = IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB24) ? CDcm::kRgb : dcm_->KindOf(*pmt);
  if (kind < 0) return E_INVALIDARG;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  if (!dcm_->camera()) return vih->bmiHeader.biWidth == 320 && vih->bmiHeader.biHeight == 240 ? S_OK : E_INVALIDARG;
  const unsigned n = dcm_->TableSize(still_), found = SizeIndexOf(dcm_, still_, vih->bmiHeader);
  if (found == n) return E_INVALIDARG;
  unsigned current = 0;
  HRESULT hr = dcm_->CurrentIndex(still_, &current);
  if (FAILED(hr)) return hr;
  if (IsConnected()) {
    if (m_pFilter->State() != State_Stopped) return VFW_E_WRONG_STATE;
    if (found != current || kind != dcm_->Kind(still_)) return VFW_E_ALREADY_CONNECTED;
  } else if (found != current) {
    // Selected at once, since CheckMediaType compares with the camera's current size.
    dcm_->SelectIndex(still_, found);
  }
  dcm_->Kind(still_) = kind;
  // From here on GetMediaType offers only the current size, with this kind first.
  dcm_->FormatFixed(still_) = true;
  return S_OK;
}

// The type is built afresh from the current index and kind, not copied from the connection. The
// caller owns the result and frees it with DeleteMediaType.
HRESULT CDcmPin::GetFormat(AM_MEDIA_TYPE** pmt) {
  if (!pmt) return E_POINTER;
  *pmt = nullptr;
  unsigned index = 0;
  if (dcm_->camera()) {
    HRESULT hr = dcm_->CurrentIndex(still_, &index);
    if (FAILED(hr)) return hr;
    // A current index outside the table has no entry to build a type from.
    if (index >= dcm_->TableSize(still_)) return E_INVALIDARG;
  }
  CMediaType mt;
  HRESULT hr;
  {
    CAutoLock lock(m_pFilter->pStateLock());
    hr = dcm_->BuildMediaType(still_, index, &mt, dcm_->Kind(still_));
  }
  if (FAILED(hr)) return hr;
  *pmt = CreateMediaType(&mt);
  return *pmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDcmPin::GetNumberOfCapabilities(int* count, int* size) {
  if (!dcm_->camera()) return S_FALSE;
  if (count) *count = static_cast<int>(dcm_->TableSize(false));
  if (size) *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

// Either output may be null; the index is still checked and the type still built. An index past
// the table answers S_FALSE, which ends a caller's loop without an error.
HRESULT CDcmPin::GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) {
  if (index < 0) return E_INVALIDARG;
  if (pmt) *pmt = nullptr;
  if (!dcm_->camera() || static_cast<unsigned>(index) >= dcm_->TableSize(false)) return S_FALSE;
  CMediaType mt;
  HRESULT hr;
  {
    CAutoLock lock(m_pFilter->pStateLock());
    hr = dcm_->BuildMediaType(false, static_cast<unsigned>(index), &mt);
  }
  if (FAILED(hr)) return hr;
  if (pmt) {
    *pmt = CreateMediaType(&mt);
    if (!*pmt) return E_OUTOFMEMORY;
  }
  if (caps) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    auto* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
    std::memset(c, 0, sizeof *c);
    SIZE size{vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
    c->guid = FORMAT_VideoInfo;
    // Each entry stands for exactly one size, so input, cropping and smallest output are all the
    // same.
    c->InputSize = c->MinCroppingSize = c->MaxCroppingSize = c->MinOutputSize = size;
    // The frame interval of this size, in the structure's 100 ns units.
    c->MinFrameInterval = c->MaxFrameInterval = vih->AvgTimePerFrame;
    // The bits of one frame per second, and below those of 25: a sample of 6220800 bytes gives
    // 49766400 and 1244160000.
    c->MinBitsPerSecond = static_cast<LONG>(mt.lSampleSize * 8);
    c->MaxBitsPerSecond = static_cast<LONG>(mt.lSampleSize * 200);
  }
  return S_OK;
}

HRESULT CDcmPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) {
  if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!data && !returned) return E_POINTER;
  // Reported even when data is null, so a caller can ask for the size first and fetch the value in
  // a second call.
  if (returned) *returned = sizeof(GUID);
  if (!data) return S_OK;
  if (size < sizeof(GUID)) return E_UNEXPECTED;
  *static_cast<GUID*>(data) = still_ ? PIN_CATEGORY_STILL : PIN_CATEGORY_CAPTURE;
  return S_OK;
}

HRESULT CDcmPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // The category can be read but not set.
  if (support) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

HRESULT CDcmPin::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // Emptied first, so the early returns below leave the caller a valid list without pages.
  pages->cElems = 0;
  pages->pElems = nullptr;
  if (!still_ && !dcm_->camera()) return E_UNEXPECTED;
  unsigned n = face_.get_ResolutionNumber();
  if (n < 1) return E_FAIL;
  bool stills = face_.get_StillResolutionNumber() > 0;
  CLSID page;
  // The page depends on how many sizes there are and whether stills exist: 2 sizes give
  // kSize22Page with stills and kSize20Page without. The still pin gets the variant with stills in
  // either case.
  switch (n) {
    case 1:
      if (still_) return S_OK;   // nothing to choose: no page
      page = kSize10Page;
      break;
    case 2: page = still_ || stills ? kSize22Page : kSize20Page; break;
    case 3: page = still_ || stills ? kSize33Page : kSize30Page; break;
    default: page = kSize88Page; break;   // the page with the longest list serves every larger table
  }
  return AllocPages(pages, &page, 1);
}

}   // namespace zv::filter
