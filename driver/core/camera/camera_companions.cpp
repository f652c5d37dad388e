// The camera object's companion interfaces: still sizes, serial number, the internal operations,
// stage flags, parameter groups, model information and events, dark-field correction, versions and
// the ST4 guide port. Each forwards to the object.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/core/camera/zoltcam_core.h"

namespace {

// The dark-field corrector's bitmap files through Win32 file handles.
struct FileSink : IDfcBaseImpl::ByteSink, IDfcBaseImpl::ByteSource {
  // The struct never closes this handle. SaveFile and LoadFile open it, check it and close it once
  // the corrector is done, so a new return between those steps has to close it too.
  HANDLE file;
  size_t write(const void* data, size_t size) override {
    DWORD done = 0;
    // A failed call counts as 0 bytes and a short one as the bytes really moved, so the corrector
    // learns of an error only through the count.
    return WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr) ? done : 0;
  }
  size_t read(void* data, size_t size) override {
    DWORD done = 0;
    // ReadFile succeeds with a count of 0 at the end of a file, so the end and a failure look
    // alike to the corrector.
    return ReadFile(file, data, static_cast<DWORD>(size), &done, nullptr) ? done : 0;
  }
};

}   // namespace

HRESULT STDMETHODCALLTYPE ZoltcamCore::StillPart::put_StillSize(int width, int height) {
  // Still sizes share the camera's resolution table, and stillCount limits the search to its still
  // entries. A negative index means no match, and the current choice then stays as it was.
  const int index = owner->FindResolution(width, height, owner->model_.stillCount);
  return index < 0 ? E_INVALIDARG : put_eStillSize(static_cast<unsigned>(index));
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::StillPart::get_StillSize(int* width, int* height) {
  return get_StillResolution(owner->stillIndex_, width, height);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::StillPart::put_eStillSize(unsigned index) {
  if (index >= owner->model_.stillCount) return E_INVALIDARG;
  owner->stillIndex_ = index;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::StillPart::get_eStillSize(unsigned* index) {
  // This test comes before the pointer check, so a model without still sizes answers E_INVALIDARG
  // even for a null pointer.
  if (owner->model_.stillCount == 0) return E_INVALIDARG;
  if (!index) return E_POINTER;
  *index = owner->stillIndex_;
  return S_OK;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::StillPart::get_StillResolutionNumber() {
  return owner->model_.stillCount;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::StillPart::get_StillResolution(unsigned index, int* width, int* height) {
  // The limit here is stillCount rather than the length of the whole table. With a stillCount of
  // 2, index 2 is refused even if get_Resolution would know it.
  if (index >= owner->model_.stillCount) return E_INVALIDARG;
  return owner->get_Resolution(index, width, height);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::SerialPart::get_SerialNumber(char text[32]) {
  if (!text) return E_POINTER;
  if (!owner->transport_->EnsureReady()) return E_UNEXPECTED;
  if (!owner->LoadStoredData()) return E_FAIL;
  std::memcpy(text, owner->stored_.serial, 32);
  // All 32 bytes are copied and the last one is then overwritten, so the text ends even if the
  // stored serial has no terminator. At most 31 characters reach the caller.
  text[31] = 0;
  return S_OK;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::InternalPart::get_GrabState() {
  // Before a stream exists there is nothing to ask, and the state reads as kGrabStateOk.
  return owner->stream_ ? owner->stream_->grabState() : kGrabStateOk;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::InternalPart::get_MaxFrameRate() {
  return owner->model_.maxFrameRate[owner->previewIndex_];
}

unsigned STDMETHODCALLTYPE ZoltcamCore::InternalPart::get_MaxFrameRateOf(unsigned index) {
  return index < owner->model_.previewCount ? owner->model_.maxFrameRate[index] : 0;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::InternalPart::GetHistogramEx(ZoltcamHistogramCallback callback, void* ctx,
                                                                    int mode) {
  return owner->RequestHistogram(callback, ctx, static_cast<uint32_t>(mode));
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::InternalPart::put_ModeExpoTime(int trigger, unsigned us) {
  if (!(owner->descriptor_->flags & MODELFLAG_TRIGGER_MASK)) return E_NOTIMPL;
  (trigger ? owner->triggerModeTime_ : owner->videoModeTime_) = us;
  // Both sides are reduced to true or false, so any nonzero trigger value matches any nonzero
  // trigger mode. Only the time of the mode now in use goes to the camera; the other is just
  // remembered. S_OK therefore means the time was kept, not that the camera took it.
  if ((trigger != 0) == (owner->triggerMode_ != 0)) owner->put_ExpoTime(us);   // refused out of range
  if (owner->store_) owner->store_->write_dword(trigger ? "TriggerModeTime" : "VideoModeTime", us);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::InternalPart::get_ModeExpoTime(int trigger, unsigned* us) {
  if (!(owner->descriptor_->flags & MODELFLAG_TRIGGER_MASK)) return E_NOTIMPL;
  if (!us) return E_POINTER;
  *us = trigger ? owner->triggerModeTime_ : owner->videoModeTime_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::ProcessFlagPart::put_ProcessFlag(int flags) {
  return owner->WriteStageFlags(flags);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::ProcessFlagPart::get_ProcessFlag(int* flags) {
  if (!flags) return E_POINTER;
  owner->GetField(
      flags, [](const ImgProcSettings& s) { return static_cast<int>(s.process_flags); }, S_OK, 0);
  return S_OK;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::PgtPart::get_Count() {
  return static_cast<unsigned>(owner->groups_->Count());
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PgtPart::get_ModelName(WCHAR name[32]) {
  if (!name) return E_POINTER;
  // The full 32 characters are copied whatever the length of the name, so both buffers must be
  // that long.
  std::memcpy(name, owner->groups_->ModelName(), 32 * sizeof(WCHAR));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PgtPart::get_Group(unsigned index, ParameterGroupEntry* out) {
  if (!out) return E_POINTER;
  owner->groups_->GetGroup(index, out);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PgtPart::Save(const WCHAR* name) {
  // The codes -1 for an inactive camera and -2 for an empty name are both negative, so they also
  // count as failures in a plain HRESULT test.
  if (!owner->Active()) return -1;
  ParameterGroupEntry e;
  owner->CaptureGroup(&e);
  // The name goes in after the capture, so that filling the entry cannot overwrite it. The cast
  // relies on WCHAR being 16 bits wide, as it is on Windows.
  SetGroupName(&e, reinterpret_cast<const char16_t*>(name));
  // The stored name is tested, not the argument, so whatever SetGroupName turns into an empty name
  // is refused as well.
  if (!e.name[0]) return -2;
  return owner->groups_->AddGroup(e);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PgtPart::Load(unsigned index) {
  owner->LoadGroup(index);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PgtPart::Overwrite(unsigned index) {
  ParameterGroupEntry e;
  owner->CaptureGroup(&e);
  return owner->groups_->SetGroup(index, e);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PgtPart::put_Groups(const ParameterGroupEntry* groups, unsigned count) {
  // A null list is accepted with a count of 0, which passes an empty set on.
  if (count && !groups) return E_POINTER;
  return owner->groups_->SetGroups(groups, count);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::InternalInternalPart::put_EventCallback(ZoltcamEventCallback callback,
                                                                               void* ctx) {
  owner->eventCallback_ = callback;
  owner->eventCtx_ = ctx;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::InternalInternalPart::get_ModelInfo(const ModelDescriptor** out) {
  // The caller receives the pointer the object itself uses, not a copy, and must not free it.
  if (!out) return E_POINTER;
  *out = owner->descriptor_;
  return S_OK;
}

// The corrector takes a plain function and a context pointer, so Capture hands it this function
// with the part as self. From there the call goes on to the caller's own callback and context;
// with a null callback the picture is dropped.
void ZoltcamCore::DfcPart::Forward(void* self, int a, int b, const uint8_t* image, int c, int d) {
  auto* part = static_cast<DfcPart*>(self);
  if (part->callback) part->callback(part->ctx, a, b, image, c, d);
}

unsigned STDMETHODCALLTYPE ZoltcamCore::DfcPart::get_Enable() {
  // Active is tested first, so an inactive camera reports 0 without dfc_ being touched.
  return owner->Active() && owner->dfc_->Enabled() ? 1 : 0;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::DfcPart::IsValid() {
  return owner->Active() && owner->dfc_->IsValid() ? 1 : 0;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::DfcPart::Capture(unsigned count, ZoltcamDfcCallback cb, void* context) {
  if (!owner->Active()) return E_UNEXPECTED;
  // Callback and context are stored before BeginCapture because Forward reads them from the part,
  // and pictures may arrive as soon as the capture has begun.
  callback = cb;
  ctx = context;
  return owner->dfc_->BeginCapture(count, &Forward, this);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::DfcPart::put_Enable(int on) {
  if (!owner->Active()) return E_UNEXPECTED;
  owner->dfc_->SetEnabled(on != 0);
  return S_OK;
}

// The image is copied and the caller's block freed: blocks of the C run-time heap cannot cross into
// the corrector's own heap.
HRESULT STDMETHODCALLTYPE ZoltcamCore::DfcPart::Import(const void* image, int width, int height) {
  if (!owner->Active()) return E_UNEXPECTED;
  if (!image || width <= 0 || height <= 0) return E_INVALIDARG;
  const auto* p = static_cast<const uint8_t*>(image);
  // The image is taken as 3 bytes per pixel with no row padding: 1920 x 1200 copies 6,912,000
  // bytes. The cast comes first so that the product is formed in size_t; 30000 x 30000 x 3 would
  // not fit an int.
  std::vector<uint8_t> frame(p, p + static_cast<size_t>(width) * 3 * height);
  // From here the block is gone whether or not SetDarkFrame accepts the copy. The checks above
  // return with it untouched, still the caller's.
  free(const_cast<void*>(image));
  return owner->dfc_->SetDarkFrame(std::move(frame), width, height) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::DfcPart::Export(void** image, int* width, int* height) {
  if (!owner->Active()) return E_UNEXPECTED;
  if (!image) return E_POINTER;
  int w = 0, h = 0;
  std::vector<uint8_t> frame = owner->dfc_->DetachDarkFrame(&w, &h);
  *image = nullptr;
  // Without a dark frame the call still returns S_OK and leaves *image null, so callers must test
  // the pointer. Otherwise the block comes from malloc and belongs to the caller, who may free it
  // or give it to Import.
  if (!frame.empty()) {
    *image = malloc(frame.size());
    if (!*image) return E_OUTOFMEMORY;
    std::memcpy(*image, frame.data(), frame.size());
  }
  if (width) *width = w;
  if (height) *height = h;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::DfcPart::put_Size(int width, int height) {
  if (!owner->Active()) return E_UNEXPECTED;
  owner->dfc_->Resize(width, height);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::DfcPart::SaveFile(const WCHAR* path) {
  if (!owner->Active()) return E_UNEXPECTED;
  // This has to precede CreateFileW: CREATE_ALWAYS empties an existing file, so a save without a
  // dark frame would destroy an earlier one.
  if (!owner->dfc_->IsValid()) return E_UNEXPECTED;
  FileSink f;
  f.file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f.file == INVALID_HANDLE_VALUE) return E_FAIL;
  const auto r = owner->dfc_->ExportBmp(f);
  CloseHandle(f.file);
  return r == IDfcBaseImpl::FileResult::kOk            ? S_OK
         : r == IDfcBaseImpl::FileResult::kNoDarkFrame ? E_UNEXPECTED
                                                       : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::DfcPart::LoadFile(const WCHAR* path) {
  if (!owner->Active()) return E_UNEXPECTED;
  FileSink f;
  f.file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f.file == INVALID_HANDLE_VALUE) return E_FAIL;
  const auto r = owner->dfc_->ImportBmp(f);
  CloseHandle(f.file);
  return r == IDfcBaseImpl::FileResult::kOk ? S_OK : E_FAIL;
}

HRESULT ZoltcamCore::VersionPart::Read(int which, char* text, size_t size) {
  if (!text) return E_POINTER;
  if (!owner->transport_->EnsureReady()) return E_UNEXPECTED;
  // Clearing the buffer first ends a short string and leaves no old bytes behind it. The write to
  // the last byte below covers a string that fills the buffer, and needs size to be at least 1.
  std::memset(text, 0, size);
  if (owner->transport_->ReadVersionString(which, text, size) < 0) return E_FAIL;
  text[size - 1] = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::VersionPart::get_ProductionDate(char text[9]) {
  if (!text) return E_POINTER;
  if (!owner->transport_->EnsureReady()) return E_UNEXPECTED;
  if (!owner->LoadStoredData()) return E_FAIL;
  std::memcpy(text, "20", 2);   // the serial's date digits, year first
  // The first two characters of the serial are skipped and the next six taken: a serial starting
  // "xxabcdef" gives "20abcdef". These eight characters and the terminator exactly fill text[9].
  std::memcpy(text + 2, owner->stored_.serial + 2, 6);
  text[8] = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::ST4Part::ST4PlusGuide(int direction, unsigned milliseconds) {
  // Both limits protect the casts below. A direction of -1 would become a huge unsigned value, and
  // a time above 0x7FFFFFFF, the largest int, would turn negative.
  if (direction < 0 || milliseconds > 0x7FFFFFFF) return E_INVALIDARG;
  return owner->ST4PlusGuide(static_cast<unsigned>(direction), static_cast<int>(milliseconds));
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::ST4Part::ST4PlusGuideState() {
  return owner->ST4PlusGuideState();
}
