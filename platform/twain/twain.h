// Image acquisition from a TWAIN source. The data source manager ("TWAINDSM.DLL") is looked for in the
// Windows folder, then beside the program, once per process; without it (the usual case under Wine)
// every operation answers FALSE quietly, the state stays 1 and the commands that need it stay
// disabled. States: 1 nothing loaded, 2 manager loaded, 3 manager open, 4 source open, 5 source
// enabled, 6 a transfer is ready, 7 transferring.
#pragma once

#include <windows.h>

#include "platform/twain/twain_protocol.h"

class CTwain {
 public:
  explicit CTwain(HWND owner = nullptr);
  virtual ~CTwain();
  CTwain(const CTwain&) = delete;
  CTwain& operator=(const CTwain&) = delete;

  // Loads and opens the manager for the owner window; FALSE when there is none.
  BOOL InitTwain(HWND owner);
  void ReleaseTwain();
  // A manager was found (the answer of the first look is kept for the process).
  static BOOL IsManagerAvailable();
  BOOL IsValidDriver() const { return m_entry != nullptr; }
  int GetState() const { return m_state; }
  BOOL SourceSelected() const { return m_bSourceSelected; }
  BOOL SourceEnabled() const { return m_state >= 5; }
  // What the Acquire and Select Source commands ask before enabling themselves.
  BOOL CanAcquire() const { return m_state >= 3; }

  // The manager's source selection dialog.
  BOOL SelectSource();
  BOOL OpenSource();
  void CloseSource();
  // Opens the source if needed, negotiates and enables it with its own user interface.
  BOOL Acquire(int images = 1);
  // Offers a message to the enabled source; TRUE when the source took it (then it is not dispatched).
  BOOL ProcessMessage(MSG& msg);

  // For tests and hosts with their own manager: the entry to use instead of loading the library
  // (null goes back to the library).
  static void SetManagerEntry(zv::twain::DsmEntryProc entry);

 protected:
  // Before enabling the source; FALSE stops the acquisition.
  virtual BOOL NegotiateCapabilities(int images);
  // One transferred image: a global block holding a packed DIB, which the hook now owns.
  virtual void CopyImage(HANDLE dib, const zv::twain::TwImageInfo& info);
  // A failed operation, with the manager's return code.
  virtual void OnError(zv::twain::TwUInt16 data, zv::twain::TwUInt16 message, zv::twain::TwUInt16 code);

  zv::twain::TwUInt16 Call(zv::twain::TwUInt32 group, zv::twain::TwUInt16 data, zv::twain::TwUInt16 message,
                           void* memory, bool to_source = true);
  void TransferImages();
  void DisableSource();

  HWND m_hOwner;
  zv::twain::DsmEntryProc m_entry = nullptr;
  zv::twain::TwIdentity m_app{}, m_source{};
  int m_state = 1;
  BOOL m_bSourceSelected = FALSE;
  int m_nImages = 1;
};
