/*
 * Runs the modeless dialog that builds one picture from several coloured source images.
 * CreateWithSources fills the model and makes the result image before the window appears. The
 * handlers then edit the model, bring the controls in line through UpdateControls and, where the
 * picture is affected, recompose it and send the host window a message. The lists hold no data of
 * their own: each row carries a source id, used as an index into the model's sources. Destroying
 * the window tells the host to let go of the result before the model is cleared.
 */
#include "app/adjust/ui/composite_dlg.h"

#include <commctrl.h>

#include "app/adjust/ui/dye_dialogs.h"
#include "app/adjust/ui/pd_text.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/adjust/ui/profile3d_res.h"

using zv::adjust::Text;
using zv::adjust::W;

// The one dialog object, built on first use and kept until the program ends. Its window comes and
// goes, so whether the dialog is open is told by m_hWnd and not by the object.
CDialogColorComposite& TheColorComposite() {
  static CDialogColorComposite dialog;
  return dialog;
}

bool ColorCompositeWindowExists() {
  return TheColorComposite().m_hWnd != nullptr;
}

void DestroyColorCompositeWindow() {
  if (ColorCompositeWindowExists()) TheColorComposite().DestroyWindow();
}

// ---- CRepeatButton

BEGIN_MESSAGE_MAP(CRepeatButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

UINT CRepeatButton::RepeatInterval() {
  // Worked out once and then kept, so a later change of the keyboard setting is not seen. Speed 0
  // gives 10000 / 25 = 400 ms and speed 31 gives 10000 / 335 = 29 ms.
  static const UINT interval = [] {
    DWORD speed = 0;
    if (!::SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0)) return 250u;
    return static_cast<UINT>(10000 / (speed * 10 + 25));
  }();
  return interval;
}

void CRepeatButton::OnLButtonDown(UINT, CPoint) {
  // The button's own handling comes first, since it sets the pushed state that OnTimer tests.
  Default();
  SetTimer(1, RepeatInterval());
}

void CRepeatButton::OnLButtonUp(UINT, CPoint) {
  // The timer stops before the default handling, which sends the ordinary click to the parent, so
  // no repeat can fire while that click is being handled.
  KillTimer(1);
  Default();
}

void CRepeatButton::OnTimer(UINT_PTR id) {
  if (id != 1) return Default(), void();
  // Only while the button is held down over itself.
  if ((GetState() & BST_PUSHED) && GetParent() != nullptr)
    GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

// Capture can be lost without a button-up, for example when another window takes it; the repeat
// must end then too.
void CRepeatButton::OnCaptureChanged(CWnd*) {
  KillTimer(1);
  Default();
}

// ---- CDialogColorComposite

BEGIN_MESSAGE_MAP(CDialogColorComposite, CDialog)
ON_BN_CLICKED(IDC_CC_ADD, OnAdd)
ON_BN_CLICKED(IDC_CC_DELETE, OnDelete)
ON_BN_CLICKED(IDC_CC_SETCOLOR, OnSetColour)
ON_COMMAND_RANGE(IDC_CC_SWATCH0, IDC_CC_SWATCH0 + kCompositeMaxColours - 1, OnSwatch)
ON_CBN_SELCHANGE(IDC_CC_BACKGROUND, OnBackgroundChange)
ON_LBN_SELCHANGE(IDC_CC_COLOURS, OnListChange)
ON_BN_CLICKED(IDC_CC_ALL, OnMode)
ON_BN_CLICKED(IDC_CC_SELECTED, OnMode)
ON_COMMAND_RANGE(IDC_CC_ZERO, IDC_CC_LEFT, OnNudge)
ON_COMMAND_RANGE(IDC_CC_UP, IDC_CC_DOWN, OnNudge)
ON_BN_CLICKED(IDC_CC_RESET, OnReset)
ON_BN_CLICKED(IDC_CC_BESTFIT, OnBestFit)
ON_BN_CLICKED(IDC_CC_NEW, OnNew)
ON_WM_VSCROLL()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDialogColorComposite::CreateWithSources(HWND notify, UINT message, const CompositeEntry* entries, int32_t x_ppm,
                                              int32_t y_ppm) {
  // A second call while the window is open is refused and leaves the running session untouched.
  if (m_hWnd != nullptr) return FALSE;
  m_model.Clear();
  m_notify = CompositeNotify{nullptr, nullptr, message, notify};
  // The value reads against its name: 1 adjusts only the selected colour, 0 adjusts all of them
  // together.
  m_adjustAll = 1;
  // The array ends at the first entry without an image. Entries with a null or empty title are
  // passed over, and the walk goes on.
  for (const CompositeEntry* e = entries; e != nullptr && e->image != nullptr; ++e)
    if (e->title != nullptr && e->title[0] != 0) m_model.Offer(reinterpret_cast<const char16_t*>(e->title), e->image);
  if (!m_model.CreateResult(x_ppm, y_ppm)) {
    m_model.Clear();
    return FALSE;
  }
  // Set before Create, so the host finds the result in place in any message sent from then on.
  m_notify.result = m_model.result;
  if (!Create(1026, CWnd::FromHandle(notify))) {
    m_model.Clear();
    m_notify.result = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL CDialogColorComposite::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_COLOR_COMPOSITE");
  CDialog::OnInitDialog();
  m_sources.SubclassDlgItem(IDC_CC_SOURCES, this);
  m_background.SubclassDlgItem(IDC_CC_BACKGROUND, this);
  m_colours.SubclassDlgItem(IDC_CC_COLOURS, this);
  const int nudges[4] = {IDC_CC_LEFT, IDC_CC_RIGHT, IDC_CC_UP, IDC_CC_DOWN};
  // Only the four arrows repeat while held; the zero button stays an ordinary button, as repeating
  // it would change nothing.
  for (int i = 0; i < 4; ++i) m_nudges[i].SubclassDlgItem(nudges[i], this);
  for (int id : {IDC_CC_B, IDC_CC_C, IDC_CC_G})
    ::SendDlgItemMessageW(m_hWnd, id, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  // The swatches are created hidden and with a dummy size; UpdateControls places and shows them.
  // Their ids run on from IDC_CC_SWATCH0, which lets OnSwatch get the row by subtraction.
  for (int i = 0; i < kCompositeMaxColours; ++i)
    m_swatches[i].Create(L"", WS_CHILD | BS_OWNERDRAW | WS_TABSTOP, CRect(0, 0, 10, 10), this, IDC_CC_SWATCH0 + i);
  FillLists();
  m_sources.SetCurSel(0);
  CheckRadioButton(IDC_CC_ALL, IDC_CC_SELECTED, IDC_CC_SELECTED);
  UpdateControls();
  return TRUE;
}

// Rebuilds the three lists from the model. A source stands either in the source list or in both
// the colour and background lists. Emptying the lists loses the selections in the first two, so
// callers must note the row beforehand and select again afterwards.
void CDialogColorComposite::FillLists() {
  m_sources.ResetContent();
  m_colours.ResetContent();
  m_background.ResetContent();
  const int none = m_background.AddString(W(Text("ids_none")));
  m_background.SetItemData(none, static_cast<DWORD_PTR>(-1));
  // Row 0 is the "none" entry, which stays chosen when no composite source is marked as
  // background.
  int chosen_background = 0;
  for (const CompositeSource& s : m_model.sources) {
    if (s.in_composite) {
      const int row = m_colours.AddString(W(s.name));
      m_colours.SetItemData(row, static_cast<DWORD_PTR>(s.id));
      const int item = m_background.AddString(W(s.name));
      m_background.SetItemData(item, static_cast<DWORD_PTR>(s.id));
      if (s.background) chosen_background = item;
    } else {
      const int item = m_sources.AddString(W(s.name));
      m_sources.SetItemData(item, static_cast<DWORD_PTR>(s.id));
    }
  }
  m_background.SetCurSel(chosen_background);
}

CompositeSource* CDialogColorComposite::SelectedRecord() {
  const int row = m_colours.GetCurSel();
  if (row < 0) return nullptr;
  const size_t id = static_cast<size_t>(m_colours.GetItemData(row));
  return id < m_model.sources.size() ? &m_model.sources[id] : nullptr;
}

bool CDialogColorComposite::Adjustable() const {
  const int rows = m_colours.GetCount();
  return rows > 0 && !(m_adjustAll == 1 && m_colours.GetCurSel() < 0);
}

// Points at the values the controls edit, either the shared ones or those of the selected source.
// All five pointers are set or all are null, so callers need to test just one.
void CDialogColorComposite::Target(int** b, int** c, int** g, int** dx, int** dy) {
  *b = *c = *g = *dx = *dy = nullptr;
  if (m_adjustAll == 0) {
    *b = &m_model.all_brightness, *c = &m_model.all_contrast, *g = &m_model.all_gamma;
    *dx = &m_model.all_dx, *dy = &m_model.all_dy;
  } else if (CompositeSource* s = SelectedRecord()) {
    *b = &s->brightness, *c = &s->contrast, *g = &s->gamma, *dx = &s->dx, *dy = &s->dy;
  }
}

void CDialogColorComposite::UpdateControls() {
  const int rows = m_colours.GetCount();
  GetDlgItem(IDC_CC_SOURCES)->EnableWindow(m_sources.GetCount() > 0);
  GetDlgItem(IDC_CC_COLOURS)->EnableWindow(rows > 0);
  GetDlgItem(IDC_CC_BACKGROUND)->EnableWindow(m_background.GetCount() > 1);
  GetDlgItem(IDC_CC_ADD)->EnableWindow(m_sources.GetCount() > 0 && rows <= kCompositeMaxColours - 1);
  const BOOL selected = m_colours.GetCurSel() >= 0;
  GetDlgItem(IDC_CC_DELETE)->EnableWindow(selected);
  GetDlgItem(IDC_CC_SETCOLOR)->EnableWindow(selected);

  // One swatch beside each row of the colour list, from the left of "Set Color..." to the list.
  CRect set_colour, list;
  GetDlgItem(IDC_CC_SETCOLOR)->GetWindowRect(&set_colour);
  ScreenToClient(&set_colour);
  m_colours.GetWindowRect(&list);
  ScreenToClient(&list);
  for (int i = 0; i < kCompositeMaxColours; ++i) {
    RECT item{};
    // The item rectangle is in the list's client coordinates, so its top and bottom are mapped to
    // the dialog before the swatch is moved there.
    if (i < rows && ::SendMessageW(m_colours.m_hWnd, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
      const size_t id = static_cast<size_t>(m_colours.GetItemData(i));
      const CompositeSource& s = m_model.sources[id];
      POINT top{0, item.top}, bottom{0, item.bottom};
      ::MapWindowPoints(m_colours.m_hWnd, m_hWnd, &top, 1);
      ::MapWindowPoints(m_colours.m_hWnd, m_hWnd, &bottom, 1);
      // A hidden source keeps its colour in the model; its swatch is merely drawn pushed in
      // without it.
      m_swatches[i].SetSwatch(s.colour, !s.visible);
      m_swatches[i].MoveWindow(set_colour.left, top.y, list.left - set_colour.left, bottom.y - top.y);
      m_swatches[i].ShowWindow(SW_SHOW);
      m_swatches[i].Invalidate(FALSE);
    } else {
      m_swatches[i].ShowWindow(SW_HIDE);
    }
  }

  const BOOL adjustable = Adjustable();
  for (int id : {IDC_CC_ZERO, IDC_CC_LEFT, IDC_CC_RIGHT, IDC_CC_UP, IDC_CC_DOWN, IDC_CC_B, IDC_CC_C, IDC_CC_G,
                 IDC_CC_BESTFIT, IDC_CC_RESET})
    GetDlgItem(id)->EnableWindow(adjustable);
  GetDlgItem(IDC_CC_NEW)->EnableWindow(rows > 0);

  int *b, *c, *g, *dx, *dy;
  Target(&b, &c, &g, &dx, &dy);
  CString x_text = L"X:", y_text = L"Y:", bt, ct, gt;
  // With nothing to adjust, the sliders rest in the middle and the number texts are blank.
  int values[3] = {50, 50, 50};
  if (adjustable && b != nullptr) {
    x_text.Format(L"X:%3d", *dx);
    y_text.Format(L"Y:%3d", *dy);
    bt.Format(L"%d", *b);
    ct.Format(L"%d", *c);
    gt.Format(L"%d", *g);
    values[0] = *b, values[1] = *c, values[2] = *g;
  }
  SetDlgItemText(IDC_CC_X, x_text);
  SetDlgItemText(IDC_CC_Y, y_text);
  SetDlgItemText(IDC_CC_B_TEXT, bt);
  SetDlgItemText(IDC_CC_C_TEXT, ct);
  SetDlgItemText(IDC_CC_G_TEXT, gt);
  const int sliders[3] = {IDC_CC_B, IDC_CC_C, IDC_CC_G};
  // A vertical trackbar has its minimum at the top, so the value is turned round to make up mean
  // more: 70 is set as position 30. OnVScroll turns it back in the same way.
  for (int k = 0; k < 3; ++k) ::SendDlgItemMessageW(m_hWnd, sliders[k], TBM_SETPOS, TRUE, 100 - values[k]);
}

void CDialogColorComposite::Notify(LPARAM code) {
  if (m_notify.notifyWnd != nullptr && ::IsWindow(m_notify.notifyWnd))
    ::SendMessageW(m_notify.notifyWnd, m_notify.message, reinterpret_cast<WPARAM>(&m_notify), code);
}

// The picture is recomposed first, because the message is sent synchronously and the host may read
// the result while handling it.
void CDialogColorComposite::Changed() {
  m_model.Recompose();
  Notify(kCompositeShow);
}

void CDialogColorComposite::OnAdd() {
  const int item = m_sources.GetCurSel();
  if (item < 0) return;
  const size_t id = static_cast<size_t>(m_sources.GetItemData(item));
  if (id >= m_model.sources.size() || m_model.InCompositeCount() >= kCompositeMaxColours) return;
  CompositeSource& s = m_model.sources[id];
  CDialogSelectColor dlg(W(s.name), s.colour, this);
  if (dlg.DoModal() != IDOK) return;
  // The chosen colour is stored after the reset, so it holds whatever the reset does to the look.
  s.ResetLook();
  s.colour = dlg.m_selected;
  s.in_composite = true;
  const int row = m_colours.GetCurSel();
  FillLists();
  // The same position stays selected, so the next source moves up under it. Adding item 2 of 3
  // leaves two items and selects item 1; an emptied list gets no selection.
  m_sources.SetCurSel(m_sources.GetCount() > 0 ? std::min(item, m_sources.GetCount() - 1) : -1);
  m_colours.SetCurSel(row < m_colours.GetCount() ? row : -1);
  UpdateControls();
  Changed();
}

void CDialogColorComposite::OnDelete() {
  CompositeSource* s = SelectedRecord();
  if (s == nullptr) return;
  s->in_composite = false;
  s->ResetLook();
  // Read before FillLists empties the list. Deleting the last of three rows selects row 1, and
  // deleting the only row gives -1, no selection.
  int row = m_colours.GetCurSel();
  FillLists();
  if (row >= m_colours.GetCount()) row = m_colours.GetCount() - 1;
  m_colours.SetCurSel(row);
  m_sources.SetCurSel(0);
  UpdateControls();
  Changed();
}

void CDialogColorComposite::OnSetColour() {
  CompositeSource* s = SelectedRecord();
  if (s == nullptr) return;
  CDialogSelectColor dlg(W(s->name), s->colour, this);
  if (dlg.DoModal() != IDOK) return;
  s->colour = dlg.m_selected;
  UpdateControls();
  Changed();
}

void CDialogColorComposite::OnSwatch(UINT id) {
  const int row = static_cast<int>(id) - IDC_CC_SWATCH0;
  if (row < 0 || row >= m_colours.GetCount()) return;
  const size_t sid = static_cast<size_t>(m_colours.GetItemData(row));
  m_model.sources[sid].visible = !m_model.sources[sid].visible;
  UpdateControls();
  Changed();
}

void CDialogColorComposite::OnBackgroundChange() {
  const int item = m_background.GetCurSel();
  const int id = item >= 0 ? static_cast<int>(m_background.GetItemData(item)) : -1;
  // The "none" entry carries -1, which matches no source used as an index, so choosing it clears
  // every flag.
  for (CompositeSource& s : m_model.sources) s.background = s.id == id;
  Changed();
}

// Switching the mode changes which values the controls show and edit, not the picture, so nothing
// is recomposed.
void CDialogColorComposite::OnMode() {
  m_adjustAll = IsDlgButtonChecked(IDC_CC_ALL) == BST_CHECKED ? 0 : 1;
  UpdateControls();
}

void CDialogColorComposite::OnNudge(UINT id) {
  if (!Adjustable()) return;
  int *b, *c, *g, *dx, *dy;
  Target(&b, &c, &g, &dx, &dy);
  if (dx == nullptr) return;
  switch (id) {
    case IDC_CC_LEFT: --*dx; break;
    case IDC_CC_RIGHT: ++*dx; break;
    // Up raises dy and down lowers it, so dy counts upwards, unlike window coordinates.
    case IDC_CC_UP: ++*dy; break;
    case IDC_CC_DOWN: --*dy; break;
    case IDC_CC_ZERO: *dx = *dy = 0; break;
    default: return;
  }
  UpdateControls();
  Changed();
}

void CDialogColorComposite::OnReset() {
  int *b, *c, *g, *dx, *dy;
  Target(&b, &c, &g, &dx, &dy);
  if (b == nullptr) return;
  *b = *c = *g = 50;
  UpdateControls();
  Changed();
}

void CDialogColorComposite::OnBestFit() {
  if (!Adjustable()) return;
  if (m_adjustAll == 0) {
    // The id -1 stands for all sources here, in place of a single source's id.
    m_model.BestFit(-1);
  } else if (CompositeSource* s = SelectedRecord()) {
    m_model.BestFit(s->id);
  }
  UpdateControls();
  Changed();
}

void CDialogColorComposite::OnNew() {
  m_model.StartAnew();
  m_adjustAll = 1;
  CheckRadioButton(IDC_CC_ALL, IDC_CC_SELECTED, IDC_CC_SELECTED);
  FillLists();
  m_sources.SetCurSel(0);
  m_colours.SetCurSel(-1);
  UpdateControls();
  // The host is told to close instead of show, and nothing is recomposed, since the session starts
  // over without a picture to display.
  Notify(kCompositeClose);
}

void CDialogColorComposite::OnVScroll(UINT code, UINT, CScrollBar* bar) {
  if (bar == nullptr || !Adjustable()) return;
  int *b, *c, *g, *dx, *dy;
  Target(&b, &c, &g, &dx, &dy);
  if (b == nullptr) return;
  const int id = ::GetDlgCtrlID(bar->m_hWnd);
  const int value = 100 - static_cast<int>(::SendMessageW(bar->m_hWnd, TBM_GETPOS, 0, 0));
  if (id == IDC_CC_B)
    *b = value;
  else if (id == IDC_CC_C)
    *c = value;
  else if (id == IDC_CC_G)
    *g = value;
  else
    return;
  // The numbers follow the thumb during a drag, as the value is already in the model; only the
  // costlier recomposing waits.
  UpdateControls();
  // The picture follows when the thumb is let go (or a key moved it).
  if (code != TB_THUMBTRACK) Changed();
}

void CDialogColorComposite::OnDestroy() {
  // Sent while the result still exists, so the host can drop its references before Clear. The
  // dialog object itself lives on, and the cleared pointers keep the next session from starting
  // with stale ones.
  Notify(kCompositeForget);
  m_model.Clear();
  m_notify.result = nullptr;
  m_notify.resultView = nullptr;
  CDialog::OnDestroy();
}
