// The clean-up at start: a record whose writer was killed takes its temporaries with it, and nothing
// else; a record still held keeps its files.
#include "shared/temp_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir;
  Scratch() {
    char name[] = "/tmp/zv-journal-XXXXXX";
    dir = mkdtemp(name);
    setenv("ZV_TEMP_JOURNAL", (dir / "journal").c_str(), 1);
  }
  ~Scratch() {
    unsetenv("ZV_TEMP_JOURNAL");
    fs::remove_all(dir);
  }
  void touch(const std::string& name) const { std::ofstream(dir / name) << "bytes"; }
  bool has(const std::string& name) const { return fs::exists(dir / name); }
};

// A writer killed (kill -9) while its record is held leaves its record stale.
void KilledWriter(const Scratch& s, const std::string& pattern, const std::vector<std::string>& writes) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zv::TempRecord record(s.dir.string(), pattern);
    for (const std::string& name : writes) s.touch(name);
    const char done = 1;
    if (write(ready[1], &done, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char done = 0;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(TempJournal, StartUpRemovesWhatAKilledWriterLeftAndNothingElse) {
  Scratch s;
  s.touch("pio1a.tmp.keep");   // no match
  s.touch("pio00ff.tmp");      // matches, but older than the record: not the writer's
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  KilledWriter(s, "pio*.tmp", {"pio2b3c.tmp", "PIO4D.TMP"});
  KilledWriter(s, zv::literal_pattern("a[1].tft") + ".tmp??????", {"a[1].tft.tmpQ7x9Zk", "a1.tft.tmpQ7x9Zk"});
  fs::create_directory(s.dir / "pio5.tmp");   // a folder is never removed

  // A writer still at work: its record is held, its temporary stays.
  zv::TempRecord live(s.dir.string(), "zvt*.tmp");
  s.touch("zvt77.tmp");

  EXPECT_EQ(zv::remove_stale_temps(), 3);
  EXPECT_FALSE(s.has("pio2b3c.tmp"));
  EXPECT_FALSE(s.has("PIO4D.TMP"));
  EXPECT_FALSE(s.has("a[1].tft.tmpQ7x9Zk"));
  for (const char* kept : {"pio1a.tmp.keep", "pio00ff.tmp", "a1.tft.tmpQ7x9Zk", "pio5.tmp", "zvt77.tmp"})
    EXPECT_TRUE(s.has(kept)) << kept;
  // The stale records are gone with their files; a second start finds nothing to do.
  EXPECT_EQ(zv::remove_stale_temps(), 0);
  size_t records = 0;
  for (const auto& entry : fs::directory_iterator(s.dir / "journal")) records += entry.is_regular_file();
  EXPECT_EQ(records, 1u) << "the live writer's record";
}

TEST(TempJournal, AFinishedWriterLeavesNoRecord) {
  Scratch s;
  { zv::TempRecord record(s.dir.string(), "pio*.tmp"); }
  EXPECT_TRUE(fs::is_empty(s.dir / "journal"));
  // Without a journal folder, writing goes on unrecorded.
  setenv("ZV_TEMP_JOURNAL", "/proc/zv-no-such-folder", 1);
  zv::TempRecord unrecorded(s.dir.string(), "pio*.tmp");
  EXPECT_EQ(zv::remove_stale_temps(), 0);
}

}   // namespace
