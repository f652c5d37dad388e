// Reads arbitrary bytes as a network camera's instance record, as the network-camera library hands it
// to the program: its texts stay within their fields, every available parameter has an ordered range
// holding its default, the record written back reads the same, and the pane's device kind and routing
// of every parameter id take the record's flags.
#include <cstdint>
#include <vector>

#include "app/camera/pane/rules/pane_rules.h"
#include "platform/zoltnam/instance_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zoltnam::InstanceRecord record = zoltnam::ParseInstance(data, size);
  for (const std::u16string* text : {&record.name, &record.serial}) {
    if (text->size() > zoltnam::kInstanceTextUnits) __builtin_trap();
    for (char16_t c : *text)
      if (c == 0) __builtin_trap();
  }
  for (const zoltnam::InstanceParam& p : record.params) {
    if (p.unavailable != 0 && p.unavailable != 1) __builtin_trap();
    if (p.unavailable && (p.min != 0 || p.max != 0 || p.def != 0)) __builtin_trap();
    if (!p.unavailable && (p.min > p.max || p.def < p.min || p.def > p.max)) __builtin_trap();
  }
  zoltnam::InstanceRecord fitting = record;   // the writer keeps 63 units of each text and its NUL
  if (fitting.name.size() > 63) fitting.name.resize(63);
  if (fitting.serial.size() > 63) fitting.serial.resize(63);
  std::vector<uint8_t> bytes(zoltnam::kInstanceSize);
  zoltnam::WriteInstance(record, bytes.data());
  const zoltnam::InstanceRecord again = zoltnam::ParseInstance(bytes.data(), bytes.size());
  if (again.name != fitting.name || again.serial != fitting.serial || again.flags != record.flags) __builtin_trap();
  for (unsigned i = 0; i < zoltnam::kInstanceParamCount; ++i) {
    const zoltnam::InstanceParam &a = again.params[i], &b = record.params[i];
    if (a.unavailable != b.unavailable || a.min != b.min || a.max != b.max || a.def != b.def) __builtin_trap();
  }
  const int kind = zv::pane::DeviceKindForSource(2, false, record.flags, 0);
  (void)kind;
  for (unsigned id = 0; id < zv::pane::kNetParamCount + 2; ++id) {
    (void)zv::pane::RouteNetParam(id, record.flags, false);
    (void)zv::pane::RouteNetParam(id, record.flags, true);
  }
  return 0;
}
