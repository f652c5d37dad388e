// OLE data transfer: a data object received from the clipboard or a drop (COleDataObject), a data
// source the program offers to the clipboard or a drag (COleDataSource), and a drop target a window
// registers (COleDropTarget). The thread must have called OleInitialize.
#pragma once

#include <ole2.h>

#include <vector>

#include "platform/afx/afxwin.h"

// A drop effect: a combination of the DROPEFFECT_ flags.
typedef DWORD DROPEFFECT;

// A received IDataObject, held for the duration of a drop or a clipboard read.
class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;

  void Attach(IDataObject* data_object, BOOL auto_release = TRUE);
  IDataObject* Detach();
  void Release();
  // Takes what the clipboard holds now; false when it cannot be read.
  BOOL AttachClipboard();
  IDataObject* GetIDataObject(BOOL add_ref) const;

  void BeginEnumFormats();
  BOOL GetNextFormat(FORMATETC* format);

  // Whether the format can be had on any medium (or the ones the FORMATETC asks for).
  BOOL IsDataAvailable(CLIPFORMAT format, const FORMATETC* etc = nullptr) const;
  // The medium for the format, to be released with ReleaseStgMedium by the caller.
  BOOL GetData(CLIPFORMAT format, STGMEDIUM* medium, const FORMATETC* etc = nullptr) const;
  // A global memory copy of the format's data (the caller frees it), or null.
  HGLOBAL GetGlobalData(CLIPFORMAT format, const FORMATETC* etc = nullptr) const;

 private:
  IDataObject* m_lpDataObject = nullptr;
  IEnumFORMATETC* m_lpEnumerator = nullptr;
  BOOL m_bAutoRelease = TRUE;
};

// Data the program offers: formats with their global memory, served through IDataObject.
class COleDataSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDataSource)
 public:
  COleDataSource();
  ~COleDataSource() override;

  // Takes ownership of the global block; a second block for the same format replaces the first.
  void CacheGlobalData(CLIPFORMAT format, HGLOBAL global, const FORMATETC* etc = nullptr);
  void Empty();
  // Puts the source on the clipboard (the clipboard holds a reference; the object stays alive while
  // it does). Flushes nothing: the data stay in this object.
  void SetClipboard();
  // A modal drag with the mouse; returns the effect the target chose, DROPEFFECT_NONE when cancelled.
  DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        const RECT* start_rect = nullptr);

  // The COM object: one more reference for the caller.
  IDataObject* GetDataObject();
  // Freed when the last COM reference goes (sources given to the clipboard or a drag are usually
  // created with new and released with InternalRelease instead of delete).
  ULONG InternalAddRef();
  ULONG InternalRelease();

 private:
  struct Entry {
    FORMATETC etc;
    HGLOBAL global;
  };
  class DataObject;
  class DropSource;
  friend class DataObject;
  const Entry* Find(const FORMATETC* etc) const;
  std::vector<Entry> m_entries;
  DataObject* m_dataObject;
  LONG m_refs = 1;
};

// A window's drop target. Override the On* handlers; the defaults refuse every drop.
class COleDropTarget : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropTarget)
 public:
  COleDropTarget();
  ~COleDropTarget() override;

  BOOL Register(CWnd* window);
  void Revoke();
  CWnd* GetWindow() const { return m_pWnd; }
  // The COM interface, for callers (and tests) that drive a drop directly; no reference is added.
  IDropTarget* GetDropTarget();

  virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD key_state, CPoint point);
  virtual void OnDragLeave(CWnd* window);
  // Tried first; (DROPEFFECT)-1 (the default) falls back to OnDrop.
  virtual DROPEFFECT OnDropEx(CWnd* window, COleDataObject* data, DROPEFFECT effect, DROPEFFECT effects, CPoint point);
  virtual BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point);

 private:
  class Target;
  friend class Target;
  CWnd* m_pWnd = nullptr;
  HWND m_hRegistered = nullptr;
  Target* m_target;
  COleDataObject m_data;   // the data object of the drag in progress
};
