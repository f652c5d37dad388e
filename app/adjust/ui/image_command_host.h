// What an image command asks of the window whose image it changes: the image itself, its undo steps,
// a repaint, the samples along its profile line and a new window for a picture. The image view
// implements it; the commands and their dialogs are handed one and keep it no longer than they run
// (the line-profile window until the view detaches it).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/image/core/dib.h"

class ImageCommandHost {
 public:
  // The image the commands change; operations that change size or depth replace the block.
  virtual PackedDib*& Image() = 0;
  // Appends an undo step holding its own copy of image and the text; the caller keeps its image.
  // Nonzero when the step was recorded.
  virtual int RecordStep(const WCHAR* step, const PackedDib* image) = 0;
  // Replaces the image by a fresh copy of the current undo step's image; nonzero on success.
  virtual int RevertImage() = 0;
  // Removes the last undo step.
  virtual void DropLastStep() = 0;
  // Drops the display copy and repaints.
  virtual void Refresh() = 0;
  // Fills the colours (0x00BBGGRR) along the profile line; nonzero when there is one.
  virtual int ProfileSamples(std::vector<uint32_t>* samples) = 0;
  // Opens a copy of image in a new image window; the caller keeps its image.
  virtual void OpenNewImage(const PackedDib* image) = 0;

 protected:
  ~ImageCommandHost() = default;
};
