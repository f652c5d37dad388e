// The rulers along the top and left edges of an image frame: ticks and labels in image pixels or
// the current length unit, the mouse position as a dotted mark, and in manual grid mode the handles
// from which guide lines are dragged onto the image.
#pragma once

#include <string>
#include <vector>

#include "app/common/translation/translation.h"
#include "app/views/edit/core/ruler_math.h"
#include "platform/afx/afxframe.h"

// What a ruler needs from its image view (CScopeView implements it): the guides, the drag of a guide
// (screen coordinates along the ruler), activation, and for a view of live video the scale of the video.
class CRulerHost {
 public:
  virtual ~CRulerHost() = default;
  virtual const std::vector<zv::edit::Guide>& RulerGuides() const = 0;
  // The screen coordinate of a guide's image position along its axis.
  virtual int GuideScreenPos(int orientation, int position) const = 0;
  virtual void BeginGuideDrag(int orientation, int screen_pos) = 0;
  virtual void MoveGuideDrag(int orientation, int screen_pos, int old_screen_pos) = 0;
  virtual void EndGuideDrag(int orientation, int screen_pos, int index) = 0;
  // A click on the ruler activates or focuses the view.
  virtual void ActivateFromRuler() = 0;
  // The scale a ruler measures at (orientation 0 horizontal): the zoom from the view's pixels to the
  // screen and the pixel size (0: plain pixels), which come in as the ruler's own (the picture's);
  // false while there is none (no ticks). Live and video views give the video's scale.
  virtual bool RulerScale(int /*orientation*/, int* /*zoom_num*/, int* /*zoom_den*/,
                          double* /*pixels_per_metre*/) const {
    return true;
  }
};

// The grid settings every ruler and view reads ("Ruler" section, read at start-up).
extern zv::edit::GridSettings g_RulerGrid;
// The current length unit as the rulers use it: its units per metre (0 or less: the pixel) and name.
struct RulerUnit {
  double units_per_metre = 0;
  std::u16string name;
};
RulerUnit CurrentRulerUnit();

namespace zv {
class ProfileWriter;
}
// The grid-mode commands (31000, 30999, 31001): the mode becomes current, is written as "Ruler"/"Grid"
// at once (it is there after a restart) and every descendant of main_frame gets WM_SCOPE_RULERREPAINT.
void ApplyGridMode(int mode, zv::ProfileWriter* profile, HWND main_frame);

class CScopeRuler : public CView {
 public:
  // orientation 0 horizontal (top edge), 1 vertical (left edge).
  CScopeRuler(int orientation, CFrameWnd* frame, CRulerHost* host);
  ~CScopeRuler() override;

  // The view whose guide lines the ruler shows and edits (the frame's view, when it replaces it).
  void SetHost(CRulerHost* host) { m_pHost = host; }
  CRulerHost* Host() const { return m_pHost; }
  void SetZoom(int numerator, int denominator);
  void SetPixelsPerMetre(double ppm);
  // The status pane's unit text (pane 31259).
  std::u16string GetUnitText() const;
  // Ruler thickness T and label offset t at the screen's DPI.
  static int Thickness();
  static int LabelOffset();

  void OnDraw(CDC* dc) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override {}   // the frame owns its rulers

  // The context menu as it pops up (the caller destroys it): menu 221 in microscope mode with the
  // unit list rebuilt from the unit table, 461 in astronomy mode; translated when a translation is set
  // (the shell's, kept alive while set).
  HMENU BuildContextMenu() const;
  static bool s_bAstroMode;
  static const zv::Translation* s_pTranslation;

  int Origin() const { return m_orientation == 0 ? m_originX : m_originY; }
  bool MarkVisible() const { return m_markVisible; }
  bool Dragging() const { return m_dragging != 0; }

 protected:
  LRESULT OnRulerOrigin(WPARAM wParam, LPARAM lParam);
  LRESULT OnRulerCursor(WPARAM wParam, LPARAM lParam);
  BOOL OnEraseBkgnd(CDC* dc);
  int OnMouseActivate(CWnd* top, UINT hit, UINT msg);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnCancelMode();
  void OnRButtonDown(UINT flags, CPoint point);
  LRESULT OnRulerRepaint(WPARAM, LPARAM);
  void EndDrag();
  // The handle under a client point: -1 the new-guide handle, an index into the guides, or -2 none.
  int HandleAt(CPoint point) const;
  int ToAlong(CPoint client) const;       // client coordinate along the ruler
  int ScreenAlong(CPoint client) const;   // screen coordinate along the ruler
  int ClientAlongFromScreen(int screen) const;
  void InvalidateStrip(int along, int before, int after);

  int m_orientation;
  CFrameWnd* m_pFrame;
  CRulerHost* m_pHost;
  int m_zoomNum = 1, m_zoomDen = 1;
  double m_pixelsPerMetre = 0;
  int m_originX = zv::edit::kOriginNotReported, m_originY = zv::edit::kOriginNotReported;
  int m_markX = 0, m_markY = 0;
  bool m_markVisible = false;
  int m_dragging = 0;
  int m_dragPos = 0;      // screen coordinate along the ruler
  int m_dragIndex = -1;   // -1: a new guide
  DECLARE_MESSAGE_MAP()
};
