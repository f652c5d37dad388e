/*
 * Holds the rules of the magnification table and converts it to and from its file bytes. The
 * entries in use are those before the first empty name; no count is stored, so whatever edits the
 * array must leave no gap. Writing produces one layout, while reading accepts three, told apart by
 * total size and confirmed by an MD5 digest behind the data. The older layouts are converted entry
 * by entry, and a successful read ends by bringing the index into range.
 */
#include "app/views/magn/magn_table.h"

#include <cstring>

#include "app/common/md5/md5.h"

namespace zv::magn {

namespace {

constexpr size_t kTableBytes = sizeof(MagnEntry) * kMagnEntries;   // 73,728
// The entry array is copied to the file as it lies in memory, followed by the 4 byte index and the
// 16 byte digest: 73,748 bytes in all. A change to MagnEntry is therefore a change to the file
// format.
static_assert(kTableBytes + 4 + 16 == kMagnFileSize);
// Both older records are a name field followed by a 4 byte whole number: 64 + 4 and 32 + 4 bytes.
constexpr size_t kIntRecord = 68, kNarrowRecord = 36, kNarrowEntries = 20;

char16_t Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  // The accented Latin-1 capitals lie 0x20 below their small letters, so 0xC4 becomes 0xE4; 0xD7
  // is the multiplication sign and has no small form. Other characters compare exactly.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  return c;
}

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

int32_t ReadInt32(const uint8_t* p) {
  // Low byte first: 10 27 00 00 gives 10000. The unsigned casts keep the top byte from being
  // shifted into a sign bit.
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool DigestMatches(const uint8_t* bytes, size_t body) {
  uint8_t digest[16];
  MD5Digest(bytes, static_cast<uint32_t>(body), digest);
  // The digest lies straight behind the body, so callers check the total size before they call.
  return std::memcmp(digest, bytes + body, 16) == 0;
}

std::u16string NameFromUnits(const uint8_t* p) {
  std::u16string name;
  for (int i = 0; i < kMagnNameUnits - 1; ++i) {
    char16_t c = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
    if (c == 0) break;
    name += c;
  }
  return name;
}

}   // namespace

std::u16string EntryName(const MagnEntry& entry) {
  std::u16string name;
  // The bound also ends a name that fills its field without a terminator.
  for (int i = 0; i < kMagnNameUnits && entry.name[i] != 0; ++i) name += entry.name[i];
  return name;
}

void SetEntryName(MagnEntry& entry, const std::u16string& name) {
  // The whole field is zeroed first, so nothing of a longer old name stays behind to be saved.
  // Names are cut to leave the last unit as terminator.
  std::memset(entry.name, 0, sizeof entry.name);
  for (size_t i = 0; i < name.size() && i < kMagnNameUnits - 1; ++i) entry.name[i] = name[i];
}

void MagnTable::Clear() {
  std::memset(entries.data(), 0, kTableBytes);
  current = -1;
}

int MagnTable::Count() const {
  int n = 0;
  while (n < kMagnEntries && entries[n].name[0] != 0) ++n;
  return n;
}

const MagnEntry* MagnTable::Current() const {
  // As an unsigned number -1 becomes 4,294,967,295, so one comparison refuses negative and too
  // large indexes alike.
  if (static_cast<uint32_t>(current) >= static_cast<uint32_t>(kMagnEntries)) return nullptr;
  const MagnEntry& e = entries[current];
  return e.name[0] != 0 ? &e : nullptr;
}

double MagnTable::PixelSize(int32_t a, int32_t b) const {
  const MagnEntry* e = Current();
  if (e == nullptr) return 0;
  // 10000 pixels per metre with a = 2 and b = 1 gives 5000. A zero in either argument means no
  // scaling, which also avoids a division by zero.
  if (a != 0 && b != 0) return e->pixelsPerMetre * b / a;
  return e->pixelsPerMetre;
}

bool MagnTable::HasName(const std::u16string& name) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (SameNoCase(EntryName(entries[i]), name)) return true;
  return false;
}

bool MagnTable::Add(double pixels_per_metre, const std::u16string& name) {
  // The count is also the index of the first free slot. Duplicate names are not refused here;
  // HasName is the separate test for them.
  int n = Count();
  if (n >= kMagnEntries || name.empty()) return false;
  SetEntryName(entries[n], name);
  entries[n].pixelsPerMetre = pixels_per_metre;
  return true;
}

void MagnTable::SetCurrent(int32_t index) {
  current =
      (static_cast<uint32_t>(index) < static_cast<uint32_t>(kMagnEntries) && entries[index].name[0] != 0) ? index : -1;
}

void MagnTable::ClampCurrent() {
  int n = Count();
  // An empty table keeps its index as it is; Current still gives null then, as the name it finds
  // is empty.
  if (n == 0) return;
  if (current < 0) current = -1;
  if (current >= n) current = n - 1;
}

std::vector<uint8_t> WriteMagnBytes(const MagnTable& table, int32_t index) {
  std::vector<uint8_t> out(kMagnFileSize);
  std::memcpy(out.data(), table.entries.data(), kTableBytes);
  const uint32_t u = static_cast<uint32_t>(index);
  for (int i = 0; i < 4; ++i) out[kTableBytes + i] = static_cast<uint8_t>(u >> (8 * i));
  // The digest covers the entries and the index, so it has to be computed after both are in place.
  MD5Digest(out.data(), kTableBytes + 4, out.data() + kTableBytes + 4);
  return out;
}

bool ReadMagnBytes(const uint8_t* bytes, size_t size, MagnTable& table, const NarrowToUtf16& narrow) {
  // Whatever the layout, the table starts empty: a legacy file imported over a filled table must not
  // leave the old entries showing behind the converted ones.
  table.Clear();
  bool ok = false;
  if (bytes != nullptr && size == kMagnFileSize && DigestMatches(bytes, kTableBytes + 4)) {
    std::memcpy(table.entries.data(), bytes, kTableBytes);
    // Names come from outside: each one ends at its last code unit at the latest.
    for (MagnEntry& e : table.entries) e.name[kMagnNameUnits - 1] = 0;
    table.current = ReadInt32(bytes + kTableBytes);
    ok = true;
  } else if (bytes != nullptr && size == kMagnFileSizeInt && DigestMatches(bytes, kIntRecord * kMagnEntries + 4)) {
    for (int i = 0; i < kMagnEntries; ++i) {
      const uint8_t* r = bytes + kIntRecord * i;
      std::u16string name = NameFromUnits(r);
      // The first empty name ends the list; the slots behind it are still zero from Clear.
      if (name.empty()) break;
      SetEntryName(table.entries[i], name);
      table.entries[i].pixelsPerMetre = ReadInt32(r + 64);
    }
    table.current = ReadInt32(bytes + kIntRecord * kMagnEntries);
    ok = true;
  } else if (bytes != nullptr && size == kMagnFileSizeNarrow &&
             DigestMatches(bytes, kNarrowRecord * kNarrowEntries + 4)) {
    for (size_t i = 0; i < kNarrowEntries; ++i) {
      const uint8_t* r = bytes + kNarrowRecord * i;
      if (r[0] == 0) break;
      const char* text = reinterpret_cast<const char*>(r);
      // A name may fill all 32 bytes without a terminator, so the search stops at the end of the
      // field.
      size_t length = strnlen(text, 32);
      std::u16string name;
      if (narrow) {
        name = narrow(text, length);
      } else {
        // Without a converter each byte becomes the character of the same number. The step through
        // uint8_t keeps 0xE9 from being sign-extended to 0xFFE9.
        for (size_t k = 0; k < length; ++k) name += static_cast<char16_t>(static_cast<uint8_t>(text[k]));
      }
      if (name.empty()) break;   // a name the code page cannot convert ends the list
      SetEntryName(table.entries[i], name);
      table.entries[i].pixelsPerMetre = ReadInt32(r + 32);
    }
    table.current = ReadInt32(bytes + kNarrowRecord * kNarrowEntries);
    ok = true;
  }
  if (!ok) {
    table.Clear();
    return false;
  }
  // The stored index may point past the entries that were read: 7 with three entries becomes 2.
  table.ClampCurrent();
  return true;
}

}   // namespace zv::magn
