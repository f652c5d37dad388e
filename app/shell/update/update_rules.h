// The update client's rules (portable): version order and patterns, the description's choice of a
// setup, the age of a download record, setup names and digests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zv::update {

// A download record stays valid this long after its download ended.
constexpr int64_t kRecordLifetimeSeconds = 201600;   // 56 hours
// The largest description and setup the client accepts.
constexpr uint64_t kMaxDescriptionBytes = 1u << 20;
constexpr uint64_t kMaxSetupBytes = 512ull << 20;

// a is older than b: dot-separated numbers compared one by one; when either is used up, the rests
// compare as text (1.2 older than 1.2.1; 1.2.0 not older than 1.2; equal versions not older).
bool VersionOlder(const std::string& a, const std::string& b);
// Wildcard match over the whole version: "*" any run (also none), "?" one character.
bool VersionMatch(const std::string& pattern, const std::string& version);

// A record written at `written` (seconds since 1970) is used at `now` only while it is younger than
// the lifetime and not dated in the future.
bool RecordCurrent(int64_t written, int64_t now);

// A value of the download record as read back from the registry: its type (1 a string, 2 a string
// with variables, 4 a 32-bit number) and the bytes stored.
struct StoredValue {
  uint32_t type = 0;
  std::string bytes;
};
// The longest string value the client reads back, in UTF-16 units with its terminator.
constexpr size_t kStoredTextUnits = 260;
// The record's values read back: texts up to their first NUL and the time it was written.
struct StoredRecord {
  std::u16string version, md5, setup;
  uint32_t written = 0;
};
// The record when every value is sound: strings of whole UTF-16 units that end in their terminator
// (or are empty) and fit kStoredTextUnits, a number of four bytes at most (fewer are the low bytes),
// and the record current at `now` (RecordCurrent); nothing otherwise.
std::optional<StoredRecord> ReadStoredRecord(const StoredValue& version, const StoredValue& md5,
                                             const StoredValue& setup, const StoredValue& written, int64_t now);

// A plain file name: not empty, no path separator, no drive, no "..".
bool SetupNameValid(const std::string& name);
// The address up to and including its last "/"; nothing when it has none.
std::optional<std::string> BaseAddress(const std::string& url);
// 32 hexadecimal digits as 16 bytes.
std::optional<std::array<uint8_t, 16>> Md5FromHex(const std::string& text);

// What the description asks for, given the running version.
struct UpdateChoice {
  enum Kind { kBadDescription, kNeedNot, kDownload } kind = kBadDescription;
  std::string new_version;   // the root's ver
  std::string setup, md5;    // the incremental setup when one matched, else the whole setup
  bool incremental = false;
};
// The description: a root element `version` with ver, md5 (32 digits) and setup, and children whose
// ver patterns pick an incremental setup for the running version (the last match wins).
UpdateChoice ChooseUpdate(const std::string& description, const std::string& current_version);

}   // namespace zv::update
