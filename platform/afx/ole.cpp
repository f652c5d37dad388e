/*
 * Wraps OLE data transfer for the clipboard and for drag and drop, on both the giving and the
 * receiving side. COleDataSource keeps global memory blocks by format and shows them to OLE
 * through an inner IDataObject that shares its reference count. COleDataObject reads from any
 * IDataObject and holds at most one object and one enumerator at a time. COleDropTarget is
 * registered for a window; its inner target passes each drag event to the virtual handlers, with
 * the dragged data in m_data. OLE must be initialised on the thread before a window is registered.
 */
#include <cstring>

#include "platform/afx/afxole.h"

// clang-format off
#include <commctrl.h>   // after windows.h, whose types it uses
// clang-format on

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

namespace {

// Returns a new movable block that the caller must free, or null on failure. GlobalSize may report
// more than was first asked for, so the copy can carry extra bytes at its end.
HGLOBAL CopyGlobal(HGLOBAL source) {
  if (source == nullptr) return nullptr;
  const SIZE_T size = GlobalSize(source);
  // A movable block of size zero cannot be locked, so at least one byte is requested.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size != 0 ? size : 1);
  if (copy == nullptr) return nullptr;
  const void* from = GlobalLock(source);
  void* to = GlobalLock(copy);
  if (from == nullptr || to == nullptr) {
    if (from != nullptr) GlobalUnlock(source);
    if (to != nullptr) GlobalUnlock(copy);
    GlobalFree(copy);
    return nullptr;
  }
  std::memcpy(to, from, size);
  GlobalUnlock(copy);
  GlobalUnlock(source);
  return copy;
}

// A given etc wins outright, and format is then ignored. Without one, the result asks for the
// whole content (lindex -1) as global memory.
FORMATETC MakeFormat(CLIPFORMAT format, const FORMATETC* etc) {
  if (etc != nullptr) return *etc;
  FORMATETC f{};
  f.cfFormat = format;
  f.dwAspect = DVASPECT_CONTENT;
  f.lindex = -1;
  f.tymed = TYMED_HGLOBAL;
  return f;
}

// The formats of a data source, enumerated from a copy taken when the enumerator is made.
class FormatEnumerator final : public IEnumFORMATETC {
 public:
  // Clone passes next so that the copy continues from the same position. The count starts at 1,
  // which is the reference handed to whoever receives the enumerator.
  explicit FormatEnumerator(std::vector<FORMATETC> formats, size_t next = 0)
      : formats_(std::move(formats)), next_(next) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumFORMATETC)) {
      *out = static_cast<IEnumFORMATETC*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    // Without fetched a caller could not tell how many of several elements were filled, so null is
    // accepted only for a count of up to one.
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < formats_.size()) out[n++] = formats_[next_++];
    if (fetched != nullptr) *fetched = n;
    // S_FALSE reports a short batch: asking for 3 with 2 left fills two elements and sets fetched
    // to 2.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    next_ += count;
    if (next_ > formats_.size()) {
      next_ = formats_.size();
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new FormatEnumerator(formats_, next_);
    return S_OK;
  }

 private:
  std::vector<FORMATETC> formats_;
  size_t next_;
  LONG refs_ = 1;
};

}   // namespace

// ---- COleDataObject

void COleDataObject::Attach(IDataObject* data_object, BOOL auto_release) {
  // Takes over the caller's reference when auto_release is set and adds none itself. A caller that
  // wants to keep its own must call AddRef first.
  Release();
  m_lpDataObject = data_object;
  m_bAutoRelease = auto_release;
}

IDataObject* COleDataObject::Detach() {
  IDataObject* d = m_lpDataObject;
  m_lpDataObject = nullptr;
  // Only the enumerator is released. The reference to the data object passes to the caller.
  if (m_lpEnumerator != nullptr) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  return d;
}

void COleDataObject::Release() {
  if (m_lpEnumerator != nullptr) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  if (m_lpDataObject != nullptr && m_bAutoRelease) m_lpDataObject->Release();
  m_lpDataObject = nullptr;
}

BOOL COleDataObject::AttachClipboard() {
  IDataObject* d = nullptr;
  if (FAILED(OleGetClipboard(&d)) || d == nullptr) return FALSE;
  // OleGetClipboard returns a counted reference, so auto release is on. When it fails, the object
  // attached before stays attached.
  Attach(d, TRUE);
  return TRUE;
}

IDataObject* COleDataObject::GetIDataObject(BOOL add_ref) const {
  if (add_ref && m_lpDataObject != nullptr) m_lpDataObject->AddRef();
  return m_lpDataObject;
}

// Must come before GetNextFormat, which returns FALSE while there is no enumerator. Calling it
// again restarts from the first format.
void COleDataObject::BeginEnumFormats() {
  if (m_lpEnumerator != nullptr) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  if (m_lpDataObject != nullptr) m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator);
}

BOOL COleDataObject::GetNextFormat(FORMATETC* format) {
  if (m_lpEnumerator == nullptr || format == nullptr) return FALSE;
  ULONG fetched = 0;
  if (m_lpEnumerator->Next(1, format, &fetched) != S_OK || fetched != 1) return FALSE;
  if (format->ptd != nullptr) {
    CoTaskMemFree(format->ptd);   // the device target is not used here
    format->ptd = nullptr;
  }
  return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, const FORMATETC* etc) const {
  if (m_lpDataObject == nullptr) return FALSE;
  FORMATETC f = MakeFormat(format, etc);
  // Without an etc the question is whether the format exists in whatever medium, so all these
  // kinds are offered at once.
  if (etc == nullptr) f.tymed = TYMED_HGLOBAL | TYMED_MFPICT | TYMED_GDI | TYMED_ISTREAM | TYMED_FILE | TYMED_ENHMF;
  // Compared with S_OK rather than tested for success, since S_FALSE also counts as success.
  return m_lpDataObject->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT format, STGMEDIUM* medium, const FORMATETC* etc) const {
  if (m_lpDataObject == nullptr || medium == nullptr) return FALSE;
  FORMATETC f = MakeFormat(format, etc);
  if (etc == nullptr) f.tymed = TYMED_HGLOBAL | TYMED_MFPICT | TYMED_GDI | TYMED_ISTREAM | TYMED_FILE | TYMED_ENHMF;
  // The medium starts out zeroed. After a successful call the caller has to release it with
  // ReleaseStgMedium.
  std::memset(medium, 0, sizeof *medium);
  return SUCCEEDED(m_lpDataObject->GetData(&f, medium));
}

// Returns a block that the caller owns and must free, whichever way the provider handed it over.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, const FORMATETC* etc) const {
  if (m_lpDataObject == nullptr) return nullptr;
  FORMATETC f = MakeFormat(format, etc);
  // Forced even when an etc is given, because the result can only be a global handle.
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium{};
  if (FAILED(m_lpDataObject->GetData(&f, &medium))) return nullptr;
  if (medium.tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(&medium);
    return nullptr;
  }
  if (medium.pUnkForRelease == nullptr) return medium.hGlobal;   // ours now
  // With pUnkForRelease set the memory still belongs to the provider, so it is copied before the
  // medium is released.
  HGLOBAL copy = CopyGlobal(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return copy;
}

// ---- COleDataSource

class COleDataSource::DataObject final : public IDataObject {
 public:
  explicit DataObject(COleDataSource* owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Counting on the owner ties both lifetimes together: a reference held by OLE keeps the data
  // source and its blocks alive. The last Release deletes the source, and this object with it.
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->InternalRelease(); }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* etc, STGMEDIUM* medium) override {
    if (etc == nullptr || medium == nullptr) return E_INVALIDARG;
    const Entry* e = owner_->Find(etc);
    if (e == nullptr) return DV_E_FORMATETC;
    // The receiver gets its own copy, and a null pUnkForRelease tells it to free the block. The
    // cached block stays here for further requests.
    HGLOBAL copy = CopyGlobal(e->global);
    if (copy == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* etc, STGMEDIUM* medium) override {
    if (etc == nullptr || medium == nullptr) return E_INVALIDARG;
    const Entry* e = owner_->Find(etc);
    // The caller supplies the block here, so it must already be there and be global memory.
    if (e == nullptr || medium->tymed != TYMED_HGLOBAL || medium->hGlobal == nullptr) return DV_E_FORMATETC;
    const SIZE_T size = GlobalSize(e->global);
    if (GlobalSize(medium->hGlobal) < size) return STG_E_MEDIUMFULL;
    void* to = GlobalLock(medium->hGlobal);
    const void* from = GlobalLock(e->global);
    if (to != nullptr && from != nullptr) std::memcpy(to, from, size);
    if (from != nullptr) GlobalUnlock(e->global);
    if (to != nullptr) GlobalUnlock(medium->hGlobal);
    return to != nullptr && from != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* etc) override {
    if (etc == nullptr) return E_INVALIDARG;
    return owner_->Find(etc) != nullptr ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // SetData is not implemented, so there are no formats to list for the other direction.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    for (const Entry& e : owner_->m_entries) formats.push_back(e.etc);
    *out = new FormatEnumerator(std::move(formats));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  COleDataSource* owner_;
};

class COleDataSource::DropSource final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
      *out = static_cast<IDropSource*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of DoDragDrop.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    // The drop comes when no mouse button is held any more. If left and right are both down,
    // letting go of one keeps the drag running.
    if ((keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

COleDataSource::COleDataSource() : m_dataObject(new DataObject(this)) {}

COleDataSource::~COleDataSource() {
  // Still on the clipboard: hand the data over to the clipboard itself before they go.
  if (OleIsCurrentClipboard(m_dataObject) == S_OK) {
    // A count that fell to zero during the flush would run delete on this object a second time.
    m_refs = 1 << 20;   // the flush releases the clipboard's reference; this object is going anyway
    OleFlushClipboard();
  }
  // Only after the flush, which still reads the entries through m_dataObject.
  Empty();
  delete m_dataObject;
}

ULONG COleDataSource::InternalAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG COleDataSource::InternalRelease() {
  const LONG n = InterlockedDecrement(&m_refs);
  if (n == 0) delete this;
  // n is a local copy because the members may be gone by now.
  return static_cast<ULONG>(n);
}

// Each call adds a reference that the caller must give back with Release.
IDataObject* COleDataSource::GetDataObject() {
  InternalAddRef();
  return m_dataObject;
}

// tymed is a bit mask, so a request naming several media matches if global memory is among them.
// An aspect of 0 accepts any; lindex and ptd are not compared. The pointer leads into m_entries
// and goes stale when that changes.
const COleDataSource::Entry* COleDataSource::Find(const FORMATETC* etc) const {
  for (const Entry& e : m_entries)
    if (e.etc.cfFormat == etc->cfFormat && (etc->tymed & TYMED_HGLOBAL) != 0 &&
        (etc->dwAspect == 0 || etc->dwAspect == e.etc.dwAspect))
      return &e;
  return nullptr;
}

// Takes ownership of global, which Empty or a later replacement frees, so the caller must not free
// it. Each clipboard format has at most one entry.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL global, const FORMATETC* etc) {
  FORMATETC f = MakeFormat(format, etc);
  f.cfFormat = format;
  f.tymed = TYMED_HGLOBAL;
  // Enumerators copy the entry bit by bit and receivers free ptd, as GetNextFormat does, so a
  // pointer kept here would be freed more than once.
  f.ptd = nullptr;
  for (Entry& e : m_entries)
    if (e.etc.cfFormat == format) {
      // Caching the same handle again must not free it, since the entry goes on using it.
      if (e.global != global) GlobalFree(e.global);
      e.global = global;
      return;
    }
  m_entries.push_back({f, global});
}

void COleDataSource::Empty() {
  for (Entry& e : m_entries) GlobalFree(e.global);
  m_entries.clear();
}

void COleDataSource::SetClipboard() {
  OleSetClipboard(m_dataObject);
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, const RECT*) {
  DropSource source;
  DWORD effect = DROPEFFECT_NONE;
  InternalAddRef();   // the drag keeps the source alive even if a handler releases it
  const HRESULT hr = ::DoDragDrop(m_dataObject, &source, effects, &effect);
  // This may delete the object, so only locals are used from here on.
  InternalRelease();
  // A cancelled drag counts as no effect, whatever value the last hover left in effect.
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

// ---- COleDropTarget

class COleDropTarget::Target final : public IDropTarget {
 public:
  explicit Target(COleDropTarget* owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Counted: the owner holds one reference, the system one per registration (and the marshalled
  // copy it keeps may release late). The object goes with its last reference; an owner that went
  // first leaves it answering "no drop".
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left < 0 ? 0 : left);
  }
  // Called by the owner's destructor. The event methods test owner_ for null, as OLE may still
  // hold a reference.
  void Orphan() { owner_ = nullptr; }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    CWnd* wnd = owner_ != nullptr ? owner_->m_pWnd : nullptr;
    if (data == nullptr || wnd == nullptr) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    // Attach with auto release consumes a reference, and OLE keeps the one it passed in, so one is
    // added for m_data.
    data->AddRef();
    owner_->m_data.Attach(data, TRUE);
    *effect &= owner_->OnDragEnter(wnd, &owner_->m_data, keys, ClientPoint(pt));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    CWnd* wnd = owner_ != nullptr ? owner_->m_pWnd : nullptr;
    // OLE passes no data object here, so the one kept since DragEnter is used.
    if (wnd == nullptr || owner_->m_data.GetIDataObject(FALSE) == nullptr) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    *effect &= owner_->OnDragOver(wnd, &owner_->m_data, keys, ClientPoint(pt));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    if (owner_ == nullptr) return S_OK;
    if (owner_->m_pWnd != nullptr) owner_->OnDragLeave(owner_->m_pWnd);
    owner_->m_data.Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    CWnd* wnd = owner_ != nullptr ? owner_->m_pWnd : nullptr;
    // Saved first, because effect is both input and output and is cleared on the next line.
    const DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    if (data == nullptr || wnd == nullptr) {
      if (owner_ != nullptr) owner_->m_data.Release();
      return S_OK;
    }
    data->AddRef();
    // Attach releases the object kept since DragEnter. It may be the same one, which is why AddRef
    // comes first.
    owner_->m_data.Attach(data, TRUE);
    const CPoint point = ClientPoint(pt);
    // OnDragOver is asked once more for the drop point. A handler that returns no effect there
    // gets OnDragLeave instead of a drop.
    const DROPEFFECT chosen = owner_->OnDragOver(wnd, &owner_->m_data, keys, point) & allowed;
    if (chosen == DROPEFFECT_NONE) {
      owner_->OnDragLeave(wnd);
    } else {
      DROPEFFECT result = owner_->OnDropEx(wnd, &owner_->m_data, chosen, allowed, point);
      // -1 means that OnDropEx did not handle the drop. It has to be tested before masking, since
      // all bits set would otherwise come out as every allowed effect.
      if (result == static_cast<DROPEFFECT>(-1))
        result = owner_->OnDrop(wnd, &owner_->m_data, chosen, point) ? chosen : DROPEFFECT_NONE;
      *effect = result & allowed;
    }
    owner_->m_data.Release();
    return S_OK;
  }

 private:
  CPoint ClientPoint(POINTL pt) const {
    POINT p{pt.x, pt.y};
    // OLE reports screen coordinates, while the handlers expect client coordinates.
    if (owner_ != nullptr && owner_->m_pWnd != nullptr) ScreenToClient(owner_->m_pWnd->m_hWnd, &p);
    return CPoint(p.x, p.y);
  }
  COleDropTarget* owner_;
  LONG refs_ = 1;
};

COleDropTarget::COleDropTarget() : m_target(new Target(this)) {}

COleDropTarget::~COleDropTarget() {
  // Revoke needs the members still alive. Orphan must come before Release, because the target
  // outlives this object if OLE holds a reference.
  Revoke();
  m_target->Orphan();
  m_target->Release();
}

// Adds no reference, so the pointer must not be released by the caller unless it calls AddRef
// itself.
IDropTarget* COleDropTarget::GetDropTarget() {
  return m_target;
}

namespace {

// A registered window revokes its target itself when it is destroyed: RevokeDragDrop needs the
// living window (its registration is kept in window properties), and the target object must not be
// left registered on a window that is gone.
constexpr UINT_PTR kDropSubclassId = 0x44524f50;   // "DROP"

LRESULT CALLBACK RevokeOnDestroy(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
  if (msg == WM_DESTROY) {
    RemoveWindowSubclass(wnd, RevokeOnDestroy, id);
    // During WM_DESTROY the handle is still valid, so Revoke passes its IsWindow test and can undo
    // the registration.
    reinterpret_cast<COleDropTarget*>(ref)->Revoke();
  }
  return DefSubclassProc(wnd, msg, wParam, lParam);
}

}   // namespace

BOOL COleDropTarget::Register(CWnd* window) {
  if (window == nullptr || window->m_hWnd == nullptr) return FALSE;
  // One target serves one window at a time. The former registration is gone even if the new one
  // fails.
  Revoke();
  // RegisterDragDrop needs OLE on this thread (OleInitialize); without it the call fails.
  if (FAILED(RegisterDragDrop(window->m_hWnd, m_target))) return FALSE;
  m_pWnd = window;
  // Kept apart from m_pWnd so that Revoke can work without touching the CWnd.
  m_hRegistered = window->m_hWnd;
  SetWindowSubclass(m_hRegistered, RevokeOnDestroy, kDropSubclassId, reinterpret_cast<DWORD_PTR>(this));
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (m_hRegistered != nullptr) {
    if (IsWindow(m_hRegistered)) {
      // The subclass holds a raw pointer to this object, so it has to go before the object does;
      // the destructor relies on this call.
      RemoveWindowSubclass(m_hRegistered, RevokeOnDestroy, kDropSubclassId);
      RevokeDragDrop(m_hRegistered);
    }
  }
  m_hRegistered = nullptr;
  m_pWnd = nullptr;
  m_data.Release();
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) {
  return DROPEFFECT_NONE;
}
// Target::Drop asks this method first, so a derived class that overrides only OnDrop never
// receives a drop.
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) {
  return DROPEFFECT_NONE;
}
void COleDropTarget::OnDragLeave(CWnd*) {}
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
  // Sends Target::Drop on to OnDrop.
  return static_cast<DROPEFFECT>(-1);
}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) {
  return FALSE;
}
