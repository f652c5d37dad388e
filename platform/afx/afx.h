// Core of the application framework: geometry values, run-time class information, exceptions,
// files and the array collections. Windows, GDI and dialogs are in afxwin.h.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/afx/afxstr.h"

// An iteration position in a collection (opaque).
struct __POSITION {};
// A pointer to an empty struct is a type of its own, so the compiler rejects mixing positions with
// other pointers.
typedef __POSITION* POSITION;

// ---- geometry ----

class CSize : public SIZE {
 public:
  // Starts at zero, unlike a plain SIZE, whose fields are left unset.
  CSize() { cx = cy = 0; }
  CSize(int x, int y) { cx = x, cy = y; }
  // Implicit on purpose of use: a SIZE filled in by a Win32 call can go wherever a CSize is
  // expected.
  CSize(SIZE s) { cx = s.cx, cy = s.cy; }
  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

// Adds no data and no virtual methods to POINT. Keep it so: CRect views its own corners as CPoint
// objects and relies on the same layout.
class CPoint : public POINT {
 public:
  CPoint() { x = y = 0; }
  CPoint(int px, int py) { x = px, y = py; }
  CPoint(POINT p) { x = p.x, y = p.y; }
  CPoint(SIZE s) { x = s.cx, y = s.cy; }
  // From a message's packed coordinates (signed 16-bit halves).
  explicit CPoint(LPARAM lp) { x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp)); }
  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void SetPoint(int px, int py) { x = px, y = py; }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  CPoint& operator+=(SIZE s) { return x += s.cx, y += s.cy, *this; }
  CPoint& operator-=(SIZE s) { return x -= s.cx, y -= s.cy, *this; }
  CPoint& operator+=(POINT p) { return x += p.x, y += p.y, *this; }
  CPoint& operator-=(POINT p) { return x -= p.x, y -= p.y, *this; }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // The difference of two points is a distance, hence a CSize; subtracting a SIZE gives a CPoint
  // instead.
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};

// Adds no data to RECT, so a CRect can be passed where Win32 wants a rectangle. Right and bottom
// lie just outside the area, which makes the width simply right - left.
class CRect : public RECT {
 public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  CRect(const RECT& r) { CopyRect(&r); }
  // The pointer must not be null, as CopyRect reads through it at once.
  CRect(const RECT* r) { CopyRect(r); }
  CRect(POINT p, SIZE s) { left = p.x, top = p.y, right = p.x + s.cx, bottom = p.y + s.cy; }
  CRect(POINT tl, POINT br) { left = tl.x, top = tl.y, right = br.x, bottom = br.y; }

  // Negative while left is greater than right; call NormalizeRect first if the corners may be
  // swapped.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Views the adjacent left and top fields as one point, so writing to the result moves that
  // corner of this rectangle. BottomRight does the same with right and bottom.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer division drops the half towards zero: edges 1 and 4 give 2, edges -4 and 1 give -1.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  // Empty means a width or height of zero or less; null means all four edges are 0. {5,5,5,9} is
  // empty but not null.
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // The left and top edges count as inside, right and bottom do not: {0,0,10,10} holds (0,0) but
  // not (10,5). A rectangle with swapped edges contains no point.
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(LPCRECT r) { left = r->left, top = r->top, right = r->right, bottom = r->bottom; }
  BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }
  // Moves each side outwards, so the size grows by twice the amount: {10,10,20,20} by 2, 3 becomes
  // {8,7,22,23}. Negative values shrink it.
  void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  // Here each side has its own amount, and the LPCRECT form reads its rectangle as four such
  // amounts, not as a position.
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  void InflateRect(LPCRECT r) { InflateRect(r->left, r->top, r->right, r->bottom); }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void DeflateRect(LPCRECT r) { DeflateRect(r->left, r->top, r->right, r->bottom); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  // Shifts all four edges by the same distance, so the size is kept.
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  void MoveToX(int x) { OffsetRect(x - left, 0); }
  void MoveToY(int y) { OffsetRect(0, y - top); }
  // Swaps edges so that width and height are not negative, as needed after a rectangle is dragged
  // up or to the left.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Without an overlap this rectangle becomes empty and the result is FALSE.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  // An empty operand is ignored, so a union can be built up from a rectangle that starts at all
  // zeros.
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  // Cuts only when what remains is still a rectangle. {0,0,10,10} minus {5,0,10,10} gives
  // {0,0,5,10}; minus {5,5,10,10} it stays whole.
  BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }

  bool operator==(const RECT& r) const { return EqualRect(&r); }
  bool operator!=(const RECT& r) const { return !EqualRect(&r); }
  CRect& operator=(const RECT& r) { return CopyRect(&r), *this; }
  CRect& operator+=(POINT p) { return OffsetRect(p), *this; }
  CRect& operator-=(POINT p) { return OffsetRect(-p.x, -p.y), *this; }
  CRect operator+(POINT p) const {
    CRect r(*this);
    return r += p;
  }
  CRect operator-(POINT p) const {
    CRect r(*this);
    return r -= p;
  }
  CRect operator&(const RECT& o) const {
    CRect r;
    r.IntersectRect(this, &o);
    return r;
  }
  CRect operator|(const RECT& o) const {
    CRect r;
    r.UnionRect(this, &o);
    return r;
  }
  CRect& operator&=(const RECT& o) { return IntersectRect(this, &o), *this; }
  CRect& operator|=(const RECT& o) { return UnionRect(this, &o), *this; }
};

// ---- run-time classes ----

class CObject;

// One static object per class describes it at run time. The macros fill it with a brace list in
// this field order, so a field added or moved here must be matched there and in
// CObject::GetThisClass.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();         // null unless the class is dynamically creatable
  CRuntimeClass* (*m_pfnGetBaseClass)();   // null for CObject

  CRuntimeClass* m_pNextClass;   // the registry of classes: the one registered before

  // Gives null for classes declared without DYNCREATE. The caller owns the new object.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // The run-time class of that name among the classes this program links (null when none is), so
  // that objects can be made again from a name kept in saved state.
  static CRuntimeClass* FromName(LPCSTR class_name);
  // Narrows the name and uses the overload above; a name with characters beyond ASCII finds
  // nothing.
  static CRuntimeClass* FromName(LPCWSTR class_name);
};

// Adds rc to the classes FromName finds; every IMPLEMENT_ macro does it while the program starts.
struct AFX_CLASSINIT {
  // The list keeps the pointer itself, so rc must live as long as the program.
  explicit AFX_CLASSINIT(CRuntimeClass* rc);
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// Leaves the access level at public: members written after the macro need their own protected or
// private label.
#define DECLARE_DYNAMIC(class_name)     \
 public:                                \
  static CRuntimeClass* GetThisClass(); \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

// The base class is stored as a function, not called, so the order in which classes are
// initialised doesn't matter. The static object at the end does the registering. Use the macro at
// namespace scope in one source file, with an unqualified class name, because the name is pasted
// into an identifier.
#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_name, creator)                                                   \
  CRuntimeClass* class_name::GetThisClass() {                                                                        \
    static CRuntimeClass rc = {#class_name, static_cast<int>(sizeof(class_name)), creator, &base_name::GetThisClass, \
                               nullptr};                                                                             \
    return &rc;                                                                                                      \
  }                                                                                                                  \
  CRuntimeClass* class_name::GetRuntimeClass() const {                                                               \
    return class_name::GetThisClass();                                                                               \
  }                                                                                                                  \
  static const AFX_CLASSINIT afx_classinit_##class_name(class_name::GetThisClass());

#define IMPLEMENT_DYNAMIC(class_name, base_name) AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_name, nullptr)

// The class needs a default constructor that this method can reach.
#define IMPLEMENT_DYNCREATE(class_name, base_name) \
  CObject* class_name::CreateObject() {            \
    return new class_name;                         \
  }                                                \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_name, &class_name::CreateObject)

// Root of the classes with run-time information. The virtual destructor lets an object be deleted
// through a CObject pointer, as the exceptions and created objects need.
class CObject {
 public:
  virtual ~CObject() = default;
  static CRuntimeClass* GetThisClass();
  virtual CRuntimeClass* GetRuntimeClass() const;
  // The virtual call starts the search at the object's own class. A class without a DECLARE_ macro
  // reports its nearest base that has one; the arrays below therefore report CObject.
  BOOL IsKindOf(const CRuntimeClass* rc) const { return GetRuntimeClass()->IsDerivedFrom(rc); }

 protected:
  // Protected, so a plain CObject can't be created or copied on its own, only as part of a derived
  // object.
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

template <typename T>
T* DYNAMIC_DOWNCAST_impl(CObject* p) {
  // The class check comes before the cast; a null pointer or an object of another class gives
  // null.
  return p && p->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(p) : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, ptr) DYNAMIC_DOWNCAST_impl<class_name>(ptr)
// No check at run time: the caller must already know the object's class.
#define STATIC_DOWNCAST(class_name, ptr) static_cast<class_name*>(ptr)

// ---- exceptions: thrown as heap pointers, released by the catcher with Delete() ----

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  // The object must have come from new, and the pointer is dead afterwards. A caught exception
  // that is passed on with throw must not be deleted first.
  void Delete() { delete this; }
  // FALSE means that there is no text to show.
  virtual BOOL GetErrorMessage(LPWSTR text, UINT max_chars, PUINT help_context = nullptr) const;
  virtual int ReportError(UINT type = MB_OK, UINT message_id = 0) const;
};

// Has no text of its own, so ReportError shows the message resource or the fixed sentence.
class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  // The numbers are visible to users: without a system text the message is "File error %d.", where
  // fileNotFound shows as 2. Add new causes at the end to keep the values.
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };
  CFileException(int cause = none, LONG os_error = -1, LPCWSTR file_name = nullptr)
      : m_cause(cause), m_lOsError(os_error), m_strFileName(file_name) {}
  static int OsErrorToException(LONG os_error);
  static void ThrowOsError(LONG os_error, LPCWSTR file_name = nullptr);
  BOOL GetErrorMessage(LPWSTR text, UINT max_chars, PUINT help_context = nullptr) const override;

  int m_cause;
  // -1 means that no system code was recorded; GetErrorMessage then chooses one from m_cause.
  LONG m_lOsError;
  // When not empty, it is put on a line of its own above the error text.
  CString m_strFileName;
};

// ---- files ----

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  // Values to be combined with |. The mode uses the low two bits and sharing the bits under 0x70,
  // so compare those through their masks instead of testing single bits.
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    // Open does not look at typeText or typeBinary; line ends are never translated.
    typeText = 0x4000,
    typeBinary = 0x8000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000
  };
  // Equal to the Win32 constants, so Seek can hand them on unchanged.
  enum SeekPosition { begin = FILE_BEGIN, current = FILE_CURRENT, end = FILE_END };

  CFile() = default;
  // Uses a handle without taking it over: the destructor leaves it open, though Close and Abort do
  // close it.
  explicit CFile(HANDLE h) : m_hFile(h) {}
  CFile(LPCWSTR file_name, UINT open_flags);   // throws CFileException* on failure
  ~CFile() override;
  // Two copies would hold the same handle, and one could close it under the other.
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Reports failure by returning FALSE, not by throwing; pass error to learn the cause.
  virtual BOOL Open(LPCWSTR file_name, UINT open_flags, CFileException* error = nullptr);
  virtual void Close();                              // throws on a failed close
  void Abort();                                      // closes, ignoring errors
  virtual UINT Read(void* buf, UINT count);          // bytes read; 0 at the end; throws on error
  virtual void Write(const void* buf, UINT count);   // throws on error, a short write included
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  // The name as given to Open, not made absolute. It is still there after Close.
  CString GetFilePath() const { return m_strFileName; }
  CString GetFileName() const;
  // For passing to Win32 calls. The handle still belongs to this object, so don't close it through
  // the result.
  operator HANDLE() const { return m_hFile; }

  HANDLE m_hFile = INVALID_HANDLE_VALUE;

 protected:
  CString m_strFileName;
  // True after a successful Open, false again after Close or Abort.
  bool m_bCloseOnDelete = false;
};

// ---- array collections ----

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  // Sizes and indexes are signed, so a loop counting down from GetUpperBound works on an empty
  // array, where it is -1.
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_v.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_v.empty(); }
  // A negative n empties the array. New elements are value-initialised, so numbers and pointers
  // start at zero. grow_by is accepted but has no effect.
  void SetSize(INT_PTR n, INT_PTR grow_by = -1) {
    (void)grow_by;
    m_v.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  void FreeExtra() { m_v.shrink_to_fit(); }
  // Destroys the elements but keeps the memory for reuse; FreeExtra asks for it to be given back.
  void RemoveAll() { m_v.clear(); }
  // Indexes are not checked here or in the other accessors; i must be from 0 to GetUpperBound().
  const TYPE& GetAt(INT_PTR i) const { return m_v[i]; }
  TYPE& GetAt(INT_PTR i) { return m_v[i]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { m_v[i] = e; }
  TYPE& ElementAt(INT_PTR i) { return m_v[i]; }
  // The pointer, like references to elements, goes stale once the array reallocates, so fetch it
  // again after adding.
  const TYPE* GetData() const { return m_v.data(); }
  TYPE* GetData() { return m_v.data(); }
  // Fills any gap with default elements: with 2 elements, setting index 5 gives a size of 6, and 2
  // to 4 are defaults.
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i >= GetSize()) SetSize(i + 1);
    m_v[i] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    m_v.push_back(e);
    return GetSize() - 1;
  }
  // Returns the index of the first element added, which is the old size.
  INT_PTR Append(const CArray& src) {
    INT_PTR at = GetSize();
    m_v.insert(m_v.end(), src.m_v.begin(), src.m_v.end());
    return at;
  }
  void Copy(const CArray& src) { m_v = src.m_v; }
  // Past the end it pads first: with 2 elements, inserting one at 5 pads to 5 and ends with 6.
  // Otherwise the elements from i on move up by count.
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR count = 1) {
    if (i > GetSize()) SetSize(i);
    m_v.insert(m_v.begin() + i, count, e);
  }
  // The whole range from i to i + count must lie inside the array.
  void RemoveAt(INT_PTR i, INT_PTR count = 1) { m_v.erase(m_v.begin() + i, m_v.begin() + i + count); }
  const TYPE& operator[](INT_PTR i) const { return m_v[i]; }
  TYPE& operator[](INT_PTR i) { return m_v[i]; }

 private:
  std::vector<TYPE> m_v;
};

// Stores bare pointers: removing an element does not delete what it points to.
class CPtrArray : public CArray<void*, void*> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CStringArray : public CArray<CString, const CString&> {
 public:
  // An Add declared here hides the inherited one, so both forms are given. The qualified call
  // reaches the base version instead of calling itself.
  INT_PTR Add(LPCWSTR s) { return CArray::Add(CString(s)); }
  INT_PTR Add(const CString& s) { return CArray::Add(s); }
};

// An array of typed pointers stored in an untyped pointer array.
template <typename BASE_CLASS, typename TYPE>
class CTypedPtrArray : public BASE_CLASS {
 public:
  TYPE GetAt(INT_PTR i) const { return static_cast<TYPE>(BASE_CLASS::GetAt(i)); }
  // Treats the stored void* slot itself as a TYPE, so assigning to the result changes the array.
  // BASE_CLASS must therefore hold untyped pointers, as CPtrArray does.
  TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(i)); }
  void SetAt(INT_PTR i, TYPE p) { BASE_CLASS::SetAt(i, p); }
  void SetAtGrow(INT_PTR i, TYPE p) { BASE_CLASS::SetAtGrow(i, p); }
  INT_PTR Add(TYPE p) { return BASE_CLASS::Add(p); }
  void InsertAt(INT_PTR i, TYPE p, INT_PTR count = 1) { BASE_CLASS::InsertAt(i, p, count); }
  // On a const array the pointer is returned by value; the other form gives a reference, so that
  // a[i] = p works.
  TYPE operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
};

// ---- misc ----

// Wall-clock time in seconds since 1970 (UTC), shown in local time.
class CTime {
 public:
  CTime() = default;
  // Implicit, so a plain count of seconds can be used as a time.
  CTime(LONGLONG t) : m_time(t) {}
  CTime(int year, int month, int day, int hour, int minute, int second);
  CTime(const SYSTEMTIME& st);
  static CTime GetCurrentTime();
  LONGLONG GetTime() const { return m_time; }
  // Each getter converts the time to local time afresh; none of the fields is cached.
  int GetYear() const { return Local().wYear; }
  int GetMonth() const { return Local().wMonth; }
  int GetDay() const { return Local().wDay; }
  int GetHour() const { return Local().wHour; }
  int GetMinute() const { return Local().wMinute; }
  int GetSecond() const { return Local().wSecond; }
  // Counts from 1 for Sunday to 7 for Saturday, while SYSTEMTIME starts at 0.
  int GetDayOfWeek() const { return Local().wDayOfWeek + 1; }
  // strftime-style codes (%Y %m %d %H %M %S %y %b %B %a %A %j %p %I %%), local time.
  CString Format(LPCWSTR fmt) const;
  bool operator==(CTime o) const { return m_time == o.m_time; }
  bool operator<(CTime o) const { return m_time < o.m_time; }

 private:
  SYSTEMTIME Local() const;
  // Seconds since 1970 in UTC, so comparing two times does not depend on the time zone.
  LONGLONG m_time = 0;
};
