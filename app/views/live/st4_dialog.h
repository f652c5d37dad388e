// The ST4 test dialog of a live view: arrow buttons send a guide pulse of the chosen duration
// (100..60000 ms) through the camera's ST4 interface, stop ends a running pulse. Modeless, owned by
// the live view; the duration last used for a pulse is kept as "Settings" "St4DlgDuration".
#pragma once

#include "app/views/live/live_video.h"
#include "platform/afx/afxdlgs.h"

struct IZoltcamST4;

class CSt4Dlg : public CDialog {
 public:
  static constexpr unsigned kMinDuration = 100, kMaxDuration = 60000, kDefaultDuration = 2000;
  // graph: the live window's capture graph; slot: the owner's pointer, cleared when the window ends.
  CSt4Dlg(HVIDLINK graph, CWnd* parent, CSt4Dlg** slot);
  // Opens the dialog's window; false when the template is missing.
  BOOL Open();
  unsigned Duration() const { return m_duration; }
  // The stored duration, clamped to 100..60000.
  static unsigned StoredDuration();

  BOOL OnInitDialog() override;

 protected:
  void OnOK() override {}   // Enter in the duration does not close the dialog
  void OnCancel() override;
  void PostNcDestroy() override;
  void OnArrow(UINT id);
  void OnStop();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  // The camera's ST4 interface (released by the caller), or null.
  IZoltcamST4* St4() const;
  void EnableArrows(BOOL on);
  // The line under the arrows: what the last arrow or Stop did.
  void ShowStatus(const char* key, const char16_t* english);
  DECLARE_MESSAGE_MAP()

 private:
  HVIDLINK m_graph;
  CSt4Dlg** m_slot;
  unsigned m_duration;
  bool m_used = false;      // a pulse was sent with m_duration
  bool m_running = false;   // a pulse this dialog sent has not been seen ending
};
