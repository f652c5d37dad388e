// Image stacking of a video file (template 1091): the network-camera SDK decodes the file and pushes
// its frames on its own thread; the first frame is the reference, every later one is registered onto
// it and summed, and the result is the mean.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/image/core/dib.h"
#include "platform/afx/afxdialog.h"
#include "platform/zoltnam/zoltnam.h"

// The SDK calls the dialog relies on (the program binds them at start-up; tests give their own).
struct StackingSdk {
  decltype(&::Zoltnam_Open) open;
  decltype(&::Zoltnam_get_Duration) duration;
  decltype(&::Zoltnam_StartPushMode) start_push;
  decltype(&::Zoltnam_get_Pos) position;
  decltype(&::Zoltnam_Stop) stop;
};

// Registers a frame onto the reference in place: 0 or more on success.
using StackingAlignFn = int (*)(uint8_t* frame, const uint8_t* reference, int width, int height);

class CStackingDlg : public CDialog {
 public:
  CStackingDlg(const WCHAR* path, const StackingSdk& sdk, CWnd* parent = nullptr);
  ~CStackingDlg() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  // The mean of the stacked frames, owned by the caller; null when it cannot be allocated.
  PackedDib* CreateResultDib() const;
  // The frame callback's work (on the SDK's thread).
  void OnFrame(const void* pixels, const BITMAPINFOHEADER* frame);
  uint32_t Stacked() const { return stacked; }
  StackingAlignFn align = nullptr;   // registration; tests replace it

 protected:
  LRESULT OnStackState(WPARAM wParam, LPARAM lParam);
  void FinishStacking();
  void StopStream();
  void AddFrame(const uint8_t* rows);
  CString path;
  StackingSdk sdk;
  void* stream = nullptr;
  std::vector<uint8_t> reference, work;
  std::vector<int32_t> sumRed, sumGreen, sumBlue;
  BITMAPINFOHEADER header{};
  uint32_t stacked = 0;
  int32_t duration = 100;
  bool finished = false;
  DECLARE_MESSAGE_MAP()
};

// The stack's progress in percent (0..100) for a position and a duration; a duration of 0 or less is
// unknown and counts as 100.
int StackingPercent(int32_t position, int32_t duration);
