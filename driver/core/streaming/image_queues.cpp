#include "driver/core/streaming/image_queues.h"

#include <cstring>
#include <new>

FrameHeader MakeProcessedHeader(int width, int height, int bits) {
  FrameHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<uint16_t>(bits);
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

uint64_t ImageBytes(const FrameHeader& h) {
  const uint64_t w = h.biWidth > 0 ? static_cast<uint64_t>(h.biWidth) : 0;
  const uint64_t rows = h.biHeight > 0 ? static_cast<uint64_t>(h.biHeight) : 0;
  if (h.biCompression != 0) return w * rows * (h.biBitCount > 8 ? 2 : 1);
  return ((h.biBitCount * w + 31) / 32) * 4 * rows;
}

bool ImageQueues::FillPool(int count, size_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  poolBytes_ = bytes;
  for (int i = 0; i < count; ++i) {
    auto* buffer = new (std::nothrow) uint8_t[bytes];
    if (!buffer) return false;
    pool_.push_back(buffer);
  }
  return true;
}

bool ImageQueues::TakeFreeImage(QueuedImage* record) {
  std::lock_guard<std::mutex> hold(lock_);
  if (pool_.empty()) return false;
  *record = QueuedImage{pool_.back(), 0, 0, false};
  pool_.pop_back();
  return true;
}

void ImageQueues::ReturnImageRecord(QueuedImage* record) {
  if (record->buffer) {
    std::lock_guard<std::mutex> hold(lock_);
    pool_.push_back(record->buffer);
  }
  *record = QueuedImage{};
}

void ImageQueues::FreeImageRecord(QueuedImage* record) {
  delete[] record->buffer;
  *record = QueuedImage{};
}

void ImageQueues::QueueLiveImage(const QueuedImage& record) {
  std::lock_guard<std::mutex> hold(lock_);
  live_.push_back(record);
}

bool ImageQueues::QueueStillImage(const uint8_t* image, size_t bytes, int width, int height, bool sixteenBit) {
  auto* buffer = new (std::nothrow) uint8_t[bytes];
  if (!buffer) return false;
  std::memcpy(buffer, image, bytes);
  std::lock_guard<std::mutex> hold(lock_);
  stills_.push_back(QueuedImage{buffer, width, height, sixteenBit});
  return true;
}

void ImageQueues::DropOlderLocked(bool still) {
  std::deque<QueuedImage>& queue = still ? stills_ : live_;
  while (queue.size() > 1) {
    QueuedImage old = queue.front();
    queue.pop_front();
    if (still)
      delete[] old.buffer;
    else
      pool_.push_back(old.buffer);
  }
}

bool ImageQueues::PeekImageSize(bool still, bool latestOnly, int* width, int* height) {
  std::lock_guard<std::mutex> hold(lock_);
  if (latestOnly) DropOlderLocked(still);
  std::deque<QueuedImage>& queue = still ? stills_ : live_;
  if (queue.empty()) return false;
  *width = queue.front().width;
  *height = queue.front().height;
  return true;
}

bool ImageQueues::PopImage(bool still, bool latestOnly, QueuedImage* record) {
  std::lock_guard<std::mutex> hold(lock_);
  if (latestOnly) DropOlderLocked(still);
  std::deque<QueuedImage>& queue = still ? stills_ : live_;
  if (queue.empty()) {
    *record = QueuedImage{};
    return false;
  }
  *record = queue.front();
  queue.pop_front();
  return true;
}

void ImageQueues::FlushQueues() {
  std::lock_guard<std::mutex> hold(lock_);
  for (QueuedImage& record : live_) pool_.push_back(record.buffer);
  live_.clear();
  for (QueuedImage& record : stills_) delete[] record.buffer;
  stills_.clear();
}

void ImageQueues::FreeAll() {
  FlushQueues();
  std::lock_guard<std::mutex> hold(lock_);
  for (uint8_t* buffer : pool_) delete[] buffer;
  pool_.clear();
}

size_t ImageQueues::liveCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return live_.size();
}
size_t ImageQueues::stillCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return stills_.size();
}
size_t ImageQueues::poolCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return pool_.size();
}
