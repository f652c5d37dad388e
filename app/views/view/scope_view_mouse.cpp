// The image view's mouse and keys: the three mouse modes (pan, image selection, the measurement tool
// of the current drawing mode), the overlays that a derived view may take first, the drag-out of the
// picture, the Measurements tool commands, the resolution command and the status-pane readouts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/adjust/ui/pixel_commands.h"
#include "app/common/scope_messages.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
#include "app/layers/ui/layer_clipboard.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/selection_edit.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/edit/ui/res_dlg.h"
#include "app/views/magn/magn_file.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/afx/afxole.h"

// The mode chosen last, shared by the views. Each switch below writes it together with the view's
// own m_MouseMode, and the mouse handlers read the latter, so a switch in one view leaves the mode
// of the others alone.
int32_t g_MouseMode = MM_IMAGESELECT;

namespace {

namespace zl = zv::layers;

// The Measurements menu's tool commands and their drawing modes.
constexpr struct {
  UINT id;
  // Handed to SetDrawMode by OnCmdMsg. Mode 0 has its own rules for enabling and checking there,
  // so it must stay the first mode and not become a drawing tool.
  int mode;
} kToolCommands[] = {{30864, 0},  {30852, 1},  {30851, 2},  {30850, 3},  {31017, 4},  {30854, 5},
                     {30856, 6},  {30857, 7},  {30858, 8},  {30925, 9},  {30924, 10}, {30932, 11},
                     {30928, 12}, {30930, 13}, {30931, 14}, {30933, 15}, {30934, 16}, {31020, 17},
                     {31019, 18}, {31433, 19}, {31434, 20}, {30936, 21}, {31442, 22}, {31443, 23}};

// Toolbar group entries: checked while the mode is one of theirs.
constexpr struct {
  UINT id;
  // -9 pads a group with fewer than three modes. It is neither a mode of the table above nor the
  // -1 set when no tool is in use, so a padded slot does not check the button.
  int modes[3];
} kToolGroups[] = {{30849, {2, 3, -9}}, {30944, {10, 16, -9}}, {30947, {19, 20, -9}}, {30927, {12, 13, 14}}};

// Scales 5 pixels at 96 dpi to the screen: 96 dpi gives 5, 144 dpi gives 8 (7.5 rounded) and 192
// dpi gives 10. Without a screen DC it counts with 96 dpi.
int HandleHalf() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ::ReleaseDC(nullptr, dc);
  return ::MulDiv(5, dpi, 96);
}

void SetSystemCursor(LPCWSTR id) {
  ::SetCursor(::LoadCursorW(nullptr, id));
}

}   // namespace

// ---- layer set and activation ----

void CScopeView::SyncLayerMapping() {
  // The shape tools work from a copy of the zoom and of the client position of image point (0, 0).
  // Scrolling and zooming make that copy stale, so the handlers below refresh it before they call
  // a tool; otherwise shapes would be hit beside the place where they show.
  zl::CShapeSelection* sel = m_Layers.selection_.get();
  if (sel == nullptr) return;
  const zv::zoom::Ratio z = m_Zoom.Current();
  sel->zoom_num = z.num;
  sel->zoom_den = z.den;
  const CPoint o = ImageToClient(0, 0);
  sel->origin = {o.x, o.y};
  if (m_hWnd != nullptr) m_Layers.view_window_ = m_hWnd;
}

void CScopeView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  CScrollView::OnActivateView(activate, activated, deactivated);
  // Losing the activation changes nothing more here; the view that becomes active takes over the
  // layer tools and the panes. The mapping is refreshed before the layer tools are switched to
  // this window.
  if (!activate || m_hWnd == nullptr) return;
  SyncLayerMapping();
  SetLayerBandRepaint();
  zl::ActivateLayerView(m_hWnd);
  ShowStatusPanes();
  // The line-profile window, while visible, follows the active view.
  if (PdIsProfileWindowVisible()) {
    PdSetProfileView(&m_Commands.CommandHost());
    PdRefreshProfileWindow();
  }
}

void CScopeView::SetLayerBandRepaint() {
  zl::SetBandRepaintMode(false);
}

// ---- status panes ----

bool CScopeView::IsActiveImageView() const {
  if (m_hWnd == nullptr || m_Frame == nullptr || m_Frame->m_hWnd == nullptr) return false;
  if (m_Frame->GetActiveView() != this) return false;
  // Among the MDI children only the active one speaks for the status bar.
  HWND client = ::GetParent(m_Frame->m_hWnd);
  // A frame that is no MDI child has no siblings to compete with, so being its active view settles
  // the matter. For an MDI child the parent is the MDI client, which knows the active child.
  if (client == nullptr || !(::GetWindowLongW(m_Frame->m_hWnd, GWL_EXSTYLE) & WS_EX_MDICHILD)) return true;
  return reinterpret_cast<HWND>(::SendMessageW(client, WM_MDIGETACTIVE, 0, 0)) == m_Frame->m_hWnd;
}

std::u16string CScopeView::StatusPaneText(UINT pane) const {
  if (m_Doc.m_Image == nullptr) return {};
  switch (pane) {
    case kPanePath: return zv::edit::TitlePaneText(m_Doc.m_Path, m_Number);
    case kPaneZoom:
      return zv::edit::ZoomPaneText(zv::views::ImageDialogText("ids_zoltview_zoom", u"%d%%"), m_Zoom.Current().num,
                                    m_Zoom.Current().den);
    case kPaneSize:
      return zv::edit::SizePaneText(dib_width(m_Doc.m_Image), std::abs(dib_height(m_Doc.m_Image)),
                                    zv::views::ImageDialogText("ids_zoltview_size", u"%d x %d"));
    case kPaneSelection: return m_Select.SelectionText();
    case kPaneBpp: {
      const zl::UnitTable& units = zl::Units();
      // Unit 0 stands for the pixel, and an index outside the table is treated the same way, so
      // slots is not read beyond its count. In that case ResolutionText gets factor 0.0 and an
      // empty symbol.
      const bool pixel = units.current <= 0 || units.current >= units.Count();
      const zl::UnitEntry& unit = units.slots[pixel ? 0 : units.current];
      const std::u16string res =
          zv::edit::ResolutionText(m_Doc.m_FileInfo.pixels_per_metre, m_Doc.m_Image->biXPelsPerMeter, pixel ? 0.0 : unit.factor,
                                   pixel ? std::u16string() : std::u16string(unit.symbol), zl::LayerState().settings.decimal,
                                   zv::views::ImageDialogText("ids_zoltview_resolution_na", u"NA"),
                                   zv::views::ImageDialogText("ids_zoltview_resolution_unit", u"p/%s"));
      return zv::edit::BppPaneText(zv::views::ImageDialogText("ids_zoltview_bpp", u"%d bpp"), dib_bit_count(m_Doc.m_Image),
                                   res);
    }
    default: return {};
  }
}

// Pushes the texts at once after a change, while OnUpdateStatusPane answers when asked. Both take
// them from StatusPaneText, so the two ways cannot show different texts. The service may be unset.
void CScopeView::ShowStatusPanes() {
  auto& svc = zv::views::Services();
  if (!svc.set_pane_text) return;
  for (UINT pane : {kPanePath, kPaneZoom, kPaneSize, kPaneSelection, kPaneBpp})
    svc.set_pane_text(pane, StatusPaneText(pane));
}

// The status bar asks the active window for its panes whenever the program is idle, so a bar whose
// panes were just rebuilt (a new window, a new arrangement) shows the picture without waiting for
// the next change.
void CScopeView::OnUpdateStatusPane(CCmdUI* ui) {
  // The string is a temporary that lives until the end of this statement, long enough for the
  // SetText call.
  ui->SetText(reinterpret_cast<LPCWSTR>(StatusPaneText(ui->m_nID).c_str()));
  ui->Enable(TRUE);
}

// ---- resolution ----

bool CScopeView::ApplyResolution(double ppm) {
  // The negated comparison also turns away NaN, for which ppm >= 0 is false; isfinite turns away
  // infinity. 0 is accepted.
  if (m_Doc.m_Image == nullptr || !(ppm >= 0) || !std::isfinite(ppm)) return false;
  // An unchanged value ends here, so confirming the dialog with the old number does not reach the
  // change mark. Doubles near 1000 lie about 1.1e-13 apart, so at such sizes this amounts to a
  // test for equality.
  if (std::fabs(ppm - m_Doc.m_FileInfo.pixels_per_metre) < 2.220446049250313e-16) return false;
  m_Doc.m_FileInfo.pixels_per_metre = ppm;
  // The DIB header holds whole 32-bit numbers, while m_FileInfo keeps the exact value. 2834.6 is
  // stored as 2834; 0.5 or a value above 2147483647 is stored as 0, because the cast could not
  // hold the latter.
  const int32_t whole = ppm >= 1.0 && ppm <= 2147483647.0 ? static_cast<int32_t>(ppm) : 0;
  m_Doc.m_Image->biXPelsPerMeter = whole;
  m_Doc.m_Image->biYPelsPerMeter = whole;
  // The writer's resolution bytes of the file block no longer hold.
  std::memset(reinterpret_cast<uint8_t*>(&m_Doc.m_FileInfo) + 29, 0, 3);
  if (!zv::views::Services().astronomy) m_Layers.SetResolution(ppm);
  if (m_Frame != nullptr && m_Frame->m_hWnd != nullptr) m_Frame->SetRulerResolution(ppm);
  m_Doc.Mark().AfterChange();
  ShowStatusPanes();
  if (m_hWnd != nullptr) Invalidate(FALSE);
  return true;
}

void CScopeView::OnResolution() {
  if (m_Doc.m_Image == nullptr) return;
  auto& svc = zv::views::Services();
  CResDlg dlg(&zv::magn::AppMagnTable(), const_cast<zv::ProfileReader*>(svc.profile), svc.profile_writer, this);
  dlg.m_resolution = m_Doc.PixelsPerMetre();
  if (dlg.DoModal() != IDOK) return;
  // The dialog's number passes the checks of ApplyResolution, so an invalid or unchanged one
  // leaves the picture as it was.
  ApplyResolution(dlg.m_resolution);
}

// ---- shapes through turns and mirrors ----

// ---- commands ----

// A scale bar at the middle of the visible part of the picture; the layer set asks for its length.
void CScopeView::InsertScalebarAtCentre() {
  const zv::zoom::Ratio z = m_Zoom.Current();
  // Both parts of the zoom must be positive, since num divides below.
  if (m_Doc.m_Image == nullptr || z.num <= 0 || z.den <= 0) return;
  CRect client, image;
  GetClientRect(&client);
  m_Zoom.ImageRect(&image);
  const CPoint s = GetScrollPosition();
  // The middle of the window plus the scroll position, less the image's edge, is a place in the
  // zoomed picture; den / num turns it into an image pixel. With a client width of 800, scroll
  // 200, image.left 0 and zoom 2:1, x is (400 + 200) * 1 / 2 = 300.
  const int x = ::MulDiv(client.Width() / 2 + s.x - image.left, z.den, z.num);
  const int y = ::MulDiv(client.Height() / 2 + s.y - image.top, z.den, z.num);
  SyncLayerMapping();
  m_Layers.InsertScalebar({x, y});
  Invalidate(FALSE);
}

int CScopeView::ToolModeOfCommand(UINT id) {
  for (const auto& c : kToolCommands)
    if (c.id == id) return c.mode;
  // -2 means that the id is no tool command. It differs from the -1 that SetDrawMode takes for no
  // tool; callers test for 0 or more.
  return -2;
}

// Delete, Cut and Copy act on the selected shapes when there are any, Paste when the clipboard holds
// shapes, Select All on the shapes in measurement mode, Select None on both selections; otherwise the
// image's own handlers run.
bool CScopeView::ShapeEditCommand(UINT id, int code, void* extra) {
  // ui is set for a state query and run for the command itself, so one switch serves both.
  // Returning true claims the id and ends the routing in OnCmdMsg; returning false lets the later
  // handlers have it.
  auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
  const bool run = code == CN_COMMAND;
  // This stands before the test for a current layer, so the scale bar needs none. The id is
  // claimed even without a picture; the entry is then disabled.
  if (id == IDM_SCALE_BAR && m_hWnd != nullptr && (run || ui)) {
    if (ui) ui->Enable(m_Doc.HasImage());
    if (run && m_Doc.HasImage() && !zv::views::Services().astronomy) InsertScalebarAtCentre();
    return true;
  }
  if (m_hWnd == nullptr || m_Doc.m_Image == nullptr || zv::views::Services().astronomy || m_Layers.current_ == nullptr)
    return false;
  HWND h = m_hWnd;
  switch (id) {
    case IDM_SHAPE_TOP:
    case IDM_SHAPE_BOTTOM:
    case IDM_SHAPE_UP:
    case IDM_SHAPE_DOWN: {
      // The order commands move a single shape. With none or several selected they are still
      // claimed, but disabled and without effect.
      const bool one = m_Layers.selection_ != nullptr && m_Layers.selection_->selected.size() == 1;
      if (ui) ui->Enable(one);
      if (run && one) {
        zl::CLayer* layer = m_Layers.current_;
        if (id == IDM_SHAPE_TOP)
          layer->MoveToTop();
        else if (id == IDM_SHAPE_BOTTOM)
          layer->MoveToBottom();
        else if (id == IDM_SHAPE_UP)
          layer->MoveUp();
        else
          layer->MoveDown();
        Invalidate(FALSE);
      }
      return run || ui;
    }
    case ID_EDIT_CLEAR:
      // Without shapes to delete the id is passed on, so the same command can clear in the
      // picture. Copy and Paste below work alike.
      if (!zl::CanDeleteShapes(h)) return false;
      if (run) zl::DeleteShapes(h);
      if (ui) ui->Enable(TRUE);
      return run || ui;
    case ID_EDIT_CUT:
      if (run && zl::CanCutShapes(h)) zl::CutShapes(h);
      if (ui) ui->Enable(zl::CanCutShapes(h));
      return run || ui;
    case ID_EDIT_COPY:
      if (!zl::CanCopyShapes(h)) return false;
      if (run) zl::CopyShapes(h);
      if (ui) ui->Enable(TRUE);
      return run || ui;
    case ID_EDIT_PASTE:
      if (!zl::CanPasteShapes(h)) return false;
      if (run) zl::PasteShapes(h);
      if (ui) ui->Enable(TRUE);
      return run || ui;
    case IDM_SELECT_ALL:
      if (m_MouseMode != MM_MEASURE) return false;
      if (run) zl::SelectAllShapes(h);
      if (ui) ui->Enable(TRUE);
      return run || ui;
    case IDM_SELECT_NONE:
      // The command clears the shapes and the picture's selection together. A state query is
      // passed on, so the entry's state is decided further along the route.
      if (run) {
        zl::ClearSelection(h);
        if (m_Select.HasSelection()) m_Select.SelectNone();
        return true;
      }
      return false;
    default: return false;
  }
}

// The order decides who gets a command: shapes, then the tool and mode commands, the count and the
// printer, the view's own map, and last the zoom, selection, image and calibration maps. The first
// to return TRUE ends the search, so moving a step changes who wins.
BOOL CScopeView::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  // A non-null handler_info asks whether a handler exists and must not run anything, so the shape
  // commands, which act at once, are skipped for it.
  if (handler_info == nullptr && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI) &&
      ShapeEditCommand(nID, nCode, extra))
    return TRUE;
  const int mode = ToolModeOfCommand(nID);
  const bool astronomy = zv::views::Services().astronomy;
  if (mode >= 0 && nCode == CN_COMMAND) {
    // Answers the question for a handler without switching the tool. Without this TRUE the
    // framework could take the command for unhandled and disable its entry.
    if (handler_info != nullptr) return TRUE;
    if (!m_Doc.HasImage()) return TRUE;
    m_SplitMode = 0;
    m_MouseMode = g_MouseMode = MM_MEASURE;
    zl::SetDrawMode(mode);
    return TRUE;
  }
  if (mode >= 0 && nCode == CN_UPDATE_COMMAND_UI) {
    auto* ui = static_cast<CCmdUI*>(extra);
    // Mode 0 needs a current layer and is off in astronomy, and its check depends on the drawing
    // mode alone. The drawing tools also require this view to be in MM_MEASURE, because
    // GetDrawMode takes no view and would otherwise check them in a view that is panning.
    if (mode == 0) {
      ui->Enable(m_Doc.HasImage() && !astronomy && m_Layers.current_ != nullptr);
      ui->SetCheck(m_Doc.HasImage() && zl::GetDrawMode() == 0);
    } else {
      ui->Enable(m_Doc.HasImage());
      ui->SetCheck(m_Doc.HasImage() && m_MouseMode == MM_MEASURE && zl::GetDrawMode() == mode);
    }
    return TRUE;
  }
  for (const auto& g : kToolGroups)
    if (g.id == nID && nCode == CN_UPDATE_COMMAND_UI) {
      auto* ui = static_cast<CCmdUI*>(extra);
      const int m = zl::GetDrawMode();
      ui->Enable(m_Doc.HasImage());
      // With drawing mode 16 the group 30944 is checked, as it lists 10 and 16. Just the state is
      // answered here; a click on the group goes on down the route.
      ui->SetCheck(m == g.modes[0] || m == g.modes[1] || m == g.modes[2]);
      return TRUE;
    }
  const bool own_command =
      nID == ID_TOOL_TRACK || nID == ID_TOOL_RECTSELECT || nID == IDM_ZOOM_IN || nID == IDM_ZOOM_OUT;
  if (own_command && nCode == CN_COMMAND && handler_info != nullptr) return TRUE;
  if (nCode == CN_COMMAND && handler_info == nullptr) {
    switch (nID) {
      case ID_TOOL_TRACK:
        if (m_Doc.HasImage() && m_MouseMode != MM_TRACK) {
          m_SplitMode = 0;
          m_MouseMode = g_MouseMode = MM_TRACK;
          // The repaint wipes the crosshair. Were the flag left at 1, the next MoveCrosshair would
          // draw at the old place to erase it and so leave a line there.
          m_CrosshairShown = 0;
          zl::SetDrawMode(-1);
          Invalidate(FALSE);
        }
        return TRUE;
      case ID_TOOL_RECTSELECT:
        if (!m_Doc.HasImage()) return TRUE;
        if (m_MouseMode != MM_IMAGESELECT) {
          m_MouseMode = g_MouseMode = MM_IMAGESELECT;
          m_SplitMode = 0;
          if (!astronomy) {
            // ShapeEditCommand stops at a null current_, so giving up the current layer is what
            // lets the edit commands reach the picture's own selection in this mode.
            if (m_Layers.current_ != nullptr) m_Layers.SetCurrentLayer(-1);
            zl::SetDrawMode(-1);
          }
          m_CrosshairShown = 0;
          Invalidate(FALSE);
        }
        // Choosing the command again clears the selection.
        if (m_Select.HasSelection()) m_Select.SelectNone();
        return TRUE;
      case IDM_ZOOM_IN:
      case IDM_ZOOM_OUT: m_Zoom.StepKeepingCentre(nID == IDM_ZOOM_IN); return TRUE;
      default: break;
    }
  }
  if (nCode == CN_UPDATE_COMMAND_UI && (nID == ID_TOOL_TRACK || nID == ID_TOOL_RECTSELECT)) {
    auto* ui = static_cast<CCmdUI*>(extra);
    ui->Enable(m_Doc.HasImage());
    ui->SetCheck(m_MouseMode == (nID == ID_TOOL_TRACK ? MM_TRACK : MM_IMAGESELECT));
    return TRUE;
  }
  if (nCode == CN_UPDATE_COMMAND_UI && (nID == IDM_ZOOM_IN || nID == IDM_ZOOM_OUT)) {
    static_cast<CCmdUI*>(extra)->Enable(m_Doc.HasImage());
    return TRUE;
  }
  if (m_Count.OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  if (m_Printer.OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  if (CScrollView::OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  // The zoom's, the selection's and the image commands' own maps come after those of the view and its
  // kind (a live view maps the zoom commands itself).
  return m_Zoom.OnCmdMsg(nID, nCode, extra, handler_info) || m_Select.OnCmdMsg(nID, nCode, extra, handler_info) ||
         m_Commands.OnCmdMsg(nID, nCode, extra, handler_info) || m_Calib.OnCmdMsg(nID, nCode, extra, handler_info);
}

// ---- overlays: the calibration line (a derived view adds its own before calling these) ----

bool CScopeView::OverlayLButtonDown(UINT, CPoint point) {
  // A hit below 0 means that nothing of the line lies under the mouse. Hit 2 gets the cursor for
  // moving in all directions, the others the diagonal one.
  const int hit = m_Calib.HitTest(point);
  if (hit < 0) return false;
  // A value of 0 or more marks a running drag for OverlayMouseMove and OverlayLButtonUp until the
  // latter sets it back to -1.
  m_Calib.m_Handle = hit;
  m_Calib.m_DragLast = point;
  SetSystemCursor(hit == 2 ? IDC_SIZEALL : IDC_SIZENWSE);
  SetCapture();
  return true;
}

bool CScopeView::OverlayMouseMove(UINT, CPoint point) {
  if (m_Calib.m_Handle >= 0 && ::GetCapture() == m_hWnd) {
    m_Calib.MoveBy(point);
    return true;
  }
  // Hovering is tested just while no window holds the capture; during some other drag the line
  // must not change the cursor or swallow the move.
  const int hit = ::GetCapture() == nullptr ? m_Calib.HitTest(point) : -1;
  if (hit < 0) return false;
  SetSystemCursor(hit == 2 ? IDC_SIZEALL : IDC_SIZENWSE);
  return true;
}

bool CScopeView::OverlayLButtonUp(CPoint point, bool apply) {
  if (m_Calib.m_Handle < 0) return false;
  // Without apply the last point is ignored, but moves already made stay. m_Tell gets the
  // resulting points in both cases.
  if (apply) m_Calib.MoveBy(point);
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_Calib.m_Handle = -1;
  if (m_Calib.m_Tell) m_Calib.m_Tell(m_Calib.m_Points);
  return true;
}

void CScopeView::OnDestroy() {
  // The dialog works on this view's line: it closes with the view.
  m_Calib.CloseDialog();
  CScrollView::OnDestroy();
}

// ---- drag-out ----

std::function<void(COleDataSource*)>& CScopeView::DragOutRunner() {
  // Returned by reference, so a caller can put another runner in place of the real DoDragDrop,
  // which blocks until the drop or its cancelling.
  static std::function<void(COleDataSource*)> runner = [](COleDataSource* source) {
    source->DoDragDrop(DROPEFFECT_COPY);
  };
  return runner;
}

COleDataSource* CScopeView::CreateDragOutSource() const {
  if (m_Doc.m_Image == nullptr) return nullptr;
  HGLOBAL global = dib_to_hglobal(m_Doc.m_Image);
  if (global == nullptr) return nullptr;
  auto* source = new COleDataSource;
  FORMATETC etc = {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  // From here on the data source owns the global memory, so it is not freed here. The caller gives
  // up the source itself with InternalRelease.
  source->CacheGlobalData(CF_DIB, global, &etc);
  return source;
}

bool CScopeView::BeginDragOut(UINT flags, CPoint point) {
  // Needs Shift or Ctrl, and no drag already under way. This merely arms the drag-out: OnMouseMove
  // starts it once the mouse has gone the system's drag distance, and a release before that drops
  // it in EndMouseAction.
  if (!(flags & (MK_SHIFT | MK_CONTROL)) || ::GetCapture() != nullptr) return false;
  SetCapture();
  m_DragOutPending = 1;
  m_DragOutPoint = point;
  return true;
}

// ---- mouse ----

void CScopeView::OnLButtonDown(UINT flags, CPoint point) {
  SetFocus();
  if (m_Doc.m_Image == nullptr) {
    CScrollView::OnLButtonDown(flags, point);
    return;
  }
  SyncLayerMapping();
  if (m_Count.LButtonDown(point)) return;
  // In measurement mode a click with Shift or Ctrl goes on to the shape tool, which receives the
  // flags.
  if (m_MouseMode != MM_MEASURE && BeginDragOut(flags, point)) return;
  CRect image;
  m_Zoom.ImageRect(&image);
  // ImageRect counts from the scrolled origin and the mouse from the window's corner. Taking off
  // the scroll position puts both in client coordinates.
  image.OffsetRect(-GetScrollPosition());
  CRect margin = image;
  // Handles at the picture's edge reach beyond it by half their size, so a click there still
  // counts for the overlay.
  margin.InflateRect(HandleHalf(), HandleHalf());
  // While a shape is being drawn, its clicks must not be taken by an overlay that happens to lie
  // under them.
  const bool drawing = zl::LayerState().drawing_window != nullptr;
  if (margin.PtInRect(point) && !drawing && OverlayLButtonDown(flags, point)) return;
  switch (m_MouseMode) {
    case MM_TRACK: {
      const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
      // Panning starts on the picture itself, and just when there is a scroll bar to move.
      if (image.PtInRect(point) && (style & (WS_HSCROLL | WS_VSCROLL))) {
        m_HandTracking = true;
        m_HandLast = point;
        SetSystemCursor(IDC_HAND);
        SetCapture();
      }
      break;
    }
    case MM_IMAGESELECT: m_Select.LButtonDown(point); break;
    case MM_MEASURE:
      if (!zv::views::Services().astronomy) zl::ToolOnLButtonDown(m_hWnd, flags, point);
      break;
    default: break;
  }
  CScrollView::OnLButtonDown(flags, point);
}

void CScopeView::OnMouseMove(UINT flags, CPoint point) {
  if (m_Doc.m_Image != nullptr && m_Count.MouseMove(point)) return;
  if (m_DragOutPending) {
    // The capture has gone to another window, so the armed drag is given up instead of starting
    // later without a pressed button.
    if (::GetCapture() != m_hWnd) {
      m_DragOutPending = 0;
      return;
    }
    if (std::abs(point.x - m_DragOutPoint.x) >= ::GetSystemMetrics(SM_CXDRAG) ||
        std::abs(point.y - m_DragOutPoint.y) > ::GetSystemMetrics(SM_CYDRAG)) {
      ::ReleaseCapture();
      // Cleared before the drag runs: its own message loop takes the button release, so
      // OnLButtonUp may not come to clear it.
      m_DragOutPending = 0;
      if (COleDataSource* source = CreateDragOutSource()) {
        DragOutRunner()(source);
        source->InternalRelease();
      }
    }
    return;
  }
  CScrollView::OnMouseMove(flags, point);
  OnMouseMoveMark(point);
  if (m_Doc.m_Image == nullptr) return;
  SyncLayerMapping();
  if (::GetCapture() == m_hWnd && OverlayMouseMove(flags, point)) return;
  // With no capture of its own the view lets the overlay show its cursor, unless a shape is being
  // drawn. In the line above, a capture held for another drag falls through, since no handle is
  // set.
  if (::GetCapture() != m_hWnd && zl::LayerState().drawing_window == nullptr && OverlayMouseMove(flags, point)) return;
  switch (m_MouseMode) {
    case MM_TRACK:
      if (m_HandTracking) {
        // The picture follows the hand: dragging right shows more of its left side.
        const CPoint d = point - m_HandLast;
        m_HandLast = point;
        if (d.x != 0 || d.y != 0) {
          const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
          const CPoint s = GetScrollPosition();
          // An axis without a scroll bar stays at 0, the other stops at 0: from scroll position
          // 50, dragging 70 to the right gives -20, which becomes 0.
          CPoint to((style & WS_HSCROLL) ? std::max(0L, static_cast<long>(s.x - d.x)) : 0,
                    (style & WS_VSCROLL) ? std::max(0L, static_cast<long>(s.y - d.y)) : 0);
          ScrollToPosition(to);
          m_Zoom.TellRulersOrigin();
        }
      }
      break;
    case MM_IMAGESELECT: m_Select.MouseMove(point); break;
    case MM_MEASURE:
      if (!zv::views::Services().astronomy && zl::GetToolForMode() != nullptr) {
        zl::ToolOnMouseMove(m_hWnd, flags, point);
        // A line being drawn or dragged: the profile window follows it.
        if (::GetCapture() == m_hWnd) PdRefreshProfileWindow();
      }
      MoveCrosshair(point);
      break;
    default: break;
  }
}

void CScopeView::EndMouseAction(CPoint point, bool apply) {
  // An armed drag-out that never started ends here, before the overlay and the mode, since the
  // press was not passed on to them either.
  if (m_Doc.m_Image == nullptr || m_DragOutPending) {
    m_DragOutPending = 0;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    return;
  }
  SyncLayerMapping();
  // The overlay took the press alone, so it also takes the release alone.
  if (OverlayLButtonUp(point, apply)) return;
  if (m_HandTracking) {
    m_HandTracking = false;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    Invalidate(FALSE);
  }
  switch (m_MouseMode) {
    case MM_MEASURE:
      if (!zv::views::Services().astronomy && m_Layers.current_ != nullptr && apply) zl::ToolOnLButtonUp(m_hWnd);
      break;
    case MM_IMAGESELECT: m_Select.LButtonUp(point, apply); break;
    default: break;
  }
}

void CScopeView::OnLButtonUp(UINT flags, CPoint point) {
  CScrollView::OnLButtonUp(flags, point);
  // The count saw the press before the others, so it gets the release first too.
  if (m_Count.LButtonUp(point)) return;
  EndMouseAction(point, true);
}

void CScopeView::OnRButtonDown(UINT flags, CPoint point) {
  if (m_Doc.m_Image != nullptr) {
    SyncLayerMapping();
    if (m_MouseMode == MM_IMAGESELECT && m_Select.HasSelection()) {
      m_Select.SelectNone();
    } else if (m_MouseMode == MM_MEASURE) {
      if (m_Layers.current_ != nullptr && zl::GetToolForMode() != nullptr) {
        zl::ToolOnRButtonDown(m_hWnd, flags, point);
      } else {
        // Goes through the same route as the menu command, so both copies of the mode, the drawing
        // mode and the crosshair flag change together.
        OnCmdMsg(ID_TOOL_TRACK, CN_COMMAND, nullptr, nullptr);
      }
    }
  }
  CScrollView::OnRButtonDown(flags, point);
}

void CScopeView::OnCancelMode() {
  CScrollView::OnCancelMode();
  EndMouseAction(CPoint(0, 0), false);
  // Cleared here as well, because EndMouseAction reaches the selection just in image-selection
  // mode and returns early without a picture.
  m_Select.m_DragMode = 0;
}

LRESULT CScopeView::OnLayerRefresh(WPARAM, LPARAM) {
  // Unfinished shapes are dropped first; EndMouseAction without apply then releases the capture or
  // ends a drag without finishing a shape.
  zl::AbortAllToolShapes();
  EndMouseAction(CPoint(0, 0), false);
  return 0;
}

// ---- crosshair ----

void CScopeView::DrawCrosshair(HDC dc, CPoint p) const {
  // -1 draws no line, 0 one line through the point, and 1 to 5 a pair that far to either side:
  // vert 3 at x 100 draws at 97 and 103. Settings outside the range are clamped.
  const int vert = std::clamp(zv::views::SettingInt("imgMouse", "vert", -1), -1, 5);
  const int horz = std::clamp(zv::views::SettingInt("imgMouse", "horz", -1), -1, 5);
  CRect r;
  ::GetClientRect(m_hWnd, &r);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
  auto vline = [&](int x) {
    ::MoveToEx(dc, x, 0, nullptr);
    ::LineTo(dc, x, r.bottom);
  };
  auto hline = [&](int y) {
    ::MoveToEx(dc, 0, y, nullptr);
    ::LineTo(dc, r.right, y);
  };
  if (vert == 0) vline(p.x);
  if (vert > 0) vline(p.x - vert), vline(p.x + vert);
  if (horz == 0) hline(p.y);
  if (horz > 0) hline(p.y - horz), hline(p.y + horz);
  ::SelectObject(dc, old);
}

void CScopeView::MoveCrosshair(CPoint point) {
  if (zv::views::SettingInt("imgMouse", "vert", -1) < 0 && zv::views::SettingInt("imgMouse", "horz", -1) < 0) return;
  HDC dc = ::GetDC(m_hWnd);
  if (dc == nullptr) return;
  // With the black pen this mode inverts the pixels below, so drawing the same lines again
  // restores them. That holds as long as nothing repaints in between, which is why mode switches
  // reset m_CrosshairShown.
  const int rop = ::SetROP2(dc, R2_NOTXORPEN);
  if (m_CrosshairShown) DrawCrosshair(dc, m_CrosshairPos);   // drawn twice is gone
  DrawCrosshair(dc, point);
  ::SetROP2(dc, rop);
  ::ReleaseDC(m_hWnd, dc);
  m_CrosshairShown = 1;
  m_CrosshairPos = point;
}

// ---- wheel, middle button, zoom steps ----

BOOL CScopeView::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // A plain turn zooms by one step whatever the size of delta; its sign gives the direction.
  if (!(flags & (MK_CONTROL | MK_SHIFT))) {
    if (delta != 0) m_Zoom.StepKeepingCentre(delta > 0);
    return TRUE;
  }
  // The modifiers are taken out so that the base class sees a plain turn and scrolls.
  return CScrollView::OnMouseWheel(flags & ~(MK_CONTROL | MK_SHIFT), delta, pt);
}

void CScopeView::OnMButtonDown(UINT flags, CPoint point) {
  if (m_Doc.m_Image != nullptr) {
    if (flags & (MK_CONTROL | MK_SHIFT))
      m_Zoom.Set({1, 1});
    else
      m_Zoom.Fit(zv::zoom::kBestFit);
  }
  CScrollView::OnMButtonDown(flags, point);
}

LRESULT CScopeView::OnViewRepaint(WPARAM, LPARAM) {
  if (m_hWnd != nullptr) Invalidate(FALSE);
  return 0;
}

// ---- the image selection's band and handles ----

// ---- keyboard ----

void CScopeView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  const bool shift = ::GetKeyState(VK_SHIFT) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0;
  // With the calibration sheet open, Left Ctrl or Left Shift moves the first point by a pixel, Right
  // Ctrl or Right Shift alone the second.
  if (m_Calib.m_Shown && m_Doc.m_Image != nullptr && key >= VK_LEFT && key <= VK_DOWN) {
    const bool left = ::GetKeyState(VK_LCONTROL) < 0 || ::GetKeyState(VK_LSHIFT) < 0;
    const bool right = ::GetKeyState(VK_RCONTROL) < 0 || ::GetKeyState(VK_RSHIFT) < 0;
    if (left || right) {
      const double dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0, dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
      // The left keys win when both sides are held. Right Ctrl with Up moves point 1 by (0, -1); y
      // grows downwards.
      zv::edit::MoveCalibrationLine(left ? 0 : 1, dx, dy, m_Calib.m_Points, dib_width(m_Doc.m_Image),
                                    std::abs(dib_height(m_Doc.m_Image)));
      if (m_Calib.m_Tell) m_Calib.m_Tell(m_Calib.m_Points);
      Invalidate(FALSE);
      return;
    }
  }
  // The current tool takes Delete, Ctrl+A and the arrows for selected shapes first.
  if (m_Doc.m_Image != nullptr && !zv::views::Services().astronomy && m_Layers.current_ != nullptr) {
    SyncLayerMapping();
    // The tool may decline the key, and then the picture's own keys below get it.
    if (zl::ToolOnKeyDown(m_hWnd, key, repeat)) return;
  }
  if (key >= VK_LEFT && key <= VK_DOWN && OverlayKey(key, ctrl, shift)) return;
  // Ctrl must be up here, so Ctrl+Shift+C falls to the copy below and does not crop.
  if (key == 'C' && shift && !ctrl) {
    OnCropCommand();
    return;
  }
  if (key == 'C' && ctrl) {
    m_Select.CopySelection();
    return;
  }
  if (key == 'A' && ctrl) {
    m_Select.SelectAll();
    return;
  }
  // OnDeleteKey may decline; the key then goes on to the zoom and at last to the base class.
  if (key == VK_DELETE && OnDeleteKey()) return;
  if ((key == 'D' && ctrl) || key == VK_ESCAPE) {
    m_Select.SelectNone();
    return;
  }
  if (m_Zoom.Key(key, ctrl)) return;
  CScrollView::OnKeyDown(key, repeat, flags);
}

void CScopeView::OnLayerNotify(int event) {
  // Just a view in image selection with a current layer reacts. It goes over to panning and drops
  // the picture's selection, while the drawing mode stays as it is, unlike with ID_TOOL_TRACK.
  if (event != 8 || m_Layers.current_ == nullptr || m_MouseMode != MM_IMAGESELECT) return;
  m_MouseMode = g_MouseMode = MM_TRACK;
  m_SplitMode = 0;
  if (m_Select.HasSelection()) m_Select.SelectNone();
}
