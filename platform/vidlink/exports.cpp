// The graph entries of vidlink.dll: each checks its handle and hands over to the graph.

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <olectl.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/vidlink/fbs_property.h"
#include "platform/vidlink/graph.h"
#include "platform/vidlink/position_dialog.h"
#include "shared/camera_interfaces.h"

using vidlink::MarkerGeo;
using vidlink::MarkerTxt;

namespace {

// Narrows a text to plain ASCII: the micro sign becomes u, so a unit of µm reads um, and other
// characters above 127 become a question mark. Null gives an empty text.
std::string Ascii(const WCHAR* text) {
  std::string out;
  for (const WCHAR* p = text; p && *p; ++p) out += *p < 128 ? static_cast<char>(*p) : *p == 0xB5 ? 'u' : '?';
  return out;
}

// Asks the source's filter for an interface. The answer is null without a handle, a filter or the
// interface; otherwise the caller owns one reference and must release it.
template <class T>
T* Query(HVIDLINK h, const IID& iid) {
  T* p = nullptr;
  if (h && h->input->Filter()) h->input->Filter()->QueryInterface(iid, reinterpret_cast<void**>(&p));
  return p;
}

// Puts x in the low and y in the high 32 bits. The casts through uint32_t stop a negative x from
// spreading its sign into y: (-1, 2) gives 0x00000002FFFFFFFF.
LONGLONG Pack(int x, int y) {
  return static_cast<LONGLONG>(static_cast<uint32_t>(x)) |
         static_cast<LONGLONG>(static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}

// The pages object names, and those of `more` after them (each page once), in one frame on object.
int ShowPages(IUnknown* object, HWND owner, const WCHAR* caption, IUnknown* more = nullptr) {
  std::vector<CLSID> ids;
  // Object comes first so its pages lead the frame. A source that is null or names no pages is
  // skipped, not treated as a failure.
  for (IUnknown* source : {object, more}) {
    ISpecifyPropertyPages* pages = nullptr;
    if (source == nullptr ||
        FAILED(source->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages))))
      continue;
    CAUUID list{};
    if (SUCCEEDED(pages->GetPages(&list)))
      for (ULONG i = 0; i < list.cElems; ++i)
        if (std::none_of(ids.begin(), ids.end(), [&](const CLSID& id) { return IsEqualCLSID(id, list.pElems[i]); }))
          ids.push_back(list.pElems[i]);
    // The page array belongs to the caller of GetPages; list starts zeroed, so freeing it after a
    // failed call is harmless.
    CoTaskMemFree(list.pElems);
    pages->Release();
  }
  if (object == nullptr || ids.empty()) return 0;
  // Only object is handed to the frame, so pages that came from more must be able to work on
  // object too. The call is modal and returns when the user closes the frame.
  return SUCCEEDED(OleCreatePropertyFrame(owner, 0, 0, caption, 1, &object, static_cast<ULONG>(ids.size()), ids.data(),
                                          0, 0, nullptr));
}

// An own camera's filter answers the camera interface its pins' resolution pages set, so those
// pages join its frame; any other device's pin pages need the pin itself.
IUnknown* ResolutionPagesOf(VidlinkGraph& h) {
  IBaseFilter* filter = h.input->Filter();
  IUnknown* camera = nullptr;
  if (filter == nullptr || FAILED(filter->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera))) ||
      camera == nullptr)
    return nullptr;
  // The interface was asked for only to learn that the filter has it, so its reference goes back
  // at once.
  camera->Release();
  return h.input->PreviewPin();
}

// Shared by the preview and still lists. The out pointer is cleared first, so an answer of 0
// leaves null in it rather than an old address.
int CapabilityList(HVIDLINK h, void** list, bool still) {
  if (list) *list = nullptr;
  if (h == nullptr || list == nullptr) return 0;
  const std::vector<VidlinkCapability> caps = h->input->Capabilities(still);
  if (caps.empty()) return 0;
  // The copy lives in COM task memory, outside the vector, because the caller keeps it and returns
  // it through vidlink_free_capability.
  void* block = CoTaskMemAlloc(caps.size() * sizeof(VidlinkCapability));
  if (block == nullptr) return 0;
  std::memcpy(block, caps.data(), caps.size() * sizeof(VidlinkCapability));
  *list = block;
  return static_cast<int>(caps.size());
}

// The dark-field capture's progress goes to the view as (captured, total); total 0 = finished.
void CALLBACK DfcProgress(void* ctx, int captured, int total, const void*, int, int) {
  auto* h = static_cast<HVIDLINK>(ctx);
  const UINT message = vidlink::Setup().msg_dfc_progress;
  // Posting instead of sending lets the capture go on without waiting for the view, and a message
  // number of 0 means nobody asked for progress.
  if (h && h->view && message && IsWindow(h->view))
    PostMessageW(h->view, message, static_cast<WPARAM>(captured), static_cast<LPARAM>(total));
}

}   // namespace

extern "C" {

// Creates the graph for a live device and opens it. The caller owns the handle and ends it with
// vidlink_stop; null means the source was incomplete, memory ran out or opening failed.
HVIDLINK WINAPI vidlink_device(HWND frame, HWND view, const VidlinkSource* source) {
  if (source == nullptr || source->id == nullptr) return nullptr;
  auto* h = new (std::nothrow) VidlinkGraph;
  if (h == nullptr) return nullptr;
  // Both windows are set before Open, so they are already in place for whatever opening the source
  // sets going.
  h->frame = frame;
  h->view = view;
  if (FAILED(
          h->Open(vidlink::SourceFor(static_cast<vidlink::SourceKind>(source->kind), *h), source->id, source->name))) {
    delete h;
    return nullptr;
  }
  return h;
}

// The same life cycle as vidlink_device, with a file source in place of a device; no source name
// is passed to Open.
HVIDLINK WINAPI vidlink_file(HWND frame, HWND view, const WCHAR* path) {
  auto* h = new (std::nothrow) VidlinkGraph;
  if (h == nullptr) return nullptr;
  h->frame = frame;
  h->view = view;
  if (FAILED(h->Open(vidlink::MakeFileSource(*h), path, nullptr))) {
    delete h;
    return nullptr;
  }
  return h;
}

HRESULT WINAPI vidlink_start(HVIDLINK h, HWND notify, UINT msg_still, int trigger, int still_match) {
  if (h == nullptr) return E_POINTER;
  // Any nonzero trigger counts as mode 1 here; mode 2 can be set only through vidlink_put_Trigger.
  // The mode is stored before Start so that it is in place when the graph starts.
  h->trigger_mode = trigger != 0 ? 1 : 0;
  return h->Start(notify, msg_still, still_match != 0);
}

// Destroys the graph, so the handle must not be used afterwards. Null is accepted, as delete
// ignores it.
void WINAPI vidlink_stop(HVIDLINK h) {
  delete h;
}

int WINAPI vidlink_get_state(HVIDLINK h) {
  return h ? h->State() : 0;
}
HRESULT WINAPI vidlink_set_state(HVIDLINK h, int state) {
  return h ? h->SetState(state) : E_POINTER;
}
// States 1 and 2 both count as previewing, whereas the still-image trigger is offered in state 1
// alone.
int WINAPI vidlink_fPreviewing(HVIDLINK h) {
  const int s = vidlink_get_state(h);
  return s == 1 || s == 2;
}
int WINAPI vidlink_fCapturing(HVIDLINK h) {
  return h ? h->Recording() : 0;
}
int WINAPI vidlink_fBroadcasting(HVIDLINK h) {
  return h && h->Broadcasting();
}
int WINAPI vidlink_fSource(HVIDLINK h) {
  return h && h->input->Connected();
}
int WINAPI vidlink_fDialog(HVIDLINK h) {
  ISpecifyPropertyPages* pages = Query<ISpecifyPropertyPages>(h, IID_ISpecifyPropertyPages);
  if (pages) pages->Release();
  // Only the pointer's value is compared after the release; the object itself is not touched
  // again.
  return pages != nullptr;
}

void* WINAPI vidlink_get_interface(HVIDLINK h, const IID* iid) {
  return h ? h->input->Interface(iid) : nullptr;
}

int WINAPI vidlink_get_capability(HVIDLINK h, void** list) {
  return CapabilityList(h, list, false);
}
int WINAPI vidlink_get_stillimage_capability(HVIDLINK h, void** list) {
  return CapabilityList(h, list, true);
}
void WINAPI vidlink_free_capability(void* list) {
  CoTaskMemFree(list);
}
int WINAPI vidlink_video_size(HVIDLINK h, int* width, int* height) {
  return h && width && height && h->VideoSize(width, height);
}
int WINAPI vidlink_stillimage_size(HVIDLINK h, int* width, int* height) {
  return h && width && height && h->StillSize(width, height);
}
int WINAPI vidlink_set_esize(HVIDLINK h, int index, int still) {
  return h ? h->input->SetSize(index, still) : 0;
}
int WINAPI vidlink_has_stillimage(HVIDLINK h) {
  return h && h->input->StillPin();
}

// Mode 1 asks for the raw sensor frame, which only the own cameras have, in raw mode.
int WINAPI vidlink_can_grabber(HVIDLINK h, int mode) {
  return h && vidlink_fPreviewing(h) && h->CanGrab() && (mode != 1 || (h->input->OffersRaw() && h->CanGrabRaw()));
}
int WINAPI vidlink_grabber(HVIDLINK h, void* block, int mode, int still, int, int, int, int) {
  // A raw request is refused outright when the source offers no raw frames, instead of falling
  // back to a processed one. The four unnamed arguments are ignored.
  if (h == nullptr || (mode == 1 && !h->input->OffersRaw())) return 0;
  return h->CopyFrame(block, still != 0, mode == 1);
}
int WINAPI vidlink_can_grabber_stillimage(HVIDLINK h) {
  return h && h->input->StillPin() && h->State() == 1;
}
int WINAPI vidlink_grabber_stillimage(HVIDLINK h) {
  return h && h->input->TriggerStill();
}
int WINAPI vidlink_draw(HVIDLINK h, HDC dc, const RECT* rect, int video_width, int video_height) {
  return h && dc && rect && h->Draw(dc, *rect, video_width, video_height);
}

namespace {

// The folder of microscope recordings: the record folder when one is set, else the user's Videos
// folder, made when missing. Empty with the reason when that folder does not exist (or the Videos
// folder cannot be made): the file never goes to another folder without a word.
std::u16string MicroRecordFolder(std::string* reason) {
  std::u16string folder = vidlink::Setup().record_folder;
  if (folder.empty()) {
    WCHAR path[MAX_PATH] = {};
    // The test is for S_OK exactly, because the call can also answer S_FALSE, a success code, for
    // a folder that does not exist.
    if (SHGetFolderPathW(nullptr, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, nullptr, 0, path) != S_OK || path[0] == 0) {
      *reason = "the Videos folder does not exist and cannot be made";
      return {};
    }
    folder = reinterpret_cast<const char16_t*>(path);
  }
  while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const WCHAR*>(folder.c_str()));
  // The invalid value has every bit set and would pass the directory test, so it is ruled out
  // first.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder;
  *reason = "the record folder " + Ascii(reinterpret_cast<const WCHAR*>(folder.c_str())) + " does not exist";
  return {};
}

}   // namespace

// Records to a file named after the local time in the microscope recordings folder. When there is
// no such folder the recording is not started and the reason is left for
// vidlink_get_capture_error.
int WINAPI vidlink_start_capture_micro(HVIDLINK h) {
  if (h == nullptr) return 0;
  std::string reason;
  std::u16string folder = MicroRecordFolder(&reason);
  if (folder.empty()) {
    // The error text is shared with the recording code, so it is written under record_lock, the
    // lock vidlink_get_capture_file also takes.
    EnterCriticalSection(&h->record_lock);
    h->record_error = reason;
    LeaveCriticalSection(&h->record_lock);
    return 0;
  }
  if (folder.back() != u'\\') folder += u'\\';
  SYSTEMTIME t;
  GetLocalTime(&t);
  WCHAR name[64];
  // The zero padding keeps names the same length and in time order: 9:05:07 gives 090507.
  wsprintfW(name, L"Video_%04u%02u%02u_%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  std::u16string path = folder + reinterpret_cast<const char16_t*>(name) + u".avi";
  // Two recordings begun within the same second would share a name, so a taken one is followed by
  // _2, _3 and so on up to _999.
  for (int n = 2; GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str())) != INVALID_FILE_ATTRIBUTES && n < 1000;
       ++n) {
    WCHAR suffix[16];
    wsprintfW(suffix, L"_%d.avi", n);
    path = folder + reinterpret_cast<const char16_t*>(name) + reinterpret_cast<const char16_t*>(suffix);
  }
  return h->StartRecording(path, 0, 0);
}

// The caller chooses the file here; an empty path is refused before the graph is touched.
int WINAPI vidlink_start_capture_astro(HVIDLINK h, const WCHAR* path, int seconds, int frames) {
  if (h == nullptr || path == nullptr || path[0] == 0) return 0;
  return h->StartRecording(reinterpret_cast<const char16_t*>(path), seconds, frames);
}

int WINAPI vidlink_stop_capture(HVIDLINK h) {
  return h ? h->StopRecording() : 0;
}

// Writes the last recording error into the caller's buffer of size characters and returns its
// length without the terminator.
int WINAPI vidlink_get_capture_error(HVIDLINK h, WCHAR* text, int size) {
  if (h == nullptr || text == nullptr || size <= 0) return 0;
  const std::string e = h->RecordingError();
  const int n = MultiByteToWideChar(CP_UTF8, 0, e.c_str(), -1, text, size);
  // The conversion fails when the text does not fit, so a buffer that is too small yields an empty
  // text, not a shortened one.
  if (n <= 0) text[0] = 0;
  text[size - 1] = 0;
  return lstrlenW(text);
}

int WINAPI vidlink_get_capture_file(HVIDLINK h, WCHAR* text, int size) {
  if (h == nullptr || text == nullptr || size <= 0) return 0;
  EnterCriticalSection(&h->record_lock);
  // Unlike the error text, a path that is too long is cut to size - 1 characters. The lock keeps
  // the path from changing during the copy.
  lstrcpynW(text, reinterpret_cast<const WCHAR*>(h->record_path.c_str()), size);
  LeaveCriticalSection(&h->record_lock);
  return lstrlenW(text);
}

// Asks for the address to serve on (the last one is offered) and serves the graph's frames there;
// S_FALSE when the user cancels.
HRESULT WINAPI vidlink_start_broadcast(HVIDLINK h) {
  return h ? h->StartBroadcast(h->frame) : E_POINTER;
}
HRESULT WINAPI vidlink_stop_broadcast(HVIDLINK h) {
  return h ? h->StopBroadcast() : E_POINTER;
}
int WINAPI vidlink_get_broadcast_address(HVIDLINK h, WCHAR* text, int size) {
  if (h == nullptr || text == nullptr || size <= 0) return 0;
  const std::string address = h->BroadcastAddress();
  // Without a broadcast the address is an empty string, which converts to just the terminator, so
  // the answer is 0.
  if (MultiByteToWideChar(CP_UTF8, 0, address.c_str(), -1, text, size) <= 0) text[0] = 0;
  text[size - 1] = 0;
  return lstrlenW(text);
}

// The out value is zeroed before the handle is looked at, so a caller that ignores the result
// still reads 0. vidlink_get_pos does the same.
int WINAPI vidlink_get_seek(HVIDLINK h, LONGLONG* duration) {
  if (duration == nullptr) return 0;
  *duration = 0;
  return h && h->input->Duration(duration);
}
int WINAPI vidlink_get_pos(HVIDLINK h, LONGLONG* position) {
  if (position == nullptr) return 0;
  *position = 0;
  return h && h->input->Position(position);
}
int WINAPI vidlink_set_pos(HVIDLINK h, LONGLONG position) {
  return h && h->input->SetPosition(position);
}
// Both buffers must hold 32 characters. They are emptied first, and the result is 1 only when the
// graph supplied a first text.
int WINAPI vidlink_get_property(HVIDLINK h, WCHAR first[32], WCHAR second[32]) {
  if (first == nullptr || second == nullptr) return 0;
  first[0] = second[0] = 0;
  if (h == nullptr) return 0;
  h->FrameRateTexts(first, second);
  return first[0] != 0;
}
// The property frame names what its pages set: the frame's own title puts "Properties for" before
// this, so it is the camera's name.
int WINAPI vidlink_dialog(HVIDLINK h, int index) {
  if (h == nullptr) return 0;
  HWND owner = h->frame ? h->frame : h->view;
  const std::u16string name = h->SourceName();
  const WCHAR* caption = name.empty() ? L"Camera" : reinterpret_cast<const WCHAR*>(name.c_str());
  if (index == 0) return ShowPages(h->input->Filter(), owner, caption);
  // Index 1 is the preview pin and 2 the still pin; any other index gives a null object, for which
  // ShowPages answers 0.
  IPin* pin = index == 1 ? h->input->PreviewPin() : index == 2 ? h->input->StillPin() : nullptr;
  return ShowPages(pin, owner, caption);
}
// Shows the filter's pages for a window of the caller's choice and, for an own camera, adds the
// preview pin's pages to the same frame.
int WINAPI vidlink_view_property(HVIDLINK h, HWND owner) {
  if (h == nullptr) return 0;
  const std::u16string name = h->SourceName();
  return ShowPages(h->input->Filter(), owner, name.empty() ? L"Camera" : reinterpret_cast<const WCHAR*>(name.c_str()),
                   ResolutionPagesOf(*h));
}
// The message only signals that something is waiting; its parameters are ignored and the input
// handles its events itself.
int WINAPI vidlink_notify(HVIDLINK h, WPARAM, LPARAM) {
  if (h == nullptr) return 0;
  h->input->HandleEvents();
  return 1;
}

int WINAPI vidlink_set_scale(HVIDLINK h, int preview_length, const WCHAR* preview_text, int still_length,
                             const WCHAR* still_text, const WCHAR* magnification) {
  if (h == nullptr) return 0;
  // One lock section covers the three assignments, so a reader holding the lock never meets a new
  // length beside an old text. Negative lengths are stored as 0.
  EnterCriticalSection(&h->lock);
  h->overlay.preview = {std::max(preview_length, 0), Ascii(preview_text)};
  h->overlay.still = {std::max(still_length, 0), Ascii(still_text)};
  h->overlay.magnification = Ascii(magnification);
  LeaveCriticalSection(&h->lock);
  return 1;
}

// Replaces the watermark's picture and transparency while its place and angle stay. The new one is
// built outside the lock, so the copying of a large picture does not hold up others waiting for
// it; a refused picture leaves the old watermark untouched.
int WINAPI vidlink_set_water(HVIDLINK h, const VidlinkWaterRecord* record) {
  if (h == nullptr || record == nullptr) return 0;
  vidlink::Watermark water;
  water.transparency = std::min<int>(record->transparency, 100);
  if (record->picture) {
    const auto* bih = static_cast<const BITMAPINFOHEADER*>(record->picture);
    // Beyond the format, both sides are limited to 16384, which also bounds the memory reserved
    // for the rows below.
    if (bih->biSize < 40 || bih->biBitCount != 24 || bih->biCompression != BI_RGB || bih->biWidth <= 0 ||
        bih->biHeight == 0 || bih->biWidth > 16384 || std::abs(bih->biHeight) > 16384)
      return 0;   // only uncompressed 24-bit pictures
    water.width = bih->biWidth;
    water.height = std::abs(bih->biHeight);
    // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t stride = (static_cast<size_t>(water.width) * 3 + 3) & ~size_t{3};
    // The pixels are taken to start right behind the header, whose real length is biSize and may
    // exceed 40.
    const auto* rows = reinterpret_cast<const uint8_t*>(bih) + bih->biSize;
    water.rows.resize(stride * static_cast<size_t>(water.height));
    // A positive height means the rows already run from the bottom up, so one copy is enough.
    if (bih->biHeight > 0) {
      std::memcpy(water.rows.data(), rows, water.rows.size());
    } else {
      // With three rows, y = 0 takes source row 2, y = 1 row 1 and y = 2 row 0.
      for (int y = 0; y < water.height; ++y)   // top-down picture: stored bottom first like the frames
        std::memcpy(&water.rows[stride * y], rows + stride * (water.height - 1 - y), stride);
    }
  }
  EnterCriticalSection(&h->lock);
  // Place and angle are read under the same lock as the swap, so a move made while the picture was
  // being copied is not lost.
  water.x = h->overlay.water.x;
  water.y = h->overlay.water.y;
  water.angle = h->overlay.water.angle;
  h->overlay.water = std::move(water);
  LeaveCriticalSection(&h->lock);
  return 1;
}

// Stores a copy of the whole record, so the caller may reuse its own afterwards;
// vidlink_set_markertxt works alike.
int WINAPI vidlink_set_markergeo(HVIDLINK h, const MarkerGeo* record) {
  if (h == nullptr || record == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  h->overlay.geo = *record;
  LeaveCriticalSection(&h->lock);
  return 1;
}
int WINAPI vidlink_set_markertxt(HVIDLINK h, const MarkerTxt* record) {
  if (h == nullptr || record == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  h->overlay.txt = *record;
  LeaveCriticalSection(&h->lock);
  return 1;
}
int WINAPI vidlink_water_can(HVIDLINK h) {
  if (h == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  const bool can = h->overlay.water.Present();
  LeaveCriticalSection(&h->lock);
  return can;
}
// Shifts the watermark by a distance and returns the new place packed by Pack. A shift of (0, 0)
// simply reads the place.
LONGLONG WINAPI vidlink_water_move(HVIDLINK h, int dx, int dy) {
  if (h == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  h->overlay.water.x += dx;
  h->overlay.water.y += dy;
  const LONGLONG p = Pack(h->overlay.water.x, h->overlay.water.y);
  LeaveCriticalSection(&h->lock);
  return p;
}
int WINAPI vidlink_water_rotate(HVIDLINK h, int step) {
  if (h == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  int& a = h->overlay.water.angle;
  // Angles are in thousandths of a degree. Adding in 64 bits avoids overflow, and the remainder
  // keeps the sign: 350000 + 20000 gives 10000, while 0 - 90000 stays -90000.
  a = static_cast<int>((static_cast<int64_t>(a) + step) % 360000);
  const int angle = a;
  LeaveCriticalSection(&h->lock);
  return angle;
}
int WINAPI vidlink_water_movedlg(HVIDLINK h, HWND owner) {
  if (!vidlink_water_can(h)) return 0;
  EnterCriticalSection(&h->lock);
  int x = h->overlay.water.x, y = h->overlay.water.y;
  // The lock is let go while the dialog is open, as the user may take any time. The numbers
  // entered then replace the place outright, including a move made meanwhile.
  LeaveCriticalSection(&h->lock);
  if (!vidlink::AskNumbers(owner, L"Move Watermark", L"X (pixels):", &x, L"Y (pixels):", &y)) return 0;
  EnterCriticalSection(&h->lock);
  h->overlay.water.x = x;
  h->overlay.water.y = y;
  LeaveCriticalSection(&h->lock);
  return 1;
}
int WINAPI vidlink_water_rotatedlg(HVIDLINK h, HWND owner) {
  if (!vidlink_water_can(h)) return 0;
  EnterCriticalSection(&h->lock);
  // The dialog works in whole degrees, so 45500 is offered as 45 and confirming it stores 45000.
  int degrees = h->overlay.water.angle / 1000;
  LeaveCriticalSection(&h->lock);
  if (!vidlink::AskNumbers(owner, L"Rotate Watermark", L"Angle (degrees):", &degrees, nullptr, nullptr)) return 0;
  EnterCriticalSection(&h->lock);
  h->overlay.water.angle = static_cast<int>((static_cast<int64_t>(degrees) * 1000) % 360000);
  LeaveCriticalSection(&h->lock);
  return 1;
}
int WINAPI vidlink_markergeo_can(HVIDLINK h) {
  if (h == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  // Types 1 to 5 count as a marker to act on; any other value, such as the 0 of an empty record,
  // does not.
  const bool can = h->overlay.geo.type >= 1 && h->overlay.geo.type <= 5;
  LeaveCriticalSection(&h->lock);
  return can;
}
LONGLONG WINAPI vidlink_markergeo_move(HVIDLINK h, int dx, int dy) {
  if (h == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  h->overlay.geo.x += dx;
  h->overlay.geo.y += dy;
  // The copy taken under the lock lets marker_set_markergeo run after it is released. A move by
  // nothing skips that call and only returns the place.
  const MarkerGeo geo = h->overlay.geo;
  LeaveCriticalSection(&h->lock);
  if (dx != 0 || dy != 0) marker_set_markergeo(&geo, geo.rotation);
  return Pack(geo.x, geo.y);
}

// The numbered properties of fbs devices, through the device's property set (fbs_property.h); a
// device without it, or a property it does not answer, fails and leaves the value.
int WINAPI vidlink_get_fbs(HVIDLINK h, int id, int* value) {
  return h != nullptr ? vidlink::FbsGet(h->input->Filter(), id, value) : -1;
}
int WINAPI vidlink_put_fbs(HVIDLINK h, int id, int value) {
  return h != nullptr ? vidlink::FbsPut(h->input->Filter(), id, value) : -1;
}
// Turns the grey calibration on for a region, or off. It is on only with a region that has some
// area, a window and a message number; anything else clears the three fields together, so passing
// a null region is the way to switch it off. The result tells which happened.
int WINAPI vidlink_set_greycalibration(HVIDLINK h, const VidlinkRegion* region, HWND window, UINT message) {
  if (h == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  const bool on = region && window && message && region->right > region->left && region->bottom > region->top;
  h->grey_region = on ? *region : VidlinkRegion{};
  h->grey_window = on ? window : nullptr;
  h->grey_message = on ? message : 0;
  LeaveCriticalSection(&h->lock);
  return on;
}
int WINAPI vidlink_put_Capture(HVIDLINK h, int format) {
  if (h == nullptr) return 0;
  return h->SetCaptureFormat(format);
}
int WINAPI vidlink_put_Trigger(HVIDLINK h, int mode, int state) {
  if (h == nullptr || mode < 0 || mode > 2) return 0;
  // Mode and state are stored on the graph before the device is told, and the answer is 1 whether
  // or not the device took them.
  h->trigger_mode = mode;
  h->trigger_state = state;
  h->input->ApplyTrigger(mode, state);   // kept even where the device has no trigger of that kind
  return 1;
}

// Bit 1 is the horizontal and bit 2 the vertical flip. An own camera is asked directly; for other
// sources the graph's stored bits answer.
int WINAPI vidlink_get_flip(HVIDLINK h) {
  if (h == nullptr) return 0;
  if (IZoltcam* camera = Query<IZoltcam>(h, IID_IZoltcam)) {
    int hf = 0, vf = 0;
    camera->get_HFlip(&hf);
    camera->get_VFlip(&vf);
    camera->Release();
    return (hf ? 1 : 0) | (vf ? 2 : 0);
  }
  return h->flip;
}
int WINAPI vidlink_put_flip(HVIDLINK h, int bits, int mask) {
  if (h == nullptr) return 0;
  // Only the bits in mask change: with 1 set now, bits 2 and mask 2 give 3, while mask 1 with bits
  // 0 clears the horizontal flip and leaves the vertical.
  const int value = (vidlink_get_flip(h) & ~mask) | (bits & mask);
  if (IZoltcam* camera = Query<IZoltcam>(h, IID_IZoltcam)) {
    // The camera gets only the flips named in mask, so the other setting is not written again.
    if (mask & 1) camera->put_HFlip(value & 1);
    if (mask & 2) camera->put_VFlip((value & 2) != 0);
    camera->Release();
    return 1;
  }
  // Sources without the camera interface keep the flip in the graph, in the field vidlink_get_flip
  // falls back to.
  EnterCriticalSection(&h->lock);
  h->flip = value & 3;
  LeaveCriticalSection(&h->lock);
  return 1;
}
int WINAPI vidlink_get_negative(HVIDLINK h) {
  return h ? h->negative : 0;
}
int WINAPI vidlink_put_negative(HVIDLINK h, int on) {
  if (h == nullptr) return 0;
  EnterCriticalSection(&h->lock);
  h->negative = on != 0;
  LeaveCriticalSection(&h->lock);
  return 1;   // the library inverts the frames of every source
}
int WINAPI vidlink_get_chrome(HVIDLINK h) {
  if (h == nullptr) return 0;
  if (IZoltcam* camera = Query<IZoltcam>(h, IID_IZoltcam)) {
    int mono = 0;
    camera->get_Chrome(&mono);
    camera->Release();
    return mono != 0;
  }
  return h->chrome;
}
// An own camera switches to mono itself and its refusal is reported as 0; the graph's flag is then
// left alone. Other sources use the flag, and setting it cannot fail.
int WINAPI vidlink_put_chrome(HVIDLINK h, int mono) {
  if (h == nullptr) return 0;
  if (IZoltcam* camera = Query<IZoltcam>(h, IID_IZoltcam)) {
    const HRESULT hr = camera->put_Chrome(mono != 0);
    camera->Release();
    return SUCCEEDED(hr);
  }
  EnterCriticalSection(&h->lock);
  h->chrome = mono != 0;
  LeaveCriticalSection(&h->lock);
  return 1;
}

// Tells whether the camera holds a valid dark-field correction; a source without the interface
// answers 0, the same as one that holds none.
int WINAPI vidlink_has_dfc(HVIDLINK h) {
  IDfc* dfc = Query<IDfc>(h, IID_IDfc);
  if (dfc == nullptr) return 0;
  const int valid = dfc->IsValid() != 0;
  dfc->Release();
  return valid;
}
int WINAPI vidlink_is_dfc(HVIDLINK h) {
  IDfc* dfc = Query<IDfc>(h, IID_IDfc);
  if (dfc == nullptr) return 0;
  const int on = dfc->get_Enable() != 0;
  dfc->Release();
  return on;
}
// The calls that change the dark-field correction answer 0 for success and -1 for failure, the
// reverse of the 1 and 0 used by most entries above.
int WINAPI vidlink_dfc_enable(HVIDLINK h, int on) {
  IDfc* dfc = Query<IDfc>(h, IID_IDfc);
  if (dfc == nullptr) return -1;
  const HRESULT hr = dfc->put_Enable(on != 0);
  dfc->Release();
  return SUCCEEDED(hr) ? 0 : -1;
}
int WINAPI vidlink_dfc_capture(HVIDLINK h, int count) {
  if (count < 1 || count > 99) return -1;
  IDfc* dfc = Query<IDfc>(h, IID_IDfc);
  if (dfc == nullptr) return -1;
  // The graph travels as the callback's context and DfcProgress reads its view, so the handle must
  // stay alive while the capture can still report.
  const HRESULT hr = dfc->Capture(static_cast<unsigned>(count), DfcProgress, h);
  dfc->Release();
  return SUCCEEDED(hr) ? 0 : -1;
}
int WINAPI vidlink_dfc_import(HVIDLINK h, const WCHAR* path) {
  // A null path is sorted out before the interface is asked for, so there is no reference to give
  // back on that way out.
  IDfc* dfc = path ? Query<IDfc>(h, IID_IDfc) : nullptr;
  if (dfc == nullptr) return -1;
  const HRESULT hr = dfc->LoadFile(path);
  dfc->Release();
  return SUCCEEDED(hr) ? 0 : -1;
}
int WINAPI vidlink_dfc_export(HVIDLINK h, const WCHAR* path) {
  IDfc* dfc = path ? Query<IDfc>(h, IID_IDfc) : nullptr;
  if (dfc == nullptr) return -1;
  const HRESULT hr = dfc->SaveFile(path);
  dfc->Release();
  return SUCCEEDED(hr) ? 0 : -1;
}
int WINAPI vidlink_dfc_reset(HVIDLINK h, int width, int height) {
  IDfc* dfc = Query<IDfc>(h, IID_IDfc);
  if (dfc == nullptr) return -1;
  const HRESULT hr = dfc->put_Size(width, height);
  dfc->Release();
  return SUCCEEDED(hr) ? 0 : -1;
}

}   // extern "C"
