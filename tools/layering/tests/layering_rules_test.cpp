// The layering check over scratch trees: a small tree that holds, and copies of it with one breach each
// (an upward relative include, a sub-folder cycle, a new global hook ...), which must fail; and the
// allow-list, which lets a known breach stand but nothing new and no entry that is no longer needed.
#include "tools/layering/layering_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;
using zv::layering::CheckTree;
using zv::layering::FindHookVariables;
using zv::layering::FunctionTypes;
using zv::layering::Verdict;

namespace {

// Both texts are gathered before the search, so a variable in `source` can use a type that only
// `elsewhere` declares. `types` is made anew in each call, so a typedef in one case cannot help
// the next one pass.
std::vector<std::string> HookNames(const std::string& source, const std::string& elsewhere = "") {
  FunctionTypes types;
  types.Gather(elsewhere);
  types.Gather(source);
  std::vector<std::string> names;
  for (const auto& v : FindHookVariables(source, types)) names.push_back(v.name);
  return names;
}

// Whole vectors are compared, so a row fixes the number of names and their order as well as the
// names: `Fn s_fn, s_other` has to give s_fn, then s_other. A row with an empty list fails as soon
// as anything is found.
TEST(HookVariables, FindsMutableFunctionPointersOnly) {
  struct Case {
    const char* source;
    std::vector<std::string> hooks;
  };
  // Each row stands alone and brings the typedefs it needs; the WNDPROC row has none, so it rests
  // on the types FunctionTypes starts with. The struct row gives two names for one member,
  // s_member for its declaration and S::s_member for its definition, while the non-static
  // `instance` and `field` give none.
  const Case cases[] = {
      {"void (*g_open)(const char*) = nullptr;", {"g_open"}},
      {"static int (__stdcall *s_cb)(void*);", {"s_cb"}},
      {"extern long (CALLBACK* g_proc)(int, int);", {"g_proc"}},
      {"typedef void (*NotifyFn)(int);\nNotifyFn g_notify = nullptr;", {"g_notify"}},
      {"using RefreshFn = void (*)(void*);\nRefreshFn g_refresh{nullptr};", {"g_refresh"}},
      {"typedef void Handler(int);\nHandler* g_handler;", {"g_handler"}},
      {"WNDPROC g_old_proc;", {"g_old_proc"}},
      {"typedef void (*Fn)();\nnamespace a { namespace { Fn s_fn, s_other = nullptr; } }", {"s_fn", "s_other"}},
      {"typedef void (*Fn)();\nstatic Fn s_table[4];", {"s_table"}},
      {"typedef void (*Fn)();\nstruct S {\n public:\n  static Fn s_member;\n  Fn instance;\n  void (*field)(int);\n};\n"
       "Fn S::s_member = nullptr;",
       {"s_member", "S::s_member"}},
      {"typedef void (*Fn)();\nvoid f() {\n  static Fn s_local;\n  Fn local = nullptr;\n  if (x) { static void "
       "(*s_inner)(); }\n}",
       {"s_local", "s_inner"}},
      {"typedef void (*Fn)();\nBEGIN_MESSAGE_MAP(C, B)\n  ON_COMMAND(1, &C::F)\nEND_MESSAGE_MAP()\nFn g_after;\n"
       "IMPLEMENT_DYNCREATE(C, B)\nstatic Fn s_next;",
       {"g_after", "s_next"}},
      // None of these is a hook: const pointers, functions, parameters, other types, comments, strings.
      {"void (*const kFixed)(int) = &f;\ntypedef void (*Fn)();\nconst Fn kTable[] = {f};\nFn const kOne = f;\n"
       "constexpr Fn kTwo = &f;\nstatic constexpr void (*kThree)() = &f;",
       {}},
      {"typedef void (*Fn)();\ntypedef void Handler(int);\nvoid (*GetHook())(int);\nFn MakeFn();\n"
       "void Set(void (*fn)(int));\nHandler OnEvent;\nauto r = (*g)(3);\nstd::function<void(int)> g_fn;\n"
       "std::map<int, void (*)()> g_table;\nFn* g_where;",
       {}},
      {"// void (*g_commented)(int);\nconst char* k = \"void (*g_quoted)(int);\";\n#define HOOK void (*g_macro)()\n"
       "/* Fn g_block; */",
       {}},
      {"class C {\n  void Run() { auto f = [](int) {}; static int n; }\n  bool operator==(const C&) const { return "
       "true; }\n};",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HookNames(c.source), c.hooks) << c.source;
}

// The same declaration is tried with and without the header, which shows that the type's name
// decides and not the look of the variable.
TEST(HookVariables, KnowsTypesDeclaredInOtherFiles) {
  // PdRefreshFn is an alias of an alias: it counts as a pointer type only because PdHookFn,
  // declared just before it, is one.
  const std::string header = "typedef int (*PdHookFn)(void* view);\nusing PdRefreshFn = PdHookFn;";
  EXPECT_EQ(HookNames("PdHookFn PdHookRevert = nullptr;\nPdRefreshFn g_refresh;", header),
            (std::vector<std::string>{"PdHookRevert", "g_refresh"}));
  // Without the header PdHookFn is an unknown name, and a variable of unknown type is not
  // reported.
  EXPECT_EQ(HookNames("PdHookFn PdHookRevert = nullptr;"), std::vector<std::string>{});
}

// A small tree that keeps the layering; each test writes a copy and breaks it one way.
class ScratchTree : public ::testing::Test {
 protected:
  // Besides the allowed includes, the tree holds things that must stay unreported: a hook in
  // platform/, a constexpr pointer in app/common, and an upward include and a hook under build/. A
  // row added here must keep the rules, and may change which include a cycle is reported by, since
  // that depends on the number of includes between two folders.
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the X's.
    char pattern[] = "/tmp/zv_layering_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    top_ = pattern;
    const std::map<std::string, std::string> files = {
        {"app/shell/main_frame.h", "#pragma once\n#include \"app/views/view/view.h\"\n"},
        {"app/shell/frame/frame_commands.cpp", "#include \"../main_frame.h\"\n#include \"app/layers/layer.h\"\n"},
        {"app/views/view/view.h", "#pragma once\n#include \"../../common/util.h\"\n#include \"view_ids.h\"\n"},
        {"app/views/view/view_ids.h", "#pragma once\n"},
        {"app/views/view/view.cpp", "#include \"view.h\"\n#include \"app/layers/layer.h\"\n"},
        {"app/views/frame/frame.h", "#pragma once\n#include \"../view/view.h\"\n"},
        {"app/views/CMakeLists.txt", "add_library(zv_views view/view.cpp)\n"},
        {"app/layers/layer.h", "#pragma once\n#include \"app/common/util.h\"\n"},
        {"app/common/util.h", "#pragma once\ntypedef void (*UtilFn)(int);\nconstexpr UtilFn kNone = nullptr;\n"},
        {"platform/afx/afx.h", "#pragma once\ntypedef void (*AFXPROC)();\nAFXPROC g_afx_idle = nullptr;\n"},
        {"driver/core/stage.cpp", "#include \"../../platform/afx/afx.h\"\n#include \"stage.h\"\n"},
        {"driver/core/stage.h", "#pragma once\n"},
        {"build/app/views/view/generated.h", "#include \"app/shell/main_frame.h\"\nvoid (*g_generated)();\n"},
    };
    // Needs `top_` to be set, as Write puts each path under it.
    for (const auto& [path, text] : files) Write(path, text);
  }
  void TearDown() override { fs::remove_all(top_); }

  // Replaces the whole file and makes its folders first. The stream is a temporary that closes at
  // the end of the statement, so the text is on disk before a following Check reads it.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((top_ / path).parent_path());
    std::ofstream(top_ / path) << text;
  }
  // Makes a missing file but not a missing folder. The tree's files end in a newline, so the added
  // text starts on a line of its own and its line number can be foretold.
  void Append(const std::string& path, const std::string& text) { std::ofstream(top_ / path, std::ios::app) << text; }

  // The tree is read again on each call, so edits made between two calls count.
  Verdict Check(const std::vector<std::string>& allowed = {}) { return CheckTree(top_, allowed); }

  // Takes only the first key of a breach. That is enough while the edge a cycle is reported by has
  // a single include; with more, the rest would be in `keys`.
  static std::vector<std::string> Keys(const Verdict& v) {
    std::vector<std::string> keys;
    for (const auto& b : v.breaches) keys.push_back(b.key);
    return keys;
  }

  fs::path top_;
};

// The ground for the other tests on this tree: since the untouched tree gives no breach, what they
// find comes from their own edit.
TEST_F(ScratchTree, HoldsWhenNothingIsBroken) {
  Verdict v = Check();
  EXPECT_THAT(Keys(v), ::testing::IsEmpty());
  EXPECT_THAT(v.stale, ::testing::IsEmpty());
}

TEST_F(ScratchTree, FailsOnEachBreach) {
  struct Case {
    const char* what;
    const char* file;
    const char* added;
    // Used twice, as the expected findings and then as the allow-list. An include that breaks two
    // rules needs an entry for each, as the first row shows with its shell-include and cycle keys.
    std::vector<std::string> keys;   // the allow-list entries the breaches name
  };
  // In the cycle rows both directions have one include, and the expected key is the one leaving
  // the folder that sorts first. With view.cpp including frame.h, app/views/frame comes before
  // app/views/view, so the key names frame.h's old include of view.h and not the added line.
  const Case cases[] = {
      {"an upward relative include (it closes a cycle too)",
       "app/views/view/view.cpp",
       "#include \"../../shell/main_frame.h\"\n",
       {"shell-include app/views/view/view.cpp app/shell/main_frame.h",
        "cycle app/shell/main_frame.h app/views/view/view.h"}},
      {"an upward include spelled from the top",
       "app/layers/layer.cpp",
       "#  include \"app/shell/main_frame.h\"\n",
       {"shell-include app/layers/layer.cpp app/shell/main_frame.h",
        "cycle app/layers/layer.cpp app/shell/main_frame.h"}},
      {"the bottom including a window module",
       "app/common/util.cpp",
       "#include \"../views/view/view.h\"\n",
       {"bottom-include app/common/util.cpp app/views/view/view.h", "cycle app/common/util.cpp app/views/view/view.h"}},
      {"the driver including app/",
       "driver/core/stage.cpp",
       "#include \"../../app/common/util.h\"\n",
       {"app-include driver/core/stage.cpp app/common/util.h"}},
      {"a sub-folder cycle",
       "app/views/view/view.cpp",
       "#include \"../frame/frame.h\"\n",
       {"cycle app/views/frame/frame.h app/views/view/view.h"}},
      {"a top folder cycle",
       "app/layers/layer.h",
       "#include \"../views/view/view_ids.h\"\n",
       {"cycle app/layers/layer.h app/views/view/view_ids.h"}},
      {"a new global hook",
       "app/views/view/view.cpp",
       "void (*g_open_image)(const char* path) = nullptr;\n",
       {"hook app/views/view/view.cpp g_open_image"}},
      {"a typedef'd hook in the driver",
       "driver/core/stage.cpp",
       "AFXPROC s_next_stage;\n",
       {"hook driver/core/stage.cpp s_next_stage"}},
      {"a g_...Proc hook",
       "app/layers/layer.h",
       "extern std::function<void()> g_layerProc;\n",
       {"hook app/layers/layer.h g_layerProc"}},
      {"a shell target linked below it",
       "app/views/CMakeLists.txt",
       "target_link_libraries(zv_views zv_app_startup)\n",
       {"shell-target app/views/CMakeLists.txt zv_app_startup"}},
  };
  // The cases share one tree, so each has to put its file back before the next one starts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before;
    {
      // Some rows name a file the tree lacks, such as app/layers/layer.cpp. The read then yields
      // nothing, and the file is later left empty, which adds no include to the following cases.
      std::ifstream in(top_ / c.file);
      before.assign(std::istreambuf_iterator<char>(in), {});
    }
    Append(c.file, c.added);
    // The match is exact apart from order, so a further breach caused by the added line fails the
    // case too.
    EXPECT_THAT(Keys(Check()), ::testing::UnorderedElementsAreArray(c.keys));
    // Allowed, they stand, and every entry is needed.
    Verdict allowed = Check(c.keys);
    EXPECT_THAT(Keys(allowed), ::testing::IsEmpty());
    EXPECT_THAT(allowed.stale, ::testing::IsEmpty());
    Write(c.file, before);
  }
}

TEST_F(ScratchTree, ReportsTheWholeCycleWithItsIncludes) {
  Append("app/views/view/view.cpp", "#include \"../frame/frame.h\"\n");
  Verdict v = Check();
  // Stops the test when the count differs, as the next line indexes the first breach.
  ASSERT_EQ(v.breaches.size(), 1u);
  const std::string& d = v.breaches[0].detail;
  EXPECT_THAT(d, ::testing::HasSubstr("app/views/frame <-> app/views/view"));
  EXPECT_THAT(d, ::testing::HasSubstr("app/views/frame/frame.h:2 #include \"../view/view.h\""));
  EXPECT_THAT(d, ::testing::HasSubstr("app/views/view/view.cpp:3 #include \"../frame/frame.h\""));
}

TEST_F(ScratchTree, AllowListLetsKnownBreachesStandButNoNewOne) {
  Append("app/views/view/view.cpp", "#include \"../frame/frame.h\"\nvoid (*g_known)();\n");
  // The cycle entry names view.cpp's include, though unlisted the cycle would be reported by
  // frame.h's. Either direction will do, because leaving out the only include of one edge breaks
  // the cycle.
  const std::vector<std::string> known = {"cycle app/views/view/view.cpp app/views/frame/frame.h",
                                          "hook app/views/view/view.cpp g_known"};
  EXPECT_THAT(Keys(Check(known)), ::testing::IsEmpty());

  // A second include on the same cycle, or a second hook, is new.
  Append("app/views/view/view_ids.h", "#include \"../frame/frame.h\"\nvoid (*g_new)();\n");
  // view.cpp's include is still left out of the graph, but view_ids.h now leads from view to frame
  // as well. That leaves one include each way, and the cycle is reported by frame.h's.
  EXPECT_THAT(Keys(Check(known)), ::testing::UnorderedElementsAre("cycle app/views/frame/frame.h app/views/view/view.h",
                                                                  "hook app/views/view/view_ids.h g_new"));
}

TEST_F(ScratchTree, AllowListEntriesNoLongerNeededAreStale) {
  Append("app/views/view/view.cpp", "#include \"../frame/frame.h\"\n");
  const std::vector<std::string> known = {"cycle app/views/view/view.cpp app/views/frame/frame.h",
                                          "hook app/views/view/view.cpp g_gone",
                                          "shell-include app/views/view/view.cpp app/shell/main_frame.h"};
  // known[0] is still needed, as frame.h and view.cpp include each other's folders. The other two
  // name a variable and an include that are not in the file.
  EXPECT_THAT(Check(known).stale, ::testing::ElementsAre(known[1], known[2]));

  // The other side of the cycle goes: the allowed include closes none now.
  Write("app/views/frame/frame.h", "#pragma once\n");
  // view.cpp still includes frame.h, but nothing leads back from frame to view, so the entry goes
  // stale though its include is still there.
  Verdict v = Check(known);
  EXPECT_THAT(Keys(v), ::testing::IsEmpty());
  EXPECT_THAT(v.stale, ::testing::ElementsAre(known[0], known[1], known[2]));
}

// A scratch copy of this tree with its allow-list holds; an upward relative include or a new global
// hook in it fails.
TEST(RealTreeCopy, FailsOnAnUpwardRelativeIncludeAndOnANewHook) {
  // ZV_SOURCE_DIR has to come from the build as a string naming the top of the source tree.
  const fs::path source = ZV_SOURCE_DIR;
  std::vector<std::string> known;
  ASSERT_TRUE(zv::layering::ReadAllowList(source / "tools/layering/known_layering_breaches.txt", known));
  char pattern[] = "/tmp/zv_layering_tree_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path copy = pattern;
  // These are the folders whose includes are checked. Hooks in other folders of the real tree are
  // beyond this test.
  for (const char* folder : {"app", "platform", "driver", "shared"})
    fs::copy(source / folder, copy / folder, fs::copy_options::recursive);
  // Looks at breaches only; stale entries of the real allow-list do not fail this test.
  auto keys = [&] {
    std::vector<std::string> out;
    for (const auto& b : CheckTree(copy, known).breaches) out.push_back(b.key);
    return out;
  };
  EXPECT_THAT(keys(), ::testing::IsEmpty());

  const fs::path view = copy / "app/views/view/scope_view_files.cpp";
  // The edits below need a real file of app/views/view; if it is moved or renamed, the test stops
  // here and the path and both expected keys must follow.
  ASSERT_TRUE(fs::exists(view));
  std::string text;
  {
    std::ifstream in(view);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(view) << "#include \"../../shell/main_frame.h\"\n" << text;
  // Contains and not an exact match, because the upward include may close cycles as well, whose
  // keys depend on the real tree.
  EXPECT_THAT(keys(), ::testing::Contains("shell-include app/views/view/scope_view_files.cpp app/shell/main_frame.h"));

  // Written from the saved `text`, so the include of the first edit is gone and the hook must be
  // the single breach. It also shows that an unnamed namespace does not hide a hook.
  std::ofstream(view) << text << "\nnamespace {\nvoid (*g_after_save)(const wchar_t* path) = nullptr;\n}\n";
  EXPECT_THAT(keys(), ::testing::ElementsAre("hook app/views/view/scope_view_files.cpp g_after_save"));
  fs::remove_all(copy);
}

TEST(AllowList, ReadsOneEntryALineWithoutComments) {
  // The process id keeps test runs going on at the same time from sharing the file.
  fs::path file = fs::temp_directory_path() / ("zv_layering_allow_" + std::to_string(::getpid()));
  std::ofstream(file) << "# known breaches\n\nhook  app/a.cpp   g_x   # going soon\n  cycle app/b.h app/c/d.h\n";
  std::vector<std::string> entries;
  ASSERT_TRUE(zv::layering::ReadAllowList(file, entries));
  // Runs of spaces shrink to one and the ends are trimmed, so an entry aligned by hand still
  // equals a key, which has single spaces.
  EXPECT_THAT(entries, ::testing::ElementsAre("hook app/a.cpp g_x", "cycle app/b.h app/c/d.h"));
  fs::remove(file);
  EXPECT_FALSE(zv::layering::ReadAllowList(file, entries));
}

// An entry is matched without its trailing comment, yet the whole line goes, comment included. The
// g_y line stays though it names the same file, and so does the blank line.
TEST(AllowList, StrikesEntriesKeepingTheRest) {
  const std::string list =
      "# known breaches\nhook app/a.cpp g_x   # going soon\n\ncycle app/b.h app/c/d.h\nhook app/a.cpp g_y\n";
  EXPECT_EQ(zv::layering::StrikeEntries(list, {"hook app/a.cpp g_x", "cycle app/b.h app/c/d.h"}),
            "# known breaches\n\nhook app/a.cpp g_y\n");
}

}   // namespace
