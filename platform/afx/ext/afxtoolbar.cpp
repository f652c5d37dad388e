/*
 * Keeps a bar's buttons in m_Buttons as owned heap objects, lays them out in a row or column,
 * paints them and turns clicks into WM_COMMAND messages. LoadToolBar or InsertButton fills the
 * list, AdjustLocations gives each button its m_rect, and hit testing, painting and tool tips then
 * work from those rectangles. Mouse state is held as the two indexes m_iHighlighted and
 * m_iPressed, with -1 for none. Button state is pulled from the command target through CCmdUI
 * objects, once for display in OnUpdateCmdUI and again in OnSendCommand just before a command is
 * posted.
 */
#include "platform/afx/ext/afxtoolbar.h"

#include <algorithm>

#include "platform/afx/ext/frameex.h"

IMPLEMENT_DYNAMIC(CMFCToolBar, CPane)

const UINT AFX_WM_RESETTOOLBAR = ::RegisterWindowMessageW(L"AFX_WM_RESETTOOLBAR");
// Registered ids are known only at run time, so they cannot be case labels, and a message map
// takes them with ON_REGISTERED_MESSAGE.
const UINT AFX_WM_TOOLBARMENU = ::RegisterWindowMessageW(L"AFX_WM_TOOLBARMENU");

namespace {

// The list is built on first use, inside the constructor of the first bar. It is therefore
// complete before that bar is, and at exit it outlives even bars with static storage, whose
// destructors still erase themselves from it.
std::vector<CMFCToolBar*>& AllBars() {
  static std::vector<CMFCToolBar*> bars;
  return bars;
}

// The TOOLBAR resource: version, image width and height, item count, then the command ids (0 for a
// separator).
struct ToolbarResource {
  WORD version, width, height, count;
  WORD items[1];
};

// Returns a pointer straight into the module's resource data, so the caller must neither free nor
// change it. The size test covers the 8-byte header plus 2 bytes per item: a count of 3 needs at
// least 14 bytes. The test for 8 bytes comes first because the header fields may be read only
// after it passes.
const ToolbarResource* FindToolbar(UINT res_id, HINSTANCE instance, DWORD* bytes) {
  HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(res_id), MAKEINTRESOURCEW(241));
  if (!found) return nullptr;
  HGLOBAL loaded = ::LoadResource(instance, found);
  *bytes = ::SizeofResource(instance, found);
  auto* res = static_cast<const ToolbarResource*>(::LockResource(loaded));
  if (!res || *bytes < 8 || res->version != 1 || res->width == 0 || res->height == 0 || *bytes < 8u + 2u * res->count)
    return nullptr;   // damaged: nothing is taken from it
  return res;
}

// Asks target whether a command is enabled, changing nothing.
class CProbeCmdUI : public CCmdUI {
 public:
  // Stays TRUE unless Enable is called, either by an update handler or by DoUpdate itself when it
  // finds no handler.
  BOOL enabled = TRUE;
  void Enable(BOOL on) override {
    enabled = on;
    // DoUpdate looks at this flag to learn that a handler has decided; without it, its own default
    // for commands without a handler could override the answer.
    m_bEnableChanged = TRUE;
  }
  // Empty overrides keep the base class from reaching for a menu or control, which a probe does
  // not have.
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCWSTR) override {}
};

// Carries an update handler's answer to a tool-bar button.
class CToolCmdUI : public CCmdUI {
 public:
  CMFCToolBar* bar = nullptr;
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    CMFCToolBarButton* b = bar->GetButton(static_cast<int>(m_nIndex));
    UINT style = b->m_nStyle & ~TBBS_DISABLED;
    if (!on) style |= TBBS_DISABLED;
    // Update handlers run again and again while the program is idle, so the button is repainted
    // only when its style really changes; otherwise the bar would redraw constantly.
    if (style != b->m_nStyle) {
      b->m_nStyle = style;
      b->EnableWindow(on);
      bar->InvalidateRect(&b->m_rect);
    }
  }
  void SetCheck(int check) override {
    CMFCToolBarButton* b = bar->GetButton(static_cast<int>(m_nIndex));
    // Both bits are cleared first, so the states exclude each other: 0 leaves neither, 1 sets
    // checked, 2 sets indeterminate.
    UINT style = b->m_nStyle & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (check == 1) style |= TBBS_CHECKED;
    if (check == 2) style |= TBBS_INDETERMINATE;
    if (style != b->m_nStyle) {
      b->m_nStyle = style;
      bar->InvalidateRect(&b->m_rect);
    }
  }
  void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
  void SetText(LPCWSTR) override {}
};

}   // namespace

CMFCToolBarImages* CMFCToolBar::GetImages() {
  static CMFCToolBarImages images;
  return &images;
}

// A locked bar whose own collection is still empty falls back to the shared one. The const_cast
// only lets this const method return the same pointer type for both cases.
CMFCToolBarImages* CMFCToolBar::GetBarImages() const {
  return m_bLocked && m_ImagesLocked.GetCount() > 0 ? const_cast<CMFCToolBarImages*>(&m_ImagesLocked) : GetImages();
}

// Adds 7 pixels to the image in each direction; a 16 x 15 image gives a 23 x 22 button.
CSize CMFCToolBar::GetButtonSizeDefault() {
  CSize img = GetImages()->GetImageSize();
  return CSize(img.cx + 7, img.cy + 7);
}

// Hands out the live list, not a copy. Creating or destroying a tool bar while iterating over it
// invalidates the iterators.
const std::vector<CMFCToolBar*>& CMFCToolBar::GetAllToolbars() {
  return AllBars();
}

CMFCToolBar::CMFCToolBar() {
  m_sizeButton = GetButtonSizeDefault();
  AllBars().push_back(this);
}

// The buttons belong to the bar and are deleted here, not in OnDestroy, so a bar whose window is
// gone still holds its buttons.
CMFCToolBar::~CMFCToolBar() {
  RemoveAllButtons();
  auto& bars = AllBars();
  bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
}

BEGIN_MESSAGE_MAP(CMFCToolBar, CPane)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_MOUSELEAVE()
ON_WM_CANCELMODE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CMFCToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  return CreateEx(parent, TBSTYLE_FLAT, style, CRect(1, 1, 1, 1), id);
}

BOOL CMFCToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect borders, UINT id) {
  m_rectBorders = borders;
  // the pane keeps the CBRS_ bits (side, borders, gripper, tool tips); the window gets the rest
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
  return CPane::CreateEx(0, cls, nullptr, style | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, 0, 0),
                         parent, id, AFX_CBRS_FLOAT);
}

// The tool tip window exists only when the pane style has CBRS_TOOLTIPS at creation; without it
// m_hwndToolTip stays null and UpdateTooltips does nothing.
int CMFCToolBar::OnCreate(LPCREATESTRUCT cs) {
  if (CPane::OnCreate(cs) == -1) return -1;
  if (GetPaneStyle() & CBRS_TOOLTIPS) {
    m_hwndToolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                      0, 0, 0, 0, m_hWnd, nullptr, AfxGetInstanceHandle(), nullptr);
  }
  return 0;
}

// Buttons are detached from the window before the base class handles the destruction, but they
// stay in m_Buttons.
void CMFCToolBar::OnDestroy() {
  for (CMFCToolBarButton* b : m_Buttons) b->OnChangeParentWnd(nullptr);
  if (m_hwndToolTip) ::DestroyWindow(m_hwndToolTip);
  m_hwndToolTip = nullptr;
  CPane::OnDestroy();
}

// ---- resources ----

BOOL CMFCToolBar::AddToolBarForImageCollection(UINT res_id, UINT bmp_res, UINT, UINT, UINT) {
  HINSTANCE instance = AfxGetResourceHandle();
  DWORD bytes = 0;
  const ToolbarResource* res = FindToolbar(res_id, instance, &bytes);
  if (!res) return FALSE;
  CMFCToolBarImages* images = GetImages();
  // The first images loaded fix the size for the whole shared collection; a later resource of
  // another size is refused by the next test, before any image is added or mapped.
  if (images->GetCount() == 0) images->SetImageSize(CSize(res->width, res->height));
  if (images->GetLogicalSize() != CSize(res->width, res->height)) return FALSE;
  int first = images->Load(bmp_res ? bmp_res : res_id, instance);
  if (first < 0) return FALSE;
  int image = first;
  for (int i = 0; i < res->count; ++i) {
    // A separator has no picture in the bitmap, so the image counter must not advance. With items
    // 100, 0, 101 and first = 12, command 100 gets image 12 and command 101 gets 13.
    if (res->items[i] == 0) continue;
    if (image < images->GetCount()) afxCommandManager->SetCmdImage(res->items[i], image);
    ++image;
  }
  return TRUE;
}

// Nothing on the bar changes until the resource has been found valid, so a failed call leaves the
// old buttons in place. Images are less strict: if they cannot be loaded, the buttons are still
// created, with image -1.
BOOL CMFCToolBar::LoadToolBar(UINT res_id, UINT, UINT, BOOL locked, UINT, UINT, UINT) {
  HINSTANCE instance = AfxGetResourceHandle();
  DWORD bytes = 0;
  const ToolbarResource* res = FindToolbar(res_id, instance, &bytes);
  if (!res) return FALSE;
  m_bLocked = locked;
  // A locked bar keeps its images to itself, in its resource's size; the others share theirs.
  CMFCToolBarImages* images = locked ? &m_ImagesLocked : GetImages();
  // Emptying the bar's own collection lets a reload start from image 0 and take a new image size
  // in the next line.
  if (locked) images->Clear();
  if (images->GetCount() == 0) images->SetImageSize(CSize(res->width, res->height));
  // The comparison uses the logical size, as the resource gives it, while the button size below
  // comes from GetImageSize, the size the collection reports for its images.
  int first = images->GetLogicalSize() == CSize(res->width, res->height) ? images->Load(res_id, instance) : -1;
  const CSize img = images->GetImageSize();
  m_sizeButton = CSize(img.cx + 7, img.cy + 7);
  RemoveAllButtons();
  m_uiResID = res_id;
  int image = first;
  for (int i = 0; i < res->count; ++i) {
    UINT id = res->items[i];
    if (id == 0) {
      InsertSeparator();
      continue;
    }
    int own = first >= 0 && image < images->GetCount() ? image : -1;
    // Images of a locked bar are not registered with the command manager, since their indexes
    // count within m_ImagesLocked and would pick wrong pictures from the shared collection.
    if (own >= 0 && !locked) afxCommandManager->SetCmdImage(id, own);
    ++image;
    CString text;
    text.LoadString(id);
    // Command strings have the form "Save the document\nSave"; the button takes "Save". A string
    // without a newline is used whole.
    int nl = text.Find(L'\n');
    if (nl >= 0) text = text.Mid(nl + 1);
    CMFCToolBarButton button(id, own, text, FALSE, locked);
    InsertButton(button);
  }
  // Sent rather than posted, so the owner has finished replacing buttons, for example with
  // ReplaceButton, before the layout below is computed.
  if (CWnd* owner = GetCommandTarget()) owner->SendMessage(AFX_WM_RESETTOOLBAR, res_id, 0);
  RecalcLayout();
  return TRUE;
}

// ---- buttons ----

CMFCToolBarButton* CMFCToolBar::GetButton(int index) const {
  return index >= 0 && index < GetCount() ? m_Buttons[index] : nullptr;
}

// Searches from start, with a negative start taken as 0. Passing the last result plus 1 walks
// through all the buttons that share a command.
int CMFCToolBar::CommandToIndex(UINT cmd, int start) const {
  for (int i = std::max(start, 0); i < GetCount(); ++i)
    if (m_Buttons[i]->m_nID == cmd && !(m_Buttons[i]->m_nStyle & TBBS_SEPARATOR)) return i;
  return -1;
}

UINT CMFCToolBar::GetItemID(int index) const {
  CMFCToolBarButton* b = GetButton(index);
  return b ? b->m_nID : 0;
}

void CMFCToolBar::GetItemRect(int index, LPRECT rect) const {
  CMFCToolBarButton* b = GetButton(index);
  *rect = b ? b->m_rect : CRect();
}

UINT CMFCToolBar::GetButtonStyle(int index) const {
  CMFCToolBarButton* b = GetButton(index);
  return b ? b->m_nStyle : 0;
}

void CMFCToolBar::SetButtonStyle(int index, UINT style) {
  if (CMFCToolBarButton* b = GetButton(index)) {
    b->m_nStyle = style;
    InvalidateButton(index);
  }
}

// The copy is made through the run-time class, so a derived button keeps its type instead of being
// sliced. That class must support dynamic creation; if CreateObject gives null, the result is -1
// and the list is unchanged. An index below 0 or past the end means append.
int CMFCToolBar::InsertButton(const CMFCToolBarButton& button, INT_PTR index) {
  CObject* made = button.GetRuntimeClass()->CreateObject();
  auto* copy = static_cast<CMFCToolBarButton*>(made);
  if (!copy) return -1;
  copy->CopyFrom(button);
  copy->m_pParent = this;
  if (index < 0 || index > GetCount()) index = GetCount();
  m_Buttons.insert(m_Buttons.begin() + index, copy);
  // Before the window exists, buttons are only stored; they get their parent window and their
  // place once there is one.
  if (m_hWnd) {
    copy->OnChangeParentWnd(this);
    RecalcLayout();
  }
  return static_cast<int>(index);
}

int CMFCToolBar::InsertSeparator(INT_PTR index) {
  return InsertButton(CMFCToolBarSeparator(), index);
}

BOOL CMFCToolBar::RemoveButton(int index) {
  CMFCToolBarButton* b = GetButton(index);
  if (!b) return FALSE;
  // Taken out of the list before it is detached and deleted, so a lookup made meanwhile cannot
  // return the dying button.
  m_Buttons.erase(m_Buttons.begin() + index);
  b->OnChangeParentWnd(nullptr);
  delete b;
  if (m_iHighlighted >= GetCount()) m_iHighlighted = -1;
  // The indexes after the removed button shift down by one, so a pending press is dropped;
  // otherwise releasing the mouse could run a neighbour's command.
  m_iPressed = -1;
  if (m_hWnd) RecalcLayout();
  return TRUE;
}

void CMFCToolBar::RemoveAllButtons() {
  for (CMFCToolBarButton* b : m_Buttons) {
    b->OnChangeParentWnd(nullptr);
    delete b;
  }
  m_Buttons.clear();
  m_iHighlighted = m_iPressed = -1;
}

int CMFCToolBar::ReplaceButton(UINT cmd, const CMFCToolBarButton& button, BOOL all) {
  int count = 0;
  // The search resumes after the replaced position, so a replacement that carries the same command
  // id is not found again and the loop ends.
  for (int i = CommandToIndex(cmd); i >= 0; i = CommandToIndex(cmd, i + 1)) {
    CMFCToolBarButton* old = m_Buttons[i];
    CObject* made = button.GetRuntimeClass()->CreateObject();
    auto* copy = static_cast<CMFCToolBarButton*>(made);
    if (!copy) break;
    copy->CopyFrom(button);
    copy->m_pParent = this;
    // A replacement without an image of its own inherits the one that the old button showed.
    if (copy->GetImage() < 0) copy->SetImage(old->GetImage());
    m_Buttons[i] = copy;
    old->OnChangeParentWnd(nullptr);
    delete old;
    if (m_hWnd) copy->OnChangeParentWnd(this);
    ++count;
    if (!all) break;
  }
  if (count && m_hWnd) RecalcLayout();
  return count;
}

BOOL CMFCToolBar::SetButtonText(int index, LPCWSTR text) {
  CMFCToolBarButton* b = GetButton(index);
  if (!b) return FALSE;
  b->m_strText = text;
  InvalidateButton(index);
  return TRUE;
}

// Hidden buttons and separators are passed over, so a click on them counts as a click on the empty
// bar.
int CMFCToolBar::HitTest(CPoint point) const {
  for (int i = 0; i < GetCount(); ++i) {
    const CMFCToolBarButton* b = m_Buttons[i];
    if (!b->IsHidden() && !(b->m_nStyle & TBBS_SEPARATOR) && b->m_rect.PtInRect(point)) return i;
  }
  return -1;
}

void CMFCToolBar::SetSizes(SIZE button, SIZE image) {
  m_sizeButton = button;
  // The image size is taken only while the shared collection is empty; once it holds images, the
  // argument is ignored and just the button size changes.
  if (GetImages()->GetCount() == 0) GetImages()->SetImageSize(image);
  RecalcLayout();
}

// Tries the dock-site frame, then the window's owner, then the top-level frame, then the parent.
// FromHandle may return a temporary object, so callers use the result at once and do not store it.
CWnd* CMFCToolBar::GetCommandTarget() const {
  if (CWnd* site = GetDockSiteFrameWnd()) return site;
  if (HWND owner = ::GetWindow(m_hWnd, GW_OWNER)) return CWnd::FromHandle(owner);
  CWnd* frame = GetTopLevelFrame();
  return frame ? frame : GetParent();
}

// ---- layout ----

BOOL CMFCToolBar::IsHorizontalBar() const {
  DWORD align = GetCurrentAlignment();
  return align == 0 || (align & CBRS_ORIENT_HORZ) != 0;
}

// Sums the buttons along the bar and takes the largest across it, never less than the default
// button height, so an empty bar keeps its thickness. Three 23 x 22 buttons with a gripper and
// borders of 1 give 69 + 8 + 4 = 81 wide and 22 + 4 + 2 = 28 high. The gripper, the sizes and the
// padding must match what AdjustLocations uses.
CSize CMFCToolBar::CalcSize(BOOL vert_dock) {
  CClientDC dc(this);
  const int grip = m_bHasGripper ? 8 : 0;
  int along = 0, across = m_sizeButton.cy;
  for (CMFCToolBarButton* b : m_Buttons) {
    if (b->IsHidden()) continue;
    CSize s = b->OnCalculateSize(&dc, m_sizeButton, !vert_dock);
    along += vert_dock ? s.cy : s.cx;
    across = std::max<int>(across, vert_dock ? s.cx : s.cy);
  }
  const int pad = 2 * 2;
  if (vert_dock) return CSize(across + pad + m_rectBorders.left + m_rectBorders.right, along + grip + pad);
  return CSize(along + grip + pad, across + pad + m_rectBorders.top + m_rectBorders.bottom);
}

void CMFCToolBar::AdjustLocations() {
  if (!m_hWnd) return;
  CClientDC dc(this);
  CRect client;
  GetClientRect(&client);
  const BOOL horz = IsHorizontalBar();
  const int grip = m_bHasGripper ? 8 : 0;
  // Starts behind the gripper and half of the padding that CalcSize adds: with a gripper, 23-pixel
  // buttons begin at 10, 33 and 56.
  int pos = (horz ? client.left : client.top) + grip + 2;
  for (CMFCToolBarButton* b : m_Buttons) {
    if (b->IsHidden()) {
      // An empty rectangle keeps a hidden button from being painted at its former place.
      b->m_rect.SetRectEmpty();
      continue;
    }
    CSize s = b->OnCalculateSize(&dc, m_sizeButton, horz);
    if (horz) {
      // Centres the button across the bar: 22 pixels in a client height of 28 leave 3 above and 3
      // below.
      int top = client.top + (client.Height() - s.cy) / 2;
      b->m_rect = CRect(pos, top, pos + s.cx, top + s.cy);
      pos += s.cx;
    } else {
      int left = client.left + (client.Width() - s.cx) / 2;
      b->m_rect = CRect(left, pos, left + s.cx, pos + s.cy);
      pos += s.cy;
    }
    b->OnMove();
  }
  // The tool tip control keeps its own copies of the rectangles, so they have to be registered
  // again after each layout.
  UpdateTooltips();
}

void CMFCToolBar::RecalcLayout() {
  AdjustLocations();
  if (m_hWnd) Invalidate();
}

void CMFCToolBar::OnSize(UINT type, int cx, int cy) {
  CPane::OnSize(type, cx, cy);
  AdjustLocations();
  Invalidate();
}

void CMFCToolBar::UpdateTooltips() {
  if (!m_hwndToolTip) return;
  int n = static_cast<int>(::SendMessageW(m_hwndToolTip, TTM_GETTOOLCOUNT, 0, 0));
  // Goes backwards because deleting a tool renumbers those after it; going forwards would skip
  // every second one.
  for (int i = n - 1; i >= 0; --i) {
    TOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    if (::SendMessageW(m_hwndToolTip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&ti)))
      ::SendMessageW(m_hwndToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  for (int i = 0; i < GetCount(); ++i) {
    CMFCToolBarButton* b = m_Buttons[i];
    if (b->IsHidden() || (b->m_nStyle & TBBS_SEPARATOR) || b->m_nID == 0) continue;
    TOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = m_hWnd;
    // The id is the button's index plus 1, which OnNotify subtracts again. As it is an index, it
    // holds only until the next rebuild.
    ti.uId = static_cast<UINT_PTR>(i + 1);
    ti.rect = b->m_rect;
    // The text is requested through TTN_GETDISPINFO when a tip is about to show, so a changed
    // button text needs no new registration.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(m_hwndToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// The first source with an answer wins: the button itself, the frame, the command's string
// resource, and last the button text without its '&' marks.
BOOL CMFCToolBar::OnUserToolTip(CMFCToolBarButton* button, CString& tip) const {
  if (!button) return FALSE;
  if (button->OnToolHitTest(this, tip)) return TRUE;
  CWnd* target = GetCommandTarget();
  if (auto* mdi = DYNAMIC_DOWNCAST(CMDIFrameWndEx, target)) {
    if (mdi->GetToolbarButtonToolTipText(button, tip)) return TRUE;
  } else if (auto* sdi = DYNAMIC_DOWNCAST(CFrameWndEx, target)) {
    if (sdi->GetToolbarButtonToolTipText(button, tip)) return TRUE;
  }
  CString text;
  if (button->m_nID && text.LoadString(button->m_nID)) {
    int nl = text.Find(L'\n');
    tip = nl >= 0 ? text.Mid(nl + 1) : text;
    return !tip.IsEmpty();
  }
  if (!button->m_strText.IsEmpty()) {
    tip = button->m_strText;
    tip.Remove(L'&');
    return TRUE;
  }
  return FALSE;
}

BOOL CMFCToolBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->hwndFrom == m_hwndToolTip && hdr->code == TTN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    // The control reads lpszText after this handler has returned, so the string has to outlive the
    // call. It holds one text, overwritten by the next request.
    static CString tip;
    tip.Empty();
    OnUserToolTip(GetButton(static_cast<int>(hdr->idFrom) - 1), tip);
    info->lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(tip));
    *result = 0;
    return TRUE;
  }
  return CPane::OnNotify(wParam, lParam, result);
}

// ---- commands ----

void CMFCToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
  CToolCmdUI ui;
  ui.bar = this;
  ui.m_nIndexMax = static_cast<UINT>(GetCount());
  // Without an explicit target the updates take the same route as the commands, so a button's look
  // and its click agree.
  CCmdTarget* route = target ? static_cast<CCmdTarget*>(target) : GetCommandTarget();
  if (!route) return;
  for (int i = 0; i < GetCount(); ++i) {
    CMFCToolBarButton* b = m_Buttons[i];
    if ((b->m_nStyle & TBBS_SEPARATOR) || b->m_nID == 0) continue;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_nID = b->m_nID;
    ui.DoUpdate(route, disable_if_no_handler);
  }
}

// Clicks, Enter in a hosted control and control notifications all end here. A false result means
// nothing was posted.
BOOL CMFCToolBar::OnSendCommand(const CMFCToolBarButton* button) {
  if (!button || button->m_nID == 0 || (button->m_nStyle & (TBBS_DISABLED | TBBS_SEPARATOR))) return FALSE;
  CWnd* target = GetCommandTarget();
  if (!target) return FALSE;
  // the update handlers decide at the moment of the click, too
  CProbeCmdUI probe;
  probe.m_nID = button->m_nID;
  // The second argument disables a command that has no handler, so such a command is not posted
  // even if its button still looks enabled.
  probe.DoUpdate(target, TRUE);
  if (!probe.enabled) return FALSE;
  // Posted, so the mouse or key handler returns before the command runs; the command may then
  // rebuild the bar or open a dialog without pulling the button from under its caller.
  target->PostMessage(WM_COMMAND, button->m_nID, 0);
  return TRUE;
}

// The button is asked first: if NotifyCommand accepts the code, its command runs as for a click.
// Otherwise the listed combo box codes are passed on to the target with the control's handle, and
// other codes give FALSE.
BOOL CMFCToolBar::NotifyControlCommand(CMFCToolBarButton* button, int code) {
  if (!button) return FALSE;
  CWnd* target = GetCommandTarget();
  if (!target) return FALSE;
  if (button->NotifyCommand(code)) return OnSendCommand(button);
  // the control's notification itself reaches the frame's ON_CBN_... handlers
  if (code == CBN_SELENDOK || code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == CBN_DROPDOWN ||
      code == CBN_CLOSEUP || code == CBN_KILLFOCUS || code == CBN_SELENDCANCEL) {
    target->SendMessage(WM_COMMAND, MAKEWPARAM(button->m_nID, code), reinterpret_cast<LPARAM>(button->GetHwnd()));
    return TRUE;
  }
  return FALSE;
}

BOOL CMFCToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND from = reinterpret_cast<HWND>(lParam);
  // Only messages from a control carry a window handle. One from a button's own control ends here
  // whatever NotifyControlCommand returns; the rest go to the base class.
  if (from) {
    for (CMFCToolBarButton* b : m_Buttons) {
      if (b->GetHwnd() == from) {
        NotifyControlCommand(b, HIWORD(wParam));
        return TRUE;
      }
    }
  }
  return CPane::OnCommand(wParam, lParam);
}

BOOL CMFCToolBar::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    for (CMFCToolBarButton* b : m_Buttons) {
      HWND w = b->GetHwnd();
      // The focus may be in a child of the button's window, such as the edit field of a combo box,
      // so children are checked as well.
      if (w && (msg->hwnd == w || ::IsChild(w, msg->hwnd))) {
        if (b->IsDroppedDown()) return FALSE;   // the list closes first
        if (msg->wParam == VK_RETURN) {
          b->NotifyCommand(0);   // the edit text becomes the button's text
          OnSendCommand(b);
        }
        // Enter and Escape both give the focus back to the frame; Escape does so without running
        // the command.
        if (CWnd* target = GetCommandTarget()) ::SetFocus(target->m_hWnd);
        return TRUE;
      }
    }
  }
  if (m_hwndToolTip && msg->hwnd == m_hWnd && msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST)
    ::SendMessageW(m_hwndToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  return CPane::PreTranslateMessage(msg);
}

// ---- mouse ----

void CMFCToolBar::InvalidateButton(int index) {
  if (CMFCToolBarButton* b = GetButton(index)) {
    if (m_hWnd) InvalidateRect(&b->m_rect);
  }
}

void CMFCToolBar::OnMouseMove(UINT, CPoint point) {
  if (!m_bTracking) {
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
    // Windows reports one leave per request, so tracking is requested again on the first move
    // after OnMouseLeave has cleared the flag.
    m_bTracking = ::TrackMouseEvent(&tme);
  }
  int hit = HitTest(point);
  if (hit >= 0 && (m_Buttons[hit]->m_nStyle & TBBS_DISABLED)) hit = -1;
  if (hit != m_iHighlighted) {
    InvalidateButton(m_iHighlighted);
    m_iHighlighted = hit;
    InvalidateButton(m_iHighlighted);
  }
}

void CMFCToolBar::OnMouseLeave() {
  m_bTracking = FALSE;
  // The highlight stays while a button is held down; the next mouse move after that updates it.
  if (m_iPressed < 0) {
    InvalidateButton(m_iHighlighted);
    m_iHighlighted = -1;
  }
}

void CMFCToolBar::OnLButtonDown(UINT, CPoint point) {
  int hit = HitTest(point);
  if (hit < 0) return;
  CMFCToolBarButton* b = m_Buttons[hit];
  if (b->m_nStyle & TBBS_DISABLED) return;   // a disabled button does nothing
  if (auto* menu = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, b)) {
    // The menu opens on the press itself, with no capture and no m_iPressed, so the matching
    // release does nothing. A button with its own command that is hit outside its arrow goes on as
    // a normal press.
    if (menu->m_bMenuMode || menu->m_nID == 0 || menu->IsArrowHit(point)) {
      m_iHighlighted = hit;
      menu->OpenPopupMenu(this);
      m_iHighlighted = -1;
      Invalidate();
      return;
    }
  }
  m_iPressed = hit;
  // Capture brings the release here even when the mouse has left the bar, so m_iPressed cannot
  // stay set.
  SetCapture();
  InvalidateButton(hit);
}

void CMFCToolBar::OnLButtonUp(UINT, CPoint point) {
  int pressed = m_iPressed;
  m_iPressed = -1;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (pressed < 0) return;
  InvalidateButton(pressed);
  CMFCToolBarButton* b = GetButton(pressed);
  // Releasing away from the pressed button cancels the click. The disabled bit is tested again
  // because an update handler may have set it while the mouse was down.
  if (!b || HitTest(point) != pressed || (b->m_nStyle & TBBS_DISABLED)) return;
  // a drop-down button with a command of its own sends it from its body; its arrow opened the menu
  auto* menu = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, b);
  if (menu && !menu->m_bMenuMode && menu->m_nID) {
    OnSendCommand(b);
    return;
  }
  // OnClick returning true means the button has dealt with the click itself, and no command is
  // sent.
  if (!b->OnClick(this, FALSE)) OnSendCommand(b);
}

// The window class has CS_DBLCLKS, so the second of two quick presses arrives as a double click;
// treating it as a press makes rapid clicking count each time.
void CMFCToolBar::OnLButtonDblClk(UINT flags, CPoint point) {
  OnLButtonDown(flags, point);
}

void CMFCToolBar::OnRButtonUp(UINT, CPoint point) {
  CWnd* target = GetCommandTarget();
  if (!target) return;
  CPoint screen = point;
  ClientToScreen(&screen);
  // Each coordinate is cut to 16 bits, so the receiver must read them as signed: x = -100, on a
  // monitor left of the primary one, arrives as 0xFF9C.
  target->SendMessage(AFX_WM_TOOLBARMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(screen.x, screen.y));
}

// Abandons a press without sending its command, for example when a dialog takes over.
void CMFCToolBar::OnCancelMode() {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  InvalidateButton(m_iPressed);
  m_iPressed = -1;
}

// ---- painting ----

BOOL CMFCToolBar::OnEraseBkgnd(CDC*) {
  return TRUE;   // the paint fills everything
}

void CMFCToolBar::OnPaint() {
  PaintBuffered();
}

void CMFCToolBar::DoPaint(CDC* dc) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CRect client;
  GetClientRect(&client);
  vm->OnFillBarBackground(dc, this, client, client);
  CRect border = client;
  if (GetPaneStyle() & CBRS_BORDER_ANY) vm->OnDrawBarBorder(dc, this, border);
  const BOOL horz = IsHorizontalBar();
  if (m_bHasGripper) {
    CRect grip = client;
    if (horz)
      grip.right = grip.left + 8;
    else
      grip.bottom = grip.top + 8;
    vm->OnDrawBarGripper(dc, grip, horz, this);
  }
  HGDIOBJ old_font = dc->SelectObject(afxGlobalData.fontRegular.m_hObject);
  for (int i = 0; i < GetCount(); ++i) {
    CMFCToolBarButton* b = m_Buttons[i];
    if (b->IsHidden() || b->m_rect.IsRectEmpty()) continue;
    if (b->m_nStyle & TBBS_SEPARATOR) {
      vm->OnDrawSeparator(dc, this, b->m_rect, horz);
      continue;
    }
    DrawButton(dc, b, i, i == m_iHighlighted);
  }
  // The old font goes back in because a shared font must not stay selected in a device context
  // that is about to be released.
  dc->SelectObject(old_font);
}

void CMFCToolBar::DrawButton(CDC* dc, CMFCToolBarButton* b, int index, BOOL highlight) {
  // The pressed bit is set only for the duration of the drawing. m_iPressed remains the one record
  // of the press, and the style comparisons in CToolCmdUI do not meet a leftover bit.
  if (index == m_iPressed) b->m_nStyle |= TBBS_PRESSED;
  b->OnDraw(dc, b->m_rect, GetBarImages(), IsHorizontalBar(), FALSE, highlight, TRUE, TRUE);
  b->m_nStyle &= ~TBBS_PRESSED;
}
