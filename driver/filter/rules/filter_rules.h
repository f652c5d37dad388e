// The driver filter's portable rules: the DirectShow exposure steps, camera ids and their prefixes,
// camera-interface device paths, numbering of duplicate display names, the RGB24 frame size and the
// guide box's pulse report. No Win32 here, so all of it is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::filter {

// ---- Exposure steps: step n stands for 2^n seconds, n from -19 to 11 --------------------------------

constexpr int kMinExposureStep = -19;
constexpr int kMaxExposureStep = 11;

// The step of an exposure time in microseconds: the shortest step not below the time (11 above the
// longest).
int ExposureStepOfTime(uint32_t microseconds);
// The exposure time of a step, false when the step has none that the camera's unsigned 32-bit exposure
// argument can carry (below -19, or 13 and above).
bool ExposureTimeOfStep(long step, uint32_t* microseconds);

// ---- Camera ids -----------------------------------------------------------------------------------

// The device interface class of the cameras, as the text that ends each camera's WinUSB path.
inline constexpr char16_t kCameraInterfaceClass[] = u"{05476310-0000-0000-0000-000000000000}";
// Where the camera object keeps its settings when the id's prefix asks for stored settings.
inline constexpr char16_t kSettingsBase[] = u"Software\\BRENORCAM\\dshow";

enum class CameraIdKind : uint8_t { KernelDriver, WinUsb, Simulated };

struct ParsedCameraId {
  std::u16string id;     // without the prefix character
  bool storedSettings;   // "$" and "!": under kSettingsBase
  bool tempTint;         // white balance by temperature and tint (else RGB gains)
  CameraIdKind kind;
  uint16_t productId;   // 0 for simulated ids, whose model name is simulatedModel
  std::string simulatedModel;
};

// Takes the optional prefix ("$", "!", "@") off and parses the id: "\\?\usb#vid_xxxx&pid_xxxx..." (a
// WinUSB path), "sim:<model>-<n>" (a simulated camera) or "<instance>-<product id in hex>". False for
// an empty text, an id in none of the forms or a product id of 0.
bool ParseCameraId(const std::u16string& text, ParsedCameraId* out);

// The vendor and product id of "\\?\usb#vid_%04hx&pid_%04hx...": false unless both parse.
bool ParseUsbIds(const std::u16string& path, uint16_t* vendorId, uint16_t* productId);

// A device interface path of the camera class: its product id (nonzero) and its camera id (the path
// before the last "#"). False for another class (compared exactly), a product id of 0, or a path or id
// too long for the camera list's records (263 and 63 characters): a cut id could not be opened.
bool MatchDevicePath(const std::u16string& path, uint16_t* productId, std::u16string* id);

// The kernel-driver id "%u-%04x" of an instance and a product id.
std::u16string KernelCameraId(unsigned instance, uint16_t productId);

// Display names of a camera list: a name shared by several cameras gets " #1", " #2", ... in list
// order; a name of its own stays bare.
std::vector<std::u16string> NumberDuplicateNames(const std::vector<std::u16string>& names);

// ---- Media -------------------------------------------------------------------------------------------

// Bytes of a bottom-up RGB24 frame with rows padded to 4 bytes.
constexpr uint32_t Rgb24ImageSize(uint32_t width, uint32_t height) {
  return (width * 24 + 31) / 32 * 4 * height;
}

// Raw frames: the sensor's samples, one a pixel, rows from the top without padding, in bytes of
// `sampleBytes` (1, or 2 little-endian words).
constexpr uint32_t RawImageSize(uint32_t width, uint32_t height, uint32_t sampleBytes) {
  return width * height * sampleBytes;
}

// Turns `count` raw samples of `fromBytes` each into samples of `toBytes` each: bytes widen to words
// as they are; words of `significantBits` narrow to their top eight of those bits. `in` and `out` may
// be the same buffer.
void ConvertRawSamples(const uint8_t* in, uint32_t fromBytes, uint32_t significantBits, uint8_t* out, uint32_t toBytes,
                       size_t count);

// The time between frames a video format claims, in 100-ns units: the resolution's fastest frame
// (maxFps; 0 for a table without rates, taken as 30) unless the exposure is longer, which then paces
// the frames. A frame rate of 10.6 at 94 ms is 940,000, not the 333,333 of 30 frames a second.
constexpr int64_t FrameInterval(uint32_t maxFps, uint32_t exposureUs) {
  const int64_t fastest = 10000000 / (maxFps ? maxFps : 30);
  const int64_t exposed = static_cast<int64_t>(exposureUs) * 10;
  return exposed > fastest ? exposed : fastest;
}

// ---- Guide box ---------------------------------------------------------------------------------------

// The HID output report that starts a guide pulse: report id 3, 0x82 + direction, the duration's low and
// high byte. False for a direction outside 0..4 (the four guide directions and stop), which would form
// another request code. Durations above 65535 ms are clamped to what the report carries.
bool MakeGuideReport(int direction, uint32_t milliseconds, uint8_t report[4]);

// The input report 5 the guide box answers with (its report id, then the state byte), as read into a
// buffer of size bytes: true while a pulse runs. False for a shorter report or one of another id.
constexpr uint8_t kGuideStateReport = 5;
bool GuideBoxGuiding(const uint8_t* report, size_t size);

}   // namespace zv::filter
