// The application's layers, checked over the sources. app/shell is the top: nothing below it includes
// it or links its targets. app/common and app/image are the bottom and include nothing of the window
// modules. The includes between app's top folders form no cycle, nor those between the sub-folders of
// one top folder (app/views/view and app/views/frame; the files directly in a top folder, such as
// app/shell/main_frame.h, are its face and no sub-folder), so of any two one stands above the other.
// platform/, driver/ and shared/ include nothing of app/. No mutable global function pointer outside
// platform/ (nor a g_...Proc hook in app/) carries a call upward: the shell hands services down.
//
// Quoted includes are resolved as the compiler does: against the including file's folder first, then
// against the top of the tree, so "../../shell/main_frame.h" counts as much as "app/shell/main_frame.h".
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zv::layering {

// One breach of a rule. `key` is the line of the allow-list that lets it stand ("<rule> <file>
// <what>", where <what> is an included file, a build target or a variable's name); `where` says where
// it is ("file:line") and `detail` what it is, for the report. A cycle names in `keys` the includes of
// its edge with the fewest (all of which the allow-list needs to break it), `key` being the first.
struct Finding {
  std::string key;
  std::string where;
  std::string detail;
  std::vector<std::string> keys;
};

// A variable that holds a function pointer and can be changed: its name and line.
struct HookVariable {
  std::string name;
  int line = 0;
};

// The names that denote function pointer types (`typedef void (*Fn)(int);`, `using Fn = void (*)();`)
// and function types (`typedef void Fn(int);`), gathered over sources. Starts with the window
// system's own callback pointer types.
struct FunctionTypes {
  std::set<std::string> pointers;
  std::set<std::string> functions;
  FunctionTypes();
  void Gather(const std::string& source);
};

// The mutable function pointers of one source at namespace scope, `static` class members and
// `static` locals; `const` and `constexpr` pointers and declarations of functions are none.
std::vector<HookVariable> FindHookVariables(const std::string& source, const FunctionTypes& types);

// The verdict over a tree: the breaches the allow-list does not let stand, and the allow-list's
// entries that no breach needs any more (the include or variable went, or the include closes no cycle
// now), which are to be struck from it.
struct Verdict {
  std::vector<Finding> breaches;
  std::vector<std::string> stale;
};

// Checks the tree at `top`: app/, platform/, driver/ and shared/ for includes, every folder but
// platform/ for function pointers; build trees and hidden folders are skipped. The includes that
// `allowed` lets stand are left out of the include graph before its cycles are sought.
Verdict CheckTree(const std::filesystem::path& top, const std::vector<std::string>& allowed);

// The entries of an allow-list file: one a line, `#` starts a comment, blank lines skipped. Fails
// (returns false) when the file cannot be read.
bool ReadAllowList(const std::filesystem::path& file, std::vector<std::string>& entries);

// The allow-list's text without the lines of `entries` (comments and the other lines kept as they are).
std::string StrikeEntries(const std::string& list, const std::vector<std::string>& entries);

}   // namespace zv::layering
