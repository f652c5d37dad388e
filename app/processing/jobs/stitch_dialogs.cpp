/*
 * Lets the user choose images or snap video frames for a job and set the stitching options, in a
 * wizard and in the HDR dialog. ImageChooser holds the image lists for both, and its Update tells
 * the owner whether enough are chosen to go on. The option pages load the "Stitch" settings when
 * constructed and bring their controls, fields and settings into line in Store;
 * CStitchPropertySheet picks the pages and gathers the fields in Options. List box positions serve
 * as indexes into the vectors, so a list and its vector must change together.
 */
#include "app/processing/jobs/stitch_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "app/common/scope_messages.h"
#include "app/common/translation/dialog_translation.h"
#include "app/processing/jobs/jobs_res.h"

namespace zv::jobs {
namespace {

const WCHAR kSection[] = L"Stitch";

// One setting: name is the key used in code, entry the key in the profile, fallback the value when
// nothing is stored, and low and high the inclusive limits.
struct StitchValue {
  const char* name;
  const WCHAR* entry;
  int fallback, low, high;
};
// For the first five rows the upper limit is the last index of the matching list in kCombos, so
// adding a choice there means raising it here. The fallbacks are repeated in the two OnDefaults
// methods and must be kept equal to them.
const StitchValue kValues[] = {
    {"Direction", L"Direction", 0, 0, 2},          {"Wraptype", L"Wraptype", 1, 0, 6},
    {"SeamFinder", L"SeamFinder", 2, 0, 3},        {"ExposureCompensation", L"ExposureCompensation", 2, 0, 2},
    {"BundleAdjust", L"BundleAdjust", 0, 0, 1},    {"matchconf", L"matchconf", 65, 1, 100},
    {"confthresh", L"confthresh", 100, 1, 100},    {"matchstrength", L"matchstrength", 25, 0, 100},
    {"blendstrength", L"blendstrength", 5, 0, 100}};

// Needs an exact match; an unknown name gets the first row, Direction, so callers must spell names
// as in the table.
const StitchValue& ValueOf(const char* name) {
  for (const StitchValue& v : kValues)
    if (std::string_view(v.name) == name) return v;
  return kValues[0];
}

// Clamps whatever the profile holds, so an edited or outdated entry cannot push a control out of
// range. Without an application object the fallback is used.
int Read(const char* name) {
  const StitchValue& v = ValueOf(name);
  CWinApp* app = AfxGetApp();
  const int raw = app != nullptr ? static_cast<int>(app->GetProfileInt(kSection, v.entry, v.fallback)) : v.fallback;
  return StitchSettingsStore::Clamp(name, raw);
}

}   // namespace

// Stores the value as given; the limits are applied when it is read back.
void Write(const char* name, int value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, ValueOf(name).entry, value);
}

namespace {

std::u16string Text(const char* key, const char16_t* fallback) {
  return zv::ImageDialogText(key, fallback);
}
// The pointer is valid only as long as the string it was taken from, so a temporary must not
// outlive its statement.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Puts the name in as plain text in place of "%s" rather than formatting with it, so a percent
// sign in a title has no effect. A translation without "%s" is shown unchanged.
void ShowSizeMessage(const WCHAR* name, UINT type) {
  std::u16string text =
      Text("ids_zoltview_imagesizenotsame", u"The size of \"%s\" differs from that of the other images.");
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, reinterpret_cast<const char16_t*>(name));
  AfxMessageBox(W(text), type);
}

}   // namespace

// Posted rather than sent, so that the sheet handles it after the page activation that is still
// running when OnSetActive calls this.
void PostButtons(CPropertyPage* page, DWORD buttons) {
  if (CWnd* sheet = page->GetParent()) ::PostMessageW(sheet->m_hWnd, PSM_SETWIZBUTTONS, 0, buttons);
}

// A null list gives an empty result. The names are copied, but image stays a pointer to the view's
// own pointer, so the views must outlive the entries.
std::vector<ImageEntry> EntriesOf(const ImageEntry* list) {
  std::vector<ImageEntry> out;
  for (const ImageEntry* e = list; e != nullptr && e->image != nullptr; ++e) {
    if (e->name[0] == 0) continue;
    ImageEntry entry{};
    const WCHAR* name = e->name;
    // Each backslash moves the start of the name behind it, so "D:\scans\cell.tif" becomes
    // "cell.tif". The bound keeps the scan inside the 260-character array.
    for (const WCHAR* p = e->name; *p && p < e->name + 259; ++p)
      if (*p == L'\\') name = p + 1;
    lstrcpynW(entry.name, name, 260);
    entry.image = e->image;
    out.push_back(entry);
  }
  return out;
}

// Raises to low first and then cuts to high: for matchconf, 0 becomes 1 and 150 becomes 100.
int StitchSettingsStore::Clamp(const char* name, int v) {
  const StitchValue& s = ValueOf(name);
  return std::min(std::max(v, s.low), s.high);
}

// featuretype has no row in the table, so it is not loaded here.
StitchOptions StitchSettingsStore::Load() {
  StitchOptions o;
  o.direction = Read("Direction");
  o.wraptype = Read("Wraptype");
  o.seamfinder = Read("SeamFinder");
  o.exposure = Read("ExposureCompensation");
  o.bundle = Read("BundleAdjust");
  o.matchconf = Read("matchconf");
  o.confthresh = Read("confthresh");
  o.matchstrength = Read("matchstrength");
  o.blendstrength = Read("blendstrength");
  return o;
}

// Fills the box in the order of available. The box must keep that order, because Add uses its
// positions as indexes into the vector.
void ImageChooser::Init(HWND dialog) {
  dialog_ = dialog;
  for (const ImageEntry& e : available)
    ::SendDlgItemMessageW(dialog, IDC_CHOOSE_AVAILABLE, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  Update();
}

bool ImageChooser::Update() {
  // LB_GETSELCOUNT returns a negative error for a single-selection list, so the lists must allow
  // multiple selection for Add and Remove to be enabled.
  auto count = [&](int id, UINT msg) { return static_cast<int>(::SendDlgItemMessageW(dialog_, id, msg, 0, 0)); };
  auto enable = [&](int id, bool on) { ::EnableWindow(::GetDlgItem(dialog_, id), on); };
  enable(IDC_CHOOSE_ADD, count(IDC_CHOOSE_AVAILABLE, LB_GETSELCOUNT) > 0);
  enable(IDC_CHOOSE_ADDALL, count(IDC_CHOOSE_AVAILABLE, LB_GETCOUNT) > 0);
  enable(IDC_CHOOSE_REMOVE, count(IDC_CHOOSE_SELECTED, LB_GETSELCOUNT) > 0);
  enable(IDC_CHOOSE_CLEAR, count(IDC_CHOOSE_SELECTED, LB_GETCOUNT) > 0);
  return count(IDC_CHOOSE_SELECTED, LB_GETCOUNT) >= 2;
}

// Copies the picked entries into selected and its box; available is not changed. It leaves the
// buttons alone, so the owner has to call Update afterwards.
void ImageChooser::Add(bool all) {
  std::vector<int> picks;
  if (all) {
    for (size_t i = 0; i < available.size(); ++i) picks.push_back(static_cast<int>(i));
  } else {
    const int n = static_cast<int>(::SendDlgItemMessageW(dialog_, IDC_CHOOSE_AVAILABLE, LB_GETSELCOUNT, 0, 0));
    if (n > 0) {
      picks.resize(static_cast<size_t>(n));
      ::SendDlgItemMessageW(dialog_, IDC_CHOOSE_AVAILABLE, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(picks.data()));
      // Keeps the images in the order of the list, whatever order the selection is returned in.
      std::sort(picks.begin(), picks.end());
    }
  }
  const WCHAR* refused = nullptr;
  for (int i : picks) {
    if (i < 0 || static_cast<size_t>(i) >= available.size()) continue;
    const ImageEntry& e = available[static_cast<size_t>(i)];
    // Compares the views' image pointers, not the names, so two images with the same title can
    // both be chosen but one image only once.
    if (std::any_of(selected.begin(), selected.end(), [&](const ImageEntry& s) { return s.image == e.image; }))
      continue;
    // The first image chosen sets the size. With A and B at 100 x 80, C at 50 x 80 and D at 100 x
    // 80, A and B are added, C is reported and D is not tried, as the loop ends at the first
    // refusal.
    if (sizeCheck && !selected.empty()) {
      const PackedDib* first = *selected[0].image;
      const PackedDib* next = *e.image;
      // The pictures are read now, through the views' pointers; a view without a picture counts as
      // a mismatch.
      if (first == nullptr || next == nullptr || first->biWidth != next->biWidth || first->biHeight != next->biHeight) {
        refused = e.name;
        break;
      }
    }
    selected.push_back(e);
    ::SendDlgItemMessageW(dialog_, IDC_CHOOSE_SELECTED, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  }
  ::SendDlgItemMessageW(dialog_, IDC_CHOOSE_AVAILABLE, LB_SETSEL, FALSE, -1);
  // Shown after the loop, when the box already lists what was accepted. refused points into
  // available, which the loop does not change.
  if (refused != nullptr) ShowSizeMessage(refused, all ? MB_OK : MB_ICONINFORMATION);
}

void ImageChooser::Remove() {
  const int n = static_cast<int>(::SendDlgItemMessageW(dialog_, IDC_CHOOSE_SELECTED, LB_GETSELCOUNT, 0, 0));
  if (n <= 0) return;
  std::vector<int> picks(static_cast<size_t>(n));
  ::SendDlgItemMessageW(dialog_, IDC_CHOOSE_SELECTED, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(picks.data()));
  // Deletes from the highest index down, so that the remaining picks stay valid: with 1 and 3
  // picked, removing 1 first would move the other to 2.
  std::sort(picks.rbegin(), picks.rend());
  for (int i : picks) {
    if (i < 0 || static_cast<size_t>(i) >= selected.size()) continue;
    ::SendDlgItemMessageW(dialog_, IDC_CHOOSE_SELECTED, LB_DELETESTRING, i, 0);
    selected.erase(selected.begin() + i);
  }
}

void ImageChooser::Clear() {
  ::SendDlgItemMessageW(dialog_, IDC_CHOOSE_SELECTED, LB_RESETCONTENT, 0, 0);
  selected.clear();
}

}   // namespace zv::jobs

// ---- the image page ----

BEGIN_MESSAGE_MAP(CStitchImagePage, CPropertyPage)
ON_COMMAND_RANGE(IDC_CHOOSE_ADD, IDC_CHOOSE_ADDALL, OnChooser)
ON_CONTROL_RANGE(LBN_SELCHANGE, IDC_CHOOSE_SELECTED, IDC_CHOOSE_AVAILABLE, OnListChange)
END_MESSAGE_MAP()

namespace {

// The chooser's buttons, shared by the image page and the HDR dialog.
void RunChooser(zv::jobs::ImageChooser& chooser, UINT id) {
  switch (id) {
    case IDC_CHOOSE_ADD: chooser.Add(false); break;
    case IDC_CHOOSE_ADDALL: chooser.Add(true); break;
    case IDC_CHOOSE_REMOVE: chooser.Remove(); break;
    case IDC_CHOOSE_CLEAR: chooser.Clear(); break;
    default: break;
  }
}

}   // namespace

// Stitching accepts images of different sizes, so the size check is off here; CHdrDlg turns it on.
CStitchImagePage::CStitchImagePage(const ImageEntry* entries)
    : CPropertyPage(IDD_STITCHIMAGE), chooser(zv::jobs::EntriesOf(entries), false) {}

BOOL CStitchImagePage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  zv::TranslateImageDialog(m_hWnd, L"IDD_STITCHIMAGE");
  chooser.Init(m_hWnd);
  return TRUE;
}

BOOL CStitchImagePage::OnSetActive() {
  CPropertyPage::OnSetActive();
  UpdateButtons();
  return TRUE;
}

// Next stays disabled until two images are chosen. Back is not offered, as this is the wizard's
// first page.
void CStitchImagePage::UpdateButtons() {
  const bool enough = chooser.Update();
  if (CWnd* sheet = GetParent()) ::PostMessageW(sheet->m_hWnd, PSM_SETWIZBUTTONS, 0, enough ? PSWIZB_NEXT : 0);
}

void CStitchImagePage::OnChooser(UINT id) {
  RunChooser(chooser, id);
  UpdateButtons();
}

void CStitchImagePage::OnListChange(UINT) {
  UpdateButtons();
}

// ---- the video page ----

BEGIN_MESSAGE_MAP(CStitchvideoPage, CPropertyPage)
ON_BN_CLICKED(IDC_STITCH_SNAP, OnSnap)
ON_BN_CLICKED(IDC_STITCH_RESET, OnReset)
ON_LBN_SELCHANGE(IDC_STITCH_FRAMES, OnListChange)
ON_MESSAGE(WM_SCOPE_SCROLLTOEND, OnFrameAdded)
END_MESSAGE_MAP()

CStitchvideoPage::CStitchvideoPage(const StitchFrameSource* video_frame)
    : CPropertyPage(IDD_STITCHVIDEO), videoFrame(video_frame) {}

// Frees only what is still held; frames handed out by TakeFrames have left the vector and belong
// to the caller.
CStitchvideoPage::~CStitchvideoPage() {
  for (PackedDib* f : frames) dib_free(f);
}

BOOL CStitchvideoPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  zv::TranslateImageDialog(m_hWnd, L"IDD_STITCHVIDEO");
  // From here on the control's messages pass through CStitchlistBox, which handles the Delete key.
  // TakeFrames and OnFrameAdded check its handle, since the page may not have been created.
  list.SubclassDlgItem(IDC_STITCH_FRAMES, this);
  UpdatePage();
  return TRUE;
}

BOOL CStitchvideoPage::OnSetActive() {
  CPropertyPage::OnSetActive();
  UpdatePage();
  return TRUE;
}

// The caller must free the frames with dib_free. The list is emptied too, so that no item refers
// to a frame that is gone.
std::vector<PackedDib*> CStitchvideoPage::TakeFrames() {
  std::vector<PackedDib*> out;
  out.swap(frames);
  if (list.m_hWnd != nullptr) list.ResetContent();
  return out;
}

// Two pixels at 96 dpi, scaled to the screen: 144 dpi gives 3. MeasureItem and DrawItem must both
// use it, or the picture would not fit its item.
int CStitchvideoPage::Margin() const {
  HDC dc = ::GetDC(nullptr);
  const int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ::ReleaseDC(nullptr, dc);
  return MulDiv(2, dpi, 96);
}

void CStitchvideoPage::OnSnap() {
  if (videoFrame == nullptr || !videoFrame->grab) return;
  PackedDib* frame = videoFrame->grab();
  if (frame == nullptr) return;   // the window cannot grab now
  // The frame goes into the vector before the item is added, because adding may draw the item at
  // once and DrawItem looks its frame up by index.
  frames.push_back(frame);
  list.AddString(nullptr);
  UpdatePage();
  // Posted so that the list can take in the new item, and show its scroll bar if needed, before it
  // is scrolled to the end.
  PostMessage(WM_SCOPE_SCROLLTOEND, 0, 0);
}

void CStitchvideoPage::OnReset() {
  for (PackedDib* f : frames) dib_free(f);
  // Cleared before the list is reset, so that a repaint finds no freed frames.
  frames.clear();
  list.ResetContent();
  UpdatePage();
}

// Called by the list on the Delete key. Frame and item are removed at the same index to keep the
// two in step; without a selection the index is negative and nothing happens.
void CStitchvideoPage::DeleteSelected() {
  const int i = list.GetCurSel();
  if (i < 0 || static_cast<size_t>(i) >= frames.size()) return;
  dib_free(frames[static_cast<size_t>(i)]);
  frames.erase(frames.begin() + i);
  list.DeleteString(static_cast<UINT>(i));
  UpdatePage();
}

void CStitchvideoPage::OnListChange() {
  Invalidate();
}

LRESULT CStitchvideoPage::OnFrameAdded(WPARAM, LPARAM) {
  if (list.m_hWnd != nullptr && (list.GetStyle() & WS_VSCROLL) != 0) list.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  return 0;
}

// Must follow every change to frames made on the page: it sets Reset, the count and Next, which
// needs two frames.
void CStitchvideoPage::UpdatePage() {
  if (m_hWnd == nullptr) return;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_STITCH_RESET), !frames.empty());
  WCHAR count[16];
  wsprintfW(count, L"%u", static_cast<unsigned>(frames.size()));
  ::SetDlgItemTextW(m_hWnd, IDC_STITCH_COUNT, count);
  zv::jobs::PostButtons(this, frames.size() >= 2 ? PSWIZB_NEXT : 0);
}

// Derives the height from the capture's shape. A list 200 wide with a margin of 2 leaves 196; a
// 1920 x 1080 capture then gives 196 * 1080 / 1920 = 110, plus 4 for the margins, so 114. While
// the size is unknown the height passed in is kept.
void CStitchlistBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  const SIZE size =
      page_->videoFrame != nullptr && page_->videoFrame->captureSize ? page_->videoFrame->captureSize() : SIZE{0, 0};
  if (size.cx <= 0 || size.cy <= 0) return;
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  const int margin = page_->Margin();
  const int inner = std::max(0, static_cast<int>(r.right - r.left) - 2 * margin);
  mis->itemHeight = static_cast<UINT>(std::min<long long>(
      255, static_cast<long long>(inner) * size.cy / size.cx + 2 * margin));   // a list item is at most 255 high
}

void CStitchlistBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  // An empty list asks for item -1 to show the focus; there is nothing to paint for it.
  if (dis->itemID == static_cast<UINT>(-1)) return;
  const RECT& r = dis->rcItem;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // Paints into a memory bitmap and copies it over in one step, so that the background is not seen
  // flashing before the picture.
  HDC mem = ::CreateCompatibleDC(dis->hDC);
  HBITMAP bmp = ::CreateCompatibleBitmap(dis->hDC, w, h);
  // The old bitmap is kept so that it can be selected back: a bitmap cannot be deleted properly
  // while a device context holds it.
  HGDIOBJ old = ::SelectObject(mem, bmp);
  const RECT local{0, 0, w, h};
  ::FillRect(mem, &local, ::GetSysColorBrush((dis->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // An item without a frame, or with one whose layout cannot be read, shows only the background.
  if (dis->itemID < page_->frames.size()) {
    DibLayout l;
    if (dib_layout(page_->frames[dis->itemID], &l)) {
      const int m = page_->Margin();
      ::SetStretchBltMode(mem, COLORONCOLOR);
      ::StretchDIBits(mem, m, m, std::max(0, w - 2 * m), std::max(0, h - 2 * m), 0, 0, l.width, l.height, l.pixels,
                      reinterpret_cast<const BITMAPINFO*>(page_->frames[dis->itemID]), DIB_RGB_COLORS, SRCCOPY);
    }
  }
  ::BitBlt(dis->hDC, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
}

LRESULT CStitchlistBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && wParam == VK_DELETE) {
    page_->DeleteSelected();
    return 0;
  }
  return CListBox::WindowProc(msg, wParam, lParam);
}

// ---- the first option page ----

BEGIN_MESSAGE_MAP(CStitchOption1Page, CPropertyPage)
ON_BN_CLICKED(IDC_JOB_DEFAULTS, OnDefaults)
END_MESSAGE_MAP()

namespace {

// The position of a text in texts is the value that is stored, so the order of the choices must
// not change.
struct ComboTexts {
  int id;
  std::vector<std::pair<const char*, const char16_t*>> texts;
};
// The order of the rows must match the arrays of five in Select and Store, which pair them by
// index.
const ComboTexts kCombos[] = {
    {IDC_STITCH_DIRECTION,
     {{"ids_zoltview_stitch_horz", u"Horizontal"},
      {"ids_zoltview_stitch_vert", u"Vertical"},
      {"ids_zoltview_stitch_none", u"None"}}},
    {IDC_STITCH_WRAPTYPE,
     {{"ids_zoltview_stitch_plane", u"Plane"},
      {"ids_zoltview_stitch_cylindrical", u"Cylindrical"},
      {"ids_zoltview_stitch_spherical", u"Spherical"},
      {"ids_zoltview_stitch_fisheye", u"Fisheye"},
      {"ids_zoltview_stitch_stereographic", u"Stereographic"},
      {"ids_zoltview_stitch_mercator", u"Mercator"},
      {"ids_zoltview_stitch_transversemercator", u"Transverse Mercator"}}},
    {IDC_STITCH_SEAMFINDER,
     {{"ids_zoltview_stitch_none", u"None"},
      {"ids_zoltview_stitch_seam_finder_voronoi", u"Voronoi"},
      {"ids_zoltview_stitch_seam_finder_graph_cut_color", u"Graph Cut (Color)"},
      {"ids_zoltview_stitch_seam_finder_graph_cut_color_grad", u"Graph Cut (Color Gradient)"}}},
    {IDC_STITCH_EXPOSURE,
     {{"ids_zoltview_stitch_none", u"None"},
      {"ids_zoltview_stitch_ec_gain", u"Gain"},
      {"ids_zoltview_stitch_ec_bg", u"Block Gain"}}},
    {IDC_STITCH_BUNDLE, {{"ids_zoltview_stitch_ba_ray", u"Ray"}, {"ids_zoltview_stitch_ba_reproj", u"Reprojection"}}}};

}   // namespace

// Loading here rather than in OnInitDialog gives Options the stored values even if the page is
// never shown.
CStitchOption1Page::CStitchOption1Page(int first_page) : CPropertyPage(IDD_STITCHOPTION1), firstPage(first_page) {
  const StitchOptions o = zv::jobs::StitchSettingsStore::Load();
  direction = o.direction;
  wraptype = o.wraptype;
  seamfinder = o.seamfinder;
  exposure = o.exposure;
  bundle = o.bundle;
}

BOOL CStitchOption1Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  zv::TranslateImageDialog(m_hWnd, L"IDD_STITCHOPTION1");
  for (const auto& combo : kCombos)
    for (const auto& [key, english] : combo.texts) {
      const std::u16string text = zv::ImageDialogText(key, english);
      SendDlgItemMessageW(combo.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  // Comes after the lists are filled, since an index can only be selected once its item exists.
  Select();
  return TRUE;
}

void CStitchOption1Page::Select() {
  const int32_t values[] = {direction, wraptype, seamfinder, exposure, bundle};
  for (size_t i = 0; i < 5; ++i) SendDlgItemMessageW(kCombos[i].id, CB_SETCURSEL, values[i], 0);
}

// Back is left out when this page opens the wizard, which the sheet signals through firstPage.
BOOL CStitchOption1Page::OnSetActive() {
  CPropertyPage::OnSetActive();
  zv::jobs::PostButtons(this, PSWIZB_NEXT | PSWIZB_FINISH | (firstPage ? 0 : PSWIZB_BACK));
  return TRUE;
}

// Does nothing for a page that was never created, which keeps the loaded values. Otherwise it
// copies the selections to the fields and then to the settings.
void CStitchOption1Page::Store() {
  if (m_hWnd == nullptr) return;
  int32_t* fields[] = {&direction, &wraptype, &seamfinder, &exposure, &bundle};
  for (size_t i = 0; i < 5; ++i) {
    const auto sel = static_cast<int32_t>(SendDlgItemMessageW(kCombos[i].id, CB_GETCURSEL, 0, 0));
    // A negative result means that nothing is selected; the field then keeps its value.
    if (sel >= 0) *fields[i] = sel;
  }
  zv::jobs::Write("Direction", direction);
  zv::jobs::Write("Wraptype", wraptype);
  zv::jobs::Write("SeamFinder", seamfinder);
  zv::jobs::Write("ExposureCompensation", exposure);
  zv::jobs::Write("BundleAdjust", bundle);
}

BOOL CStitchOption1Page::OnKillActive() {
  Store();
  return TRUE;
}

BOOL CStitchOption1Page::OnWizardFinish() {
  Store();
  return TRUE;
}

// Changes the fields and controls only; the settings follow when Store runs on leaving the page or
// on Finish.
void CStitchOption1Page::OnDefaults() {
  direction = 0;
  wraptype = 1;
  seamfinder = 2;
  exposure = 2;
  bundle = 0;
  Select();
}

// ---- the second option page ----

BEGIN_MESSAGE_MAP(CStitchOption2Page, CPropertyPage)
ON_BN_CLICKED(IDC_JOB_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

namespace {
// kSliders and kNumbers are paired by index, and Show and Store list their values in the same
// order: matchconf, confthresh, matchstrength, blendstrength.
const int kSliders[] = {IDC_STITCH_MATCHCONF, IDC_STITCH_CONFTHRESH, IDC_STITCH_MATCHSTRENGTH,
                        IDC_STITCH_BLENDSTRENGTH};
const int kNumbers[] = {IDC_STITCH_MATCHCONF_NUM, IDC_STITCH_CONFTHRESH_NUM, IDC_STITCH_MATCHSTRENGTH_NUM,
                        IDC_STITCH_BLENDSTRENGTH_NUM};
}   // namespace

// Keeps a pointer to the first page for OnDefaults, so that page must live as long as this one.
CStitchOption2Page::CStitchOption2Page(CStitchOption1Page* first) : CPropertyPage(IDD_STITCHOPTION2), page1(first) {
  const StitchOptions o = zv::jobs::StitchSettingsStore::Load();
  matchconf = o.matchconf;
  confthresh = o.confthresh;
  matchstrength = o.matchstrength;
  blendstrength = o.blendstrength;
}

BOOL CStitchOption2Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  zv::TranslateImageDialog(m_hWnd, L"IDD_STITCHOPTION2");
  // The first two sliders start at 1, like the lower limits in kValues. The ranges are set before
  // Show, because a trackbar forces its position into the current range.
  for (size_t i = 0; i < 4; ++i)
    SendDlgItemMessageW(kSliders[i], TBM_SETRANGE, FALSE, i < 2 ? MAKELPARAM(1, 100) : MAKELPARAM(0, 100));
  Show();
  return TRUE;
}

void CStitchOption2Page::Show() {
  const int32_t values[] = {matchconf, confthresh, matchstrength, blendstrength};
  for (size_t i = 0; i < 4; ++i) {
    SendDlgItemMessageW(kSliders[i], TBM_SETPOS, TRUE, values[i]);
    SetDlgItemInt(kNumbers[i], static_cast<UINT>(values[i]), TRUE);
  }
}

BOOL CStitchOption2Page::OnSetActive() {
  CPropertyPage::OnSetActive();
  zv::jobs::PostButtons(this, PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

// Refreshes only the number beside the moved slider; the fields change in Store. bar is null when
// the message does not come from a control.
void CStitchOption2Page::OnHScroll(UINT, UINT, CScrollBar* bar) {
  if (bar == nullptr) return;
  for (size_t i = 0; i < 4; ++i)
    if (::GetDlgCtrlID(bar->m_hWnd) == kSliders[i])
      SetDlgItemInt(kNumbers[i], static_cast<UINT>(SendDlgItemMessageW(kSliders[i], TBM_GETPOS, 0, 0)), TRUE);
}

// Without a window there are no sliders to read, so the loaded values stay.
void CStitchOption2Page::Store() {
  if (m_hWnd == nullptr) return;
  int32_t* fields[] = {&matchconf, &confthresh, &matchstrength, &blendstrength};
  for (size_t i = 0; i < 4; ++i) *fields[i] = static_cast<int32_t>(SendDlgItemMessageW(kSliders[i], TBM_GETPOS, 0, 0));
  zv::jobs::Write("matchconf", matchconf);
  zv::jobs::Write("confthresh", confthresh);
  zv::jobs::Write("matchstrength", matchstrength);
  zv::jobs::Write("blendstrength", blendstrength);
}

BOOL CStitchOption2Page::OnKillActive() {
  Store();
  return TRUE;
}

BOOL CStitchOption2Page::OnWizardFinish() {
  Store();
  return TRUE;
}

void CStitchOption2Page::OnDefaults() {
  // The default for matchconf depends on the first page: 30 when its featuretype is 1, otherwise
  // 65, also when there is no first page.
  matchconf = page1 != nullptr && page1->featuretype == 1 ? 30 : 65;
  confthresh = 100;
  matchstrength = 25;
  blendstrength = 5;
  Show();
}

// ---- the wizard ----

CStitchPropertySheet::CStitchPropertySheet(LPCWSTR caption, const ImageEntry* entries, CWnd* parent)
    : CPropertySheet(caption, parent),
      imagePage(entries),
      videoPage(nullptr),
      option1(entries == nullptr ? 1 : 0),
      option2(&option1) {
  // Must be set before AddWizardPages, which hands its buffer to the pages.
  title = caption;
  if (entries != nullptr)
    AddWizardPages({&imagePage, &option1, &option2});
  else
    AddWizardPages({&option1, &option2});
}

// Keeps the address of video_frame, so the caller's object must outlive the sheet. The video page
// comes first, so option1 gets 0 and offers Back.
CStitchPropertySheet::CStitchPropertySheet(LPCWSTR caption, const StitchFrameSource& video_frame, CWnd* parent)
    : CPropertySheet(caption, parent), imagePage(nullptr), videoPage(&video_frame), option1(0), option2(&option1) {
  title = caption;
  AddWizardPages({&videoPage, &option1, &option2});
}

// The wizard with a Finish button on every page, each page titled with the sheet's caption.
void CStitchPropertySheet::AddWizardPages(std::initializer_list<CPropertyPage*> pages) {
  m_psh.dwFlags |= PSH_WIZARD | PSH_WIZARDHASFINISH;
  for (CPropertyPage* page : pages) {
    page->m_psp.dwFlags |= PSP_USETITLE;
    // Stores a pointer to the text of title, not a copy, so title must not change while the pages
    // use it.
    page->m_psp.pszTitle = title;
    AddPage(page);
  }
}

// Reads the pages' fields, not their controls, so edits show up only after the page's Store has
// run. featuretype is set to 0 whatever option1 holds.
StitchOptions CStitchPropertySheet::Options() const {
  StitchOptions o;
  o.direction = option1.direction;
  o.wraptype = option1.wraptype;
  o.featuretype = 0;
  o.seamfinder = option1.seamfinder;
  o.exposure = option1.exposure;
  o.bundle = option1.bundle;
  o.matchconf = option2.matchconf;
  o.confthresh = option2.confthresh;
  o.matchstrength = option2.matchstrength;
  o.blendstrength = option2.blendstrength;
  return o;
}

// ---- HDR ----

BEGIN_MESSAGE_MAP(CHdrDlg, CDialog)
ON_COMMAND_RANGE(IDC_CHOOSE_ADD, IDC_CHOOSE_ADDALL, OnChooser)
ON_CONTROL_RANGE(LBN_SELCHANGE, IDC_CHOOSE_SELECTED, IDC_CHOOSE_AVAILABLE, OnListChange)
END_MESSAGE_MAP()

CHdrDlg::CHdrDlg(const ImageEntry* entries, CWnd* parent)
    : CDialog(IDD_HDR, parent), chooser(zv::jobs::EntriesOf(entries), true) {}

BOOL CHdrDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::TranslateImageDialog(m_hWnd, L"IDD_HDR");
  chooser.Init(m_hWnd);
  // Disables OK at the start, as nothing is chosen yet.
  UpdateButtons();
  return TRUE;
}

// Update refreshes the chooser's own buttons as well, and OK is enabled only with two or more
// images.
void CHdrDlg::UpdateButtons() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), chooser.Update());
}

void CHdrDlg::OnChooser(UINT id) {
  zv::jobs::ImageChooser& c = chooser;
  RunChooser(c, id);
  UpdateButtons();
}

void CHdrDlg::OnListChange(UINT) {
  UpdateButtons();
}
