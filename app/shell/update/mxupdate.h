// The online update client: once per start it reads the maker's update description, downloads a
// newer setup in the background into <local application data>\mxupdate\<application>\, keeps it
// only when its digest matches and its code signature is accepted, and records it under
// HKEY_CURRENT_USER\Software\Marlix\mxupdate\<application> for 56 hours. The about box offers a
// recorded setup that is still the newest; running it asks the signature once more.
#pragma once

#include <windows.h>

// The pending update the about box asks for: all zero when none waits.
struct MxUpdatePending {
  WCHAR version[32];
  WCHAR setup[260];
};
static_assert(sizeof(MxUpdatePending) == 584);

// Keeps the running version (the application name is the client's own); opens the log when its file
// exists. The application argument is the caller's name, kept for its log line only.
void mxupdate_init(const WCHAR* application, const WCHAR* version);
// Settles the pending update and starts the check of the description at url on a worker thread. A
// missing url, or one beginning with "0", switches the client off.
void mxupdate_update(const char* url);
// Whether mxupdate_update would start a check for this url.
bool mxupdate_wanted(const char* url);
// What the user is told went wrong: the last background check (mxupdate_problem) or running the
// pending setup (mxupdate_check).
enum MxUpdateProblem : LONG {
  kMxUpdateFine = 0,
  kMxUpdateNoConnection,     // the description or the setup could not be fetched whole
  kMxUpdateBadDescription,   // the description is damaged
  kMxUpdateSetupRefused,     // the setup's digest or code signature was refused; it was deleted
  kMxUpdateNotStarted,       // the shell did not start the setup
};
// Runs the checked pending update when it is newer than the running version; fine also when there
// is none.
MxUpdateProblem mxupdate_check();
// The problem of the last background check: fine while it runs or when nothing went wrong.
MxUpdateProblem mxupdate_problem();
// The text key of a problem, null for kMxUpdateFine.
const char* mxupdate_problem_key(MxUpdateProblem problem);
// The offered update, or zeros.
void mxupdate_get_pending(MxUpdatePending* pending);
// Frees the client's copies (shut-down).
void mxupdate_free();

// For tests and diagnostics: waits until the worker thread (if any) ends; TRUE when it has.
BOOL mxupdate_wait(DWORD milliseconds);
// The check of a setup's code signature; the default asks the system's trust provider and compares
// the signer with this program's own, and accepts nothing when either cannot be had. Tests hand their
// own (kept alive while set); null restores the default.
class MxUpdateTrustCheck {
 public:
  virtual ~MxUpdateTrustCheck() = default;
  virtual bool Trusted(const WCHAR* path) = 0;
};
void mxupdate_set_trust_check(MxUpdateTrustCheck* check);
// Where the client runs a setup (default: the shell's "open"); tests hand their own. The answer is
// the shell's (above 32: started).
class MxUpdateRunner {
 public:
  virtual ~MxUpdateRunner() = default;
  virtual INT_PTR Run(const WCHAR* path) = 0;
};
void mxupdate_set_runner(MxUpdateRunner* runner);
