/*
 * Runs one image fusion job behind a modal progress dialog and hands the outcome to another
 * window. Each starter at the end shows the wizard sheet first, then builds the dialog with the
 * constructor for its source: file paths, open images or captured frames. OnInitDialog launches
 * the job, which reports back as window messages handled by OnEdfProgress. Errors and finished
 * images are posted to the notify window, and a pointer belongs to the receiver once its post
 * succeeds.
 */
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "app/common/scope_messages.h"
#include "app/common/translation/dialog_translation.h"
#include "app/focus/ui/edf_res.h"
#include "app/focus/ui/edf_wizard.h"

namespace {

constexpr UINT kMsgEdfDone = 2024, kMsgEdfImage = 2028;

// Rows are padded to a multiple of four bytes: width 5 gives (120 + 31) / 32 = 4 words, so 16
// bytes instead of 15.
size_t Stride(int32_t width) {
  return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
}
// The pixels of a 24-bit block follow its header and any colour table it carries.
uint8_t* PixelsOf(PackedDib* d) {
  return reinterpret_cast<uint8_t*>(d) + d->biSize + static_cast<size_t>(d->biClrUsed) * 4;
}
// The copied length includes the terminator. Returns null when allocation fails; otherwise the
// copy must be released with std::free.
WCHAR* HeapCopy(const std::u16string& s) {
  auto* p = static_cast<WCHAR*>(std::malloc((s.size() + 1) * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return p;
}

}   // namespace

BEGIN_MESSAGE_MAP(CEDFProgessDlg, CDialog)
ON_MESSAGE(WM_SCOPE_EDFPROGRESS, OnEdfProgress)
ON_BN_CLICKED(IDC_EDF_CANCEL, OnCancelButton)
END_MESSAGE_MAP()

CEDFProgessDlg::CEDFProgessDlg(const std::vector<std::u16string>& files, int32_t m, int32_t a, const EdfParams* p,
                               HWND target, CWnd* parent)
    : CDialog(IDD_EDF_PROGRESS, parent),
      source(EdfSourceFiles),
      method(m),
      alignment(a),
      params(p),
      notify(target),
      paths(files) {}

// The images stay the caller's: the destructor releases frames only for EdfSourceFrames.
CEDFProgessDlg::CEDFProgessDlg(const std::vector<PackedDib*>& images, int32_t m, int32_t a, const EdfParams* p,
                               int32_t calibrated, HWND target, CWnd* parent)
    : CDialog(IDD_EDF_PROGRESS, parent),
      source(EdfSourceImages),
      method(m),
      alignment(a),
      params(p),
      flag(calibrated),
      notify(target),
      frames(images) {
  // The first image fixes the output size. Without one there is no result buffer, and StartFusion
  // then starts nothing.
  if (!frames.empty() && frames[0] != nullptr) {
    AllocateResult(frames[0]->biWidth, frames[0]->biHeight);
    if (result != nullptr) std::memcpy(result, frames[0], 40);
  }
}

// Takes over the frames, which are released through the release member either as the job uses them
// or in the destructor.
CEDFProgessDlg::CEDFProgessDlg(std::vector<PackedDib*>&& taken, const BITMAPINFOHEADER& header, int32_t m, int32_t a,
                               const EdfParams* p, HWND target, CWnd* parent)
    : CDialog(IDD_EDF_PROGRESS, parent),
      source(EdfSourceFrames),
      method(m),
      alignment(a),
      params(p),
      flag(1),
      notify(target),
      frames(std::move(taken)) {
  AllocateResult(header.biWidth, header.biHeight);
  if (result != nullptr) {
    result->biSize = 40;
    result->biWidth = header.biWidth;
    result->biHeight = header.biHeight;
    result->biPlanes = 1;
    result->biBitCount = 24;
    result->biSizeImage = static_cast<uint32_t>(Stride(header.biWidth) * static_cast<size_t>(header.biHeight));
    result->biXPelsPerMeter = header.biXPelsPerMeter;
    result->biYPelsPerMeter = header.biYPelsPerMeter;
  }
}

// Leaves result untouched for sizes below 1, which includes negative top-down heights, and for
// totals above 2^31 - 1 bytes. The total is computed in 64 bits so that it can be compared before
// narrowing. A 1000 x 1000 image needs 40 + 3000 * 1000 = 3000040 bytes.
void CEDFProgessDlg::AllocateResult(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  const uint64_t bytes = 40 + static_cast<uint64_t>(Stride(width)) * static_cast<uint64_t>(height);
  if (bytes > 0x7FFFFFFF) return;
  result = static_cast<PackedDib*>(dib_calloc(static_cast<size_t>(bytes)));
}

CEDFProgessDlg::~CEDFProgessDlg() {
  if (source == EdfSourceFrames)
    for (PackedDib* f : frames) zv::focus::FreeFrame(release, f);
  dib_free(result);
}

BOOL CEDFProgessDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The progress dialog shares its texts with the selection page.
  zv::TranslateImageDialog(m_hWnd, L"IDD_EDF_SELECT");
  SendDlgItemMessageW(IDC_EDF_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  // Comes last because the job reports to m_hWnd and the bar's range must already be set.
  StartFusion();
  return TRUE;
}

void CEDFProgessDlg::StartFusion() {
  SendDlgItemMessageW(IDC_EDF_PROGRESS, PBM_SETPOS, 0, 0);
  const EdfMode mode = edf_mode(method, alignment);
  if (source == EdfSourceFiles) {
    std::vector<const char16_t*> list;
    for (const std::u16string& p : paths) list.push_back(p.c_str());
    edf_fuse_files(list.data(), list.size(), mode, params, m_hWnd);
    return;
  }
  if (result == nullptr) return;   // nothing runs; Cancel closes the dialog
  std::vector<const uint8_t*> pixels;
  // A missing frame keeps its slot as null, so positions in pixels match those in frames, which
  // OnEdfProgress indexes.
  for (PackedDib* f : frames) pixels.push_back(f != nullptr ? PixelsOf(f) : nullptr);
  edf_fuse_frames(pixels.data(), pixels.size(), result->biWidth, result->biHeight, mode, params, PixelsOf(result),
                  m_hWnd);
}

// The sign and value of lparam select the meaning of value: a path index for some errors, a frame
// index for EdfCodeFrameUsed, otherwise zero while running and nonzero on completion. Only file
// jobs deliver the image pointer in value; the others write into result.
LRESULT CEDFProgessDlg::OnEdfProgress(WPARAM value, LPARAM lparam) {
  const auto code = static_cast<int32_t>(lparam);
  if (code < 0) {
    OnCancel();
    // Every source's error reaches the user, not only those of file jobs.
    WCHAR* path = nullptr;
    // Only these two codes name a file. For other sources paths is empty, so the bounds check
    // leaves path null.
    if ((code == EdfErrOpenFailed || code == EdfErrSizeMismatch) && value < paths.size()) path = HeapCopy(paths[value]);
    // Posting returns before the receiver reads the text, so the path travels as a heap copy that
    // outlives this dialog.
    if (notify == nullptr || !::PostMessageW(notify, kMsgEdfDone, static_cast<WPARAM>(static_cast<intptr_t>(code)),
                                             reinterpret_cast<LPARAM>(path)))
      std::free(path);
    return 0;
  }
  if (code == EdfCodeFrameUsed) {
    if (source == EdfSourceFrames && value < frames.size()) {
      zv::focus::FreeFrame(release, frames[value]);
      // Clearing the slot keeps the destructor from releasing the same frame again.
      frames[value] = nullptr;
    }
    return 0;
  }
  SendDlgItemMessageW(IDC_EDF_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(code), 0);
  if (value != 0) {
    PackedDib* image = source == EdfSourceFiles ? reinterpret_cast<PackedDib*>(value) : result;
    // Ownership leaves the dialog here, so the destructor must no longer see the buffer; if the
    // post fails, it is freed below.
    if (source != EdfSourceFiles) result = nullptr;
    if (notify == nullptr || !::PostMessageW(notify, kMsgEdfImage, reinterpret_cast<WPARAM>(image), flag))
      dib_free(image);
    OnCancel();
  }
  return 0;
}

// Also the normal way out after success or an error, so DoModal's return value does not tell them
// apart. The job is cancelled while the window still exists, and EndDialog only marks the modal
// loop to end, so OnEdfProgress can keep using members afterwards.
void CEDFProgessDlg::OnCancel() {
  {
    CWaitCursor wait;
    edf_cancel();
  }
  EndDialog(IDCANCEL);
}

// ---- the starters ----

namespace zv::focus {
namespace {

std::u16string SheetTitle() {
  return zv::ImageDialogText("ids_toolbar_edf", u"Extended Depth of Field");
}

}   // namespace

void RunEdfOnOpenImages(CWnd* parent, const EdfImageEntry* list, int32_t calibrated, HWND notify) {
  const std::u16string title = SheetTitle();
  CEdfPropertySheet sheet(reinterpret_cast<const WCHAR*>(title.c_str()), EdfSourceImages, {}, parent);
  sheet.selectPage.AddImages(list);
  // Fusion needs at least two images. The sheet has to outlive the dialog, which keeps a pointer
  // to sheet.params.
  if (sheet.DoModal() != ID_WIZFINISH || sheet.images.size() < 2) return;
  CEDFProgessDlg dialog(sheet.images, sheet.method, sheet.alignment, &sheet.params, calibrated, notify, parent);
  dialog.DoModal();
}

void RunEdfOnFiles(CWnd* parent, const std::vector<std::u16string>& paths, HWND notify) {
  const std::u16string title = SheetTitle();
  CEdfPropertySheet sheet(reinterpret_cast<const WCHAR*>(title.c_str()), EdfSourceFiles, {}, parent);
  if (sheet.DoModal() != ID_WIZFINISH) return;
  CEDFProgessDlg dialog(paths, sheet.method, sheet.alignment, &sheet.params, notify, parent);
  dialog.DoModal();
}

void RunEdfOnLiveFrames(CWnd* parent, std::function<PackedDib*()> grab,
                        const std::function<void(BITMAPINFOHEADER*)>& complete, HWND notify, FrameRelease* release) {
  const std::u16string title = SheetTitle();
  CEdfPropertySheet sheet(reinterpret_cast<const WCHAR*>(title.c_str()), EdfSourceFrames, std::move(grab), parent);
  sheet.release = release;
  if (sheet.DoModal() != ID_WIZFINISH || sheet.images.size() < 2) return;
  // Runs before the dialog is built because its constructor sizes the result from frameHeader.
  if (complete) complete(&sheet.frameHeader);
  CEDFProgessDlg dialog(sheet.TakeFrames(), sheet.frameHeader, sheet.method, sheet.alignment, &sheet.params, notify,
                        parent);
  // Must be set before DoModal, since frames may be released while the job is still running.
  dialog.release = release;
  dialog.DoModal();
}

}   // namespace zv::focus
