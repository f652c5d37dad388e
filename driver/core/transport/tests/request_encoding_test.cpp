/*
 * Tests the transport's control requests against a recording device instead of a camera. The
 * fixture registers that device for ids starting with "fake:" and opens the transport on it; from
 * then on requests are logged in g_requests and take their replies from the front of g_replies.
 * Both are globals because the opener creates the device and the tests hold no pointer to it. The
 * plain TEST cases cover record encoding, packet arithmetic and the ROI hand-over without opening
 * a device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/core/transport/ezusb.h"

namespace {

// Records control requests and answers them from a script; no bulk pipe.
struct Recorded {
  EzusbVendorRequest record;
  uint32_t length;
};
std::vector<Recorded> g_requests;
std::vector<std::vector<uint8_t>> g_replies;   // one per request, in order; empty vector = failed request

class RecordingDevice : public UsbDevice {
 public:
  bool IsKernelDriver() const override { return true; }
  bool PrepareReads(int) override { return true; }
  void ReleaseReads() override {}
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return nullptr; }
  bool ControlRequest(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned,
                      uint32_t* error) override {
    // Logged before the reply is looked at, so failed requests count in the indexes too.
    g_requests.push_back({record, length});
    std::vector<uint8_t> reply;
    if (!g_replies.empty()) {
      reply = g_replies.front();
      g_replies.erase(g_replies.begin());
    }
    // The single byte 0xEE is the mark for a failed request. An empty reply, or a script that has
    // run out, succeeds with zero bytes moved.
    if (reply.size() == 1 && reply[0] == 0xEE) {
      *error = kUsbErrorGenFailure;
      return false;
    }
    *returned = static_cast<uint32_t>(std::min<size_t>(reply.size(), length));
    // Requests without a data stage may pass null data, so memcpy runs only when there are bytes
    // to copy.
    if (*returned) std::memcpy(data, reply.data(), *returned);
    // Host-to-device requests report their full length as sent, but they still use up a scripted
    // reply.
    if (!record.direction) *returned = length;
    return true;
  }
  uint32_t StartRead(int, void*, uint32_t) override { return kUsbErrorGenFailure; }
  uint32_t ReadResult(int, uint32_t*) override { return kUsbErrorGenFailure; }
  int WaitReads(const int*, int, bool, UsbStopEvent*, uint32_t) override { return kUsbWaitFailed; }
  void ResetPipe() override {}
  void AbortPipe() override {}
  bool QueryDeviceGone(bool* gone) override { return *gone = false, true; }
};

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering the same prefix again replaces the earlier opener, so repeating this for each
    // test does not grow the table.
    RegisterUsbDeviceOpener(u"fake:", [](const std::u16string&, uint32_t*) -> std::unique_ptr<UsbDevice> {
      return std::make_unique<RecordingDevice>();
    });
    // The globals outlive a test, so leftovers are dropped here. This happens before Open, and the
    // tests index from 0, so they also rely on Open sending no control request.
    g_requests.clear();
    g_replies.clear();
    ASSERT_TRUE(transport.Open());
  }
  CEzusbOmbrel transport{nullptr, u"fake:1"};
};

TEST(RequestRecord, EncodesTheTenBytesAndTheSetupPacket) {
  uint8_t bytes[10];
  EncodeRequestRecord(VendorIn(38, 0x1234, 0x3010), bytes);
  const uint8_t expected[10] = {1, 2, 0, 0, 38, 0, 0x34, 0x12, 0x10, 0x30};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 10));

  // The third case has recipient 0x21, of which the low five bits leave 0x01, and a length of
  // 70000, which wraps to 4464 in the 16-bit field.
  struct Case {
    EzusbVendorRequest record;
    uint32_t length;
    uint8_t type;
    uint16_t wireLength;
  } cases[] = {
      {VendorIn(39, 0, 0x3010), 2, 0xC0, 2},
      {VendorOut(1, 3, 15), 0, 0x40, 0},
      {EzusbVendorRequest{1, 1, 0x21, 0, 5, 0, 7, 8}, 70000, 0x80 | 0x20 | 0x01, static_cast<uint16_t>(70000)},
      {EzusbVendorRequest{0, 0, 0, 0, 9, 0, 1, 0}, 0, 0x00, 0},
  };
  for (const Case& c : cases) {
    UsbSetupPacket packet = MakeSetupPacket(c.record, c.length);
    EXPECT_EQ(c.type, packet.requestType);
    EXPECT_EQ(c.record.request, packet.request);
    EXPECT_EQ(c.record.value, packet.value);
    EXPECT_EQ(c.record.index, packet.index);
    EXPECT_EQ(c.wireLength, packet.length);
  }
}

TEST(RequestRecord, FramePacketLayout) {
  // The count includes the short last packet: 1920 * 1200 + 4 is 2304004, nine full packets take
  // 2211840, and 92164 bytes remain for the tenth.
  EXPECT_EQ(10u, FramePacketLayout(1920 * 1200 + 4, 245760).count);
  EXPECT_EQ(92164u, FramePacketLayout(1920 * 1200 + 4, 245760).lastLength);
  EXPECT_EQ(19u, FramePacketLayout(1920 * 1200 * 2 + 4, 245760).count);
  EXPECT_EQ(184324u, FramePacketLayout(1920 * 1200 * 2 + 4, 245760).lastLength);
}

TEST_F(RequestTest, GuidePulseEncodingAndRejectedArguments) {
  // The direction is added to 130 to give the request, and the time is split into units of 30 ms:
  // 1000 = 33 * 30 + 10, with 33 in value and the remainder 10 in index.
  EXPECT_EQ(kTransportOk, transport.ST4PlusGuide(1, 1000));
  ASSERT_EQ(1u, g_requests.size());
  EXPECT_EQ(131, g_requests[0].record.request);
  EXPECT_EQ(33, g_requests[0].record.value);
  EXPECT_EQ(10, g_requests[0].record.index);
  EXPECT_EQ(0, g_requests[0].record.direction);
  // Directions outside 0..4 would form other vendor requests (237, 238, ...); durations must fit.
  for (auto [direction, ms] : {std::pair{107, 10}, {-1, 10}, {5, 10}, {0, -30}, {0, 65535 * 30 + 30}})
    EXPECT_EQ(kTransportInvalidArg, transport.ST4PlusGuide(direction, ms));
  // Still the one request from the valid pulse, so rejected arguments must be caught before
  // anything is sent.
  EXPECT_EQ(1u, g_requests.size());
}

TEST_F(RequestTest, VersionTextShortReplyIsTerminated) {
  g_replies = {{'1', '.', '2', '.', '3'}, {}};
  char text[16];
  // Filling with 'x' makes a missing terminator visible; leftover zero bytes could hide it.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(kTransportOk, transport.ReadVersionStringA(text));
  EXPECT_STREQ("1.2.3", text);
  EXPECT_EQ(30, g_requests[0].record.request);
  EXPECT_EQ(kTransportFail, transport.ReadVersionStringB(text));   // nothing returned
  EXPECT_EQ(kTransportPointer, transport.ReadVersionStringA(nullptr));
}

TEST_F(RequestTest, StoredBlockLengthChecksAndChunks) {
  // Builds the first reply of a stored-block read, the size as four bytes with the lowest first.
  auto sizeWord = [](uint32_t n) {
    return std::vector<uint8_t>{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  };
  std::vector<uint8_t> block(8192);
  // Besides zero and one byte over the buffer, this tries a size near the 32-bit limit: adding the
  // 32 extra bytes to 0xFFFFFFF0 would wrap to 0x10 and pass as a small block.
  for (uint32_t bad : {0u, 8193u, 0xFFFFFFF0u}) {
    g_replies = {sizeWord(bad)};
    EXPECT_EQ(0u, transport.ReadStoredBlock(block.data())) << bad;
  }
  g_requests.clear();
  g_replies = {sizeWord(8000), std::vector<uint8_t>(4096, 1), std::vector<uint8_t>(3936, 2)};
  // A size word of 8000 leads to 8032 bytes read, 32 more than it says, as one chunk of 4096 and
  // one of 3936.
  EXPECT_EQ(8032u, transport.ReadStoredBlock(block.data()));
  ASSERT_EQ(3u, g_requests.size());
  EXPECT_EQ(4096u, g_requests[1].length);
  // The second chunk's value field is its byte offset in the block.
  EXPECT_EQ(4096, g_requests[2].record.value);
  EXPECT_EQ(3936u, g_requests[2].length);
  // A chunk that returns nothing fails the read.
  g_replies = {sizeWord(10), std::vector<uint8_t>()};
  EXPECT_EQ(0u, transport.ReadStoredBlock(block.data()));
}

TEST_F(RequestTest, DeviceBytesRejectBadLengthsAndMapErrors) {
  uint8_t buffer[8] = {};
  // 65536 is the first length that no longer fits the 16-bit length of a setup packet.
  for (int32_t bad : {0, -1, 65536}) EXPECT_EQ(kTransportInvalidArg, transport.ReadDeviceMemory(0, buffer, bad));
  EXPECT_EQ(kTransportInvalidArg, transport.WriteDeviceData(nullptr, 4));
  g_replies = {{0xEE}};
  // The device's error 31 (0x1F) comes back as an HRESULT, with 0x8007 in the upper half marking a
  // Win32 failure.
  EXPECT_EQ(static_cast<int32_t>(0x8007001F), transport.ReadDeviceData(buffer, 8));
  g_replies = {{1, 2, 3}};
  // A short reply is not an error here: the result is the 3 bytes moved, not the 8 asked for.
  EXPECT_EQ(3, transport.ReadDeviceMemory(0x12345, buffer, 8));
  // Only the low 16 bits of the address 0x12345 fit in value.
  EXPECT_EQ(0x2345, g_requests.back().record.value);
  EXPECT_EQ(239, g_requests.back().record.request);
}

TEST_F(RequestTest, ScrambledSensorWritesAndAnswer8) {
  // An answer byte of 8 means success; 7 is a completed request that the camera refused, and 0xEE
  // a request that failed.
  g_replies = {{8}, {7}, {0xEE}};
  EXPECT_TRUE(transport.WriteSonyI2C(0x3014, 0x71));
  EXPECT_FALSE(transport.WriteSonyI2C(0x3014, 0x71));
  EXPECT_FALSE(transport.WriteSonyMode(1));
  const uint16_t key = transport.ScrambleKey();
  // Index and value go out combined with the key by exclusive-or, so applying the same key again
  // recovers the register and the data.
  EXPECT_EQ(0x3014, g_requests[0].record.index ^ key);
  EXPECT_EQ(0x71, g_requests[0].record.value ^ key);
  EXPECT_EQ(0x2000, g_requests[2].record.index ^ key);
}

class WindowedTransport : public CEzusbOmbrel {
 public:
  using CEzusbOmbrel::CEzusbOmbrel;
  // Rounds left down to a multiple of 16 and top down to an even row, so 21, 11 becomes 16, 10.
  // Right and bottom stay, so the window still covers the requested ROI.
  TransportRect AlignRoi(const TransportRect& r) override { return {r.left & ~15, r.top & ~1, r.right, r.bottom}; }
  void ApplyRoi(const TransportRect& hardware) override { applied.push_back(hardware); }
  std::vector<TransportRect> applied;
};

TEST(RoiSync, ChangedRoiIsAlignedAppliedOnceAndKept) {
  WindowedTransport transport(nullptr, nullptr);
  TransportRect roi, frame;
  // With no ROI requested, both rectangles stay empty and no window is set.
  transport.TakeRoiForFrame(&roi, &frame);
  EXPECT_TRUE(roi.empty() && frame.empty() && transport.applied.empty());
  ASSERT_TRUE(transport.SetRequestedRoi({21, 11, 221, 111}));
  transport.TakeRoiForFrame(&roi, &frame);
  EXPECT_EQ((TransportRect{21, 11, 221, 111}), roi);
  EXPECT_EQ((TransportRect{16, 10, 221, 111}), frame);
  transport.TakeRoiForFrame(&roi, &frame);   // unchanged: no new window
  EXPECT_EQ(1u, transport.applied.size());
  EXPECT_EQ((TransportRect{16, 10, 221, 111}), frame);
  EXPECT_FALSE(transport.GetRoiState().changed);
}

TEST_F(RequestTest, RequestedRoiChangesOnlyWhenDifferent) {
  TransportRect roi{10, 20, 110, 220};
  EXPECT_TRUE(transport.SetRequestedRoi(roi));
  // Cleared by hand, since no frame is taken here; otherwise the flag left by the first call would
  // hide whether the second one set it.
  transport.roiChanged_ = false;
  EXPECT_FALSE(transport.SetRequestedRoi(roi));
  EXPECT_FALSE(transport.GetRoiState().changed);
  transport.ClearRoi();
  EXPECT_TRUE(transport.GetRoiState().requested.empty());
}

}   // namespace
