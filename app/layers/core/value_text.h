// Texts of measured values in the number formats of the decimals setting, and the shared grid rows.
#pragma once

#include <string>

#include "app/layers/core/geometry.h"
#include "app/layers/core/layer_state.h"

namespace zv::layers {

class Shape;
struct PropertyRecord;

// The four formats of the environment's decimals setting (index 0..5 gives 1..6 decimals).
const char* SingleFormat(const LayerEnvironment& env);
const char* PointFormat(const LayerEnvironment& env);
const char* PairFormat(const LayerEnvironment& env);
const char* ListFormat(const LayerEnvironment& env);

std::u16string FormatSingle(const LayerEnvironment& env, double v);
std::u16string FormatPoint(const LayerEnvironment& env, PtD p);
std::u16string FormatPair(const LayerEnvironment& env, double a, double b);

bool FormatValueText(const LayerEnvironment& env, std::u16string& out, double v);
bool FormatPointText(const LayerEnvironment& env, std::u16string& out, PtD p);
bool FormatLengthText(std::u16string& out, const Shape& s);
bool FormatAreaText(std::u16string& out, const Shape& s);
bool FormatDiameterText(std::u16string& out, const Shape& s);
bool FormatRadiusText(std::u16string& out, const Shape& s);
bool FormatEndPointText(std::u16string& out, const Shape& s);
bool FormatStartPointText(std::u16string& out, const Shape& s);
bool FormatWidthText(std::u16string& out, const Shape& s);
bool FormatHeightText(std::u16string& out, const Shape& s);
bool FormatAngleText(std::u16string& out, const Shape& s);
bool FormatAngleInUnit(std::u16string& out, const Shape& s, int32_t unit);

// Grid rows
void AddPointRow(PropertyRecord& rec, const Shape& s, std::u16string caption, Pt p);
void AddPointRowF(PropertyRecord& rec, const Shape& s, std::u16string caption, PtD p);
void AddLengthRow(PropertyRecord& rec, const Shape& s, const char* key);
void AddAreaRow(PropertyRecord& rec, const Shape& s);
void AddCenterRow(PropertyRecord& rec, const Shape& s, const char* key);
void AddDiameterRow(PropertyRecord& rec, const Shape& s);
void AddDistanceRow(PropertyRecord& rec, const Shape& s);
void AddWidthRow(PropertyRecord& rec, const Shape& s);
void AddHeightRow(PropertyRecord& rec, const Shape& s);
void AddAngleRows(PropertyRecord& rec, const Shape& s);
void AddSlopeRow(const LayerEnvironment& env, PropertyRecord& rec, Pt v);
// A coordinate row's title: the translated key, a point and the number ("Start.2").
std::u16string PointTitle(const LayerEnvironment& env, const char* key, int n);
// The translated "ids_layerdll_pointname" with the point's number in the place of its %d.
std::u16string PointNameTitle(const LayerEnvironment& env, int n);
void AddSlopeRowF(const LayerEnvironment& env, PropertyRecord& rec, PtD v);

// "..." for an empty text, the text itself up to four characters, else its first character and "...".
std::u16string ShortenCaption(std::u16string_view text, bool trim);

}   // namespace zv::layers
