// Length units, the angle unit, the calibration rule and the unit table file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::layers {

struct UnitEntry {
  int32_t system = 0;   // pixel unit and system units 1, user units 0
  int32_t used = 0;
  double factor = -1.0;   // units per metre; 0 or less: no length unit
  char16_t name[64] = {};
  char16_t symbol[16] = {};          // display symbol
  char16_t stored_symbol[16] = {};   // written to the unit file
  friend bool operator==(const UnitEntry&, const UnitEntry&) = default;
};

enum AngleUnit : int32_t { kRadian = 0, kDegree = 1, kPiMultiple = 2 };

struct UnitTable {
  UnitEntry slots[12];
  int32_t current = 0;
  int32_t angle_unit = kDegree;
  int Count() const;   // defined units: the used run from slot 0
  friend bool operator==(const UnitTable&, const UnitTable&) = default;
};

UnitTable& Units();

constexpr size_t kUnitFileSize = 2682;

// Builds the system units (presets when given, else the six built-in ones) and empties the rest.
void BuildSystemUnits(const UnitEntry* presets, int count);
// Takes the user units, angle unit and current index from a unit file's bytes; false (user units
// dropped, degrees and pixels current) when the data is damaged.
bool ReadUnitFileBytes(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteUnitFileBytes();
// LoadUnitFile: BuildSystemUnits then the file at path (missing file: defaults, no error).
void LoadUnitFile(const UnitEntry* presets, int count, const std::string& path);
// SaveUnitFile: writes a temporary file beside the target and moves it over the old one.
bool SaveUnitFile(const std::string& path);

// SetAngleSettings: a changed angle unit raises kEventAngleUnit, a changed show-all flag
// kEventShowAllAngles (not while a layer block is loaded).
void SetAngleSettings(int32_t angle_unit, int32_t show_all);
// CUnitPage::ApplyUnits: the page's working copy becomes the table when it differs; kEventUnitTable.
void ApplyUnitTable(const UnitTable& copy);

// Calibration: pixels per unit of the current unit for a set's pixel size (1 when not calibrated).
bool IsCalibrated(double pixels_per_metre);
double PixelsPerUnit(double pixels_per_metre);
double AngleFactor(int32_t unit);

void AppendUnitSymbol(std::u16string& text, bool calibrated);
void AppendSquaredUnitSymbol(std::u16string& text, bool calibrated);
void AppendAngleSymbol(std::u16string& text);

// The add-unit dialog's check; answers the message key of the first failure or nullptr.
const char* ValidateNewUnit(std::u16string name, std::u16string symbol, std::u16string scale, bool with_duplicates,
                            const UnitTable& table, double* scale_out);

}   // namespace zv::layers
