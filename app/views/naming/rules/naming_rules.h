// The capture naming rules that need no window: the name stamps, the record file names with their
// counter and collision forms, the sample name the naming dialogs show, the offered file types, the
// check of a typed name or prefix before it becomes part of a path, and the stored record settings
// with their limits.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace zv {
class ProfileReader;
}

namespace zv::naming {

// The longest path written: 260 characters with the terminating zero.
constexpr size_t kMaxPathChars = 259;
// Name-format index 4 (and every index above 3) numbers the names "%04u".
constexpr int kCounterFormat = 4;

// The stamp of a name: index 0..3 the local time by "%y%m%d%H%M%S", "%Y%m%d%H%M%S",
// "%y-%m-%d-%H-%M-%S", "%Y-%m-%d-%H-%M-%S"; above 3 "%04u" of number. Empty when the time cannot be
// formatted (or the index is negative).
std::u16string Stamp(int format_index, const std::tm& local_time, unsigned number);

// Why a name part (a prefix, a title, a typed file name) cannot go into a path.
enum class NameFault {
  kNone,
  kEmpty,          // nothing but blanks
  kBadCharacter,   // one of \ / : * ? " < > | or a control character
  kDots,           // "." or ".." (or only dots)
  kReserved,       // a device name of the system: CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9
  kTrailing,       // ends with a dot or a blank, which the file system drops
};
// allow_empty: an empty prefix is fine (the name is then the stamp alone).
NameFault CheckNamePart(const std::u16string& part, bool allow_empty);
// The English text of a fault, for the refusal's message.
const char16_t* NameFaultText(NameFault fault);

// Blanks (space, tab, CR, LF) removed on both sides.
std::u16string Trim(const std::u16string& text);

// The record settings of the "Record" section with the limits applied when read.
struct RecordSettings {
  std::u16string folder;         // "Path", trimmed; empty: the default folder
  std::u16string title;          // "Title", trimmed
  int format = kCounterFormat;   // "Format", 0..4
  bool avi = false;              // "Ext": 0 SER, 1 AVI
  bool show_rename = false;      // "ShowRenameDlg"
  bool limit_time = false;       // "bLimitTime"
  int time_limit = 60;           // "LimitTime", 1..36000 seconds
  bool limit_frames = false;     // "bLimitFrame"
  int frame_limit = 1000;        // "LimitFrame", 1..1000000
};
RecordSettings ReadRecordSettings(const ProfileReader& profile);
// A stored limit: below 1 reads as 1 (a limit that is switched on never means "none"), above high
// as high.
int ClampLimit(int stored, int high);

// The record counter of the process: 0 at start, only grows, never stored.
struct RecordCounter {
  unsigned value = 0;
};

using ExistsFn = std::function<bool(const std::u16string& path)>;

// The outcome of a name operation: the full path, or empty with the reason.
struct NameResult {
  std::u16string path;
  std::u16string error;   // English reason when path is empty
  bool ok() const { return !path.empty(); }
};

// The name of the next recording without its extension, before the rename dialog:
// counter formats "<title>-%04u" / "%04u" with the counter advanced to the first number whose file
// (with extension) is free; time formats "<title>-<stamp>" / "<stamp>" (their collisions are
// settled by FreeRecordPath). Empty when the stamp cannot be formatted or the path would not fit.
std::u16string NextRecordBase(const std::u16string& folder, const RecordSettings& settings, const std::tm& now,
                              RecordCounter& counter, const ExistsFn& exists);
// folder\base.ext, or the first folder\base(n).ext (n = 1, 2, ...) that is free; refuses a base that
// is not a valid name and a path over 259 characters (never cut short).
NameResult FreeRecordPath(const std::u16string& folder, const std::u16string& base, bool avi, const ExistsFn& exists);

// The sample a naming dialog shows: "<prefix>-<stamp>.<ext>" or "<stamp>.<ext>"; index 4 shows
// "0001" whatever the counter. Empty when the stamp cannot be formatted.
std::u16string SampleName(const std::u16string& prefix, int format_index, const std::u16string& ext,
                          const std::tm& now);

// One record of the image-codec library's format list as the file-type list sees it.
struct CodecFormat {
  std::u16string extension;
  uint8_t caps28 = 0;   // byte at offset 28
  uint8_t caps32 = 0;   // byte at offset 32
};
// The types a picture can be saved as: the library's order, each with byte 28 >= 0x80 and bit 0x10
// of byte 32, then "fit" in astronomy mode.
std::vector<std::u16string> SaveFormatList(const std::vector<CodecFormat>& formats, bool astronomy);
// The type list of a naming dialog: with the raw flag only "fit" (astronomy) or "dng", else the list.
std::vector<std::u16string> NamingTypeList(const std::vector<CodecFormat>& formats, bool astronomy, bool raw);
// The entry equal to ext ignoring case, else 0 (the first); -1 for an empty list.
int SelectType(const std::vector<std::u16string>& types, const std::u16string& ext);

// A typed unsigned number within low..high: the value, or -1 when the text is not wholly decimal
// digits and -2 when out of range.
long long ParseBoundedUnsigned(const std::u16string& text, long long low, long long high);

}   // namespace zv::naming
