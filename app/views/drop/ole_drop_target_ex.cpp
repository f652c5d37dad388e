/*
 * Passes drag and drop events to the window's handler, and takes files or a picture out of the
 * data object for it. With no handler set, drags and drops are answered with DROPEFFECT_NONE or
 * FALSE. The extraction functions share one pattern: fetch a global block, use its bytes, then
 * free the block, so what they return does not depend on it.
 */
#include "app/views/drop/ole_drop_target_ex.h"

#include "app/image/core/dib_check.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/views/drop/drop_files.h"

DROPEFFECT COleDropTargetEx::OnDragEnter(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point) {
  return m_handler != nullptr ? m_handler->DropEffect(window, data, key_state, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTargetEx::OnDragOver(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point) {
  return OnDragEnter(window, data, key_state, point);
}

DROPEFFECT COleDropTargetEx::OnDropEx(CWnd* window, COleDataObject* data, DROPEFFECT effect, DROPEFFECT, CPoint point) {
  return OnDrop(window, data, effect, point) ? effect : DROPEFFECT_NONE;
}

BOOL COleDropTargetEx::OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  return m_handler != nullptr && m_handler->DropData(window, data, effect, point);
}

namespace {

// The bytes of a global block while it is locked.
class LockedGlobal {
 public:
  // The members are initialised in declaration order: size_ reads p_, so it must stay declared
  // after it. A failed lock gives null data and size 0, which parse answers with an empty list.
  explicit LockedGlobal(HGLOBAL h) : h_(h), p_(h != nullptr ? GlobalLock(h) : nullptr), size_(p_ ? GlobalSize(h) : 0) {}
  ~LockedGlobal() {
    if (p_ != nullptr) GlobalUnlock(h_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  const uint8_t* data() const { return static_cast<const uint8_t*>(p_); }
  size_t size() const { return size_; }

 private:
  HGLOBAL h_;
  void* p_;
  size_t size_;
};

std::u16string FromAnsi(const std::string& text) {
  // The first call only measures. The length is passed explicitly, so no terminating NUL is
  // counted in n; a failure gives an empty string, and parse skips that name.
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0)
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<WCHAR*>(&out[0]),
                        n);
  return out;
}

}   // namespace

std::vector<std::u16string> DroppedFiles(COleDataObject* data) {
  if (data == nullptr) return {};
  HGLOBAL h = data->GetGlobalData(CF_HDROP);
  if (h == nullptr) return {};
  std::vector<std::u16string> names;
  {
    // The inner scope ends the lock before GlobalFree releases the block.
    LockedGlobal bytes(h);
    names = dropfiles::parse(bytes.data(), bytes.size(), FromAnsi);
  }
  GlobalFree(h);
  return names;
}

bool HasDroppedDib(COleDataObject* data) {
  if (data == nullptr || !data->IsDataAvailable(CF_DIB)) return false;
  HGLOBAL h = data->GetGlobalData(CF_DIB);
  const bool some = h != nullptr && GlobalSize(h) != 0;
  if (h != nullptr) GlobalFree(h);
  return some;
}

PackedDib* DroppedDib(COleDataObject* data) {
  if (data == nullptr) return nullptr;
  HGLOBAL h = data->GetGlobalData(CF_DIB);
  if (h == nullptr) return nullptr;
  PackedDib* dib = nullptr;
  {
    LockedGlobal bytes(h);
    // Starts as a refusal, so a block that could not be locked does not reach the 24-bit
    // conversion below.
    DibCheck check = DibCheck::kTruncated;
    if (bytes.data() != nullptr) dib = dib_copy_checked(bytes.data(), bytes.size(), &check);
    // No copy although the check passed: the picture is sound but of a kind our blocks do not
    // hold, so it is drawn to 24 bits.
    if (dib == nullptr && check == DibCheck::kOk) dib = dib_to_24bit(bytes.data(), bytes.size());
  }
  GlobalFree(h);
  return dib;
}
