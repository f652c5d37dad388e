// Windows of the framework under Wine: message maps and command routing through an MDI frame, a
// modal dialog with data exchange, a property sheet and a wizard, and a scrolling view.
#include <string>
#include <vector>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxtrack.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/tests/afx_test_res.h"
#include "platform/afx/tests/test_text.h"
#include "tests/support/win_gtest.h"

namespace {

// Shared by the handlers of the app, the frames and the view. Tests clear it before sending, so
// that its contents tell who handled the last message.
std::vector<std::string> g_log;   // what the handlers saw, in order

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"AfxWindowTest") {}
  std::vector<std::string> messages;
  // Message boxes are recorded instead of shown, so that nothing waits for a user.
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(Utf8(prompt));
    return IDOK;
  }
  std::vector<LONG> idle_counts;
  bool quit_when_idle = false;
  // Quits in the second idle round, count 1, with code 3. That count is reached only if the loop
  // asks for idle work again after round 0, so the base class's answer must be passed on.
  BOOL OnIdle(LONG count) override {
    idle_counts.push_back(count);
    if (quit_when_idle && count == 1) PostQuitMessage(3);
    return CWinApp::OnIdle(count);
  }

 protected:
  void OnAppCommand() { g_log.push_back("app"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(ID_CMD_APP, OnAppCommand)
END_MESSAGE_MAP()

TestApp g_app;

// The number is given out by the system at run time, and the same string yields the same number.
// It is therefore a variable, and the message map takes it through ON_REGISTERED_MESSAGE.
const UINT g_registered = RegisterWindowMessageW(L"AfxWindowTest.Registered");

// ---- routing ----

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
 public:
  // Lets the test switch the view's command off and on while the windows are open.
  bool disable_view_command = false;
  int sizes = 0;
  void OnDraw(CDC*) override {}

 protected:
  void OnViewCommand() { g_log.push_back("view"); }
  void OnBoth() { g_log.push_back("view-both"); }
  // Logs the distance from the first id of the range, so ID_RANGE_3 shows up as "range 2".
  void OnRange(UINT id) { g_log.push_back("range " + std::to_string(id - ID_RANGE_1)); }
  void OnUpdateView(CCmdUI* ui) { ui->Enable(!disable_view_command); }
  void OnUpdateRange(CCmdUI* ui) { ui->SetCheck(1); }
  void OnButton() { g_log.push_back("button"); }
  // The 7 written to `result` must come back as the return value of the WM_NOTIFY message.
  void OnClick(NMHDR* nm, LRESULT* result) {
    g_log.push_back("notify " + std::to_string(nm->idFrom));
    *result = 7;
  }
  LRESULT OnApp(WPARAM w, LPARAM l) { return w + l; }
  LRESULT OnRegistered(WPARAM w, LPARAM) { return w * 2; }
  // The base handler must still run after the count, as the view's own sizing work is done there.
  void OnSize(UINT type, int cx, int cy) {
    ++sizes;
    CView::OnSize(type, cx, cy);
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestView, CView)

BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(ID_CMD_VIEW, OnViewCommand)
ON_COMMAND(ID_CMD_BOTH, OnBoth)
ON_COMMAND_RANGE(ID_RANGE_1, ID_RANGE_3, OnRange)
ON_UPDATE_COMMAND_UI(ID_CMD_VIEW, OnUpdateView)
ON_UPDATE_COMMAND_UI_RANGE(ID_RANGE_1, ID_RANGE_3, OnUpdateRange)
ON_BN_CLICKED(77, OnButton)
ON_NOTIFY(NM_CLICK, 5, OnClick)
ON_MESSAGE(WM_APP + 1, OnApp)
ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
ON_WM_SIZE()
END_MESSAGE_MAP()

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
 public:
  // The caller may pass no context, so a local one stands in; it need only last through
  // CreateView. The view class is set in either case, and a failed creation returns FALSE.
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
    CCreateContext own;
    if (!context) context = &own;
    context->m_pNewViewClass = RUNTIME_CLASS(CTestView);
    return CreateView(context) != nullptr;
  }

 protected:
  void OnChildCommand() { g_log.push_back("child"); }
  // The view has a handler for the same id. The view comes earlier in the route, so this entry
  // must not appear while a view is active.
  void OnBoth() { g_log.push_back("child-both"); }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_COMMAND(ID_CMD_CHILD, OnChildCommand)
ON_COMMAND(ID_CMD_BOTH, OnBoth)
END_MESSAGE_MAP()

class CMainFrame : public CMDIFrameWnd {
 public:
  // Only the check mark is set here. The item stays enabled because it has a handler.
  void OnUpdateFrame(CCmdUI* ui) { ui->SetCheck(1); }

 protected:
  void OnFrameCommand() { g_log.push_back("frame"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_COMMAND(ID_CMD_FRAME, OnFrameCommand)
ON_UPDATE_COMMAND_UI(ID_CMD_FRAME, OnUpdateFrame)
END_MESSAGE_MAP()

TEST(MessageMap, RoutesCommandsFromFrameToViewAndApp) {
  auto* frame = new CMainFrame;
  ASSERT_TRUE(frame->LoadFrame(IDR_MAIN, WS_OVERLAPPEDWINDOW));
  // Makes this the application's main window, so destroying it at the end clears the pointer and
  // posts the quit message.
  g_app.m_pMainWnd = frame;
  frame->ShowWindow(SW_SHOW);
  CMDIChildWnd* child = frame->CreateNewChild(RUNTIME_CLASS(CChildFrame), IDR_CHILD);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->IsKindOf(RUNTIME_CLASS(CChildFrame)));
  EXPECT_EQ(frame->MDIGetActive(), child);
  // The cast is not checked by itself; IsKindOf confirms the type two lines down, before a member
  // of the view is read.
  auto* view = static_cast<CTestView*>(child->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CTestView)));
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_GT(view->sizes, 0);   // ON_WM_SIZE reached the view when the child frame laid it out
  CString title;
  child->GetWindowText(title);
  EXPECT_EQ(Utf8(title), "Child");

  // The commands are all sent to the main frame, and the log must then hold exactly one entry. A
  // command handled twice fails just as a lost one does.
  struct Case {
    UINT id;
    const char* handled_by;
  };
  const Case cases[] = {
      {ID_CMD_VIEW, "view"}, {ID_CMD_BOTH, "view-both"}, {ID_CMD_CHILD, "child"}, {ID_CMD_FRAME, "frame"},
      {ID_CMD_APP, "app"},   {ID_RANGE_1, "range 0"},    {ID_RANGE_3, "range 2"},
  };
  for (const Case& c : cases) {
    g_log.clear();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    ASSERT_EQ(g_log.size(), 1u) << c.handled_by;
    EXPECT_EQ(g_log[0], c.handled_by);
  }
  g_log.clear();
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_CMD_NOBODY, 0), 0);
  EXPECT_TRUE(g_log.empty());

  // An update handler that disables a command keeps it from running, from a menu or an accelerator.
  view->disable_view_command = true;
  g_log.clear();
  // The 1 in the high word marks an accelerator, where a menu choice has 0.
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_CMD_VIEW, 1), 0);
  EXPECT_TRUE(g_log.empty());

  // Menu items are updated from the handlers when their popup opens; items nobody handles are disabled.
  CMenu* popup = frame->GetMenu()->GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  // The FALSE in the high word says that this is not the window menu.
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), MAKELPARAM(0, FALSE));
  EXPECT_TRUE(popup->GetMenuState(ID_CMD_VIEW, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(popup->GetMenuState(ID_CMD_FRAME, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(popup->GetMenuState(ID_CMD_FRAME, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(popup->GetMenuState(ID_CMD_NOBODY, MF_BYCOMMAND) & MF_GRAYED);
  // The middle id of the range has no entry of its own; the range handler must have covered it.
  EXPECT_TRUE(popup->GetMenuState(ID_RANGE_2, MF_BYCOMMAND) & MF_CHECKED);
  view->disable_view_command = false;
  // Items are asked for their state anew at each opening, so the earlier grey state must not
  // stick.
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), MAKELPARAM(0, FALSE));
  EXPECT_FALSE(popup->GetMenuState(ID_CMD_VIEW, MF_BYCOMMAND) & MF_GRAYED);

  // Control notifications, notify messages, plain and registered messages reach the view's map.
  CWnd button;
  ASSERT_TRUE(button.CreateEx(0, L"BUTTON", L"b", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 20, 20), view, 77));
  g_log.clear();
  // The control's handle in lParam is what makes this a control notification instead of a menu
  // command.
  view->SendMessage(WM_COMMAND, MAKEWPARAM(77, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd));
  // The map entry matches on the id 5 together with the code. NM_CLICK is negative while the code
  // field is unsigned, hence the cast.
  NMHDR nm = {button.m_hWnd, 5, static_cast<UINT>(NM_CLICK)};
  EXPECT_EQ(view->SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&nm)), 7);
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "button");
  EXPECT_EQ(g_log[1], "notify 5");
  EXPECT_EQ(view->SendMessage(WM_APP + 1, 3, 4), 7);
  EXPECT_EQ(view->SendMessage(g_registered, 21, 0), 42);
  // The window is destroyed while its object, a local of this test, is still alive.
  button.DestroyWindow();

  // Handles map back to their objects; unknown ones get a temporary wrapper.
  EXPECT_EQ(CWnd::FromHandle(view->m_hWnd), view);
  // The MDI client window has no permanent object here, so this pointer is a temporary one and
  // must not be used after AfxDeleteTempObjects.
  CWnd* client = CWnd::FromHandle(frame->m_hWndMDIClient);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(frame->m_hWndMDIClient), nullptr);
  AfxDeleteTempObjects();

  frame->DestroyWindow();   // frames and views delete themselves
  // Both `frame` and `view` are gone from here on, so only the application object is looked at.
  EXPECT_EQ(g_app.m_pMainWnd, nullptr);
  MSG msg;
  // PM_REMOVE matters: a WM_QUIT left in the queue would end the next test's modal loop at once.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));   // the main window's end quits
}

// ---- dialog with data exchange ----

class CValuesDlg : public CDialog {
 public:
  CValuesDlg() : CDialog(IDD_VALUES) {}
  // These four start values are the ones the dialog must show: "3", "abc", a checked box, and
  // index 1.
  int m_count = 3;
  CString m_name = L"abc";
  int m_flag = 1;
  int m_choice = 1;
  std::vector<std::string> shown;   // the controls' texts right after initialisation
  int step = 0;

  // The combo is filled before the base call because that call copies the members into the
  // controls, and index 1 cannot be selected in an empty list. The texts are read afterwards, and
  // the first step is posted so that it runs once the dialog is up.
  BOOL OnInitDialog() override {
    auto* combo = GetDlgItem(IDC_CHOICE);
    for (LPCWSTR s : {L"red", L"green", L"blue"}) combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    CDialog::OnInitDialog();
    CString text;
    GetDlgItemText(IDC_COUNT, text);
    shown.push_back(Utf8(text));
    GetDlgItemText(IDC_NAME, text);
    shown.push_back(Utf8(text));
    shown.push_back(std::to_string(IsDlgButtonChecked(IDC_FLAG)));
    shown.push_back(std::to_string(SendDlgItemMessage(IDC_CHOICE, CB_GETCURSEL)));
    PostMessage(WM_APP);
    return TRUE;
  }
  // Used in both directions: members to controls at the start, and back when OK is pressed. Each
  // limit check follows the transfer of its own member, so it judges the value just read.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_COUNT, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 10);
    DDX_Text(dx, IDC_NAME, m_name);
    DDV_MaxChars(dx, m_name, 8);
    DDX_Check(dx, IDC_FLAG, m_flag);
    DDX_CBIndex(dx, IDC_CHOICE, m_choice);
  }

 protected:
  // Plays the user: wrong entries first (the dialog stays), then good ones.
  LRESULT OnStep(WPARAM, LPARAM) {
    // Four steps run. 42 is outside 1 to 10; "4x" is not a number; then 7 is fine but the name has
    // 13 characters against a limit of 8; the last step mends the name and changes the other two
    // controls.
    switch (step++) {
      case 0: SetDlgItemText(IDC_COUNT, L"42"); break;
      case 1: SetDlgItemText(IDC_COUNT, L"4x"); break;
      case 2:
        SetDlgItemText(IDC_COUNT, L"7");
        SetDlgItemText(IDC_NAME, L"much too long");
        break;
      default:
        SetDlgItemText(IDC_NAME, L"hello");
        CheckDlgButton(IDC_FLAG, BST_UNCHECKED);
        SendDlgItemMessage(IDC_CHOICE, CB_SETCURSEL, 2);
        break;
    }
    // OK is posted ahead of the next step, so the entries just made are judged before the next
    // ones replace them.
    PostMessage(WM_COMMAND, IDOK);
    // `step` was already raised above: it is 1, 2 and 3 after the wrong entries, which ask for
    // another step, and 4 after the good ones, which close the dialog.
    if (step <= 3) PostMessage(WM_APP);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CValuesDlg, CDialog)
ON_MESSAGE(WM_APP, OnStep)
END_MESSAGE_MAP()

TEST(Dialog, RunsModalExchangesAndValidates) {
  // The application object is shared, so boxes recorded earlier would spoil the count of three.
  g_app.messages.clear();
  CValuesDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.shown, (std::vector<std::string>{"3", "abc", "1", "1"}));
  ASSERT_EQ(g_app.messages.size(), 3u);   // range, number and length complaints kept the dialog open
  EXPECT_EQ(g_app.messages[0], "Please enter an integer between 1 and 10.");
  EXPECT_EQ(g_app.messages[1], "Please enter an integer.");
  EXPECT_EQ(g_app.messages[2], "Please enter no more than 8 characters.");
  // 7 was entered in the third step, whose name was refused, and it was still in the control when
  // the last OK was accepted.
  EXPECT_EQ(dlg.m_count, 7);
  EXPECT_EQ(Utf8(dlg.m_name), "hello");
  EXPECT_EQ(dlg.m_flag, 0);
  EXPECT_EQ(dlg.m_choice, 2);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// Shows 5, overwrites the control with 9 and cancels from a timer. Because Cancel does not copy
// controls back, the member must still be 5.
class CTimedDlg : public CDialog {
 public:
  CTimedDlg() : CDialog(IDD_VALUES) {}
  int m_count = 5;
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_COUNT, m_count); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_COUNT, L"9");
    SetTimer(1, 10, nullptr);
    return TRUE;
  }

 protected:
  // The timer would go on firing every 10 ms, so it is stopped before the dialog is cancelled.
  void OnTimer(UINT_PTR id) {
    KillTimer(id);
    OnCancel();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimedDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(Dialog, CancelLeavesTheMembersAlone) {
  CTimedDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_count, 5);
}

// ---- property sheet and wizard ----

class CTestPage : public CPropertyPage {
 public:
  explicit CTestPage(UINT id) : CPropertyPage(id) {}
  // Counts of how often the sheet called each hook; the tests compare them with the pages visited.
  int set_active = 0, applied = 0, finished = 0;
  int block_next = 0;   // how many Next presses this page refuses
  // The buttons are set at each visit and only in a wizard. Back, Next and Finish are all turned
  // on for each page, so the script can press them anywhere.
  BOOL OnSetActive() override {
    ++set_active;
    if (auto* sheet = GetParentSheet(); sheet && sheet->IsWizard())
      sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnApply() override {
    ++applied;
    return CPropertyPage::OnApply();
  }
  // -1 keeps the wizard on this page and 0 lets it move on. The counter drops with each refusal,
  // so with a start of 1 the second press gets through.
  LRESULT OnWizardNext() override {
    if (block_next > 0) {
      --block_next;
      return -1;
    }
    return 0;
  }
  // TRUE lets the wizard close; FALSE would keep it open and the modal call would not return.
  BOOL OnWizardFinish() override {
    ++finished;
    return TRUE;
  }
};

// Presses the sheet's buttons one posted step at a time and notes the page shown after each.
class CDrivenSheet : public CPropertySheet {
 public:
  using CPropertySheet::CPropertySheet;
  std::vector<int> script;   // PSBTN_ codes, or -1-n for SetActivePage(n)
  std::vector<int> pages_seen;
  size_t at = 0;
  // The first step is posted, not called, so it runs from the message loop when the sheet is up.
  BOOL OnInitDialog() override {
    PostMessage(WM_APP);
    return TRUE;
  }

 protected:
  // The page is noted before the action, so each entry shows the result of the action before it.
  // The step posted after the closing button leaves no entry in the expected lists, as the sheet
  // is gone by then.
  LRESULT OnStep(WPARAM, LPARAM) {
    pages_seen.push_back(GetActiveIndex());
    if (at < script.size()) {
      // Button codes are not negative, which leaves negative numbers free for page jumps: -2 gives
      // -1 + 2 = page 1, and -1 gives page 0.
      int action = script[at++];
      if (action < 0)
        SetActivePage(-1 - action);
      else
        PressButton(action);
      PostMessage(WM_APP);
    }
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDrivenSheet, CPropertySheet)
ON_MESSAGE(WM_APP, OnStep)
END_MESSAGE_MAP()

TEST(Sheet, SwitchesPagesAndAppliesOnOk) {
  CTestPage first(IDD_PAGE1), second(IDD_PAGE2);
  CDrivenSheet sheet(L"Sheet");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.script = {-2, -1, PSBTN_OK};
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(sheet.pages_seen, (std::vector<int>{0, 1, 0}));
  // The first page becomes active when the sheet opens and again on the return to it; the second
  // is visited once. OK then applies both, not just the page in view.
  EXPECT_EQ(first.set_active, 2);
  EXPECT_EQ(second.set_active, 1);
  EXPECT_EQ(first.applied, 1);
  EXPECT_EQ(second.applied, 1);
}

TEST(Sheet, CancelReturnsCancel) {
  CTestPage first(IDD_PAGE1);
  CDrivenSheet sheet(L"Sheet");
  sheet.AddPage(&first);
  sheet.script = {PSBTN_CANCEL};
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // Cancel closes the sheet without asking the page to apply.
  EXPECT_EQ(first.applied, 0);
}

TEST(Wizard, GoesForwardAndBackAndFinishes) {
  CTestPage first(IDD_PAGE1), second(IDD_PAGE2), third(IDD_PAGE3);
  // One refusal is set up, so the fourth scripted button, a Next on this page, leaves the wizard
  // where it is, and the fifth gets through.
  second.block_next = 1;
  CDrivenSheet sheet(L"Wizard");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.AddPage(&third);
  // The mode has to be set before DoModal builds the window. It also makes OnSetActive turn on the
  // wizard buttons.
  sheet.SetWizardMode();
  sheet.script = {PSBTN_NEXT, PSBTN_BACK, PSBTN_NEXT, PSBTN_NEXT, PSBTN_NEXT, PSBTN_FINISH};
  // A finished wizard returns its own code, not IDOK.
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  // next, back, next, refused next (stays), next
  EXPECT_EQ(sheet.pages_seen, (std::vector<int>{0, 1, 0, 1, 1, 2}));
  EXPECT_EQ(third.finished, 1);
  EXPECT_EQ(second.block_next, 0);
}

// ---- scroll view ----

class CTestScrollView : public CScrollView {
  // The frame makes the view from its runtime class, so the class must support dynamic creation.
  DECLARE_DYNCREATE(CTestScrollView)
 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CTestScrollView, CScrollView)

TEST(ScrollView, ScrollsClampsAndMapsPoints) {
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CTestScrollView);
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(
      frame->Create(nullptr, L"Scroll", WS_OVERLAPPEDWINDOW, CRect(0, 0, 420, 340), nullptr, nullptr, 0, &context));
  // The frame creates the view while it is being created itself and leaves a pointer to it in the
  // context.
  auto* view = static_cast<CTestScrollView*>(context.m_pLastView);
  ASSERT_NE(view, nullptr);
  frame->InitialUpdateFrame(nullptr, TRUE);
  view->SetScrollSizes(MM_TEXT, CSize(2000, 1500));
  CRect client;
  // Measured after the scroll sizes are set, so the space taken by the bars is already left out.
  // The limits computed below rely on this.
  view->GetClientRect(&client);
  ASSERT_GT(client.Height(), 0);
  EXPECT_TRUE(view->GetStyle() & WS_VSCROLL);
  EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));

  // Default steps: a page is a tenth of the total, a line a tenth of a page.
  view->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  // The height of 1500 gives a page of 150 and a line of 15, so line and page down reach 15 and
  // then 165. The width of 2000 gives a line of 20, and one line up leads back to 150.
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 15));
  view->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 165));
  view->SendMessage(WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(20, 165));
  view->SendMessage(WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(view->GetScrollPosition().y, 150);

  // Positions are clamped to what the window can show.
  const int y_limit = 1500 - client.Height();
  const int x_limit = 2000 - client.Width();
  view->ScrollToPosition(CPoint(100, 5000));
  EXPECT_EQ(view->GetScrollPosition(), CPoint(100, y_limit));
  // FALSE means that the position did not change.
  EXPECT_FALSE(view->OnScrollBy(CSize(0, 50)));   // already at the bottom
  view->SendMessage(WM_HSCROLL, SB_BOTTOM, 0);
  // The far end is the total width less the visible width, the same limit that ScrollToPosition
  // keeps to.
  EXPECT_EQ(view->GetScrollPosition().x, x_limit);
  view->SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(view->GetScrollPosition().y, 0);

  // A prepared DC maps window points to document points and back.
  view->ScrollToPosition(CPoint(300, 200));
  CClientDC dc(view);
  // Moves the origin of the DC by the scroll position. Without it the window point (10, 20) would
  // not become (310, 220) at an offset of (300, 200).
  view->OnPrepareDC(&dc);
  CPoint p(10, 20);
  dc.DPtoLP(&p);
  EXPECT_EQ(p, CPoint(310, 220));
  dc.LPtoDP(&p);
  EXPECT_EQ(p, CPoint(10, 20));

  // A total smaller than the window needs no bars and no offset.
  view->SetScrollSizes(MM_TEXT, CSize(100, 100));
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  EXPECT_FALSE(view->GetStyle() & WS_VSCROLL);
  frame->DestroyWindow();
}

// ---- controls ----

class COwnerButton : public CButton {
 public:
  // Counts the draw requests, to show that the button's own DrawItem is reached.
  int draws = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    ++draws;
    ::FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
  }
};

// Counts the check changes that control 601 reports to its parent.
class CControlFrame : public CFrameWnd {
 public:
  int check_changes = 0;

 protected:
  void OnCheckChange() { ++check_changes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlFrame, CFrameWnd)
ON_CONTROL(CLBN_CHKCHANGE, 601, OnCheckChange)
END_MESSAGE_MAP()

TEST(Controls, WrapTheirWin32Counterparts) {
  auto* frame = new CControlFrame;
  ASSERT_TRUE(frame->Create(nullptr, L"Controls", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400)));
  frame->ShowWindow(SW_SHOW);

  // A check list box keeps check, enabled state and the caller's item data per item.
  CCheckListBox checks;
  ASSERT_TRUE(checks.Create(WS_VISIBLE | WS_BORDER | LBS_NOTIFY, CRect(0, 0, 200, 100), frame, 601));
  checks.AddString(L"first");
  checks.AddString(L"second");
  // A Win32 list box has one data value per item. The check and the enabled state set next must
  // not overwrite the 1234 stored here.
  checks.SetItemData(0, 1234);
  checks.SetCheck(1, 1);
  checks.Enable(0, FALSE);
  EXPECT_EQ(checks.GetItemData(0), 1234u);
  EXPECT_EQ(checks.GetCheck(0), 0);
  EXPECT_EQ(checks.GetCheck(1), 1);
  EXPECT_FALSE(checks.IsEnabled(0));
  CRect item;
  checks.GetItemRect(1, &item);
  // Four pixels from the left edge lies in the check box, not in the text.
  checks.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, item.top + 2));
  checks.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, item.top + 2));
  EXPECT_EQ(checks.GetCheck(1), 0);
  // One change is counted for the click alone; the earlier SetCheck from code reported nothing.
  EXPECT_EQ(frame->check_changes, 1);
  checks.GetItemRect(0, &item);
  checks.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, item.top + 2));   // disabled: no change
  checks.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, item.top + 2));
  EXPECT_EQ(checks.GetCheck(0), 0);
  EXPECT_EQ(frame->check_changes, 1);

  // An owner-drawn button draws itself through the parent's reflected WM_DRAWITEM.
  COwnerButton button;
  ASSERT_TRUE(button.Create(L"b", WS_VISIBLE | BS_OWNERDRAW, CRect(210, 0, 260, 30), frame, 602));
  // Forces the paint now, so the draw request has come and gone when the count is read.
  button.UpdateWindow();
  EXPECT_GT(button.draws, 0);

  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(0, 110, 200, 140), frame, 603));
  // The range comes before the position: a new slider goes from 0 to 100 and would cut 270 down to
  // 100.
  slider.SetRange(0, 360);
  slider.SetPos(270);
  EXPECT_EQ(slider.GetPos(), 270);
  EXPECT_EQ(slider.GetRangeMax(), 360);

  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(210, 110, 230, 140), frame, 604));
  spin.SetRange32(10, 10000);
  spin.SetPos32(5000);
  EXPECT_EQ(spin.GetPos32(), 5000);
  int low = 0, high = 0;
  spin.GetRange32(low, high);
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 10000);

  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 150, 300, 300), frame, 605));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
  list.InsertColumn(1, L"Value", LVCFMT_RIGHT, 80);
  for (int i = 0; i < 3; ++i) {
    CString name;
    name.Format(L"row %d", i);
    list.InsertItem(i, name);
    // The character is repeated i + 1 times, so row 2 holds "xxx" and each row has a different
    // text.
    list.SetItemText(i, 1, CString(L'x', i + 1));
    list.SetItemData(i, 100 + i);
  }
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(Utf8(list.GetItemText(2, 0)), "row 2");
  EXPECT_EQ(Utf8(list.GetItemText(2, 1)), "xxx");
  EXPECT_EQ(list.GetItemData(1), 101u);
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<int> selected;
  // GetNextSelectedItem returns the current item and moves `pos` on; a null position ends the
  // loop.
  for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;) selected.push_back(list.GetNextSelectedItem(pos));
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);

  // A memory DC draws into a bitmap that reads back.
  CClientDC screen(frame);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 20, 20));
  // The previous bitmap is kept so that it can be selected back; a bitmap still selected in a DC
  // must not be deleted.
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
  CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
  CPen* old_pen = mem.SelectObject(&pen);
  mem.MoveTo(0, 5);
  mem.LineTo(20, 5);
  EXPECT_EQ(mem.GetPixel(10, 5), RGB(255, 0, 0));
  // The row under the line is still white, so the pen drew just one pixel wide.
  EXPECT_EQ(mem.GetPixel(10, 6), RGB(255, 255, 255));
  // The pen and the bitmap are destroyed when the test returns, so both must be out of the DC
  // first.
  mem.SelectObject(old_pen);
  mem.SelectObject(old);
  // Comes after the last use of `old` and `old_pen`, which may be temporary objects.
  AfxDeleteTempObjects();

  // Destroys the child windows too, while the control objects on the stack still exist.
  frame->DestroyWindow();
}

// ---- rectangle tracker ----

class CCountingTracker : public CRectTracker {
 public:
  using CRectTracker::CRectTracker;
  // Counts the changes reported during a drag.
  int changes = 0;
  void OnChangedRect(const CRect&) override { ++changes; }
};

TEST(RectTracker, HitsHandlesMovesResizesAndCancels) {
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, L"Tracker", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  CCountingTracker tracker(CRect(50, 50, 150, 120), CRectTracker::solidLine | CRectTracker::resizeOutside);
  // With `resizeOutside` the handles lie around the rectangle, so the test points depend on their
  // size. For a size of 6, 50 - 6 + 1 gives (45, 45), outside the rectangle but inside the
  // top-left handle.
  const int s = tracker.m_nHandleSize;
  struct Case {
    CPoint pt;
    int hit;
  };
  const Case cases[] = {
      {CPoint(100, 80), CRectTracker::hitMiddle},
      {CPoint(10, 10), CRectTracker::hitNothing},
      {CPoint(50 - s + 1, 50 - s + 1), CRectTracker::hitTopLeft},
      {CPoint(150 + 1, 120 + 1), CRectTracker::hitBottomRight},
      {CPoint(100, 50 - s + 1), CRectTracker::hitTop},
      {CPoint(150 + 1, 85), CRectTracker::hitRight},
  };
  for (const Case& c : cases) EXPECT_EQ(tracker.HitTest(c.pt), c.hit) << c.pt.x << "," << c.pt.y;

  // Track reads the mouse from the queue: a move by (20, 10), then the button's release.
  HWND h = frame->m_hWnd;
  // The input has to be queued before Track is called, because Track runs its own loop until the
  // button is released or the drag is cancelled.
  PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(110, 85));
  PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(120, 90));
  EXPECT_TRUE(tracker.Track(frame, CPoint(100, 80)));
  // The offset is counted from the press at (100, 80) to the release at (120, 90), not from the
  // last move, and it shifts both corners alike.
  EXPECT_EQ(tracker.m_rect, CRect(70, 60, 170, 130));
  EXPECT_GT(tracker.changes, 0);

  // Dragging the bottom-right handle resizes; the minimum size holds when it is pushed past the corner.
  PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-29), static_cast<WORD>(-69)));
  // The corner is at (170, 130), so (171, 131) grips its handle. The release at (-29, -69) is 200
  // less each way and would put the corner at (-30, -70), beyond the top left, so the minimum size
  // takes over.
  EXPECT_TRUE(tracker.Track(frame, CPoint(171, 131)));
  EXPECT_EQ(tracker.m_rect.TopLeft(), CPoint(70, 60));
  EXPECT_EQ(tracker.m_rect.Size(), tracker.m_sizeMin);

  // Escape puts the rectangle back.
  const CRect before = tracker.m_rect;
  PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 90));
  PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
  // The press at (72, 62) is inside the small rectangle left by the resize, and the queued move
  // has shifted it when Escape arrives. FALSE tells the caller that nothing changed.
  EXPECT_FALSE(tracker.Track(frame, CPoint(72, 62)));
  EXPECT_EQ(tracker.m_rect, before);
  // The mouse capture must be given back after a cancelled drag too, or later input would still go
  // to this window.
  EXPECT_EQ(GetCapture(), nullptr);
  frame->DestroyWindow();
}

// ---- the application's message loop ----

class CFilterWnd : public CFrameWnd {
 public:
  int filtered = 0, dispatched = 0;
  // Counts the message and answers TRUE, which ends its way here. The message map also has an
  // entry for it, so a message that slipped through would raise `dispatched` to 2.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP + 5) return ++filtered, TRUE;
    return CFrameWnd::PreTranslateMessage(msg);
  }

 protected:
  LRESULT OnApp(WPARAM, LPARAM) { return ++dispatched; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFilterWnd, CFrameWnd)
ON_MESSAGE(WM_APP + 5, OnApp)
ON_MESSAGE(WM_APP + 6, OnApp)
END_MESSAGE_MAP()

TEST(Application, RunsTheLoopWithPreTranslationAndIdleTime) {
  auto* frame = new CFilterWnd;
  ASSERT_TRUE(frame->Create(nullptr, L"Loop", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100)));
  g_app.m_pMainWnd = frame;
  frame->PostMessage(WM_APP + 5);   // taken by PreTranslateMessage, never dispatched
  frame->PostMessage(WM_APP + 6);   // dispatched to the map
  g_app.idle_counts.clear();
  // Without this the loop would wait for messages for good; the flag makes OnIdle post the quit
  // message.
  g_app.quit_when_idle = true;
  EXPECT_EQ(g_app.Run(), 3);   // the quit code comes back from Run
  // The application object is shared, so the flag must not end loops run by later tests.
  g_app.quit_when_idle = false;
  // The counters are read before DestroyWindow, as the frame deletes itself there.
  EXPECT_EQ(frame->filtered, 1);
  EXPECT_EQ(frame->dispatched, 1);
  ASSERT_GE(g_app.idle_counts.size(), 2u);   // idle time came after the queue ran dry, counting up
  EXPECT_EQ(g_app.idle_counts[0], 0);
  EXPECT_EQ(g_app.idle_counts[1], 1);
  // Cleared first, so that the end of this window does not count as the end of the main window and
  // leave a WM_QUIT for the tests that follow.
  g_app.m_pMainWnd = nullptr;
  frame->DestroyWindow();
}

// ---- file dialog hooks ----

class CHookedFileDialog : public CFileDialog {
 public:
  CHookedFileDialog() : CFileDialog(TRUE, L"txt", L"start.txt", OFN_HIDEREADONLY, L"Text (*.txt)|*.txt|All|*.*||") {}
  int init_done = 0;
  bool has_type_combo = false, has_name_box = false;
  CString folder;
  // Runs inside DoModal, when the dialog's controls exist. What it finds is kept in members for
  // the test to read later. The posted Cancel closes the dialog once the hook has returned;
  // without it DoModal would wait for a user.
  void OnInitDone() override {
    ++init_done;
    CWnd* dlg = GetDialogWindow();
    has_type_combo = ::GetDlgItem(dlg->m_hWnd, 1136) != nullptr;
    // The name box can have either of two ids, so finding one of them is enough.
    has_name_box = ::GetDlgItem(dlg->m_hWnd, 1148) != nullptr || ::GetDlgItem(dlg->m_hWnd, 1152) != nullptr;
    folder = GetFolderPath();
    dlg->PostMessage(WM_COMMAND, IDCANCEL);
  }
};

TEST(FileDialog, CallsItsHooksAndSplitsTheFilter) {
  CHookedFileDialog dlg;
  EXPECT_EQ(dlg.m_ofn.lpstrFilter[0], L'T');
  // The bars of the filter have become null characters. "Text (*.txt)" has 12 characters, so the
  // pattern begins at offset 13.
  EXPECT_EQ(lstrcmpW(dlg.m_ofn.lpstrFilter + lstrlenW(dlg.m_ofn.lpstrFilter) + 1, L"*.txt"), 0);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.init_done, 1);
  EXPECT_TRUE(dlg.has_type_combo);
  EXPECT_TRUE(dlg.has_name_box);
  EXPECT_FALSE(dlg.folder.IsEmpty());
  // The start name is still there after Cancel and is split into name, extension and title.
  EXPECT_EQ(Utf8(dlg.GetFileName()), "start.txt");
  EXPECT_EQ(Utf8(dlg.GetFileExt()), "txt");
  EXPECT_EQ(Utf8(dlg.GetFileTitle()), "start");
}

// A dialog whose caller gives the name buffer in m_ofn, as the program's file prompts do: the chosen
// name lands in that buffer.
class CNamingFileDialog : public CFileDialog {
 public:
  // Keeps the name until the dialog is up, since the name box does not exist before OnInitDone.
  explicit CNamingFileDialog(const CString& name) : CFileDialog(TRUE), name_(name) {}
  void OnInitDone() override {
    CWnd* dlg = GetDialogWindow();
    HWND box = ::GetDlgItem(dlg->m_hWnd, 1148);
    if (box == nullptr) box = ::GetDlgItem(dlg->m_hWnd, 1152);
    ::SetWindowTextW(box, name_);
    // Posted, so that OK is handled after the hook returns and with the name already in the box.
    dlg->PostMessage(WM_COMMAND, IDOK);
  }
  CString name_;
};

TEST(FileDialog, FillsTheBufferItsCallerGave) {
  WCHAR folder[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  // GetTempPath ends its result with a backslash, so the name can be appended directly. The test
  // creates no such file; only the way of the name matters.
  const CString chosen = CString(folder) + L"chosen.avi";
  CNamingFileDialog dlg(chosen);
  // Zero-filled, so the dialog starts with no name. It has one element more than `nMaxFile`
  // states, and it must stay in place until DoModal has written to it.
  std::vector<WCHAR> buffer(MAX_PATH + 1, 0);
  dlg.m_ofn.lpstrFile = buffer.data();
  dlg.m_ofn.nMaxFile = MAX_PATH;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Utf8(buffer.data()), Utf8(chosen));
  // The dialog's own getters must read the caller's buffer too, not one that belongs to the
  // dialog.
  EXPECT_EQ(Utf8(dlg.GetPathName()), Utf8(chosen));
  EXPECT_EQ(Utf8(dlg.GetFileName()), "chosen.avi");
}

}   // namespace
