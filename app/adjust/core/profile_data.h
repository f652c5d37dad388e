// The line profile's data: the chart's four series and x labels built from the colours along the
// line, and the tab-separated text the samples export as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProfileSeries {
  // Red, green, blue and the integer mean (r + g + b) / 3 of every sample, in sample order.
  std::vector<double> channel[4];
  std::vector<std::string> labels;   // "0", "1", ...
  int label_step = 1;                // every label_step-th label is shown
};

// Samples are colours 0x00BBGGRR.
ProfileSeries BuildProfileSeries(const std::vector<uint32_t>& samples);
// The sample count divided by 10, at least 1.
int ProfileLabelStep(size_t count);

// Which columns the export writes, in the order red, green, blue, brightness.
struct ProfileColumns {
  bool red = true, green = true, blue = true, brightness = true;
};
// One line per sample: the chosen columns as decimal numbers, one tab between them, each line ended
// by CR LF (also a line with no column).
std::string ProfileExportText(const std::vector<uint32_t>& samples, const ProfileColumns& columns);
