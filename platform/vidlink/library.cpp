// Library set-up, the overlay records in the registry, the frame-rate values and device listing.
#include "platform/vidlink/library.h"

#include <dshow.h>

#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/vidlink/position_dialog.h"
#include "platform/vidlink/sources/graph_source.h"
#include "platform/vidlink/vidlink.h"

// Wine's own conversion of a Windows path to a Unix path. The result comes in a block of the
// process heap that the caller has to free, as UnixPath does.
extern "C" char* CDECL wine_get_unix_file_name(const WCHAR* dos);

namespace vidlink {
namespace {

// Guards the globals below and g_drivers. The mutex is not recursive: code that already holds it,
// such as the marker functions, must not call Setup, Markers or the moniker cache functions, which
// take it themselves.
std::mutex g_lock;
LibrarySetup g_setup;
MarkerSettings g_markers;
std::u16string g_marker_key;   // empty until marker_init
HKEY g_marker_root = HKEY_CURRENT_USER;
// Each entry owns one reference to its moniker, released when the entry is replaced or the cache
// is cleared.
std::map<std::u16string, IMoniker*> g_monikers;

// The pointer is into s itself, so it is good only while s lives unchanged.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

std::u16string Copy(const WCHAR* s) {
  return s != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}

// Opening for writing creates a missing key, while opening for reading gives null for it, so a
// mere read leaves no empty keys behind. The caller closes the key.
HKEY OpenKey(HKEY root, const std::u16string& path, bool write) {
  HKEY key = nullptr;
  const LONG r = write ? RegCreateKeyExW(root, W(path), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                       : RegOpenKeyExW(root, W(path), 0, KEY_READ, &key);
  return r == ERROR_SUCCESS ? key : nullptr;
}

// A stored record is taken only when it has exactly the record's size.
template <class T>
void ReadRecord(HKEY key, const WCHAR* name, T& record) {
  // The value is read into a local first: a missing value, a wrong type or another size leaves the
  // caller's record, and so its defaults, untouched.
  T value;
  DWORD type = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_BINARY && size == sizeof value)
    record = value;
}

// Called with g_lock held, as it reads the marker globals. Without a key from marker_init nothing
// is stored and the change lives in memory only. Any name other than txt and geo stores the
// capture-after switch.
void WriteMarkers(const wchar_t* which) {
  if (g_marker_key.empty()) return;
  HKEY key = OpenKey(g_marker_root, g_marker_key, true);
  if (key == nullptr) return;
  if (lstrcmpW(which, L"txt") == 0)
    RegSetValueExW(key, L"MarkerTxt", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&g_markers.txt),
                   sizeof g_markers.txt);
  else if (lstrcmpW(which, L"geo") == 0)
    RegSetValueExW(key, L"MarkerGeo", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&g_markers.geo),
                   sizeof g_markers.geo);
  else {
    const DWORD on = static_cast<DWORD>(g_markers.capture_after);
    RegSetValueExW(key, L"CaptureAfter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  }
  RegCloseKey(key);
}

// Works on the copy it is given and needs no lock. Without a company name there is no key to write
// to, so the values then last only as long as the process.
void StoreRates(const LibrarySetup& s) {
  if (s.company.empty()) return;
  HKEY key = OpenKey(s.root, KeyPath(s.company, s.application), true);
  if (key == nullptr) return;
  const DWORD limit = static_cast<DWORD>(s.rate_limit), baseline = static_cast<DWORD>(s.rate_baseline);
  RegSetValueExW(key, L"FrameRateLimit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&limit), sizeof limit);
  RegSetValueExW(key, L"FrameRateBaseline", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&baseline), sizeof baseline);
  RegCloseKey(key);
}

// A null key is allowed and gives the fallback, so callers can pass on the result of a failed
// OpenKey unchecked.
DWORD ReadDword(HKEY key, const WCHAR* name, DWORD fallback) {
  DWORD value = 0, type = 0, size = sizeof value;
  if (key != nullptr && RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == 0 &&
      type == REG_DWORD)
    return value;
  return fallback;
}

// The driver module of the own cameras' filter behind a device moniker (the in-process server of the
// class id the moniker names, loaded without creating a filter, which would open a camera), or null.
HMODULE DriverModule(IMoniker* moniker) {
  IPropertyBag* bag = nullptr;
  if (moniker == nullptr ||
      FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
    return nullptr;
  CLSID clsid{};
  bool known = false;
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && V_VT(&v) == VT_BSTR)
    known = SUCCEEDED(CLSIDFromString(V_BSTR(&v), &clsid));
  VariantClear(&v);
  bag->Release();
  IClassFactory* factory = nullptr;
  if (!known || FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                        reinterpret_cast<void**>(&factory))))
    return nullptr;
  HMODULE module = nullptr;
  // A COM object starts with the pointer to its method table, which normally lies in the module
  // that implements it, so that address finds the module. The call also raises the module's load
  // count, which keeps it loaded after the factory is released; the handles in g_drivers and the
  // functions fetched from them depend on that.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, *reinterpret_cast<LPCWSTR*>(factory), &module);
  factory->Release();
  // The export is what marks a module as the own cameras' driver; another filter's module gives
  // null.
  return module != nullptr && GetProcAddress(module, "DshowOpenCamera") != nullptr ? module : nullptr;
}

std::map<std::u16string, HMODULE> g_drivers;   // by the device path of the own cameras' filter

// Every camera of the driver behind the moniker, as (path "<device path>|<index>", display name).
std::vector<std::pair<std::u16string, std::u16string>> OwnCameras(const std::u16string& path, IMoniker* moniker) {
  std::vector<std::pair<std::u16string, std::u16string>> cameras;
  HMODULE module = DriverModule(moniker);
  auto count = module ? reinterpret_cast<int(WINAPI*)()>(GetProcAddress(module, "DshowEnumCamera")) : nullptr;
  auto name_of =
      module ? reinterpret_cast<BOOL(WINAPI*)(unsigned, WCHAR*)>(GetProcAddress(module, "DshowCameraName")) : nullptr;
  if (count == nullptr || name_of == nullptr) return cameras;
  {
    // Remembered so that OpenOwnCamera can go straight to the driver for a listed camera. The lock
    // ends with this block, before the driver's own functions are called.
    std::lock_guard<std::mutex> hold(g_lock);
    g_drivers[path] = module;
  }
  const int n = count();
  // Sixteen cameras at most, the same bound OpenOwnCamera puts on the index. A camera without a
  // name is skipped but the others keep their driver index: with 0 and 2 named, the ids end in |0
  // and |2.
  for (int i = 0; i < n && i < 16; ++i) {
    WCHAR name[64] = {};
    if (!name_of(static_cast<unsigned>(i), name) || name[0] == 0) continue;
    const std::string digits = std::to_string(i);
    cameras.emplace_back(path + u"|" + std::u16string(digits.begin(), digits.end()), Copy(name));
  }
  return cameras;
}

// Uses the process heap because vidlink_free_dsvi releases the texts with HeapFree. The extra
// character copies the terminator; null when the allocation fails.
WCHAR* HeapText(const std::u16string& s) {
  auto* p = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, (s.size() + 1) * sizeof(WCHAR)));
  if (p) memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return p;
}

}   // namespace

// Gives a copy, so the caller can go on reading it without the lock while another thread replaces
// the set-up.
LibrarySetup Setup() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_setup;
}
// Replaces the whole set-up; a caller that changes one field starts from the copy Setup returns,
// or the other fields fall back to defaults.
void SetSetup(const LibrarySetup& setup) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_setup = setup;
}
MarkerSettings Markers() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_markers;
}

IMoniker* CachedMoniker(const std::u16string& id) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_monikers.find(id);
  if (it == g_monikers.end()) return nullptr;
  // The caller's reference is taken while the lock is held. Otherwise CacheMoniker or
  // ClearMonikers on another thread could release the last one between the lookup and the AddRef.
  it->second->AddRef();
  return it->second;
}

void CacheMoniker(const std::u16string& id, IMoniker* moniker) {
  if (moniker == nullptr) return;
  // Referenced before the old entry is released: when the same moniker is cached again under its
  // id, its count cannot drop to zero in between.
  moniker->AddRef();
  std::lock_guard<std::mutex> hold(g_lock);
  IMoniker*& slot = g_monikers[id];
  if (slot) slot->Release();
  slot = moniker;
}

void ClearMonikers() {
  std::map<std::u16string, IMoniker*> old;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The map is emptied under the lock but the monikers are released after it, so no COM object's
    // clean-up runs while g_lock is held.
    old.swap(g_monikers);
  }
  for (auto& entry : old) entry.second->Release();
}

std::u16string KeyPath(const std::u16string& company, const std::u16string& application) {
  return u"Software\\" + company + u"\\" + application + u"\\vidlink";
}

std::string Utf8(const WCHAR* text) {
  if (text == nullptr || text[0] == 0) return {};
  // With length -1 the count includes the terminator, hence the n - 1 below: one character that
  // takes two bytes gives n = 3 and a string of 2. The second call writes its terminator onto the
  // string's own.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string UnixPath(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return {};
  char* unix_path = wine_get_unix_file_name(path);
  if (unix_path == nullptr) return {};
  std::string out(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

IBaseFilter* OpenOwnCamera(const std::u16string& id, bool* own) {
  *own = false;
  // Splits at the last bar, so a bar inside the device path does no harm.
  const size_t bar = id.rfind(u'|');
  // Needs a path before the bar and one or two digits after it: "path|7" and "path|12" pass,
  // "path|" and "path|123" do not. The short length also keeps the index from overflowing.
  if (bar == std::u16string::npos || bar == 0 || bar + 1 >= id.size() || id.size() - bar > 3) return nullptr;
  unsigned index = 0;
  for (size_t i = bar + 1; i < id.size(); ++i) {
    if (id[i] < u'0' || id[i] > u'9') return nullptr;
    index = index * 10 + static_cast<unsigned>(id[i] - u'0');
  }
  const std::u16string path = id.substr(0, bar);
  HMODULE module = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_drivers.find(path);
    if (it != g_drivers.end()) module = it->second;
  }
  if (module == nullptr) {
    // The driver is not known from a listing, so it is looked up through a moniker: the cached
    // one, or one parsed from the path when that is a display name. DriverModule accepts the null
    // left when both fail.
    IMoniker* moniker = CachedMoniker(path);
    if (moniker == nullptr && path.rfind(u"@device:", 0) == 0) {
      IBindCtx* ctx = nullptr;
      ULONG eaten = 0;
      if (SUCCEEDED(CreateBindCtx(0, &ctx)))
        MkParseDisplayName(ctx, reinterpret_cast<const WCHAR*>(path.c_str()), &eaten, &moniker);
      if (ctx) ctx->Release();
    }
    module = DriverModule(moniker);
    if (moniker) moniker->Release();
  }
  // Up to here *own is false and the id may belong to another kind of source. Past this line it is
  // true, and a null result means an own camera that could not be opened.
  if (module == nullptr) return nullptr;
  *own = true;
  auto open = reinterpret_cast<IUnknown*(WINAPI*)(unsigned)>(GetProcAddress(module, "DshowOpenCamera"));
  IUnknown* object = open && index < 16 ? open(index) : nullptr;
  IBaseFilter* filter = nullptr;
  // QueryInterface gives the filter a reference of its own for the caller, so the one that came
  // with the object is released whether or not the query worked.
  if (object) {
    object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    object->Release();
  }
  return filter;
}

}   // namespace vidlink

using namespace vidlink;

extern "C" {

BOOL WINAPI vidlink_init(HKEY root, const WCHAR* company, const WCHAR* application, const WCHAR*,
                         const WCHAR* network_sdk, UINT msg_graph_notify, UINT msg_video_size, UINT msg_graph_state,
                         UINT msg_dfc_progress, UINT msg_record_frame, int network_cameras, int astronomy, HWND frame,
                         UINT msg_devices_changed) {
  LibrarySetup s;
  s.root = root != nullptr ? root : HKEY_CURRENT_USER;
  s.company = Copy(company);
  s.application = Copy(application);
  s.msg_graph_notify = msg_graph_notify;
  s.msg_video_size = msg_video_size;
  s.msg_graph_state = msg_graph_state;
  s.msg_dfc_progress = msg_dfc_progress;
  s.msg_record_frame = msg_record_frame;
  s.network_cameras = network_cameras;
  s.astronomy = astronomy;
  s.frame = frame;
  s.msg_devices_changed = msg_devices_changed;
  // The record folder has a setter of its own and no parameter here, so it is carried over; a
  // folder set before this call survives it.
  s.record_folder = Setup().record_folder;
  s.network_sdk = Copy(network_sdk);
  // Without a company, or before anything was stored, the key is null and ReadDword supplies the
  // defaults: limit 0, baseline 100.
  HKEY key = s.company.empty() ? nullptr : OpenKey(s.root, KeyPath(s.company, s.application), false);
  // Limited while still unsigned: a stored 0xFFFFFFFF becomes 63, where a cast to int first would
  // have made it -1.
  s.rate_limit = static_cast<int>(std::min<DWORD>(ReadDword(key, L"FrameRateLimit", 0), 63));
  s.rate_baseline = static_cast<int>(std::clamp<DWORD>(ReadDword(key, L"FrameRateBaseline", 100), 10, 200));
  if (key) RegCloseKey(key);
  SetSetup(s);
  return TRUE;
}

// Drops the cached monikers and the frame window but keeps the other values, so Setup still
// answers afterwards.
void WINAPI vidlink_fini() {
  ClearMonikers();
  LibrarySetup s = Setup();
  s.frame = nullptr;
  SetSetup(s);
}

void WINAPI vidlink_set_record_folder(const WCHAR* folder) {
  LibrarySetup s = Setup();
  s.record_folder = Copy(folder);
  SetSetup(s);
}

void WINAPI vidlink_get_framerate(int* limit, int* baseline) {
  const LibrarySetup s = Setup();
  if (limit) *limit = s.rate_limit;
  if (baseline) *baseline = s.rate_baseline;
}

// Out-of-range values are clamped, not refused, and the clamped ones are stored: a limit of 100
// becomes 63 and a baseline of 5 becomes 10.
void WINAPI vidlink_set_framerate(int limit, int baseline) {
  LibrarySetup s = Setup();
  s.rate_limit = std::clamp(limit, 0, 63);
  s.rate_baseline = std::clamp(baseline, 10, 200);
  SetSetup(s);
  StoreRates(s);
}

void WINAPI marker_init(HKEY root, const WCHAR* company, const WCHAR* application) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_marker_root = root != nullptr ? root : HKEY_CURRENT_USER;
  g_marker_key = KeyPath(Copy(company), Copy(application));
  // Defaults go in first, then each stored value that can be read replaces its own, so a missing
  // key or one bad record does not disturb the rest.
  g_markers = MarkerSettings{};
  if (HKEY key = OpenKey(g_marker_root, g_marker_key, false)) {
    ReadRecord(key, L"MarkerTxt", g_markers.txt);
    ReadRecord(key, L"MarkerGeo", g_markers.geo);
    g_markers.capture_after = ReadDword(key, L"CaptureAfter", 0) != 0;
    RegCloseKey(key);
  }
}

void WINAPI marker_fini() {
  std::lock_guard<std::mutex> hold(g_lock);
  // An empty key stops WriteMarkers from storing. The settings stay in memory and can still be
  // read and changed.
  g_marker_key.clear();
}

BOOL WINAPI marker_get_markertxt(MarkerTxt* record) {
  if (record == nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(g_lock);
  *record = g_markers.txt;
  return TRUE;
}

BOOL WINAPI marker_set_markertxt(const MarkerTxt* record) {
  if (record == nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(g_lock);
  g_markers.txt = *record;
  // Written under the same hold of the lock as the change, so the registry receives changes in the
  // order memory did.
  WriteMarkers(L"txt");
  return TRUE;
}

BOOL WINAPI marker_get_markergeo(MarkerGeo* record) {
  if (record == nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(g_lock);
  *record = g_markers.geo;
  return TRUE;
}

BOOL WINAPI marker_set_markergeo(const MarkerGeo* record, int rotation) {
  if (record == nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(g_lock);
  g_markers.geo = *record;
  // The separate argument wins over whatever rotation the record carries.
  g_markers.geo.rotation = rotation;
  WriteMarkers(L"geo");
  return TRUE;
}

int WINAPI marker_get_captureafter() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_markers.capture_after;
}

void WINAPI marker_set_captureafter(int on) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_markers.capture_after = on != 0;
  WriteMarkers(L"after");
}

VidlinkDeviceInfo* WINAPI vidlink_enum_device(const WCHAR* pattern, int) {
  std::vector<VidlinkDeviceInfo> found;
  std::regex filter;
  bool filtered = false;
  if (pattern != nullptr && pattern[0] != 0) {
    // A pattern the expression syntax refuses (a path's backslash before a letter, as in
    // "\\global") is taken with its backslashes as plain characters.
    std::string text = Utf8(pattern);
    // The second attempt uses the text with doubled backslashes. If that is refused too, as a lone
    // "[" would be, filtered stays false and no device is left out by the pattern.
    for (int attempt = 0; attempt < 2 && !filtered; ++attempt) {
      try {
        filter = std::regex(text, std::regex::icase);
        filtered = true;
      } catch (const std::regex_error&) {
        std::string literal;
        for (char c : text) literal += c == '\\' ? std::string("\\\\") : std::string(1, c);
        text = literal;
      }
    }
  }
  ICreateDevEnum* devices = nullptr;
  IEnumMoniker* monikers = nullptr;
  // An empty device category answers S_FALSE with a null enumerator, which SUCCEEDED would let
  // through; the comparison with S_OK keeps the loop from using it.
  if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                 reinterpret_cast<void**>(&devices))) &&
      devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
      std::u16string name, path;
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && V_VT(&v) == VT_BSTR) name = Copy(V_BSTR(&v));
        VariantClear(&v);
        if (SUCCEEDED(bag->Read(L"DevicePath", &v, nullptr)) && V_VT(&v) == VT_BSTR) path = Copy(V_BSTR(&v));
        VariantClear(&v);
        bag->Release();
      }
      // A device without a DevicePath is identified by its moniker's display name, which can be
      // parsed back into a moniker later.
      if (path.empty()) {
        LPOLESTR display = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &display)) && display) {
          path = Copy(display);
          CoTaskMemFree(display);
        }
      }
      if (!path.empty()) CacheMoniker(path, moniker);
      const SourceKind kind = name == u"BRENORCAM" ? SourceKind::kOwnCamera : SourceKind::kDevice;
      if (kind == SourceKind::kOwnCamera && !path.empty()) {
        // The own cameras' filter stands for every camera its driver lists, each under its own name.
        for (const auto& camera : OwnCameras(path, moniker))
          found.push_back({HeapText(camera.first), HeapText(camera.second), static_cast<int32_t>(kind)});
        moniker->Release();
        continue;
      }
      // The cache took a reference of its own, so the one from the enumerator can go. A device
      // without a name is not listed, though its moniker stays cached.
      moniker->Release();
      if (path.empty() || name.empty()) continue;
      // The pattern applies to ordinary devices only and may match anywhere in the path; own
      // cameras were added above without it.
      if (kind == SourceKind::kDevice && filtered) {
        std::string lower = Utf8(W(path));
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (!std::regex_search(lower, filter)) continue;
      }
      found.push_back({HeapText(path), HeapText(name), static_cast<int32_t>(kind)});
    }
  }
  if (monikers) monikers->Release();
  if (devices) devices->Release();
  // The extra zeroed entry ends the list: its null path is where vidlink_free_dsvi stops. With no
  // device found the caller still gets a list, of that entry alone; null means the allocation
  // failed.
  auto* list = static_cast<VidlinkDeviceInfo*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (found.size() + 1) * sizeof(VidlinkDeviceInfo)));
  if (list == nullptr) {
    for (auto& d : found) HeapFree(GetProcessHeap(), 0, d.path), HeapFree(GetProcessHeap(), 0, d.name);
    return nullptr;
  }
  // The texts pass to the list with the pointers, and the caller frees everything with
  // vidlink_free_dsvi.
  for (size_t i = 0; i < found.size(); ++i) list[i] = found[i];
  return list;
}

void WINAPI vidlink_free_dsvi(VidlinkDeviceInfo* list) {
  if (list == nullptr) return;
  for (VidlinkDeviceInfo* d = list; d->path != nullptr; ++d) {
    HeapFree(GetProcessHeap(), 0, d->path);
    HeapFree(GetProcessHeap(), 0, d->name);
  }
  HeapFree(GetProcessHeap(), 0, list);
}

// The address of a broadcast to watch (host:port or http://host:port/) into a buffer of 2048
// characters; nonzero when one was chosen.
int WINAPI vidlink_openbroadcat(HWND owner, WCHAR* address) {
  if (address == nullptr) return 0;
  // The buffer's old content, or a default when it is empty, is the suggestion in the dialog. It
  // is copied before the buffer is cleared, and the clearing leaves an empty address if none is
  // chosen.
  std::u16string text = reinterpret_cast<const char16_t*>(address[0] ? address : L"http://127.0.0.1:8090/");
  address[0] = 0;
  if (!vidlink::AskText(owner, L"Open Broadcast", L"Address of the broadcast (http://host:port/):", &text, nullptr))
    return 0;
  lstrcpynW(address, reinterpret_cast<const WCHAR*>(text.c_str()), 2048);
  return 1;
}

}   // extern "C"
