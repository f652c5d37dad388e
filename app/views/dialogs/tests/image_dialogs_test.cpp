// The image windows' dialogs run modally and driven by posted input, as the user works them.
#include "app/views/dialogs/image_dialogs.h"

#include <commctrl.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/common/settings/tests/memory_profile.h"
#include "app/views/dialogs/image_dialogs_res.h"
#include "app/views/dialogs/save_dlg.h"
#include "tests/support/dialog_player.h"
#include "tests/support/function_translation.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace zv::views {
namespace {

// Message boxes are recorded and answered from a list, not shown.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"ImageDialogsTest") {}
  // Takes the answers from the front, one for each box. With the list used up it gives IDOK, which
  // CSaveDlg does not take for a Yes, so an unplanned question keeps the save dialog open.
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    types.push_back(type);
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<std::u16string> messages;
  std::vector<UINT> types;
  std::vector<int> answers;
};
// Constructed before the tests run, as the framework's one application object. The AfxMessageBox
// call in CSaveDlg ends up in its DoMessageBox, which keeps a real message box from blocking the
// test.
TestApp g_app;

using MemoryProfile = zv::test::MemoryProfile;

// The template keys in the order the dialogs opened, so front() is the first dialog of a test and
// back() the latest.
std::vector<std::u16string> g_translated;
void WINAPI RecordTranslation(HWND, const WCHAR* key) {
  g_translated.push_back(reinterpret_cast<const char16_t*>(key));
}

using namespace zv::test;

// DoModal blocks until the dialog ends, so it runs inside the callback while the steps work the
// open dialog. The result is DoModal's own.
INT_PTR RunPlayed(CDialog& dlg, const WCHAR* caption, std::vector<DialogStep> steps) {
  return PlayDialog(caption, std::move(steps), [&] { return dlg.DoModal(); });
}

class ImageDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The dialogs hold sliders and spin controls. Their window classes have to be registered
    // first, or a template that uses them cannot be created.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
  }
  // The list is emptied for each test, so comparing it with a single key also proves that the
  // dialog translated itself exactly once.
  void SetUp() override {
    g_translated.clear();
    SetImageDialogTranslation(&recording_);
  }
  // Takes the pointer to recording_ back while the object still exists; the fixture's members are
  // destroyed after TearDown.
  void TearDown() override { SetImageDialogTranslation(nullptr); }
  const zv::test::FunctionTranslation recording_{RecordTranslation, nullptr};
};

TEST_F(ImageDialogs, SaveFilesPromptStoresEachAnswerAndEscapeKeepsThePrevious) {
  const struct {
    int button;
    int answer;
  } cases[] = {{IDC_PROMPT_YES, 1},    {IDC_PROMPT_NO, 2},    {IDC_PROMPT_CANCEL, 3},
               {IDC_PROMPT_YESALL, 4}, {IDC_PROMPT_NOALL, 5}, {IDC_PROMPT_BATCH, 6}};
  for (const auto& c : cases) {
    // Reset before each button, so that an answer left by the previous round cannot pass for this
    // one.
    g_SavePromptAnswer = 0;
    CPromptSaveDlg dlg;
    EXPECT_EQ(RunPlayed(dlg, L"Save Files", {[&](HWND d) { ClickItem(d, c.button); }}), IDOK);
    EXPECT_EQ(g_SavePromptAnswer, c.answer);
  }
  // Six prompts have opened by now; this looks at the key of the first.
  EXPECT_EQ(g_translated.front(), u"IDD_PROMTSAVE");
  CPromptSaveDlg escaped;
  EXPECT_EQ(RunPlayed(escaped, L"Save Files", {[](HWND d) { PressKey(GetDlgItem(d, IDC_PROMPT_YES), VK_ESCAPE); }}),
            IDCANCEL);
  // The last round of the loop clicked Batch Save and left 6. Escape must not change it, neither
  // to 0 nor to the 3 of the Cancel button.
  EXPECT_EQ(g_SavePromptAnswer, 6);
}

TEST_F(ImageDialogs, QuickSaveRenameEditsTheNameAndKeepsTheExtension) {
  // The folder is dropped and the rest split at the dot: "0001" goes into the edit box and ".tft"
  // is kept apart. Each step below types a name, and the step after it checks how OK reacted.
  CQuicksaveRenameDlg dlg(u"C:\\pics\\0001.tft");
  const INT_PTR result = RunPlayed(dlg, L"Rename",
                                   {[](HWND d) {
                                      EXPECT_EQ(ItemText(d, IDC_RENAME_EDIT), u"0001");
                                      EXPECT_TRUE(ItemEnabled(d, IDOK));
                                      TypeInto(d, IDC_RENAME_EDIT, L"   ");
                                    },
                                    [](HWND d) {
                                      EXPECT_FALSE(ItemEnabled(d, IDOK)) << "spaces only";
                                      TypeInto(d, IDC_RENAME_EDIT, L"..\\up");
                                    },
                                    [](HWND d) {
                                      EXPECT_FALSE(ItemEnabled(d, IDOK)) << "a path separator";
                                      TypeInto(d, IDC_RENAME_EDIT, L"nul");
                                    },
                                    [](HWND d) {
                                      EXPECT_FALSE(ItemEnabled(d, IDOK)) << "a device name";
                                      // The dialog has to survive this key: if Enter closed it
                                      // with the bad name, the steps that follow would have no
                                      // dialog to work on.
                                      PressKey(GetDlgItem(d, IDC_RENAME_EDIT), VK_RETURN);   // Enter does nothing now
                                      // Two spaces on either side, to show that OK becomes enabled
                                      // by the trimmed name and that the trimmed name is what is
                                      // returned.
                                      TypeInto(d, IDC_RENAME_EDIT, L"  slide 7  ");
                                    },
                                    [](HWND d) {
                                      EXPECT_TRUE(ItemEnabled(d, IDOK));
                                      ClickItem(d, IDOK);
                                    }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.Name(), u"slide 7");
  EXPECT_EQ(dlg.Extension(), u".tft");
  // The folder is given without a trailing backslash; JoinedPath puts in the separator and adds
  // the kept extension.
  EXPECT_EQ(dlg.JoinedPath(u"C:\\pics"), u"C:\\pics\\slide 7.tft");
  EXPECT_EQ(g_translated, std::vector<std::u16string>{u"IDD_QUICKSAVERENAME"});

  // The recording's dialog takes the name whole, with no path or extension to split off, and
  // Cancel hands it back unchanged.
  CRecordRenameDlg record(u"capture");
  EXPECT_EQ(RunPlayed(record, L"Rename", {[](HWND d) { ClickItem(d, IDCANCEL); }}), IDCANCEL);
  EXPECT_EQ(record.Name(), u"capture");
}

TEST_F(ImageDialogs, TftDialogFollowsTheCompressionAndStoresOnlyWhenAsked) {
  MemoryProfile profile;
  profile.ints["Settings/TftCompress"] = 2;
  profile.ints["Settings/TftCompressRatio"] = 160;   // clamped to 100 when read
  // The same profile serves as reader and writer, so the checks on it below see what the dialog
  // stored.
  CTftDlg dlg(FALSE, &profile, &profile);
  EXPECT_EQ(dlg.m_quality, 100);
  const INT_PTR result = RunPlayed(dlg, L"TFT",
                                   {[](HWND d) {
                                      EXPECT_EQ(SendDlgItemMessageW(d, IDC_TFT_COMPRESSION, CB_GETCURSEL, 0, 0), 2);
                                      EXPECT_EQ(ItemText(d, IDC_TFT_QUALITY), u"100");
                                      EXPECT_TRUE(ItemEnabled(d, IDC_TFT_SLIDER));
                                      EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_TFT_ASDEFAULT)));
                                      // The edit box and the slider follow each other: 40 typed
                                      // here has to appear on the slider in the next step, and the
                                      // slider's move to 41 has to appear in the edit box after
                                      // that.
                                      TypeInto(d, IDC_TFT_QUALITY, L"40");
                                    },
                                    [](HWND d) {
                                      EXPECT_EQ(SendDlgItemMessageW(d, IDC_TFT_SLIDER, TBM_GETPOS, 0, 0), 40);
                                      SetFocus(GetDlgItem(d, IDC_TFT_SLIDER));
                                      PressKey(GetDlgItem(d, IDC_TFT_SLIDER), VK_RIGHT);   // the slider one step up
                                    },
                                    [](HWND d) {
                                      EXPECT_EQ(ItemText(d, IDC_TFT_QUALITY), u"41");
                                      SetFocus(GetDlgItem(d, IDC_TFT_COMPRESSION));
                                      // In the closed list the Up key selects the entry before, so
                                      // the index goes from 2 to 1. The quality controls belong to
                                      // JPEG and must then be disabled.
                                      PressKey(GetDlgItem(d, IDC_TFT_COMPRESSION), VK_UP);   // JPEG -> Lossless
                                    },
                                    [](HWND d) {
                                      EXPECT_EQ(SendDlgItemMessageW(d, IDC_TFT_COMPRESSION, CB_GETCURSEL, 0, 0), 1);
                                      EXPECT_FALSE(ItemEnabled(d, IDC_TFT_SLIDER));
                                      EXPECT_FALSE(ItemEnabled(d, IDC_TFT_QUALITY));
                                      ClickItem(d, IDOK);
                                    }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.m_compression, 1);
  // The dialog returned 1 while the profile still holds 2. The next dialog depends on this: it
  // opens with JPEG, so its quality box accepts input.
  EXPECT_EQ(profile.ints["Settings/TftCompress"], 2) << "not ticked: the settings stay";
  EXPECT_EQ(g_translated, std::vector<std::u16string>{u"IDD_TFT"});

  // Ticked, JPEG with three digits beyond 100: the quality stored and returned is 100.
  CTftDlg ticked(FALSE, &profile, &profile);
  // Three steps: tick the default box, type 999, press OK. The compression is left as read from
  // the profile, which is 2.
  RunPlayed(ticked, L"TFT",
            {[](HWND d) { ClickItem(d, IDC_TFT_ASDEFAULT); }, [](HWND d) { TypeInto(d, IDC_TFT_QUALITY, L"999"); },
             [](HWND d) { ClickItem(d, IDOK); }});
  EXPECT_EQ(ticked.m_compression, 2);
  EXPECT_EQ(ticked.m_quality, 100);
  // The profile held 160 until now, so 100 shows both that the tick caused a store and that the
  // value was clamped before it.
  EXPECT_EQ(profile.ints["Settings/TftCompressRatio"], 100);

  // Defaults mode (the preferences): no check box, "Defaults" brings lossless at 75, and it is stored.
  CTftDlg prefs(TRUE, &profile, &profile);
  // The profile now holds JPEG at quality 100, so the 75 seen after "Defaults" comes from the
  // button and not from the stored settings.
  RunPlayed(prefs, L"TFT",
            {[](HWND d) {
               EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_TFT_ASDEFAULT)));
               ClickItem(d, IDC_TFT_DEFAULTS);
             },
             [](HWND d) {
               EXPECT_EQ(ItemText(d, IDC_TFT_QUALITY), u"75");
               EXPECT_EQ(SendDlgItemMessageW(d, IDC_TFT_SLIDER, TBM_GETPOS, 0, 0), 75);
               ClickItem(d, IDOK);
             }});
  // Went from 2 to 1 with no box ticked: in defaults mode OK alone stores the choice.
  EXPECT_EQ(profile.ints["Settings/TftCompress"], 1);
}

TEST_F(ImageDialogs, TftReminderWritesAtOnceAndTellsTheChoice) {
  MemoryProfile profile;
  CSftDlg cancelled(&profile);
  EXPECT_EQ(RunPlayed(cancelled, L"tft Format",
                      {[](HWND d) { ClickItem(d, IDC_SFT_NOREMIND); }, [](HWND d) { ClickItem(d, IDCANCEL); }}),
            IDCANCEL);
  EXPECT_EQ(cancelled.m_result, 2);
  // The tick was stored although the dialog was cancelled afterwards. at() matters here:
  // operator[] would create a missing entry as 0 and the check would pass without a write.
  EXPECT_EQ(profile.ints.at("Settings/RemindSaveNotSft"), 0);
  CSftDlg reselect(&profile);
  // Choosing another format ends the dialog with IDCANCEL, just as Cancel does, so callers have to
  // tell the two apart by m_result: 3 here, 2 above.
  EXPECT_EQ(RunPlayed(reselect, L"tft Format", {[](HWND d) { ClickItem(d, IDC_SFT_RESELECT); }}), IDCANCEL);
  EXPECT_EQ(reselect.m_result, 3);
  CSftDlg go_on(&profile);
  EXPECT_EQ(RunPlayed(go_on, L"tft Format", {[](HWND d) { ClickItem(d, IDOK); }}), IDOK);
  EXPECT_EQ(go_on.m_result, 1);
  EXPECT_EQ(g_translated.back(), u"IDD_SFT");
}

// The file name the system dialog shows.
// A file the save must not replace unasked: three bytes, "old".
void WriteOldFile(const WCHAR* path) {
  // CREATE_ALWAYS also replaces a file left by an earlier run.
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, "old", 3, &written, nullptr);
  CloseHandle(f);
}

// Looks for the name box in the same order as CSaveDlg: the combo first, then the plain edit. The
// buffer starts zeroed, so a failed read gives an empty name.
std::u16string ShownName(HWND d) {
  HWND name = GetDlgItem(d, 1148);
  if (name == nullptr) name = GetDlgItem(d, 1152);
  WCHAR buf[MAX_PATH] = {};
  GetWindowTextW(name, buf, MAX_PATH);
  return reinterpret_cast<const char16_t*>(buf);
}

// Chooses a file type as the user does in the dropped type list: the list selects the entry and
// tells the dialog that the choice ended with it.
void ChooseType(HWND d, int index) {
  // Setting the selection by message sends no notification to the parent, so the two a user's
  // choice would cause are posted by hand. The index counts from 0, unlike nFilterIndex.
  HWND combo = GetDlgItem(d, 1136);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(1136, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

TEST_F(ImageDialogs, SaveDialogKeepsTheExtensionInStepAndAsksBeforeReplacing) {
  // The real codec library is used, because the format ids and the state of the "Option" button
  // come from its answers.
  HMODULE pictio = LoadBuiltModule(u"pictio.dll");
  ASSERT_NE(pictio, nullptr);
  PictioEntries lib;
  ASSERT_TRUE(BindPictioEntries(pictio, &lib));
  WCHAR folder[MAX_PATH], existing[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends the folder with a backslash, so none is put between folder and name.
  wsprintfW(existing, L"%sphoto.bmp", folder);
  WriteOldFile(existing);

  MemoryProfile profile;
  CSaveDlg dlg(TRUE, L"photo.jpg", &lib, &profile, &profile);
  // The dialog keeps just the pointer, so the list has to outlive it. Each type is a label and a
  // pattern, and the empty entry at the end closes the list.
  static const WCHAR filters[] = L"JPEG files\0*.jpg;*.jpeg\0TFT files\0*.tft\0Bitmaps\0*.bmp\0\0";
  dlg.m_ofn.lpstrFilter = filters;
  dlg.m_ofn.nMaxCustFilter = 3;
  dlg.m_ofn.lpstrInitialDir = folder;
  dlg.BuildExtensionList();
  dlg.InitFileName(nullptr);
  // "photo.jpg" matches the first pattern, and filter indexes count from 1.
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
  g_app.messages.clear();
  // One answer for each press of OK: No keeps the dialog open, Yes lets the second press through.
  g_app.answers = {IDNO, IDYES};
  // The panel has no window until DoModal runs, so the steps read the handle through this pointer
  // when they need it instead of copying it now.
  HWND* panel = &dlg.m_hWnd;
  const INT_PTR result =
      RunPlayed(dlg, L"Save As",
                {[&](HWND d) {
                   EXPECT_EQ(ShownName(d), u"photo.jpg");
                   EXPECT_TRUE(ItemEnabled(*panel, IDC_SAVEDLG_OPTION)) << "JPEG has options";
                   EXPECT_TRUE(IsWindowVisible(GetDlgItem(*panel, IDC_SAVEDLG_CALIBRATION)));
                   EXPECT_EQ(IsDlgButtonChecked(*panel, IDC_SAVEDLG_CALIBRATION), static_cast<UINT>(BST_CHECKED));
                   // Entry 1 of the list is TFT, the second type. The next step checks the name,
                   // the format id and the button this choice should have changed.
                   ChooseType(d, 1);
                 },
                 [&](HWND d) {
                   EXPECT_EQ(ShownName(d), u"photo.tft");
                   EXPECT_EQ(dlg.m_formatId, kTftFormatId);
                   EXPECT_TRUE(ItemEnabled(*panel, IDC_SAVEDLG_OPTION)) << "TFT has its compression dialog";
                   ChooseType(d, 2);
                 },
                 [&](HWND d) {
                   EXPECT_EQ(ShownName(d), u"photo.bmp");
                   EXPECT_FALSE(ItemEnabled(*panel, IDC_SAVEDLG_OPTION)) << "bitmaps have no options";
                   // The box was ticked at the start, so one click clears it;
                   // m_saveWithCalibration is expected to be 0 at the end.
                   ClickItem(*panel, IDC_SAVEDLG_CALIBRATION);
                 },
                 [&](HWND d) { ClickItem(d, IDOK); },
                 [&](HWND d) {
                   // Answered No: the dialog is still there for another name.
                   EXPECT_EQ(g_app.messages.size(), 1u);
                   EXPECT_TRUE(IsWindowVisible(d));
                   ClickItem(d, IDOK);
                 }});
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(g_app.messages.size(), 2u);
  EXPECT_NE(g_app.messages[0].find(u"photo.bmp"), std::u16string::npos);
  // The masks leave the button set and the icon, so other style bits do not affect the comparison.
  EXPECT_EQ(g_app.types[0] & (MB_TYPEMASK | MB_ICONMASK), static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  EXPECT_EQ(dlg.m_formatId, pictio::kFormatBmp);
  EXPECT_EQ(dlg.m_saveWithCalibration, 0);
  const CString path = dlg.GetPathName();
  // Compared without regard to case, as Windows file names are.
  EXPECT_EQ(lstrcmpiW(path, existing), 0);
  DeleteFileW(existing);
  // pictio.dll stays loaded: a winelib module freed once does not load again in this process.
}

// Types into the system dialog's name box as the user does (the box is an extended combo with its
// edit, or an edit alone).
void TypeName(HWND d, const WCHAR* text) {
  HWND box = GetDlgItem(d, 1148);
  // This message is answered by the extended combo. A plain combo gives null, and its child edit
  // is then looked up by class; without a combo the edit is taken by its own id.
  HWND edit = box != nullptr ? reinterpret_cast<HWND>(SendMessageW(box, CBEM_GETEDITCONTROL, 0, 0)) : nullptr;
  if (edit == nullptr) edit = box != nullptr ? FindWindowExW(box, nullptr, L"Edit", nullptr) : GetDlgItem(d, 1152);
  // Selects the whole proposed name, so the first character typed replaces it. The characters are
  // posted too and therefore arrive after the selection, in order.
  PostMessageW(edit, EM_SETSEL, 0, -1);
  for (const WCHAR* p = text; *p; ++p) PostMessageW(edit, WM_CHAR, *p, 1);
}

// However the existing file is named in the name box, a bare name in the folder shown or a full path
// elsewhere, the dialog asks before replacing it, and No keeps the dialog for another name.
TEST_F(ImageDialogs, SaveDialogAsksBeforeReplacingHoweverTheFileIsNamed) {
  HMODULE pictio = LoadBuiltModule(u"pictio.dll");
  ASSERT_NE(pictio, nullptr);
  PictioEntries lib;
  ASSERT_TRUE(BindPictioEntries(pictio, &lib));
  WCHAR temp[MAX_PATH], shown[MAX_PATH], other[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  wsprintfW(shown, L"%szv_save_shown", temp);
  wsprintfW(other, L"%szv_save_other", temp);
  struct Case {
    const char* what;
    const WCHAR* folder;   // where the existing file is
    bool full_path;        // typed as a full path, or as the bare name
  };
  // The bare name must be completed with the folder shown before the file is found. The full path
  // must be checked where it points, since the folder shown holds no such file in that case.
  const Case cases[] = {{"a bare name", shown, false}, {"a full path in another folder", other, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the first case both calls name the same folder; the second then fails without effect.
    CreateDirectoryW(shown, nullptr);
    CreateDirectoryW(c.folder, nullptr);
    WCHAR existing[MAX_PATH];
    wsprintfW(existing, L"%s\\photo.bmp", c.folder);
    WriteOldFile(existing);

    MemoryProfile profile;
    CSaveDlg dlg(FALSE, L"photo.bmp", &lib, &profile, &profile);
    static const WCHAR filters[] = L"Bitmaps\0*.bmp\0JPEG files\0*.jpg;*.jpeg\0\0";
    dlg.m_ofn.lpstrFilter = filters;
    dlg.m_ofn.nMaxCustFilter = 2;
    dlg.m_ofn.lpstrInitialDir = shown;
    dlg.BuildExtensionList();
    dlg.InitFileName(nullptr);
    g_app.messages.clear();
    // A single No. A further question would get IDOK and be caught by the count of messages below.
    g_app.answers = {IDNO};
    const INT_PTR result = RunPlayed(
        dlg, L"Save As",
        {[&](HWND d) { TypeName(d, c.full_path ? existing : L"photo.bmp"); }, [&](HWND d) { ClickItem(d, IDOK); },
         [&](HWND d) {
           EXPECT_EQ(g_app.messages.size(), 1u) << "no question before replacing";
           EXPECT_TRUE(IsWindowVisible(d));
           ClickItem(d, IDCANCEL);
         }});
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(g_app.messages.size(), 1u);
    // The whole path is searched for, even when the bare name was typed, so the question has to
    // show the completed path.
    EXPECT_NE(g_app.messages[0].find(reinterpret_cast<const char16_t*>(existing)), std::u16string::npos)
        << "the question names the file";
    // A folder can be removed only once it is empty, so the file goes first.
    DeleteFileW(existing);
    RemoveDirectoryW(c.folder);
    RemoveDirectoryW(shown);
  }
  // pictio.dll stays loaded: a winelib module freed once does not load again in this process.
}

// A name proposed with one extension while the type box shows another (the type last used): the name
// shown follows the type.
TEST_F(ImageDialogs, SaveDialogProposesTheNameOfTheTypeItShows) {
  HMODULE pictio = LoadBuiltModule(u"pictio.dll");
  ASSERT_NE(pictio, nullptr);
  PictioEntries lib;
  ASSERT_TRUE(BindPictioEntries(pictio, &lib));
  MemoryProfile profile;
  CSaveDlg dlg(TRUE, L"photo.tft", &lib, &profile, &profile);
  static const WCHAR filters[] = L"JPEG files\0*.jpg;*.jpeg\0TFT files\0*.tft\0Bitmaps\0*.bmp\0\0";
  dlg.m_ofn.lpstrFilter = filters;
  dlg.m_ofn.nMaxCustFilter = 3;
  dlg.BuildExtensionList();
  dlg.InitFileName(nullptr);
  // Set after InitFileName to override its choice, which goes by the proposed ".tft" name. Index 3
  // is the bitmap type, so name and type disagree when the dialog opens.
  dlg.m_ofn.nFilterIndex = 3;
  const INT_PTR result = RunPlayed(dlg, L"Save As", {[&](HWND d) {
                                     // No type was chosen by hand: the new extension and the
                                     // format id come from the type-change step that CSaveDlg runs
                                     // while it opens.
                                     EXPECT_EQ(ShownName(d), u"photo.bmp");
                                     EXPECT_EQ(dlg.m_formatId, pictio::kFormatBmp);
                                     ClickItem(d, IDCANCEL);
                                   }});
  EXPECT_EQ(result, IDCANCEL);
  // pictio.dll stays loaded: a winelib module freed once does not load again in this process.
}

}   // namespace
}   // namespace zv::views
