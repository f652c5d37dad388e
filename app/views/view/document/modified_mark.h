// The "*" mark of a view's picture: what sets it, what takes it away and the digest of the pixels the
// picture's file holds, which it follows. The document holds one and the view's kind chooses its form
// when the view is made: a still picture's mark (CStillPictureMark) does the work; the pictures of
// live, video and SER windows carry no mark (CModifiedMark itself), so no caller asks which kind of
// window it serves.
#pragma once

#include <cstdint>

class CScopeView;

class CModifiedMark {
 public:
  explicit CModifiedMark(CScopeView* view) : m_View(view) {}
  CModifiedMark(const CModifiedMark&) = delete;
  CModifiedMark& operator=(const CModifiedMark&) = delete;
  virtual ~CModifiedMark() = default;

  // The picture changed (a command, a new picture, a resolution, a dialog's result): it is marked,
  // unless its pixels are again those of its file (every step undone, a dialog cancelled).
  virtual void AfterChange() {}
  // An undo or redo step was taken back to. A picture without the mark still counts as changed, so
  // closing its window asks.
  virtual void AfterHistoryStep();
  // Counting drew its labels into the picture.
  virtual void AfterCountRendering() {}
  // The picture was cropped: the shapes moved with it are the user's to save too.
  virtual void AfterCrop() {}
  // The picture now holds what its file holds (opened or saved); Forget: there is no such file.
  virtual void RememberFile() {}
  virtual void Forget() {}
  // A write saved the picture: the mark goes.
  virtual void AfterImageWritten() {}

 protected:
  CScopeView* m_View;
};

class CStillPictureMark : public CModifiedMark {
 public:
  using CModifiedMark::CModifiedMark;

  void AfterChange() override;
  void AfterHistoryStep() override { AfterChange(); }   // the step taken back to may be the file's picture
  void AfterCountRendering() override;
  void AfterCrop() override;
  void RememberFile() override;
  void Forget() override { m_HasFilePixels = false; }
  void AfterImageWritten() override;

 private:
  // A digest of the pixels the file holds, when the picture came from a file or was saved to one.
  uint64_t m_FilePixels = 0;
  bool m_HasFilePixels = false;
};
