// The layer block through the framework's file object: written and read in the middle of a file,
// short and oversized blocks refused with the message, failing files refused without one.
#include <windows.h>

#include <string>
#include <vector>

#include "app/layers/core/layer_block.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_file.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// Saves a small layer set into a scratch file and reads it back into a second set through the file
// object. SetUp gives src_ one layer with two shapes and creates the file; WriteFile then puts ten
// bytes before the block, so readers have to seek to 10. The message hook collects keys in
// messages, which separates damaged data, reported with a key, from a failing file, reported by
// the return value alone. size_ holds the block's length once WriteFile has run.
class LayerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    BuildSystemUnits(nullptr, 0);
    LayerState().services.message = [this](const char* key) { messages.push_back(key); };
    WCHAR dir[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // With 0 as the number the system picks an unused name and creates the empty file, which
    // TearDown deletes.
    GetTempFileNameW(dir, L"zvl", 0, name);
    path_ = reinterpret_cast<const char16_t*>(name);
    CLayer* l = src_.AddLayer(u"one");
    l->AddShape(new Point(LayerState(), Pt{3, 4}));
    l->AddShape(new Rect(LayerState(), kSubEllipse, {0, 0, 20, 10}));
    src_.pixel_size_ = 5000;
  }
  void TearDown() override {
    DeleteFileW(Path());
    // The hook captured this fixture, so it must not outlive it.
    LayerState().services.message = nullptr;
  }
  // prefix bytes, the block, suffix bytes
  void WriteFile(size_t cut = 0) {
    // Written to memory first: this gives the block's length, and the bytes for a shortened file.
    std::vector<uint8_t> block;
    ASSERT_TRUE(WriteLayerBlock(src_, block, 0, 0));
    CFile f(Path(), CFile::modeCreate | CFile::modeWrite);
    f.Write("0123456789", 10);
    if (cut == 0) {
      ASSERT_TRUE(SaveLayerBlockCFile(src_, f));
      f.Write("tail", 4);
    } else {
      // The last cut bytes are left off and no tail follows, so the file ends inside the block.
      f.Write(block.data(), UINT(block.size() - cut));
    }
    size_ = block.size();
  }
  std::u16string path_;
  LPCWSTR Path() const { return reinterpret_cast<LPCWSTR>(path_.c_str()); }
  CLayerSet src_{LayerState()}, dst_{LayerState()};
  std::vector<std::string> messages;
  size_t size_ = 0;
};

TEST_F(LayerFileTest, BlockReadsBackFromTheMiddleOfAFile) {
  WriteFile();
  CFile f(Path(), CFile::modeRead);
  f.Seek(10, CFile::begin);
  ASSERT_TRUE(ReadLayerBlockCFile(dst_, f));
  // The reader must stop before "tail", since other data may follow a block.
  EXPECT_EQ(f.GetPosition(), 10 + size_);   // left right after the block
  ASSERT_EQ(dst_.layers_.size(), 1u);
  EXPECT_EQ(dst_.layers_[0]->shapes_.size(), 2u);
  EXPECT_EQ(dst_.pixel_size_, 5000);
  std::vector<uint8_t> a, b;
  // Writing both sets again and comparing the bytes covers everything a block stores, beyond the
  // few members checked above.
  WriteLayerBlock(src_, a, 0, 0);
  WriteLayerBlock(dst_, b, 0, 0);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LayerFileTest, ShortOrOversizedBlocksAreDamagedData) {
  // A layer already in the target set reveals a failed read that clears or replaces it.
  dst_.AddLayer(u"kept");
  const struct {
    const char* what;
    size_t cut;
  } cases[] = {{"one byte short", 1}, {"half the header", 0}, {"nothing", 0}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    messages.clear();
    if (i == 0) {
      WriteFile(cases[i].cut);
    } else {
      CFile f(Path(), CFile::modeCreate | CFile::modeWrite);
      f.Write("0123456789abcdefghijklmnop", i == 1 ? 28 : 10);
    }
    CFile f(Path(), CFile::modeRead);
    f.Seek(10, CFile::begin);
    EXPECT_FALSE(ReadLayerBlockCFile(dst_, f)) << cases[i].what;
    EXPECT_EQ(messages, (std::vector<std::string>{"ids_layerdll_errordata"})) << cases[i].what;
    ASSERT_EQ(dst_.layers_.size(), 1u) << cases[i].what;   // the set is as it was
  }
  // a size field claiming 4 GB is refused before anything is allocated
  std::vector<uint8_t> block;
  WriteLayerBlock(src_, block, 0, 0);
  // This block starts at the beginning of the file, so the read below needs no seek.
  block[32] = block[33] = block[34] = block[35] = 0xFF;
  {
    CFile f(Path(), CFile::modeCreate | CFile::modeWrite);
    f.Write(block.data(), UINT(block.size()));
  }
  messages.clear();
  CFile f(Path(), CFile::modeRead);
  EXPECT_FALSE(ReadLayerBlockCFile(dst_, f));
  EXPECT_EQ(messages, (std::vector<std::string>{"ids_layerdll_errordata"}));
}

TEST_F(LayerFileTest, FailingFilesGiveFalseWithoutAMessage) {
  WriteFile();
  {
    // Opened without modeCreate, so the intact block is still there and the access mode alone
    // makes the read fail.
    CFile f(Path(), CFile::modeWrite);   // cannot be read
    EXPECT_FALSE(ReadLayerBlockCFile(dst_, f));
  }
  {
    CFile f(Path(), CFile::modeRead);   // cannot be written
    EXPECT_FALSE(SaveLayerBlockCFile(src_, f));
  }
  EXPECT_TRUE(messages.empty());
}

}   // namespace
}   // namespace zv::layers
