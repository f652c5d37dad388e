/*
 * Works out image sizes and moves image buffers between a free pool, two queues and the records of
 * what clients hold. A live buffer travels from the pool through the live queue to a client and
 * back, while a still is a separate allocation that ends in delete[]. One non-recursive mutex
 * guards all the containers, so a method that locks must not be called with the lock held.
 */
#include "driver/core/streaming/image_queues.h"

#include <cstring>
#include <new>

FrameHeader MakeProcessedHeader(int width, int height, int bits) {
  FrameHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<uint16_t>(bits);
  // Comes last because ImageBytes reads the width, height and bit count set above.
  h.biSizeImage = static_cast<uint32_t>(ImageBytes(h));
  return h;
}

FrameHeader MakeRawHeader(int width, int height, bool sixteenBit, uint32_t fourcc) {
  FrameHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = sixteenBit ? 16 : 8;
  h.biCompression = fourcc;
  h.biSizeImage = static_cast<uint32_t>(ImageBytes(h));
  return h;
}

// Works in 64 bits so that large dimensions do not overflow in the product; a zero or negative
// dimension gives 0 bytes.
uint64_t ImageBytes(const FrameHeader& h) {
  const uint64_t w = h.biWidth > 0 ? static_cast<uint64_t>(h.biWidth) : 0;
  const uint64_t rows = h.biHeight > 0 ? static_cast<uint64_t>(h.biHeight) : 0;
  if (h.biCompression != 0) return w * rows * (h.biBitCount > 8 ? 2 : 1);
  // Rounds each row up to whole 32-bit words: 1001 pixels of 24 bits are 24024 bits, which gives
  // 751 words or 3004 bytes.
  return ((h.biBitCount * w + 31) / 32) * 4 * rows;
}

// Replaces only the free buffers; those held by clients stay valid. If an allocation fails, the
// buffers made so far remain in the pool.
bool ImageQueues::FillPool(int count, size_t bytes) {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  for (uint8_t* buffer : pool_) delete[] buffer;
  pool_.clear();
  poolBytes_ = bytes;
  for (int i = 0; i < count; ++i) {
    auto* buffer = new (std::nothrow) uint8_t[bytes];
    if (!buffer) return false;
    pool_.push_back(buffer);
  }
  return true;
}

size_t ImageQueues::poolBytes() {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  return poolBytes_;
}

// The buffer taken is in no container until QueueLiveImage or RecycleImage gets it, so FreeAll
// cannot reach it meanwhile.
bool ImageQueues::TakeFreeImage(ImageRecord* record) {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  if (pool_.empty()) return false;
  *record = ImageRecord{pool_.back(), 0, 0, false};
  pool_.pop_back();
  return true;
}

void ImageQueues::RecycleImage(ImageRecord* record) {
  if (record->buffer) {
    std::lock_guard<std::mutex> hold(ImageQueueLock);
    pool_.push_back(record->buffer);
  }
  *record = ImageRecord{};
}

bool ImageQueues::ReturnImageRecord(ImageRecord* record) {
  std::unique_lock<std::mutex> hold(ImageQueueLock);
  auto it = handedLive_.find(record->buffer);
  if (!record->buffer || it == handedLive_.end()) return false;
  // The size noted at PopImage tells whether the buffer still fits: one of 64 bytes is not current
  // once the pool holds 16-byte buffers.
  const bool current = it->second == poolBytes_;
  handedLive_.erase(it);
  if (current) pool_.push_back(record->buffer);
  // The buffer has left the map and is this call's alone, so an outdated one can be freed without
  // blocking other threads.
  hold.unlock();
  if (!current) delete[] record->buffer;
  *record = ImageRecord{};
  return true;
}

bool ImageQueues::FreeImageRecord(ImageRecord* record) {
  {
    std::lock_guard<std::mutex> hold(ImageQueueLock);
    // Erasing doubles as the ownership check, live buffers first and then stills. A live buffer
    // freed this way leaves the pool one smaller until the next FillPool.
    if (!record->buffer || (!handedLive_.erase(record->buffer) && !handedStill_.erase(record->buffer))) return false;
  }
  delete[] record->buffer;
  *record = ImageRecord{};
  return true;
}

void ImageQueues::QueueLiveImage(const ImageRecord& record) {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  live_.push_back(record);
}

bool ImageQueues::QueueStillImage(const uint8_t* image, size_t bytes, int width, int height, bool sixteenBit) {
  auto* buffer = new (std::nothrow) uint8_t[bytes];
  if (!buffer) return false;
  // Copied before locking, so a large still does not hold up the other queue users.
  std::memcpy(buffer, image, bytes);
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  stills_.push_back(ImageRecord{buffer, width, height, sixteenBit});
  return true;
}

// The caller holds ImageQueueLock. The newest record stays, and a queue of one or none is left
// alone.
void ImageQueues::DropOlderLocked(bool still) {
  std::deque<ImageRecord>& queue = still ? stills_ : live_;
  while (queue.size() > 1) {
    ImageRecord old = queue.front();
    queue.pop_front();
    if (still)
      delete[] old.buffer;
    else
      pool_.push_back(old.buffer);
  }
}

bool ImageQueues::PeekImageSize(bool still, bool latestOnly, int* width, int* height) {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  // Even a peek discards older records here, so the size reported belongs to the newest image.
  if (latestOnly) DropOlderLocked(still);
  std::deque<ImageRecord>& queue = still ? stills_ : live_;
  if (queue.empty()) return false;
  *width = queue.front().width;
  *height = queue.front().height;
  return true;
}

bool ImageQueues::PopImage(bool still, bool latestOnly, ImageRecord* record) {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  if (latestOnly) DropOlderLocked(still);
  std::deque<ImageRecord>& queue = still ? stills_ : live_;
  if (queue.empty()) {
    *record = ImageRecord{};
    return false;
  }
  *record = queue.front();
  queue.pop_front();
  if (still)
    handedStill_.insert(record->buffer);
  else
    handedLive_[record->buffer] = poolBytes_;
  return true;
}

void ImageQueues::FlushLive() {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  for (ImageRecord& record : live_) pool_.push_back(record.buffer);
  live_.clear();
}

void ImageQueues::FlushQueues() {
  // FlushLive takes the lock itself, so it must run before the lock below.
  FlushLive();
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  for (ImageRecord& record : stills_) delete[] record.buffer;
  stills_.clear();
}

void ImageQueues::FreeAll() {
  FlushQueues();
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  for (uint8_t* buffer : pool_) delete[] buffer;
  pool_.clear();
}

size_t ImageQueues::liveCount() {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  return live_.size();
}
size_t ImageQueues::stillCount() {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  return stills_.size();
}
size_t ImageQueues::poolCount() {
  std::lock_guard<std::mutex> hold(ImageQueueLock);
  return pool_.size();
}
