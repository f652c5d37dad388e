// The capture information inside the file information block that travels with an image. The blocks
// themselves (ImageFileInfo, CaptureInfo, PackedCaptureInfo) are the image-codec library's contract.
#pragma once

#include "platform/pictio/picture_block.h"

// Copies the flag, the exposure, the capture time and the model name (never the codec's bytes 29 and
// 30); 0 and nothing copied when the source holds no capture information (or either block is null).
int capture_info_copy(ImageFileInfo* dst, const ImageFileInfo* src);
int capture_info_pack(PackedCaptureInfo* dst, const ImageFileInfo* src);
// Nothing for a null source or a flag of 0.
void capture_info_unpack(ImageFileInfo* dst, const PackedCaptureInfo* src);
