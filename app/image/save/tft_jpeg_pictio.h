// The JPEG codec of TFT JPEG files over pictio.dll (Win32). The library reads and writes files, so
// each picture passes through a temporary "tmpzv*.jpg" file in the temporary folder, deleted in
// every case.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/files/tft.h"
#include "app/image/save/pictio_save.h"

namespace zv {

class PictioTftJpegCodec final : public TftJpegCodec {
 public:
  // codec_options: bytes 29 and 30 of the picture's save options, handed on to the library.
  explicit PictioTftJpegCodec(const PictioEntries& lib, const uint8_t codec_options[2] = nullptr);
  bool encode(const PackedDib* dib, int quality, std::vector<uint8_t>& jpeg) override;
  PackedDib* decode(const uint8_t* jpeg, size_t size, bool preview) override;
  // The library's reason for the last failed decode ("" when it gave none).
  const std::u16string& last_error() const { return last_error_; }

 private:
  PictioEntries lib_;
  std::u16string last_error_;
  uint8_t codec_options_[2] = {0, 0};
};

// A fresh temporary file name "<temp folder>\tmpzv<unique>.jpg"; the file is created empty (so no
// other caller takes the name) and must be deleted by the caller. False when none can be made.
bool MakeTempJpegName(WCHAR out[MAX_PATH]);

}   // namespace zv
