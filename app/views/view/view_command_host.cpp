/*
 * Gives image commands access to one view: they can replace the picture through the reference
 * Image returns, record or take back history steps and ask for a repaint. The history is keyed by
 * the view's address, so recording, restoring and dropping act on the same entry, and they do
 * nothing while UrExists says there is no history. The line profile is separate: LineDDA walks the
 * selected line and ProfilePoint stores what PixelColour reads at each point.
 */
#include "app/views/view/view_command_host.h"

#include <cmath>

#include "app/layers/core/shapes.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/view/scope_view.h"

namespace {

// The colour (0x00BBGGRR) of the image pixel at (x, y), y from the top; 0 outside the image.
uint32_t PixelColour(const DibLayout& lay, int x, int y) {
  if (x < 0 || y < 0 || x >= lay.width || y >= lay.height) return 0;
  // Rows are stored bottom-up: with a height of 100, y = 0 reads stored row 99.
  const uint8_t* row = lay.pixels + static_cast<size_t>(lay.height - 1 - y) * lay.stride;
  unsigned index;
  switch (lay.bits) {
    case 24: return static_cast<uint32_t>(row[x * 3 + 2] | row[x * 3 + 1] << 8 | row[x * 3] << 16);
    case 8: index = row[x]; break;
    // Even x takes the high nibble, odd x the low one: x = 5 reads the low half of byte 2.
    case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F; break;
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    default: return 0;
  }
  if (index >= lay.colors) return 0;
  const uint8_t* e = lay.table + index * lay.entry_size;
  return static_cast<uint32_t>(e[2] | e[1] << 8 | e[0] << 16);
}
struct ProfileWalk {
  const DibLayout* lay;
  std::vector<uint32_t>* samples;
};
void CALLBACK ProfilePoint(int x, int y, LPARAM data) {
  auto* walk = reinterpret_cast<ProfileWalk*>(data);
  walk->samples->push_back(PixelColour(*walk->lay, x, y));
}
}   // namespace

PackedDib*& ViewCommandHost::Image() {
  return m_view.m_Doc.m_Image;
}

int ViewCommandHost::RecordStep(const WCHAR* step, const PackedDib* image) {
  if (!UrExists()) return 0;
  void* key = &m_view;
  const int ok = UrRecordImageStep(key, reinterpret_cast<const char16_t*>(step), image);
  // The origin and map go to the last step, which after a failed record would still be an earlier
  // one.
  if (ok) {
    UrSetLastStepParams(key, m_view.m_Commands.m_OriginX, m_view.m_Commands.m_OriginY);
    const zv::layers::PixelMap& m = m_view.m_Commands.m_StepMap;
    const int32_t map[6] = {m.xx, m.xy, m.yx, m.yy, m.tx, m.ty};
    UrSetLastStepMap(key, map);
  }
  return ok;
}

int ViewCommandHost::RevertImage() {
  return UrExists() ? UrRestoreCurrent(&m_view) : 0;
}

void ViewCommandHost::DropLastStep() {
  if (UrExists()) UrRemoveLastStep(&m_view);
}

void ViewCommandHost::Refresh() {
  m_view.RefreshDisplay();
}

int ViewCommandHost::ProfileSamples(std::vector<uint32_t>* samples) {
  if (samples == nullptr || m_view.m_Doc.m_Image == nullptr) return 0;
  samples->clear();
  const zv::layers::CLayerSet& set = m_view.m_Layers;
  if (set.current_ == nullptr || !set.selection_ || set.selection_->selected.size() != 1) return 0;
  const auto* line = dynamic_cast<const zv::layers::Rect*>(set.selection_->selected.front());
  if (line == nullptr || !line->IsLine() || line->layer_ != set.current_) return 0;
  zv::layers::PtD from{}, to{};
  DibLayout lay;
  if (!line->GetStartPoint(from) || !line->GetEndPoint(to) || !dib_layout(m_view.m_Doc.m_Image, &lay)) return 0;
  // LineDDA makes its callbacks before it returns, so walk can live on the stack. A line from (0,
  // 0) to (3, 0) gives 3 samples; points off the image add 0 instead of being skipped.
  ProfileWalk walk{&lay, samples};
  ::LineDDA(static_cast<int>(std::lround(from.x)), static_cast<int>(std::lround(from.y)),
            static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y)), ProfilePoint,
            reinterpret_cast<LPARAM>(&walk));
  return 1;
}

void ViewCommandHost::OpenNewImage(const PackedDib* image) {
  if (m_view.m_Frame != nullptr) m_view.m_Frame->OpenPictureCopy(image);
}
