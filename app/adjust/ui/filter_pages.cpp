// The three preview pages of the filter sheet: which options each filter kind shows, and the
// settings each page stores.

#include "app/adjust/ui/filter_res.h"
#include "app/adjust/ui/filter_sheet.h"
#include "app/adjust/ui/pd_text.h"

using zv::adjust::FilterOptions;
using zv::adjust::FilterValues;
using zv::adjust::Text;
using zv::adjust::W;

namespace {

// These limits only steer the arrows. Typed numbers are checked in Exchange, so the two sets of
// limits have to be changed together.
void SpinRange(HWND page, int id, int lo, int hi) {
  ::SendDlgItemMessageW(page, id, UDM_SETRANGE32, static_cast<WPARAM>(lo), static_cast<LPARAM>(hi));
}
// The check must directly follow the transfer of its own field, because a failed check puts the
// user back in the field exchanged last. It also ends the exchange, so later fields are not read.
void Number(CDataExchange* dx, int id, int& value, int lo, int hi) {
  DDX_Text(dx, id, value);
  DDV_MinMaxInt(dx, value, lo, hi);
}
// Settings are stored as DWORDs. The pages turn a missing radio choice, -1, into 0 during the
// exchange, which keeps it from being stored as 4294967295.
void Write(const WCHAR* section, const WCHAR* name, int value) {
  PdWriteSetting(section, name, static_cast<DWORD>(value));
}
// Gives the control's rectangle in the page's client coordinates, the ones CreateWindowExW expects
// for a child. MapWindowPoints treats the rectangle as two points. A missing control gives an
// all-zero rectangle.
RECT ItemRect(HWND page, int id) {
  RECT r = {};
  if (HWND h = ::GetDlgItem(page, id)) {
    ::GetWindowRect(h, &r);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

}   // namespace

// ---- enhance

BEGIN_MESSAGE_MAP(CEnhancePage, CFilterPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ENH_FLATTEN, IDC_ENH_HIGHGAUSS, OnKind)   // 1227..1780 holds all nine kinds
ON_CONTROL_RANGE(BN_CLICKED, IDC_ENH_EQUALIZE, IDC_ENH_EQUALIZE, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ENH_SHARPNESS, IDC_ENH_SHARPNESS, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ENH_RANK, IDC_ENH_RANK, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ENH_RUNTIME_FIRST, IDC_ENH_LOCAL, OnRuntimeButton)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_ENH_PASSES, IDC_ENH_RANK_VALUE, OnEditLeft)
END_MESSAGE_MAP()

CEnhancePage::CEnhancePage()
    : CFilterPage(IDD_FILTER_ENHANCE, zv::adjust::kPageEnhance, "ids_pddll_filter_enhance", "ids_pddll_enhancement",
                  L"IDD_ENHANCE", true) {}

CEnhancePage::~CEnhancePage() {
  DestroyRuntimeButtons();
}

void CEnhancePage::SetRanges() {
  SpinRange(m_hWnd, IDC_FS_PASSES_SPIN, 1, 10);
  SpinRange(m_hWnd, IDC_ENH_STRENGTH_SPIN, 1, 10);
  SpinRange(m_hWnd, IDC_ENH_WINDOW_SPIN, 1, 256);
  SpinRange(m_hWnd, IDC_ENH_RANK_SPIN, 1, 100);
}

// Moves values between controls and v in the direction dx gives. Passes and strength are fields
// shared by all three pages, unlike those in v.enhance. The run-time buttons do not take part:
// ShowOptions sets them and OnRuntimeButton reads them.
void CEnhancePage::Exchange(CDataExchange* dx, FilterValues& v) {
  DDX_Radio(dx, IDC_ENH_LOWPASS, v.enhance.kind);
  Number(dx, IDC_ENH_PASSES, v.passes, 1, 10);
  Number(dx, IDC_ENH_STRENGTH, v.strength, 1, 10);
  Number(dx, IDC_ENH_WINDOW, v.enhance.window, 1, 256);
  Number(dx, IDC_ENH_RANK_VALUE, v.enhance.rank, 1, 100);
  // DDX_Radio yields -1 when no button of the group is checked; the first kind then stands in.
  if (v.enhance.kind < 0) v.enhance.kind = 0;
}

void CEnhancePage::SaveSettings() {
  const FilterValues& v = Values();
  Write(L"Enhance_Page", L"FilterType", v.enhance.kind);
  Write(L"Enhance_Page", L"StructType", v.enhance.size);
  Write(L"Enhance_Page", L"WindowSize", v.enhance.window);
  Write(L"Enhance_Page", L"LocalEqualizeSelection", v.enhance.mapping);
  Write(L"Enhance_Page", L"LocalEqualizeOrNot", v.enhance.local);
  Write(L"Enhance_Page", L"MedianRank", v.enhance.rank);
  SavePassesStrength();
}

// The list holds plain window handles. IsWindow guards against buttons that went away together
// with the page's window, as can be the case when the destructor calls this. Clearing the list
// also resets the tab order chain that ShowOptions builds from it.
void CEnhancePage::DestroyRuntimeButtons() {
  for (HWND h : m_runtime)
    if (::IsWindow(h)) ::DestroyWindow(h);
  m_runtime.clear();
}

// Rebuilds the option area for the current kind. The permanent controls are only shown or hidden,
// but the radio buttons depend on the kind in number, text and place, so they are destroyed and
// made anew. The old ones must go first, or two buttons would share an id.
void CEnhancePage::ShowOptions() {
  DestroyRuntimeButtons();
  const FilterValues& v = Values();
  const int kind = v.enhance.kind;
  const FilterOptions o = zv::adjust::EnhanceOptions(kind);
  // A window made with CreateWindowExW starts with the system font, so each button is given the
  // page's own.
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  const RECT group = ItemRect(m_hWnd, IDC_FS_OPTIONS);
  auto make = [&](int id, const std::u16string& text, DWORD style, int x, int y, int w, int h) {
    HWND b = ::CreateWindowExW(0, L"BUTTON", W(text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
    ::SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The run-time buttons lie above the option group (which would paint over them) and follow the
    // filter kinds in the tab order in the order they are made, so that the kinds' radio group ends at
    // the first of them.
    HWND after = m_runtime.empty() ? ::GetWindow(::GetDlgItem(m_hWnd, IDC_FS_OPTIONS), GW_HWNDPREV) : m_runtime.back();
    ::SetWindowPos(b, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Added only after the button has been placed, because the last entry decides where the next
    // button goes.
    m_runtime.push_back(b);
    return b;
  };
  Show({IDC_FS_PASSES_LABEL, IDC_ENH_PASSES, IDC_FS_PASSES_SPIN}, o.passes);
  Show({IDC_ENH_STRENGTH_LABEL, IDC_ENH_STRENGTH, IDC_ENH_STRENGTH_SPIN}, o.strength);
  Show({IDC_ENH_WINDOW_LABEL, IDC_ENH_WINDOW, IDC_ENH_WINDOW_SPIN}, o.window);
  Show({IDC_ENH_RANK_LABEL, IDC_ENH_RANK_VALUE, IDC_ENH_RANK_SPIN}, o.rank);
  // The mappings take the first, third and fifth sixth lines. In a group 120 high the step is 20
  // and the buttons start 20, 60 and 100 below its top; best fit shares the first row and the
  // local check box starts at 80.
  const int sixth = (group.bottom - group.top) / 6;
  if (o.equalize) {
    const RECT column1 = ItemRect(m_hWnd, IDC_ENH_HIGHGAUSS), median = ItemRect(m_hWnd, IDC_ENH_MEDIAN);
    const int h = column1.bottom - column1.top;
    const char* keys[] = {"ids_pddll_linear", "ids_pddll_exp", "ids_pddll_log"};
    for (int i = 0; i < 3; ++i)
      make(IDC_ENH_RUNTIME_FIRST + i, Text(keys[i]), BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), column1.left,
           group.top + sixth * (2 * i + 1), column1.right - column1.left, h);
    const int left2 = median.left + 20, right2 = median.right + 25;
    // Made without WS_GROUP, so it belongs to the same radio group as the three mappings and has
    // the next id: mapping 3. The check box after it carries WS_GROUP and ends that group.
    make(IDC_ENH_RUNTIME_FIRST + 3, Text("ids_pddll_bestfit"), BS_AUTORADIOBUTTON, left2, group.top + sixth,
         right2 - left2, h);
    make(IDC_ENH_LOCAL, Text("ids_pddll_equalize"), BS_AUTOCHECKBOX | WS_GROUP, left2, group.top + sixth * 4,
         group.right - 4 - left2, h);
    ::CheckDlgButton(m_hWnd, IDC_ENH_RUNTIME_FIRST + v.enhance.mapping, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ENH_LOCAL, v.enhance.local ? BST_CHECKED : BST_UNCHECKED);
    // The window size matters only for local equalizing, so its field follows the check box, here
    // and again in OnRuntimeButton.
    Enable({IDC_ENH_WINDOW_LABEL, IDC_ENH_WINDOW, IDC_ENH_WINDOW_SPIN}, v.enhance.local != 0);
    return;
  }
  const RECT low = ItemRect(m_hWnd, IDC_ENH_LOWPASS);
  // The height left over by three buttons is split into four equal gaps. With a group 100 high and
  // buttons of 10, the gap is (100 - 30) / 4 = 17, and the buttons start at 17, 44 and 71.
  const int h = low.bottom - low.top, gap = ((group.bottom - group.top) - 3 * h) / 4;
  const int x = (group.right - group.left) / 5;
  for (int i = 0; i < 3; ++i)
    make(IDC_ENH_RUNTIME_FIRST + i, zv::adjust::EnhanceSizeLabel(kind, i), BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
         x, group.top + gap + i * (h + gap), low.right - low.left, h);
  ::CheckDlgButton(m_hWnd, IDC_ENH_RUNTIME_FIRST + v.enhance.size, BST_CHECKED);
}

void CEnhancePage::OnKind(UINT) {
  Changed(true);
}

// The same ids mean a mapping for kind 4 and a size for the other kinds, so this test must agree
// with the layout ShowOptions chose. When no radio button is checked, the stored value stays.
void CEnhancePage::OnRuntimeButton(UINT) {
  FilterValues& v = Values();
  if (v.enhance.kind == 4) {
    for (int i = 0; i < 4; ++i)
      if (::IsDlgButtonChecked(m_hWnd, IDC_ENH_RUNTIME_FIRST + i) == BST_CHECKED) v.enhance.mapping = i;
    v.enhance.local = ::IsDlgButtonChecked(m_hWnd, IDC_ENH_LOCAL) == BST_CHECKED ? 1 : 0;
    Enable({IDC_ENH_WINDOW_LABEL, IDC_ENH_WINDOW, IDC_ENH_WINDOW_SPIN}, v.enhance.local != 0);
  } else {
    for (int i = 0; i < 3; ++i)
      if (::IsDlgButtonChecked(m_hWnd, IDC_ENH_RUNTIME_FIRST + i) == BST_CHECKED) v.enhance.size = i;
  }
  Changed(false);
}

// The message map passes on a whole range of ids, so the four number fields are picked out here.
void CEnhancePage::OnEditLeft(UINT id) {
  if (id == IDC_ENH_PASSES || id == IDC_ENH_STRENGTH || id == IDC_ENH_WINDOW || id == IDC_ENH_RANK_VALUE)
    Changed(false);
}

// ---- edge

BEGIN_MESSAGE_MAP(CEdgePage, CFilterPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_SOBEL, IDC_EDGE_SOBEL, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_ROBERTS, IDC_EDGE_VARIANCE, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_SCULPT, IDC_EDGE_SCULPT, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_HORIZONTAL, IDC_EDGE_HORIZONTAL, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_VERTICAL, IDC_EDGE_VERTICAL, OnKind)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_SIZE3, IDC_EDGE_SIZE3, OnSize)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_SIZE5, IDC_EDGE_SIZE5, OnSize)
ON_CONTROL_RANGE(BN_CLICKED, IDC_EDGE_SIZE7, IDC_EDGE_SIZE7, OnSize)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_FS_PASSES, IDC_FS_PASSES, OnEditLeft)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_FS_STRENGTH, IDC_FS_STRENGTH, OnEditLeft)
END_MESSAGE_MAP()

CEdgePage::CEdgePage()
    : CFilterPage(IDD_FILTER_EDGE, zv::adjust::kPageEdge, "ids_pddll_filter_edge", "ids_pddll_edge", L"IDD_EDGE",
                  true) {}

void CEdgePage::SetRanges() {
  SpinRange(m_hWnd, IDC_FS_PASSES_SPIN, 1, 10);
  SpinRange(m_hWnd, IDC_FS_STRENGTH_SPIN, 1, 10);
}

// The kind and the size are two separate radio groups, each named by its first button; the stored
// numbers are positions within the group, not control ids.
void CEdgePage::Exchange(CDataExchange* dx, FilterValues& v) {
  DDX_Radio(dx, IDC_EDGE_SOBEL, v.edge.kind);
  DDX_Radio(dx, IDC_EDGE_SIZE3, v.edge.size);
  Number(dx, IDC_FS_PASSES, v.passes, 1, 10);
  Number(dx, IDC_FS_STRENGTH, v.strength, 1, 10);
  // A group without a checked button gives -1, which would be no valid choice for EdgeOptions or
  // for the settings.
  if (v.edge.kind < 0) v.edge.kind = 0;
  if (v.edge.size < 0) v.edge.size = 0;
}

void CEdgePage::SaveSettings() {
  Write(L"Edge_Page", L"FilterType", Values().edge.kind);
  Write(L"Edge_Page", L"StructType", Values().edge.size);
  SavePassesStrength();
}

// On this page strength has no switch of its own: it appears and disappears together with passes.
void CEdgePage::ShowOptions() {
  const FilterOptions o = zv::adjust::EdgeOptions(Values().edge.kind);
  Show({IDC_EDGE_SIZE3, IDC_EDGE_SIZE5, IDC_EDGE_SIZE7}, o.sizes);
  Show({IDC_FS_PASSES_LABEL, IDC_FS_PASSES, IDC_FS_PASSES_SPIN, IDC_FS_STRENGTH_LABEL, IDC_FS_STRENGTH,
        IDC_FS_STRENGTH_SPIN},
       o.passes);
}

void CEdgePage::OnKind(UINT) {
  Changed(true);
}
// Unlike a new kind, a new size leaves the set of visible options alone, since EdgeOptions is
// asked about the kind only.
void CEdgePage::OnSize(UINT) {
  Changed(false);
}
void CEdgePage::OnEditLeft(UINT) {
  Changed(false);
}

// ---- morphology

BEGIN_MESSAGE_MAP(CMorPage, CFilterPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_MOR_CROSS3, IDC_MOR_WATERSHED, OnChoice)   // 1011..1075: kinds, elements, sizes
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_MOR_THRESHOLD, IDC_MOR_THRESHOLD, OnEditLeft)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_FS_PASSES, IDC_FS_PASSES, OnEditLeft)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_FS_STRENGTH, IDC_FS_STRENGTH, OnEditLeft)
END_MESSAGE_MAP()

CMorPage::CMorPage()
    : CFilterPage(IDD_FILTER_MORPHOLOGY, zv::adjust::kPageMorphology, "ids_pddll_filter_morp", "ids_pddll_morphologic",
                  L"IDD_MORPAGE", true) {}

void CMorPage::SetRanges() {
  SpinRange(m_hWnd, IDC_FS_PASSES_SPIN, 1, 10);
  SpinRange(m_hWnd, IDC_FS_STRENGTH_SPIN, 1, 10);
  SpinRange(m_hWnd, IDC_MOR_THRESHOLD_SPIN, 1, 100);
}

// Three radio groups are exchanged independently, so the element and the size keep their values
// even while the chosen kind hides them.
void CMorPage::Exchange(CDataExchange* dx, FilterValues& v) {
  DDX_Radio(dx, IDC_MOR_ERODE, v.morphology.kind);
  DDX_Radio(dx, IDC_MOR_SQUARE2, v.morphology.element);
  DDX_Radio(dx, IDC_MOR_SIZE3, v.morphology.size);
  Number(dx, IDC_MOR_THRESHOLD, v.morphology.threshold, 1, 100);
  Number(dx, IDC_FS_PASSES, v.passes, 1, 10);
  Number(dx, IDC_FS_STRENGTH, v.strength, 1, 10);
  if (v.morphology.kind < 0) v.morphology.kind = 0;
  if (v.morphology.element < 0) v.morphology.element = 0;
  if (v.morphology.size < 0) v.morphology.size = 0;
}

void CMorPage::SaveSettings() {
  const FilterValues& v = Values();
  Write(L"Morphological_Page", L"FilterType", v.morphology.kind);
  Write(L"Morphological_Page", L"StructTypeOne", v.morphology.element);
  Write(L"Morphological_Page", L"StructTypeTwo", v.morphology.size);
  Write(L"Morphological_Page", L"Threshold", v.morphology.threshold);
  SavePassesStrength();
}

// Decides first which kinds the sheet's image permits, then which options the resulting kind
// shows. Without a sheet or an image the bit depth counts as 0.
void CMorPage::ShowOptions() {
  FilterValues& v = Values();
  const PackedDib* image = Sheet() != nullptr ? Sheet()->Image() : nullptr;
  const int bits = image != nullptr ? image->biBitCount : 0;
  // The answer for kind 6 is taken for all four kinds enabled or disabled below.
  const bool eight_bit_only = !zv::adjust::MorphologyKindOffered(6, bits);
  Enable({IDC_MOR_GRADIENT, IDC_MOR_DISTANCE, IDC_MOR_THINNING, IDC_MOR_WATERSHED}, !eight_bit_only);
  // The chosen kind may not be offered for this image. It falls back to kind 0, and
  // UpdateData(FALSE) moves the check mark off the disabled button. This has to precede
  // MorphologyOptions, or the options of the refused kind would be shown.
  if (!zv::adjust::MorphologyKindOffered(v.morphology.kind, bits)) {
    v.morphology.kind = 0;
    UpdateData(FALSE);
  }
  const FilterOptions o = zv::adjust::MorphologyOptions(v.morphology.kind);
  Show({IDC_MOR_SQUARE2, IDC_MOR_ROW3, IDC_MOR_COLUMN3, IDC_MOR_CROSS3, IDC_MOR_CIRCLE5, IDC_MOR_CIRCLE7,
        IDC_MOR_CIRCLE11},
       o.elements);
  Show({IDC_MOR_SIZE3, IDC_MOR_SIZE5, IDC_MOR_SIZE7}, o.sizes);
  Show({IDC_FS_PASSES_LABEL, IDC_FS_PASSES, IDC_FS_PASSES_SPIN}, o.passes);
  Show({IDC_MOR_THRESHOLD_LABEL, IDC_MOR_THRESHOLD, IDC_MOR_THRESHOLD_SPIN}, o.threshold);
  Show({IDC_FS_STRENGTH_LABEL, IDC_FS_STRENGTH, IDC_FS_STRENGTH_SPIN}, o.strength);
}

// The message map sends every click with an id from IDC_MOR_CROSS3 to IDC_MOR_WATERSHED here. Only
// the listed radio buttons count, so a button added to the page within that range has no effect
// until it is listed too.
void CMorPage::OnChoice(UINT id) {
  const bool kind = id == IDC_MOR_ERODE || id == IDC_MOR_DILATE || id == IDC_MOR_OPEN || id == IDC_MOR_CLOSE ||
                    id == IDC_MOR_TOPHAT || id == IDC_MOR_WELL || id == IDC_MOR_GRADIENT || id == IDC_MOR_DISTANCE ||
                    id == IDC_MOR_THINNING || id == IDC_MOR_WATERSHED;
  const bool other = id == IDC_MOR_SQUARE2 || id == IDC_MOR_ROW3 || id == IDC_MOR_COLUMN3 || id == IDC_MOR_CROSS3 ||
                     id == IDC_MOR_CIRCLE5 || id == IDC_MOR_CIRCLE7 || id == IDC_MOR_CIRCLE11 || id == IDC_MOR_SIZE3 ||
                     id == IDC_MOR_SIZE5 || id == IDC_MOR_SIZE7;
  if (kind || other) Changed(true);
}

// Passes true where the edit handlers of the other two pages pass false.
void CMorPage::OnEditLeft(UINT) {
  Changed(true);
}
