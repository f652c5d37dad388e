// Focus stacking from the live window: the wizard's capture page grabs the current frame (cropped to
// the selection when one is drawn); the job's result opens in a new image window.
#include "app/focus/ui/edf_wizard.h"
#include "app/views/live/video_frame.h"
#include "app/views/magn/magn_file.h"

void CVideoFrame::OnEdf() {
  if (!CanGrabFrame()) return;
  CWnd* main = AfxGetMainWnd();
  zv::focus::RunEdfOnLiveFrames(
      this, [this] { return GrabFrame(FALSE, 0, nullptr, nullptr, TRUE); },
      [this](BITMAPINFOHEADER* header) {
        header->biSizeImage =
            static_cast<uint32_t>(((static_cast<size_t>(header->biWidth) * 24 + 31) / 32) * 4 * header->biHeight);
        int32_t ratio[2];
        GetResolutionRatio(ratio);
        const double ppm = MagnGetPixelSize(ratio[0], ratio[1]);
        header->biXPelsPerMeter = header->biYPelsPerMeter =
            ppm < 1.0 || ppm > 2147483647.0 ? 0 : static_cast<int32_t>(ppm);
      },
      main != nullptr ? main->m_hWnd : nullptr);
}

void CVideoFrame::OnUpdateEdf(CCmdUI* ui) {
  ui->Enable(CanGrabFrame());
}
