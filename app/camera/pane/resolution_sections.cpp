/*
 * Runs the pane sections for frame sizes and capture, region, sampling, speed and bandwidth.
 * UpdateFromDevice reads the current source, which may be an own camera through IZoltcam, a
 * network camera through its parameters or a DirectShow graph through the vidlink calls, and sets
 * the controls to match. Sampling, speed and bandwidth changes go straight to the device, while
 * size changes, snap and record are posted to the main frame. OnCaptureState then adjusts the
 * preview and region controls as the shared capture state changes. In the preview section,
 * m_nStillFlags decides where the still sizes come from.
 */
#include "app/camera/pane/resolution_sections.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/vidlink_calls.h"
#include "app/common/sdk/camera_sdk.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

namespace {

constexpr LPCWSTR kPreviewSection = L"CameraPreview";
constexpr UINT kSnapCommand = 30835, kRecordCommand = 30823;
constexpr size_t kCapabilityRecord = 80;

// The still interface of an own camera (released by the caller), or null.
IZoltcamStillImage* StillOf(IZoltcam* camera) {
  IZoltcamStillImage* still = nullptr;
  if (!camera || FAILED(camera->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&still))))
    return nullptr;
  return still;
}

// Width and height of entry i of a capability list.
void CapabilitySize(const void* list, int i, int* width, int* height) {
  // Records are read by byte offset: entry 2 starts at byte 160, with its width at 164 and its
  // height at 168.
  const auto* record = static_cast<const uint8_t*>(list) + kCapabilityRecord * static_cast<size_t>(i);
  std::memcpy(width, record + 4, 4);
  std::memcpy(height, record + 8, 4);
}

// Puts the height in the upper 16 bits and the width in the lower 16, so 1920 x 1080 becomes
// 0x04380780. DirectShow entries carry this value as item data, and it is later posted as the
// WPARAM of WM_SCOPE_RESOLUTION.
DWORD_PTR PackSize(int width, int height) {
  return (static_cast<DWORD_PTR>(static_cast<uint32_t>(height) & 0xFFFF) << 16) |
         (static_cast<uint32_t>(width) & 0xFFFF);
}

// Whether an own camera delivers raw sensor frames worth saving: the camera object behind the handle
// (one that answers the internal-internal interface) carries the raw format after its table.
bool RawFourcc(IZoltcam* camera) {
  IUnknown* inner = nullptr;
  if (!camera || FAILED(camera->QueryInterface(IID_IZoltcamInternalInternal, reinterpret_cast<void**>(&inner))) ||
      !inner)
    return false;
  // Only the answer to the query matters, so the reference is dropped at once. CameraObjectOf is
  // used only after this probe has succeeded.
  inner->Release();
  DWORD fourcc = 0;
  int bits = 0;
  if (FAILED(CameraObjectOf(camera)->get_RawFormat(&fourcc, &bits))) return false;
  for (const char* name : {"RGGB", "GRBG", "GBRG", "BGGR", "YYYY"}) {
    DWORD code;
    // Copies the letters in memory order, as a FOURCC stores them: "RGGB" becomes 0x42474752 on a
    // little-endian machine.
    std::memcpy(&code, name, 4);
    if (code == fourcc) return true;
  }
  return false;
}

}   // namespace

// The result is also a lookup key: AddSize and SelectDshowSizes find combo entries by this exact
// text, so every size in those combos must be formatted here.
std::u16string zv::pane::SizeText(int width, int height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return std::u16string(w.begin(), w.end()) + u" " + PaneText("ids_mul") + u" " + std::u16string(h.begin(), h.end());
}

// ---- CCameraPreviewDlg ----

BEGIN_MESSAGE_MAP(CCameraPreviewDlg, CCameraBaseDlg)
ON_CBN_SELCHANGE(IDC_PREVIEW_SIZE, OnPreviewChosen)
ON_CBN_SELCHANGE(IDC_STILL_SIZE, OnStillChosen)
ON_CBN_SELCHANGE(IDC_CAPTURE_FORMAT, OnFormatChosen)
ON_BN_CLICKED(IDC_SNAP, OnSnap)
ON_BN_CLICKED(IDC_RECORD, OnRecord)
END_MESSAGE_MAP()

CCameraPreviewDlg::CCameraPreviewDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_PREVIEW, state) {
  static const std::pair<int, int> kLayout[] = {
      {IDC_SNAP, 32}, {IDC_RECORD, 64}, {IDC_PREVIEW_SIZE, 1}, {IDC_STILL_SIZE, 1}, {IDC_CAPTURE_FORMAT, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
  CWinApp* app = AfxGetApp();
  const int stored = app ? static_cast<int>(app->GetProfileInt(kPreviewSection, L"eCapture", 0)) : 0;
  // Any stored value other than 1 counts as 0, so m_eCapture can serve directly as the position in
  // the format combo: 0 for RGB, 1 for RAW.
  m_eCapture = stored == 1 ? 1 : 0;
}

HBITMAP zv::pane::PreviewPicture(int id) {
  // Each bitmap is loaded on first use and then shared, so callers must not delete it. The six
  // slots rely on the picture ids being consecutive; an id added inside the range needs a larger
  // array. A failed load stays null and is tried again on the next call.
  static HBITMAP loaded[6] = {};
  if (id < IDB_PREVIEW_SNAP || id > IDB_PREVIEW_RECORDING_OFF) return nullptr;
  HBITMAP& p = loaded[id - IDB_PREVIEW_SNAP];
  if (p == nullptr)
    p = static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
  return p;
}

void CCameraPreviewDlg::InitSection(const WCHAR* templateKey) {
  // The buttons are attached to their controls before pictures are set, so ShowRecordPictures
  // already finds a window to repaint.
  m_snap.SubclassDlgItem(IDC_SNAP, this);
  m_record.SubclassDlgItem(IDC_RECORD, this);
  m_snap.SetPictures(zv::pane::PreviewPicture(IDB_PREVIEW_SNAP), zv::pane::PreviewPicture(IDB_PREVIEW_SNAP_OFF));
  ShowRecordPictures(false);
  CCameraBaseDlg::InitSection(templateKey);
}

// Record shows the idle pictures, or while a recording runs the recording ones.
void CCameraPreviewDlg::ShowRecordPictures(bool recording) {
  m_bRecordingPictures = recording;
  m_record.SetPictures(zv::pane::PreviewPicture(recording ? IDB_PREVIEW_RECORDING : IDB_PREVIEW_RECORD),
                       zv::pane::PreviewPicture(recording ? IDB_PREVIEW_RECORDING_OFF : IDB_PREVIEW_RECORD_OFF));
  // The test matters because InvalidateRect with a null window would redraw every window on the
  // screen.
  if (m_record.m_hWnd) ::InvalidateRect(m_record.m_hWnd, nullptr, TRUE);
}

// Gives -1 when nothing is selected; the choice handlers return on a negative value.
int CCameraPreviewDlg::Selected(int combo) const {
  return static_cast<int>(::SendDlgItemMessageW(m_hWnd, combo, CB_GETCURSEL, 0, 0));
}

int CCameraPreviewDlg::Count(int combo) const {
  return static_cast<int>(::SendDlgItemMessageW(m_hWnd, combo, CB_GETCOUNT, 0, 0));
}

// With unique set, a size already listed returns its existing position and keeps its first item
// data. Own cameras pass false, so two resolutions of equal size keep separate lines. The data is
// a resolution index for own cameras and a packed size for DirectShow.
int CCameraPreviewDlg::AddSize(int combo, int width, int height, bool unique, DWORD_PTR data) {
  const std::u16string text = SizeText(width, height);
  const auto* w = reinterpret_cast<const WCHAR*>(text.c_str());
  if (unique) {
    const LRESULT at =
        ::SendDlgItemMessageW(m_hWnd, combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(w));
    if (at != CB_ERR) return static_cast<int>(at);
  }
  const LRESULT at = ::SendDlgItemMessageW(m_hWnd, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w));
  // CB_ADDSTRING reports failure with a negative value, which gets no item data and is returned to
  // the caller.
  if (at >= 0) ::SendDlgItemMessageW(m_hWnd, combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return static_cast<int>(at);
}

// Only an own camera's still sizes are filled here; for other sources the combo is just emptied.
// It runs both from UpdateFromDevice and from OnCaptureState, so it must cope with an earlier
// choice.
void CCameraPreviewDlg::FillStillCombo() {
  ::SendDlgItemMessageW(m_hWnd, IDC_STILL_SIZE, CB_RESETCONTENT, 0, 0);
  IZoltcam* c = Camera();
  if (!c) return;
  IZoltcamStillImage* still = StillOf(c);
  if (!still) return;
  const unsigned stills = still->get_StillResolutionNumber();
  // Bit 1 means that the source has still sizes of its own, bit 2 that an own camera has exactly
  // one still size but several preview resolutions. Bit 4, a network camera's capture size, is set
  // in UpdateFromDevice and left untouched here.
  m_nStillFlags &= ~3;
  if (stills) m_nStillFlags |= 1;
  if (stills == 1 && c->get_ResolutionNumber() > 1) m_nStillFlags |= 2;
  const auto select = [&](int index) {
    // An index that the new list doesn't have falls back to the first entry.
    if (index < 0 || index >= Count(IDC_STILL_SIZE)) index = 0;
    ::SendDlgItemMessageW(m_hWnd, IDC_STILL_SIZE, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  };
  const bool remembered = m_bStillFilled && m_nStillChoice >= 0;
  // The list depends on the present preview size. With a single still size of 4096 x 3000 and a
  // preview of 1920 x 1080, the preview resolutions are listed; once the preview is 4096 x 3000
  // too, the combo holds just the one still size.
  int pw = 0, ph = 0, sw = 0, sh = 0;
  if ((m_nStillFlags & 2) && SUCCEEDED(c->get_Size(&pw, &ph)) && SUCCEEDED(still->get_StillSize(&sw, &sh)) &&
      (pw != sw || ph != sh)) {
    // a single still size that is not the preview's: the preview resolutions are the choices
    for (unsigned i = 0; i < c->get_ResolutionNumber(); ++i) {
      int w = 0, h = 0;
      if (SUCCEEDED(c->get_Resolution(i, &w, &h))) AddSize(IDC_STILL_SIZE, w, h, false, i);
    }
    select(remembered ? m_nStillChoice : 0);
  } else {
    for (unsigned i = 0; i < stills; ++i) {
      int w = 0, h = 0;
      if (SUCCEEDED(still->get_StillResolution(i, &w, &h))) AddSize(IDC_STILL_SIZE, w, h, false, i);
    }
    unsigned current = 0;
    // In the single-still case the user's choice exists only in this section, so it goes before
    // the camera's own still index.
    if ((m_nStillFlags & 2) && remembered)
      select(m_nStillChoice);
    else if (SUCCEEDED(still->get_eStillSize(&current)))
      select(static_cast<int>(current));
  }
  still->Release();
  // Remembers what is really shown: a former choice of 3 in a list of one entry was moved to 0,
  // and 0 is what the next refill starts from.
  m_nStillChoice = Selected(IDC_STILL_SIZE);
  m_bStillFilled = true;
}

// Expects both combos emptied and m_nStillFlags cleared by UpdateFromDevice, as it only adds
// entries and sets bit 1.
void CCameraPreviewDlg::FillDshowCombos() {
  void* g = *m_pGraph;
  if (vidlink_has_stillimage(g)) {
    m_nStillFlags |= 1;
    void* list = nullptr;
    const int n = vidlink_get_stillimage_capability(g, &list);
    for (int i = 0; list && i < n; ++i) {
      int w = 0, h = 0;
      CapabilitySize(list, i, &w, &h);
      // Capability records may repeat a size, so the unique flag keeps one line for each.
      AddSize(IDC_STILL_SIZE, w, h, true, PackSize(w, h));
    }
    vidlink_free_capability(list);
  }
  void* list = nullptr;
  const int n = vidlink_get_capability(g, &list);
  for (int i = 0; list && i < n; ++i) {
    int w = 0, h = 0;
    CapabilitySize(list, i, &w, &h);
    AddSize(IDC_PREVIEW_SIZE, w, h, true, PackSize(w, h));
    // Without a separate still image output, the still combo mirrors the preview sizes.
    if (!(m_nStillFlags & 1)) AddSize(IDC_STILL_SIZE, w, h, true, PackSize(w, h));
  }
  vidlink_free_capability(list);
  SelectDshowSizes(true, true);
}

// Selects by size text what the graph currently delivers. A size missing from the combo leaves its
// selection as it was. Without a separate still output the still combo follows the video size.
void CCameraPreviewDlg::SelectDshowSizes(bool still, bool preview) {
  void* g = *m_pGraph;
  const auto select = [&](int combo, int w, int h) {
    const std::u16string text = SizeText(w, h);
    const LRESULT at = ::SendDlgItemMessageW(m_hWnd, combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(text.c_str()));
    if (at != CB_ERR) ::SendDlgItemMessageW(m_hWnd, combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  };
  int vw = 0, vh = 0, sw = 0, sh = 0;
  const bool video = vidlink_video_size(g, &vw, &vh) != 0;
  if (preview && video) select(IDC_PREVIEW_SIZE, vw, vh);
  if (!still) return;
  if (m_nStillFlags & 1) {
    if (vidlink_stillimage_size(g, &sw, &sh)) select(IDC_STILL_SIZE, sw, sh);
  } else if (video) {
    select(IDC_STILL_SIZE, vw, vh);
  }
}

void CCameraPreviewDlg::UpdateFromDevice() {
  // While this is set, the combo handlers return at once, so filling cannot be taken for a user's
  // choice. It must be cleared again at the end of the refill.
  m_bFilling = true;
  m_bDuplicateSize = false;
  const bool graph = *m_pGraph != nullptr;
  EnableDlgItem(m_hWnd, IDC_SNAP, graph);
  EnableDlgItem(m_hWnd, IDC_RECORD, graph && *m_pSourceKind != 4);
  ShowRecordPictures((*m_pCaptureState & 1) != 0);
  // Forgets the previous device's still choice, so that FillStillCombo starts from the new
  // camera's current setting.
  m_nStillFlags = 0;
  m_nStillChoice = -1;
  m_bStillFilled = false;

  IZoltcam* c = Camera();
  if (c) {
    if (IZoltcamStillImage* still = StillOf(c)) {
      const unsigned stills = still->get_StillResolutionNumber();
      if (stills) m_nStillFlags |= 1;
      if (stills == 1 && c->get_ResolutionNumber() > 1) m_nStillFlags |= 2;
      still->Release();
    }
    if (m_nStillFlags & 1) {
      // Looks for two preview resolutions of equal size, as in 1920 x 1080, 1280 x 720, 1920 x
      // 1080. Size alone cannot tell these apart, so WantsStillCapture then compares positions.
      // The cap keeps the loops inside the model's array.
      const unsigned n = std::min<unsigned>(m_pModel->previewResolutionCount, kMaxModelResolutions);
      for (unsigned i = 0; i < n; ++i)
        for (unsigned j = i + 1; j < n; ++j)
          if (m_pModel->resolutions[i].width == m_pModel->resolutions[j].width &&
              m_pModel->resolutions[i].height == m_pModel->resolutions[j].height)
            m_bDuplicateSize = true;
    }
  }
  // Called for every kind of source because it also empties the still combo; it has to run before
  // the branches below add entries to it.
  FillStillCombo();
  ::SendDlgItemMessageW(m_hWnd, IDC_PREVIEW_SIZE, CB_RESETCONTENT, 0, 0);
  if (c) {
    for (unsigned i = 0; i < c->get_ResolutionNumber(); ++i) {
      int w = 0, h = 0;
      if (FAILED(c->get_Resolution(i, &w, &h))) continue;
      AddSize(IDC_PREVIEW_SIZE, w, h, false, i);
      // An own camera without still sizes shows its preview sizes in the still combo, with the
      // same selection.
      if (!(m_nStillFlags & 3)) AddSize(IDC_STILL_SIZE, w, h, false, i);
    }
    unsigned current = 0;
    if (SUCCEEDED(c->get_eSize(&current))) {
      ::SendDlgItemMessageW(m_hWnd, IDC_PREVIEW_SIZE, CB_SETCURSEL, current, 0);
      if (!(m_nStillFlags & 3)) ::SendDlgItemMessageW(m_hWnd, IDC_STILL_SIZE, CB_SETCURSEL, current, 0);
    }
  } else if (void* n = NetCamera()) {
    int pw = 0, ph = 0, cw = 0, ch = 0;
    // The SDK entry points may be null, so each is tested before it is called.
    const bool preview = zv::g_CameraSdk.Zoltnam_get_Size && zv::g_CameraSdk.Zoltnam_get_Size(n, 0, &pw, &ph) >= 0;
    if (zv::g_CameraSdk.Zoltnam_get_CapSize) zv::g_CameraSdk.Zoltnam_get_CapSize(n, 0, &cw, &ch);
    if (preview && pw > 0 && ph > 0) AddSize(IDC_PREVIEW_SIZE, pw, ph, false, 0);
    if (cw > 0 && ch > 0) {
      // A network camera that reports its own capture size gets bit 4; otherwise the still combo
      // repeats the preview size and stays disabled.
      m_nStillFlags |= 4;
      AddSize(IDC_STILL_SIZE, cw, ch, false, 0);
    } else if (preview && pw > 0 && ph > 0) {
      AddSize(IDC_STILL_SIZE, pw, ph, false, 0);
    }
    ::SendDlgItemMessageW(m_hWnd, IDC_PREVIEW_SIZE, CB_SETCURSEL, 0, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_STILL_SIZE, CB_SETCURSEL, 0, 0);
  } else if (IsDshow()) {
    FillDshowCombos();
  }
  EnableDlgItem(m_hWnd, IDC_PREVIEW_SIZE, Count(IDC_PREVIEW_SIZE) > 0);
  // The mask 5 combines bits 1 and 4: the still combo is usable only when the still sizes are the
  // source's own, not a mirror of the preview list.
  EnableDlgItem(m_hWnd, IDC_STILL_SIZE, (m_nStillFlags & 5) != 0);

  ::SendDlgItemMessageW(m_hWnd, IDC_CAPTURE_FORMAT, CB_RESETCONTENT, 0, 0);
  if (graph) {
    EnableDlgItem(m_hWnd, IDC_CAPTURE_FORMAT, true);
    ::SendDlgItemMessageW(m_hWnd, IDC_CAPTURE_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"RGB"));
    bool raw = false;
    if (c && RawFourcc(c)) {
      ::SendDlgItemMessageW(m_hWnd, IDC_CAPTURE_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"RAW"));
      ::SendDlgItemMessageW(m_hWnd, IDC_CAPTURE_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(m_eCapture), 0);
      raw = m_eCapture == 1;
      // A new graph has to be told about the remembered RAW choice; nothing is sent here for RGB.
      if (raw) vidlink_put_Capture(*m_pGraph, 1);
    }
    if (!raw) {
      ::SendDlgItemMessageW(m_hWnd, IDC_CAPTURE_FORMAT, CB_SETCURSEL, 0, 0);
      m_eCapture = 0;   // in memory only: the stored choice stays until the user changes it
    }
  } else {
    EnableDlgItem(m_hWnd, IDC_CAPTURE_FORMAT, false);
  }
  m_bFilling = false;
}

void CCameraPreviewDlg::EnableCombos() {
  EnableDlgItem(m_hWnd, IDC_PREVIEW_SIZE, Count(IDC_PREVIEW_SIZE) > 0);
  EnableDlgItem(m_hWnd, IDC_STILL_SIZE, (m_nStillFlags & 5) != 0);
  EnableDlgItem(m_hWnd, IDC_CAPTURE_FORMAT, true);
}

// bits selects which changes to react to, while the state itself is read from the shared capture
// state. Bit 2 refreshes the sizes, bit 1 the record pictures, and the mask 0x1d (bits 1, 4, 8 and
// 16) the enabling of the controls.
void CCameraPreviewDlg::OnCaptureState(BOOL, UINT bits) {
  const UINT state = *m_pCaptureState;
  if (bits & 2) {
    // In the single-still case a new preview size can change which list the still combo must show,
    // so it is refilled, not just reselected.
    if (m_nStillFlags & 2) {
      m_bFilling = true;
      FillStillCombo();
      m_bFilling = false;
    } else if (IsDshow() && !HasCamera()) {
      m_bFilling = true;
      SelectDshowSizes(true, true);
      m_bFilling = false;
    }
  }
  if (bits & 1) ShowRecordPictures((state & 1) != 0);
  if (!(bits & 0x1d) || !*m_pGraph) return;
  // Bits 4 and 8 lock all three combos. Bits 1 and 16 lock the preview size but leave the format
  // open, and the still size too if an own camera has still sizes.
  if (state & (4 | 8)) {
    for (int id : {IDC_PREVIEW_SIZE, IDC_STILL_SIZE, IDC_CAPTURE_FORMAT}) EnableDlgItem(m_hWnd, id, false);
  } else if (state & (1 | 16)) {
    EnableDlgItem(m_hWnd, IDC_PREVIEW_SIZE, false);
    EnableDlgItem(m_hWnd, IDC_STILL_SIZE, Camera() != nullptr && (m_nStillFlags & 1));
    EnableDlgItem(m_hWnd, IDC_CAPTURE_FORMAT, true);
  } else {
    EnableCombos();
  }
  const unsigned kind = *m_pSourceKind;
  // Record stays enabled while state bit 1 is set; only bits 4, 8 and 16 or a source kind outside
  // 1 to 3 disable it.
  EnableDlgItem(m_hWnd, IDC_RECORD, !(state & (4 | 8 | 16)) && kind >= 1 && kind <= 3);
  bool snap = !(state & (4 | 8));
  // On a DirectShow source, snapping is blocked during bits 1 and 16 only if it would need a
  // separate still capture.
  if (snap && IsDshow() && !HasCamera() && (state & (1 | 16)) && WantsStillCapture()) snap = false;
  EnableDlgItem(m_hWnd, IDC_SNAP, snap);
}

// Tells whether a snap needs a still of its own and not the live frame. In the single-still case
// an entry after the first answers no; the first goes on to the size comparison.
BOOL CCameraPreviewDlg::WantsStillCapture() const {
  if (!m_hWnd) return FALSE;
  if (m_nStillFlags & 2) {
    if (Selected(IDC_STILL_SIZE) > 0) return FALSE;
  } else if (m_bDuplicateSize && Selected(IDC_PREVIEW_SIZE) != Selected(IDC_STILL_SIZE)) {
    // With duplicate sizes the positions decide: preview entry 0 and still entry 2 may both read
    // 1920 x 1080, yet they are different resolutions.
    return TRUE;
  }
  int sw = 0, sh = 0, cw = 0, ch = 0;
  if (!Host().liveSizes) return FALSE;
  Host().liveSizes(&sw, &sh, &cw, &ch);
  // A zero still size means no separate still. A still size of 2592 x 1944 against a capture size
  // of 1280 x 960 gives true.
  return sw != 0 && sh != 0 && (sw != cw || sh != ch);
}

void CCameraPreviewDlg::OnPreviewChosen() {
  if (m_bFilling) return;
  const int choice = Selected(IDC_PREVIEW_SIZE);
  if (choice < 0) return;
  if (HasCamera()) {
    IZoltcam* c = Camera();
    unsigned current = 0;
    // Choosing the resolution already in use posts nothing.
    if (c && SUCCEEDED(c->get_eSize(&current)) && current == static_cast<unsigned>(choice)) return;
    // The LPARAM tells the main frame which size is meant: 0 for the preview, 1 for the still. The
    // WPARAM is a resolution index for own cameras and a packed size for DirectShow.
    PostToMainFrame(WM_SCOPE_RESOLUTION, static_cast<WPARAM>(choice), 0);
    if (c && !(m_nStillFlags & 1)) ::SendDlgItemMessageW(m_hWnd, IDC_STILL_SIZE, CB_SETCURSEL, choice, 0);
  } else if (*m_pSourceKind == 3) {
    const LRESULT data = ::SendDlgItemMessageW(m_hWnd, IDC_PREVIEW_SIZE, CB_GETITEMDATA, choice, 0);
    PostToMainFrame(WM_SCOPE_RESOLUTION, static_cast<WPARAM>(data), 0);
  }
}

void CCameraPreviewDlg::OnStillChosen() {
  if (m_bFilling) return;
  const int choice = Selected(IDC_STILL_SIZE);
  if (choice < 0) return;
  if (HasCamera()) {
    if (m_nStillFlags & 2) {
      // In the single-still case the choice is only remembered; nothing is posted, and
      // WantsStillCapture reads it from the combo.
      m_nStillChoice = choice;
      m_bStillFilled = true;
      return;
    }
    IZoltcamStillImage* still = StillOf(Camera());
    if (!still) return;
    unsigned current = 0;
    if (SUCCEEDED(still->get_eStillSize(&current)) && current != static_cast<unsigned>(choice))
      PostToMainFrame(WM_SCOPE_RESOLUTION, static_cast<WPARAM>(choice), 1);
    still->Release();
  } else if (IsDshow() && (m_nStillFlags & 1)) {
    const LRESULT data = ::SendDlgItemMessageW(m_hWnd, IDC_STILL_SIZE, CB_GETITEMDATA, choice, 0);
    PostToMainFrame(WM_SCOPE_RESOLUTION, static_cast<WPARAM>(data), 1);
  }
}

void CCameraPreviewDlg::OnFormatChosen() {
  if (m_bFilling) return;
  const int choice = Selected(IDC_CAPTURE_FORMAT);
  if (choice < 0) return;
  m_eCapture = choice == 1 ? 1 : 0;
  if (Camera()) vidlink_put_Capture(*m_pGraph, m_eCapture);
  // The profile is written only on a user's choice, so a camera without RAW doesn't overwrite the
  // stored preference.
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kPreviewSection, L"eCapture", m_eCapture);
}

void CCameraPreviewDlg::OnSnap() {
  PostToMainFrame(WM_SCOPE_LIVECOMMAND, kSnapCommand, 0);
}

// Only posts the command; the pictures change later, when OnCaptureState reports bit 1.
void CCameraPreviewDlg::OnRecord() {
  PostToMainFrame(WM_SCOPE_LIVECOMMAND, kRecordCommand, 0);
}

// ---- CCameraRoiDlg ----

BEGIN_MESSAGE_MAP(CCameraRoiDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_ROI_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_ROI_APPLY, OnApply)
END_MESSAGE_MAP()

CCameraRoiDlg::CCameraRoiDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_ROI, state) {
  static const std::pair<int, int> kLayout[] = {{IDC_ROI_DEFAULTS, 64}, {IDC_ROI_APPLY, 32}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

// A region needs source kind 1, a live camera that supports it and no trigger sequence running. A
// missing roiSupported callback counts as unsupported, a missing triggerState as idle.
bool CCameraRoiDlg::Allowed() const {
  const bool supported = Host().roiSupported && Host().roiSupported();
  const int trigger = Host().triggerState ? Host().triggerState() : 0;
  return *m_pSourceKind == 1 && supported && trigger == 0;
}

void CCameraRoiDlg::UpdateFromDevice() {
  const bool on = Allowed();
  EnableDlgItem(m_hWnd, IDC_ROI_DEFAULTS, on);
  EnableDlgItem(m_hWnd, IDC_ROI_APPLY, on);
}

void CCameraRoiDlg::OnCaptureState(BOOL, UINT bits) {
  if (!(bits & (1 | 2 | 8 | 16 | 128)) || *m_pSourceKind != 1) return;
  // State bits 1, 8 and 16 hold the buttons off even where a region is otherwise allowed.
  const bool on = Allowed() && !(*m_pCaptureState & (1 | 8 | 16));
  EnableDlgItem(m_hWnd, IDC_ROI_DEFAULTS, on);
  EnableDlgItem(m_hWnd, IDC_ROI_APPLY, on);
}

void CCameraRoiDlg::Run(int apply) {
  // The trigger state is checked again at the click, since a sequence may have started after the
  // buttons were last enabled.
  if (!Host().liveRoi || (Host().triggerState && Host().triggerState() != 0) || !Camera()) return;
  Host().liveRoi(apply);
}

// ---- CCameraSampleDlg ----

BEGIN_MESSAGE_MAP(CCameraSampleDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_SAMPLE_BIN, OnBin)
ON_BN_CLICKED(IDC_SAMPLE_SKIP, OnSkip)
END_MESSAGE_MAP()

void CCameraSampleDlg::UpdateFromDevice() {
  // Own cameras are asked directly, network cameras through the sampling parameter. For any other
  // source, or after a failed read, ok stays false and both buttons are disabled with their marks
  // unchanged.
  int skip = 0;
  bool ok = false;
  if (IZoltcam* c = Camera())
    ok = SUCCEEDED(c->get_Skip(&skip));
  else if (NetCamera() && NetAvailable(kZoltnamParaSampling))
    ok = NetGet(kZoltnamParaSampling, &skip) >= 0;
  EnableDlgItem(m_hWnd, IDC_SAMPLE_BIN, ok);
  EnableDlgItem(m_hWnd, IDC_SAMPLE_SKIP, ok);
  if (!ok) return;
  // The two marks are always opposite: zero means bin, any other value skip.
  CheckDlgItem(m_hWnd, IDC_SAMPLE_SKIP, skip != 0);
  CheckDlgItem(m_hWnd, IDC_SAMPLE_BIN, skip == 0);
}

void CCameraSampleDlg::Put(int skip) {
  if (IZoltcam* c = Camera())
    c->put_Skip(skip);
  else if (NetCamera() && NetAvailable(kZoltnamParaSampling))
    NetPut(kZoltnamParaSampling, skip);
}

// Follows a value reported by the network camera. It only moves the marks and sends nothing back,
// so a report cannot cause another put.
void CCameraSampleDlg::OnNetParam(UINT id, int value) {
  if (id != kZoltnamParaSampling) return;
  CheckDlgItem(m_hWnd, IDC_SAMPLE_SKIP, value != 0);
  CheckDlgItem(m_hWnd, IDC_SAMPLE_BIN, value == 0);
}

// ---- CCameraSpeedDlg ----

BEGIN_MESSAGE_MAP(CCameraSpeedDlg, CCameraBaseDlg)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCameraSpeedDlg::CCameraSpeedDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SPEED, state) {
  static const std::pair<int, int> kLayout[] = {{IDC_SPEED_HIGH, 2}, {IDC_SPEED_SLIDER, 1}, {IDC_SPEED_HINT, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraSpeedDlg::UpdateFromDevice() {
  IZoltcam* c = Camera();
  EnableDlgItem(m_hWnd, IDC_SPEED_SLIDER, c != nullptr);
  if (!c) return;
  // The range is set before the position, because a trackbar limits its position to the range in
  // force.
  SetSliderRange(m_hWnd, IDC_SPEED_SLIDER, 0, static_cast<int>(c->get_MaxSpeed()));
  OnParametersReloaded();
}

void CCameraSpeedDlg::OnParametersReloaded() {
  unsigned short speed = 0;
  if (IZoltcam* c = Camera())
    if (SUCCEEDED(c->get_Speed(&speed))) SetSliderPos(m_hWnd, IDC_SPEED_SLIDER, speed);
}

void CCameraSpeedDlg::OnHScroll(UINT, UINT, CScrollBar*) {
  Default();
  // Reads the slider itself, not the scroll arguments, so keyboard steps and dragging are handled
  // alike. Only the low 8 bits are sent.
  if (IZoltcam* c = Camera()) c->put_Speed(static_cast<unsigned short>(SliderPos(m_hWnd, IDC_SPEED_SLIDER) & 0xFF));
}

// ---- CCameraBpsDlg ----

BEGIN_MESSAGE_MAP(CCameraBpsDlg, CCameraBaseDlg)
ON_WM_HSCROLL()
ON_BN_CLICKED(IDC_BPS_DEFAULTS, OnDefaults)
END_MESSAGE_MAP()

CCameraBpsDlg::CCameraBpsDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_BPS, state) {
  static const std::pair<int, int> kLayout[] = {{IDC_BPS_HIGH, 2}, {IDC_BPS_SLIDER, 1}, {IDC_BPS_DEFAULTS, 4}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

bool CCameraBpsDlg::Ready() const {
  return NetCamera() != nullptr && NetAvailable(kZoltnamParaBandwidth);
}

// Labels, range and position all come from the bandwidth parameter's description and current
// value. If the value can't be read, the thumb stays where it is.
void CCameraBpsDlg::UpdateFromDevice() {
  const bool ready = Ready();
  EnableDlgItem(m_hWnd, IDC_BPS_SLIDER, ready);
  EnableDlgItem(m_hWnd, IDC_BPS_DEFAULTS, ready);
  if (!ready) return;
  const NetCameraParam& p = NetParam(kZoltnamParaBandwidth);
  SetDlgText(m_hWnd, IDC_BPS_LOW, std::to_string(static_cast<uint32_t>(p.min)));
  SetDlgText(m_hWnd, IDC_BPS_HIGH, std::to_string(static_cast<uint32_t>(p.max)));
  SetSliderRange(m_hWnd, IDC_BPS_SLIDER, p.min, p.max);
  int v = 0;
  if (NetGet(kZoltnamParaBandwidth, &v) >= 0) SetSliderPos(m_hWnd, IDC_BPS_SLIDER, v);
}

void CCameraBpsDlg::OnHScroll(UINT code, UINT, CScrollBar*) {
  Default();
  if (!Ready()) return;
  if (code == TB_ENDTRACK) {
    m_bDragging = 0;
    // At the end of a drag the thumb moves to the value the camera reports, which may differ from
    // the last one sent. The default stands in if the read fails.
    int v = NetParam(kZoltnamParaBandwidth).def;
    NetGet(kZoltnamParaBandwidth, &v);
    SetSliderPos(m_hWnd, IDC_BPS_SLIDER, v);
    return;
  }
  // Set before the put, so that reports arriving during the drag don't pull the thumb away from
  // the user's hand; OnNetParam checks it.
  m_bDragging = 1;
  NetPut(kZoltnamParaBandwidth, SliderPos(m_hWnd, IDC_BPS_SLIDER) & 0xFF);
}

void CCameraBpsDlg::OnDefaults() {
  if (!Ready()) return;
  const int def = NetParam(kZoltnamParaBandwidth).def;
  SetSliderPos(m_hWnd, IDC_BPS_SLIDER, def);
  NetPut(kZoltnamParaBandwidth, def);
}

// Reports are ignored during a drag; the read at TB_ENDTRACK makes up for the ones skipped.
void CCameraBpsDlg::OnNetParam(UINT id, int value) {
  if (id == kZoltnamParaBandwidth && !m_bDragging) SetSliderPos(m_hWnd, IDC_BPS_SLIDER, value);
}
