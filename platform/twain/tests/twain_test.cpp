// CTwain without a source manager (these machines have none) and with a stand-in manager that plays a
// source's part of the protocol.
#include "platform/twain/twain.h"

#include <windows.h>

#include <vector>

#include "tests/support/win_gtest.h"

namespace {

using namespace zv::twain;

// The triplet that identifies one manager call; the identities and the memory pointer are not
// kept.
struct Call {
  TwUInt32 group;
  TwUInt16 data, message;
};
std::vector<Call> g_calls;
// Images still to be delivered, set by the test before the ready message and lowered at each
// MSG_ENDXFER.
int g_pending = 0;
constexpr UINT kSourceMessage = WM_APP + 7;

// Records every call, then answers as manager and source in one. Requests without a branch of
// their own succeed and leave the memory untouched.
TwUInt16 WINAPI FakeManager(TwIdentity*, TwIdentity*, TwUInt32 group, TwUInt16 data, TwUInt16 message, TwMemRef mem) {
  g_calls.push_back({group, data, message});
  if (data == DAT_EVENT) {
    auto* event = static_cast<TwEvent*>(mem);
    const MSG* msg = static_cast<const MSG*>(event->pEvent);
    // TWMessage keeps the 0 that ProcessMessage put there, so a foreign message starts no
    // transfer.
    if (msg->message != kSourceMessage) return TWRC_NOTDSEVENT;
    event->TWMessage = MSG_XFERREADY;
    return TWRC_DSEVENT;
  }
  if (data == DAT_IMAGENATIVEXFER) {
    *static_cast<HANDLE*>(mem) = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER));
    return TWRC_XFERDONE;
  }
  // The count is what remains after this image: from 3, the first end reports 2 and the second 1.
  if (data == DAT_PENDINGXFERS && message == MSG_ENDXFER) static_cast<TwPendingXfers*>(mem)->Count = --g_pending;
  return TWRC_SUCCESS;
}

class RecordingTwain : public CTwain {
 public:
  int images = 0, errors = 0;

 protected:
  // The handle belongs to the override, which has to free it as the base class does.
  void CopyImage(HANDLE dib, const TwImageInfo&) override {
    ++images;
    ::GlobalFree(dib);
  }
  void OnError(TwUInt16, TwUInt16, TwUInt16) override { ++errors; }
};

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int ThreadWindows() {
  int n = 0;
  ::EnumThreadWindows(::GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&n));
  return n;
}

TEST(TwainTest, WithoutAManagerEverythingStaysDisabledAndSilent) {
  CTwain::SetManagerEntry(nullptr);
  EXPECT_FALSE(CTwain::IsManagerAvailable());
  const int windows = ThreadWindows();
  RecordingTwain twain;
  EXPECT_FALSE(twain.InitTwain(nullptr));
  EXPECT_EQ(twain.GetState(), 1);
  EXPECT_FALSE(twain.IsValidDriver());
  EXPECT_FALSE(twain.CanAcquire());
  EXPECT_FALSE(twain.SelectSource());
  EXPECT_FALSE(twain.Acquire());
  MSG msg = {nullptr, kSourceMessage, 0, 0, 0, {0, 0}};
  EXPECT_FALSE(twain.ProcessMessage(msg));
  EXPECT_EQ(twain.errors, 0);
  EXPECT_EQ(ThreadWindows(), windows);   // no message box, no dialog
}

TEST(TwainTest, AcquiringThroughAManagerWalksTheStatesAndHandsOverTheImages) {
  CTwain::SetManagerEntry(&FakeManager);
  g_calls.clear();
  {
    // The inner block destroys the object before the calls are compared, which puts the
    // destructor's MSG_CLOSEDSM in the list.
    RecordingTwain twain;
    ASSERT_TRUE(twain.InitTwain(nullptr));
    EXPECT_EQ(twain.GetState(), 3);
    EXPECT_TRUE(twain.CanAcquire());
    ASSERT_TRUE(twain.Acquire(2));
    EXPECT_EQ(twain.GetState(), 5);
    MSG other = {nullptr, WM_TIMER, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(twain.ProcessMessage(other));   // not the source's: dispatched as usual
    g_pending = 3;
    MSG ready = {nullptr, kSourceMessage, 0, 0, 0, {0, 0}};
    EXPECT_TRUE(twain.ProcessMessage(ready));   // eaten
    EXPECT_EQ(twain.images, 2);                 // as many as asked for; the third is reset
    EXPECT_EQ(twain.GetState(), 3);             // source closed again
    EXPECT_EQ(twain.errors, 0);
  }
  std::vector<TwUInt16> messages;
  for (const Call& c : g_calls) messages.push_back(c.message);
  // Each image takes a MSG_GET for its info, a MSG_GET for its handle and a MSG_ENDXFER. The
  // second end still leaves 1 pending with none wanted, hence the MSG_RESET before the source is
  // disabled and closed.
  const std::vector<TwUInt16> expected = {MSG_OPENDSM,      MSG_GETDEFAULT,   MSG_OPENDS,  MSG_ENABLEDS,
                                          MSG_PROCESSEVENT, MSG_PROCESSEVENT, MSG_GET,     MSG_GET,
                                          MSG_ENDXFER,      MSG_GET,          MSG_GET,     MSG_ENDXFER,
                                          MSG_RESET,        MSG_DISABLEDS,    MSG_CLOSEDS, MSG_CLOSEDSM};
  EXPECT_EQ(messages, expected);
  // The entry is static and outlives this test, so it is cleared for the tests that follow.
  CTwain::SetManagerEntry(nullptr);
}

}   // namespace
