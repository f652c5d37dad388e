// The editing windows as a user works them: the undo pane's list and tool bar in a frame, the
// resolution dialog run modally with typed input, and a ruler's painted ticks and guide drags.
#include <windows.h>
// the common controls' header needs windows.h before it
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/common/scope_messages.h"
#include "app/common/settings/registry_profile.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/views/edit/ui/grid_draw.h"
#include "app/views/edit/ui/res_dlg.h"
#include "app/views/edit/ui/res_dlg_res.h"
#include "app/views/edit/ui/ruler_res.h"
#include "app/views/edit/ui/scope_ruler.h"
#include "app/views/edit/ui/undo_pane.h"
#include "app/views/edit/ui/undo_pane_res.h"
#include "app/views/magn/magn_table.h"
#include "platform/afx/afxole.h"
#include "platform/afx/ext/appex.h"
#include "platform/afx/ext/frameex.h"
#include "tests/support/win_gtest.h"

namespace {

// Message boxes are recorded, not shown.
class TestApp : public CWinAppEx {
 public:
  // Answering IDOK at once lets the code that raised the box carry on, so no test waits for a
  // user.
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    types.push_back(type);
    return IDOK;
  }
  std::vector<std::u16string> messages;
  std::vector<UINT> types;
};
TestApp g_app;

// With 0 the queue is emptied once; with a time it is emptied repeatedly until that time has
// passed, which lets timers and delayed paints run.
void Pump(int ms = 0) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (ms) Sleep(5);
  } while (GetTickCount() < end);
}

// Characters beyond ASCII become '?', so comparisons made through this are exact for ASCII texts
// only.
std::string U8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// With ZV_SCREENSHOT_DIR set (a Windows path), the window as painted goes to <dir>\\<name>.bmp.
void SaveShot(HWND wnd, const char* name) {
  const char* dir = getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr) return;
  RECT r;
  GetWindowRect(wnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The pixels are copied from the screen, so the window is painted in full first and has to be
  // visible and uncovered at that moment.
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(50);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context.
  SelectObject(mem, old);
  BITMAPINFOHEADER bi = {sizeof bi, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Rows of a DIB are padded to whole 32-bit words: 5 pixels take 15 bytes of colour and a stride
  // of 16.
  const DWORD stride = ((w * 24 + 31) / 32) * 4;
  std::vector<BYTE> bits(stride * static_cast<DWORD>(h));
  GetDIBits(mem, bmp, 0, static_cast<UINT>(h), bits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  BITMAPFILEHEADER fh = {0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi + bits.size()), 0, 0,
                         static_cast<DWORD>(sizeof fh + sizeof bi)};
  const std::string path = std::string(dir) + "\\" + name + ".bmp";
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    WriteFile(f, &fh, sizeof fh, &n, nullptr);
    WriteFile(f, &bi, sizeof bi, &n, nullptr);
    WriteFile(f, bits.data(), static_cast<DWORD>(bits.size()), &n, nullptr);
    CloseHandle(f);
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

// ---- a fake image view behind the history ----

struct FakeView {
  // Owned by the view. Show frees the old picture and then keeps a duplicate of the new one, so
  // the caller still has to free its own, and must not pass the picture being shown.
  PackedDib* shown = nullptr;
  ~FakeView() { dib_free(shown); }
  void Show(const PackedDib* image) {
    dib_free(shown);
    shown = image != nullptr ? dib_duplicate(image) : nullptr;
  }
};
// The history calls this to put a step's picture into the view. A call without a picture leaves
// the view as it is and still reports 1.
int Apply(void* v, const char16_t*, const PackedDib* image, uint64_t, int, int, int, uint32_t) {
  if (image != nullptr) static_cast<FakeView*>(v)->Show(image);
  return 1;
}
// Hands out a duplicate, so the view's own block stays with the view; null while nothing is shown.
PackedDib* CopyImage(void* v) {
  auto* view = static_cast<FakeView*>(v);
  return view->shown != nullptr ? dib_duplicate(view->shown) : nullptr;
}
int g_opened = 0;
void OpenCopy(const PackedDib* image) {
  if (image != nullptr) ++g_opened;
}
// Each byte of the small picture holds the same value, so the first byte is enough for a test to
// tell which step the view shows. The caller frees it.
PackedDib* Grey(uint8_t value) {
  PackedDib* d = dib_create(8, 4, 8);
  std::memset(dib_bits(d), value, dib_stride(8, 8) * 4);
  return d;
}

class CUndoTestFrame : public CFrameWndEx {
 public:
  CUrImplPane pane;

 protected:
  int OnCreate(LPCREATESTRUCT cs) {
    // The base class goes first because docking needs the finished frame. Returning -1 makes the
    // window's creation fail, which the fixture's ASSERT reports.
    if (CFrameWndEx::OnCreate(cs) == -1) return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    if (!pane.Create(L"Undo", this, CRect(0, 0, 280, 300), TRUE, 23,
                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_RIGHT | CBRS_FLOAT_MULTI))
      return -1;
    pane.EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&pane);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CUndoTestFrame, CFrameWndEx)
ON_WM_CREATE()
END_MESSAGE_MAP()

class UndoPane : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pane's list and tool bar are common controls, and the drag test works with an OLE data
    // source, so both libraries are started before the first window.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    OleInitialize(nullptr);
  }
  // The frame is up before the view is registered, so the pane is there when the first step
  // arrives. The first picture is value 0 and becomes step "Open"; each test therefore starts with
  // one row.
  void SetUp() override {
    UrInit();
    frame = new CUndoTestFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"Undo pane test", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 500)));
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    g_app.m_pMainWnd = frame;
    Pump(50);
    UrViewCallbacks cb;
    cb.cb_undo_apply_step = Apply;
    cb.cb_undo_copy_image = CopyImage;
    cb.cb_undo_open_copy = OpenCopy;
    PackedDib* first = Grey(0);
    view.Show(first);
    dib_free(first);
    UrRegisterView(L"C:\\test.bmp", &view, cb);
    UrActivateView(&view);
    ASSERT_EQ(UrRecordImageStep(&view, L"Open", view.shown), 1);
  }
  // The view leaves the history while the pane still exists, and the history is shut down last,
  // when the frame and its pane are gone. The frame is not deleted here, because a CFrameWnd
  // deletes itself once its window is destroyed.
  void TearDown() override {
    UrUnregisterView(&view);
    frame->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    Pump(20);
    UrShutdown();
  }
  // Plays an image command as the program would: the picture before the change is handed to the
  // history, the view takes the changed one, and the step is recorded under the command's name.
  void Command(const WCHAR* name, uint8_t value) {
    UrSetInitialImage(&view, view.shown);
    PackedDib* img = Grey(value);
    view.Show(img);
    dib_free(img);
    ASSERT_EQ(UrRecordImageStep(&view, name, view.shown), 1);
  }
  HWND List() { return frame->pane.List().m_hWnd; }
  // "index name" of each row, "*" after the checked one.
  std::vector<std::string> Rows() {
    // Read back from the list control itself, so the tests compare what the user sees. The check
    // mark stands for the current step.
    std::vector<std::string> out;
    const int n = ListView_GetItemCount(List());
    for (int i = 0; i < n; ++i) {
      WCHAR index[16] = {}, name[100] = {};
      ListView_GetItemText(List(), i, 1, index, 16);
      ListView_GetItemText(List(), i, 2, name, 100);
      out.push_back(U8(reinterpret_cast<const char16_t*>(index)) + " " + U8(reinterpret_cast<const char16_t*>(name)) +
                    (ListView_GetCheckState(List(), i) ? " *" : ""));
    }
    return out;
  }
  // A click on a tool-bar button as the mouse makes it.
  void ClickButton(UINT id) {
    CUrImplPaneToolBar& bar = frame->pane.ToolBar();
    // The button states are brought up to date first, since an idle update may not have run since
    // the last change and a disabled button would ignore the click.
    bar.OnUpdateCmdUI(nullptr, TRUE);
    CRect r;
    bar.GetItemRect(bar.CommandToIndex(id), &r);
    const LPARAM at = MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y);
    // The messages are posted and then handled in order by Pump, move before press before release,
    // as with a real mouse.
    bar.PostMessage(WM_MOUSEMOVE, 0, at);
    bar.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    bar.PostMessage(WM_LBUTTONUP, 0, at);
    Pump(60);
  }
  bool ButtonEnabled(UINT id) {
    CUrImplPaneToolBar& bar = frame->pane.ToolBar();
    // Refreshes the states for the same reason as in ClickButton, then reads the disabled flag.
    bar.OnUpdateCmdUI(nullptr, TRUE);
    return (bar.GetButtonStyle(bar.CommandToIndex(id)) & TBBS_DISABLED) == 0;
  }
  void DoubleClickRow(int row) {
    RECT r;
    ListView_GetItemRect(List(), row, &r, LVIR_LABEL);
    // A double click reaches a window as press, release, double-click, release. The messages are
    // posted because a list view waits inside its press handling for the next mouse message; with
    // a sent press the release would not be in the queue yet.
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(List(), WM_LBUTTONUP, 0, at);
    PostMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(List(), WM_LBUTTONUP, 0, at);
    Pump(60);
  }
  // A click at x pixels from the row's left edge (the check box sits at its start).
  void ClickRow(int row, int x) {
    RECT r;
    ListView_GetItemRect(List(), row, &r, LVIR_BOUNDS);
    // The x offset chooses what is hit: a small one falls on the check box, a larger one on the
    // text.
    const LPARAM at = MAKELPARAM(r.left + x, (r.top + r.bottom) / 2);
    PostMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(List(), WM_LBUTTONUP, 0, at);
    Pump(60);
  }
  void SelectRows(std::vector<int> rows) {
    // Index -1 addresses the whole list, so the earlier selection is cleared before the wanted
    // rows are set.
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
    for (int r : rows) ListView_SetItemState(List(), r, LVIS_SELECTED, LVIS_SELECTED);
  }
  CUndoTestFrame* frame = nullptr;
  FakeView view;
};

TEST_F(UndoPane, ListShowsTheStepsAndTheToolBarMovesThroughThem) {
  // A single step leaves nothing to go back or forward to, yet it can be copied.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Open *"}));
  EXPECT_FALSE(ButtonEnabled(ID_UR_BACKWARD));
  EXPECT_FALSE(ButtonEnabled(ID_UR_FORWARD));
  EXPECT_TRUE(ButtonEnabled(ID_UR_COPY_STEP));
  Command(L"Crop", 50);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Open", "2 Crop *"}));
  ASSERT_TRUE(ButtonEnabled(ID_UR_BACKWARD));
  ClickButton(ID_UR_BACKWARD);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Open *", "2 Crop"}));
  // Value 0 is the "Open" picture and 50 the "Crop" one, so this shows that the view itself went
  // back and not just the check mark.
  EXPECT_EQ(dib_bits(view.shown)[0], 0);
  ClickButton(ID_UR_FORWARD);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Open", "2 Crop *"}));
  EXPECT_EQ(dib_bits(view.shown)[0], 50);
  ClickButton(ID_UR_COPY_STEP);
  // The counter is global and not reset, so the 1 relies on this being the one test that opens a
  // copy.
  EXPECT_EQ(g_opened, 1);
  CString tip;
  CMFCToolBarButton* back = frame->pane.ToolBar().GetButton(frame->pane.ToolBar().CommandToIndex(ID_UR_BACKWARD));
  ASSERT_TRUE(frame->pane.ToolBar().OnUserToolTip(back, tip));
  EXPECT_EQ(U8(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(tip))), "Backward");
  SaveShot(frame->m_hWnd, "undo-pane-two-steps");
}

TEST_F(UndoPane, DoubleClickGoesToARowAndRemoveRenumbers) {
  // Rows 1 to 5 now hold the values 10 to 50 behind "Open" in row 0, so the row index times ten is
  // the expected first byte.
  for (uint8_t i = 1; i <= 5; ++i) Command(L"Step", static_cast<uint8_t>(i * 10));
  DoubleClickRow(3);
  EXPECT_EQ(dib_bits(view.shown)[0], 30);
  EXPECT_EQ(Rows()[3], "4 Step *");
  ClickRow(5, 120);   // on the operation's text: only selects
  EXPECT_EQ(Rows()[3], "4 Step *");
  EXPECT_EQ(dib_bits(view.shown)[0], 30);
  ClickRow(4, 9);   // on its check box: goes to the step
  EXPECT_EQ(Rows()[4], "5 Step *");
  EXPECT_EQ(Rows()[3], "4 Step");
  EXPECT_EQ(dib_bits(view.shown)[0], 40);
  SelectRows({0});
  ClickButton(ID_UR_REMOVE_STEPS);   // row 0 alone: nothing goes
  EXPECT_EQ(Rows().size(), 6u);
  // Row 4, the current step with value 40, is among the removed. Rows 0, 1 and 5 remain and are
  // numbered again from 1; the nearest step before the gap, value 10, becomes current and is
  // shown.
  SelectRows({2, 3, 4});
  ASSERT_TRUE(ButtonEnabled(ID_UR_REMOVE_STEPS));
  ClickButton(ID_UR_REMOVE_STEPS);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Open", "2 Step *", "3 Step"}));
  EXPECT_EQ(dib_bits(view.shown)[0], 10);
  // the last window closing empties the list
  UrUnregisterView(&view);
  // Unregistering here comes before the one in TearDown, so this also runs the call for a view
  // that is already gone.
  EXPECT_TRUE(Rows().empty());
}

TEST_F(UndoPane, DragOffersAFreshStepZeroAsDibForCopyOnly) {
  // Step 0 is the "Open" picture, still the one the view shows, so the offered block can be
  // compared with it.
  COleDataSource* source = frame->pane.CreateDragSource(0);
  ASSERT_NE(source, nullptr);
  IDataObject* data = source->GetDataObject();
  FORMATETC etc = {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
  // CF_DIB carries one packed block of header and pixels. Size and content are both checked, so
  // neither a truncated nor a padded block would pass.
  ASSERT_EQ(GlobalSize(medium.hGlobal), dib_block_size(view.shown));
  void* p = GlobalLock(medium.hGlobal);
  EXPECT_EQ(std::memcmp(p, view.shown, dib_block_size(view.shown)), 0);
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  // The interface got from the source is released first, then the source's own reference, which
  // ends its life.
  data->Release();
  source->InternalRelease();
  // There is one row, so a row index beyond the list must give no source.
  EXPECT_EQ(frame->pane.CreateDragSource(5), nullptr);
}

// ---- the resolution dialog, played by timer steps ----

struct Player {
  // DoModal does not return until the dialog closes, so the user's actions are stored as steps and
  // run from a timer inside its message loop.
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
};
Player* g_player = nullptr;
void CALLBACK PlayStep(HWND, UINT, UINT_PTR id, DWORD) {
  // Dialogs have the window class #32770. Until the dialog is found and visible a tick does
  // nothing, so no step is lost while it opens.
  HWND dlg = FindWindowW(L"#32770", L"Resolution setting");
  if (dlg == nullptr || !IsWindowVisible(dlg)) return;
  // One step runs per tick, so messages posted by a step can be handled before the next one. The
  // index moves on before the step is called, so a tick arriving while a step runs would take the
  // following one.
  if (g_player->next < g_player->steps.size())
    g_player->steps[g_player->next++](dlg);
  else
    KillTimer(nullptr, id);
}
// The last step has to close the dialog, otherwise DoModal does not return. The player is a local,
// so the timer is stopped and the global pointer cleared before it goes out of scope.
INT_PTR RunPlayed(CDialog& dlg, std::vector<std::function<void(HWND)>> steps) {
  Player player{std::move(steps)};
  g_player = &player;
  const UINT_PTR timer = SetTimer(nullptr, 0, 40, PlayStep);
  const INT_PTR result = dlg.DoModal();
  KillTimer(nullptr, timer);
  g_player = nullptr;
  EXPECT_EQ(player.next, player.steps.size()) << "the dialog closed before every step ran";
  return result;
}
// Selects the old text and deletes it with a backspace, then types character by character, so the
// edit sends the change notifications of real typing. An empty text just clears the field.
void Type(HWND dlg, const std::u16string& text) {
  HWND edit = GetDlgItem(dlg, IDC_RES_VALUE);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  PostMessageW(edit, WM_CHAR, VK_BACK, 1);
  for (char16_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
}
void ClickOk(HWND dlg) {
  // Posted, so the click comes after characters still waiting in the queue and the step returns
  // before the dialog acts on it.
  PostMessageW(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
}
// Widens byte by byte, which is correct for ASCII such as the printed number.
std::u16string Wide(const char* s) {
  return std::u16string(s, s + std::strlen(s));
}

// Whole numbers are kept under "section/key", so a test can set what the dialog reads and then
// check what it wrote. Strings are not stored: reading one gives the default.
struct MemoryProfile : zv::ProfileReader, zv::ProfileWriter {
  int32_t GetInt(const char* s, const char* k, int32_t def) const override {
    auto it = ints.find(std::string(s) + "/" + k);
    return it == ints.end() ? def : it->second;
  }
  std::u16string GetString(const char*, const char*, const std::u16string& def) const override { return def; }
  void WriteInt(const char* s, const char* k, int32_t v) override { ints[std::string(s) + "/" + k] = v; }
  void WriteString(const char*, const char*, const std::u16string&) override {}
  std::map<std::string, int32_t> ints;
};

class ResolutionDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // five length units, as the built-in table has them
    static const struct {
      const char16_t *name, *symbol;
      // Units per metre. A typed value in pixels per unit times this factor is the result in
      // pixels per metre.
      double factor;
    } kUnits[] = {{u"metre", u"m", 1.0},
                  {u"centimetre", u"cm", 100.0},
                  {u"millimetre", u"mm", 1000.0},
                  {u"micrometre", u"um", 1e6},
                  {u"inch", u"in", 39.37007874015748}};
    zv::layers::UnitEntry presets[5];
    for (int i = 0; i < 5; ++i) {
      zv::layers::CopyUnits(presets[i].name, 64, kUnits[i].name);
      zv::layers::CopyUnits(presets[i].symbol, 16, kUnits[i].symbol);
      presets[i].factor = kUnits[i].factor;
    }
    // The unit table is global, so it is rebuilt before each test. The order above is also that of
    // the dialog's unit list: index 2 is the millimetre, index 4 the inch.
    zv::layers::BuildSystemUnits(presets, 5);
    g_app.messages.clear();
    table.Add(123456.5, u"10x objective");
  }
  zv::magn::MagnTable table;
  MemoryProfile profile;
};

TEST_F(ResolutionDialog, RefusesBadNumbersAndTakesBlankOrNegativeAsZero) {
  profile.ints["Settings/ResDlgCombo"] = 2;   // mm: 1000 units per metre
  char tiny[64];
  // Chosen so that the value times the 1000 of the millimetre is about 1e-40 pixels per metre, a
  // valid number but too small for the dialog. 17 significant digits carry a double through text
  // unchanged.
  std::snprintf(tiny, sizeof tiny, "%.17g", 1e-40 / 1000.0);
  CResDlg dlg(&table, &profile, &profile);
  dlg.m_resolution = 5000;
  std::u16string shown;
  // Starts as the opposite of what is expected, so the check fails if the first step did not run.
  bool ok_enabled_at_start = true;
  EXPECT_EQ(
      RunPlayed(dlg, {[&](HWND d) {
                        WCHAR buf[64] = {};
                        GetDlgItemTextW(d, IDC_RES_VALUE, buf, 64);
                        shown = reinterpret_cast<const char16_t*>(buf);
                        ok_enabled_at_start = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
                        // The first two OK clicks are refused and leave the dialog open for the
                        // next input; the third, with a blank field, is accepted. That makes three
                        // clicks but two messages.
                        Type(d, u"12abc");
                      },
                      ClickOk, [&](HWND d) { Type(d, Wide(tiny)); }, ClickOk, [](HWND d) { Type(d, u""); }, ClickOk}),
      IDOK);
  EXPECT_EQ(U8(shown).substr(0, 1), "5");   // 5000 px/m shown as 5 px/mm
  EXPECT_FALSE(ok_enabled_at_start);
  ASSERT_EQ(g_app.messages.size(), 2u);
  EXPECT_EQ(U8(g_app.messages[0]), "Please enter a valid number.");
  EXPECT_EQ(U8(g_app.messages[1]), "The value is out of range.");
  EXPECT_NE(g_app.types[0] & MB_ICONERROR, 0u);
  // The 5000 set before opening is replaced by the blank field's zero.
  EXPECT_EQ(dlg.m_resolution, 0);
  EXPECT_EQ(profile.ints["Settings/ResDlgCombo"], 2);

  CResDlg negative(&table, &profile, &profile);
  negative.m_resolution = 5000;
  // A negative number is accepted without a message and counts as not calibrated.
  EXPECT_EQ(RunPlayed(negative, {[](HWND d) { Type(d, u"-1"); }, ClickOk}), IDOK);
  EXPECT_EQ(negative.m_resolution, 0);

  CResDlg typed(&table, &profile, &profile);
  // Spaces around the number are allowed: 2.5 pixels per millimetre times 1000 is 2500 per metre.
  EXPECT_EQ(RunPlayed(typed, {[](HWND d) { Type(d, u" 2.5 "); }, ClickOk}), IDOK);
  EXPECT_DOUBLE_EQ(typed.m_resolution, 2500);
}

TEST_F(ResolutionDialog, MagnificationEntryIsTakenUnchangedAndStoredUnitIsClamped) {
  // The stored index 9 is beyond the list, so index 4 is chosen; OK then writes 4 back in its
  // place.
  profile.ints["Settings/ResDlgCombo"] = 9;   // only five units: the fifth
  CResDlg dlg(&table, &profile, &profile);
  int unit_choice = -1;
  bool edit_enabled = true;
  EXPECT_EQ(RunPlayed(dlg, {[&](HWND d) {
                              unit_choice = static_cast<int>(SendDlgItemMessageW(d, IDC_RES_UNIT, CB_GETCURSEL, 0, 0));
                              SendDlgItemMessageW(d, IDC_RES_MAGN, CB_SETCURSEL, 1, 0);
                              // CB_SETCURSEL does not notify the parent, so the selection change
                              // is sent by hand as the combo box would after a user's choice.
                              SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_RES_MAGN, CBN_SELCHANGE),
                                           reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_RES_MAGN)));
                              edit_enabled = IsWindowEnabled(GetDlgItem(d, IDC_RES_VALUE)) != FALSE;
                            },
                            ClickOk}),
            IDOK);
  EXPECT_EQ(unit_choice, 4);
  EXPECT_FALSE(edit_enabled);
  // Compared exactly: the table's value must not pass through the inch factor, which could change
  // its last digits.
  EXPECT_EQ(dlg.m_resolution, 123456.5);
  EXPECT_EQ(profile.ints["Settings/ResDlgCombo"], 4);
}

// ---- rulers ----

class FakeHost : public CRulerHost {
 public:
  std::vector<zv::edit::Guide> guides;
  int image_screen_left = 0;   // screen x of image pixel 0
  int width = 300, height = 200;
  int begun = 0;
  const std::vector<zv::edit::Guide>& RulerGuides() const override { return guides; }
  // At 100 percent one image pixel is one screen pixel, so a position is just an offset: with the
  // image at 120, guide 50 lies at 170. EndGuideDrag below takes the same offset off again.
  int GuideScreenPos(int, int position) const override { return image_screen_left + position; }
  void BeginGuideDrag(int, int) override { ++begun; }
  void MoveGuideDrag(int, int, int) override {}
  void EndGuideDrag(int orientation, int screen_pos, int index) override {
    // The list is changed by the editor's own drop function, so the ruler tests cover its rules
    // for adding, moving and removing guides too.
    zv::edit::EndGuideDrag(guides, orientation, index, screen_pos - image_screen_left, width, height);
  }
  void ActivateFromRuler() override {}
};

class CRulerFrame : public CFrameWnd {};

class Rulers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Brings back the built-in units, and the next line selects the pixel, so a unit chosen by
    // another test does not change the ticks.
    zv::layers::BuildSystemUnits(nullptr, 0);
    zv::layers::Units().current = 0;
    frame = new CRulerFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"Ruler test", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 120)));
    ruler = new CScopeRuler(0, frame, &host);
    ASSERT_TRUE(
        ruler->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, CScopeRuler::Thickness()), frame, 100));
    frame->ShowWindow(SW_SHOW);
    Pump(30);
    POINT origin = {0, 0};
    ::ClientToScreen(ruler->m_hWnd, &origin);
    // Image pixel 0 lies T pixels into the ruler, where its scale starts when the reported origin
    // is 0. Client position T + n therefore matches image pixel n in the tests below.
    host.image_screen_left = origin.x + CScopeRuler::Thickness();
  }
  void TearDown() override {
    // The ruler's PostNcDestroy does nothing, so unlike the frame it does not delete itself: its
    // window is destroyed, then the object is deleted. The shared grid settings are put back for
    // the tests that follow.
    ruler->DestroyWindow();
    delete ruler;
    frame->DestroyWindow();
    Pump(20);
    g_RulerGrid = {};
  }
  // Whether column x of the painted ruler holds a dark pixel at row y.
  bool Dark(int x, int y) {
    // Paints at once, so the pixel read below reflects the current state rather than an earlier
    // paint.
    ruler->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = ::GetDC(ruler->m_hWnd);
    const COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(ruler->m_hWnd, dc);
    // The sum of the channels is 0 for black, while the pure red of the mouse mark gives 255 and
    // does not count as dark.
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
  }
  FakeHost host;
  CRulerFrame* frame = nullptr;
  CScopeRuler* ruler = nullptr;
};

TEST_F(Rulers, FullSizeTicksEveryTenPixelsLabelsEveryHundred) {
  const int T = CScopeRuler::Thickness();
  // Until an origin message arrives the origin is kOriginNotReported, and no ticks are drawn.
  EXPECT_FALSE(Dark(T + 10, T - 3)) << "no scale before the view reports the origin";
  ruler->SendMessage(WM_SCOPE_RULERORIGIN, 0, 0);
  for (int k = 1; k <= 25; ++k) {
    // Row T - 3 is crossed by both kinds of tick, row 3 by the major ones alone, so the pair of
    // checks tells them apart: k = 10 and 20 are major.
    EXPECT_TRUE(Dark(T + 10 * k, T - 3)) << "tick " << k;
    EXPECT_EQ(Dark(T + 10 * k, 3), k % 10 == 0) << "major tick " << k;
    EXPECT_FALSE(Dark(T + 10 * k + 5, T - 3)) << "between ticks " << k;
  }
  EXPECT_EQ(U8(ruler->GetUnitText()), "pixel");
  SaveShot(ruler->m_hWnd, "ruler-pixels-100-percent");
}

// Both rulers number their major ticks: dark label pixels beside the tick at 100, inside the ruler and
// off the tick lines.
TEST_F(Rulers, BothRulersNumberTheirMajorTicks) {
  const int T = CScopeRuler::Thickness();
  auto* vertical = new CScopeRuler(1, frame, &host);
  ASSERT_TRUE(vertical->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, T, T, T + 100), frame, 101));
  // The frame from SetUp is 120 pixels high and would cut off the vertical ruler's label at 100,
  // so both are enlarged before measuring.
  frame->SetWindowPos(nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOMOVE);
  vertical->SetWindowPos(nullptr, 0, T, T, 360, SWP_NOZORDER);
  Pump(30);
  ruler->SendMessage(WM_SCOPE_RULERORIGIN, 0, 0);
  vertical->SendMessage(WM_SCOPE_RULERORIGIN, 0, 0);
  // Dark pixels of a painted ruler in [x0, x1) x [y0, y1), leaving out the ticks' rows or columns.
  auto label_pixels = [](CScopeRuler* r, int x0, int x1, int y0, int y1, bool skip_columns) {
    r->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = ::GetDC(r->m_hWnd);
    int dark = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // Tick lines are dark as well, so their columns or rows are left out and what is counted
        // belongs to the label.
        if ((skip_columns ? x : y) % 10 == 0) continue;   // a tick every ten pixels from the origin
        const COLORREF c = ::GetPixel(dc, x, y);
        if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 300) ++dark;
      }
    ::ReleaseDC(r->m_hWnd, dc);
    return dark;
  };
  // "100" right of the horizontal ruler's tick at 100, below the tick at 100 of the vertical one.
  const int horizontal = label_pixels(ruler, T + 101, T + 130, 0, T - 1, true);
  const int vertical_dark = label_pixels(vertical, 0, T - 1, 101, 130, false);
  EXPECT_GT(horizontal, 10);
  EXPECT_GT(vertical_dark, 10);
  SaveShot(vertical->m_hWnd, "ruler-vertical-100-percent");
  // The fixture cleans up its own ruler only, so the second one is destroyed and deleted here.
  vertical->DestroyWindow();
  delete vertical;
}

TEST_F(Rulers, GuideDroppedOffTheImageIsRemovedAndCancelPlacesIt) {
  g_RulerGrid.mode = 2;
  const int T = CScopeRuler::Thickness();
  host.guides = {{1, 50}};
  ruler->SendMessage(WM_SCOPE_RULERORIGIN, 0, 0);
  // Each drag is made at y = 10, inside the depth where HandleAt accepts a handle, and sent
  // directly, so it is finished when the call returns.
  const auto press_drag = [&](int from_x, int to_x, bool cancel) {
    ruler->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from_x, 10));
    ruler->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to_x, 10));
    if (cancel)
      ruler->SendMessage(WM_CANCELMODE, 0, 0);
    else
      ruler->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to_x, 10));
  };
  // T + 1 is within the four pixels of the new-guide handle. The release at T + 120 is image pixel
  // 120.
  press_drag(T + 1, T + 120, false);   // from the new-guide handle into the image
  EXPECT_EQ(host.guides, (std::vector<zv::edit::Guide>{{1, 50}, {1, 120}}));
  // T + 51 hits the guide at 50, which answers from T + 50 to T + 53. Its drop at image pixel 400
  // is past the width of 300, so it leaves the list.
  press_drag(T + 51, T + 400, false);   // the guide at 50 dropped past the image's right edge
  EXPECT_EQ(host.guides, (std::vector<zv::edit::Guide>{{1, 120}}));
  press_drag(T + 1, T + 500, false);   // a new guide released outside: nothing
  EXPECT_EQ(host.guides.size(), 1u);
  // The guide at 120 is now the one left, so it is gripped at T + 121.
  press_drag(T + 121, T + 80, true);   // cancel places it as a release would
  EXPECT_EQ(host.guides, (std::vector<zv::edit::Guide>{{1, 80}}));
  EXPECT_FALSE(ruler->Dragging());
  g_RulerGrid.mode = 0;
  // The same drag that made a guide above is ignored once the mode is 0, and the count stays at 1.
  press_drag(T + 1, T + 120, false);   // no handles outside manual mode
  EXPECT_EQ(host.guides.size(), 1u);
}

// The grid painted on a white 400 x 300 image at (20, 10): which columns and rows turned red.
struct GridShot {
  std::vector<int> columns, rows;
};
GridShot PaintGrid(const GridScene& scene) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made compatible with the screen: one made from the fresh memory context would be monochrome
  // and could not hold red.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 440, 320);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all = {0, 0, 440, 320};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawImageGrid(dc, scene);
  GridShot shot;
  // Row 150 crosses the vertical lines and column 27, just inside the image's left edge, crosses
  // the horizontal ones. Neither may fall on a grid line of its own direction, or the whole row or
  // column would count as red.
  for (int x = 0; x < 440; ++x)
    if (GetPixel(dc, x, 150) == RGB(255, 0, 0)) shot.columns.push_back(x);
  for (int y = 0; y < 320; ++y)
    if (GetPixel(dc, 5 + 20 + 2, y) == RGB(255, 0, 0)) shot.rows.push_back(y);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return shot;
}

TEST(Grid, AutomaticEveryHundredPixelsNoneAtTheOriginAndManualGuides) {
  GridScene scene;
  scene.image_rect = {20, 10, 420, 310};
  // The grid settings are shared, so the test starts from the defaults and puts them back at the
  // end.
  g_RulerGrid = {};
  EXPECT_TRUE(PaintGrid(scene).columns.empty());   // grid off
  g_RulerGrid.mode = 1;
  GridShot shot = PaintGrid(scene);
  // Lines lie 100 pixels apart from the image's left edge at 20. None is expected at 20 itself or
  // at 420, where the image ends; the rows follow the same rule from 10.
  EXPECT_EQ(shot.columns, (std::vector<int>{120, 220, 320}));
  EXPECT_EQ(shot.rows, (std::vector<int>{110, 210}));
  scene.zoom_num = 2;   // 200 %: every 50 image pixels, 100 screen pixels
  EXPECT_EQ(PaintGrid(scene).columns, (std::vector<int>{120, 220, 320}));
  g_RulerGrid.mode = 2;
  scene.zoom_num = 1;
  const std::vector<zv::edit::Guide> guides = {{1, 50}, {1, 0}, {0, 120}};
  scene.guides = &guides;
  shot = PaintGrid(scene);
  // A guide at 50 is drawn at 20 + 50 = 70, and the horizontal one at 120 on row 10 + 120 = 130.
  EXPECT_EQ(shot.columns, (std::vector<int>{70}));   // the guide at 0 lies on the edge: not drawn
  EXPECT_EQ(shot.rows, (std::vector<int>{130}));
  g_RulerGrid = {};
}

TEST_F(Rulers, ContextMenuListsTheUnitsAndChecksTheCurrentChoices) {
  // Slot 3 is the millimetre. Only its name is replaced, so the item shows the new name, with '&'
  // doubled, beside the unchanged symbol.
  zv::layers::CopyUnits(zv::layers::Units().slots[3].name, 64, u"R&D unit");
  zv::layers::Units().current = 3;
  // Without a profile the mode is set and the rulers repainted, but nothing is written to the
  // registry.
  ApplyGridMode(2, nullptr, frame->m_hWnd);
  HMENU menu = ruler->BuildContextMenu();
  ASSERT_NE(menu, nullptr);
  HMENU units = GetSubMenu(menu, 0);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(GetMenuItemCount(units), 7);   // the pixel, a separator, five length units
  WCHAR text[64] = {};
  GetMenuStringW(units, ID_RULER_UNIT_FIRST + 3, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(U8(reinterpret_cast<const char16_t*>(text)), "R&&D unit (mm)");
  EXPECT_EQ(GetMenuState(units, ID_RULER_UNIT_FIRST + 3, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(menu, ID_GRID_MANUAL, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(menu, ID_GRID_REMOVE_ALL, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyMenu(menu);
  // The flag is static and applies to each ruler, so it is set back at the end together with the
  // unit.
  CScopeRuler::s_bAstroMode = true;
  menu = ruler->BuildContextMenu();
  // GetMenuState gives -1 for an id the menu does not contain.
  EXPECT_EQ(GetMenuState(menu, ID_RULER_ANGLE_UNIT, MF_BYCOMMAND), static_cast<UINT>(-1));   // no unit items
  EXPECT_NE(GetMenuState(menu, ID_GRID_AUTO, MF_BYCOMMAND), static_cast<UINT>(-1));
  DestroyMenu(menu);
  CScopeRuler::s_bAstroMode = false;
  zv::layers::Units().current = 0;
}

TEST(GridSettings, ModeIsThereAfterARestart) {
  {
    // The inner block closes this profile before the settings are read through a second one, as a
    // restart would.
    zv::RegistryProfile profile("ZvEditUiTest", "GridTest");
    // Set directly and not through a command: storing the mode writes the other grid settings as
    // well, so the style must come back too.
    g_RulerGrid.style = 1;
    ApplyGridMode(2, &profile, nullptr);   // the "Manual Grids" command
  }
  // Cleared so that the shared variable holds nothing of the old state; the values checked come
  // from the registry.
  g_RulerGrid = {};
  zv::RegistryProfile again("ZvEditUiTest", "GridTest");
  const zv::edit::GridSettings s = zv::edit::ReadGridSettings(again);
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.style, 1);
  // Removes the test's own key, so a later run cannot pass on values left by this one.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZvEditUiTest");
}

}   // namespace
