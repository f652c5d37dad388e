// Parses arbitrary bytes as a layer block (with a correct digest, so that the body is reached) and,
// when it loads, writes and parses it again.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/common/md5/md5.h"
#include "app/layers/core/draw_surface.h"
#include "app/layers/core/layer_block.h"

using namespace zv::layers;

namespace {
// Draws into nothing, so that drawing, labels and handles of loaded shapes run too.
class NullSurface : public DrawSurface {
 public:
  bool SetPen(const LogPen&) override { return true; }
  bool SetBrush(const LogBrush*) override { return true; }
  void Line(Pt, Pt) override {}
  void Rectangle(const Rc&) override {}
  void Ellipse(const Rc&) override {}
  void Polygon(const Pt*, int) override {}
  void Polyline(const Pt*, int) override {}
  void Arc(const Rc&, Pt, Pt) override {}
  void InvertSquare(const Rc&) override {}
  // A fixed 7 by 12 for each UTF-16 unit keeps label sizes the same from run to run: a text of 10
  // units measures 70 by 12, an empty one 0 by 12.
  bool MeasureText(std::u16string_view t, int32_t& w, int32_t& h) override {
    w = int32_t(t.size()) * 7, h = 12;
    return true;
  }
  void Text(std::u16string_view, const Rc&, uint32_t, uint32_t) override {}
  void Frame(const Rc&, uint32_t) override {}
};
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> block(data + 1, data + size);
  // Tag, digest and size field fill the first 36 bytes (16 + 16 + 4), so a shorter block has no
  // room for the writes below and goes to the parser as it came.
  if ((data[0] & 1) && block.size() >= 36) {
    // choose the version tag from the first byte and make size and digest agree with the data
    static const uint8_t tag5[16] = {0xE1, 0x02, 0xA1, 0x2E, 0xCF, 0x6B, 0xAE, 0x4F,
                                     0x90, 0xA7, 0x72, 0x08, 0x80, 0x5E, 0xAD, 0xE6};
    static const uint8_t tag3[16] = {0x4B, 0x96, 0x6D, 0xDC, 0x6C, 0x6E, 0x0C, 0x45,
                                     0x88, 0xB6, 0xA9, 0x3C, 0x52, 0x44, 0x29, 0x48};
    static const uint8_t tag1[16] = {0x90, 0x53, 0xA2, 0xA5, 0x9A, 0xC8, 0x56, 0x47,
                                     0xA9, 0xCE, 0x03, 0xA8, 0xF4, 0x2B, 0x2E, 0x6A};
    // Bit 0 of the first byte asks for sealing, bits 1 and 2 choose the tag: 0x01 gives tag1, 0x03
    // gives tag3, 0x05 and 0x07 both give tag5.
    const uint8_t* tag = (data[0] & 6) == 0 ? tag1 : (data[0] & 6) == 2 ? tag3 : tag5;
    std::memcpy(block.data(), tag, 16);
    // The digest covers everything from offset 32, size field included, so the size has to be
    // stored first. For a block of 100 bytes, n is 100 and the digest of the last 68 bytes goes to
    // offsets 16 to 31.
    uint32_t n = uint32_t(block.size());
    std::memcpy(block.data() + 32, &n, 4);
    MD5Digest(block.data() + 32, n - 32, block.data() + 16);
  }
  CLayerSet set{LayerState()};
  set.image_rect_ = {0, 0, 4000, 3000};
  if (ParseLayerBlock(set, block.data(), block.size())) {
    std::vector<uint8_t> again;
    // Writing is allowed to fail, but a block that was written must load into a fresh set.
    if (WriteLayerBlock(set, again, 0, 0)) {
      CLayerSet copy{LayerState()};
      if (!ParseLayerBlock(copy, again.data(), again.size())) __builtin_trap();
    }
    // Borrowed pointers: the shapes stay owned by the layers of set, which must outlive this list.
    std::vector<Shape*> shapes;
    for (auto& l : set.layers_)
      for (auto& s : l->shapes_) {
        double v;
        PtD p, q;
        s->GetPerimeter(v), s->GetArea(v), s->GetAngle(v), s->GetCenter(p), s->GetCenters(p, q), s->GetDistance(v);
        s->HitTest({10, 10});
        NullSurface dc;
        s->Draw(dc);
        s->DrawHandles(dc);
        s->CalcLabelRect(dc);
        PropertyRecord rec;
        rec.request = 7;
        s->GetProperties(rec);
        MeasureRow row;
        l->GetMeasureRow(0, row);
        shapes.push_back(s.get());
      }
    std::vector<uint8_t> clip = WriteClipboardPayload(shapes);
    std::vector<std::unique_ptr<Shape>> back;
    ReadClipboardPayload(LayerState(), clip.data(), clip.size(), back);
  }
  std::vector<std::unique_ptr<Shape>> pasted;
  // The clipboard reader also gets the raw input, first byte included, whether or not the block
  // above loaded.
  ReadClipboardPayload(LayerState(), data, size, pasted);
  return 0;
}
