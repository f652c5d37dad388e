// Any bytes as the four values of the download record read back from the registry (each: a type
// byte, a 16-bit length and that many bytes): a record is given only for sound values, its texts
// hold no NUL and fit what the client reads, and its time is current.
#include <algorithm>
#include <string>

#include "app/shell/update/update_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::update::StoredValue values[4];
  size_t at = 0;
  for (zv::update::StoredValue& v : values) {
    if (at + 3 > size) break;
    v.type = data[at];
    const size_t n = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    v.bytes.assign(reinterpret_cast<const char*>(data + at + 3), n);
    at += 3 + n;
  }
  const int64_t now = 1700000000;
  const auto record = zv::update::ReadStoredRecord(values[0], values[1], values[2], values[3], now);
  if (!record) return 0;
  for (const std::u16string* t : {&record->version, &record->md5, &record->setup})
    if (t->find(u'\0') != std::u16string::npos || t->size() >= zv::update::kStoredTextUnits) __builtin_trap();
  if (!zv::update::RecordCurrent(record->written, now)) __builtin_trap();
  // What the client does next with the texts (narrowed here to their low bytes).
  const auto narrow = [](const std::u16string& t) { return std::string(t.begin(), t.end()); };
  (void)zv::update::Md5FromHex(narrow(record->md5));
  (void)zv::update::SetupNameValid(narrow(record->setup));
  (void)zv::update::VersionOlder("4.0", narrow(record->version));
  return 0;
}
