// The trigger section's rules that need no window: the trigger exposure in its five fields (hours,
// minutes, seconds, milliseconds, microseconds), the sequence count, and the run state machine that
// decides how many frames to ask the camera for and when a run ends. The process-wide trigger mode
// and run state live here, since the live window reads them and the camera pane writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Trigger mode: 0 video (free run), 1 software trigger, 2 external trigger.
extern uint8_t g_TriggerMode;
// Run state: 0 idle, 1 Single waiting (software) or armed (external), 2 Loop, 3 recording, 4 Sequence.
extern int32_t g_TriggerState;

namespace zv::trigger {

enum Mode : uint8_t { kVideo = 0, kSoftware = 1, kExternal = 2 };
enum State : int32_t { kIdle = 0, kSingle = 1, kLoop = 2, kRecording = 3, kSequence = 4 };
// Frames asked for a continuous run; 0 stops the camera.
constexpr unsigned kContinuous = 0xFFFF;
constexpr unsigned kMaxSequence = 65534;

// The five fields in their order on the panel.
enum Field { kHours = 0, kMinutes, kSeconds, kMilliseconds, kMicroseconds };
using FieldTexts = std::array<std::u16string, 5>;

// The texts that show t microseconds; hours empty below a 1 h maximum, minutes empty below 1 min.
FieldTexts ShowTriggerExposure(uint64_t t, uint64_t max_exposure);

struct ExposureRead {
  enum Status { kOk, kInvalid, kOutOfRange } status = kOk;
  int field = -1;              // the first field that is not a number (read us, ms, h, m, s)
  uint64_t microseconds = 0;   // 0 unless kOk
};
// Empty fields count 0; a field that is not wholly decimal digits is invalid; the total must lie in
// min..max.
ExposureRead ReadTriggerExposure(const FieldTexts& fields, uint64_t min_exposure, uint64_t max_exposure);

struct CountRead {
  enum Status { kOk, kNotNumber, kOutOfRange } status = kOk;
  unsigned count = 0;
};
// The sequence count: an unsigned number of 1..65534.
CountRead ReadSequenceCount(const std::u16string& text);

// What the camera is asked for by a run.
class TriggerCamera {
 public:
  virtual ~TriggerCamera() = default;
  // Runs once the new state is set, before the frames are asked for: the section applies the gain and
  // the trigger exposure and tells the capture library the mode and state.
  virtual void BeforeTrigger() {}
  virtual void Trigger(unsigned frames) = 0;   // Zoltcam_Trigger(camera, frames)
};

// What the section must show after a frame or a stop.
struct RunEvent {
  bool ended = false;               // the run is over: caption back, controls for idle, countdown cleared
  int32_t ended_state = kIdle;      // which run ended (its button gets its caption back)
  bool sequence_complete = false;   // the time-left pane is emptied
  bool frame_rate_text = false;     // refresh the frame-rate text (external sequence reached its count)
};

// The runs of one trigger section. mode and state are the process-wide values (or a test's own).
class TriggerRuns {
 public:
  TriggerRuns(uint8_t& mode, int32_t& state, TriggerCamera& camera, bool single_frame_model)
      : mode_(mode), state_(state), camera_(camera), single_(single_frame_model) {}

  void SetSingleFrameModel(bool single) { single_ = single; }
  // Starts a run of the software trigger (Single, Loop, Record) or a sequence of count frames (both
  // trigger modes; external: arms the trigger). Returns the frames asked for.
  unsigned Start(int32_t run, unsigned count = 1);
  // Stops the running run by its button: the camera is told 0 frames.
  RunEvent Stop();
  // One frame arrived while the trigger mode is on.
  RunEvent OnFrame();

  unsigned frames_seen() const { return frames_; }
  unsigned sequence_count() const { return count_; }

 private:
  uint8_t& mode_;
  int32_t& state_;
  TriggerCamera& camera_;
  bool single_;
  unsigned frames_ = 0;
  unsigned count_ = 0;
};

// The frame handler the live window calls for each frame while the trigger mode is on: the trigger
// section registers itself (null: no section, nothing happens).
class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  virtual void OnFrame() = 0;
};
void SetFrameHandler(FrameHandler* handler);
void OnTriggerFrame();

}   // namespace zv::trigger
