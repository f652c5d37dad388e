/*
 * Walks the user through collecting images, choosing a fusion method, setting its parameters and
 * choosing an alignment. The pages share one CEdfPropertySheet and leave their results in its
 * images, method, params and alignment. A run starts at the selection or capture page, or directly
 * at the method page for files. The method decides which parameter page follows; the pyramid pages
 * lead on to alignment, while the focus-measure page finishes at once. Stored settings are loaded
 * in page constructors or on activation, and written back when a page is left or the wizard
 * finishes.
 */
#include "app/focus/ui/edf_wizard.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "app/common/translation/dialog_translation.h"
#include "app/focus/ui/edf_res.h"
#include "platform/afx/afxcmn.h"

namespace zv::focus {
void FreeFrame(FrameRelease* release, PackedDib* frame) {
  if (release != nullptr)
    release->Free(frame);
  else
    dib_free(frame);
}
}   // namespace zv::focus

namespace {

// The main frame's messages of a finished job (the window-message table of the program).

std::u16string Text(const char* key, const char16_t* english) {
  return zv::ImageDialogText(key, english);
}
// The pointer is valid only as long as s lives. Passing a temporary is fine within a single call,
// but the result must not be kept beyond that statement.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
int Setting(const WCHAR* section, const WCHAR* entry, int fallback) {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? static_cast<int>(app->GetProfileInt(section, entry, fallback)) : fallback;
}
void Store(const WCHAR* section, const WCHAR* entry, int value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(section, entry, value);
}
int Clamp(int v, int low, int high) {
  return std::min(std::max(v, low), high);
}
int SliderPos(HWND dlg, int id) {
  return static_cast<int>(::SendDlgItemMessageW(dlg, id, TBM_GETPOS, 0, 0));
}
// The range goes first because a trackbar limits a new position to its current range. Only the
// second message asks for a redraw.
void SetSlider(HWND dlg, int id, int low, int high, int pos) {
  ::SendDlgItemMessageW(dlg, id, TBM_SETRANGE, FALSE, MAKELPARAM(low, high));
  ::SendDlgItemMessageW(dlg, id, TBM_SETPOS, TRUE, pos);
}

}   // namespace

// Two straight lines that meet at position 101, so the lower half of the slider gives fine control
// over small angles. Position 1 gives 1 (0.1 degree), 101 gives 10 (1.0 degree), 151 gives 55 and
// 201 gives 100. Division truncates, so several positions in the lower half share one angle.
int SliderToAngle(int p) {
  return p <= 101 ? (9 * p + 91) / 100 : (9 * p - 809) / 10;
}

// Uses the same two lines solved for the position: 1, 10 and 100 tenths give 1, 101 and 201. A
// change to one function needs the matching change in the other.
int AngleToSlider(int a) {
  return a <= 10 ? (100 * a - 91) / 9 : (10 * a - 100) / 9 + 101;
}

// ---- the common page ----

CEdfPage::CEdfPage(UINT images_template, UINT other_template, int32_t src, CEdfPropertySheet* owner,
                   const char* title_key)
    : CPropertyPage(src == EdfSourceImages ? images_template : other_template), source(src), sheet(owner) {
  // The text is copied into a member because m_psp keeps only the pointer, which has to stay valid
  // until the page is created. With an empty text the flag stays off and the template's own
  // caption is used.
  title = W(Text(title_key, u""));
  if (!title.IsEmpty()) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = title;
  }
}

// Files and live frames share the second template. The wizard handlers return this ID to name the
// page to jump to, so it must match the template which that page's constructor picked for the same
// source.
UINT CEdfPage::TemplateFor(UINT images_template, UINT other_template) const {
  return source == EdfSourceImages ? images_template : other_template;
}

BOOL CEdfPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Derived constructors set dialogKey, so it is known by the time the window exists; a page that
  // leaves it null is not translated.
  if (dialogKey != nullptr) zv::TranslateImageDialog(m_hWnd, dialogKey);
  return TRUE;
}

// Posted rather than sent, so the sheet handles it after the current page notification has
// finished. Buttons missing from the mask are disabled; 0 turns off both Back and Next.
void CEdfPage::SetButtons(DWORD buttons) {
  if (CWnd* parent = GetParent()) ::PostMessageW(parent->m_hWnd, PSM_SETWIZBUTTONS, 0, buttons);
}

void CEdfPage::SetLabel(int id, const std::u16string& text) {
  ::SetDlgItemTextW(m_hWnd, id, W(text));
}

// ---- selection of open images ----

BEGIN_MESSAGE_MAP(CEDFSelectPage, CEdfPage)
ON_COMMAND_RANGE(IDC_EDF_ADD, IDC_EDF_CLEAR, OnButton)
ON_CONTROL_RANGE(LBN_SELCHANGE, IDC_EDF_SELECTED, IDC_EDF_OPEN, OnListChange)
END_MESSAGE_MAP()

CEDFSelectPage::CEDFSelectPage(CEdfPropertySheet* owner)
    : CEdfPage(IDD_EDF_SELECT, IDD_EDF_SELECT, EdfSourceImages, owner, "ids_edf_self") {
  dialogKey = L"IDD_EDF_SELECT";
}

void CEDFSelectPage::AddImages(const EdfImageEntry* list) {
  // An entry without a title is skipped and does not end the list. Only the part after the last
  // backslash is kept, cut to 259 characters and a NUL.
  for (const EdfImageEntry* e = list; e != nullptr && e->image != nullptr; ++e) {
    if (e->title == nullptr || e->title[0] == 0) continue;
    const WCHAR* name = e->title;
    for (const WCHAR* p = e->title; *p; ++p)
      if (*p == L'\\') name = p + 1;
    Entry entry{};
    lstrcpynW(entry.name, name, 260);
    // Keeps the address of the image pointer, not the image, so Add and OnKillActive see whatever
    // image the slot holds at that moment. The slots must outlive the page.
    entry.image = e->image;
    candidates.push_back(entry);
  }
}

BOOL CEDFSelectPage::OnInitDialog() {
  CEdfPage::OnInitDialog();
  // Add uses list box positions as indices into candidates, so the box has to keep this insertion
  // order, and AddImages must run before the dialog is created.
  for (const Entry& e : candidates)
    SendDlgItemMessageW(IDC_EDF_OPEN, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  chosen.clear();
  UpdateButtons();
  return TRUE;
}

BOOL CEDFSelectPage::OnSetActive() {
  CEdfPage::OnSetActive();
  UpdateButtons();
  return TRUE;
}

void CEDFSelectPage::UpdateButtons() {
  auto count = [&](int id, UINT msg) { return static_cast<int>(SendDlgItemMessageW(id, msg, 0, 0)); };
  auto enable = [&](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on); };
  enable(IDC_EDF_ADD, count(IDC_EDF_OPEN, LB_GETSELCOUNT) > 0);
  enable(IDC_EDF_ADDALL, !candidates.empty());
  enable(IDC_EDF_DELETE, count(IDC_EDF_SELECTED, LB_GETSELCOUNT) > 0);
  enable(IDC_EDF_CLEAR, !chosen.empty());
  // Fusion needs at least two images, so Next stays off until then. OnKillActive and OnWizardNext
  // check the same limit.
  SetButtons(chosen.size() >= 2 ? PSWIZB_NEXT : 0);
}

void CEDFSelectPage::Add(bool all) {
  std::vector<int> picks;
  if (all) {
    for (size_t i = 0; i < candidates.size(); ++i) picks.push_back(static_cast<int>(i));
  } else {
    const int n = static_cast<int>(SendDlgItemMessageW(IDC_EDF_OPEN, LB_GETSELCOUNT, 0, 0));
    if (n > 0) {
      picks.resize(static_cast<size_t>(n));
      SendDlgItemMessageW(IDC_EDF_OPEN, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(picks.data()));
      // Ascending order appends the picks in the order in which they are listed.
      std::sort(picks.begin(), picks.end());
    }
  }
  for (int i : picks) {
    if (i < 0 || static_cast<size_t>(i) >= candidates.size()) continue;
    const Entry& e = candidates[static_cast<size_t>(i)];
    // Duplicates are recognised by image slot and not by name, so two images with equal file names
    // can both be chosen.
    if (std::any_of(chosen.begin(), chosen.end(), [&](const Entry& c) { return c.image == e.image; })) continue;
    // The first chosen image sets the size for all later ones. A slot whose image pointer is null
    // counts as a mismatch too.
    if (!chosen.empty()) {
      const PackedDib* first = *chosen[0].image;
      const PackedDib* next = *e.image;
      if (first == nullptr || next == nullptr || first->biWidth != next->biWidth || first->biHeight != next->biHeight) {
        SendDlgItemMessageW(IDC_EDF_OPEN, LB_SETSEL, FALSE, -1);
        std::u16string text =
            Text("ids_zoltview_imagesizenotsame", u"The size of \"%s\" differs from that of the other images.");
        // The name is inserted by plain replacement, so a translation without the placeholder is
        // shown unchanged instead of being used as a format string.
        const size_t at = text.find(u"%s");
        if (at != std::u16string::npos) text.replace(at, 2, reinterpret_cast<const char16_t*>(e.name));
        AfxMessageBox(W(text), all ? MB_OK : MB_ICONINFORMATION);
        // Ends the whole run at the first mismatch; images added earlier in the same run stay
        // chosen.
        return;
      }
    }
    chosen.push_back(e);
    SendDlgItemMessageW(IDC_EDF_SELECTED, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  }
  SendDlgItemMessageW(IDC_EDF_OPEN, LB_SETSEL, FALSE, -1);
}

void CEDFSelectPage::OnButton(UINT id) {
  switch (id) {
    case IDC_EDF_ADD: Add(false); break;
    case IDC_EDF_ADDALL: Add(true); break;
    case IDC_EDF_DELETE: {
      const int n = static_cast<int>(SendDlgItemMessageW(IDC_EDF_SELECTED, LB_GETSELCOUNT, 0, 0));
      if (n <= 0) break;
      std::vector<int> picks(static_cast<size_t>(n));
      SendDlgItemMessageW(IDC_EDF_SELECTED, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(picks.data()));
      // Deletes from the highest index down, so that the remaining picks stay correct: with 1 and
      // 3 picked, removing 1 first would move the other to 2. The list box and chosen are changed
      // together because they share indices.
      std::sort(picks.rbegin(), picks.rend());
      for (int i : picks)
        if (i >= 0 && static_cast<size_t>(i) < chosen.size()) {
          SendDlgItemMessageW(IDC_EDF_SELECTED, LB_DELETESTRING, i, 0);
          chosen.erase(chosen.begin() + i);
        }
      break;
    }
    case IDC_EDF_CLEAR:
      SendDlgItemMessageW(IDC_EDF_SELECTED, LB_RESETCONTENT, 0, 0);
      chosen.clear();
      break;
    default: return;
  }
  UpdateButtons();
}

void CEDFSelectPage::OnListChange(UINT) {
  UpdateButtons();
}

BOOL CEDFSelectPage::OnKillActive() {
  if (chosen.size() < 2) return FALSE;
  // Rebuilt on each departure, so going back and forth does not add images twice. The sheet only
  // borrows these pointers; its destructor does not free them for this source.
  sheet->images.clear();
  for (const Entry& e : chosen) sheet->images.push_back(*e.image);
  return TRUE;
}

LRESULT CEDFSelectPage::OnWizardNext() {
  // -1 keeps the wizard on this page; another nonzero value is the template ID of the page to
  // show.
  return chosen.size() < 2 ? -1 : IDD_EDF_METHOD_IMAGES;
}

// ---- capture from the live window ----

BEGIN_MESSAGE_MAP(CEDFPage, CEdfPage)
ON_BN_CLICKED(IDC_EDF_CAPTURE, OnCapture)
ON_BN_CLICKED(IDC_EDF_CLEAR_FRAMES, OnClear)
END_MESSAGE_MAP()

CEDFPage::CEDFPage(CEdfPropertySheet* owner)
    : CEdfPage(IDD_EDF_WITHOUT_CONTROLLER, IDD_EDF_WITHOUT_CONTROLLER, EdfSourceFrames, owner, "ids_edf_capture") {
  dialogKey = L"IDD_EDF_WITHOUT_CONTROLLER";
}

BOOL CEDFPage::OnInitDialog() {
  CEdfPage::OnInitDialog();
  SetLabel(IDC_EDF_LABEL4, Text("ids_edf_captips", u""));
  Update();
  return TRUE;
}

BOOL CEDFPage::OnSetActive() {
  CEdfPage::OnSetActive();
  Update();
  return TRUE;
}

void CEDFPage::OnCapture() {
  // No grab function or a null frame leaves everything as it was. A returned frame is owned here
  // and is either handed to the sheet or freed.
  PackedDib* frame = sheet->grab ? sheet->grab() : nullptr;
  if (frame == nullptr) return;
  // The first frame fixes the size for the series. After OnClear the list is empty again, so the
  // next capture may set a different size.
  if (sheet->images.empty()) {
    sheet->frameHeader.biWidth = frame->biWidth;
    sheet->frameHeader.biHeight = frame->biHeight;
  } else if (frame->biWidth != sheet->frameHeader.biWidth || frame->biHeight != sheet->frameHeader.biHeight) {
    zv::focus::FreeFrame(sheet->release, frame);
    AfxMessageBox(W(Text("ids_zoltview_imagesizemismatch", u"The images must all have the same size.")), MB_OK);
    return;
  }
  sheet->images.push_back(frame);
  Update();
}

void CEDFPage::OnClear() {
  for (PackedDib* f : sheet->images) zv::focus::FreeFrame(sheet->release, f);
  sheet->images.clear();
  Update();
}

void CEDFPage::Update() {
  SetDlgItemInt(IDC_EDF_LABEL1, static_cast<UINT>(sheet->images.size()), FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_EDF_CLEAR_FRAMES), !sheet->images.empty());
  SetButtons(sheet->images.size() >= 2 ? PSWIZB_NEXT : 0);
}

LRESULT CEDFPage::OnWizardNext() {
  return sheet->images.size() < 2 ? -1 : IDD_EDF_METHOD_OTHER;
}

// ---- method ----

CEdfMethodPage::CEdfMethodPage(CEdfPropertySheet* owner)
    : CEdfPage(IDD_EDF_METHOD_IMAGES, IDD_EDF_METHOD_OTHER, owner->source, owner, "ids_edf_method") {
  dialogKey = L"IDD_EDF_METHOD";
  // Writes into the sheet while it is still being constructed. This works because source, method,
  // params and alignment are declared before the page members; if they were moved after them,
  // their initialisers would overwrite the loaded value.
  owner->method = Clamp(Setting(L"Edf", L"Method", 0), 0, 2);
}

BOOL CEdfMethodPage::OnInitDialog() {
  CEdfPage::OnInitDialog();
  SetLabel(IDC_EDF_LABEL1, Text("ids_edfmdesc", u""));
  // The combo index is used and stored directly as the method number, so these rows must keep
  // their order and the box must not sort them.
  const std::pair<const char*, const char16_t*> names[] = {
      {"ids_edfc", u"Maximum Contrast"}, {"ids_edfw", u"Weighted Average"}, {"ids_edff", u"Frequency Domain"}};
  for (const auto& [key, english] : names)
    SendDlgItemMessageW(IDC_EDF_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(Text(key, english))));
  SendDlgItemMessageW(IDC_EDF_COMBO, CB_SETCURSEL, sheet->method, 0);
  return TRUE;
}

BOOL CEdfMethodPage::OnSetActive() {
  CEdfPage::OnSetActive();
  // For files this is the first page, so it gets no Back button.
  SetButtons(PSWIZB_NEXT | (source == EdfSourceImages || source == EdfSourceFrames ? PSWIZB_BACK : 0));
  return TRUE;
}

LRESULT CEdfMethodPage::OnWizardNext() {
  const auto sel = static_cast<int32_t>(SendDlgItemMessageW(IDC_EDF_COMBO, CB_GETCURSEL, 0, 0));
  // The combo returns a negative value when nothing is selected; the method loaded earlier then
  // stays in force.
  if (sel >= 0) sheet->method = sel;
  // The jump target has to be explicit, since returning 0 would lead to the next page in the order
  // of AddPage, whatever the method.
  if (sheet->method == EdfMethodFft) return TemplateFor(IDD_EDF_FM_IMAGES, IDD_EDF_FM_OTHER);
  if (sheet->method == EdfMethodStack) return TemplateFor(IDD_EDF_PYDSTACK_IMAGES, IDD_EDF_PYDSTACK_OTHER);
  return TemplateFor(IDD_EDF_PYD_IMAGES, IDD_EDF_PYD_OTHER);
}

BOOL CEdfMethodPage::OnKillActive() {
  Store(L"Edf", L"Method", sheet->method);
  return TRUE;
}

// ---- pyramid ----

BEGIN_MESSAGE_MAP(CEdfPydPage, CEdfPage)
ON_BN_CLICKED(IDC_EDF_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

namespace {
const int kPydSliders[] = {IDC_EDF_SLIDER1, IDC_EDF_SLIDER2, IDC_EDF_SLIDER3};
const int kPydLabels[] = {IDC_EDF_LABEL1, IDC_EDF_LABEL2, IDC_EDF_LABEL3};
// The first row belongs to method 0 and the second to the other methods that use this page, so
// each keeps its own stored values.
const WCHAR* const kPydNames[2][3] = {{L"Brightness0", L"Foreground0", L"Background0"},
                                      {L"Brightness1", L"Foreground1", L"Background1"}};
}   // namespace

CEdfPydPage::CEdfPydPage(CEdfPropertySheet* owner)
    : CEdfPage(IDD_EDF_PYD_IMAGES, IDD_EDF_PYD_OTHER, owner->source, owner, "ids_edf_pyd") {
  dialogKey = L"IDD_EDF_PYD";
}

BOOL CEdfPydPage::OnInitDialog() {
  CEdfPage::OnInitDialog();
  SetLabel(IDC_EDF_LABEL4, Text("ids_edfpdesc", u""));
  // Sets only the range and a starting position. The real values depend on the method and are
  // loaded in OnSetActive.
  for (int id : kPydSliders) SetSlider(m_hWnd, id, 10, 240, 10);
  return TRUE;
}

void CEdfPydPage::Show(const int32_t values[3]) {
  for (size_t i = 0; i < 3; ++i) {
    SetSlider(m_hWnd, kPydSliders[i], 10, 240, values[i]);
    SetDlgItemInt(kPydLabels[i], static_cast<UINT>(values[i]), TRUE);
  }
}

BOOL CEdfPydPage::OnSetActive() {
  CEdfPage::OnSetActive();
  SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // shownMethod starts at -1, so the first visit loads the stored values. Later visits reload only
  // after a change of method; otherwise the sliders stay as the user left them. Stored values are
  // forced into 10..240, so 300 becomes 240.
  if (sheet->method != shownMethod) {
    shownMethod = sheet->method;
    const int defaults[3] = {107, 125, 93};
    int32_t values[3];
    for (size_t i = 0; i < 3; ++i)
      values[i] = Clamp(Setting(L"EdfPyd", kPydNames[shownMethod == 0 ? 0 : 1][i], defaults[i]), 10, 240);
    Show(values);
  }
  return TRUE;
}

void CEdfPydPage::OnDefaults() {
  // Changes only the controls; params and the stored settings follow in OnKillActive.
  const int32_t select[3] = {107, 125, 93}, weighted[3] = {110, 150, 90};
  Show(sheet->method == 0 ? select : weighted);
}

void CEdfPydPage::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // A null bar does not come from a slider and is ignored. The position is read from the control
  // because the message carries it only for thumb movements.
  for (size_t i = 0; bar != nullptr && i < 3; ++i)
    if (::GetDlgCtrlID(bar->m_hWnd) == kPydSliders[i])
      SetDlgItemInt(kPydLabels[i], static_cast<UINT>(SliderPos(m_hWnd, kPydSliders[i])), TRUE);
}

BOOL CEdfPydPage::OnKillActive() {
  for (size_t i = 0; i < 3; ++i) {
    // Fills slots 0 to 2 of params.v. The other parameter pages write to the same array from slot
    // 0, so the meaning of a slot depends on the method.
    sheet->params.v[i] = Clamp(SliderPos(m_hWnd, kPydSliders[i]), 10, 240);
    Store(L"EdfPyd", kPydNames[sheet->method == 0 ? 0 : 1][i], sheet->params.v[i]);
  }
  return TRUE;
}

LRESULT CEdfPydPage::OnWizardNext() {
  return TemplateFor(IDD_EDF_ALIGN_IMAGES, IDD_EDF_ALIGN_OTHER);
}

LRESULT CEdfPydPage::OnWizardBack() {
  return TemplateFor(IDD_EDF_METHOD_IMAGES, IDD_EDF_METHOD_OTHER);
}

// ---- pyramid stack ----

BEGIN_MESSAGE_MAP(CEdfPydStackPage, CEdfPage)
ON_BN_CLICKED(IDC_EDF_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

namespace {
// One row ties a stored setting to its default, its range and its two controls, so loading,
// display and saving all follow from the table.
struct StackValue {
  const WCHAR* name;
  int fallback, low, high, slider, label;
};
// The row index is also the slot in params.v, so reordering the rows changes what the fusion job
// receives.
const StackValue kStack[5] = {{L"Depthmap", 3, 1, 5, IDC_EDF_SLIDER1, IDC_EDF_LABEL1},
                              {L"Islands", 5, 1, 9, IDC_EDF_SLIDER2, IDC_EDF_LABEL2},
                              {L"Lowpass", 250, 100, 400, IDC_EDF_SLIDER3, IDC_EDF_LABEL3},
                              {L"Highpass", 750, 600, 900, IDC_EDF_SLIDER4, IDC_EDF_LABEL4},
                              {L"Contrast", 5, 1, 9, IDC_EDF_SLIDER5, IDC_EDF_LABEL5}};
}   // namespace

CEdfPydStackPage::CEdfPydStackPage(CEdfPropertySheet* owner)
    : CEdfPage(IDD_EDF_PYDSTACK_IMAGES, IDD_EDF_PYDSTACK_OTHER, owner->source, owner, "ids_edf_pyd") {
  dialogKey = L"IDD_EDF_PYDSTACK";
  // Loaded once per wizard, as these settings do not vary with the method. A stored value outside
  // its range is limited: Lowpass 50 becomes 100.
  for (size_t i = 0; i < 5; ++i)
    values[i] = Clamp(Setting(L"EdfPydStack", kStack[i].name, kStack[i].fallback), kStack[i].low, kStack[i].high);
}

BOOL CEdfPydStackPage::OnInitDialog() {
  CEdfPage::OnInitDialog();
  Show();
  return TRUE;
}

void CEdfPydStackPage::Show() {
  for (size_t i = 0; i < 5; ++i) {
    SetSlider(m_hWnd, kStack[i].slider, kStack[i].low, kStack[i].high, values[i]);
    SetDlgItemInt(kStack[i].label, static_cast<UINT>(values[i]), TRUE);
  }
}

BOOL CEdfPydStackPage::OnSetActive() {
  CEdfPage::OnSetActive();
  SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return TRUE;
}

void CEdfPydStackPage::OnDefaults() {
  for (size_t i = 0; i < 5; ++i) values[i] = kStack[i].fallback;
  Show();
}

// Updates only the number beside the slider; values is refreshed from the controls in
// OnKillActive.
void CEdfPydStackPage::OnHScroll(UINT, UINT, CScrollBar* bar) {
  for (size_t i = 0; bar != nullptr && i < 5; ++i)
    if (::GetDlgCtrlID(bar->m_hWnd) == kStack[i].slider)
      SetDlgItemInt(kStack[i].label, static_cast<UINT>(SliderPos(m_hWnd, kStack[i].slider)), TRUE);
}

BOOL CEdfPydStackPage::OnKillActive() {
  for (size_t i = 0; i < 5; ++i) {
    values[i] = Clamp(SliderPos(m_hWnd, kStack[i].slider), kStack[i].low, kStack[i].high);
    sheet->params.v[i] = values[i];
    Store(L"EdfPydStack", kStack[i].name, values[i]);
  }
  return TRUE;
}

LRESULT CEdfPydStackPage::OnWizardNext() {
  return TemplateFor(IDD_EDF_ALIGN_IMAGES, IDD_EDF_ALIGN_OTHER);
}

LRESULT CEdfPydStackPage::OnWizardBack() {
  return TemplateFor(IDD_EDF_METHOD_IMAGES, IDD_EDF_METHOD_OTHER);
}

// ---- focus measure ----

CEdfFmPage::CEdfFmPage(CEdfPropertySheet* owner)
    : CEdfPage(IDD_EDF_FM_IMAGES, IDD_EDF_FM_OTHER, owner->source, owner, "ids_edf_fm") {
  dialogKey = L"IDD_EDF_FM";
  autoRef = Setting(L"Edf", L"AutoRef", 1) != 0 ? 1 : 0;
}

BOOL CEdfFmPage::OnInitDialog() {
  CEdfPage::OnInitDialog();
  CheckDlgButton(IDC_EDF_AUTOREF, autoRef ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL CEdfFmPage::OnSetActive() {
  CEdfPage::OnSetActive();
  SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

LRESULT CEdfFmPage::OnWizardBack() {
  return TemplateFor(IDD_EDF_METHOD_IMAGES, IDD_EDF_METHOD_OTHER);
}

BOOL CEdfFmPage::OnWizardFinish() {
  // Read and stored only on Finish, so a changed check box is not saved when the user goes back.
  // Slot 0 replaces a value that a pyramid page may have left there.
  autoRef = IsDlgButtonChecked(IDC_EDF_AUTOREF) == BST_CHECKED ? 1 : 0;
  sheet->params.v[0] = autoRef;
  Store(L"Edf", L"AutoRef", autoRef);
  return TRUE;
}

// ---- alignment ----

BEGIN_MESSAGE_MAP(CEdfAlignPage, CEdfPage)
ON_COMMAND_RANGE(IDC_EDF_ALIGN_NONE, IDC_EDF_ALIGN_SCALE, OnRadio)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CEdfAlignPage::CEdfAlignPage(CEdfPropertySheet* owner)
    : CEdfPage(IDD_EDF_ALIGN_IMAGES, IDD_EDF_ALIGN_OTHER, owner->source, owner, "ids_edf_aa") {
  dialogKey = L"IDD_EDF_ALIGN";
  owner->alignment = Clamp(Setting(L"EdfAlign", L"AutoAlign", 0), 0, 2);
  // The setting holds the slider position, not the angle. The default 101 means 10 tenths, or 1.0
  // degree, which is also used when the stored position lies outside 1..201.
  const int p = Setting(L"EdfAlign", L"MaxAngleP", 101);
  limit = p >= 1 && p <= 201 ? SliderToAngle(p) : 10;
  if (limit < 1 || limit > 100) limit = 10;
}

BOOL CEdfAlignPage::OnInitDialog() {
  CEdfPage::OnInitDialog();
  SetLabel(IDC_EDF_LABEL4, Text("ids_edfadesc", u""));
  SetSlider(m_hWnd, IDC_EDF_SLIDER1, 1, 201, AngleToSlider(limit));
  ShowAngle(limit);
  // Indexed by alignment number: 0 none, 1 scale, 2 rotate. The control IDs run none, rotate,
  // scale, so the number cannot simply be added to the first ID.
  const int radios[3] = {IDC_EDF_ALIGN_NONE, IDC_EDF_ALIGN_SCALE, IDC_EDF_ALIGN_ROTATE};
  CheckRadioButton(IDC_EDF_ALIGN_NONE, IDC_EDF_ALIGN_SCALE, radios[sheet->alignment]);
  Enable();
  return TRUE;
}

void CEdfAlignPage::ShowAngle(int tenths) {
  WCHAR text[32];
  const std::u16string degree = Text("ids_angle_sym1", u"\u00b0");
  // Integer arithmetic is enough for one decimal: 15 tenths becomes "1.5", followed by the degree
  // sign.
  wsprintfW(text, L"%d.%d", tenths / 10, tenths % 10);
  SetLabel(IDC_EDF_LABEL1, reinterpret_cast<const char16_t*>(text) + degree);
}

void CEdfAlignPage::Enable() {
  // The angle limit applies only to rotation, so its slider and labels are greyed out for the
  // other choices.
  const bool rotate = sheet->alignment == EdfAlignRotate;
  for (int id : {IDC_EDF_SLIDER1, IDC_EDF_LABEL1, IDC_EDF_ANGLE_TEXT}) ::EnableWindow(::GetDlgItem(m_hWnd, id), rotate);
}

void CEdfAlignPage::OnRadio(UINT id) {
  sheet->alignment = id == IDC_EDF_ALIGN_NONE ? 0 : id == IDC_EDF_ALIGN_SCALE ? 1 : 2;
  Enable();
}

void CEdfAlignPage::OnHScroll(UINT, UINT, CScrollBar* bar) {
  if (bar != nullptr && ::GetDlgCtrlID(bar->m_hWnd) == IDC_EDF_SLIDER1 && sheet->alignment == EdfAlignRotate)
    ShowAngle(SliderToAngle(SliderPos(m_hWnd, IDC_EDF_SLIDER1)));
}

BOOL CEdfAlignPage::OnSetActive() {
  CEdfPage::OnSetActive();
  SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

LRESULT CEdfAlignPage::OnWizardBack() {
  return TemplateFor(IDD_EDF_PYD_IMAGES, IDD_EDF_PYD_OTHER);
}

BOOL CEdfAlignPage::OnWizardFinish() {
  sheet->alignment = IsDlgButtonChecked(IDC_EDF_ALIGN_ROTATE) ? 2 : IsDlgButtonChecked(IDC_EDF_ALIGN_SCALE) ? 1 : 0;
  Store(L"EdfAlign", L"AutoAlign", sheet->alignment);
  // Without rotation the stored slider position is left alone, and limit keeps the value loaded by
  // the constructor. Slot 5 receives limit in either case.
  if (sheet->alignment == EdfAlignRotate) {
    int p = SliderPos(m_hWnd, IDC_EDF_SLIDER1);
    if (p < 1 || p > 201) {
      limit = 10;
      p = 101;
    } else {
      limit = SliderToAngle(p);
      if (limit < 1 || limit > 100) limit = 10;
    }
    Store(L"EdfAlign", L"MaxAngleP", p);
  }
  sheet->params.v[5] = limit;
  return TRUE;
}

// ---- the sheet ----

CEdfPropertySheet::CEdfPropertySheet(LPCWSTR title, int32_t src, std::function<PackedDib*()> grabber, CWnd* parent)
    : CPropertySheet(title, parent),
      source(src),
      grab(std::move(grabber)),
      selectPage(this),
      capturePage(this),
      methodPage(this),
      pydPage(this),
      pydStackPage(this),
      alignPage(this),
      fmPage(this) {
  m_psh.dwFlags |= PSH_WIZARD;
  // Describes the captured frames as 24-bit; 40 is the size of a BITMAPINFOHEADER. Width and
  // height follow with the first capture.
  frameHeader.biSize = 40;
  frameHeader.biPlanes = 1;
  frameHeader.biBitCount = 24;
  // All page objects exist, but only the start page that fits the source joins the wizard; files
  // get neither.
  if (source == EdfSourceImages) AddPage(&selectPage);
  if (source == EdfSourceFrames) AddPage(&capturePage);
  AddPage(&methodPage);
  AddPage(&pydPage);
  AddPage(&pydStackPage);
  AddPage(&alignPage);
  AddPage(&fmPage);
  // Set here because a run that ends on the focus-measure page never reaches the alignment page's
  // Finish handler.
  params.v[5] = alignPage.limit;
}

CEdfPropertySheet::~CEdfPropertySheet() {
  // Captured frames belong to the sheet, while open images are borrowed and must survive it.
  if (source == EdfSourceFrames)
    for (PackedDib* f : images) zv::focus::FreeFrame(release, f);
  images.clear();
}

std::vector<PackedDib*> CEdfPropertySheet::TakeFrames() {
  // The swap leaves images empty, so the destructor frees nothing afterwards and the caller owns
  // the frames.
  std::vector<PackedDib*> out;
  out.swap(images);
  return out;
}
