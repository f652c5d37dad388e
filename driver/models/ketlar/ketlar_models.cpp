/*
 * Finds the table entry that lists a product id and derives a model's raw format from its colour
 * and depth data.
 */
#include "driver/models/ketlar/ketlar_models.h"

#include <cstring>

namespace zv::models::ketlar {

const KetlarModel* FindKetlarModel(uint16_t product_id) {
  // Zero fills unused id slots, so it would otherwise match the first model.
  if (product_id == 0) return nullptr;
  for (const KetlarModel& m : kKetlarModels)
    for (uint16_t id : m.product_ids)
      if (id == product_id) return &m;
  return nullptr;
}

KetlarRawFormat GetKetlarRawFormat(const KetlarModel& m, bool high_bit_depth) {
  KetlarRawFormat f{};
  std::memcpy(f.fourcc, m.mono ? "YYYY" : "GBRG", 5);
  f.bits = high_bit_depth && m.max_bit_depth > 8 ? 12 : 8;
  return f;
}

}   // namespace zv::models::ketlar
