#include "app/layers/ui/layer_clipboard.h"

#include <cstring>
#include <vector>

#include "app/layers/core/layer_block.h"
#include "app/layers/core/layer_set.h"

namespace zv::layers {

namespace {
UINT g_format = 0;
}

UINT RegisterShapeClipboardFormat() {
  if (!g_format) g_format = RegisterClipboardFormatW(L"{B939DD61-0BE0-45aa-8801-4B731FD1F92C}");
  return g_format;
}

UINT ShapeClipboardFormat() {
  return g_format;
}

bool CopyShapesToClipboard(const CLayerSet& set, HWND owner) {
  if (!g_format || !set.selection_ || set.selection_->selected.empty()) return false;
  std::vector<uint8_t> payload = WriteClipboardPayload(set.selection_->selected);
  if (payload.empty()) return false;   // a shape that cannot be saved: the clipboard stays as it was
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, payload.size());
  if (!memory) return false;
  void* p = GlobalLock(memory);
  if (!p) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(p, payload.data(), payload.size());
  GlobalUnlock(memory);
  if (!OpenClipboard(owner)) {
    GlobalFree(memory);
    return false;
  }
  bool ok = EmptyClipboard() && SetClipboardData(g_format, memory);
  if (!ok) GlobalFree(memory);   // the clipboard owns the memory only once it took it
  CloseClipboard();
  return ok;
}

int PasteShapesFromClipboard(CLayer& layer, HWND owner) {
  if (!g_format || !IsClipboardFormatAvailable(g_format) || !OpenClipboard(owner)) return 0;
  std::vector<uint8_t> payload;
  if (HANDLE data = GetClipboardData(g_format)) {
    // every read stays within the memory the clipboard holds, whatever the data claims
    SIZE_T size = GlobalSize(data);
    if (const void* p = GlobalLock(data)) {
      payload.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return payload.empty() ? 0 : PasteShapes(layer, payload.data(), payload.size());
}

bool CanPasteShapes() {
  return g_format && IsClipboardFormatAvailable(g_format);
}

}   // namespace zv::layers
