// Plays the user in a modal dialog for winelib window tests: each step runs on a timer tick once the
// dialog with the caption is up, and the posted input helpers a step uses. The dialog is opened by
// `run`, which returns when it closes; a dialog that never shows (or stays open after its steps) is
// cancelled after a while, so a test cannot hang.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/win_gtest.h"

namespace zv::test {

using DialogStep = std::function<void(HWND)>;

struct DialogPlayer {
  const WCHAR* caption;
  std::vector<DialogStep> steps;
  size_t next = 0;
  bool found = false;
  int idle = 0;
};

inline DialogPlayer*& CurrentDialogPlayer() {
  static DialogPlayer* player = nullptr;
  return player;
}

inline void CALLBACK PlayDialogStep(HWND, UINT, UINT_PTR, DWORD) {
  DialogPlayer* player = CurrentDialogPlayer();
  if (player == nullptr) return;
  HWND dlg = ::FindWindowW(L"#32770", player->caption);
  if (dlg == nullptr || !::IsWindowVisible(dlg)) {
    if (++player->idle > 150) {
      if (HWND any = ::GetActiveWindow()) ::PostMessageW(any, WM_COMMAND, IDCANCEL, 0);
    }
    return;
  }
  player->found = true;
  if (player->next < player->steps.size()) player->steps[player->next++](dlg);
}

// Runs `run` (which opens the dialog) while the steps play; its result is returned.
template <class Run>
auto PlayDialog(const WCHAR* caption, std::vector<DialogStep> steps, Run run) {
  DialogPlayer player{caption, std::move(steps)};
  CurrentDialogPlayer() = &player;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 40, PlayDialogStep);
  auto result = run();
  ::KillTimer(nullptr, timer);
  CurrentDialogPlayer() = nullptr;
  EXPECT_TRUE(player.found) << "the dialog never showed";
  EXPECT_EQ(player.next, player.steps.size()) << "the dialog closed before every step ran";
  return result;
}

inline void ClickItem(HWND dlg, int id) {
  ::PostMessageW(::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}
// Replaces the edit's text by typed characters.
inline void TypeInto(HWND dlg, int id, const wchar_t* text) {
  HWND edit = ::GetDlgItem(dlg, id);
  ::PostMessageW(edit, EM_SETSEL, 0, -1);
  for (const wchar_t* p = text; *p; ++p) ::PostMessageW(edit, WM_CHAR, *p, 1);
}
inline void PressKey(HWND target, UINT vk) {
  ::PostMessageW(target, WM_KEYDOWN, vk, 1);
  ::PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
}
inline std::u16string ItemText(HWND dlg, int id) {
  WCHAR buf[300] = {};
  ::GetDlgItemTextW(dlg, id, buf, 300);
  return reinterpret_cast<const char16_t*>(buf);
}
inline bool ItemEnabled(HWND dlg, int id) {
  return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE;
}

}   // namespace zv::test
