#include "driver/filter/page_rules/cooling_rules.h"

#include "driver/filter/page_rules/exposure_rules.h"

namespace zv::filter {

TecTarget ParseTecTarget(const std::u16string& text) {
  // The exposure reader takes decimal text exactly to thousandths; tenths are its result cut by two
  // further places, which truncates toward zero as cutting the text would.
  const ExpoText t = ParseExpoMilliseconds(text);
  switch (t.status) {
    case ExpoTextStatus::Empty: return {TecTargetStatus::Empty, 0};
    case ExpoTextStatus::Invalid: return {TecTargetStatus::Invalid, 0};
    case ExpoTextStatus::OutOfRange: return {TecTargetStatus::OutOfRange, 0};
    case ExpoTextStatus::Ok: break;
  }
  const long long tenths = t.microseconds / 100;
  if (tenths < kTecTargetMin || tenths > kTecTargetMax) return {TecTargetStatus::OutOfRange, 0};
  return {TecTargetStatus::Ok, static_cast<int>(tenths)};
}

}   // namespace zv::filter
