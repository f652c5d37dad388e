// Opening any picture file (see picture_file.h).
#include "app/image/picture/picture_file.h"

#include <iterator>

#include "app/image/core/dib_check.h"
#include "app/image/files/fits.h"
#include "app/image/save/pictio_open.h"
#include "app/image/save/tft_file_win.h"
#include "app/image/save/tft_jpeg_pictio.h"

namespace zv {

namespace {

bool HasExtension(const WCHAR* path, const WCHAR* ext) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* c = path; *c != 0; ++c) {
    if (*c == L'.') dot = c;
    if (*c == L'\\' || *c == L'/') dot = nullptr;   // a folder's dot is no extension
  }
  return dot != nullptr && ::lstrcmpiW(dot + 1, ext) == 0;
}

// Every picture from outside passes the one check before any of its pixels is used; check tells
// why one is refused.
bool Accept(PackedDib*& dib, DibCheck* check = nullptr) {
  if (dib == nullptr) return false;
  const DibCheck result = dib_check(dib, dib_block_size(dib));
  if (check != nullptr) *check = result;
  if (result != DibCheck::kOk) {
    dib_free(dib);
    dib = nullptr;
    return false;
  }
  return true;
}

bool OpenTft(const WCHAR* path, const PictureFileOptions& options, OpenedPicture* out) {
  std::unique_ptr<PictioTftJpegCodec> codec;
  if (options.pictio != nullptr) codec = std::make_unique<PictioTftJpegCodec>(*options.pictio);
  TftPicture picture;
  DWORD os_error = 0;
  const TftResult r = LoadTftFile(path, codec.get(), !options.first_picture_only, picture, &os_error);
  DibCheck check = DibCheck::kOk;
  if (r != kTftOk || !Accept(picture.dib, &check)) {
    if (picture.dib != nullptr) dib_free(picture.dib);
    const std::string text = r != kTftOk ? tft_error_text(r, 0) : std::string(dib_check_text(check));
    out->error.assign(text.begin(), text.end());
    const std::u16string system = os_error != 0 ? SystemErrorText(os_error) : std::u16string();
    if (!system.empty()) out->error += (out->error.empty() ? u"" : u": ") + system;
    // The reader has nothing to say of a JPEG picture it could not decode: the codec's reason is
    // given, so a damaged file is never refused without a word.
    if (r == kTftNoPicture && out->error.empty()) {
      out->error = u"The file's JPEG picture cannot be read";
      out->error += codec != nullptr && !codec->last_error().empty() ? u": " + codec->last_error() : u".";
    }
    out->failure = r == kTftOk ? PictureFailure::kDamaged : PictureFailure::kCannotOpen;
    return false;
  }
  out->dib = picture.dib;
  out->tft_variant = picture.variant;
  out->has_layers = picture.has_layers;
  out->layers = std::move(picture.layers);
  return true;
}

bool OpenSer(const WCHAR* path, const PictureFileOptions& options, OpenedPicture* out) {
  auto ser = std::make_unique<SerReader>();
  const std::string unix_path = UnixPath(path);
  const int r = unix_path.empty() ? -1 : ser_open(unix_path, ser.get(), options.ser_demosaic);
  PackedDib* first = r == 0 ? ser_read_frame(ser.get(), 0) : nullptr;
  if (first == nullptr) {
    ser_close(ser.get());
    out->failure = r == -2   ? PictureFailure::kDamaged
                   : r == -3 ? PictureFailure::kUnsupported
                             : PictureFailure::kCannotOpen;
    return false;
  }
  out->dib = first;
  if (options.first_picture_only)
    ser_close(ser.get());
  else
    out->ser = std::move(ser);
  return true;
}

// FITS through the program's reader first; what it rejects, and every other format, through the codec.
bool OpenWithReaders(const WCHAR* path, const PictureFileOptions& options, OpenedPicture* out) {
  PackedDib* image = nullptr;
  std::string fits_reason;
  if (out->reader == PictureReader::kFits) {
    const std::string unix_path = UnixPath(path);
    if (!unix_path.empty()) image = load_fits_dib(unix_path, &fits_reason);
    Accept(image);
  }
  if (image == nullptr && options.pictio != nullptr) image = OpenWithPictIO(*options.pictio, path, &out->info);
  if (!Accept(image)) {
    out->error = out->info.error_text;
    // A FITS file the codec does not know either is refused for the FITS reader's reason.
    if (!fits_reason.empty() && (out->error.empty() || out->info.format_id == 0))   // 0: no format the codec knows
      out->error.assign(fits_reason.begin(), fits_reason.end());
    out->failure = PictureFailure::kCannotOpen;
    return false;
  }
  // The codec's text beside a picture it opened: the file ended early and its missing part is
  // filled in.
  if (out->info.error_text[0] != 0) {
    out->info.error_text[std::size(out->info.error_text) - 1] = 0;
    out->note = out->info.error_text;
    out->info.error_text[0] = 0;
  }
  out->dib = image;
  return true;
}

}   // namespace

std::string UnixPath(const WCHAR* path) {
  char* unix_path = ::wine_get_unix_file_name(path);
  if (unix_path == nullptr) return {};
  std::string out = unix_path;
  ::HeapFree(::GetProcessHeap(), 0, unix_path);
  return out;
}

OpenedPicture::~OpenedPicture() {
  if (dib != nullptr) dib_free(dib);
  if (ser != nullptr) ser_close(ser.get());
}

PictureReader ChoosePictureReader(const WCHAR* path, bool astronomy) {
  if (astronomy) {
    if (HasExtension(path, L"ser")) return PictureReader::kSer;
    if (HasExtension(path, L"fit") || HasExtension(path, L"fits")) return PictureReader::kFits;
  } else if (HasExtension(path, L"tft")) {
    return PictureReader::kTft;
  }
  return PictureReader::kCodec;
}

bool OpenPictureFile(const WCHAR* path, const PictureFileOptions& options, OpenedPicture* out) {
  out->reader = ChoosePictureReader(path, options.astronomy);
  switch (out->reader) {
    case PictureReader::kTft: return OpenTft(path, options, out);
    case PictureReader::kSer: return OpenSer(path, options, out);
    default: return OpenWithReaders(path, options, out);
  }
}

}   // namespace zv
