// The image view of every image window: it owns the shown picture, its display copy and layers, the
// file information block, the zoom and the modified flags; it paints, zooms and scrolls, and opens
// and saves its file. What only one kind of window does lives in the kind's own class, reached through
// the virtual functions below: CStillView (still/still_view.h), CSerView (ser/ser_view.h), CLiveView and
// CPlaybackView (app/views/live); the frame's factory (app/views/frame/view_factory.cpp) makes them.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/image/core/capture_info.h"
#include "app/image/core/dib.h"
#include "app/image/files/ser.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/pixel_map.h"
#include "app/views/edit/core/selection_edit.h"
#include "app/views/edit/core/view_readouts.h"
#include "app/views/edit/ui/grid_draw.h"
#include "app/views/edit/ui/scope_ruler.h"
#include "app/views/view/calibration_host.h"
#include "app/views/view/count/image_count.h"
#include "app/views/view/printer/image_printer.h"
#include "app/views/view/zoom_rules.h"
#include "platform/afx/afxwin.h"
#include "resources/frame/menu_ids.h"

class CCalibrateDlg;
class CScopeFrame;
class ImageCommandHost;
class ViewCommandHost;
struct VidlinkGraph;
class COleDataSource;
namespace zv {
struct OpenedPicture;
}

// Kinds of image window.
enum ViewKind : int32_t { kViewStill = 0, kViewLive = 1, kViewVideo = 2, kViewSer = 3 };

constexpr uint32_t VF_SELECTION = 0x1, VF_RUBBERBAND = 0x2, VF_FROMFILE = 0x4;
constexpr uint32_t VF_IMAGEMODIFIED = 0x10000000, VF_LAYERSMODIFIED = 0x20000000;

// Result bits of WriteImageFile.
constexpr int kWroteLayers = 1, kWroteImage = 2, kWriteReselect = 4, kWriteCancelled = 8;

// The format id the codec never saves in place nor proposes as a name.
constexpr int kFormatNeverSaved = 16;

// Commands of the view.
constexpr UINT ID_VIEW_ACTUALSIZE = 30780, ID_ZOOM_10 = 31384, ID_ZOOM_20 = 31385, ID_ZOOM_25 = 31176,
               ID_ZOOM_400 = 31183, ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604;

// The message-map entries of the zoom commands (View > Fit and Actual Size, the fit and zoom steps
// and their keys): every one to handler, Fit and Actual Size also to update_handler. CScopeView and
// CLiveView map the same commands, each to its own handlers.
static_assert(ID_VIEW_ACTUALSIZE == IDM_VIEW_BESTFIT + 1, "Fit and Actual Size are one range");
#define ZOOM_COMMANDS(handler, update_handler)                    \
  ON_COMMAND_RANGE(IDM_VIEW_BESTFIT, ID_VIEW_ACTUALSIZE, handler) \
  ON_COMMAND_RANGE(ID_ZOOM_FITWIDTH, ID_ZOOM_FITWINDOW, handler)  \
  ON_COMMAND_RANGE(ID_ZOOM_25, ID_ZOOM_400, handler)              \
  ON_COMMAND_RANGE(ID_ZOOM_10, ID_ZOOM_20, handler)               \
  ON_COMMAND_RANGE(IDM_ZOOM_KEY_33, IDM_ZOOM_KEY_20, handler)     \
  ON_COMMAND_RANGE(IDM_ZOOM_KEY_FIT, IDM_ZOOM_KEY_FIT, handler)   \
  ON_COMMAND_RANGE(IDM_ZOOM_KEY_100, IDM_ZOOM_KEY_100, handler)   \
  ON_UPDATE_COMMAND_UI(IDM_VIEW_BESTFIT, update_handler)          \
  ON_UPDATE_COMMAND_UI(ID_VIEW_ACTUALSIZE, update_handler)

// Mouse modes: pan, image selection, the measurement tool of the current drawing mode.
constexpr int32_t MM_TRACK = 0, MM_IMAGESELECT = 1, MM_MEASURE = 2;
// The mode command last chosen; every new view starts in it.
extern int32_t g_MouseMode;

// The resolution command and the status panes of the active image (the mouse modes' commands are the
// menu's, in menu_ids.h).
constexpr UINT ID_IMAGE_RESOLUTION = 30866, kPanePath = 149, kPaneZoom = 152, kPaneSize = 154, kPaneBpp = 158;

// The status pane of the selection (the Edit commands are the menu's, in menu_ids.h).
constexpr UINT kPaneSelection = 156;

// RunImageCommand's flags: the command changes the geometry (size and resolution follow).
constexpr int kImageGeometry = 1;

// What changed with the picture, for OnImageChanged: only its pixels; its size (the guides beyond
// it, the layers' rectangle and the scroll sizes follow); its resolution (the layers' pixels per
// metre follow); both.
constexpr int kPixelsChanged = 0, kSizeChanged = 1, kResolutionChanged = 2,
              kSizeAndResolutionChanged = kSizeChanged | kResolutionChanged;

// CmdRotate's angle that is no quarter turn: the rotation dialog asks for the angle.
constexpr int kRotateFree = 50;

// A manual grid line: vertical (nonzero) at an image x, else horizontal at an image y.
struct GridLine {
  int32_t vertical;
  int32_t position;
};

class CScopeView : public CScrollView, public CRulerHost, public CalibrationHost {
  DECLARE_DYNAMIC(CScopeView)
 public:
  CScopeView(CScopeFrame* frame, int kind);
  ~CScopeView() override;

  // ---- image ownership ----
  int SetImage(PackedDib* image, const WCHAR* step_name, int step_kind);
  void SetNewImage(PackedDib* image, uint8_t* layer_block, size_t layer_bytes, int zoom_den, int zoom_num,
                   const CaptureInfo* capture, int calibrated, double pixels_per_metre);
  int ReplaceImage(const void* bytes, size_t size);
  PackedDib* CopyImage() const;
  void ResetImage();
  // The picture changed (what: kPixelsChanged or the bits below): the history, the guides, the
  // layers, the scroll sizes and the status panes follow.
  int OnImageChanged(int what);
  void RefreshDisplay();
  void FreeDisplayDib();

  bool HasImage() const { return m_Image != nullptr; }
  bool IsModified() const;
  bool IsLayerModified() const;
  bool HasMeasurements() const;
  virtual void UpdateFrameTitle();
  // The caption text: the name after the last backslash, "*" when modified.
  std::u16string FrameTitle() const;

  // ---- zoom and scroll ----
  void SetZoom(zv::zoom::Ratio ratio);
  void SetZoomPercent(int percent);
  void ZoomToFit(int mode);
  BOOL ZoomInStep();
  BOOL ZoomOutStep();
  BOOL GetCenterImagePoint(CPoint* out) const;
  void CenterOnImagePoint(CPoint q);
  void SetBestFitZoom(const PackedDib* image);
  void GetImageRect(CRect* out) const;
  zv::zoom::Ratio Zoom() const { return m_Zoom; }

  // ---- files ----
  int OpenImageFile(const WCHAR* path);
  int LoadTft(const WCHAR* path, std::u16string* error);
  int OpenSerFile(const std::u16string& path);
  bool OpenPicture(const WCHAR* path, zv::OpenedPicture* out) const;
  // The picture (the view's own when null) with the view's layers as a TFT file.
  BOOL SaveTft(const WCHAR* path, std::u16string* error, const PackedDib* image = nullptr);
  int WriteImageFile(const WCHAR* path, PackedDib* image, ImageFileInfo* options);
  virtual int DoFileSave();
  int DoFileSaveAs();
  virtual void OnQuickSave();
  int QuickSaveImage(PackedDib* image, double pixels_per_metre);
  // The save dialog for the picture (the view's own when null): 1 with the chosen path and options.
  int RunSaveAsDialog(std::u16string* path, ImageFileInfo* options, bool has_shapes, bool calibrated,
                      const PackedDib* image = nullptr);
  BOOL SaveModified();
  void SaveToFile(const WCHAR* path, const ImageFileInfo* info);

  // ---- editing (scope_view_edit.cpp) ----
  // Runs one image command on the view's image: the command changes the picture through the view's
  // command host and records its undo step there; the view then marks the image modified, drops its
  // display copy and repaints. Nonzero when the image changed.
  // The protocol of every image command: the history's first step keeps the picture as it was, the
  // command changes it and records its step; on success the display copy goes, the size and the
  // layers follow (always with kImageGeometry), a still picture is marked modified and the view is
  // repainted.
  int RunImageCommand(const std::function<int(ImageCommandHost&)>& command, int flags = 0);
  // The host the image commands and the line-profile window are handed (view_command_host.*).
  ImageCommandHost& CommandHost();
  BOOL CmdCrop();
  // A quarter turn (90, 180, 270), or kRotateFree: the angle from the rotation dialog.
  BOOL CmdRotate(int angle);
  BOOL CmdFlipHorizontal();
  BOOL CmdFlipVertical();
  BOOL CmdInvert();
  BOOL CmdGrey();
  BOOL CmdScale();
  // ---- the Image and Process command table (scope_view_commands.cpp) ----
  // Whether the guard of the table's row id lets it run now; runs it (FALSE when the guard, the
  // filter-ready test or the operation stopped it).
  virtual bool ImageCommandEnabled(UINT id) const;
  BOOL RunImageCommandId(UINT id);
  // The standard guard of the commands that change the picture: an image, not a SER view, no count
  // state or count dialog.
  virtual bool CanChangeImage() const;
  // 24-bit, or 8-bit with the identity grey table of 256 entries: what the OpenCV filters take.
  static bool IsFilterReady(const PackedDib* image);
  // Crop as the menu and Shift+C choose it (live and video windows capture instead).
  virtual BOOL OnCropCommand();
  // Edit > Undo / Redo: a step back or forward in this view's history exists.
  bool CanUndo() const;
  bool CanRedo() const;
  void OnEditUndo();
  void OnEditRedo();
  // Object counting (count/image_count.h): the Segmentation & Count commands are routed to it, it
  // takes the mouse first, and while it is active the picture stays as it is.
  CImageCount m_Count{this};
  // Whether the Segmentation & Count command id may run on this view now.
  virtual bool CountCommandEnabled(UINT id) const { return m_Count.CommandEnabled(id); }

  // ---- export, Layer menu and file commands (scope_view_export.cpp) ----
  // The picture of the export commands (null without one); pixels_per_metre: 0 for a still picture.
  virtual PackedDib* GetExportPicture(double* pixels_per_metre);
  // Export to image: the picture with its measurements in a new image window (the printer's).
  virtual void OnExportImage();
  // The path the file commands act on (a video file's in live and video windows), empty without.
  virtual std::u16string CommandPath() const;

  // ---- printing, print preview and export (printer/image_printer.h) ----
  // The Print, Print Preview and Export commands are routed to the printer; the printing steps of
  // the view go to it.
  CImagePrinter m_Printer{this};
  // Print Preview: whatever can be printed (a live window: not in full screen).
  virtual bool CanPrintPreview() const { return m_Printer.CanPrint(); }
  BOOL OnPreparePrinting(CPrintInfo* info) override { return DoPreparePrinting(info); }
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override { m_Printer.BeginPrinting(dc, info); }
  void OnPrint(CDC* dc, CPrintInfo* info) override { m_Printer.Print(dc, info); }
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

  // Copies the selection (the whole picture without one) as CF_DIB.
  BOOL CopySelection();
  void SelectAll();
  void SelectNone();
  // The layer module's event for this view's set: a layer made current (event 8) leaves the
  // image-select mode for the hand and removes the image selection.
  void OnLayerNotify(int event);
  bool HasSelection() const { return (m_Flags & (VF_SELECTION | VF_RUBBERBAND)) != 0; }
  // The selection pane's text: "left,top widthxheight" in whole image pixels.
  std::u16string SelectionText() const;
  // Client point to image point (fractions kept); false without an image.
  bool ClientToImage(CPoint client, float* x, float* y) const;
  CPoint ImageToClient(float x, float y) const;
  // Registers the view with the undo history ("Open" as step 1) once it has an image.
  void EnsureHistory();
  // The undo history's answers (registered with the view).
  // index: the step shown (its pixel map), UINT32_MAX for the current picture again.
  int ApplyUndoStep(const PackedDib* image, uint64_t size, int origin_x, int origin_y, uint32_t index);

  SerReader* m_Ser = nullptr;   // a SER view's open file (owned; OpenSerFile opens it)
  // Frame stepping of a sequence (CSerView): position p of the slider (1..count) shows frame p - 1;
  // next and previous step by one. Without a sequence nothing steps.
  virtual void SeekSerFrame(int) {}
  virtual void OnSerNextFrame() {}
  virtual void OnSerPreviousFrame() {}
  // Whether a step forwards (direction > 0) or backwards is possible.
  virtual bool CanStepSer(int) const { return false; }

  zv::edit::SelectionF m_Selection{};
  int32_t m_OriginX = 0, m_OriginY = 0;   // the shown step's offset from the opened picture (crops)
  bool m_InHistory = false;
  int m_DragMode = 0;   // 0 none, 1 new band, 2 a handle, 3 moving the selection
  int m_DragHandle = -1;
  float m_DragX = 0, m_DragY = 0;

  // ---- mouse modes, tools, drag-out, resolution, readouts (scope_view_mouse.cpp) ----
  // The drawing mode of a Measurements tool command, or -2 for another id.
  static int ToolModeOfCommand(UINT id);
  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  // The Edit commands on the current layer's shapes: true when the shapes took the command.
  virtual bool ShapeEditCommand(UINT id, int code, void* extra);
  void InsertScalebarAtCentre();
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  // Ends whatever the left button started; without apply the action is dropped.
  void EndMouseAction(CPoint point, bool apply);
  // Arms a drag-out with Shift or Ctrl held; true when armed.
  virtual bool BeginDragOut(UINT flags, CPoint point);
  // The drag-out's data: the picture as CF_DIB (null without an image).
  virtual COleDataSource* CreateDragOutSource() const;
  // Runs the drag of a drag-out source (a test may replace it); copy only.
  static std::function<void(COleDataSource*)>& DragOutRunner();
  // The resolution command: the dialog with the current pixels per metre, then ApplyResolution.
  void OnResolution();
  // A new calibrated resolution for the image, the layers and the rulers (no undo step).
  bool ApplyResolution(double pixels_per_metre);
  double PixelsPerMetre() const;
  // Every status pane of this image through Services().set_pane_text.
  void ShowStatusPanes();
  // The text of one of the image's status panes (path, zoom, size, selection, bpp); empty without an image.
  std::u16string StatusPaneText(UINT pane) const;
  void OnUpdateStatusPane(CCmdUI* ui);
  // This view is its frame's and its frame is the active image window.
  bool IsActiveImageView() const;
  // The layer set's selection learns the zoom and where image pixel (0, 0) lies in the client area.
  void SyncLayerMapping();
  // Overlays edited directly, asked before any mouse mode; a derived view (live) takes the mouse
  // first here. Press and hover answer whether they took the mouse; drags run while captured.
  virtual bool OverlayLButtonDown(UINT flags, CPoint point);
  virtual bool OverlayMouseMove(UINT flags, CPoint point);
  virtual bool OverlayLButtonUp(CPoint point, bool apply);
  // Carries the shapes through a turn or mirror of the picture and records it in the last step.
  void MapShapesWithImage(const zv::layers::PixelMap& m);

  // The calibration line while the calibration sheet is open: its end points in image pixels, edited
  // with the mouse (ends, or the whole line) and with the arrow keys; the sheet is told every change.
  void ShowCalibrationLine(const zv::edit::CalibrationLine& line,
                           std::function<void(const zv::edit::CalibrationLine&)> tell);
  void HideCalibrationLine();
  // 0 or 1 an end point, 2 the line, -1 nothing (client point).
  int HitTestCalibrationLine(CPoint point) const;
  bool m_CalibSheet = false;
  zv::edit::CalibrationLine m_CalibPoints;
  // "&Calibrate..." on a still picture: the calibration dialog over the view's line (one at a time).
  void OnCalibrate();
  void OnUpdateCalibrate(CCmdUI* ui);
  // Horizontal through the middle of the visible part of the picture, 10 % to 90 % of its width.
  zv::edit::CalibrationLine InitCalibrationLine() const;
  void CalibrationRepaint() override;
  void CalibrationClosed() override;
  void SetCalibrationMessageFlag(int on) override;
  CCalibrateDlg* m_CalibDialog = nullptr;
  int32_t m_CalibMessageBox = 0;
  int32_t m_CalibHandle = -1;
  std::function<void(const zv::edit::CalibrationLine&)> m_CalibTell;
  CPoint m_DragLast;

  int32_t m_MouseMode;
  int32_t m_SplitMode = 0;
  int32_t m_CrosshairShown = 0;
  CPoint m_CrosshairPos;
  CPoint m_DragOutPoint;
  int32_t m_DragOutPending = 0, m_DragOutStill = 0;
  bool m_HandTracking = false;
  CPoint m_HandLast;
  zv::layers::PixelMap m_StepMap;   // the opened picture's pixels in the shown step's picture

  // The image commands' host of this view, made on first use.
  std::unique_ptr<ViewCommandHost> m_CommandHost;

  // ---- rulers (scope_view_edit.cpp) ----
  const std::vector<zv::edit::Guide>& RulerGuides() const override { return m_Guides; }
  int GuideScreenPos(int orientation, int position) const override;
  void BeginGuideDrag(int orientation, int screen_pos) override;
  void MoveGuideDrag(int orientation, int screen_pos, int old_screen_pos) override;
  void EndGuideDrag(int orientation, int screen_pos, int index) override;
  void ActivateFromRuler() override;
  std::vector<zv::edit::Guide> m_Guides;
  GuidePreview m_GuidePreview;

  void OnDraw(CDC* dc) override;
  void OnInitialUpdate() override;
  BOOL OnScrollBy(CSize size, BOOL do_scroll = TRUE) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override {}   // the frame owns the view object

  // ---- what each kind does its own way ----
  // The picture's changes carry the "*" mark and are the user's to save (a still picture's do).
  virtual bool CarriesModifiedMark() const { return false; }
  // Sets the image's modified mark (and the caption) where the picture carries one; a picture whose
  // pixels are again those of its file (every step undone, a dialog cancelled) loses the mark.
  void MarkImageModified();
  // The picture now holds what its file holds (opened or saved).
  void RememberFilePixels();
  // The view keeps an undo history of its picture (still pictures and sequences).
  virtual bool KeepsHistory() const { return false; }
  // The ruler grid of the frame's grid commands is drawn over the picture (a still picture).
  virtual bool ShowsRulerGrid() const { return false; }
  // The view shows the video of its frame's graph rather than a picture of its own (live windows);
  // the graph while one runs, and the size of the live image.
  virtual bool ShowsVideo() const { return false; }
  virtual VidlinkGraph* ShownGraph() const { return nullptr; }
  virtual bool VideoImageSize(int* /*width*/, int* /*height*/) const { return false; }
  // A file stands behind the view for File > Properties.
  virtual bool HasBackingFile() const { return m_HasFile != 0; }
  // The Delete key's own use (a sequence deletes its frame); true when it took the key.
  virtual bool OnDeleteKey() { return false; }
  // A running video stands still while it is printed, and runs again after.
  virtual void PausePrintedVideo() {}
  virtual void ResumePrintedVideo() {}
  // Prints the video the view shows (src: the video's rectangle) into dst; false without one.
  virtual bool PrintVideo(HDC /*dc*/, const CRect& /*dst*/, const CRect& /*src*/) { return false; }

  // ---- state ----
  int32_t m_Kind;   // the kind the factory made the view for (ViewKind)
  std::time_t m_Created;
  uint32_t m_Number = 0;
  std::u16string m_Path;   // the file, or "%04u" of a new image; empty without an image
  PackedDib* m_Image = nullptr;
  PackedDib* m_DisplayDib = nullptr;
  zv::layers::CLayerSet m_Layers;
  uint32_t m_LockFlags = 0;
  ImageFileInfo m_FileInfo{};
  int32_t m_TftVariant;
  uint32_t m_Flags = 0;
  // A digest of the pixels the file holds, when the picture came from a file or was saved to one.
  uint64_t m_FilePixels = 0;
  bool m_HasFilePixels = false;
  zv::zoom::Ratio m_Zoom;
  int32_t m_HasFile = 0;
  int32_t m_Calibrated = 0;
  std::vector<GridLine> m_Grids;
  CScopeFrame* m_Frame;

 protected:
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  LRESULT OnOpenFileMsg(WPARAM wParam, LPARAM lParam);
  void OnZoomCommand(UINT id);
  // The zoom of a zoom command or key: a percentage, one of zv::zoom's fit codes (negative), or 0
  // for an id that is not a zoom command. The live view shares the table.
  static int ZoomCommandPercent(UINT id);
  void OnUpdateZoomCommand(CCmdUI* ui);
  void OnFileSave();
  virtual void OnFileSaveAs();
  virtual void OnUpdateFileSave(CCmdUI* ui);
  virtual void OnUpdateFileSaveAs(CCmdUI* ui);
  virtual void OnUpdateQuickSave(CCmdUI* ui);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseMoveMark(CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  void OnMButtonDown(UINT flags, CPoint point);
  LRESULT OnViewRepaint(WPARAM, LPARAM);
  // The scrolling and zoom keys; true when the key was one of them.
  bool ViewKey(UINT key, bool ctrl);
  // An arrow key for the overlays of the video (the marker, the watermark); true when one took it.
  virtual bool OverlayKey(UINT /*key*/, bool /*ctrl*/, bool /*shift*/) { return false; }
  // One zoom step in or out that keeps the image point under the middle of the window there.
  void ZoomStepKeepingCentre(bool zoom_in);
  LRESULT OnLayerRefresh(WPARAM, LPARAM);
  void SelectLButtonDown(CPoint point);
  void SelectMouseMove(CPoint point);
  void SelectLButtonUp(CPoint point, bool apply);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnCancelMode();
  void OnDestroy();
  void OnEditCopy();
  virtual void OnEditDelete() {}
  virtual void OnUpdateEditDelete(CCmdUI* ui);
  void OnEditSelectAll();
  void OnEditSelectNone();
  void OnUpdateEditCopy(CCmdUI* ui);
  void OnUpdateEditSelectNone(CCmdUI* ui);
  void OnImageCommand(UINT id);
  void OnUpdateImageCommand(CCmdUI* ui);
  void OnUpdateEditUndo(CCmdUI* ui);
  void OnUpdateEditRedo(CCmdUI* ui);
  void OnViewCommand(UINT id);
  void OnUpdateViewCommand(CCmdUI* ui);
  void DrawSelection(CDC* dc);
  void DrawCalibrationLine(HDC dc);
  // The cursor crosshair of the "imgMouse" settings ("vert" and "horz": -1 none, 0 one line through
  // the point, n two lines n pixels either side), in the raster operation the caller chose.
  void DrawCrosshair(HDC dc, CPoint point) const;
  void MoveCrosshair(CPoint point);
  bool MoveCalibrationBy(CPoint to);
  void ShowSelectionText();

  CSize ClientSize() const;
  void PaintImage(CDC* dc, const CRect& dst);
  void TellRulersOrigin();
  void ClearModified(int result);
  bool IsTftPath(const std::u16string& path) const;
  // Whether the path's extension (after the last dot of its name) is ext, in any letter case.
  static bool HasFileExtension(const std::u16string& path, const char16_t* ext);
  DECLARE_MESSAGE_MAP()
};

namespace zv::views {
// The next number of a new image (shared by all views, never reset).
uint32_t NextImageNumber();
// A warning box through the application (tests answer it).
int ShowMessage(const std::u16string& text, UINT flags);
}   // namespace zv::views
