/*
 * Turns menu commands into jobs over whatever the host reports as open. The open-image commands
 * collect pictures of a fitting depth, stop when there are fewer than two, and pass them to a job
 * starter or, for focus stacking, back to the host. HDR and video stacking return their picture
 * directly, whereas a stitching result arrives later through OpenJobResult. The update handler
 * uses the same depth tests and the same limit of two, so a menu item is enabled when its command
 * would accept the images.
 */
#include "app/processing/jobs/job_commands.h"

#include "app/common/helpers/video_files.h"
#include "app/common/translation/dialog_translation.h"
#include "app/processing/jobs/jobs.h"
#include "platform/afx/afxdlgs.h"
#include "resources/zoltview_res.h"

namespace zv::jobs {
namespace {

bool Wanted(const PackedDib* d, bool eight_bit) {
  return d != nullptr && (d->biBitCount == 24 || (eight_bit && d->biBitCount == 8));
}

// The open images of the given depths as the choosers list them, ended by an entry without image.
std::vector<ImageEntry> Candidates(JobCommandHost& host, bool eight_bit) {
  std::vector<ImageEntry> out;
  for (const ImageWindow& open : host.OpenImages()) {
    if (!Wanted(*open.image, eight_bit)) continue;
    ImageEntry e{};
    // A longer path is cut to 259 characters plus the terminator.
    lstrcpynW(e.name, reinterpret_cast<const WCHAR*>(open.name.c_str()), 260);
    // The entry gets the address of the window's pointer, not the picture, so a later reader sees
    // what the window holds then.
    e.image = open.image;
    out.push_back(e);
  }
  return out;
}

size_t CandidateCount(JobCommandHost& host, bool eight_bit) {
  size_t n = 0;
  for (const ImageWindow& open : host.OpenImages()) n += Wanted(*open.image, eight_bit) ? 1 : 0;
  return n;
}

// Returns a pointer into list, valid only while list lives and does not grow. Callers check for
// two candidates first, since the end entry would count as one.
const ImageEntry* Ended(std::vector<ImageEntry>& list) {
  list.push_back(ImageEntry{});
  return list.data();
}

}   // namespace

BEGIN_MESSAGE_MAP(CJobCommands, CCmdTarget)
ON_COMMAND(ID_TOOL_STITCH, OnToolStitch)
ON_COMMAND(ID_TOOL_HDR, OnToolHdr)
ON_UPDATE_COMMAND_UI(ID_TOOL_STITCH, OnUpdateOpenImagesJob)
ON_UPDATE_COMMAND_UI(ID_TOOL_HDR, OnUpdateOpenImagesJob)
ON_COMMAND(ID_TOOL_EDF, OnToolEdf)
ON_UPDATE_COMMAND_UI(ID_TOOL_EDF, OnUpdateOpenImagesJob)
ON_COMMAND(ID_IMAGE_STACKING, OnImageStacking)
END_MESSAGE_MAP()

void CJobCommands::OnToolStitch() {
  StitchFrameSource video;
  bool can_grab = false;
  if (m_host.ActiveVideo(&video, &can_grab)) {
    // An active video claims the command even when it can give no frame; the open images are not
    // used in its place.
    if (can_grab) StitchVideoFrames(m_owner, video, m_owner->m_hWnd);
    return;
  }
  std::vector<ImageEntry> list = Candidates(m_host, true);
  if (list.size() < 2) return;
  StitchOpenImages(m_owner, Ended(list), m_owner->m_hWnd);
}

void CJobCommands::OnToolHdr() {
  std::vector<ImageEntry> list = Candidates(m_host, true);
  if (list.size() < 2) return;
  m_host.OpenResult(HdrOpenImages(m_owner, Ended(list)));
}

void CJobCommands::OnToolEdf() {
  std::vector<ImageWindow> list;
  bool calibrated = true;
  for (ImageWindow& open : m_host.OpenImages()) {
    if (*open.image == nullptr || (*open.image)->biBitCount != 24) continue;
    // Skipped images do not count: an uncalibrated 8-bit window leaves calibrated true.
    if (!open.calibrated) calibrated = false;
    list.push_back(std::move(open));
  }
  if (list.size() < 2) return;
  m_host.RunFocusStacking(list, calibrated);
}

void CJobCommands::OnUpdateOpenImagesJob(CCmdUI* ui) {
  if (ui->m_nID == ID_TOOL_STITCH) {
    StitchFrameSource video;
    bool can_grab = false;
    if (m_host.ActiveVideo(&video, &can_grab)) {
      ui->Enable(can_grab);
      return;
    }
  }
  // Only focus stacking excludes 8-bit pictures: with one 24-bit and one 8-bit image open, HDR
  // counts 2 and is enabled, EDF counts 1 and is not.
  ui->Enable(CandidateCount(m_host, ui->m_nID != ID_TOOL_EDF) >= 2);
}

void CJobCommands::OpenJobResult(WPARAM context) {
  m_host.OpenResult(TakeJobResult(context));
}

void CJobCommands::OnImageStacking() {
  const std::u16string filter = zv::ImageDialogText("ids_zoltview_videofile", u"Video Files") + u"|" +
                                reinterpret_cast<const char16_t*>(kVideoPatterns) + u"|" +
                                zv::ImageDialogText("ids_zoltview_allfile", u"All Files") + u" (*.*)|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                     reinterpret_cast<const WCHAR*>(filter.c_str()), m_owner);
  if (dialog.DoModal() != IDOK) return;
  StackVideo(dialog.GetPathName());
}

void CJobCommands::StackVideo(const WCHAR* path) {
  m_host.OpenResult(StackVideoFile(m_owner, path, m_host.VideoSdk()));
}

}   // namespace zv::jobs
