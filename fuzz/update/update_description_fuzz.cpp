// Any bytes as the update description a server sends, after a first line with the running version:
// the choice is consistent (a download names a plain setup and 32 digest characters, a version newer
// than the running one) and the client's follow-on checks take what it chose.
#include <string>

#include "app/shell/update/update_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > zv::update::kMaxDescriptionBytes) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t line = bytes.find('\n');
  const std::string current = line == std::string::npos ? "1.0" : bytes.substr(0, line);
  const std::string description = line == std::string::npos ? bytes : bytes.substr(line + 1);
  const zv::update::UpdateChoice choice = zv::update::ChooseUpdate(description, current);
  if (choice.kind == zv::update::UpdateChoice::kDownload) {
    if (!zv::update::SetupNameValid(choice.setup) || choice.md5.size() != 32) __builtin_trap();
    if (!zv::update::VersionOlder(current, choice.new_version)) __builtin_trap();
    (void)zv::update::Md5FromHex(choice.md5);
  }
  (void)zv::update::BaseAddress(description);
  (void)zv::update::VersionMatch(current.substr(0, 64), description.substr(0, 64));
  return 0;
}
