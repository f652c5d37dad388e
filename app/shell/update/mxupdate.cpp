// The online update client over WinINet (see mxupdate.h); its rules are update_rules.h.
#include "app/shell/update/mxupdate.h"

#include <shlobj.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wininet.h>
#include <wintrust.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/common/md5/md5.h"
#include "app/shell/update/update_rules.h"

namespace {

using zv::update::UpdateChoice;

// Used only in the log line of mxupdate_init; the registry key and the folder below spell the name
// out themselves.
constexpr WCHAR kApplication[] = L"ZoltView";
// Under HKEY_CURRENT_USER, with the values version, md5, setup and time. DownloadFile writes them,
// CheckExist reads them back, and the key is deleted as a whole.
constexpr WCHAR kRecordKey[] = L"Software\\Marlix\\mxupdate\\ZoltView";
// Bytes per read, both when a setup is hashed and when it is downloaded.
constexpr DWORD kBlock = 32768;

// Set by mxupdate_init and cleared by mxupdate_free. The worker does not read it but works on the
// copy in its Check.
std::string g_current;           // the running version
std::string g_pending_version;   // a checked pending download found at start
// Filled by mxupdate_update before the worker starts and handed out by mxupdate_get_pending only
// once g_offer is set.
MxUpdatePending g_pending{};
volatile LONG g_offer = 0;   // set by the worker: the pending download is still the newest
HANDLE g_log = INVALID_HANDLE_VALUE;
// The most recently started worker; null before the first one, or when its thread could not be
// created.
HANDLE g_worker = nullptr;
MxUpdateTrustCheck* g_trust_check = nullptr;
MxUpdateRunner* g_runner = nullptr;
volatile LONG g_problem = kMxUpdateFine;   // what went wrong in the last check, for the user

// The gravest problem of a check is kept (a refused setup before a failed connection).
void SetProblem(MxUpdateProblem problem) {
  // Gravity is the numeric order of MxUpdateProblem, so reordering the enumerators changes which
  // problem wins. The worker and the caller's thread may both report, so a lost exchange reads the
  // value again and retries only while it is still smaller.
  for (LONG was = g_problem; was < problem; was = g_problem)
    if (::InterlockedCompareExchange(&g_problem, problem, was) == was) break;
}

std::u16string Wide(const std::string& s) {
  std::u16string out;
  // With -1 as the length, the count includes the terminator: "abc" gives 4, the text is sized to
  // 4 for the call and then cut to 3. A count of 1 is an empty text and 0 a failed conversion;
  // both return an empty string.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  if (n <= 1) return out;
  out.resize(static_cast<size_t>(n));
  ::MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, reinterpret_cast<LPWSTR>(&out[0]), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}
// The reverse of Wide, with the same count including the terminator. Characters that the ANSI code
// page lacks come out as a replacement character, so the result need not convert back to the same
// text.
std::string Narrow(const WCHAR* s) {
  const int n = ::WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// One log line "(place): text" to the debugger and, when open, to the file; each "%S" or "%s" of the
// format takes the next text.
void Log(int place, const char* format, std::initializer_list<std::string> texts = {}) {
  std::string line = "(" + std::to_string(place) + "): ";
  auto next = texts.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    // A placeholder with no text left is dropped from the line, and any other percent sign is
    // copied as it stands. Looking at p[1] stays inside the format because at its last character
    // p[1] is the terminator.
    if (p[0] == '%' && (p[1] == 'S' || p[1] == 's')) {
      if (next != texts.end()) line += *next++;
      ++p;
    } else {
      line += *p;
    }
  }
  // With the newline added below, a line is at most 4096 bytes.
  if (line.size() > 4095) line.resize(4095);
  line += "\n";
  ::OutputDebugStringA(line.c_str());
  if (g_log != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(g_log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::FlushFileBuffers(g_log);
  }
}

// ---- the download folder and the record ----

bool UpdateFilePath(const std::string& setup, std::u16string* path) {
  if (!zv::update::SetupNameValid(setup)) return false;
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathAndSubDirW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                         L"mxupdate\\ZoltView", folder)))
    return false;
  const std::u16string name = Wide(setup);
  std::u16string full = reinterpret_cast<const char16_t*>(folder);
  full += u"\\";
  full += name;
  // MAX_PATH is 260 and counts the terminator, so the longest path accepted has 259 characters.
  // That also fits the 260-unit copy made in mxupdate_update.
  if (full.size() >= MAX_PATH) return false;
  *path = full;
  return true;
}

// Removes the key with its values; the downloaded setup file is left alone.
void DeleteRecord() {
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kRecordKey);
}

// A value as stored, at most `limit` bytes; a longer one is not read (and so not sound).
zv::update::StoredValue ReadValue(HKEY key, const WCHAR* name, DWORD limit) {
  zv::update::StoredValue value;
  std::string bytes(limit, '\0');
  DWORD type = 0, size = limit;
  // A value longer than the limit makes the query fail with ERROR_MORE_DATA, and the default
  // StoredValue is returned, the same as for a missing value. Type and bytes are passed on
  // unjudged; ReadStoredRecord decides about them.
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &size) != ERROR_SUCCESS)
    return value;
  value.type = type;
  value.bytes = bytes.substr(0, size);
  return value;
}

bool FileDigestMatches(const std::u16string& path, const std::array<uint8_t, 16>& digest) {
  // Sharing only for reading makes this open fail while another handle has the file open for
  // writing. HttpDownloadFile must therefore have closed its own handle before DownloadFile comes
  // here.
  HANDLE file = ::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  MD5Context context;
  MD5Init(&context);
  std::vector<uint8_t> block(kBlock);
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    // A read error ends the loop as a mismatch, even if the bytes read so far would have matched;
    // a successful read of 0 bytes is the normal end of the file.
    if (!::ReadFile(file, block.data(), kBlock, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    MD5Update(&context, block.data(), got);
  }
  ::CloseHandle(file);
  uint8_t result[16];
  MD5Final(result, &context);
  return ok && memcmp(result, digest.data(), 16) == 0;
}

// ---- code signature ----

// The simple name of the certificate that signed the file, or empty.
std::u16string SignerName(const WCHAR* path) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  DWORD encoding = 0, content = 0, format = 0;
  // Only a signature embedded in the file itself is looked for. A file without one fails here and
  // yields the empty name.
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store, &message, nullptr))
    return {};
  std::u16string name;
  DWORD size = 0;
  // The first call asks for the size alone, the second fills the buffer. Index 0 means that only
  // the first signer of the message is looked at.
  if (::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
    std::vector<BYTE> info_bytes(size);
    if (::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, info_bytes.data(), &size)) {
      auto* info = reinterpret_cast<CMSG_SIGNER_INFO*>(info_bytes.data());
      // Issuer and serial number together identify the certificate in the message's store. Both
      // are copied as pointers into info_bytes, so that buffer has to live until the search is
      // done.
      CERT_INFO lookup{};
      lookup.Issuer = info->Issuer;
      lookup.SerialNumber = info->SerialNumber;
      PCCERT_CONTEXT cert = ::CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                         CERT_FIND_SUBJECT_CERT, &lookup, nullptr);
      if (cert != nullptr) {
        WCHAR text[256] = {};
        // The returned count includes the terminator, so 1 means that the certificate has no such
        // name.
        if (::CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, 256) > 1)
          name = reinterpret_cast<const char16_t*>(text);
        ::CertFreeCertificateContext(cert);
      }
    }
  }
  if (message != nullptr) ::CryptMsgClose(message);
  if (store != nullptr) ::CertCloseStore(store, 0);
  return name;
}

// The system's trust provider accepts the file's signature, and its signer is this program's own.
// Without the provider, or without a signer on either side, nothing is accepted.
bool SystemTrustCheck(const WCHAR* path) {
  HMODULE wintrust = ::LoadLibraryW(L"wintrust.dll");
  if (wintrust == nullptr) return false;
  // Looked up at run time, so a system without the library or the function ends in a refusal
  // instead of a program that cannot load.
  auto verify = reinterpret_cast<LONG(WINAPI*)(HWND, GUID*, void*)>(
      reinterpret_cast<void*>(::GetProcAddress(wintrust, "WinVerifyTrust")));
  bool trusted = false;
  if (verify != nullptr) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window tells the provider that no user is there to be asked, in
    // line with WTD_UI_NONE.
    trusted = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data) == ERROR_SUCCESS;
    // The verify call leaves state behind in data, which only a second call with the close action
    // releases. It is made whether or not the file was accepted, and before the library is freed.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  }
  ::FreeLibrary(wintrust);
  if (!trusted) return false;
  WCHAR own[MAX_PATH] = {};
  if (::GetModuleFileNameW(nullptr, own, MAX_PATH) == 0) return false;
  const std::u16string signer = SignerName(path), ours = SignerName(own);
  // The test for an empty name matters because two unsigned files would otherwise compare equal. A
  // running program without an embedded signature therefore accepts no setup at all.
  return !signer.empty() && signer == ours;
}

// A check installed with mxupdate_set_trust_check replaces the system's check completely; the two
// are not combined.
bool Trusted(const std::u16string& path) {
  return g_trust_check != nullptr ? g_trust_check->Trusted(W(path)) : SystemTrustCheck(W(path));
}

// 1 with the version and the setup's path of a checked record newer than the running version, -2
// when the recorded setup was refused (and removed), else -1.
int CheckExist(std::string* version, std::u16string* path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  // The limit is one unit below kStoredTextUnits, in bytes, since the registry counts bytes and
  // not characters.
  constexpr DWORD kText = (zv::update::kStoredTextUnits - 1) * sizeof(WCHAR);
  const auto record = zv::update::ReadStoredRecord(
      ReadValue(key, L"version", kText), ReadValue(key, L"md5", kText), ReadValue(key, L"setup", kText),
      ReadValue(key, L"time", sizeof(DWORD)), static_cast<int64_t>(::time(nullptr)));
  std::string ver, md5, setup;
  if (record) {
    ver = Narrow(reinterpret_cast<const WCHAR*>(record->version.c_str()));
    md5 = Narrow(reinterpret_cast<const WCHAR*>(record->md5.c_str()));
    setup = Narrow(reinterpret_cast<const WCHAR*>(record->setup.c_str()));
  }
  // An MD5 digest is 16 bytes and so 32 hex digits. Each later step runs only while the record is
  // still sound.
  bool sound = record && md5.size() == 32;
  bool refused = false;
  if (sound) {
    Log(582, "check_exist: open registry ok, version = %S, md5 = %S, setup = %S", {ver, md5, setup});
    sound = UpdateFilePath(setup, path);
  }
  if (sound) {
    const auto digest = zv::update::Md5FromHex(md5);
    // The log names the check that refused the file: its digest, or its signature.
    const bool digest_matches = digest && FileDigestMatches(*path, *digest);
    // The signature is asked only when the digest matches. Either refusal deletes the file, and
    // the record goes further down, so the same setup is not tried again.
    if (!digest_matches || !Trusted(*path)) {
      if (!digest_matches)
        Log(594, "check_exist: check md5 failed, %S", {Narrow(W(*path))});
      else
        Log(596, "check_exist: signature refused, %S", {Narrow(W(*path))});
      ::DeleteFileW(W(*path));
      sound = false;
      refused = true;
    }
  }
  if (sound) {
    ::RegCloseKey(key);
    // A sound record that is not newer than the running version gives -1, and neither the record
    // nor its file is removed.
    if (!zv::update::VersionOlder(g_current, ver)) return -1;
    Log(620, "check_exist: ok, %S", {Narrow(W(*path))});
    *version = ver;
    return 1;
  }
  ::RegCloseKey(key);
  DeleteRecord();
  Log(607, "check_exist: clear all");
  if (refused) SetProblem(kMxUpdateSetupRefused);
  return refused ? -2 : -1;
}

// ---- HTTP ----

struct Http {
  // The request is opened from the session, so the destructor closes it first. Open overwrites
  // both handles without closing them, so each Http object serves for a single Open.
  HINTERNET session = nullptr, request = nullptr;
  ~Http() {
    if (request != nullptr) ::InternetCloseHandle(request);
    if (session != nullptr) ::InternetCloseHandle(session);
  }
  // Opens the address (with an optional request header); the status code and content length.
  bool Open(const std::u16string& url, const WCHAR* headers, DWORD* status, uint64_t* length) {
    session = ::InternetOpenW(L"mxupdate", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr) return false;
    // A length of -1 lets WinINet measure the header text up to its terminator. The reload and
    // no-cache flags make the answer come from the server and keep it out of the local cache.
    request = ::InternetOpenUrlW(session, W(url), headers, headers != nullptr ? static_cast<DWORD>(-1) : 0,
                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 0);
    if (request == nullptr) return false;
    DWORD value = 0, size = sizeof value;
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr))
      return false;
    *status = value;
    // The length is taken as text and parsed below, so sizes beyond 32 bits fit. An answer without
    // a Content-Length header fails, because both callers compare the bytes received with the
    // announced number.
    WCHAR text[32] = {};
    size = sizeof text;
    if (!::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return false;
    uint64_t n = 0;
    for (const WCHAR* p = text; *p != 0; ++p) {
      // The bound is tested before multiplying: n may be at most 1844674407370955160, so n * 10 +
      // 9 still fits in 64 bits. A space or sign in the text fails as well.
      if (*p < '0' || *p > '9' || n > (UINT64_MAX - 9) / 10) return false;
      n = n * 10 + static_cast<uint64_t>(*p - '0');
    }
    *length = n;
    return true;
  }
};

// Fetches the whole answer into memory. The announced length is checked against
// kMaxDescriptionBytes before the body is allocated, and on failure the body is left empty.
bool GetHttpFile(const std::u16string& url, std::string* body) {
  Http http;
  DWORD status = 0;
  uint64_t length = 0;
  bool ok = http.Open(url, nullptr, &status, &length) && status == 200 && length != 0 &&
            length <= zv::update::kMaxDescriptionBytes;
  if (ok) {
    body->assign(static_cast<size_t>(length), '\0');
    size_t got = 0;
    for (;;) {
      DWORD read = 0;
      // Once all announced bytes are there, one more is asked for into extra. With 500 announced,
      // the read after byte 500 must return 0; a 501st byte fails the download, and so does an end
      // at 499.
      const DWORD want = got < length ? static_cast<DWORD>(length - got) : 1;
      char extra = 0;
      if (!::InternetReadFile(http.request, got < length ? &(*body)[got] : &extra, want, &read)) {
        ok = false;
        break;
      }
      if (read == 0) {
        ok = got == length;
        break;
      }
      if (got >= length) {   // more than announced
        ok = false;
        break;
      }
      got += read;
    }
  }
  if (ok) {
    Log(75, "get_http_file: ok, url = %S", {Narrow(W(url))});
  } else {
    Log(78, "get_http_file: failed, url = %S", {Narrow(W(url))});
    body->clear();
  }
  return ok;
}

// Resumes or starts the setup file and leaves it either complete by the announced length or
// deleted. Whether the content is right is for the caller to test, over the whole file, which also
// covers a part kept from an earlier run.
bool HttpDownloadFile(const std::u16string& url, const std::u16string& path) {
  // OPEN_ALWAYS keeps what an existing file holds; its size then decides whether a range is
  // requested.
  HANDLE file = ::CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  LARGE_INTEGER have{};
  if (ok) ok = ::GetFileSizeEx(file, &have) != 0;
  if (ok) {
    // A download cut short by an earlier run continues where its file ends.
    WCHAR range[64] = {};
    if (have.QuadPart > 0) wsprintfW(range, L"Range: bytes=%I64u-\r\n", static_cast<unsigned long long>(have.QuadPart));
    Http http;
    DWORD status = 0;
    uint64_t length = 0;
    // With 1000 bytes on disk the header asks for "bytes=1000-", and 206 means the rest follows. A
    // 206 without a range request is refused, as is any other status than 200.
    ok = http.Open(url, have.QuadPart > 0 ? range : nullptr, &status, &length) && length != 0 &&
         (status == 200 || (status == 206 && have.QuadPart > 0));
    uint64_t start = static_cast<uint64_t>(have.QuadPart);
    if (ok && status == 200 && start > 0) {
      // The server sends the whole file again: it replaces the part.
      LARGE_INTEGER zero{};
      ok = ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
      start = 0;
    }
    // For a 206 the announced length covers only the rest: 1000 bytes on disk and 4000 announced
    // count as 5000 against the limit. After a 200 start is 0 and the length stands alone.
    ok = ok && start + length <= zv::update::kMaxSetupBytes;
    if (ok) {
      LARGE_INTEGER end{};
      // The file pointer is still at the beginning after opening, so without this move a resumed
      // download would overwrite the part it continues.
      ok = ::SetFilePointerEx(file, end, nullptr, FILE_END) != 0;
    }
    std::vector<char> block(kBlock);
    uint64_t got = 0;
    while (ok) {
      DWORD read = 0;
      if (!::InternetReadFile(http.request, block.data(), kBlock, &read)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      got += read;
      // Tested before writing, so bytes beyond the announced length never reach the file.
      if (got > length) {
        ok = false;
        break;
      }
      DWORD written = 0;
      ok = ::WriteFile(file, block.data(), read, &written, nullptr) && written == read;
    }
    // A connection that ends early can look like a normal end of data; only the comparison with
    // the announced length tells them apart.
    ok = ok && got == length;
  }
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (ok) {
    Log(151, "http_download_file: ok, file = %S, url = %S", {Narrow(W(path)), Narrow(W(url))});
  } else {
    Log(155, "http_download_file: failed, file = %S, url = %S", {Narrow(W(path)), Narrow(W(url))});
    ::DeleteFileW(W(path));
  }
  return ok;
}

// Runs on the worker thread. The record is written only after digest and signature were both
// accepted, so a download that fails a check is never offered. The setup is not started here:
// mxupdate_check does that from the record.
void DownloadFile(const std::string& setup, const std::string& version, const std::string& md5,
                  const std::string& base) {
  const auto digest = zv::update::Md5FromHex(md5);
  std::u16string path;
  if (!digest) {
    SetProblem(kMxUpdateBadDescription);
    return;
  }
  if (!UpdateFilePath(setup, &path)) return;
  if (!HttpDownloadFile(Wide(base + setup), path)) {
    SetProblem(kMxUpdateNoConnection);
    return;
  }
  const bool digest_matches = FileDigestMatches(path, *digest);
  if (!digest_matches || !Trusted(path)) {
    SetProblem(kMxUpdateSetupRefused);
    ::DeleteFileW(W(path));
    if (!digest_matches)
      Log(307, "download_file: bad md5");
    else
      Log(308, "download_file: signature refused, %S", {Narrow(W(path))});
    return;
  }
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
    Log(316, "download_file: failed to create registry");
    return;
  }
  // The stored size is in bytes and includes the terminator: "1.2.3" has 5 characters and is
  // stored as 12 bytes.
  auto put = [key](const WCHAR* name, const std::string& value) {
    const std::u16string w = Wide(value);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                     static_cast<DWORD>((w.size() + 1) * sizeof(char16_t)));
  };
  put(L"version", version);
  put(L"md5", md5);
  put(L"setup", setup);
  const DWORD now = static_cast<DWORD>(::time(nullptr));
  ::RegSetValueExW(key, L"time", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&now), sizeof now);
  ::RegCloseKey(key);
  Log(324, "download_file: finished");
}

// What the worker reads, copied when it starts: shut-down may free the client's texts while a download
// still runs.
struct Check {
  std::string url, current, pending;
};

// Decides whether anything has to be downloaded: it reads the description, lets ChooseUpdate
// compare it with the running version, then weighs the result against a setup already on disk.
void UpdateUrl(const Check& check) {
  const std::string& url = check.url;
  const std::string& current = check.current;
  const std::string& pending = check.pending;
  Log(391, "update_url: url = %S, curversion = %S", {url, current});
  const auto base = zv::update::BaseAddress(url);
  if (!base) return;
  std::string description;
  if (!GetHttpFile(Wide(url), &description)) {
    SetProblem(kMxUpdateNoConnection);
    Log(405, "update_url: error");
    return;
  }
  const UpdateChoice choice = zv::update::ChooseUpdate(description, current);
  if (choice.kind == UpdateChoice::kBadDescription) {
    SetProblem(kMxUpdateBadDescription);
    Log(519, "update_url: error, wholesetup = %S, newver = %S", {choice.setup, choice.new_version});
    return;
  }
  if (choice.kind == UpdateChoice::kNeedNot) {
    Log(474, "update_url: need not, curversion = %S, newVer = %S", {current, choice.new_version});
    return;
  }
  if (!pending.empty()) {
    // If 2.0 is pending and the description names 2.0, the pending setup is offered and nothing is
    // downloaded. If it names 2.1, the old record is dropped first, so a failed download does not
    // leave it behind.
    if (!zv::update::VersionOlder(pending, choice.new_version)) {
      ::InterlockedExchange(&g_offer, 1);
      Log(528, "update_url: need not, existversion = %S, newver = %S", {pending, choice.new_version});
      return;
    }
    DeleteRecord();
  }
  if (choice.incremental)
    Log(550, "update_url: update setup, setup = %S, newver = %S", {choice.setup, choice.new_version});
  else
    Log(545, "update_url: whole setup, setup = %S, newver = %S", {choice.setup, choice.new_version});
  DownloadFile(choice.setup, choice.new_version, choice.md5, *base);
}

// Takes ownership of the Check allocated in mxupdate_update and frees it when the work is done.
DWORD WINAPI UpdateThread(void* parameter) {
  auto* check = static_cast<Check*>(parameter);
  UpdateUrl(*check);
  delete check;
  return 0;
}

// ShellExecuteW reports success as a value above 32 and errors as smaller ones; mxupdate_check
// applies that limit to an installed runner's result too.
INT_PTR ShellRun(const WCHAR* path) {
  return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL));
}

}   // namespace

// Has to come before mxupdate_update and mxupdate_check, since both compare the recorded version
// with the one stored here. A log that is already open is kept.
void mxupdate_init(const WCHAR* application, const WCHAR* version) {
  memset(&g_pending, 0, sizeof g_pending);
  g_pending_version.clear();
  ::InterlockedExchange(&g_offer, 0);
  ::InterlockedExchange(&g_problem, kMxUpdateFine);
  if (g_log == INVALID_HANDLE_VALUE) {
    char documents[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) {
      std::string path = std::string(documents) + "\\ZoltView\\mxupdate.log";
      // Only a log file that is already there is used, emptied.
      g_log = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING, 0, nullptr);
    }
  }
  g_current = version != nullptr ? Narrow(version) : std::string();
  Log(696, "mxupdate_init: %S, %s", {Narrow(kApplication), g_current});
  (void)application;
}

// An address that begins with the digit 0 counts as switched off, just like a missing or empty
// one.
bool mxupdate_wanted(const char* url) {
  return url != nullptr && url[0] != '\0' && url[0] != '0';
}

// The recorded setup is checked on the calling thread, including hashing the whole file; only the
// network work goes to the worker.
void mxupdate_update(const char* url) {
  Log(658, "mxupdate_update: %S", {std::string(url != nullptr ? url : "")});
  if (!mxupdate_wanted(url)) return;
  ::InterlockedExchange(&g_problem, kMxUpdateFine);
  std::string version;
  std::u16string path;
  if (CheckExist(&version, &path) == 1) {
    g_pending_version = version;
    const std::u16string v = Wide(version);
    // The limits count the terminator, so a version is cut to 31 characters, while a path from
    // UpdateFilePath always fits.
    lstrcpynW(g_pending.version, W(v), 32);
    lstrcpynW(g_pending.setup, W(path), 260);
  }
  // Closing the handle does not stop a thread; it only gives up the means to wait for it.
  if (g_worker != nullptr) ::CloseHandle(g_worker);
  // The worker frees this copy. If no thread could be created, nobody else would, so it is deleted
  // here.
  auto* copy = new Check{url, g_current, g_pending_version};
  g_worker = ::CreateThread(nullptr, 0, UpdateThread, copy, 0, nullptr);
  if (g_worker == nullptr) delete copy;
}

// Starts the recorded setup, if there is a sound and newer one. It works from the registry alone
// and does not need the worker or g_offer. Having nothing to install counts as fine.
MxUpdateProblem mxupdate_check() {
  std::string version;
  std::u16string path;
  const int exist = CheckExist(&version, &path);
  if (exist != 1) return exist == -2 ? kMxUpdateSetupRefused : kMxUpdateFine;
  // The signature is asked once more just before the setup starts.
  if (!Trusted(path)) {
    Log(640, "mxupdate_check: signature refused, %S", {Narrow(W(path))});
    return kMxUpdateSetupRefused;
  }
  Log(642, "mxupdate_check: begin to execute, %S", {Narrow(W(path))});
  if ((g_runner != nullptr ? g_runner->Run(W(path)) : ShellRun(W(path))) > 32) {
    Log(647, "mxupdate_check: execute ok, %S", {Narrow(W(path))});
    // Removed only once the setup has started; after a failed start the record stays, so a later
    // call can try again.
    DeleteRecord();
    return kMxUpdateFine;
  }
  return kMxUpdateNotStarted;
}

MxUpdateProblem mxupdate_problem() {
  // Exchanging 0 for 0 changes nothing and serves as an atomic read.
  return static_cast<MxUpdateProblem>(::InterlockedCompareExchange(&g_problem, 0, 0));
}

// Returns the key of a text, not the text itself, and null when there is nothing to tell the user.
const char* mxupdate_problem_key(MxUpdateProblem problem) {
  switch (problem) {
    case kMxUpdateNoConnection: return "ids_zoltview_update_noconnection";
    case kMxUpdateBadDescription: return "ids_zoltview_update_baddescription";
    case kMxUpdateSetupRefused: return "ids_zoltview_update_refused";
    case kMxUpdateNotStarted: return "ids_zoltview_update_notstarted";
    default: return nullptr;
  }
}

void mxupdate_get_pending(MxUpdatePending* pending) {
  if (pending == nullptr) return;
  memset(pending, 0, sizeof *pending);
  // The structure stays zeroed until the worker has found the pending setup to be still the
  // newest, so callers can ask at any time while the check runs.
  if (::InterlockedCompareExchange(&g_offer, 0, 0) != 0) *pending = g_pending;
}

void mxupdate_free() {
  g_current.clear();
  g_current.shrink_to_fit();
  if (g_log != INVALID_HANDLE_VALUE) ::CloseHandle(g_log);
  // Resetting the handle makes later Log calls skip the file and lets another mxupdate_init open
  // it again.
  g_log = INVALID_HANDLE_VALUE;
}

// True when the worker has ended or there is none; false when the time ran out first. With 0
// milliseconds it only asks.
BOOL mxupdate_wait(DWORD milliseconds) {
  return g_worker == nullptr || ::WaitForSingleObject(g_worker, milliseconds) == WAIT_OBJECT_0;
}

// The pointer is kept, not owned, so the object must outlive its use here. The worker reads it
// without a lock, so set it before mxupdate_update; null brings back the system's check.
void mxupdate_set_trust_check(MxUpdateTrustCheck* check) {
  g_trust_check = check;
}

// Also kept without ownership; null brings back ShellRun.
void mxupdate_set_runner(MxUpdateRunner* runner) {
  g_runner = runner;
}
