// Vector forms of the homogeneity method's first six steps: directional candidates, YCbCr forms,
// thresholds, homogeneity counts, their 3 x 3 sums and the choice of candidate.
#include "driver/core/pipeline/fast_paths.h"

namespace imgproc {

template <typename T>
bool fast_directional_interp(uint32_t, int, int, const T*, T*, T*, int) {
  return false;
}
template <typename T>
bool fast_ycbcr_image(int, int, const T*, T*, int) {
  return false;
}
template <typename T>
bool fast_homogeneity_thresholds(int, int, const T*, const T*, int32_t*, int32_t*) {
  return false;
}
template <typename T>
bool fast_homogeneity_maps(int, int, const T*, const T*, const int32_t*, const int32_t*, int32_t*, int32_t*) {
  return false;
}
template <typename T>
bool fast_homogeneity_choice(int, int, const T*, const T*, const int32_t*, const int32_t*, int32_t*, int32_t*, T*) {
  return false;
}

#define ZV_HOMOGENEITY_FORMS(T)                                                                                 \
  template bool fast_directional_interp(uint32_t, int, int, const T*, T*, T*, int);                             \
  template bool fast_ycbcr_image(int, int, const T*, T*, int);                                                  \
  template bool fast_homogeneity_thresholds(int, int, const T*, const T*, int32_t*, int32_t*);                  \
  template bool fast_homogeneity_maps(int, int, const T*, const T*, const int32_t*, const int32_t*, int32_t*,   \
                                      int32_t*);                                                                \
  template bool fast_homogeneity_choice(int, int, const T*, const T*, const int32_t*, const int32_t*, int32_t*, \
                                        int32_t*, T*);
ZV_HOMOGENEITY_FORMS(uint8_t)
ZV_HOMOGENEITY_FORMS(uint16_t)
#undef ZV_HOMOGENEITY_FORMS

}   // namespace imgproc
