// Copied shapes through the Windows clipboard between two layer sets, and damaged data refused.
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/layers/core/layer_block.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_clipboard.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// 38 characters and a terminator, the 39 bytes that open the payload. The record count follows at
// bytes 39 to 42 and the first record's length at 43.
const char kFormatText[] = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";

// Gives each test a source set with a point, a rectangle and a scale bar, and a target set with
// one point whose callbacks record what a paste reports. Both sets use the same hidden window,
// which also opens the clipboard.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    BuildSystemUnits(nullptr, 0);
    ASSERT_NE(RegisterShapeClipboardFormat(), 0u);
    EXPECT_EQ(RegisterShapeClipboardFormat(), ShapeClipboardFormat());   // registered once
    window_ = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    for (CLayerSet* s : {&from_, &to_}) {
      s->image_rect_ = {0, 0, 500, 500};
      s->selection_->active = 1;
      s->view_window_ = window_;
    }
    to_.notify = [this](int32_t e, const void* data) {
      events_.push_back(e);
      if (e == kEventShapesAdded) {
        auto* info = static_cast<const ShapeChangeInfo*>(data);
        // The indices are copied during the callback, so the test does not depend on how long the
        // caller keeps the array.
        added_.assign(info->indices, info->indices + info->count);
      }
    };
    to_.modified = [this] { ++modified_; };
    CLayer* a = from_.AddLayer(u"a");
    for (Shape* s :
         {static_cast<Shape*>(new Point(LayerState(), Pt{100, 50})), static_cast<Shape*>(new Rect(LayerState(), kSubRect, {1, 2, 30, 40})),
          static_cast<Shape*>(new Scalebar(LayerState(), Pt{200, 300}, 0, 120))})
      a->AddShape(s);
    CLayer* b = to_.AddLayer(u"b");
    b->AddShape(new Point(LayerState(), Pt{7, 7}));
    // Building the target layer may itself report a modification; from here on only the test's own
    // actions count.
    modified_ = 0;
  }
  void TearDown() override {
    to_.notify = nullptr, to_.modified = nullptr;   // the sets outlive the recorders below them
    DestroyWindow(window_);
  }

  // Puts raw bytes on the clipboard under the shapes' format.
  void PutRaw(const std::vector<uint8_t>& bytes) {
    // The clipboard requires movable global memory.
    HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_NE(m, nullptr);
    std::memcpy(GlobalLock(m), bytes.data(), bytes.size());
    GlobalUnlock(m);
    ASSERT_TRUE(OpenClipboard(window_));
    EmptyClipboard();
    // On success the system owns the memory, so it is not freed here.
    ASSERT_NE(SetClipboardData(ShapeClipboardFormat(), m), nullptr);
    CloseClipboard();
  }
  std::vector<uint8_t> GetRaw() {
    std::vector<uint8_t> out;
    if (!OpenClipboard(window_)) return out;
    if (HANDLE h = GetClipboardData(ShapeClipboardFormat())) {
      auto* p = static_cast<const uint8_t*>(GlobalLock(h));
      // The handle remains the clipboard's, so the bytes are copied out before CloseClipboard.
      out.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }

  HWND window_ = nullptr;
  CLayerSet from_{LayerState()}, to_{LayerState()};
  std::vector<int32_t> events_, added_;
  int modified_ = 0;
};

// Selects the shapes in an order that differs from their order in the layer, which shows that the
// payload and the paste follow the selection: layer indices 2, 0, 1 arrive as bar, point,
// rectangle.
TEST_F(ClipboardTest, CopiedShapesPasteIntoAnotherSetAtTheirPlaces) {
  CLayer& a = *from_.current_;
  from_.Select(a.shapes_[2].get(), false, false);   // selection order: bar, point, rectangle
  from_.Select(a.shapes_[0].get(), false, true);
  from_.Select(a.shapes_[1].get(), false, true);
  ASSERT_TRUE(CopyShapesToClipboard(from_, window_));
  EXPECT_TRUE(CanPasteShapes());
  std::vector<uint8_t> raw = GetRaw();
  // 39 text bytes and 4 count bytes make 43, and the three records bring the minimum to 694. It is
  // a lower bound because GlobalSize may report more than was asked for.
  ASSERT_GE(raw.size(), 43u + 225 + 201 + 225);
  EXPECT_EQ(std::memcmp(raw.data(), kFormatText, 39), 0);
  EXPECT_EQ(raw[39], 3);

  CLayer& b = *to_.current_;
  // Gives the target a selection before the paste, so the check on the selected shapes also proves
  // that this point is no longer among them.
  to_.Select(b.shapes_[0].get(), false, false);
  events_.clear();
  EXPECT_EQ(PasteShapesFromClipboard(b, window_), 3);
  ASSERT_EQ(b.shapes_.size(), 4u);
  // The target's own point holds index 0, so the pasted shapes take 1 to 3.
  EXPECT_EQ(added_, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(events_, (std::vector<int32_t>{kEventSelection, kEventShapesAdded, kEventSelection}));
  EXPECT_EQ(modified_, 1);   // a paste marks the image modified
  EXPECT_EQ(b.shapes_[1]->GetKind(), kScalebar);
  EXPECT_EQ(b.shapes_[2]->rect_, (Rc{100, 50, 100, 50}));
  EXPECT_EQ(b.shapes_[3]->rect_, (Rc{1, 2, 30, 40}));
  std::vector<Shape*> pasted{b.shapes_[1].get(), b.shapes_[2].get(), b.shapes_[3].get()};
  EXPECT_EQ(to_.selection_->selected, pasted);   // exactly the pasted shapes
  // the same block pastes again
  EXPECT_EQ(PasteShapesFromClipboard(b, window_), 3);
  EXPECT_EQ(b.shapes_.size(), 7u);
}

// The three raw bytes serve as a marker: a copy that emptied the clipboard before noticing the
// empty selection would lose them.
TEST_F(ClipboardTest, NothingSelectedLeavesTheClipboardAlone) {
  PutRaw({1, 2, 3});
  from_.Select(nullptr, false, false);
  EXPECT_FALSE(CopyShapesToClipboard(from_, window_));
  EXPECT_EQ(GetRaw(), (std::vector<uint8_t>{1, 2, 3}));
}

// Starts from one valid payload and spoils a single aspect in each case. Every variant must add no
// shape, send no event and leave the modified mark alone.
TEST_F(ClipboardTest, DamagedClipboardDataPastesNothing) {
  std::vector<Shape*> all;
  for (auto& s : from_.current_->shapes_) all.push_back(s.get());
  const std::vector<uint8_t> good = WriteClipboardPayload(all);
  // The changes below index into the payload, so an empty one has to stop the test here.
  ASSERT_FALSE(good.empty());
  auto with = [&](auto change) {
    // Each case changes its own copy, so the damage does not add up from case to case.
    std::vector<uint8_t> v = good;
    change(v);
    return v;
  };
  // Byte 5 lies inside the format text and byte 38 is its terminator. In the little-endian count,
  // FF FF FF 7F is 2147483647, while 80 in byte 42 sets the sign bit and turns the count of 3 into
  // -2147483645.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"foreign text", with([](auto& v) { v[5] = 'x'; })},
      {"no terminator", with([](auto& v) { v[38] = '!'; })},
      {"text only", with([](auto& v) { v.resize(39); })},
      {"cut in the last record", with([](auto& v) { v.resize(v.size() - 30); })},
      {"more records than data", with([](auto& v) { v[39] = 200; })},
      {"huge count", with([](auto& v) { v[39] = v[40] = v[41] = 0xFF, v[42] = 0x7F; })},
      {"negative count", with([](auto& v) { v[42] = 0x80; })},
      {"record length past the end", with([](auto& v) { v[43] = v[44] = v[45] = 0xFF, v[46] = 0x7F; })},
  };
  CLayer& b = *to_.current_;
  for (const auto& c : cases) {
    PutRaw(c.bytes);
    // Reset in each round, so a failure in one case is not reported again by the next.
    events_.clear();
    modified_ = 0;
    EXPECT_EQ(PasteShapesFromClipboard(b, window_), 0) << c.what;
    // The one shape is the point added in SetUp.
    EXPECT_EQ(b.shapes_.size(), 1u) << c.what;
    EXPECT_TRUE(events_.empty()) << c.what;
    EXPECT_EQ(modified_, 0) << c.what;
  }
}

}   // namespace
}   // namespace zv::layers
