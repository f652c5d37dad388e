// The Image and Process commands of an image view with their undo steps: the command table (one row
// per command with its guard, its operation and its undo text), the protocol every image command runs
// through (RunImageCommand), the quarter turns, mirrors and crop that carry the shapes along, the
// view's undo history (its registration, the step taken back to, Edit > Undo / Redo) and the host the
// image commands are handed. The view owns one and routes the commands to it.
#pragma once

#include <functional>
#include <memory>

#include "app/image/core/dib.h"
#include "app/layers/core/pixel_map.h"
#include "platform/afx/afxwin.h"

class CScopeView;
class ImageCommandHost;
class ViewCommandHost;

class CImageCommands : public CCmdTarget {
 public:
  explicit CImageCommands(CScopeView* view);
  ~CImageCommands() override;
  CImageCommands(const CImageCommands&) = delete;
  CImageCommands& operator=(const CImageCommands&) = delete;

  // Runs one image command on the view's image: the command changes the picture through the view's
  // command host and records its undo step there; the view then marks the image modified, drops its
  // display copy and repaints. Nonzero when the image changed.
  // The protocol of every image command: the history's first step keeps the picture as it was, the
  // command changes it and records its step; on success the display copy goes, the size and the
  // layers follow (always with kImageGeometry), a still picture is marked modified and the view is
  // repainted.
  int RunImageCommand(const std::function<int(ImageCommandHost&)>& command, int flags = 0);
  // The host the image commands and the line-profile window are handed (view_command_host.*).
  ImageCommandHost& CommandHost();
  // The profile window forgets this view's host (the view is going).
  void DetachProfile();
  BOOL CmdCrop();
  // A quarter turn (90, 180, 270), or kRotateFree: the angle from the rotation dialog.
  BOOL CmdRotate(int angle);
  BOOL CmdFlipHorizontal();
  BOOL CmdFlipVertical();
  BOOL CmdInvert();
  BOOL CmdGrey();
  BOOL CmdScale();
  // Whether the guard of the table's row id lets it run now (the view's ImageCommandEnabled asks it);
  // runs it (FALSE when the guard, the filter-ready test or the operation stopped it).
  bool Enabled(UINT id) const;
  BOOL RunImageCommandId(UINT id);
  // 24-bit, or 8-bit with the identity grey table of 256 entries: what the OpenCV filters take.
  static bool IsFilterReady(const PackedDib* image);
  // Carries the shapes through a turn or mirror of the picture and records it in the last step.
  void MapShapesWithImage(const zv::layers::PixelMap& m);

  // ---- the undo history ----
  // Registers the view with the undo history ("Open" as step 1) once it has an image (the view's
  // EnsureHistory, which a live view leaves out).
  void RegisterHistory();
  // The undo history's answers (registered with the view).
  // index: the step shown (its pixel map), UINT32_MAX for the current picture again.
  int ApplyUndoStep(const PackedDib* image, uint64_t size, int origin_x, int origin_y, uint32_t index);
  // Edit > Undo / Redo: a step back or forward in this view's history exists.
  bool CanUndo() const;
  bool CanRedo() const;

  bool m_InHistory = false;
  int32_t m_OriginX = 0, m_OriginY = 0;   // the shown step's offset from the opened picture (crops)
  zv::layers::PixelMap m_StepMap;         // the opened picture's pixels in the shown step's picture

 private:
  void OnImageCommand(UINT id);
  void OnUpdateImageCommand(CCmdUI* ui);
  void OnEditUndo();
  void OnEditRedo();
  void OnUpdateEditUndo(CCmdUI* ui);
  void OnUpdateEditRedo(CCmdUI* ui);

  CScopeView* m_View;
  // The image commands' host of this view, made on first use.
  std::unique_ptr<ViewCommandHost> m_CommandHost;
  DECLARE_MESSAGE_MAP()
};
