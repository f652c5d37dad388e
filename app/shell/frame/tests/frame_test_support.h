// The set-up the window tests of the main frame share (browser, jobs, menus, frame commands, the main
// frame and its tool bars): the application's message pump, the program's libraries with the English
// texts of the build tree, a main frame made and shown as the program makes it, and whether a command
// is enabled.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/shell/frame/frame_layouts.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/program_libraries.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxglobals.h"
#include "tests/support/wrapped_texts.h"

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
// through the table. Removing it leaves the English texts started again.
class PseudoTable {
 public:
  PseudoTable() {
    const std::string folder = table_.DosFolder();
    started_ = !folder.empty() && zv::g_Libs.i18n_init != nullptr && zv::g_Libs.i18n_init(folder.c_str(), "en");
  }
  ~PseudoTable() {
    if (!table_.DosFolder().empty()) BindLibrariesWithEnglishTexts();
  }
  bool started() const { return started_; }
  static bool Wrapped(const std::u16string& text) { return zv::test::WrappedTable::Wrapped(text); }

 private:
  zv::test::WrappedTable table_;
  bool started_ = false;
};

using zv::test::UnwrappedOrClippedTexts;

// The status bar's panes, under the wrapped table, that show a letter outside a wrapped part or do not
// fit their text beside their icon (`arrangement` gives the icons): each as "pane <id> ...". Numbers
// are the program's own, and so are the texts of the panes in `own` (names of files and cameras).
// `shown` receives every pane's text, one a line.
inline std::vector<std::string> StatusBarProblems(CMFCStatusBar& bar, std::span<const zv::StatusPane> arrangement,
                                                  std::initializer_list<UINT> own, std::string* shown) {
  std::vector<std::string> problems;
  HDC dc = GetDC(bar.m_hWnd);
  HGDIOBJ old = SelectObject(dc, afxGlobalData.fontRegular.m_hObject);
  for (int i = 0; i < bar.GetCount(); ++i) {
    const UINT id = bar.GetItemID(i);
    const CString text = bar.GetPaneText(i);
    const std::u16string t = reinterpret_cast<const char16_t*>(text.GetString());
    const std::string narrow = zv::test::NarrowText(t);
    *shown += "\n  " + std::to_string(id) + ": " + narrow;
    // What is left once every wrapped part is taken out.
    std::u16string rest;
    for (size_t at = 0; at < t.size();) {
      const size_t open = t.find(u"[[", at);
      const size_t close = open == std::u16string::npos ? open : t.find(u"]]", open + 2);
      if (close == std::u16string::npos) {
        rest += t.substr(at);
        break;
      }
      rest += t.substr(at, open - at);
      at = close + 2;
    }
    const bool word =
        std::any_of(rest.begin(), rest.end(), [](char16_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
    if (word && std::find(own.begin(), own.end(), id) == own.end())
      problems.push_back("pane " + std::to_string(id) + " shows \"" + narrow + "\" outside the table");
    const auto pane =
        std::find_if(arrangement.begin(), arrangement.end(), [id](const zv::StatusPane& p) { return p.id == id; });
    const bool icon = pane != arrangement.end() && pane->icon != 0;
    RECT r{};
    bar.GetItemRect(i, &r);
    const int room = r.right - r.left - 6 - (icon ? GetSystemMetrics(SM_CXSMICON) + 4 : 0);
    SIZE need{};
    GetTextExtentPoint32W(dc, text, text.GetLength(), &need);
    if (need.cx > room)
      problems.push_back("pane " + std::to_string(id) + " cuts \"" + narrow + "\": needs " + std::to_string(need.cx) +
                         ", has " + std::to_string(room));
  }
  SelectObject(dc, old);
  ReleaseDC(bar.m_hWnd, dc);
  return problems;
}

// The layer module's texts come from the translation library, as the program's start-up sets them.
inline void TranslateLayerTexts() {
  zv::layers::LayerState().services.translate = [](const char* key) {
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
