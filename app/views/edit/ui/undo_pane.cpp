/*
 * Shows the undo history as a dockable list with a tool bar and passes the user's actions on to
 * the history's functions. Control runs both ways: clicks, double-clicks and tool bar commands
 * call functions such as UrGoToStep and UrStepBackward, while the history fills and checks the
 * rows through the ListSink registered in OnCreate. The pane and its sink share m_bUpdatingChecks,
 * which lets OnNotify tell the history's own check changes from the user's. Dragging a row offers
 * a copy of that step's image as a DIB. OnDestroy takes the sink away from the history before the
 * destructor deletes it.
 */
#include "app/views/edit/ui/undo_pane.h"

#include <shlobj.h>

#include <cstring>

#include "app/common/styles/ui_styles.h"
#include "app/common/styles/vm_dialog.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/ui/undo_pane_res.h"
#include "platform/afx/afxole.h"
#include "platform/afx/ext/afxvisualmanager.h"

// Set in OnCreate and null again once that list is destroyed, so test it for null before use.
HWND g_UrListWnd = nullptr;

namespace {

constexpr UINT kListId = 1;

// WCHAR and char16_t are both 16 bits wide on Windows but distinct types, so the text needs a cast
// and no conversion.
const WCHAR* W(const char16_t* s) {
  return reinterpret_cast<const WCHAR*>(s);
}
// The pointer leads into s itself: use it within the call that receives it, and don't keep it
// after s changes or goes away.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

}   // namespace

int UrRecordImageStep(void* view, const WCHAR* step, const PackedDib* image) {
  // The cast picks the char16_t overload. Without it the call would resolve to this same function
  // and recurse without end.
  return UrRecordImageStep(view, reinterpret_cast<const char16_t*>(step), image);
}
void UrRegisterView(const WCHAR* label, void* view, const UrViewCallbacks& callbacks) {
  UrRegisterView(reinterpret_cast<const char16_t*>(label), view, callbacks);
}
void UrCreateHistory() {
  UrInit();
}

// The history's list updates, on the list control.
class CUrImplPane::ListSink : public UrListSink {
 public:
  // Both arguments are kept as references to the pane's members, so the sink must not outlive the
  // pane.
  ListSink(CListCtrl& list, bool& updating) : m_list(list), m_updating(updating) {}
  void DeleteAllRows() override {
    if (m_list.m_hWnd != nullptr) m_list.DeleteAllItems();
  }
  void DeleteRow(int row) override {
    if (m_list.m_hWnd != nullptr) m_list.DeleteItem(row);
  }
  void InsertRow(int row, const char16_t* index_text, const char16_t* name) override {
    if (m_list.m_hWnd == nullptr) return;
    // A list with check boxes gives a new row its unchecked state image, which is a state change
    // OnNotify would refuse without the flag.
    Updating scope(m_updating);
    // The later calls use the index the control returns, since that is where the row really went.
    // Column 0 gets empty text because it only carries the check box.
    const int at = m_list.InsertItem(row, L"");
    m_list.SetItemText(at, 1, W(index_text));
    m_list.SetItemText(at, 2, W(name));
  }
  void SetIndexText(int row, const char16_t* index_text) override {
    if (m_list.m_hWnd != nullptr) m_list.SetItemText(row, 1, W(index_text));
  }
  // Walks all rows so that at most one stays checked. With three rows and row 1, the states become
  // off, on, off; a row outside the list, such as -1, clears every check.
  void CheckOnly(int row) override {
    if (m_list.m_hWnd == nullptr) return;
    Updating scope(m_updating);
    const int n = m_list.GetItemCount();
    for (int i = 0; i < n; ++i) ListView_SetCheckState(m_list.m_hWnd, i, i == row ? TRUE : FALSE);
  }

 private:
  // Raises the flag for one scope and then puts back the earlier value instead of false, so a
  // nested scope can't lower the flag while an outer one still needs it.
  struct Updating {
    explicit Updating(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Updating() { flag_ = old_; }
    bool& flag_;
    bool old_;
  };
  CListCtrl& m_list;
  bool& m_updating;
};

// ---- tool bar ----

BOOL CUrImplPaneToolBar::OnUserToolTip(CMFCToolBarButton* button, CString& tip) const {
  if (button == nullptr) return FALSE;
  const char* key = nullptr;
  const char16_t* fallback = nullptr;
  switch (button->m_nID) {
    case ID_UR_FORWARD: key = "ids_forward", fallback = u"Forward"; break;
    case ID_UR_BACKWARD: key = "ids_backward", fallback = u"Backward"; break;
    case ID_UR_REMOVE_STEPS: key = "ids_ur_toolbar_remove", fallback = u"Remove Steps"; break;
    case ID_UR_COPY_STEP: key = "ids_ur_toolbar_copy", fallback = u"Copy to New Window"; break;
    default: return FALSE;
  }
  tip = W(zv::views::ImageDialogText(key, fallback));
  return TRUE;
}

// Takes each button's state from the pane and ignores the frame passed in, which is why RunCommand
// can pass null. Separators and buttons without an id are skipped.
void CUrImplPaneToolBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {
  auto* pane = dynamic_cast<CUrImplPane*>(GetParent());
  if (pane == nullptr) return;
  for (int i = 0; i < GetCount(); ++i) {
    CMFCToolBarButton* b = GetButton(i);
    if (b == nullptr || (b->m_nStyle & TBBS_SEPARATOR) || b->m_nID == 0) continue;
    const UINT style =
        pane->IsCommandEnabled(b->m_nID) ? (b->m_nStyle & ~TBBS_DISABLED) : (b->m_nStyle | TBBS_DISABLED);
    // Setting the style only when it differs spares the button needless redraws on repeated
    // updates.
    if (style != b->m_nStyle) SetButtonStyle(i, style);
  }
}

BOOL CUrImplPaneToolBar::OnSendCommand(const CMFCToolBarButton* button) {
  auto* pane = dynamic_cast<CUrImplPane*>(GetParent());
  if (pane == nullptr || button == nullptr || button->m_nID == 0 || !pane->IsCommandEnabled(button->m_nID))
    return FALSE;
  // Posted rather than sent, so the tool bar finishes its own mouse handling before
  // CUrImplPane::OnCommand runs the command. The history may change in between, so RunCommand
  // checks again.
  pane->PostMessage(WM_COMMAND, button->m_nID, 0);
  return TRUE;
}

CSize CUrImplPaneToolBar::CalcFixedLayout(BOOL, BOOL) {
  return CalcSize(FALSE);
}

// ---- pane ----

BEGIN_MESSAGE_MAP(CUrImplPane, CDockablePane)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_WM_CONTEXTMENU()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CUrImplPane::CUrImplPane() = default;

CUrImplPane::~CUrImplPane() {
  // The list and the flag are members and still exist while this body runs, so the sink's
  // references stay valid until it is deleted.
  delete m_pHeader;
  delete m_pSink;
}

int CUrImplPane::OnCreate(LPCREATESTRUCT cs) {
  if (CDockablePane::OnCreate(cs) == -1) return -1;
  const DWORD list_style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
  if (!m_wndList.Create(list_style, CRect(0, 0, 0, 0), this, kListId)) return -1;
  g_UrListWnd = m_wndList.m_hWnd;
  m_wndList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  if (HWND header = ListView_GetHeader(m_wndList.m_hWnd)) {
    m_pHeader = new CVmHeaderCtrl;
    m_pHeader->SubclassWindow(header);
  }
  UrApplyPaneColors();

  const DWORD bar_style =
      (AFX_DEFAULT_TOOLBAR_STYLE | CBRS_TOOLTIPS | CBRS_FLYBY) & ~(CBRS_GRIPPER | CBRS_SIZE_DYNAMIC | CBRS_BORDER_ANY);
  if (!m_wndToolBar.Create(this, bar_style, IDR_UR_TOOLBAR)) return -1;
  m_wndToolBar.LoadToolBar(IDR_UR_TOOLBAR, 0, 0, TRUE);
  m_wndToolBar.SetPaneStyle(m_wndToolBar.GetPaneStyle() & ~(CBRS_GRIPPER | CBRS_SIZE_DYNAMIC | CBRS_BORDER_ANY));
  m_wndToolBar.EnableGripper(FALSE);
  // Keeps the commands with the pane, whose OnCommand handles them, instead of sending them
  // through the main frame.
  m_wndToolBar.m_bRouteCommandsViaFrame = FALSE;

  struct Column {
    const char* key;
    const char16_t* fallback;
    int width;
    int format;
  } const columns[] = {{"ids_zoltview_urimpl_current", u"Current", 40, LVCFMT_CENTER},
                       {"ids_zoltview_urimpl_index", u"Index", 50, LVCFMT_CENTER},
                       {"ids_zoltview_urimpl_operation", u"Operation", 160, LVCFMT_LEFT}};
  // The order of the table matters: ListSink writes the index text to column 1 and the name to
  // column 2.
  for (int i = 0; i < 3; ++i)
    m_wndList.InsertColumn(i, W(zv::views::ImageDialogText(columns[i].key, columns[i].fallback)), columns[i].format,
                           columns[i].width);

  // Registered after the columns exist, because the history's rows write into them.
  m_pSink = new ListSink(m_wndList, m_bUpdatingChecks);
  UrSetListSink(m_pSink);
  AdjustLayout();
  return 0;
}

void CUrImplPane::OnDestroy() {
  // Clears the sink only if it is still this pane's own, so a sink registered by another pane
  // stays in place. The same holds for the list handle below.
  if (UrGetListSink() == m_pSink) UrSetListSink(nullptr);
  if (g_UrListWnd == m_wndList.m_hWnd) g_UrListWnd = nullptr;
  if (m_pHeader != nullptr && m_pHeader->m_hWnd != nullptr) m_pHeader->UnsubclassWindow();
  CDockablePane::OnDestroy();
}

void CUrImplPane::AdjustLayout() {
  // WM_SIZE can arrive while OnCreate is still building the children, so nothing is placed until
  // all three windows exist.
  if (m_hWnd == nullptr || m_wndList.m_hWnd == nullptr || m_wndToolBar.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const int bar = m_wndToolBar.CalcFixedLayout(FALSE, TRUE).cy;
  m_wndToolBar.SetWindowPos(nullptr, client.left, client.top, client.Width(), bar, SWP_NOACTIVATE | SWP_NOZORDER);
  // Leaves a one-pixel edge around the list. With a 200 by 300 client area and a bar 24 high, the
  // list starts at (1, 25) and measures 198 by 274, ending one pixel short of the right and bottom
  // edges.
  m_wndList.SetWindowPos(nullptr, client.left + 1, client.top + bar + 1, client.Width() - 2, client.Height() - bar - 2,
                         SWP_NOACTIVATE | SWP_NOZORDER);
}

void CUrImplPane::OnSize(UINT type, int cx, int cy) {
  CDockablePane::OnSize(type, cx, cy);
  AdjustLayout();
}

void CUrImplPane::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  m_wndList.GetWindowRect(&r);
  ScreenToClient(&r);
  // Grows the list's rectangle by the one pixel AdjustLayout left free, so the fill covers that
  // edge.
  r.InflateRect(1, 1);
  CMFCVisualManager::GetInstance()->OnFillBarBackground(&dc, this, r, r);
}

void CUrImplPane::OnSetFocus(CWnd* old) {
  CDockablePane::OnSetFocus(old);
  if (m_wndList.m_hWnd != nullptr) m_wndList.SetFocus();
}

void CUrImplPane::OnContextMenu(CWnd* wnd, CPoint point) {
  if (wnd != nullptr && wnd->m_hWnd == m_wndList.m_hWnd) {
    m_wndList.SetFocus();   // the list has no menu of its own
    return;
  }
  CDockablePane::OnContextMenu(wnd, point);
}

void CUrImplPane::UrApplyPaneColors() {
  if (m_wndList.m_hWnd == nullptr) return;
  const COLORREF back = VmBackgroundColor(), text = VmTextColor();
  ListView_SetBkColor(m_wndList.m_hWnd, back);
  // The text background is a separate colour in the control; left alone, the cells' text would sit
  // on the old colour.
  ListView_SetTextBkColor(m_wndList.m_hWnd, back);
  ListView_SetTextColor(m_wndList.m_hWnd, text);
  m_wndList.Invalidate();
}

BOOL CUrImplPane::OnBeforeShowPaneMenu(CMenu& menu) {
  return CDockablePane::OnBeforeShowPaneMenu(menu);
}

std::vector<int> CUrImplPane::SelectedRows() const {
  std::vector<int> rows;
  if (m_wndList.m_hWnd == nullptr) return rows;
  // Each search starts after the row found last, so the rows come out in ascending order. With
  // rows 1 and 4 selected, i goes -1, 1, 4, -1 and the result is {1, 4}.
  for (int i = -1; (i = ListView_GetNextItem(m_wndList.m_hWnd, i, LVNI_SELECTED)) >= 0;) rows.push_back(i);
  return rows;
}

BOOL CUrImplPane::IsCommandEnabled(UINT id) const {
  switch (id) {
    case ID_UR_BACKWARD: return UrCanStepBackward();
    case ID_UR_FORWARD: return UrCanStepForward();
    case ID_UR_COPY_STEP: return UrCanCopyStep();
    case ID_UR_REMOVE_STEPS: return UrCanRemoveSteps(SelectedRows());
    default: return FALSE;
  }
}

void CUrImplPane::RunCommand(UINT id) {
  // Checked here as well as in the tool bar, since a WM_COMMAND can reach the pane by other ways
  // or after the state has changed.
  if (!IsCommandEnabled(id)) return;
  switch (id) {
    case ID_UR_BACKWARD: OnBackward(); break;
    case ID_UR_FORWARD: OnForward(); break;
    case ID_UR_COPY_STEP: OnCopyStep(); break;
    case ID_UR_REMOVE_STEPS: OnRemoveSteps(); break;
    default: break;
  }
  // Refreshes the buttons at once, because the command may have changed which steps are possible.
  m_wndToolBar.OnUpdateCmdUI(nullptr, TRUE);
}

BOOL CUrImplPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == ID_UR_BACKWARD || id == ID_UR_FORWARD || id == ID_UR_COPY_STEP || id == ID_UR_REMOVE_STEPS) {
    RunCommand(id);
    return TRUE;
  }
  return CDockablePane::OnCommand(wParam, lParam);
}

void CUrImplPane::OnBackward() {
  UrStepBackward();
}
void CUrImplPane::OnForward() {
  UrStepForward();
}
void CUrImplPane::OnCopyStep() {
  UrCopyCurrentStep();
}
void CUrImplPane::OnRemoveSteps() {
  UrRemoveSelectedSteps(SelectedRows());
}

BOOL CUrImplPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr != nullptr && hdr->idFrom == kListId && hdr->hwndFrom == m_wndList.m_hWnd) {
    switch (hdr->code) {
      case NM_DBLCLK: OnListDblClk(hdr); break;
      case NM_CLICK:
      case NM_RCLICK: OnListClick(hdr); break;
      case LVN_BEGINDRAG: OnListBeginDrag(hdr); break;
      case LVN_ITEMCHANGING: {
        // The check marks show the current step: only the history sets them; a click on a check
        // box moves the history (NM_CLICK), which then checks the row.
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Unchecked is state image 1 and checked is 2, so a toggle differs within the mask and is
        // refused by returning TRUE. Selecting or focusing a row leaves those bits equal and goes
        // through.
        if (!m_bUpdatingChecks && (nm->uChanged & LVIF_STATE) &&
            ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) != 0) {
          if (result != nullptr) *result = TRUE;
          return TRUE;
        }
        break;
      }
      default: break;
    }
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CDockablePane::OnNotify(wParam, lParam, result);
}

// A double-click moves the history from any column, unlike a single click, which has to hit the
// check box.
void CUrImplPane::OnListDblClk(NMHDR* hdr) {
  const auto* item = reinterpret_cast<NMITEMACTIVATE*>(hdr);
  UrGoToStep(item->iItem);
}

void CUrImplPane::OnListClick(NMHDR* hdr) {
  // The list reports where the click was (client coordinates); only a click on a row's check box
  // moves the history, a click elsewhere only selects the row.
  LVHITTESTINFO hit = {};
  hit.pt = reinterpret_cast<NMITEMACTIVATE*>(hdr)->ptAction;
  const int row = ListView_HitTest(m_wndList.m_hWnd, &hit);
  // A full-row list reports every part of the row (LVHT_ONITEM) for a click beside the first column.
  if (row >= 0 && (hit.flags & LVHT_ONITEM) == LVHT_ONITEMSTATEICON) UrGoToStep(row);
}

// Returns null when the row has no step to drag or memory runs out. Otherwise the caller owns the
// source and must release it.
COleDataSource* CUrImplPane::CreateDragSource(int row) {
  const UrStep* step = UrStepForDrag(row);
  if (step == nullptr) return nullptr;
  // OLE and the clipboard format expect a movable global block, so the image is copied into one,
  // which also keeps the drag data apart from the history's own.
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(step->image_size));
  if (global == nullptr) return nullptr;
  void* p = GlobalLock(global);
  if (p == nullptr) {
    GlobalFree(global);
    return nullptr;
  }
  std::memcpy(p, step->image, static_cast<size_t>(step->image_size));
  GlobalUnlock(global);
  auto* source = new COleDataSource;
  FORMATETC etc = {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  // From here the data source owns the block, so it is not freed in this function.
  source->CacheGlobalData(CF_DIB, global, &etc);
  return source;
}

void CUrImplPane::OnListBeginDrag(NMHDR* hdr) {
  const auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
  COleDataSource* source = CreateDragSource(nm->iItem);
  if (source == nullptr) return;
  IDragSourceHelper* helper = nullptr;
  // The helper only adds the picture that follows the pointer; if it can't be created, the drag
  // still runs without one.
  if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                 reinterpret_cast<void**>(&helper))) &&
      helper != nullptr) {
    POINT at = nm->ptAction;
    IDataObject* data = source->GetDataObject();
    // Has to come before DoDragDrop, since the helper stores the drag picture in the data object
    // that the drag then uses.
    helper->InitializeFromWindow(m_wndList.m_hWnd, &at, data);
    data->Release();
  }
  // Returns only when the drop is done or cancelled, so the helper and the source must live until
  // then.
  source->DoDragDrop(DROPEFFECT_COPY);
  if (helper != nullptr) helper->Release();
  // The source is reference counted, so it is released rather than deleted; a drop target may
  // still hold the data.
  source->InternalRelease();
}
