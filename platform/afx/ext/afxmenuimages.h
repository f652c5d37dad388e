// The small glyphs bars, menus, captions and tab strips share (arrows, check marks, close and pin
// buttons), drawn as shapes so that they stay sharp at every size and take any colour.
#pragma once

#include "platform/afx/afxdialog.h"

class CMenuImages {
 public:
  enum IMAGES_IDS {
    IdArrowDown,
    IdArrowRight,
    IdArrowLeft,
    IdArrowUp,
    IdCheck,
    IdRadio,
    IdClose,
    IdPinHorz,   // the auto-hide pin lying down: the pane is auto-hidden
    IdPinVert,   // standing: the pane stays
    IdMinimize,
    IdRestore,
    IdMaximize,
    IdArrowDownLarge,
    IdArrowLeftLarge,
    IdArrowRightLarge,
    IdArrowLeftTab3d,
    IdArrowRightTab3d,
    IdArrowLeftDsbldTab3d,
    IdArrowRightDsbldTab3d,
    IdArrowFirst,
    IdArrowLast,
    IdMoreButtons,
    IdCount
  };
  enum IMAGE_STATE { ImageBlack, ImageGray, ImageDkGray, ImageLtGray, ImageWhite, ImageBlack2 };

  // The glyph centred in rect (or in a box of size when given).
  static void Draw(CDC* dc, IMAGES_IDS id, const CRect& rect, IMAGE_STATE state = ImageBlack,
                   const CSize& size = CSize(0, 0));
  static void Draw(CDC* dc, IMAGES_IDS id, const CRect& rect, COLORREF color, const CSize& size = CSize(0, 0));
  // The size a glyph is drawn at on this screen (9 by 9 at 96 dots per inch).
  static CSize Size();
  static COLORREF StateColor(IMAGE_STATE state);
};
