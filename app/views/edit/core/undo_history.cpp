/*
 * Keeps a linear list of steps for each registered view and moves a current index through it,
 * driving the view through its callbacks and the pane's list through the sink. UrInit has to run
 * before views register, and UrActivateView picks the view that the stepping and pane commands
 * work on. Recording cuts the steps after the current one and appends the new one. The first image
 * step is stored without pixels, which UrSetInitialImage or UrFillFirstImage supplies later.
 * Entries own their image blocks, and removing a step frees its block.
 */
#include "app/views/edit/core/undo_history.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

void* g_UrActiveView = nullptr;

namespace {

// Null until UrInit and again after UrShutdown; lookups then find nothing, so recording answers 0.
std::vector<UrViewEntry>* UrHistory = nullptr;
UrListSink* g_sink = nullptr;
UrAllocator* g_alloc = nullptr;

std::u16string IndexText(size_t row) {
  std::u16string out;
  for (char c : std::to_string(row + 1)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Copies at most n - 1 units and fills the rest with zeros, so a name of 100 units in an 80-unit
// field keeps its first 79. A null src gives an empty text.
void CopyText(char16_t* dst, size_t n, const char16_t* src) {
  size_t i = 0;
  if (src != nullptr)
    for (; i + 1 < n && src[i] != 0; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
}

// One allocation and one block copy of the block's recorded size; null when it cannot be made.
PackedDib* CopyBlock(const PackedDib* image, size_t size) {
  // FreeStep returns the block with dib_free whichever branch made it, so an installed allocator
  // has to hand out blocks that dib_free accepts.
  void* copy = g_alloc != nullptr ? g_alloc->Allocate(size) : dib_alloc(size);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, image, size);
  return static_cast<PackedDib*>(copy);
}

void FreeStep(UrStep& step) {
  if (step.image != nullptr) dib_free(step.image);
  step.image = nullptr;
  step.image_size = 0;
}

// The pointer leads into the vector and may dangle once a view registers or unregisters, so it is
// looked up anew on each call.
UrViewEntry* Find(const void* view) {
  if (UrHistory == nullptr || view == nullptr) return nullptr;
  for (auto& e : *UrHistory)
    if (e.view == view) return &e;
  return nullptr;
}

bool IsActive(const void* view) {
  return view != nullptr && view == g_UrActiveView;
}

void ListDeleteRow(const void* view, size_t row) {
  if (g_sink != nullptr && IsActive(view)) g_sink->DeleteRow(static_cast<int>(row));
}
void ListCheck(const void* view, uint32_t row) {
  if (g_sink != nullptr && IsActive(view)) g_sink->CheckOnly(row == UINT32_MAX ? -1 : static_cast<int>(row));
}
void ListRenumber(const UrViewEntry& e) {
  if (g_sink == nullptr || !IsActive(e.view)) return;
  for (size_t i = 0; i < e.steps.size(); ++i) g_sink->SetIndexText(static_cast<int>(i), IndexText(i).c_str());
}

// Hands the step to the view and returns its answer, or 0 when there is no such step or no
// callback. The image still belongs to the history and can be null, as for a count step.
int Apply(UrViewEntry& e, uint32_t index) {
  if (index >= e.steps.size() || e.callbacks.cb_undo_apply_step == nullptr) return 0;
  const UrStep& s = e.steps[index];
  return e.callbacks.cb_undo_apply_step(e.view, s.name, s.image, s.image_size, s.kind, s.origin_x, s.origin_y, index);
}

void StoreFirstImage(UrViewEntry& e, PackedDib* copy) {
  UrStep& first = e.steps.front();
  first.image = copy;
  first.image_size = dib_block_size(copy);
}

}   // namespace

void UrSetListSink(UrListSink* sink) {
  g_sink = sink;
}
UrListSink* UrGetListSink() {
  return g_sink;
}
void UrSetAllocator(UrAllocator* allocator) {
  g_alloc = allocator;
}

void UrInit() {
  if (UrHistory == nullptr) UrHistory = new (std::nothrow) std::vector<UrViewEntry>();
}

// The entries have no destructor that frees images, so each block is released here before the
// vector goes. The sink and the allocator stay set.
void UrShutdown() {
  if (UrHistory == nullptr) return;
  for (auto& e : *UrHistory)
    for (auto& s : e.steps) FreeStep(s);
  delete UrHistory;
  UrHistory = nullptr;
  g_UrActiveView = nullptr;
}

bool UrExists() {
  return UrHistory != nullptr;
}

const UrViewEntry* UrFindEntry(const void* view) {
  return Find(view);
}
size_t UrEntryCount() {
  return UrHistory != nullptr ? UrHistory->size() : 0;
}

void UrRegisterView(const char16_t* label, void* view, const UrViewCallbacks& callbacks) {
  if (UrHistory == nullptr || view == nullptr) return;
  UrViewEntry e;
  e.view = view;
  CopyText(e.label, kUrLabelLength, label);
  e.callbacks = callbacks;
  try {
    UrHistory->push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    // the view then has no history: its records answer 0
  }
}

void UrUnregisterView(void* view) {
  if (UrHistory == nullptr) return;
  auto it = std::find_if(UrHistory->begin(), UrHistory->end(), [&](const UrViewEntry& e) { return e.view == view; });
  if (it == UrHistory->end()) return;
  for (auto& s : it->steps) FreeStep(s);
  UrHistory->erase(it);
  // The pane must not keep showing rows of a window that is gone.
  if (IsActive(view)) {
    g_UrActiveView = nullptr;
    if (g_sink != nullptr) g_sink->DeleteAllRows();
  }
  if (UrHistory->empty() && g_sink != nullptr) g_sink->DeleteAllRows();
}

// The first step gets no copy of its image, though an image step is still refused when image is
// null or its size reads 0. Later image steps are copied in full.
int UrRecordStep(void* view, const char16_t* name, const PackedDib* image, int kind) {
  size_t size = 0;
  if (kind == kUrImageStep) {
    if (image == nullptr) return 0;
    size = dib_block_size(image);
    if (size == 0) return 0;
  }
  UrViewEntry* e = Find(view);
  if (e == nullptr) return 0;
  const size_t n = e->steps.size();

  // Everything that can fail comes before the later steps are cut, so a failure changes nothing.
  UrStep step;
  step.kind = kind;
  if (n != 0 && kind == kUrImageStep) {
    step.image = CopyBlock(image, size);
    if (step.image == nullptr) return 0;
    step.image_size = size;
  }
  try {
    // With the room reserved, the push_back further down cannot throw after the later steps are
    // gone.
    e->steps.reserve(n + 1);
  } catch (const std::bad_alloc&) {
    FreeStep(step);
    return 0;
  }
  // Origin and map carry over from the current step, not from the last one, since the steps after
  // it are about to be cut.
  if (n != 0 && e->current < n) {
    step.origin_x = e->steps[e->current].origin_x;
    step.origin_y = e->steps[e->current].origin_y;
    std::copy(std::begin(e->steps[e->current].map), std::end(e->steps[e->current].map), step.map);
  }
  CopyText(step.name, kUrNameLength, name);

  if (n != 0 && e->current < n - 1) {
    // Works from the end so that the row numbers still to be deleted stay valid: with 5 steps and
    // current 2, rows 4 and 3 go and the new step becomes row 3.
    for (size_t i = n - 1; i > e->current; --i) {
      ListDeleteRow(view, i);
      FreeStep(e->steps[i]);
      e->steps.pop_back();
    }
  }
  e->steps.push_back(step);
  e->current = static_cast<uint32_t>(e->steps.size() - 1);
  if (g_sink != nullptr && IsActive(view)) {
    g_sink->InsertRow(static_cast<int>(e->current), IndexText(e->current).c_str(), step.name);
    g_sink->CheckOnly(static_cast<int>(e->current));
  }
  return 1;
}

int UrRecordImageStep(void* view, const char16_t* name, const PackedDib* image) {
  return UrRecordStep(view, name, image, kUrImageStep);
}

void UrSetInitialImage(void* view, const PackedDib* image) {
  UrViewEntry* e = Find(view);
  if (e == nullptr || image == nullptr || e->steps.size() != 1 || e->steps[0].image != nullptr) return;
  const size_t size = dib_block_size(image);
  if (size == 0) return;
  if (PackedDib* copy = CopyBlock(image, size)) StoreFirstImage(*e, copy);
}

void UrSetLastStepParams(void* view, int origin_x, int origin_y) {
  UrViewEntry* e = Find(view);
  if (e == nullptr || e->steps.empty()) return;
  e->steps.back().origin_x = origin_x;
  e->steps.back().origin_y = origin_y;
}

void UrSetLastStepMap(void* view, const int32_t map[6]) {
  UrViewEntry* e = Find(view);
  if (e == nullptr || e->steps.empty() || map == nullptr) return;
  std::copy(map, map + 6, e->steps.back().map);
}

// Adds rows without clearing the list or checking that view is active; UrActivateView empties the
// list and sets the active view first.
void UrShowHistory(void* view) {
  UrViewEntry* e = Find(view);
  if (e == nullptr || g_sink == nullptr) return;
  for (size_t i = 0; i < e->steps.size(); ++i)
    g_sink->InsertRow(static_cast<int>(i), IndexText(i).c_str(), e->steps[i].name);
  g_sink->CheckOnly(e->current == UINT32_MAX ? -1 : static_cast<int>(e->current));
}

void UrActivateView(void* view) {
  if (g_sink != nullptr) g_sink->DeleteAllRows();
  g_UrActiveView = view;
  UrShowHistory(view);
}

// The first step cannot be removed this way. When the last step is current, the one before it
// takes over and is shown: with 3 steps and current 2, step 1 is applied.
void UrRemoveLastStep(void* view) {
  UrViewEntry* e = Find(view);
  if (e == nullptr || e->steps.size() < 2) return;
  const size_t last = e->steps.size() - 1;
  const bool moved = e->current == last;
  if (moved) --e->current;
  FreeStep(e->steps[last]);
  e->steps.pop_back();
  if (moved) Apply(*e, e->current);
  ListDeleteRow(view, last);
  ListCheck(view, e->current);
}

int UrRestoreCurrent(void* view) {
  UrViewEntry* e = Find(view);
  if (e == nullptr || e->current >= e->steps.size() || e->callbacks.cb_undo_restore_image == nullptr) return 0;
  const UrStep& s = e->steps[e->current];
  return e->callbacks.cb_undo_restore_image(view, s.image, s.image_size) != 0 ? 1 : 0;
}

bool UrCanStepBackward() {
  const UrViewEntry* e = Find(g_UrActiveView);
  return e != nullptr && !e->steps.empty() && e->current != 0;
}

bool UrCanStepForward() {
  const UrViewEntry* e = Find(g_UrActiveView);
  return e != nullptr && !e->steps.empty() && e->current < e->steps.size() - 1;
}

void UrStepBackward() {
  UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || e->current == 0 || e->current >= e->steps.size()) return;
  --e->current;
  // A view that cannot show the step keeps the one it shows, and so does the history.
  if (Apply(*e, e->current) == 0) {
    ++e->current;
    return;
  }
  ListCheck(e->view, e->current);
}

void UrStepForward() {
  UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || e->steps.empty() || e->current >= e->steps.size() - 1) return;
  ++e->current;
  if (Apply(*e, e->current) == 0) {
    --e->current;
    return;
  }
  ListCheck(e->view, e->current);
}

// Moves the check mark before asking the view, and puts both the index and the mark back when the
// view refuses. Choosing the current row answers 1 without applying it again.
int UrGoToStep(int row) {
  UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || row < 0) return 0;
  const uint32_t target = static_cast<uint32_t>(row);
  if (target >= e->steps.size()) return 0;   // no such step: the current one stays
  ListCheck(e->view, target);
  if (target == e->current) return 1;
  const uint32_t old = e->current;
  e->current = target;
  if (Apply(*e, target) == 0) {
    e->current = old;
    ListCheck(e->view, old);
    return 0;
  }
  return 1;
}

bool UrCanCopyStep() {
  const UrViewEntry* e = Find(g_UrActiveView);
  return e != nullptr && e->current < e->steps.size() && e->steps[e->current].kind == kUrImageStep;
}

bool UrCanRemoveSteps(const std::vector<int>& selected_rows) {
  const UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || e->steps.size() < 2 || e->current >= e->steps.size()) return false;
  if (e->steps[e->current].kind == kUrImageStep) return !selected_rows.empty();
  // Row 0 is the starting step, which the removal loops never reach, so some selected row has to
  // lie above it.
  return std::any_of(selected_rows.begin(), selected_rows.end(), [](int r) { return r > 0; });
}

namespace {
bool IsSelected(const std::vector<int>& rows, size_t i) {
  return std::find(rows.begin(), rows.end(), static_cast<int>(i)) != rows.end();
}
}   // namespace

void UrRemoveSelectedImageSteps(const std::vector<int>& selected_rows) {
  UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || e->steps.size() < 2) return;
  bool current_went = false;
  // Going down from the end keeps the lower indices valid after each erase, and stopping at 1
  // keeps the first step.
  for (size_t i = e->steps.size() - 1; i >= 1; --i) {
    if (!IsSelected(selected_rows, i)) continue;
    if (i == e->current) current_went = true;
    ListDeleteRow(e->view, i);
    FreeStep(e->steps[i]);
    e->steps.erase(e->steps.begin() + static_cast<std::ptrdiff_t>(i));
    // Keeps current on the same step, or on the nearest remaining one before it if that step went:
    // with current 3 and rows 1 and 3 selected, it drops to 2, then to 1, which is the former step
    // 2.
    if (i <= e->current && e->current != 0) --e->current;
  }
  if (current_went) Apply(*e, e->current);
  ListRenumber(*e);
  ListCheck(e->view, e->current);
}

void UrRemoveSelectedCountSteps(const std::vector<int>& selected_rows) {
  UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || e->steps.size() < 2) return;
  std::vector<int> removed;
  for (size_t i = e->steps.size() - 1; i >= 1; --i) {
    if (!IsSelected(selected_rows, i)) continue;
    ListDeleteRow(e->view, i);
    FreeStep(e->steps[i]);
    e->steps.erase(e->steps.begin() + static_cast<std::ptrdiff_t>(i));
    removed.push_back(static_cast<int>(i) - 1);   // row i stands for object i - 1
    if (i <= e->current && e->current != 0) --e->current;
  }
  // The indices are in falling order, so removing one does not shift those still to come: rows 4
  // and 2 give 3 and 1.
  if (!removed.empty() && e->callbacks.cb_undo_remove_objects != nullptr && e->current < e->steps.size())
    e->callbacks.cb_undo_remove_objects(e->view, e->steps[e->current].kind, removed.data(),
                                        static_cast<int>(removed.size()));
  ListRenumber(*e);
  ListCheck(e->view, e->current);
}

void UrRemoveSelectedSteps(const std::vector<int>& selected_rows) {
  const UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || e->steps.empty()) return;
  if (e->steps[0].kind == kUrCountStep)
    UrRemoveSelectedCountSteps(selected_rows);
  else
    UrRemoveSelectedImageSteps(selected_rows);
}

// Asks the view for a copy of its current image, which the history then owns as the first step's.
// A copy whose size reads 0 is freed at once.
void UrFillFirstImage(void* view) {
  UrViewEntry* e = Find(view);
  if (e == nullptr || e->steps.empty() || e->steps[0].image != nullptr || e->steps[0].kind != kUrImageStep) return;
  if (e->callbacks.cb_undo_copy_image == nullptr) return;
  PackedDib* copy = e->callbacks.cb_undo_copy_image(view);
  if (copy == nullptr) return;
  if (dib_block_size(copy) == 0) {
    dib_free(copy);
    return;
  }
  StoreFirstImage(*e, copy);
}

void UrCopyCurrentStep() {
  UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || e->steps.empty() || e->current >= e->steps.size()) return;
  UrFillFirstImage(e->view);
  if (e->callbacks.cb_undo_open_copy != nullptr) e->callbacks.cb_undo_open_copy(e->steps[e->current].image);
}

// The pointer leads into the step list and holds only until steps are added or removed.
const UrStep* UrStepForDrag(int row) {
  UrViewEntry* e = Find(g_UrActiveView);
  if (e == nullptr || row < 0 || static_cast<size_t>(row) >= e->steps.size()) return nullptr;
  if (e->steps[row].kind == kUrImageStep) UrFillFirstImage(e->view);
  const UrStep& s = e->steps[row];
  if (s.image == nullptr || s.image_size == 0) return nullptr;
  return &s;
}
