// The update client against a small HTTP server of the test on 127.0.0.1: which requests it makes,
// what it logs, which downloads it keeps, resumes or deletes, which records it removes, and that a
// setup runs only when its signature is accepted.
// clang-format off
#define NOMINMAX
#include <winsock2.h>
#include <windows.h>
// clang-format on
#include "app/shell/update/mxupdate.h"

#include <shlobj.h>

#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/common/md5/md5.h"
#include "tests/support/win_gtest.h"

namespace {

// ---- the server ----

struct Route {
  std::string body;
  // A value other than 0 is sent as the Content-Length whatever the body holds, so a route can
  // promise more bytes than it delivers.
  size_t announced = 0;   // 0: the body's size
  bool ranges = true;     // answers "Range: bytes=N-" with 206 and the rest
};

// A one-thread HTTP server that takes one connection at a time and answers one request on each.
// The test thread fills the routes and reads the requests while the server's own thread serves
// them.
class Server {
 public:
  Server() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads the choice back, and Url builds
    // addresses from it.
    at.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    int len = sizeof at;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
    // Listening starts before the thread does, so a client that connects before the first accept
    // waits in the queue and is not refused.
    listen(listener_, 8);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~Server() {
    // Closing the listener makes a blocked accept fail, which ends Loop; the thread uses this
    // object, so it is awaited before the members go.
    closesocket(listener_);
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void Set(const std::string& path, const Route& route) {
    std::lock_guard<std::mutex> hold(lock_);
    routes_[path] = route;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }
  // Forgets the routes as well as the requests: until Set is called again, every path is answered
  // with 404.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.clear();
    routes_.clear();
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<Server*>(self)->Loop();
    return 0;
  }
  void Loop() {
    // The count covers the server's whole life, which all the tests share; once it is used up, no
    // further connection is accepted.
    for (int served = 0; served < 200; ++served) {   // bounded
      SOCKET c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      std::string head;
      char buf[2048];
      // One recv may bring just a part of the request's head, so reading goes on to the blank line
      // that ends it. A closed or failed connection leaves the loop early with what has arrived.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      // For "GET /up/setup.exe HTTP/1.1" the spaces are at 3 and 17, which gives the 13 characters
      // of the path between them. Without any space the path is empty and is answered as not
      // found.
      const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
      const std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
      size_t from = 0;
      const size_t range = head.find("Range: bytes=");
      // 13 is the length of "Range: bytes="; stoul stops at the dash, so "40000-" gives 40000.
      if (range != std::string::npos) from = std::stoul(head.substr(range + 13));
      Route route;
      bool found;
      {
        std::lock_guard<std::mutex> hold(lock_);
        // A ranged request is noted with its offset, as in "/up/setup.exe from 40000", so that a
        // test can tell a resumed download from a fresh one.
        requests_.push_back(path + (range != std::string::npos ? " from " + std::to_string(from) : ""));
        found = routes_.count(path) != 0;
        // The route is copied under the lock, so the reply is built and sent without holding up
        // Set or Requests.
        if (found) route = routes_[path];
      }
      std::string reply;
      if (!found) {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else {
        // An offset at or past the end of the body gets the whole body with a 200. For 100000
        // bytes and an offset of 40000 the reply is a 206 with the last 60000.
        const bool partial = range != std::string::npos && route.ranges && from < route.body.size();
        const std::string body = partial ? route.body.substr(from) : route.body;
        const size_t announced = route.announced != 0 ? route.announced : body.size();
        reply = std::string(partial ? "HTTP/1.1 206 Partial Content" : "HTTP/1.1 200 OK") +
                "\r\nContent-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n\r\n" + body;
      }
      send(c, reply.data(), static_cast<int>(reply.size()), 0);
      // Ends the sending side after the data, so a client still waiting for announced bytes sees
      // the end of the stream.
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  }
  SOCKET listener_;
  int port_ = 0;
  HANDLE thread_;
  // Guards routes_ and requests_, which the test thread and the server thread both use.
  std::mutex lock_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
};

// ---- the client's places ----

std::u16string Folder(int csidl, const WCHAR* sub) {
  WCHAR path[MAX_PATH] = {};
  SHGetFolderPathAndSubDirW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, sub, path);
  return reinterpret_cast<const char16_t*>(path);
}
std::u16string SetupPath(const char16_t* name) {
  return Folder(CSIDL_LOCAL_APPDATA, L"mxupdate\\ZoltView") + u"\\" + name;
}
std::u16string LogPath() {
  return Folder(CSIDL_PERSONAL, L"ZoltView") + u"\\mxupdate.log";
}
// Sharing for writing lets the log be read while another handle still has it open for writing. A
// missing file reads as empty; pass exists to tell the two apart.
std::string ReadFile(const std::u16string& path, bool* exists = nullptr) {
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (exists) *exists = f != INVALID_HANDLE_VALUE;
  std::string out;
  if (f == INVALID_HANDLE_VALUE) return out;
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(f);
  return out;
}
// Replaces any earlier content. With no sharing, the open fails while another handle to the file
// is open.
void WriteFile(const std::u16string& path, const std::string& bytes) {
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str())) != INVALID_FILE_ATTRIBUTES;
}

// Lowercase, high half of each byte first: 0x3A becomes "3a". The descriptions and the planted
// records both use this form.
std::string Md5Hex(const std::string& bytes) {
  uint8_t d[16];
  MD5Digest(bytes.data(), static_cast<uint32_t>(bytes.size()), d);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) out += kHex[b >> 4], out += kHex[b & 15];
  return out;
}

constexpr WCHAR kRecordKey[] = L"Software\\Marlix\\mxupdate\\ZoltView";

// Asks for the key alone; its values are not looked at.
bool RecordExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
// Plants a record as an earlier start would have left it, so that a test can choose its date and
// digest without a download. The time is in seconds since 1970, as time() gives it.
void WriteRecord(const std::string& version, const std::string& md5, const std::string& setup, DWORD time) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  auto put = [key](const WCHAR* name, const std::string& value) {
    // Widens byte by byte, which is right for ASCII text only. The size passed on includes the
    // closing zero: "3.7.7480" takes (8 + 1) * 2 = 18 bytes.
    std::u16string w(value.begin(), value.end());
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                   static_cast<DWORD>((w.size() + 1) * 2));
  };
  put(L"version", version);
  put(L"md5", md5);
  put(L"setup", setup);
  RegSetValueExW(key, L"time", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&time), sizeof time);
  RegCloseKey(key);
}

// Changed only between starts, when Start has already waited for the worker to end.
bool g_trust = true;
std::vector<std::u16string> g_runs;
// The test's signature check (g_trust) and runner (records each setup, answers "started").
struct TestTrust : MxUpdateTrustCheck {
  bool Trusted(const WCHAR*) override { return g_trust; }
} g_test_trust;
struct TestRunner : MxUpdateRunner {
  INT_PTR Run(const WCHAR* path) override {
    g_runs.push_back(reinterpret_cast<const char16_t*>(path));
    // Above 32, so the client takes the setup as started although nothing was run.
    return 42;
  }
} g_test_runner;

// The setup is given as a bare name, which the client fetches from beside the description:
// "setup.exe" in /up/version.xml is requested as /up/setup.exe.
std::string Description(const std::string& ver, const std::string& md5, const std::string& setup,
                        const std::string& children = "") {
  return "<?xml version=\"1.0\"?>\n<version ver=\"" + ver + "\" md5=\"" + md5 + "\" setup=\"" + setup + "\">" +
         children + "</version>\n";
}

// 100000 letters in a cycle of 26 that begins A, H, O, V, C. A piece joined at a wrong offset
// breaks the cycle unless the error is a multiple of 26. The text is no program and carries no
// signature, so the system's check refuses it.
const std::string kSetup = [] {
  std::string s;
  for (int i = 0; i < 100000; ++i) s += static_cast<char>('A' + i * 7 % 26);
  return s;
}();

class UpdateClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record and the setup live in the real user's registry and profile and outlast the
    // process, so what an earlier test or run left must go first.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRecordKey);
    DeleteFileW(reinterpret_cast<LPCWSTR>(SetupPath(u"setup.exe").c_str()));
    WriteFile(LogPath(), "");   // the client logs only into a file that exists
    g_trust = true;
    g_runs.clear();
    mxupdate_set_trust_check(&g_test_trust);
    mxupdate_set_runner(&g_test_runner);
    server.Clear();
  }
  void TearDown() override {
    mxupdate_free();
    mxupdate_set_trust_check(nullptr);
    mxupdate_set_runner(nullptr);
  }
  // One start of the program: init, the check of the description, and the worker's end.
  std::string Start(const std::string& url) {
    // Every description and record in these tests is measured against this running version:
    // 3.7.7500 is newer, 3.7.7480 is the same.
    mxupdate_init(L"ZoltView", L"3.7.7480");
    mxupdate_update(url.c_str());
    // The wait has a limit, so a stuck worker fails the test after 20 seconds. Files, records and
    // requests are looked at only after it, when the worker no longer changes them.
    EXPECT_TRUE(mxupdate_wait(20000));
    return ReadFile(LogPath());
  }
  MxUpdatePending Pending() {
    MxUpdatePending p;
    mxupdate_get_pending(&p);
    return p;
  }
  // One server, and so one port, for all the tests; SetUp empties it before each.
  static Server server;
};
Server UpdateClient::server;

TEST_F(UpdateClient, AnAddressBeginningWithZeroMakesNoRequest) {
  for (const char* url : {"0", "0http://127.0.0.1/version.xml", ""}) {
    const std::string log = Start(url);
    EXPECT_TRUE(server.Requests().empty()) << url;
    // The log texts are matched literally, with the numbers in parentheses, so changing either in
    // the client breaks these tests.
    EXPECT_NE(log.find("(658): mxupdate_update: "), std::string::npos) << log;
    // The second address names port 80, not the test server's port, so the missing update_url line
    // is what shows that it was not tried.
    EXPECT_EQ(log.find("update_url"), std::string::npos) << log;
  }
}

TEST_F(UpdateClient, TheSameVersionNeedsNoDownload) {
  server.Set("/up/version.xml", {Description("3.7.7480", Md5Hex(kSetup), "setup.exe")});
  const std::string log = Start(server.Url("/up/version.xml"));
  // The whole list is compared, so a request for the setup would fail the test even if it were
  // answered with 404.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/up/version.xml"});
  EXPECT_NE(log.find("(474): update_url: need not, curversion = 3.7.7480, newVer = 3.7.7480"), std::string::npos)
      << log;
  EXPECT_FALSE(RecordExists());
}

TEST_F(UpdateClient, ANewerSetupIsDownloadedCheckedRecordedAndOfferedAtTheNextStart) {
  const std::string url = server.Url("/up/version.xml");
  server.Set("/up/version.xml", {Description("3.7.7500", Md5Hex(kSetup), "setup.exe")});
  server.Set("/up/setup.exe", {kSetup});
  std::string log = Start(url);
  EXPECT_NE(log.find("(324): download_file: finished"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(SetupPath(u"setup.exe")), kSetup);
  EXPECT_TRUE(RecordExists());
  EXPECT_EQ(Pending().version[0], 0) << "offered only after the next start";
  // Next start: the record is sound and the server still announces it: offered, and runs.
  server.Clear();
  server.Set("/up/version.xml", {Description("3.7.7500", Md5Hex(kSetup), "setup.exe")});
  log = Start(url);
  EXPECT_NE(log.find("(528): update_url: need not, existversion = 3.7.7500"), std::string::npos) << log;
  const MxUpdatePending offered = Pending();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(offered.version)), u"3.7.7500");
  mxupdate_check();
  // ASSERT, as the next line reads the first element and must not run on an empty list.
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0], SetupPath(u"setup.exe"));
  EXPECT_FALSE(RecordExists()) << "the record goes once the setup started";
}

TEST_F(UpdateClient, AShortOrMismatchedDownloadIsDeletedAndNeverRecorded) {
  // The short case sends 90000 bytes but announces 100000. The digest case delivers the setup
  // whole under the digest of a longer text. The oversized one announces 2^40 bytes, whose low 32
  // bits are all zero, so a length cut to 32 bits would read as 0.
  const struct {
    const char* what;
    Route setup;
    std::string md5;
  } kCases[] = {
      {"short", {kSetup.substr(0, 90000), kSetup.size()}, Md5Hex(kSetup)},
      {"digest", {kSetup}, Md5Hex(kSetup + "x")},
      {"oversized announcement", {kSetup, size_t{1} << 40}, Md5Hex(kSetup)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    server.Clear();
    server.Set("/up/version.xml", {Description("3.7.7500", c.md5, "setup.exe")});
    server.Set("/up/setup.exe", c.setup);
    Start(server.Url("/up/version.xml"));
    EXPECT_FALSE(Exists(SetupPath(u"setup.exe")));
    EXPECT_FALSE(RecordExists());
    // The test's signature check accepts everything here, so nothing but the missing record keeps
    // the setup from running.
    mxupdate_check();
    EXPECT_TRUE(g_runs.empty());
  }
}

// The log names the check that refused a setup: a wrong digest is a bad md5, a digest that matches
// on a setup whose signature the system refuses is the signature's refusal, at download and at the
// next start's check alike.
TEST_F(UpdateClient, TheLogNamesTheCheckThatRefusedTheSetup) {
  // Both rows serve the same unsigned file, so the first also shows that the digest is judged
  // before the signature; otherwise both would be logged as a refused signature.
  const struct {
    const char* what;
    std::string md5;
    const char* download_line;
  } kCases[] = {
      {"digest", Md5Hex(kSetup + "x"), "(307): download_file: bad md5"},
      {"signature", Md5Hex(kSetup), "(308): download_file: signature refused, "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    server.Clear();
    server.Set("/up/version.xml", {Description("3.7.7500", c.md5, "setup.exe")});
    server.Set("/up/setup.exe", {kSetup});
    mxupdate_set_trust_check(nullptr);   // the system's check: an unsigned file is refused
    const std::string log = Start(server.Url("/up/version.xml"));
    EXPECT_NE(log.find(c.download_line), std::string::npos) << log;
    EXPECT_FALSE(Exists(SetupPath(u"setup.exe")));
  }
  WriteFile(SetupPath(u"setup.exe"), kSetup);
  // The digest is right and the date is fresh, which leaves the signature as the one ground for
  // refusal at the next start.
  WriteRecord("3.7.7500", Md5Hex(kSetup), "setup.exe", static_cast<DWORD>(time(nullptr)));
  // No route exists for this path, so the start gets a 404 for the description and deals with the
  // planted record alone.
  const std::string log = Start(server.Url("/none.xml"));
  EXPECT_NE(log.find("(596): check_exist: signature refused, "), std::string::npos) << log;
  EXPECT_EQ(log.find("md5 failed"), std::string::npos) << log;
}

TEST_F(UpdateClient, APartialDownloadIsResumed) {
  // The first 40000 bytes lie there without a record, as an interrupted download leaves them. The
  // digest must then match the joined file, 40000 old bytes and 60000 new ones.
  WriteFile(SetupPath(u"setup.exe"), kSetup.substr(0, 40000));
  server.Set("/up/version.xml", {Description("3.7.7500", Md5Hex(kSetup), "setup.exe")});
  server.Set("/up/setup.exe", {kSetup});
  Start(server.Url("/up/version.xml"));
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/up/version.xml", "/up/setup.exe from 40000"}));
  EXPECT_EQ(ReadFile(SetupPath(u"setup.exe")), kSetup);
  EXPECT_TRUE(RecordExists());
}

TEST_F(UpdateClient, RecordsDatedInTheFutureOrOlderThan56HoursAreRemoved) {
  const DWORD now = static_cast<DWORD>(time(nullptr));
  // The limit is 56 * 3600 = 201600 seconds and the oldest record is 57 * 3600 = 205200 old. Each
  // date is an hour from its boundary, so a slow run does not change the outcome.
  const struct {
    DWORD time;
    bool kept;
  } kCases[] = {{now - 3600, true}, {now + 3600, false}, {now - 57 * 3600, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<long>(c.time) - static_cast<long>(now));
    // Written anew in each round, so that the check of the record finds a file with the right
    // digest and only the date decides.
    WriteFile(SetupPath(u"setup.exe"), kSetup);
    WriteRecord("3.7.7500", Md5Hex(kSetup), "setup.exe", c.time);
    Start(server.Url("/none.xml"));   // no description: the record is only checked
    EXPECT_EQ(RecordExists(), c.kept);
    EXPECT_TRUE(Exists(SetupPath(u"setup.exe"))) << "an expired record leaves its file";
  }
}

// What went wrong is kept for the user: a description that cannot be fetched, a damaged one, a setup
// refused by its digest or signature; a sound check leaves nothing to tell.
TEST_F(UpdateClient, TheLastCheckSaysWhatWentWrong) {
  // Order matters: the sound row comes last because the check after the loop needs the record it
  // leaves. In the third row the setup has no route and is answered with 404, which is reported
  // like a missing description.
  const struct {
    const char* what;
    std::string description;   // empty: none served
    bool serve_setup, trusted;
    MxUpdateProblem problem;
  } kCases[] = {
      {"no description", "", false, true, kMxUpdateNoConnection},
      {"damaged description", "<version ver=\"3.7.7500\"", false, true, kMxUpdateBadDescription},
      {"setup cut off", Description("3.7.7500", Md5Hex(kSetup), "setup.exe"), false, true, kMxUpdateNoConnection},
      {"unsigned setup", Description("3.7.7500", Md5Hex(kSetup), "setup.exe"), true, false, kMxUpdateSetupRefused},
      {"sound", Description("3.7.7500", Md5Hex(kSetup), "setup.exe"), true, true, kMxUpdateFine},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Without this, a record from an earlier round could stand in for the download this round is
    // about.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRecordKey);
    server.Clear();
    if (!c.description.empty()) server.Set("/up/version.xml", {c.description});
    if (c.serve_setup) server.Set("/up/setup.exe", {kSetup});
    g_trust = c.trusted;
    Start(server.Url("/up/version.xml"));
    EXPECT_EQ(mxupdate_problem(), c.problem);
    // Holds both ways: a problem has a text key, and kMxUpdateFine has none.
    EXPECT_EQ(mxupdate_problem_key(c.problem) == nullptr, c.problem == kMxUpdateFine);
  }
  // Running a recorded setup whose signature is now refused says so too.
  g_trust = false;
  // The signature was accepted at download and is refused now, so this passes only if it is asked
  // again just before running.
  EXPECT_EQ(mxupdate_check(), kMxUpdateSetupRefused);
  EXPECT_TRUE(g_runs.empty());
}

TEST_F(UpdateClient, ASetupRunsOnlyWhenItsSignatureIsAccepted) {
  WriteFile(SetupPath(u"setup.exe"), kSetup);
  WriteRecord("3.7.7500", Md5Hex(kSetup), "setup.exe", static_cast<DWORD>(time(nullptr)));
  // The system's check on an unsigned file: refused, the file deleted, nothing runs.
  mxupdate_set_trust_check(nullptr);
  Start(server.Url("/none.xml"));
  // The description is missing too, which alone would give kMxUpdateNoConnection; the refusal
  // found while checking the record is the one that must be kept.
  EXPECT_EQ(mxupdate_problem(), kMxUpdateSetupRefused);
  EXPECT_EQ(mxupdate_check(), kMxUpdateFine) << "the refused record was removed at the start";
  EXPECT_TRUE(g_runs.empty());
  EXPECT_FALSE(Exists(SetupPath(u"setup.exe")));
  EXPECT_FALSE(RecordExists());
}

}   // namespace
