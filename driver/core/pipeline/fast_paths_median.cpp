// Vector forms of the homogeneity method's median refinement.
#include "driver/core/pipeline/fast_paths.h"

namespace imgproc {

template <typename T>
bool fast_median_refine(int, int, T*, int) {
  return false;
}
template bool fast_median_refine(int, int, uint8_t*, int);
template bool fast_median_refine(int, int, uint16_t*, int);

}   // namespace imgproc
