/*
 * Turns a whole layer set into one checksummed block and back, and copied shapes into a clipboard
 * payload and back. A block starts with a 16-byte tag that tells its version, a 16-byte MD5 digest
 * and a 4-byte size; the counts, settings and layers follow. Parsing checks size, tag and digest
 * before it touches the set, then loads with events held back and reports once at the end. The
 * file functions wrap the memory ones, and pasting adds the shapes to a layer as one change.
 */
#include "app/layers/core/layer_block.h"

#include <cstring>
#include <memory>

#include "app/common/md5/md5.h"

namespace zv::layers {

namespace {

// The position of a tag plus one is the version of the block, so the order matters; writing uses
// the last.
const uint8_t kTags[5][16] = {
    {0x90, 0x53, 0xA2, 0xA5, 0x9A, 0xC8, 0x56, 0x47, 0xA9, 0xCE, 0x03, 0xA8, 0xF4, 0x2B, 0x2E, 0x6A},
    {0x8A, 0x3E, 0x26, 0x26, 0x15, 0xF6, 0x65, 0x4F, 0x87, 0x68, 0xC7, 0xD7, 0xDA, 0x92, 0xE9, 0x08},
    {0x4B, 0x96, 0x6D, 0xDC, 0x6C, 0x6E, 0x0C, 0x45, 0x88, 0xB6, 0xA9, 0x3C, 0x52, 0x44, 0x29, 0x48},
    {0xD3, 0x69, 0xA4, 0x10, 0x42, 0x37, 0x39, 0x47, 0x95, 0x6A, 0x0E, 0x2D, 0x8A, 0x55, 0x53, 0xBA},
    {0xE1, 0x02, 0xA1, 0x2E, 0xCF, 0x6B, 0xAE, 0x4F, 0x90, 0xA7, 0x72, 0x08, 0x80, 0x5E, 0xAD, 0xE6}};

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Far above any real block; a larger size field is damage, not a reason to allocate.

struct LoadingFlag {
  // While the flag is set, CLayerSet::Report sends nothing. The destructor clears it however the
  // scope is left.
  explicit LoadingFlag(LayerEnvironment& env) : env(env) { env.loading = true; }
  ~LoadingFlag() { env.loading = false; }
  LayerEnvironment& env;
};

}   // namespace

const char kShapeClipboardFormat[39] = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";

uint32_t GetLayerBlockSize(const CLayerSet& set) {
  // 36 bytes of header plus count, current index and stored word (4 each) and the pixel size (8).
  uint32_t n = 56;
  for (const auto& l : set.layers_) n += l->GetSaveSize();
  return n;
}

bool WriteLayerBlock(const CLayerSet& set, std::vector<uint8_t>& out, int32_t ox, int32_t oy) {
  uint32_t size = GetLayerBlockSize(set);
  out.clear();
  out.reserve(size);
  // Room for the header, which is filled in last because the digest needs the finished body.
  out.resize(36);
  ByteWriter w(out);
  w.I32(int32_t(set.layers_.size()));
  w.I32(set.current_index_);
  w.U32(set.stored_word_);
  w.F64(set.pixel_size_);
  for (const auto& l : set.layers_)
    if (!l->Save(w, ox, oy)) return false;
  // A mismatch means that a Save and its GetSaveSize disagree, and the stored size would be wrong.
  if (out.size() != size) return false;
  std::memcpy(out.data(), kTags[4], 16);
  // The size must be in place before hashing, since the digest covers everything from byte 32 on.
  out[32] = uint8_t(size), out[33] = uint8_t(size >> 8), out[34] = uint8_t(size >> 16), out[35] = uint8_t(size >> 24);
  MD5Digest(out.data() + 32, size - 32, out.data() + 16);
  return true;
}

bool ParseLayerBlock(CLayerSet& set, const uint8_t* block, size_t length) {
  if (!block || length < kLayerBlockHeader) return false;
  uint32_t size = ReadU32(block + 32);
  // The size comes from the data and bounds the hashing and reading below, so it is checked first.
  if (size < kLayerBlockHeader || size > length) return false;
  int version = 0;
  for (int v = 0; v < 5; ++v)
    if (std::memcmp(block, kTags[v], 16) == 0) version = v + 1;
  if (version == 0) {
    set.env_.services.ShowMessage("ids_layerdll_errorfile");
    return false;
  }
  uint8_t digest[16];
  MD5Digest(block + 32, size - 32, digest);
  if (std::memcmp(digest, block + 16, 16) != 0) {
    set.env_.services.ShowMessage("ids_layerdll_errordata");
    return false;
  }
  bool ok = true;
  {
    LoadingFlag loading(set.env_);
    set.RemoveAll();
    ByteReader r(block, size);
    r.Seek(36);
    int32_t count = 0, current = -1;
    uint32_t word = 0;
    // Blocks before version 5 hold no pixel size, so the set keeps its own.
    double pixel_size = set.pixel_size_;
    // A current index of -1 stands for no current layer.
    ok = r.I32(count) && r.I32(current) && r.U32(word) && count >= 0 && current >= -1;
    if (ok && version == 5) ok = r.F64(pixel_size);
    if (ok) {
      set.current_index_ = current;
      set.stored_word_ = word;
      set.pixel_size_ = pixel_size;
    }
    for (int32_t i = 0; ok && i < count; ++i) {
      auto layer = std::make_unique<CLayer>(&set);
      if (!layer->Load(r, uint8_t(version)))
        ok = false;
      else
        set.layers_.push_back(std::move(layer));
    }
    if (!ok) set.RemoveAll();
  }
  // Runs after the loading scope has closed, so that the events of the clean-up get out.
  if (!ok) return set.ReportDamagedData();
  // The stored index can be checked only now that the layers exist; one out of range leaves no
  // current layer.
  int32_t current = set.current_index_;
  if (current < 0 || current >= int32_t(set.layers_.size())) {
    set.current_ = nullptr, set.current_index_ = -1;
  } else {
    set.current_ = set.layers_[size_t(current)].get();
  }
  if (set.invalidate_view) set.invalidate_view();
  set.redraw_ = 1;
  set.Report(kEventLoaded, &set);
  return true;
}

bool SaveLayerBlock(const CLayerSet& set, std::FILE* file) {
  std::vector<uint8_t> block;
  if (!file || !WriteLayerBlock(set, block, 0, 0)) return false;
  return std::fwrite(block.data(), 1, block.size(), file) == block.size();
}

bool ReadLayerBlock(CLayerSet& set, std::FILE* file) {
  auto damaged = [&set] {
    set.env_.services.ShowMessage("ids_layerdll_errordata");
    return false;
  };
  if (!file) return false;
  uint8_t header[36];
  if (std::fread(header, 1, 36, file) != 36) return damaged();
  long pos = std::ftell(file);
  if (pos < 0 || std::fseek(file, 0, SEEK_END) != 0) return damaged();
  long end = std::ftell(file);
  if (end < 0 || std::fseek(file, pos, SEEK_SET) != 0) return damaged();
  // Counts the header already read: with pos 1036 and end 1236 the block may take 236 bytes.
  long available = end - pos + 36;
  uint32_t size = ReadU32(header + 32);
  // Tested before the allocation, so a damaged size cannot ask for more memory than the file
  // holds.
  if (available < 36 || size < 36 || size > uint64_t(available) || size > kMaxLayerBlockSize) return damaged();
  std::vector<uint8_t> block(size);
  std::memcpy(block.data(), header, 36);
  if (size > 36 && std::fread(block.data() + 36, 1, size - 36, file) != size - 36) return damaged();
  return ParseLayerBlock(set, block.data(), block.size());
}

std::vector<uint8_t> WriteClipboardPayload(const std::vector<Shape*>& shapes) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.Bytes(kShapeClipboardFormat, 39);
  w.I32(int32_t(shapes.size()));
  for (const Shape* s : shapes)
    if (!s->Save(w, 0, 0)) return {};
  return out;
}

bool ReadClipboardPayload(LayerEnvironment& env, const uint8_t* data, size_t size,
                          std::vector<std::unique_ptr<Shape>>& out) {
  out.clear();
  // 39 bytes of format text with its NUL and 4 of count.
  if (!data || size < 43 || std::memcmp(data, kShapeClipboardFormat, 39) != 0) return false;
  ByteReader r(data, size);
  r.Seek(39);
  int32_t count = 0;
  if (!r.I32(count) || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<Shape> s = CreateShapeFromRecord(env, r, 4);
    // A null shape with a healthy reader is an unknown record and is passed over; a failed reader
    // discards the shapes read so far.
    if (!r.Ok()) {
      out.clear();
      return false;
    }
    if (s) out.push_back(std::move(s));
  }
  return true;
}

int PasteShapes(CLayer& layer, const uint8_t* data, size_t size) {
  CLayerSet* set = layer.owner_;   // every layer is made by its set
  std::vector<std::unique_ptr<Shape>> shapes;
  if (!set || !ReadClipboardPayload(set->env_, data, size, shapes) || shapes.empty()) return 0;
  // Selection changes are made without reports here and in the loop, and Adopt sends no event, so
  // listeners get one event for the shapes and one for the selection.
  set->Select(nullptr, true, false);
  std::vector<int32_t> indices;
  for (auto& s : shapes) {
    indices.push_back(int32_t(layer.shapes_.size()));
    Shape* p = s.get();
    layer.Adopt(std::move(s));
    set->Select(p, false, true);
  }
  ShapeChangeInfo info{int32_t(indices.size()), layer.IndexInSet(), indices.data()};
  set->Report(kEventShapesAdded, &info);
  set->Report(kEventSelection, set);
  // pasted measurements are a change of the image: without this they are lost on close
  if (set->modified) set->modified();
  return int(indices.size());
}

}   // namespace zv::layers
