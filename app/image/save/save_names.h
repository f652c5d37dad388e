// The text rules of the save and rename dialogs: file-type filters and their patterns, the
// extension kept in step with the chosen type, and the names the rename dialogs accept.
#pragma once

#include <string>
#include <vector>

namespace savenames {

// The pattern part of each of the first `count` filters of a filter string ("desc\0pattern\0..."),
// in upper case; `length` is the string's length in characters, its end stops the walk.
std::vector<std::u16string> filter_patterns(const char16_t* filters, size_t length, size_t count);

// Empty patterns match everything; otherwise each ";"-separated pattern's text after its first "."
// (the whole pattern without one) is compared with the extension, ignoring letter case.
bool matches_filter_pattern(const std::u16string& extension, const std::u16string& patterns);

// The 1-based filter for a proposed name: its extension's first matching filter, else 1; for an empty
// name the given extension's (or, when that is empty, the last-used extension's) first match, else 1.
int initial_filter_index(const std::u16string& proposed_name, const std::u16string& given_ext,
                         const std::u16string& last_ext, const std::vector<std::u16string>& patterns);

// The first extension of a filter's patterns: after the first "." up to the first ";", empty when
// there is no ".".
std::u16string first_extension(const std::u16string& patterns);

// The name (without its folder) with its extension replaced by the filter's first extension in lower
// case when it does not match the filter's patterns (appended when it has none). A filter whose
// extension holds a wildcard ("*.*") leaves the name as it is.
std::u16string name_for_type(const std::u16string& name, const std::u16string& patterns);

// White space (as iswspace counts it for these characters) removed at both ends.
std::u16string trim(const std::u16string& text);

// Whether a file name typed into a rename dialog may be used: not empty after trimming, no path
// separator or other character a file name cannot hold, not a device name (CON, NUL, COM1, ...,
// with or without an extension), not only dots.
bool is_acceptable_file_name(const std::u16string& name);

// A path's file name split into the name without its extension and the extension with its dot.
void split_file_name(const std::u16string& path, std::u16string* name, std::u16string* extension);

}   // namespace savenames
