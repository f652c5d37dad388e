// The program's settings read from a profile whose every value comes from the fuzz input, as the
// registry would hand them over: each number is there or not, each text is the bytes of a string value
// (read as the Win32 side reads them, up to the first NUL). The clamped settings stay in their ranges,
// and what shut-down writes back reads again to the same settings.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "app/common/settings/app_settings.h"
#include "platform/afx/state/registry_value.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t Next8() { return at < size ? data[at++] : 0; }
  uint32_t Next32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Next8();
    return v;
  }
};

class FuzzProfile : public zv::ProfileReader {
 public:
  explicit FuzzProfile(Input& in) : in_(in) {}
  int32_t GetInt(const char*, const char*, int32_t def) const override {
    if (in_.Next8() & 1) return def;
    return static_cast<int32_t>(in_.Next32());
  }
  std::u16string GetString(const char*, const char*, const std::u16string& def) const override {
    const uint8_t pick = in_.Next8();
    if (pick & 1) return def;
    const size_t length = std::min<size_t>(pick >> 1, in_.size - std::min(in_.at, in_.size));
    const std::u16string text = regvalue::Text(in_.data + std::min(in_.at, in_.size), length);
    in_.at += length;
    return text;
  }

 private:
  Input& in_;
};

// What shut-down writes, read back over the first profile's answers.
class MapProfile : public zv::ProfileReader, public zv::ProfileWriter {
 public:
  explicit MapProfile(const zv::ProfileReader& under) : under_(under) {}
  int32_t GetInt(const char* s, const char* k, int32_t def) const override {
    auto it = ints_.find({s, k});
    return it != ints_.end() ? it->second : under_.GetInt(s, k, def);
  }
  std::u16string GetString(const char* s, const char* k, const std::u16string& def) const override {
    auto it = texts_.find({s, k});
    return it != texts_.end() ? it->second : under_.GetString(s, k, def);
  }
  void WriteInt(const char* s, const char* k, int32_t v) override { ints_[{s, k}] = v; }
  void WriteString(const char* s, const char* k, const std::u16string& v) override { texts_[{s, k}] = v; }

 private:
  const zv::ProfileReader& under_;
  std::map<std::pair<std::string, std::string>, int32_t> ints_;
  std::map<std::pair<std::string, std::string>, std::u16string> texts_;
};

bool In(int v, int lo, int hi) {
  return v >= lo && v <= hi;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  zv::SettingsContext context;
  context.astro_mode = data[0] & 1;
  context.ui_style = data[0] >> 1;
  context.language = u"English";
  context.menu_font = u"Tahoma";
  Input input{data + 1, size - 1};
  FuzzProfile profile(input);
  const zv::AppSettings s = zv::ReadAppSettings(profile, context);
  if (!In(s.ui_style, 0, 10) || !In(s.max_recent_files, 0, zv::kMaxRecentFiles) || !In(s.filename_format, 0, 4) ||
      !In(s.ruler_grid, 0, 2) || !In(s.ruler_grid_style, 0, 3) || !In(s.mouse_wheel_horz, -1, 5) ||
      !In(s.mouse_wheel_vert, -1, 5) || !In(s.record_format, 0, 4) || !In(s.record_ext, 0, 1) ||
      !In(s.limit_frame, 0, 1000000) || !In(s.limit_time, 0, 36000) || !In(s.autoastro_times, 1, 9999) ||
      !In(s.autoastro_interval, 1, 3600))
    __builtin_trap();
  for (const std::u16string* text : {&s.title, &s.ext, &s.dir, &s.record_title, &s.language_name})
    for (char16_t c : *text)
      if (c == 0) __builtin_trap();
  // Written back at shut-down, the values read again as they were.
  Input again{data + 1, size - 1};
  FuzzProfile replay(again);
  MapProfile reread(replay);
  zv::WriteAppSettingsAtExit(reread, s, s.dir);
  const zv::AppSettings r = zv::ReadAppSettings(reread, context);
  // (the folder is kept only while the program keeps its current folder)
  if (r.title != s.title || r.filename_format != s.filename_format || r.dir != (s.save_current_directory ? s.dir : u""))
    __builtin_trap();
  return 0;
}
