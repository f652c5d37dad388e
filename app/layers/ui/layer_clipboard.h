// Copied shapes on the Windows clipboard, under the module's own registered format.
#pragma once

#include <windows.h>

namespace zv::layers {

class CLayerSet;
class CLayer;

// Registers ShapeClipboardFormat ("{B939DD61-0BE0-45aa-8801-4B731FD1F92C}") once; 0 when that fails.
UINT RegisterShapeClipboardFormat();
UINT ShapeClipboardFormat();

// CShapeSelection::CopyToClipboard: the selected shapes, in selection order, replace the clipboard's
// content; the window owns the clipboard. Nothing when nothing is selected or the clipboard is busy.
bool CopyShapesToClipboard(const CLayerSet& set, HWND owner);
// CLayer::Paste: the clipboard's shapes join the layer, selected alone (events 10 and 14, the
// modified-callback). Foreign or damaged data pastes nothing. Answers the number of shapes added.
int PasteShapesFromClipboard(CLayer& layer, HWND owner);
bool CanPasteShapes();

}   // namespace zv::layers
