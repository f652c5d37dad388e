/*
 * Converts camera ids, device paths, exposure times, display names, raw samples and guide reports
 * between their forms, in functions that share nothing but constants. ParseCameraId strips the
 * prefix, then picks a form by how the text begins: WinUSB paths go to ParseUsbIds, simulated ids
 * are cut in place and the rest goes to ParseKernelId. MatchDevicePath uses ParseUsbIds too, and
 * the id it cuts from a path is one that ParseCameraId accepts. KernelCameraId writes the text
 * that ParseKernelId reads. Bad input is reported by returning false.
 */
#include "driver/filter/rules/filter_rules.h"

#include <algorithm>

namespace zv::filter {
namespace {

// Entry k is 1,000,000 x 2^(k-19) microseconds, rounded down.
constexpr uint32_t kStepTimes[31] = {
    1,       3,        7,        15,       30,        61,        122,       244,        488,       976,     1953,
    3906,    7812,     15625,    31250,    62500,     125000,    250000,    500000,     1000000,   2000000, 4000000,
    8000000, 16000000, 32000000, 64000000, 128000000, 256000000, 512000000, 1024000000, 2048000000};

// The value of one hexadecimal digit, or -1.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Needs exactly four digits from `at` on, and leaves *value alone on failure. Four digits cannot
// exceed 0xFFFF, so the narrowing loses nothing.
bool ParseHex4(const std::u16string& text, size_t at, uint16_t* value) {
  if (at + 4 > text.size()) return false;
  uint32_t v = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  *value = static_cast<uint16_t>(v);
  return true;
}

// Folds only A to Z, so the result does not depend on the locale.
bool StartsWith(const std::u16string& text, std::u16string_view head, bool ignoreCase) {
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    char16_t a = text[i], b = head[i];
    if (ignoreCase) {
      if (a >= u'A' && a <= u'Z') a = a - u'A' + u'a';
      if (b >= u'A' && b <= u'Z') b = b - u'A' + u'a';
    }
    if (a != b) return false;
  }
  return true;
}

// "<decimal instance>-<hex product id>", as "%u-%04x" reads it (up to four hex digits).
bool ParseKernelId(const std::u16string& id, uint16_t* productId) {
  size_t i = 0;
  uint64_t instance = 0;
  while (i < id.size() && id[i] >= u'0' && id[i] <= u'9') {
    instance = instance * 10 + (id[i] - u'0');
    // Checked after each digit, so the next multiplication by ten cannot overflow 64 bits.
    // 4294967295 passes, 4294967296 is refused.
    if (instance > 0xFFFFFFFFu) return false;
    ++i;
  }
  if (i == 0 || i >= id.size() || id[i] != u'-') return false;
  ++i;
  uint32_t pid = 0;
  size_t digits = 0;
  // Reading stops at the fourth digit or the first other character, and what follows is ignored:
  // "1-f3" gives 0x00F3 and "1-f3123" gives 0xF312.
  for (; i < id.size() && digits < 4; ++i, ++digits) {
    const int d = HexDigit(id[i]);
    if (d < 0) break;
    pid = pid * 16 + static_cast<uint32_t>(d);
  }
  if (digits == 0) return false;
  *productId = static_cast<uint16_t>(pid);
  return true;
}

}   // namespace

// The table ascends, so the first entry not below the time is the shortest step that covers it.
// For 94000 that is 125000 at index 16, and 16 - 19 = -3.
int ExposureStepOfTime(uint32_t microseconds) {
  for (int k = 0; k < 31; ++k)
    if (kStepTimes[k] >= microseconds) return k + kMinExposureStep;
  return kMaxExposureStep;
}

bool ExposureTimeOfStep(long step, uint32_t* microseconds) {
  // The range is tested before shifting, which keeps the shift counts valid. Step 12 gives
  // 4,096,000,000 and still fits 32 bits; step 13 would give 8,192,000,000.
  if (step < kMinExposureStep || step >= 13) return false;
  // The right shift rounds down just as kStepTimes does, so a table step converted to a time and
  // back returns itself: -12 gives 244, and 244 gives -12.
  uint64_t t = step >= 0 ? 1000000ull << step : 1000000ull >> -step;
  if (t == 0 || t > 0xFFFFFFFFull) return false;
  *microseconds = static_cast<uint32_t>(t);
  return true;
}

bool ParseUsbIds(const std::u16string& path, uint16_t* vendorId, uint16_t* productId) {
  // "\\?\usb#vid_" then four hex digits, "&pid_", four hex digits (as a case-insensitive scan reads it).
  static constexpr std::u16string_view kHead = u"\\\\?\\usb#vid_";
  static constexpr std::u16string_view kPid = u"&pid_";
  if (!StartsWith(path, kHead, true)) return false;
  size_t at = kHead.size();
  // *vendorId is already written if the product part then fails, so callers use the outputs only
  // on true.
  if (!ParseHex4(path, at, vendorId)) return false;
  at += 4;
  // ParseHex4 has proved that four characters exist here, so `at` is at most the length and substr
  // cannot throw.
  if (!StartsWith(path.substr(at), kPid, true)) return false;
  return ParseHex4(path, at + kPid.size(), productId);
}

bool ParseCameraId(const std::u16string& text, ParsedCameraId* out) {
  if (text.empty()) return false;
  // Work goes into a local, and *out is assigned only once the whole id has been accepted.
  ParsedCameraId parsed{};
  parsed.id = text;
  parsed.tempTint = true;
  switch (text[0]) {
    case u'$': parsed.storedSettings = true, parsed.tempTint = false; break;
    case u'!': parsed.storedSettings = true, parsed.tempTint = true; break;
    case u'@': parsed.storedSettings = false, parsed.tempTint = false; break;
    default: break;
  }
  if (text[0] == u'$' || text[0] == u'!' || text[0] == u'@') parsed.id.erase(0, 1);
  const std::u16string& id = parsed.id;
  // A lone prefix leaves an empty id, which falls through to ParseKernelId and is refused there.
  if (!id.empty() && id[0] == u'\\') {
    uint16_t vendor = 0;
    if (!ParseUsbIds(id, &vendor, &parsed.productId)) return false;
    parsed.kind = CameraIdKind::WinUsb;
  } else if (StartsWith(id, u"sim:", false)) {
    // The last dash ends the model, so a model may contain dashes: "sim:A-B-0" gives "A-B". A dash
    // at index 4 means an empty model. The part after the dash must exist but is not checked to be
    // a number.
    size_t dash = id.rfind(u'-');
    if (dash == std::u16string::npos || dash <= 4 || dash + 1 >= id.size()) return false;
    for (size_t i = 4; i < dash; ++i) {
      if (id[i] > 0x7F) return false;
      parsed.simulatedModel += static_cast<char>(id[i]);
    }
    parsed.kind = CameraIdKind::Simulated;
    *out = std::move(parsed);
    // Returns here because a simulated id keeps product id 0, which the check below refuses.
    return true;
  } else {
    if (!ParseKernelId(id, &parsed.productId)) return false;
    parsed.kind = CameraIdKind::KernelDriver;
  }
  if (parsed.productId == 0) return false;
  *out = std::move(parsed);
  return true;
}

bool MatchDevicePath(const std::u16string& path, uint16_t* productId, std::u16string* id) {
  if (path.size() > 263) return false;
  uint16_t vendor = 0, product = 0;
  if (!ParseUsbIds(path, &vendor, &product) || product == 0) return false;
  size_t hash = path.rfind(u'#');
  if (hash == std::u16string::npos) return false;
  if (path.compare(hash + 1, std::u16string::npos, kCameraInterfaceClass) != 0) return false;
  // The index of the last "#" is also the length of the id, so an id of exactly 63 characters
  // passes.
  if (hash > 63) return false;
  *productId = product;
  *id = path.substr(0, hash);
  return true;
}

std::u16string KernelCameraId(unsigned instance, uint16_t productId) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string id;
  std::string digits = std::to_string(instance);
  id.assign(digits.begin(), digits.end());
  id += u'-';
  // Takes the highest four bits first and keeps leading zeros: 0x00B1 becomes "00b1".
  for (int shift = 12; shift >= 0; shift -= 4) id += kHex[(productId >> shift) & 0xF];
  return id;
}

std::vector<std::u16string> NumberDuplicateNames(const std::vector<std::u16string>& names) {
  std::vector<std::u16string> out = names;
  for (size_t i = 0; i < names.size(); ++i) {
    // Counts in `names`, not in `out`, so suffixes already added do not change later counts. The
    // ordinal is the number of equal names before this one, plus one.
    size_t total = std::count(names.begin(), names.end(), names[i]);
    if (total < 2) continue;
    size_t ordinal = std::count(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]);
    std::string n = " #" + std::to_string(ordinal + 1);
    out[i].append(n.begin(), n.end());
  }
  return out;
}

bool MakeGuideReport(int direction, uint32_t milliseconds, uint8_t report[4]) {
  if (direction < 0 || direction > 4) return false;
  // Clamping keeps a long pulse long, where cutting to 16 bits would shorten it. The low byte goes
  // first: 1000 is 0x03E8, sent as E8 03.
  uint32_t duration = std::min<uint32_t>(milliseconds, 0xFFFF);
  report[0] = 3;
  report[1] = static_cast<uint8_t>(0x82 + direction);
  report[2] = static_cast<uint8_t>(duration & 0xFF);
  report[3] = static_cast<uint8_t>(duration >> 8);
  return true;
}

bool GuideBoxGuiding(const uint8_t* report, size_t size) {
  // The size is tested before either byte is read; any nonzero state counts as guiding.
  return report != nullptr && size >= 2 && report[0] == kGuideStateReport && report[1] != 0;
}

void ConvertRawSamples(const uint8_t* in, uint32_t fromBytes, uint32_t significantBits, uint8_t* out, uint32_t toBytes,
                       size_t count) {
  if (fromBytes == toBytes) {
    if (in != out) std::copy(in, in + count * fromBytes, out);
    return;
  }
  // The sizes differ from here on, and toBytes is not looked at again: 1 means bytes to words,
  // anything else words to bytes.
  if (fromBytes == 1) {
    for (size_t i = count; i-- > 0;) {   // from the end: the words may overwrite the bytes they come from
      const uint8_t v = in[i];
      out[2 * i] = v;
      out[2 * i + 1] = 0;
    }
    return;
  }
  // 12 significant bits give a shift of 4, so 4095 becomes 255. Depths outside 9 to 16 are shifted
  // by 8.
  const uint32_t shift = significantBits > 8 && significantBits <= 16 ? significantBits - 8 : 8;
  // Going forwards works in place, since byte i is written after the word at 2i has been read. The
  // clamp catches samples above the stated depth, which would otherwise wrap.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = static_cast<uint32_t>(in[2 * i]) | static_cast<uint32_t>(in[2 * i + 1]) << 8;
    out[i] = static_cast<uint8_t>(std::min<uint32_t>(v >> shift, 255));
  }
}

}   // namespace zv::filter
