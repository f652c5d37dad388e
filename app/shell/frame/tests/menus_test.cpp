// Every item of the main menus and of the program's context menus, in both editions, as a user meets
// it: each item has an update or command handler in the routing the menu uses; an item that is
// enabled does something the user can see (a dialog or message opens, the picture, the windows, the
// panes or a check mark change); the keys that menu texts show give the item's command.
#include <windows.h>
// clang-format off
#include <commctrl.h>   // after windows.h
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/adjust/ui/pixel_commands.h"
#include "app/common/scope_messages.h"
#include "app/image/core/dib.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_dialogs.h"
#include "app/layers/ui/layer_module.h"
#include "app/shell/config/product_config.h"
#include "app/shell/frame/frame_layouts.h"
#include "app/shell/frame/tests/frame_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/app_command_ids.h"
#include "app/shell/startup/app_commands.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/magn/magn_dlg.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "resources/zoltview_res.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

class TestApp : public CScopeApp {
 public:
  TestApp() { SetRegistryKey(L"ZvMenusTest"); }
  // The program's message boxes are recorded and answered with Cancel (or OK where that is all).
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_OK ? IDOK : buttons == MB_YESNO ? IDNO : IDCANCEL;
  }
  std::vector<std::u16string> messages;
};
TestApp g_app;

void Pump(int ms = 0) {
  zv::frame_test::PumpApp(g_app, ms);
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// A menu item with its place ("Image > Rotate > &90(CW)").
struct Item {
  UINT id;
  std::string path;
};

void Collect(HMENU menu, const std::string& prefix, std::vector<Item>* out) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 255;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_SEPARATOR)) continue;
    std::string name = Narrow(reinterpret_cast<const char16_t*>(text));
    if (size_t tab = name.find('\t'); tab != std::string::npos) name.resize(tab);
    const std::string path = prefix.empty() ? name : prefix + " > " + name;
    if (info.hSubMenu)
      Collect(info.hSubMenu, path, out);
    else
      out->push_back({info.wID, path});
  }
}

std::vector<Item> ItemsOf(HMENU menu) {
  std::vector<Item> items;
  Collect(menu, "", &items);
  return items;
}

// The state an update handler leaves, as a menu would show it.
class Probe : public CCmdUI {
 public:
  explicit Probe(UINT id) { m_nID = id; }
  void Enable(BOOL on) override {
    enabled = on != FALSE;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int check) override { checked = check; }
  void SetRadio(BOOL on) override { checked = on ? 1 : 0; }
  void SetText(LPCWSTR text) override { this->text = reinterpret_cast<const char16_t*>(text); }
  bool enabled = true;
  int checked = 0;
  std::u16string text;
};

// What a user can see of the program, compared before and after a command.
struct Sight {
  size_t views = 0, messages = 0, dialogs = 0;
  HWND active = nullptr;
  uint64_t picture = 0;
  std::string panes, title;
  std::u16string selection;
  uint32_t zoom = 0;
  DWORD clipboard = 0;
  bool operator==(const Sight& o) const {
    return views == o.views && messages == o.messages && dialogs == o.dialogs && active == o.active &&
           picture == o.picture && selection == o.selection && panes == o.panes && title == o.title && zoom == o.zoom &&
           clipboard == o.clipboard;
  }
};

// Every window a command opens (a modal dialog, a message box, a modeless tool window) is seen and
// closed again by a timer that runs inside the dialogs' own loops.
std::vector<std::string> g_seen;
std::set<HWND> g_known;
DWORD g_thread = 0;

// While set, every dialog seen is read before it is closed: its texts (and those of the pages it
// shows) that did not come through the table or do not fit, as "caption: problem".
bool g_read_dialogs = false;
std::set<std::string> g_dialog_problems, g_dialogs_read;

// The system's own dialogs (file, print, message boxes) and the frame of a property sheet (its OK,
// Cancel, Apply and Help buttons) show the system's texts: only the pages and templates inside them
// are the program's.
bool SystemMade(HWND dialog) {
  const auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
  for (const WCHAR* module : {L"comdlg32.dll", L"comctl32.dll", L"user32.dll"})
    if (instance != nullptr && instance == GetModuleHandleW(module)) return true;
  return false;
}
// A message box's text (control 0xFFFF) is the message the program passes, already through the table.
bool IsMessageBox(HWND dialog) {
  return GetDlgItem(dialog, 0xFFFF) != nullptr;
}
// Texts the program writes itself, as "dialog: .control=text" begins: its name, notice and
// compatibility line (product configuration), a sample file name, the colour model's channel letters,
// the sizes of the enhance page's run-time buttons.
bool WrittenByTheProgram(const std::string& problem) {
  for (const char* p : {"About Zolt", "Batch Save]]: .1024=", "Adjust Color]]: .1364=", "Adjust Color]]: .1366=",
                        "Adjust Color]]: .1368=", "Enhance: .12288=", "Enhance: .12289=", "Enhance: .12290="})
    if (problem.find(p) != std::string::npos) return true;
  return false;
}
bool SheetButton(HWND dialog, const std::string& problem) {
  if (SendMessageW(dialog, PSM_GETCURRENTPAGEHWND, 0, 0) == 0) return false;
  for (const char* id : {".1=", ".2=", ".9=", ".12321=", ".12323=", ".12324=", ".12325=", ".12326="})
    if (problem.rfind(id, 0) == 0) return true;
  return false;
}

void ReadDialog(HWND dialog, const std::string& where) {
  if (!SystemMade(dialog) && !IsMessageBox(dialog))
    for (const std::string& p : zv::frame_test::UnwrappedOrClippedTexts(dialog, ""))
      if (!SheetButton(dialog, p) && !WrittenByTheProgram(where + ": " + p)) g_dialog_problems.insert(where + ": " + p);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    WCHAR cls[16] = {};
    GetClassNameW(c, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(c)) {
      WCHAR t[128] = {};
      GetWindowTextW(c, t, 128);
      ReadDialog(c, where + " > " + Narrow(reinterpret_cast<const char16_t*>(t)));
    }
  }
}

BOOL CALLBACK CloseNew(HWND wnd, LPARAM) {
  if (!IsWindowVisible(wnd) || g_known.count(wnd)) return TRUE;
  WCHAR title[128] = {}, cls[64] = {};
  GetWindowTextW(wnd, title, 128);
  GetClassNameW(wnd, cls, 64);
  if (g_read_dialogs && lstrcmpW(cls, L"#32770") == 0) {
    g_dialogs_read.insert(Narrow(reinterpret_cast<const char16_t*>(title)));
    ReadDialog(wnd, Narrow(reinterpret_cast<const char16_t*>(title)));
  }
  g_seen.push_back(Narrow(reinterpret_cast<const char16_t*>(title)) + " [" +
                   Narrow(reinterpret_cast<const char16_t*>(cls)) + "]");
  g_known.insert(wnd);
  // Cancel first (dialogs, message boxes), then close (tool windows, sheets).
  PostMessageW(wnd, WM_COMMAND, IDCANCEL, 0);
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  return TRUE;
}
BOOL CALLBACK KnowWindow(HWND wnd, LPARAM) {
  g_known.insert(wnd);
  return TRUE;
}
void CALLBACK CloserTick(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(g_thread, CloseNew, 0);
}

class MenusTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    zv::frame_test::BindLibrariesWithEnglishTexts();
    LoadBuiltModule(u"pictio.dll");
    // The measurement layers' dialogs and messages, as start-up installs them (Scale bar asks its length).
    zv::layers::InitLayerModule(nullptr, 0, u"ZvTests", u"Menus");
    g_thread = GetCurrentThreadId();
  }
  static void TearDownTestSuite() { OleUninitialize(); }
  void SetUp() override {
    zv::g_Product = {};
    zv::g_Product.astro_mode = GetParam();
    zv::g_Product.app_name = GetParam() ? "ZoltSky" : "ZoltView";
    zv::g_Product.company = "Zolt";
    g_app.CleanState();
    g_app.InstallImageWindowServices();   // for the edition, as start-up does
    UrCreateHistory();                    // as start-up makes it before the main frame
    frame_ = new CMainFrame;
    ASSERT_TRUE(zv::frame_test::LoadMainFrame(g_app, frame_, GetParam() ? IDR_ASTROFRAME : IDR_MAINFRAME, 1280, 1000));
    Pump(60);
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    if (frame_ && IsWindow(frame_->m_hWnd)) frame_->DestroyWindow();
    Pump(60);
    g_MainFrame = nullptr;
    g_app.m_pMainWnd = nullptr;
    UrShutdown();
    g_app.CleanState();
  }

  HMENU MainMenu() { return frame_->m_wndMenuBar.GetHMenu(); }
  HWND ActiveChild() { return reinterpret_cast<HWND>(SendMessageW(frame_->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0)); }
  CScopeView* ActiveView() {
    for (CScopeView* v : g_ImageViews)
      if (v->m_Frame && v->m_Frame->m_hWnd == ActiveChild()) return v;
    return nullptr;
  }
  // A still picture in a window of its own: 24-bit colour, or 8-bit grey; with a pixel size (pixels
  // per metre) it opens calibrated, as a capture at a known magnification does.
  CScopeView* OpenPicture(int bits, double pixels_per_metre = 0) {
    PackedDib* d = dib_create(160, 120, bits, bits == 8);
    for (int y = 0; y < 120; ++y) {
      uint8_t* row = dib_row(d, y);
      for (int x = 0; x < 160 * bits / 8; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    }
    CScopeView* v = nullptr;
    if (pixels_per_metre > 0) {
      v = zv::views::NewImageFromDib(d, nullptr, 0, nullptr, 1, pixels_per_metre);   // takes the picture
    } else {
      v = zv::views::NewImageFromDibCopy(d, 0);
      dib_free(d);
    }
    Pump(60);
    return v;
  }
  void CloseAllWindows() {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    for (HWND child = GetWindow(frame_->m_hWndMDIClient, GW_CHILD); child;
         child = GetWindow(frame_->m_hWndMDIClient, GW_CHILD)) {
      SendMessageW(child, WM_CLOSE, 0, 0);
      Pump(20);
      if (IsWindow(child)) DestroyWindow(child);
    }
    Pump(30);
  }

  // The update state of a command as the menu bar asks it (through the frame's routing).
  Probe State(UINT id) {
    Probe p(id);
    p.m_pOther = nullptr;
    handled_ = frame_->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &p, nullptr) != FALSE;
    AFX_CMDHANDLERINFO info{};
    has_command_ = frame_->OnCmdMsg(id, CN_COMMAND, nullptr, &info) != FALSE;
    return p;
  }

  Sight Look() {
    Sight s;
    s.views = g_ImageViews.size();
    s.messages = g_app.messages.size();
    s.dialogs = g_seen.size();
    s.active = ActiveChild();
    if (CScopeView* v = ActiveView()) {
      if (v->m_Doc.m_Image) {
        const auto* p = reinterpret_cast<const uint8_t*>(v->m_Doc.m_Image);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < dib_total_size(v->m_Doc.m_Image); ++i) h = (h ^ p[i]) * 1099511628211ull;
        s.picture = h;
      }
      s.selection = (v->m_Flags & (VF_SELECTION | VF_RUBBERBAND)) != 0 ? v->m_Select.SelectionText() : u"";
      s.zoom = static_cast<uint32_t>(v->m_Zoom.Current().num * 1000 + v->m_Zoom.Current().den) ^
               (static_cast<uint32_t>(v->m_MouseMode) << 24);
      WCHAR t[260] = {};
      GetWindowTextW(v->m_Frame->m_hWnd, t, 260);
      s.title = Narrow(reinterpret_cast<const char16_t*>(t));
    }
    for (HWND w = GetWindow(frame_->m_hWnd, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      s.panes += IsWindowVisible(w) ? '1' : '0';
    s.clipboard = GetClipboardSequenceNumber();
    return s;
  }

  // Chooses the command as the menu does and reports whether the user saw anything happen; every
  // window it opened is closed again.
  bool Visible(UINT id, const Probe& before) {
    g_known.clear();
    EnumThreadWindows(g_thread, KnowWindow, 0);
    const Sight was = Look();
    const UINT_PTR timer = SetTimer(nullptr, 0, 80, CloserTick);
    frame_->SendMessage(WM_COMMAND, id, 0);
    Pump(40);
    KillTimer(nullptr, timer);
    // A modeless window (a tool window, a sheet) is there once the command has returned: seen and
    // closed here, whether or not a timer tick came in time.
    CloserTick(nullptr, 0, 0, 0);
    Pump(20);
    const Probe after = State(id);
    return !(Look() == was) || after.checked != before.checked || after.text != before.text;
  }

  CMainFrame* frame_ = nullptr;
  bool handled_ = false, has_command_ = false;
};

// Commands that end the session or would wait on the outside world are checked for a handler only.
bool NotChosen(UINT id) {
  return id == ID_APP_EXIT || id == ID_HELP_CONTENTS || (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16);
}

TEST_P(MenusTest, EveryItemHasAHandlerAndEveryEnabledItemDoesSomethingVisible) {
  const std::vector<Item> items = ItemsOf(MainMenu());
  ASSERT_GT(items.size(), 100u);
  struct Setting {
    const char* name;
    int bits;   // 0: no window
    bool choose;
  } states[] = {{"no window", 0, true}, {"a 24-bit picture", 24, true}, {"an 8-bit grey picture", 8, false}};
  for (const Setting& st : states) {
    SCOPED_TRACE(st.name);
    std::vector<std::string> silent, unhandled;
    CloseAllWindows();
    uint64_t fresh = 0;
    if (st.bits) {
      ASSERT_NE(OpenPicture(st.bits), nullptr);
      fresh = Look().picture;
    }
    for (const Item& item : items) {
      // Each command starts from the state: the picture as opened, in the one window.
      if (st.bits && (g_ImageViews.size() != 1 || !ActiveView() || Look().picture != fresh)) {
        CloseAllWindows();
        ASSERT_NE(OpenPicture(st.bits), nullptr);
      } else if (!st.bits && GetWindow(frame_->m_hWndMDIClient, GW_CHILD)) {
        CloseAllWindows();
      }
      const Probe p = State(item.id);
      if (!handled_ && !has_command_) {
        unhandled.push_back(item.path + " (" + std::to_string(item.id) + ")");
        continue;
      }
      // A chosen item that is already the choice (a unit, style or language) changes nothing.
      if (!st.choose || !p.enabled || p.checked || NotChosen(item.id)) continue;
      if (!Visible(item.id, p)) silent.push_back(item.path + " (" + std::to_string(item.id) + ")");
    }
    std::string u, s;
    for (const std::string& x : unhandled) u += "\n  " + x;
    for (const std::string& x : silent) s += "\n  " + x;
    EXPECT_TRUE(unhandled.empty()) << "items without a handler:" << u;
    EXPECT_TRUE(silent.empty()) << "enabled items that showed nothing:" << s;
  }
  CloseAllWindows();
}

// The context menus of the frame's bars, tabs and status panes, of the browser and of the image
// frame's rulers: every item has a handler where the menu sends it (the main
// window, whose routing reaches the active image frame).
TEST_P(MenusTest, EveryContextMenuItemHasAHandler) {
  const bool astro = GetParam();
  ASSERT_NE(OpenPicture(24), nullptr);
  const UINT frame_menus[] = {IDR_MENU_TAB_IMAGE,
                              IDR_MENU_TAB_OTHER,
                              IDR_MENU_STATUS_FILE,
                              IDR_MENU_STATUS_ZOOM,
                              static_cast<UINT>(astro ? IDR_MENU_PANES_ASTRO : IDR_MENU_PANES_MICRO),
                              static_cast<UINT>(astro ? IDR_MENU_BROWSE_ASTRO : IDR_MENU_BROWSE),
                              IDR_MENU_CIRCLE,
                              IDR_MENU_TWOCIRCLE,
                              IDR_MENU_VERTICAL,
                              IDR_MENU_ANGLE};
  std::string missing;
  auto check_menu = [&](HMENU menu, UINT resource, CCmdTarget* target) {
    const std::vector<Item> items = ItemsOf(menu);
    EXPECT_FALSE(items.empty()) << "menu " << resource;
    for (const Item& item : items) {
      Probe p(item.id);
      AFX_CMDHANDLERINFO info{};
      if (!target->OnCmdMsg(item.id, CN_UPDATE_COMMAND_UI, &p, nullptr) &&
          !target->OnCmdMsg(item.id, CN_COMMAND, nullptr, &info))
        missing += "\n  menu " + std::to_string(resource) + ": " + item.path + " (" + std::to_string(item.id) + ")";
    }
  };
  auto check = [&](UINT resource, CCmdTarget* target) {
    HMENU menu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resource));
    ASSERT_NE(menu, nullptr) << "menu " << resource;
    check_menu(menu, resource, target);
    DestroyMenu(menu);
  };
  for (UINT m : frame_menus) check(m, frame_);
  CScopeView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  // The rulers' menu as a ruler of the picture's window builds it, owned by the main window as the
  // rulers show it: the astronomy menu (grids and settings, no length units) in that mode.
  HMENU ruler_menu = FrameOf(view)->m_HorzRuler.BuildContextMenu();
  ASSERT_NE(ruler_menu, nullptr);
  const std::vector<Item> ruler_items = ItemsOf(ruler_menu);
  const bool has_units =
      std::any_of(ruler_items.begin(), ruler_items.end(), [](const Item& item) { return item.id == 31162; });
  EXPECT_EQ(has_units, !astro) << "the ruler's menu of its mode";
  check_menu(ruler_menu, astro ? 461 : 221, frame_);
  DestroyMenu(ruler_menu);
  EXPECT_TRUE(missing.empty()) << "items without a handler:" << missing;
  CloseAllWindows();
}

// A key as a menu text shows it ("Ctrl+Shift+P", "Shift+C", "F8", "NumPad *", "Delete").
struct Key {
  UINT vk = 0;
  BYTE flags = FVIRTKEY;
};
bool ParseKey(std::string text, Key* key) {
  Key k;
  auto take = [&](const char* prefix, BYTE flag) {
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0) return false;
    text.erase(0, n);
    k.flags |= flag;
    return true;
  };
  while (take("Ctrl+", FCONTROL) || take("Shift+", FSHIFT) || take("Alt+", FALT)) {
  }
  static const std::map<std::string, UINT> names = {
      {"Delete", VK_DELETE},   {"Pause", VK_PAUSE}, {"NumPad *", VK_MULTIPLY},
      {"NumPad /", VK_DIVIDE}, {"+", VK_ADD},       {"-", VK_SUBTRACT}};
  if (auto it = names.find(text); it != names.end()) {
    k.vk = it->second;
  } else if (text.size() == 1) {
    k.vk = static_cast<UINT>(text[0]);
  } else if (text.size() >= 2 && text[0] == 'F') {
    k.vk = VK_F1 + static_cast<UINT>(std::stoi(text.substr(1))) - 1;
  } else {
    return false;
  }
  *key = k;
  return true;
}

// Every key that a menu text shows sends that item's command through the frame's keys.
TEST_P(MenusTest, EveryKeyAMenuShowsGivesItsItemsCommand) {
  HACCEL table = frame_->m_hAccelTable;
  ASSERT_NE(table, nullptr);
  std::vector<ACCEL> keys(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
  CopyAcceleratorTableW(table, keys.data(), static_cast<int>(keys.size()));
  std::string wrong;
  size_t shown = 0;
  std::function<void(HMENU)> walk = [&](HMENU menu) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      WCHAR text[256] = {};
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
      info.dwTypeData = text;
      info.cch = 255;
      if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
      if (info.hSubMenu) {
        walk(info.hSubMenu);
        continue;
      }
      const std::string t = Narrow(reinterpret_cast<const char16_t*>(text));
      const size_t tab = t.find('\t');
      if (tab == std::string::npos) continue;
      ++shown;
      Key k;
      if (!ParseKey(t.substr(tab + 1), &k)) {
        wrong += "\n  cannot read the key of " + t;
        continue;
      }
      const bool found = std::any_of(keys.begin(), keys.end(), [&](const ACCEL& a) {
        return a.key == k.vk && (a.fVirt & (FCONTROL | FSHIFT | FALT | FVIRTKEY)) == k.flags && a.cmd == info.wID;
      });
      if (!found) wrong += "\n  " + t + " (" + std::to_string(info.wID) + ")";
    }
  };
  walk(MainMenu());
  EXPECT_GT(shown, 25u);
  EXPECT_TRUE(wrong.empty()) << "keys the menus show that do not give their command:" << wrong;
}

// The keys as a user presses them: Shift+C crops the selection, Ctrl+Z gives the picture back,
// Ctrl+Y the cropped one again; a key typed into an edit field stays there.
TEST_P(MenusTest, KeysPressedOnAPictureRunItsCommands) {
  CScopeView* view = OpenPicture(24);
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  const size_t before = dib_total_size(view->m_Doc.m_Image);
  std::vector<uint8_t> original(reinterpret_cast<uint8_t*>(view->m_Doc.m_Image),
                                reinterpret_cast<uint8_t*>(view->m_Doc.m_Image) + before);
  view->m_Select.m_Rect = {10.f, 10.f, 60.f, 50.f};
  view->m_Flags |= VF_SELECTION;
  auto press = [&](std::initializer_list<WORD> chord) {
    std::vector<INPUT> in;
    for (WORD vk : chord) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = vk;
      in.push_back(i);
    }
    for (auto it = chord.end(); it != chord.begin();) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = *--it;
      i.ki.dwFlags = KEYEVENTF_KEYUP;
      in.push_back(i);
    }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    Pump(150);
  };
  frame_->SetForegroundWindow();
  view->SetFocus();
  Pump(50);
  press({VK_SHIFT, 'C'});
  ASSERT_EQ(view->m_Doc.m_Image->biWidth, 50) << "Shift+C did not crop";
  press({VK_CONTROL, 'Z'});
  ASSERT_EQ(dib_total_size(view->m_Doc.m_Image), before) << "Ctrl+Z did not undo the crop";
  EXPECT_EQ(std::memcmp(view->m_Doc.m_Image, original.data(), before), 0);
  press({VK_CONTROL, 'Y'});
  EXPECT_EQ(view->m_Doc.m_Image->biWidth, 50) << "Ctrl+Y did not redo the crop";
  // Typed into the zoom box, Shift+C is a capital C and Delete deletes a character: the picture keeps
  // its selection and size.
  CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
  ASSERT_TRUE(zoom != nullptr && zoom->GetComboBox() != nullptr);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(zoom->GetComboBox()->m_hWnd, &info));
  SetWindowTextW(info.hwndItem, L"");
  view->m_Select.m_Rect = {5.f, 5.f, 20.f, 20.f};
  view->m_Flags |= VF_SELECTION;
  ::SetFocus(info.hwndItem);
  Pump(30);
  press({VK_SHIFT, 'C'});
  press({'X'});
  press({VK_HOME});
  press({VK_DELETE});
  WCHAR typed[32] = {};
  GetWindowTextW(info.hwndItem, typed, 32);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(typed)), "x");
  EXPECT_EQ(view->m_Doc.m_Image->biWidth, 50);
  EXPECT_TRUE(view->m_Select.HasSelection());
  CloseAllWindows();
}

// The zoom box follows every zoom change of the active picture, from the menus and the keys, and
// shows the zoom of the window that becomes active.
TEST_P(MenusTest, TheZoomBoxShowsTheActivePicturesZoom) {
  CScopeView* first = OpenPicture(24);
  ASSERT_NE(first, nullptr);
  CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
  ASSERT_TRUE(zoom != nullptr && zoom->GetComboBox() != nullptr);
  auto shown = [&] {
    CString text;
    zoom->GetComboBox()->GetWindowText(text);
    return Narrow(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(text)));
  };
  const struct {
    UINT command;
    const char* text;
  } steps[] = {{ID_ZOOM_150, "150%"}, {ID_ZOOM_25, "25%"}, {IDM_ZOOM_KEY_50, "50%"}, {IDM_ZOOM_IN, nullptr}};
  auto percent = [](const CScopeView* v) {
    return std::to_string(MulDiv(v->m_Zoom.Current().num, 100, v->m_Zoom.Current().den)) + "%";
  };
  for (const auto& s : steps) {
    frame_->SendMessage(WM_COMMAND, s.command, 0);
    Pump(30);
    EXPECT_EQ(shown(), s.text ? s.text : percent(first)) << "after command " << s.command;
  }
  EXPECT_NE(shown(), "50%") << "Zoom In did not zoom";
  CScopeView* second = OpenPicture(8);
  ASSERT_NE(second, nullptr);
  frame_->SendMessage(WM_COMMAND, ID_ZOOM_200, 0);
  Pump(30);
  EXPECT_EQ(shown(), "200%");
  frame_->MDIActivate(first->m_Frame);
  Pump(60);
  EXPECT_EQ(shown(), percent(first));
  // Every entry of the box, the longest fit names too, fits its text field whole.
  CComboBox* box = zoom->GetComboBox();
  RECT field{};
  const HWND edit = ::GetWindow(box->m_hWnd, GW_CHILD);
  ::GetClientRect(edit != nullptr ? edit : box->m_hWnd, &field);
  HDC dc = ::GetDC(box->m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(box->SendMessage(WM_GETFONT)));
  for (int i = 0; i < box->GetCount(); ++i) {
    CString item;
    box->GetLBText(i, item);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, item, item.GetLength(), &size);
    EXPECT_LE(size.cx, field.right) << Narrow(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(item)));
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(box->m_hWnd, dc);
  CloseAllWindows();
}

// What an open menu shows: each entry's text and whether it carries a check mark.
struct Shown {
  std::string text;
  bool checked;
};
std::vector<Shown> g_shown;
HMENU g_source = nullptr;   // the menu the open one was drawn from, for the entries' texts
UINT g_press = 0;           // a key pressed in the open menu, or 0 to close it

void CALLBACK ReadOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  HMENU open = CMFCPopupMenu::GetActiveMenu();
  if (!open || !g_shown.empty()) return;
  for (int i = 0, n = GetMenuItemCount(open); i < n; ++i) {
    const UINT id = GetMenuItemID(open, i);
    if (id == 0) continue;   // separator
    WCHAR text[256] = {};
    GetMenuStringW(g_source, id, text, 255, MF_BYCOMMAND);
    g_shown.push_back({Narrow(reinterpret_cast<const char16_t*>(text)),
                       (GetMenuState(open, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0});
  }
  KillTimer(nullptr, timer);
  if (g_press) {
    PostMessageW(GetFocus() ? GetFocus() : GetActiveWindow(), WM_KEYDOWN, g_press, 1);
  } else {
    EndMenu();
  }
}

// The Window menu lists the open windows by name with the active one checked; choosing an entry makes
// its window the active one. The Unit menu shows the units' names, never a text key.
TEST_P(MenusTest, TheWindowMenuListsTheOpenWindowsAndTheActiveOneIsChecked) {
  CScopeView* first = OpenPicture(24);
  CScopeView* second = OpenPicture(8);
  ASSERT_TRUE(first && second);
  auto title = [](CScopeView* v) {
    WCHAR t[260] = {};
    GetWindowTextW(v->m_Frame->m_hWnd, t, 260);
    return Narrow(reinterpret_cast<const char16_t*>(t));
  };
  ASSERT_FALSE(title(first).empty());
  CMFCMenuBar& bar = frame_->m_wndMenuBar;
  auto open_menu = [&](const char* name, UINT press) {
    int index = -1;
    for (int i = 0; i < bar.GetCount(); ++i)
      if (Narrow(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(bar.GetButton(i)->m_strText))) == name)
        index = i;
    EXPECT_GE(index, 0) << name;
    if (index < 0) return;
    g_source = GetSubMenu(bar.GetHMenu(), index);
    g_shown.clear();
    g_press = press;
    const CRect r = bar.GetButton(index)->Rect();
    SetTimer(nullptr, 0, 100, ReadOpenMenu);
    PostMessageW(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
    PostMessageW(bar.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
    // Until the timer has read the open menu and the menu has closed again.
    const DWORD end = GetTickCount() + 10000;
    do Pump(20);
    while ((g_shown.empty() || CMFCPopupMenu::GetActiveMenu() != nullptr) && GetTickCount() < end);
  };
  auto listed = [&] {
    std::string out;
    for (const Shown& s : g_shown)
      if (s.text.size() > 3 && s.text[0] == '&' && s.text[1] >= '1' && s.text[1] <= '9' && s.text[2] == ' ')
        out += (out.empty() ? "" : ", ") + s.text.substr(3) + (s.checked ? " (checked)" : "");
    return out;
  };
  open_menu("&Window", 0);
  EXPECT_EQ(listed(), title(first) + ", " + title(second) + " (checked)");
  // Key 1 in the open menu chooses the first window.
  open_menu("&Window", '1');
  Pump(100);
  EXPECT_EQ(ActiveChild(), first->m_Frame->m_hWnd);
  open_menu("&Window", 0);
  EXPECT_EQ(listed(), title(first) + " (checked), " + title(second));
  CloseAllWindows();
  open_menu("&Window", 0);
  EXPECT_EQ(listed(), "");
  // The Unit menu of the microscope edition shows the units of the product configuration by their
  // translated names ("Mil (mil)"), never a text key ("ids_mil (mil)").
  if (GetParam()) return;
  HMENU units = nullptr;
  for (int i = 0; i < GetMenuItemCount(MainMenu()) && !units; ++i)
    if (HMENU sub = GetSubMenu(MainMenu(), i))
      for (int j = 0; j < GetMenuItemCount(sub); ++j)
        if (HMENU deeper = GetSubMenu(sub, j);
            deeper && GetMenuState(deeper, ID_RULER_UNIT_FIRST, MF_BYCOMMAND) != UINT(-1))
          units = deeper;
  ASSERT_NE(units, nullptr);
  std::u16string text;
  const std::vector<zv::ExmlUnitRecord> records =
      zv::BuildUnitRecords({{"mil", 0.00254}, {"um", 1e6}}, [&](const std::string& key) -> const std::u16string* {
        const WCHAR* t = zv::TranslatedText(key.c_str());
        if (!t) return nullptr;
        text = reinterpret_cast<const char16_t*>(t);
        return &text;
      });
  std::vector<zv::layers::UnitEntry> presets(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    presets[i].factor = records[i].ratio;
    std::copy(std::begin(records[i].name), std::end(records[i].name), presets[i].name);
    std::copy(std::begin(records[i].display_abbr), std::end(records[i].display_abbr), presets[i].symbol);
  }
  zv::layers::BuildSystemUnits(presets.data(), static_cast<int>(presets.size()));
  BuildUnitMenu(CMenu::FromHandle(units));
  std::vector<std::string> shown;
  for (const Item& item : ItemsOf(units)) {
    EXPECT_EQ(item.path.find("ids_"), std::string::npos) << item.path;
    shown.push_back(item.path);
  }
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Mil (mil)"), shown.end());
  zv::layers::BuildSystemUnits(nullptr, 0);
}

// Every text of every menu goes through the translation table: with a table whose every text is
// wrapped in "[[" and "]]", no item or pop-up of the program's menus keeps its English text. A
// failure names the key the English table lacks.
TEST(MenuTranslation, APseudoTranslatedTableLeavesNoEnglishOnAnyMenu) {
  zv::frame_test::BindLibrariesWithEnglishTexts();
  ASSERT_NE(zv::g_Libs.i18n_init, nullptr);
  using MenuTranslator = void(WINAPI*)(HMENU);
  const auto translate_menu =
      reinterpret_cast<MenuTranslator>(GetProcAddress(GetModuleHandleW(L"i18n.dll"), "i18n_menu"));
  ASSERT_NE(translate_menu, nullptr);
  std::optional<zv::frame_test::PseudoTable> pseudo;
  pseudo.emplace();
  ASSERT_TRUE(pseudo->started());

  std::vector<std::string> missing;
  std::function<void(HMENU, const std::string&)> walk = [&](HMENU menu, const std::string& where) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      WCHAR text[256] = {};
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
      info.dwTypeData = text;
      info.cch = 255;
      if (!GetMenuItemInfoW(menu, i, TRUE, &info) || (info.fType & MFT_SEPARATOR)) continue;
      const std::string shown = Narrow(std::u16string(reinterpret_cast<const char16_t*>(text)));
      std::string key = info.hSubMenu != nullptr ? "menu." + shown : "menu." + std::to_string(info.wID);
      if (info.hSubMenu != nullptr) std::replace(key.begin(), key.end(), ' ', '_');
      // The one command whose English text differs between the editions (an id names one text).
      const bool edition_text = info.hSubMenu == nullptr && info.wID == ID_AUTOCAPTURE;
      if (shown.rfind("[[", 0) != 0 && !edition_text) missing.push_back(key + "=" + shown + "   (" + where + ")");
      if (info.hSubMenu != nullptr) walk(info.hSubMenu, where + " > " + shown);
    }
  };
  const struct {
    UINT id;
    const char* name;
  } kMenus[] = {{IDR_MAINFRAME, "main"},
                {IDR_ASTROFRAME, "astronomy main"},
                {IDR_MENU_CIRCLE, "circle"},
                {IDR_MENU_TWOCIRCLE, "two circles"},
                {IDR_MENU_VERTICAL, "vertical"},
                {IDR_MENU_ANGLE, "angle"},
                {IDR_MENU_TAB_IMAGE, "image tab"},
                {IDR_MENU_TAB_OTHER, "tab"},
                {IDR_MENU_STATUS_FILE, "status file"},
                {IDR_MENU_STATUS_ZOOM, "status zoom"},
                {IDR_MENU_PANES_ASTRO, "astronomy panes"},
                {IDR_MENU_PANES_MICRO, "panes"},
                {IDR_MENU_BROWSE, "browse"},
                {IDR_MENU_BROWSE_ASTRO, "astronomy browse"}};
  for (const auto& m : kMenus) {
    HMENU menu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m.id));
    if (menu == nullptr) {
      ADD_FAILURE() << "menu " << m.name << " not found";
      continue;
    }
    translate_menu(menu);
    walk(menu, m.name);
    DestroyMenu(menu);
  }
  pseudo.reset();
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  for (const std::string& m : missing) ADD_FAILURE() << "untranslated: " << m;
}

// Every dialog the menus open shows its texts through the translation table, uncut: with a table
// whose every text is wrapped in "[[" and "]]", each caption, label and button of every dialog (and of
// each page a sheet shows) that the main menu opens, with no window and with a picture, is wrapped and
// fits its control. A failure names the dialog, the control's number and its text.
TEST_P(MenusTest, APseudoTranslatedTableLeavesNoEnglishOnTheDialogsTheMenusOpen) {
  const std::vector<Item> items = ItemsOf(MainMenu());
  zv::frame_test::PseudoTable pseudo;
  ASSERT_TRUE(pseudo.started());
  g_app.InstallTranslations();   // as start-up does
  g_read_dialogs = true;
  g_dialog_problems.clear();
  g_dialogs_read.clear();
  for (int bits : {0, 24}) {
    CloseAllWindows();
    if (bits) ASSERT_NE(OpenPicture(bits), nullptr);
    for (const Item& item : items) {
      if (bits && (g_ImageViews.size() != 1 || !ActiveView())) {
        CloseAllWindows();
        ASSERT_NE(OpenPicture(bits), nullptr);
      }
      const Probe p = State(item.id);
      if ((!handled_ && !has_command_) || !p.enabled || p.checked || NotChosen(item.id)) continue;
      Visible(item.id, p);
    }
  }
  g_read_dialogs = false;
  CloseAllWindows();
  PdSetTranslation(nullptr);
  zv::layers::SetDialogTranslation(nullptr);
  zv::magn::SetMagnTranslation(nullptr);
  std::string read;
  for (const std::string& d : g_dialogs_read) read += "\n  " + d;
  std::printf("dialogs read:%s\n", read.c_str());
  EXPECT_GE(g_dialogs_read.size(), 20u) << read;
  for (const std::string& p : g_dialog_problems) ADD_FAILURE() << p;
}

// The status bar of a picture with a selection shows its words through the translation table, whole:
// with a table whose every text is wrapped in "[[" and "]]", no pane keeps a letter outside a wrapped
// part (the picture's numbers and the untitled picture's number are the program's), and each pane's
// text fits the pane beside its icon. The picture is calibrated: the pane names its pixel size's unit.
TEST_P(MenusTest, APseudoTranslatedTableLeavesNoEnglishOnTheStatusBar) {
  std::optional<zv::frame_test::PseudoTable> pseudo;
  pseudo.emplace();
  ASSERT_TRUE(pseudo->started());
  g_app.InstallTranslations();   // as start-up does, before the units are named
  zv::layers::BuildSystemUnits(nullptr, 0);
  CScopeView* view = OpenPicture(24, 3780);
  ASSERT_NE(view, nullptr);
  frame_->SendMessage(WM_COMMAND, IDM_SELECT_ALL, 0);
  zv::frame_test::PumpAppIdle(g_app, 60);
  CMFCStatusBar& bar = frame_->m_wndStatusBar;
  const std::span<const zv::StatusPane> arrangement = zv::StatusArrangement(1, GetParam());
  ASSERT_EQ(bar.GetCount(), static_cast<int>(arrangement.size()));
  std::string shown;
  for (const std::string& p : zv::frame_test::StatusBarProblems(bar, arrangement, {}, &shown)) ADD_FAILURE() << p;
  std::printf("status bar:%s\n", shown.c_str());
  EXPECT_NE(shown.find("[["), std::string::npos) << shown;
  if (!GetParam()) EXPECT_NE(shown.find(" [[p/m]]"), std::string::npos) << shown;   // the pixel size's unit
  CloseAllWindows();
  PdSetTranslation(nullptr);
  zv::layers::SetDialogTranslation(nullptr);
  zv::magn::SetMagnTranslation(nullptr);
  pseudo.reset();
  zv::layers::BuildSystemUnits(nullptr, 0);   // the units' English names again
}

INSTANTIATE_TEST_SUITE_P(Editions, MenusTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Astronomy" : "Microscope";
                         });

}   // namespace
