// Registers brenorcam.ax in the test prefix, finds it as any DirectShow host would (the system device
// enumerator's video-input category), creates it through its moniker and unregisters it again.
#include <dshow.h>
#include <windows.h>

#include <cstdlib>

#include "tests/support/graph_test_support.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

// The same class id that the registry checks below spell out as text.
const CLSID kBrenorcam = {0xB2190DBF, 0x21E3, 0x4580, {0x98, 0xB2, 0x0D, 0xB1, 0xE5, 0x57, 0xA0, 0x27}};

// Loads the module afresh for each test and drives it through its exports, without a camera.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    // No camera: the filter refuses to be created without one, which these tests rely on.
    setenv("ZV_SIMULATED_CAMERAS", "none", 1);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    module_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(module_, nullptr) << "cannot load brenorcam.ax: " << GetLastError();
  }
  void TearDown() override {
    // The module is unloaded while COM is still initialised.
    if (module_ != nullptr) FreeLibrary(module_);
    CoUninitialize();
  }

  // A missing export reads as E_FAIL, so the caller's check fails instead of the process.
  HRESULT Call(const char* entry) {
    auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module_, entry));
    return fn != nullptr ? fn() : E_FAIL;
  }

  HMODULE module_ = nullptr;
};

TEST_F(Registration, RegisteredFilterIsFoundCreatedAndRemoved) {
  ASSERT_EQ(Call("DllRegisterServer"), S_OK);

  IMoniker* moniker = FindVideoInput(L"BRENORCAM");
  ASSERT_NE(moniker, nullptr) << "BRENORCAM is not listed among the video-input devices";
  IBaseFilter* filter = nullptr;
  // E_UNEXPECTED is the filter's own refusal, so getting it proves that the registration led COM
  // to this module's class factory. An unregistered class would give REGDB_E_CLASSNOTREG instead.
  EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), E_UNEXPECTED);
  EXPECT_EQ(filter, nullptr);
  // The filter and its 25 property pages are in-process servers of this file.
  HKEY clsid = nullptr;
  // Opening the key is the whole check: it shows that the in-process server entry exists, and its
  // values are not read.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{B2190DBF-21E3-4580-98B2-0DB1E557A027}\\InprocServer32", 0,
                          KEY_READ, &clsid),
            ERROR_SUCCESS);
  RegCloseKey(clsid);
  // This one class stands for the property pages; the others are not looked up.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{B0098201-75F4-4F10-B89A-7F511421687C}\\InprocServer32", 0,
                          KEY_READ, &clsid),
            ERROR_SUCCESS);
  RegCloseKey(clsid);
  moniker->Release();

  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
  // The whole class key must be gone, not just its InprocServer32 subkey.
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{B0098201-75F4-4F10-B89A-7F511421687C}", 0, KEY_READ, &clsid),
            ERROR_SUCCESS);
  // Searched anew, since the moniker found before says nothing about the present registration.
  IMoniker* gone = FindVideoInput(L"BRENORCAM");
  EXPECT_EQ(gone, nullptr) << "BRENORCAM is still listed after DllUnregisterServer";
  if (gone != nullptr) gone->Release();
}

// Asks the module for class objects directly, without the registry, so nothing has to be
// registered first.
TEST_F(Registration, ClassObjectServesOnlyTheFilterClass) {
  auto get = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(GetProcAddress(module_, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(kBrenorcam, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IBaseFilter* filter = nullptr;
  // The factory itself is available without a camera; only the creation of the filter is refused,
  // and the output pointer stays null.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), E_UNEXPECTED);
  EXPECT_EQ(filter, nullptr);
  factory->Release();
  void* other = nullptr;
  // An interface id serves as a class id that the module does not know.
  EXPECT_EQ(get(IID_IUnknown, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  // Here the class is known but its factory lacks the interface asked for, which must give a
  // different error from an unknown class.
  EXPECT_EQ(get(kBrenorcam, IID_IBaseFilter, &other), E_NOINTERFACE);
  // With the factory released, the refused creation must not have left an object counted as alive.
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
}

// The plain exports as outside programs call them, with no camera attached.
TEST_F(Registration, PlainExportsWithoutACamera) {
  auto count = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(module_, "DshowEnumCamera"));
  auto open = reinterpret_cast<IUnknown*(WINAPI*)(unsigned)>(GetProcAddress(module_, "DshowOpenCamera"));
  auto connect = reinterpret_cast<int(WINAPI*)(int)>(GetProcAddress(module_, "AscomST4Connect"));
  auto guide = reinterpret_cast<int(WINAPI*)(int, unsigned)>(GetProcAddress(module_, "AscomST4PlusGuide"));
  auto state = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(module_, "AscomST4PlusGuideState"));
  auto name = reinterpret_cast<BOOL(WINAPI*)(unsigned, WCHAR*)>(GetProcAddress(module_, "DshowCameraName"));
  // All entries are checked before the first call, because each is called through a bare pointer.
  ASSERT_TRUE(count && open && connect && guide && state && name);
  EXPECT_EQ(count(), 0);
  WCHAR text[64] = {L'x', 0};
  EXPECT_FALSE(name(0, text));
  // A null buffer must be tolerated as well when there is no camera to name.
  EXPECT_FALSE(name(0, nullptr));
  // From the first index to one far beyond any list: each must give null instead of reading past
  // the end.
  for (unsigned index : {0u, 1u, 16u, 0x12345678u}) EXPECT_EQ(open(index), nullptr) << index;
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(connect(1), 0);   // no camera with a guide port and no guide box
  // Zero is the refusal in these exports, unlike S_OK in the COM entries.
  EXPECT_EQ(guide(0, 1000), 0);
  // An argument of 0 succeeds even though the connect before it failed.
  EXPECT_EQ(connect(0), 1);
}

// Hosts that bind the library's entries by ordinal find each at its number.
TEST_F(Registration, ExportsSitAtTheirOrdinals) {
  // The position fixes the ordinal: names[0] is ordinal 1 and names[5], DllCanUnloadNow, is
  // ordinal 6. Reordering the list changes what is demanded of the module.
  const char* const names[] = {"DshowEnumCamera",        "DshowOpenCamera",    "AscomST4Connect",   "AscomST4PlusGuide",
                               "AscomST4PlusGuideState", "DllCanUnloadNow",    "DllGetClassObject", "DllMain",
                               "DllRegisterServer",      "DllUnregisterServer", "DshowCameraName"};
  for (WORD ordinal = 1; ordinal <= 11; ++ordinal) {
    FARPROC byName = GetProcAddress(module_, names[ordinal - 1]);
    // Checked by itself because two failed lookups would both be null and pass the comparison
    // below.
    EXPECT_NE(byName, nullptr) << names[ordinal - 1];
    // MAKEINTRESOURCEA passes the number in place of a name pointer; both lookups must reach the
    // same address.
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)), byName) << ordinal;
  }
}

}   // namespace
