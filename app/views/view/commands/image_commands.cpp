// The image view's Image and Process commands: one table row per command with its guard, its
// operation and its undo text, one dispatcher that runs a row through the view's command protocol
// (RunImageCommand), and Edit > Undo / Redo on the view's undo history.
#include "app/views/view/commands/image_commands.h"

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
  return !(v.m_LockFlags & 1) && !ColorCompositeWindowExists() && CompositeSourceImage(v.m_Doc.m_Image);
}
// Offers every open image of this one's size to the composite window, marks them, and shows it. The
// result carries this view's pixel size.
BOOL OpenColourComposite(CScopeView& v) {
  if (!ColourCompositeAvailable(v)) return FALSE;
  std::vector<CScopeView*> sources;
  std::vector<CompositeEntry> entries;
  for (CScopeView* other : g_ImageViews) {
    const PackedDib* image = other->m_Doc.m_Image;
    if (!CompositeSourceImage(image) || image->biWidth != v.m_Doc.m_Image->biWidth ||
        image->biHeight != v.m_Doc.m_Image->biHeight)
      continue;
    sources.push_back(other);
    entries.push_back({reinterpret_cast<const WCHAR*>(other->m_Doc.m_Path.c_str()), image});
  }
  entries.push_back({nullptr, nullptr});
  CWnd* main = AfxGetMainWnd();
  CDialogColorComposite& dlg = TheColorComposite();
  if (main == nullptr || !dlg.CreateWithSources(main->m_hWnd, WM_SCOPE_COMPOSITE, entries.data(),
                                                v.m_Doc.m_Image->biXPelsPerMeter, v.m_Doc.m_Image->biYPelsPerMeter))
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
  return v.m_Commands.RunImageCommand(Cmd, Flags & kGeometry ? kImageGeometry : 0);
}

constexpr uint32_t kG = kImage | kChange;
constexpr uint32_t kG824 = kG | kDepth8or24;
constexpr uint32_t kG24 = kG | kDepth24;
constexpr FilterDialog kNoDialog = FilterDialog::kEdgePreservingSmooth;

const ImageCommandRow kImageCommands[] = {
    {IDM_IMAGE_QUANTIZE, kG, Pattern::kModule, Module<PdCmdColorQuantize>, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_IMAGE_GRAY, kG | kColour, Pattern::kPixel, [](CScopeView& v) { return v.m_Commands.CmdGrey(); }, nullptr,
     kNoDialog, "ids_pddll_gray", u"Gray Scale", nullptr},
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
    {IDM_IMAGE_INVERT, kG, Pattern::kPixel, [](CScopeView& v) { return v.m_Commands.CmdInvert(); }, nullptr, kNoDialog,
     "ids_pddll_invert", u"Invert", nullptr},
    {IDM_FILTER_SMOOTH, kG24, Pattern::kDialog, nullptr, nullptr, FilterDialog::kEdgePreservingSmooth, "ids_smooth",
     u"Edge Preserving Smooth", DialogAvailable<FilterDialog::kEdgePreservingSmooth>},
    {IDM_FILTER_DETAIL, kG24, Pattern::kDialog, nullptr, nullptr, FilterDialog::kDetailEnhance, "ids_detailenhance",
     u"Detail Enhance", DialogAvailable<FilterDialog::kDetailEnhance>},
    {IDM_ADJUST_AUTOLEVEL, kG, Pattern::kModule, Module<PdCmdAutoLevel>, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_ADJUST_AUTOCONTRAST, kG, Pattern::kModule, Module<PdCmdAutoContrast>, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_IMAGE_ROTATE90, kG | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.m_Commands.CmdRotate(90); },
     nullptr, kNoDialog, "ids_pddll_90", u"Rotate 90\u00b0 Clockwise", nullptr},
    {IDM_IMAGE_ROTATE180, kG | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.m_Commands.CmdRotate(180); },
     nullptr, kNoDialog, "ids_pddll_180", u"Rotate 180\u00b0", nullptr},
    {IDM_IMAGE_ROTATE270, kG | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.m_Commands.CmdRotate(270); },
     nullptr, kNoDialog, "ids_pddll_270", u"Rotate 270\u00b0 Clockwise", nullptr},
    // The angle 50 is none of the quarter turns: the command asks for the angle in its dialog.
    {IDM_IMAGE_ROTATE_ANY, kG | kGeometry, Pattern::kModule,
     [](CScopeView& v) { return v.m_Commands.CmdRotate(kRotateFree); }, nullptr, kNoDialog, nullptr, nullptr, nullptr},
    {IDM_IMAGE_FLIP_H, kG, Pattern::kPixel, [](CScopeView& v) { return v.m_Commands.CmdFlipHorizontal(); }, nullptr,
     kNoDialog, "ids_pddll_fliphorz", u"Flip Horizontal", nullptr},
    {IDM_IMAGE_FLIP_V, kG, Pattern::kPixel, [](CScopeView& v) { return v.m_Commands.CmdFlipVertical(); }, nullptr,
     kNoDialog, "ids_pddll_flipvert", u"Flip Vertical", nullptr},
    {IDM_IMAGE_CROP, kG | kSelection | kGeometry, Pattern::kPixel, [](CScopeView& v) { return v.OnCropCommand(); },
     nullptr, kNoDialog, "ids_pddll_crop", u"Crop", nullptr},
    {ID_IMAGE_SCALE, kG | kGeometry, Pattern::kModule, [](CScopeView& v) { return v.m_Commands.CmdScale(); }, nullptr,
     kNoDialog, nullptr, nullptr, nullptr},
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
    {IDM_IMAGE_HISTOGRAM, kImage, Pattern::kRead,
     [](CScopeView& v) { return PdCmdHistogram(v.m_Commands.CommandHost()); }, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_IMAGE_PROFILE, kImage, Pattern::kRead,
     [](CScopeView& v) {
       PdShowProfileWindow();
       if (PdIsProfileWindowVisible()) {
         PdSetProfileView(&v.m_Commands.CommandHost());
         PdRefreshProfileWindow();
       }
       return TRUE;
     },
     nullptr, kNoDialog, nullptr, nullptr, ProfileWindowAvailable},
    {IDM_IMAGE_SURFACE, kImage, Pattern::kRead,
     [](CScopeView& v) { return PdCmdSurfacePlot(v.m_Commands.CommandHost()); }, nullptr, kNoDialog, nullptr, nullptr,
     nullptr},
    {IDM_IMAGE_COMPOSITE, kImage, Pattern::kRead, OpenColourComposite, nullptr, kNoDialog, nullptr, nullptr,
     ColourCompositeAvailable},
};

CScopeView* AsView(void* view) {
  return static_cast<CScopeView*>(view);
}

int ApplyStep(void* view, const char16_t*, const PackedDib* image, uint64_t size, int kind, int ox, int oy,
              uint32_t index) {
  if (kind == kUrCountStep) return AsView(view)->m_Count.ApplyStep(index);
  return AsView(view)->m_Commands.ApplyUndoStep(image, size, ox, oy, index);
}
int RestoreImage(void* view, const PackedDib* image, uint64_t size) {
  CScopeView* v = AsView(view);
  return v->m_Commands.ApplyUndoStep(image, size, v->m_Commands.m_OriginX, v->m_Commands.m_OriginY, UINT32_MAX);
}
// The history opens copies of the active view's steps only.
void OpenCopy(const PackedDib* image) {
  CScopeView* v = AsView(g_UrActiveView);
  if (v != nullptr && v->m_Frame != nullptr) v->m_Frame->OpenPictureCopy(image);
}
void RemoveObjects(void* view, int kind, const int* positions, int count) {
  AsView(view)->m_Count.RemoveObjects(kind, positions, count);
}
PackedDib* CopyCurrent(void* view) {
  return AsView(view)->m_Doc.CopyImage();
}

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

// An Image or Process command of the table: its handler and its update handler.
#define IMAGE_COMMAND(id)                  \
  ON_COMMAND_RANGE(id, id, OnImageCommand) \
  ON_UPDATE_COMMAND_UI_RANGE(id, id, OnUpdateImageCommand)

BEGIN_MESSAGE_MAP(CImageCommands, CCmdTarget)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
IMAGE_COMMAND(IDM_IMAGE_QUANTIZE)
IMAGE_COMMAND(IDM_IMAGE_GRAY)
IMAGE_COMMAND(IDM_IMAGE_DECOLOR)
IMAGE_COMMAND(IDM_ADJUST_BC)
IMAGE_COMMAND(IDM_ADJUST_COLOR)
IMAGE_COMMAND(IDM_ADJUST_HMS)
IMAGE_COMMAND(IDM_ADJUST_CURVE)
IMAGE_COMMAND(IDM_ADJUST_FILTERCOLOR)
IMAGE_COMMAND(IDM_ADJUST_EXTRACTCOLOR)
IMAGE_COMMAND(IDM_IMAGE_INVERT)
IMAGE_COMMAND(IDM_FILTER_SMOOTH)
IMAGE_COMMAND(IDM_FILTER_DETAIL)
IMAGE_COMMAND(IDM_ADJUST_AUTOLEVEL)
IMAGE_COMMAND(IDM_ADJUST_AUTOCONTRAST)
IMAGE_COMMAND(IDM_IMAGE_ROTATE90)
IMAGE_COMMAND(IDM_IMAGE_ROTATE180)
IMAGE_COMMAND(IDM_IMAGE_ROTATE270)
IMAGE_COMMAND(IDM_IMAGE_ROTATE_ANY)
IMAGE_COMMAND(IDM_IMAGE_FLIP_H)
IMAGE_COMMAND(IDM_IMAGE_FLIP_V)
IMAGE_COMMAND(IDM_IMAGE_CROP)
IMAGE_COMMAND(ID_IMAGE_SCALE)
IMAGE_COMMAND(IDM_FILTER_SHEET)
IMAGE_COMMAND(IDM_ADJUST_RANGE)
IMAGE_COMMAND(IDM_ADJUST_BINARY)
IMAGE_COMMAND(IDM_IMAGE_PSEUDOCOLOR)
IMAGE_COMMAND(IDM_ADJUST_GAMMA)
IMAGE_COMMAND(IDM_FILTER_DEINTERLACE)
IMAGE_COMMAND(IDM_FILTER_AMSR)
IMAGE_COMMAND(IDM_FILTER_WIENER)
IMAGE_COMMAND(IDM_FILTER_LAPLACIAN)
IMAGE_COMMAND(IDM_FILTER_BILATERAL)
IMAGE_COMMAND(IDM_FILTER_NLM)
IMAGE_COMMAND(IDM_FILTER_UNSHARP)
IMAGE_COMMAND(IDM_FILTER_CLAHE)
IMAGE_COMMAND(IDM_FILTER_LLC)
IMAGE_COMMAND(ID_IMAGE_RESOLUTION)
IMAGE_COMMAND(IDM_IMAGE_HISTOGRAM)
IMAGE_COMMAND(IDM_IMAGE_PROFILE)
IMAGE_COMMAND(IDM_IMAGE_SURFACE)
IMAGE_COMMAND(IDM_IMAGE_COMPOSITE)
END_MESSAGE_MAP()

CImageCommands::CImageCommands(CScopeView* view) : m_View(view) {}
CImageCommands::~CImageCommands() = default;

void CImageCommands::DetachProfile() {
  if (m_CommandHost) PdDetachProfileView(m_CommandHost.get());   // the profile window never reads a view that is gone
}

// ---- guards ----

bool CImageCommands::IsFilterReady(const PackedDib* image) {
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

bool CImageCommands::Enabled(UINT id) const {
  const ImageCommandRow* row = FindRow(id);
  if (row == nullptr) return false;
  const uint32_t f = row->flags;
  if ((f & kImage) && m_View->m_Doc.m_Image == nullptr) return false;
  if ((f & kChange) && !m_View->CanChangeImage()) return false;
  if ((f & kNoCount) && m_View->m_Count.Active()) return false;
  const uint16_t bits = m_View->m_Doc.m_Image != nullptr ? dib_bit_count(m_View->m_Doc.m_Image) : 0;
  if ((f & kDepth8or24) && bits != 8 && bits != 24) return false;
  if ((f & kDepth24) && bits != 24) return false;
  if ((f & kColour) && !dib_is_color(m_View->m_Doc.m_Image)) return false;
  if ((f & kGrey) && dib_is_color(m_View->m_Doc.m_Image)) return false;
  if ((f & kSelection) && !(m_View->m_Flags & VF_SELECTION)) return false;
  return row->available == nullptr || row->available(*m_View);
}

// ---- the dispatcher ----

BOOL CImageCommands::RunImageCommandId(UINT id) {
  const ImageCommandRow* row = FindRow(id);
  if (row == nullptr || !m_View->ImageCommandEnabled(id)) return FALSE;
  if ((row->flags & kFilterReady) && !IsFilterReady(m_View->m_Doc.m_Image)) {
    zv::views::ShowMessage(
        zv::views::ImageDialogText("ids_unsupport_format", u"The image format is not supported by this operation."),
        MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  const int protocol = row->flags & kGeometry ? kImageGeometry : 0;
  switch (row->pattern) {
    case Pattern::kModule:
    case Pattern::kPixel:
    case Pattern::kRead: return row->command(*m_View);
    case Pattern::kFilter:
      return RunImageCommand(
          [this, row](ImageCommandHost& host) {
            std::optional<CWaitCursor> wait;
            if (row->flags & kWait) wait.emplace();
            if (!row->filter(&host.Image())) return 0;
            wait.reset();
            RecordFilterStep(m_View, *row, host.Image());
            return 1;
          },
          protocol);
    case Pattern::kDialog:
      return RunImageCommand(
          [this, row](ImageCommandHost& host) {
            const FilterDialogHost dialog_host{&host.Image(), m_View, RefreshView, m_View, RestoreView};
            if (RunFilterDialog(row->dialog, dialog_host) != IDOK) return 0;
            RecordFilterStep(m_View, *row, host.Image());
            return 1;
          },
          protocol);
  }
  return FALSE;
}

void CImageCommands::OnImageCommand(UINT id) {
  RunImageCommandId(id);
}

void CImageCommands::OnUpdateImageCommand(CCmdUI* ui) {
  ui->Enable(m_View->ImageCommandEnabled(ui->m_nID));
  if (ui->m_nID == IDM_IMAGE_PROFILE)
    ui->SetCheck(m_View->ImageCommandEnabled(ui->m_nID) && PdIsProfileWindowVisible());
}

// ---- Edit > Undo / Redo: the undo pane's Backward and Forward on the view's history ----

bool CImageCommands::CanUndo() const {
  const UrViewEntry* e = m_InHistory && UrExists() ? UrFindEntry(m_View) : nullptr;
  return e != nullptr && !e->steps.empty() && e->current != 0 && e->current < e->steps.size();
}

bool CImageCommands::CanRedo() const {
  const UrViewEntry* e = m_InHistory && UrExists() ? UrFindEntry(m_View) : nullptr;
  return e != nullptr && e->current + 1 < e->steps.size();
}

void CImageCommands::OnEditUndo() {
  if (!CanUndo()) return;
  if (g_UrActiveView != m_View) UrActivateView(m_View);
  UrStepBackward();
}

void CImageCommands::OnEditRedo() {
  if (!CanRedo()) return;
  if (g_UrActiveView != m_View) UrActivateView(m_View);
  UrStepForward();
}

void CImageCommands::OnUpdateEditUndo(CCmdUI* ui) {
  ui->Enable(CanUndo());
}

void CImageCommands::OnUpdateEditRedo(CCmdUI* ui) {
  ui->Enable(CanRedo());
}

void CImageCommands::RegisterHistory() {
  if (m_InHistory || m_View->m_Doc.m_Image == nullptr || !UrExists()) return;
  UrViewCallbacks cb;
  cb.cb_undo_apply_step = ApplyStep;
  cb.cb_undo_restore_image = RestoreImage;
  cb.cb_undo_open_copy = OpenCopy;
  cb.cb_undo_copy_image = CopyCurrent;
  cb.cb_undo_remove_objects = RemoveObjects;
  UrRegisterView(m_View->m_Doc.m_Path.c_str(), m_View, cb);
  if (UrFindEntry(m_View) == nullptr) return;
  m_InHistory = true;
  // A count window's history holds counting steps (the cut lines in effect), the first the count.
  if (m_View->m_Count.m_State != nullptr) {
    m_View->m_Count.RecordFirstStep();
    UrActivateView(m_View);
    return;
  }
  // Step 1 keeps the picture as opened, so going back to it gives these pixels exactly.
  const std::u16string opened = zv::views::ImageDialogText("ids_open", u"Open");
  if (!UrRecordImageStep(m_View, opened.c_str(), m_View->m_Doc.m_Image)) return;
  UrSetInitialImage(m_View, m_View->m_Doc.m_Image);
  UrActivateView(m_View);
}

int CImageCommands::ApplyUndoStep(const PackedDib* image, uint64_t size, int origin_x, int origin_y, uint32_t index) {
  if (image == nullptr || size == 0) return 0;
  if (!m_View->ReplaceImage(image, static_cast<size_t>(size))) return 0;
  // The shapes follow the crops, turns and mirrors between the two steps.
  zv::layers::PixelMap to = m_StepMap;
  if (index < UINT32_MAX) {
    const UrViewEntry* e = UrFindEntry(m_View);
    if (e != nullptr && index < e->steps.size()) {
      const int32_t* m = e->steps[index].map;
      to = {m[0], m[1], m[2], m[3], m[4], m[5]};
    }
  }
  if (!(to == m_StepMap)) {
    if (!zv::views::Services().astronomy)
      zv::layers::MapAllShapes(m_View->m_Layers, zv::layers::Compose(to, zv::layers::Inverse(m_StepMap)));
    m_StepMap = to;
  } else if (origin_x != m_OriginX || origin_y != m_OriginY) {
    m_View->m_Layers.ShiftAll(origin_x - m_OriginX, origin_y - m_OriginY);   // ShiftAll subtracts
  }
  m_OriginX = origin_x;
  m_OriginY = origin_y;
  m_View->m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  m_View->m_Doc.Mark().AfterHistoryStep();
  return 1;
}

int CImageCommands::RunImageCommand(const std::function<int(ImageCommandHost&)>& command, int flags) {
  if (m_View->m_Doc.m_Image == nullptr || !command) return 0;
  m_View->EnsureHistory();
  // The first change keeps the picture as it was in the history's first step.
  if (m_InHistory) UrSetInitialImage(m_View, m_View->m_Doc.m_Image);
  const int32_t w = dib_width(m_View->m_Doc.m_Image), h = std::abs(dib_height(m_View->m_Doc.m_Image));
  if (!command(CommandHost())) {
    m_View->RefreshDisplay();   // a preview may have shown a changed picture
    return 0;
  }
  m_View->FreeDisplayDib();
  const bool resized = dib_width(m_View->m_Doc.m_Image) != w || std::abs(dib_height(m_View->m_Doc.m_Image)) != h;
  if (resized) m_View->m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  m_View->OnImageChanged(resized || (flags & kImageGeometry) ? kSizeAndResolutionChanged : kResolutionChanged);
  m_View->m_Doc.Mark().AfterChange();
  if (m_View->m_hWnd != nullptr) m_View->Invalidate(FALSE);
  return 1;
}

BOOL CImageCommands::CmdCrop() {
  if (m_View->m_Doc.m_Image == nullptr || !m_View->m_Select.HasSelection()) return FALSE;
  const zv::edit::IRect r = zv::edit::RoundedSelection(m_View->m_Select.m_Rect, dib_width(m_View->m_Doc.m_Image),
                                                       std::abs(dib_height(m_View->m_Doc.m_Image)));
  if (r.right <= r.left || r.bottom <= r.top) return FALSE;
  // The origin moves before the step is recorded, so the step holds it.
  const int32_t ox = m_OriginX, oy = m_OriginY;
  m_OriginX += r.left;
  m_OriginY += r.top;
  const PdRect rect{r.left, r.top, r.right - 1, r.bottom - 1};
  if (!RunImageCommand([&](ImageCommandHost& host) { return PdCmdCrop(host, rect); }, kImageGeometry)) {
    m_OriginX = ox;
    m_OriginY = oy;
    return FALSE;
  }
  // Whatever hook recorded the step, it holds the new origin and map (steps inherit them).
  if (m_InHistory) UrSetLastStepParams(m_View, m_OriginX, m_OriginY);
  MapShapesWithImage(zv::layers::PixelMap::Translate(r.left, r.top));
  m_View->m_Select.SelectNone();
  return TRUE;
}

// Quarter turns and mirrors carry the shapes along (a free-angle turn leaves them where they are).
BOOL CImageCommands::CmdRotate(int angle) {
  if (m_View->m_Doc.m_Image == nullptr) return FALSE;
  const int32_t w = dib_width(m_View->m_Doc.m_Image), h = std::abs(dib_height(m_View->m_Doc.m_Image));
  if (!RunImageCommand([angle](ImageCommandHost& host) { return PdCmdRotate(host, angle); }, kImageGeometry))
    return FALSE;
  if (angle == 90 || angle == 180 || angle == 270) MapShapesWithImage(zv::layers::PixelMap::Turn(angle / 90, w, h));
  return TRUE;
}

BOOL CImageCommands::CmdFlipHorizontal() {
  if (m_View->m_Doc.m_Image == nullptr) return FALSE;
  const int32_t w = dib_width(m_View->m_Doc.m_Image);
  if (!RunImageCommand(PdCmdFlipHorizontal)) return FALSE;
  MapShapesWithImage(zv::layers::PixelMap::MirrorX(w));
  return TRUE;
}

BOOL CImageCommands::CmdFlipVertical() {
  if (m_View->m_Doc.m_Image == nullptr) return FALSE;
  const int32_t h = std::abs(dib_height(m_View->m_Doc.m_Image));
  if (!RunImageCommand(PdCmdFlipVertical)) return FALSE;
  MapShapesWithImage(zv::layers::PixelMap::MirrorY(h));
  return TRUE;
}

BOOL CImageCommands::CmdInvert() {
  return RunImageCommand(PdCmdInvert);
}

BOOL CImageCommands::CmdGrey() {
  return RunImageCommand(PdCmdGrayScale);
}

BOOL CImageCommands::CmdScale() {
  return RunImageCommand(PdCmdScale, kImageGeometry);
}

ImageCommandHost& CImageCommands::CommandHost() {
  if (!m_CommandHost) m_CommandHost = std::make_unique<ViewCommandHost>(*m_View);
  return *m_CommandHost;
}

void CImageCommands::MapShapesWithImage(const zv::layers::PixelMap& m) {
  if (!zv::views::Services().astronomy) zv::layers::MapAllShapes(m_View->m_Layers, m);
  m_StepMap = zv::layers::Compose(m, m_StepMap);
  if (m_InHistory) {
    const int32_t map[6] = {m_StepMap.xx, m_StepMap.xy, m_StepMap.yx, m_StepMap.yy, m_StepMap.tx, m_StepMap.ty};
    UrSetLastStepMap(m_View, map);
  }
}
