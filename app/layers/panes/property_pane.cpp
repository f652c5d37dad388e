/*
 * Fills a property grid from the current selection and sends edits back to the shape. One selected
 * shape gives appearance, result and coordinate rows, two give only their joint results, and other
 * counts leave the groups empty. Each row's tag is a base plus an index into a list of record_, so
 * rows and record_ have to change together. Layer events reach the pane, which either rebuilds the
 * rows through Refresh or updates values in place. An edit travels from the grid to the pane, then
 * to OnRowChanged, which corrects the value, stores it in record_ and calls the shape.
 */
#include "app/layers/panes/property_pane.h"

#include <algorithm>
#include <cstring>

#include "app/layers/core/two_shape.h"
#include "app/layers/panes/name_dlg.h"
#include "app/layers/panes/pane_menus.h"
#include "app/layers/ui/layer_module.h"

namespace zv::layers {

namespace {

// The font is copied with memcpy and compared with memcmp in both directions, so a size mismatch
// has to stop the build.
static_assert(sizeof(LogFont16) == sizeof(LOGFONTW), "the stored font is a LOGFONTW");

// Indexed directly by property id: the order of the keys must follow the numbering of the ids, and
// a new entry also needs the table sizes and the range check in RowName raised.
const char* const kRowKeys[24] = {
    "ids_layerdll_size",     "ids_layerdll_linewidth",  "ids_layerdll_linecolor",  "ids_layerdll_linestyle",
    "ids_layerdll_fill",     "ids_layerdll_fillcolor",  "ids_layerdll_arrow1",     "ids_layerdll_arrow2",
    "ids_layerdll_font",     "ids_layerdll_textcolor",  "ids_layerdll_textalign",  "ids_layerdll_frame",
    "ids_layerdll_mline",    "ids_layerdll_mlinewidth", "ids_layerdll_mlinecolor", "ids_layerdll_mlinestyle",
    "ids_layerdll_edittext", "ids_layerdll_labeltype",  "ids_layerdll_fontsize",   "ids_layerdll_sheet5",
    "ids_layerdll_bkclr",    "ids_layerdll_trans",      "ids_zoltview_fontweight", "ids_name"};

CString Text(const char* key) {
  return ToCString(LayerText(key));
}

// The row texts, translated once.
const CString& RowName(int32_t id) {
  static CString names[24];
  static bool done[24] = {};
  // An id outside 0..23 gets an empty name instead of reading past the tables.
  if (id < 0 || id > 23) {
    static CString none;
    return none;
  }
  if (!done[id]) names[id] = Text(kRowKeys[id]), done[id] = true;
  return names[id];
}

// The ways a row can be edited. Creating a row, updating it and reading it back all choose their
// branch through EditorOf, which is what makes the downcasts of rows in those places valid.
enum class Editor { kNumber, kBool, kLineStyle, kArrow, kFont, kChoice, kText, kLabelType, kColor, kNone };

// An id that is not listed yields kNone, and then no row is created for it.
Editor EditorOf(int32_t id) {
  switch (id) {
    case kPropSize:
    case kPropLineWidth:
    case kPropMLineWidth:
    case kPropFontSize: return Editor::kNumber;
    case kPropFill:
    case kPropFrame:
    case kPropMLine:
    case kPropTransparent: return Editor::kBool;
    case kPropLineStyle:
    case kPropMLineStyle: return Editor::kLineStyle;
    case kPropArrow1:
    case kPropArrow2: return Editor::kArrow;
    case kPropFont: return Editor::kFont;
    case kPropTextAlign:
    case kPropFontWeight: return Editor::kChoice;
    case kPropEditText:
    case kPropLengthText:
    case kPropName: return Editor::kText;
    case kPropLabelType: return Editor::kLabelType;
    case kPropLineColor:
    case kPropFillColor:
    case kPropTextColor:
    case kPropMLineColor:
    case kPropBkColor: return Editor::kColor;
    default: return Editor::kNone;
  }
}

// Accepts the bounds in either order, since std::clamp is undefined when the low bound exceeds the
// high one. Clamp(7, 5, 0) works on 0..5 and gives 5.
int Clamp(int v, int lo, int hi) {
  return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
}

// The position of a label code among the kind's allowed ones: "none" (the last option) for 0, the
// first option for a code the kind does not allow.
int LabelPosition(int32_t kind, int32_t code) {
  // Only the low byte of the code counts. With allowed codes {2, 5}, 0x105 gives position 1, 0x100
  // gives 2 (the "none" entry placed after them) and 9 gives 0.
  auto allowed = GetAllowedLabelTypes(kind);
  if ((code & 0xFF) == 0) return static_cast<int>(allowed.size());
  for (size_t i = 0; i < allowed.size(); ++i)
    if (allowed[i] == (code & 0xFF)) return static_cast<int>(i);
  return 0;
}

// Reads integer and boolean rows as a number, with true as 1; a row of another type, such as text,
// reads as 0.
int RowInt(const CMFCPropertyGridProperty* row) {
  const VARIANT& v = row->GetValue();
  if (V_VT(&v) == VT_I4) return V_I4(&v);
  if (V_VT(&v) == VT_BOOL) return V_BOOL(&v) != VARIANT_FALSE;
  return 0;
}

// Creates the row for one item, with the current value already set, or returns null when the id
// has no editor. The row belongs to the caller until it is added to a group.
CMFCPropertyGridProperty* MakeAppearanceRow(const AppearanceItem& it, DWORD_PTR tag) {
  const CString& name = RowName(it.id);
  switch (EditorOf(it.id)) {
    case Editor::kNumber: {
      auto* p = new CMFCPropertyGridProperty2(name, COleVariant(it.value), tag);
      // For number items, second and third are the lowest and highest value; OnAppearanceChanged
      // applies the same range to typed numbers.
      p->EnableSpinControl(TRUE, it.second, it.third);
      return p;
    }
    case Editor::kBool: return new CMFCPropertyGridProperty2(name, COleVariant(it.value != 0), tag);
    case Editor::kLineStyle: return new CMFCPropertyGridPropertyLineStyle(name, it.value, tag);
    case Editor::kArrow: return new CMFCPropertyGridPropertyLineArrow(name, it.value, tag);
    case Editor::kFont: {
      LOGFONTW lf;
      std::memcpy(&lf, &it.font, sizeof lf);
      // Forces a terminator, because the stored face name might fill the whole array.
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      return new CMFCPropertyGridFontProperty(name, lf, CF_SCREENFONTS, nullptr, tag);
    }
    case Editor::kChoice: {
      auto* p = new CMFCPropertyGridPropertyCombo(name, tag);
      if (it.id == kPropTextAlign) {
        p->AddOption(Text("ids_layerdll_textleft"));
        p->AddOption(Text("ids_layerdll_textcenter"));
        p->AddOption(Text("ids_layerdll_textright"));
      } else {
        p->AddOption(Text("ids_zoltview_fontweight_normal"));
        p->AddOption(Text("ids_zoltview_fontweight_bold"));
        p->AddOption(Text("ids_zoltview_fontweight_heavy"));
      }
      p->AllowEdit(FALSE);
      // Options are chosen by index, so they must be added before the value is set, and their
      // order defines what the stored number means.
      p->SetValue(COleVariant(Clamp(it.value, it.second, it.third)));
      return p;
    }
    case Editor::kText: {
      UINT msg = it.id == kPropName ? MSG_PROPERTY_EDITNAME : MSG_PROPERTY_EDITDLG;
      return new CMFCPropertyGridPropertyEditDlg(name, ToCString(it.text), tag, msg);
    }
    case Editor::kLabelType: {
      auto* p = new CMFCPropertyGridPropertyCombo(name, tag);
      // For this item, value is the shape kind and second holds the label code. The options follow
      // the order of the allowed codes, which LabelPosition and OnAppearanceChanged both count on.
      for (uint8_t code : GetAllowedLabelTypes(it.value)) p->AddOption(ToCString(LayerState().settings.label_type_texts[code]));
      // Added without the uniqueness test, so "none" keeps its own last position even if its text
      // equals that of another option.
      p->AddOption(ToCString(LayerState().settings.label_type_texts[0]), FALSE);
      p->AllowEdit(FALSE);
      p->SetValue(COleVariant(LabelPosition(it.value, it.second)));
      return p;
    }
    case Editor::kColor: {
      auto* p = new CMFCPropertyGridColorProperty2(name, static_cast<COLORREF>(it.value), tag);
      // Second is the default colour here. Picking the automatic button makes the row report -1,
      // which OnAppearanceChanged replaces with this colour.
      p->EnableAutomaticButton(Text("ids_colorbutton_default"), static_cast<COLORREF>(it.second));
      p->EnableOtherButton(Text("ids_colorbutton_other"));
      p->SetColumnsNumber(10);
      return p;
    }
    case Editor::kNone: break;
  }
  return nullptr;
}

// True when both lists hold the same ids in the same order, so that existing rows and their tags
// fit the new list.
bool SameAppearanceStructure(const std::vector<AppearanceItem>& a, const std::vector<AppearanceItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id) return false;
  return true;
}

// Compares position by position without checking the sizes, so SameAppearanceStructure must have
// returned true first.
bool SameAppearanceValues(const std::vector<AppearanceItem>& a, const std::vector<AppearanceItem>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    const AppearanceItem &x = a[i], &y = b[i];
    switch (x.id) {
      case kPropLineColor:
      case kPropFillColor:
      case kPropTextColor:
      case kPropMLineColor:
      case kPropBkColor:
        // Only the colour itself is compared; a different default colour alone does not count as a
        // change.
        if (x.value != y.value) return false;
        break;
      case kPropFill:
      case kPropMLine:
      case kPropTransparent:
        // Booleans are compared by truth, so 1 and 2 are equal.
        if ((x.value != 0) != (y.value != 0)) return false;
        break;
      case kPropFont:
        if (!(x.font == y.font)) return false;
        break;
      case kPropFrame:
      case kPropEditText:
      case kPropLabelType:
      case kPropLengthText:
      case kPropName: return false;   // always taken again
      default:
        if (x.value != y.value || x.second != y.second || x.third != y.third) return false;
        break;
    }
  }
  return true;
}

// True when the coordinate rows can stay. A list growing from 5 to 8 points keeps its structure,
// since its rows show one point at a time.
bool SamePointStructure(const std::vector<PointItem>& a, const std::vector<PointItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].form != b[i].form) return false;
    // an empty list has no rows, a filled one three
    if (a[i].form == 1 && a[i].points.empty() != b[i].points.empty()) return false;
  }
  return true;
}

}   // namespace

// ---- CPropertyList ----

CPropertyList::CPropertyList() {
  SetVSDotNetLook(TRUE);
  SetAlphabeticMode(FALSE);
  EnableDescriptionArea(FALSE);
  SetBoolLabels(Text("ids_true"), Text("ids_false"));
}

bool CPropertyList::CreateGrid(CWnd* parent) {
  if (!Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, 1)) return false;
  EnableHeaderCtrl(FALSE, L"Property", L"Value");
  // The order of these groups is fixed: Group(0) takes appearance, Group(1) results and Group(2)
  // coordinates.
  AddProperty(new CMFCPropertyGridProperty2(Text("ids_layerdll_appearance")), FALSE);
  AddProperty(new CMFCPropertyGridProperty2(Text("ids_layerdll_calculation")), FALSE);
  AddProperty(new CMFCPropertyGridProperty2(Text("ids_layerdll_coordinates")), FALSE);
  return true;
}

// Drops the shape pointers without touching them, the rows or record_. The next Refresh then
// cannot match the selection against the shapes shown before and has to rebuild.
void CPropertyList::Forget() {
  shown_ = nullptr;
  pair_[0] = pair_[1] = nullptr;
}

void CPropertyList::ClearGroup(int group) {
  CMFCPropertyGridProperty* g = Group(group);
  if (!g) return;
  // Removes from the end until the group is empty. TRUE also deletes the row, so row pointers held
  // elsewhere are invalid afterwards.
  while (g->GetSubItemsCount() > 0) {
    CMFCPropertyGridProperty* row = g->GetSubItem(g->GetSubItemsCount() - 1);
    g->RemoveSubItem(row, TRUE);
  }
}

void CPropertyList::ClearRows() {
  for (int i = 0; i < 3; ++i) ClearGroup(i);
}

// Brings the rows in line with the selection. Rows are kept when the same shapes are still
// selected; changes in their values arrive through the Update methods instead.
void CPropertyList::Refresh() {
  // Takes the selection off the current row before that row may be deleted below.
  SetCurSel(nullptr, FALSE);
  CLayerSet* set = ActiveLayerSet();
  const std::vector<Shape*>* sel = set && set->selection_ ? &set->selection_->selected : nullptr;
  size_t n = sel ? sel->size() : 0;
  if (n == 1) {
    if ((*sel)[0] == shown_) return;
    ClearRows();
    ShowShape((*sel)[0]);
  } else if (n == 2) {
    // The order matters: selecting the same two shapes the other way round measures and builds
    // again.
    if ((*sel)[0] == pair_[0] && (*sel)[1] == pair_[1]) return;
    ClearRows();
    ShowPair((*sel)[0], (*sel)[1]);
  } else {
    ClearRows();
    Forget();
    record_.Clear();
  }
  AdjustLayout();
}

// Shows a single shape. Forget runs first so that shown_ and pair_ are not set at the same time;
// the Update methods choose their source by which of them is set.
void CPropertyList::ShowShape(Shape* shape) {
  Forget();
  shown_ = shape;
  PropertyRecord rec;
  rec.request = kRequestAppearance | kRequestPoints | kRequestResults;
  if (shape->GetProperties(rec)) {
    // The rows are built while rec still holds the lists, before Exchange hands them to record_.
    BuildAppearance(rec);
    BuildResults(rec);
    BuildPoints(rec);
  }
  record_.request = rec.request;
  record_.Exchange(rec);
  AdjustLayout();
}

void CPropertyList::ShowPair(Shape* a, Shape* b) {
  Forget();
  pair_[0] = a, pair_[1] = b;
  PropertyRecord rec;
  rec.request = kRequestResults;
  if (MeasureTwoShapes(rec, *a, *b)) BuildResults(rec);
  // Removes the appearance and point lists of an earlier single shape, since a pair has only
  // result rows.
  record_.Clear();
  record_.Exchange(rec);
  AdjustLayout();
}

void CPropertyList::BuildAppearance(const PropertyRecord& rec) {
  CMFCPropertyGridProperty* g = Group(0);
  if (!g) return;
  for (size_t i = 0; i < rec.appearance.size(); ++i)
    if (CMFCPropertyGridProperty* row = MakeAppearanceRow(rec.appearance[i], kTagAppearance + i)) g->AddSubItem(row);
  if (g->GetSubItemsCount() > 0) g->Expand(TRUE);
}

void CPropertyList::BuildResults(const PropertyRecord& rec) {
  CMFCPropertyGridProperty* g = GetPropertyCount() >= 2 ? Group(1) : nullptr;
  if (!g) return;
  for (size_t i = 0; i < rec.results.size(); ++i) {
    auto* row = new CMFCPropertyGridProperty2(ToCString(rec.results[i].name),
                                              COleVariant(ToCString(rec.results[i].value)), kTagResult + i);
    row->AllowEdit(FALSE);   // read-only: its editor shows the text for copying, nothing more
    g->AddSubItem(row);
  }
  if (g->GetSubItemsCount() > 0) g->Expand(TRUE);
}

// Adds two rows for a single point, or three for a filled list: point number, X and Y. Rows of one
// item share a tag and are told apart by their axis. The three must stay adjacent in this order,
// because SetPointValues and OnPointChanged find them by position.
void CPropertyList::BuildPoints(const PropertyRecord& rec) {
  CMFCPropertyGridProperty* g = GetPropertyCount() >= 3 ? Group(2) : nullptr;
  if (!g) return;
  for (size_t i = 0; i < rec.coordinates.size(); ++i) {
    const PointItem& it = rec.coordinates[i];
    DWORD_PTR tag = kTagPoint + i;
    if (it.form == 0) {
      CString x = L"X", y = L"Y";
      if (!it.name.empty()) x = ToCString(it.name + u".X"), y = ToCString(it.name + u".Y");
      g->AddSubItem(new CMFCPropertyGridProperty2(x, COleVariant(it.point.x), tag, 'X'));
      g->AddSubItem(new CMFCPropertyGridProperty2(y, COleVariant(it.point.y), tag, 'Y'));
    } else if (!it.points.empty()) {
      // Point numbers count from 1, so a new list starts at its first point, points[0].
      g->AddSubItem(new CMFCPropertyGridProperty2(Text("ids_layerdll_num"), COleVariant(1), tag, 'N'));
      g->AddSubItem(new CMFCPropertyGridProperty2(L"X", COleVariant(it.points[0].x), tag, 'X'));
      g->AddSubItem(new CMFCPropertyGridProperty2(L"Y", COleVariant(it.points[0].y), tag, 'Y'));
    }
  }
  if (g->GetSubItemsCount() > 0) g->Expand(TRUE);
}

// Writes new values into existing rows. The ids must match those the rows were built from, as the
// casts below depend on it. Repainting is left to the caller.
void CPropertyList::SetAppearanceValues(const PropertyRecord& rec) {
  CMFCPropertyGridProperty* g = Group(0);
  for (int r = 0; g && r < g->GetSubItemsCount(); ++r) {
    CMFCPropertyGridProperty* row = g->GetSubItem(r);
    size_t i = row->GetData() - kTagAppearance;
    // A tag below the base wraps to a huge unsigned index, so this single test rejects both sides.
    if (i >= rec.appearance.size()) continue;
    const AppearanceItem& it = rec.appearance[i];
    switch (EditorOf(it.id)) {
      case Editor::kNumber:
      case Editor::kLineStyle:
      case Editor::kArrow: row->SetValue(COleVariant(it.value)); break;
      case Editor::kBool: row->SetValue(COleVariant(it.value != 0)); break;
      case Editor::kFont: {
        LOGFONTW lf;
        std::memcpy(&lf, &it.font, sizeof lf);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        static_cast<CMFCPropertyGridFontProperty*>(row)->SetLogFont(lf);
        break;
      }
      case Editor::kChoice: row->SetValue(COleVariant(Clamp(it.value, it.second, it.third))); break;
      case Editor::kText: row->SetValue(COleVariant(ToCString(it.text))); break;
      case Editor::kLabelType: row->SetValue(COleVariant(LabelPosition(it.value, it.second))); break;
      case Editor::kColor:
        static_cast<CMFCPropertyGridColorProperty*>(row)->SetColor(static_cast<COLORREF>(it.value));
        break;
      case Editor::kNone: break;
    }
  }
}

void CPropertyList::SetPointValues(const PropertyRecord& rec) {
  CMFCPropertyGridProperty* g = Group(2);
  if (!g) return;
  for (int r = 0; r < g->GetSubItemsCount(); ++r) {
    auto* row = static_cast<CMFCPropertyGridProperty2*>(g->GetSubItem(r));
    size_t i = row->GetData() - kTagPoint;
    if (i >= rec.coordinates.size()) continue;
    const PointItem& it = rec.coordinates[i];
    if (it.form == 0) {
      row->SetValue(COleVariant(row->axis_ == 'X' ? it.point.x : it.point.y));
    } else if (row->axis_ == 'N' && r + 2 < g->GetSubItemsCount()) {
      int count = static_cast<int>(it.points.size());
      // Keeps the point the user was looking at where possible: with number 7 shown and 5 points
      // left, point 5 is shown. The count is at least 1, because an emptied list fails
      // SamePointStructure and is rebuilt.
      int n = std::max(1, std::min(RowInt(row), count));
      row->SetValue(COleVariant(n));
      g->GetSubItem(r + 1)->SetValue(COleVariant(it.points[static_cast<size_t>(n - 1)].x));
      g->GetSubItem(r + 2)->SetValue(COleVariant(it.points[static_cast<size_t>(n - 1)].y));
      // Skips the X and Y rows just written; the loop's own step then reaches the next item.
      r += 2;
    }
  }
}

// Updates the result rows and moves the results out of fresh into record_. Returns true when the
// number of results changed and the rows were rebuilt, in which case the caller must lay out the
// grid and not just repaint it.
bool CPropertyList::ApplyResults(PropertyRecord& fresh) {
  bool rebuilt = false;
  if (fresh.results.size() == record_.results.size()) {
    CMFCPropertyGridProperty* g = Group(1);
    for (int r = 0; g && r < g->GetSubItemsCount(); ++r) {
      CMFCPropertyGridProperty* row = g->GetSubItem(r);
      size_t i = row->GetData() - kTagResult;
      if (i >= fresh.results.size()) continue;
      CString name = ToCString(fresh.results[i].name), value = ToCString(fresh.results[i].value);
      if (row->GetName() != name) row->SetName(name, FALSE);
      if (ToCString(RowText(row)) != value) row->SetValue(COleVariant(value));
    }
  } else {
    ClearGroup(1);
    BuildResults(fresh);
    rebuilt = true;
  }
  // A record with only the result list and its flag is handed over, so the other lists in fresh
  // play no part in the exchange.
  PropertyRecord swap;
  swap.request = kRequestResults;
  swap.results = std::move(fresh.results);
  record_.Exchange(swap);
  return rebuilt;
}

void CPropertyList::UpdateResults() {
  bool rebuilt = false;
  // A scale bar is refreshed through its appearance items instead of results, and its rows may be
  // rebuilt if the set of ids changes.
  if (shown_ && shown_->GetKind() == kScalebar) {
    PropertyRecord fresh;
    fresh.request = kRequestAppearance;
    if (!shown_->GetProperties(fresh)) return;
    if (!SameAppearanceStructure(fresh.appearance, record_.appearance)) {
      ClearGroup(0);
      BuildAppearance(fresh);
      rebuilt = true;
    } else if (SameAppearanceValues(fresh.appearance, record_.appearance)) {
      return;
    } else {
      SetAppearanceValues(fresh);
    }
    record_.Exchange(fresh);
  } else if (shown_) {
    PropertyRecord fresh;
    fresh.request = kRequestResults;
    if (!shown_->GetProperties(fresh)) return;
    rebuilt = ApplyResults(fresh);
  } else if (pair_[0] && pair_[1]) {
    PropertyRecord fresh;
    fresh.request = kRequestResults;
    if (!MeasureTwoShapes(fresh, *pair_[0], *pair_[1])) return;
    rebuilt = ApplyResults(fresh);
  } else {
    return;
  }
  if (rebuilt)
    AdjustLayout();
  else if (m_hWnd)
    Invalidate();
}

// Refreshes coordinates and results after shapes moved or changed form. A pair has no coordinate
// rows, so only its measurement is repeated.
void CPropertyList::UpdateGeometry() {
  bool rebuilt = false;
  if (shown_) {
    PropertyRecord fresh;
    fresh.request = kRequestPoints | kRequestResults;
    if (!shown_->GetProperties(fresh)) return;
    if (!SamePointStructure(fresh.coordinates, record_.coordinates)) {
      ClearGroup(2);
      BuildPoints(fresh);
      rebuilt = true;
    } else {
      SetPointValues(fresh);
    }
    PropertyRecord points;
    points.request = kRequestPoints;
    points.coordinates = std::move(fresh.coordinates);
    record_.Exchange(points);
    // ApplyResults has to be the left operand: with rebuilt already true, the other order would
    // skip the call and leave old results showing.
    rebuilt = ApplyResults(fresh) || rebuilt;
  } else if (pair_[0] && pair_[1]) {
    UpdateResults();
    return;
  } else {
    return;
  }
  if (rebuilt)
    AdjustLayout();
  else if (m_hWnd)
    Invalidate();
}

void CPropertyList::UpdateAppearance() {
  if (!shown_) return;
  PropertyRecord fresh;
  fresh.request = kRequestAppearance;
  if (!shown_->GetProperties(fresh)) return;
  // Only values are updated here. A list with other ids is not applied, because the tags of the
  // existing rows would point at the wrong items.
  if (!SameAppearanceStructure(fresh.appearance, record_.appearance)) return;
  if (SameAppearanceValues(fresh.appearance, record_.appearance)) return;
  SetAppearanceValues(fresh);
  if (m_hWnd) Invalidate();
  record_.Exchange(fresh);
}

// Handles an edit made by the user. Returns true when the grid needs repainting because a row was
// given a value other than the one entered.
bool CPropertyList::OnRowChanged(CMFCPropertyGridProperty* row) {
  if (!row || !shown_) return false;
  DWORD_PTR tag = row->GetData();
  // The top four of the 32 tag bits name the list and the rest is the index. Result rows match no
  // case and are ignored.
  switch (tag & 0xF0000000) {
    case kTagAppearance: {
      size_t i = tag - kTagAppearance;
      return i < record_.appearance.size() && OnAppearanceChanged(row, i);
    }
    case kTagPoint: {
      size_t i = tag - kTagPoint;
      return i < record_.coordinates.size() && OnPointChanged(row, i);
    }
    default: return false;
  }
}

// Reads the row, limits the value and calls the shape only if the stored value really changes. The
// stored item is updated before the call, so a report coming back from the shape finds the new
// value already there.
bool CPropertyList::OnAppearanceChanged(CMFCPropertyGridProperty* row, size_t index) {
  AppearanceItem& it = record_.appearance[index];
  bool repaint = false;
  switch (EditorOf(it.id)) {
    case Editor::kNumber:
    case Editor::kLineStyle:
    case Editor::kArrow: {
      int typed = RowInt(row);
      // The limits match the samples offered: five line styles (0..4) and six arrows (0..5).
      int v = it.id == kPropLineStyle || it.id == kPropMLineStyle ? Clamp(typed, 0, 4)
              : it.id == kPropArrow1 || it.id == kPropArrow2      ? Clamp(typed, 0, 5)
                                                                  : typed;
      // A range whose low bound exceeds its high one means no limit. With 1..50, a typed 80
      // becomes 50 and the row is rewritten; if 50 was already stored, the shape is not called.
      if (it.second <= it.third) v = std::clamp(v, it.second, it.third);
      if (v != typed) {
        row->SetValue(COleVariant(v));
        repaint = true;
      }
      if (v == it.value) return repaint;
      it.value = v;
      break;
    }
    case Editor::kBool: {
      bool on = RowInt(row) != 0;
      if (on == (it.value != 0)) return false;
      it.value = on ? 1 : 0;
      break;
    }
    case Editor::kFont: {
      auto* font = static_cast<CMFCPropertyGridFontProperty*>(row);
      // Compares all bytes, including those after the end of the face name, so a difference there
      // also counts as a change.
      if (std::memcmp(font->GetLogFont(), &it.font, sizeof it.font) == 0) return false;
      std::memcpy(static_cast<void*>(&it.font), font->GetLogFont(), sizeof it.font);
      break;
    }
    case Editor::kChoice: {
      // The row shows the option's text, so the index comes from the open drop-down list.
      int s = static_cast<CMFCPropertyGridPropertyCombo*>(row)->GetSelectedOption();
      int v = Clamp(s, it.second, it.third);
      if (v != s) repaint = true;
      if (v == it.value) return repaint;
      it.value = v;
      break;
    }
    case Editor::kLabelType: {
      auto allowed = GetAllowedLabelTypes(it.value);
      int s = static_cast<CMFCPropertyGridPropertyCombo*>(row)->GetSelectedOption();
      // Turns the position back into a code, the reverse of LabelPosition. With allowed codes {2,
      // 5}, position 1 gives 5, position 2 gives 0, and -1 falls back to 2.
      int code = s == static_cast<int>(allowed.size())            ? 0
                 : s >= 0 && s < static_cast<int>(allowed.size()) ? allowed[static_cast<size_t>(s)]
                 : allowed.empty()                                ? 0
                                                                  : allowed[0];
      if (code == (it.second & 0xFF)) return false;
      // Replaces the low byte only: 0x102 with code 5 becomes 0x105.
      it.second = (it.second & ~0xFF) | code;
      break;
    }
    case Editor::kColor: {
      COLORREF c = static_cast<CMFCPropertyGridColorProperty*>(row)->GetColor();
      // The value -1 stands for the automatic button and is stored as the item's default colour.
      int32_t v = c == static_cast<COLORREF>(-1) ? it.second : static_cast<int32_t>(c);
      if (v == it.value) return false;
      it.value = v;
      break;
    }
    // Text rows are edited through the dialogs opened by their buttons, not through this path.
    case Editor::kText:
    case Editor::kNone: return false;
  }
  AppearanceItem copy = it;   // the shape's report may come back and replace the shown list
  shown_->SetProperty(copy);
  return repaint;
}

// Applies an edited coordinate or point number. Coordinates are limited to the shape's image
// rectangle, and the shape is called only when the limited value differs from the stored one.
bool CPropertyList::OnPointChanged(CMFCPropertyGridProperty* row, size_t index) {
  PointItem& it = record_.coordinates[index];
  int axis = static_cast<CMFCPropertyGridProperty2*>(row)->axis_;
  Rc image = shown_->ImageRect();
  auto clamp_axis = [&](int v) {
    return axis == 'X' ? Clamp(v, image.left, image.right) : Clamp(v, image.top, image.bottom);
  };
  int typed = RowInt(row);
  if (it.form == 0) {
    if (axis != 'X' && axis != 'Y') return false;
    int v = clamp_axis(typed);
    bool repaint = v != typed;
    if (repaint) row->SetValue(COleVariant(v));
    int32_t& stored = axis == 'X' ? it.point.x : it.point.y;
    if (v != stored) {
      stored = v;
      PointItem copy = it;
      shown_->SetPointProperty(static_cast<int32_t>(index), copy, static_cast<char16_t>(axis));
    }
    return repaint;
  }
  CMFCPropertyGridProperty* g = Group(2);
  // The rows of a list item share one tag, so the position in the group is needed to find the
  // neighbouring rows.
  int pos = -1;
  for (int r = 0; g && r < g->GetSubItemsCount(); ++r)
    if (g->GetSubItem(r) == row) pos = r;
  int count = static_cast<int>(it.points.size());
  if (pos < 0 || count == 0) return false;
  if (axis == 'N') {
    int n = Clamp(typed, 1, count);
    if (n != typed) row->SetValue(COleVariant(n));
    if (pos + 2 < g->GetSubItemsCount()) {
      g->GetSubItem(pos + 1)->SetValue(COleVariant(it.points[static_cast<size_t>(n - 1)].x));
      g->GetSubItem(pos + 2)->SetValue(COleVariant(it.points[static_cast<size_t>(n - 1)].y));
    }
    // Choosing another point number only changes which point is displayed; the shape is not
    // called. The neighbouring rows were rewritten, hence the repaint.
    return true;
  }
  // The number row is one above X and two above Y. For rows 4, 5 and 6, an edit in row 6 reads the
  // point number from row 4.
  int index_pos = axis == 'X' ? pos - 1 : axis == 'Y' ? pos - 2 : -1;
  if (index_pos < 0) return false;
  int n = RowInt(g->GetSubItem(index_pos));
  if (n < 1 || n > count) return false;
  int v = clamp_axis(typed);
  bool repaint = v != typed;
  if (repaint) row->SetValue(COleVariant(v));
  int32_t& stored = axis == 'X' ? it.points[static_cast<size_t>(n - 1)].x : it.points[static_cast<size_t>(n - 1)].y;
  if (v != stored) {
    stored = v;
    PointItem copy = it;
    shown_->SetPointProperty(static_cast<int32_t>(index), copy, static_cast<char16_t>(axis));
  }
  return repaint;
}

LRESULT CPropertyList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Registered message numbers are known only at run time, so they cannot be case labels.
  if (msg == MSG_PROPERTY_EDITDLG) {
    if (shown_) shown_->EditProperties();
    return 0;
  }
  if (msg == MSG_PROPERTY_EDITNAME) {
    if (shown_) EditShapeName(*shown_, this);
    return 0;
  }
  if (msg == WM_RBUTTONDOWN) {   // gives the focus only, no menu
    SetFocus();
    return 0;
  }
  // Handled here, since the default processing would pass the message on to the parent window.
  if (msg == WM_CONTEXTMENU) return 0;
  return CMFCPropertyGridCtrl::WindowProc(msg, wParam, lParam);
}

// ---- CPropertyPane ----

CPropertyPane*& PropertyPane() {
  static CPropertyPane* pane = nullptr;
  return pane;
}

CPropertyPane::CPropertyPane() : CModulePane(list_) {}

void CPropertyPane::PaintFrame(CDC& dc, const CRect& frame) {
  CMFCVisualManager::GetInstance()->OnFillPaneBackground(&dc, this, frame);
}

void CPropertyPane::OnLayerEvent(int32_t event) {
  if (!list_.m_hWnd) return;
  // Handled even while the pane is hidden, so that rows and pointers of removed shapes do not stay
  // behind.
  if (event == kEventRemovedAll || event == kEventReset) {
    list_.Refresh();
    return;
  }
  // Other events can be skipped while hidden, because WM_SHOWWINDOW builds everything afresh.
  if (!IsWindowVisible()) return;
  switch (event) {
    case kEventLoaded:   // the shapes shown may be gone
      // Without this, Refresh would keep the old rows if a selected shape had the same address as
      // the one shown before.
      list_.Forget();
      list_.Refresh();
      break;
    case kEventResolution:
    case 17:
    case 18:
    case 19:
    case 20: list_.UpdateResults(); break;
    case kEventLayerAdded:
    case kEventLayerRemoved:
    case kEventCurrentLayer:
    case kEventShapesAdded:
    case kEventShapesRemoved:
    case kEventSelection: list_.Refresh(); break;
    case kEventGeometry:
    case kEventShiftAll: list_.UpdateGeometry(); break;
    case kEventAppearance:
    case kEventShapeName: list_.UpdateAppearance(); break;
    case 21:
      list_.Forget();
      list_.Refresh();
      break;
    default: break;
  }
}

LRESULT CPropertyPane::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The grid sends this to its parent after an edit, with the changed row in lParam.
  if (msg == AFX_WM_PROPERTYCHANGED) {
    if (list_.OnRowChanged(reinterpret_cast<CMFCPropertyGridProperty*>(lParam))) list_.Invalidate();
    return 0;
  }
  switch (msg) {
    case WM_CREATE: {
      LRESULT r = CFramedPane::WindowProc(msg, wParam, lParam);
      if (r == -1) return -1;
      // Returning -1 from WM_CREATE makes the creation of the pane fail as well.
      if (!list_.CreateGrid(this)) return -1;
      DWORD percent = 50, size = sizeof percent, type = 0;
      if (HKEY key = LayerSettingsKey()) {
        if (::RegQueryValueExW(key, L"PropertyDlg.Percent", nullptr, &type, reinterpret_cast<BYTE*>(&percent), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
          percent = 50;
      }
      percent = std::clamp<DWORD>(percent, 10, 90);
      AdjustLayout();
      return r;
    }
    case WM_SETFOCUS:
      if (list_.m_hWnd) list_.SetFocus();
      return 0;
    case WM_SHOWWINDOW: {
      LRESULT r = CFramedPane::WindowProc(msg, wParam, lParam);
      if (list_.m_hWnd) {
        // Both directions start from nothing. When shown, the rows are rebuilt from the current
        // selection, which may have changed unnoticed; when hidden, no rows, shape pointers or
        // record remain.
        list_.ClearRows();
        list_.Forget();
        if (wParam) {
          list_.Refresh();
        } else {
          list_.record_.Clear();
          list_.AdjustLayout();
        }
      }
      return r;
    }
    case WM_DESTROY:
      // A parent receives WM_DESTROY before its child windows are destroyed, so the list can still
      // be measured here.
      if (HKEY key = LayerSettingsKey(); key && list_.m_hWnd) {
        CRect r;
        list_.GetClientRect(&r);
        int left = list_.GetLeftColumnWidth() >= 0 ? list_.GetLeftColumnWidth() : r.Width() / 2;
        if (left > 0 && r.Width() > 0) {
          // Stored as a share of the width: 120 of 300 pixels gives 40, while 20 of 400 gives 5
          // and is raised to 10. A zero width is excluded above, as it cannot be divided by.
          DWORD percent = std::clamp<DWORD>(static_cast<DWORD>(MulDiv(left, 100, r.Width())), 10, 90);
          ::RegSetValueExW(key, L"PropertyDlg.Percent", 0, REG_DWORD, reinterpret_cast<BYTE*>(&percent),
                           sizeof percent);
        }
      }
      list_.Forget();
      break;
    default: break;
  }
  return CFramedPane::WindowProc(msg, wParam, lParam);
}

// Has no effect until the pane and its grid window exist. The accent colour serves for both the
// group background and the grid lines.
void SetPropertyGridColors(COLORREF text, COLORREF background, COLORREF accent) {
  CPropertyPane* pane = PropertyPane();
  if (!pane || !pane->list_.m_hWnd) return;
  pane->list_.SetCustomColors(background, text, accent, text, background, text, accent);
  pane->list_.Invalidate();
}

}   // namespace zv::layers
