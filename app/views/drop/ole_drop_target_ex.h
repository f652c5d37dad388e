// The program's drop target: one class registered on the main frame, its status bar and the views,
// whose decisions belong to the window it serves (a DropHandler). Drag enter and drag over ask the
// handler for the same effect; the drop and the extended drop run the same code.
#pragma once

#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "platform/afx/afxole.h"

class DropHandler {
 public:
  virtual ~DropHandler() = default;
  virtual DROPEFFECT DropEffect(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point) = 0;
  // True when something was accepted.
  virtual BOOL DropData(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) = 0;
};

class COleDropTargetEx : public COleDropTarget {
 public:
  explicit COleDropTargetEx(DropHandler* handler = nullptr) : m_handler(handler) {}
  void SetHandler(DropHandler* handler) { m_handler = handler; }

  DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point) override;
  DROPEFFECT OnDropEx(CWnd* window, COleDataObject* data, DROPEFFECT effect, DROPEFFECT effects, CPoint point) override;
  BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

 private:
  DropHandler* m_handler;
};

// The files of a CF_HDROP on the data object (names of at most 259 characters), in order.
std::vector<std::u16string> DroppedFiles(COleDataObject* data);

// Whether the data object holds a CF_DIB whose global block is not empty.
bool HasDroppedDib(COleDataObject* data);

// The CF_DIB of the data object as a new block of our own: checked (dib_check) against the size of
// its global block before any pixel is read, then copied, or drawn to 24 bits for the kinds our
// blocks do not hold (top-down, 16 and 32 bits, bitfields, RLE, 108- and 124-byte headers). Null
// for no DIB or one the check refuses.
PackedDib* DroppedDib(COleDataObject* data);
