/*
 * Checks how device ids become openable paths, and which USB ids are read out of them.
 */
#include "driver/core/transport/device_paths.h"

#include <gtest/gtest.h>

TEST(DevicePaths, KernelDriverInstanceIds) {
  uint16_t pid = 0;
  EXPECT_EQ(u"\\\\.\\zoltcam-3-3723", KernelDevicePath(u"3-3723", &pid));
  EXPECT_EQ(0x3723, pid);
  // Each id spoils one part of the accepted form, such as the leading number, the dash or the four
  // hex digits.
  for (const char16_t* bad : {u"", u"-3723", u"3-37", u"3_3723", u"x-3723", u"3-37g3"})
    EXPECT_TRUE(KernelDevicePath(bad).empty()) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
}

TEST(DevicePaths, WinUsbInterfacePaths) {
  uint16_t vid = 0, pid = 0;
  const std::u16string id = u"\\\\?\\USB#VID_0547&PID_4723#5&1a2b&0&1";
  EXPECT_EQ(id + u"#{05476310-0000-0000-0000-000000000000}", WinUsbDevicePath(id, &vid, &pid));
  EXPECT_EQ(0x0547, vid);
  EXPECT_EQ(0x4723, pid);
  // Two hex digits after "vid_" are too few.
  EXPECT_TRUE(WinUsbDevicePath(u"\\\\?\\usb#vid_05&pid_4723").empty());
  EXPECT_TRUE(WinUsbDevicePath(u"3-3723").empty());
}
