// Exposure fusion, non-local-means denoising and the choice of a reference frame.
#include <cmath>
#include <new>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <vector>

#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"

// Each picture is handed to the Mertens fusion as an expanded 24-bit copy, so the source images
// stay untouched and 8-bit ones can take part. Both branches end with the result in fusion.
PackedDib* MergeHdr(const PackedDib* const* images, unsigned count) {
  try {
    const bool ocl = UseOpenClOnThisThread();
    if (images == nullptr || count == 0) return nullptr;
    cv::Ptr<cv::MergeMertens> merge = cv::createMergeMertens(1.0f, 1.0f, 0.0f);
    cv::Mat fusion;
    if (ocl) {
      std::vector<cv::UMat> inputs(count);
      for (unsigned i = 0; i < count; ++i) MatFromDib(images[i]).copyTo(inputs[i]);
      cv::UMat out;
      merge->process(inputs, out);
      out.copyTo(fusion);
    } else {
      std::vector<cv::Mat> inputs;
      inputs.reserve(count);
      for (unsigned i = 0; i < count; ++i) inputs.push_back(MatFromDib(images[i]));
      merge->process(inputs, fusion);
    }
    cv::Mat result;
    // The fusion comes back as floats with a nominal range of 0 to 1, and weighted blending can
    // overshoot it. The conversion rounds and saturates, so 1.02 becomes 260.1 and is stored as
    // 255 instead of wrapping.
    fusion.convertTo(result, CV_8UC3, 255.0);
    return MatToDib(result, nullptr);
  } catch (const cv::Exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ApplyNlm(PackedDib* image, float h, float h_color, int template_window, int search_window) {
  try {
    // The output is a view of the image's own pixels, so its channel count tells the depth: three
    // for 24-bit, one for 8-bit, where h_color plays no part.
    FilterPixelsInPlace(image, [&](const auto& input, cv::Mat& output) {
      if (output.channels() == 3)
        cv::fastNlMeansDenoisingColored(input, output, h, h_color, template_window, search_window);
      else
        cv::fastNlMeansDenoising(input, output, h, template_window, search_window);
    });
  } catch (const cv::Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

double FrameEntropy(const uint8_t* frame, int width, int height) {
  try {
    const cv::Mat colour = PixelsView(frame, width, height);
    // Entropy is never below zero, so a negative value can only mean failure.
    if (colour.empty()) return -1.0;
    cv::Mat grey, hist;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    cv::calcHist(&grey, 1, channels, cv::Mat(), hist, 1, bins, ranges, true, false);
    const double pixels = double(width) * double(height);
    double entropy = 0.0;
    for (int k = 0; k < 256; ++k) {
      const float p = static_cast<float>(hist.at<float>(k) / pixels);
      // Empty bins are skipped because log(0) is infinite and would turn the sum into NaN. Two
      // grey levels with half of the pixels each add 0.5 apiece, giving 1 bit.
      if (p > 0.0f) entropy -= double(p * std::log(p)) / std::log(2.0);
    }
    return entropy;
  } catch (const cv::Exception&) {
    return -1.0;
  } catch (const std::bad_alloc&) {
    return -1.0;
  }
}

int ChooseReferenceFrame(const double* entropies, unsigned count) {
  if (entropies == nullptr || count == 0) return -1;
  double mean = 0.0;
  for (unsigned i = 0; i < count; ++i) mean += entropies[i];
  mean /= count;
  int best = 0;
  // The strict comparison keeps the lower index on ties: entropies 6 and 8 have mean 7, both lie 1
  // away, and index 0 stays.
  for (unsigned i = 1; i < count; ++i)
    if (std::fabs(mean - entropies[i]) < std::fabs(mean - entropies[best])) best = int(i);
  return best;
}

int FindReferenceFrame(const uint8_t* const* frames, unsigned count, int width, int height) {
  if (frames == nullptr || count == 0) return -1;
  try {
    UseOpenClOnThisThread();   // the focus-stacking worker calls this on its own thread
    std::vector<double> entropies(count);
    for (unsigned i = 0; i < count; ++i) {
      entropies[i] = FrameEntropy(frames[i], width, height);
      // One failed frame ends the search, since its -1 would otherwise pull the mean down.
      if (entropies[i] < 0.0) return -1;
    }
    return ChooseReferenceFrame(entropies.data(), count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
