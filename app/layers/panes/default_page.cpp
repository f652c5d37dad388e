/*
 * Turns the module's default settings into rows of a property grid and writes the edited rows
 * back. BuildGroups describes every row once, binding most of them to a settings field through get
 * and set; OnInitDialog makes a grid property from each, and OnApply reads the properties back
 * into the fields. OnDefaults changes only what the grid shows, so the settings stay as they are
 * until OnApply runs. Rows and properties are paired by index, so groups_ must keep the order in
 * which the grid was filled. The accessors hold raw addresses inside LayerState().settings, which
 * must therefore stay in place while the page lives.
 */
#include "app/layers/panes/default_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/property_record.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/ui/layer_dialogs.h"

namespace zv::layers {

namespace {

CString Text(const char* key) {
  return ToCString(LayerText(key));
}

// MakeRow indexes this table with the row's id, so the entries must stay in the order of the kProp
// values and each id used must be below 24.
const char* const kRowKeys[24] = {
    "ids_layerdll_size",     "ids_layerdll_linewidth",  "ids_layerdll_linecolor",  "ids_layerdll_linestyle",
    "ids_layerdll_fill",     "ids_layerdll_fillcolor",  "ids_layerdll_arrow1",     "ids_layerdll_arrow2",
    "ids_layerdll_font",     "ids_layerdll_textcolor",  "ids_layerdll_textalign",  "ids_layerdll_frame",
    "ids_layerdll_mline",    "ids_layerdll_mlinewidth", "ids_layerdll_mlinecolor", "ids_layerdll_mlinestyle",
    "ids_layerdll_edittext", "ids_layerdll_labeltype",  "ids_layerdll_fontsize",   "ids_layerdll_sheet5",
    "ids_layerdll_bkclr",    "ids_layerdll_trans",      "ids_zoltview_fontweight", "ids_name"};

// MakeRow, ReadRow and OnDefaults all branch on this test, which is what makes their casts to the
// colour property valid. An id added here changes all three together.
bool IsColour(int32_t id) {
  return id == kPropLineColor || id == kPropFillColor || id == kPropTextColor || id == kPropMLineColor ||
         id == kPropBkColor;
}
// These fields are integers in the settings but booleans in the grid: MakeRow shows any nonzero
// value as true, and ReadRow stores back 1 or 0.
bool IsBool(int32_t id) {
  return id == kPropFill || id == kPropFrame || id == kPropMLine || id == kPropTransparent;
}
bool IsChoice(int32_t id) {
  return id == kPropTextAlign || id == kPropFontWeight || id == kPropLabelType;
}

// The position of the row's text among its options, -1 when it is none of them.
int Position(CMFCPropertyGridProperty* prop) {
  // The comparison is by displayed text and the first match wins, so two options with the same
  // text both yield the earlier position.
  CString now = prop->FormatProperty();
  for (int i = 0; i < prop->GetOptionCount(); ++i)
    if (now == prop->GetOption(i)) return i;
  return -1;
}

// Maps a label code to its place in the options MakeRow adds: the allowed codes in order, then
// code 0 at the end. With three allowed codes, code 0 gives 3; a code the kind does not allow
// gives -1.
int LabelPosition(int32_t kind, int32_t code) {
  auto allowed = GetAllowedLabelTypes(kind);
  if (code == 0) return static_cast<int>(allowed.size());
  for (size_t i = 0; i < allowed.size(); ++i)
    if (allowed[i] == code) return static_cast<int>(i);
  return -1;
}

using Row = CPropPage::Row;

// The accessors capture the field's address, not its value, so get returns the setting as it is
// when called, and copies of the row still edit the same field.
Row Int(int32_t id, int32_t& field, int lo, int hi, bool reset = true, int32_t reset_to = 0) {
  Row r;
  r.id = id, r.lo = lo, r.hi = hi, r.has_reset = reset, r.reset = reset_to;
  int32_t* f = &field;
  r.get = [f] { return *f; };
  r.set = [f](int32_t v) { *f = v; };
  return r;
}
// Rows carry int32_t values, so an unsigned field is converted on the way out and back again in
// set.
Row Unsigned(int32_t id, uint32_t& field, int lo, int hi, bool reset = true, int32_t reset_to = 0) {
  Row r;
  r.id = id, r.lo = lo, r.hi = hi, r.has_reset = reset, r.reset = reset_to;
  uint32_t* f = &field;
  r.get = [f] { return static_cast<int32_t>(*f); };
  r.set = [f](int32_t v) { *f = static_cast<uint32_t>(v); };
  return r;
}
// The range is left at 0 to 0 because ReadRow returns a colour before it reaches the clamp. The
// factory colour is stored twice: as the reset value and as the colour behind the automatic
// button.
Row Colour(int32_t id, uint32_t& field, COLORREF automatic, bool reset = true) {
  Row r = Unsigned(id, field, 0, 0, reset, static_cast<int32_t>(automatic));
  r.automatic = automatic;
  return r;
}
// The kind is kept in the row because the allowed codes, and with them the meaning of an option's
// position, differ by kind. No range is set, since ReadRow validates a label through that list.
Row Label(int32_t kind, uint8_t& field, int32_t reset_to) {
  Row r;
  r.id = kPropLabelType, r.kind = kind, r.has_reset = true, r.reset = reset_to;
  uint8_t* f = &field;
  r.get = [f] { return static_cast<int32_t>(*f); };
  r.set = [f](int32_t v) { *f = static_cast<uint8_t>(v); };
  return r;
}

// Adds the rows shared by the kinds that have a pen. The order of the calls is the order in the
// grid.
void PenRows(std::vector<Row>& rows, int32_t kind, int32_t label, COLORREF colour) {
  KindDefaults& d = LayerState().settings.kinds[kind];
  rows.push_back(Label(kind, d.label, label));
  rows.push_back(Int(kPropLineWidth, d.pen.width, 0, 8));
  rows.push_back(Colour(kPropLineColor, d.pen.color, colour));
  rows.push_back(Unsigned(kPropLineStyle, d.pen.style, 0, 4));
}
void FillRows(std::vector<Row>& rows, int32_t kind) {
  KindDefaults& d = LayerState().settings.kinds[kind];
  rows.push_back(Int(kPropFill, d.fill, 0, 1));
  rows.push_back(Colour(kPropFillColor, d.brush.color, 0xC0C0C0));
}
// With reset false the rows get no reset value and OnDefaults leaves them as the user set them.
// With true they return to off, width 0, the given colour and style 2.
void MiddleRows(std::vector<Row>& rows, int32_t kind, COLORREF colour, bool reset) {
  KindDefaults& d = LayerState().settings.kinds[kind];
  rows.push_back(Int(kPropMLine, d.aux, 0, 1, reset, 0));
  rows.push_back(Int(kPropMLineWidth, d.aux_pen.width, 0, 8, reset, 0));
  rows.push_back(Colour(kPropMLineColor, d.aux_pen.color, colour, reset));
  rows.push_back(Unsigned(kPropMLineStyle, d.aux_pen.style, 0, 4, reset, 2));
}

}   // namespace

// The rows must exist before OnInitDialog walks groups_. Building them here reads no values
// through get; that happens in MakeRow each time the dialog is initialised.
CPropPage::CPropPage() : CMFCPropertyPage(IDD_PROP) {
  BuildGroups();
}

void CPropPage::BuildGroups() {
  LayerSettings& st = LayerState().settings;
  groups_.clear();
  auto pen = [&](const char* title, int32_t kind, int32_t label, COLORREF colour) {
    Group g{title, {}};
    PenRows(g.rows, kind, label, colour);
    return g;
  };
  {
    Group g{"ids_layerdll_point", {}};
    g.rows.push_back(Label(kPoint, st.kinds[kPoint].label, 1));
    g.rows.push_back(Int(kPropSize, st.kinds[kPoint].marker, 2, 16, true, 8));
    g.rows.push_back(Colour(kPropLineColor, st.kinds[kPoint].pen.color, 0xFF3E00));
    groups_.push_back(g);
  }
  {
    Group g = pen("ids_layerdll_line", kLine, 2, 0x0000FF);
    g.rows.push_back(Int(kPropArrow1, st.kinds[kLine].arrow1, 0, 5));
    g.rows.push_back(Int(kPropArrow2, st.kinds[kLine].arrow2, 0, 5));
    groups_.push_back(g);
  }
  // The reset column governs only the middle-line rows; the label and pen rows of all three kinds
  // can be reset.
  struct {
    const char* title;
    int32_t kind, label;
    COLORREF colour;
    bool reset;
  } const middles[] = {{"ids_layerdll_parallel", kParallel, 4, 0xC000FF, false},
                       {"ids_layerdll_line4", kParallel4, 4, 0x800080, true},
                       {"ids_layerdll_vertical", kVertical, 2, 0x008000, false}};
  for (const auto& m : middles) {
    Group g = pen(m.title, m.kind, m.label, m.colour);
    MiddleRows(g.rows, m.kind, m.colour, m.reset);
    groups_.push_back(g);
  }
  groups_.push_back(pen("ids_layerdll_angle", kAngle, 8, 0x00FFFF));
  struct {
    const char* title;
    int32_t kind, label;
    COLORREF colour;
    bool fill;
  } const plain[] = {{"ids_layerdll_rect", kRectangle, 9, 0x805000, true},
                     {"ids_layerdll_circle", kCircle, 7, 0x00C0C0, true},
                     {"ids_layerdll_arc", kArc, 3, 0x00FFD2, false},
                     {"ids_layerdll_annulus", kAnnulus, 7, 0x00C0C0, true},
                     {"ids_layerdll_twocircles", kTwoCircle, 4, 0x00C027, true},
                     {"ids_layerdll_ellipse", kEllipse, 9, 0x0042FF, true},
                     {"ids_layerdll_poly", kPoly, 9, 0x508000, true},
                     {"ids_layerdll_curve", kCurve, 2, 0x508000, false}};
  for (const auto& p : plain) {
    Group g = pen(p.title, p.kind, p.label, p.colour);
    if (p.fill) FillRows(g.rows, p.kind);
    groups_.push_back(g);
  }
  {
    ScalebarDefaults& sb = st.scalebar;
    Group g{"ids_layerdll_scalebar", {}};
    g.rows.push_back(Int(kPropLineWidth, sb.pen.width, 2, 16, true, 8));
    g.rows.push_back(Colour(kPropLineColor, sb.pen.color, 0x0000FF));
    g.rows.push_back(Int(kPropFontSize, sb.font_size, 4, 128, true, 16));
    g.rows.push_back(Int(kPropFontWeight, sb.weight, 0, 2, true, 0));
    g.rows.push_back(Colour(kPropTextColor, sb.color, 0x0000FF));
    g.rows.push_back(Int(kPropTransparent, sb.bk_mode, 0, 1, true, 1));
    g.rows.push_back(Colour(kPropBkColor, sb.bk_color, 0xFFFFFF));
    groups_.push_back(g);
  }
  {
    TextDefaults& t = st.text;
    Group g{"ids_layerdll_text", {}};
    g.rows.push_back(Int(kPropFrame, t.frame, 0, 1));
    g.rows.push_back(Int(kPropLineWidth, t.pen.width, 0, 8));
    g.rows.push_back(Colour(kPropLineColor, t.pen.color, 0x800000));
    g.rows.push_back(Unsigned(kPropLineStyle, t.pen.style, 0, 4));
    g.rows.push_back(Int(kPropFill, t.fill, 0, 1));
    g.rows.push_back(Colour(kPropFillColor, t.brush.color, 0xC0C0C0));
    // The font does not fit an int32_t, so this row has no get or set. MakeRow, OnApply and
    // OnDefaults each pick it out by id and copy the whole structure instead.
    Row font;
    font.id = kPropFont, font.has_reset = true;
    g.rows.push_back(font);
    g.rows.push_back(Colour(kPropTextColor, t.color, 0x0000FF));
    g.rows.push_back(Int(kPropTextAlign, t.format, 0, 2, true, 1));
    groups_.push_back(g);
  }
}

// Creates the grid property that suits the row's id and loads it with the current setting. The
// font has to be handled first: its get is empty, and calling an empty std::function throws.
CMFCPropertyGridProperty* CPropPage::MakeRow(const Row& row) {
  CString name = Text(kRowKeys[row.id]);
  if (row.id == kPropFont) {
    LOGFONTW lf;
    // The bytes are copied as they are, which relies on the stored font having the layout of
    // LOGFONTW. The last character of the face name is then zeroed, as the stored name could fill
    // the array without a terminator.
    std::memcpy(&lf, &LayerState().settings.text.font, sizeof lf);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return new CMFCPropertyGridFontProperty(name, lf, CF_SCREENFONTS);
  }
  int32_t v = row.get();
  if (IsColour(row.id)) {
    auto* p = new CMFCPropertyGridColorProperty2(name, static_cast<COLORREF>(v));
    p->EnableAutomaticButton(Text("ids_colorbutton_default"), row.automatic);
    p->EnableOtherButton(Text("ids_colorbutton_other"));
    p->SetColumnsNumber(10);
    return p;
  }
  if (IsBool(row.id)) return new CMFCPropertyGridProperty(name, COleVariant(v != 0));
  if (row.id == kPropLineStyle || row.id == kPropMLineStyle) return new CMFCPropertyGridPropertyLineStyle(name, v);
  if (row.id == kPropArrow1 || row.id == kPropArrow2) return new CMFCPropertyGridPropertyLineArrow(name, v);
  if (IsChoice(row.id)) {
    auto* p = new CMFCPropertyGridPropertyCombo(name);
    if (row.id == kPropLabelType) {
      // The option order is a contract with LabelPosition and ReadRow: allowed codes first, in
      // list order, and the text of code 0 last.
      for (uint8_t code : GetAllowedLabelTypes(row.kind)) p->AddOption(ToCString(LayerState().settings.label_type_texts[code]));
      p->AddOption(ToCString(LayerState().settings.label_type_texts[0]), FALSE);
      int pos = LabelPosition(row.kind, v);
      // A combo is given the position of its option, not the label code. A stored code that is not
      // allowed for the kind shows the first option.
      p->SetValue(COleVariant(pos < 0 ? 0 : pos));
    } else {
      const char* const* keys = nullptr;
      static const char* const weights[3] = {"ids_zoltview_fontweight_normal", "ids_zoltview_fontweight_bold",
                                             "ids_zoltview_fontweight_heavy"};
      static const char* const aligns[3] = {"ids_layerdll_textleft", "ids_layerdll_textcenter",
                                            "ids_layerdll_textright"};
      keys = row.id == kPropFontWeight ? weights : aligns;
      for (int i = 0; i < 3; ++i) p->AddOption(Text(keys[i]));
      // Here the stored value is itself the position, and one outside 0 to 2 shows the nearest
      // end, so 7 selects the third option.
      p->SetValue(COleVariant(std::clamp(v, 0, 2)));
    }
    // Without free typing the text stays one of the options, which Position needs to find it
    // again.
    p->AllowEdit(FALSE);
    return p;
  }
  auto* p = new CMFCPropertyGridProperty(name, COleVariant(v));
  p->EnableSpinControl(TRUE, row.lo, row.hi);
  return p;
}

// Converts a property back to the value its field stores, the reverse of MakeRow. Every branch
// yields a usable value, so OnApply has no failure to handle. The font row must not come here.
int32_t CPropPage::ReadRow(const Row& row, CMFCPropertyGridProperty* prop) const {
  const VARIANT& var = prop->GetValue();
  if (IsColour(row.id)) {
    COLORREF c = static_cast<CMFCPropertyGridColorProperty*>(prop)->GetColor();
    // The value -1 means the automatic colour was chosen; the row's factory colour is stored in
    // its place, so the marker never reaches the settings.
    return static_cast<int32_t>(c == static_cast<COLORREF>(-1) ? row.automatic : c);
  }
  if (IsBool(row.id)) return V_VT(&var) == VT_BOOL && V_BOOL(&var) != VARIANT_FALSE ? 1 : 0;
  if (row.id == kPropLabelType) {
    auto allowed = GetAllowedLabelTypes(row.kind);
    int p = Position(prop);
    if (p == static_cast<int>(allowed.size())) return 0;
    // Text that matches no option falls back to the first allowed code, or to 0 if the kind allows
    // none. With three allowed codes, position 3 has already returned 0 above, and -1 ends here.
    if (p < 0 || p > static_cast<int>(allowed.size())) return allowed.empty() ? 0 : allowed[0];
    return CorrectLabelType(row.kind, allowed[static_cast<size_t>(p)]);
  }
  if (row.id == kPropFontWeight || row.id == kPropTextAlign) {
    int p = Position(prop);
    // Text that matches no option is stored as 2, the last one.
    return p < 0 || p >= 3 ? 2 : p;
  }
  // A value of another type counts as 0 and is then clamped, so a point size with its range of 2
  // to 16 would become 2.
  int v = V_VT(&var) == VT_I4 ? V_I4(&var) : 0;
  // the font size is taken as unsigned: a negative value is above every bound
  if (row.id == kPropFontSize && v < 0) return row.hi;
  return std::clamp(v, row.lo, row.hi);
}

BOOL CPropPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  TranslateLayerDialog(m_hWnd, L"IDD_PROP");
  CRect r(0, 0, 300, 200);
  // The template's control only marks the place: its screen rectangle is converted to client
  // coordinates, and it is destroyed before the grid takes over its id. If it is absent, the 300
  // by 200 rectangle is used.
  if (CWnd* place = GetDlgItem(IDC_PROP_GRID)) {
    place->GetWindowRect(&r);
    ScreenToClient(&r);
    place->DestroyWindow();
  }
  grid_.RemoveAll();   // rows of an earlier opening of the page
  grid_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_CLIPCHILDREN, r, this, IDC_PROP_GRID);
  grid_.EnableHeaderCtrl(FALSE);
  grid_.EnableDescriptionArea(FALSE);
  grid_.SetVSDotNetLook(TRUE);
  grid_.SetBoolLabels(Text("ids_true"), Text("ids_false"));
  CRect client;
  grid_.GetClientRect(&client);
  grid_.SetLeftColumnWidth(client.Width() / 2);
  // Groups and rows go in exactly in the order of groups_, because OnApply and OnDefaults find
  // them again by index alone.
  for (const Group& g : groups_) {
    auto* group = new CMFCPropertyGridProperty(Text(g.title));
    for (const Row& row : g.rows) group->AddSubItem(MakeRow(row));
    grid_.AddProperty(group, FALSE, TRUE);
  }
  return TRUE;
}

// Walks groups_ and the grid side by side, bounded by the shorter of the two, so a grid that holds
// no groups changes no setting.
BOOL CPropPage::OnApply() {
  for (size_t gi = 0; gi < groups_.size() && static_cast<int>(gi) < grid_.GetPropertyCount(); ++gi) {
    CMFCPropertyGridProperty* group = grid_.GetProperty(static_cast<int>(gi));
    const Group& g = groups_[gi];
    for (size_t ri = 0; ri < g.rows.size() && static_cast<int>(ri) < group->GetSubItemsCount(); ++ri) {
      const Row& row = g.rows[ri];
      CMFCPropertyGridProperty* prop = group->GetSubItem(static_cast<int>(ri));
      if (row.id == kPropFont) {
        std::memcpy(static_cast<void*>(&LayerState().settings.text.font),
                    static_cast<CMFCPropertyGridFontProperty*>(prop)->GetLogFont(), sizeof(LogFont16));
        continue;
      }
      if (row.set) row.set(ReadRow(row, prop));
    }
  }
  return TRUE;
}

// Puts the factory values into the grid only. A user who then cancels the sheet keeps the old
// settings.
void CPropPage::OnDefaults() {
  for (size_t gi = 0; gi < groups_.size() && static_cast<int>(gi) < grid_.GetPropertyCount(); ++gi) {
    CMFCPropertyGridProperty* group = grid_.GetProperty(static_cast<int>(gi));
    const Group& g = groups_[gi];
    for (size_t ri = 0; ri < g.rows.size() && static_cast<int>(ri) < group->GetSubItemsCount(); ++ri) {
      const Row& row = g.rows[ri];
      CMFCPropertyGridProperty* prop = group->GetSubItem(static_cast<int>(ri));
      if (!row.has_reset) continue;
      if (row.id == kPropFont) {
        LogFont16 f;
        std::memcpy(f.face, LayerState().settings.default_face, sizeof f.face);
        LOGFONTW lf;
        std::memcpy(&lf, &f, sizeof lf);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        static_cast<CMFCPropertyGridFontProperty*>(prop)->SetLogFont(lf);
      } else if (IsColour(row.id)) {
        // Selects the automatic colour instead of row.reset; ReadRow later turns the marker into
        // row.automatic, which holds the same colour.
        static_cast<CMFCPropertyGridColorProperty*>(prop)->SetColor(static_cast<COLORREF>(-1));
      } else if (row.id == kPropLabelType) {
        int pos = LabelPosition(row.kind, row.reset);
        if (pos >= 0) prop->SetValue(COleVariant(pos));   // a code the kind does not allow keeps the row
      } else if (IsBool(row.id)) {
        prop->SetValue(COleVariant(row.reset != 0));
      } else {
        // For font weight and text alignment the value is an option position, and their codes
        // equal the positions: alignment resets to 1, the centre option.
        prop->SetValue(COleVariant(row.reset));
      }
    }
  }
  grid_.Invalidate();
  SetModified(TRUE);
}

BOOL CPropPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_PROP_DEFAULTS && HIWORD(wParam) == BN_CLICKED) {
    OnDefaults();
    return TRUE;
  }
  return CMFCPropertyPage::OnCommand(wParam, lParam);
}

// The grid reports an edited row to its parent with this message; marking the page as modified
// lets the sheet apply it.
LRESULT CPropPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == AFX_WM_PROPERTYCHANGED) {
    SetModified(TRUE);
    return 0;
  }
  return CMFCPropertyPage::WindowProc(msg, wParam, lParam);
}

}   // namespace zv::layers
