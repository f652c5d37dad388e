// Binding the stand-in SDK libraries under Wine, and the messages when a library or entry is absent.
#include "app/common/sdk/camera_sdk.h"

#include <windows.h>

#include "tests/support/win_gtest.h"

namespace zv {
namespace {

TEST(CameraSdk, BindsEveryEntryOfBothLibraries) {
  std::string message = "unset";
  ASSERT_TRUE(BindCameraSdks("zoltcam.dll", "zoltnam.dll", &message)) << message;
  EXPECT_EQ(message, "");
  EXPECT_NE(g_hCameraSdk, nullptr);
  EXPECT_NE(g_hNetCameraSdk, nullptr);
  const void* const* slot = reinterpret_cast<const void* const*>(&g_CameraSdk);
  for (size_t i = 0; i < sizeof g_CameraSdk / sizeof(void*); ++i) EXPECT_NE(slot[i], nullptr) << i;
  EXPECT_EQ(sizeof g_CameraSdk / sizeof(void*), 9u + 23u);
  EXPECT_EQ(reinterpret_cast<void*>(g_CameraSdk.Zoltcam_Trigger),
            reinterpret_cast<void*>(GetProcAddress(g_hCameraSdk, "Zoltcam_Trigger")));
  int on = -1;
  EXPECT_GE(g_CameraSdk.Zoltcam_get_Dbgview(&on), 0);   // a slot calls into the library
}

TEST(CameraSdk, MissingLibrariesAndEntriesAreNamed) {
  std::string message;
  EXPECT_FALSE(BindCameraSdks("nosuchcam.dll", "zoltnam.dll", &message));
  EXPECT_EQ(message, "nosuchcam.dll is missing.");
  EXPECT_FALSE(BindCameraSdks("zoltcam.dll", "nosuchnet.dll", &message));
  EXPECT_EQ(message, "nosuchnet.dll is missing.");
  EXPECT_FALSE(BindCameraSdks("zoltnam.dll", "zoltnam.dll", &message));   // a library without the entries
  EXPECT_EQ(message, "Zoltcam_get_ExpoTime in zoltnam.dll is missing.");
}

}   // namespace
}   // namespace zv
