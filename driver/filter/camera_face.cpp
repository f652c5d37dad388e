// The camera interface family of the filter and its pins: forwarding to the camera object with the
// filter's own pointer checks, answers without a camera, and the operations the filter itself handles.
#include <cmath>

#include "driver/filter/dcm.h"

namespace zv::filter {

// Declares cam in the caller's scope and leaves the function with E_UNEXPECTED when the filter has
// no camera. It expands to two statements, so it cannot be the unbraced body of an if. It suits
// only methods that return HRESULT; those that return a plain number make the same check by hand.
#define ZV_CAMERA()                         \
  ZoltcamImplBase* cam = filter_->camera(); \
  if (!cam) return E_UNEXPECTED
// Supplies the whole function body, braces included, so it follows a signature directly and takes
// no semicolon. Arguments are passed on as they are: a null pointer reaches the camera object,
// whose result is returned unchanged.
#define ZV_FORWARD(call) \
  {                      \
    ZV_CAMERA();         \
    return cam->call;    \
  }
// The pointer is tested before the camera, so a null pointer gives E_POINTER even when no camera
// is present. The first argument may be an expression: low && high demands both pointers, while
// temp || tint is content with one. The parentheses make the negation cover the whole expression.
#define ZV_FORWARD_PTR(p, call) \
  {                             \
    if (!(p)) return E_POINTER; \
    ZV_CAMERA();                \
    return cam->call;           \
  }
// For interfaces reached through the filter's Companion lookup. Iface and iid must name the same
// interface, since the static_cast cannot check that they match. The fallback is returned when
// there is no such object and must suit the method's return type, such as 0u for a count or
// E_UNEXPECTED for an HRESULT. The macro does not release c.
#define ZV_COMPANION(Iface, iid, fallback, call)            \
  {                                                         \
    auto* c = static_cast<Iface*>(filter_->Companion(iid)); \
    if (!c) return fallback;                                \
    return c->call;                                         \
  }

// Serves the camera interfaces for an interface query. Each interface is a separate base with its
// own method table, so the cast must go to the exact one before it becomes an IUnknown pointer; a
// caller given another base would call the wrong methods. A new interface needs its own branch
// here. IZoltcamPgt is offered only when withPgt is set, so an object can keep it hidden.
bool CImplInterface::Answer(REFIID iid, bool withPgt, void** out) {
  IUnknown* p = nullptr;
  if (IsEqualIID(iid, IID_IZoltcam))
    p = static_cast<IZoltcam*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamStillImage))
    p = static_cast<IZoltcamStillImage*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamInternal))
    p = static_cast<IZoltcamInternal*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamSerialNumber))
    p = static_cast<IZoltcamSerialNumber*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamVersion))
    p = static_cast<IZoltcamVersion*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamST4))
    p = static_cast<IZoltcamST4*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamIndex))
    p = static_cast<IZoltcamIndex*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamInternalInternal))
    p = static_cast<IZoltcamInternalInternal*>(this);
  else if (IsEqualIID(iid, IID_IZoltcamProcessFlag))
    p = static_cast<IZoltcamProcessFlag*>(this);
  else if (withPgt && IsEqualIID(iid, IID_IZoltcamPgt))
    p = static_cast<IZoltcamPgt*>(this);
  // Leaves *out untouched, so the caller can go on to try other interfaces.
  if (!p) return false;
  // GetInterface, from the DirectShow base classes, adds the reference that the caller must later
  // release.
  GetInterface(p, out);
  return true;
}

// ---- IZoltcam ----------------------------------------------------------------------------------------

HRESULT CImplInterface::put_Size(int width, int height) {
  // Checked first because the search below reads the camera's size list. Without a camera the
  // method ends here with E_UNEXPECTED.
  ZV_CAMERA();
  // A connected preview pin keeps its frame size: find the index and let the filter check it.
  unsigned n = cam->get_ResolutionNumber();
  // The first exact match wins, and an index whose size cannot be read is skipped. If index 0 is
  // 2048x1536 and index 1 is 1024x768, a request for 1024x768 becomes PutSizeIndex(false, 1).
  for (unsigned i = 0; i < n; ++i) {
    int w = 0, h = 0;
    if (SUCCEEDED(cam->get_Resolution(i, &w, &h)) && w == width && h == height) return filter_->PutSizeIndex(false, i);
  }
  // A size that matches no listed entry, or an empty list, goes to the camera directly, and the
  // camera's result is the answer.
  return cam->put_Size(width, height);
}
HRESULT CImplInterface::get_Size(int* width, int* height)
    ZV_FORWARD(get_Size(width, height)) HRESULT CImplInterface::put_eSize(unsigned index) {
  // The first argument picks the list: false for the live sizes, true for the still sizes. No
  // camera check is made here, so the answer without a camera comes from the filter.
  return filter_->PutSizeIndex(false, index);
}
// From here on a method is a signature followed by the macro that forms its body, and the next
// method's return type continues on the same line. To add one, put it between a finished macro
// call and the next return type. ZV_FORWARD_PTR is for pointers refused here when null; with
// ZV_FORWARD, null callbacks and null outputs are passed on to the camera.
HRESULT CImplInterface::get_eSize(unsigned* index) ZV_FORWARD(get_eSize(index)) HRESULT CImplInterface::AutoLevelRange()
    ZV_FORWARD(AutoLevelRange()) HRESULT CImplInterface::GetHistogram(ZoltcamHistogramCallback callback, void* ctx)
        ZV_FORWARD(GetHistogram(callback, ctx)) HRESULT CImplInterface::put_ExpoCallback(ZoltcamExpoCallback callback,
                                                                                         void* ctx)
            ZV_FORWARD(put_ExpoCallback(callback, ctx)) HRESULT CImplInterface::get_AutoExpoEnable(int* enable)
                ZV_FORWARD_PTR(enable,
                               get_AutoExpoEnable(enable)) HRESULT CImplInterface::put_AutoExpoEnable(int enable)
                    ZV_FORWARD(put_AutoExpoEnable(enable)) HRESULT
    CImplInterface::get_AutoExpoTarget(unsigned short* target)
        ZV_FORWARD_PTR(target,
                       get_AutoExpoTarget(target)) HRESULT CImplInterface::put_AutoExpoTarget(unsigned short target)
            ZV_FORWARD(put_AutoExpoTarget(target)) HRESULT CImplInterface::AwbGainOnePush(ZoltcamGainCallback callback,
                                                                                          void* ctx)
                ZV_FORWARD(AwbGainOnePush(callback, ctx)) HRESULT CImplInterface::put_AutoRect(RECT* rect)
                    ZV_FORWARD_PTR(rect, put_AutoRect(rect)) HRESULT CImplInterface::get_AutoRect(RECT* rect)
                        ZV_FORWARD_PTR(rect, get_AutoRect(rect)) HRESULT CImplInterface::put_BlinkRect(int on)
                            ZV_FORWARD(put_BlinkRect(on)) HRESULT CImplInterface::get_BlinkRect(int* on)
                                ZV_FORWARD_PTR(on, get_BlinkRect(on)) HRESULT CImplInterface::put_VignetEnable(int on)
                                    ZV_FORWARD(put_VignetEnable(on)) HRESULT CImplInterface::get_VignetEnable(int* on)
                                        ZV_FORWARD_PTR(on, get_VignetEnable(on)) HRESULT
    CImplInterface::put_VignetAmount(double amount)
        ZV_FORWARD(put_VignetAmount(amount)) HRESULT CImplInterface::get_VignetAmount(double* amount)
            ZV_FORWARD_PTR(amount, get_VignetAmount(amount)) HRESULT CImplInterface::put_VignetMidPoint(double mid)
                ZV_FORWARD(put_VignetMidPoint(mid)) HRESULT CImplInterface::get_VignetMidPoint(double* mid)
                    ZV_FORWARD_PTR(mid, get_VignetMidPoint(mid)) HRESULT
    CImplInterface::put_WhiteBalanceGain(int gains[3])
        ZV_FORWARD_PTR(gains, put_WhiteBalanceGain(gains)) HRESULT CImplInterface::get_WhiteBalanceGain(int gains[3])
            ZV_FORWARD_PTR(gains, get_WhiteBalanceGain(gains)) HRESULT CImplInterface::put_Hue(int hue)
                ZV_FORWARD(put_Hue(hue)) HRESULT CImplInterface::get_Hue(int* hue)
                    ZV_FORWARD_PTR(hue, get_Hue(hue)) HRESULT CImplInterface::put_Saturation(int saturation)
                        ZV_FORWARD(put_Saturation(saturation)) HRESULT CImplInterface::get_Saturation(int* saturation)
                            ZV_FORWARD_PTR(saturation, get_Saturation(saturation)) HRESULT
    CImplInterface::put_Brightness(int brightness)
        ZV_FORWARD(put_Brightness(brightness)) HRESULT CImplInterface::get_Brightness(int* brightness)
            ZV_FORWARD_PTR(brightness,
                           get_Brightness(brightness)) HRESULT CImplInterface::get_ExpoTime(unsigned* microseconds)
                ZV_FORWARD_PTR(microseconds, get_ExpoTime(microseconds)) HRESULT
    CImplInterface::put_ExpoTime(unsigned microseconds)
        ZV_FORWARD(put_ExpoTime(microseconds)) HRESULT CImplInterface::get_ExpoAGain(unsigned short* percent)
            ZV_FORWARD_PTR(percent,
                           get_ExpoAGain(percent)) HRESULT CImplInterface::put_ExpoAGain(unsigned short percent)
                ZV_FORWARD(put_ExpoAGain(percent)) HRESULT CImplInterface::put_LevelRange(unsigned short low[4],
                                                                                          unsigned short high[4])
                    ZV_FORWARD_PTR(low&& high, put_LevelRange(low, high)) HRESULT
    CImplInterface::get_LevelRange(unsigned short low[4], unsigned short high[4])
        ZV_FORWARD_PTR(low&& high, get_LevelRange(low, high)) HRESULT CImplInterface::get_Contrast(int* contrast)
            ZV_FORWARD_PTR(contrast, get_Contrast(contrast)) HRESULT CImplInterface::put_Contrast(int contrast)
                ZV_FORWARD(put_Contrast(contrast)) HRESULT CImplInterface::get_Gamma(int* gamma)
                    ZV_FORWARD_PTR(gamma, get_Gamma(gamma)) HRESULT
    CImplInterface::put_Gamma(int gamma) ZV_FORWARD(put_Gamma(gamma)) HRESULT CImplInterface::get_Chrome(int* mono)
        ZV_FORWARD_PTR(mono, get_Chrome(mono)) HRESULT CImplInterface::put_Chrome(int mono)
            ZV_FORWARD(put_Chrome(mono)) HRESULT CImplInterface::get_VFlip(int* on)
                ZV_FORWARD_PTR(on, get_VFlip(on)) HRESULT CImplInterface::put_VFlip(int on)
                    ZV_FORWARD(put_VFlip(on)) HRESULT CImplInterface::get_HFlip(int* on)
                        ZV_FORWARD_PTR(on, get_HFlip(on)) HRESULT CImplInterface::put_HFlip(int on)
                            ZV_FORWARD(put_HFlip(on)) HRESULT CImplInterface::put_Speed(unsigned short level)
                                ZV_FORWARD(put_Speed(level)) HRESULT CImplInterface::get_Speed(unsigned short* level)
                                    ZV_FORWARD_PTR(level, get_Speed(level)) unsigned CImplInterface::get_MaxSpeed() {
  // The return type is a plain number, so the macros with E_UNEXPECTED do not fit. Without a
  // camera the answer is 0, which a caller cannot tell from a camera that reports 0.
  ZoltcamImplBase* cam = filter_->camera();
  return cam ? cam->get_MaxSpeed() : 0;
}
// The two range getters pass their three pointers on untested, so whether one of them may be null
// is up to the camera object.
HRESULT CImplInterface::put_HZ(int hz) ZV_FORWARD(put_HZ(hz)) HRESULT CImplInterface::get_HZ(int* hz)
    ZV_FORWARD_PTR(hz, get_HZ(hz)) HRESULT CImplInterface::put_Skip(int skip)
        ZV_FORWARD(put_Skip(skip)) HRESULT CImplInterface::get_Skip(int* skip)
            ZV_FORWARD_PTR(skip, get_Skip(skip)) HRESULT
    CImplInterface::put_ChromeCallback(ZoltcamChromeCallback callback, void* ctx)
        ZV_FORWARD(put_ChromeCallback(callback, ctx)) HRESULT CImplInterface::get_ExpTimeRange(unsigned* min,
                                                                                               unsigned* max,
                                                                                               unsigned* def)
            ZV_FORWARD(get_ExpTimeRange(min, max, def)) HRESULT CImplInterface::get_ExpoAGainRange(unsigned short* min,
                                                                                                   unsigned short* max,
                                                                                                   unsigned short* def)
                ZV_FORWARD(get_ExpoAGainRange(min, max, def)) unsigned CImplInterface::get_ResolutionNumber() {
  // With no camera the count is 0, so a caller that loops over the sizes does nothing and needs no
  // separate check.
  ZoltcamImplBase* cam = filter_->camera();
  return cam ? cam->get_ResolutionNumber() : 0;
}
// Neither the index nor the two pointers are tested here. The search in put_Size relies on a
// failed result to skip an entry, so a failure must come back to it unchanged.
HRESULT CImplInterface::get_Resolution(unsigned index, int* width, int* height)
    ZV_FORWARD(get_Resolution(index, width, height)) HRESULT CImplInterface::put_TempTint(int temp, int tint)
        ZV_FORWARD(put_TempTint(temp, tint))
    // Either value may be asked for alone.
    HRESULT CImplInterface::get_TempTint(int* temp, int* tint)
        ZV_FORWARD_PTR(temp || tint, get_TempTint(temp, tint)) HRESULT CImplInterface::put_VignetAmountInt(int amount) {
  // Takes the integer as degrees, turns it into radians and scales by 0.6: 50 becomes about 0.5236
  // and 100 about 1.0472. The product is a double from the first multiplication on, so nothing is
  // cut off. The camera check happens inside put_VignetAmount.
  return put_VignetAmount(amount * 3.14159265358979323846 / 180.0 * 0.6);
}
HRESULT CImplInterface::get_VignetAmountInt(int* amount) {
  // Needed here because get_VignetAmount is handed the address of a local and so never sees the
  // caller's null pointer.
  if (!amount) return E_POINTER;
  double v = 0;
  // The inverse of the setter's scale: 0.5236 times 180, divided by 0.6 pi, is about 50. Plain
  // truncation could turn a product just under 50 into 49. If the two factors ever change, they
  // have to change in both methods.
  HRESULT hr = get_VignetAmount(&v);
  // Rounded, so that an integer amount comes back as it was set.
  if (SUCCEEDED(hr)) *amount = static_cast<int>(std::lround(v * 180.0 / (0.6 * 3.14159265358979323846)));
  // On failure, including a missing camera, *amount keeps its old value and the caller gets the
  // error.
  return hr;
}
HRESULT CImplInterface::put_VignetMidPointInt(int mid) {
  // Maps 0 to 100 onto 0 to 0.25, so 50 becomes 0.125. Dividing by 100.0 matters: with an integer
  // 100, every value from 0 to 99 would become 0. Values outside 0 to 100 are not clamped here.
  return put_VignetMidPoint(mid / 100.0 * 0.25);
}
HRESULT CImplInterface::get_VignetMidPointInt(int* mid) {
  if (!mid) return E_POINTER;
  double v = 0;
  HRESULT hr = get_VignetMidPoint(&v);
  // 400 is 100 / 0.25, the inverse of the setter's scale: 0.125 gives 50 again.
  if (SUCCEEDED(hr)) *mid = static_cast<int>(std::lround(v * 400.0));
  return hr;
}
// The rectangle methods refuse null with E_POINTER, so a null rectangle cannot reach the camera as
// a request of its own. The callback is not tested and is passed on even when null.
HRESULT CImplInterface::AwbTempTintOnePush(ZoltcamTempTintCallback callback, void* ctx)
    ZV_FORWARD(AwbTempTintOnePush(callback, ctx)) HRESULT CImplInterface::put_AWBRect(RECT* rect)
        ZV_FORWARD_PTR(rect, put_AWBRect(rect)) HRESULT CImplInterface::get_AWBRect(RECT* rect)
            ZV_FORWARD_PTR(rect, get_AWBRect(rect)) HRESULT CImplInterface::put_AERect(RECT* rect)
                ZV_FORWARD_PTR(rect, put_AERect(rect)) HRESULT CImplInterface::get_AERect(RECT* rect)
                    ZV_FORWARD_PTR(rect, get_AERect(rect)) unsigned CImplInterface::get_MonoMode() {
  ZoltcamImplBase* cam = filter_->camera();
  // Here the missing camera is reported as E_UNEXPECTED in an unsigned, 0x8000FFFF. Callers must
  // compare with that value before they read the result as a mode, because it is not zero.
  return cam ? cam->get_MonoMode() : static_cast<unsigned>(E_UNEXPECTED);
}
HRESULT CImplInterface::put_AutoExpoLimit(unsigned max_time, unsigned short max_gain)
    ZV_FORWARD(put_AutoExpoLimit(max_time, max_gain)) HRESULT CImplInterface::get_RealExpoTime(unsigned* microseconds)
        ZV_FORWARD_PTR(microseconds, get_RealExpoTime(microseconds)) unsigned CImplInterface::get_MaxBitDepth() {
  ZoltcamImplBase* cam = filter_->camera();
  // 0 is the answer without a camera, as with the other counts and limits that fall back to 0.
  return cam ? cam->get_MaxBitDepth() : 0;
}
HRESULT CImplInterface::get_BitDepth(int* high)
    ZV_FORWARD(get_BitDepth(high)) HRESULT CImplInterface::put_BitDepth(int high) {
  // Setting the depth goes through the filter, while get_BitDepth reads straight from the camera.
  // Calling the camera's setter from here instead would bypass whatever PutBitDepth does around
  // the change.
  return filter_->PutBitDepth(high);
}
HRESULT CImplInterface::get_Temperature(short* tenths)
    ZV_FORWARD(get_Temperature(tenths)) HRESULT CImplInterface::put_Temperature(short tenths)
        ZV_FORWARD(put_Temperature(tenths)) HRESULT CImplInterface::put_Roi(unsigned x, unsigned y, unsigned width,
                                                                            unsigned height) {
  // Handled by the filter like the bit depth, with all four values passed on unchanged. Reading
  // the region back goes to the camera directly.
  return filter_->PutRoi(x, y, width, height);
}
// The getters in this run hand their pointers to the camera untested, unlike the older style of
// ZV_FORWARD_PTR above, so null is answered there and not with an E_POINTER from here.
HRESULT CImplInterface::get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height)
    ZV_FORWARD(get_Roi(x, y, width, height)) HRESULT CImplInterface::get_Fan(int* speed)
        ZV_FORWARD(get_Fan(speed)) HRESULT CImplInterface::put_Fan(int speed) ZV_FORWARD(put_Fan(speed)) HRESULT
    CImplInterface::get_Tec(int* on) ZV_FORWARD(get_Tec(on)) HRESULT CImplInterface::put_Tec(int on)
        ZV_FORWARD(put_Tec(on)) HRESULT CImplInterface::get_ResolutionRatio(unsigned index, int* num, int* den)
            ZV_FORWARD(get_ResolutionRatio(index, num, den)) HRESULT CImplInterface::get_TecTarget(int* tenths)
                ZV_FORWARD(get_TecTarget(tenths)) HRESULT CImplInterface::put_TecTarget(int tenths)
                    ZV_FORWARD(put_TecTarget(tenths)) unsigned CImplInterface::get_BoardType() {
  ZoltcamImplBase* cam = filter_->camera();
  return cam ? cam->get_BoardType() : 0;
}
HRESULT CImplInterface::get_PixelSize(unsigned index, float* x, float* y)
    ZV_FORWARD(get_PixelSize(index, x, y)) unsigned CImplInterface::get_FanMaxSpeed() {
  ZoltcamImplBase* cam = filter_->camera();
  // Unlike get_MaxSpeed, this keeps a missing camera apart from a camera that reports 0, so
  // callers have to test for E_UNEXPECTED before using the number as a limit.
  return cam ? cam->get_FanMaxSpeed() : static_cast<unsigned>(E_UNEXPECTED);
}
HRESULT CImplInterface::get_FrameRate(unsigned* frames, unsigned* time, unsigned* total_frames)
    ZV_FORWARD(get_FrameRate(frames, time, total_frames))

    // ---- IZoltcamStillImage --------------------------------------------------------------------------------

    HRESULT CImplInterface::put_StillSize(int width, int height) {
  // The still interface is fetched once and used for the count, the search and the fallback, so
  // all three speak to the same object.
  IZoltcamStillImage* s = filter_->stillImage();
  if (!s) return E_UNEXPECTED;
  unsigned n = s->get_StillResolutionNumber();
  // The same search as in put_Size, over the still list. A match goes to the filter with true, so
  // the index is taken as a still index and not as a live one.
  for (unsigned i = 0; i < n; ++i) {
    int w = 0, h = 0;
    if (SUCCEEDED(s->get_StillResolution(i, &w, &h)) && w == width && h == height)
      return filter_->PutSizeIndex(true, i);
  }
  // Reached when no entry matches or the list is empty; the still interface then decides about the
  // size itself.
  return s->put_StillSize(width, height);
}
// Reading the still size needs only the companion object, while changing it by index goes through
// the filter.
HRESULT CImplInterface::get_StillSize(int* width, int* height)
    ZV_COMPANION(IZoltcamStillImage, IID_IZoltcamStillImage, E_UNEXPECTED,
                 get_StillSize(width, height)) HRESULT CImplInterface::put_eStillSize(unsigned index) {
  return filter_->PutSizeIndex(true, index);
}
// The two number kinds fall back differently: the still count gives 0u, so that a loop over it
// does nothing, while the HRESULT methods give E_UNEXPECTED.
HRESULT CImplInterface::get_eStillSize(unsigned* index)
    ZV_COMPANION(IZoltcamStillImage, IID_IZoltcamStillImage, E_UNEXPECTED,
                 get_eStillSize(index)) unsigned CImplInterface::get_StillResolutionNumber()
        ZV_COMPANION(IZoltcamStillImage, IID_IZoltcamStillImage, 0u,
                     get_StillResolutionNumber()) HRESULT CImplInterface::get_StillResolution(unsigned index,
                                                                                              int* width, int* height)
            ZV_COMPANION(IZoltcamStillImage, IID_IZoltcamStillImage, E_UNEXPECTED,
                         get_StillResolution(index, width, height))

    // ---- IZoltcamInternal ------------------------------------------------------------------------------------

    unsigned CImplInterface::get_GrabState()
        ZV_COMPANION(IZoltcamInternal, IID_IZoltcamInternal, static_cast<unsigned>(E_UNEXPECTED),
                     get_GrabState()) unsigned CImplInterface::get_MaxFrameRate()
            ZV_COMPANION(IZoltcamInternal, IID_IZoltcamInternal, 0u,
                         get_MaxFrameRate()) unsigned CImplInterface::get_MaxFrameRateOf(unsigned index)
                ZV_COMPANION(IZoltcamInternal, IID_IZoltcamInternal, 0u, get_MaxFrameRateOf(index)) HRESULT
    CImplInterface::GetHistogramEx(ZoltcamHistogramCallback callback, void* ctx, int mode)
        ZV_COMPANION(IZoltcamInternal, IID_IZoltcamInternal, E_UNEXPECTED, GetHistogramEx(callback, ctx, mode)) HRESULT
    CImplInterface::put_ModeExpoTime(int trigger, unsigned microseconds)
        ZV_COMPANION(IZoltcamInternal, IID_IZoltcamInternal, E_UNEXPECTED,
                     put_ModeExpoTime(trigger,
                                      microseconds)) HRESULT CImplInterface::get_ModeExpoTime(int trigger,
                                                                                              unsigned* microseconds)
            ZV_COMPANION(IZoltcamInternal, IID_IZoltcamInternal, E_UNEXPECTED, get_ModeExpoTime(trigger, microseconds))

    // ---- IZoltcamSerialNumber, IZoltcamVersion ----------------------------------------------------------------

    HRESULT CImplInterface::get_SerialNumber(char text[32])
        ZV_COMPANION(IZoltcamSerialNumber, IID_IZoltcamSerialNumber, E_UNEXPECTED,
                     get_SerialNumber(text)) HRESULT CImplInterface::get_Name(char* text) {
  // The filter supplies the name itself, so this does not depend on a companion object. The
  // signature gives no buffer length, and the pointer is passed on untested.
  return filter_->GetName(text);
}
// The array sizes in these signatures are not enforced, since C++ turns such parameters into plain
// pointers. The caller must supply the stated room: 16 characters for each version and 9 for the
// date.
HRESULT CImplInterface::get_FwVersion(char text[16])
    ZV_COMPANION(IZoltcamVersion, IID_IZoltcamVersion, E_UNEXPECTED,
                 get_FwVersion(text)) HRESULT CImplInterface::get_HwVersion(char text[16])
        ZV_COMPANION(IZoltcamVersion, IID_IZoltcamVersion, E_UNEXPECTED,
                     get_HwVersion(text)) HRESULT CImplInterface::get_ProductionDate(char text[9])
            ZV_COMPANION(IZoltcamVersion, IID_IZoltcamVersion, E_UNEXPECTED, get_ProductionDate(text))

    // ---- IZoltcamPgt ------------------------------------------------------------------------------------------

    unsigned CImplInterface::get_Count() ZV_COMPANION(IZoltcamPgt, IID_IZoltcamPgt, 0u,
                                                      get_Count()) HRESULT CImplInterface::get_ModelName(WCHAR name[32])
        ZV_COMPANION(IZoltcamPgt, IID_IZoltcamPgt, E_UNEXPECTED,
                     get_ModelName(name)) HRESULT CImplInterface::get_Group(unsigned index, ParameterGroupEntry* out)
            ZV_COMPANION(IZoltcamPgt, IID_IZoltcamPgt, E_UNEXPECTED,
                         get_Group(index, out)) HRESULT CImplInterface::Save(const WCHAR* name)
                ZV_COMPANION(IZoltcamPgt, IID_IZoltcamPgt, E_UNEXPECTED,
                             Save(name)) HRESULT CImplInterface::Load(unsigned index) {
  // Loading a group is routed through the filter, while saving, overwriting and listing groups go
  // straight to the companion object. The index is not checked here.
  return filter_->LoadGroup(index);
}
// The group pointer and its count travel together unchecked, so the caller must make sure that
// count entries can be read.
HRESULT CImplInterface::Overwrite(unsigned index)
    ZV_COMPANION(IZoltcamPgt, IID_IZoltcamPgt, E_UNEXPECTED,
                 Overwrite(index)) HRESULT CImplInterface::put_Groups(const ParameterGroupEntry* groups, unsigned count)
        ZV_COMPANION(IZoltcamPgt, IID_IZoltcamPgt, E_UNEXPECTED, put_Groups(groups, count))

    // ---- IZoltcamST4, IZoltcamIndex ---------------------------------------------------------------------------

    HRESULT CImplInterface::ST4PlusGuide(int direction, unsigned milliseconds)
        ZV_COMPANION(IZoltcamST4, IID_IZoltcamST4, E_UNEXPECTED,
                     ST4PlusGuide(direction, milliseconds)) HRESULT CImplInterface::ST4PlusGuideState()
            ZV_COMPANION(IZoltcamST4, IID_IZoltcamST4, E_UNEXPECTED, ST4PlusGuideState())

                HRESULT CImplInterface::get_Index(int* index) {
  // The only check made: the index comes from the filter itself, so the call succeeds with S_OK
  // whether or not a camera is present.
  if (!index) return E_POINTER;
  *index = filter_->cameraIndex();
  return S_OK;
}

// ---- IZoltcamInternalInternal, IZoltcamProcessFlag ---------------------------------------------------------

HRESULT CImplInterface::put_EventCallback(ZoltcamEventCallback callback, void* ctx){
    // The macro brings its own braces, so here it is a block nested in the function's braces. The
    // effect is the same as where the macro alone forms the body.
    ZV_COMPANION(IZoltcamInternalInternal, IID_IZoltcamInternalInternal, E_UNEXPECTED,
                 put_EventCallback(callback, ctx))} HRESULT CImplInterface::EnableEvent(int code){
    ZV_COMPANION(IZoltcamInternalInternal, IID_IZoltcamInternalInternal, E_UNEXPECTED,
                 EnableEvent(code))} HRESULT CImplInterface::DisableEvent(int code){
    ZV_COMPANION(IZoltcamInternalInternal, IID_IZoltcamInternalInternal, E_UNEXPECTED,
                 DisableEvent(code))} HRESULT CImplInterface::AckEvent(int code){
    // Like the calls above, the event code is passed on unexamined, and E_UNEXPECTED means that no
    // object was there to take it.
    ZV_COMPANION(IZoltcamInternalInternal, IID_IZoltcamInternalInternal, E_UNEXPECTED,
                 AckEvent(code))} HRESULT CImplInterface::get_ModelInfo(const ModelDescriptor** out) {
  // ZV_COMPANION has no pointer test, so it is written out in front. Coming first, it gives
  // E_POINTER for null even when the companion object is missing.
  if (!out) return E_POINTER;
  // The macro returns on both of its paths, so it has to be the last statement and no return
  // follows it.
  ZV_COMPANION(IZoltcamInternalInternal, IID_IZoltcamInternalInternal, E_UNEXPECTED, get_ModelInfo(out))
}
HRESULT CImplInterface::put_ProcessFlag(int flags){
    // The flags go through as one integer, with no masking or merging with the current value here.
    ZV_COMPANION(IZoltcamProcessFlag, IID_IZoltcamProcessFlag, E_UNEXPECTED,
                 put_ProcessFlag(flags))} HRESULT CImplInterface::get_ProcessFlag(int* flags) {
  if (!flags) return E_POINTER;
  // Reached only with a valid output pointer. If the companion is missing, *flags is not written
  // and E_UNEXPECTED is returned.
  ZV_COMPANION(IZoltcamProcessFlag, IID_IZoltcamProcessFlag, E_UNEXPECTED, get_ProcessFlag(flags))
}

}   // namespace zv::filter
