#include "app/shell/main_frame.h"

namespace zv {

const WCHAR kMainFrameClass[] = L"{5B7A9C31-2E44-4F0B-9D1C-7A3E6F2B8D10}";

}   // namespace zv

CMainFrame* g_MainFrame = nullptr;

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWndEx)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWndEx)
END_MESSAGE_MAP()

CMainFrame::~CMainFrame() {
  if (g_MainFrame == this) g_MainFrame = nullptr;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CMDIFrameWndEx::PreCreateWindow(cs)) return FALSE;
  // The frame's own class name, so that a second instance can find this window. The framework
  // subclasses the window when it is created, whatever the class's window procedure.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!::GetClassInfoExW(cs.hInstance, zv::kMainFrameClass, &wc)) {
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = cs.hInstance;
    wc.hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDResource));
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = zv::kMainFrameClass;
    if (!::RegisterClassExW(&wc)) return FALSE;
  }
  cs.lpszClass = zv::kMainFrameClass;
  cs.style |= WS_CLIPCHILDREN;
  return TRUE;
}
