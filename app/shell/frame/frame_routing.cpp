// Where the main menu's commands go when no window takes them. The menus offer every command of the
// program; most belong to an image, live or browse window and reach it through the frame's routing
// while it is the active window. With no such window active (or one of another kind), the frame
// answers their update queries itself and shows them disabled, so no item is greyed merely for want of
// a handler and none is enabled that would do nothing.
#include <algorithm>
#include <iterator>

#include "app/adjust/ui/dye_dialogs.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/layers/panes/measure_pane.h"
#include "app/processing/jobs/job_commands.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/app_command_ids.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/views/edit/ui/ruler_res.h"
#include "resources/zoltview_res.h"

namespace {

// Commands of the image windows: the view (editing, zoom, the image command layer, counting, the
// measurement tools and layers, export and the file's place), its frame (grids, closing) and the
// live frame and view (capture, recording, playback, overlays, calibration, reticules, watermark);
// and those of the browse window.
// Each is enabled by the window that owns it while that window is active.
const UINT kImageWindowCommands[] = {
    // File and Edit
    ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_QUICKSAVE, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_EDIT_UNDO, ID_EDIT_REDO,
    ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CLEAR, IDM_SELECT_ALL, IDM_SELECT_NONE, IDM_SHAPE_TOP,
    IDM_SHAPE_BOTTOM, IDM_SHAPE_UP, IDM_SHAPE_DOWN,
    // View: zoom, mouse modes, grids, full screen
    IDM_VIEW_BESTFIT, ID_VIEW_ACTUALSIZE, IDM_ZOOM_IN, IDM_ZOOM_OUT, ID_ZOOM_10, ID_ZOOM_20, ID_ZOOM_25, ID_ZOOM_50,
    ID_ZOOM_75, ID_ZOOM_100, ID_ZOOM_150, ID_ZOOM_200, ID_ZOOM_300, ID_ZOOM_400, ID_ZOOM_FITWIDTH, ID_ZOOM_FITHEIGHT,
    ID_ZOOM_FITWINDOW, IDM_ZOOM_KEY_FIT, IDM_ZOOM_KEY_100, IDM_ZOOM_KEY_50, IDM_ZOOM_KEY_33, IDM_ZOOM_KEY_25,
    IDM_ZOOM_KEY_20, IDM_VIEW_FULLSCREEN, ID_TOOL_TRACK, ID_TOOL_RECTSELECT, ID_GRID_NONE, ID_GRID_AUTO, ID_GRID_MANUAL,
    ID_GRID_REMOVE_ALL, ID_RULER_SETTINGS,
    // Image, Adjust, Filter: the image command layer
    IDM_IMAGE_CROP, ID_IMAGE_SCALE, ID_IMAGE_RESOLUTION, IDM_IMAGE_ROTATE90, IDM_IMAGE_ROTATE180, IDM_IMAGE_ROTATE270,
    IDM_IMAGE_ROTATE_ANY, IDM_IMAGE_FLIP_H, IDM_IMAGE_FLIP_V, IDM_IMAGE_GRAY, IDM_IMAGE_DECOLOR, IDM_IMAGE_QUANTIZE,
    IDM_IMAGE_PSEUDOCOLOR, IDM_IMAGE_INVERT, IDM_IMAGE_HISTOGRAM, IDM_IMAGE_PROFILE, IDM_IMAGE_SURFACE,
    IDM_IMAGE_COMPOSITE, ID_FILE_PROPERTIES, ID_COPY_FULLPATH, ID_BROWSE_FOLDER, ID_OPEN_FOLDER, IDM_ADJUST_BC,
    IDM_ADJUST_COLOR, IDM_ADJUST_HMS, IDM_ADJUST_GAMMA, IDM_ADJUST_CURVE, IDM_ADJUST_FILTERCOLOR,
    IDM_ADJUST_EXTRACTCOLOR, IDM_ADJUST_AUTOLEVEL, IDM_ADJUST_AUTOCONTRAST, IDM_ADJUST_RANGE, IDM_ADJUST_BINARY,
    IDM_FILTER_SHEET, IDM_FILTER_SMOOTH, IDM_FILTER_DETAIL, IDM_FILTER_LLC, IDM_FILTER_CLAHE, IDM_FILTER_BILATERAL,
    IDM_FILTER_NLM, IDM_FILTER_WIENER, IDM_FILTER_UNSHARP, IDM_FILTER_LAPLACIAN, IDM_FILTER_AMSR,
    IDM_FILTER_DEINTERLACE,
    // Process: object counting
    IDM_COUNT_WATERSHED, IDM_COUNT_OTSU_DARK, IDM_COUNT_OTSU_BRIGHT, IDM_COUNT_RGB, IDM_COUNT_HSV, IDM_COUNT_CUBE,
    IDM_COUNT_SPLIT, IDM_COUNT_RESULT,
    // Measure and Layer
    ID_TOOL_SELECT, ID_TOOL_POINT, ID_TOOL_ANYLINE, IDM_TOOL_HLINE, IDM_TOOL_VLINE, ID_TOOL_RECT, ID_TOOL_ELLIPSE,
    ID_TOOL_POLYGON, ID_TOOL_CIRCLE_CR, ID_TOOL_CIRCLE_2P, ID_TOOL_CIRCLE_3P, ID_TOOL_2CIRCLE_CR, ID_TOOL_2CIRCLE_3P,
    ID_TOOL_ARC, ID_TOOL_ANNULUS, ID_TOOL_ANGLE3, ID_TOOL_ANGLE4, ID_TOOL_PARALLEL2, ID_TOOL_PARALLEL4, ID_TOOL_VERT4,
    ID_TOOL_VERT3, IDM_TOOL_CURVE1, IDM_TOOL_CURVE2, ID_TOOL_TEXT, ID_TOOL_CALIBRATE, IDM_SCALE_BAR, IDM_VIEW_LAYER_NEW,
    IDM_VIEW_LAYER_REMOVE, IDM_VIEW_LAYER_CURRENT, IDM_VIEW_LAYER_SHOW, IDM_VIEW_LAYER_RENAME, IDM_EXPORT_IMAGE,
    IDM_EXPORT_EXCEL,
    // Video: the live windows
    IDM_CAPTURE, IDM_RECORD, ID_BATCHRECORD, ID_AUTOCAPTURE, ID_PAUSE, ID_VIEW_PROPERTIES, ID_TOOL_GRAY, ID_TOOL_ST4,
    IDM_RETICULE_CROSS, IDM_RETICULE_CIRCLE, IDM_RETICULE_HOLE, IDM_WATER_MOVETO, IDM_WATER_MOVEZERO,
    IDM_WATER_ROTATETO, IDM_WATER_ROTATEZERO,
    // Window
    ID_CLOSE_TAB, ID_CLOSE_ALL_BUT_THIS,
    // The browser's own (its context menu and the Browse menu)
    IDM_BROWSE_OPEN, IDM_BROWSE_SORT_NAME, IDM_BROWSE_SORT_TYPE, IDM_BROWSE_SORT_SIZE, IDM_BROWSE_SORT_WIDTH,
    IDM_BROWSE_SORT_HEIGHT, IDM_BROWSE_ASCENDING, IDM_BROWSE_DESCENDING, IDM_BROWSE_LARGE_ICONS, IDM_BROWSE_SMALL_ICONS,
    IDM_BROWSE_REFRESH, IDM_BROWSE_PROPERTIES, IDM_BROWSE_CLEAR_CACHE, ID_EDIT_PASTE_LINK};

bool Listed(const UINT* begin, const UINT* end, UINT id) {
  return std::find(begin, end, id) != end;
}

}   // namespace

bool IsCommandOfAnotherWindow(UINT id) {
  return Listed(std::begin(kImageWindowCommands), std::end(kImageWindowCommands), id);
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  if (CMDIFrameWndEx::OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  if (JobCommands().OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  if (nCode != CN_UPDATE_COMMAND_UI || extra == nullptr || !IsCommandOfAnotherWindow(nID)) return FALSE;
  // A window that takes the command without an update handler of its own keeps it enabled.
  AFX_CMDHANDLERINFO info{};
  if (CMDIFrameWndEx::OnCmdMsg(nID, CN_COMMAND, nullptr, &info)) return FALSE;
  static_cast<CCmdUI*>(extra)->Enable(FALSE);
  return TRUE;
}

// ---- the frame's own option and unit commands ----

void CMainFrame::OnMeasurementOptions() {
  zv::layers::ShowMeasurementOptions(0);
}

void CMainFrame::OnUnitCustomize() {
  zv::layers::ShowMeasurementOptions(1);
}

void CMainFrame::OnAngleUnit() {
  zv::layers::ShowMeasurementOptions(2);
}

void CMainFrame::OnAutoCorrection() {
  PdCmdAutoCorrectionSetup();
}

void CMainFrame::OnEditDyeList() {
  if (CanEditDyeList()) DoEditDyeList();
}

void CMainFrame::OnUpdateEditDyeList(CCmdUI* ui) {
  ui->Enable(CanEditDyeList());
}

void CMainFrame::OnUpdateCloseAll(CCmdUI* ui) {
  ui->Enable(m_hWndMDIClient != nullptr && ::GetWindow(m_hWndMDIClient, GW_CHILD) != nullptr);
}

// Without a live frame (or while it is not the active window) the broadcast command offers to start,
// disabled; the live frame's own handler answers while it is active.
void CMainFrame::OnUpdateStartBroadcast(CCmdUI* ui) {
  const WCHAR* text = zv::TranslatedText("ids_zoltview_video_startbroadcast");
  if (text != nullptr && *text) ui->SetText(text);
  ui->Enable(FALSE);
}

void CMainFrame::OnUpdateOpenBroadcast(CCmdUI* ui) {
  ui->Enable(m_pLiveFrame == nullptr && kBroadcastChoiceBuilt);
}

void CMainFrame::OnUpdateOpenUrl(CCmdUI* ui) {
  ui->Enable(kOpenUrlDialogBuilt);
}
