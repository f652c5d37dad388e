// Delivered images: the frame header every image carries, and the image queues of event mode (a free
// pool of live buffers, the live queue and the still queue) with the latest-only rule.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// The 40-byte bitmap info header of a delivered image, laid out as Win32's BITMAPINFOHEADER.
struct FrameHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0, biHeight = 0;
  uint16_t biPlanes = 1, biBitCount = 0;
  uint32_t biCompression = 0, biSizeImage = 0;
  int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0, biClrImportant = 0;
};
static_assert(sizeof(FrameHeader) == 40);

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Processed images: 24 or 48 bits, rows padded to 4 bytes. Raw images: 8 or 16 bits, the Bayer FourCC,
// rows packed.
FrameHeader MakeProcessedHeader(int width, int height, int bits);
FrameHeader MakeRawHeader(int width, int height, bool sixteenBit, uint32_t fourcc);
uint64_t ImageBytes(const FrameHeader& header);

struct ImageRecord {
  uint8_t* buffer = nullptr;
  int32_t width = 0, height = 0;
  bool sixteenBit = false;
};

// Records handed to a client (PopImage) stay known until they come back: ReturnImageRecord takes back
// only a live buffer it handed out (one of an older, differently sized pool is freed instead), and
// FreeImageRecord frees only buffers it handed out, so a foreign or twice-returned pointer is refused.
class ImageQueues {
 public:
  ~ImageQueues() { FreeAll(); }

  // Puts `count` live buffers of `bytes` each into the free pool (emptied first).
  bool FillPool(int count, size_t bytes);
  size_t poolBytes();
  bool TakeFreeImage(ImageRecord* record);   // false when the pool is empty
  void RecycleImage(ImageRecord* record);    // a record taken from the pool goes back; clears it
  void QueueLiveImage(const ImageRecord& record);
  // Copies the image into a new buffer on the still queue; false when it cannot be allocated.
  bool QueueStillImage(const uint8_t* image, size_t bytes, int width, int height, bool sixteenBit);

  // With latest-only, older records leave the queue first (live ones to the pool, stills freed).
  bool PeekImageSize(bool still, bool latestOnly, int* width, int* height);
  bool PopImage(bool still, bool latestOnly, ImageRecord* record);
  bool ReturnImageRecord(ImageRecord* record);   // back to the free pool; clears the record
  bool FreeImageRecord(ImageRecord* record);     // frees a handed-out buffer; clears the record

  void FlushLive();     // live records back to the pool; the still queue keeps its images
  void FlushQueues();   // live records back to the pool, stills freed
  void FreeAll();       // also the pool; handed-out records stay the client's
  size_t liveCount();
  size_t stillCount();
  size_t poolCount();

 private:
  void DropOlderLocked(bool still);
  std::mutex ImageQueueLock;
  size_t poolBytes_ = 0;
  std::vector<uint8_t*> pool_;
  std::deque<ImageRecord> live_, stills_;
  std::map<uint8_t*, size_t> handedLive_;   // buffer -> its pool's buffer size
  std::set<uint8_t*> handedStill_;
};
