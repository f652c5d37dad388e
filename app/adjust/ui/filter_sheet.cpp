/*
 * Puts up a modal property sheet that filters the host's image in place. PdCmdFilter builds the
 * sheet, whose constructor sets g_sheet, loads the stored values and adds the pages; the pages
 * read and write one shared set of values through that pointer. A change in a control goes through
 * Changed, which takes the controls' values, stores them and redraws the preview. Apply runs from
 * the page's OnApply to ApplyActivePage; on success the host records a step and the sheet counts
 * it, so that Undo can drop just the steps of this run.
 */
#include "app/adjust/ui/filter_sheet.h"

#include <commctrl.h>

#include <algorithm>

#include "app/adjust/ui/adjust_dialogs.h"
#include "app/adjust/ui/filter_res.h"
#include "app/adjust/ui/pd_text.h"
#include "app/image/geometry/geometry.h"

using zv::adjust::FilterOptions;
using zv::adjust::FilterValues;
using zv::adjust::Text;
using zv::adjust::W;

namespace {

// OnInitDialog gives this id to the button it creates, and OnCommand knows the click by it.
constexpr UINT kUndoButton = 8192;
constexpr UINT kApplyButton = 12321;

// One sheet at a time: the pages reach the image, the view and the refresh routine through it.
CFilterSheet* g_sheet = nullptr;

// The default is both the first content of v and the fallback argument, so v is never read unset.
// Negative numbers survive the trip through DWORD: -1 is stored as 4294967295 and comes back as
// -1.
int Read(const WCHAR* section, const WCHAR* name, int def) {
  DWORD v = static_cast<DWORD>(def);
  PdReadSetting(section, name, &v, static_cast<DWORD>(def));
  return static_cast<int>(v);
}
void Write(const WCHAR* section, const WCHAR* name, int value) {
  PdWriteSetting(section, name, static_cast<DWORD>(value));
}

// 0 stands for a missing image or one whose layout cannot be read. It fails the test for 8 or 24
// bits in ApplyActivePage, so no filter runs on such an image.
int Bits(const PackedDib* image) {
  DibLayout lay;
  return image != nullptr && dib_layout(image, &lay) ? lay.bits : 0;
}

}   // namespace

// Most fallbacks are 0 or the member's value in a fresh FilterValues. The clamp comes last because
// the settings can hold any number and it needs the complete set.
void LoadFilterValues(FilterValues* v) {
  const FilterValues d;
  v->current_page = Read(L"Share_Data", L"CurrentPage", 0);
  v->passes = Read(L"Share_Data", L"Passes", d.passes);
  v->strength = Read(L"Share_Data", L"Strength", d.strength);
  v->edge.kind = Read(L"Edge_Page", L"FilterType", 0);
  v->edge.size = Read(L"Edge_Page", L"StructType", 0);
  v->enhance.kind = Read(L"Enhance_Page", L"FilterType", 0);
  v->enhance.size = Read(L"Enhance_Page", L"StructType", 0);
  v->enhance.window = Read(L"Enhance_Page", L"WindowSize", d.enhance.window);
  v->enhance.mapping = Read(L"Enhance_Page", L"LocalEqualizeSelection", 0);
  v->enhance.local = Read(L"Enhance_Page", L"LocalEqualizeOrNot", 0);
  v->enhance.rank = Read(L"Enhance_Page", L"MedianRank", d.enhance.rank);
  v->morphology.kind = Read(L"Morphological_Page", L"FilterType", 0);
  v->morphology.element = Read(L"Morphological_Page", L"StructTypeOne", 0);
  v->morphology.size = Read(L"Morphological_Page", L"StructTypeTwo", 0);
  v->morphology.threshold = Read(L"Morphological_Page", L"Threshold", d.morphology.threshold);
  v->kernel.type = Read(L"Kernel_Page", L"FilterType", 0);
  v->kernel.operation = Read(L"Kernel_Page", L"KerFilterType", 0);
  v->kernel.convolution = Read(L"Kernel_Page", L"ConvoluteStruct", 0);
  v->kernel.element = Read(L"Kernel_Page", L"MorphologicalStruct", 0);
  zv::adjust::ClampFilterValues(v);
}

// ---- the page protocol

BEGIN_MESSAGE_MAP(CFilterPage, CPropertyPage)
ON_WM_DRAWITEM()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFilterPage::CFilterPage(UINT id, int index, const char* tab_key, const char* step_key, const WCHAR* dialog_key,
                         bool preview)
    : CPropertyPage(id), m_index(index), m_stepKey(step_key), m_dialogKey(dialog_key), m_hasPreview(preview) {
  // pszTitle is only a pointer, so the text is kept in a member that lives as long as the page.
  m_tab = Text(tab_key);
  m_psp.pszTitle = W(m_tab);
  m_psp.dwFlags = (m_psp.dwFlags | PSP_USETITLE) & ~PSP_HASHELP;
}

// Needs a live sheet, as the pointer is not tested. The pages are members of the sheet and are
// constructed before its constructor body sets g_sheet, so a page's constructor must not call
// this.
FilterValues& CFilterPage::Values() {
  return g_sheet->m_values;
}
CFilterSheet* CFilterPage::Sheet() const {
  return g_sheet;
}

BOOL CFilterPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  PdTranslateDialog(m_hWnd, m_dialogKey);
  SetRanges();
  return TRUE;
}

void CFilterPage::DoDataExchange(CDataExchange* dx) {
  if (!dx->m_bSaveAndValidate) {
    Exchange(dx, Values());
    return;
  }
  // A refused value is neither kept nor used: the exchange runs on a copy.
  FilterValues taken = Values();
  Exchange(dx, taken);
  // In MFC a failed check leaves the exchange by an exception, which skips this assignment and
  // keeps the former values whole.
  Values() = taken;
}

BOOL CFilterPage::OnSetActive() {
  // Remembered in the settings too, so the next sheet opens on this page through SetActivePage.
  Values().current_page = m_index;
  Write(L"Share_Data", L"CurrentPage", m_index);
  m_offset.x = 0;   // the vertical position is kept
  ShowOptions();
  UpdateData(FALSE);
  m_bFirstSetActive = false;
  return CPropertyPage::OnSetActive();
}

// FALSE keeps this page on top while it holds a refused value. Otherwise its settings are stored
// before another page takes over.
BOOL CFilterPage::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  SaveSettings();
  return TRUE;
}

void CFilterPage::OnDestroy() {
  // Every accepted value is already in the sheet's values (each change takes them); a value still
  // being typed is not asked for while the sheet closes.
  if (g_sheet != nullptr) SaveSettings();
  CPropertyPage::OnDestroy();
}

// Only a refused value returns FALSE, which keeps the sheet open. A filter that did not run
// records no step but still returns TRUE.
BOOL CFilterPage::OnApply() {
  CFilterSheet* sheet = Sheet();
  // Every created page hears Apply; only the one on top filters.
  if (sheet == nullptr || sheet->GetActiveIndex() != m_index) return TRUE;
  if (!UpdateData(TRUE)) return FALSE;
  SaveSettings();
  if (sheet->ApplyActivePage()) {
    // The image already holds the filtered pixels here. Recording and counting go together: OnUndo
    // relies on m_applied matching the steps the host has taken from this sheet.
    sheet->m_host.RecordStep(W(Text(m_stepKey)), sheet->Image());
    sheet->StepRecorded();
  }
  sheet->UpdateUndoButton();
  // A filter may be applied again without changing a value.
  ::PostMessageW(sheet->m_hWnd, PSM_CHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
  return TRUE;
}

BOOL CFilterPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  // BN_CLICKED is 0, which is also the high word of a menu command. Only a control sends its
  // window handle in lParam, so that test tells the two apart.
  if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) SetModified(TRUE);
  return CPropertyPage::OnCommand(wParam, lParam);
}

// On false the shared values, the settings and the preview all stay as they were.
bool CFilterPage::Changed(bool rebuild) {
  if (!UpdateData(TRUE)) return false;
  // A new choice can call for other options, so they are laid out first and then filled from the
  // values just taken.
  if (rebuild) {
    ShowOptions();
    UpdateData(FALSE);
  }
  SaveSettings();
  InvalidatePreview();
  return true;
}

void CFilterPage::Show(std::initializer_list<int> ids, bool show) {
  // Ids without a control in the dialog are skipped.
  for (int id : ids)
    if (HWND h = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}
void CFilterPage::Enable(std::initializer_list<int> ids, bool enable) {
  for (int id : ids)
    if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, enable);
}

void CFilterPage::InvalidatePreview() {
  HWND preview = ::GetDlgItem(m_hWnd, IDC_FS_PREVIEW);
  if (!m_hasPreview || preview == nullptr) return;
  // The rectangle arrives in screen coordinates and is mapped as two points into the page's. Both
  // the page's area under the control and the control itself are then repainted.
  RECT r;
  ::GetWindowRect(preview, &r);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  ::InvalidateRect(m_hWnd, &r, TRUE);
  ::InvalidateRect(preview, nullptr, TRUE);
}

// FilterValues holds one pair for the whole sheet, so it goes into the shared section and not into
// a page's own.
void CFilterPage::SavePassesStrength() {
  Write(L"Share_Data", L"Passes", Values().passes);
  Write(L"Share_Data", L"Strength", Values().strength);
}

// The preview: the visible part of the image at the offset, filtered as Apply would filter it.
void CFilterPage::OnDrawItem(int id, LPDRAWITEMSTRUCT draw) {
  if (id != IDC_FS_PREVIEW || !m_hasPreview || g_sheet == nullptr) {
    CPropertyPage::OnDrawItem(id, draw);
    return;
  }
  HDC dc = draw->hDC;
  const RECT client = draw->rcItem;
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  const PackedDib* image = g_sheet->Image();
  if (image == nullptr || image->biWidth <= 0) return;
  // The height is negative in a top-down bitmap.
  const int image_h = std::abs(image->biHeight);
  // The part is never larger than the image: a control 200 wide over an image 120 wide draws 120
  // columns and leaves the rest in the button colour.
  const int w = std::min<int>(client.right - client.left, image->biWidth);
  const int h = std::min<int>(client.bottom - client.top, image_h);
  if (w <= 0 || h <= 0) return;
  // Filtering a copy leaves the image untouched, and the filter handles no more pixels than the
  // control can show.
  PackedDib* part = dib_copy_rect(image, m_offset.x, m_offset.y, w, h);
  if (part == nullptr) return;
  const KERNAL* kernel = m_index == zv::adjust::kPageKernel ? g_sheet->m_kernel.SelectedKernel() : nullptr;
  zv::adjust::RunPageFilter(m_index, part, Values(), kernel);   // a failure leaves the part as it is
  DibLayout lay;
  if (dib_layout(part, &lay))
    ::SetDIBitsToDevice(dc, client.left, client.top, static_cast<DWORD>(lay.width), static_cast<DWORD>(lay.height), 0,
                        0, 0, static_cast<UINT>(lay.height), lay.pixels, reinterpret_cast<const BITMAPINFO*>(part),
                        DIB_RGB_COLORS);
  dib_free(part);
}

BOOL CFilterPage::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  HWND preview = ::GetDlgItem(m_hWnd, IDC_FS_PREVIEW);
  if (m_hasPreview && hit == HTCLIENT && preview != nullptr) {
    const DWORD pos = ::GetMessagePos();
    // The position packs two signed 16-bit numbers. On a monitor left of the primary one x can be
    // 65526 as a word, which the cast to short turns back into -10.
    const POINT p = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    RECT r;
    ::GetWindowRect(preview, &r);
    if (::PtInRect(&r, p)) {
      HCURSOR cursor = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDC_FILTER_MOVE_CURSOR));
      ::SetCursor(cursor != nullptr ? cursor : ::LoadCursorW(nullptr, IDC_SIZEALL));
      // TRUE ends the handling, so the default does not put another cursor back.
      return TRUE;
    }
  }
  return CPropertyPage::OnSetCursor(wnd, hit, message);
}

void CFilterPage::OnLButtonDown(UINT flags, CPoint point) {
  HWND preview = ::GetDlgItem(m_hWnd, IDC_FS_PREVIEW);
  POINT screen = point;
  ::ClientToScreen(m_hWnd, &screen);
  RECT r;
  if (m_hasPreview && preview != nullptr && ::GetWindowRect(preview, &r) && ::PtInRect(&r, screen)) {
    // Kept in screen coordinates, as the release point will be. The capture brings that release to
    // this page even when the mouse has left it.
    m_dragStart = CPoint(screen.x, screen.y);
    m_dragging = true;
    ::SetCapture(m_hWnd);
    return;
  }
  CPropertyPage::OnLButtonDown(flags, point);
}

// The preview moves once, on release, by the whole distance dragged. A release counts only if the
// press began on the preview and the page still holds the capture.
void CFilterPage::OnLButtonUp(UINT flags, CPoint point) {
  if (!m_dragging || ::GetCapture() != m_hWnd) {
    CPropertyPage::OnLButtonUp(flags, point);
    return;
  }
  m_dragging = false;
  POINT screen = point;
  ::ClientToScreen(m_hWnd, &screen);
  HWND preview = ::GetDlgItem(m_hWnd, IDC_FS_PREVIEW);
  const PackedDib* image = g_sheet != nullptr ? g_sheet->Image() : nullptr;
  if (preview != nullptr && image != nullptr && (screen.x != m_dragStart.x || screen.y != m_dragStart.y)) {
    RECT r;
    ::GetWindowRect(preview, &r);
    const int cw = r.right - r.left, ch = r.bottom - r.top;
    const int iw = image->biWidth, ih = std::abs(image->biHeight);
    // A direction in which the whole image fits the control does not move.
    const int dx = iw > cw ? screen.x - m_dragStart.x : 0;
    const int dy = ih > ch ? screen.y - m_dragStart.y : 0;
    if (dx != 0 || dy != 0) {
      // Dragging to the right shows the part further left; the part never leaves the image.
      auto move = [](LONG* offset, int delta, int view, int size) {
        *offset -= delta;
        if (*offset <= 0)
          *offset = 0;
        else if (*offset + view > size)
          *offset = std::max(0, size - view);
      };
      move(&m_offset.x, dx, cw, iw);
      move(&m_offset.y, dy, ch, ih);
      InvalidatePreview();
    }
  }
  ::ReleaseCapture();
}

// ---- the sheet

CFilterSheet::CFilterSheet(const WCHAR* title, ImageCommandHost& host) : CPropertySheet(title), m_host(host) {
  g_sheet = this;
  LoadFilterValues(&m_values);
  // The order fixes the tab positions. OnApply compares GetActiveIndex with the page's own index,
  // and RunPageFilter picks the filter by it, so order and indices must agree.
  AddPage(&m_enhance);
  AddPage(&m_edge);
  AddPage(&m_mor);
  AddPage(&m_kernel);
  m_psh.dwFlags &= ~PSH_HASHELP;
  SetActivePage(m_values.current_page);
}

CFilterSheet::~CFilterSheet() {
  // PdCmdFilter refuses to start while the pointer is set, so it has to be cleared here.
  if (g_sheet == this) g_sheet = nullptr;
}

BOOL CFilterSheet::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  // The loaded values can be applied at once, without a change first.
  if (HWND apply = ::GetDlgItem(m_hWnd, kApplyButton)) ::EnableWindow(apply, TRUE);
  HWND ok = ::GetDlgItem(m_hWnd, IDOK);
  HWND tab = PropSheet_GetTabControl(m_hWnd);
  // Undo takes its size and row from OK and its left edge from the tab control. Without either of
  // them there is no button, and m_undo stays null.
  if (ok != nullptr && tab != nullptr) {
    RECT r, t;
    ::GetWindowRect(ok, &r);
    ::GetWindowRect(tab, &t);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&t), 2);
    const int w = r.right - r.left;
    m_undo = ::CreateWindowExW(
        0, L"BUTTON", W(Text("ids_pddll_undo")), WS_CHILD | WS_VISIBLE | WS_TABSTOP, t.left, r.top, w, r.bottom - r.top,
        m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kUndoButton)), AfxGetInstanceHandle(), nullptr);
    ::SendMessageW(m_undo, WM_SETFONT, ::SendMessageW(m_hWnd, WM_GETFONT, 0, 0), FALSE);
  }
  UpdateUndoButton();
  return TRUE;
}

BOOL CFilterSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kUndoButton && HIWORD(wParam) == BN_CLICKED) {
    OnUndo();
    return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

// Pages get their windows when first shown, so those not yet opened are skipped. The kernel page
// is not in the list.
void CFilterSheet::Refresh() {
  m_host.Refresh();
  // The previews show the image as it now is.
  for (CFilterPage* page :
       {static_cast<CFilterPage*>(&m_enhance), static_cast<CFilterPage*>(&m_edge), static_cast<CFilterPage*>(&m_mor)})
    if (page->m_hWnd != nullptr) ::InvalidateRect(::GetDlgItem(page->m_hWnd, IDC_FS_PREVIEW), nullptr, TRUE);
}

BOOL CFilterSheet::ApplyActivePage() {
  PackedDib* image = Image();
  const int bits = Bits(image);
  // Whatever the user answers, this branch returns FALSE: even after the depth dialog no filter
  // runs and no step is counted until Apply is pressed again.
  if (bits != 8 && bits != 24) {
    if (zv::adjust::MessageBox16(Text("ids_pddll_convertbit"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
      CColorBitsDlg dlg(bits, this);
      if (dlg.DoModal() == IDOK) Refresh();
    }
    return FALSE;
  }
  const int page = GetActiveIndex();
  const KERNAL* kernel = page == zv::adjust::kPageKernel ? m_kernel.SelectedKernel() : nullptr;
  if (zv::adjust::RunPageFilter(page, image, m_values, kernel) == 0) return FALSE;
  Refresh();
  return TRUE;
}

void CFilterSheet::StepRecorded() {
  ++m_applied;
}

void CFilterSheet::UpdateUndoButton() {
  if (m_undo != nullptr) ::EnableWindow(m_undo, m_applied != 0);
}

void CFilterSheet::OnUndo() {
  if (m_applied == 0) return;
  // No other step can be recorded for the view while the sheet is up: the last one is a filter's.
  m_host.DropLastStep();
  // Once the count reaches 0 the button is disabled, so steps recorded before this sheet opened
  // stay out of its reach.
  --m_applied;
  UpdateUndoButton();
  Refresh();
}

// ---- the command

int PdCmdFilter(ImageCommandHost& host) {
  if (host.Image() == nullptr || g_sheet != nullptr) return 0;
  const std::u16string title = Text("ids_pddll_filters");
  CFilterSheet sheet(W(title), host);
  const INT_PTR result = sheet.DoModal();
  // Cancel does not take back applied steps. After two Applies and one Undo it returns 1, and
  // after undoing everything 0, so a nonzero result means a step remains or OK was pressed.
  return result == IDOK ? 1 : sheet.m_applied;
}
