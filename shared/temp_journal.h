// The record of temporary files being written, so that those a killed writer leaves behind are
// removed when the program next starts. A writer keeps a record for as long as its temporary file may
// exist: the folder it writes in and the name (or the wildcard pattern of names, for temporaries named
// by the system) of its temporary. The record lives in a folder of the program's own and stays locked
// while its writer runs; a record nobody holds belongs to a writer that died, and its temporaries go.
#pragma once

#include <string>

namespace zv {

// The folder of the records: $ZV_TEMP_JOURNAL when set, else zoltview/temps under the user's state
// folder ($XDG_STATE_HOME, or ~/.local/state).
std::string temp_journal_folder();

class TempRecord {
 public:
  // Records that files named name_pattern (an exact name, or a pattern with * and ?) may be left in
  // folder (a Unix path) until this record is destroyed. Without a journal folder the record is
  // simply not kept: writing goes on as before.
  TempRecord(const std::string& folder, const std::string& name_pattern);
  ~TempRecord();
  TempRecord(const TempRecord&) = delete;
  TempRecord& operator=(const TempRecord&) = delete;

 private:
  std::string path_;
  int fd_ = -1;
};

// name as a pattern that matches it alone (its *, ?, [ and \ escaped).
std::string literal_pattern(const std::string& name);

// Removes the temporaries of every record whose writer is gone, and the records: a file goes only when
// it is a regular file in the recorded folder whose name matches the record and, for a pattern, that
// was last written after the record was made. Returns how many files were removed.
int remove_stale_temps();

}   // namespace zv
