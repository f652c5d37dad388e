// Object counting of an image view (see image_count.h).
#include "app/views/view/count/image_count.h"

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
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/view/scope_view.h"
#include "resources/frame/menu_ids.h"

namespace {

using zv::count::CountSettings;

// CountLabelFilter's label methods and label types.
constexpr int32_t kLabelInverted = 0, kLabelInColour = 1, kLabelNone = 2;
constexpr int32_t kLabelNumber = 0, kLabelArea = 1;

// A label value outside the two drawing methods, kLabelNone among them, counts as no labels.
// RedrawCountLabels relies on this when it switches the method off for its second pass.
bool DrawsLabels(const zv::count::CountLabelFilter& f) {
  return f.label == kLabelInverted || f.label == kLabelInColour;
}

// The commands that start a count map to an engine mode. The -1 for the others is how
// CommandEnabled tells the split and result commands apart from the methods.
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

// Length factor of the labels: units per pixel of the current unit, 1 for the pixel unit.
double LabelFactor(double ppm) {
  const zv::layers::UnitTable& t = zv::layers::Units();
  // Unit 0 and indexes from 12 up never reach the table: -1.0 goes to UnitsPerPixel in place of a
  // slot's factor.
  const double f = t.current > 0 && t.current < 12 ? t.slots[t.current].factor : -1.0;
  return zv::count::UnitsPerPixel(ppm, f);
}

void NoMemory() {
  zv::views::ShowMessage(
      zv::views::ImageDialogText("ids_objcount_nomemory", u"There is not enough memory for the count results."),
      MB_OK | MB_ICONERROR);
}

// The range of a histogram count as render values: lower bounds and widths of channels 2, 1, 0, each
// pair ordered.
void RangeToParams(const uint16_t low[4], const uint16_t high[4], CountRenderParams* p) {
  // The two arrays run in opposite orders, and OnHistogram undoes this mapping when it reopens a
  // count. With low[2] = 200 and high[2] = 50, values[0] becomes 50 and spreads[0] becomes 150;
  // reopening gives low[2] = 50 and high[2] = 50 + 150 = 200.
  for (int i = 0; i < 3; ++i) {
    const int lo = std::min(low[2 - i], high[2 - i]), hi = std::max(low[2 - i], high[2 - i]);
    p->values[i] = lo;
    p->spreads[i] = hi - lo;
  }
}

}   // namespace

// The single colour-cube command also uses the range form, because OnCommand takes the command id
// as its argument and a plain ON_COMMAND handler gets none.
BEGIN_MESSAGE_MAP(CImageCount, CCmdTarget)
ON_COMMAND_RANGE(IDM_COUNT_HSV, IDM_COUNT_SPLIT, OnCommand)
ON_COMMAND_RANGE(IDM_COUNT_CUBE, IDM_COUNT_CUBE, OnCommand)
ON_UPDATE_COMMAND_UI_RANGE(IDM_COUNT_HSV, IDM_COUNT_SPLIT, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(IDM_COUNT_CUBE, OnUpdateCommand)
END_MESSAGE_MAP()

CImageCount::~CImageCount() {
  Free();
}

// Turns the stored render parameters back into dialog settings, so a dialog opened on an existing
// count starts from what the picture shows. The colour arrays hold blue first: {10, 20, 200}
// becomes RGB(200, 20, 10).
CountSettings CImageCount::Settings() const {
  CountSettings s;
  s.resolution = Resolution();
  const CountRenderParams& p = m_Params;
  s.outline_style = p.outline_style;
  s.with_holes = p.with_holes;
  s.shape = p.shape;
  s.outline_color = RGB(p.outline_colour[2], p.outline_colour[1], p.outline_colour[0]);
  s.display_color = RGB(p.display_colour[2], p.display_colour[1], p.display_colour[0]);
  s.filter = m_Filter;
  return s;
}

double CImageCount::Resolution() const {
  // The document's calibration wins over the picture's header. With neither the result is 0.0,
  // which callers have to take as "no resolution known".
  if (m_View->m_Doc.m_FileInfo.pixels_per_metre > 0) return m_View->m_Doc.m_FileInfo.pixels_per_metre;
  const PackedDib* image = m_View->m_Doc.m_Image;
  return image != nullptr && image->biXPelsPerMeter > 0 ? image->biXPelsPerMeter : 0.0;
}

bool CImageCount::Active() const {
  return m_State != nullptr || m_CubeDlg != nullptr || m_RangeDlg != nullptr || m_ResultDlg != nullptr;
}

// The dialogs go first because the cube and histogram dialogs were handed m_State when they were
// opened on a count; the engine must outlive their windows. Clearing m_State afterwards makes the
// drawing, result and mouse code return early.
void CImageCount::Free() {
  if (m_CubeDlg != nullptr) m_CubeDlg->DestroyWindow();
  if (m_RangeDlg != nullptr) m_RangeDlg->DestroyWindow();
  if (m_ResultDlg != nullptr) m_ResultDlg->DestroyWindow();
  ObjCountDestroy(m_State);
  m_State = nullptr;
  dib_free(m_Clean);
  m_Clean = nullptr;
}

// ---- the count dialogs' side ----

PackedDib* CImageCount::CountImage() {
  // The pointer is lent, not a copy. It stays valid only until the next rendering replaces the
  // document's image, as TakeRendering does.
  return m_View->m_Doc.m_Image;
}

void CImageCount::CountPreviewChanged() {
  m_View->RefreshDisplay();
}

// The radius matters for the colour cube only; SampleColor does not pass it on to the histogram
// dialog.
void CImageCount::SetCountPicking(bool on, int radius) {
  m_Picking = on;
  m_PickRadius = radius;
}

// ---- guards ----

bool CImageCount::CommandEnabled(UINT id) const {
  const PackedDib* image = m_View->m_Doc.m_Image;
  if (image == nullptr) return false;
  const int mode = ModeOf(id);
  if (mode >= 0) {
    // A count window enables just the method it was made with, and that command then edits the
    // existing count. A window counted with the dark Otsu mode therefore offers neither the bright
    // mode nor the histograms.
    if (m_State != nullptr) return m_Method == mode;
    // A new count needs a 24-bit picture and no count dialog open, since each of those dialogs
    // works on this same picture.
    return m_CubeDlg == nullptr && m_RangeDlg == nullptr && m_ResultDlg == nullptr && dib_bit_count(image) == 24;
  }
  if (id == IDM_COUNT_SPLIT || id == IDM_COUNT_RESULT) return m_State != nullptr;
  return false;
}

void CImageCount::OnUpdateCommand(CCmdUI* ui) {
  // The menu state and OnCommand both ask the view's CountCommandEnabled, so an item shown grey is
  // also refused when its command arrives by another way.
  ui->Enable(m_View->CountCommandEnabled(ui->m_nID));
  if (ui->m_nID == IDM_COUNT_SPLIT) ui->SetCheck(m_State != nullptr && m_SplitLines);
}

void CImageCount::OnCommand(UINT id) {
  if (!m_View->CountCommandEnabled(id)) return;
  switch (id) {
    case IDM_COUNT_WATERSHED:
    case IDM_COUNT_OTSU_DARK:
    case IDM_COUNT_OTSU_BRIGHT: OnSegment(ModeOf(id)); break;
    case IDM_COUNT_RGB:
    case IDM_COUNT_HSV: OnHistogram(id == IDM_COUNT_RGB); break;
    case IDM_COUNT_CUBE: OnColorCube(); break;
    case IDM_COUNT_SPLIT: OnSplitObjects(); break;
    case IDM_COUNT_RESULT: OnResult(); break;
    default: break;
  }
}

// ---- the commands ----

void CImageCount::OpenCountWindow(PackedDib* rendered, CObjCount* engine, int method, const CountRenderParams& params,
                                  const zv::count::CountLabelFilter& filter) {
  // Takes over both rendered and engine on every path. A null rendered is allowed and means the
  // count failed: no window opens and the engine is destroyed below.
  CScopeView* view = nullptr;
  if (rendered != nullptr) {
    // The resolution is copied from the source picture, so that the new window's own Resolution()
    // can fall back on the same header value when it has no calibration.
    rendered->biXPelsPerMeter = m_View->m_Doc.m_Image->biXPelsPerMeter;
    rendered->biYPelsPerMeter = m_View->m_Doc.m_Image->biYPelsPerMeter;
    // The picture is freed with a window that fails.
    if (m_View->m_Frame != nullptr)
      view = m_View->m_Frame->OpenPicture(rendered, nullptr, m_View->m_Calibrated, Resolution());
    else
      dib_free(rendered);
  }
  if (view == nullptr) {
    ObjCountDestroy(engine);
    return;
  }
  // The new document's own image pointer is passed, so SetCountImage finds it equal to what the
  // document holds and frees nothing. From here on the new window's count owns the engine.
  view->m_Count.SetCountImage(view->m_Doc.m_Image, engine, m_View->m_Zoom.Current(), method, params, filter);
}

void CImageCount::OnSegment(int mode) {
  // On an existing count the mode is not needed: CommandEnabled lets only the count's own method
  // through, so the command just changes the options.
  if (m_State != nullptr) {
    OnOptions();
    return;
  }
  zv::count::CCountOptionsDlg options(Resolution(), m_View);
  if (options.DoModal() != IDOK) return;
  const CountSettings& s = options.m_settings;
  // The same parameters are used for the first rendering and then handed to the new window, which
  // keeps them for later renderings.
  CountRenderParams params = zv::count::RenderParamsFrom(s);
  CObjCount* engine = ObjCountCreate(m_View->m_Doc.m_Image, mode);
  if (engine == nullptr) return;
  PackedDib* rendered = ObjCountRender(engine, &params);
  if (rendered == nullptr) {
    ObjCountDestroy(engine);
    return;
  }
  OpenCountWindow(rendered, engine, mode, params, s.filter);
}

void CImageCount::OnOptions() {
  // The display copy is dropped while the dialog is up. Each way out of this method therefore ends
  // with RefreshDisplay.
  m_View->FreeDisplayDib();
  zv::count::CCountOptionsDlg options(Settings(), m_View);
  if (options.DoModal() != IDOK) {
    m_View->RefreshDisplay();
    return;
  }
  const CountSettings& s = options.m_settings;
  // The filter has to be set before TakeRendering, because that call draws the labels from
  // m_Filter.
  m_Filter = s.filter;
  const CountRenderParams old = m_Params;
  m_Params = zv::count::RenderParamsFrom(s);
  // The display colour stays the one the count already had, whatever the dialog returns; only the
  // other settings are taken from it.
  std::copy(std::begin(old.display_colour), std::end(old.display_colour), m_Params.display_colour);
  PackedDib* rendered = ObjCountRender(m_State, &m_Params);
  if (rendered == nullptr) {
    m_View->RefreshDisplay();
    return;
  }
  TakeRendering(rendered);
  m_View->RefreshDisplay();
}

void CImageCount::OnColorCube() {
  zv::count::CCountColorCubeDlg* dlg = nullptr;
  if (m_State != nullptr) {
    // The commit sent before the dialog opens is the counterpart of the kCubeRollBack that
    // EndCountColorCube sends when the dialog ends without an engine.
    CountRenderParams commit{};
    commit.operation = kCubeCommit;
    ObjCountUpdateColorCube(m_State, &commit, nullptr);
    dlg = new zv::count::CCountColorCubeDlg(this, m_State, Settings());
  } else {
    m_View->FreeDisplayDib();
    dlg = new zv::count::CCountColorCubeDlg(this, Resolution());
  }
  // The member is set only after the window exists, so a dialog that fails to open is deleted here
  // and leaves Active and the command states as they were.
  if (!dlg->CreateModeless(m_View)) {
    delete dlg;
    return;
  }
  m_CubeDlg = dlg;
  dlg->CenterWindow(m_View);
  dlg->ShowWindow(SW_SHOW);
}

void CImageCount::EndCountColorCube(CObjCount* engine, const CountSettings& s, bool continued) {
  // The dialog pointer and the picking flag are cleared before any rendering, so the mouse
  // handlers no longer cast to or call a dialog that is ending.
  m_CubeDlg = nullptr;
  m_Picking = false;
  CountRenderParams params = zv::count::RenderParamsFrom(s);
  // An engine together with m_State means an existing count was changed: the settings are kept and
  // this window's picture is rendered again. An engine without m_State belongs to a first count
  // and, unless continued, moves to a new window.
  if (engine != nullptr && m_State != nullptr) {
    m_Filter = s.filter;
    m_Params = params;
    if (PackedDib* rendered = ObjCountRender(m_State, &m_Params)) TakeRendering(rendered);
  } else if (engine != nullptr && !continued) {
    OpenCountWindow(ObjCountRender(engine, &params), engine, kCountColorCube, params, s.filter);
  } else if (m_State != nullptr) {
    CountRenderParams roll{};
    roll.operation = kCubeRollBack;
    ObjCountUpdateColorCube(m_State, &roll, nullptr);
    // m_Params was not touched, so this rendering restores the picture from before the dialog. It
    // is put in place by hand and not through TakeRendering, which would also call
    // AfterCountRendering on the document's mark although nothing was changed.
    if (PackedDib* rendered = ObjCountRender(m_State, &m_Params)) {
      DrawLabels(rendered, true, nullptr, 0);
      dib_free(m_View->m_Doc.m_Image);
      m_View->m_Doc.m_Image = rendered;
    }
  }
  m_View->RefreshDisplay();
}

void CImageCount::OnHistogram(bool rgb) {
  zv::count::CCountHistogramDlg* dlg = nullptr;
  if (m_State != nullptr) {
    // Only three channels are filled from the count; the fourth entry keeps the full range 0 to
    // 255.
    uint16_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
    for (int c = 0; c < 3; ++c) {
      // Reverses RangeToParams: the channel order is turned round and the upper bound is rebuilt
      // as lower bound plus width, for example 50 + 150 = 200.
      low[c] = static_cast<uint16_t>(m_Params.values[2 - c]);
      high[c] = static_cast<uint16_t>(m_Params.values[2 - c] + m_Params.spreads[2 - c]);
    }
    // For an existing count the colour space comes from m_Method, and the rgb argument is used
    // only for a new one.
    dlg = new zv::count::CCountHistogramDlg(this, m_Method == kCountRgbHistogram, m_State, low, high, Settings());
  } else {
    m_View->FreeDisplayDib();
    dlg = new zv::count::CCountHistogramDlg(this, rgb, Resolution());
  }
  if (!dlg->CreateModeless(m_View)) {
    delete dlg;
    return;
  }
  m_RangeDlg = dlg;
  dlg->CenterWindow(m_View);
  dlg->ShowWindow(SW_SHOW);
  m_View->RefreshDisplay();
}

void CImageCount::EndCountHistogram(bool accepted, const CountSettings& s, bool rgb, const uint16_t low[4],
                                    const uint16_t high[4]) {
  m_RangeDlg = nullptr;
  if (accepted) {
    CountRenderParams params = zv::count::RenderParamsFrom(s);
    // The range arrives apart from the settings, so it is written into the parameters before they
    // are stored or rendered.
    RangeToParams(low, high, &params);
    if (m_State != nullptr) {
      m_Filter = s.filter;
      m_Params = params;
      if (PackedDib* rendered = ObjCountRender(m_State, &m_Params)) TakeRendering(rendered);
    } else {
      const int mode = rgb ? kCountRgbHistogram : kCountHsvHistogram;
      CObjCount* engine = ObjCountCreate(m_View->m_Doc.m_Image, mode);
      // If the engine or the rendering fails, rendered is null and OpenCountWindow does the
      // clean-up, so no separate error path is needed here.
      PackedDib* rendered = engine != nullptr ? ObjCountRender(engine, &params) : nullptr;
      OpenCountWindow(rendered, engine, mode, params, s.filter);
    }
  } else if (m_State != nullptr) {
    // A cancelled dialog renders again with the unchanged m_Params, which removes its preview. As
    // in EndCountColorCube, the document's mark is not told.
    if (PackedDib* rendered = ObjCountRender(m_State, &m_Params)) {
      DrawLabels(rendered, true, nullptr, 0);
      dib_free(m_View->m_Doc.m_Image);
      m_View->m_Doc.m_Image = rendered;
    }
  }
  m_View->RefreshDisplay();
}

void CImageCount::SetCountImage(PackedDib* image, CObjCount* engine, zv::zoom::Ratio zoom, int method,
                                const CountRenderParams& params, const zv::count::CountLabelFilter& filter) {
  // The old image is freed only when another one comes in; without this test a picture the
  // document already holds would be freed and then used.
  if (image != m_View->m_Doc.m_Image) {
    dib_free(m_View->m_Doc.m_Image);
    m_View->m_Doc.m_Image = image;
  }
  m_State = engine;
  m_Method = method;
  m_Params = params;
  m_Filter = filter;
  if (m_View->m_hWnd != nullptr) m_View->m_Zoom.Set(zoom);
  // The state, parameters and filter must be in place by now, since DrawLabels reads them. This
  // first call also makes the clean copy when labels are on.
  DrawLabels(m_View->m_Doc.m_Image, true, nullptr, 0);
  // The window's history starts again with the count as its first step.
  if (m_View->m_Commands.m_InHistory && UrExists()) UrUnregisterView(m_View);
  // The flag is cleared before EnsureHistory, so that the view is seen as not yet in the history.
  m_View->m_Commands.m_InHistory = false;
  m_View->EnsureHistory();
  m_View->RefreshDisplay();
}

void CImageCount::RecordFirstStep() {
  const std::u16string name = zv::views::ImageDialogText("ids_objcount", u"Object Count");
  UrRecordStep(m_View, name.c_str(), nullptr, kUrCountStep);
}

int CImageCount::ApplyStep(uint32_t index) {
  if (m_State == nullptr) return 1;
  // The engine renders the result as it was at this step. Without a rendering the old picture
  // stays, but an open result list is still refreshed.
  if (PackedDib* rendered = ObjCountSetObjectCount(m_State, static_cast<int32_t>(index))) TakeRendering(rendered);
  RefreshResults();
  m_View->RefreshDisplay();
  return 1;   // a counting step always counts as applied
}

void CImageCount::RemoveObjects(int kind, const int* positions, int count) {
  // Steps of another kind are ignored, as are an empty list and a window without a count, so the
  // caller need not sort them out first.
  if (kind != kUrCountStep || m_State == nullptr || positions == nullptr || count <= 0) return;
  static_assert(std::is_same_v<int, int32_t>, "the undo list's positions go to the engine as they are");
  PackedDib* rendered = ObjCountRemoveObjects(m_State, positions, count);
  if (rendered == nullptr) return;
  TakeRendering(rendered);
  RefreshResults();
  m_View->RefreshDisplay();
}

void CImageCount::TakeRendering(PackedDib* rendered) {
  // The labels are drawn before the old image is freed, because DrawLabels copies the resolution
  // from the document's current image into the new rendering. Afterwards that resolution would be
  // lost.
  DrawLabels(rendered, true, nullptr, 0);
  dib_free(m_View->m_Doc.m_Image);
  m_View->m_Doc.m_Image = rendered;
  m_View->m_Doc.Mark().AfterCountRendering();
}

void CImageCount::RefreshResults() {
  if (m_ResultDlg == nullptr || m_State == nullptr) return;
  CountObjectInfo* records = nullptr;
  const int n = ObjCountGetResults(&records, m_State);
  // A negative number means the results could not be fetched. The message is shown and the list is
  // then given zero rows, so it does not go on showing outdated ones.
  if (n < 0) NoMemory();
  static_cast<zv::count::CCountResultDlg*>(m_ResultDlg)
      ->m_list.SetResults(m_View->m_Doc.m_Image, records, n > 0 ? n : 0, m_Params.shape);
  // The record array belongs to the caller of ObjCountGetResults and is released with dib_free,
  // here as in OnResult and DrawLabels.
  dib_free(records);
  RedrawCountLabels(nullptr, 0);
}

void CImageCount::Rerender() {
  if (m_State == nullptr) return;
  // Labels that show areas or perimeters are drawn in the unit: they are drawn again.
  if (DrawsLabels(m_Filter)) {
    if (PackedDib* rendered = ObjCountRender(m_State, &m_Params)) {
      TakeRendering(rendered);
      m_View->RefreshDisplay();
    }
  }
  // The rows hold values written in the length unit, so they are filled again even when the
  // picture carries no labels.
  if (m_ResultDlg != nullptr) static_cast<zv::count::CCountResultDlg*>(m_ResultDlg)->m_list.FillRows();
}

void CImageCount::OnSplitObjects() {
  if (m_State == nullptr) return;
  m_SplitLines = !m_SplitLines;
  PackedDib* rendered = ObjCountSetSplitLines(m_State, m_SplitLines);
  if (rendered == nullptr) return;
  TakeRendering(rendered);
  m_View->RefreshDisplay();
  // TakeRendering has freed the picture the list was given before, so the list must get the new
  // pointer at once.
  if (m_ResultDlg != nullptr)
    static_cast<zv::count::CCountResultDlg*>(m_ResultDlg)->m_list.SetImage(m_View->m_Doc.m_Image);
}

void CImageCount::OnResult() {
  // The command works as a switch: with the dialog open it closes it. CountResultClosed is what
  // sets m_ResultDlg back to null.
  if (m_ResultDlg != nullptr) {
    m_ResultDlg->DestroyWindow();
    return;
  }
  if (m_State == nullptr) return;
  CountObjectInfo* records = nullptr;
  const int n = ObjCountGetResults(&records, m_State);
  if (n < 0) {
    NoMemory();
    return;
  }
  auto* dlg = new zv::count::CCountResultDlg(this, m_View->m_Doc.m_Image, records, n, m_Params.shape, Resolution());
  dib_free(records);
  if (!dlg->CreateModeless(m_View)) {
    delete dlg;
    return;
  }
  m_ResultDlg = dlg;
  dlg->CenterWindow(m_View);
  dlg->ShowWindow(SW_SHOW);
  RedrawCountLabels(nullptr, 0);
}

// ---- labels ----

void CImageCount::DrawLabels(PackedDib* target, bool keep, const int32_t* numbers, int count) {
  if (target == nullptr || m_State == nullptr) return;
  const PackedDib* image = m_View->m_Doc.m_Image;
  if (image != nullptr && target != image) {
    target->biXPelsPerMeter = image->biXPelsPerMeter;
    target->biYPelsPerMeter = image->biYPelsPerMeter;
  }
  const bool labels = DrawsLabels(m_Filter);
  // Without labels and without listed objects only the resolution has been copied; the picture and
  // the clean copy stay untouched.
  if (!labels && numbers == nullptr) return;
  CountObjectInfo* records = nullptr;
  const int n = ObjCountGetResults(&records, m_State);
  if (n <= 0) return;
  if (keep) {
    const size_t size = dib_total_size(target);
    // The clean copy's block is used again while the size stays the same, and replaced when it
    // differs, because the memcpy below needs two blocks of equal size.
    if (m_Clean == nullptr || dib_total_size(m_Clean) != size) {
      dib_free(m_Clean);
      m_Clean = dib_duplicate(target);
    } else {
      std::memcpy(m_Clean, target, size);
    }
  }
  const double f = LabelFactor(Resolution());
  const int decimals = zv::layers::LayerState().settings.decimal;
  DibTextContext ctx{};
  if (dib_text_begin(&ctx, target) != nullptr) {
    for (int i = 0; i < n; ++i) {
      const CountObjectInfo& r = records[i];
      // Records with index 0 get no label, even when a list of numbers is given.
      if (r.index == 0) continue;
      if (numbers != nullptr && std::find(numbers, numbers + count, r.index) == numbers + count) continue;
      std::u16string text;
      // When labels are off, this point is reached only for listed objects, and these show their
      // number whatever the label type says.
      if (!labels || m_Filter.label_type == kLabelNumber)
        text = zv::adjust::Widen(std::to_string(r.index));
      else if (m_Filter.label_type == kLabelArea)
        text = zv::count::FormatValue(r.area * f * f, decimals);
      else
        text = zv::count::FormatValue(r.perimeter * f, decimals);
      const bool invert = !labels || m_Filter.label == kLabelInverted || numbers != nullptr;
      // Centres are rounded to the nearest pixel with halves away from zero, so 12.5 gives 13.
      dib_draw_text(&ctx, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(std::lround(r.centre_x)),
                    static_cast<int>(std::lround(r.centre_y)), m_Filter.color, invert ? TRUE : FALSE);
    }
    dib_text_end(&ctx);
  }
  dib_free(records);
}

void CImageCount::RedrawCountLabels(const int32_t* numbers, int count) {
  // The clean copy goes back only when it is the picture's size.
  PackedDib* image = m_View->m_Doc.m_Image;
  if (m_Clean != nullptr && image != nullptr && dib_total_size(m_Clean) == dib_total_size(image)) {
    std::memcpy(image, m_Clean, dib_total_size(image));
    // keep is false in both calls here: the second one runs on a picture that already has labels,
    // and keeping it would put those labels into the clean copy.
    DrawLabels(image, false, nullptr, 0);
    if (numbers != nullptr && count > 0) {
      // The highlighted objects once more, inverted over the ordinary labels.
      const zv::count::CountLabelFilter saved = m_Filter;
      // The method is switched off only for this pass, which makes DrawLabels write plain inverted
      // numbers for the listed objects. The saved filter must come back, or later renderings would
      // lose their labels.
      m_Filter.label = kLabelNone;
      DrawLabels(image, false, numbers, count);
      m_Filter = saved;
    }
    // The image's pixels were changed in place, so the display copy made from them is out of date.
    m_View->FreeDisplayDib();
  }
  if (m_View->m_hWnd != nullptr) m_View->Invalidate(FALSE);
}

// ---- the mouse ----

uint32_t CImageCount::SampleColor(CPoint client) const {
  float x = 0, y = 0;
  if (!m_View->ClientToImage(client, &x, &y)) return 0xFF000000u;
  // floor is used and not a plain cast, so a point just left of or above the picture does not
  // count as pixel 0: -0.5 becomes -1, where a cast would give 0.
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  if (m_CubeDlg != nullptr)
    return static_cast<const zv::count::CCountColorCubeDlg*>(m_CubeDlg)->SampleColor(ix, iy, m_PickRadius);
  if (m_RangeDlg != nullptr) return static_cast<const zv::count::CCountHistogramDlg*>(m_RangeDlg)->SampleColor(ix, iy);
  return 0xFF000000u;
}

bool CImageCount::LButtonDown(CPoint point) {
  if (m_CubeDlg != nullptr && m_Picking) {
    const uint32_t c = SampleColor(point);
    // A colour fits in 24 bits, so values from 0x01000000 up, such as the 0xFF000000 for "no
    // colour here", add nothing. The click still counts as handled.
    if (c < 0x01000000u) static_cast<zv::count::CCountColorCubeDlg*>(m_CubeDlg)->AddPickedColor(c);
    return true;
  }
  if (m_State == nullptr || !m_SplitLines) return false;
  // While a cube or histogram dialog is open the click is swallowed, so no cut line can start on a
  // picture that shows a preview.
  if (m_CubeDlg != nullptr || m_RangeDlg != nullptr) return true;
  m_SplitPoints.clear();
  const PackedDib* image = m_View->m_Doc.m_Image;
  float x = 0, y = 0;
  // A press outside the picture still starts a line, only without a first point; MouseMove then
  // supplies the points, clamped to the edge.
  if (m_View->ClientToImage(point, &x, &y) && x >= 0 && y >= 0 && x < dib_width(image) &&
      y < std::abs(dib_height(image))) {
    m_SplitPoints.push_back(static_cast<int32_t>(x));
    // Rows are counted from the bottom: in a picture 100 rows high, y = 0 is stored as 99 and y =
    // 99 as 0. The height is taken as an absolute value because a DIB's height is negative when
    // its rows run from the top.
    m_SplitPoints.push_back(std::abs(dib_height(image)) - 1 - static_cast<int32_t>(y));
  }
  m_SplitDrawing = true;
  // With the capture the view also gets moves and the release outside its window, so a line can
  // run over the edge and still end properly.
  m_View->SetCapture();
  return true;
}

bool CImageCount::MouseMove(CPoint point) {
  if (m_CubeDlg != nullptr) {
    // The colour is only shown; false is returned so that the view goes on with its own handling
    // of the move.
    static_cast<zv::count::CCountColorCubeDlg*>(m_CubeDlg)->ShowPixelColor(SampleColor(point));
    return false;
  }
  if (m_RangeDlg != nullptr) {
    static_cast<zv::count::CCountHistogramDlg*>(m_RangeDlg)->ShowPixelColor(SampleColor(point));
    return false;
  }
  if (!m_SplitDrawing || ::GetCapture() != m_View->m_hWnd) return false;
  float x = 0, y = 0;
  if (!m_View->ClientToImage(point, &x, &y)) return true;
  PackedDib* image = m_View->m_Doc.m_Image;
  const int32_t h = std::abs(dib_height(image)), w = dib_width(image);
  // Points beyond the picture are pulled to its border, so the line stays inside the pixels: at a
  // width of 640, x = 700 becomes 639.
  const int32_t px = std::clamp(static_cast<int32_t>(x), 0, w - 1);
  const int32_t py = h - 1 - std::clamp(static_cast<int32_t>(y), 0, h - 1);
  m_SplitPoints.push_back(px);
  m_SplitPoints.push_back(py);
  const size_t n = m_SplitPoints.size();
  // Two points take four entries. Only the newest segment is drawn, as the earlier ones are
  // already in the picture.
  if (n >= 4) {
    DrawLineOnDib(image, m_SplitPoints[n - 4], m_SplitPoints[n - 3], m_SplitPoints[n - 2], m_SplitPoints[n - 1]);
    m_View->RefreshDisplay();
  }
  return true;
}

bool CImageCount::LButtonUp(CPoint) {
  if (!m_SplitDrawing) return false;
  // The flag falls before the capture is released, so messages sent by the release no longer find
  // a line being drawn.
  m_SplitDrawing = false;
  if (::GetCapture() == m_View->m_hWnd) ::ReleaseCapture();
  const int points = static_cast<int>(m_SplitPoints.size() / 2);
  // A cut needs at least two points, so a click without a move changes nothing in the count.
  if (points >= 2 && m_CubeDlg == nullptr && m_RangeDlg == nullptr && m_State != nullptr) {
    if (PackedDib* rendered = ObjCountAddCutLine(m_State, m_SplitPoints.data(), points)) {
      TakeRendering(rendered);
      // The step is recorded only after the engine accepted the line and only if the view is in
      // the history, which keeps the steps in line with the engine's cuts.
      if (m_View->m_Commands.m_InHistory && UrExists()) {
        const std::u16string name = zv::views::ImageDialogText("ids_objsplit", u"Split Objects");
        UrRecordStep(m_View, name.c_str(), nullptr, kUrCountStep);
      }
      RefreshResults();
    }
  } else if (m_Clean != nullptr) {
    RedrawCountLabels(nullptr, 0);   // the drawn line goes again
  }
  m_SplitPoints.clear();
  m_View->RefreshDisplay();
  return true;
}
