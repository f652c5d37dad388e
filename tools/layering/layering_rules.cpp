/*
 * Checks the layering of a C++ source tree by reading its text, without compiling it. CheckTree
 * loads the sources, resolves their quoted includes and tests these against the folder rules and
 * for cycles; it also looks for shell names in build files. For function pointers it first gathers
 * type names from the loaded sources, then cuts each source's tokens into statements and picks out
 * mutable pointers with static lifetime. A broken rule yields a key: one on the allow-list is
 * marked as used, another becomes a breach, and list entries left unused are returned as stale.
 */
#include "tools/layering/layering_rules.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace zv::layering {
namespace {

// ---- Reading sources ----

bool ReadText(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  // On failure `text` keeps its old value, so callers must test the result first.
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

struct Token {
  std::string text;
  int line;
};

// The tokens of a C++ source without comments, preprocessor lines and the contents of literals (a
// string literal is the token "\"", a character literal "'").
std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> out;
  int line = 1;
  // Tells a '#' that opens a preprocessor line from one further along. Spaces and comments leave
  // it set; the first token clears it, and the next line break sets it again.
  bool line_start = true;
  size_t i = 0;
  const size_t n = s.size();
  // Stops on the line break without consuming it, so that the main loop counts the line. A
  // backslash before the break carries on to the next line, which skips a macro of several lines
  // as a whole.
  auto skip_to_eol = [&] {
    while (i < n && s[i] != '\n') {
      if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
        ++line;
        i += 2;
        continue;
      }
      ++i;
    }
  };
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      line_start = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      skip_to_eol();
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i += 2;
      // Line breaks inside the comment are counted, or the tokens after it would carry wrong line
      // numbers. A comment that is never closed pushes `i` past the end and stops the main loop.
      while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) {
        if (s[i] == '\n') ++line;
        ++i;
      }
      i += 2;
      continue;
    }
    if (c == '#' && line_start) {
      skip_to_eol();
      continue;
    }
    line_start = false;
    if (c == '"' || c == '\'') {
      // A raw string R"d( ... )d" ends at its own delimiter.
      if (c == '"' && !out.empty() && !out.back().text.empty() && out.back().text.back() == 'R' &&
          out.back().line == line && i > 0 && s[i - 1] == 'R') {
        // The R before the quote has already been emitted as an identifier. For R"x(a)x" the text
        // between quote and parenthesis is x, so the closing sequence searched for is )x" and a
        // plain quote inside the literal does not end it.
        size_t open = s.find('(', i);
        if (open != std::string::npos) {
          std::string end = ")" + s.substr(i + 1, open - i - 1) + "\"";
          size_t close = s.find(end, open);
          if (close == std::string::npos) close = n;
          for (size_t k = i; k < close && k < n; ++k)
            if (s[k] == '\n') ++line;
          i = std::min(n, close + end.size());
          // Overwrites the R token, so that the literal counts as one token. Its line is the one
          // where the literal ends.
          out.back() = {"\"", line};
          continue;
        }
      }
      int at = line;
      ++i;
      while (i < n && s[i] != c && s[i] != '\n') i += (s[i] == '\\' && i + 1 < n) ? 2 : 1;
      ++i;
      // Leaving out the contents keeps parentheses, semicolons and braces inside a literal from
      // upsetting the bracket counts of the functions below. A literal without a closing quote
      // ends at the line break.
      out.push_back({std::string(1, c), at});
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      out.push_back({s.substr(b, i - b), line});
      continue;
    }
    // Letters, dots and digit separators belong to the number, so 0x1F, 1.5f and 1'000 are one
    // token each. Otherwise the ' in 1'000 would open a character literal.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t b = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '\'')) ++i;
      out.push_back({s.substr(b, i - b), line});
      continue;
    }
    // The longest matching entry wins. ">>" has no entry and comes out as two ">" tokens, which
    // lets the angle count in DeclaredPointers close nested template arguments one by one.
    static const char* const kLong[] = {
        "::", "->", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "&&", "||", "<<=", ">>="};
    std::string op(1, c);
    for (const char* l : kLong) {
      size_t len = std::char_traits<char>::length(l);
      if (s.compare(i, len, l) == 0 && len > op.size()) op = l;
    }
    i += op.size();
    out.push_back({op, line});
  }
  return out;
}

// Looking at the first character is enough for tokens made by Tokenize. Keywords pass as well, so
// callers that care must rule them out themselves.
bool IsIdentifier(const std::string& t) {
  return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// Calling conventions that may stand between "(" and "*" in a function pointer declarator.
bool IsCallingConvention(const std::string& t) {
  static const std::set<std::string> k = {"__stdcall", "__cdecl",  "__fastcall", "__thiscall",        "WINAPI",
                                          "CALLBACK",  "APIENTRY", "WINAPIV",    "STDMETHODCALLTYPE", "PASCAL"};
  return k.count(t) != 0;
}

using Tokens = std::vector<Token>;

// Index of the token after the group that opens at `open` ("(" or "["), or the end.
size_t SkipGroup(const Tokens& t, size_t open, size_t end) {
  // One counter serves all three kinds of bracket. The token at `open` must be an opening one,
  // since the count has to rise before it can return to zero; a group that never closes yields
  // `end`.
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    const std::string& x = t[i].text;
    if (x == "(" || x == "[" || x == "{") ++depth;
    if (x == ")" || x == "]" || x == "}") {
      if (--depth == 0) return i + 1;
    }
  }
  return end;
}

// A raw function pointer declarator at `open` (a "(" of the statement's top level):
// "( [convention] * [const] name [::name] [[...]] ) (". Gives the name and whether the pointer is
// const; a function returning a function pointer ("(*get())(int)") is none.
bool PointerDeclarator(const Tokens& t, size_t open, size_t end, std::string& name, bool& is_const) {
  // For "(__stdcall *const Hook[2])(int)" this skips the convention, sees the star, sets is_const,
  // takes the name Hook and steps over [2]. The name is written before the last checks, so `name`
  // and `is_const` mean something only when the result is true.
  size_t i = open + 1;
  while (i < end && IsCallingConvention(t[i].text)) ++i;
  if (i >= end || t[i].text != "*") return false;
  ++i;
  is_const = false;
  while (i < end && (t[i].text == "const" || t[i].text == "volatile")) {
    if (t[i].text == "const") is_const = true;
    ++i;
  }
  if (i >= end || !IsIdentifier(t[i].text)) return false;
  name = t[i++].text;
  while (i + 1 < end && t[i].text == "::" && IsIdentifier(t[i + 1].text)) {
    name += "::" + t[i + 1].text;
    i += 2;
  }
  while (i < end && t[i].text == "[") i = SkipGroup(t, i, end);
  // In "(*get())(int)" a "(" stands here instead of the ")", which turns down a function that
  // returns a pointer.
  if (i >= end || t[i].text != ")") return false;
  ++i;
  // The parameter list must follow: "(*p)[3]" is a pointer to an array and gives false.
  return i < end && t[i].text == "(";
}

// The statement's tokens [b, e) up to its first "=" or brace initializer at top level.
size_t DeclaratorEnd(const Tokens& t, size_t b, size_t e) {
  int depth = 0;
  for (size_t i = b; i < e; ++i) {
    const std::string& x = t[i].text;
    if (x == "(" || x == "[") ++depth;
    if (x == ")" || x == "]") --depth;
    if (depth == 0 && (x == "=" || x == "{")) {
      // In "operator=" the sign is part of the name and starts no initializer.
      if (x == "=" && i > b && t[i - 1].text == "operator") continue;
      return i;
    }
  }
  return e;
}

// Function pointers a declaration statement [b, e) declares, with whether each is const.
void DeclaredPointers(const Tokens& t, size_t b, size_t e, const FunctionTypes& types,
                      std::vector<std::pair<HookVariable, bool>>& out) {
  // constexpr makes each pointer of the statement const. constinit only fixes how it is
  // initialised and leaves it writable, so it does not count.
  bool constexpr_seen = false;
  for (size_t i = b; i < e; ++i)
    if (t[i].text == "constexpr" || t[i].text == "constinit") constexpr_seen = t[i].text == "constexpr";
  // Declarators split at top-level commas: "Fn a = f, b;" declares two.
  std::vector<std::pair<size_t, size_t>> parts;
  {
    // Commas inside brackets or template arguments separate no declarators: "std::map<int, Fn> m"
    // stays one part because `angle` is 1 at its comma.
    int depth = 0, angle = 0;
    size_t from = b;
    for (size_t i = b; i < e; ++i) {
      const std::string& x = t[i].text;
      if (x == "(" || x == "[" || x == "{") ++depth;
      if (x == ")" || x == "]" || x == "}") --depth;
      if (depth == 0 && x == "<") ++angle;
      if (depth == 0 && x == ">" && angle > 0) --angle;
      if (depth == 0 && angle == 0 && x == ",") {
        parts.push_back({from, i});
        from = i + 1;
      }
    }
    parts.push_back({from, e});
  }
  // The type named before the first declarator, if it is a function pointer or function type.
  int typed = 0;   // 1: function pointer type, 2: function type
  bool leading_const = false;
  size_t first_decl = parts[0].first;
  {
    size_t end = DeclaratorEnd(t, parts[0].first, parts[0].second);
    for (size_t i = parts[0].first; i < end; ++i) {
      const std::string& x = t[i].text;
      // Stops before a parameter list, so that a pointer type used for a parameter is not taken
      // for the type being declared.
      if (x == "(") break;
      if (x == "const") leading_const = true;
      // A name followed by "::" merely qualifies another name and is passed over.
      if ((i + 1 >= end || t[i + 1].text != "::") && (types.pointers.count(x) || types.functions.count(x))) {
        typed = types.pointers.count(x) ? 1 : 2;
        // The first declarator starts after the type name. Later parts hold no type of their own,
        // so they start at their beginning and share `typed` and `leading_const`.
        first_decl = i + 1;
        break;
      }
    }
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    size_t db = p == 0 ? parts[0].first : parts[p].first;
    size_t de = DeclaratorEnd(t, db, parts[p].second);
    // A raw declarator "(*name)(...)" anywhere at the declaration's top level.
    bool raw = false;
    int depth = 0;
    for (size_t i = db; i < de; ++i) {
      const std::string& x = t[i].text;
      if (x == "(" && depth == 0) {
        std::string name;
        bool is_const = false;
        if (PointerDeclarator(t, i, de, name, is_const)) {
          // The recorded line is that of the opening parenthesis, which can differ from the name's
          // when the declarator is broken over lines.
          out.push_back({{name, t[i].line}, is_const || constexpr_seen});
          raw = true;
          break;
        }
      }
      if (x == "(" || x == "[") ++depth;
      if (x == ")" || x == "]") --depth;
    }
    if (raw || typed == 0) continue;
    // "Fn [const] name" / "FnType* [const] name", not followed by "(" (a function declaration).
    size_t i = p == 0 ? first_decl : db;
    bool is_const = leading_const || constexpr_seen;
    bool star = false;
    while (i < de && (t[i].text == "const" || t[i].text == "volatile" || t[i].text == "*" || t[i].text == "&")) {
      if (t[i].text == "*") {
        // A second star ends the loop with the star still current; the identifier test below then
        // drops the declarator. A reference is dropped the same way.
        if (star) break;
        star = true;
        // With a function type F, "const F* p" is a writable pointer, so the leading const is
        // forgotten at the star, while "F* const p" sets is_const again on the next round.
        is_const = constexpr_seen;   // const before the star is the pointee's
      } else if (t[i].text == "&") {
        break;
      } else if (t[i].text == "const") {
        is_const = true;
      }
      ++i;
    }
    if (i >= de || !IsIdentifier(t[i].text)) continue;
    if (typed == 1 && star) continue;    // a pointer to a function pointer
    if (typed == 2 && !star) continue;   // a function declared through its type
    std::string name = t[i].text;
    size_t k = i + 1;
    while (k + 1 < de && t[k].text == "::" && IsIdentifier(t[k + 1].text)) {
      name += "::" + t[k + 1].text;
      k += 2;
    }
    if (k < de && t[k].text == "(") continue;
    // After the name only an array bracket or the end may follow: "Fn table[4]" is recorded, while
    // other leftovers mean the statement is no plain variable.
    if (k < de && t[k].text != "[") continue;
    out.push_back({{name, t[i].line}, is_const});
  }
}

// Judges by the first word alone and rejects just the listed ones. Expressions therefore pass too,
// and DeclaredPointers sorts them out by finding no pointer declarator or known type in them.
bool StartsDeclaration(const std::string& x) {
  static const std::set<std::string> k = {"typedef", "using",   "friend",    "return",        "template",
                                          "public",  "private", "protected", "static_assert", "namespace",
                                          "goto",    "break",   "continue",  "case",          "default"};
  return k.count(x) == 0;
}

enum class Scope { kNamespace, kClass, kBody };

// Walks a source's statements and calls `seen` with each declaration statement [b, e) and its scope.
void ForEachStatement(const Tokens& t, const std::function<void(size_t, size_t, Scope)>& seen) {
  // The bottom entry is never popped, so scopes.back() stays valid even when a source has more
  // closing braces than opening ones.
  std::vector<Scope> scopes = {Scope::kNamespace};
  size_t begin = 0;
  int paren = 0;
  auto has_top = [&](size_t b, size_t e, const char* what) {
    int depth = 0;
    for (size_t i = b; i < e; ++i) {
      const std::string& x = t[i].text;
      // The comparison comes before the depth changes, which is what allows a search for "("
      // itself.
      if (depth == 0 && x == what) return true;
      if (x == "(" || x == "[") ++depth;
      if (x == ")" || x == "]") --depth;
    }
    return false;
  };
  // A macro written without a semicolon ("END_MESSAGE_MAP()") ends where its parentheses close.
  auto macro_ends = [&](size_t close) {
    // Without this the macro and the declaration after it would be read as one statement. It takes
    // a name without small letters at the statement's start, whose parentheses close at this very
    // token, with another identifier next.
    if (close != begin + 1 && begin + 1 < t.size() && t[begin + 1].text == "(") {
      const std::string& m = t[begin].text;
      bool upper = IsIdentifier(m) &&
                   std::none_of(m.begin(), m.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
      std::string name;
      bool is_const = false;
      return upper && SkipGroup(t, begin + 1, t.size()) == close + 1 && close + 1 < t.size() &&
             IsIdentifier(t[close + 1].text) && !PointerDeclarator(t, begin + 1, t.size(), name, is_const);
    }
    return false;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& x = t[i].text;
    if (x == "(" || x == "[") ++paren;
    // Clamped at zero, so a stray closing bracket cannot make later depths negative.
    if (x == ")" || x == "]") paren = std::max(0, paren - 1);
    // Everything within parentheses is passed over, so the semicolons of a for header and the
    // braces of a lambda argument split no statement.
    if (paren > 0) continue;
    if (x == ")" && macro_ends(i)) {
      begin = i + 1;
    } else if (x == ";") {
      // The range leaves out the semicolon and is empty for a lone ";", so `seen` has to cope with
      // b == e.
      seen(begin, i, scopes.back());
      begin = i + 1;
    } else if (x == ":" && i == begin + 1 && scopes.back() == Scope::kClass) {
      begin = i + 1;   // an access label
    } else if (x == "{") {
      // The linkage block extern "C" { is two tokens and the brace, because a string literal is a
      // single token. Its contents keep namespace scope.
      bool is_namespace = has_top(begin, i, "namespace") || (i == begin + 2 && t[begin].text == "extern");
      bool is_class = false;
      for (size_t k = begin; k < i; ++k)
        if (t[k].text == "class" || t[k].text == "struct" || t[k].text == "union" || t[k].text == "enum")
          is_class = true;
      // A "(" at top level makes it a function that merely returns such a type, as in "struct P
      // make() {", and its brace opens a body.
      is_class = is_class && !has_top(begin, i, "(");
      bool initializer = false;
      if (!is_namespace && !is_class) {
        if (DeclaratorEnd(t, begin, i) < i) {
          initializer = true;   // "= {" or "= x{"
        } else if (scopes.back() != Scope::kBody) {
          // "T name{...}" and "void (*name)(int){...}" initialise; anything else with "(" is a body.
          std::string name;
          bool is_const = false;
          bool pointer = false;
          for (size_t k = begin; k < i; ++k)
            if (t[k].text == "(" && PointerDeclarator(t, k, i, name, is_const)) pointer = true;
          // "Fn hook{f}" has a name right before the brace and no "(", so it initialises; "int f()
          // const {" has the "(" and opens a body.
          initializer = pointer || (!has_top(begin, i, "(") && i > begin && IsIdentifier(t[i - 1].text));
        }
      }
      if (initializer) {
        // Lands on the closing brace, and the loop's ++i steps past it. `begin` stays where it
        // was, so the declaration is reported whole at its semicolon.
        i = SkipGroup(t, i, t.size()) - 1;
        continue;
      }
      if (scopes.back() == Scope::kBody && !is_class) {
        // A block inside a function: its statements are the function's.
        scopes.push_back(Scope::kBody);
      } else {
        // A class inside a function gets class scope, so its plain members are judged as members
        // and not as locals.
        scopes.push_back(is_namespace ? Scope::kNamespace : is_class ? Scope::kClass : Scope::kBody);
      }
      begin = i + 1;
    } else if (x == "}") {
      if (scopes.size() > 1) scopes.pop_back();
      begin = i + 1;
    }
  }
}

// ---- The include graph ----

struct Include {
  std::string from;   // the including file, relative to the top
  int line;
  std::string to;   // the file it resolves to, relative to the top
  std::string spelled;
};

bool IsSource(const fs::path& p) {
  static const std::set<std::string> k = {".h",   ".hh",  ".hpp", ".hxx", ".c",  ".cc",
                                          ".cpp", ".cxx", ".inl", ".ipp", ".rc", ".rci"};
  return k.count(p.extension().string()) != 0;
}

// The slash has to follow the folder's name: "app/viewsx/a.h" is not under "app/views", and
// neither is the folder itself.
bool Under(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> out;
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) out.push_back(part);
  return out;
}

// The quoted includes of a source, resolved against its folder first and the top of the tree next.
void ReadIncludes(const std::string& rel, const std::string& text, const std::set<std::string>& files,
                  std::vector<Include>& out) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
    size_t q = line.find('"', i + 7);
    // A quote must be the first thing after the word, which leaves out includes in angle brackets.
    if (q == std::string::npos || line.find_first_not_of(" \t", i + 7) != q) continue;
    size_t e = line.find('"', q + 1);
    if (e == std::string::npos) continue;
    std::string spelled = line.substr(q + 1, e - q - 1);
    // From app/views/a.cpp, "../image/b.h" becomes app/image/b.h. Normalising matters because
    // `files` holds plain relative paths; a result that still begins with ".." has left the tree.
    std::string beside = (fs::path(rel).parent_path() / spelled).lexically_normal().generic_string();
    std::string from_top = fs::path(spelled).lexically_normal().generic_string();
    std::string to;
    if (beside.rfind("..", 0) != 0 && files.count(beside)) {
      to = beside;
    } else if (from_top.rfind("..", 0) != 0 && files.count(from_top)) {
      to = from_top;
    } else if (beside.rfind("..", 0) != 0 && Under(beside, "app") && spelled.rfind("..", 0) == 0) {
      to = beside;   // a relative include of app/ that names no file still says where it reaches
    } else if (Under(from_top, "app")) {
      // A path into app/ counts even when it names no file, so the layer rules still see the
      // dependency.
      to = from_top;
    } else {
      continue;
    }
    out.push_back({rel, number, to, spelled});
  }
}

// Folders of app/ at two depths: app/X, and app/X/Y for a file inside a sub-folder of app/X.
std::string TopFolder(const std::string& path) {
  auto p = Parts(path);
  return p.size() >= 3 ? p[0] + "/" + p[1] : std::string();
}
// app/views/tools/x.h gives app/views/tools, while app/views/x.h gives an empty string, which
// CheckTree reads as belonging to no folder at this depth.
std::string SubFolder(const std::string& path) {
  auto p = Parts(path);
  return p.size() >= 4 ? p[0] + "/" + p[1] + "/" + p[2] : std::string();
}

// The folders that lie on a cycle of `edges` (from -> to -> the includes making it), grouped by the
// strongly connected part of the graph they belong to (Tarjan's walk).
std::vector<std::vector<std::string>> Knots(const std::map<std::string, std::set<std::string>>& edges) {
  // `index` numbers the folders in the order they are reached. `low` is the smallest such number
  // known to be reachable within the part still on the stack.
  std::map<std::string, int> index, low;
  std::map<std::string, bool> on_stack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> out;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack[v] = true;
    auto it = edges.find(v);
    if (it != edges.end()) {
      for (const std::string& w : it->second) {
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
      }
    }
    // Nothing earlier can be reached, so `v` and all above it on the stack form one part.
    if (low[v] == index[v]) {
      std::vector<std::string> part;
      std::string w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack[w] = false;
        part.push_back(w);
      } while (w != v);
      // A lone folder is no cycle; CheckTree adds no edge from a folder to itself.
      if (part.size() > 1) {
        std::sort(part.begin(), part.end());
        out.push_back(part);
      }
    }
  };
  for (const auto& [v, targets] : edges)
    if (!index.count(v)) visit(v);
  // Sorting the parts and their members makes the result independent of where the walk began.
  std::sort(out.begin(), out.end());
  return out;
}

// Has the shape EntryOf gives an allow-list line, three words one space apart, so keys and entries
// compare as plain strings: "shell-include app/views/a.cpp app/shell/b.h".
std::string Key(const std::string& rule, const std::string& file, const std::string& what) {
  return rule + " " + file + " " + what;
}

}   // namespace

// ---- Function pointer types and variables ----

FunctionTypes::FunctionTypes() {
  // The window system's callback pointer types.
  pointers = {"WNDPROC",
              "DLGPROC",
              "TIMERPROC",
              "HOOKPROC",
              "FARPROC",
              "NEARPROC",
              "PROC",
              "WNDENUMPROC",
              "SENDASYNCPROC",
              "PFNLVCOMPARE",
              "PFNTVCOMPARE",
              "BFFCALLBACK",
              "LPOFNHOOKPROC",
              "LPCCHOOKPROC",
              "LPFRHOOKPROC",
              "MONITORENUMPROC",
              "LPTHREAD_START_ROUTINE",
              "PTHREAD_START_ROUTINE",
              "EDITWORDBREAKPROCW",
              "PFNPROPSHEETCALLBACK",
              "LPFNPSPCALLBACKW",
              "PFTASKDIALOGCALLBACK",
              "FONTENUMPROCW"};
}

// Adds to both sets and removes nothing, so one object can gather over many sources. An alias of a
// named type is recognised when its base is already in a set, from earlier in this source or from
// a source gathered before.
void FunctionTypes::Gather(const std::string& source) {
  Tokens t = Tokenize(source);
  for (size_t i = 0; i < t.size(); ++i) {
    bool is_typedef = t[i].text == "typedef";
    bool is_using = t[i].text == "using" && i + 2 < t.size() && IsIdentifier(t[i + 1].text) && t[i + 2].text == "=";
    if (!is_typedef && !is_using) continue;
    size_t e = i + 1;
    int depth = 0;
    while (e < t.size() && !(depth == 0 && (t[e].text == ";" || t[e].text == "{"))) {
      if (t[e].text == "(" || t[e].text == "[") ++depth;
      if (t[e].text == ")" || t[e].text == "]") --depth;
      ++e;
    }
    // A brace before the semicolon means a struct or similar body, which names no function type
    // here.
    if (e >= t.size() || t[e].text != ";") continue;
    std::string name;
    bool is_const = false;
    if (is_typedef) {
      bool done = false;
      for (size_t k = i + 1; k < e && !done; ++k)
        if (t[k].text == "(" && PointerDeclarator(t, k, e, name, is_const)) {
          pointers.insert(name);
          done = true;
        }
      if (done) continue;
      // "typedef R Name(args);" names a function type; "typedef Fn Other;" and "typedef F* P;" carry on.
      if (e >= i + 3 && t[e - 1].text == ")") {
        // Walks back from the last ")" to its partner; the word before that is the name. "typedef
        // int Handler(int);" puts Handler among the function types, and `open > i + 2` makes sure
        // a return type stands before it.
        size_t open = e - 1;
        int d = 0;
        for (size_t k = e - 1; k > i; --k) {
          if (t[k].text == ")") ++d;
          if (t[k].text == "(" && --d == 0) {
            open = k;
            break;
          }
        }
        if (open > i + 2 && IsIdentifier(t[open - 1].text) && t[open - 2].text != "(") {
          functions.insert(t[open - 1].text);
          continue;
        }
      }
      if (e >= i + 3 && IsIdentifier(t[e - 1].text)) {
        // The length test above keeps e - 3 inside the statement. An alias joins the set of its
        // base, and a star after a function type turns it into a pointer type.
        const std::string& base = t[e - 2].text;
        if (pointers.count(base)) pointers.insert(t[e - 1].text);
        if (functions.count(base)) functions.insert(t[e - 1].text);
        if (base == "*" && functions.count(t[e - 3].text)) pointers.insert(t[e - 1].text);
      }
    } else {
      name = t[i + 1].text;
      size_t b = i + 3;
      bool pointer = false;
      for (size_t k = b; k + 1 < e; ++k) {
        if (t[k].text != "(") continue;
        size_t m = k + 1;
        while (m < e && IsCallingConvention(t[m].text)) ++m;
        // The pointer in an alias has no name, as in "int (__stdcall *)(int)": star, closing
        // parenthesis and parameter list must follow directly.
        if (m + 2 < e && t[m].text == "*" && t[m + 1].text == ")" && t[m + 2].text == "(") pointer = true;
      }
      if (pointer) {
        pointers.insert(name);
      } else if (e == b + 1 && pointers.count(t[b].text)) {
        pointers.insert(name);
      } else if (e == b + 1 && functions.count(t[b].text)) {
        functions.insert(name);
      } else if (e == b + 2 && t[b + 1].text == "*" && functions.count(t[b].text)) {
        pointers.insert(name);
      } else if (e > b + 1 && t[e - 1].text == ")" && IsIdentifier(t[b].text)) {
        size_t k = b;
        while (k < e && t[k].text != "(") ++k;
        // "using Handler = int(int);" arrives here and becomes a function type.
        if (k < e && k > b && t[k - 1].text != "*" && t[k - 1].text != "<") functions.insert(name);
      }
    }
  }
}

// Returns the writable function pointers that outlive a call or an object: those at namespace
// scope, extern declarations included, and the static or thread_local ones elsewhere. `types` must
// have been filled by Gather first, or pointers declared through the tree's own type names go
// unseen.
std::vector<HookVariable> FindHookVariables(const std::string& source, const FunctionTypes& types) {
  Tokens t = Tokenize(source);
  std::vector<HookVariable> out;
  ForEachStatement(t, [&](size_t b, size_t e, Scope scope) {
    if (b >= e || !StartsDeclaration(t[b].text)) return;
    bool is_static = false;
    // Looks through the leading words up to the first other token, so both "static Fn hook" and
    // "inline static Fn hook" are recognised.
    for (size_t i = b; i < e && IsIdentifier(t[i].text); ++i)
      if (t[i].text == "static" || t[i].text == "thread_local") is_static = true;
    if (scope != Scope::kNamespace && !is_static) return;
    std::vector<std::pair<HookVariable, bool>> found;
    DeclaredPointers(t, b, e, types, found);
    for (auto& [variable, is_const] : found)
      if (!is_const) out.push_back(variable);
  });
  return out;
}

// ---- The rules over the tree ----

namespace {
// A line of the allow-list as an entry: without its comment, its words one space apart.
std::string EntryOf(std::string line) {
  // "hook  app/a.cpp   g_x  # reason" becomes "hook app/a.cpp g_x"; a blank or comment line
  // becomes an empty string.
  size_t hash = line.find('#');
  if (hash != std::string::npos) line.erase(hash);
  std::istringstream words(line);
  std::string word, entry;
  while (words >> word) entry += (entry.empty() ? "" : " ") + word;
  return entry;
}
}   // namespace

// Appends to `entries` without clearing it, and returns false if the file cannot be opened.
bool ReadAllowList(const fs::path& file, std::vector<std::string>& entries) {
  std::string text;
  if (!ReadText(file, text)) return false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string entry = EntryOf(line);
    if (!entry.empty()) entries.push_back(entry);
  }
  return true;
}

// Compares the lines in their EntryOf form, so spacing and a comment at the end do not protect a
// struck line. Lines that stay keep their own spelling, and each ends in a line break even if the
// last one had none.
std::string StrikeEntries(const std::string& list, const std::vector<std::string>& entries) {
  std::set<std::string> struck(entries.begin(), entries.end());
  std::istringstream in(list);
  std::string line, out;
  while (std::getline(in, line))
    if (!struck.count(EntryOf(line))) out += line + "\n";
  return out;
}

// `allowed` must hold entries in the form ReadAllowList produces, since they are compared with
// whole keys. The rules run one after another and share `used`; the stale entries can be told only
// after the last rule has run.
Verdict CheckTree(const fs::path& top, const std::vector<std::string>& allowed) {
  // The sources, relative to the top, with their texts.
  std::map<std::string, std::string> sources;
  std::vector<std::string> build_files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    std::string rel = it->path().lexically_relative(top).generic_string();
    if (it->is_directory()) {
      // Hidden folders are skipped at each depth, but those whose names begin with "build" just
      // directly under the top; a build folder further down is still read.
      if (name[0] == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0)) it.disable_recursion_pending();
      continue;
    }
    if (name == "CMakeLists.txt" || it->path().extension() == ".cmake") build_files.push_back(rel);
    if (!IsSource(it->path())) continue;
    std::string text;
    if (ReadText(it->path(), text)) sources[rel] = text;
  }
  std::sort(build_files.begin(), build_files.end());
  std::set<std::string> files;
  for (const auto& [rel, text] : sources) files.insert(rel);

  std::set<std::string> allow(allowed.begin(), allowed.end());
  std::set<std::string> used;
  Verdict verdict;
  // The gate for the rules that judge one place at a time. The cycle rule keeps its own account,
  // because one finding there can carry several keys.
  auto breach = [&](const std::string& key, const std::string& where, const std::string& detail) {
    if (allow.count(key)) {
      used.insert(key);
      return;
    }
    verdict.breaches.push_back({key, where, detail, {key}});
  };

  std::vector<Include> includes;
  for (const auto& [rel, text] : sources)
    if (Under(rel, "app") || Under(rel, "platform") || Under(rel, "driver") || Under(rel, "shared"))
      ReadIncludes(rel, text, files, includes);

  // Nothing below the shell includes it; the bottom includes no window module; the layers under the
  // application include nothing of it.
  static const char* const kLower[] = {"app/common", "app/image",  "app/views",      "app/layers",
                                       "app/camera", "app/adjust", "app/processing", "app/focus"};
  static const char* const kWindowModules[] = {"app/shell",  "app/views",      "app/layers", "app/camera",
                                               "app/adjust", "app/processing", "app/focus"};
  auto in_any = [](const std::string& path, auto& folders) {
    for (const char* f : folders)
      if (Under(path, f)) return true;
    return false;
  };
  for (const Include& inc : includes) {
    std::string where = inc.from + ":" + std::to_string(inc.line);
    std::string detail = "#include \"" + inc.spelled + "\"";
    if (inc.spelled != inc.to) detail += " (" + inc.to + ")";
    if (in_any(inc.from, kLower) && Under(inc.to, "app/shell"))
      breach(Key("shell-include", inc.from, inc.to), where, "includes the shell from below it: " + detail);
    // The shell is also a window module, so an include from app/common into app/shell breaks two
    // rules and would need two entries to be let stand.
    bool bottom = Under(inc.from, "app/common") || Under(inc.from, "app/image");
    if (bottom && in_any(inc.to, kWindowModules))
      breach(Key("bottom-include", inc.from, inc.to), where, "includes a window module from the bottom: " + detail);
    if (!Under(inc.from, "app") && Under(inc.to, "app"))
      breach(Key("app-include", inc.from, inc.to), where, "includes app/ from under the application: " + detail);
  }

  // The build files below the shell link none of its targets and use none of its build functions.
  static const std::set<std::string> kShellTargets = {
      "zv_app_startup",  "zv_exml",         "zv_exml_load",  "zv_splash_file",         "zv_splash_wnd",
      "zv_mxupdate",     "zv_update_rules", "zv_about_text", "zv_add_frame_resources", "ZV_MAIN_FRAME_SOURCES",
      "ZV_PREFS_SOURCES"};
  for (const std::string& rel : build_files) {
    if (!in_any(rel, kLower)) continue;
    std::string text;
    if (!ReadText(top / rel, text)) continue;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::string word;
      // Runs one step past the end with a space, so that a word at the end of the line is tested
      // too. Whole words are compared: "zv_exml_load" does not also count as "zv_exml".
      for (size_t i = 0; i <= line.size(); ++i) {
        char c = i < line.size() ? line[i] : ' ';
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
          word += c;
          continue;
        }
        if (kShellTargets.count(word))
          breach(Key("shell-target", rel, word), rel + ":" + std::to_string(number), "uses the shell's " + word);
        word.clear();
      }
    }
  }

  // No cycle among app's top folders, nor among the sub-folders of one top folder. The includes the
  // allow-list lets stand are left out; an allowed one that no longer lies on a cycle is stale.
  struct Level {
    const char* what;
    std::string (*folder)(const std::string&);
  };
  const Level levels[] = {{"app's top folders", TopFolder}, {"sub-folders", SubFolder}};
  for (const Level& level : levels) {
    // `all` holds each folder edge and decides whether an entry is still needed; `kept` leaves out
    // the allowed includes and decides what is a breach.
    std::map<std::string, std::set<std::string>> all, kept;
    std::map<std::pair<std::string, std::string>, std::vector<const Include*>> lines;
    for (const Include& inc : includes) {
      if (!Under(inc.from, "app") || !Under(inc.to, "app")) continue;
      std::string a = level.folder(inc.from), b = level.folder(inc.to);
      if (a.empty() || b.empty() || a == b) continue;
      // At the lower level, edges between different top folders are left out, as the first level
      // already judges them.
      if (level.folder == SubFolder && TopFolder(inc.from) != TopFolder(inc.to)) continue;
      all[a].insert(b);
      std::string key = Key("cycle", inc.from, inc.to);
      if (allow.count(key)) continue;
      kept[a].insert(b);
      // Stores pointers into `includes`, which must therefore not grow or shrink from here on.
      lines[{a, b}].push_back(&inc);
    }
    std::map<std::string, int> knot_of;
    auto knots = Knots(all);
    for (size_t k = 0; k < knots.size(); ++k)
      for (const std::string& f : knots[k]) knot_of[f] = static_cast<int>(k);
    for (const Include& inc : includes) {
      std::string key = Key("cycle", inc.from, inc.to);
      if (!allow.count(key)) continue;
      std::string a = level.folder(inc.from), b = level.folder(inc.to);
      if (a.empty() || b.empty() || a == b) continue;
      // Both ends in the same knot of the full graph means the include still helps to close a
      // cycle. One level is enough to keep the entry from being stale.
      if (knot_of.count(a) && knot_of.count(b) && knot_of[a] == knot_of[b]) used.insert(key);
    }
    for (const auto& knot : Knots(kept)) {
      std::string names, detail;
      for (const std::string& f : knot) names += (names.empty() ? "" : " <-> ") + f;
      std::set<std::string> members(knot.begin(), knot.end());
      const std::vector<const Include*>* lightest = nullptr;
      for (const auto& [edge, incs] : lines) {
        if (!members.count(edge.first) || !members.count(edge.second)) continue;
        detail += "\n    " + edge.first + " -> " + edge.second + ":";
        for (const Include* inc : incs)
          detail += "\n      " + inc->from + ":" + std::to_string(inc->line) + " #include \"" + inc->spelled + "\"";
        // The edge made by the fewest includes is the cheapest to cut; a tie goes to the first in
        // folder order. With five includes one way and one back, the single one is chosen. A knot
        // has at least two linked folders, so `lightest` is set when the loop ends.
        if (lightest == nullptr || incs.size() < lightest->size()) lightest = &incs;
      }
      Finding f;
      for (const Include* inc : *lightest) {
        std::string key = Key("cycle", inc->from, inc->to);
        // A file that includes the same target twice contributes its key once.
        if (std::find(f.keys.begin(), f.keys.end(), key) == f.keys.end()) f.keys.push_back(key);
      }
      f.key = f.keys.front();
      f.where = lightest->front()->from + ":" + std::to_string(lightest->front()->line);
      f.detail = std::string("include cycle between ") + level.what + ": " + names + detail;
      verdict.breaches.push_back(f);
    }
  }

  // No mutable global function pointer outside platform/, and no g_...Proc hook in app/.
  FunctionTypes types;
  // A full pass comes first because a source may use a type declared in one that sorts after it.
  // Types from platform/ are gathered too, although its variables are not judged.
  for (const auto& [rel, text] : sources) types.Gather(text);
  for (const auto& [rel, text] : sources) {
    if (Under(rel, "platform")) continue;
    for (const HookVariable& v : FindHookVariables(text, types))
      breach(Key("hook", rel, v.name), rel + ":" + std::to_string(v.line),
             "a global function pointer carries a call: " + v.name);
    if (!Under(rel, "app")) continue;
    std::set<std::string> reported;
    for (const Token& tok : Tokenize(text)) {
      const std::string& x = tok.text;
      // Takes names with letters alone between "g_" and "Proc", and at least one of them:
      // "g_PaintProc" matches, "g_Proc" and "g_Paint2Proc" do not. `reported` comes last, so a
      // name is noted at its first match in the file.
      if (x.size() > 6 && x.compare(0, 2, "g_") == 0 && x.compare(x.size() - 4, 4, "Proc") == 0 &&
          std::all_of(x.begin() + 2, x.end() - 4, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) &&
          reported.insert(x).second)
        breach(Key("hook", rel, x), rel + ":" + std::to_string(tok.line), "a global hook by name: " + x);
    }
  }

  // Keeps the order of the allow-list.
  for (const std::string& entry : allowed)
    if (!used.count(entry)) verdict.stale.push_back(entry);
  return verdict;
}

}   // namespace zv::layering
