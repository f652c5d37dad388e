// The options tree driven with posted mouse and keyboard input: check boxes and radio buttons
// toggled, a disabled option ignored, a number edited in place with its spin control, a translated
// true/false list, the file dialog's translated OK button; each change reported to the parent.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>
#include <utility>
#include <vector>

#include "platform/treeopt/tree_options.h"
#include "tests/support/snapshot.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

// MFC reaches the application object through AfxGetApp, so one has to exist before the tests build
// windows. Being a global, it is constructed before the first test runs.
class TreeTestApp : public CWinApp {
 public:
  TreeTestApp() : CWinApp(L"TreeOptionsWindowTest") {}
};
TreeTestApp g_app;

// Input is posted, not sent, so nothing has happened until messages are pumped. The click and key
// helpers below each end with a pump, which lets a test check the result on its next line.
void Pump(DWORD ms = 60) {
  zv::test::PumpMessages(ms);
}

std::u16string U(const CString& s) {
  return zv::test::U16(s);
}

// The parent window of the trees under test. It records each WM_TREEOPTIONS_CHANGED as a pair of
// control id and item, in order of arrival, so tests can count notices and see which option raised
// them.
class Host : public CWnd {
 public:
  std::vector<std::pair<WPARAM, HTREEITEM>> notices;
  Host() {
    CreateEx(0, AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE)),
             L"options", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 30, 30, 460, 420, nullptr, nullptr);
  }
  ~Host() override { DestroyWindow(); }

 protected:
  LRESULT OnChanged(WPARAM id, LPARAM item) {
    notices.push_back({id, reinterpret_cast<HTREEITEM>(item)});
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
ON_MESSAGE(WM_TREEOPTIONS_CHANGED, OnChanged)
END_MESSAGE_MAP()

class SpinRecentFiles : public CTreeOptionsSpinCtrl {
  // OpenEditor builds the spin control from its runtime class through CreateObject, which works
  // just for classes declared with DYNCREATE.
  DECLARE_DYNCREATE(SpinRecentFiles)
 public:
  // Replaces the 0 to 100 that OpenEditor starts from, so the number test can run into the upper
  // end after a few key presses.
  void GetDefaultRange(int& lower, int& upper) const override { lower = 0, upper = 8; }
};
IMPLEMENT_DYNCREATE(SpinRecentFiles, CTreeOptionsSpinCtrl)

const WCHAR* GermanTexts(const char* key) {
  const std::string k = key;
  if (k == "ids_true") return L"Wahr";
  if (k == "ids_false") return L"Falsch";
  if (k == "ids_ok") return L"\u00DCbernehmen";
  // A null answer makes TreeOptionsText fall back to the built-in English text.
  return nullptr;
}

class TreeOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lookup is one global for the whole process. It is reset here and again in TearDown so
    // that a test that sets German texts cannot affect another.
    SetTreeOptionsTextLookup(nullptr);
    ASSERT_TRUE(
        tree_.Create(WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                     CRect(0, 0, 440, 400), &host_, 1068));
    // These are the group pictures. The boxes and round buttons come from a separate state image
    // list that the tree makes itself on the first insert.
    icons_.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0);
    icons_.Add(::LoadIconW(nullptr, IDI_INFORMATION));
    icons_.Add(::LoadIconW(nullptr, IDI_WARNING));
    tree_.SetImageList(icons_.m_hImageList, TVSIL_NORMAL);
    sidebar_ = tree_.InsertGroup(L"Sidebar", 0);
    folders_ = tree_.InsertCheckBox(L"Folders pane", sidebar_, TRUE);
    measure_ = tree_.InsertCheckBox(L"Measurement pane", sidebar_, FALSE);
    units_ = tree_.InsertGroup(L"Temperature", 1);
    celsius_ = tree_.InsertRadioButton(L"Celsius", units_, TRUE);
    fahrenheit_ = tree_.InsertRadioButton(L"Fahrenheit", units_);
    kelvin_ = tree_.InsertRadioButton(L"Kelvin", units_);
    privacy_ = tree_.InsertGroup(L"Privacy", 0);
    recent_ = tree_.InsertEditBox(L"Recent files", privacy_, L"3", RUNTIME_CLASS(CTreeOptionsNumEdit),
                                  RUNTIME_CLASS(SpinRecentFiles));
    remind_ = tree_.InsertComboBox(L"Remind", privacy_, L"True", RUNTIME_CLASS(CTreeOptionsBooleanCombo));
    // Rows under a collapsed group have no rectangle, so the click helpers depend on the groups
    // being open.
    for (HTREEITEM g : {sidebar_, units_, privacy_}) tree_.Expand(g, TVE_EXPAND);
    Pump();
  }
  void TearDown() override { SetTreeOptionsTextLookup(nullptr); }

  void ClickLabel(HTREEITEM item) {
    RECT r;
    TreeView_GetItemRect(tree_.m_hWnd, item, &r, TRUE);
    // Aims 6 pixels into the label at half the row's height. Both button messages are posted, so
    // the release is already queued when the tree looks for it while handling the press.
    const LPARAM at = MAKELPARAM(r.left + 6, (r.top + r.bottom) / 2);
    ::PostMessageW(tree_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(tree_.m_hWnd, WM_LBUTTONUP, 0, at);
    Pump();
  }
  // A click on the item's check box or round button: the first point left of the text that the tree
  // reports as its state icon.
  void ClickBox(HTREEITEM item) {
    RECT r;
    TreeView_GetItemRect(tree_.m_hWnd, item, &r, TRUE);
    const int y = (r.top + r.bottom) / 2;
    // Walks left from the text one pixel at a time. With the label at 60 it starts at 59; if that
    // is the first point on the state icon, the click goes to 55, inside the picture instead of on
    // its edge.
    for (int x = r.left - 1; x > 0; --x) {
      TVHITTESTINFO hit = {};
      hit.pt = {x, y};
      TreeView_HitTest(tree_.m_hWnd, &hit);
      if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
        ::PostMessageW(tree_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x - 4, y));
        ::PostMessageW(tree_.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x - 4, y));
        Pump();
        return;
      }
    }
    // Reached for rows without a state image, such as groups, and for rows that are not showing.
    ADD_FAILURE() << "no state icon";
  }
  // The message goes straight to the given window, whichever has the focus. The key-up value
  // carries a repeat count of 1 plus the two top bits that mark a key that was down and is being
  // released.
  void Key(HWND to, UINT key) {
    ::PostMessageW(to, WM_KEYDOWN, key, 1);
    ::PostMessageW(to, WM_KEYUP, key, 0xC0000001);
    Pump();
  }
  // Pixels of one colour in the item's text as the tree shows it.
  int LabelPixels(HTREEITEM item, COLORREF colour) {
    RECT r;
    TreeView_GetItemRect(tree_.m_hWnd, item, &r, TRUE);
    // Reads what is really on the screen, so the tree must be visible and freshly painted. Just
    // exact matches count; blended edge pixels of smoothed text do not, which is why the tests ask
    // for more than 5 and not for an exact number.
    HDC dc = ::GetDC(tree_.m_hWnd);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += ::GetPixel(dc, x, y) == colour;
    ::ReleaseDC(tree_.m_hWnd, dc);
    return n;
  }
  int StateImage(HTREEITEM item) {
    // The state image index sits in bits 12 to 15 of the item state: 0x2000 gives 2, the checked
    // box.
    return static_cast<int>(TreeView_GetItemState(tree_.m_hWnd, item, TVIS_STATEIMAGEMASK) >> 12);
  }
  BOOL Checked(HTREEITEM item) {
    BOOL on = FALSE;
    // GetCheckBox returns FALSE for anything but a check box, and then the radio state is asked.
    // For other kinds both calls fail and the answer stays FALSE.
    if (!tree_.GetCheckBox(item, on)) tree_.GetRadioButtonState(item, on);
    return on;
  }
  std::u16string ItemText(HTREEITEM item) { return U(tree_.GetItemText(item)); }

  // Declared before tree_, so it is destroyed after it and the tree's parent outlives the tree.
  Host host_;
  CTreeOptionsCtrl tree_;
  CImageList icons_;
  HTREEITEM sidebar_, folders_, measure_, units_, celsius_, fahrenheit_, kelvin_, privacy_, recent_, remind_;
};

TEST_F(TreeOptionsTest, ClicksAndSpaceToggleOptionsAndEachChangeIsReported) {
  EXPECT_TRUE(Checked(folders_));
  EXPECT_EQ(StateImage(folders_), 2);   // checked box
  EXPECT_EQ(StateImage(measure_), 1);
  EXPECT_EQ(StateImage(celsius_), 4);   // checked radio
  EXPECT_EQ(StateImage(sidebar_), 0);   // groups have none

  ClickLabel(measure_);   // the text only selects
  EXPECT_FALSE(Checked(measure_));
  EXPECT_TRUE(host_.notices.empty());
  ClickBox(measure_);
  EXPECT_TRUE(Checked(measure_));
  EXPECT_EQ(StateImage(measure_), 2);
  ASSERT_EQ(host_.notices.size(), 1u);
  EXPECT_EQ(host_.notices[0], (std::pair<WPARAM, HTREEITEM>{1068, measure_}));
  Key(tree_.m_hWnd, VK_SPACE);   // the selected option again
  EXPECT_FALSE(Checked(measure_));
  EXPECT_EQ(host_.notices.size(), 2u);

  ClickBox(fahrenheit_);
  int index = -1;
  ASSERT_TRUE(tree_.GetRadioButton(units_, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(Checked(celsius_));
  // Checking Fahrenheit also clears Celsius, yet the parent gets one notice, for the button that
  // was clicked.
  EXPECT_EQ(host_.notices.size(), 3u);
  ClickBox(fahrenheit_);   // already checked: no change, no notice
  EXPECT_EQ(host_.notices.size(), 3u);

  tree_.SetItemEnabled(kelvin_, FALSE);
  EXPECT_EQ(StateImage(kelvin_), 7);   // radio, disabled
  ClickBox(kelvin_);
  // Selected by code because the click on a disabled row does not select it, and Space acts on the
  // selected row.
  tree_.SelectItem(kelvin_);
  Key(tree_.m_hWnd, VK_SPACE);
  EXPECT_FALSE(Checked(kelvin_));
  EXPECT_TRUE(Checked(fahrenheit_));
  EXPECT_EQ(host_.notices.size(), 3u);
  // drawn in the grey of disabled text
  tree_.SelectItem(sidebar_);
  ::RedrawWindow(tree_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Pump();
  // The selection was moved to Sidebar beforehand, since a selected row is drawn in highlight
  // colours and would hide the difference between enabled and disabled text.
  EXPECT_GT(LabelPixels(kelvin_, ::GetSysColor(COLOR_GRAYTEXT)), 5);
  EXPECT_EQ(LabelPixels(kelvin_, ::GetSysColor(COLOR_WINDOWTEXT)), 0);
  EXPECT_GT(LabelPixels(fahrenheit_, ::GetSysColor(COLOR_WINDOWTEXT)), 5);
  tree_.SetItemEnabled(kelvin_, TRUE);
  ClickBox(kelvin_);
  EXPECT_TRUE(Checked(kelvin_));

  EXPECT_TRUE(tree_.SetRadioButton(units_, 0));
  EXPECT_TRUE(Checked(celsius_));
  EXPECT_FALSE(Checked(kelvin_));
  // Leaves a disabled radio button and a selected check box in the saved picture.
  tree_.SetItemEnabled(kelvin_, FALSE);
  tree_.SelectItem(measure_);
  SaveWindowPicture(host_.m_hWnd, "tree-options");
}

TEST_F(TreeOptionsTest, NumberIsEditedInPlaceWithinTheSpinRangeAndKeptWhenTheEditorCloses) {
  EXPECT_EQ(ItemText(recent_), u"Recent files: 3");
  ClickLabel(recent_);
  // The click just posts the request to open the editor; the pump inside ClickLabel has already
  // carried it out.
  CWnd* editor = tree_.GetEditorWindow();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(::IsWindowVisible(editor->m_hWnd));
  CString text;
  editor->GetWindowText(text);
  EXPECT_EQ(U(text), u"3");
  ASSERT_NE(tree_.GetEditorSpin(), nullptr);
  int low = -1, high = -1;
  tree_.GetEditorSpin()->GetRange32(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 8);

  // From 3 the first five presses reach 8, and the other three must leave it there.
  for (int i = 0; i < 8; ++i) Key(editor->m_hWnd, VK_UP);   // the spin's arrow keys, past the top
  editor->GetWindowText(text);
  EXPECT_EQ(U(text), u"8");
  EXPECT_FALSE(host_.notices.empty());
  EXPECT_EQ(host_.notices.back().second, recent_);

  ClickLabel(privacy_);   // elsewhere: the editor closes and the value stays
  EXPECT_EQ(tree_.GetEditorWindow(), nullptr);
  EXPECT_EQ(U(tree_.GetEditText(recent_)), u"8");
  EXPECT_EQ(ItemText(recent_), u"Recent files: 8");

  // typed text, then Escape: the value before the edit comes back
  ClickLabel(recent_);
  editor = tree_.GetEditorWindow();
  ASSERT_NE(editor, nullptr);
  ::PostMessageW(editor->m_hWnd, WM_CHAR, '5', 1);
  // Opening the editor selects its whole text, so the typed 5 replaces the 8 instead of being
  // added to it.
  Pump();
  // With a spin control each change of the text is stored at once, so the item already holds 5.
  // Escape has to write the 8 back, not merely close the editor.
  Key(editor->m_hWnd, VK_ESCAPE);
  EXPECT_EQ(tree_.GetEditorWindow(), nullptr);
  EXPECT_EQ(U(tree_.GetEditText(recent_)), u"8");

  // the owner closes the editor (leaving the page, Apply): the typed value is kept
  ClickLabel(recent_);
  editor = tree_.GetEditorWindow();
  ASSERT_NE(editor, nullptr);
  ::PostMessageW(editor->m_hWnd, WM_CHAR, '6', 1);
  Pump();
  // Called directly, with no message in between: the typed 6 must be in the item when the call
  // returns.
  tree_.DestroyOldChildControl();
  EXPECT_EQ(U(tree_.GetEditText(recent_)), u"6");

  tree_.SetItemEnabled(recent_, FALSE);
  ClickLabel(recent_);
  EXPECT_EQ(tree_.GetEditorWindow(), nullptr);
}

TEST_F(TreeOptionsTest, BooleanListShowsTheTranslatedTrueAndFalse) {
  const struct {
    TreeOptionsTextLookup lookup;
    std::u16string first, second;
  } languages[] = {{nullptr, u"True", u"False"}, {&GermanTexts, u"Wahr", u"Falsch"}};
  for (const auto& lang : languages) {
    SetTreeOptionsTextLookup(lang.lookup);
    // OpenEditor picks the list entry by comparing texts, so the stored value has to be in the
    // language the list is about to show.
    tree_.SetComboText(remind_, reinterpret_cast<LPCWSTR>(lang.first.c_str()));
    ClickLabel(remind_);
    CWnd* combo = tree_.GetEditorWindow();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(::SendMessageW(combo->m_hWnd, CB_GETCOUNT, 0, 0), 2);
    WCHAR item[32];
    ::SendMessageW(combo->m_hWnd, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(U(item), lang.first);
    ::SendMessageW(combo->m_hWnd, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(U(item), lang.second);
    const size_t before = host_.notices.size();
    Key(combo->m_hWnd, VK_DOWN);   // the second item
    EXPECT_EQ(U(tree_.GetComboText(remind_)), lang.second);
    EXPECT_EQ(host_.notices.size(), before + 1);
    // Closes the list by selecting another row. The next language then gets a new list, filled
    // with its own texts.
    ClickLabel(privacy_);
    EXPECT_EQ(ItemText(remind_), u"Remind: " + lang.second);
  }
}

// A file-name item: its browse button asks for a file and the chosen path becomes the value.
class PickingTree : public CTreeOptionsCtrl {
 public:
  int asked = 0;

 protected:
  // Stands in for the modal file dialog, so the test covers the button and the storing of the path
  // without waiting for a user.
  BOOL BrowseForFile(HTREEITEM, CString& path) override {
    ++asked;
    path = L"C:\\data\\flat.tif";
    return TRUE;
  }
};

TEST(TreeOptionsFileItemTest, BrowseButtonSetsTheChosenPath) {
  Host host;
  PickingTree tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | WS_BORDER | TVS_HASLINES, CRect(0, 0, 440, 200), &host, 77));
  HTREEITEM file = tree.InsertFileEditBox(L"Flat field", TVI_ROOT, L"", L"TIFF (*.tif)|*.tif||");
  tree.SelectItem(file);
  // A selection made by code does not open an editor, so the test opens it itself.
  tree.OpenEditor(file);
  ASSERT_NE(tree.GetEditorBrowse(), nullptr);
  ::PostMessageW(tree.GetEditorBrowse()->m_hWnd, BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(tree.asked, 1);
  // The editor is still open here, so this reads its text; the check of the row's text below comes
  // after the editor has closed.
  EXPECT_EQ(U(tree.GetEditText(file)), u"C:\\data\\flat.tif");
  ASSERT_FALSE(host.notices.empty());
  EXPECT_EQ(host.notices.back(), (std::pair<WPARAM, HTREEITEM>{77, file}));
  tree.DestroyOldChildControl();
  EXPECT_EQ(U(tree.GetItemText(file)), u"Flat field: C:\\data\\flat.tif");
}

// The file dialog runs modally; a timer in its loop reads the OK button and cancels.
std::u16string g_ok_caption;
void CALLBACK ReadOkButton(HWND, UINT, UINT_PTR timer, DWORD) {
  struct Finder {
    static BOOL CALLBACK Each(HWND w, LPARAM out) {
      WCHAR cls[16] = {};
      ::GetClassNameW(w, cls, 16);
      // #32770 is the window class of Windows dialogs. Returning FALSE ends the enumeration at the
      // first visible one.
      if (lstrcmpW(cls, L"#32770") == 0 && ::IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
      }
      return TRUE;
    }
  };
  HWND dlg = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), Finder::Each, reinterpret_cast<LPARAM>(&dlg));
  // The dialog may not be up at the first tick. The timer is left running, so the next tick tries
  // again.
  if (dlg == nullptr) return;
  WCHAR text[64] = {};
  ::GetDlgItemTextW(dlg, IDOK, text, 64);
  g_ok_caption = reinterpret_cast<const char16_t*>(text);
  ::KillTimer(nullptr, timer);
  ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
}

TEST(TreeOptionsFileDialogTest, OkButtonCarriesTheTranslatedText) {
  SetTreeOptionsTextLookup(&GermanTexts);
  g_ok_caption.clear();
  CTreeOptionsFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"All Files (*.*)|*.*||");
  // A timer without a window is served by whichever message loop the thread is running, here the
  // dialog's own. It must be set before DoModal, which blocks until the callback cancels the
  // dialog.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, ReadOkButton);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(g_ok_caption, u"\u00DCbernehmen");
  // This test has no fixture whose TearDown would reset the lookup.
  SetTreeOptionsTextLookup(nullptr);
}

}   // namespace
