// Capture naming as a user meets it: record names in a real folder (counter, rename dialog and its
// collisions, refused names and folders, each with its message), the prefix of quick-save names, and
// the time-lapse and sequence options dialogs driven by posted input.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "app/common/settings/tests/memory_profile.h"
#include "app/image/save/pictio_save.h"
#include "app/views/dialogs/image_dialogs_res.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/naming/naming_res.h"
#include "app/views/view/view_services.h"
#include "tests/support/dialog_player.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"

namespace {

using namespace zv::test;

// Message boxes are recorded, not shown.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"NamingTest") {}
  // AfxMessageBox ends up in this override of the application object. Answering IDOK at once lets
  // the code under test run on without a user, and the text stays available for the checks.
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    return IDOK;
  }
  std::vector<std::u16string> messages;
};
// MFC expects one application object per process, so it is a global and its message list is shared
// by the tests; SetUp empties it.
TestApp g_app;

using MemoryProfile = zv::test::MemoryProfile;

// Both character types are 16 bits wide on Windows, so the cast changes no data. The pointer
// belongs to s: a temporary argument is good only until the end of the calling expression.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

void Touch(const std::u16string& path) {
  // CREATE_ALWAYS also empties a file that is already there. A failed assertion leaves this helper
  // only, not the test that called it.
  HANDLE h = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// Returns an existing, emptied folder below the user's temp folder. The last letter comes from the
// tick count, so there are just 26 names and a folder of an earlier run can come up again; its
// files are therefore deleted first.
std::u16string FreshFolder(const std::u16string& name) {
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::u16string dir = reinterpret_cast<const char16_t*>(temp);
  dir += u"naming-" + name + u"-" + std::u16string(1, static_cast<char16_t>(u'a' + GetTickCount() % 26));
  std::u16string pattern = dir + u"\\*";
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(W(pattern), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // The listing also yields "." and "..", on which DeleteFileW simply fails. Subfolders stay
      // as well.
      DeleteFileW(W(dir + u"\\" + reinterpret_cast<const char16_t*>(fd.cFileName)));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  // Fails harmlessly when the folder is left from an earlier run, since it has been emptied above.
  CreateDirectoryW(W(dir), nullptr);
  return dir;
}

// Wraps BuildRecordFileName so that a refusal or a cancel reads as an empty string. The two limits
// are optional and are passed through as they come, null included.
std::u16string Record(BOOL allow_rename, int* seconds = nullptr, int* frames = nullptr) {
  WCHAR path[MAX_PATH] = {};
  if (!BuildRecordFileName(path, seconds, frames, allow_rename)) return u"";
  return reinterpret_cast<const char16_t*>(path);
}

class Naming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadLibraryW(L"pictio.dll"); }
  void SetUp() override {
    // The services get plain pointers to a member of this fixture, which is why TearDown must
    // clear them before the profile is destroyed.
    zv::views::Services().profile = &profile_;
    zv::views::Services().profile_writer = &profile_;
    g_app.messages.clear();
  }
  void TearDown() override {
    zv::views::Services().profile = nullptr;
    zv::views::Services().profile_writer = nullptr;
  }
  MemoryProfile profile_;
};

TEST_F(Naming, CounterNamesRunOnPastTheFilesInTheFolder) {
  const std::u16string dir = FreshFolder(u"counter");
  for (const char16_t* n : {u"Sun-0001.ser", u"Sun-0002.ser", u"Sun-0003.ser"}) Touch(dir + u"\\" + n);
  profile_.texts["Record/Path"] = dir;
  profile_.texts["Record/Title"] = u" Sun ";
  profile_.ints["Record/bLimitFrame"] = 1;
  profile_.ints["Record/LimitFrame"] = 2000000;
  // Starting from -1 proves that the call writes the 0 which stands for no time limit.
  int seconds = -1, frames = -1;
  // The rename dialog is allowed here but stays away, because the profile does not switch it on.
  const std::u16string first = Record(TRUE, &seconds, &frames);
  // The record counter belongs to the process and only grows, so 0004 is reached only if it stands
  // at 3 or lower when this test starts.
  EXPECT_EQ(first, dir + u"\\Sun-0004.ser");
  EXPECT_EQ(seconds, 0) << "no time limit set";
  EXPECT_EQ(frames, 1000000);
  Touch(first);
  EXPECT_EQ(Record(FALSE), dir + u"\\Sun-0005.ser");
  EXPECT_TRUE(g_app.messages.empty());
}

TEST_F(Naming, TheRenameDialogsNameTakesACollisionNumber) {
  const std::u16string dir = FreshFolder(u"rename");
  Touch(dir + u"\\jupiter run.ser");
  profile_.texts["Record/Path"] = dir;
  profile_.ints["Record/ShowRenameDlg"] = 1;
  std::u16string proposed;
  // The steps act on the open dialog one after another. Typing and OK are separate steps, and the
  // blanks typed around the name must be gone from the path.
  const std::u16string path = PlayDialog(L"Rename",
                                         {[&](HWND d) {
                                            proposed = ItemText(d, IDC_RENAME_EDIT);
                                            TypeInto(d, IDC_RENAME_EDIT, L"  jupiter run ");
                                          },
                                          [](HWND d) { ClickItem(d, IDOK); }},
                                         [] { return Record(TRUE); });
  // Only the length is checked, since the number itself depends on how many names earlier tests
  // have used.
  EXPECT_EQ(proposed.size(), 4u) << "the counter name, without its extension";
  EXPECT_EQ(path, dir + u"\\jupiter run(1).ser");

  EXPECT_EQ(PlayDialog(L"Rename", {[](HWND d) { ClickItem(d, IDCANCEL); }}, [] { return Record(TRUE); }), u"")
      << "Cancel starts no recording";
  EXPECT_TRUE(g_app.messages.empty()) << "a cancel is no error";
  EXPECT_NE(Record(FALSE), u"") << "a caller that allows no dialog gets a name without one";
}

TEST_F(Naming, UnsafeTitlesAndTooLongNamesAreRefusedWithAMessage) {
  const std::u16string dir = FreshFolder(u"refuse");
  profile_.texts["Record/Path"] = dir;
  // With the default counter format the full name would be "CON-0001", which is no device name.
  // The refusal therefore shows that the title is checked by itself, before the number is added.
  for (const char16_t* title : {u"..\\up", u"a:b", u"CON", u"lpt1"}) {
    g_app.messages.clear();
    profile_.texts["Record/Title"] = title;
    EXPECT_EQ(Record(FALSE), u"") << std::string(title, title + 3);
    ASSERT_EQ(g_app.messages.size(), 1u);
    EXPECT_NE(g_app.messages[0].find(title), std::u16string::npos) << "the message names what was refused";
  }
  g_app.messages.clear();
  // 255 characters and "-0001" already make 260, before the folder and the extension are counted.
  profile_.texts["Record/Title"] = std::u16string(255, u'x');
  EXPECT_EQ(Record(FALSE), u"");
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"259"), std::u16string::npos);

  // A folder below a file cannot be made: the refusal says so and why.
  g_app.messages.clear();
  // A plain file takes the place of a parent folder, so creating "rec" below it has to fail.
  Touch(dir + u"\\blocker");
  profile_.texts["Record/Title"] = u"Sun";
  profile_.texts["Record/Path"] = dir + u"\\blocker\\rec";
  EXPECT_EQ(Record(FALSE), u"");
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"cannot be made:\n"), std::u16string::npos)
      << std::string(g_app.messages[0].begin(), g_app.messages[0].end());
  // Comparing lengths shows that some text follows the fixed part without depending on its
  // wording.
  EXPECT_GT(g_app.messages[0].size(), (u"The record folder \"" + dir + u"\\blocker\\rec\" cannot be made:\n").size())
      << "a reason follows";
}

TEST_F(Naming, QuickSaveNamesKeepThePrefixOnACollision) {
  const std::u16string dir = FreshFolder(u"quick");
  Touch(dir + u"\\Moon-0001.jpg");
  // This choice is kept outside the fixture, so the prefix is set back to empty at the end;
  // otherwise "Moon" would carry over into later tests.
  RememberCaptureNaming(0, 4, L"jpg", L"Moon");
  zv::views::ViewServices& svc = zv::views::Services();
  WCHAR out[MAX_PATH];
  zv::PictioEntries none{};
  ASSERT_TRUE(zv::BuildAutoFileName(out, W(dir), 0, false, false, 1, nullptr, svc.auto_names, svc.counter, none));
  // Quick-save names count their collisions from 2, whereas record names start with "(1)".
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), dir + u"\\Moon-0001(2).jpg");
  RememberCaptureNaming(0, 4, L"jpg", L"");
}

TEST_F(Naming, TimeLapseDialogRefusesACountOfZeroAndStoresItsValues) {
  const std::u16string dir = FreshFolder(u"lapse");
  profile_.texts["Auto/Path"] = dir;
  // Starts in the every-frame mode, so that the first step can see the time slot disabled and the
  // second can see it enabled by the click.
  profile_.ints["Auto/CaptureAll"] = 1;
  CAutoDlg dlg(nullptr, FALSE);
  std::u16string sample;
  const INT_PTR result = PlayDialog(L"Time-lapse (Auto Capture)",
                                    {[&](HWND d) {
                                       EXPECT_EQ(ItemText(d, IDC_NAMING_FOLDER), dir);
                                       EXPECT_FALSE(ItemEnabled(d, IDC_NAMING_SLOT)) << "every frame: no time slot";
                                       ClickItem(d, IDC_NAMING_TIME_SLOT);
                                     },
                                     [&](HWND d) {
                                       EXPECT_TRUE(ItemEnabled(d, IDC_NAMING_SLOT));
                                       TypeInto(d, IDC_NAMING_PREFIX, L"Moon");
                                       TypeInto(d, IDC_NAMING_TIMES, L"0");
                                     },
                                     [&](HWND d) {
                                       // Read one step after the typing, when the dialog has had
                                       // the chance to rebuild its sample from the new prefix.
                                       sample = ItemText(d, IDC_NAMING_SAMPLE);
                                       SaveScreenPicture("naming-time-lapse");
                                       // The count is still 0, so this OK must only produce the
                                       // message and leave the dialog open for the next step.
                                       ClickItem(d, IDOK);
                                     },
                                     [&](HWND d) {
                                       EXPECT_EQ(g_app.messages.size(), 1u) << "the count of 0 is refused";
                                       TypeInto(d, IDC_NAMING_TIMES, L"3");
                                       ClickItem(d, IDOK);
                                     }},
                                    [&] { return dlg.DoModal(); });
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], u"The value is out of range.");
  // The rest of the sample is left unchecked, as only the prefix matters here.
  EXPECT_EQ(sample.substr(0, 5), u"Moon-");
  EXPECT_EQ(profile_.ints["Auto/Times"], 3);
  EXPECT_EQ(profile_.ints["Auto/CaptureAll"], 0);
  EXPECT_EQ(dlg.m_Times, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dlg.m_Folder)), dir);
  EXPECT_EQ(g_CaptureNaming.title, u"Moon");
  RememberCaptureNaming(0, 4, L"jpg", L"");
}

TEST_F(Naming, SequenceOptionsShownInWindowsStoreOnlyTheMode) {
  profile_.ints["SequenceOptions/seqmode"] = 1;
  // The running mode and the stored one both start switched on, so the two checks for off at the
  // end prove a change in each.
  SetSequenceMode(true);
  profile_.texts["Auto/Path"] = FreshFolder(u"seq");
  CSequenceOptionsDlg dlg(nullptr, FALSE);
  const INT_PTR result = PlayDialog(L"Sequence Options",
                                    {[](HWND d) {
                                       EXPECT_TRUE(ItemEnabled(d, IDC_NAMING_FOLDER));
                                       ClickItem(d, IDC_NAMING_SHOW_WINDOW);
                                     },
                                     [](HWND d) {
                                       // The click on the window choice must have disabled the
                                       // folder field by now.
                                       EXPECT_FALSE(ItemEnabled(d, IDC_NAMING_FOLDER));
                                       SaveScreenPicture("naming-sequence-options");
                                       ClickItem(d, IDOK);
                                     }},
                                    [&] { return dlg.DoModal(); });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(profile_.ints["SequenceOptions/seqmode"], 0);
  EXPECT_FALSE(SequenceModeOn());
  EXPECT_EQ(profile_.texts.count("Auto/Path"), 1u);
  // The one text is the folder set above, so a size of 1 means that OK added no other text.
  EXPECT_EQ(profile_.texts.size(), 1u) << "nothing but the mode is stored";
}

}   // namespace
