// Frame-rectangle helpers of the delivery code and the colour CCD boards' remosaic.
#pragma once

#include <cstdint>

// Moves the ROI's rows to the start of the buffer as one packed image; nothing when the ROI is the whole
// frame or has no height.
void CropImageInPlace(uint8_t* buffer, int frameWidth, int frameHeight, int roiWidth, int roiHeight, int roiX, int roiY,
                      bool sixteenBit);

// Copies the ROI's rows of the source (rows of frameWidth pixels) to the destination, packed.
void CopyImageRect(const uint8_t* source, uint8_t* destination, int frameWidth, int roiWidth, int roiHeight, int roiX,
                   int roiY, bool sixteenBit);

// Turns a colour CCD sensor's raw 8-bit frame into a Bayer mosaic of phase "RGGB" of the same size
// (distinct buffers). False, with the destination untouched, for frames under 4 x 4.
bool RemosaicCcdFrame(const uint8_t* source, uint8_t* destination, int width, int height);
