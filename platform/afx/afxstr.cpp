/*
 * Keeps text in one heap buffer that Reserve grows and SetLength terminates; Assign and Append
 * build on these two and do the copying for most other operations. Searches return an index or -1,
 * and extraction clamps its arguments and returns new strings, while the editing methods work in
 * place or build a replacement and move it in. Formatting parses the wide format itself, hands
 * numbers to the C library's narrow snprintf and widens the result. A string that has held no text
 * may have a null buffer, so code touching m_p directly has to allow for length zero.
 */
#include "platform/afx/afxstr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Len(LPCWSTR s) {
  return s ? lstrlenW(s) : 0;
}

// The loop stops at the terminator, so a NUL character never matches, and a null set matches
// nothing.
bool InSet(WCHAR ch, LPCWSTR set) {
  for (; set && *set; ++set)
    if (*set == ch) return true;
  return false;
}

bool IsSpace(WCHAR ch) {
  return ch == ' ' || (ch >= 9 && ch <= 13);
}

}   // namespace

CString::CString(WCHAR ch, int repeat) {
  if (repeat <= 0) return;
  Reserve(repeat);
  for (int i = 0; i < repeat; ++i) m_p[i] = ch;
  SetLength(repeat);
}

// The length -1 makes the count include the terminator, so 1 means no text and 0 a failed
// conversion; both leave the string empty. Reserve(n - 1) still gives n units, because it
// allocates one beyond the capacity.
CString::CString(LPCSTR s) {
  if (!s || !*s) return;
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 1) return;
  Reserve(n - 1);
  MultiByteToWideChar(CP_ACP, 0, s, -1, m_p, n);
  SetLength(n - 1);
}

// The source is reset to the empty state because both destructors free their pointer. Without the
// self test the buffer would be freed and then taken over again.
CString& CString::operator=(CString&& s) noexcept {
  if (this != &s) {
    free(m_p);
    m_p = s.m_p, m_len = s.m_len, m_cap = s.m_cap;
    s.m_p = nullptr, s.m_len = s.m_cap = 0;
  }
  return *this;
}

// Grows the buffer but never shrinks it, and leaves the length alone. Capacity starts at 16 and
// doubles, so asking for 40 on a new string gives 64, plus one unit for the terminator; from 2^29
// on it takes the exact size instead, which keeps the doubling from overflowing. A call may move
// the buffer, so pointers into it don't survive.
void CString::Reserve(int n) {
  if (n <= m_cap && m_p) return;
  int cap = m_cap < 16 ? 16 : m_cap;
  while (cap < n) cap = cap < (1 << 29) ? cap * 2 : n;
  auto* p = static_cast<WCHAR*>(realloc(m_p, (static_cast<size_t>(cap) + 1) * sizeof(WCHAR)));
  if (!p) abort();   // out of memory: nothing sensible to continue with
  // A first allocation has no contents yet; the terminator makes it a valid empty string.
  if (!m_p) p[0] = 0;
  m_p = p, m_cap = cap;
}

// Sets the length and writes the terminator. An existing buffer is not grown here, so callers must
// have reserved n units first. Length 0 on a null buffer stays null and allocates nothing.
void CString::SetLength(int n) {
  if (!m_p) {
    if (n == 0) return;
    Reserve(n);
  }
  m_len = n;
  m_p[n] = 0;
}

CString& CString::Assign(LPCWSTR s, int n) {
  if (n <= 0) {
    SetLength(0);
    return *this;
  }
  // The source lies in this buffer, so its text already fits, and the ranges may overlap, hence
  // memmove. Reserving is left out as there is nothing to grow.
  if (m_p && s >= m_p && s <= m_p + m_len) {   // assigning part of ourselves
    memmove(m_p, s, n * sizeof(WCHAR));
  } else {
    Reserve(n);
    memcpy(m_p, s, n * sizeof(WCHAR));
  }
  SetLength(n);
  return *this;
}

CString& CString::Append(LPCWSTR s, int n) {
  if (n <= 0) return *this;
  // Growing could move the buffer that s points into, so the text is copied first. The temporary
  // lives until the nested call returns.
  if (m_p && s >= m_p && s <= m_p + m_len) return Append(CString(s, n), n);
  Reserve(m_len + n);
  memcpy(m_p + m_len, s, n * sizeof(WCHAR));
  SetLength(m_len + n);
  return *this;
}

// Compares code units as numbers, with no locale involved; null counts as empty. If one string is
// a prefix of the other, the shorter one's terminator decides and it sorts first.
int CString::Compare(LPCWSTR s) const {
  LPCWSTR a = *this;
  if (!s) s = L"";
  for (;; ++a, ++s) {
    if (*a != *s) return *a < *s ? -1 : 1;
    if (!*a) return 0;
  }
}

int CString::CompareNoCase(LPCWSTR s) const {
  return lstrcmpiW(*this, s ? s : L"");
}

// Clamps first before count, so that m_len - first can't be negative. Mid(3, 10) on "abcde" gives
// "de"; a start past the end gives an empty string.
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (first > m_len) first = m_len;
  if (count < 0) count = 0;
  if (count > m_len - first) count = m_len - first;
  return CString(m_p + first, count);
}

CString CString::Right(int count) const {
  if (count < 0) count = 0;
  if (count > m_len) count = m_len;
  return CString(m_p + m_len - count, count);
}

int CString::Find(WCHAR ch, int start) const {
  for (int i = start < 0 ? 0 : start; i < m_len; ++i)
    if (m_p[i] == ch) return i;
  return -1;
}

// An empty or null sub matches at start itself, as long as start is not past the end.
int CString::Find(LPCWSTR sub, int start) const {
  int n = Len(sub);
  if (start < 0) start = 0;
  for (int i = start; i + n <= m_len; ++i)
    if (memcmp(m_p + i, sub, n * sizeof(WCHAR)) == 0) return i;
  return -1;
}

int CString::ReverseFind(WCHAR ch) const {
  for (int i = m_len - 1; i >= 0; --i)
    if (m_p[i] == ch) return i;
  return -1;
}

int CString::FindOneOf(LPCWSTR set) const {
  for (int i = 0; i < m_len; ++i)
    if (InSet(m_p[i], set)) return i;
  return -1;
}

// Skips leading delimiters, so empty tokens are not returned, and leaves pos just past the
// delimiter that ended the token. On "a,,b" with "," from 0, the calls give "a" (pos 2), "b" (pos
// 5), then an empty string with pos -1. The last token still comes back with a non-negative pos,
// so a caller must use it before testing for -1.
CString CString::Tokenize(LPCWSTR delims, int& pos) const {
  if (pos < 0 || pos >= m_len) {
    pos = -1;
    return CString();
  }
  int i = pos;
  while (i < m_len && InSet(m_p[i], delims)) ++i;
  if (i >= m_len) {
    pos = -1;
    return CString();
  }
  int end = i;
  while (end < m_len && !InSet(m_p[end], delims)) ++end;
  pos = end + 1;
  return CString(m_p + i, end - i);
}

CString CString::SpanIncluding(LPCWSTR set) const {
  int i = 0;
  while (i < m_len && InSet(m_p[i], set)) ++i;
  return Left(i);
}

CString CString::SpanExcluding(LPCWSTR set) const {
  int i = 0;
  while (i < m_len && !InSet(m_p[i], set)) ++i;
  return Left(i);
}

CString& CString::MakeUpper() {
  // The conversion takes a length and works in place, so the string keeps its size and terminator.
  if (m_len) CharUpperBuffW(m_p, m_len);
  return *this;
}

CString& CString::MakeLower() {
  if (m_len) CharLowerBuffW(m_p, m_len);
  return *this;
}

CString& CString::MakeReverse() {
  for (int i = 0, j = m_len - 1; i < j; ++i, --j) {
    WCHAR t = m_p[i];
    m_p[i] = m_p[j];
    m_p[j] = t;
  }
  return *this;
}

CString& CString::TrimLeft() {
  int i = 0;
  while (i < m_len && IsSpace(m_p[i])) ++i;
  return Delete(0, i), *this;
}

CString& CString::TrimRight() {
  int n = m_len;
  while (n > 0 && IsSpace(m_p[n - 1])) --n;
  return Truncate(n), *this;
}

CString& CString::TrimLeft(LPCWSTR set) {
  int i = 0;
  while (i < m_len && InSet(m_p[i], set)) ++i;
  return Delete(0, i), *this;
}

CString& CString::TrimRight(LPCWSTR set) {
  int n = m_len;
  while (n > 0 && InSet(m_p[n - 1], set)) --n;
  return Truncate(n), *this;
}

int CString::Replace(WCHAR from, WCHAR to) {
  int count = 0;
  for (int i = 0; i < m_len; ++i)
    if (m_p[i] == from) m_p[i] = to, ++count;
  return count;
}

// Builds the result in a separate string, so from and to may point into this one. The search
// resumes after each match in the old text, so inserted text is not searched again: replacing "a"
// with "aa" in "aba" gives "aabaa" and returns 2. A null or empty to deletes the matches.
int CString::Replace(LPCWSTR from, LPCWSTR to) {
  int n = Len(from);
  if (n == 0) return 0;
  CString out;
  int count = 0, i = 0;
  for (int hit; (hit = Find(from, i)) >= 0; i = hit + n, ++count) {
    out.Append(m_p + i, hit - i);
    out += to;
  }
  if (count == 0) return 0;
  out.Append(m_p + i, m_len - i);
  *this = static_cast<CString&&>(out);
  return count;
}

// Compacts in place: j trails i and marks where the next kept character goes.
int CString::Remove(WCHAR ch) {
  int j = 0;
  for (int i = 0; i < m_len; ++i)
    if (m_p[i] != ch) m_p[j++] = m_p[i];
  int removed = m_len - j;
  if (removed) SetLength(j);
  return removed;
}

int CString::Insert(int index, LPCWSTR s) {
  int n = Len(s);
  if (index < 0) index = 0;
  if (index > m_len) index = m_len;
  if (n) {
    CString copy(s, n);   // s may point into this string
    Reserve(m_len + n);
    // Opens a gap of n units at index. The terminator isn't moved; SetLength writes a new one.
    memmove(m_p + index + n, m_p + index, (m_len - index) * sizeof(WCHAR));
    memcpy(m_p + index, copy.m_p, n * sizeof(WCHAR));
    SetLength(m_len + n);
  }
  return m_len;
}

// A negative index becomes 0 without reducing count. An index at or past the end makes count zero
// or less, so nothing is removed.
int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > m_len - index) count = m_len - index;
  if (count > 0) {
    memmove(m_p + index, m_p + index + count, (m_len - index - count) * sizeof(WCHAR));
    SetLength(m_len - count);
  }
  return m_len;
}

void CString::Truncate(int length) {
  if (length >= 0 && length < m_len) SetLength(length);
}

// Always returns a real buffer, even for an empty string. The length is not updated by writes
// through the pointer, so ReleaseBuffer must follow them before other methods are used.
LPWSTR CString::GetBuffer(int min_length) {
  Reserve(min_length > m_len ? min_length : m_len);
  return m_p;
}

LPWSTR CString::GetBufferSetLength(int length) {
  Reserve(length);
  SetLength(length);
  return m_p;
}

void CString::ReleaseBuffer(int new_length) {
  if (!m_p) return;
  if (new_length < 0) {
    // The scan is bounded by the capacity, in case the caller's text has no terminator.
    new_length = 0;
    while (new_length < m_cap && m_p[new_length]) ++new_length;
  }
  SetLength(new_length > m_cap ? m_cap : new_length);
}

BOOL CString::LoadString(HINSTANCE inst, UINT id) {
  LPCWSTR res = nullptr;
  // With a zero-sized buffer LoadStringW hands back a read-only pointer into the resource itself.
  int n = ::LoadStringW(inst, id, reinterpret_cast<LPWSTR>(&res), 0);
  // Resource strings are counted, not terminated, so n has to carry the length. On failure, or for
  // an empty resource, the old text stays.
  if (n <= 0 || !res) return FALSE;
  Assign(res, n);
  return TRUE;
}

BOOL CString::LoadString(UINT id) {
  return LoadString(GetModuleHandleW(nullptr), id);
}

// ---- formatting ----

namespace {

void AppendAscii(CString& out, const char* s, int n) {
  WCHAR buf[128];
  while (n > 0) {
    int k = n < 128 ? n : 128;
    // Going through unsigned char keeps bytes above 127 from being sign-extended.
    for (int i = 0; i < k; ++i) buf[i] = static_cast<unsigned char>(s[i]);
    out.Append(buf, k);
    s += k, n -= k;
  }
}

void AppendPadded(CString& out, LPCWSTR s, int n, int width, bool left) {
  if (!left)
    for (int i = n; i < width; ++i) out += L' ';
  out.Append(s, n);
  if (left)
    for (int i = n; i < width; ++i) out += L' ';
}

// Formats one numeric conversion through the C library's narrow printf.
template <typename T>
void AppendNumber(CString& out, const char* conv_fmt, int width, int prec, T value) {
  // The format takes width, precision and value in that order; a negative precision counts as
  // omitted. snprintf returns the full length needed even when it truncates, so longer output,
  // such as 1e100 under %f with 108 characters, is printed a second time into a block of n + 1
  // bytes.
  char shortbuf[64];
  int n = snprintf(shortbuf, sizeof shortbuf, conv_fmt, width, prec, value);
  if (n < 0) return;
  if (n < static_cast<int>(sizeof shortbuf)) return AppendAscii(out, shortbuf, n);
  char* big = static_cast<char*>(malloc(n + 1));
  if (!big) return;
  snprintf(big, n + 1, conv_fmt, width, prec, value);
  AppendAscii(out, big, n);
  free(big);
}

}   // namespace

// Appends directly to this string, so fmt and text arguments must not point into it: an append can
// move the buffer. The copied va_list leaves the caller's own list unread.
void CString::AppendFormatV(LPCWSTR fmt, va_list args) {
  va_list ap;
  va_copy(ap, args);
  for (LPCWSTR p = fmt; p && *p;) {
    if (*p != '%') {
      LPCWSTR q = p;
      while (*q && *q != '%') ++q;
      Append(p, static_cast<int>(q - p));
      p = q;
      continue;
    }
    ++p;
    if (*p == '%') {
      *this += L'%';
      ++p;
      continue;
    }
    char flags[8];
    int nflags = 0;
    bool left = false;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
      if (*p == '-') left = true;
      if (nflags < 7) flags[nflags++] = static_cast<char>(*p);
      ++p;
    }
    flags[nflags] = 0;
    int width = 0, prec = -1;
    if (*p == '*') {
      width = va_arg(ap, int);
      if (width < 0) left = true, width = -width;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      prec = 0;
      if (*p == '*') {
        prec = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
      }
    }
    enum { kDefault, kShort, kChar, kLong, kLongLong, kSize } size = kDefault;
    bool narrow = false, wide = false;
    // Longer prefixes are tested before their shorter forms; otherwise "ll" would be taken as "l"
    // and "I64" as a bare "I".
    if (p[0] == 'h' && p[1] == 'h')
      size = kChar, p += 2;
    else if (*p == 'h')
      size = kShort, narrow = true, ++p;
    else if (p[0] == 'l' && p[1] == 'l')
      size = kLongLong, p += 2;
    else if (*p == 'l' || *p == 'w')
      size = kLong, wide = true, ++p;
    else if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
      size = kLongLong, p += 3;
    else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
      size = kLong, p += 3;
    else if (*p == 'I' || *p == 'z' || *p == 't' || *p == 'j')
      size = kSize, ++p;
    else if (*p == 'L')
      ++p;
    WCHAR conv = *p;
    // The format ended inside a conversion; the unfinished part is dropped.
    if (!conv) break;
    ++p;
    char conv_fmt[32];
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        const char* len = size == kLongLong || size == kSize ? "ll" : size == kShort ? "h" : size == kChar ? "hh" : "";
        // Rebuilds the conversion with starred width and precision: "%-8I64d" becomes "%-*.*lld",
        // with 8 and -1 passed as arguments. Seven flags at most keep it well within 32 bytes.
        snprintf(conv_fmt, sizeof conv_fmt, "%%%s*.*%s%c", flags, len, static_cast<char>(conv));
        if (size == kLongLong || size == kSize)
          AppendNumber(*this, conv_fmt, width, prec, va_arg(ap, long long));
        else
          AppendNumber(*this, conv_fmt, width, prec, va_arg(ap, int));
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        snprintf(conv_fmt, sizeof conv_fmt, "%%%s*.*%c", flags, static_cast<char>(conv));
        AppendNumber(*this, conv_fmt, width, prec, va_arg(ap, double));
        break;
      case 'p': AppendNumber(*this, "%*.*p", width, prec < 0 ? 1 : prec, va_arg(ap, void*)); break;
      case 'c':
      case 'C': {
        WCHAR ch = static_cast<WCHAR>(va_arg(ap, int));
        if ((conv == 'C' && !wide) || narrow) {
          char c = static_cast<char>(ch);
          MultiByteToWideChar(CP_ACP, 0, &c, 1, &ch, 1);
        }
        AppendPadded(*this, &ch, 1, width, left);
        break;
      }
      case 's':
      case 'S': {
        bool is_narrow = (conv == 'S' && !wide) || narrow;
        CString s;
        if (is_narrow) {
          const char* a = va_arg(ap, const char*);
          if (prec >= 0 && a) {   // the precision counts bytes of narrow text
            // Reading stops at the precision, so narrow text needs no terminator within that many
            // bytes. Resetting prec afterwards keeps the byte count from cutting the converted
            // text again.
            int n = 0;
            while (n < prec && a[n]) ++n;
            int wn = MultiByteToWideChar(CP_ACP, 0, a, n, nullptr, 0);
            MultiByteToWideChar(CP_ACP, 0, a, n, s.GetBufferSetLength(wn), wn);
            prec = -1;
          } else {
            s = a ? CString(a) : CString(L"(null)");
          }
        } else {
          LPCWSTR w = va_arg(ap, LPCWSTR);
          s = w ? w : L"(null)";
        }
        int n = s.GetLength();
        if (prec >= 0 && prec < n) n = prec;
        AppendPadded(*this, s, n, width, left);
        break;
      }
      // The argument is still consumed, so that later conversions read the right ones.
      case 'n':
        (void)va_arg(ap, void*);   // writing through %n is refused
        break;
      default:   // unknown conversion: shown as written
        *this += L'%';
        *this += conv;
        break;
    }
  }
  va_end(ap);
}

void CString::FormatV(LPCWSTR fmt, va_list args) {
  CString out;
  out.AppendFormatV(fmt, args);   // fmt may be this string's own text
  *this = static_cast<CString&&>(out);
}

void CString::FormatArgs(LPCWSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FormatV(fmt, ap);
  va_end(ap);
}

void CString::AppendFormatArgs(LPCWSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Formatting into a separate string lets fmt and the arguments refer to this string's own text,
  // which must stay put until the last one is read.
  CString out;
  out.AppendFormatV(fmt, ap);
  va_end(ap);
  *this += out;
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  return r += b;
}
CString operator+(const CString& a, LPCWSTR b) {
  CString r(a);
  return r += b;
}
CString operator+(LPCWSTR a, const CString& b) {
  CString r(a);
  return r += b;
}
CString operator+(const CString& a, WCHAR b) {
  CString r(a);
  return r += b;
}
CString operator+(WCHAR a, const CString& b) {
  CString r(a);
  return r += b;
}
