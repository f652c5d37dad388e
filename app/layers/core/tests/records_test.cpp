/*
 * Writes single shapes to their binary records and reads them back through CreateShapeFromRecord.
 * Record saves a shape; Read loads one and checks that the whole record was used up, since a
 * reader that stopped early or late would misplace the record after it. Current shapes make the
 * round trip through both helpers, records of versions 1 to 3 are put together by hand with
 * ByteWriter, and damaged or cut ones must give no shape. A record begins with its total length
 * and its kind, four bytes each.
 */
#include <cmath>
#include <functional>
#include <memory>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

std::vector<uint8_t> Record(const Shape& s, int32_t ox = 0, int32_t oy = 0) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  EXPECT_TRUE(s.Save(w, ox, oy));
  return out;
}

std::unique_ptr<Shape> Read(const std::vector<uint8_t>& rec, uint8_t version = 5) {
  ByteReader r(rec.data(), rec.size());
  auto s = CreateShapeFromRecord(LayerState(), r, version);
  if (s) {
    EXPECT_EQ(r.Pos(), rec.size());
  }
  return s;
}

class RecordsTest : public LayersTest {};

TEST_F(RecordsTest, EveryKindRoundTripsWithItsLength) {
  // Pairs a function that builds the shape with the length its record must have. The lengths are
  // written out as numbers, so a change of the stored form shows even when saving and loading
  // still agree with each other.
  std::vector<std::pair<std::function<Shape*()>, uint32_t>> cases = {
      {[] {
         return new Point(LayerState(), Pt{100, 50});
       },
       201},
      {[] {
         auto* r = new Rect(LayerState(), kSubLine, {1, 2, 300, 400});
         r->arrow1_ = 2, r->arrow2_ = 5, r->dim1_offset_ = {3, -4}, r->dim2_offset_ = {-7, 8};
         return r;
       },
       225},
      {[] {
         auto* a = new Angle(LayerState(), {1, 2}, false);
         a->AddCreatePoint({5, 6}), a->AddCreatePoint({9, -3});
         return a;
       },
       221},
      {[] {
         auto* a = new Angle(LayerState(), {1, 2}, true);
         for (Pt p : {Pt{5, 6}, Pt{9, -3}, Pt{20, 21}}) a->AddCreatePoint(p);
         return a;
       },
       230},
      {[] {
         auto* c = new Circle(LayerState(), kTwoCircles3P, {0, 0});
         // With the starting point (0, 0) these lie on a parabola, so no three of them are in line
         // and each triple defines a circle.
         for (int i = 1; i < 6; ++i) c->AddCreatePoint({i * 7, i * i});
         c->ring1_offset_ = {4, 5}, c->ring2_offset_ = {-6, 7};
         return c;
       },
       269},
      {[] {
         auto* p = new Poly(LayerState(), kPoly, {0, 0});
         // The constructor's point is not kept as a corner. The four added here take 8 bytes each
         // after the first 201, which gives 233.
         for (Pt q : {Pt{0, 0}, Pt{10, 0}, Pt{10, 10}, Pt{0, 10}}) p->AddCreatePoint(q);
         return p;
       },
       233},
      {[] {
         auto* l = new Line2(LayerState(), kTwoParallels, {1, 1});
         for (int i = 0; i < 8; ++i) l->p_[i] = {i * 3, -i};
         l->count_ = 8, l->second_offset_ = {9, -9}, l->aux_pen_ = {3, 2, 0, 0x123456};
         return l;
       },
       297},
      {[] {
         auto* t = new Text(LayerState(), Rc{0, 0, 50, 20});
         // 303 bytes and two for each of the five units make 313.
         t->SetText(u"Hello");
         CopyUnits(t->font_.face, 32, u"Sans");
         return t;
       },
       313},
      {[] {
         return new Scalebar(LayerState(), {40, 50}, 0.00125, -1);
       },
       225},
  };
  for (auto& [make, length] : cases) {
    std::unique_ptr<Shape> s(make());
    s->SetName(u"n\u00E9me");
    s->label_offset_ = {-3, 11};
    s->pen_ = {2, 3, 0, 0xABCDEF};
    s->brush_flag_ = 1;
    s->brush_ = {0, 0x345678, 0xFEDCBA98};
    ASSERT_EQ(s->GetSaveSize(), length);
    std::vector<uint8_t> rec = Record(*s);
    ASSERT_EQ(rec.size(), length);
    auto back = Read(rec);
    ASSERT_TRUE(back) << "kind " << s->class_kind_;
    EXPECT_EQ(Record(*back), rec) << "kind " << s->class_kind_;
    EXPECT_EQ(back->Name(), s->Name());
    EXPECT_EQ(back->label_offset_, s->label_offset_);
  }
}

TEST_F(RecordsTest, OriginIsSubtractedFromCoordinatesOnly) {
  Point p(LayerState(), Pt{100, 50});
  p.label_offset_ = {5, 6};
  std::vector<uint8_t> rec = Record(p, 30, 20);
  auto back = Read(rec);
  ASSERT_TRUE(back);
  // 100 - 30 = 70 and 50 - 20 = 30. The label offset is relative to the shape, so the origin must
  // not touch it.
  EXPECT_EQ(back->rect_, (Rc{70, 30, 70, 30}));
  EXPECT_EQ(back->label_offset_, (Pt{5, 6}));
}

// A record written by the version 1 to 3 form: 60 common bytes and the older tails.
std::vector<uint8_t> OldCommon(uint32_t length, int32_t kind, Rc r) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  // The length must count the tail that the caller appends, not just these 60 bytes: a version 3
  // point passes 64 for its one further word.
  w.U32(length), w.I32(kind), w.I32(r.left), w.I32(r.top), w.I32(r.right), w.I32(r.bottom);
  w.I32(0), w.U32(0), w.I32(1), w.I32(0), w.U32(0x00FF00), w.I32(0), w.U32(0), w.U32(0), w.U32(0);
  return out;
}

TEST_F(RecordsTest, OlderVersionsRead) {
  {   // point, version 3: no label type, name or offset
    auto rec = OldCommon(64, 0, {7, 8, 7, 8});
    ByteWriter(rec).I32(6);
    auto s = Read(rec, 3);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->label_type_, LayerState().settings.kinds[kPoint].label);
    EXPECT_TRUE(s->Name().empty());
    EXPECT_EQ(static_cast<Point&>(*s).half_, 6);
  }
  {   // line, version 3: subtype, 8 skipped bytes, arrows
    auto rec = OldCommon(80, 3, {0, 0, 30, 40});
    ByteWriter w(rec);
    w.I32(kSubLine), w.I32(-1), w.I32(-1), w.I32(1), w.I32(4);
    auto s = Read(rec, 3);
    ASSERT_TRUE(s);
    auto& r = static_cast<Rect&>(*s);
    EXPECT_EQ(r.arrow1_, 1);
    EXPECT_EQ(r.arrow2_, 4);
    EXPECT_EQ(r.dim1_offset_, (Pt{}));
    double len = 0;
    EXPECT_TRUE(r.GetPerimeter(len));
    EXPECT_DOUBLE_EQ(len, 50);
  }
  {   // circle, version 1: form, P1..P3 and the count only
    auto rec = OldCommon(92, 10, {});
    ByteWriter w(rec);
    w.I32(kThreePoints);
    for (Pt p : {Pt{0, 0}, Pt{10, 0}, Pt{0, 10}}) w.I32(p.x), w.I32(p.y);
    w.I32(3);
    auto s = Read(rec, 1);
    ASSERT_TRUE(s);
    double r = 0;
    EXPECT_TRUE(s->GetRadius(r));
    // The right angle at (0, 0) makes the line between the other two points a diameter, the root
    // of 200; half of it is the root of 50.
    EXPECT_NEAR(r, std::sqrt(50.0), 1e-12);
  }
  {   // three-point angle, version 2: 84 bytes
    auto rec = OldCommon(84, 1, {});
    ByteWriter w(rec);
    for (Pt p : {Pt{10, 0}, Pt{0, 0}, Pt{0, 10}}) w.I32(p.x), w.I32(p.y);
    auto s = Read(rec, 2);
    ASSERT_TRUE(s);
    double a = 0;
    EXPECT_TRUE(s->GetAngle(a));
    EXPECT_NEAR(a, kPi / 2, 1e-12);
  }
  {   // text, version 2: ANSI face name and text
    auto rec = OldCommon(136, 7, {0, 0, 10, 10});
    ByteWriter w(rec);
    for (int i = 0; i < 5; ++i) w.I32(i == 0 ? -12 : 0);
    for (int i = 0; i < 8; ++i) w.U8(0);
    char face[32] = "Serif";
    w.Bytes(face, 32);
    // The last of these words is the byte count of the text, 4 for "abc" with its terminator,
    // which the loaded text no longer has.
    w.U32(0xFF), w.I32(2), w.I32(4);
    w.Bytes("abc", 4);
    auto s = Read(rec, 2);
    ASSERT_TRUE(s);
    auto& t = static_cast<Text&>(*s);
    EXPECT_EQ(Narrow(t.text_), "abc");
    EXPECT_EQ(Narrow(std::u16string(UnitsView(t.font_.face, 32))), "Serif");
    EXPECT_EQ(t.format_, 2);
  }
}

TEST_F(RecordsTest, FactoryKindsAndSkips) {
  Line2 l(LayerState(), kPerp4, {0, 0});
  auto rec = Record(l);
  // Byte 4 is the low byte of the kind. 9 is read as a Line2 as well, and 12 further down as a
  // Circle.
  rec[4] = 9;
  EXPECT_NE(dynamic_cast<Line2*>(Read(rec).get()), nullptr);
  Circle c(LayerState(), kCenterRadius, {1, 1});
  rec = Record(c);
  rec[4] = 12;
  EXPECT_NE(dynamic_cast<Circle*>(Read(rec).get()), nullptr);
  for (uint8_t kind : {2, 4, 5, 14, 18}) {
    rec = Record(c);
    rec[4] = kind;
    rec.resize(rec.size() + 5, 0xEE);   // the next record's bytes
    ByteReader r(rec.data(), rec.size());
    EXPECT_EQ(CreateShapeFromRecord(LayerState(), r, 5), nullptr);
    EXPECT_TRUE(r.Ok());
    // No shape comes out, but the reader has moved on by the record's length, 269 for this circle,
    // and leaves the five added bytes for the next read.
    EXPECT_EQ(r.Pos(), 269u);
  }
  // A length of 3 does not even cover the length and kind words themselves, so the record is
  // refused.
  uint8_t short_rec[8] = {3, 0, 0, 0, 0, 0, 0, 0};
  ByteReader r(short_rec, 8);
  EXPECT_EQ(CreateShapeFromRecord(LayerState(), r, 5), nullptr);
}

TEST_F(RecordsTest, DamagedRecordsAreRefused) {
  Poly p(LayerState(), kPoly, {0, 0});
  for (int i = 0; i < 1024; ++i) p.pts_.push_back({i, i});
  auto rec = Record(p);
  EXPECT_TRUE(Read(rec));
  // Bytes 197 to 200 hold the point count, low byte first: 0x0401 is 1025, one more than the 1024
  // that loaded above.
  rec[197] = 0x01, rec[198] = 0x04;   // 1025 points claimed
  EXPECT_FALSE(Read(rec));
  rec[197] = 0xFF, rec[198] = 0xFF, rec[199] = 0xFF, rec[200] = 0x7F;   // a huge count: no allocation
  EXPECT_FALSE(Read(rec));
  Text t(LayerState(), Rc{});
  t.SetText(std::u16string(9000, u'x'));
  EXPECT_EQ(t.text_.size(), kMaxTextUnits);   // every saved text loads again
  rec = Record(t);
  EXPECT_TRUE(Read(rec));
  // every truncation of a record fails cleanly
  Circle c(LayerState(), kAnnulusForm, {3, 3});
  rec = Record(c);
  // The length field still claims the whole record while the reader has n bytes, from none up to
  // one short of the end.
  for (size_t n = 0; n < rec.size(); ++n) {
    ByteReader r(rec.data(), n);
    EXPECT_EQ(CreateShapeFromRecord(LayerState(), r, 5), nullptr);
  }
}

TEST_F(RecordsTest, LabelTypeCorrectedOnEnteringALayer) {
  CLayerSet set{LayerState()};
  CLayer* layer = set.AddLayer(u"");
  auto* a = new Angle(LayerState(), {0, 0}, false);
  a->label_type_ = 3;
  layer->AddShape(a);
  // AddShape replaces a label type that does not suit the kind: 3 becomes 8 for this angle, and 4
  // becomes 0 for the text below.
  EXPECT_EQ(a->label_type_, 8);
  auto* t = new Text(LayerState(), Rc{});
  t->label_type_ = 4;
  layer->AddShape(t);
  EXPECT_EQ(t->label_type_, 0);
}

}   // namespace
}   // namespace zv::layers
