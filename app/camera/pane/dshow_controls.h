// The standard camera controls of a DirectShow source, as the sections ask for them: the vidcap
// interfaces (ICameraControl, IVideoProcAmp) first, IAMCameraControl and IAMVideoProcAmp where the
// source lacks them or the property has no vidcap method. Properties are numbered as the IAM
// interfaces number them (camera control 4 exposure, 19 low-light compensation; video proc amp 0
// brightness .. 9 gain, 13 power-line frequency).
#pragma once

#include <windows.h>

struct ICameraControl;
struct IVideoProcAmp;
struct IAMCameraControl;
struct IAMVideoProcAmp;

class DshowCameraControl {
 public:
  HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps);
  HRESULT Get(LONG property, LONG* value, LONG* flags);
  HRESULT Set(LONG property, LONG value, LONG flags);
  void Release() { delete this; }
  ~DshowCameraControl();
  ICameraControl* vidcap = nullptr;
  IAMCameraControl* am = nullptr;
};

class DshowProcAmp {
 public:
  HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps);
  HRESULT Get(LONG property, LONG* value, LONG* flags);
  HRESULT Set(LONG property, LONG value, LONG flags);
  void Release() { delete this; }
  ~DshowProcAmp();
  IVideoProcAmp* vidcap = nullptr;
  IAMVideoProcAmp* am = nullptr;
};

// Null when the source offers neither interface; the caller releases what it gets.
DshowCameraControl* OpenCameraControl(void* graph);
DshowProcAmp* OpenProcAmp(void* graph);
