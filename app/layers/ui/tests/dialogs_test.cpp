// The edit dialogs driven programmatically: created modeless from their templates, controls set,
// OK or Cancel pressed, the exchanged values and the warnings checked.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_dialogs.h"
#include "app/layers/ui/layers_res.h"
#include "app/layers/ui/tests/test_app.h"
#include "tests/support/function_translation.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {

// Drives the edit dialogs inside one application object and compares their controls, exchanged
// members and warnings with what each case expects. The fixture puts a translation hook, a fresh
// unit table and a recorder for translated templates in place before a dialog is created. Its
// helpers send their messages synchronously, so a dialog's handlers have finished when a helper
// returns. Result() stays -1 while a dialog is open, which lets one dialog take several refused
// inputs before the accepted one. Warnings collect in the application object, which outlives the
// tests and therefore has to be emptied between cases. The function-local static is built at the
// first call, which the global reference below makes before main runs.
LayerTestApp& TestApp() {
  static LayerTestApp app;
  return app;
}

namespace {

// the application exists before any window
LayerTestApp& g_app_instance = TestApp();

// Cuts each unit down to one char, which keeps ASCII text intact. It serves the labels of failed
// checks, where the names are plain ASCII.
std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}
// WCHAR has 16 bits on Windows, so the cast only changes the type. The text is copied up to its
// terminating null.
std::u16string U(const WCHAR* s) {
  return reinterpret_cast<const char16_t*>(s);
}
// The pointer borrows the string's buffer: it is good while the string lives and stays unchanged.
// A temporary argument lasts until the end of the calling statement.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// Global because the recording callback is a plain function and gets no pointer to the fixture.
std::vector<std::u16string> g_translated;
void WINAPI RecordTranslation(HWND, const WCHAR* key) {
  g_translated.push_back(U(key));
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    // The two exact ids_ texts and the invalid-number key are tested before the prefix rule, which
    // would otherwise return the invalid-number key itself. Keys with the prefix come back as
    // their own text, so a test can tell which message was asked for; any other key gives an empty
    // string.
    LayerState().services.translate = [](const char* key) -> std::u16string {
      std::string k = key;
      if (k == "ids_layerdll_invalidnumber") return u"Invalid number";
      if (k == "ids_int_minmax") return minmax;
      if (k == "ids_mm") return u"Millimeter";
      if (k == "ids_um") return u"Micrometer";
      if (k.rfind("ids_layerdll_", 0) == 0) return Ascii(k);
      return {};
    };
    // Runs after the hook is set, so that a name looked up while the table is built already gets
    // the fixture's text.
    BuildSystemUnits(nullptr, 0);
    // These three lists outlive a test, so entries of the previous test would spoil the exact
    // comparisons.
    TestApp().messages.clear(), TestApp().types.clear(), g_translated.clear();
    SetDialogTranslation(&recording_);
  }
  void TearDown() override {
    // The dialogs were given the address of a member of this fixture, so it is withdrawn before
    // the fixture is destroyed.
    SetDialogTranslation(nullptr);
    LayerState().services.translate = nullptr;
    // The text is static and shared by the tests; one of them changes it, so the default is put
    // back here.
    minmax = u"Between %d and %d.";
  }
  const zv::test::FunctionTranslation recording_{RecordTranslation, nullptr};
  static std::u16string Item(CDialog& d, int id) {
    // Zeroed first, so a control that gives no text reads as an empty string.
    WCHAR buf[9000] = {};
    GetDlgItemTextW(d.m_hWnd, id, buf, 9000);
    return U(buf);
  }
  // A single-line edit control reports the change to its dialog during this call, so the state of
  // the OK button can be checked right afterwards.
  static void Set(CDialog& d, int id, const std::u16string& text) { SetDlgItemTextW(d.m_hWnd, id, W(text)); }
  // The command goes straight to the dialog and reaches the OK handler even while the button is
  // disabled. Several cases use this to test the handler's own checks.
  static void Press(CDialog& d, int id) { SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  static bool OkEnabled(CDialog& d) { return IsWindowEnabled(GetDlgItem(d.m_hWnd, IDOK)); }
  static inline std::u16string minmax = u"Between %d and %d.";
};

TEST_F(DialogsTest, TextEditorStartsAtTheEndAndGivesBackTheText) {
  // Six units: the line break counts as two, which puts the caret at 6.
  CTextDlg dlg(u"ab\r\ncd");
  ASSERT_TRUE(dlg.Create(IDD_TEXT));
  // Comparing the entire list also shows that creating the dialog translated its template once and
  // nothing else.
  EXPECT_EQ(g_translated, (std::vector<std::u16string>{u"IDD_TEXT"}));
  EXPECT_EQ(Item(dlg, IDC_TEXT_EDIT), u"ab\r\ncd");
  DWORD start = 0, end = 0;
  SendDlgItemMessageW(dlg.m_hWnd, IDC_TEXT_EDIT, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  EXPECT_EQ(start, 6u);   // caret at the end, nothing selected
  EXPECT_EQ(end, 6u);
  EXPECT_EQ(SendDlgItemMessageW(dlg.m_hWnd, IDC_TEXT_EDIT, EM_GETLIMITTEXT, 0, 0), LRESULT(kMaxTextUnits));
  Set(dlg, IDC_TEXT_EDIT, u"first\r\nsecond & more");
  Press(dlg, IDOK);
  EXPECT_EQ(dlg.Result(), IDOK);
  EXPECT_EQ(dlg.text_, u"first\r\nsecond & more");
  dlg.DestroyWindow();

  // The typed text reaches the member on OK, so a cancelled dialog must still hold the
  // constructor's text.
  CTextDlg cancelled(u"keep");
  ASSERT_TRUE(cancelled.Create(IDD_TEXT));
  Set(cancelled, IDC_TEXT_EDIT, u"lost");
  Press(cancelled, IDCANCEL);
  EXPECT_EQ(cancelled.Result(), IDCANCEL);
  EXPECT_EQ(cancelled.text_, u"keep");
  cancelled.DestroyWindow();
}

TEST_F(DialogsTest, LengthDialogShowsTheCurrentUnitAndConvertsTheTypedNumber) {
  // The unit table begins with pixels, which this dialog leaves out. A list index is therefore one
  // less than the table index: mm is 3 in the table and 2 in the list.
  Units().current = 3;   // mm
  CScalebarlenDlg dlg(0.0000125);
  ASSERT_TRUE(dlg.Create(IDD_SCALEBARLEN));
  HWND list = GetDlgItem(dlg.m_hWnd, IDC_SCALEBAR_UNIT);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 5);   // every unit after the pixel unit
  WCHAR item[80];
  SendMessageW(list, CB_GETLBTEXT, 2, LPARAM(item));
  EXPECT_EQ(U(item), u"Millimeter (mm)");
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
  // 0.0000125 m times 1000 mm per metre is 0.0125.
  EXPECT_EQ(Item(dlg, IDC_SCALEBAR_NUMBER), u"0.0125");
  EXPECT_TRUE(OkEnabled(dlg));

  // The cases share one open dialog, so the accepted one has to come last. It picks list index 3,
  // um, and 2.5 divided by 1000000 gives 2.5e-6 m. The refused ones include -3 and 1e-20, which
  // are well-formed numbers: the dialog asks for more than text that can be parsed.
  const struct {
    std::u16string typed;
    int unit;   // list index; -1 keeps the selection
    bool ends;
    double metres;
  } cases[] = {
      {u"2,5", -1, false, 0}, {u"1e-20", -1, false, 0}, {u"5mm", -1, false, 0},
      {u"inf", -1, false, 0}, {u"-3", -1, false, 0},    {u"  2.5 ", 3, true, 2.5e-6},   // um
  };
  for (const auto& c : cases) {
    TestApp().messages.clear();
    Set(dlg, IDC_SCALEBAR_NUMBER, c.typed);
    if (c.unit >= 0) SendMessageW(list, CB_SETCURSEL, c.unit, 0);
    Press(dlg, IDOK);
    if (c.ends) {
      EXPECT_EQ(dlg.Result(), IDOK);
      // The division may round, so this comparison allows a few units in the last place. After a
      // refusal the old value must be untouched, and there the comparison is exact.
      EXPECT_DOUBLE_EQ(dlg.metres_, c.metres);
      EXPECT_TRUE(TestApp().messages.empty());
    } else {
      EXPECT_EQ(dlg.Result(), -1) << "still open";
      EXPECT_EQ(TestApp().messages, (std::vector<std::u16string>{u"Invalid number"}));
      // The icon is one bit field of the message box style, so the mask drops the button bits and
      // other flags first.
      EXPECT_EQ(TestApp().types.back() & MB_ICONMASK, UINT(MB_ICONWARNING));
      EXPECT_EQ(dlg.metres_, 0.0000125);
    }
  }
  EXPECT_EQ(Units().current, 3);   // the dialog's unit only converts
  dlg.DestroyWindow();
}

TEST_F(DialogsTest, LengthDialogRefusesALengthBeyondAnyNumber) {
  // Slot 6 is the first one behind the six system units, and index 5 in the list without pixels.
  // It is filled before the dialog is created, so that the dialog can offer it.
  UnitEntry& huge = Units().slots[6];   // a user unit of 1e-30 per metre
  huge.used = 1, huge.factor = 1e-30;
  CopyUnits(huge.name, 64, u"Huge");
  CopyUnits(huge.symbol, 16, u"H");
  CScalebarlenDlg dlg(0);
  ASSERT_TRUE(dlg.Create(IDD_SCALEBARLEN));
  SendDlgItemMessageW(dlg.m_hWnd, IDC_SCALEBAR_UNIT, CB_SETCURSEL, 5, 0);
  // The length in metres is the number divided by the factor: 1e300 / 1e-30 would be 1e330, beyond
  // the largest double of about 1.8e308. The number alone is valid; it is the converted length
  // that is refused. With 2 the result is 2e30, which fits.
  Set(dlg, IDC_SCALEBAR_NUMBER, u"1e300");
  Press(dlg, IDOK);
  EXPECT_EQ(dlg.Result(), -1);
  EXPECT_EQ(TestApp().messages, (std::vector<std::u16string>{u"Invalid number"}));
  Set(dlg, IDC_SCALEBAR_NUMBER, u"2");
  Press(dlg, IDOK);
  EXPECT_EQ(dlg.Result(), IDOK);
  EXPECT_DOUBLE_EQ(dlg.metres_, 2e30);
  dlg.DestroyWindow();
}

TEST_F(DialogsTest, LengthDialogEnablesOkOnlyWithAUnitAndANumber) {
  Units().current = 0;   // pixels: no unit is preselected
  CScalebarlenDlg dlg(0.5);
  ASSERT_TRUE(dlg.Create(IDD_SCALEBARLEN));
  HWND list = GetDlgItem(dlg.m_hWnd, IDC_SCALEBAR_UNIT);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), -1);
  // Without a unit the 0.5 m handed to the constructor cannot be shown as a number, so the field
  // stays empty.
  EXPECT_EQ(Item(dlg, IDC_SCALEBAR_NUMBER), u"");
  EXPECT_FALSE(OkEnabled(dlg));
  Set(dlg, IDC_SCALEBAR_NUMBER, u"3");
  EXPECT_FALSE(OkEnabled(dlg));
  Press(dlg, IDOK);   // no unit: nothing happens
  EXPECT_EQ(dlg.Result(), -1);
  EXPECT_TRUE(TestApp().messages.empty());
  SendMessageW(list, CB_SETCURSEL, 0, 0);   // m
  // Setting the selection by message does not make a combo box notify its parent, so the
  // notification a user's choice would cause is sent by hand. Without it the dialog would not look
  // at its OK button again.
  SendMessageW(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SCALEBAR_UNIT, CBN_SELCHANGE), LPARAM(list));
  EXPECT_TRUE(OkEnabled(dlg));
  // Blanks count as no number, so OK must go off again although the field is not empty.
  Set(dlg, IDC_SCALEBAR_NUMBER, u"   ");
  EXPECT_FALSE(OkEnabled(dlg));
  Set(dlg, IDC_SCALEBAR_NUMBER, u"3");
  Press(dlg, IDOK);
  EXPECT_EQ(dlg.Result(), IDOK);
  EXPECT_EQ(dlg.metres_, 3.0);
  dlg.DestroyWindow();
}

TEST_F(DialogsTest, PixelDialogTakesTenToTenThousand) {
  CScalebarpxdlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_SCALEBARPX));
  EXPECT_EQ(g_translated, (std::vector<std::u16string>{u"IDD_SCALEBARPX"}));
  EXPECT_EQ(Item(dlg, IDC_SCALEBAR_NUMBER), u"100");
  int low = 0, high = 0;
  // The spin control writes both limits through the pointers; they must match the limits that OK
  // enforces below.
  SendDlgItemMessageW(dlg.m_hWnd, IDC_SCALEBAR_SPIN, UDM_GETRANGE32, WPARAM(&low), LPARAM(&high));
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 10000);
  // One below the range, one above it, nothing at all, and a number too large for 32 bits. The
  // last must not wrap round into the range, and an empty field gets the same range message.
  for (const char16_t* bad : {u"9", u"10001", u"", u"99999999999"}) {
    TestApp().messages.clear();
    Set(dlg, IDC_SCALEBAR_NUMBER, bad);
    Press(dlg, IDOK);
    EXPECT_EQ(dlg.Result(), -1);
    EXPECT_EQ(TestApp().messages, (std::vector<std::u16string>{u"Between 10 and 10000."}));
    EXPECT_EQ(dlg.pixels_, 100);
  }
  // The upper limit itself is accepted.
  Set(dlg, IDC_SCALEBAR_NUMBER, u"10000");
  Press(dlg, IDOK);
  EXPECT_EQ(dlg.Result(), IDOK);
  EXPECT_EQ(dlg.pixels_, 10000);
  dlg.DestroyWindow();

  CScalebarpxdlg given(250);
  ASSERT_TRUE(given.Create(IDD_SCALEBARPX));
  EXPECT_EQ(Item(given, IDC_SCALEBAR_NUMBER), u"250");
  Press(given, IDCANCEL);
  EXPECT_EQ(given.Result(), IDCANCEL);
  EXPECT_EQ(given.pixels_, 250);
  given.DestroyWindow();
}

TEST_F(DialogsTest, RangeMessageUsesOnlyATranslationWithTwoIntegers) {
  const struct {
    std::u16string translation, shown;
  } cases[] = {
      {u"Von %d bis %d.", u"Von 10 bis 10000."},
      {u"100%% between %d and %d", u"100% between 10 and 10000"},
      {u"Between %s and %d.", u"Please enter an integer between 10 and 10000."},
      {u"Only %d.", u"Please enter an integer between 10 and 10000."},
      {u"%d %d %d", u"Please enter an integer between 10 and 10000."},
      {u"", u"Please enter an integer between 10 and 10000."},
  };
  for (const auto& c : cases) {
    // The fixture's hook reads this text at the time of the call, so a changed value takes effect
    // at once. A text qualifies with exactly two %d, where %% counts as a plain percent sign. %s
    // is refused because it would take an integer for a pointer.
    minmax = c.translation;
    EXPECT_EQ(FormatIntRange(10, 10000), c.shown);
  }
}

TEST_F(DialogsTest, WholeNumbersOnly) {
  // "Whole" means that the entire text has to be one number, not that it is an integer: 2.5e3
  // gives 2500, while 5mm fails over its rest. Blanks around the number are ignored, and a value
  // too large for a double, such as 1e999, is refused.
  const struct {
    std::u16string text;
    bool ok;
    double value;
  } cases[] = {
      {u"2.5e3", true, 2500}, {u" 7 ", true, 7},  {u"-0.5", true, -0.5}, {u"2,5", false, 0},    {u"5mm", false, 0},
      {u"", false, 0},        {u"nan", false, 0}, {u"1e999", false, 0},  {u"\u0661", false, 0},   // not an ASCII digit
  };
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseWholeNumber(c.text, v), c.ok);
    // The value is checked on success alone, so the test does not fix what a failed call leaves in
    // v.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST_F(DialogsTest, AddUnitChecksItsFieldsAndTheTable) {
  CAddunitDlg dlg(Units());
  ASSERT_TRUE(dlg.Create(IDD_ADDUNIT));
  dlg.ShowWindow(SW_SHOW);
  EXPECT_EQ(Item(dlg, IDC_ADDUNIT_SCALE), u"1");   // 1.0 proposed
  EXPECT_FALSE(OkEnabled(dlg));
  // The two limits equal the 64 and 16 units of a table entry's name and symbol fields.
  EXPECT_EQ(SendDlgItemMessageW(dlg.m_hWnd, IDC_ADDUNIT_NAME, EM_GETLIMITTEXT, 0, 0), 64);
  EXPECT_EQ(SendDlgItemMessageW(dlg.m_hWnd, IDC_ADDUNIT_SYMBOL, EM_GETLIMITTEXT, 0, 0), 16);
  // Six refused cases run on the same open dialog before the one that ends it. Duplicates are
  // looked for at OK and not while typing: " millimeter " enables the button, yet pressing it
  // brings the message.
  const struct {
    std::u16string name, symbol, scale;
    bool enabled;              // after typing: the check without duplicates
    const char16_t* message;   // after OK; null when the dialog ends
    int focus;
  } cases[] = {
      {u"", u"x", u"1", false, u"ids_layerdll_unitname", IDC_ADDUNIT_NAME},
      {u"Foo", u"", u"1", false, u"ids_layerdll_unitsymbol", IDC_ADDUNIT_SYMBOL},
      {u"Foo", u"f", u"5mm", false, u"ids_layerdll_invalidratio", IDC_ADDUNIT_SCALE},
      {u"Foo", u"f", u"0", false, u"ids_layerdll_invalidratio", IDC_ADDUNIT_SCALE},
      {u" millimeter ", u"x", u"1", true, u"ids_layerdll_sameunit", IDC_ADDUNIT_NAME},   // case ignored
      {u"Foo", u" MM ", u"1", true, u"ids_layerdll_samesymbol", IDC_ADDUNIT_SYMBOL},
      {u" Mil ", u" mil ", u" 2.5e3 ", true, nullptr, 0},
  };
  for (const auto& c : cases) {
    TestApp().messages.clear();
    Set(dlg, IDC_ADDUNIT_NAME, c.name);
    Set(dlg, IDC_ADDUNIT_SYMBOL, c.symbol);
    Set(dlg, IDC_ADDUNIT_SCALE, c.scale);
    EXPECT_EQ(OkEnabled(dlg), c.enabled) << Narrow(c.name);
    EXPECT_TRUE(TestApp().messages.empty());   // typing shows nothing
    // For the first four cases the button is disabled, and the sent command still makes the
    // handler find the faulty field and name it.
    Press(dlg, IDOK);
    if (!c.message) {
      EXPECT_EQ(dlg.Result(), IDOK);
      EXPECT_EQ(dlg.name_, u"Mil");
      EXPECT_EQ(dlg.symbol_, u"mil");
      EXPECT_EQ(dlg.scale_, 2500.0);
      // The dialog has ended here, while the checks below are about one that stayed open.
      continue;
    }
    EXPECT_EQ(dlg.Result(), -1);
    EXPECT_EQ(TestApp().messages, (std::vector<std::u16string>{c.message}));
    EXPECT_EQ(TestApp().types.back() & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg.m_hWnd, c.focus)) << Narrow(c.name);
    // The name is written back trimmed even when another field caused the refusal.
    EXPECT_EQ(Item(dlg, IDC_ADDUNIT_NAME), Trim(c.name));   // written back trimmed
  }
  dlg.DestroyWindow();
}

// Set by the callback, so the test can tell that the dialog really appeared.
HWND g_found = nullptr;
// Plays the user of the modal text editor: types a new text and presses OK.
void CALLBACK PlayTextEditor(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = FindWindowW(L"#32770", L"Text");
  // The dialog may not be up at the first tick; the timer then simply runs on and the callback
  // tries again.
  if (!dlg || !IsWindowVisible(dlg)) return;
  // Stopped before the dialog is touched, so that no later tick types and confirms a second time.
  KillTimer(nullptr, id);
  g_found = dlg;
  SetDlgItemTextW(dlg, IDC_TEXT_EDIT, L"new");
  // Posted rather than sent: the callback returns first, and the dialog's own message loop then
  // handles OK.
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

TEST_F(DialogsTest, ShapesEditThroughTheModalDialogs) {
  // the modules' hooks run the dialogs modally; a timer plays the user and presses OK
  LayerState().services.edit_text = [](void* parent, std::u16string& text) { return RunTextEditor(HWND(parent), text); };
  CLayerSet set{LayerState()};
  CLayer* layer = set.AddLayer(u"");
  auto* t = new Text(LayerState(), Rc{0, 0, 40, 20});
  t->SetText(u"old");
  layer->AddShape(t);
  // Started beforehand because EditProperties does not return until the dialog has ended. Without
  // a window the timer is served by the thread's message loop, which at that point is the
  // dialog's.
  SetTimer(nullptr, 0, 50, PlayTextEditor);
  EXPECT_TRUE(t->EditProperties());
  EXPECT_NE(g_found, nullptr);
  EXPECT_EQ(t->text_, u"new");
  LayerState().services.edit_text = nullptr;
}

}   // namespace
}   // namespace zv::layers
