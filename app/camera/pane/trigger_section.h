// The trigger section of the camera pane (device kind 8: the maker's camera whose model takes a
// software or external trigger): Snap and Record, the preview size, the still format, the gain, the
// video-mode exposure, and the trigger mode with its source, its exposure in five fields and the
// Single, Loop and Sequence runs. The runs themselves follow rules/trigger_rules.
#pragma once

#include <memory>
#include <string>

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/misc_sections.h"
#include "app/camera/pane/rules/trigger_rules.h"

class CCameraTriggerDlg : public CCameraBaseDlg {
 public:
  // Controls of template 1148.
  enum : int {
    kSnap = 1032,
    kRecord = 1036,
    kResolution = 1055,
    kFormat = 1060,
    kGain = 1053,
    kGainText = 1058,
    kVideoMode = 1059,
    kAutoExposure = 1048,
    kTarget = 1049,
    kTargetText = 1052,
    kExposure = 1051,
    kExposureButton = 1054,
    kTriggerMode = 1357,
    kSource = 1376,
    kHours = 1272,
    kMinutes = 1273,
    kSeconds = 1274,
    kMilliseconds = 1369,
    kMicroseconds = 1275,
    kHoursSpin = 1269,
    kMinutesSpin = 1270,
    kSecondsSpin = 1271,
    kMillisecondsSpin = 1276,
    kMicrosecondsSpin = 1057,
    kSingle = 1361,
    kLoop = 1362,
    kSequence = 1364,
    kCount = 1366,
    kCountSpin = 1367,
    kOptions = 1368,
    kVideoGroup = 1359,
    kTriggerGroup = 1360,
    kHoursLabel = 1370,
    kMinutesLabel = 1371,
    kSecondsLabel = 1372,
    kMillisecondsLabel = 1373,
    kMicrosecondsLabel = 1374,
  };

  explicit CCameraTriggerDlg(CameraDeviceState* state);
  ~CCameraTriggerDlg() override;

  void InitSection(const WCHAR* templateKey) override;
  void OnDeviceAttached() override;
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnParametersReloaded() override;
  // The trigger group's own rows over the section's width (see the definition).
  void LayoutControls() override;

  // The still format: 0 RGB, 1 raw ("CameraTrigger" "eCapture").
  int GetCaptureMode() const { return m_eCapture; }
  // The live window's report of one frame while the trigger mode is on.
  static void OnTriggerFrame();
  // The trigger exposure of the five fields; 0 when a field is not a number or the total lies outside
  // the camera's range (quiet: no message, the focus stays).
  uint64_t ReadTriggerExposure(bool quiet);

  // Whether the Record button shows the running recording's picture.
  bool RecordShowsRecording() const { return m_recordingPictures; }

 protected:
  struct RunCamera;   // the runs' view of the camera
  void OnSnap();
  void OnRecord();
  void OnSingle();
  void OnLoop();
  void OnSequence();
  void OnOptions();
  void OnVideoMode();
  void OnTriggerModeClicked();
  void OnSourceChange();
  void OnFormatChange();
  void OnResolutionChange();
  void OnTimeChange();
  void OnAutoExposure();
  void OnExposureButton();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  LRESULT OnExposureChanged(WPARAM, LPARAM);

  bool StartRun(int32_t run, unsigned count);
  void EndRun(const zv::trigger::RunEvent& e);
  void EnableTriggerControls();
  void UpdateModeControls();
  void ReadRanges();
  void ReloadExposure(bool apply);
  void SaveModeExposures();
  void ShowTriggerExposure(uint64_t t);
  void ShowRealExposure();
  void ShowGain(unsigned gain);
  void RestoreCaptions();
  void RefreshFrameRate();
  void Countdown(uint32_t seconds);
  uint32_t ModelFlags() const;
  bool SingleFrameModel() const { return (ModelFlags() & 0x200000u) != 0; }
  bool ExternalModel() const { return (ModelFlags() & 0x100000u) != 0; }
  bool SoftwareModel() const { return (ModelFlags() & 0x80000u) != 0; }
  void Refuse(int field, const std::u16string& text);

  int m_eCapture = 0;
  unsigned short m_gainMin = 0, m_gainMax = 0, m_gainDef = 0;
  unsigned m_expMin = 0, m_expMax = 0, m_expDef = 0, m_sliderMax = 0;
  unsigned m_videoExposure = 0, m_realShown = 0;
  CPaneIconButton m_snapButton, m_recordButton;
  bool m_recordingPictures = false;
  void ShowRecordPictures(bool recording);
  bool m_updating = false, m_quiet = false;
  std::u16string m_captions[3];   // Sequence, Loop, Single as the template has them
  std::unique_ptr<RunCamera> m_camera;
  std::unique_ptr<zv::trigger::TriggerRuns> m_runs;
  DECLARE_MESSAGE_MAP()
};
