/*
 * Keeps the program's one table of length units, with the angle unit and the current choice, and
 * loads and saves it. Slot 0 is the pixel, system units follow, and user units from the file take
 * the free slots after them. LoadUnitFile therefore builds the system units first, which wipes the
 * table, and then lets ReadUnitFileBytes add to it. The conversion and symbol functions read the
 * same table, so a change shows in their next result. The setters at the end report changes
 * through a service hook, except while loading.
 */
#include "app/layers/core/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/common/md5/md5.h"
#include "app/layers/core/byte_io.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"

namespace zv::layers {

namespace {

constexpr char kUnitMarker[] = "{064E3698-563A-4457-AB34-2A4B85014F4B}";   // 38 characters and NUL
static_assert(sizeof(kUnitMarker) == 39);

void SetUnit(UnitEntry& e, const std::u16string& name, const std::u16string& symbol, double factor) {
  e = UnitEntry{};
  e.system = 1, e.used = 1, e.factor = factor;
  CopyUnits(e.name, 64, name);
  CopyUnits(e.symbol, 16, symbol);
  CopyUnits(e.stored_symbol, 16, symbol);
}

void ClearUserUnits(UnitTable& t) {
  for (auto& e : t.slots)
    if (!e.system) e = UnitEntry{};
}

// A record is 4 + 4 + 8 + 128 + 32 = 176 bytes, the length both checksum loops use. Copying
// through zeroed arrays keeps leftovers behind a terminator out of the file and its checksum.
void WriteRecord(ByteWriter& w, const UnitEntry& e) {
  w.I32(e.system), w.I32(e.used), w.F64(e.factor);
  char16_t name[64] = {}, sym[16] = {};
  CopyUnits(name, 64, UnitsView(e.name, 64));
  CopyUnits(sym, 16, UnitsView(e.stored_symbol, 16));
  w.Units(name, 64), w.Units(sym, 16);
}

}   // namespace

// Stops at the first free slot, so a used slot behind a gap is not counted.
int UnitTable::Count() const {
  int n = 0;
  while (n < 12 && slots[n].used) ++n;
  return n;
}

UnitTable& Units() {
  static UnitTable table = [] {
    UnitTable t;
    SetUnit(t.slots[0], u"", u"px", -1.0);
    return t;
  }();
  return table;
}

void BuildSystemUnits(const UnitEntry* presets, int count) {
  UnitTable& t = Units();
  for (auto& e : t.slots) e = UnitEntry{};
  // The factor -1 marks the pixel as no real length: IsCalibrated asks for a factor above 0.
  SetUnit(t.slots[0], LayerText("ids_pixel"), u"px", -1.0);
  if (presets && count > 0) {
    // Slot 0 is taken, so at most 11 presets fit and further ones are dropped.
    for (int i = 0; i < count && i < 11; ++i) {
      t.slots[i + 1] = presets[i];
      t.slots[i + 1].system = 1, t.slots[i + 1].used = 1;
    }
  } else {
    // Factors are units per metre, such as 1000 for mm.
    static const struct {
      const char* key;
      const char16_t* sym;
      double factor;
    } kBuiltIn[] = {{"ids_m", u"m", 1.0},
                    {"ids_cm", u"cm", 100.0},
                    {"ids_mm", u"mm", 1000.0},
                    {"ids_um", u"um", 1000000.0},
                    {"ids_in", u"in", 39.37007874015748}};
    for (int i = 0; i < 5; ++i)
      SetUnit(t.slots[i + 1], LayerText(kBuiltIn[i].key), kBuiltIn[i].sym, kBuiltIn[i].factor);
  }
  t.current = 0;
  t.angle_unit = kDegree;
}

bool ReadUnitFileBytes(const uint8_t* data, size_t size) {
  UnitTable& t = Units();
  ByteReader r(data, size);
  MD5Context md5;
  MD5Init(&md5);
  auto marker = [&] {
    char m[39];
    return r.Bytes(m, 39) && std::memcmp(m, kUnitMarker, 39) == 0;
  };
  // Takes out the user units already added and goes back to degrees and pixels; the system units
  // stay.
  auto fail = [&] {
    ClearUserUnits(t);
    t.angle_unit = kDegree;
    t.current = 0;
    return false;
  };
  for (int i = 0; i < 12; ++i) {
    if (!marker()) return fail();
    // Remembers where the record starts, since the checksum covers its 176 raw bytes but not the
    // marker before it.
    const uint8_t* rec = r.Here();
    UnitEntry e;
    char16_t name[64], sym[16];
    if (!r.I32(e.system) || !r.I32(e.used) || !r.F64(e.factor) || !r.Units(name, 64) || !r.Units(sym, 16))
      return fail();
    MD5Update(&md5, rec, 176);
    // System records are hashed but not taken over, as the table has its own. The negated range
    // test also turns away a NaN factor.
    if (e.system != 0 || !e.used || !(e.factor >= 1e-36 && e.factor <= 1e36) || name[0] == 0) continue;
    auto slot = std::find_if(std::begin(t.slots), std::end(t.slots), [](const UnitEntry& s) { return !s.used; });
    // With the table full the unit is skipped, but the loop goes on because the remaining records
    // still have to be hashed.
    if (slot == std::end(t.slots)) continue;
    *slot = UnitEntry{};
    slot->used = 1, slot->factor = e.factor;
    CopyUnits(slot->name, 64, UnitsView(name, 64));
    CopyUnits(slot->symbol, 16, UnitsView(sym, 16));
    CopyUnits(slot->stored_symbol, 16, UnitsView(sym, 16));
  }
  int32_t angle = 0, current = 0;
  uint8_t digest[16], want[16];
  if (!marker()) return fail();
  const uint8_t* p = r.Here();
  if (!r.I32(angle)) return fail();
  MD5Update(&md5, p, 4);
  if (!marker()) return fail();
  p = r.Here();
  if (!r.I32(current)) return fail();
  MD5Update(&md5, p, 4);
  if (!r.Bytes(digest, 16)) return fail();
  MD5Final(want, &md5);
  // The checksum can be compared only at the end, when the units are already in the table, so a
  // mismatch has to undo them through fail.
  if (std::memcmp(digest, want, 16) != 0) return fail();
  t.angle_unit = std::clamp(angle, 0, 2);
  // Needs slot 0 in use: with a count of 0 the upper bound would fall below the lower one, which
  // clamp does not allow.
  t.current = std::clamp(current, 0, t.Count() - 1);
  return true;
}

// Writes 12 records, the angle unit and the current index, each behind a 39-byte marker, then the
// 16-byte digest: 2682 bytes. The order must match ReadUnitFileBytes.
std::vector<uint8_t> WriteUnitFileBytes() {
  const UnitTable& t = Units();
  std::vector<uint8_t> out;
  out.reserve(kUnitFileSize);
  ByteWriter w(out);
  MD5Context md5;
  MD5Init(&md5);
  for (const auto& e : t.slots) {
    w.Bytes(kUnitMarker, 39);
    size_t at = out.size();
    WriteRecord(w, e);
    MD5Update(&md5, out.data() + at, 176);
  }
  for (int32_t v : {t.angle_unit, t.current}) {
    w.Bytes(kUnitMarker, 39);
    size_t at = out.size();
    w.I32(v);
    MD5Update(&md5, out.data() + at, 4);
  }
  uint8_t digest[16];
  MD5Final(digest, &md5);
  w.Bytes(digest, 16);
  return out;
}

void LoadUnitFile(const UnitEntry* presets, int count, const std::string& path) {
  BuildSystemUnits(presets, count);
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::vector<uint8_t> bytes(kUnitFileSize);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // A short file is cut to the bytes really read, so the reader runs out of data and fails instead
  // of parsing zeros. Its result can be ignored, because failure leaves the system units in place.
  bytes.resize(size_t(in.gcount()));
  ReadUnitFileBytes(bytes.data(), bytes.size());
}

bool SaveUnitFile(const std::string& path) {
  if (path.empty()) return false;
  std::vector<uint8_t> bytes = WriteUnitFileBytes();
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the stream, so a late write error shows up before the rename and not after
    // it.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  // One step: the old file stays whole until the new one replaces it, and stays when that fails.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool IsCalibrated(double ppm) {
  const UnitTable& t = Units();
  return ppm > 2.220446049250313e-16 && t.current >= 0 && t.current < 12 && t.slots[t.current].factor > 0;
}

// ppm is pixels per metre: 5000 with millimetres (factor 1000) gives 5 pixels per unit.
// Uncalibrated, the 1.0 leaves lengths in pixels.
double PixelsPerUnit(double ppm) {
  return IsCalibrated(ppm) ? ppm / Units().slots[Units().current].factor : 1.0;
}

// Multiplies radians: 180/pi for degrees, 1/pi for multiples of pi, and 1 for radians or an
// unknown unit.
double AngleFactor(int32_t unit) {
  switch (unit) {
    case kDegree: return 57.29577951308232;
    case kPiMultiple: return 0.3183098861837907;
    default: return 1.0;
  }
}

void AppendUnitSymbol(std::u16string& text, bool calibrated) {
  const UnitTable& t = Units();
  // Without calibration the pixel slot supplies the symbol, whatever unit is current.
  const UnitEntry& e = t.slots[calibrated && t.current >= 0 && t.current < 12 ? t.current : 0];
  std::u16string s(UnitsView(e.symbol, 16));
  if (s.empty()) s = UnitsView(e.stored_symbol, 16);
  if (s.empty()) s = UnitsView(e.name, 64);
  text += s;
}

void AppendSquaredUnitSymbol(std::u16string& text, bool calibrated) {
  AppendUnitSymbol(text, calibrated);
  text += LayerText("ids_square");
}

void AppendAngleSymbol(std::u16string& text) {
  if (!LayerState().settings.draw_size_unit) return;
  static const char* kKeys[] = {"ids_angle_sym0", "ids_angle_sym1", "ids_angle_sym2"};
  int u = Units().angle_unit;
  if (u >= 0 && u <= 2) text += LayerText(kKeys[u]);
}

// Returns the text key of the first rule broken, or null when the unit is acceptable; scale_out is
// written only then. The limits leave room for the terminator, so 63 units of name and 15 of
// symbol still fit. Duplicates are compared without case, so "MM" clashes with "mm".
const char* ValidateNewUnit(std::u16string name, std::u16string symbol, std::u16string scale, bool with_duplicates,
                            const UnitTable& table, double* scale_out) {
  name = Trim(name), symbol = Trim(symbol), scale = Trim(scale);
  if (name.empty()) return "ids_layerdll_unitname";
  if (name.size() >= 64) return "ids_layerdll_nametolong";
  if (symbol.empty()) return "ids_layerdll_unitsymbol";
  if (symbol.size() >= 16) return "ids_layerdll_symboltolong";
  double v = 0;
  if (!ParseWholeDouble(scale, v) || !(v > 1e-36 && v < 1e36)) return "ids_layerdll_invalidratio";
  if (with_duplicates) {
    for (int i = 0; i < table.Count(); ++i) {
      if (EqualsIgnoreCase(name, UnitsView(table.slots[i].name, 64))) return "ids_layerdll_sameunit";
      if (EqualsIgnoreCase(symbol, UnitsView(table.slots[i].symbol, 16))) return "ids_layerdll_samesymbol";
    }
  }
  if (scale_out) *scale_out = v;
  return nullptr;
}

void SetAngleSettings(int32_t angle_unit, int32_t show_all) {
  LayerEnvironment& env = LayerState();
  LayerSettings& st = env.settings;
  auto report = [&](int32_t event) {
    if (!env.loading && env.services.units_changed) env.services.units_changed(event);
  };
  // The new value is stored before the report, so a listener that reads the table sees it. Setting
  // the same value again reports nothing.
  if (angle_unit != Units().angle_unit) {
    Units().angle_unit = angle_unit;
    report(kEventAngleUnit);
  }
  if (show_all != st.show_all_angle) {
    st.show_all_angle = show_all;
    report(kEventShowAllAngles);
  }
}

void ApplyUnitTable(const UnitTable& copy) {
  // An equal table is dropped here, so closing an editor without changes sends no event.
  if (copy == Units()) return;
  Units() = copy;
  LayerEnvironment& env = LayerState();
  if (!env.loading && env.services.units_changed) env.services.units_changed(kEventUnitTable);
}

}   // namespace zv::layers
