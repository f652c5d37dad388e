#include "platform/vidlink/graph.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "platform/vidlink/raw/raw_frame.h"

namespace {

size_t Stride24(int width) {
  return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

// The date and time of the text overlay in the form its type asks for (ASCII for the drawing).
std::string DateText(int type) {
  if (type < 1 || type > 3) return {};
  SYSTEMTIME t;
  GetLocalTime(&t);
  WCHAR date[96] = {};
  if (type == 3)
    wsprintfW(date, L"%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  else
    GetDateFormatW(LOCALE_USER_DEFAULT, type == 1 ? DATE_SHORTDATE : DATE_LONGDATE, &t, nullptr, date, 96);
  WCHAR text[128];
  wsprintfW(text, L"%s %02u:%02u:%02u", date, t.wHour, t.wMinute, t.wSecond);
  std::string out;
  for (const WCHAR* p = text; *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  return out;
}

}   // namespace

void vidlink::PostTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window != nullptr && message != 0 && IsWindow(window)) PostMessageW(window, message, wparam, lparam);
}

using vidlink::PostTo;

VidlinkGraph::VidlinkGraph() {
  InitializeCriticalSection(&lock);
  InitializeCriticalSection(&record_lock);
  const vidlink::MarkerSettings m = vidlink::Markers();
  overlay.txt = m.txt;
  overlay.geo = m.geo;
  overlay.astronomy = vidlink::Setup().astronomy != 0;
}

VidlinkGraph::~VidlinkGraph() {
  Teardown();
  input.reset();
  DeleteCriticalSection(&record_lock);
  DeleteCriticalSection(&lock);
}

HRESULT VidlinkGraph::Open(std::unique_ptr<vidlink::GraphSource> source, const WCHAR* id, const WCHAR* name) {
  source_id = id ? reinterpret_cast<const char16_t*>(id) : u"";
  source_name = name ? reinterpret_cast<const char16_t*>(name) : u"";
  if (source_id.empty()) return E_INVALIDARG;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  com_owned = SUCCEEDED(com);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return E_FAIL;
  if (source == nullptr) return E_NOTIMPL;
  input = std::move(source);
  return input->Open();
}

std::u16string VidlinkGraph::SourceName() {
  std::u16string name = input ? input->CameraName() : std::u16string();
  return name.empty() ? source_name : name;
}

HRESULT VidlinkGraph::Start(HWND notify_window, UINT still_message, bool still_match) {
  notify = notify_window;
  msg_still = still_message;
  return input->Start(still_match);
}

void VidlinkGraph::Teardown() {
  StopBroadcast();
  StopRecording();
  if (input) input->Close();
  if (com_owned) CoUninitialize();
  com_owned = false;
}

int VidlinkGraph::State() {
  return input ? input->State() : 0;
}

HRESULT VidlinkGraph::SetState(int state) {
  return input->SetState(state);
}

bool VidlinkGraph::VideoSize(int* w, int* h) {
  EnterCriticalSection(&lock);
  const bool known = width > 0 && height > 0;
  if (known) *w = width, *h = height;
  LeaveCriticalSection(&lock);
  return known;
}

bool VidlinkGraph::StillSize(int* w, int* h) {
  EnterCriticalSection(&lock);
  const bool known = input->StillPin() != nullptr && still_width > 0 && still_height > 0;
  if (known) *w = still_width, *h = still_height;
  LeaveCriticalSection(&lock);
  return known;
}

bool VidlinkGraph::CanGrab() const {
  EnterCriticalSection(&lock);
  const bool can = have_frame && width > 0 && height > 0;
  LeaveCriticalSection(&lock);
  return can;
}

bool VidlinkGraph::CanGrabRaw() const {
  EnterCriticalSection(&lock);
  const bool can = have_frame && raw_bytes[0] > 0 && !raw_rows.empty();
  LeaveCriticalSection(&lock);
  return can;
}

bool VidlinkGraph::CopyFrame(void* block, bool still, bool raw) {
  if (block == nullptr) return false;
  auto* bih = static_cast<BITMAPINFOHEADER*>(block);
  const int depth = raw ? input->RawDepth() : 0;
  EnterCriticalSection(&lock);
  const int w = still ? still_width : width, h = still ? still_height : height;
  const bool have = still ? have_still : have_frame;
  bool ok = have && bih->biSize >= 40 && bih->biWidth == w && std::abs(bih->biHeight) == h && bih->biBitCount == 24;
  if (ok && raw) {
    // The sensor's samples as they came, rows from the top, in the block sized for 24 bits: words
    // while the sensor is deeper than 8 bits, bytes otherwise.
    const int slot = still ? 1 : 0, sample = raw_bytes[slot];
    const std::vector<uint8_t>& samples = still ? still_raw_rows : raw_rows;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    ok = sample > 0 && samples.size() >= count * static_cast<size_t>(sample);
    if (ok) {
      const int bits = sample == 2 && depth > 8 ? std::min(depth, 16) : 8;
      auto* out = reinterpret_cast<uint8_t*>(block) + bih->biSize;
      if (bits > 8 || sample == 1) {
        std::memcpy(out, samples.data(), count * static_cast<size_t>(sample));
      } else {   // words that hold 8-bit samples
        for (size_t i = 0; i < count; ++i)
          out[i] = static_cast<uint8_t>(std::min(samples[2 * i] | samples[2 * i + 1] << 8, 255));
      }
      bih->biBitCount = static_cast<WORD>(bits);
      bih->biCompression = raw_fourcc[slot];
      bih->biSizeImage = static_cast<DWORD>(count * (bits > 8 ? 2 : 1));
      bih->biClrUsed = bih->biClrImportant = 0;
    }
    LeaveCriticalSection(&lock);
    return ok;
  }
  if (ok) {
    auto* rows = reinterpret_cast<uint8_t*>(block) + bih->biSize;
    std::memcpy(rows, (still ? still_rows : frame_rows).data(), Stride24(w) * static_cast<size_t>(h));
    if (vidlink::Markers().capture_after) {
      overlay.date_text = DateText(overlay.txt.date_type);
      vidlink::ComposeOverlay(rows, w, h, 24, overlay, still);
    }
  }
  LeaveCriticalSection(&lock);
  return ok;
}

int VidlinkGraph::SetCaptureFormat(int format) {
  capture_format = format == 1;
  return input->SetRawMode(capture_format != 0);
}

// The library's frame-rate limit (frames a second, 0 none) on the live frames of every camera: a
// frame that comes before its time is dropped before it is copied, shown or recorded.
bool VidlinkGraph::PassesRateLimit(int limit) {
  if (limit <= 0) {
    rate_limit_next = 0;
    return true;
  }
  const DWORD now = GetTickCount();
  EnterCriticalSection(&lock);
  const uint64_t interval = 1000000 / static_cast<uint64_t>(limit);   // microseconds
  const uint64_t at = static_cast<uint64_t>(now) * 1000;
  bool pass = rate_limit_next == 0 || at + 2000 >= rate_limit_next;   // 2 ms of slack for the tick
  if (pass)
    rate_limit_next = (rate_limit_next == 0 || at > rate_limit_next + interval ? at : rate_limit_next) + interval;
  LeaveCriticalSection(&lock);
  return pass;
}

bool VidlinkGraph::Draw(HDC dc, const RECT& rect, int video_width, int video_height) {
  EnterCriticalSection(&lock);
  if (!have_frame || width <= 0 || height <= 0) {
    LeaveCriticalSection(&lock);
    return false;
  }
  shown_rows = frame_rows;
  const int w = width, h = height;
  overlay.date_text = DateText(overlay.txt.date_type);
  vidlink::ComposeOverlay(shown_rows.data(), w, h, 24, overlay, false);
  LeaveCriticalSection(&lock);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  const int sw = video_width > 0 ? std::min(video_width, w) : w;
  const int sh = video_height > 0 ? std::min(video_height, h) : h;
  SetStretchBltMode(dc, COLORONCOLOR);
  // Bottom-up rows: the source's y counts from the bottom, so the top sh rows start at h - sh.
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, h - sh, sw, sh,
                shown_rows.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
  return true;
}

void VidlinkGraph::Deliver(const uint8_t* data, size_t length, int new_w, int new_h, bool still) {
  const vidlink::LibrarySetup setup = vidlink::Setup();
  if (!still && new_w == 0 && input->RateLimited() && !PassesRateLimit(setup.rate_limit))
    return;   // files keep their pace
  // The connections change only while the graph is stopped, so raw_bytes is read here unlocked.
  const int raw_depth = raw_bytes[still ? 1 : 0] == 2 ? input->RawDepth() : 8;

  EnterCriticalSection(&lock);
  int& w = still ? still_width : width;
  int& h = still ? still_height : height;
  bool size_changed = false;
  if (new_w > 0 && new_h > 0 && (new_w != w || new_h != h)) {
    w = new_w, h = new_h;
    size_changed = !still;
  }
  const size_t stride = Stride24(w), bytes = stride * static_cast<size_t>(std::max(h, 0));
  const int sample = raw_bytes[still ? 1 : 0];
  const size_t raw_size = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * sample;
  if (w <= 0 || h <= 0 || length < (sample ? raw_size : bytes)) {
    LeaveCriticalSection(&lock);
    return;   // a sample that does not hold a whole frame of the known size is dropped
  }
  std::vector<uint8_t>& rows = still ? still_rows : frame_rows;
  if (sample) {   // a raw frame: kept as it came, shown demosaiced
    std::vector<uint8_t>& raw = still ? still_raw_rows : raw_rows;
    raw.assign(data, data + raw_size);
    rows.resize(bytes);
    vidlink::RawToShownPicture(raw.data(), w, h, sample, raw_depth, raw_fourcc[still ? 1 : 0], rows.data());
  } else {
    rows.assign(data, data + bytes);
  }
  // The negative is the library's for every source; flips and grey only for sources without a
  // camera object (the camera does those itself).
  const bool corrected = input->CorrectsFrames();
  const int own_flip = corrected ? 0 : flip, own_chrome = corrected ? 0 : chrome;
  if (own_flip || negative || own_chrome) {
    if (own_flip & 2)
      for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(&rows[stride * y], &rows[stride * y] + w * 3, &rows[stride * (h - 1 - y)]);
    for (int y = 0; y < h; ++y) {
      uint8_t* r = &rows[stride * y];
      if (own_flip & 1)
        for (int x = 0; x < w / 2; ++x) std::swap_ranges(r + 3 * x, r + 3 * x + 3, r + 3 * (w - 1 - x));
      for (int x = 0; x < w; ++x) {
        uint8_t* p = r + 3 * x;
        if (own_chrome) p[0] = p[1] = p[2] = static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
        if (negative) p[0] = 255 - p[0], p[1] = 255 - p[1], p[2] = 255 - p[2];
      }
    }
  }
  bool still_ready = false;
  if (still) {
    have_still = true;
    still_ready = still_wanted;
    still_wanted = false;
  } else {
    have_frame = true;
    BroadcastFrame(rows.data(), w, h);   // copied for the server's encoding thread; never waits
    ++frames_seen;
    ++rate_frames;
    const DWORD now = GetTickCount();
    if (now - rate_tick >= 1000) {
      frame_rate = rate_frames * 1000.0 / (now - rate_tick);
      rate_frames = 0;
      rate_tick = now;
    }
  }
  // The grey level of the calibration region, x 10.
  HWND grey = still ? nullptr : grey_window;
  WPARAM grey_level = 0;
  if (grey) {
    const int l = std::clamp(static_cast<int>(grey_region.left), 0, w),
              r = std::clamp(static_cast<int>(grey_region.right), 0, w);
    const int t = std::clamp(static_cast<int>(grey_region.top), 0, h),
              b = std::clamp(static_cast<int>(grey_region.bottom), 0, h);
    double sum = 0;
    for (int y = t; y < b; ++y) {
      const uint8_t* row = &rows[stride * static_cast<size_t>(h - 1 - y)];
      for (int x = l; x < r; ++x) sum += 0.114 * row[3 * x] + 0.587 * row[3 * x + 1] + 0.299 * row[3 * x + 2];
    }
    const int n = (r - l) * (b - t);
    grey_level = n > 0 ? static_cast<WPARAM>(sum * 10.0 / n + 0.5) : 0;
  }
  const UINT grey_msg = grey_message;
  LeaveCriticalSection(&lock);

  if (size_changed) PostTo(view, setup.msg_video_size, static_cast<WPARAM>(new_w), static_cast<LPARAM>(new_h));
  if (still_ready) PostTo(notify, msg_still, 0, 0);
  if (grey) PostTo(grey, grey_msg, grey_level, 0);
  if (still) return;

  RecordFrame(new_w, new_h);
  // In trigger mode every frame is a triggered one: the view hears of each (a recording reports its
  // frames itself).
  if (trigger_mode != 0 && !Recording()) PostTo(view, setup.msg_record_frame, 0, 0);
  if (view) InvalidateRect(view, nullptr, FALSE);
}

// The frame path of a recording: the newest frame goes to the writer thread's queue. Nothing here
// waits for the disk: the file is created and closed by other threads, and record_lock is held
// only over the copy into the queue.
void VidlinkGraph::RecordFrame(int new_w, int new_h) {
  EnterCriticalSection(&record_lock);
  if (recording) {
    if (new_w != 0 && (new_w != record_width || new_h != record_height)) {
      EndRecording("the frame size changed during the recording");
    } else if ((record_frame_limit > 0 && record_frames >= record_frame_limit) ||
               (record_time_limit > 0 && GetTickCount() - record_start >= record_time_limit)) {
      EndRecording("");
    } else {
      const int64_t time = static_cast<int64_t>(GetTickCount() - record_start) * 10000;
      bool pushed;
      if (vidlink::Markers().capture_after) {
        EnterCriticalSection(&lock);
        std::vector<uint8_t> burnt = frame_rows;
        overlay.date_text = DateText(overlay.txt.date_type);
        vidlink::ComposeOverlay(burnt.data(), width, height, 24, overlay, false);
        LeaveCriticalSection(&lock);
        pushed = recorder->Push(burnt.data(), time);
      } else {
        EnterCriticalSection(&lock);
        pushed = recorder->Push(frame_rows.data(), time);
        LeaveCriticalSection(&lock);
      }
      if (pushed) {
        ++record_frames;
        PostTo(view, vidlink::Setup().msg_record_frame, static_cast<WPARAM>(record_frames), 0);
      } else if (recorder->failed()) {
        EndRecording(recorder->error());
      }
    }
  }
  LeaveCriticalSection(&record_lock);
}

namespace {

// Writes what is queued, closes the file and reports the end, on a thread of its own so that
// neither the frame path nor the window waits for the disk.
DWORD WINAPI FinishRecordingThread(void* self) {
  auto* g = static_cast<VidlinkGraph*>(self);
  EnterCriticalSection(&g->record_lock);
  std::unique_ptr<vidlink::Recorder> done = std::move(g->finishing_recorder);
  LeaveCriticalSection(&g->record_lock);
  const bool clean = done == nullptr || done->Stop();
  EnterCriticalSection(&g->record_lock);
  if (g->record_error.empty() && !clean) g->record_error = done->error();
  const bool failed = !g->record_error.empty();
  g->record_finishing = false;
  LeaveCriticalSection(&g->record_lock);
  PostTo(g->view, vidlink::Setup().msg_graph_state, 1, failed ? 1 : 0);
  return 0;
}

// The folder part of a Windows path ("C:\a\b.avi" -> "C:\a"); empty without one.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return {};
  if (slash == 2 && path.size() > 1 && path[1] == u':') return path.substr(0, 3);   // "C:\"
  return path.substr(0, slash);
}

std::string Utf8(const std::u16string& text) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const WCHAR*>(text.c_str()), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const WCHAR*>(text.c_str()), -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}   // namespace

void VidlinkGraph::EndRecording(const std::string& reason) {
  if (!recording) return;
  recording = false;
  record_error = reason;
  // The previous recording's closing thread has handed its recorder over long before this one ends
  // (a recording starts only after it was waited for).
  finishing_recorder = std::move(recorder);
  record_finishing = true;
  if (record_finisher) CloseHandle(record_finisher);
  record_finisher = CreateThread(nullptr, 0, FinishRecordingThread, this, 0, nullptr);
  if (record_finisher == nullptr) {   // no thread to spare: close here
    LeaveCriticalSection(&record_lock);
    FinishRecordingThread(this);
    EnterCriticalSection(&record_lock);
  }
}

void VidlinkGraph::WaitRecordingClosed() {
  EnterCriticalSection(&record_lock);
  HANDLE finisher = record_finisher;
  record_finisher = nullptr;
  LeaveCriticalSection(&record_lock);
  if (finisher == nullptr) return;
  WaitForSingleObject(finisher, INFINITE);
  CloseHandle(finisher);
}

std::string VidlinkGraph::RecordingRefusal(const std::u16string& path, const vidlink::FrameFormat& format) {
  if (path.empty()) return "the recording has no file name";
  if (!format.Valid()) return "the video has no frame size to record yet";
  const std::u16string folder = FolderOf(path);
  const DWORD attributes =
      folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(reinterpret_cast<const WCHAR*>(folder.c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return "the folder " + Utf8(folder) + " does not exist";
  ULARGE_INTEGER free_bytes{};
  const uint64_t needed = format.FrameBytes() * 4 + (uint64_t{1} << 20);   // headers, index and a few frames
  if (GetDiskFreeSpaceExW(reinterpret_cast<const WCHAR*>(folder.c_str()), &free_bytes, nullptr, nullptr) &&
      free_bytes.QuadPart < needed)
    return "the disk of " + Utf8(folder) + " is full";
  if (vidlink::UnixPath(reinterpret_cast<const WCHAR*>(path.c_str())).empty())
    return "the recording's path cannot be used";
  return {};
}

int VidlinkGraph::StartRecording(const std::u16string& path, int seconds, int frames) {
  WaitRecordingClosed();   // the last recording's file is complete before the next begins
  if (Recording() || State() != 1) return 0;
  vidlink::FrameFormat f;
  EnterCriticalSection(&lock);
  f.width = width;
  f.height = height;
  f.bits = 24;
  f.frames_per_second = frame_rate > 0.5 ? frame_rate : 25.0;
  bool grey = chrome != 0;
  LeaveCriticalSection(&lock);
  bool camera_grey = false;
  if (input->CameraGrey(&camera_grey)) grey = camera_grey;
  f.ser_color_id = grey ? 0 : 8;
  // Checked here so that a refusal is known at once; the file itself is created by the writer thread.
  const std::string refusal = RecordingRefusal(path, f);
  if (!refusal.empty()) {
    EnterCriticalSection(&record_lock);
    record_error = refusal;
    LeaveCriticalSection(&record_lock);
    return 0;
  }
  const std::string unix_path = vidlink::UnixPath(reinterpret_cast<const WCHAR*>(path.c_str()));
  const size_t frame_bytes = f.FrameBytes();
  const size_t capacity = std::clamp<size_t>((size_t{256} << 20) / std::max<size_t>(frame_bytes, 1), 2, 64);
  auto next = std::make_unique<vidlink::Recorder>();
  next->Start(vidlink::MakeWriterFor(unix_path), unix_path, f, capacity);
  EnterCriticalSection(&record_lock);
  if (recording) {   // another thread started one meanwhile
    LeaveCriticalSection(&record_lock);
    next->Stop();
    return 0;
  }
  recorder = std::move(next);
  record_error.clear();
  record_path = path;
  recording = true;
  record_frames = 0;
  record_frame_limit = std::max(frames, 0);
  record_time_limit = static_cast<DWORD>(std::max(seconds, 0)) * 1000;
  record_start = GetTickCount();
  record_width = f.width;
  record_height = f.height;
  LeaveCriticalSection(&record_lock);
  PostTo(view, vidlink::Setup().msg_graph_state, 0, 0);
  return 1;
}

int VidlinkGraph::StopRecording() {
  EnterCriticalSection(&record_lock);
  const bool was = recording;
  EndRecording("");
  LeaveCriticalSection(&record_lock);
  WaitRecordingClosed();   // the file is complete when the caller looks at it
  return was;
}

bool VidlinkGraph::Recording() const {
  EnterCriticalSection(&record_lock);
  const bool r = recording || record_finishing;
  LeaveCriticalSection(&record_lock);
  return r;
}

std::string VidlinkGraph::RecordingError() const {
  EnterCriticalSection(&record_lock);
  std::string e = record_error;
  LeaveCriticalSection(&record_lock);
  return e;
}

void VidlinkGraph::FrameRateTexts(WCHAR first[32], WCHAR second[32]) {
  first[0] = second[0] = 0;
  if (State() != 1) return;
  EnterCriticalSection(&lock);
  const int tenths = static_cast<int>(frame_rate * 10 + 0.5);
  const int64_t seen = frames_seen;
  LeaveCriticalSection(&lock);
  wsprintfW(first, L"%d.%d", tenths / 10, tenths % 10);
  wsprintfW(second, L"%u", static_cast<unsigned>(seen));
}
