/*
 * Splits packed colours into red, green, blue and mean, once as chart series and once as export
 * text. Both paths use the same helpers, so the chart and the exported numbers agree.
 */
#include "app/adjust/core/profile_data.h"

namespace {
int Red(uint32_t c) {
  return static_cast<int>(c & 0xFF);
}
int Green(uint32_t c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(uint32_t c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
// The integer division truncates: (255, 255, 254) sums to 764 and gives 254.
int Mean(uint32_t c) {
  return (Red(c) + Green(c) + Blue(c)) / 3;
}
}   // namespace

// Fewer than 10 samples divide to 0 and are raised to 1; 19 still gives 1 and 250 gives 25.
int ProfileLabelStep(size_t count) {
  const size_t step = count / 10;
  return step < 1 ? 1 : static_cast<int>(step);
}

ProfileSeries BuildProfileSeries(const std::vector<uint32_t>& samples) {
  ProfileSeries s;
  for (auto& c : s.channel) c.reserve(samples.size());
  s.labels.reserve(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint32_t c = samples[i];
    s.channel[0].push_back(Red(c));
    s.channel[1].push_back(Green(c));
    s.channel[2].push_back(Blue(c));
    s.channel[3].push_back(Mean(c));
    s.labels.push_back(std::to_string(i));
  }
  s.label_step = ProfileLabelStep(samples.size());
  return s;
}

std::string ProfileExportText(const std::vector<uint32_t>& samples, const ProfileColumns& columns) {
  std::string out;
  for (const uint32_t c : samples) {
    const int values[4] = {Red(c), Green(c), Blue(c), Mean(c)};
    const bool wanted[4] = {columns.red, columns.green, columns.blue, columns.brightness};
    bool first = true;
    for (int k = 0; k < 4; ++k) {
      if (!wanted[k]) continue;
      // The tab goes in front of every written column but the first, so skipped columns leave no
      // stray tabs.
      if (!first) out += '\t';
      out += std::to_string(values[k]);
      first = false;
    }
    out += "\r\n";
  }
  return out;
}
