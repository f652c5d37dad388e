/*
 * Saves a layer set to a byte block, loads it into a second set, and repeats the loading with
 * changed, patched, old-version and cut bytes. A block starts with a 16-byte tag and a 16-byte MD5
 * digest of all that follows from byte 32, where the size, the layer count and the current index
 * stand. Bytes changed without a new digest are refused before the target set is touched, while
 * bytes that Patch has digested again reach the body reader, whose failure leaves the set empty.
 * The recorded events and messages tell these outcomes apart.
 */
#include "app/layers/core/layer_block.h"

#include <cstring>

#include "app/common/md5/md5.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

class LayerBlockTest : public LayersTest {
 protected:
  void SetUp() override {
    LayersTest::SetUp();
    for (CLayerSet* s : {&src, &dst}) {
      s->image_rect_ = {0, 0, 500, 500};
      s->notify = [this](int32_t e, const void*) { events.push_back(e); };
      s->modified = [this] { ++modified; };
    }
    src.pixel_size_ = 1234.5;
    CLayer* a = src.AddLayer(u"first");
    a->AddShape(new Point(LayerState(), Pt{100, 50}));
    a->AddShape(new Rect(LayerState(), kSubEllipse, {1, 2, 30, 40}));
    CLayer* b = src.AddLayer(u"second");
    b->visible_ = 0;
    auto* t = new Text(LayerState(), Rc{5, 5, 60, 30});
    t->SetText(u"note");
    b->AddShape(t);
    // AddLayer has already made the second layer current, so this call changes nothing and the
    // layer stays hidden. A real change of the current layer would make it visible again and spoil
    // the hidden-layer check of the round trip.
    src.SetCurrentLayer(1);
    src.stored_word_ = 0xDEADBEEF;
    events.clear();
  }
  // The sets outlive the recorders below them: no report may reach those while the sets go.
  void TearDown() override {
    for (CLayerSet* s : {&src, &dst}) s->notify = nullptr, s->modified = nullptr;
    LayersTest::TearDown();
  }
  std::vector<uint8_t> Block(const CLayerSet& s) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(WriteLayerBlock(s, out, 0, 0));
    return out;
  }
  CLayerSet src{LayerState()}, dst{LayerState()};
  std::vector<int32_t> events;
  int modified = 0;
};

TEST_F(LayerBlockTest, EmptySetWritesThe56ByteBlock) {
  CLayerSet empty{LayerState()};
  auto b = Block(empty);
  ASSERT_EQ(b.size(), 56u);
  const uint8_t tag[] = {0xE1, 0x02, 0xA1, 0x2E, 0xCF, 0x6B, 0xAE, 0x4F,
                         0x90, 0xA7, 0x72, 0x08, 0x80, 0x5E, 0xAD, 0xE6};
  EXPECT_EQ(std::memcmp(b.data(), tag, 16), 0);
  // The size field counts the whole block, tag and digest included: 16 + 16 + 24 = 56. The digest
  // covers the last 24 bytes, the size field among them.
  EXPECT_EQ(b[32], 56);
  uint8_t md5[16];
  MD5Digest(b.data() + 32, 24, md5);
  EXPECT_EQ(std::memcmp(md5, b.data() + 16, 16), 0);
  ASSERT_TRUE(ParseLayerBlock(dst, b.data(), b.size()));
  EXPECT_TRUE(dst.layers_.empty());
  EXPECT_EQ(dst.current_index_, -1);
  EXPECT_EQ(events, (std::vector<int32_t>{kEventLoaded}));
}

TEST_F(LayerBlockTest, RoundTripKeepsEverything) {
  auto b = Block(src);
  EXPECT_EQ(b.size(), GetLayerBlockSize(src));
  ASSERT_TRUE(ParseLayerBlock(dst, b.data(), b.size()));
  // Saving the loaded set again compares all that the block carries in one step. The checks below
  // add what bytes cannot show, such as current_ pointing into dst's own layers.
  EXPECT_EQ(Block(dst), b);
  ASSERT_EQ(dst.layers_.size(), 2u);
  EXPECT_EQ(dst.current_index_, 1);
  EXPECT_EQ(dst.current_, dst.layers_[1].get());
  EXPECT_EQ(dst.layers_[1]->visible_, 0);   // a hidden current layer stays hidden
  EXPECT_EQ(dst.pixel_size_, 1234.5);
  EXPECT_EQ(dst.stored_word_, 0xDEADBEEFu);
  EXPECT_EQ(events, (std::vector<int32_t>{kEventLoaded}));   // nothing while loading
  EXPECT_TRUE(messages.empty());
}

TEST_F(LayerBlockTest, AnyChangedByteIsRefusedAndLeavesTheSet) {
  auto good = Block(src);
  ASSERT_TRUE(ParseLayerBlock(dst, good.data(), good.size()));
  for (size_t i = 16; i < good.size(); ++i) {
    if (i >= 32 && i < 36) continue;   // the size field: below
    auto b = good;
    // XOR with a non-zero value changes the byte whatever it held. Bytes 16 to 31 spoil the stored
    // digest, those from 36 on spoil the data it was made from; both end in the same single
    // message.
    b[i] ^= 0x5A;
    messages.clear();
    EXPECT_FALSE(ParseLayerBlock(dst, b.data(), b.size()));
    EXPECT_EQ(messages, (std::vector<std::string>{"ids_layerdll_errordata"})) << i;
    EXPECT_EQ(dst.layers_.size(), 2u);
  }
  auto b = good;
  b[0] ^= 1;
  messages.clear();
  EXPECT_FALSE(ParseLayerBlock(dst, b.data(), b.size()));
  EXPECT_EQ(messages, (std::vector<std::string>{"ids_layerdll_errorfile"}));
  b = good;
  b[32] += 1;   // size beyond the data in hand
  messages.clear();
  EXPECT_FALSE(ParseLayerBlock(dst, b.data(), b.size()));
  EXPECT_TRUE(messages.empty());
  // The size field ends at byte 36, so 35 bytes must be refused before it is read.
  EXPECT_FALSE(ParseLayerBlock(dst, good.data(), 35));
  EXPECT_EQ(dst.layers_.size(), 2u);
}

// Rewrites header words and the digest, as a consistent but damaged writer would.
void Patch(std::vector<uint8_t>& b, size_t at, int32_t v) {
  std::memcpy(b.data() + at, &v, 4);
  MD5Digest(b.data() + 32, uint32_t(b.size() - 32), b.data() + 16);
}

TEST_F(LayerBlockTest, DamagedBodiesEmptyTheSet) {
  auto good = Block(src);
  struct C {
    // A byte offset in the block: 36 is the layer count, 40 the current index. The first case
    // loads two layers into dst, so the second one has something to empty.
    size_t at;
    int32_t value;
    bool ok;
    int32_t current;
  } cases[] = {
      {40, 5, true, -1},     // current index past the layers: none
      {40, -2, false, -1},   // below -1: damaged
      {36, 3, false, -1},    // three layers claimed, two held
      {36, -1, false, -1},
  };
  for (const C& c : cases) {
    auto b = good;
    Patch(b, c.at, c.value);
    messages.clear();
    EXPECT_EQ(ParseLayerBlock(dst, b.data(), b.size()), c.ok);
    EXPECT_EQ(dst.current_index_, c.current);
    if (!c.ok) {
      EXPECT_TRUE(dst.layers_.empty());
      EXPECT_EQ(messages, (std::vector<std::string>{"ids_layerdll_errordata"}));
    }
  }
  auto b = good;
  // 56 header bytes, 136 for the head of the first layer and 4 for the record's length lead to the
  // kind at offset 196. The unknown kind adds its own message ahead of the one for the failed
  // load.
  Patch(b, 56 + 136 + 4, 14);   // the first record's kind becomes an unknown one
  messages.clear();
  EXPECT_FALSE(ParseLayerBlock(dst, b.data(), b.size()));
  EXPECT_EQ(messages, (std::vector<std::string>{"ids_layerdll_errorfile", "ids_layerdll_errordata"}));
}

// A version 1 or 2 block with one layer whose 8-bit name has 63 characters (or is `text`).
std::vector<uint8_t> OldBlock(int version, const char* text = nullptr) {
  static const uint8_t tags[2][16] = {
      {0x90, 0x53, 0xA2, 0xA5, 0x9A, 0xC8, 0x56, 0x47, 0xA9, 0xCE, 0x03, 0xA8, 0xF4, 0x2B, 0x2E, 0x6A},
      {0x8A, 0x3E, 0x26, 0x26, 0x15, 0xF6, 0x65, 0x4F, 0x87, 0x68, 0xC7, 0xD7, 0xDA, 0x92, 0xE9, 0x08}};
  std::vector<uint8_t> b(48, 0);
  std::memcpy(b.data(), tags[version - 1], 16);
  ByteWriter w(b);
  w.I32(0), w.I32(1);
  char name[64] = {};
  std::memset(name, 'n', 63);
  // strncpy pads with zeros up to 63 bytes, which wipes the rest of the 'n' filling; the last byte
  // stays zero as the terminator.
  if (text) std::strncpy(name, text, 63);
  w.Bytes(name, 64);
  // Version 1 has 212 further bytes after the name that the reader must step over; a non-zero
  // filling would show if they were taken for content.
  if (version == 1) b.resize(b.size() + 212, 0xCC);
  uint32_t size = uint32_t(b.size());
  int32_t one = 1, current = 0;
  std::memcpy(b.data() + 32, &size, 4);
  std::memcpy(b.data() + 36, &one, 4);
  std::memcpy(b.data() + 40, &current, 4);
  MD5Digest(b.data() + 32, size - 32, b.data() + 16);
  return b;
}

TEST_F(LayerBlockTest, OldVersionsKeepThePixelSize) {
  for (int v : {1, 2}) {
    dst.pixel_size_ = 77;
    auto b = OldBlock(v);
    ASSERT_TRUE(ParseLayerBlock(dst, b.data(), b.size())) << v;
    ASSERT_EQ(dst.layers_.size(), 1u);
    EXPECT_EQ(UnitsView(dst.layers_[0]->name_, 64).size(), 63u);
    EXPECT_EQ(dst.pixel_size_, 77);
  }
}

// Old names were written in the ANSI code page: 0x80 .. 0x9F are Windows-1252's characters.
TEST_F(LayerBlockTest, OldNamesAreDecodedAsWindows1252) {
  for (int v : {1, 2}) {
    // 0xB5 and 0xE9 lie above that range and keep their values; 0x81, which has no character in
    // the code page, becomes U+0081. The z ends the escape, as it is no hex digit.
    auto b = OldBlock(v, "\x80 \x85\x8A\x91\x92\x93\x94\x96\x97\x99\x9F \xB5\xE9 \x81z");
    ASSERT_TRUE(ParseLayerBlock(dst, b.data(), b.size())) << v;
    ASSERT_EQ(dst.layers_.size(), 1u);
    EXPECT_EQ(std::u16string(UnitsView(dst.layers_[0]->name_, 64)),
              u"\u20AC \u2026\u0160\u2018\u2019\u201C\u201D\u2013\u2014\u2122\u0178 \u00B5\u00E9 \u0081z")
        << v;
  }
}

TEST_F(LayerBlockTest, FileReaderChecksTheSize) {
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  ASSERT_TRUE(SaveLayerBlock(src, f));
  std::rewind(f);
  EXPECT_TRUE(ReadLayerBlock(dst, f));
  EXPECT_EQ(dst.layers_.size(), 2u);
  // a size field far beyond the file
  std::rewind(f);
  uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::fseek(f, 32, SEEK_SET);
  std::fwrite(huge, 1, 4, f);
  std::rewind(f);
  messages.clear();
  EXPECT_FALSE(ReadLayerBlock(dst, f));
  // The in-memory parser refuses an oversized size field silently, but the file reader reports it.
  EXPECT_EQ(messages, (std::vector<std::string>{"ids_layerdll_errordata"}));
  EXPECT_EQ(dst.layers_.size(), 2u);
  std::fclose(f);
}

TEST_F(LayerBlockTest, ClipboardCopyAndPaste) {
  std::vector<Shape*> picked;
  for (auto& l : src.layers_)
    for (auto& s : l->shapes_) picked.push_back(s.get());
  auto payload = WriteClipboardPayload(picked);
  // 43 is the 38 characters of the tag, its terminator and a 4-byte count. The records of the
  // point, the ellipse and the text follow; the last takes 303 bytes plus 2 for each of the 4
  // units of "note".
  ASSERT_EQ(payload.size(), 43u + 201 + 225 + 311);
  EXPECT_EQ(std::memcmp(payload.data(), "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}", 39), 0);
  EXPECT_EQ(payload[39], 3);
  CLayer* target = dst.AddLayer(u"t");
  target->AddShape(new Point(LayerState(), Pt{1, 1}));
  dst.SetCurrentLayer(0);
  events.clear();
  modified = 0;   // making the layer current counted as a change
  EXPECT_EQ(PasteShapes(*target, payload.data(), payload.size()), 3);
  ASSERT_EQ(target->shapes_.size(), 4u);
  EXPECT_EQ(target->shapes_[1]->rect_, (Rc{100, 50, 100, 50}));
  EXPECT_EQ(dst.selection_->selected.size(), 3u);
  EXPECT_EQ(dst.selection_->selected[0], target->shapes_[1].get());
  EXPECT_EQ(modified, 1);   // the image is marked modified
  EXPECT_EQ(events.back(), kEventSelection);
  // foreign and truncated data paste nothing
  auto foreign = payload;
  foreign[1] = 'X';
  EXPECT_EQ(PasteShapes(*target, foreign.data(), foreign.size()), 0);
  // The missing byte damages just the text, the last record, yet the two whole records before it
  // are not pasted either.
  EXPECT_EQ(PasteShapes(*target, payload.data(), payload.size() - 1), 0);
  EXPECT_EQ(target->shapes_.size(), 4u);
}

}   // namespace
}   // namespace zv::layers
