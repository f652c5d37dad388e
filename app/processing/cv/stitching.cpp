// The panorama pipeline over the library's stitching-detail stages: features at 0.6 megapixels, seams
// and exposure at 0.1 megapixels, composition at full resolution one picture at a time.
#include <algorithm>
#include <cmath>
#include <new>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/matchers.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/detail/util.hpp>
#include <opencv2/stitching/warpers.hpp>
#include <vector>

#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"

namespace det = cv::detail;

// Turns the caller's raw option codes into a complete StitchSettings and fails on no value: an
// unknown code falls back to a default. Strength and threshold percentages outside 1 to 100 also
// get defaults, while matchconf and matchstrength are scaled without a range check.
StitchSettings StitchResolveOptions(int warp_type, int feature_type, int seam_finder, int exposure_compensation,
                                    int bundle_adjuster, int matchconf, int confthresh, int blendstrength,
                                    int matchstrength, int direction) {
  StitchSettings s{};
  switch (warp_type) {
    case 0: s.warp = StitchWarp::kPlane; break;
    case 1: s.warp = StitchWarp::kCylindrical; break;
    case 3: s.warp = StitchWarp::kFisheye; break;
    case 4: s.warp = StitchWarp::kStereographic; break;
    case 5: s.warp = StitchWarp::kMercator; break;
    case 6: s.warp = StitchWarp::kTransverseMercator; break;
    // Code 2 has no case of its own, so it lands here together with unknown codes.
    default: s.warp = StitchWarp::kSpherical; break;
  }
  s.surf = feature_type == 1;
  switch (seam_finder) {
    case 0: s.seam = StitchSeam::kNone; break;
    case 1: s.seam = StitchSeam::kVoronoi; break;
    case 3: s.seam = StitchSeam::kGraphCutColorGrad; break;
    default: s.seam = StitchSeam::kGraphCutColor; break;
  }
  s.exposure = exposure_compensation == 0   ? StitchExposure::kNone
               : exposure_compensation == 1 ? StitchExposure::kGain
                                            : StitchExposure::kGainBlocks;
  s.adjuster = bundle_adjuster == 1 ? StitchAdjuster::kReproj : StitchAdjuster::kRay;
  s.match_conf = 0.01 * matchconf;
  // 95 becomes 0.95, while 0 and 250 both become 1.0. The result serves twice in RunPipeline: to
  // decide which pictures belong together and as the bundle adjuster's confidence limit.
  s.conf_thresh = confthresh >= 1 && confthresh <= 100 ? 0.01 * confthresh : 1.0;
  s.blend_strength = blendstrength >= 1 && blendstrength <= 100 ? blendstrength : 5;
  // A strength of 0 asks for 500 features per picture and 10 asks for 950.
  s.features = matchstrength * 45 + 500;
  s.wave = direction == 0 ? StitchWave::kHorizontal : direction == 1 ? StitchWave::kVertical : StitchWave::kNone;
  return s;
}

// Derives the blend width from the panorama's size, then the band count from the width. A 4000 x
// 1000 region at strength 5 gives sqrt(4000000) * 5 / 100 = 100 pixels; log2(100) is about 6.64,
// rounded up to 7, less one is 6 bands.
StitchBlend StitchBlendFor(int region_width, int region_height, int blend_strength) {
  StitchBlend b{};
  // The sides are converted to float before multiplying, so the area of a large panorama cannot
  // overflow int.
  b.width = std::sqrt(static_cast<float>(region_width) * static_cast<float>(region_height)) *
            static_cast<float>(blend_strength) / 100.0f;
  if (b.width < 1.0f) {
    // A negative band count tells RunPipeline to paste without blending; 10 x 10 at strength 5 has
    // a width of 0.5 and ends here.
    b.bands = -1;
    return b;
  }
  // A width of exactly 1 would ask for -1 bands, which the multi-band blender cannot build.
  b.bands = std::max(0, static_cast<int>(std::ceil(std::log(double(b.width)) / std::log(2.0)) - 1));
  return b;
}

namespace {

struct Stop {};   // thrown at a cancel point or when the pipeline gives up; caught in StitchImages

// Wraps the caller's callbacks so that the pipeline can report and poll without null checks. It
// keeps only the pointer, so the callbacks must outlive it.
class Reporter {
 public:
  explicit Reporter(const StitchCallbacks* cb) : cb_(cb) {}
  void Post(int percent) const {
    if (cb_ != nullptr && cb_->progress != nullptr) cb_->progress(cb_->context, percent);
  }
  // Throwing lets a cancel leave from any depth while destructors release the matrices;
  // StitchImages turns it into a null result.
  void CancelPoint() const {
    if (cb_ != nullptr && cb_->cancelled != nullptr && cb_->cancelled(cb_->context)) throw Stop{};
  }

 private:
  const StitchCallbacks* cb_;
};

cv::Ptr<cv::WarperCreator> MakeWarperCreator(StitchWarp warp) {
  switch (warp) {
    case StitchWarp::kPlane: return cv::makePtr<cv::PlaneWarper>();
    case StitchWarp::kCylindrical: return cv::makePtr<cv::CylindricalWarper>();
    case StitchWarp::kFisheye: return cv::makePtr<cv::FisheyeWarper>();
    case StitchWarp::kStereographic: return cv::makePtr<cv::StereographicWarper>();
    case StitchWarp::kMercator: return cv::makePtr<cv::MercatorWarper>();
    case StitchWarp::kTransverseMercator: return cv::makePtr<cv::TransverseMercatorWarper>();
    // Leaves the switch for the spherical warper below, which also serves a value outside the
    // enum.
    case StitchWarp::kSpherical: break;
  }
  return cv::makePtr<cv::SphericalWarper>();
}

// ORB over a grid of 3 x 1 cells, each cell with its share of the features, so that features spread
// across the whole picture instead of gathering in its most textured part.
det::ImageFeatures FindOrbFeatures(const cv::Mat& image, int features) {
  constexpr int kGridX = 3, kGridY = 1;
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  // The share is computed in integers with a small surplus against rounding: for 500 features, 500
  // * 102 / 100 = 510, and 510 / 3 = 170 per cell.
  const int per_cell = features * (99 + kGridX * kGridY) / 100 / (kGridX * kGridY);
  cv::Ptr<cv::ORB> orb = cv::ORB::create(per_cell, 1.3f, 5);
  det::ImageFeatures out;
  out.img_size = image.size();
  cv::Mat descriptors;
  for (int gy = 0; gy < kGridY; ++gy) {
    for (int gx = 0; gx < kGridX; ++gx) {
      // Each size is the difference of two rounded edges, so the cells cover the picture without
      // gaps or overlap. 100 columns split at 33 and 66 into widths of 33, 33 and 34.
      const cv::Rect cell(gx * grey.cols / kGridX, gy * grey.rows / kGridY,
                          (gx + 1) * grey.cols / kGridX - gx * grey.cols / kGridX,
                          (gy + 1) * grey.rows / kGridY - gy * grey.rows / kGridY);
      std::vector<cv::KeyPoint> points;
      cv::Mat d;
      orb->detectAndCompute(grey(cell), cv::noArray(), points, d);
      for (auto& p : points) {
        // ORB reports positions relative to the cell; the matcher needs them relative to the whole
        // picture.
        p.pt.x += static_cast<float>(cell.x);
        p.pt.y += static_cast<float>(cell.y);
        out.keypoints.push_back(p);
      }
      // Descriptor rows are appended in the same order as the keypoints, because row i must
      // describe keypoint i.
      if (!d.empty()) descriptors.push_back(d);
    }
  }
  descriptors.copyTo(out.descriptors);
  return out;
}

// Returns the camera's intrinsic matrix for a picture resized by aspect, leaving the camera itself
// alone. Focal lengths and principal point are in pixels and scale with the picture. The matrix is
// 32-bit float because the warpers accept no other type.
cv::Mat ScaledIntrinsics(const det::CameraParams& camera, double aspect) {
  cv::Mat k;
  camera.K().convertTo(k, CV_32F);
  k.at<float>(0, 0) *= static_cast<float>(aspect);
  k.at<float>(0, 2) *= static_cast<float>(aspect);
  k.at<float>(1, 1) *= static_cast<float>(aspect);
  k.at<float>(1, 2) *= static_cast<float>(aspect);
  return k;
}

// Runs the whole stitch and returns a new image, or null when a picture is unusable, too few
// belong together or a camera estimate fails. A cancel leaves as Stop and library errors leave as
// cv::Exception, so it must be called through StitchImages. Three scales are in play: work for
// features and cameras, seam for exposure and seams, and full for composition. Camera values must
// be converted whenever the scale changes.
PackedDib* RunPipeline(const StitchSettings& opt, const PackedDib* const* images, unsigned count,
                       const Reporter& report) {
  const bool try_gpu = UseOpenClOnThisThread();
  report.Post(1);
  if (opt.surf) return nullptr;   // this library build has no SURF finder
  if (images == nullptr || count == 0) return nullptr;

  double work_scale = 1, seam_scale = 1, seam_work_aspect = 1;
  std::vector<det::ImageFeatures> features(count);
  std::vector<cv::Mat> seam_images(count);
  std::vector<cv::Size> full_sizes(count);
  for (unsigned i = 0; i < count; ++i) {
    report.CancelPoint();
    const cv::Mat full = MatFromDib(images[i]);
    if (full.empty()) return nullptr;
    full_sizes[i] = full.size();
    // The first picture fixes the scales for all, so relative sizes between pictures survive. At
    // 4000 x 3000, work_scale is sqrt(0.05), about 0.224, seam_scale is about 0.091 and their
    // ratio about 0.41. The limit of 1 keeps small pictures from being enlarged.
    if (i == 0) {
      const double area = double(full.cols) * full.rows;
      work_scale = std::min(1.0, std::sqrt(600000.0 / area));
      seam_scale = std::min(1.0, std::sqrt(100000.0 / area));
      seam_work_aspect = seam_scale / work_scale;
    }
    cv::Mat work;
    cv::resize(full, work, cv::Size(), work_scale, work_scale, cv::INTER_LINEAR);
    features[i] = FindOrbFeatures(work, opt.features);
    features[i].img_idx = int(i);
    features[i].img_size = work.size();
    cv::resize(full, seam_images[i], cv::Size(), seam_scale, seam_scale, cv::INTER_LINEAR);
  }
  report.CancelPoint();
  report.Post(3);

  std::vector<det::MatchesInfo> pairwise;
  {
    det::BestOf2NearestMatcher matcher(try_gpu, static_cast<float>(opt.match_conf), 6, 6);
    matcher(features, pairwise);
    matcher.collectGarbage();
  }
  report.CancelPoint();
  report.Post(10);

  // Drops pictures that don't match the largest group and shrinks features and pairwise in place
  // to fit. The returned indices refer to the original order: if picture 2 of 0 to 3 drops out,
  // they are 0, 1, 3.
  const std::vector<int> indices = det::leaveBiggestComponent(features, pairwise, static_cast<float>(opt.conf_thresh));
  if (indices.size() < 2) return nullptr;
  report.CancelPoint();
  report.Post(12);

  // From here on, position i means the i-th kept picture, as in features and cameras, so sizes,
  // seam pictures and sources are regrouped the same way.
  std::vector<cv::Mat> group_seam;
  std::vector<cv::Size> group_sizes;
  std::vector<const PackedDib*> group_images;
  for (int idx : indices) {
    report.CancelPoint();
    group_seam.push_back(seam_images[size_t(idx)]);
    group_sizes.push_back(full_sizes[size_t(idx)]);
    group_images.push_back(images[idx]);
  }
  seam_images.clear();
  const size_t n = group_images.size();

  std::vector<det::CameraParams> cameras;
  if (!det::HomographyBasedEstimator()(features, pairwise, cameras)) return nullptr;
  report.Post(15);
  for (auto& c : cameras) {
    report.CancelPoint();
    cv::Mat r;
    // The estimator produces double rotations, but the bundle adjuster and the warpers require
    // 32-bit float.
    c.R.convertTo(r, CV_32F);
    c.R = r;
  }
  report.Post(20);

  cv::Ptr<det::BundleAdjusterBase> adjuster;
  if (opt.adjuster == StitchAdjuster::kReproj)
    adjuster = cv::makePtr<det::BundleAdjusterReproj>();
  else
    adjuster = cv::makePtr<det::BundleAdjusterRay>();
  adjuster->setConfThresh(opt.conf_thresh);
  // Marks which entries of the intrinsic matrix may be refined: focal length, skew, principal
  // point and aspect. The adjuster reads the mask when it runs, so it is set first.
  cv::Mat_<uchar> refine = cv::Mat::zeros(3, 3, CV_8U);
  refine(0, 0) = refine(0, 1) = refine(0, 2) = refine(1, 1) = refine(1, 2) = 1;
  adjuster->setRefinementMask(refine);
  if (!(*adjuster)(features, pairwise, cameras)) return nullptr;
  report.Post(30);

  std::vector<float> focals;
  for (const auto& c : cameras) focals.push_back(static_cast<float>(c.focal));
  std::sort(focals.begin(), focals.end());
  // The median focal length becomes the scale of the projection surface, so one badly estimated
  // camera has little effect. Focals 900, 1000, 1100 and 1500 give 1050.
  float warped_scale = focals.size() % 2 == 1 ? focals[focals.size() / 2]
                                              : (focals[focals.size() / 2 - 1] + focals[focals.size() / 2]) * 0.5f;

  if (opt.wave != StitchWave::kNone) {
    std::vector<cv::Mat> rotations;
    // Copies of a cv::Mat share their pixels, so clone keeps the cameras' rotations apart until
    // the corrected ones are written back.
    for (const auto& c : cameras) rotations.push_back(c.R.clone());
    det::waveCorrect(rotations, opt.wave == StitchWave::kHorizontal ? det::WAVE_CORRECT_HORIZ : det::WAVE_CORRECT_VERT);
    for (size_t i = 0; i < cameras.size(); ++i) cameras[i].R = rotations[i];
  }
  report.CancelPoint();
  report.Post(32);

  std::vector<cv::UMat> masks(n);
  for (size_t i = 0; i < n; ++i) {
    report.CancelPoint();
    masks[i].create(group_seam[i].size(), CV_8U);
    masks[i].setTo(cv::Scalar::all(255));
  }
  report.Post(33);

  const cv::Ptr<cv::WarperCreator> creator = MakeWarperCreator(opt.warp);
  // The cameras are measured in work pixels, so both this scale and the matrices below are reduced
  // to seam size.
  cv::Ptr<det::RotationWarper> warper = creator->create(static_cast<float>(warped_scale * seam_work_aspect));
  std::vector<cv::Point> corners(n);
  std::vector<cv::Size> sizes(n);
  std::vector<cv::UMat> warped(n), warped_masks(n), warped_f(n);
  for (size_t i = 0; i < n; ++i) {
    report.CancelPoint();
    const cv::Mat k = ScaledIntrinsics(cameras[i], seam_work_aspect);
    // Reflecting the border keeps black from being mixed into the picture's edges. The mask is
    // instead warped with nearest sampling and a zero border, so it stays 0 or 255 and marks the
    // real pixels.
    corners[i] = warper->warp(group_seam[i], k, cameras[i].R, cv::INTER_LINEAR, cv::BORDER_REFLECT, warped[i]);
    sizes[i] = warped[i].size();
    warper->warp(masks[i], k, cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, warped_masks[i]);
  }
  for (size_t i = 0; i < n; ++i) warped[i].convertTo(warped_f[i], CV_32F);
  report.Post(35);

  const int exposure_type = opt.exposure == StitchExposure::kNone   ? det::ExposureCompensator::NO
                            : opt.exposure == StitchExposure::kGain ? det::ExposureCompensator::GAIN
                                                                    : det::ExposureCompensator::GAIN_BLOCKS;
  cv::Ptr<det::ExposureCompensator> compensator = det::ExposureCompensator::createDefault(exposure_type);
  // Gains are measured where pictures overlap, so this must come before the seam finder, which
  // cuts warped_masks in place. It takes the 8-bit pictures, the seam finder the float copies.
  compensator->feed(corners, warped, warped_masks);
  report.CancelPoint();
  report.Post(40);

  cv::Ptr<det::SeamFinder> seams;
  // Each StitchSeam value needs a case here, since seams stays null otherwise and is used right
  // after the switch.
  switch (opt.seam) {
    case StitchSeam::kNone: seams = cv::makePtr<det::NoSeamFinder>(); break;
    case StitchSeam::kVoronoi: seams = cv::makePtr<det::VoronoiSeamFinder>(); break;
    case StitchSeam::kGraphCutColorGrad:
      seams = cv::makePtr<det::GraphCutSeamFinder>(det::GraphCutSeamFinderBase::COST_COLOR_GRAD, 10000.f, 1000.f);
      break;
    case StitchSeam::kGraphCutColor:
      seams = cv::makePtr<det::GraphCutSeamFinder>(det::GraphCutSeamFinderBase::COST_COLOR, 10000.f, 1000.f);
      break;
  }
  seams->find(warped_f, corners, warped_masks);
  report.CancelPoint();
  report.Post(50);
  // Frees the seam-size pictures before full-size work begins. warped_masks must stay, as it now
  // holds the seams.
  group_seam.clear();
  masks.clear();
  warped.clear();
  warped_f.clear();

  cv::Ptr<det::Blender> blender;
  const double compose_work_aspect = 1.0 / work_scale;
  for (size_t i = 0; i < n; ++i) {
    // The integer step gives 50, 66, 82 for three pictures; with more than 50 pictures it is 0 and
    // the value stays at 50 until the end.
    report.Post(50 + int(i) * (50 / int(n)));
    report.CancelPoint();
    const cv::Mat full = MatFromDib(group_images[i]);
    if (full.empty()) return nullptr;
    // The cameras must be scaled to full size exactly once, and every corner and size must be
    // known before the blender is prepared, so the first round does both for all pictures.
    if (i == 0) {
      warped_scale *= static_cast<float>(compose_work_aspect);
      warper = creator->create(warped_scale);
      for (size_t j = 0; j < n; ++j) {
        cameras[j].focal *= compose_work_aspect;
        cameras[j].ppx *= compose_work_aspect;
        cameras[j].ppy *= compose_work_aspect;
        cv::Mat k;
        cameras[j].K().convertTo(k, CV_32F);
        const cv::Rect roi = warper->warpRoi(group_sizes[j], k, cameras[j].R);
        corners[j] = roi.tl();
        sizes[j] = roi.size();
      }
    }
    cv::Mat k;
    cameras[i].K().convertTo(k, CV_32F);
    cv::Mat image_warped, mask_warped;
    warper->warp(full, k, cameras[i].R, cv::INTER_LINEAR, cv::BORDER_REFLECT, image_warped);
    const cv::Mat mask(full.size(), CV_8U, cv::Scalar::all(255));
    warper->warp(mask, k, cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, mask_warped);
    // The index must be the position used in feed, since it selects the gains.
    compensator->apply(int(i), corners[i], image_warped, mask_warped);
    cv::Mat image_s;
    image_warped.convertTo(image_s, CV_16S);
    image_warped.release();
    cv::Mat dilated, seam_mask;
    // The seam mask is grown by a pixel before enlarging so that neighbours overlap slightly and
    // leave no gap along the seam. The AND then cuts it back to pixels the picture really has.
    cv::dilate(warped_masks[i], dilated, cv::Mat());
    cv::resize(dilated, seam_mask, mask_warped.size(), 0, 0, cv::INTER_LINEAR);
    mask_warped = seam_mask & mask_warped;
    report.CancelPoint();
    if (!blender) {
      const cv::Rect region = det::resultRoi(corners, sizes);
      const StitchBlend b = StitchBlendFor(region.width, region.height, opt.blend_strength);
      if (b.bands < 0) {
        blender = det::Blender::createDefault(det::Blender::NO, try_gpu);
      } else {
        blender = det::Blender::createDefault(det::Blender::MULTI_BAND, try_gpu);
        // The band count has to be set before prepare, which allocates the pyramids.
        blender.dynamicCast<det::MultiBandBlender>()->setNumBands(b.bands);
      }
      blender->prepare(region);
    }
    report.CancelPoint();
    blender->feed(image_s, mask_warped, corners[i]);
  }

  cv::Mat result, result_mask;
  blender->blend(result, result_mask);
  report.Post(100);
  // The blender delivers 16-bit signed pixels. The conversion clamps, so -3 becomes 0 and 260
  // becomes 255, and MatToDib needs three 8-bit channels.
  if (result.type() != CV_8UC3) {
    cv::Mat converted;
    result.convertTo(converted, CV_8UC3);
    result = converted;
  }
  // The first input supplies the header's pixel size, even if that picture was left out of the
  // panorama.
  return MatToDib(result, images[0]);
}

}   // namespace

// The entry point, where cancellation, library errors and lack of memory all become null. A caller
// that must tell a cancel from a failure has to remember its own cancel answer.
PackedDib* StitchImages(int warp_type, int feature_type, int seam_finder, int exposure_compensation,
                        int bundle_adjuster, int matchconf, int confthresh, int blendstrength, int matchstrength,
                        const PackedDib* const* images, unsigned count, int direction, int /*reserved*/,
                        const StitchCallbacks* callbacks) {
  try {
    const StitchSettings opt =
        StitchResolveOptions(warp_type, feature_type, seam_finder, exposure_compensation, bundle_adjuster, matchconf,
                             confthresh, blendstrength, matchstrength, direction);
    return RunPipeline(opt, images, count, Reporter(callbacks));
  } catch (const Stop&) {
    return nullptr;
  } catch (const cv::Exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
