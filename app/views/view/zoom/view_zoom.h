// The zoom and scroll of an image view: the ratio the picture is shown at, the fit and fixed zooms,
// the zoom steps that keep the point under the middle of the window, the placement of the picture in
// the client area, the scrolling and zoom keys and the zoom commands with their table (which the live
// view shares). The view owns one, routes the zoom commands to it after its own map and that of its
// kind (a live view maps them itself) and keeps the scroll position in its CScrollView; the arithmetic
// is zoom_rules.h's.
#pragma once

#include "app/image/core/dib.h"
#include "app/views/view/zoom_rules.h"
#include "platform/afx/afxwin.h"
#include "resources/frame/menu_ids.h"

class CScopeView;

// The zoom commands that are no menu ids of their own.
constexpr UINT ID_VIEW_ACTUALSIZE = 30780, ID_ZOOM_10 = 31384, ID_ZOOM_20 = 31385, ID_ZOOM_25 = 31176,
               ID_ZOOM_400 = 31183;

// The message-map entries of the zoom commands (View > Fit and Actual Size, the fit and zoom steps
// and their keys): every one to handler, Fit and Actual Size also to update_handler. CViewZoom and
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

class CViewZoom : public CCmdTarget {
 public:
  explicit CViewZoom(CScopeView* view) : m_View(view) {}
  CViewZoom(const CViewZoom&) = delete;
  CViewZoom& operator=(const CViewZoom&) = delete;

  zv::zoom::Ratio Current() const { return m_Ratio; }
  // The ratio alone, for a view that places its picture itself (the live view).
  void Assign(zv::zoom::Ratio ratio) { m_Ratio = ratio; }
  // A new ratio (clamped) that keeps the visible centre; the scroll sizes, the frame's zoom box and
  // rulers, the layers' mapping and the status panes follow.
  void Set(zv::zoom::Ratio ratio);
  // A percentage, or one of zv::zoom's fit codes (negative); nothing without a picture.
  void SetPercent(int percent);
  // One of zv::zoom's fit modes in the client area as if it had no scroll bars.
  void Fit(int mode);
  // The ladder step of a new picture that fits the space its frame has.
  void SetBestFit(const PackedDib* image);
  // One step of the zoom table in or out; false at its end.
  BOOL StepIn();
  BOOL StepOut();
  // One step in or out that keeps the image point under the middle of the window there.
  void StepKeepingCentre(bool zoom_in);
  // The image point under the middle of the window; false when the middle is off the picture.
  BOOL CentreImagePoint(CPoint* out) const;
  // Scrolls so the image point is in the middle of the window, as far as the picture reaches.
  void CentreOn(CPoint q);
  // The picture's rectangle in view logical coordinates, centred where it is smaller than the
  // client area; empty without a picture.
  void ImageRect(CRect* out) const;
  CSize ClientSize() const;
  // Where image pixel (0, 0) lies in the client area, for the frame's rulers.
  void TellRulersOrigin() const;
  // The scrolling and zoom keys; true when the key was one of them.
  bool Key(UINT key, bool ctrl);

  // The zoom of a zoom command or key: a percentage, one of zv::zoom's fit codes (negative), or 0
  // for an id that is not a zoom command.
  static int CommandPercent(UINT id);

 protected:
  void OnZoomCommand(UINT id);
  void OnUpdateZoomCommand(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  // The frame's zoom box and rulers learn the ratio.
  void TellFrame() const;

  zv::zoom::Ratio m_Ratio;
  CScopeView* m_View;
};
