// The slot order of the camera interfaces is a contract with the application and the camera SDK:
// check each method's vtable slot through its pointer-to-member value (a virtual member pointer holds
// 1 + the slot's byte offset in this ABI).
#include "shared/camera_interfaces.h"

#include <cstring>

#include "tests/support/win_gtest.h"

namespace {

// A member pointer here is two words: the function word, then the adjustment of the object
// pointer. A virtual method in slot 3 has 25 in the first word, and (25 - 1) / 8 gives 3. The
// address of a non-virtual method is even, so it yields -1, which matches no expected slot.
template <typename Method>
int Slot(Method method) {
  // The copy below takes exactly two words, so a member pointer of another size must not compile.
  static_assert(sizeof(Method) == 2 * sizeof(void*));
  uintptr_t words[2];
  std::memcpy(words, &method, sizeof words);
  return words[0] & 1 ? static_cast<int>((words[0] - 1) / sizeof(void*)) : -1;
}

TEST(InterfaceSlots, IZoltcamMethodsFollowIUnknownInContractOrder) {
  // QueryInterface, AddRef and Release fill slots 0 to 2, which puts the first camera method at 3.
  EXPECT_EQ(Slot(&IZoltcam::QueryInterface), 0);
  EXPECT_EQ(Slot(&IZoltcam::Release), 2);
  // The samples are in ascending slot order. A method inserted or removed ahead of a sample shifts
  // it and every later one.
  const std::pair<int, int> slots[] = {
      {Slot(&IZoltcam::put_Size), 3},           {Slot(&IZoltcam::GetHistogram), 8},
      {Slot(&IZoltcam::get_AutoExpoEnable), 10}, {Slot(&IZoltcam::AwbGainOnePush), 14},
      {Slot(&IZoltcam::get_VignetEnable), 20},   {Slot(&IZoltcam::put_WhiteBalanceGain), 25},
      {Slot(&IZoltcam::get_Saturation), 30},     {Slot(&IZoltcam::put_ExpoTime), 34},
      {Slot(&IZoltcam::put_LevelRange), 37},     {Slot(&IZoltcam::put_Contrast), 40},
      {Slot(&IZoltcam::put_Chrome), 44},         {Slot(&IZoltcam::get_Speed), 50},
      {Slot(&IZoltcam::get_MaxSpeed), 51},       {Slot(&IZoltcam::get_ExpTimeRange), 57},
      {Slot(&IZoltcam::get_Resolution), 60},     {Slot(&IZoltcam::AwbTempTintOnePush), 67},
      {Slot(&IZoltcam::put_AERect), 70},         {Slot(&IZoltcam::get_MonoMode), 72},
      {Slot(&IZoltcam::get_RealExpoTime), 74},   {Slot(&IZoltcam::get_Temperature), 78},
      {Slot(&IZoltcam::put_Roi), 80},            {Slot(&IZoltcam::get_ResolutionRatio), 86},
      {Slot(&IZoltcam::get_BoardType), 89},      {Slot(&IZoltcam::get_PixelSize), 90},
      {Slot(&IZoltcam::get_FrameRate), 92},
  };
  // EXPECT_EQ carries on after a mismatch, so the first failing pair shows that the order changed
  // after the last one that held.
  for (const auto& [actual, expected] : slots) EXPECT_EQ(actual, expected);
}

// The numbers go on from get_FrameRate at 92, so a method appended to IZoltcam would push
// StartCapture off 93.
TEST(InterfaceSlots, InternalOperationsContinueTheCameraTable) {
  const std::pair<int, int> slots[] = {
      {Slot(&ZoltcamImplBase::StartCapture), 93},    {Slot(&ZoltcamImplBase::Close), 95},
      {Slot(&ZoltcamImplBase::WaitFrame), 102},      {Slot(&ZoltcamImplBase::CaptureStill), 103},
      {Slot(&ZoltcamImplBase::put_LatestOnly), 108}, {Slot(&ZoltcamImplBase::put_Negative), 114},
      {Slot(&ZoltcamImplBase::put_Option), 117},     {Slot(&ZoltcamImplBase::get_RawFormat), 123},
      {Slot(&ZoltcamImplBase::ST4PlusGuide), 129},   {Slot(&ZoltcamImplBase::SuspendFrameLimit), 131},
  };
  for (const auto& [actual, expected] : slots) EXPECT_EQ(actual, expected);
}

// Each sum is the three IUnknown slots plus the interface's own method count, less one because
// slots count from zero. Six methods put the last at 3 + 6 - 1 = 8, so the method named must be
// the last one for the middle number to be the count.
TEST(InterfaceSlots, CompanionInterfacesHaveTheirSlotCounts) {
  EXPECT_EQ(Slot(&IZoltcamStillImage::get_StillResolution), 3 + 6 - 1);
  EXPECT_EQ(Slot(&IZoltcamSerialNumber::get_Name), 3 + 2 - 1);
  EXPECT_EQ(Slot(&IZoltcamInternal::get_ModeExpoTime), 3 + 6 - 1);
  EXPECT_EQ(Slot(&IZoltcamProcessFlag::get_ProcessFlag), 3 + 2 - 1);
  EXPECT_EQ(Slot(&IZoltcamPgt::put_Groups), 3 + 7 - 1);
  EXPECT_EQ(Slot(&IZoltcamInternalInternal::get_ModelInfo), 3 + 5 - 1);
  EXPECT_EQ(Slot(&IDfc::LoadFile), 3 + 9 - 1);
  EXPECT_EQ(Slot(&IZoltcamVersion::get_ProductionDate), 3 + 3 - 1);
  EXPECT_EQ(Slot(&IZoltcamST4::ST4PlusGuideState), 3 + 2 - 1);
  EXPECT_EQ(Slot(&IZoltcamIndex::put_Index), 3 + 2 - 1);
}

}   // namespace
