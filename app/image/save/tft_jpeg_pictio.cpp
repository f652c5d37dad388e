/*
 * Lets JPEG data in memory pass through a library that is used here by file path. Encoding has the
 * library save to a temporary file and reads that back; decoding writes the bytes to one and has
 * the library open it. Both first make the record, then reserve a name, use it and delete it,
 * whether or not the step between succeeded. The library's text for a failed open is kept in
 * last_error_ until the next decode.
 */
#include "app/image/save/tft_jpeg_pictio.h"

#include <cstring>

#include "app/image/save/pictio_open.h"
#include "shared/temp_journal_win.h"

namespace zv {
namespace {

constexpr size_t kMaxJpegBytes = size_t{1} << 30;

bool WriteWhole(const WCHAR* path, const uint8_t* bytes, size_t size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // WriteFile takes a 32-bit length, so a larger size is refused instead of being cut by the cast.
  bool ok = size <= 0xFFFFFFFFu &&
            (size == 0 || (WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size));
  // CloseHandle stands first so that it runs even after a failed write.
  ok = CloseHandle(file) && ok;
  return ok;
}

// An empty file counts as a failure here, since it holds no picture. After a failed read out is
// empty, never partly filled.
bool ReadWhole(const WCHAR* path, std::vector<uint8_t>& out) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) <= kMaxJpegBytes;
  if (ok) {
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &read, nullptr) && read == out.size();
  }
  CloseHandle(file);
  if (!ok) out.clear();
  return ok;
}

// Deletes the temporary picture and the placeholder that reserved its name.
void DeleteTemp(const WCHAR* jpeg_path) {
  DeleteFileW(jpeg_path);
  WCHAR placeholder[MAX_PATH];
  lstrcpynW(placeholder, jpeg_path, MAX_PATH);
  const int len = lstrlenW(placeholder);
  if (len > 4) {
    placeholder[len - 4] = 0;   // drop ".jpg"
    DeleteFileW(placeholder);
  }
}

// The record of the pictures passing through the temporary folder ("tmpzv<hex>.tmp" and its ".jpg"),
// kept while one may exist.
zv::TempRecord RecordTempJpegs() {
  WCHAR folder[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  // GetTempPathW gives 0 on failure and the needed size when the buffer is too small, so both
  // cases end in an empty record.
  if (n == 0 || n >= MAX_PATH) return zv::TempRecord({}, {});
  return zv::RecordSystemTempNames(folder, "tmpzv", "");
}

}   // namespace

// On success the placeholder already exists on disk, and the caller has to pass the name to
// DeleteTemp. On failure nothing is left behind.
bool MakeTempJpegName(WCHAR out[MAX_PATH]) {
  WCHAR folder[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n >= MAX_PATH) return false;
  // GetTempFileNameW creates "tmpzvXXXX.tmp", which keeps the name ours; the picture goes beside it
  // under the same name with ".jpg" added, so the library sees its extension.
  WCHAR placeholder[MAX_PATH];
  if (GetTempFileNameW(folder, L"tmpzv", 0, placeholder) == 0) return false;
  const size_t len = static_cast<size_t>(lstrlenW(placeholder));
  // ".jpg" and the terminator need 5 characters: a placeholder of 255 just fits into 260.
  if (len + 5 > MAX_PATH) {
    DeleteFileW(placeholder);
    return false;
  }
  std::memcpy(out, placeholder, len * sizeof(WCHAR));
  std::memcpy(out + len, L".jpg", 5 * sizeof(WCHAR));
  return true;
}

PictioTftJpegCodec::PictioTftJpegCodec(const PictioEntries& lib, const uint8_t codec_options[2]) : lib_(lib) {
  if (codec_options != nullptr) std::memcpy(codec_options_, codec_options, 2);
}

bool PictioTftJpegCodec::encode(const PackedDib* dib, int quality, std::vector<uint8_t>& jpeg) {
  jpeg.clear();
  if (dib == nullptr || lib_.save == nullptr) return false;
  const zv::TempRecord record = RecordTempJpegs();
  WCHAR path[MAX_PATH];
  if (!MakeTempJpegName(path)) return false;
  ImageFileInfo options{};
  options.format_id = pictio::kFormatJpeg;
  // Limited before the cast to one byte: 250 becomes 100, while an unchecked 300 would wrap to 44.
  options.jpeg_quality = static_cast<uint8_t>(quality < 0 ? 0 : quality > 100 ? 100 : quality);
  std::memcpy(options.capture.codec_options, codec_options_, 2);
  // The file is read only after a successful save; if either step fails, jpeg stays empty.
  const bool ok = SaveDibWithPictIO(lib_, path, dib, &options) && ReadWhole(path, jpeg);
  DeleteTemp(path);
  return ok;
}

PackedDib* PictioTftJpegCodec::decode(const uint8_t* jpeg, size_t size, bool preview) {
  // Cleared first, so a failure before the library is asked does not show the text of an earlier
  // call.
  last_error_.clear();
  if (jpeg == nullptr || size == 0 || lib_.open_with == nullptr) return nullptr;
  const zv::TempRecord record = RecordTempJpegs();
  WCHAR path[MAX_PATH];
  if (!MakeTempJpegName(path)) return nullptr;
  PackedDib* dib = nullptr;
  if (WriteWhole(path, jpeg, size)) {
    ImageFileInfo info{};
    info.preview = preview ? 1 : 0;
    dib = OpenWithPictIO(lib_, path, &info);
    if (dib == nullptr) {
      // Terminated here so that the copy below stops at index 255 at the latest.
      info.error_text[255] = 0;
      last_error_ = info.error_text;
    }
  }
  DeleteTemp(path);
  return dib;
}

}   // namespace zv
