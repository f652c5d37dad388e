// The undo history of the image views: one linear list of steps per view, each image step a full
// copy of the image after a change. Portable: the pane's list and the views are reached through
// callbacks, so the history is tested without windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/image/core/dib.h"

// The view module's answers to the history, fixed at registration.
struct UrViewCallbacks {
  // Shows step index; nonzero when the view now shows it.
  int (*cb_undo_apply_step)(void* view, const char16_t* name, const PackedDib* image, uint64_t image_size, int kind,
                            int origin_x, int origin_y, uint32_t index) = nullptr;
  // Nonzero when the view took a copy of the image as its current image.
  int (*cb_undo_restore_image)(void* view, const PackedDib* image, uint64_t image_size) = nullptr;
  // Opens a copy of the image in a new image window (null: nothing opens).
  void (*cb_undo_open_copy)(const PackedDib* image) = nullptr;
  // A new heap copy (dib_alloc) of the view's current image, or null.
  PackedDib* (*cb_undo_copy_image)(void* view) = nullptr;
  // A view in count mode removes these objects (highest index first) from its count result.
  void (*cb_undo_remove_objects)(void* view, int kind, const int* indices, int count) = nullptr;
};

// The pane's list, row i standing for step i. The pane puts its list control behind this.
class UrListSink {
 public:
  virtual ~UrListSink() = default;
  virtual void DeleteAllRows() = 0;
  virtual void DeleteRow(int row) = 0;
  // A row with an empty first column, index_text in the second and name in the third.
  virtual void InsertRow(int row, const char16_t* index_text, const char16_t* name) = 0;
  virtual void SetIndexText(int row, const char16_t* index_text) = 0;
  // Clears the check mark of every row and checks row (none when row is negative).
  virtual void CheckOnly(int row) = 0;
};

constexpr int kUrImageStep = 0;
constexpr int kUrCountStep = 1;
constexpr size_t kUrNameLength = 80;     // with the terminating 0
constexpr size_t kUrLabelLength = 260;   // with the terminating 0

struct UrStep {
  int32_t kind = kUrImageStep;
  uint64_t image_size = 0;
  PackedDib* image = nullptr;   // owned (dib_alloc block)
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  // Where a pixel of the opened picture lies in this step's picture: x' = map[0] x + map[1] y + map[4],
  // y' = map[2] x + map[3] y + map[5] (crops, quarter turns and mirrors; inherited like the origin).
  int32_t map[6] = {1, 0, 0, 1, 0, 0};
  char16_t name[kUrNameLength] = {};
};

struct UrViewEntry {
  void* view = nullptr;
  char16_t label[kUrLabelLength] = {};
  uint32_t current = UINT32_MAX;
  std::vector<UrStep> steps;
  UrViewCallbacks callbacks;
};

// The view whose history the pane shows, and the pane's list.
extern void* g_UrActiveView;
void UrSetListSink(UrListSink* sink);
UrListSink* UrGetListSink();

void UrInit();
// Drops every entry and the history itself (tests and shut-down).
void UrShutdown();
bool UrExists();

void UrRegisterView(const char16_t* label, void* view, const UrViewCallbacks& callbacks);
void UrUnregisterView(void* view);
// 1 on success, 0 on failure (nothing changed: the copy is made before later steps are cut).
int UrRecordStep(void* view, const char16_t* name, const PackedDib* image, int kind);
int UrRecordImageStep(void* view, const char16_t* name, const PackedDib* image);
void UrSetInitialImage(void* view, const PackedDib* image);
void UrSetLastStepParams(void* view, int origin_x, int origin_y);
void UrSetLastStepMap(void* view, const int32_t map[6]);
void UrShowHistory(void* view);
void UrRemoveLastStep(void* view);
int UrRestoreCurrent(void* view);

// Empties the list, makes view the active one and shows its history (null: the list stays empty).
void UrActivateView(void* view);

// Moving through the active view's history.
bool UrCanStepBackward();
bool UrCanStepForward();
void UrStepBackward();
void UrStepForward();
int UrGoToStep(int row);

// Pane commands on the active view.
bool UrCanCopyStep();
// selected_rows: the rows selected in the list.
bool UrCanRemoveSteps(const std::vector<int>& selected_rows);
void UrRemoveSelectedSteps(const std::vector<int>& selected_rows);
void UrRemoveSelectedImageSteps(const std::vector<int>& selected_rows);
void UrRemoveSelectedCountSteps(const std::vector<int>& selected_rows);
void UrFillFirstImage(void* view);
void UrCopyCurrentStep();
// The image a drag of row offers (step 0 filled on demand for an image step): null when the row is
// no step, or the step holds no image.
const UrStep* UrStepForDrag(int row);

// Read access for the pane and tests.
const UrViewEntry* UrFindEntry(const void* view);
size_t UrEntryCount();

// The allocator of step copies (null: dib_alloc); tests hand a failing one and keep it alive while set.
class UrAllocator {
 public:
  virtual ~UrAllocator() = default;
  virtual void* Allocate(size_t bytes) = 0;
};
void UrSetAllocator(UrAllocator* allocator);
