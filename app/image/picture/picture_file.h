// Opening any picture file (Win32): the one place that chooses the reader of a file, by its extension
// in the program's mode, and hands back a checked picture. TFT goes to the program's own reader in
// microscope mode; SER and FITS in astronomy mode (a FITS file the reader rejects goes on to the
// codec); every other file goes to the image-codec library.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "app/image/files/ser.h"
#include "app/image/files/tft.h"
#include "app/image/save/pictio_save.h"
#include "platform/pictio/picture_block.h"

namespace zv {

enum class PictureReader { kTft, kSer, kFits, kCodec };

// The reader a file goes to in the given mode.
PictureReader ChoosePictureReader(const WCHAR* path, bool astronomy);

struct PictureFileOptions {
  bool astronomy = false;
  const PictioEntries* pictio = nullptr;   // null: neither codec formats nor TFT's JPEG pictures are read
  SerDemosaic ser_demosaic = nullptr;      // SER colour frames; null leaves them to the reader's own
  // A thumbnail: SER's first frame without keeping the sequence open, TFT without its layer block.
  bool first_picture_only = false;
};

enum class PictureFailure { kNone, kCannotOpen, kDamaged, kUnsupported };

// What a file gave. The picture passed dib_check; whatever the caller does not take is released with
// the result.
struct OpenedPicture {
  OpenedPicture() = default;
  OpenedPicture(const OpenedPicture&) = delete;
  OpenedPicture& operator=(const OpenedPicture&) = delete;
  ~OpenedPicture();

  PictureReader reader = PictureReader::kCodec;
  PackedDib* dib = nullptr;         // the picture (SER: the first frame); the caller's once taken
  std::unique_ptr<SerReader> ser;   // SER: the open sequence (not with first_picture_only)
  TftVariant tft_variant = kTftPlain;
  bool has_layers = false;   // TFT: a layer block was present
  std::vector<uint8_t> layers;
  ImageFileInfo info{};   // codec and FITS: what the codec told of the file
  PictureFailure failure = PictureFailure::kNone;
  std::u16string error;   // the reader's own text of the failure; empty when it gave none
  std::u16string note;    // an opened picture the codec found incomplete: what it said of it
};

// True with the picture in *out; false with the failure and, when the reader gave one, its text.
bool OpenPictureFile(const WCHAR* path, const PictureFileOptions& options, OpenedPicture* out);

// The Unix path of a Windows path, for the readers and writers that open files themselves; empty when
// it has none.
std::string UnixPath(const WCHAR* path);

}   // namespace zv
