/*
 * Keeps a small locked file for each writer of temporaries and uses the lock to tell live writers
 * from dead ones. TempRecord creates the file, locks it and writes the folder and name pattern
 * into it; its destructor removes it. When a process dies the kernel drops its lock but the file
 * stays, so remove_stale_temps treats a record it can lock as abandoned, deletes the matching
 * temporaries and then the record.
 */
#include "shared/temp_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zv {
namespace {

constexpr char kRecordPrefix[] = "temp-";

// Creates each leading part in turn: "/a/b" makes "/a", then "/a/b". Parts that already exist
// count as made.
bool make_folders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// write may take only part of the text, so the loop goes on from where it stopped.
bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool newer_or_same(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// The temporaries of one stale record: its folder and name pattern on two lines.
int remove_recorded(int record_fd, const struct stat& record) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(record_fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  // A folder name containing a newline would give three lines, and such a record is refused as
  // well.
  const size_t first = text.find('\n');
  const size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
  if (second == std::string::npos || second + 1 != text.size()) return 0;   // cut short: nothing is trusted
  const std::string folder = text.substr(0, first);
  const std::string pattern = text.substr(first + 1, second - first - 1);
  // Without a slash in the pattern, matches stay directly inside the folder.
  if (folder.empty() || pattern.empty() || pattern.find('/') != std::string::npos) return 0;
  // An escaped wildcard also counts here, so a name escaped by literal_pattern has to pass the
  // time test too.
  const bool exact = pattern.find_first_of("*?[") == std::string::npos;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    // FNM_PERIOD keeps a leading * from matching "." and "..", and FNM_CASEFOLD lets "zvp*.tmp"
    // match "ZVP1A.TMP".
    if (fnmatch(pattern.c_str(), entry->d_name, FNM_PERIOD | FNM_CASEFOLD) != 0) continue;
    const std::string path = folder + "/" + entry->d_name;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a FIFO
    // before the regular-file test turns it away.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A file still locked is in use by a writer of its own.
    const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      (exact || newer_or_same(st.st_mtim, record.st_mtim)) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ours && unlink(path.c_str()) == 0) ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

}   // namespace

// For example "a[1].tmp" becomes "a\[1].tmp"; the closing bracket is ordinary once the opening one
// is escaped.
std::string literal_pattern(const std::string& name) {
  std::string out;
  for (const char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// An empty result means no journal. A relative XDG_STATE_HOME or HOME is passed over, while
// ZV_TEMP_JOURNAL is used as given.
std::string temp_journal_folder() {
  if (const char* own = std::getenv("ZV_TEMP_JOURNAL"); own != nullptr && *own != 0) return own;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
    return std::string(state) + "/zoltview/temps";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return std::string(home) + "/.local/state/zoltview/temps";
  return {};
}

TempRecord::TempRecord(const std::string& folder, const std::string& name_pattern) {
  const std::string journal = temp_journal_folder();
  if (journal.empty() || folder.empty() || name_pattern.empty() || !make_folders(journal)) return;
  std::string name = journal + "/" + kRecordPrefix + "XXXXXX";
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and with it the
  // lock, which would make the record look live after its writer died.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  // Locked before anything is written: a record being made is never taken for a stale one.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !write_all(fd, folder + "\n" + name_pattern + "\n")) {
    unlink(name.c_str());
    close(fd);
    return;
  }
  path_ = std::move(name);
  // The descriptor stays open as long as the object, because closing it would release the lock.
  fd_ = fd;
}

TempRecord::~TempRecord() {
  if (fd_ < 0) return;
  // Unlinked before the lock is released; the other way round, a cleanup running at that moment
  // could take the finished record for a stale one.
  unlink(path_.c_str());
  close(fd_);
}

int remove_stale_temps() {
  const std::string journal = temp_journal_folder();
  if (journal.empty()) return 0;
  DIR* dir = opendir(journal.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> records;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, kRecordPrefix, sizeof kRecordPrefix - 1) == 0)
      records.push_back(journal + "/" + entry->d_name);
  closedir(dir);
  int removed = 0;
  for (const std::string& path : records) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      removed += remove_recorded(fd, st);
      // The record goes even when no temporary was removed or its text was refused, so it is not
      // examined again at the next start.
      unlink(path.c_str());
    }
    close(fd);
  }
  return removed;
}

}   // namespace zv
