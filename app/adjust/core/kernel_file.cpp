/*
 * Reads and writes kernel files and converts kernels to and from the cell grid of an editor.
 * ReadKernelFile walks the bytes with Reader and builds each kernel through ReadRecord, which
 * refuses a record that KernelIsValid would not accept; WriteKernelFile produces the marked form
 * with 16-bit names. Kernels come from the pd_kernal functions and are handed out as raw pointers,
 * so whoever receives a list releases it with FreeKernels. Point offsets count from the anchor, x
 * to the right and y upwards, while grid rows count downwards.
 */
#include "app/adjust/core/kernel_file.h"

#include <cstring>
#include <memory>

namespace zv::adjust {

namespace {

// A cursor over the file that never reads past its end.
class Reader {
 public:
  // Keeps a pointer into the caller's data, which must outlive the reader.
  Reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  bool Int(int32_t* out) {
    if (left_ < 4) return false;
    // Put together byte by byte, lowest first, so neither the machine's byte order nor the
    // alignment of the data matters.
    const uint32_t v = static_cast<uint32_t>(data_[0]) | static_cast<uint32_t>(data_[1]) << 8 |
                       static_cast<uint32_t>(data_[2]) << 16 | static_cast<uint32_t>(data_[3]) << 24;
    std::memcpy(out, &v, 4);
    Skip(4);
    return true;
  }
  // Returns a pointer into the file data, not a copy. When too few bytes remain it returns null
  // and the position stays.
  const uint8_t* Take(size_t n) {
    if (left_ < n) return nullptr;
    const uint8_t* p = data_;
    Skip(n);
    return p;
  }
  size_t Left() const { return left_; }

 private:
  void Skip(size_t n) {
    data_ += n;
    left_ -= n;
  }
  const uint8_t* data_;
  size_t left_;
};

void PutInt(std::vector<uint8_t>* out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

struct KernalDeleter {
  void operator()(KERNAL* k) const { pd_kernal_free(k); }
};
using KernalPtr = std::unique_ptr<KERNAL, KernalDeleter>;

// One record, or null when it is cut short or fails the checks.
KernalPtr ReadRecord(Reader* r, bool wide, KernelNameDecoder decode) {
  // A record is six header values, count pairs of offsets, the name length, the name and then
  // count weights. Points and weights are held in vectors until the name is known, as
  // pd_kernal_create needs it.
  int32_t head[6];
  for (int32_t& v : head)
    if (!r->Int(&v)) return nullptr;
  const int32_t w = head[0], h = head[1], x = head[2], y = head[3], count = head[4], boost = head[5];
  // The sides are checked before w * h is formed, and the limit on count bounds the vectors
  // allocated below.
  if (w < 1 || w > kKernelMaxSide || h < 1 || h > kKernelMaxSide || x < 0 || x >= w || y < 0 || y >= h || count < 0 ||
      count > w * h)
    return nullptr;
  std::vector<KernalPoint> points(static_cast<size_t>(count));
  for (KernalPoint& p : points)
    if (!r->Int(&p.x) || !r->Int(&p.y)) return nullptr;
  int32_t length = 0;
  if (!r->Int(&length) || length < 1 || length > kKernelMaxNameRead) return nullptr;
  std::u16string name;
  if (wide) {
    // The length counts characters, so the wide form takes two bytes for each.
    const uint8_t* p = r->Take(static_cast<size_t>(length) * 2);
    if (p == nullptr) return nullptr;
    for (int32_t i = 0; i < length; ++i) name.push_back(static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8));
    // A terminator stored inside the name ends it, as the text shows it.
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
  } else {
    const uint8_t* p = r->Take(static_cast<size_t>(length));
    if (p == nullptr) return nullptr;
    // The name may fill its field without a terminator; strnlen stops at the field's end in that
    // case.
    name = decode(p, strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(length)));
  }
  // Also refuses a name that begins with a terminator.
  if (name.empty()) return nullptr;
  std::vector<int32_t> weights(static_cast<size_t>(count));
  for (int32_t& v : weights)
    if (!r->Int(&v)) return nullptr;
  KernalPtr k(pd_kernal_create(w, h, x, y, count, boost, name.c_str()));
  if (!k) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    k->points[i] = points[static_cast<size_t>(i)];
    k->weights[i] = weights[static_cast<size_t>(i)];
  }
  // Checked last because it reads the filled points. On failure the smart pointer frees the
  // kernel.
  if (!KernelIsValid(k.get())) return nullptr;
  return k;
}

}   // namespace

// Each byte becomes the code unit of the same number: 0xE9 gives U+00E9.
std::u16string DecodeLatin1(const uint8_t* bytes, size_t count) {
  return std::u16string(bytes, bytes + count);
}

bool KernelIsValid(const KERNAL* k) {
  if (k == nullptr || k->width < 1 || k->width > kKernelMaxSide || k->height < 1 || k->height > kKernelMaxSide ||
      k->anchorX < 0 || k->anchorX >= k->width || k->anchorY < 0 || k->anchorY >= k->height || k->count < 0 ||
      k->count > k->width * k->height || (k->count > 0 && (k->points == nullptr || k->weights == nullptr)))
    return false;
  for (int32_t i = 0; i < k->count; ++i) {
    // dx to the right, dy upwards from the centre: the cell must lie in the box.
    const int64_t column = static_cast<int64_t>(k->anchorX) + k->points[i].x;
    // 64-bit because offsets from a file can be any 32-bit value. In a 3 x 3 box with anchor
    // (1,1), the offset (1,1) is column 2, row 0, the top right cell.
    const int64_t row = static_cast<int64_t>(k->anchorY) - k->points[i].y;
    if (column < 0 || column >= k->width || row < 0 || row >= k->height) return false;
  }
  return true;
}

KernelFileContents ReadKernelFile(const uint8_t* data, size_t size, KernelNameDecoder decode) {
  KernelFileContents out;
  if (decode == nullptr) decode = DecodeLatin1;
  Reader r(data, size);
  int32_t first = 0;
  if (!r.Int(&first)) {
    out.damaged = true;
    return out;
  }
  int32_t count = first;
  // A first value of -1 marks the form with 16-bit names, and the count follows it. Any other
  // value is itself the count, and names are single bytes for decode.
  if (first == -1) {
    out.marked = true;
    if (!r.Int(&count)) {
      out.damaged = true;
      return out;
    }
  }
  // The count is not trusted for any allocation: records are read while whole ones remain.
  if (count < 0) {
    out.damaged = true;
    return out;
  }
  for (int32_t i = 0; i < count; ++i) {
    KernalPtr k = ReadRecord(&r, out.marked, decode);
    if (!k) {
      // The kernels read before the bad record stay in the list, so a damaged file can still yield
      // some.
      out.damaged = true;
      break;
    }
    out.kernels.push_back(k.release());
  }
  return out;
}

// Entries must not be null and need a name, since ReadRecord takes no record with a name length of
// 0.
std::vector<uint8_t> WriteKernelFile(const std::vector<KERNAL*>& kernels) {
  std::vector<uint8_t> out;
  PutInt(&out, -1);
  PutInt(&out, static_cast<int32_t>(kernels.size()));
  for (const KERNAL* k : kernels) {
    for (int32_t v : {k->width, k->height, k->anchorX, k->anchorY, k->count, k->bias}) PutInt(&out, v);
    for (int32_t i = 0; i < k->count; ++i) {
      PutInt(&out, k->points[i].x);
      PutInt(&out, k->points[i].y);
    }
    const size_t length = k->name != nullptr ? std::char_traits<char16_t>::length(k->name) : 0;
    PutInt(&out, static_cast<int32_t>(length));
    for (size_t i = 0; i < length; ++i) {
      out.push_back(static_cast<uint8_t>(k->name[i] & 0xFF));
      out.push_back(static_cast<uint8_t>(k->name[i] >> 8));
    }
    for (int32_t i = 0; i < k->count; ++i) PutInt(&out, k->weights[i]);
  }
  return out;
}

void FreeKernels(std::vector<KERNAL*>* kernels) {
  for (KERNAL* k : *kernels) pd_kernal_free(k);
  // Emptied so that the list keeps no pointers to freed kernels.
  kernels->clear();
}

const std::vector<int>& BuiltinKernelIndices(bool structuring_elements) {
  static const std::vector<int> elements = {1, 2, 4, 5, 21, 22, 23, 24, 28};
  static const std::vector<int> convolution = {9,  10, 11, 6,  7,  8,  12, 13, 14, 15, 16, 17, 27,
                                               32, 33, 34, 35, 36, 37, 39, 40, 41, 42, 43, 44};
  return structuring_elements ? elements : convolution;
}

std::vector<KERNAL*> BuiltinKernelList(bool structuring_elements) {
  std::vector<KERNAL*> out;
  // The list holds copies that the caller may change and must free. An index without a kernel is
  // skipped, so later positions then no longer match BuiltinKernelIndices.
  for (int index : BuiltinKernelIndices(structuring_elements))
    if (KERNAL* k = pd_kernal_copy(pd_builtin_kernal(index))) out.push_back(k);
  return out;
}

// Cells run row by row from the top left, and 0 means the cell is not part of the kernel. Points
// outside the box are passed over.
std::vector<int> KernelCells(const KERNAL* k) {
  if (k == nullptr || k->width < 1 || k->height < 1) return {};
  std::vector<int> cells(static_cast<size_t>(k->width) * k->height, 0);
  for (int32_t i = 0; i < k->count; ++i) {
    const int64_t column = static_cast<int64_t>(k->anchorX) + k->points[i].x;
    const int64_t row = static_cast<int64_t>(k->anchorY) - k->points[i].y;
    if (column < 0 || column >= k->width || row < 0 || row >= k->height) continue;
    // A member cell of weight 0 has to differ from an empty one, so it is shown as 1.
    // KernelFromCells turns a 1 back into weight 0.
    cells[static_cast<size_t>(row * k->width + column)] = k->weights[i] == 0 ? 1 : k->weights[i];
  }
  return cells;
}

KERNAL* KernelFromCells(const std::vector<int>& cells, int width, int height, int x_offset, int y_offset, int boost,
                        const std::u16string& name) {
  if (width < 1 || height < 1 || cells.size() != static_cast<size_t>(width) * height) return nullptr;
  int count = 0;
  // Counted beforehand because pd_kernal_create is given the number of points. A grid of zeros
  // gives null, not an empty kernel.
  for (int v : cells) count += v != 0;
  if (count == 0) return nullptr;
  KERNAL* k = pd_kernal_create(width, height, x_offset, y_offset, count, boost, name.c_str());
  if (k == nullptr) return nullptr;
  int n = 0;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      const int v = cells[static_cast<size_t>(row * width + column)];
      if (v == 0) continue;
      // The reverse of KernelCells: with offsets (1,1), row 0, column 2 becomes the point (1,1).
      k->points[n] = {column - x_offset, y_offset - row};
      k->weights[n] = v == 1 ? 0 : v;
      ++n;
    }
  return k;
}

// The old centre only decides between the middle and 0 on each axis. If it still fits, the new one
// is the middle, rounded down: 5 gives 2 and 4 gives 1.
GridCentre CentreAfterSizeStep(GridCentre old_centre, int width, int height) {
  return {old_centre.x < width ? (width - 1) / 2 : 0, old_centre.y < height ? (height - 1) / 2 : 0};
}

}   // namespace zv::adjust
