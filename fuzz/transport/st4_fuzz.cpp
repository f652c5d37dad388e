// The ST4 guide port's readers of outside bytes: a camera's guide socket through the bare transport
// over a back end whose system answers come from the fuzz input (system_answers.h), the guide box's
// state report, and the device interface paths by which both are found. The first byte picks the back
// end; two length-prefixed texts give the paths, the rest drives the port.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/core/transport/ezusb.h"
#include "driver/filter/rules/filter_rules.h"
#include "fuzz/transport/system_answers.h"

namespace {

std::u16string TextOf(fuzzsys::Input& in) {
  const size_t units = in.Next8();
  std::u16string text;
  for (size_t i = 0; i < units && !in.done(); ++i) text += static_cast<char16_t>(in.Next8() | in.Next8() << 8);
  return text;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsys::RegisterOpener();
  if (size < 1) return 0;
  fuzzsys::Input input{data + 1, size - 1};
  fuzzsys::g_input = &input;

  // The paths of the enumeration: the guide box by its USB ids, a camera by its class path.
  uint16_t vid = 0, pid = 0;
  const std::u16string box_path = TextOf(input);
  (void)zv::filter::ParseUsbIds(box_path, &vid, &pid);
  const std::u16string camera_path = TextOf(input);
  std::u16string camera_id;
  if (zv::filter::MatchDevicePath(camera_path, &pid, &camera_id) &&
      (pid == 0 || camera_id.size() > 63 || camera_path.compare(0, camera_id.size(), camera_id) != 0))
    __builtin_trap();
  zv::filter::ParsedCameraId parsed;
  zv::filter::ParseCameraId(camera_path, &parsed);

  // The guide box's state report as the device filled it, and a pulse's report.
  uint8_t report[4] = {input.Next8(), input.Next8(), 0, 0};
  (void)zv::filter::GuideBoxGuiding(report, input.Next8() % 3);
  const int direction = static_cast<int8_t>(input.Next8());
  if (zv::filter::MakeGuideReport(direction, input.Next32(), report) &&
      (report[0] != 3 || report[1] < 0x82 || report[1] > 0x86))
    __builtin_trap();

  // A camera's guide socket.
  CEzusbBase port(nullptr, data[0] & 1 ? u"fuzz:k0" : u"fuzz:w0");
  if (port.OpenDevice()) {
    for (int i = 0; i < 4 && !input.done(); ++i) {
      port.ST4PlusGuide(static_cast<int8_t>(input.Next8()), static_cast<int>(input.Next32() % 4000000));
      port.ST4PlusGuideState();
    }
  }
  fuzzsys::g_input = nullptr;
  return 0;
}
