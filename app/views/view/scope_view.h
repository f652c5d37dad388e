// The image view of every image window: it paints the picture of its document with its display copy
// and layers, scrolls, and owns the objects that do the rest: the document (the picture, its path,
// file information and modified mark, opening and saving), the zoom (the ratio, the fit and fixed
// zooms and steps, the zoom keys and commands), the image commands with the undo history, the
// selection, the calibration line, counting and printing. What only one kind of window
// does lives in the kind's own class, reached through the virtual functions below: CStillView
// (still/still_view.h), CSerView (ser/ser_view.h), CLiveView and CPlaybackView (app/views/live); the
// frame's factory (app/views/frame/view_factory.cpp) makes them.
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
#include "app/views/view/calibration/image_calibration.h"
#include "app/views/view/commands/image_commands.h"
#include "app/views/view/count/image_count.h"
#include "app/views/view/document/image_document.h"
#include "app/views/view/printer/image_printer.h"
#include "app/views/view/selection/image_selection.h"
#include "app/views/view/view_frame.h"
#include "app/views/view/zoom/view_zoom.h"
#include "app/views/view/zoom_rules.h"
#include "platform/afx/afxwin.h"
#include "resources/frame/menu_ids.h"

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

// Commands of the view (the zoom commands are the zoom's, zoom/view_zoom.h).
constexpr UINT ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604;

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

class CScopeView : public CScrollView, public CRulerHost {
  DECLARE_DYNAMIC(CScopeView)
 public:
  // mark: the form of the picture's modified mark (document/modified_mark.h); null for none.
  CScopeView(CViewFrame* frame, int kind, std::unique_ptr<CModifiedMark> mark = nullptr);
  ~CScopeView() override;

  // ---- image ownership ----
  int SetImage(PackedDib* image, const WCHAR* step_name, int step_kind);
  void SetNewImage(PackedDib* image, uint8_t* layer_block, size_t layer_bytes, int zoom_den, int zoom_num,
                   const CaptureInfo* capture, int calibrated, double pixels_per_metre);
  int ReplaceImage(const void* bytes, size_t size);
  // The picture changed (what: kPixelsChanged or the bits below): the history, the guides, the
  // layers, the scroll sizes and the status panes follow.
  int OnImageChanged(int what);
  void RefreshDisplay();
  void FreeDisplayDib();

  bool HasMeasurements() const;
  virtual void UpdateFrameTitle();

  // ---- zoom and scroll (zoom/view_zoom.h) ----
  // The ratio the picture is shown at, its fit and fixed zooms and steps, its place in the client
  // area and the scrolling and zoom keys; the zoom commands are routed to it after the maps of the
  // view and its kind. The scroll position is the CScrollView's.
  CViewZoom m_Zoom{this};

  // ---- files (the document's, document/image_document.h) ----
  virtual int DoFileSave();
  virtual void OnQuickSave();

  // ---- the Image and Process commands with their undo steps (commands/image_commands.h) ----
  // The commands of the table, Undo and Redo are routed to it; it keeps the view's undo history.
  CImageCommands m_Commands{this};
  // Whether the table's command id may run on this view now (the table's guard, by default).
  virtual bool ImageCommandEnabled(UINT id) const { return m_Commands.Enabled(id); }
  // The standard guard of the commands that change the picture: an image, not a SER view, no count
  // state or count dialog.
  virtual bool CanChangeImage() const;
  // Crop as the menu and Shift+C choose it (live and video windows capture instead).
  virtual BOOL OnCropCommand();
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

  // The image selection (selection/image_selection.h): the mouse of the image-select mode, the
  // selection's drawing and pane text; Copy, Select All and Select None are routed to it.
  CImageSelection m_Select{this};
  // The ruler grid of the frame's grid commands over the picture (a still picture draws one), in the
  // scrolled coordinates of OnDraw's DC.
  virtual void DrawRulerGrid(CDC* /*dc*/) {}
  // The layer module's event for this view's set: a layer made current (event 8) leaves the
  // image-select mode for the hand and removes the image selection.
  void OnLayerNotify(int event);
  // Client point to image point (fractions kept); false without an image.
  bool ClientToImage(CPoint client, float* x, float* y) const;
  CPoint ImageToClient(float x, float y) const;

  SerReader* m_Ser = nullptr;   // a SER view's open file (owned; OpenSerFile opens it)
  // The seek slider of a sequence (CSerView) moved: position p (1..count) shows frame p - 1. Without
  // a sequence nothing steps; Next and Previous Frame are the SER view's own commands.
  virtual void SeekSerFrame(int) {}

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

  // The calibration line while the calibration dialog is open (calibration/image_calibration.h);
  // "&Calibrate..." is routed to it.
  CImageCalibration m_Calib{this};

  int32_t m_MouseMode;
  int32_t m_SplitMode = 0;
  int32_t m_CrosshairShown = 0;
  CPoint m_CrosshairPos;
  CPoint m_DragOutPoint;
  int32_t m_DragOutPending = 0, m_DragOutStill = 0;
  bool m_HandTracking = false;
  CPoint m_HandLast;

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
  // The layer module repaints a dragged band over the view's picture; a live view's video repaints
  // itself, so the band is drawn its own way there.
  virtual void SetLayerBandRepaint();
  // The undo history takes the view's picture ("Open" as step 1) once it has one (still pictures and
  // sequences; a live window keeps none).
  virtual void EnsureHistory() { m_Commands.RegisterHistory(); }
  // The graph the view shows while one runs, and the size of the live image (live windows).
  virtual VidlinkGraph* ShownGraph() const { return nullptr; }
  virtual bool VideoImageSize(int* /*width*/, int* /*height*/) const { return false; }
  // A file stands behind the view for File > Properties.
  virtual bool HasBackingFile() const { return m_Doc.m_HasFile != 0; }
  // The Delete key's own use (a sequence deletes its frame); true when it took the key.
  virtual bool OnDeleteKey() { return false; }
  // A running video stands still while it is printed, and runs again after.
  virtual void PausePrintedVideo() {}
  virtual void ResumePrintedVideo() {}
  // Prints the video the view shows (src: the video's rectangle) into dst; false without one.
  virtual bool PrintVideo(HDC /*dc*/, const CRect& /*dst*/, const CRect& /*src*/) { return false; }

  // ---- state ----
  // The picture with its path, file information and modified mark.
  CImageDocument m_Doc;
  int32_t m_Kind;   // the kind the factory made the view for (ViewKind)
  std::time_t m_Created;
  uint32_t m_Number = 0;
  PackedDib* m_DisplayDib = nullptr;
  zv::layers::CLayerSet m_Layers{zv::layers::LayerState()};
  uint32_t m_LockFlags = 0;
  uint32_t m_Flags = 0;
  int32_t m_Calibrated = 0;
  std::vector<GridLine> m_Grids;
  // The frame that holds the view (view_frame.h).
  CViewFrame* m_Frame;

 protected:
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  LRESULT OnOpenFileMsg(WPARAM wParam, LPARAM lParam);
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
  // An arrow key for the overlays of the video (the marker, the watermark); true when one took it.
  virtual bool OverlayKey(UINT /*key*/, bool /*ctrl*/, bool /*shift*/) { return false; }
  LRESULT OnLayerRefresh(WPARAM, LPARAM);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnCancelMode();
  void OnDestroy();
  virtual void OnEditDelete() {}
  virtual void OnUpdateEditDelete(CCmdUI* ui);
  void OnViewCommand(UINT id);
  void OnUpdateViewCommand(CCmdUI* ui);
  // The cursor crosshair of the "imgMouse" settings ("vert" and "horz": -1 none, 0 one line through
  // the point, n two lines n pixels either side), in the raster operation the caller chose.
  void DrawCrosshair(HDC dc, CPoint point) const;
  void MoveCrosshair(CPoint point);

  void PaintImage(CDC* dc, const CRect& dst);
  DECLARE_MESSAGE_MAP()
};

namespace zv::views {
// The next number of a new image (shared by all views, never reset).
uint32_t NextImageNumber();
// A warning box through the application (tests answer it).
int ShowMessage(const std::u16string& text, UINT flags);
}   // namespace zv::views
