// Object counting in the image view: the Segmentation & Count commands, the count state a count
// window keeps (engine, render parameters, label settings, the clean copy before the labels), the
// labels written into the picture, the colour-cube dialog's picks, the split line that cuts objects
// apart, and the result dialog.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "app/adjust/ui/pd_text.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/units.h"
#include "app/processing/count_ui/count_dialogs.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/view/image_windows.h"
#include "app/views/view/scope_view.h"
#include "resources/frame/menu_ids.h"

namespace {

using zv::count::CountSettings;

// The view's side of the count dialogs.
class ViewCountLink : public zv::count::CountViewLink {
 public:
  // The link only borrows the view. The view owns it through m_CountLink and deletes it in
  // FreeCountState, so the pointer stays good while a dialog uses the link.
  explicit ViewCountLink(CScopeView* view) : view_(view) {}
  PackedDib* CountImage() override { return view_->m_Image; }
  void CountPreviewChanged() override { view_->RefreshDisplay(); }
  // Picking state is kept on the view because the mouse code reads it later: CountLButtonDown
  // checks the flag and SampleCountColor passes the radius on.
  void SetCountPicking(bool on, int radius) override {
    view_->m_CountPicking = on;
    view_->m_PickRadius = radius;
  }
  void EndCountColorCube(CObjCount* engine, const CountSettings& settings, bool continued) override {
    view_->EndCountColorCube(engine, settings, continued);
  }
  void EndCountHistogram(bool accepted, const CountSettings& settings, bool rgb, const uint16_t low[4],
                         const uint16_t high[4]) override {
    view_->EndCountHistogram(accepted, settings, rgb, low, high);
  }
  void RedrawCountLabels(const int32_t* numbers, int count) override { view_->RedrawCountLabels(numbers, count); }
  // OnCountResult uses this pointer as its open or closed state, so it has to be null once the
  // dialog is gone, or the next command would destroy a dead window.
  void CountResultClosed() override { view_->m_CountResultDlg = nullptr; }

 private:
  CScopeView* view_;
};

// One link is made on first use and shared by the cube, histogram and result dialogs until
// FreeCountState deletes it.
zv::count::CountViewLink* LinkOf(CScopeView* view) {
  if (view->m_CountLink == nullptr) view->m_CountLink = new ViewCountLink(view);
  return view->m_CountLink;
}

// Returns -1 for ids that start no count method, such as the split and result commands.
// CountCommandEnabled relies on that to tell the two groups apart.
int ModeOf(UINT id) {
  switch (id) {
    case IDM_COUNT_WATERSHED: return kCountWatershed;
    case IDM_COUNT_OTSU_DARK: return kCountOtsuDark;
    case IDM_COUNT_OTSU_BRIGHT: return kCountOtsuBright;
    case IDM_COUNT_RGB: return kCountRgbHistogram;
    case IDM_COUNT_HSV: return kCountHsvHistogram;
    case IDM_COUNT_CUBE: return kCountColorCube;
    default: return -1;
  }
}

// Rebuilds dialog settings from the state the window keeps, so a dialog reopened on an existing
// count starts from the values last applied.
CountSettings SettingsOf(const CScopeView& v) {
  CountSettings s;
  s.resolution = v.CountResolution();
  const CountRenderParams& p = v.m_CountParams;
  s.outline_style = p.outline_style;
  s.with_holes = p.with_holes;
  s.shape = p.shape;
  // The parameter arrays hold blue first while RGB takes red first, so the bytes {10, 20, 30}
  // become RGB(30, 20, 10).
  s.outline_color = RGB(p.outline_colour[2], p.outline_colour[1], p.outline_colour[0]);
  s.display_color = RGB(p.display_colour[2], p.display_colour[1], p.display_colour[0]);
  s.filter = v.m_CountFilter;
  return s;
}

// Length factor of the labels: units per pixel of the current unit, 1 for the pixel unit.
double LabelFactor(double ppm) {
  const zv::layers::UnitTable& t = zv::layers::Units();
  // Only slots 1 to 11 are read. Index 0 or one out of range passes -1.0 to UnitsPerPixel instead
  // of touching the table.
  const double f = t.current > 0 && t.current < 12 ? t.slots[t.current].factor : -1.0;
  return zv::count::UnitsPerPixel(ppm, f);
}

void NoMemory() {
  zv::views::ShowMessage(
      zv::views::ImageDialogText("ids_objcount_nomemory", u"There is not enough memory for the count results."),
      MB_OK | MB_ICONERROR);
}

}   // namespace

// Resolution in pixels per metre: the file's own value wins, then the one in the picture header,
// and 0.0 means that neither is known.
double CScopeView::CountResolution() const {
  if (m_FileInfo.pixels_per_metre > 0) return m_FileInfo.pixels_per_metre;
  return m_Image != nullptr && m_Image->biXPelsPerMeter > 0 ? m_Image->biXPelsPerMeter : 0.0;
}

// The order matters. The dialogs go first because they were given the link and may work on the
// engine, and the link goes last so that a callback made while a window is being destroyed still
// finds it.
void CScopeView::FreeCountState() {
  if (m_CountCubeDlg != nullptr) m_CountCubeDlg->DestroyWindow();
  if (m_CountRangeDlg != nullptr) m_CountRangeDlg->DestroyWindow();
  if (m_CountResultDlg != nullptr) m_CountResultDlg->DestroyWindow();
  ObjCountDestroy(m_CountState);
  m_CountState = nullptr;
  dib_free(m_CountClean);
  m_CountClean = nullptr;
  delete m_CountLink;
  m_CountLink = nullptr;
}

// ---- guards ----

bool CScopeView::CountCommandEnabled(UINT id) const {
  if (m_Image == nullptr) return false;
  const int mode = ModeOf(id);
  if (mode >= 0) {
    // In a count window only the method that made the count stays enabled, and choosing it again
    // edits that count. Elsewhere a new count needs a 24-bit picture and no count dialog open.
    if (m_CountState != nullptr) return m_CountMethod == mode;
    return m_CountCubeDlg == nullptr && m_CountRangeDlg == nullptr && m_CountResultDlg == nullptr &&
           dib_bit_count(m_Image) == 24;
  }
  if (id == IDM_COUNT_SPLIT || id == IDM_COUNT_RESULT) return m_CountState != nullptr;
  return false;
}

void CScopeView::OnUpdateCountCommand(CCmdUI* ui) {
  ui->Enable(CountCommandEnabled(ui->m_nID));
  if (ui->m_nID == IDM_COUNT_SPLIT) ui->SetCheck(m_CountState != nullptr && m_SplitLines);
}

void CScopeView::OnCountCommand(UINT id) {
  // The guard is asked again at execution, so a command that arrives when its menu state is out of
  // date does nothing.
  if (!CountCommandEnabled(id)) return;
  switch (id) {
    case IDM_COUNT_WATERSHED:
    case IDM_COUNT_OTSU_DARK:
    case IDM_COUNT_OTSU_BRIGHT: OnCountSegment(ModeOf(id)); break;
    case IDM_COUNT_RGB:
    case IDM_COUNT_HSV: OnCountHistogram(id == IDM_COUNT_RGB); break;
    case IDM_COUNT_CUBE: OnCountColorCube(); break;
    case IDM_COUNT_SPLIT: OnSplitObjects(); break;
    case IDM_COUNT_RESULT: OnCountResult(); break;
    default: break;
  }
}

// ---- the commands ----

void CScopeView::OnCountSegment(int mode) {
  // A window that already shows a count changes its settings instead of opening a second count
  // window.
  if (m_CountState != nullptr) {
    OnCountOptions();
    return;
  }
  zv::count::CCountOptionsDlg options(CountResolution(), this);
  if (options.DoModal() != IDOK) return;
  const CountSettings& s = options.m_settings;
  CountRenderParams params = zv::count::RenderParamsFrom(s);
  // The engine belongs to this method until SetCountImage hands it to the new view, so every
  // return between the two has to destroy it.
  CObjCount* engine = ObjCountCreate(m_Image, mode);
  if (engine == nullptr) return;
  PackedDib* rendered = ObjCountRender(engine, &params);
  if (rendered == nullptr) {
    ObjCountDestroy(engine);
    return;
  }
  // The resolution must be in the header before the window is made, since CountResolution falls
  // back on the header when the file information has none.
  rendered->biXPelsPerMeter = m_Image->biXPelsPerMeter;
  rendered->biYPelsPerMeter = m_Image->biYPelsPerMeter;
  CScopeView* view = zv::views::NewImageFromDib(rendered, nullptr, 0, nullptr, m_Calibrated, CountResolution());
  if (view == nullptr) {   // the picture was freed with the failed window
    ObjCountDestroy(engine);
    return;
  }
  // Passing the view's own picture tells SetCountImage to keep it. The zoom comes from the source
  // window, so both show the picture at the same scale.
  view->SetCountImage(view->m_Image, engine, m_Zoom, mode, params, s.filter);
}

void CScopeView::OnCountOptions() {
  FreeDisplayDib();
  zv::count::CCountOptionsDlg options(SettingsOf(*this), this);
  if (options.DoModal() != IDOK) {
    RefreshDisplay();
    return;
  }
  const CountSettings& s = options.m_settings;
  // The filter is stored before rendering because TakeCountRendering draws the labels from
  // m_CountFilter.
  m_CountFilter = s.filter;
  const CountRenderParams old = m_CountParams;
  m_CountParams = zv::count::RenderParamsFrom(s);
  // The display colour in use is put back, so this dialog cannot change it whatever its settings
  // return.
  std::copy(std::begin(old.display_colour), std::end(old.display_colour), m_CountParams.display_colour);
  PackedDib* rendered = ObjCountRender(m_CountState, &m_CountParams);
  if (rendered == nullptr) {
    RefreshDisplay();
    return;
  }
  TakeCountRendering(rendered);
  RefreshDisplay();
}

void CScopeView::OnCountColorCube() {
  zv::count::CCountColorCubeDlg* dlg = nullptr;
  if (m_CountState != nullptr) {
    // Committing before the dialog opens pairs with the kCubeRollBack in EndCountColorCube:
    // changes made in the dialog can then be taken back to this point on cancel.
    CountRenderParams commit{};
    commit.operation = kCubeCommit;
    ObjCountUpdateColorCube(m_CountState, &commit, nullptr);
    dlg = new zv::count::CCountColorCubeDlg(LinkOf(this), m_CountState, SettingsOf(*this));
  } else {
    FreeDisplayDib();
    dlg = new zv::count::CCountColorCubeDlg(LinkOf(this), CountResolution());
  }
  // A dialog that was not created is still ours to delete. The member is set only after success,
  // so the guards and mouse code never see a failed dialog.
  if (!dlg->CreateModeless(this)) {
    delete dlg;
    return;
  }
  m_CountCubeDlg = dlg;
  dlg->CenterWindow(this);
  dlg->ShowWindow(SW_SHOW);
}

// Three outcomes are told apart: an engine with an existing count applies the new settings to this
// window, an engine without one opens a new count window unless continued is set, and no engine
// with an existing count is a cancel. Otherwise the display is just refreshed.
void CScopeView::EndCountColorCube(CObjCount* engine, const CountSettings& s, bool continued) {
  // Clearing the pointer and the picking flag first makes the mouse code and the menu guard treat
  // the dialog as closed.
  m_CountCubeDlg = nullptr;
  m_CountPicking = false;
  CountRenderParams params = zv::count::RenderParamsFrom(s);
  if (engine != nullptr && m_CountState != nullptr) {
    m_CountFilter = s.filter;
    m_CountParams = params;
    if (PackedDib* rendered = ObjCountRender(m_CountState, &m_CountParams)) {
      TakeCountRendering(rendered);
    }
  } else if (engine != nullptr && !continued) {
    // The engine must end up in exactly one place: the new view takes it through SetCountImage, or
    // it is destroyed when the rendering or the window fails.
    PackedDib* rendered = ObjCountRender(engine, &params);
    CScopeView* view = nullptr;
    if (rendered != nullptr) {
      rendered->biXPelsPerMeter = m_Image->biXPelsPerMeter;
      rendered->biYPelsPerMeter = m_Image->biYPelsPerMeter;
      view = zv::views::NewImageFromDib(rendered, nullptr, 0, nullptr, m_Calibrated, CountResolution());
    }
    if (view != nullptr)
      view->SetCountImage(view->m_Image, engine, m_Zoom, kCountColorCube, params, s.filter);
    else
      ObjCountDestroy(engine);
  } else if (m_CountState != nullptr) {
    // Cancel: the engine drops the dialog's changes and the picture is rendered again with the
    // parameters still held in m_CountParams.
    CountRenderParams roll{};
    roll.operation = kCubeRollBack;
    ObjCountUpdateColorCube(m_CountState, &roll, nullptr);
    if (PackedDib* rendered = ObjCountRender(m_CountState, &m_CountParams)) {
      // The picture is swapped by hand because TakeCountRendering could also set the modified
      // mark, which a cancelled dialog should not cause.
      DrawCountLabels(rendered, true, nullptr, 0);
      dib_free(m_Image);
      m_Image = rendered;
    }
  }
  RefreshDisplay();
}

// The range of a histogram count as render values: lower bounds and widths of channels 2, 1, 0, each
// pair ordered.
static void RangeToParams(const uint16_t low[4], const uint16_t high[4], CountRenderParams* p) {
  // Channel order is reversed and crossed bounds are sorted. With low {10, 20, 200} and high {50,
  // 60, 100}, i = 0 reads channel 2 and gives value 100 and spread 100, while i = 2 reads channel
  // 0 and gives 10 and 40.
  for (int i = 0; i < 3; ++i) {
    const int lo = std::min(low[2 - i], high[2 - i]), hi = std::max(low[2 - i], high[2 - i]);
    p->values[i] = lo;
    p->spreads[i] = hi - lo;
  }
}

void CScopeView::OnCountHistogram(bool rgb) {
  zv::count::CCountHistogramDlg* dlg = nullptr;
  if (m_CountState != nullptr) {
    uint16_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
    // The inverse of RangeToParams: value 100 with spread 100 in slot 0 comes back as 100 to 200
    // in channel 2. The fourth entry keeps its defaults of 0 and 255.
    for (int c = 0; c < 3; ++c) {
      low[c] = static_cast<uint16_t>(m_CountParams.values[2 - c]);
      high[c] = static_cast<uint16_t>(m_CountParams.values[2 - c] + m_CountParams.spreads[2 - c]);
    }
    dlg = new zv::count::CCountHistogramDlg(LinkOf(this), m_CountMethod == kCountRgbHistogram, m_CountState, low, high,
                                            SettingsOf(*this));
  } else {
    FreeDisplayDib();
    dlg = new zv::count::CCountHistogramDlg(LinkOf(this), rgb, CountResolution());
  }
  if (!dlg->CreateModeless(this)) {
    delete dlg;
    return;
  }
  m_CountRangeDlg = dlg;
  dlg->CenterWindow(this);
  dlg->ShowWindow(SW_SHOW);
  RefreshDisplay();
}

// Unlike the cube dialog, this one hands over a range and no engine, so a new count creates its
// engine only after the range was accepted.
void CScopeView::EndCountHistogram(bool accepted, const CountSettings& s, bool rgb, const uint16_t low[4],
                                   const uint16_t high[4]) {
  m_CountRangeDlg = nullptr;
  if (accepted) {
    CountRenderParams params = zv::count::RenderParamsFrom(s);
    // The range is added after RenderParamsFrom, because the settings do not carry it and the
    // engine reads it from values and spreads.
    RangeToParams(low, high, &params);
    if (m_CountState != nullptr) {
      m_CountFilter = s.filter;
      m_CountParams = params;
      if (PackedDib* rendered = ObjCountRender(m_CountState, &m_CountParams)) {
        TakeCountRendering(rendered);
      }
    } else {
      const int mode = rgb ? kCountRgbHistogram : kCountHsvHistogram;
      CObjCount* engine = ObjCountCreate(m_Image, mode);
      PackedDib* rendered = engine != nullptr ? ObjCountRender(engine, &params) : nullptr;
      CScopeView* view = nullptr;
      if (rendered != nullptr) {
        rendered->biXPelsPerMeter = m_Image->biXPelsPerMeter;
        rendered->biYPelsPerMeter = m_Image->biYPelsPerMeter;
        view = zv::views::NewImageFromDib(rendered, nullptr, 0, nullptr, m_Calibrated, CountResolution());
      }
      if (view != nullptr)
        view->SetCountImage(view->m_Image, engine, m_Zoom, mode, params, s.filter);
      else
        ObjCountDestroy(engine);
    }
  } else if (m_CountState != nullptr) {
    // On cancel m_CountParams still holds the old range, so rendering with it replaces any
    // preview. The swap again bypasses TakeCountRendering and its modified mark.
    if (PackedDib* rendered = ObjCountRender(m_CountState, &m_CountParams)) {
      DrawCountLabels(rendered, true, nullptr, 0);
      dib_free(m_Image);
      m_Image = rendered;
    }
  }
  RefreshDisplay();
}

// The view takes over the engine and the picture here. Engine and filter must be stored before the
// labels are drawn, because DrawCountLabels returns at once without an engine and reads the
// filter.
void CScopeView::SetCountImage(PackedDib* image, CObjCount* engine, zv::zoom::Ratio zoom, int method,
                               const CountRenderParams& params, const zv::count::CountLabelFilter& filter) {
  // Callers may pass the picture the view already shows, and freeing it then would leave m_Image
  // dangling.
  if (image != m_Image) {
    dib_free(m_Image);
    m_Image = image;
  }
  m_CountState = engine;
  m_CountMethod = method;
  m_CountParams = params;
  m_CountFilter = filter;
  if (m_hWnd != nullptr) SetZoom(zoom);
  DrawCountLabels(m_Image, true, nullptr, 0);
  // The window's history starts again with the count as its first step.
  if (m_InHistory && UrExists()) UrUnregisterView(this);
  m_InHistory = false;
  EnsureHistory();
  RefreshDisplay();
}

// Moves the count to a step of the undo history: the engine renders the picture for that index. If
// it returns none, the present picture stays.
int CScopeView::ApplyCountStep(uint32_t index) {
  if (m_CountState == nullptr) return 1;
  if (PackedDib* rendered = ObjCountSetObjectCount(m_CountState, static_cast<int32_t>(index))) {
    TakeCountRendering(rendered);
  }
  // The results follow the picture swap because the list is given m_Image, and the previous
  // picture has been freed by then.
  RefreshCountResults();
  RefreshDisplay();
  return 1;   // a counting step always counts as applied
}

// Removes the objects of deleted history steps. Other step kinds and empty lists are ignored.
void CScopeView::RemoveCountObjects(int kind, const int* positions, int count) {
  if (kind != kUrCountStep || m_CountState == nullptr || positions == nullptr || count <= 0) return;
  static_assert(std::is_same_v<int, int32_t>, "the undo list's positions go to the engine as they are");
  PackedDib* rendered = ObjCountRemoveObjects(m_CountState, positions, count);
  if (rendered == nullptr) return;
  TakeCountRendering(rendered);
  RefreshCountResults();
  RefreshDisplay();
}

// Takes ownership of the rendering. The labels come first, while the old picture still exists,
// because DrawCountLabels copies the resolution from it.
void CScopeView::TakeCountRendering(PackedDib* rendered) {
  DrawCountLabels(rendered, true, nullptr, 0);
  dib_free(m_Image);
  m_Image = rendered;
  if (CarriesModifiedMark()) m_Flags |= VF_IMAGEMODIFIED;
}

void CScopeView::RefreshCountResults() {
  if (m_CountResultDlg == nullptr || m_CountState == nullptr) return;
  CountObjectInfo* records = nullptr;
  const int n = ObjCountGetResults(&records, m_CountState);
  // A negative result means the records could not be allocated. The user is told and the list is
  // filled with no rows.
  if (n < 0) NoMemory();
  static_cast<zv::count::CCountResultDlg*>(m_CountResultDlg)
      ->m_list.SetResults(m_Image, records, n > 0 ? n : 0, m_CountParams.shape);
  dib_free(records);
  // Redrawing without numbers removes any highlight left from the rows shown before.
  RedrawCountLabels(nullptr, 0);
}

void CScopeView::RerenderCount() {
  if (m_CountState == nullptr) return;
  // Labels that show areas or perimeters are drawn in the unit: they are drawn again.
  if (m_CountFilter.label == 0 || m_CountFilter.label == 1) {
    if (PackedDib* rendered = ObjCountRender(m_CountState, &m_CountParams)) {
      TakeCountRendering(rendered);
      RefreshDisplay();
    }
  }
  // The rows are refilled even when no labels are drawn, since the table's values depend on the
  // unit too.
  if (m_CountResultDlg != nullptr) static_cast<zv::count::CCountResultDlg*>(m_CountResultDlg)->m_list.FillRows();
}

void CScopeView::OnSplitObjects() {
  if (m_CountState == nullptr) return;
  // The same flag drives the menu check mark and lets CountLButtonDown start a cut line.
  m_SplitLines = !m_SplitLines;
  PackedDib* rendered = ObjCountSetSplitLines(m_CountState, m_SplitLines);
  if (rendered == nullptr) return;
  TakeCountRendering(rendered);
  RefreshDisplay();
  // TakeCountRendering freed the picture the list was using, so the list needs the new one.
  if (m_CountResultDlg != nullptr) static_cast<zv::count::CCountResultDlg*>(m_CountResultDlg)->m_list.SetImage(m_Image);
}

void CScopeView::OnCountResult() {
  // The command works as a toggle: with the dialog open it closes it, and CountResultClosed then
  // clears the pointer.
  if (m_CountResultDlg != nullptr) {
    m_CountResultDlg->DestroyWindow();
    return;
  }
  if (m_CountState == nullptr) return;
  CountObjectInfo* records = nullptr;
  const int n = ObjCountGetResults(&records, m_CountState);
  // Only a negative count is a failure. With zero objects the dialog still opens, empty.
  if (n < 0) {
    NoMemory();
    return;
  }
  auto* dlg = new zv::count::CCountResultDlg(LinkOf(this), m_Image, records, n, m_CountParams.shape, CountResolution());
  dib_free(records);
  if (!dlg->CreateModeless(this)) {
    delete dlg;
    return;
  }
  m_CountResultDlg = dlg;
  dlg->CenterWindow(this);
  dlg->ShowWindow(SW_SHOW);
  RedrawCountLabels(nullptr, 0);
}

// ---- labels ----

void CScopeView::DrawCountLabels(PackedDib* target, bool keep, const int32_t* numbers, int count) {
  if (target == nullptr || m_CountState == nullptr) return;
  // A fresh rendering inherits the shown picture's resolution, which label lengths need once it
  // has become m_Image.
  if (m_Image != nullptr && target != m_Image) {
    target->biXPelsPerMeter = m_Image->biXPelsPerMeter;
    target->biYPelsPerMeter = m_Image->biYPelsPerMeter;
  }
  // Label values 0 and 1 draw ordinary labels. With another value only an explicit list of numbers
  // draws anything, which is how RedrawCountLabels highlights objects.
  const bool labels = m_CountFilter.label == 0 || m_CountFilter.label == 1;
  if (!labels && numbers == nullptr) return;
  CountObjectInfo* records = nullptr;
  const int n = ObjCountGetResults(&records, m_CountState);
  if (n <= 0) return;
  // The copy must be taken before any text is written, because RedrawCountLabels restores the
  // picture from it. The buffer is reused when the sizes match.
  if (keep) {
    const size_t size = dib_total_size(target);
    if (m_CountClean == nullptr || dib_total_size(m_CountClean) != size) {
      dib_free(m_CountClean);
      m_CountClean = dib_duplicate(target);
    } else {
      std::memcpy(m_CountClean, target, size);
    }
  }
  // Lengths scale with the factor and areas with its square: at 0.5 units per pixel a perimeter of
  // 40 pixels reads 20 and an area of 100 reads 25.
  const double f = LabelFactor(CountResolution());
  const int decimals = zv::layers::LayerState().decimal;
  DibTextContext ctx{};
  if (dib_text_begin(&ctx, target) != nullptr) {
    for (int i = 0; i < n; ++i) {
      const CountObjectInfo& r = records[i];
      if (r.index == 0) continue;
      if (numbers != nullptr && std::find(numbers, numbers + count, r.index) == numbers + count) continue;
      std::u16string text;
      // The highlight pass shows the object's number whatever the label type, so it can be matched
      // with its row.
      if (!labels || m_CountFilter.label_type == 0)
        text = zv::adjust::Widen(std::to_string(r.index));
      else if (m_CountFilter.label_type == 1)
        text = zv::count::FormatValue(r.area * f * f, decimals);
      else
        text = zv::count::FormatValue(r.perimeter * f, decimals);
      // Only label value 1 in the ordinary pass is drawn without inversion.
      const bool invert = !labels || m_CountFilter.label == 0 || numbers != nullptr;
      // The cast relies on WCHAR being a 16-bit unit on Windows, as char16_t is.
      dib_draw_text(&ctx, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(std::lround(r.centre_x)),
                    static_cast<int>(std::lround(r.centre_y)), m_CountFilter.color, invert ? TRUE : FALSE);
    }
    dib_text_end(&ctx);
  }
  dib_free(records);
}

void CScopeView::RedrawCountLabels(const int32_t* numbers, int count) {
  // The clean copy goes back only when it is the picture's size.
  if (m_CountClean != nullptr && m_Image != nullptr && dib_total_size(m_CountClean) == dib_total_size(m_Image)) {
    // Copying the clean picture back wipes old labels, highlights and a cut line still being
    // drawn.
    std::memcpy(m_Image, m_CountClean, dib_total_size(m_Image));
    DrawCountLabels(m_Image, false, nullptr, 0);
    if (numbers != nullptr && count > 0) {
      // The highlighted objects once more, inverted over the ordinary labels.
      const zv::count::CountLabelFilter saved = m_CountFilter;
      // Value 2 turns the ordinary labels off for this pass. The filter is restored afterwards
      // because later renderings and SettingsOf read it.
      m_CountFilter.label = 2;
      // keep is false because the picture already carries labels, which would otherwise end up in
      // the clean copy.
      DrawCountLabels(m_Image, false, numbers, count);
      m_CountFilter = saved;
    }
    // The picture's bits changed in place, so a display copy made earlier no longer matches them.
    FreeDisplayDib();
  }
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

// ---- the mouse ----

uint32_t CScopeView::SampleCountColor(CPoint client) const {
  float x = 0, y = 0;
  // A set top byte means no colour. CountLButtonDown accepts values below 0x01000000, so
  // 0x00FF8040 is picked and 0xFF000000 is not.
  if (!ClientToImage(client, &x, &y)) return 0xFF000000u;
  // floor keeps points just outside the picture outside: -0.4 becomes -1, where a plain cast would
  // give column 0.
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  if (m_CountCubeDlg != nullptr)
    return static_cast<const zv::count::CCountColorCubeDlg*>(m_CountCubeDlg)->SampleColor(ix, iy, m_PickRadius);
  if (m_CountRangeDlg != nullptr)
    return static_cast<const zv::count::CCountHistogramDlg*>(m_CountRangeDlg)->SampleColor(ix, iy);
  return 0xFF000000u;
}

// True means the click was used up. While picking, that holds even when no colour was found, so a
// miss does not start another mouse action.
bool CScopeView::CountLButtonDown(CPoint point) {
  if (m_CountCubeDlg != nullptr && m_CountPicking) {
    const uint32_t c = SampleCountColor(point);
    if (c < 0x01000000u) static_cast<zv::count::CCountColorCubeDlg*>(m_CountCubeDlg)->AddPickedColor(c);
    return true;
  }
  if (m_CountState == nullptr || !m_SplitLines) return false;
  // An open cube or histogram dialog swallows the click, so no cut line starts while its settings
  // are being edited.
  if (m_CountCubeDlg != nullptr || m_CountRangeDlg != nullptr) return true;
  m_SplitPoints.clear();
  float x = 0, y = 0;
  // A press beside the picture still starts the line but stores no point. The first move then
  // supplies one.
  if (ClientToImage(point, &x, &y) && x >= 0 && y >= 0 && x < dib_width(m_Image) && y < std::abs(dib_height(m_Image))) {
    m_SplitPoints.push_back(static_cast<int32_t>(x));
    // Points are stored with rows counted from the bottom: in a picture 100 rows high, y = 0
    // becomes 99 and y = 99 becomes 0. abs covers headers with a negative height.
    m_SplitPoints.push_back(std::abs(dib_height(m_Image)) - 1 - static_cast<int32_t>(y));
  }
  m_SplitDrawing = true;
  // With the capture, moves and the button release arrive even when the pointer leaves the window.
  SetCapture();
  return true;
}

bool CScopeView::CountMouseMove(CPoint point) {
  // The dialogs only display the colour under the pointer, so false lets the usual mouse handling
  // go on.
  if (m_CountCubeDlg != nullptr) {
    static_cast<zv::count::CCountColorCubeDlg*>(m_CountCubeDlg)->ShowPixelColor(SampleCountColor(point));
    return false;
  }
  if (m_CountRangeDlg != nullptr) {
    static_cast<zv::count::CCountHistogramDlg*>(m_CountRangeDlg)->ShowPixelColor(SampleCountColor(point));
    return false;
  }
  if (!m_SplitDrawing || ::GetCapture() != m_hWnd) return false;
  float x = 0, y = 0;
  if (!ClientToImage(point, &x, &y)) return true;
  const int32_t h = std::abs(dib_height(m_Image)), w = dib_width(m_Image);
  // Points off the picture are pulled to its edge: at width 200, x = 250 becomes 199 and x = -5
  // becomes 0.
  const int32_t px = std::clamp(static_cast<int32_t>(x), 0, w - 1);
  const int32_t py = h - 1 - std::clamp(static_cast<int32_t>(y), 0, h - 1);
  m_SplitPoints.push_back(px);
  m_SplitPoints.push_back(py);
  const size_t n = m_SplitPoints.size();
  // Two numbers make a point, so four are needed before there is a segment to draw.
  if (n >= 4) {
    // The segment is drawn straight into the picture as feedback. On release, the engine's
    // rendering or the clean copy replaces it.
    DrawLineOnDib(m_Image, m_SplitPoints[n - 4], m_SplitPoints[n - 3], m_SplitPoints[n - 2], m_SplitPoints[n - 1]);
    RefreshDisplay();
  }
  return true;
}

bool CScopeView::CountLButtonUp(CPoint) {
  if (!m_SplitDrawing) return false;
  // The flag is cleared before the capture is released, because ReleaseCapture sends
  // WM_CAPTURECHANGED at once and a handler should no longer see a line in progress.
  m_SplitDrawing = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // The vector holds x and y in turn, so six entries are three points. A single point, as from a
  // plain click, cuts nothing.
  const int points = static_cast<int>(m_SplitPoints.size() / 2);
  if (points >= 2 && m_CountCubeDlg == nullptr && m_CountRangeDlg == nullptr && m_CountState != nullptr) {
    if (PackedDib* rendered = ObjCountAddCutLine(m_CountState, m_SplitPoints.data(), points)) {
      TakeCountRendering(rendered);
      // The step is recorded only after the engine accepted the cut. No picture is passed, since
      // ApplyCountStep gets it from the engine.
      if (m_InHistory && UrExists()) {
        const std::u16string name = zv::views::ImageDialogText("ids_objsplit", u"Split Objects");
        UrRecordStep(this, name.c_str(), nullptr, kUrCountStep);
      }
      RefreshCountResults();
    }
  } else if (m_CountClean != nullptr) {
    RedrawCountLabels(nullptr, 0);   // the drawn line goes again
  }
  m_SplitPoints.clear();
  RefreshDisplay();
  return true;
}
