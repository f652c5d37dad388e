// CString: a growable UTF-16 string over WCHAR. wchar_t is 2 bytes in winelib code but glibc's wide
// functions assume 4, so nothing here touches wcslen, std::wstring or the wide printf family.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdarg>
#include <type_traits>

class CString {
 public:
  CString() = default;
  CString(const CString& s) { Assign(s.m_p, s.m_len); }
  CString(CString&& s) noexcept : m_p(s.m_p), m_len(s.m_len), m_cap(s.m_cap) { s.m_p = nullptr, s.m_len = s.m_cap = 0; }
  CString(LPCWSTR s) { Assign(s, s ? lstrlenW(s) : 0); }
  CString(LPCWSTR s, int n) { Assign(s, n); }
  CString(WCHAR ch, int repeat = 1);
  // Narrow text is taken in the ANSI code page, as Win32's A functions take it.
  explicit CString(LPCSTR s);
  ~CString() { free(m_p); }

  CString& operator=(const CString& s) {
    if (this != &s) Assign(s.m_p, s.m_len);
    return *this;
  }
  CString& operator=(CString&& s) noexcept;
  CString& operator=(LPCWSTR s) { return Assign(s, s ? lstrlenW(s) : 0); }
  CString& operator=(WCHAR ch) { return Assign(&ch, 1); }

  int GetLength() const { return m_len; }
  bool IsEmpty() const { return m_len == 0; }
  void Empty() { SetLength(0); }
  WCHAR GetAt(int i) const { return m_p[i]; }
  void SetAt(int i, WCHAR ch) { m_p[i] = ch; }
  WCHAR operator[](int i) const { return m_p[i]; }
  operator LPCWSTR() const { return m_p ? m_p : L""; }
  LPCWSTR GetString() const { return *this; }

  CString& operator+=(const CString& s) { return Append(s.m_p, s.m_len); }
  CString& operator+=(LPCWSTR s) { return Append(s, s ? lstrlenW(s) : 0); }
  CString& operator+=(WCHAR ch) { return Append(&ch, 1); }
  CString& Append(LPCWSTR s, int n);
  CString& AppendChar(WCHAR ch) { return Append(&ch, 1); }

  int Compare(LPCWSTR s) const;         // ordinal, like lstrcmpW's sign but by code unit
  int CompareNoCase(LPCWSTR s) const;   // lstrcmpiW
  friend bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CString& a, LPCWSTR b) { return a.Compare(b) != 0; }
  friend bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }

  CString Mid(int first) const { return Mid(first, m_len); }
  CString Mid(int first, int count) const;
  CString Left(int count) const { return Mid(0, count); }
  CString Right(int count) const;
  int Find(WCHAR ch, int start = 0) const;
  int Find(LPCWSTR sub, int start = 0) const;
  int ReverseFind(WCHAR ch) const;
  int FindOneOf(LPCWSTR set) const;
  CString Tokenize(LPCWSTR delims, int& pos) const;
  CString SpanIncluding(LPCWSTR set) const;
  CString SpanExcluding(LPCWSTR set) const;

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  CString& Trim() { return TrimRight().TrimLeft(); }
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim(LPCWSTR set) { return TrimRight(set).TrimLeft(set); }
  CString& TrimLeft(LPCWSTR set);
  CString& TrimRight(LPCWSTR set);
  CString& TrimLeft(WCHAR ch) { return TrimLeft(CString(ch)); }
  CString& TrimRight(WCHAR ch) { return TrimRight(CString(ch)); }
  int Replace(WCHAR from, WCHAR to);
  int Replace(LPCWSTR from, LPCWSTR to);
  int Remove(WCHAR ch);
  int Insert(int index, WCHAR ch) { return Insert(index, CString(ch)); }
  int Insert(int index, LPCWSTR s);
  int Delete(int index, int count = 1);
  void Truncate(int length);

  // printf-style formatting with Win32's wide conventions: %s and %c take WCHAR text, %hs/%S and
  // %hc/%C narrow text, %l is 32-bit, %ll/%I64 64-bit, %I/%z/%t pointer-sized; floating point as printf.
  // A CString argument is passed on as its text, so Format(L"%s", name) works with either.
  template <typename... Args>
  void Format(LPCWSTR fmt, const Args&... args) {
    FormatArgs(fmt, VarArg(args)...);
  }
  template <typename... Args>
  void Format(UINT fmt_id, const Args&... args) {
    CString fmt;
    fmt.LoadString(fmt_id);
    FormatArgs(fmt, VarArg(args)...);
  }
  template <typename... Args>
  void AppendFormat(LPCWSTR fmt, const Args&... args) {
    AppendFormatArgs(fmt, VarArg(args)...);
  }
  void FormatV(LPCWSTR fmt, va_list args);
  void AppendFormatV(LPCWSTR fmt, va_list args);
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE inst, UINT id);

  // Direct access: GetBuffer gives room for min_length characters plus a terminator; ReleaseBuffer
  // takes the length from the terminator (or from new_length when it is not negative).
  LPWSTR GetBuffer(int min_length = 0);
  LPWSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int new_length = -1);
  void Preallocate(int length) { Reserve(length); }

 private:
  template <typename T>
  static decltype(auto) VarArg(const T& v) {
    if constexpr (std::is_base_of_v<CString, T>)
      return static_cast<LPCWSTR>(v);
    else
      return (v);
  }
  void FormatArgs(LPCWSTR fmt, ...);
  void AppendFormatArgs(LPCWSTR fmt, ...);
  CString& Assign(LPCWSTR s, int n);
  void Reserve(int n);
  void SetLength(int n);

  WCHAR* m_p = nullptr;   // null, or m_cap + 1 units with a terminator at m_len
  int m_len = 0;
  int m_cap = 0;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCWSTR b);
CString operator+(LPCWSTR a, const CString& b);
CString operator+(const CString& a, WCHAR b);
CString operator+(WCHAR a, const CString& b);

using CStringW = CString;
