/*
 * Judges a packed DIB from its raw bytes and copies the plainest kind into a heap block. dib_check
 * reads the header into a local DibCheckInfo, tests the fields in turn and derives where the rows
 * start and how long they are. The order matters, since later sums rely on ranges that earlier
 * tests set. The first failing test decides the result, and `out` is written only on success.
 * dib_copy_checked relies on those derived sizes to decide how much to copy.
 */
#include "app/image/core/dib_check.h"

#include <cstring>

#include "app/image/core/dib.h"

namespace {

// Goes through memcpy because the data may start at any address. The caller must have made sure
// that the bytes at `offset` exist.
template <typename T>
T read_at(const uint8_t* p, size_t offset) {
  T value;
  std::memcpy(&value, p + offset, sizeof value);
  return value;
}

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

}   // namespace

DibCheck dib_check(const void* data, size_t bytes, DibCheckInfo* out) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || bytes < 4) return DibCheck::kTruncated;
  DibCheckInfo info{};
  info.header_size = read_at<uint32_t>(p, 0);
  if (info.header_size != 12 && info.header_size != 40 && info.header_size != 108 && info.header_size != 124)
    return DibCheck::kHeaderSize;
  // Has to come before the field reads, which go as far as byte 35 in the longer headers.
  if (bytes < info.header_size) return DibCheck::kTruncated;

  int64_t height = 0;
  uint16_t planes = 0;
  uint32_t clr_used = 0;
  uint32_t size_image = 0;
  // The core header has no compression, image size or colour count, so those stay 0: uncompressed,
  // with the full table. Its height is unsigned, so such a picture is never top-down.
  if (info.header_size == 12) {
    info.width = read_at<uint16_t>(p, 4);
    height = read_at<uint16_t>(p, 6);
    planes = read_at<uint16_t>(p, 8);
    info.bits = read_at<uint16_t>(p, 10);
    info.entry_size = 3;
  } else {
    info.width = read_at<int32_t>(p, 4);
    height = read_at<int32_t>(p, 8);
    planes = read_at<uint16_t>(p, 12);
    info.bits = read_at<uint16_t>(p, 14);
    info.compression = read_at<uint32_t>(p, 16);
    size_image = read_at<uint32_t>(p, 20);
    clr_used = read_at<uint32_t>(p, 32);
    info.entry_size = 4;
  }
  if (info.width <= 0 || height == 0) return DibCheck::kDimensions;
  info.top_down = height < 0;
  if (info.top_down) height = -height;   // -2^31 becomes 2^31, refused below as too large
  if (planes != 1) return DibCheck::kPlanes;
  switch (info.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return DibCheck::kDepth;
  }
  switch (info.compression) {
    case kRgb: break;
    case kBitfields:
      if (info.bits != 16 && info.bits != 32) return DibCheck::kCompression;
      break;
    case kRle8:
    case kRle4:
      // Compressed rows are stored bottom-up only.
      if (info.bits != (info.compression == kRle8 ? 8 : 4) || info.top_down) return DibCheck::kCompression;
      break;
    default: return DibCheck::kCompression;
  }
  // Neither factor exceeds 2^31, so the product fits in 64 bits. With a width of at least 1,
  // passing this limit also makes the height fit the int32_t cast below.
  if (static_cast<uint64_t>(info.width) * static_cast<uint64_t>(height) > kDibMaxPixels) return DibCheck::kTooLarge;
  info.height = static_cast<int32_t>(height);

  const uint32_t depth_entries = info.bits <= 8 ? 1u << info.bits : 0;
  if (info.bits <= 8) {
    // A count of 0 means the full table. At 1 bit, 2 entries are the most, so a count of 3 is
    // refused.
    info.colors = clr_used != 0 ? clr_used : depth_entries;
    if (info.colors > depth_entries) return DibCheck::kColorTable;
  } else {
    // Deeper pictures may carry an optional table; it only needs to fit in the block.
    info.colors = clr_used;
    if (info.colors > 65536) return DibCheck::kColorTable;
  }
  info.masks_bytes = (info.header_size == 40 && info.compression == kBitfields) ? 12 : 0;
  // A 40-byte header with masks and 2 colours puts the rows at 40 + 12 + 8 = 60.
  const uint64_t offset = uint64_t{info.header_size} + info.masks_bytes + uint64_t{info.colors} * info.entry_size;
  if (offset > bytes) return DibCheck::kTruncated;
  info.bits_offset = static_cast<size_t>(offset);

  // Rounds up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, so 3 words or 12 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(info.width) * info.bits + 31) / 32) * 4;
  info.stride = static_cast<size_t>(stride);
  uint64_t image = 0;
  if (info.compression == kRle8 || info.compression == kRle4) {
    // The length of compressed rows cannot be worked out from width and height, so the header has
    // to state it.
    image = size_image;
    if (image == 0) return DibCheck::kTruncated;
  } else {
    image = stride * static_cast<uint64_t>(info.height);
  }
  if (image > kDibMaxImageBytes) return DibCheck::kTooLarge;
  // The offset was found to be within `bytes` above, so the subtraction cannot wrap.
  if (image > bytes - offset) return DibCheck::kTruncated;
  info.image_bytes = static_cast<size_t>(image);
  if (out != nullptr) *out = info;
  return DibCheck::kOk;
}

DibInfoHeader* dib_copy_checked(const void* data, size_t bytes, DibCheck* result) {
  DibCheckInfo info{};
  const DibCheck check = dib_check(data, bytes, &info);
  if (result != nullptr) *result = check;
  if (check != DibCheck::kOk) return nullptr;
  if (info.header_size != 40 || info.compression != 0 || info.top_down ||
      (info.bits != 1 && info.bits != 4 && info.bits != 8 && info.bits != 24))
    return nullptr;
  // Bytes behind the last row are left out of the copy.
  const size_t total = info.bits_offset + info.image_bytes;
  auto* dib = static_cast<DibInfoHeader*>(dib_alloc(total));
  if (dib == nullptr) return nullptr;
  std::memcpy(dib, data, total);
  // dib_check does not compare this field for uncompressed rows, so the outside value is dropped;
  // BI_RGB allows 0 here.
  dib->biSizeImage = 0;
  return dib;
}

const char* dib_check_text(DibCheck result) {
  switch (result) {
    case DibCheck::kOk: return "The picture is valid.";
    case DibCheck::kTruncated: return "The picture data is incomplete.";
    case DibCheck::kHeaderSize: return "The picture header has an unknown size.";
    case DibCheck::kDimensions: return "The picture has an invalid width or height.";
    case DibCheck::kPlanes: return "The picture has an invalid number of planes.";
    case DibCheck::kDepth: return "The picture has an unsupported colour depth.";
    case DibCheck::kCompression: return "The picture uses an unsupported compression.";
    case DibCheck::kColorTable: return "The picture has an invalid colour table.";
    case DibCheck::kTooLarge: return "The picture is too large.";
  }
  // Each named result returns inside the switch; this serves values outside the enum.
  return "The picture is invalid.";
}
