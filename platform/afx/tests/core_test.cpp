// Values, strings, files and the registry profile of the framework, without windows.
#include "platform/afx/afxcreate.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/tests/test_text.h"
#include "tests/support/win_gtest.h"

namespace {

TEST(CString, FormatFollowsWideConventions) {
  struct Case {
    CString got;
    const char* want;
  };
  CString s;
  auto fmt = [](LPCWSTR f, auto... args) {
    CString r;
    r.Format(f, args...);
    return r;
  };
  // In the star row the arguments give the width and the precision: 4, 7 becomes three spaces and
  // 7, and 1, 2.25 becomes 2.2, an exact tie that goes to the even digit. The last expected text
  // is split in two literals because b and e are hex digits and would otherwise join the escape
  // before them.
  const Case cases[] = {
      {fmt(L"%d|%5d|%-5d|%05d", 42, 42, 42, -42), "42|   42|42   |-0042"},
      {fmt(L"%u %x %X %o", 4000000000u, 255, 255, 8), "4000000000 ff FF 10"},
      {fmt(L"%ld %lld %I64d", 7, -5000000000LL, 1LL << 40), "7 -5000000000 1099511627776"},
      {fmt(L"%.2f %.3e %g", 3.14159, 12345.678, 0.0001), "3.14 1.235e+04 0.0001"},
      {fmt(L"%s|%10s|%-4s|%.2s", L"ab", L"wide", L"x", L"trunc"), "ab|      wide|x   |tr"},
      {fmt(L"%hs %S", "narrow", "also"), "narrow also"},
      {fmt(L"%c%c %%", L'O', L'K'), "OK %"},
      {fmt(L"%s", static_cast<LPCWSTR>(nullptr)), "(null)"},
      {fmt(L"%*d|%.*f", 4, 7, 1, 2.25), "   7|2.2"},
      {fmt(L"\u00e9t\u00e9 %s", L"\u00fcber"),
       "\xc3\xa9t\xc3\xa9 \xc3\xbc"
       "ber"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(c.got), c.want);
  s = L"x=";
  s.AppendFormat(L"%d", 5);
  EXPECT_EQ(Utf8(s), "x=5");
  CString name(L"cam"), out;
  out.Format(L"[%s|%5s|%d]", name, name, name.GetLength());   // a CString passes as its text
  EXPECT_EQ(Utf8(out), "[cam|  cam|3]");
  out.Format(L"%s%s", out, L"!");   // formatting may read the string being formatted
  EXPECT_EQ(Utf8(out), "[cam|  cam|3]!");
}

TEST(CString, EditsAndSearches) {
  CString s(L"  Hello, World  ");
  s.Trim();
  EXPECT_EQ(Utf8(s), "Hello, World");
  EXPECT_EQ(s.Find(L"World"), 7);
  // The search starts at index 5 and so passes over the o at 4; the result still counts from the
  // start of the string.
  EXPECT_EQ(s.Find(L'o', 5), 8);
  EXPECT_EQ(s.ReverseFind(L'o'), 8);
  EXPECT_EQ(s.Find(L"absent"), -1);
  EXPECT_EQ(Utf8(s.Left(5)), "Hello");
  EXPECT_EQ(Utf8(s.Right(5)), "World");
  // A count beyond the end is cut to what is left, and a start beyond the end gives an empty
  // string.
  EXPECT_EQ(Utf8(s.Mid(7, 100)), "World");
  EXPECT_EQ(Utf8(s.Mid(50)), "");
  EXPECT_EQ(s.Replace(L"o", L"00"), 2);
  EXPECT_EQ(Utf8(s), "Hell00, W00rld");
  s.MakeUpper();
  EXPECT_EQ(Utf8(s), "HELL00, W00RLD");
  EXPECT_EQ(s.CompareNoCase(L"hell00, w00rld"), 0);
  EXPECT_LT(CString(L"abc").Compare(L"abd"), 0);
  s = L"a;b;;c";
  int pos = 0;
  std::string tokens;
  // Tokenize moves pos on and makes it negative once no token is left, so pos and not the text
  // ends the loop. The two semicolons in a row count as one separator, which is why no empty token
  // appears.
  for (CString t = s.Tokenize(L";", pos); pos >= 0; t = s.Tokenize(L";", pos)) tokens += Utf8(t) + "/";
  EXPECT_EQ(tokens, "a/b/c/");
  s = L"abc";
  s.Insert(1, L"XY");
  s.Delete(0, 1);
  EXPECT_EQ(Utf8(s), "XYbc");
  s += s;   // appending itself
  EXPECT_EQ(Utf8(s), "XYbcXYbc");
  // The text is eight units long here, and the NUL written at index 2 cuts it. ReleaseBuffer
  // without a length measures up to that NUL, so the length becomes 2; until it is called the
  // string does not know of the change.
  LPWSTR buf = s.GetBuffer(3);
  buf[2] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_EQ(Utf8(CString(L'-', 3) + L"!" + CString(L"?")), "---!?");
}

TEST(Geometry, RectsPointsSizes) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  // The left and top edges belong to the rectangle, the right and bottom edges do not.
  EXPECT_FALSE(r.PtInRect(CPoint(110, 70)));
  r.OffsetRect(CPoint(5, 5));
  EXPECT_EQ(r.TopLeft(), CPoint(15, 25));
  // After the offset r is (15, 25, 115, 75), so the overlap keeps its left and top and takes right
  // and bottom from the other.
  CRect both = r & CRect(0, 0, 50, 50);
  EXPECT_EQ(both, CRect(15, 25, 50, 50));
  CRect flipped(10, 10, 0, 0);
  flipped.NormalizeRect();
  EXPECT_EQ(flipped, CRect(0, 0, 10, 10));
  EXPECT_EQ(CPoint(5, 7) - CPoint(2, 3), CSize(3, 4));
  // The low word holds -3 as 0xFFFD and has to be widened with its sign, or x would be 65533.
  EXPECT_EQ(CPoint(MAKELPARAM(-3, 9)), CPoint(-3, 9));
}

class CThing : public CObject {
  DECLARE_DYNCREATE(CThing)
};
IMPLEMENT_DYNCREATE(CThing, CObject)
class CSubThing : public CThing {
  DECLARE_DYNCREATE(CSubThing)
};
IMPLEMENT_DYNCREATE(CSubThing, CThing)

TEST(RuntimeClass, CreatesAndTellsKinds) {
  CObject* obj = RUNTIME_CLASS(CSubThing)->CreateObject();
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CThing)));
  EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_STREQ(obj->GetRuntimeClass()->m_lpszClassName, "CSubThing");
  CThing base;
  // Kinds are followed from a class to its bases only, so a base object is not of the derived kind
  // and the downcast gives null.
  EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CSubThing)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CSubThing, &base), nullptr);
  delete obj;
}

// Services of two kinds, and a class that is made only from the first: it reads them in its
// constructor, and a class derived from it that registers no maker of its own.
struct CountServices : CCreateServices {
  int count = 0;
};
struct OtherServices : CCreateServices {};
class CServed : public CObject {
  DECLARE_DYNAMIC(CServed)
 public:
  // The raised count is kept in seen, so an object shows which use of the services made it.
  explicit CServed(CountServices& services) : seen(++services.count) {}
  int seen;
};
IMPLEMENT_DYNAMIC(CServed, CObject)
IMPLEMENT_SERVICES_CREATE(CServed, CountServices)
class CSubServed : public CServed {
  DECLARE_DYNCREATE(CSubServed)
 public:
  CSubServed() : CServed(own) {}
  CountServices own;
};
IMPLEMENT_DYNCREATE(CSubServed, CServed)

TEST(RuntimeClass, MakesClassesFromServicesOnlyWithTheirKind) {
  CountServices count;
  OtherServices other;
  struct Case {
    const char* what;
    CRuntimeClass* rc;
    CCreateServices* services;
    CRuntimeClass* made;   // null: nothing is made
  };
  // One row for each way a class and its services can meet. In the derived row the caller's
  // services must stay unused: the object comes from the default constructor of CSubServed, not
  // from the maker registered for its base.
  const Case cases[] = {
      {"its services", RUNTIME_CLASS(CServed), &count, RUNTIME_CLASS(CServed)},
      {"no services", RUNTIME_CLASS(CServed), nullptr, nullptr},
      {"another kind", RUNTIME_CLASS(CServed), &other, nullptr},
      {"derived without a maker", RUNTIME_CLASS(CSubServed), &count, RUNTIME_CLASS(CSubServed)},
      {"plain class with services", RUNTIME_CLASS(CThing), &count, RUNTIME_CLASS(CThing)},
      {"plain class without", RUNTIME_CLASS(CThing), nullptr, RUNTIME_CLASS(CThing)},
      {"not creatable", RUNTIME_CLASS(CObject), &count, nullptr},
      {"no class", nullptr, &count, nullptr},
  };
  for (const Case& c : cases) {
    // All rows share one count, so each is judged by the difference it makes.
    const int before = count.count;
    CObject* obj = AfxCreateObject(c.rc, c.services);
    if (c.made == nullptr) {
      EXPECT_EQ(obj, nullptr) << c.what;
    } else {
      ASSERT_NE(obj, nullptr) << c.what;
      EXPECT_EQ(obj->GetRuntimeClass(), c.made) << c.what;
    }
    // Only the registered class itself took the caller's services, in its constructor.
    const bool served = c.made == RUNTIME_CLASS(CServed);
    EXPECT_EQ(count.count, before + (served ? 1 : 0)) << c.what;
    if (served) {
      // The cast holds because the class was just checked to be exactly CServed.
      EXPECT_EQ(static_cast<CServed*>(obj)->seen, count.count) << c.what;
    }
    delete obj;
  }
}

TEST(Collections, ArraysKeepOrder) {
  CTypedPtrArray<CPtrArray, int*> ptrs;
  int a = 1, b = 2, c = 3;
  ptrs.Add(&a);
  ptrs.Add(&c);
  ptrs.InsertAt(1, &b);
  ASSERT_EQ(ptrs.GetSize(), 3);
  EXPECT_EQ(*ptrs[1], 2);
  ptrs.RemoveAt(0);
  EXPECT_EQ(*ptrs.GetAt(0), 2);
  CStringArray names;
  names.Add(L"one");
  names.Add(CString(L"two"));
  EXPECT_EQ(Utf8(names[1]), "two");
  // Index 3 lies past the two names, so the array grows to four and the skipped slot 2 is an empty
  // string.
  names.SetAtGrow(3, L"four");
  EXPECT_EQ(names.GetSize(), 4);
  EXPECT_TRUE(names[2].IsEmpty());
}

TEST(CFile, WritesReadsSeeksAndReportsErrors) {
  WCHAR dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // With 0 as its number the call also creates the file to reserve the name, so the Open below
  // meets an existing file and the test has to delete it at the end.
  GetTempFileNameW(dir, L"afx", 0, path);
  {
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeReadWrite));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    f.Seek(6, CFile::begin);
    char buf[16] = {};
    // Of 11 bytes 5 remain after position 6. The read adds no NUL; the zeroed buffer supplies the
    // one the string comparison needs.
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    // At the end of the file a read returns 0 and does not throw.
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    f.SetLength(5);
    EXPECT_EQ(f.GetLength(), 5u);
    f.Close();
  }
  CFileException e;
  CFile missing;
  // Given an exception object, Open fills it and returns false, while the constructor below
  // throws. The missing folder gives badPath; a missing file in an existing folder gives
  // fileNotFound.
  EXPECT_FALSE(missing.Open(L"C:\\no\\such\\folder\\file.bin", CFile::modeRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::badPath);
  bool thrown = false;
  try {
    CFile g(L"C:\\no-such-file.bin", CFile::modeRead);
  } catch (CFileException* ex) {
    thrown = ex->m_cause == CFileException::fileNotFound;
    WCHAR text[256];
    EXPECT_TRUE(ex->GetErrorMessage(text, 256));
    // The exception is caught by pointer, so the handler has to release it, after its last use.
    ex->Delete();
  }
  EXPECT_TRUE(thrown);
  DeleteFileW(path);
}

class ProfileApp : public CWinApp {
 public:
  ProfileApp() : CWinApp(L"AfxProfileTest") {}
};

TEST(Profile, RoundTripsThroughTheRegistry) {
  ProfileApp app;
  app.SetRegistryKey(L"AfxTestCompany");
  ASSERT_TRUE(app.WriteProfileInt(L"Section", L"Count", -17));
  ASSERT_TRUE(app.WriteProfileString(L"Section", L"Name", L"\u00c5ngstr\u00f6m"));
  BYTE blob[48];
  // The bytes run from 0 to 235 (47 * 5), and the leading zero would cut the value short if it
  // were handled as text.
  for (int i = 0; i < 48; ++i) blob[i] = static_cast<BYTE>(i * 5);
  ASSERT_TRUE(app.WriteProfileBinary(L"Section", L"Blob", blob, sizeof blob));

  // The number comes back unsigned, and the cast restores the sign.
  EXPECT_EQ(static_cast<int>(app.GetProfileInt(L"Section", L"Count", 0)), -17);
  EXPECT_EQ(Utf8(app.GetProfileString(L"Section", L"Name")), "\xc3\x85ngstr\xc3\xb6m");
  LPBYTE data = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(app.GetProfileBinary(L"Section", L"Blob", &data, &bytes));
  ASSERT_EQ(bytes, sizeof blob);
  EXPECT_EQ(memcmp(data, blob, bytes), 0);
  // The buffer was allocated for the caller, who frees it with delete[].
  delete[] data;

  // Defaults for what is missing, or stored with another type.
  EXPECT_EQ(app.GetProfileInt(L"Section", L"Missing", 99), 99u);
  EXPECT_EQ(app.GetProfileInt(L"Section", L"Name", 5), 5u);
  EXPECT_EQ(Utf8(app.GetProfileString(L"Section", L"Count", L"dflt")), "dflt");
  EXPECT_FALSE(app.GetProfileBinary(L"Other", L"Blob", &data, &bytes));

  // The values sit where the layout says: HKCU\Software\<company>\<application>\<section>.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\AfxTestCompany\\AfxProfileTest\\Section", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // size goes in as the room in value and comes back as the bytes stored.
  DWORD value = 0, type = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(static_cast<int>(value), -17);
  RegCloseKey(key);

  // A null value removes the entry, a null entry the section.
  EXPECT_TRUE(app.WriteProfileString(L"Section", L"Name", nullptr));
  EXPECT_EQ(Utf8(app.GetProfileString(L"Section", L"Name", L"gone")), "gone");
  EXPECT_TRUE(app.WriteProfileString(L"Section", nullptr, nullptr));
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\AfxTestCompany\\AfxProfileTest\\Section", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // Removes the whole test key, so that the other tests using the same key do not find these
  // values.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\AfxTestCompany");
}

TEST(Profile, UnterminatedRegistryStringReadsSafely) {
  ProfileApp app;
  app.SetRegistryKey(L"AfxTestCompany");
  HKEY key = app.GetSectionKey(L"Raw");
  ASSERT_NE(key, nullptr);
  const WCHAR raw[3] = {'a', 'b', 'c'};   // no terminator stored
  // Written directly with a size of 6 bytes, just the three letters, so the stored value has no
  // NUL and the reader must end the text by its size.
  RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), sizeof raw);
  RegCloseKey(key);
  EXPECT_EQ(Utf8(app.GetProfileString(L"Raw", L"Text")), "abc");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\AfxTestCompany");
}

TEST(RecentFileList, KeepsNewestFirstAndPersists) {
  ProfileApp app;
  app.SetRegistryKey(L"AfxTestCompany");
  app.LoadStdProfileSettings(3);
  CRecentFileList& mru = *app.m_pRecentFileList;
  ASSERT_EQ(mru.GetSize(), 3);
  // With room for three the list goes a, then b a, then c b a; B.TIF replaces b and moves up to
  // give B c a, and d pushes out a, leaving d B c.
  for (LPCWSTR path : {L"C:\\a.tif", L"C:\\b.tif", L"C:\\c.tif", L"C:\\B.TIF", L"C:\\d.tif"})
    app.AddToRecentFileList(path);
  EXPECT_EQ(Utf8(mru[0]), "C:\\d.tif");
  EXPECT_EQ(Utf8(mru[1]), "C:\\B.TIF");   // the same file (case ignored) moved up, not listed twice
  EXPECT_EQ(Utf8(mru[2]), "C:\\c.tif");
  // Removing an entry moves the later ones up and leaves the last slot empty, which is why File3
  // is not found after the list is written.
  mru.Remove(1);
  EXPECT_EQ(Utf8(mru[1]), "C:\\c.tif");
  EXPECT_TRUE(mru[2].IsEmpty());
  app.ExitInstance();   // writes the list
  EXPECT_EQ(Utf8(app.GetProfileString(L"Recent File List", L"File1")), "C:\\d.tif");
  EXPECT_EQ(Utf8(app.GetProfileString(L"Recent File List", L"File2")), "C:\\c.tif");
  EXPECT_EQ(Utf8(app.GetProfileString(L"Recent File List", L"File3", L"none")), "none");
  // A second application object has to read the list from the registry, so this shows that it was
  // stored and not just kept in memory.
  ProfileApp again;
  again.SetRegistryKey(L"AfxTestCompany");
  again.LoadStdProfileSettings(3);
  EXPECT_EQ(Utf8((*again.m_pRecentFileList)[1]), "C:\\c.tif");
  CString shown;
  // The file lies directly in the folder passed in, whose length is 2, so the name alone is shown.
  ASSERT_TRUE(again.m_pRecentFileList->GetDisplayName(shown, 0, L"C:", 2));
  EXPECT_EQ(Utf8(shown), "d.tif");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\AfxTestCompany");
}

TEST(CTime, FormatsLocalTime) {
  CTime t(2024, 3, 5, 14, 7, 9);
  // 2024 is a leap year, so 5 March is day 31 + 29 + 5 = 65, padded to 065; hour 14 is 02 PM.
  EXPECT_EQ(Utf8(t.Format(L"%Y-%m-%d %H:%M:%S|%y %b %B %a %A %j %I %p %%")),
            "2024-03-05 14:07:09|24 Mar March Tue Tuesday 065 02 PM %");
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetDayOfWeek(), 3);   // Sunday is 1
  EXPECT_LT(CTime(2024, 3, 5, 14, 7, 8), t);
}

}   // namespace
