// The layer block through the framework's file object (the plain TFT file's way).
#pragma once

#include "platform/afx/afx.h"

namespace zv::layers {

class CLayerSet;

// SaveLayerBlockCFile: the version 5 block (origin 0,0) at the file's position; false when a shape
// cannot be saved or the file fails.
bool SaveLayerBlockCFile(const CLayerSet& set, CFile& file);
// ReadLayerBlockCFile: reads the block at the file's position and parses it. A short block, or a size
// beyond the file's end, gives "ids_layerdll_errordata"; a failing file gives false without a message.
bool ReadLayerBlockCFile(CLayerSet& set, CFile& file);

}   // namespace zv::layers
