// The magnification dialog driven as a user drives it: clicks on the list and the buttons, answers
// to its questions, files picked for import and export; checked on the list, the buttons, the
// application's table and the file on disk.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "app/common/md5/md5.h"
#include "app/layers/core/value_text.h"
#include "app/views/magn/magn_dlg.h"
#include "app/views/magn/magn_file.h"
#include "resources/magn_res.h"
#include "tests/support/function_translation.h"
#include "tests/support/snapshot.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

using namespace zv::magn;

// Takes the place of the application object. AfxMessageBox ends in the virtual DoMessageBox, so
// each box is written down and answered at once instead of waiting for a user, which would stop
// the test.
class MagnTestApp : public CWinApp {
 public:
  MagnTestApp() : CWinApp(L"MagnWindowTest") {}
  std::vector<std::u16string> questions;
  int answer = IDYES;
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    // The prompt belongs to the caller, so its text is copied.
    questions.push_back(reinterpret_cast<const char16_t*>(prompt));
    return answer;
  }
};
// MFC takes the constructed CWinApp as the one AfxGetApp returns. Being a global, it exists before
// the first test runs.
MagnTestApp g_app;

// The helpers below post their clicks, so the handlers run only while messages are pumped here.
void Pump(DWORD ms = 60) {
  zv::test::PumpMessages(ms);
}

std::u16string U(const WCHAR* s) {
  return zv::test::U16(s);
}

// Paths as UTF-16 strings (the C++ library's std::wstring has 4-byte characters, unusable here).
using Path = std::u16string;
// The pointer belongs to p. Passing a temporary, as in W(TempPath(...)), works because it lives
// until the end of the full expression.
LPCWSTR W(const Path& p) {
  return reinterpret_cast<LPCWSTR>(p.c_str());
}

// GetTempPathW ends its result with a backslash, so the name can follow directly.
Path TempPath(const char16_t* name) {
  WCHAR dir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  return U(dir) + name;
}

// A file that cannot be opened and a file of 0 bytes both give an empty vector, so tests that need
// contents check the size as well.
std::vector<uint8_t> FileBytes(const Path& path) {
  std::vector<uint8_t> out;
  HANDLE f = ::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  DWORD size = ::GetFileSize(f, nullptr), read = 0;
  out.resize(size);
  ::ReadFile(f, out.data(), size, &read, nullptr);
  ::CloseHandle(f);
  // Cuts the buffer to what was really read, so a short read does not leave zeros at the end.
  out.resize(read);
  return out;
}

// CREATE_ALWAYS drops any older contents, so nothing of a longer file stays behind the new bytes.
void PutFile(const Path& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = ::CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(f);
}

// The index is set directly after the entries, without the check in SetCurrent, so a test can
// start from any index. Left out, it stays -1 as after Clear.
MagnTable Table(std::initializer_list<std::pair<const char16_t*, double>> entries, int32_t current = -1) {
  MagnTable t;
  for (const auto& [name, value] : entries) t.Add(value, name);
  t.current = current;
  return t;
}

// Stops at Count, that is at the first entry without a name.
std::vector<std::u16string> Names(const MagnTable& t) {
  std::vector<std::u16string> names;
  for (int i = 0; i < t.Count(); ++i) names.push_back(EntryName(t.entries[i]));
  return names;
}

// The dialog with the file pickers answered by the test.
class TestMagDlg : public CMagDlg {
 public:
  using CMagDlg::CMagDlg;
  // Set these before the click that needs them. An empty path makes the picker return false, as if
  // the user had cancelled it.
  Path import_path, export_path;
  // Counts both pickers, which shows whether a click got as far as choosing a file.
  int picks = 0;

 protected:
  bool ChooseImportFile(CString& path) override {
    ++picks;
    path = W(import_path);
    return !import_path.empty();
  }
  bool ChooseExportFile(CString& path) override {
    ++picks;
    path = W(export_path);
    return !export_path.empty();
  }
};

class MagDlgTest : public ::testing::Test {
 protected:
  // g_app outlives the single test, so the questions and the answer of the previous one are
  // removed here.
  void SetUp() override { g_app.questions.clear(), g_app.answer = IDYES; }
  // Creates the dialog modeless, so the test keeps control and pumps messages itself. The other
  // helpers use the two handles stored here and need Open first. A failing ASSERT_TRUE leaves only
  // Open, not the test that called it.
  void Open(TestMagDlg& dlg) {
    ASSERT_TRUE(dlg.Create(IDD_MAG));
    dlg.ShowWindow(SW_SHOW);
    Pump();
    hwnd_ = dlg.m_hWnd;
    list_ = ::GetDlgItem(hwnd_, IDC_MAG_LIST);
  }
  void Click(int id) {
    ::PostMessageW(::GetDlgItem(hwnd_, id), BM_CLICK, 0, 0);
    Pump();
  }
  // A mouse click on a row of the list.
  void ClickRow(int row) {
    // LVM_GETITEMRECT reads the wanted part of the row from r.left and then overwrites the whole
    // rectangle with coordinates.
    RECT r = {LVIR_LABEL, 0, 0, 0};
    ::SendMessageW(list_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    // Four pixels into the label and halfway down the row. Press and release are both queued
    // before pumping, so the list finds the release directly behind the press.
    const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
    ::PostMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(list_, WM_LBUTTONUP, 0, at);
    Pump();
  }
  std::vector<std::u16string> Rows(int column = 0) {
    std::vector<std::u16string> rows;
    const int n = static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      LVITEMW item = {};
      // iSubItem picks the column, while the row travels in the message's wParam. cchTextMax
      // counts the terminator, so at most 255 characters come back.
      item.iSubItem = column, item.pszText = text, item.cchTextMax = 256;
      ::SendMessageW(list_, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
      rows.push_back(U(text));
    }
    return rows;
  }
  // Starting at -1 searches from the first row; the result is -1 when no row is selected.
  int Selection() { return static_cast<int>(::SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_SELECTED)); }
  bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(hwnd_, id)) != FALSE; }
  // The order of the ids is the order of every expected list below, so a button added here changes
  // all of them.
  std::vector<bool> Buttons() {
    std::vector<bool> b;
    for (int id : {IDC_MAG_DELETE, IDC_MAG_UP, IDC_MAG_DOWN, IDC_MAG_CLEARALL, IDC_MAG_EXPORT})
      b.push_back(Enabled(id));
    return b;
  }
  HWND hwnd_ = nullptr, list_ = nullptr;
};

TEST_F(MagDlgTest, ReorderAndDeleteWorkOnACopyUntilOk) {
  MagnTable app = Table({{u"5X", 2000000}, {u"10X", 4000000}, {u"40X", 16000000}}, 2);
  // A full copy, compared byte for byte later to show that the application's table has not changed
  // before OK.
  const MagnTable before = app;
  TestMagDlg dlg(app);
  Open(dlg);
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"5X", u"10X", u"40X"}));
  // The expected text comes from FormatSingle with a default LayerState, so the check follows the
  // number format instead of fixing it here.
  EXPECT_EQ(Rows(1)[1], zv::layers::FormatSingle(zv::layers::LayerState(), 4000000));
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0));
  EXPECT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  // delete, up, down, clear, export
  EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false, true, true}));

  ClickRow(0);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Buttons(), (std::vector<bool>{true, false, true, true, true}));
  Click(IDC_MAG_DOWN);
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"10X", u"5X", u"40X"}));
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true, true, true}));
  SaveWindowPicture(hwnd_, "magnification-dialog");
  // The selection went along with 5X to row 1, so this second click moves the same entry on to the
  // last row, where Down is disabled. The two clicks on Up below bring it back to row 0.
  Click(IDC_MAG_DOWN);
  EXPECT_EQ(Selection(), 2);
  EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, true, true}));
  Click(IDC_MAG_UP);
  Click(IDC_MAG_UP);
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"5X", u"10X", u"40X"}));

  // the first of three deleted: the other two move up; "No" keeps it
  ClickRow(0);
  // The first click on Delete is answered with No and the second with Yes: two questions, but only
  // one entry gone.
  g_app.answer = IDNO;
  Click(IDC_MAG_DELETE);
  EXPECT_EQ(Rows().size(), 3u);
  g_app.answer = IDYES;
  Click(IDC_MAG_DELETE);
  EXPECT_EQ(g_app.questions.size(), 2u);
  EXPECT_EQ(g_app.questions[0], u"Delete the selected magnification entry?");
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"10X", u"40X"}));
  EXPECT_EQ(Names(dlg.Working()), (std::vector<std::u16string>{u"10X", u"40X"}));
  EXPECT_EQ(std::memcmp(app.entries.data(), before.entries.data(), sizeof app.entries), 0);   // not yet

  Click(IDOK);
  EXPECT_EQ(Names(app), (std::vector<std::u16string>{u"10X", u"40X"}));
  EXPECT_EQ(app.current, 2);   // the dialog never touches the index
  dlg.DestroyWindow();
}

TEST_F(MagDlgTest, OneEntryNeverMovesAndClearAllEmptiesTheList) {
  MagnTable app = Table({{u"10X", 4000000}});
  TestMagDlg dlg(app);
  Open(dlg);
  ClickRow(0);
  EXPECT_EQ(Buttons(), (std::vector<bool>{true, false, false, true, true}));

  g_app.answer = IDNO;
  Click(IDC_MAG_CLEARALL);
  EXPECT_EQ(Rows().size(), 1u);
  g_app.answer = IDYES;
  Click(IDC_MAG_CLEARALL);
  EXPECT_EQ(g_app.questions.back(), u"Delete all magnification entries?");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false, false, false}));
  // Cancel drops the emptied working copy, so the application's table still has its entry.
  Click(IDCANCEL);
  EXPECT_EQ(Names(app), (std::vector<std::u16string>{u"10X"}));
  dlg.DestroyWindow();
}

TEST_F(MagDlgTest, ImportAsksOnlyOverEntriesAndExportAlwaysStoresIndexZero) {
  const Path legacy = TempPath(u"legacy.magn"), damaged = TempPath(u"damaged.magn"),
             exported = TempPath(u"exported.magn");
  // the older integer layout with two records
  std::vector<uint8_t> old(kMagnFileSizeInt, 0);
  const char16_t* names[2] = {u"4X", u"100X"};
  for (int r = 0; r < 2; ++r) {
    // Only the low byte of each unit is written; the zeroed buffer supplies the high bytes, the
    // terminators and the index 0.
    for (int k = 0; names[r][k]; ++k) old[68 * r + 2 * k] = static_cast<uint8_t>(names[r][k]);
    const int32_t v = (r + 1) * 1000000;
    std::memcpy(&old[68 * r + 64], &v, 4);
  }
  // 69636 is 1024 * 68 bytes of records plus the 4 bytes of the index; the digest goes directly
  // behind.
  MD5Digest(old.data(), 69636, old.data() + 69636);
  PutFile(legacy, old);
  std::vector<uint8_t> bad = old;
  // Byte 100 lies in the second record, which covers 68 to 135. The digest stays the old one, so
  // the whole file is refused, not just that record.
  bad[100] ^= 1;
  PutFile(damaged, bad);

  MagnTable app = Table({{u"5X", 1}, {u"10X", 2}, {u"20X", 3}}, 2);
  TestMagDlg dlg(app);
  Open(dlg);
  dlg.import_path = legacy;
  g_app.answer = IDNO;
  Click(IDC_MAG_IMPORT);
  EXPECT_EQ(dlg.picks, 0);   // "No": no file dialog
  EXPECT_EQ(Rows().size(), 3u);
  g_app.answer = IDYES;
  Click(IDC_MAG_IMPORT);
  EXPECT_EQ(g_app.questions.back(), u"Importing replaces the current magnification entries. Continue?");
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"4X", u"100X"}));   // nothing of the third entry is left
  EXPECT_EQ(Rows(1)[1], zv::layers::FormatSingle(zv::layers::LayerState(), 2000000));

  dlg.export_path = exported;
  Click(IDC_MAG_EXPORT);
  std::vector<uint8_t> out = FileBytes(exported);
  ASSERT_EQ(out.size(), 73748u);
  // A start value no export writes, so the 0 below must come from the file. The application's
  // index is 2 at this point and does not reach the export.
  int32_t index = -9;
  std::memcpy(&index, &out[73728], 4);
  EXPECT_EQ(index, 0);
  MagnTable back;
  ASSERT_TRUE(ReadMagnBytes(out.data(), out.size(), back));
  EXPECT_EQ(Names(back), (std::vector<std::u16string>{u"4X", u"100X"}));
  // an export that cannot be written says so
  const size_t before_failure = g_app.questions.size();
  dlg.export_path = TempPath(u"no-such-folder-zv\\exported.magn");
  Click(IDC_MAG_EXPORT);
  ASSERT_EQ(g_app.questions.size(), before_failure + 1);
  EXPECT_EQ(g_app.questions.back(), u"The file \"" + dlg.export_path + u"\" could not be saved.");

  // a damaged file empties the working table; importing into an empty table asks nothing
  dlg.import_path = damaged;
  Click(IDC_MAG_IMPORT);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false, false, false}));
  // Counted after the damaged import, so anything reported for that file is not mistaken for a
  // question from the next one.
  const size_t asked = g_app.questions.size();
  dlg.import_path = legacy;
  Click(IDC_MAG_IMPORT);
  EXPECT_EQ(g_app.questions.size(), asked);
  EXPECT_EQ(Rows().size(), 2u);

  // Two imports and an emptied list all happened in the working copy, so Cancel must leave the
  // three entries the dialog was opened with.
  Click(IDCANCEL);
  EXPECT_EQ(Names(app), (std::vector<std::u16string>{u"5X", u"10X", u"20X"}));
  dlg.DestroyWindow();
  for (const auto& p : {legacy, damaged, exported}) ::DeleteFileW(W(p));
}

// A global, because RecordDialog is a plain function pointer with no place for a context. The test
// clears it first.
std::vector<std::u16string> g_translated_dialogs;
void WINAPI RecordDialog(HWND, const WCHAR* key) {
  g_translated_dialogs.push_back(U(key));
}
// Covers both ways of having no translation: null for an unknown key and an empty text for a known
// one. The test expects the built-in English question for the empty one.
const WCHAR* GermanText(const char* key) {
  const std::string k = key;
  if (k == "ids_mag_column0") return L"Name";
  if (k == "ids_mag_column1") return L"Pixel/Meter";
  if (k == "ids_mag_deleteallitem") return L"Alle l\u00F6schen?";
  if (k == "ids_mag_deleteitem") return L"";   // empty: the built-in text stays
  return nullptr;
}

TEST_F(MagDlgTest, TextsComeFromTheTranslationWhereItHasThem) {
  g_translated_dialogs.clear();
  const zv::test::FunctionTranslation german{&RecordDialog, &GermanText};
  SetMagnTranslation(&german);
  MagnTable app = Table({{u"10X", 4000000}});
  TestMagDlg dlg(app);
  Open(dlg);
  EXPECT_EQ(g_translated_dialogs, (std::vector<std::u16string>{u"IDD_MAG"}));
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0));
  WCHAR title[64] = {};
  HDITEMW item = {};
  item.mask = HDI_TEXT, item.pszText = title, item.cchTextMax = 64;
  ::SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(U(title), u"Pixel/Meter");
  g_app.answer = IDNO;
  // Answered with No, so the row is still there to be selected for the second question.
  Click(IDC_MAG_CLEARALL);
  ClickRow(0);
  Click(IDC_MAG_DELETE);
  EXPECT_EQ(g_app.questions,
            (std::vector<std::u16string>{u"Alle l\u00F6schen?", u"Delete the selected magnification entry?"}));
  dlg.DestroyWindow();
  // german is a local variable, so the pointer to it is taken back before it goes. Later tests get
  // the built-in texts again.
  SetMagnTranslation(nullptr);
}

TEST_F(MagDlgTest, ListAndButtonsFollowAWiderDialog) {
  MagnTable app = Table({{u"10X", 4000000}});
  TestMagDlg dlg(app);
  Open(dlg);
  // Converts the screen rectangle into the dialog's client coordinates, so that only movement
  // inside the dialog counts. The rectangle is mapped as two points.
  auto rect = [&](int id) {
    CRect r;
    ::GetWindowRect(::GetDlgItem(hwnd_, id), &r);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const CRect ok = rect(IDOK), list = rect(IDC_MAG_LIST), exp = rect(IDC_MAG_EXPORT);
  CRect w;
  dlg.GetWindowRect(&w);
  // 40 wider and 20 taller: the buttons keep their size and top and move right by 40, while the
  // list keeps its top left corner and grows by both amounts.
  dlg.MoveWindow(w.left, w.top, w.Width() + 40, w.Height() + 20);
  Pump();
  EXPECT_EQ(rect(IDOK), CRect(ok.left + 40, ok.top, ok.right + 40, ok.bottom));
  EXPECT_EQ(rect(IDC_MAG_EXPORT), CRect(exp.left + 40, exp.top, exp.right + 40, exp.bottom));
  EXPECT_EQ(rect(IDC_MAG_LIST), CRect(list.left, list.top, list.right + 40, list.bottom + 20));
  dlg.DestroyWindow();
}

// The Magnification command, run modally: the user's clicks arrive while the dialog's own loop runs.
struct Script {
  // A positive number is the id of a button to click; a negative one selects a row, so -1 means
  // row 0 and -3 means row 2.
  std::vector<int> clicks;
  size_t next = 0;
};
// A timer procedure gets no pointer of its own, so the script has to be a global.
Script g_script;

// Plays one step per timer tick. The dialog's modal loop dispatches the timer messages, which is
// how clicks arrive while RunMagnificationCommand has not yet returned.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dlg = ::FindWindowW(nullptr, L"Magnification");
  // Ticks that come before the dialog is visible use up no step; the window is found by its title.
  if (dlg == nullptr || !::IsWindowVisible(dlg) || g_script.next >= g_script.clicks.size()) return;
  const int id = g_script.clicks[g_script.next++];
  if (id > 0) {
    ::PostMessageW(::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
  } else {   // select row -id - 1
    HWND list = ::GetDlgItem(dlg, IDC_MAG_LIST);
    LVITEMW item = {};
    // stateMask names the bits to change and state gives their new values, so the row becomes both
    // selected and focused.
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, -id - 1, reinterpret_cast<LPARAM>(&item));
  }
  // A timer without a window gets its id from the system, so the id handed to this procedure is
  // the one to stop.
  if (g_script.next >= g_script.clicks.size()) ::KillTimer(nullptr, timer);
}

// The script and the timer must be ready before the command starts, because it returns only when
// the dialog closes. The last step therefore has to be IDOK or IDCANCEL: the timer ends with it,
// and a dialog still open would wait forever.
void RunScripted(std::vector<int> clicks) {
  g_script = {std::move(clicks), 0};
  ::SetTimer(nullptr, 0, 100, DriveDialog);
  RunMagnificationCommand(nullptr);
}

TEST_F(MagDlgTest, CommandSavesOnOkAndLeavesTheFileAsItWasOnCancel) {
  // Comes before any use of the path, so that loading and saving below work in this test's own
  // folder.
  SetMagnFolderNames("ZvMagnTest", "MagnWindowTest");
  const Path path = MagnFilePath(true);
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.find(u"\\ZvMagnTest\\MagnWindowTest\\zv_magn_window_test.magn"), Path::npos);
  AppMagnTable() = Table({{u"5X", 1e6}, {u"10X", 2e6}, {u"40X", 8e6}}, 2);
  MagnSaveTable();
  const std::vector<uint8_t> saved = FileBytes(path);
  ASSERT_EQ(saved.size(), 73748u);

  // Selects the first row, deletes it with the Yes set in SetUp, then cancels: neither the file
  // nor the application's table may change.
  RunScripted({-1, IDC_MAG_DELETE, IDCANCEL});
  EXPECT_EQ(FileBytes(path), saved);
  EXPECT_EQ(Names(AppMagnTable()).size(), 3u);

  // OK after deleting the last entry: the index 2 is clamped to the new last entry and saved
  RunScripted({-3, IDC_MAG_DELETE, IDOK});
  EXPECT_EQ(Names(AppMagnTable()), (std::vector<std::u16string>{u"5X", u"10X"}));
  EXPECT_EQ(AppMagnTable().current, 1);
  MagnTable reread;
  const std::vector<uint8_t> after = FileBytes(path);
  ASSERT_EQ(after.size(), 73748u);
  ASSERT_TRUE(ReadMagnBytes(after.data(), after.size(), reread));
  EXPECT_EQ(Names(reread), (std::vector<std::u16string>{u"5X", u"10X"}));
  EXPECT_EQ(reread.current, 1);

  // a flipped byte: the next start begins with an empty table
  std::vector<uint8_t> flipped = after;
  // Byte 40000 lies in entry 555 (555 * 72 = 39960), which is free. Damage in an unused entry
  // still makes the digest fail.
  flipped[40000] ^= 0x10;
  PutFile(path, flipped);
  // Something other than an empty table, so the checks below show that loading cleared it and did
  // not merely leave it alone.
  AppMagnTable() = Table({{u"stale", 1}}, 0);
  MagnLoadTable();
  EXPECT_EQ(AppMagnTable().Count(), 0);
  EXPECT_EQ(AppMagnTable().current, -1);
  EXPECT_EQ(MagnGetPixelSize(2048, 1024), 0);
  ::DeleteFileW(W(path));
}

TEST(MagnFileTest, AFailedSaveKeepsTheOldFileAndBadFilesReadAsAnEmptyTable) {
  const Path path = TempPath(u"keep.magn");
  MagnTable t = Table({{u"10X", 4e6}}, 0);
  ASSERT_TRUE(MagnWriteFile(t, 0, W(path)));
  const std::vector<uint8_t> good = FileBytes(path);
  // the target is open elsewhere without sharing: it cannot be replaced, and stays whole
  HANDLE lock = ::CreateFileW(W(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Opened with share mode 0, the file admits nobody else until the handle is closed. Without the
  // handle the next check would prove nothing.
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  MagnTable other = Table({{u"other", 1}}, 0);
  EXPECT_FALSE(MagnWriteFile(other, 0, W(path)));
  ::CloseHandle(lock);
  // Read only after the handle is closed; before that FileBytes could not open the file either and
  // would return an empty vector.
  EXPECT_EQ(FileBytes(path), good);
  // and no temporary file is left beside it
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(W(TempPath(u"mgn*.tmp")), &found);
  // The pattern looks at the whole temp folder, so a matching file left there by something else
  // fails this check too.
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  // files of 0 bytes, one byte short and one byte long read as an empty table
  for (size_t size : {size_t(0), good.size() - 1, good.size() + 1}) {
    std::vector<uint8_t> bytes = good;
    // Shortens the good file or adds one zero byte behind it; the bytes in between stay valid, so
    // the length alone is at fault.
    bytes.resize(size, 0);
    PutFile(path, bytes);
    MagnTable read = Table({{u"before", 1}}, 0);
    EXPECT_FALSE(MagnReadFile(read, W(path))) << size;
    EXPECT_EQ(read.Count(), 0) << size;
    EXPECT_EQ(read.current, -1) << size;
  }
  MagnTable none = Table({{u"before", 1}}, 0);
  EXPECT_FALSE(MagnReadFile(none, W(TempPath(u"missing.magn"))));
  EXPECT_EQ(none.Count(), 0);
  // a folder that does not exist: nothing written, no crash
  EXPECT_FALSE(MagnWriteFile(t, 0, L"Z:\\no\\such\\folder\\x.magn"));
  ::DeleteFileW(W(path));
}

}   // namespace
