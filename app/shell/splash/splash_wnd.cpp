// The splash popup: the picture painted 1:1, centred on the screen, closed by a timer or a press.
#include "app/shell/splash/splash_wnd.h"

#include <cstdlib>
#include <cstring>

#include "app/shell/config/exml.h"
#include "app/shell/splash/splash_file.h"

namespace zv {

// Shows a start-up picture in a popup and takes it down again. LoadSplashPicture supplies the
// bytes and Create moves them into a heap object that owns itself: closing means DestroyWindow,
// whose WM_NCDESTROY deletes the object. The constructor sets g_SplashWnd and the destructor
// clears it, so the static functions test it first and do nothing once the splash is gone. They
// belong on the thread that created the window, since DestroyWindow fails on another.
CSplashWnd* g_SplashWnd = nullptr;

namespace {

constexpr WCHAR kClassName[] = L"ZoltViewSplash";
constexpr UINT_PTR kCloseTimer = 1;
// Serves both ways of closing by time: the timer's period and the age CloseIfShownLongEnough asks
// for.
constexpr DWORD kShowAtLeastMs = 2000;

int32_t PictureWidth(const std::vector<uint8_t>& p) {
  int32_t w;
  std::memcpy(&w, p.data() + 4, 4);
  return w;
}
int32_t PictureHeight(const std::vector<uint8_t>& p) {
  int32_t h;
  std::memcpy(&h, p.data() + 8, 4);
  // A negative height marks top-down rows; the window needs the plain number.
  return h < 0 ? -h : h;
}

}   // namespace

bool LoadSplashPicture(const std::u16string& exe_path, std::vector<uint8_t>* picture) {
  picture->clear();
  const std::vector<std::u16string> candidates = ProductFileCandidates(exe_path, u".dis");
  if (candidates.empty()) return false;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (const std::u16string& path : candidates) {
    const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
    file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    // The first candidate that exists decides. If it cannot be opened or is refused later, the
    // remaining ones are not tried.
    break;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= static_cast<LONGLONG>(kSplashKeySize) &&
            size.QuadPart <= 256 * 1024 * 1024;   // far beyond any screen-sized picture
  std::vector<uint8_t> data;
  if (ok) {
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // The size limit above keeps the cast to DWORD lossless; a partial read counts as failure.
    ok = ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) && got == data.size();
  }
  CloseHandle(file);
  return ok && ReadSplashPicture(data.data(), data.size(), picture);
}

CSplashWnd::CSplashWnd(std::vector<uint8_t> picture) : picture_(std::move(picture)), created_(GetTickCount()) {
  g_SplashWnd = this;
}

CSplashWnd::~CSplashWnd() {
  if (g_SplashWnd == this) g_SplashWnd = nullptr;
}

void CSplashWnd::Create(std::vector<uint8_t> picture, bool splash_setting) {
  if (g_SplashWnd != nullptr || picture.size() < 40 || !splash_setting) return;
  auto* splash = new CSplashWnd(std::move(picture));
  if (!splash->CreateSplashWindow()) {
    if (g_SplashWnd == splash) delete splash;   // not yet deleted by a half-made window's WM_NCDESTROY
    return;
  }
  // Sends WM_PAINT straight away, so the picture appears without waiting for a message loop.
  UpdateWindow(splash->hwnd_);
}

bool CSplashWnd::CreateSplashWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!GetClassInfoW(instance, kClassName, &wc)) {
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return false;
  }
  // The object travels as the creation parameter to WM_NCCREATE. The position 0, 0 is provisional:
  // OnCreate centres the window before WS_VISIBLE takes effect.
  hwnd_ = CreateWindowExW(WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, PictureWidth(picture_),
                          PictureHeight(picture_), nullptr, nullptr, instance, this);
  return hwnd_ != nullptr;
}

void CSplashWnd::OnCreate() {
  RECT r;
  GetWindowRect(hwnd_, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // On a screen 1920 wide, a picture of 64 starts at (1920 - 64) / 2 = 928.
  SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSplashWnd::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(picture_.data());
  const int w = PictureWidth(picture_), h = PictureHeight(picture_);
  // The sizes passed are positive; the row order comes from the sign of the height in the header
  // itself.
  StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, picture_.data() + 40, info, DIB_RGB_COLORS, SRCCOPY);
  EndPaint(hwnd_, &ps);
}

void CSplashWnd::OnTimer() {
  // The object is deleted during this call, so no member may be used after it.
  DestroyWindow(hwnd_);
}

void CSplashWnd::StartCloseTimer() {
  if (g_SplashWnd == nullptr) return;
  SetTimer(g_SplashWnd->hwnd_, kCloseTimer, kShowAtLeastMs, nullptr);
  SetWindowPos(g_SplashWnd->hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CSplashWnd::CloseIfShownLongEnough() {
  // The unsigned difference stays right when the tick count wraps to 0.
  if (g_SplashWnd != nullptr && GetTickCount() - g_SplashWnd->created_ >= kShowAtLeastMs)
    DestroyWindow(g_SplashWnd->hwnd_);
}

BOOL CSplashWnd::PreTranslateAppMessage(const MSG* msg) {
  if (g_SplashWnd == nullptr || msg == nullptr) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: {
      // The handle is copied because DestroyWindow deletes the object and clears g_SplashWnd
      // before the comparison.
      HWND splash = g_SplashWnd->hwnd_;
      DestroyWindow(splash);
      return msg->hwnd == splash;
    }
    default: return FALSE;
  }
}

LRESULT CALLBACK CSplashWnd::WndProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<CSplashWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      self = static_cast<CSplashWnd*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
      // Set here because OnCreate uses hwnd_ before CreateWindowExW has returned. Messages
      // arriving earlier find self null and go to DefWindowProcW.
      self->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      break;
    case WM_CREATE: self->OnCreate(); return 0;
    case WM_PAINT: self->OnPaint(); return 0;
    case WM_TIMER:
      if (wp == kCloseTimer) self->OnTimer();
      return 0;
    case WM_NCDESTROY:
      if (self != nullptr) {
        // Detached before the delete, so a later message cannot reach the dead object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->PostNcDestroy();
      }
      break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wp, lp);
}

}   // namespace zv
