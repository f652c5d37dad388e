// `IDfcBaseImpl`: dark-field correction of one image processor's output. A dark frame (the average of
// frames taken with the lens covered) is subtracted from every output image, and pixels that are bright
// in it (hot pixels) are replaced by the mean of their four neighbours. Images are 24-bit, rows padded
// to 4 bytes; the dark frame keeps rows of exactly width x 3 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/core/pipeline/imgproc.h"

class IDfcBaseImpl final : public ImgProcDarkField {
 public:
  // Progress (ctx, frames so far, frames asked, null, 0, 0) and result (ctx, width, height, dark
  // frame, width, height).
  using Callback = void (*)(void* ctx, int a, int b, const uint8_t* image, int c, int d);

  // Where BMP bytes go to and come from; each answers the bytes it moved.
  class ByteSink {
   public:
    virtual ~ByteSink() = default;
    virtual size_t write(const void* data, size_t size) = 0;
  };
  class ByteSource {
   public:
    virtual ~ByteSource() = default;
    virtual size_t read(void* data, size_t size) = 0;
  };
  enum class FileResult { kOk, kNoDarkFrame, kFail };

  IDfcBaseImpl(int width = 0, int height = 0);

  bool Enabled() const;
  void SetEnabled(bool on);
  bool IsValid() const;
  // 1 when a capture started; 0 when a running capture was finished instead, or the size is 0.
  int BeginCapture(unsigned count, Callback callback, void* ctx);
  // 0 when the frame went into a running capture (it is not to be corrected), 1 otherwise.
  int AccumulateFrame(const uint8_t* image, int width, int height);
  void Subtract(uint8_t* image, int width, int height) const;
  // Takes the frame (rows of width x 3 bytes; a shorter buffer is refused).
  bool SetDarkFrame(std::vector<uint8_t> frame, int width, int height);
  // Hands the dark frame out (empty when there is none); none is kept.
  std::vector<uint8_t> DetachDarkFrame(int* width, int* height);
  void Resize(int width, int height);
  FileResult ExportBmp(ByteSink& sink) const;
  // The file must be a bottom-up 24-bit BMP of the object's size; otherwise kFail and the old frame stays.
  FileResult ImportBmp(ByteSource& source);

  const std::vector<int32_t>& HotPixels() const { return hot_; }   // x, y pairs
  int Width() const { return width_; }
  int Height() const { return height_; }

  // ImgProcDarkField: the pipeline's view of the corrector.
  bool ready_for(int width, int height) override;
  void apply(uint8_t* image, int width, int height) override;

 private:
  void FinishCapture();
  void FindHotPixels();

  // Recursive: the capture callback runs under the lock and may call back in.
  mutable std::recursive_mutex lock_;
  bool enabled_ = false;
  bool capturing_ = false;
  unsigned requested_ = 0;
  unsigned accumulated_ = 0;
  std::vector<uint32_t> sums_;   // 32-bit sums: no count of frames overflows them in practice
  std::vector<uint8_t> dark_;
  Callback callback_ = nullptr;
  void* ctx_ = nullptr;
  int width_, height_;
  std::vector<int32_t> hot_;
};
