// The set-up the window tests of the main frame share (browser, jobs, menus, frame commands, the main
// frame and its tool bars): the application's message pump, the program's libraries with the English
// texts of the build tree, a main frame made and shown as the program makes it, and whether a command
// is enabled.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/program_libraries.h"
#include "platform/afx/afxwin.h"

namespace zv::frame_test {

// Dispatches the thread's messages through the application's PreTranslateMessage, as its message loop
// does, for at least `ms` milliseconds (one pass with 0).
inline void PumpApp(CWinApp& app, int ms = 0) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      if (!app.PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (ms) Sleep(5);
  } while (GetTickCount() < end);
}

// The program's message loop between messages: the idle updates of bars and panes, with `ms` of
// messages before and after.
inline void PumpAppIdle(CWinApp& app, int ms) {
  PumpApp(app, ms);
  for (LONG i = 0; i < 3; ++i) app.OnIdle(i);
  PumpApp(app, ms);
}

// Binds the program's libraries and, when the translation library is there, starts it on the English
// table of the build tree (the program's "..\i18n"); the program's folder becomes the current folder.
inline void BindLibrariesWithEnglishTexts() {
  zv::BindProgramLibraries();
  if (zv::g_Libs.i18n_init) {
    WCHAR exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    CString folder(exe);
    folder = folder.Left(folder.ReverseFind(L'\\'));
    SetCurrentDirectoryW(folder);
    zv::g_Libs.i18n_init("..\\i18n", "en");
  }
}

// Starts the translation library on a table made from the shipped English one with every text wrapped
// in "[[" and "]]", in a folder of its own: a text the program shows without the brackets did not come
// through the table. Removing it (RemovePseudoTable) leaves the English texts started again.
class PseudoTable {
 public:
  PseudoTable() {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    if (source == nullptr) return;
    std::ifstream in(std::string(source) + "/resources/i18n/en.lng", std::ios::binary);
    if (!in.good()) return;
    folder_ = "/tmp/zvpseudo" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(("Z:" + folder_).c_str(), nullptr);
    {
      std::ofstream out(folder_ + "/en.lng", std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (!line.empty() && line[0] != '#' && line[0] != '@' && eq != std::string::npos)
          line = line.substr(0, eq + 1) + "[[" + line.substr(eq + 1) + "]]";
        out << line << "\n";
      }
    }
    std::string dos = "Z:" + folder_;
    for (char& c : dos)
      if (c == '/') c = '\\';
    started_ = zv::g_Libs.i18n_init != nullptr && zv::g_Libs.i18n_init(dos.c_str(), "en");
  }
  ~PseudoTable() {
    if (folder_.empty()) return;
    BindLibrariesWithEnglishTexts();
    DeleteFileA(("Z:" + folder_ + "/en.lng").c_str());
    RemoveDirectoryA(("Z:" + folder_).c_str());
  }
  bool started() const { return started_; }
  static bool Wrapped(const std::u16string& text) {
    return text.size() >= 4 && text.compare(0, 2, u"[[") == 0 && text.compare(text.size() - 2, 2, u"]]") == 0;
  }

 private:
  std::string folder_;
  bool started_ = false;
};

// The texts of a dialog's captioned controls (statics, buttons, group boxes, check and radio boxes)
// that a user would see untranslated or cut: each problem as "key=text (why)", the key being the
// translation key of the control under `dialog_key`. A text is wrapped when it came through the pseudo
// table; it fits when the control's font draws it within the control (less the room a check box or
// radio button takes for its mark, and a push button for its edge), on as many lines as the control
// holds. Icons, pictures, owner-drawn controls and texts without a letter (values) are not read.
inline std::vector<std::string> UnwrappedOrClippedTexts(HWND dialog, const std::string& dialog_key) {
  std::vector<std::string> out;
  auto narrow = [](const std::u16string& t) {
    std::string s;
    for (char16_t c : t) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
  };
  WCHAR caption[256] = {};
  GetWindowTextW(dialog, caption, 256);
  const std::u16string title(reinterpret_cast<const char16_t*>(caption));
  if ((GetWindowLongW(dialog, GWL_STYLE) & WS_CAPTION) == WS_CAPTION && !title.empty() && !PseudoTable::Wrapped(title))
    out.push_back(dialog_key + "=" + narrow(title) + " (caption)");
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    WCHAR cls[32] = {};
    GetClassNameW(c, cls, 32);
    const LONG style = GetWindowLongW(c, GWL_STYLE);
    const bool is_static = lstrcmpiW(cls, L"Static") == 0, is_button = lstrcmpiW(cls, L"Button") == 0;
    if (!is_static && !is_button) continue;
    const LONG kind = style & (is_static ? SS_TYPEMASK : BS_TYPEMASK);
    if (is_static && kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP &&
        kind != SS_SIMPLE)
      continue;
    if (is_button && (kind == BS_OWNERDRAW || (style & (BS_ICON | BS_BITMAP)) != 0)) continue;
    WCHAR buffer[512] = {};
    GetWindowTextW(c, buffer, 512);
    const std::u16string text(reinterpret_cast<const char16_t*>(buffer));
    // Values the dialog writes itself (numbers, sizes) are no texts of the table.
    if (std::none_of(text.begin(), text.end(), [](char16_t ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'; }))
      continue;
    const std::string key = dialog_key + "." + std::to_string(GetDlgCtrlID(c)) + "=" + narrow(text);
    if (!PseudoTable::Wrapped(text)) {
      out.push_back(key + " (not through the table)");
      continue;
    }
    RECT client{};
    GetClientRect(c, &client);
    int room = client.right - client.left;
    const bool mark = is_button && kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON && kind != BS_GROUPBOX &&
                      (style & BS_PUSHLIKE) == 0;
    if (mark)
      room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
    else if (is_button && kind != BS_GROUPBOX)
      room -= 6;
    else if (is_button)
      room -= 16;
    HDC dc = GetDC(c);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
    RECT need{0, 0, room, 0};
    const bool multiline = (is_static && kind != SS_LEFTNOWORDWRAP && kind != SS_SIMPLE) || (style & BS_MULTILINE);
    DrawTextW(dc, buffer, -1, &need, DT_CALCRECT | (multiline ? DT_WORDBREAK : DT_SINGLELINE));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    const int height = client.bottom - client.top;
    const bool fits =
        need.right <= room && (need.bottom - need.top <= std::max<int>(height, tm.tmHeight) || kind == BS_GROUPBOX);
    if (!fits)
      out.push_back(key + " (cut: needs " + std::to_string(need.right) + " x " + std::to_string(need.bottom) +
                    ", has " + std::to_string(room) + " x " + std::to_string(height) + ")");
  }
  return out;
}

// The layer module's texts come from the translation library, as the program's start-up sets them.
inline void TranslateLayerTexts() {
  zv::layers::LayerState().translate = [](const char* key) {
    const WCHAR* text = zv::TranslatedText(key);
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
  };
}

// Makes `frame` the program's main frame from the menu and bars of `resource`, then places it at the
// screen's origin with the given size and shows it; false (the frame neither placed nor shown) when it
// could not be loaded.
inline bool LoadMainFrame(CWinApp& app, CMainFrame* frame, UINT resource, int width, int height) {
  g_MainFrame = frame;
  app.m_pMainWnd = frame;
  if (!frame->LoadFrame(resource, WS_OVERLAPPEDWINDOW)) return false;
  frame->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  return true;
}

// Whether a command is enabled, as a menu asks it: the frame's update handlers answer through its
// command routing.
inline bool CommandEnabled(CFrameWnd* frame, UINT id) {
  struct Probe : CCmdUI {
    void Enable(BOOL on) override { enabled = on != FALSE, m_bEnableChanged = TRUE; }
    bool enabled = true;
  } probe;
  probe.m_nID = id;
  probe.m_pOther = nullptr;
  frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
  return probe.enabled;
}

}   // namespace zv::frame_test
