// Exact two-nearest-neighbour matching of binary descriptors by Hamming distance, in both directions
// from one sweep over the pairs. Internal to the processing library: this header brings in OpenCV.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

using KnnList = std::vector<std::vector<cv::DMatch>>;

// For every row of `a` its two nearest rows of `b` (a_to_b) and for every row of `b` its two nearest
// rows of `a` (b_to_a): the lists the library's brute-force matcher gives for knnMatch with k = 2 and
// no cross-check, in the same order (nearest first; of equal distances the lower index first) and
// with the same records (image index 0, the distance as a float). Each distance is computed once and
// serves both directions. Both matrices are CV_8U with one descriptor per row and the same width.
//
// The forms give the same lists: eight pairs per vector instruction where the processor counts bits in
// vectors, one pair at a time with its bit-count instruction, or with the compiler's bit arithmetic.
// The fastest form the processor has is the default; one it lacks falls back to the portable form.
enum class HammingForm { kFastest, kVector, kPopcount, kPortable };
bool HammingFormAvailable(HammingForm form);
void HammingNearestTwoBothWays(const cv::Mat& a, const cv::Mat& b, KnnList& a_to_b, KnnList& b_to_a,
                               HammingForm form = HammingForm::kFastest);
