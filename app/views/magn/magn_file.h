// The application's magnification table on disk: the per-user ".magn" file, read at start-up and
// written at exit and after every edit, and the table's operations the rest of the program calls.
#pragma once

#include <windows.h>

#include <string>

#include "app/views/magn/magn_table.h"

namespace zv {
// wParam non-zero: the entries changed (lists of names are rebuilt); 0: only the current index.
constexpr UINT WM_SCOPE_MAGNCHANGED = 1138;
}   // namespace zv

namespace zv::magn {

// The table of the application object (1024 entries and the current index).
MagnTable& AppMagnTable();

// The folder names below the local application data folder (company, then application), UTF-8, from
// the product configuration; set before the first load or save.
void SetMagnFolderNames(const std::string& company, const std::string& application);

// <local application data>\<company>\<application>\<program name>.magn (the program's own folder when
// the shell has no local folder), with the folder chain created when asked; empty when the program's
// path cannot be had.
std::u16string MagnFilePath(bool create_folders);

// Reads the file into table (empty table, index -1 on any failure); false when it was not read.
bool MagnReadFile(MagnTable& table, LPCWSTR path);
// Writes the table and index: to a new file beside the target, replacing the target only when every
// byte was written, so that a failed save leaves the old file as it was.
bool MagnWriteFile(const MagnTable& table, int32_t index, LPCWSTR path);
// Tells the user that the file could not be saved (the program's "could not be saved" message).
void ReportMagnSaveFailure(LPCWSTR path);

}   // namespace zv::magn

// Start-up (microscope mode): the table from the file.
void MagnLoadTable();
// Exit and every edit: the table to the file; nothing is written when the folder or file cannot be
// made, and a save that fails says so (ReportMagnSaveFailure).
void MagnSaveTable();
const zv::magn::MagnEntry* MagnGetCurrent();
// The current entry's pixels per metre scaled by b / a (0 without a current entry).
double MagnGetPixelSize(int32_t a, int32_t b);
BOOL MagnHasName(const WCHAR* name);
BOOL MagnHasRoom();
// Appends an entry, saves the table and posts WM_SCOPE_MAGNCHANGED (1, 0) to the main window;
// nothing when the table is full.
void MagnAddEntry(double pixels_per_metre, const WCHAR* name);
void MagnSetCurrent(int32_t index);
