// zoltcam.dll calls its camera handle through the contract's slots: a fake object whose table records
// which slot each entry reaches shows that every entry lands on the slot of its operation.
#include "platform/zoltcam/zoltcam.h"

#include <string>

#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

int g_called_slot = -1;
int g_last_int = 0;

template <int N>
HRESULT WINAPI Stub(void*, INT_PTR a, INT_PTR b, INT_PTR) {
  g_called_slot = N;
  g_last_int = static_cast<int>(a);
  if (N == 33) *reinterpret_cast<unsigned*>(a) = 12345;   // get_ExpoTime
  if (N == 115) *reinterpret_cast<int*>(a) = 1;           // get_Negative
  if (N == 118) *reinterpret_cast<int*>(b) = 42;          // get_Option
  return S_OK;
}

template <int... N>
struct Table {
  void* slots[sizeof...(N)] = {reinterpret_cast<void*>(&Stub<N>)...};
};

template <int... N>
Table<N...> MakeTable(std::integer_sequence<int, N...>) {
  return {};
}

struct FakeCamera {
  void** vtable;
};

class ZoltcamDll : public ::testing::Test {
 protected:
  // Loaded once: Wine cannot load a builtin library again after it was unloaded in the same process.
  static void SetUpTestSuite() {
    module_ = LoadBuiltModule(u"zoltcam.dll");
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    camera_.vtable = table_.slots;
  }
  template <typename F>
  F Entry(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module_, name));
  }
  IZoltcam* Camera() { return reinterpret_cast<IZoltcam*>(&camera_); }

  static HMODULE module_;
  decltype(MakeTable(std::make_integer_sequence<int, 134>())) table_ = MakeTable(std::make_integer_sequence<int, 134>());
  FakeCamera camera_{};
};

HMODULE ZoltcamDll::module_ = nullptr;

TEST_F(ZoltcamDll, EntriesReachTheirContractSlots) {
  unsigned us = 0;
  ASSERT_EQ(Entry<decltype(&Zoltcam_get_ExpoTime)>("Zoltcam_get_ExpoTime")(Camera(), &us), S_OK);
  EXPECT_EQ(g_called_slot, 33);
  EXPECT_EQ(us, 12345u);

  Entry<decltype(&Zoltcam_put_Negative)>("Zoltcam_put_Negative")(Camera(), 1);
  EXPECT_EQ(g_called_slot, 114);
  int on = 0;
  Entry<decltype(&Zoltcam_get_Negative)>("Zoltcam_get_Negative")(Camera(), &on);
  EXPECT_EQ(g_called_slot, 115);
  EXPECT_EQ(on, 1);

  Entry<decltype(&Zoltcam_put_Option)>("Zoltcam_put_Option")(Camera(), 11, 1);
  EXPECT_EQ(g_called_slot, 117);
  EXPECT_EQ(g_last_int, 11);
  int value = 0;
  Entry<decltype(&Zoltcam_get_Option)>("Zoltcam_get_Option")(Camera(), 6, &value);
  EXPECT_EQ(g_called_slot, 118);
  EXPECT_EQ(value, 42);

  Entry<decltype(&Zoltcam_Trigger)>("Zoltcam_Trigger")(Camera(), 0xffff);
  EXPECT_EQ(g_called_slot, 97);
  EXPECT_EQ(g_last_int & 0xffff, 0xffff);

  EXPECT_EQ(Entry<decltype(&Zoltcam_get_ExpoTime)>("Zoltcam_get_ExpoTime")(nullptr, &us), E_POINTER);
}

TEST_F(ZoltcamDll, DebugTraceSwitchAndGreyDemosaic) {
  auto put = Entry<decltype(&Zoltcam_put_Dbgview)>("Zoltcam_put_Dbgview");
  auto get = Entry<decltype(&Zoltcam_get_Dbgview)>("Zoltcam_get_Dbgview");
  int on = -1;
  put(1);
  get(&on);
  EXPECT_EQ(on, 1);
  put(0);
  get(&on);
  EXPECT_EQ(on, 0);

  // A grey frame: every output pixel is its sample three times, rows padded to 4 bytes.
  const BYTE raw[3 * 2] = {10, 20, 30, 40, 50, 60};
  BYTE rgb[12 * 2] = {};
  auto debayer = Entry<decltype(&Zoltcam_deBayer)>("Zoltcam_deBayer");
  ASSERT_EQ(debayer(0x59595959u, 3, 2, raw, rgb, 8), S_OK);
  EXPECT_EQ(rgb[0], 10);
  EXPECT_EQ(rgb[8], 30);
  EXPECT_EQ(rgb[12 + 3], 50);
  EXPECT_EQ(debayer(0x59595959u, 0, 2, raw, rgb, 8), E_INVALIDARG);
}

}   // namespace
