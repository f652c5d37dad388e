/*
 * Runs the undo history against a fake view and a fake list and compares pixels, rows and the
 * current index after each operation. The history reaches the view only through the callbacks:
 * recording a step copies the view's image, and going to a step calls Apply, which shows a copy of
 * the stored one. Rows and check marks arrive at FakeList through the list sink. The history is
 * global, so UrInit has to come before registering a view, and UrShutdown has to run while the
 * view and the list still exist.
 */
#include "app/views/edit/core/undo_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A view that shows one image; applying a step shows a copy of the step's image.
struct FakeView {
  // Owned by the view: Show replaces it with a duplicate and the destructor frees it, so callers
  // keep ownership of the images they pass in.
  PackedDib* shown = nullptr;
  int applied = -1;
  int applies = 0;
  bool refuse = false;
  std::vector<int> removed_objects;
  ~FakeView() { dib_free(shown); }
  // The old image is freed before the new one is copied, so image must not be the view's own shown
  // block.
  void Show(const PackedDib* image) {
    dib_free(shown);
    shown = image != nullptr ? dib_duplicate(image) : nullptr;
  }
};

// The open-copy callback receives no view pointer, so its result has to be kept in a global.
// TearDown frees it.
PackedDib* g_opened = nullptr;

// A refusal returns 0 before the image or applied changes, though the call is still counted. A
// step without an image is accepted and only records its index.
int Apply(void* v, const char16_t*, const PackedDib* image, uint64_t, int, int, int, uint32_t index) {
  auto* view = static_cast<FakeView*>(v);
  ++view->applies;
  if (view->refuse) return 0;
  if (image != nullptr) view->Show(image);
  view->applied = static_cast<int>(index);
  return 1;
}
// Puts an image back without touching applied, so a test can tell a restore from a step being
// applied.
int Restore(void* v, const PackedDib* image, uint64_t) {
  if (image == nullptr) return 0;
  static_cast<FakeView*>(v)->Show(image);
  return 1;
}
void OpenCopy(const PackedDib* image) {
  dib_free(g_opened);
  g_opened = image != nullptr ? dib_duplicate(image) : nullptr;
}
// Returns a fresh duplicate that belongs to the caller, or null when nothing is shown.
PackedDib* CopyImage(void* v) {
  auto* view = static_cast<FakeView*>(v);
  return view->shown != nullptr ? dib_duplicate(view->shown) : nullptr;
}
// Copies the indices and replaces the previous ones, so the vector holds the latest call alone, in
// the order it was given.
void RemoveObjects(void* v, int, const int* indices, int count) {
  static_cast<FakeView*>(v)->removed_objects.assign(indices, indices + count);
}

// The callbacks cast their void pointer to FakeView, so UrRegisterView must be given the address
// of a FakeView along with this table.
UrViewCallbacks Callbacks() {
  UrViewCallbacks cb;
  cb.cb_undo_apply_step = Apply;
  cb.cb_undo_restore_image = Restore;
  cb.cb_undo_open_copy = OpenCopy;
  cb.cb_undo_copy_image = CopyImage;
  cb.cb_undo_remove_objects = RemoveObjects;
  return cb;
}

// The list as the user reads it: "index name" per row, and the checked rows.
struct FakeList : UrListSink {
  // These vectors run in parallel, one entry per row; inserting and deleting change all three
  // together.
  std::vector<std::u16string> index, name;
  std::vector<bool> checked;
  void DeleteAllRows() override { index.clear(), name.clear(), checked.clear(); }
  void DeleteRow(int row) override {
    index.erase(index.begin() + row), name.erase(name.begin() + row), checked.erase(checked.begin() + row);
  }
  void InsertRow(int row, const char16_t* i, const char16_t* n) override {
    index.insert(index.begin() + row, i), name.insert(name.begin() + row, n),
        checked.insert(checked.begin() + row, false);
  }
  void SetIndexText(int row, const char16_t* i) override { index[row] = i; }
  // Walks through the whole list, so the earlier mark is cleared in the same pass, and a row
  // outside the list leaves nothing checked.
  void CheckOnly(int row) override {
    for (size_t r = 0; r < checked.size(); ++r) checked[r] = static_cast<int>(r) == row;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (size_t r = 0; r < index.size(); ++r)
      out.push_back(std::string(index[r].begin(), index[r].end()) + " " + std::string(name[r].begin(), name[r].end()) +
                    (checked[r] ? " *" : ""));
    return out;
  }
};

// A 4x3 grey image whose pixels all hold value.
PackedDib* Image(uint8_t value, int w = 4, int h = 3) {
  PackedDib* d = dib_create(w, h, 8);
  // Fills whole strides, including the padding at the end of each row, so that two images of equal
  // size and value also match byte for byte. The caller frees the result.
  std::memset(dib_bits(d), value, dib_stride(w, 8) * static_cast<size_t>(h));
  return d;
}
// Compares the complete blocks, header included. The sizes are compared first, so memcmp never
// reads past the shorter one.
bool SamePixels(const PackedDib* a, const PackedDib* b) {
  return a != nullptr && b != nullptr && dib_block_size(a) == dib_block_size(b) &&
         std::memcmp(a, b, dib_block_size(a)) == 0;
}

class UndoHistory : public ::testing::Test {
 protected:
  // The sink is set before the view is registered so that the list sees the first row. Each test
  // therefore starts with step 0, "Open", current and checked.
  void SetUp() override {
    UrInit();
    UrSetListSink(&list);
    PackedDib* first = Image(0);
    view.Show(first);
    dib_free(first);
    UrRegisterView(u"C:\\a.bmp", &view, Callbacks());
    UrActivateView(&view);
    ASSERT_EQ(UrRecordImageStep(&view, u"Open", view.shown), 1);
  }
  // Clears the sink, the allocator and the opened copy as well, so nothing that points into this
  // test carries over to the next.
  void TearDown() override {
    UrShutdown();
    UrSetListSink(nullptr);
    UrSetAllocator(nullptr);
    dib_free(g_opened);
    g_opened = nullptr;
  }
  // An image command: the view's image changes to value and the step is recorded.
  void Command(const char16_t* name, uint8_t value) {
    // Must run before the view changes: step 0 has no copy of its own yet, and this is the last
    // moment when the image it needs is still shown.
    UrSetInitialImage(&view, view.shown);
    PackedDib* img = Image(value);
    view.Show(img);
    dib_free(img);
    ASSERT_EQ(UrRecordImageStep(&view, name, view.shown), 1);
  }
  // Dereferences the lookup directly, so it may be used only while the view is registered.
  const UrViewEntry& Entry() { return *UrFindEntry(&view); }
  FakeView view;
  FakeList list;
};

TEST_F(UndoHistory, FreshImageHasOneCheckedRowAndCopyOpensTheShownImage) {
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open *"}));
  EXPECT_FALSE(UrCanStepBackward());
  EXPECT_FALSE(UrCanStepForward());
  EXPECT_TRUE(UrCanCopyStep());
  EXPECT_EQ(Entry().steps[0].image, nullptr);   // the copy of step 0 waits until it is needed
  UrCopyCurrentStep();
  EXPECT_TRUE(SamePixels(g_opened, view.shown));
  EXPECT_EQ(Entry().steps[0].image_size, dib_block_size(view.shown));
}

TEST_F(UndoHistory, BackwardRestoresExactPixelsAndANewCommandCutsTheLaterSteps) {
  Command(u"A", 10);
  // A copy is needed because the next Command frees the image now shown.
  PackedDib* after_a = dib_duplicate(view.shown);
  Command(u"B", 20);
  Command(u"C", 30);
  UrStepBackward();
  UrStepBackward();
  EXPECT_EQ(Entry().current, 1u);
  EXPECT_TRUE(SamePixels(view.shown, after_a));
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open", "2 A *", "3 B", "4 C"}));
  // Recorded at index 1, so steps 2 and 3 (B and C) are dropped and D takes index 2.
  Command(u"D", 40);
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open", "2 A", "3 D *"}));
  EXPECT_EQ(Entry().steps.size(), 3u);
  EXPECT_FALSE(UrCanStepForward());
  // all the way back: step 0 holds the image from before the first command
  UrGoToStep(0);
  EXPECT_EQ(dib_bits(view.shown)[0], 0);
  UrStepBackward();   // at step 0: nothing
  EXPECT_EQ(Entry().current, 0u);
  dib_free(after_a);
}

TEST_F(UndoHistory, RemovingRowsRenumbersTheRestAndAppliesTheNewCurrentStep) {
  for (uint8_t i = 1; i <= 5; ++i) Command(u"S", static_cast<uint8_t>(i * 10));
  UrGoToStep(3);
  ASSERT_EQ(view.applied, 3);
  EXPECT_TRUE(UrCanRemoveSteps({2, 3, 4}));
  // The steps hold the values 0, 10, 20, 30, 40 and 50, and index 3 is current. Removing 2 to 4
  // takes the current step away, so the one before the gap, index 1 with value 10, is applied, and
  // the step with value 50 moves from index 5 to 2.
  UrRemoveSelectedSteps({2, 3, 4});
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open", "2 S *", "3 S"}));
  EXPECT_EQ(Entry().current, 1u);
  EXPECT_EQ(view.applied, 1);
  EXPECT_EQ(dib_bits(view.shown)[0], 10);
  EXPECT_EQ(dib_bits(Entry().steps[2].image)[0], 50);
  // row 0 alone is never removed from an image history
  UrRemoveSelectedSteps({0});
  EXPECT_EQ(Entry().steps.size(), 3u);
}

TEST_F(UndoHistory, ARefusedStepLeavesIndexAndCheckMarkWhereTheyWere) {
  Command(u"A", 10);
  Command(u"B", 20);
  UrStepBackward();
  // From here Apply returns 0, so the index and the check mark may move only after the view has
  // accepted a step.
  view.refuse = true;
  UrStepForward();
  EXPECT_EQ(Entry().current, 1u);
  UrStepBackward();
  EXPECT_EQ(Entry().current, 1u);
  EXPECT_EQ(UrGoToStep(0), 0);
  EXPECT_EQ(Entry().current, 1u);
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open", "2 A *", "3 B"}));
  EXPECT_EQ(UrGoToStep(7), 0);   // no such row
  EXPECT_EQ(Entry().current, 1u);
}

TEST_F(UndoHistory, FailedCopyChangesNothingNotEvenTheRedoSteps) {
  Command(u"A", 10);
  Command(u"B", 20);
  UrStepBackward();
  struct : UrAllocator {
    void* Allocate(size_t) override { return nullptr; }
  } failing;
  UrSetAllocator(&failing);
  PackedDib* img = Image(99);
  // The copy has to succeed before the later steps are cut; otherwise a failed command would also
  // cost the user step B, which is reached again below.
  EXPECT_EQ(UrRecordImageStep(&view, u"C", img), 0);
  EXPECT_EQ(Entry().steps.size(), 3u);
  EXPECT_EQ(Entry().current, 1u);
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open", "2 A *", "3 B"}));
  // The allocator is a local object that is gone before TearDown runs, so it has to be taken out
  // here.
  UrSetAllocator(nullptr);
  UrStepForward();
  EXPECT_EQ(dib_bits(view.shown)[0], 20);
  dib_free(img);
}

TEST_F(UndoHistory, BadImagesAreRefusedAndSmallOnesRecorded) {
  EXPECT_EQ(UrRecordImageStep(&view, u"X", nullptr), 0);
  // The list's address serves as a view pointer that was never registered.
  EXPECT_EQ(UrRecordImageStep(&list, u"X", view.shown), 0);   // not a registered view
  // Images one pixel wide have rows that are mostly padding, which checks that sizes are computed
  // from the stride and not from the width.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 500}, std::pair{500, 1}}) {
    PackedDib* img = Image(7, w, h);
    ASSERT_EQ(UrRecordImageStep(&view, u"S", img), 1);
    EXPECT_EQ(Entry().steps.back().image_size, dib_block_size(img));
    EXPECT_TRUE(SamePixels(Entry().steps.back().image, img));
    dib_free(img);
  }
}

TEST_F(UndoHistory, AnImageTooLargeToCopyIsReportedAndTheHistoryStaysIntact) {
  // 30000 x 30000 pixels of 2 bytes each are 1.8e9 bytes. If even the source cannot be allocated,
  // the test is skipped, since that says nothing about the history.
  PackedDib* big = dib_create_for_writing(30000, 30000, 16);
  if (big == nullptr) GTEST_SKIP() << "no room for the 30000 x 30000 source image";
  Command(u"A", 10);
  // a heap that has no second 1.8 GB block
  struct : UrAllocator {
    // The limit of 2^30 bytes, about 1.07e9, refuses the copy of the big image but still serves
    // the small ones, so going back afterwards has to work.
    void* Allocate(size_t n) override { return n > (size_t{1} << 30) ? nullptr : dib_alloc(n); }
  } small_heap;
  UrSetAllocator(&small_heap);
  EXPECT_EQ(UrRecordImageStep(&view, u"Big", big), 0);
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open", "2 A *"}));
  UrStepBackward();
  EXPECT_EQ(dib_bits(view.shown)[0], 0);
  dib_free(big);
  UrSetAllocator(nullptr);
}

TEST_F(UndoHistory, CropOriginIsCarriedByTheFollowingSteps) {
  Command(u"Crop", 10);
  // Applies to the last step, index 1. Rotate is recorded after it and inherits 12, 34 without
  // setting anything itself.
  UrSetLastStepParams(&view, 12, 34);
  Command(u"Rotate", 20);
  EXPECT_EQ(Entry().steps[2].origin_x, 12);
  EXPECT_EQ(Entry().steps[2].origin_y, 34);
  // The pixel map of a turn is carried the same way; the steps before keep theirs.
  const int32_t turn[6] = {0, -1, 1, 0, 99, -12};
  UrSetLastStepMap(&view, turn);
  Command(u"Invert", 30);
  EXPECT_EQ(std::vector<int32_t>(Entry().steps[3].map, Entry().steps[3].map + 6),
            std::vector<int32_t>(turn, turn + 6));
  // Step 1 was recorded before the turn and still holds the identity map.
  EXPECT_EQ(std::vector<int32_t>(Entry().steps[1].map, Entry().steps[1].map + 6),
            (std::vector<int32_t>{1, 0, 0, 1, 0, 0}));
}

TEST_F(UndoHistory, RemoveLastStepAndRestoreCurrent) {
  UrRemoveLastStep(&view);   // one step: nothing
  EXPECT_EQ(Entry().steps.size(), 1u);
  Command(u"A", 10);
  Command(u"Filter", 20);
  // The removed step was the current one, so the history falls back to A and shows its image
  // again.
  UrRemoveLastStep(&view);
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Open", "2 A *"}));
  EXPECT_EQ(dib_bits(view.shown)[0], 10);
  PackedDib* preview = Image(77);
  view.Show(preview);   // a live preview replaced the image
  // The preview was never recorded, so the current step is still A and its stored image replaces
  // the preview.
  EXPECT_EQ(UrRestoreCurrent(&view), 1);
  EXPECT_EQ(dib_bits(view.shown)[0], 10);
  EXPECT_EQ(UrRestoreCurrent(&list), 0);
  dib_free(preview);
}

TEST_F(UndoHistory, ClosingTheLastViewEmptiesTheList) {
  Command(u"A", 10);
  UrUnregisterView(&view);
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_EQ(UrEntryCount(), 0u);
  EXPECT_FALSE(UrCanCopyStep());
}

TEST_F(UndoHistory, DragOfStepZeroStoresTheShownImageFirst) {
  // Step 0 normally has no stored image until one is needed; asking for it to be dragged makes the
  // copy. Index 1 does not exist and gives null.
  const UrStep* s = UrStepForDrag(0);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(SamePixels(s->image, view.shown));
  EXPECT_EQ(UrStepForDrag(1), nullptr);
}

TEST(UndoCountHistory, RemovingRowsRemovesTheirObjects) {
  UrInit();
  FakeList list;
  UrSetListSink(&list);
  FakeView view;
  UrRegisterView(u"count", &view, Callbacks());
  UrActivateView(&view);
  // These steps carry no image, which is why copying a step is refused below.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(UrRecordStep(&view, u"Split", nullptr, kUrCountStep), 1);
  EXPECT_FALSE(UrCanCopyStep());
  EXPECT_FALSE(UrCanRemoveSteps({0}));
  EXPECT_TRUE(UrCanRemoveSteps({0, 2}));
  UrRemoveSelectedSteps({2, 4});
  // Row n belongs to object n - 1, so rows 2 and 4 give objects 1 and 3. The higher index comes
  // first, so that removing it does not shift the lower one.
  EXPECT_EQ(view.removed_objects, (std::vector<int>{3, 1}));
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"1 Split", "2 Split", "3 Split *"}));
  // There is no fixture here, so the test has to end the history itself while its local list and
  // view still exist.
  UrShutdown();
  UrSetListSink(nullptr);
}

TEST(UndoNoHistory, EveryOperationDoesNothing) {
  FakeView view;
  // UrInit has not been called, so registering must have no effect; the count of 0 at the end
  // confirms that no entry was made.
  UrRegisterView(u"x", &view, Callbacks());
  EXPECT_EQ(UrRecordImageStep(&view, u"Open", view.shown), 0);
  EXPECT_EQ(UrRestoreCurrent(&view), 0);
  EXPECT_EQ(UrGoToStep(0), 0);
  UrStepBackward();
  UrRemoveLastStep(&view);
  EXPECT_EQ(UrEntryCount(), 0u);
}

}   // namespace
