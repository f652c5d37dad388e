/*
 * Derives a cache file's name from a source path and turns a cache record into bytes and back.
 * Writing checks the whole record before the first byte is produced, then appends the path field,
 * a header and rows for the thumbnail, and a header and rows for the list picture. Reading walks
 * the same order with a running offset, which must end exactly at the end of the data. Numbers
 * pass through small little-endian helpers one byte at a time, so struct padding and buffer
 * alignment play no part. Nothing is kept between calls.
 */
#include "app/views/browse/core/thumb_cache.h"

#include <cstring>

#include "app/common/md5/md5.h"

namespace zv::browse {

namespace {

const char kHex[] = "0123456789abcdef";

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
uint32_t Get32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift; as a promoted int, 0x80 << 24 would run
  // into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The side checks come first, so Stride24 is not asked about a zero or negative width. A 5 x 2
// picture has 15 pixel bytes per row, padded to 16, so its rows must be exactly 32 bytes.
bool PictureFits(const ThumbPicture& p, int32_t box) {
  return p.size.w >= 1 && p.size.h >= 1 && p.size.w <= box && p.size.h <= box &&
         p.rows.size() == Stride24(p.size.w) * static_cast<size_t>(p.size.h);
}

// Both headers of a record repeat the same source size and depth, and ReadCacheRecord refuses a
// file in which they differ. The fields written here must add up to kHeaderBytes: three of 4
// bytes, two of 2 and six of 4 make 40.
void PutHeader(std::vector<uint8_t>& out, const CacheRecord& r, const Size2& s) {
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(s.w));
  Put32(out, static_cast<uint32_t>(s.h));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);   // compression
  Put32(out, 0);   // image size
  Put32(out, static_cast<uint32_t>(r.source.w));
  Put32(out, static_cast<uint32_t>(r.source.h));
  Put32(out, static_cast<uint32_t>(r.depth));
  Put32(out, 0);
}

bool ReadPath(const uint8_t* bytes, size_t size, std::u16string& path) {
  path.clear();
  if (bytes == nullptr || size < kPathBytes) return false;
  size_t n = 0;
  while (n < kPathUnits && Get16(bytes + 2 * n) != 0) ++n;
  // Reaching kPathUnits means that no terminator was found, so 259 units is the longest path that
  // passes.
  if (n == 0 || n == kPathUnits) return false;
  // The rest of the field is padding: anything else is not a record this program wrote.
  for (size_t i = 2 * n; i < kPathBytes; ++i)
    if (bytes[i] != 0) return false;
  path.resize(n);
  for (size_t i = 0; i < n; ++i) path[i] = static_cast<char16_t>(Get16(bytes + 2 * i));
  return true;
}

// One header and its rows at `at`; the source fields of the first header are returned.
bool ReadPicture(const uint8_t* bytes, size_t size, size_t& at, int32_t box, ThumbPicture& pic, Size2& source,
                 int32_t& depth) {
  // `at` does not exceed `size` here: ReadPath has already required kPathBytes, and each advance
  // below follows a check. Without that, the unsigned difference would wrap to a huge value.
  if (size - at < kHeaderBytes) return false;
  const uint8_t* h = bytes + at;
  if (Get32(h) != 40 || Get16(h + 12) != 1 || Get16(h + 14) != 24 || Get32(h + 16) != 0) return false;
  const int32_t w = static_cast<int32_t>(Get32(h + 4)), ht = static_cast<int32_t>(Get32(h + 8));
  // Stored values above the int32 range have turned negative and fail here, as does the negative
  // height of a top-down bitmap. The box also bounds the row bytes computed below: 96 x 96 needs
  // 288 * 96 = 27648.
  if (w < 1 || ht < 1 || w > box || ht > box) return false;
  source = {static_cast<int32_t>(Get32(h + 24)), static_cast<int32_t>(Get32(h + 28))};
  depth = static_cast<int32_t>(Get32(h + 32));
  if (source.w < 1 || source.h < 1 || depth < 1 || depth > 64) return false;
  at += kHeaderBytes;
  const size_t need = Stride24(w) * static_cast<size_t>(ht);
  if (size - at < need) return false;
  pic.size = {w, ht};
  pic.rows.assign(bytes + at, bytes + at + need);
  at += need;
  return true;
}

}   // namespace

// The path is hashed as given, with no folding of case, so two spellings of one path get two
// names. A digest starting 3F A0 gives "3f\a0...", 33 characters in all.
std::u16string ThumbnailCacheName(const std::u16string& path) {
  std::vector<uint8_t> le;
  le.reserve(path.size() * 2);
  for (char16_t c : path) {
    le.push_back(static_cast<uint8_t>(c));
    le.push_back(static_cast<uint8_t>(c >> 8));
  }
  uint8_t digest[16];
  MD5Digest(le.data(), static_cast<uint32_t>(le.size()), digest);
  std::u16string name;
  for (int i = 0; i < 16; ++i) {
    name.push_back(static_cast<char16_t>(kHex[digest[i] >> 4]));
    name.push_back(static_cast<char16_t>(kHex[digest[i] & 15]));
    if (i == 0) name.push_back(u'\\');
  }
  return name;
}

// Builds the same folder prefix that ThumbnailCacheName puts before its backslash. Index 26 gives
// "1a\"; bits above the low eight are masked off.
std::u16string ShardName(int index) {
  std::u16string s;
  s.push_back(static_cast<char16_t>(kHex[(index >> 4) & 15]));
  s.push_back(static_cast<char16_t>(kHex[index & 15]));
  s.push_back(u'\\');
  return s;
}

bool HasCachePath(const std::u16string& source, const std::function<bool(const std::u16string& root)>& is_fixed_drive) {
  const size_t slash = source.find(u'\\');
  // A backslash at index 2 also proves that there are three characters to look at. A UNC path has
  // its first backslash at 0, and a path without one gives npos; both fail here.
  if (slash != 2 || source[1] != u':') return false;
  const char16_t d = source[0];
  if (!((d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z'))) return false;
  return is_fixed_drive && is_fixed_drive(source.substr(0, 3));
}

std::vector<uint8_t> WriteCacheRecord(const CacheRecord& r) {
  // The limits mirror ReadPath: at most 259 units, so that a terminator fits, and no embedded NUL,
  // which would end the path early when read.
  if (r.path.empty() || r.path.size() >= kPathUnits || r.path.find(u'\0') != std::u16string::npos) return {};
  if (!PictureFits(r.thumb, kLargeBox) || !PictureFits(r.list, kSmallBox)) return {};
  if (r.source.w < 1 || r.source.h < 1 || r.depth < 1) return {};
  std::vector<uint8_t> out;
  out.reserve(kPathBytes + 2 * kHeaderBytes + r.thumb.rows.size() + r.list.rows.size());
  for (char16_t c : r.path) Put16(out, c);
  // Fills the field up to 520 bytes and thereby adds the terminator: a 10-unit path has taken 20
  // bytes, and 500 zeros follow.
  out.resize(kPathBytes, 0);
  PutHeader(out, r, r.thumb.size);
  out.insert(out.end(), r.thumb.rows.begin(), r.thumb.rows.end());
  PutHeader(out, r, r.list.size);
  out.insert(out.end(), r.list.rows.begin(), r.list.rows.end());
  return out;
}

bool ReadCacheRecord(const uint8_t* bytes, size_t size, CacheRecord& out) {
  out = CacheRecord{};
  // The record is built in a local and moved out at the very end, so a failure halfway leaves
  // `out` in its cleared state.
  CacheRecord r;
  if (!ReadPath(bytes, size, r.path)) return false;
  size_t at = kPathBytes;
  Size2 src2;
  int32_t depth2 = 0;
  if (!ReadPicture(bytes, size, at, kLargeBox, r.thumb, r.source, r.depth)) return false;
  if (!ReadPicture(bytes, size, at, kSmallBox, r.list, src2, depth2)) return false;
  if (!(src2 == r.source) || depth2 != r.depth || at != size) return false;
  out = std::move(r);
  return true;
}

// Looks at the first 520 bytes alone, so the start of a file is enough; the pictures are not
// checked.
bool ReadCachePath(const uint8_t* bytes, size_t size, std::u16string& path) {
  return ReadPath(bytes, size, path);
}

}   // namespace zv::browse
