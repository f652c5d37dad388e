/*
 * Implements run-time class lookup, file errors, a Win32 file wrapper and clock times. Static
 * objects put each class on one linked list while the program starts, and lookups by name walk
 * that list. File methods call Win32 directly; on failure they pass GetLastError to ThrowOsError,
 * which maps it to a cause and throws a heap exception that the catcher must Delete. Open instead
 * returns FALSE and fills in the caller's exception object, and the opening constructor turns that
 * into a throw. Times are kept as UTC seconds and become local only when split into fields or
 * formatted.
 */
#include "platform/afx/afx.h"

// Walks from this class towards CObject, comparing addresses, which works because each class has
// one static CRuntimeClass. A class counts as derived from itself; a null base gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* rc = this; rc; rc = rc->m_pfnGetBaseClass ? rc->m_pfnGetBaseClass() : nullptr)
    if (rc == base) return TRUE;
  return FALSE;
}

namespace {
// The head lives inside a function so that it is ready whenever the first static AFX_CLASSINIT
// runs, whatever order the source files are initialised in.
CRuntimeClass*& ClassListHead() {
  static CRuntimeClass* head = nullptr;
  return head;
}
}   // namespace

// Pushes rc on the front of the list without allocating. Register each object once: pushing the
// current head again would make it point to itself, and FromName would loop forever on an unknown
// name.
AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* rc) {
  rc->m_pNextClass = ClassListHead();
  ClassListHead() = rc;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR class_name) {
  if (!class_name) return nullptr;
  for (CRuntimeClass* rc = ClassListHead(); rc; rc = rc->m_pNextClass)
    if (lstrcmpA(rc->m_lpszClassName, class_name) == 0) return rc;
  // CObject has no IMPLEMENT_ macro and so is not on the list; it is matched by hand here.
  return lstrcmpA(class_name, "CObject") == 0 ? CObject::GetThisClass() : nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR class_name) {
  if (!class_name) return nullptr;
  // Class names are C++ identifiers: plain ASCII, so anything else matches no class.
  char narrow[256];
  int n = 0;
  for (; class_name[n]; ++n) {
    // The last slot is kept for the terminator, so names of up to 255 characters fit and longer
    // ones match nothing.
    if (n + 1 >= static_cast<int>(sizeof narrow) || class_name[n] > 0x7E) return nullptr;
    narrow[n] = static_cast<char>(class_name[n]);
  }
  narrow[n] = 0;
  return FromName(narrow);
}

CRuntimeClass* CObject::GetThisClass() {
  static CRuntimeClass rc = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr, nullptr};
  return &rc;
}
CRuntimeClass* CObject::GetRuntimeClass() const {
  return GetThisClass();
}

// These classes get a null creator: they can be found by name, but CreateObject returns null for
// them.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)

BOOL CException::GetErrorMessage(LPWSTR text, UINT max_chars, PUINT help_context) const {
  // The base class has no text of its own; FALSE with an emptied buffer makes ReportError go on to
  // its next source.
  if (help_context) *help_context = 0;
  if (text && max_chars) text[0] = 0;
  return FALSE;
}

// Takes the first text available: the exception's own, then the string resource message_id, then a
// fixed sentence.
int CException::ReportError(UINT type, UINT message_id) const {
  WCHAR text[512];
  CString message;
  if (GetErrorMessage(text, 512))
    message = text;
  else if (message_id)
    message.LoadString(message_id);
  if (message.IsEmpty()) message = L"An unsupported operation was attempted.";
  HWND owner = GetActiveWindow();
  // The exclamation icon is added only when type names no icon: MB_YESNO gains it, while
  // MB_ICONERROR stays as it is.
  return MessageBoxW(owner, message, nullptr, type | (type & MB_ICONMASK ? 0 : MB_ICONEXCLAMATION));
}

// Folds many system codes into few causes; a code not listed becomes genericException, so callers
// needing the exact reason read m_lOsError.
int CFileException::OsErrorToException(LONG os_error) {
  switch (os_error) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

// NO_ERROR returns normally, so code after a call to this can still run.
void CFileException::ThrowOsError(LONG os_error, LPCWSTR file_name) {
  if (os_error != NO_ERROR) throw new CFileException(OsErrorToException(os_error), os_error, file_name);
}

BOOL CFileException::GetErrorMessage(LPWSTR text, UINT max_chars, PUINT help_context) const {
  if (help_context) *help_context = 0;
  if (!text || !max_chars) return FALSE;
  LPWSTR sys = nullptr;
  // An exception built without a system code holds -1; a substitute code is picked so that there
  // is still a system text to fetch.
  DWORD code = m_lOsError == -1 ? (m_cause == endOfFile ? ERROR_HANDLE_EOF : ERROR_GEN_FAILURE) : m_lOsError;
  // Inserts are ignored because system texts may hold %1 placeholders and no arguments are passed.
  // The buffer is allocated by the system and must go back through LocalFree.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<LPWSTR>(&sys), 0, nullptr);
  CString message;
  if (sys) {
    message = sys;
    LocalFree(sys);
    // System messages end in a line break, which would show as an empty line.
    message.TrimRight();
  } else {
    message.Format(L"File error %d.", m_cause);
  }
  if (!m_strFileName.IsEmpty()) message = m_strFileName + L"\n" + message;
  // Cuts the text to max_chars - 1 characters and terminates it.
  lstrcpynW(text, message, max_chars);
  return TRUE;
}

CFile::CFile(LPCWSTR file_name, UINT open_flags) {
  CFileException e;
  // The local exception dies with this scope, so a heap copy is thrown. During construction this
  // runs CFile::Open, even for a derived class that overrides it.
  if (!Open(file_name, open_flags, &e)) throw new CFileException(e);
}

CFile::~CFile() {
  // Handles passed in through CFile(HANDLE) leave the flag false and stay open here.
  if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete) CloseHandle(m_hFile);
}

BOOL CFile::Open(LPCWSTR file_name, UINT flags, CFileException* error) {
  // The low two bits are a value, not separate flags; both 0 and 3 give read access.
  DWORD access = (flags & 3) == modeWrite       ? GENERIC_WRITE
                 : (flags & 3) == modeReadWrite ? GENERIC_READ | GENERIC_WRITE
                                                : GENERIC_READ;
  DWORD share;
  // Sharing is also a value under a mask: shareDenyRead (0x30) has the bits of both 0x10 and 0x20.
  // shareCompat (0) reaches the default and opens exclusively.
  switch (flags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;
  }
  // modeCreate alone empties an existing file; with modeNoTruncate its contents stay.
  // modeNoTruncate without modeCreate has no effect, and the file must exist.
  DWORD create = (flags & modeCreate) ? ((flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS) : OPEN_EXISTING;
  DWORD attrs = FILE_ATTRIBUTE_NORMAL;
  if (flags & osWriteThrough) attrs |= FILE_FLAG_WRITE_THROUGH;
  if (flags & osNoBuffer) attrs |= FILE_FLAG_NO_BUFFERING;
  if (flags & osRandomAccess) attrs |= FILE_FLAG_RANDOM_ACCESS;
  if (flags & osSequentialScan) attrs |= FILE_FLAG_SEQUENTIAL_SCAN;
  // Child processes can inherit the handle unless modeNoInherit is given.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, (flags & modeNoInherit) ? FALSE : TRUE};
  HANDLE h = CreateFileW(file_name, access, share, &sa, create, attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) {
      // Read the error code before anything else, since a later system call may overwrite it.
      DWORD os = GetLastError();
      error->m_lOsError = os;
      error->m_cause = CFileException::OsErrorToException(os);
      error->m_strFileName = file_name;
    }
    return FALSE;
  }
  m_hFile = h;
  m_strFileName = file_name;
  m_bCloseOnDelete = true;
  return TRUE;
}

void CFile::Close() {
  BOOL ok = TRUE;
  if (m_hFile != INVALID_HANDLE_VALUE) ok = CloseHandle(m_hFile);
  // The state is reset before a possible throw, so the destructor won't close the same handle
  // again.
  m_hFile = INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = false;
  if (!ok) CFileException::ThrowOsError(GetLastError(), m_strFileName);
}

void CFile::Abort() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = false;
}

UINT CFile::Read(void* buf, UINT count) {
  DWORD got = 0;
  // A zero count skips the system call. At the end of the file ReadFile succeeds with got at 0, so
  // that is not an error.
  if (count && !ReadFile(m_hFile, buf, count, &got, nullptr))
    CFileException::ThrowOsError(GetLastError(), m_strFileName);
  return got;
}

void CFile::Write(const void* buf, UINT count) {
  DWORD put = 0;
  if (!count) return;
  if (!WriteFile(m_hFile, buf, count, &put, nullptr)) CFileException::ThrowOsError(GetLastError(), m_strFileName);
  // WriteFile can succeed with fewer bytes than asked; this is reported as a full disk.
  if (put < count) throw new CFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  LARGE_INTEGER d, pos;
  d.QuadPart = offset;
  if (!SetFilePointerEx(m_hFile, d, &pos, from)) CFileException::ThrowOsError(GetLastError(), m_strFileName);
  return pos.QuadPart;
}

ULONGLONG CFile::GetPosition() const {
  LARGE_INTEGER d, pos;
  // Moving by zero from the current place reports the position without changing it.
  d.QuadPart = 0;
  if (!SetFilePointerEx(m_hFile, d, &pos, FILE_CURRENT)) CFileException::ThrowOsError(GetLastError(), m_strFileName);
  return pos.QuadPart;
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size)) CFileException::ThrowOsError(GetLastError(), m_strFileName);
  return size.QuadPart;
}

void CFile::SetLength(ULONGLONG length) {
  ULONGLONG at = GetPosition();
  Seek(static_cast<LONGLONG>(length), begin);
  if (!SetEndOfFile(m_hFile)) CFileException::ThrowOsError(GetLastError(), m_strFileName);
  // The old position is restored only if it still lies inside the file. From 10 with a new length
  // of 40 it returns to 10; from 100 it stays at the new end, 40.
  if (at < length) Seek(static_cast<LONGLONG>(at), begin);
}

void CFile::Flush() {
  // With no open file this does nothing, rather than throwing.
  if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile))
    CFileException::ThrowOsError(GetLastError(), m_strFileName);
}

CString CFile::GetFileName() const {
  int slash = m_strFileName.ReverseFind('\\');
  int fwd = m_strFileName.ReverseFind('/');
  // ReverseFind gives -1 when there is no separator, so adding 1 keeps the whole name. In
  // "C:\dir/a.txt" the separators are at 2 and 6, and Mid(7) gives "a.txt".
  return m_strFileName.Mid((slash > fwd ? slash : fwd) + 1);
}

// ---- CTime ----

namespace {
constexpr LONGLONG kEpochIn100ns = 116444736000000000LL;   // 1601-01-01 to 1970-01-01
}

CTime::CTime(const SYSTEMTIME& st) {
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  ULARGE_INTEGER u;
  u.LowPart = utc.dwLowDateTime, u.HighPart = utc.dwHighDateTime;
  // FILETIME counts 100 ns steps from 1601: shift to 1970, then divide by ten million for seconds.
  // Fractions of a second are dropped.
  m_time = (static_cast<LONGLONG>(u.QuadPart) - kEpochIn100ns) / 10000000;
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(year), st.wMonth = static_cast<WORD>(month), st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour), st.wMinute = static_cast<WORD>(minute), st.wSecond = static_cast<WORD>(second);
  *this = CTime(st);
}

CTime CTime::GetCurrentTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime, u.HighPart = ft.dwHighDateTime;
  return CTime((static_cast<LONGLONG>(u.QuadPart) - kEpochIn100ns) / 10000000);
}

SYSTEMTIME CTime::Local() const {
  ULARGE_INTEGER u;
  // Reverses the constructor's arithmetic, back to 100 ns steps since 1601, before the shift to
  // local time.
  u.QuadPart = static_cast<ULONGLONG>(m_time * 10000000 + kEpochIn100ns);
  FILETIME utc = {u.LowPart, u.HighPart}, local;
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME st = {};
  FileTimeToSystemTime(&local, &st);
  return st;
}

CString CTime::Format(LPCWSTR fmt) const {
  static const LPCWSTR kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                    L"July",    L"August",   L"September", L"October", L"November", L"December"};
  static const LPCWSTR kDays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
  SYSTEMTIME st = Local();
  CString out;
  for (LPCWSTR p = fmt; p && *p; ++p) {
    // A lone % at the end of the format is copied as text; a null format gives an empty string.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    WCHAR c = *++p;
    if (c == '#' && p[1]) c = *++p;   // the "no leading zero" flag: numbers are written in full anyway
    CString field;
    switch (c) {
      case 'Y': field.Format(L"%04d", st.wYear); break;
      case 'y': field.Format(L"%02d", st.wYear % 100); break;
      case 'm': field.Format(L"%02d", st.wMonth); break;
      case 'd': field.Format(L"%02d", st.wDay); break;
      case 'H': field.Format(L"%02d", st.wHour); break;
      // Hours 0 and 12 both show as 12, and 13 shows as 01.
      case 'I': field.Format(L"%02d", st.wHour % 12 ? st.wHour % 12 : 12); break;
      case 'M': field.Format(L"%02d", st.wMinute); break;
      case 'S': field.Format(L"%02d", st.wSecond); break;
      case 'p': field = st.wHour < 12 ? L"AM" : L"PM"; break;
      // Turns months 1 to 12 into indexes 0 to 11: January is 12 % 12 = 0, December 23 % 12 = 11.
      case 'B': field = kMonths[(st.wMonth + 11) % 12]; break;
      case 'b': field = CString(kMonths[(st.wMonth + 11) % 12]).Left(3); break;
      case 'A': field = kDays[st.wDayOfWeek % 7]; break;
      case 'a': field = CString(kDays[st.wDayOfWeek % 7]).Left(3); break;
      case 'j': {
        static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
        // Days before the month plus the day, with one more after February in leap years: 1 March
        // 2024 is 59 + 1 + 1 = 061.
        int yday = kBefore[(st.wMonth + 11) % 12] + st.wDay + (leap && st.wMonth > 2 ? 1 : 0);
        field.Format(L"%03d", yday);
        break;
      }
      case '%': field = L"%"; break;
      // An unknown code is kept as written, so "%Q" stays "%Q".
      default: field = CString(L'%') + c; break;
    }
    out += field;
  }
  return out;
}
