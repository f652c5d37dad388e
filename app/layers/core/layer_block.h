// The layer block (the whole layer set of one image, stored after the picture of a TFT file) and the
// clipboard payload of copied shapes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/layers/core/layer_set.h"

namespace zv::layers {

constexpr uint32_t kLayerBlockHeader = 36;
// Far above any real block: a size field beyond it is damaged data, never an allocation.
constexpr uint32_t kMaxLayerBlockSize = 64u << 20;

uint32_t GetLayerBlockSize(const CLayerSet& set);
// Writes a version 5 block into out (resized to the block size), shapes relative to the origin.
bool WriteLayerBlock(const CLayerSet& set, std::vector<uint8_t>& out, int32_t ox, int32_t oy);
// Replaces the set's layers by the block's. A damaged block is refused with the error message; a block
// that fails before its body is read leaves the set as it was.
bool ParseLayerBlock(CLayerSet& set, const uint8_t* block, size_t length);
bool SaveLayerBlock(const CLayerSet& set, std::FILE* file);
bool ReadLayerBlock(CLayerSet& set, std::FILE* file);

// Clipboard payload: the format's text and NUL, the count and the records (version 4, origin 0,0).
extern const char kShapeClipboardFormat[39];
std::vector<uint8_t> WriteClipboardPayload(const std::vector<Shape*>& shapes);
// Reads the payload's shapes, made with the environment; false (nothing read) for foreign or truncated
// data. Unknown records are skipped.
bool ReadClipboardPayload(LayerEnvironment& env, const uint8_t* data, size_t size,
                          std::vector<std::unique_ptr<Shape>>& out);
// CLayer::Paste on a payload: adds the shapes to the layer, selects exactly them, reports events 10 and 14
// and calls the set's modified-callback. Answers the number of shapes added (none for a layer outside a set).
int PasteShapes(CLayer& layer, const uint8_t* data, size_t size);

}   // namespace zv::layers
