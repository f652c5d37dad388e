// The job and tool commands of the main menu: Stitch, HDR and focus stacking over the open images (or,
// for Stitch, over the frames of the active live video), image stacking of a video file, and the
// opening of the jobs' results. The main frame routes the commands to one CJobCommands after its own
// handlers; the application reaches in through the JobCommandHost it hands down.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/processing/jobs/stacking_dlg.h"
#include "app/processing/jobs/stitch_dialogs.h"
#include "platform/afx/afxwin.h"

namespace zv::jobs {

// One open image window, as the job commands see it.
struct ImageWindow {
  std::u16string name;   // the window's path
  PackedDib** image;     // the window's image pointer
  bool calibrated;
};

// What the job commands ask of the application.
class JobCommandHost {
 public:
  // The open image windows in creation order.
  virtual std::vector<ImageWindow> OpenImages() = 0;
  // When the active window is a live or playback video: true, with its frame source and whether it
  // can give a frame now.
  virtual bool ActiveVideo(StitchFrameSource* source, bool* can_grab) = 0;
  // Opens a picture in a new image window; takes the picture (null: nothing).
  virtual void OpenResult(PackedDib* image) = 0;
  // Focus stacking over the images; calibrated when every one is.
  virtual void RunFocusStacking(const std::vector<ImageWindow>& images, bool calibrated) = 0;
  // The functions image stacking reads a video through.
  virtual StackingSdk VideoSdk() = 0;

 protected:
  ~JobCommandHost() = default;
};

class CJobCommands : public CCmdTarget {
 public:
  // owner: the dialogs' parent and the window the jobs' completion messages reach.
  CJobCommands(CWnd* owner, JobCommandHost& host) : m_owner(owner), m_host(host) {}
  // Stacks the frames of a video file and opens the mean in a new image window.
  void StackVideo(const WCHAR* path);
  // A job's completion message (WM_SCOPE_STITCHDONE, ...): its result opens in a new window.
  void OpenJobResult(WPARAM context);

 protected:
  void OnToolStitch();
  void OnToolHdr();
  void OnToolEdf();
  void OnUpdateOpenImagesJob(CCmdUI* ui);
  void OnImageStacking();
  DECLARE_MESSAGE_MAP()

 private:
  CWnd* m_owner;
  JobCommandHost& m_host;
};

}   // namespace zv::jobs
