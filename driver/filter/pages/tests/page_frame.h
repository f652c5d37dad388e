// Opens the driver's property pages the way a DirectShow host does: the filter from its moniker, its
// page list from ISpecifyPropertyPages, and OleCreatePropertyFrame on a thread of the test; the test
// then drives the frame's windows with posted input and reads what they show.
#pragma once

#include <commctrl.h>
#include <olectl.h>
#include <windows.h>

#include <string>
#include <vector>

// Polls `done` (every 20 ms) for up to `ms` milliseconds.
template <class Fn>
bool WaitUntil(Fn done, DWORD ms = 20000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
  return true;
}

inline std::u16string TextOf(HWND hwnd) {
  WCHAR buffer[4096] = {};
  // WM_GETTEXT across threads: the window's thread answers.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 10000, nullptr);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

inline std::u16string Widen(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

class PageFrame {
 public:
  PageFrame(IUnknown* object, std::vector<CLSID> pages, LCID lcid)
      : object_(object), pages_(std::move(pages)), lcid_(lcid) {}
  ~PageFrame() { Close(); }

  // Starts the frame and waits for its window; false when none appeared.
  bool Open() {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
    return thread_ && WaitUntil([&] { return (sheet_ = FindSheet()) != nullptr; });
  }
  HRESULT Close() {
    if (thread_) {
      if (sheet_ && IsWindow(sheet_)) PostMessageW(sheet_, WM_COMMAND, IDCANCEL, 0);
      if (WaitForSingleObject(thread_, 20000) != WAIT_OBJECT_0) {
        if (sheet_) PostMessageW(sheet_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 10000);
      }
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return result_;
  }

  HWND sheet() const { return sheet_; }
  DWORD threadId() const { return threadId_; }

  // The visible control with this id anywhere inside the frame (the active page's).
  HWND Control(int id) const {
    struct Find {
      int id;
      HWND found;
    } f{id, nullptr};
    struct Each {
      static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp) {
        auto* f = reinterpret_cast<Find*>(lp);
        if (GetDlgCtrlID(hwnd) == f->id && IsWindowVisible(hwnd)) {
          f->found = hwnd;
          return FALSE;
        }
        return TRUE;
      }
    };
    EnumChildWindows(sheet_, Each::Proc, reinterpret_cast<LPARAM>(&f));
    return f.found;
  }
  // Waits for the control to appear.
  HWND WaitControl(int id) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = Control(id)) != nullptr; });
    return found;
  }
  // Shows page `index` of the frame, as a click on its tab does.
  void SelectPage(int index) const { SendMessageW(sheet_, PSM_SETCURSEL, index, 0); }
  std::u16string TabText(int index) const {
    HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETTABCONTROL, 0, 0));
    WCHAR buffer[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 256;
    if (!tab || !SendMessageW(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item))) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
  }
  int TabCount() const {
    HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETTABCONTROL, 0, 0));
    return tab ? static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
  }

  // A top-level window of the frame's thread with this caption other than the frame (a dialog or a
  // message box the page opened), or null.
  HWND Popup(const char16_t* caption) const {
    struct Find {
      const char16_t* caption;
      HWND sheet, found;
    } f{caption, sheet_, nullptr};
    struct Each {
      static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp) {
        auto* f = reinterpret_cast<Find*>(lp);
        if (hwnd != f->sheet && IsWindowVisible(hwnd) && TextOf(hwnd) == f->caption) {
          f->found = hwnd;
          return FALSE;
        }
        return TRUE;
      }
    };
    EnumThreadWindows(threadId_, Each::Proc, reinterpret_cast<LPARAM>(&f));
    return f.found;
  }
  HWND WaitPopup(const char16_t* caption) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = Popup(caption)) != nullptr; });
    return found;
  }

 private:
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<PageFrame*>(p);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown* objects[] = {self->object_};
    self->result_ =
        OleCreatePropertyFrame(nullptr, 0, 0, L"BRENORCAM", 1, objects, static_cast<ULONG>(self->pages_.size()),
                               self->pages_.data(), self->lcid_, 0, nullptr);
    CoUninitialize();
    return 0;
  }
  HWND FindSheet() const {
    HWND found = nullptr;
    struct Each {
      static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp) {
        if (!IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(lp) = hwnd;
        return FALSE;
      }
    };
    EnumThreadWindows(threadId_, Each::Proc, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  IUnknown* object_;
  std::vector<CLSID> pages_;
  LCID lcid_;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  HWND sheet_ = nullptr;
  HRESULT result_ = E_PENDING;
};

// The texts of the frame's visible page controls that do not fit them in their own font, each as
// "id: text": a push button's or box's caption wider than the control less its margins, a wrapping
// static whose wrapped text is taller than the control (or whose longest word is wider).
inline std::vector<std::u16string> OverflowingTexts(HWND sheet) {
  struct Check {
    HWND sheet;
    std::vector<std::u16string> out;
  } check{sheet, {}};
  struct Each {
    static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp) {
      auto* c = reinterpret_cast<Check*>(lp);
      if (!IsWindowVisible(hwnd) || GetParent(hwnd) == c->sheet) return TRUE;   // the frame's own buttons
      WCHAR cls[32] = {};
      GetClassNameW(hwnd, cls, 32);
      const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
      const bool button = !lstrcmpiW(cls, L"Button"), label = !lstrcmpiW(cls, L"Static");
      if (!button && !label) return TRUE;
      int margin = 0;
      bool wraps = false;
      if (button) {
        const LONG kind = style & BS_TYPEMASK;
        if (kind == BS_OWNERDRAW || (style & (BS_BITMAP | BS_ICON))) return TRUE;
        if (kind == BS_GROUPBOX) margin = 16;
        else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
                 kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
          margin = GetSystemMetrics(SM_CXMENUCHECK) + 4;
        else margin = 6;
        wraps = (style & BS_MULTILINE) != 0;
      } else {
        const LONG kind = style & SS_TYPEMASK;
        if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP) return TRUE;
        wraps = kind != SS_LEFTNOWORDWRAP;
      }
      const std::u16string text = TextOf(hwnd);
      if (text.empty()) return TRUE;
      RECT client{};
      GetClientRect(hwnd, &client);
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
      const int width = client.right - margin;
      RECT need{0, 0, width, 0};
      const WCHAR* w = reinterpret_cast<const WCHAR*>(text.c_str());
      DrawTextW(dc, w, -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
      SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
      if (need.right > width || (wraps && need.bottom > client.bottom)) {
        // The sizes in dialog units of the control's dialog, to mend its template by.
        RECT unit{0, 0, 400, 800};
        MapDialogRect(GetParent(hwnd), &unit);
        const auto across = [&](int px) { return std::to_string((px * 400 + unit.right - 1) / unit.right); };
        const auto down = [&](int px) { return std::to_string((px * 800 + unit.bottom - 1) / unit.bottom); };
        const std::string sizes = std::to_string(GetDlgCtrlID(hwnd)) + " (needs " + across(need.right + margin) +
                                  " x " + down(need.bottom) + ", has " + across(client.right) + " x " +
                                  down(client.bottom) + " dialog units): ";
        c->out.push_back(Widen(sizes) + text);
      }
      return TRUE;
    }
  };
  EnumChildWindows(sheet, Each::Proc, reinterpret_cast<LPARAM>(&check));
  return check.out;
}

// Posts a key press (down and up) to a control.
inline void PostKey(HWND hwnd, WPARAM key) {
  PostMessageW(hwnd, WM_KEYDOWN, key, 1);
  PostMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
}
// Types text into an edit as keyboard input: its old text selected and replaced.
inline void PostTyping(HWND edit, const char16_t* text) {
  PostMessageW(edit, EM_SETSEL, 0, -1);
  for (const char16_t* p = text; *p; ++p) PostMessageW(edit, WM_CHAR, *p, 1);
}
// A mouse click on a button.
inline void PostClick(HWND button) {
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

// What the screen shows of a window: 24-bit bottom-up rows (BGR), width and height.
struct WindowPixels {
  std::vector<BYTE> bits;
  int width = 0, height = 0, stride = 0;
  COLORREF At(int x, int y) const {
    const BYTE* p = &bits[static_cast<size_t>((height - 1 - y) * stride + x * 3)];
    return RGB(p[2], p[1], p[0]);
  }
};
inline WindowPixels CaptureWindow(HWND hwnd) {
  WindowPixels out;
  RECT rc;
  if (!GetWindowRect(hwnd, &rc)) return out;
  out.width = rc.right - rc.left, out.height = rc.bottom - rc.top;
  out.stride = (out.width * 3 + 3) & ~3;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = out.width;
  bi.bmiHeader.biHeight = out.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, out.width, out.height, screen, rc.left, rc.top, SRCCOPY);
  GdiFlush();
  const BYTE* b = static_cast<const BYTE*>(bits);
  out.bits.assign(b, b + static_cast<size_t>(out.stride) * static_cast<size_t>(out.height));
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

// Writes what the screen shows of a window to a 24-bit BMP file (for the screenshots of the pages).
inline bool SaveWindowBmp(HWND hwnd, const std::u16string& path) {
  const WindowPixels px = CaptureWindow(hwnd);
  if (px.bits.empty()) return false;
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = px.width;
  bh.biHeight = px.height;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  const auto size = static_cast<DWORD>(px.bits.size());
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bh;
  fh.bfSize = fh.bfOffBits + size;
  bool ok = false;
  HANDLE file =
      CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    ok = WriteFile(file, &fh, sizeof fh, &n, nullptr) && WriteFile(file, &bh, sizeof bh, &n, nullptr) &&
         WriteFile(file, px.bits.data(), size, &n, nullptr) && n == size;
    ok = CloseHandle(file) && ok;
  }
  return ok;
}

// A host's own site around one page on the test's thread (Wine's property frame never calls Apply; a
// host that does is played with this): English locale, status changes collected.
class HostSite : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
    status |= flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* lcid) override {
    *lcid = 0x0409;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  DWORD status = 0;
};
