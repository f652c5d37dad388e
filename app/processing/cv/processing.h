// The OpenCV side of image processing: stitching, exposure fusion, denoising, enhancement filters and
// frame registration on packed images and raw 24-bit pixel buffers.
//
// Every entry catches the library's errors (and allocation failures) itself and returns its failure
// value: a null image, -1, 0 or nothing. Nothing shows a message. New images come from AllocateDib and
// belong to the caller (free them with dib_free).
//
// Raw pixel buffers hold `height` rows of 24-bit pixels, each row padded to 4 bytes, first stored row
// first (the bottom line of the picture, as in a packed image). No routine here flips an image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/image/core/dib.h"

// Allocator for every image made here (null: dib_alloc); the application may hand its own before any
// image command runs, and keeps it alive while set.
class DibAllocator {
 public:
  virtual ~DibAllocator() = default;
  virtual void* Allocate(size_t bytes) = 0;
};
void SetDibAllocator(DibAllocator* allocator);
// A block from the allocator in force.
void* AllocateDib(size_t bytes);

// The "Opencl" setting. The library keeps its switch per thread, so every entry applies this value to
// its own thread before it runs: a worker thread never uses OpenCL once the user has switched it off.
void SetOpenClEnabled(bool on);
bool OpenClEnabled();
// Name of the default OpenCL device, or an empty text without one; never null, valid for the whole run.
const char* GetOpenClDeviceName();

// ---- Stitching -------------------------------------------------------------------------------------

enum class StitchWarp { kPlane, kCylindrical, kSpherical, kFisheye, kStereographic, kMercator, kTransverseMercator };
enum class StitchSeam { kNone, kVoronoi, kGraphCutColor, kGraphCutColorGrad };
enum class StitchExposure { kNone, kGain, kGainBlocks };
enum class StitchAdjuster { kRay, kReproj };
enum class StitchWave { kHorizontal, kVertical, kNone };

// The wizard's integer options turned into the stages and parameters the pipeline uses.
struct StitchSettings {
  StitchWarp warp;
  bool surf;   // feature type 1: not available in this build, the stitch fails
  StitchSeam seam;
  StitchExposure exposure;
  StitchAdjuster adjuster;
  double match_conf;
  double conf_thresh;
  int blend_strength;
  int features;   // ORB feature count
  StitchWave wave;
};
StitchSettings StitchResolveOptions(int warp_type, int feature_type, int seam_finder, int exposure_compensation,
                                    int bundle_adjuster, int matchconf, int confthresh, int blendstrength,
                                    int matchstrength, int direction);

// Blend width of a result region and the multi-band count it gives; bands < 0 means the plain blender.
struct StitchBlend {
  float width;
  int bands;
};
StitchBlend StitchBlendFor(int region_width, int region_height, int blend_strength);

// Progress (percent 1..100) and cancel reach the job through these; any member may be null.
struct StitchCallbacks {
  void (*progress)(void* context, int percent);
  bool (*cancelled)(void* context);   // polled at every cancel point
  void* context;
};

// Joins overlapping pictures into one panorama: a new 24-bit image with images[0]'s pixel size, or null
// when fewer than two pictures share confident matches, on cancel, or after a library error.
PackedDib* StitchImages(int warp_type, int feature_type, int seam_finder, int exposure_compensation,
                        int bundle_adjuster, int matchconf, int confthresh, int blendstrength, int matchstrength,
                        const PackedDib* const* images, unsigned count, int direction, int reserved,
                        const StitchCallbacks* callbacks);

// ---- Exposure fusion, denoising, reference frame ---------------------------------------------------

// Exposure fusion of a bracketed series of equal size (contrast and saturation weights only): a new
// 24-bit image with pixel size 0, or null.
PackedDib* MergeHdr(const PackedDib* const* images, unsigned count);

// Non-local-means denoising in place, for 24-bit and 8-bit images; other depths stay unchanged.
void ApplyNlm(PackedDib* image, float h, float h_color, int template_window, int search_window);

// Index of the frame whose grey-level entropy is closest to the series' mean (lowest index on ties),
// or -1 after an error or for an empty series.
int FindReferenceFrame(const uint8_t* const* frames, unsigned count, int width, int height);
// Grey-level entropy in bits of one raw 24-bit frame, or a negative value on error.
double FrameEntropy(const uint8_t* frame, int width, int height);
// The choice rule on given entropies.
int ChooseReferenceFrame(const double* entropies, unsigned count);

// ---- Enhancement filters ---------------------------------------------------------------------------

PackedDib* ApplyDecolor(const PackedDib* image);   // 24-bit only: new 8-bit grey image, or null
void ApplyEdgePreservingSmooth(PackedDib* image, int flags, int sigma_s, int sigma_r);
void ApplyDetailEnhance(PackedDib* image, int sigma_s, int sigma_r);
void ApplyLlc(PackedDib* image, int strength);
int ApplyAdaptiveWiener(PackedDib* image);   // 0, or -1 after a library error
void ApplyBf(PackedDib* image, int diameter, int sigma);
void ApplyClahe(PackedDib* image, int clip);
void ApplyUnsharpmask(PackedDib* image, int radius, int threshold, int amount);
int ApplyLaplacianSharpen(PackedDib* image);   // 0, or -1 after a library error
int ApplyAmsr(PackedDib* image);               // 1, or 0 after a library error
void ApplyDeinterlace(PackedDib* image);

// Parameters the filters derive from their arguments.
int LlcKernelSize(int strength, int width, int height);
double ClaheClipLimit(int clip);

// ---- Registration ----------------------------------------------------------------------------------

// How AlignToReference works; the defaults are those of image registration. Focus series set the
// additions (reduced copies, unmoved frames, degenerate epipolar fits) and their own tolerances and
// ratio rule.
struct RegistrationOptions {
  // Features are found on copies halved until neither side exceeds this (0: at full size); the
  // homography is scaled back to the full frame.
  int feature_side = 0;
  // A frame identical to the reference, whose matches moved by a median of under half a pixel, or
  // whose fitted homography moves no pixel by half a pixel, is left as it is and counts as registered.
  bool keep_unmoved = false;
  // A fundamental-matrix fit that finds no geometry (a pure shift or scale has none) keeps every match
  // instead of failing.
  bool keep_matches_without_epipolar_fit = false;
  // The ratio test fails a quotient at the limit too (best < 0.65 x second) instead of passing it.
  bool strict_ratio = false;
  float detector_threshold = 0.001f;   // feature response threshold
  double epipolar_distance = 1.0;      // RANSAC tolerances of the fundamental-matrix fit
  double epipolar_confidence = 0.98;
  unsigned min_inliers = 4;           // matches the homography needs after the epipolar test
  double homography_distance = 1.0;   // RANSAC tolerance of the homography
  bool replicate_border = false;      // edges fill from the nearest pixel instead of black
};

// Warps `frame` onto `reference` (both raw 24-bit buffers of one size) by feature matching and a
// homography: 0 with the frame replaced (or left as it is, see keep_unmoved), or -1 with the frame
// unchanged.
int AlignToReference(uint8_t* frame, const uint8_t* reference, int width, int height,
                     const RegistrationOptions& options = {});

// A reference for a series of frames: its features are found with the first frame that needs them
// and kept, so a job that registers many frames onto one reference extracts them once. Aligning
// through it gives exactly what AlignToReference gives. The reference buffer must outlive it.
class RegistrationReference {
 public:
  RegistrationReference(const uint8_t* reference, int width, int height, const RegistrationOptions& options = {});
  ~RegistrationReference();
  RegistrationReference(const RegistrationReference&) = delete;
  RegistrationReference& operator=(const RegistrationReference&) = delete;
  // As AlignToReference(frame, reference, width, height, options).
  int Align(uint8_t* frame);

  struct Features;

 private:
  const uint8_t* reference_;
  int width_, height_;
  RegistrationOptions options_;
  Features* features_ = nullptr;   // null until first found
};
// The ratio test of the matcher: a best/second-best distance quotient above 0.65 fails.
bool RegistrationRatioPasses(float best, float second);
