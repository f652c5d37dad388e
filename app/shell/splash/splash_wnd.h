// The splash window shown while the application starts (Win32).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// Reads "<exe name>.dis" from the parent folder of the executable's folder, else from the executable's
// folder, and unscrambles it: true and the picture (info header and pixels), false for no splash.
bool LoadSplashPicture(const std::u16string& exe_path, std::vector<uint8_t>* picture);

class CSplashWnd {
 public:
  // Shows the splash with the picture (taken). Nothing when a splash exists, the picture is empty or
  // the "SplashWnd" setting is off (the picture is then dropped).
  static void Create(std::vector<uint8_t> picture, bool splash_setting = true);
  // After the main frame is shown: the splash goes on top and closes at the timer's first tick.
  static void StartCloseTimer();
  // End of start-up: the splash closes when it has been shown for 2000 ms or more.
  static void CloseIfShownLongEnough();
  // For every message of the application's loop: a key or button press closes the splash; true when
  // the message was addressed to the splash itself and is consumed.
  static BOOL PreTranslateAppMessage(const MSG* msg);

  HWND hwnd() const { return hwnd_; }

 private:
  explicit CSplashWnd(std::vector<uint8_t> picture);
  ~CSplashWnd();
  bool CreateSplashWindow();
  void OnCreate();
  void OnPaint();
  void OnTimer();
  void PostNcDestroy() { delete this; }
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

  std::vector<uint8_t> picture_;
  DWORD created_ = 0;
  HWND hwnd_ = nullptr;
};

// The one splash window while it exists.
extern CSplashWnd* g_SplashWnd;

}   // namespace zv
