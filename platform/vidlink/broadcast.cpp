// The broadcast of a running graph: the stream server serves the graph's frames to any number of
// viewers on an address the user gives (the last one kept in the registry).
#include "platform/vidlink/graph.h"
#include "platform/vidlink/position_dialog.h"
#include "platform/vidlink/stream/stream_server.h"

namespace {

constexpr const WCHAR* kDefaultBroadcast = L"http://127.0.0.1:8090/";

std::u16string Wide(const std::string& utf8) {
  std::u16string out(utf8.size() + 1, u'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, reinterpret_cast<WCHAR*>(&out[0]),
                                    static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return out;
}

// The last broadcast address, kept under the library's registry key.
std::u16string StoredBroadcastAddress() {
  const vidlink::LibrarySetup s = vidlink::Setup();
  std::u16string address = reinterpret_cast<const char16_t*>(kDefaultBroadcast);
  if (s.company.empty()) return address;
  HKEY key = nullptr;
  const std::u16string path = vidlink::KeyPath(s.company, s.application);
  if (RegOpenKeyExW(s.root, reinterpret_cast<const WCHAR*>(path.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return address;
  WCHAR text[2048] = {};
  DWORD type = 0, bytes = sizeof text - sizeof(WCHAR);
  if (RegQueryValueExW(key, L"BroadcastAddress", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) ==
          ERROR_SUCCESS &&
      type == REG_SZ && text[0] != 0)
    address = reinterpret_cast<const char16_t*>(text);
  RegCloseKey(key);
  return address;
}

void StoreBroadcastAddress(const std::u16string& address) {
  const vidlink::LibrarySetup s = vidlink::Setup();
  if (s.company.empty()) return;
  HKEY key = nullptr;
  const std::u16string path = vidlink::KeyPath(s.company, s.application);
  if (RegCreateKeyExW(s.root, reinterpret_cast<const WCHAR*>(path.c_str()), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, L"BroadcastAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                 static_cast<DWORD>((address.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

}   // namespace

HRESULT VidlinkGraph::StartBroadcast(HWND owner) {
  if (Broadcasting()) return S_FALSE;
  if (State() == 0 || !input->Connected()) return VFW_E_NOT_CONNECTED;
  auto server = std::make_unique<vidlink::StreamServer>();
  std::u16string address = StoredBroadcastAddress();
  const bool chosen =
      vidlink::AskText(owner, L"Start Broadcast", L"Serve the video on the address (http://host:port/):", &address,
                       [&server](const std::u16string& text, std::u16string* reason) {
                         std::string error;
                         if (server->Start(vidlink::Utf8(reinterpret_cast<const WCHAR*>(text.c_str())), &error))
                           return true;
                         *reason = u"The broadcast cannot start: " + Wide(error) + u".";
                         return false;
                       });
  if (!chosen) return S_FALSE;   // the user chose Cancel: nothing changes
  StoreBroadcastAddress(address);
  // The stream claims the rate the source delivers: measured once a second of frames has come, else
  // the rate of the connection's format.
  EnterCriticalSection(&lock);
  double fps = frame_rate;
  LeaveCriticalSection(&lock);
  if (fps <= 0) fps = input->FormatRate();
  server->SetFrameRate(fps);
  EnterCriticalSection(&lock);
  broadcast = std::move(server);
  LeaveCriticalSection(&lock);
  PostMessageW(view, vidlink::Setup().msg_graph_state, 3, 1);
  return S_OK;
}

HRESULT VidlinkGraph::StopBroadcast() {
  std::unique_ptr<vidlink::StreamServer> server;
  EnterCriticalSection(&lock);
  server = std::move(broadcast);
  LeaveCriticalSection(&lock);
  if (server == nullptr) return S_FALSE;
  server->Stop();   // every viewer's stream ends here
  if (IsWindow(view)) PostMessageW(view, vidlink::Setup().msg_graph_state, 3, 0);
  return S_OK;
}

std::string VidlinkGraph::BroadcastAddress() {
  EnterCriticalSection(&lock);
  const std::string address = broadcast != nullptr ? broadcast->bound_address() : std::string();
  LeaveCriticalSection(&lock);
  return address;
}

bool VidlinkGraph::Broadcasting() {
  EnterCriticalSection(&lock);
  const bool on = broadcast != nullptr && broadcast->running();
  LeaveCriticalSection(&lock);
  return on;
}

void VidlinkGraph::BroadcastFrame(const uint8_t* rows, int w, int h) {
  if (broadcast) broadcast->Push(rows, w, h);   // lock held by the caller
}
