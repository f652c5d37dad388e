// Window tests of translation: a copy of the shipped English table with every text wrapped in "[["
// and "]]", written to a folder of its own, and the check of a dialog's (or a pane's) captioned
// controls against it: a text a user sees without the brackets did not come through the table, and a
// wrapped text that does not fit its control is cut.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace zv::test {

// The wrapped table as a file of the folder; the folder and its file go with the object.
class WrappedTable {
 public:
  WrappedTable() {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    if (source == nullptr) return;
    std::ifstream in(std::string(source) + "/resources/i18n/en.lng", std::ios::binary);
    if (!in.good()) return;
    folder_ = "/tmp/zvpseudo" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(("Z:" + folder_).c_str(), nullptr);
    std::ofstream out(folder_ + "/en.lng", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t eq = line.find('=');
      if (!line.empty() && line[0] != '#' && line[0] != '@' && eq != std::string::npos)
        line = line.substr(0, eq + 1) + "[[" + line.substr(eq + 1) + "]]";
      out << line << "\n";
    }
    written_ = out.good();
  }
  ~WrappedTable() {
    if (folder_.empty()) return;
    DeleteFileA(("Z:" + folder_ + "/en.lng").c_str());
    RemoveDirectoryA(("Z:" + folder_).c_str());
  }
  WrappedTable(const WrappedTable&) = delete;
  WrappedTable& operator=(const WrappedTable&) = delete;
  // The folder as the translation library takes it ("Z:\tmp\..."), empty when nothing was written.
  std::string DosFolder() const {
    if (!written_) return {};
    std::string dos = "Z:" + folder_;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
  }
  static bool Wrapped(const std::u16string& text) {
    return text.size() >= 4 && text.compare(0, 2, u"[[") == 0 && text.compare(text.size() - 2, 2, u"]]") == 0;
  }

 private:
  std::string folder_;
  bool written_ = false;
};

inline std::string NarrowText(const std::u16string& t) {
  std::string s;
  for (char16_t c : t) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// Whether `text`, drawn in the font of `control`, fits within `room` pixels wide and `height` high
// (one line, or as many as word breaks take when `multiline`); the size it needs is left in `need`.
inline bool TextFits(HWND control, const WCHAR* text, int room, int height, bool multiline, RECT* need) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  *need = RECT{0, 0, room, 0};
  DrawTextW(dc, text, -1, need, DT_CALCRECT | (multiline ? DT_WORDBREAK : DT_SINGLELINE));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return need->right <= room && need->bottom - need->top <= std::max<int>(height, tm.tmHeight);
}

// The texts of a dialog's captioned controls (statics, buttons, group boxes, check and radio boxes)
// that a user would see untranslated or cut: each problem as "key=text (why)", the key being the
// translation key of the control under `dialog_key`. A text is wrapped when it came through the wrapped
// table; it fits when the control's font draws it within the control (less the room a check box or
// radio button takes for its mark, and a push button for its edge), on as many lines as the control
// holds. Icons, pictures, owner-drawn controls and texts without a letter (values) are not read.
inline std::vector<std::string> UnwrappedOrClippedTexts(HWND dialog, const std::string& dialog_key) {
  std::vector<std::string> out;
  WCHAR caption[256] = {};
  GetWindowTextW(dialog, caption, 256);
  const std::u16string title(reinterpret_cast<const char16_t*>(caption));
  if ((GetWindowLongW(dialog, GWL_STYLE) & WS_CAPTION) == WS_CAPTION && !title.empty() && !WrappedTable::Wrapped(title))
    out.push_back(dialog_key + "=" + NarrowText(title) + " (caption)");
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
    const std::string key = dialog_key + "." + std::to_string(GetDlgCtrlID(c)) + "=" + NarrowText(text);
    if (!WrappedTable::Wrapped(text)) {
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
    const int height = client.bottom - client.top;
    const bool multiline = (is_static && kind != SS_LEFTNOWORDWRAP && kind != SS_SIMPLE) || (style & BS_MULTILINE);
    RECT need{};
    // A group box's caption is one line over its frame, whatever the frame's height.
    const bool fits = TextFits(c, buffer, room, kind == BS_GROUPBOX ? 1 << 16 : height, multiline, &need);
    if (!fits)
      out.push_back(key + " (cut: needs " + std::to_string(need.right) + " x " + std::to_string(need.bottom) +
                    ", has " + std::to_string(room) + " x " + std::to_string(height) + ")");
  }
  return out;
}

}   // namespace zv::test
