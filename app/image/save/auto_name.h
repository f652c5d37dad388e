// Automatic file names for pictures saved without asking (quick save, captures, batch save): the
// base name from the capture time or a number, the extension, and the first name not yet taken.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace autoname {

// "Auto"/"filenameFormat": 0 to 3 are patterns of the capture time, 4 a four-digit number.
enum Format : int { kShortStamp = 0, kLongStamp = 1, kShortDashed = 2, kLongDashed = 3, kNumber = 4 };

// The longest path the program writes: 260 characters with the terminating zero.
constexpr size_t kMaxPath = 259;

// The application's number of the last numbered name; starts at 0 and is not saved.
struct Counter {
  unsigned value = 0;
};

// The base name: for kNumber "%04u" of number, or of the advanced counter when number is 0; else
// the time pattern applied to local_time (at most 256 characters). Empty when nothing results.
std::u16string base_name(int format, const std::tm& local_time, unsigned number, Counter& counter);

// The extension without its dot: raw frames "fit" in astronomy mode and "dng" otherwise, else "tft"
// when asked, else the default extension (without a leading dot).
std::u16string extension(bool raw, bool tft, bool astronomy, const std::u16string& default_ext);

struct Request {
  std::u16string folder;   // a trailing backslash is dropped
  std::u16string base;
  std::u16string ext;
};

// folder\base.ext, or the first folder\base(n).ext with n = 2, 3, ... that does not exist. Empty for
// an empty folder or base, or when the name would exceed kMaxPath characters (never cut short).
std::u16string free_name(const Request& request, const std::function<bool(const std::u16string&)>& exists);

}   // namespace autoname
