// The record of temporaries (temp_journal.h) for Win32 writers: the folder is a Windows path, the
// temporaries those GetTempFileNameW names there with a prefix ("<prefix><hex>.tmp").
#pragma once

#include <windows.h>

#include <string>

#include "shared/temp_journal.h"

namespace zv {

// The record of the temporaries GetTempFileNameW(folder, prefix) makes: prefix (three letters or so,
// no wildcard) then any name ending in ending.
inline TempRecord RecordSystemTempNames(const WCHAR* folder, const char* prefix, const char* ending = ".tmp") {
  std::string unix_folder;
  if (char* name = ::wine_get_unix_file_name(folder)) {
    unix_folder = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
  }
  while (unix_folder.size() > 1 && unix_folder.back() == '/') unix_folder.pop_back();
  return TempRecord(unix_folder,
                    unix_folder.empty() ? std::string() : literal_pattern(prefix) + "*" + literal_pattern(ending));
}

}   // namespace zv
