/*
 * Measures one pair of shapes and appends the results as rows to a property record. The matrix
 * gives each pair of kinds a letter, BuildTable flattens it once into a list, and MeasureTwoShapes
 * finds the entry and passes the letter to Run with the shapes in the entry's order. Run asks the
 * shapes for centres, points, angles or areas and formats what it gets. In each of its cases the
 * checks that can fail come before the first row is added, so a false result leaves the record as
 * it was.
 */
#include "app/layers/core/two_shape.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

namespace {

// The symmetric matrix over the kinds that take part, upper triangle read row by row.
constexpr int32_t kKinds[] = {0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14};
// Rows and columns follow kKinds and not the kind numbers, so the fifth row is kind 5. A dash
// means the pair has no measurement. Only the part from the diagonal rightwards is read; the lower
// half mirrors it and a change there has no effect.
constexpr const char* kMatrix[] = {
    // 0  1  2  3  5  6  8  9 10 11 12 13 14
    "A-BAAACCAAADC",   // 0 POINT
    "-E-------E---",   // 1 ANGLE
    "B-FGGGHIGGGJH",   // 2 LINE
    "A-GKKKCCKAADC",   // 3 RECTANGLE
    "A-GKKKCCKAADC",   // 5 ELLIPSE
    "A-GKKKCCKAADC",   // 6 POLY
    "C-HCCCLMCCCNL",   // 8 PARALLEL
    "C-ICCCM-CCCNM",   // 9 VERTICAL
    "A-GKKKCCKAADC",   // 10 CIRCLE
    "AEGAAACCAEEDC",   // 11 ARC
    "A-GAAACCAEADC",   // 12 ANNULUS
    "D-JDDDNNDDDON",   // 13 TWOCIRCLE
    "C-HCCCLMCCCNL",   // 14 PARALLEL4
};

std::vector<TwoShapeEntry> BuildTable() {
  std::vector<TwoShapeEntry> t;
  // Starting j at i visits 91 pairs, and the 12 dashes among them leave 79 entries. Because kKinds
  // ascends, the first kind of an entry is never above the second.
  for (int i = 0; i < 13; ++i)
    for (int j = i; j < 13; ++j)
      if (kMatrix[i][j] != '-') t.push_back({kKinds[i], kKinds[j], kMatrix[i][j]});
  return t;
}

std::u16string Indexed(const LayerEnvironment& env, const char* key, int i) {
  return env.Text(key) + u"." + Ascii(std::to_string(i));
}

// A zero divisor gives "NA", and so does a quotient that overflows or is not a number.
std::u16string Ratio(const LayerEnvironment& env, double a, double b) {
  double q = a / b;
  return b == 0 || !std::isfinite(q) ? std::u16string(u"NA") : FormatSingle(env, q);
}

// The angle comes in radians. Index 0 leaves the name without a number; other values add ".1",
// ".2" and so on. With show_all_angle set there are three rows, one for each unit, with the unit's
// name in brackets.
void AddAngleRow(const LayerEnvironment& env, PropertyRecord& rec, double a, int index) {
  std::u16string name = index ? Indexed(env, "ids_layerdll_iangle", index) : env.Text("ids_layerdll_iangle");
  if (!env.settings.show_all_angle) {
    rec.AddResult(name, FormatSingle(env, a * AngleFactor(Units().angle_unit)));
    return;
  }
  static const char* kNames[] = {"ids_angle_0", "ids_angle_1", "ids_angle_2"};
  for (int u = 0; u < 3; ++u)
    rec.AddResult(name + u" (" + env.Text(kNames[u]) + u")", FormatSingle(env, a * AngleFactor(u)));
}

// True when the shape supplies two lines: points 0 and 1 are the first, points 2 and 3 the second.
bool Lines(const Shape& s, PtD* pts) {
  return s.GetPoints(pts) >= 4;
}

// Expects a to have the entry's first kind and b its second; several cases treat the two
// differently, so swapped shapes would fail or give wrong rows.
bool Run(char m, PropertyRecord& rec, const Shape& a, const Shape& b) {
  const LayerEnvironment& env = a.Env();
  PtD c1, c2, pa[8], pb[8], d1, d2;
  const char* dist = "ids_layerdll_sheet9";
  switch (m) {
    case 'A':
      if (!a.GetCenter(c1) || !b.GetCenter(c2)) return false;
      rec.AddResult(env.Text(dist), FormatSingle(env, Distance(c1, c2)));
      return true;
    case 'B':
    case 'G': {
      // B: a point and a line; G: a line and a shape with a centre
      const Shape& line = m == 'B' ? b : a;
      const Shape& other = m == 'B' ? a : b;
      if (line.GetPoints(pa) < 2 || !other.GetCenter(c1)) return false;
      rec.AddResult(env.Text(dist), FormatSingle(env, PointLineDistance(c1, pa[0], pa[1])));
      return true;
    }
    case 'C':
      if (!a.GetCenter(c1) || !Lines(b, pb)) return false;
      rec.AddResult(Indexed(env, dist, 1), FormatSingle(env, PointLineDistance(c1, pb[0], pb[1])));
      rec.AddResult(Indexed(env, dist, 2), FormatSingle(env, PointLineDistance(c1, pb[2], pb[3])));
      return true;
    case 'D':
      if (!a.GetCenter(c1) || !b.GetCenters(d1, d2)) return false;
      rec.AddResult(Indexed(env, dist, 1), FormatSingle(env, Distance(c1, d1)));
      rec.AddResult(Indexed(env, dist, 2), FormatSingle(env, Distance(c1, d2)));
      return true;
    case 'E': {
      double x = 0, y = 0;
      // A missing angle still counts as measured: the result is true, but no rows are added.
      if (!a.GetAngle(x) || !b.GetAngle(y)) return true;
      AddAngleRow(env, rec, x, 1);
      AddAngleRow(env, rec, y, 2);
      rec.AddResult(env.Text("ids_layerdll_ratio"), Ratio(env, x, y));
      return true;
    }
    case 'F': {
      if (a.GetPoints(pa) < 2 || b.GetPoints(pb) < 2) return false;
      AddAngleRow(env, rec, LineAngle(pa[0], pa[1], pb[0], pb[1]), 0);
      double l1 = 0, l2 = 0;
      // The lengths and their ratio are extra rows, left out together when either shape has no
      // perimeter to give.
      if (a.GetPerimeter(l1) && b.GetPerimeter(l2)) {
        rec.AddResult(Indexed(env, "ids_layerdll_sheet5", 1), FormatSingle(env, l1));
        rec.AddResult(Indexed(env, "ids_layerdll_sheet5", 2), FormatSingle(env, l2));
        rec.AddResult(env.Text("ids_layerdll_ratio"), Ratio(env, l1, l2));
      }
      PtD i;
      // The crossing point of the endless lines counts only if it lies on both segments. For
      // (0,0)-(2,0) and (5,-1)-(5,1) the lines cross at (5,0), beyond the first segment, so the
      // row says "NA".
      bool hit =
          LineIntersection(i, pa[0], pa[1], pb[0], pb[1]) && IsBetween(i, pa[0], pa[1]) && IsBetween(i, pb[0], pb[1]);
      rec.AddResult(env.Text("ids_layerdll_intersection"), hit ? FormatPoint(env, i) : u"NA");
      return true;
    }
    case 'H':
    case 'I':
      if (a.GetPoints(pa) < 2 || !Lines(b, pb)) return false;
      if (m == 'H') {
        AddAngleRow(env, rec, LineAngle(pa[0], pa[1], pb[0], pb[1]), 0);
      } else {
        AddAngleRow(env, rec, LineAngle(pa[0], pa[1], pb[0], pb[1]), 1);
        AddAngleRow(env, rec, LineAngle(pa[0], pa[1], pb[2], pb[3]), 2);
      }
      return true;
    case 'J':
      if (a.GetPoints(pa) < 2 || !b.GetCenters(d1, d2)) return false;
      rec.AddResult(Indexed(env, dist, 1), FormatSingle(env, PointLineDistance(d1, pa[0], pa[1])));
      rec.AddResult(Indexed(env, dist, 2), FormatSingle(env, PointLineDistance(d2, pa[0], pa[1])));
      return true;
    case 'K': {
      // K is A with more rows: the centre distance comes first, then both areas and their ratio if
      // each shape has an area.
      if (!Run('A', rec, a, b)) return false;
      double x = 0, y = 0;
      if (a.GetArea(x) && b.GetArea(y)) {
        rec.AddResult(Indexed(env, "ids_layerdll_sheet4", 1), FormatSingle(env, x));
        rec.AddResult(Indexed(env, "ids_layerdll_sheet4", 2), FormatSingle(env, y));
        rec.AddResult(env.Text("ids_layerdll_ratio"), Ratio(env, x, y));
      }
      return true;
    }
    case 'L':
    case 'M':
      if (!Lines(a, pa) || !Lines(b, pb)) return false;
      if (m == 'L') {
        AddAngleRow(env, rec, LineAngle(pa[0], pa[1], pb[0], pb[1]), 0);
      } else {
        AddAngleRow(env, rec, LineAngle(pa[0], pa[1], pb[0], pb[1]), 1);
        AddAngleRow(env, rec, LineAngle(pa[0], pa[1], pb[2], pb[3]), 2);
      }
      return true;
    case 'N':
      if (!Lines(a, pa) || !b.GetCenters(d1, d2)) return false;
      // Rows 1 and 2 are the first centre against both lines, rows 3 and 4 the second centre.
      rec.AddResult(Indexed(env, dist, 1), FormatSingle(env, PointLineDistance(d1, pa[0], pa[1])));
      rec.AddResult(Indexed(env, dist, 2), FormatSingle(env, PointLineDistance(d1, pa[2], pa[3])));
      rec.AddResult(Indexed(env, dist, 3), FormatSingle(env, PointLineDistance(d2, pa[0], pa[1])));
      rec.AddResult(Indexed(env, dist, 4), FormatSingle(env, PointLineDistance(d2, pa[2], pa[3])));
      return true;
    case 'O': {
      PtD e1, e2;
      if (!a.GetCenters(d1, d2) || !b.GetCenters(e1, e2)) return false;
      // Centres are paired by position, first with first and second with second; the crosswise
      // distances are not given.
      rec.AddResult(Indexed(env, dist, 1), FormatSingle(env, Distance(d1, e1)));
      rec.AddResult(Indexed(env, dist, 2), FormatSingle(env, Distance(d2, e2)));
      return true;
    }
    default: return false;
  }
}

}   // namespace

const TwoShapeEntry* TwoShapeTable(int& count) {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  static const std::vector<TwoShapeEntry> table = BuildTable();
  count = int(table.size());
  return table.data();
}

bool MeasureTwoShapes(PropertyRecord& rec, const Shape& a, const Shape& b) {
  int n = 0;
  const TwoShapeEntry* t = TwoShapeTable(n);
  int32_t ka = a.GetKind(), kb = b.GetKind();
  for (int i = 0; i < n; ++i) {
    // Entries hold a pair in one order, so both orders are tried. A line (2) given with a point
    // (0) matches {0, 2, 'B'} on the second test, and Run gets the point first. Two shapes of one
    // kind match the first test and keep the caller's order.
    if (t[i].first == ka && t[i].second == kb) return Run(t[i].measurement, rec, a, b);
    if (t[i].first == kb && t[i].second == ka) return Run(t[i].measurement, rec, b, a);
  }
  return false;
}

}   // namespace zv::layers
