// The main frame's side of the job and tool commands (app/processing/jobs): the open image windows,
// the active live video, the opening of results, focus stacking and the video functions.
#pragma once

#include "app/processing/jobs/job_commands.h"

class CMainFrame;

class FrameJobHost final : public zv::jobs::JobCommandHost {
 public:
  explicit FrameJobHost(CMainFrame& frame) : m_frame(frame) {}
  ~FrameJobHost() = default;
  std::vector<zv::jobs::ImageWindow> OpenImages() override;
  bool ActiveVideo(StitchFrameSource* source, bool* can_grab) override;
  void OpenResult(PackedDib* image) override;
  void RunFocusStacking(const std::vector<zv::jobs::ImageWindow>& images, bool calibrated) override;
  StackingSdk VideoSdk() override;

 private:
  CMainFrame& m_frame;
};
