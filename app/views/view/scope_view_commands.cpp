// The image view's Image and Process commands: one table row per command with its guard, its
// operation and its undo text, one dispatcher that runs a row through the view's command protocol
// (RunImageCommand), and Edit > Undo / Redo on the view's undo history.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/adjust/ui/composite_dlg.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/common/scope_messages.h"
#include "app/layers/core/shapes.h"
#include "app/processing/cv/processing.h"
#include "app/processing/ui/filter_dialogs.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_command_host.h"
#include "app/views/view/view_services.h"
#include "resources/frame/menu_ids.h"

namespace {

// What a row needs before it is enabled, and how its protocol runs.
enum RowFlag : uint32_t {
  kImage = 0x1,           // an image
  kChange = 0x2,          // the standard guard: an image, not a SER view, no count state
  kNoCount = 0x4,         // no count state (the resolution command)
  kDepth8or24 = 0x8,      // 8 or 24 bits per pixel
  kDepth24 = 0x10,        // 24 bits per pixel
  kColour = 0x20,         // the image has colour
  kGrey = 0x40,           // the image has no colour
  kSelection = 0x80,      // a selection rectangle exists
  kGeometry = 0x100,      // size and resolution follow (OnImageChanged with both flags)
  kWait = 0x200,          // the wait cursor while the filter runs
  kFilterReady = 0x400,   // 24-bit or 8-bit with the identity grey table, else "ids_unsupport_format"
};

enum class Pattern {
  kModule,   // the module's command function records its own step
  kPixel,    // a direct pixel operation, recorded under the row's text
  kDialog,   // an OpenCV filter with its parameter dialog, recorded on OK
  kFilter,   // an OpenCV filter without a dialog, recorded on success
  kRead,     // reads the image only: no step
};

struct ImageCommandRow {
  UINT id;
  uint32_t flags;
  Pattern pattern;
  // kModule, kPixel and kRead: the command on the view (the view's Cmd* entries).
  BOOL (*command)(CScopeView& view);
  // kFilter: the filter on the image slot; nonzero when it succeeded.
  int (*filter)(PackedDib** slot);
  FilterDialog dialog;   // kDialog
  const char* undo_key;
  const char16_t* undo_text;   // the built-in text of undo_key
  // Null, or whether the operation can run on this view now (false: disabled).
  bool (*available)(const CScopeView& view);
};

// ---- the line profile and the colour composite ----

// The module's profile window is created once, hidden; without one the command is disabled. The
// views' command hosts give it their line's samples.
bool ProfileWindowAvailable(const CScopeView&) {
  return PdCreateProfileWindow() != 0;
}
// An image the composite can take (8-bit identity grey or 24-bit), not already in a composite, and no
// composite window open.
bool CompositeSourceImage(const PackedDib* image) {
  return image != nullptr && (IsGrayPaletteDib(image) || dib_bit_count(image) == 24);
}
bool ColourCompositeAvailable(const CScopeView& v) {
  return !(v.m_LockFlags & 1) && !ColorCompositeWindowExists() && CompositeSourceImage(v.m_Image);
}
// Offers every open image of this one's size to the composite window, marks them, and shows it. The
// result carries this view's pixel size.
BOOL OpenColourComposite(CScopeView& v) {
  if (!ColourCompositeAvailable(v)) return FALSE;
  std::vector<CScopeView*> sources;
  std::vector<CompositeEntry> entries;
  for (CScopeView* other : g_ImageViews) {
    const PackedDib* image = other->m_Image;
    if (!CompositeSourceImage(image) || image->biWidth != v.m_Image->biWidth || image->biHeight != v.m_Image->biHeight)
      continue;
    sources.push_back(other);
    entries.push_back({reinterpret_cast<const WCHAR*>(other->m_Path.c_str()), image});
  }
  entries.push_back({nullptr, nullptr});
  CWnd* main = AfxGetMainWnd();
  CDialogColorComposite& dlg = TheColorComposite();
  if (main == nullptr || !dlg.CreateWithSources(main->m_hWnd, WM_SCOPE_COMPOSITE, entries.data(),
                                                v.m_Image->biXPelsPerMeter, v.m_Image->biYPelsPerMeter))
    return FALSE;
  for (CScopeView* s : sources) s->m_LockFlags |= 1;
  dlg.CenterWindow(main);
  dlg.ShowWindow(SW_SHOW);
  return TRUE;
}
template <FilterDialog D>
bool DialogAvailable(const CScopeView&) {
  return FilterDialogAvailable(D);
}

// ---- the filters of the dialog-less rows ----

int Decolor(PackedDib** slot) {
  PackedDib* grey = ApplyDecolor(*slot);
  if (grey == nullptr) return 0;   // the old image stays
  dib_free(*slot);
  *slot = grey;
  return 1;
}
int Deinterlace(PackedDib** slot) {
  ApplyDeinterlace(*slot);   // reports nothing: the step is always recorded
  return 1;
}
int Amsr(PackedDib** slot) {
  return ApplyAmsr(*slot) != 0;
}
int Wiener(PackedDib** slot) {
  return ApplyAdaptiveWiener(*slot) >= 0;
}
int Laplacian(PackedDib** slot) {
  return ApplyLaplacianSharpen(*slot) >= 0;
}

template <int (*Cmd)(ImageCommandHost&), uint32_t Flags = 0>
BOOL Module(CScopeView& v) {
  return v.RunImageCommand(Cmd, Flags & kGeometry ? kImageGeometry : 0);
}

constexpr uint32_t kG = kImage | kChange;
constexpr uint32_t kG824 = kG | kDepth8or24;
constexpr uint32_t kG24 = kG | kDepth24;
constexpr FilterDialog kNoDialog = FilterDialog::kEdgePreservingSmooth;

const ImageCommandRow kImageCommands[] = {
    {IDM_IMAGE_QUANTIZE, kG, Pattern::kModule, Module<PdCmdColorQuantize>, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_IMAGE_GRAY, kG | kColour, Pattern::kPixel, [](CScopeView& v) { return v.CmdGrey(); }, nullptr, kNoDialog,
     "ids_pddll_gray", u"Gray Scale", nullptr},
    {IDM_IMAGE_DECOLOR, kG24 | kWait, Pattern::kFilter, nullptr, Decolor, kNoDialog, "ids_decolor",
     u"Contrast Preserving Decolorization", nullptr},
    {IDM_ADJUST_BC, kG, Pattern::kModule, Module<PdCmdBrightnessContrast>, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_ADJUST_COLOR, kG, Pattern::kModule, Module<PdCmdColorBalance>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_ADJUST_HMS, kG, Pattern::kModule, Module<PdCmdHms>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_ADJUST_CURVE, kG, Pattern::kModule, Module<PdCmdCurve>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_ADJUST_FILTERCOLOR, kG, Pattern::kModule, Module<PdCmdFilterColor>, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_ADJUST_EXTRACTCOLOR, kG, Pattern::kModule, Module<PdCmdExtractColor>, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_IMAGE_INVERT, kG, Pattern::kPixel, [](CScopeView& v) { return v.CmdInvert(); }, nullptr, kNoDialog,
     "ids_pddll_invert", u"Invert", nullptr},
    {IDM_FILTER_SMOOTH, kG24, Pattern::kDialog, nullptr, nullptr, FilterDialog::kEdgePreservingSmooth, "ids_smooth",
     u"Edge Preserving Smooth", DialogAvailable<FilterDialog::kEdgePreservingSmooth>},
    {IDM_FILTER_DETAIL, kG24, Pattern::kDialog, nullptr, nullptr, FilterDialog::kDetailEnhance, "ids_detailenhance",
     u"Detail Enhance", DialogAvailable<FilterDialog::kDetailEnhance>},
    {IDM_ADJUST_AUTOLEVEL, kG, Pattern::kModule, Module<PdCmdAutoLevel>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_ADJUST_AUTOCONTRAST, kG, Pattern::kModule, Module<PdCmdAutoContrast>, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_IMAGE_ROTATE90, kG | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.CmdRotate(90); }, nullptr,
     kNoDialog, "ids_pddll_90", u"Rotate 90\u00b0 Clockwise", nullptr},
    {IDM_IMAGE_ROTATE180, kG | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.CmdRotate(180); }, nullptr,
     kNoDialog, "ids_pddll_180", u"Rotate 180\u00b0", nullptr},
    {IDM_IMAGE_ROTATE270, kG | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.CmdRotate(270); }, nullptr,
     kNoDialog, "ids_pddll_270", u"Rotate 270\u00b0 Clockwise", nullptr},
    // The angle 50 is none of the quarter turns: the command asks for the angle in its dialog.
    {IDM_IMAGE_ROTATE_ANY, kG | kGeometry, Pattern::kModule, [](CScopeView& v) { return v.CmdRotate(kRotateFree); },
     nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_IMAGE_FLIP_H, kG, Pattern::kPixel, [](CScopeView& v) { return v.CmdFlipHorizontal(); }, nullptr, kNoDialog,
     "ids_pddll_fliphorz", u"Flip Horizontal", nullptr},
    {IDM_IMAGE_FLIP_V, kG, Pattern::kPixel, [](CScopeView& v) { return v.CmdFlipVertical(); }, nullptr, kNoDialog,
     "ids_pddll_flipvert", u"Flip Vertical", nullptr},
    {IDM_IMAGE_CROP, kG | kSelection | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.OnCropCommand(); },
     nullptr, kNoDialog, "ids_pddll_crop", u"Crop", nullptr},
    {ID_IMAGE_SCALE, kG | kGeometry, Pattern::kModule, [](CScopeView& v) { return v.CmdScale(); }, nullptr, kNoDialog,
     nullptr, nullptr, nullptr},
    {IDM_FILTER_SHEET, kG824, Pattern::kModule, Module<PdCmdFilter>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_ADJUST_RANGE, kG, Pattern::kModule, Module<PdCmdRange>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_ADJUST_BINARY, kG, Pattern::kModule, Module<PdCmdBinary>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_IMAGE_PSEUDOCOLOR, kG | kGrey, Pattern::kModule, Module<PdCmdPseudoColor>, nullptr, kNoDialog, nullptr,
     nullptr, nullptr},
    {IDM_ADJUST_GAMMA, kG, Pattern::kModule, Module<PdCmdGamma>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_FILTER_DEINTERLACE, kG824 | kFilterReady, Pattern::kFilter, nullptr, Deinterlace, kNoDialog, "ids_deinterlace",
     u"Deinterlace", nullptr},
    {IDM_FILTER_AMSR, kG824 | kFilterReady, Pattern::kFilter, nullptr, Amsr, kNoDialog, "ids_amsr", u"AMSR", nullptr},
    {IDM_FILTER_WIENER, kG824 | kFilterReady | kWait, Pattern::kFilter, nullptr, Wiener, kNoDialog, "ids_den",
     u"Denoise", nullptr},
    {IDM_FILTER_LAPLACIAN, kG824 | kFilterReady | kWait, Pattern::kFilter, nullptr, Laplacian, kNoDialog, "ids_sharpen",
     u"Sharpen", nullptr},
    {IDM_FILTER_BILATERAL, kG824 | kFilterReady, Pattern::kDialog, nullptr, nullptr, FilterDialog::kBilateral,
     "ids_den", u"Denoise", DialogAvailable<FilterDialog::kBilateral>},
    {IDM_FILTER_NLM, kG824 | kFilterReady, Pattern::kDialog, nullptr, nullptr, FilterDialog::kNonLocalMeans, "ids_den",
     u"Denoise", DialogAvailable<FilterDialog::kNonLocalMeans>},
    {IDM_FILTER_UNSHARP, kG824 | kFilterReady, Pattern::kDialog, nullptr, nullptr, FilterDialog::kUnsharpMask,
     "ids_sharpen", u"Sharpen", DialogAvailable<FilterDialog::kUnsharpMask>},
    {IDM_FILTER_CLAHE, kG824 | kFilterReady, Pattern::kDialog, nullptr, nullptr, FilterDialog::kClahe,
     "ids_pddll_histogram", u"Histogram Equalization", DialogAvailable<FilterDialog::kClahe>},
    {IDM_FILTER_LLC, kG824 | kFilterReady, Pattern::kDialog, nullptr, nullptr, FilterDialog::kLocalColorCorrection,
     "ids_llc", u"Local Color Correction", DialogAvailable<FilterDialog::kLocalColorCorrection>},
    {ID_IMAGE_RESOLUTION, kImage | kNoCount, Pattern::kRead,
     [](CScopeView& v) {
       v.OnResolution();
       return TRUE;
     },
     nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_IMAGE_HISTOGRAM, kImage, Pattern::kRead, [](CScopeView& v) { return PdCmdHistogram(v.CommandHost()); },
     nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_IMAGE_PROFILE, kImage, Pattern::kRead,
     [](CScopeView& v) {
       PdShowProfileWindow();
       if (PdIsProfileWindowVisible()) {
         PdSetProfileView(&v.CommandHost());
         PdRefreshProfileWindow();
       }
       return TRUE;
     },
     nullptr, kNoDialog, nullptr, nullptr, ProfileWindowAvailable},
    {IDM_IMAGE_SURFACE, kImage, Pattern::kRead, [](CScopeView& v) { return PdCmdSurfacePlot(v.CommandHost()); },
     nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_IMAGE_COMPOSITE, kImage, Pattern::kRead, OpenColourComposite, nullptr, kNoDialog, nullptr, nullptr,
     ColourCompositeAvailable},
};

const ImageCommandRow* FindRow(UINT id) {
  for (const ImageCommandRow& r : kImageCommands)
    if (r.id == id) return &r;
  return nullptr;
}

void RefreshView(void* view) {
  if (view != nullptr) static_cast<CScopeView*>(view)->RefreshDisplay();
}
// The picture of the view's current undo step, which the command layer set before the dialog opened.
int RestoreView(void* view) {
  return view != nullptr && UrExists() ? UrRestoreCurrent(view) : 0;
}

// The step of a filter row, under its translated text.
void RecordFilterStep(void* view, const ImageCommandRow& row, const PackedDib* image) {
  if (!UrExists()) return;
  const std::u16string text = zv::views::ImageDialogText(row.undo_key, row.undo_text);
  UrRecordStep(view, text.c_str(), image, kUrImageStep);
}

}   // namespace

// ---- guards ----

bool CScopeView::CanChangeImage() const {
  return m_Image != nullptr && !m_Count.Active();
}

bool CScopeView::IsFilterReady(const PackedDib* image) {
  DibLayout lay;
  if (image == nullptr || !dib_layout(image, &lay)) return false;
  if (lay.bits == 24) return true;
  if (lay.bits != 8 || lay.colors != 256 || lay.entry_size != 4) return false;
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t* q = lay.table + i * 4;
    if (q[0] != i || q[1] != i || q[2] != i) return false;
  }
  return true;
}

bool CScopeView::ImageCommandEnabled(UINT id) const {
  const ImageCommandRow* row = FindRow(id);
  if (row == nullptr) return false;
  const uint32_t f = row->flags;
  if ((f & kImage) && m_Image == nullptr) return false;
  if ((f & kChange) && !CanChangeImage()) return false;
  if ((f & kNoCount) && m_Count.Active()) return false;
  const uint16_t bits = m_Image != nullptr ? dib_bit_count(m_Image) : 0;
  if ((f & kDepth8or24) && bits != 8 && bits != 24) return false;
  if ((f & kDepth24) && bits != 24) return false;
  if ((f & kColour) && !dib_is_color(m_Image)) return false;
  if ((f & kGrey) && dib_is_color(m_Image)) return false;
  if ((f & kSelection) && !(m_Flags & VF_SELECTION)) return false;
  return row->available == nullptr || row->available(*this);
}

// ---- the dispatcher ----

BOOL CScopeView::RunImageCommandId(UINT id) {
  const ImageCommandRow* row = FindRow(id);
  if (row == nullptr || !ImageCommandEnabled(id)) return FALSE;
  if ((row->flags & kFilterReady) && !IsFilterReady(m_Image)) {
    zv::views::ShowMessage(
        zv::views::ImageDialogText("ids_unsupport_format", u"The image format is not supported by this operation."),
        MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  const int protocol = row->flags & kGeometry ? kImageGeometry : 0;
  switch (row->pattern) {
    case Pattern::kModule:
    case Pattern::kPixel:
    case Pattern::kRead: return row->command(*this);
    case Pattern::kFilter:
      return RunImageCommand(
          [this, row](ImageCommandHost& host) {
            std::optional<CWaitCursor> wait;
            if (row->flags & kWait) wait.emplace();
            if (!row->filter(&host.Image())) return 0;
            wait.reset();
            RecordFilterStep(this, *row, host.Image());
            return 1;
          },
          protocol);
    case Pattern::kDialog:
      return RunImageCommand(
          [this, row](ImageCommandHost& host) {
            const FilterDialogHost dialog_host{&host.Image(), this, RefreshView, this, RestoreView};
            if (RunFilterDialog(row->dialog, dialog_host) != IDOK) return 0;
            RecordFilterStep(this, *row, host.Image());
            return 1;
          },
          protocol);
  }
  return FALSE;
}

void CScopeView::OnImageCommand(UINT id) {
  RunImageCommandId(id);
}

void CScopeView::OnUpdateImageCommand(CCmdUI* ui) {
  ui->Enable(ImageCommandEnabled(ui->m_nID));
  if (ui->m_nID == IDM_IMAGE_PROFILE) ui->SetCheck(ImageCommandEnabled(ui->m_nID) && PdIsProfileWindowVisible());
}

// Crop as the menu and Shift+C run it (live and video windows capture the current frame instead): a
// still picture is cut to the selection, whose rounded inclusive rectangle must hold more than one
// pixel each way.
BOOL CScopeView::OnCropCommand() {
  if (!CanChangeImage() || !(m_Flags & VF_SELECTION)) return FALSE;
  const zv::edit::IRect r = zv::edit::RoundedSelection(m_Selection, dib_width(m_Image), std::abs(dib_height(m_Image)));
  if (r.right - 1 <= r.left || r.bottom - 1 <= r.top) return FALSE;
  if (!CmdCrop()) return FALSE;
  if (CarriesModifiedMark()) {
    const bool was = (m_Flags & VF_LAYERSMODIFIED) != 0;
    m_Flags |= VF_LAYERSMODIFIED;
    if (!was) UpdateFrameTitle();
  }
  return TRUE;
}

// ---- Edit > Undo / Redo: the undo pane's Backward and Forward on this view's history ----

bool CScopeView::CanUndo() const {
  const UrViewEntry* e = m_InHistory && UrExists() ? UrFindEntry(this) : nullptr;
  return e != nullptr && !e->steps.empty() && e->current != 0 && e->current < e->steps.size();
}

bool CScopeView::CanRedo() const {
  const UrViewEntry* e = m_InHistory && UrExists() ? UrFindEntry(this) : nullptr;
  return e != nullptr && e->current + 1 < e->steps.size();
}

void CScopeView::OnEditUndo() {
  if (!CanUndo()) return;
  if (g_UrActiveView != this) UrActivateView(this);
  UrStepBackward();
}

void CScopeView::OnEditRedo() {
  if (!CanRedo()) return;
  if (g_UrActiveView != this) UrActivateView(this);
  UrStepForward();
}

void CScopeView::OnUpdateEditUndo(CCmdUI* ui) {
  ui->Enable(CanUndo());
}

void CScopeView::OnUpdateEditRedo(CCmdUI* ui) {
  ui->Enable(CanRedo());
}
