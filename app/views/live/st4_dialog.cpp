// The ST4 test dialog (see st4_dialog.h).
#include "app/views/live/st4_dialog.h"

#include <commctrl.h>

#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/st4_dialog_res.h"
#include "app/views/view/view_services.h"
#include "shared/camera_interfaces.h"

namespace {

// Runs the guide-pulse dialog and the live view's calls that open and close it. OnArrow checks the
// duration, asks the camera whether a pulse already runs and only then sends one; the end is
// learned by polling, because a 100 ms timer reads the guide state and enables the arrows again.
// Each handler fetches the ST4 interface anew through St4 and releases it before returning. The
// dialog deletes itself in PostNcDestroy, so the view's m_St4Dlg pointer and the dialog's slot
// must be kept in step.
constexpr UINT kArrowIds[4] = {IDC_ST4_UP, IDC_ST4_DOWN, IDC_ST4_RIGHT, IDC_ST4_LEFT};   // directions 0..3
constexpr UINT_PTR kStateTimer = 1;

}   // namespace

// Up and Down have neighbouring ids (1118, 1119) and share one range. Right is 1073 and Left 1075
// with Stop at 1074 between them, so they need a range each; one range over both would send Stop
// to OnArrow too.
BEGIN_MESSAGE_MAP(CSt4Dlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ST4_UP, IDC_ST4_DOWN, OnArrow)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ST4_RIGHT, IDC_ST4_RIGHT, OnArrow)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ST4_LEFT, IDC_ST4_LEFT, OnArrow)
ON_BN_CLICKED(IDC_ST4_STOP, OnStop)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSt4Dlg::CSt4Dlg(HVIDLINK graph, CWnd* parent, CSt4Dlg** slot)
    : CDialog(IDD_ST4, parent), m_graph(graph), m_slot(slot), m_duration(StoredDuration()) {}

// Compares as signed numbers, so a negative stored value ends at the minimum instead of turning
// into a huge unsigned one: -5 gives 100, 70000 gives 60000.
unsigned CSt4Dlg::StoredDuration() {
  const int v = zv::views::SettingInt("Settings", "St4DlgDuration", static_cast<int>(kDefaultDuration));
  return v < static_cast<int>(kMinDuration)   ? kMinDuration
         : v > static_cast<int>(kMaxDuration) ? kMaxDuration
                                              : static_cast<unsigned>(v);
}

BOOL CSt4Dlg::Open() {
  return Create(IDD_ST4, m_pParentWnd);
}

BOOL CSt4Dlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::views::TranslateImageDialog(m_hWnd, L"IDD_ST4");
  ::SetDlgItemInt(m_hWnd, IDC_ST4_DURATION, m_duration, FALSE);
  ::SendDlgItemMessageW(m_hWnd, IDC_ST4_SPIN, UDM_SETRANGE32, kMinDuration, kMaxDuration);
  ::SendDlgItemMessageW(m_hWnd, IDC_ST4_SPIN, UDM_SETPOS32, 0, static_cast<LPARAM>(m_duration));
  const struct {
    UINT button, icon;
  } icons[] = {{IDC_ST4_UP, IDI_ST4_UP},
               {IDC_ST4_DOWN, IDI_ST4_DOWN},
               {IDC_ST4_RIGHT, IDI_ST4_RIGHT},
               {IDC_ST4_LEFT, IDI_ST4_LEFT},
               {IDC_ST4_STOP, IDI_ST4_STOP}};
  for (const auto& i : icons) {
    HANDLE icon =
        ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(i.icon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    ::SendDlgItemMessageW(m_hWnd, static_cast<int>(i.button), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  }
  // m_running stays false here, so when this earlier pulse ends OnTimer enables the arrows but
  // writes no status line about it.
  if (IZoltcamST4* st4 = St4()) {
    if (st4->ST4PlusGuideState() == S_OK) EnableArrows(FALSE);   // a pulse runs already
    st4->Release();
  }
  SetTimer(kStateTimer, 100);
  return TRUE;
}

IZoltcamST4* CSt4Dlg::St4() const {
  const VidlinkApi& api = Vidlink();
  if (m_graph == nullptr || !api.vidlink_get_interface) return nullptr;
  auto* camera = static_cast<IUnknown*>(api.vidlink_get_interface(m_graph, nullptr));
  if (camera == nullptr) return nullptr;
  IZoltcamST4* st4 = nullptr;
  // On success st4 holds a reference of its own, so the camera pointer can be released below while
  // the caller goes on using st4.
  if (FAILED(camera->QueryInterface(IID_IZoltcamST4, reinterpret_cast<void**>(&st4)))) st4 = nullptr;
  camera->Release();
  return st4;
}

void CSt4Dlg::EnableArrows(BOOL on) {
  for (UINT id : kArrowIds) ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(id)), on);
}

void CSt4Dlg::ShowStatus(const char* key, const char16_t* english) {
  const std::u16string text = zv::views::ImageDialogText(key, english);
  ::SetDlgItemTextW(m_hWnd, IDC_ST4_STATUS, reinterpret_cast<const WCHAR*>(text.c_str()));
}

void CSt4Dlg::OnArrow(UINT id) {
  int direction = -1;
  // The position in kArrowIds is the direction number the camera gets, so reordering that array
  // changes where a pulse goes.
  for (int d = 0; d < 4; ++d)
    if (kArrowIds[d] == id) direction = d;
  if (direction < 0) return;
  BOOL number = FALSE;
  const UINT ms = ::GetDlgItemInt(m_hWnd, IDC_ST4_DURATION, &number, FALSE);
  if (!number || ms < kMinDuration || ms > kMaxDuration) {
    HWND edit = ::GetDlgItem(m_hWnd, IDC_ST4_DURATION);
    ::SetFocus(edit);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    zv::views::ShowMessage(
        LiveFormat(zv::views::ImageDialogText("ids_int_minmax", u"Please enter a whole number from %d to %d."),
                   static_cast<int>(kMinDuration), static_cast<int>(kMaxDuration)),
        MB_ICONWARNING);
    return;
  }
  IZoltcamST4* st4 = St4();
  if (st4 == nullptr) {   // no camera with a guide port: nothing to send
    ShowStatus("ids_st4_noport", u"The camera has no guide port: no pulse was sent.");
    return;
  }
  // S_OK means a pulse is running; the click is then dropped without a message.
  if (st4->ST4PlusGuideState() != S_OK) {
    EnableArrows(FALSE);
    m_duration = ms;
    m_used = true;
    if (FAILED(st4->ST4PlusGuide(direction, ms))) {
      EnableArrows(TRUE);   // nothing runs: the arrows stay usable
      ShowStatus("ids_st4_refused", u"The camera refused the guide pulse.");
    } else {
      m_running = true;
      ShowStatus("ids_st4_running", u"A guide pulse runs.");
    }
  }
  st4->Release();
}

// Direction 4 with duration 0 is the stop request. The arrows are not enabled here; the next timer
// tick does it once the camera reports no pulse.
void CSt4Dlg::OnStop() {
  IZoltcamST4* st4 = St4();
  if (st4 == nullptr) {
    ShowStatus("ids_st4_noport", u"The camera has no guide port: no pulse was sent.");
    return;
  }
  if (SUCCEEDED(st4->ST4PlusGuide(4, 0))) {
    if (m_running) ShowStatus("ids_st4_stopped", u"The guide pulse was stopped.");
    // Cleared so that the next tick does not replace the stopped text with the one for a pulse
    // that ended by itself.
    m_running = false;
  } else {
    ShowStatus("ids_st4_refused", u"The camera refused the guide pulse.");
  }
  st4->Release();
}

void CSt4Dlg::OnTimer(UINT_PTR id) {
  if (id != kStateTimer) {
    CDialog::OnTimer(id);
    return;
  }
  IZoltcamST4* st4 = St4();
  if (st4 == nullptr) return;
  if (st4->ST4PlusGuideState() != S_OK) {
    EnableArrows(TRUE);
    if (m_running) ShowStatus("ids_st4_done", u"The guide pulse ended.");
    m_running = false;
  }
  st4->Release();
}

void CSt4Dlg::OnDestroy() {
  KillTimer(kStateTimer);
  // Only a duration that was used for a pulse replaces the stored one.
  auto* writer = zv::views::Services().profile_writer;
  if (m_used && writer != nullptr) writer->WriteInt("Settings", "St4DlgDuration", static_cast<int>(m_duration));
  CDialog::OnDestroy();
}

// The dialog is modeless: the base class would call EndDialog, which only hides such a window, and
// PostNcDestroy would not run.
void CSt4Dlg::OnCancel() {
  DestroyWindow();
}

void CSt4Dlg::PostNcDestroy() {
  // The slot is cleared only while it still names this dialog; CloseSt4Dialog may have emptied it
  // already.
  if (m_slot != nullptr && *m_slot == this) *m_slot = nullptr;
  delete this;
}

// ---- the live view's command ----

CLiveView::~CLiveView() {
  // Must come first: the dialog keeps the address of m_St4Dlg, which is gone after this
  // destructor.
  CloseSt4Dialog();
  // The reticule's place is kept for the next astronomy camera window (only a window with the camera
  // overlays places one; a played video's stays unplaced).
  if (zv::views::Services().astronomy && m_ReticulePos.x >= 0 && m_ReticulePos.y >= 0) {
    if (zv::ProfileWriter* writer = zv::views::Services().profile_writer) {
      writer->WriteInt("Settings", "ptxDrawCrossCircle", m_ReticulePos.x);
      writer->WriteInt("Settings", "ptyDrawCrossCircle", m_ReticulePos.y);
    }
  }
}

void CLiveView::CloseSt4Dialog() {
  CSt4Dlg* dlg = m_St4Dlg;
  m_St4Dlg = nullptr;
  if (dlg == nullptr) return;
  if (dlg->m_hWnd != nullptr)
    dlg->DestroyWindow();   // PostNcDestroy deletes it
  else
    delete dlg;
}

void CLiveView::OnSt4Test() {
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr) return;
  CloseSt4Dialog();
  auto* dlg = new CSt4Dlg(m_VideoFrame->m_Graph, this, &m_St4Dlg);
  m_St4Dlg = dlg;
  if (!dlg->Open()) {
    m_St4Dlg = nullptr;
    delete dlg;
    return;
  }
  dlg->ShowWindow(SW_SHOW);
}

// Stricter than OnSt4Test, which checks only the frame and its graph: the menu entry also needs
// source kind 1 and a camera object.
void CLiveView::OnUpdateSt4Test(CCmdUI* ui) {
  ui->Enable(m_VideoFrame != nullptr && m_VideoFrame->m_Graph != nullptr && m_VideoFrame->m_SourceKind == 1 &&
             m_VideoFrame->m_Camera != nullptr);
}
