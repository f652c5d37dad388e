// The on-disk thumbnail cache without windows: the file name of a source path, which paths get a
// cache file, the 256 shard folders, and the byte layout of one cache file with its reader.
//
// A cache file: 520 bytes of the source path (UTF-16LE, zero padded to 260 units), then for the
// thumbnail-mode and the list-mode picture in turn a 40-byte info header (24 bits, the source width,
// height and depth in biXPelsPerMeter, biYPelsPerMeter and biClrUsed) and its bottom-up rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/views/browse/core/thumbnails.h"

namespace zv::browse {

constexpr size_t kPathUnits = 260;
constexpr size_t kPathBytes = kPathUnits * 2;
constexpr size_t kHeaderBytes = 40;
constexpr int kShardCount = 256;

// "ab\\cdef..." : the first two of the 32 lower-case hexadecimal digits of the MD5 of the path's
// UTF-16LE code units (no terminator), a backslash, and the other thirty.
std::u16string ThumbnailCacheName(const std::u16string& path);

// The shard folder name of index 0..255 with its backslash: "00\\" .. "ff\\".
std::u16string ShardName(int index);

// Whether a source path gets a cache file: its text up to the first backslash is a drive root
// ("C:\\") that `is_fixed_drive` calls a fixed drive. UNC, relative and removable paths get none.
bool HasCachePath(const std::u16string& source, const std::function<bool(const std::u16string& root)>& is_fixed_drive);

struct ThumbPicture {
  Size2 size;
  std::vector<uint8_t> rows;   // size.h rows of Stride24(size.w) bytes
};

struct CacheRecord {
  std::u16string path;
  Size2 source;
  int32_t depth = 0;
  ThumbPicture thumb;
  ThumbPicture list;
};

// The bytes of a cache file; empty when the record cannot be stored (path empty, too long or holding
// a NUL, a picture whose rows do not match its size or that exceeds its box).
std::vector<uint8_t> WriteCacheRecord(const CacheRecord& record);

// Reads a cache file's bytes. False, with `out` left empty, for anything but a whole record: a path
// field without a terminator, an empty path or one with bytes after its terminator, headers other
// than 40-byte 24-bit single-plane uncompressed ones, picture sizes outside their boxes, source sizes
// or depth that are not positive, short pixel data or bytes after the record.
bool ReadCacheRecord(const uint8_t* bytes, size_t size, CacheRecord& out);

// Only the stored path (the random clean-up's test); false when the path field is not valid.
bool ReadCachePath(const uint8_t* bytes, size_t size, std::u16string& path);

}   // namespace zv::browse
