/*
 * Plays a video through the calls in sdk, sums its frames per pixel and colour, and builds the
 * mean picture from the sums. OnFrame fills the buffers on the SDK's thread and reports by posting
 * WM_SCOPE_STACKSTATE: wParam 0 opens the video, 1 means failure, 2 the end and 3 a frame handled.
 * OnStackState acts on these on the dialog's thread. No lock guards the buffers, so the stream
 * must be stopped before the sums are read.
 */
#include "app/processing/jobs/stacking_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "app/common/scope_messages.h"
#include "app/common/translation/dialog_translation.h"
#include "app/processing/cv/processing.h"
#include "app/processing/jobs/jobs_res.h"

namespace {

void CALLBACK StackingFrameCallback(const void* pixels, const BITMAPINFOHEADER* frame, void* dialog) {
  static_cast<CStackingDlg*>(dialog)->OnFrame(pixels, frame);
}

int AlignFrame(uint8_t* frame, const uint8_t* reference, int width, int height) {
  return AlignToReference(frame, reference, width, height);
}

// Rows of a DIB are padded to a multiple of four bytes: 5 pixels of 24 bits make 120 bits, (120 +
// 31) / 32 gives 4, so the stride is 16 bytes for 15 bytes of pixels.
size_t StrideOf(const BITMAPINFOHEADER& h) {
  return ((static_cast<size_t>(h.biBitCount) * static_cast<size_t>(h.biWidth) + 31) / 32) * 4;
}

}   // namespace

// Multiplies in 64 bits, as position * 100 can overflow 32. Position 50 of 200 gives 25, 30 with
// duration 0 gives 30, and a position past the end stays at 100.
int StackingPercent(int32_t position, int32_t duration) {
  if (position <= 0) return 0;
  const int64_t whole = duration > 0 ? duration : 100;
  return static_cast<int>(std::min<int64_t>(100, static_cast<int64_t>(position) * 100 / whole));
}

BEGIN_MESSAGE_MAP(CStackingDlg, CDialog)
ON_MESSAGE(WM_SCOPE_STACKSTATE, OnStackState)
END_MESSAGE_MAP()

CStackingDlg::CStackingDlg(const WCHAR* file, const StackingSdk& calls, CWnd* parent)
    : CDialog(IDD_STACKING, parent), align(&AlignFrame), path(file), sdk(calls) {}

CStackingDlg::~CStackingDlg() {
  StopStream();
}

BOOL CStackingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::TranslateImageDialog(m_hWnd, L"IDD_STACKING");
  SendDlgItemMessageW(IDC_JOB_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  // Posted so that opening the video, which may lead to a message box and OnCancel, waits until
  // initialisation has returned.
  PostMessageW(WM_SCOPE_STACKSTATE, 0, 0);
  return TRUE;
}

// Clearing the handle lets FinishStacking, OnCancel and the destructor all call this for one
// stream: only the first call reaches the SDK.
void CStackingDlg::StopStream() {
  if (stream != nullptr && sdk.stop != nullptr) sdk.stop(stream);
  stream = nullptr;
}

// Runs on the SDK's thread: it alone touches the buffers until the stream is stopped.
void CStackingDlg::OnFrame(const void* pixels, const BITMAPINFOHEADER* frame) {
  if (pixels == nullptr || frame == nullptr) {
    ::PostMessageW(m_hWnd, WM_SCOPE_STACKSTATE, 2, 0);
    return;
  }
  const auto* rows = static_cast<const uint8_t*>(pixels);
  if (reference.empty()) {
    // AddFrame steps three bytes per pixel and counts rows up from 0, so only 24-bit frames with
    // positive sizes are taken.
    const bool usable = frame->biBitCount == 24 && frame->biWidth > 0 && frame->biHeight > 0 &&
                        frame->biWidth <= 65535 && frame->biHeight <= 65535;
    header = *frame;
    const size_t bytes = usable ? StrideOf(header) * static_cast<size_t>(header.biHeight) : 0;
    const size_t cells = usable ? static_cast<size_t>(header.biWidth) * static_cast<size_t>(header.biHeight) : 0;
    try {
      if (!usable) throw std::bad_alloc();
      reference.assign(rows, rows + bytes);
      work.resize(bytes);
      sumRed.assign(cells, 0);
      sumGreen.assign(cells, 0);
      sumBlue.assign(cells, 0);
    } catch (const std::bad_alloc&) {
      // An empty reference means that no first frame is held, so it must not stay filled when a
      // later buffer could not be allocated.
      reference.clear();
      ::PostMessageW(m_hWnd, WM_SCOPE_STACKSTATE, 1, 0);
      return;
    }
    AddFrame(rows);
  } else if (frame->biBitCount == header.biBitCount && frame->biWidth == header.biWidth &&
             frame->biHeight == header.biHeight) {
    // Frames of another size or depth than the first are skipped: the buffers are sized for it.
    std::copy(rows, rows + work.size(), work.begin());
    // Alignment rewrites its frame in place, so it gets the copy in work. A negative result keeps
    // the frame out of both the sums and the count.
    if (align(work.data(), reference.data(), header.biWidth, header.biHeight) >= 0) AddFrame(work.data());
  }
  ::PostMessageW(m_hWnd, WM_SCOPE_STACKSTATE, 3, 0);
}

void CStackingDlg::AddFrame(const uint8_t* rows) {
  ++stacked;
  const size_t stride = StrideOf(header);
  const auto w = static_cast<size_t>(header.biWidth);
  for (size_t i = 0; i < static_cast<size_t>(header.biHeight); ++i) {
    const uint8_t* p = rows + i * stride;
    for (size_t j = 0; j < w; ++j, p += 3) {
      sumBlue[j + i * w] += p[0];
      sumGreen[j + i * w] += p[1];
      sumRed[j + i * w] += p[2];
    }
  }
}

LRESULT CStackingDlg::OnStackState(WPARAM state, LPARAM) {
  switch (state) {
    case 0: {
      const CString location = CString(L"*") + path;
      stream = sdk.open != nullptr ? sdk.open(location) : nullptr;
      if (stream != nullptr) {
        if (sdk.duration == nullptr || FAILED(sdk.duration(stream, &duration))) duration = 100;
        // Success ends the case here. A missing stream or a failed start goes on to post state 1,
        // which also stops a stream that was opened.
        if (sdk.start_push != nullptr && SUCCEEDED(sdk.start_push(stream, &StackingFrameCallback, nullptr, this)))
          break;
      }
      PostMessageW(WM_SCOPE_STACKSTATE, 1, 0);
      break;
    }
    case 1: {
      StopStream();
      std::u16string text = zv::ImageDialogText("ids_zoltview_videofile_startfail", u"%s cannot be played.");
      const size_t at = text.find(u"%s");
      if (at != std::u16string::npos) text.replace(at, 2, reinterpret_cast<const char16_t*>(path.GetString()));
      AfxMessageBox(reinterpret_cast<const WCHAR*>(text.c_str()), MB_ICONWARNING);
      OnCancel();
      break;
    }
    case 2: FinishStacking(); break;
    case 3: {
      int32_t pos = 0;
      if (stream != nullptr && sdk.position != nullptr && SUCCEEDED(sdk.position(stream, &pos)))
        SendDlgItemMessageW(IDC_JOB_PROGRESS, PBM_SETPOS, StackingPercent(pos, duration), 0);
      break;
    }
    default: break;
  }
  return 0;
}

void CStackingDlg::FinishStacking() {
  if (finished) return;
  // Set before the message box below, which pumps messages: a second state 2 would otherwise run
  // this again.
  finished = true;
  // Ends the callbacks first, so that stacked no longer changes when it is tested.
  StopStream();
  if (stacked > 1) {
    EndDialog(IDOK);
    return;
  }
  const std::u16string text =
      zv::ImageDialogText("ids_zoltview_stacking_fail", u"Stacking failed: fewer than two frames could be stacked.");
  AfxMessageBox(reinterpret_cast<const WCHAR*>(text.c_str()), MB_ICONWARNING);
  OnCancel();
}

void CStackingDlg::OnCancel() {
  StopStream();
  EndDialog(IDCANCEL);
}

// Divides each sum by stacked and drops the fraction: values 10, 11 and 11 sum to 32 and give 10.
// Call it once the stream has stopped, as it reads what OnFrame writes.
PackedDib* CStackingDlg::CreateResultDib() const {
  if (stacked == 0 || sumRed.empty()) return nullptr;
  const size_t stride = StrideOf(header);
  const auto w = static_cast<size_t>(header.biWidth);
  const auto h = static_cast<size_t>(header.biHeight);
  auto* dib = static_cast<PackedDib*>(dib_calloc(40 + stride * h));
  if (dib == nullptr) return nullptr;
  // Size and depth come from the first frame. The fields set next describe an uncompressed picture
  // without a palette, whose pixels start right at byte 40.
  std::memcpy(dib, &header, 40);
  dib->biSize = 40;
  dib->biCompression = 0;
  dib->biClrUsed = 0;
  dib->biSizeImage = static_cast<uint32_t>(stride * h);
  dib->biXPelsPerMeter = 0;
  dib->biYPelsPerMeter = 0;
  uint8_t* pixels = reinterpret_cast<uint8_t*>(dib) + 40;
  for (size_t i = 0; i < h; ++i) {
    uint8_t* p = pixels + i * stride;
    for (size_t j = 0; j < w; ++j, p += 3) {
      p[0] = static_cast<uint8_t>(std::min<uint32_t>(255, static_cast<uint32_t>(sumBlue[j + i * w]) / stacked));
      p[1] = static_cast<uint8_t>(std::min<uint32_t>(255, static_cast<uint32_t>(sumGreen[j + i * w]) / stacked));
      p[2] = static_cast<uint8_t>(std::min<uint32_t>(255, static_cast<uint32_t>(sumRed[j + i * w]) / stacked));
    }
  }
  return dib;
}
