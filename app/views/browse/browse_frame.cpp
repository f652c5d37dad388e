// The browse frame (see browse_frame.h).
#include "app/views/browse/browse_frame.h"

#include "app/views/browse/browse_module.h"
#include "app/views/frame/scope_frame.h"

// Keeps one browse window inside the MDI main frame. ShowBrowseFrame activates the existing window
// or has the services' factory build one from the runtime class, and g_BrowseFrame points to it
// until the window is destroyed. The frame holds the view as its pane and offers it commands
// first. It messages the main window when its activation changes and when the object is destroyed.
IMPLEMENT_DYNCREATE(CBrowseFrame, CMDIChildWndEx)

CBrowseFrame* g_BrowseFrame = nullptr;

namespace {
constexpr UINT kMsgLayoutBrowse = 1133, kMsgResetStatus = 1325;
constexpr UINT kTabClose = 31101, kTabCloseOthers = 31097;
}   // namespace

BEGIN_MESSAGE_MAP(CBrowseFrame, CMDIChildWndEx)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_MDIACTIVATE()
ON_COMMAND(kTabClose, OnFrameClose)
ON_COMMAND(kTabCloseOthers, OnCloseOthers)
END_MESSAGE_MAP()

CBrowseFrame::~CBrowseFrame() {
  // The main frame's status bar returns to its default panes.
  if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->m_hWnd != nullptr)
    ::PostMessageW(main->m_hWnd, kMsgResetStatus, 0, 0);
  if (g_BrowseFrame == this) g_BrowseFrame = nullptr;
}

BOOL CBrowseFrame::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  // Until OnCreate has made the view window, commands go straight to the base class.
  if (m_View.m_hWnd != nullptr && m_View.OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  return CMDIChildWndEx::OnCmdMsg(nID, nCode, extra, handler_info);
}

BOOL CBrowseFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style &= ~(WS_SYSMENU | FWS_ADDTOTITLE);
  if (!CMDIChildWndEx::PreCreateWindow(cs)) return FALSE;
  // Cleared after the base call, because the base class can add this edge itself.
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return TRUE;
}

void CBrowseFrame::ActivateFrame(int) {
  // The requested show state is ignored, so the frame opens maximized whatever the caller passes.
  CMDIChildWndEx::ActivateFrame(SW_SHOWMAXIMIZED);
}

int CBrowseFrame::OnCreate(LPCREATESTRUCT cs) {
  const WCHAR* title =
      zv::browse::Services().hooks.translate ? zv::browse::Services().hooks.translate("ids_browse") : nullptr;
  SetWindowText(title && *title ? title : L"Browse");
  if (CMDIChildWndEx::OnCreate(cs) == -1) return -1;
  if (!m_View.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 0, 0),
                       this, AFX_IDW_PANE_FIRST))
    return -1;
  SetActiveView(&m_View, FALSE);
  return 0;
}

void CBrowseFrame::OnDestroy() {
  CMDIChildWndEx::OnDestroy();
  // The comparison keeps a dying frame from clearing a pointer that already names another one.
  if (g_BrowseFrame == this) g_BrowseFrame = nullptr;
}

void CBrowseFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWndEx::OnMDIActivate(activate, activated, deactivated);
  // Sends 1 when this frame gains activation and 0 when another child, or none, takes it.
  if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->m_hWnd != nullptr)
    ::SendMessageW(main->m_hWnd, kMsgLayoutBrowse, activated == this ? 1 : 0, 0);
}

void CBrowseFrame::OnFrameClose() {
  // Posted rather than sent, so the command handler returns before the frame is torn down.
  PostMessage(WM_CLOSE, 0, 0);
}

void CBrowseFrame::OnCloseOthers() {
  zv::views::CloseAllChildren(m_hWnd);
}

bool IsBrowseWindow(CWnd* child) {
  return dynamic_cast<CBrowseFrame*>(child) != nullptr;
}

BOOL ShowBrowseFrame() {
  if (g_BrowseFrame != nullptr && g_BrowseFrame->m_hWnd != nullptr) {
    CMDIFrameWnd* main = g_BrowseFrame->GetMDIFrame();
    if (main != nullptr && main->MDIGetActive() != g_BrowseFrame) g_BrowseFrame->MDIActivate();
    return TRUE;
  }
  const ChildFrameFactory factory = zv::browse::Services().frame_factory;
  if (factory == nullptr) return FALSE;
  CMDIChildWnd* child = factory(RUNTIME_CLASS(CBrowseFrame), kBrowseFrameResource);
  // The global is set only after the runtime class is confirmed, which makes the static_cast below
  // valid.
  if (child == nullptr || !child->IsKindOf(RUNTIME_CLASS(CBrowseFrame))) return FALSE;
  g_BrowseFrame = static_cast<CBrowseFrame*>(child);
  return TRUE;
}
