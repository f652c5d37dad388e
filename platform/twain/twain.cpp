/*
 * Acquires images from a TWAIN source by moving m_state up and down: 1 no manager, 3 manager open,
 * 4 source open, 5 source enabled, 6 image ready, 7 image in transfer. InitTwain must succeed
 * before Acquire, which only enables the source and returns. The images arrive later, when the
 * message loop passes its messages to ProcessMessage and the source announces a transfer. Closing
 * runs back through the same states, so each step is undone only if it was reached.
 */
#include "platform/twain/twain.h"

#include <cstring>

using namespace zv::twain;

namespace {

DsmEntryProc g_override = nullptr;

// The manager library, looked for once: the Windows folder first, then the program's folder.
struct ManagerLibrary {
  HMODULE module = nullptr;
  DsmEntryProc entry = nullptr;
  // The length checks leave room for the appended name: a backslash, 12 characters and the
  // terminator need 14, and 16 are kept free. The second folder is tried only if the first gave no
  // usable module.
  ManagerLibrary() {
    WCHAR path[MAX_PATH];
    UINT n = ::GetWindowsDirectoryW(path, MAX_PATH);
    if (n > 0 && n < MAX_PATH - 16) {
      lstrcatW(path, L"\\TWAINDSM.DLL");
      Load(path);
    }
    if (module == nullptr) {
      n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
      // A result equal to MAX_PATH means the path was cut off, so it is not used.
      if (n > 0 && n < MAX_PATH) {
        WCHAR* slash = nullptr;
        for (WCHAR* p = path; *p; ++p)
          if (*p == L'\\' || *p == L'/') slash = p;
        if (slash != nullptr && (slash - path) + 16 < MAX_PATH) {
          lstrcpyW(slash + 1, L"TWAINDSM.DLL");
          Load(path);
        }
      }
    }
  }
  void Load(const WCHAR* path) {
    // a file that is not there is not an error to show
    if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
    // Keeps Windows from showing its own error box if the load fails; the caller's mode is put
    // back right after.
    const UINT old = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    module = ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ::SetErrorMode(old);
    if (module == nullptr) return;
    entry = reinterpret_cast<DsmEntryProc>(::GetProcAddress(module, "DSM_Entry"));
    // A library without the entry point counts as not found, so module and entry are either both
    // set or both null.
    if (entry == nullptr) {
      ::FreeLibrary(module);
      module = nullptr;
    }
  }
};

// An entry set by SetManagerEntry wins and does not trigger the library search. The search result,
// even a failed one, is kept until the process ends, and the module stays loaded so that the entry
// remains valid.
DsmEntryProc ManagerEntry() {
  if (g_override != nullptr) return g_override;
  static const ManagerLibrary library;
  return library.entry;
}

}   // namespace

void CTwain::SetManagerEntry(DsmEntryProc entry) {
  g_override = entry;
}

BOOL CTwain::IsManagerAvailable() {
  return ManagerEntry() != nullptr;
}

CTwain::CTwain(HWND owner) : m_hOwner(owner) {
  m_app.Version.MajorNum = 1;
  m_app.Version.Language = 2;   // English (USA)
  m_app.Version.Country = 1;    // USA
  m_app.ProtocolMajor = 1;
  m_app.ProtocolMinor = 9;
  m_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strncpy(m_app.Version.Info, "1.0", sizeof m_app.Version.Info - 1);
  std::strncpy(m_app.Manufacturer, "ZoltView", sizeof m_app.Manufacturer - 1);
  std::strncpy(m_app.ProductFamily, "Imaging", sizeof m_app.ProductFamily - 1);
  std::strncpy(m_app.ProductName, "ZoltView", sizeof m_app.ProductName - 1);
}

CTwain::~CTwain() {
  ReleaseTwain();
}

TwUInt16 CTwain::Call(TwUInt32 group, TwUInt16 data, TwUInt16 message, void* memory, bool to_source) {
  if (m_entry == nullptr) return TWRC_FAILURE;
  return m_entry(&m_app, to_source ? &m_source : nullptr, group, data, message, memory);
}

// Calling it again while the manager is open changes nothing, not even the owner window. The entry
// is copied into m_entry, so a later SetManagerEntry does not affect an open session.
BOOL CTwain::InitTwain(HWND owner) {
  if (m_state >= 3) return TRUE;
  m_hOwner = owner;
  m_entry = ManagerEntry();
  if (m_entry == nullptr) return FALSE;   // no manager on this machine: nothing to report
  m_state = 2;
  HWND parent = m_hOwner;
  const TwUInt16 rc = Call(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent, false);
  if (rc != TWRC_SUCCESS) {
    OnError(DAT_PARENT, MSG_OPENDSM, rc);
    m_entry = nullptr;
    m_state = 1;
    return FALSE;
  }
  m_state = 3;
  return TRUE;
}

void CTwain::ReleaseTwain() {
  if (m_state >= 4) CloseSource();
  if (m_state == 3) {
    HWND parent = m_hOwner;
    Call(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent, false);
  }
  m_state = 1;
  m_entry = nullptr;
}

BOOL CTwain::SelectSource() {
  if (m_state < 3) return FALSE;
  TwIdentity chosen{};
  if (Call(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen, false) != TWRC_SUCCESS) return FALSE;
  // The old source is closed while m_source still identifies it, since MSG_CLOSEDS is sent with
  // that identity. A cancelled choice returned earlier and left the current source as it was.
  if (m_state >= 4) CloseSource();
  m_source = chosen;
  m_bSourceSelected = TRUE;
  return TRUE;
}

BOOL CTwain::OpenSource() {
  if (m_state < 3) return FALSE;
  if (m_state >= 4) return TRUE;
  if (!m_bSourceSelected) {
    // the manager's default source
    if (Call(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_source, false) != TWRC_SUCCESS) return FALSE;
    m_bSourceSelected = TRUE;
  }
  const TwUInt16 rc = Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_source, false);
  if (rc != TWRC_SUCCESS) {
    OnError(DAT_IDENTITY, MSG_OPENDS, rc);
    return FALSE;
  }
  m_state = 4;
  return TRUE;
}

void CTwain::DisableSource() {
  if (m_state < 5) return;
  TwUserInterface ui{};
  ui.hParent = m_hOwner;
  Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  m_state = 4;
}

// Falls through the states in order, for example 6 to 5 by the reset, 5 to 4 by the disable and 4
// to 3 by the close. Below state 4 it does nothing.
void CTwain::CloseSource() {
  if (m_state >= 6) {
    TwPendingXfers pending{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    m_state = 5;
  }
  DisableSource();
  if (m_state == 4) {
    Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source, false);
    m_state = 3;
  }
}

BOOL CTwain::NegotiateCapabilities(int) {
  return TRUE;
}

void CTwain::CopyImage(HANDLE dib, const TwImageInfo&) {
  ::GlobalFree(dib);
}

void CTwain::OnError(TwUInt16, TwUInt16, TwUInt16) {}

// A positive count limits the images, while a negative one never reaches 0 and so takes all that
// are pending. On failure after opening, the source stays open in state 4 and the next call reuses
// it.
BOOL CTwain::Acquire(int images) {
  if (!OpenSource()) return FALSE;
  m_nImages = images;
  if (!NegotiateCapabilities(images)) return FALSE;
  TwUserInterface ui{};
  ui.ShowUI = 1;
  ui.hParent = m_hOwner;
  const TwUInt16 rc = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  if (rc != TWRC_SUCCESS && rc != TWRC_CHECKSTATUS) {
    OnError(DAT_USERINTERFACE, MSG_ENABLEDS, rc);
    return FALSE;
  }
  m_state = 5;
  return TRUE;
}

// TRUE means the message belonged to the source and must not be dispatched by the caller. By then
// a whole transfer may have run and the source may be closed.
BOOL CTwain::ProcessMessage(MSG& msg) {
  if (m_state < 5) return FALSE;
  TwEvent event{&msg, 0};
  const TwUInt16 rc = Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  switch (event.TWMessage) {
    case MSG_XFERREADY:
      m_state = 6;
      TransferImages();
      break;
    case MSG_CLOSEDSREQ:
    case MSG_CLOSEDSOK: CloseSource(); break;
    default: break;
  }
  return rc == TWRC_DSEVENT;
}

void CTwain::TransferImages() {
  while (m_state == 6) {
    TwImageInfo info{};
    // Without image info the loop ends in state 6, and the reset below discards what is pending.
    if (Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) break;
    m_state = 7;
    HANDLE dib = nullptr;
    const TwUInt16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (rc == TWRC_XFERDONE && dib != nullptr) {
      CopyImage(dib, info);
      if (m_nImages > 0) --m_nImages;
    } else if (rc != TWRC_CANCEL) {
      OnError(DAT_IMAGENATIVEXFER, MSG_GET, rc);
    }
    // Sent after a failed or cancelled transfer too. The count starts at 0, so a call that does
    // not fill it in ends the loop.
    TwPendingXfers pending{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    m_state = pending.Count != 0 ? 6 : 5;
    if (m_state == 6 && m_nImages == 0) break;   // as many as were asked for: the rest is dropped
  }
  if (m_state >= 6) {
    TwPendingXfers pending{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    m_state = 5;
  }
  // one acquisition at a time: the source is closed again
  CloseSource();
}
