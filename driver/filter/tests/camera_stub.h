// Generated-style stubs of the camera object's tables: every slot answers E_NOTIMPL (or 0), so a
// test double overrides only what a test needs. Slot order is the header's.
#pragma once

#include "shared/camera_interfaces.h"

// Gives tests a complete camera object that does nothing, plus matching bases for its still-image
// and internal interfaces. No method keeps state, calls a callback or waits, so a test double has
// to supply each behaviour it relies on, and related methods have to be overridden together to
// agree with each other. FakeCamera derives from all three classes in this way. Since each method
// is marked override, a changed signature in the interface header breaks the build here instead of
// quietly adding a new virtual, and moving a line in these classes does not move its slot.
class CameraStub : public ZoltcamImplBase {
 public:
  // Refuses every interface id, IID_IUnknown included, and clears the result first because COM
  // requires a null pointer on failure. A double that offers further interfaces tests for their
  // ids itself and then falls back to this, as FakeCamera does.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // No references are counted: both methods answer a constant 2, so Release never reports zero and
  // never destroys the object. The lifetime has to be ended another way; FakeCamera deletes itself
  // in Close.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 2; }
  HRESULT STDMETHODCALLTYPE put_Size(int /*width*/, int /*height*/) override { return E_NOTIMPL; }
  // Like the other failing getters, this leaves the out variables as the caller had them. Code
  // that skips the HRESULT check goes on with its own old or uninitialised values, not with zeros.
  HRESULT STDMETHODCALLTYPE get_Size(int* /*width*/, int* /*height*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_eSize(unsigned /*index*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_eSize(unsigned* /*index*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AutoLevelRange() override { return E_NOTIMPL; }
  // The callback is dropped and never called, here and in the other methods that take one. A test
  // that waits for a histogram would wait in vain unless its double overrides this and makes the
  // call itself.
  HRESULT STDMETHODCALLTYPE GetHistogram(ZoltcamHistogramCallback /*callback*/, void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_ExpoCallback(ZoltcamExpoCallback /*callback*/, void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AutoExpoEnable(int* /*enable*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AutoExpoEnable(int /*enable*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AutoExpoTarget(unsigned short* /*target*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AutoExpoTarget(unsigned short /*target*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AwbGainOnePush(ZoltcamGainCallback /*callback*/, void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_AutoRect(RECT* /*rect*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AutoRect(RECT* /*rect*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_BlinkRect(int /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BlinkRect(int* /*on*/) override { return E_NOTIMPL; }
  // FakeCamera overrides this setter but not the getter below, so in its tests the stored state is
  // read from the public field, not through get_VignetEnable.
  HRESULT STDMETHODCALLTYPE put_VignetEnable(int /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VignetEnable(int* /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_VignetAmount(double /*amount*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VignetAmount(double* /*amount*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_VignetMidPoint(double /*mid*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VignetMidPoint(double* /*mid*/) override { return E_NOTIMPL; }
  // An array parameter is a plain pointer to the compiler, so int[3] is int* and the length is
  // neither checked nor part of the signature. The same goes for the four-element level ranges and
  // the nine-element colour matrix.
  HRESULT STDMETHODCALLTYPE put_WhiteBalanceGain(int[3]) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WhiteBalanceGain(int[3]) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Hue(int /*hue*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Hue(int* /*hue*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Saturation(int /*saturation*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Saturation(int* /*saturation*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Brightness(int /*brightness*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Brightness(int* /*brightness*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExpoTime(unsigned* /*microseconds*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExpoTime(unsigned /*microseconds*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExpoAGain(unsigned short* /*percent*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExpoAGain(unsigned short /*percent*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LevelRange(unsigned short[4], unsigned short[4]) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LevelRange(unsigned short[4], unsigned short[4]) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Contrast(int* /*contrast*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Contrast(int /*contrast*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Gamma(int* /*gamma*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Gamma(int /*gamma*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Chrome(int* /*mono*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Chrome(int /*mono*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VFlip(int* /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_VFlip(int /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HFlip(int* /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_HFlip(int /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Speed(unsigned short /*level*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Speed(unsigned short* /*level*/) override { return E_NOTIMPL; }
  // The unsigned return value has no room for an error: E_NOTIMPL would arrive as 2147500033 and
  // pass for a huge speed. Zero is therefore the neutral answer in the methods that return a plain
  // number, and a caller cannot tell it from a real zero.
  unsigned STDMETHODCALLTYPE get_MaxSpeed() override { return 0; }
  HRESULT STDMETHODCALLTYPE put_HZ(int /*hz*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HZ(int* /*hz*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Skip(int /*skip*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Skip(int* /*skip*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ChromeCallback(ZoltcamChromeCallback /*callback*/, void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ExpTimeRange(unsigned* /*min*/, unsigned* /*max*/, unsigned* /*def*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ExpoAGainRange(unsigned short* /*min*/, unsigned short* /*max*/,
                                               unsigned short* /*def*/) override {
    return E_NOTIMPL;
  }
  // With a count of 0, a loop over the resolutions ends before its first step and get_Resolution
  // is not reached. A double that returns another count must also answer get_Resolution for each
  // index below it.
  unsigned STDMETHODCALLTYPE get_ResolutionNumber() override { return 0; }
  HRESULT STDMETHODCALLTYPE get_Resolution(unsigned /*index*/, int* /*width*/, int* /*height*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_TempTint(int /*temp*/, int /*tint*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TempTint(int* /*temp*/, int* /*tint*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_VignetAmountInt(int /*amount*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VignetAmountInt(int* /*amount*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_VignetMidPointInt(int /*mid*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VignetMidPointInt(int* /*mid*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AwbTempTintOnePush(ZoltcamTempTintCallback /*callback*/, void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_AWBRect(RECT* /*rect*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AWBRect(RECT* /*rect*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AERect(RECT* /*rect*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AERect(RECT* /*rect*/) override { return E_NOTIMPL; }
  // Zero is not neutral here: going by FakeCamera, it is the answer of a monochrome camera. A
  // double for a colour camera has to override this.
  unsigned STDMETHODCALLTYPE get_MonoMode() override { return 0; }
  HRESULT STDMETHODCALLTYPE put_AutoExpoLimit(unsigned /*max_time*/, unsigned short /*max_gain*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_RealExpoTime(unsigned* /*microseconds*/) override { return E_NOTIMPL; }
  unsigned STDMETHODCALLTYPE get_MaxBitDepth() override { return 0; }
  HRESULT STDMETHODCALLTYPE get_BitDepth(int* /*high*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_BitDepth(int /*high*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Temperature(short* /*tenths*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Temperature(short /*tenths*/) override { return E_NOTIMPL; }
  // Nothing is stored, and the getter below fails as well. A test that sets a region and reads it
  // back needs both overridden, as FakeCamera does with its four-value array.
  HRESULT STDMETHODCALLTYPE put_Roi(unsigned /*x*/, unsigned /*y*/, unsigned /*width*/, unsigned /*height*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Roi(unsigned* /*x*/, unsigned* /*y*/, unsigned* /*width*/,
                                    unsigned* /*height*/) override {
    return E_NOTIMPL;
  }
  // The failure doubles as the sign of a missing feature. FakeCamera answers with the same code
  // while its fan flag is off, so a double without a fan can leave this alone.
  HRESULT STDMETHODCALLTYPE get_Fan(int* /*speed*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Fan(int /*speed*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Tec(int* /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Tec(int /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResolutionRatio(unsigned /*index*/, int* /*num*/, int* /*den*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_TecTarget(int* /*tenths*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_TecTarget(int /*tenths*/) override { return E_NOTIMPL; }
  unsigned STDMETHODCALLTYPE get_BoardType() override { return 0; }
  HRESULT STDMETHODCALLTYPE get_PixelSize(unsigned /*index*/, float* /*x*/, float* /*y*/) override { return E_NOTIMPL; }
  unsigned STDMETHODCALLTYPE get_FanMaxSpeed() override { return 0; }
  HRESULT STDMETHODCALLTYPE get_FrameRate(unsigned* /*frames*/, unsigned* /*time*/,
                                          unsigned* /*total_frames*/) override {
    return E_NOTIMPL;
  }
  // Starting fails, so code under test that checks the result stops before it asks for frames. A
  // streaming double overrides this together with WaitFrame; FakeCamera adds Shutdown, Close and
  // CaptureStill.
  HRESULT STDMETHODCALLTYPE StartCapture(ZoltcamDataCallback /*data*/, ZoltcamDataExCallback /*data_ex*/,
                                         ZoltcamBufferCallback /*buffers*/, void* /*ctx*/,
                                         ZoltcamStreamEventCallback /*event*/, void* /*event_ctx*/, HWND /*window*/,
                                         UINT /*message*/, int /*hold*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Shutdown() override { return E_NOTIMPL; }
  // Does not delete the object. Since Release frees nothing either, a double created with new must
  // override this or be deleted by the test; one that lives on the stack can keep it.
  HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Snap(int /*resolution_index*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Trigger(unsigned short /*count*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDeliveryMode(int /*held*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Flush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PullImage(void* /*buffer*/, int /*bits*/, int* /*width*/, int* /*height*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PullStillImage(void* /*buffer*/, int /*bits*/, int* /*width*/, int* /*height*/) override {
    return E_NOTIMPL;
  }
  // Returns at once without looking at the event or the buffer. A loop that simply retries after a
  // failure would spin at full speed, so a double should wait here to pace its frames.
  HRESULT STDMETHODCALLTYPE WaitFrame(void* /*buffer*/, int /*size*/, HANDLE /*event*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CaptureStill(void* /*buffer*/, int /*size*/, HANDLE /*abort_event*/) override {
    return E_NOTIMPL;
  }
  // No record is handed out and the caller's structure is not filled in, so after this failure
  // there is nothing to pass to ReturnImageRecord or FreeImageRecord.
  HRESULT STDMETHODCALLTYPE PullImageRecord(QueuedImage* /*record*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PullStillImageRecord(QueuedImage* /*record*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReturnImageRecord(const QueuedImage* /*record*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FreeImageRecord(const QueuedImage* /*record*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LatestOnly(int /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LatestOnly(int* /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ProcessMode(int /*mode*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ProcessMode(int* /*mode*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WaitFrameSize(int* /*width*/, int* /*height*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved113() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Negative(int /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Negative(int* /*on*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WriteDeviceRegister(unsigned short /*page*/, unsigned short /*reg*/,
                                                unsigned short /*value*/) override {
    return E_NOTIMPL;
  }
  // Fails for every option number, known or not, so a test cannot use the result to learn whether
  // an option exists.
  HRESULT STDMETHODCALLTYPE put_Option(unsigned /*option*/, int /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Option(unsigned /*option*/, int* /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReadDeviceMemory(unsigned /*address*/, void* /*buffer*/, int /*length*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WriteDeviceMemory(unsigned /*address*/, const void* /*data*/, int /*length*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ReadDeviceData(void* /*buffer*/, int /*length*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WriteDeviceData(const void* /*data*/, int /*length*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RawFormat(DWORD* /*fourcc*/, int* /*bits*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SensorColorMatrix(double[9]) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SensorWbGains(unsigned[3]) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RawFrameCallback(ZoltcamRawFrameCallback /*callback*/, void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_DepthHistogramCallback(ZoltcamDepthHistogramCallback /*callback*/,
                                                       void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_DemosaicCallback(ZoltcamDemosaicCallback /*callback*/, void* /*ctx*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ST4PlusGuide(unsigned /*direction*/, int /*milliseconds*/) override { return E_NOTIMPL; }
  // E_NOTIMPL is not zero, so a plain truth test on this result would read as true. Compare it
  // with S_OK or use SUCCEEDED.
  HRESULT STDMETHODCALLTYPE ST4PlusGuideState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SuspendFrameLimit(int /*on*/) override { return E_NOTIMPL; }
};

// QueryInterface, AddRef and Release are not defined here, because a secondary interface has to
// answer them on behalf of the camera it belongs to. The derived class supplies them, as
// FakeCamera's nested Still does by passing QueryInterface on to its owner.
class ZoltcamStillImageStub : public IZoltcamStillImage {
 public:
  HRESULT STDMETHODCALLTYPE put_StillSize(int /*width*/, int /*height*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StillSize(int* /*width*/, int* /*height*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_eStillSize(unsigned /*index*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_eStillSize(unsigned* /*index*/) override { return E_NOTIMPL; }
  unsigned STDMETHODCALLTYPE get_StillResolutionNumber() override { return 0; }
  HRESULT STDMETHODCALLTYPE get_StillResolution(unsigned /*index*/, int* /*width*/, int* /*height*/) override {
    return E_NOTIMPL;
  }
};

// Leaves the three IUnknown methods to the derived class, like the still-image stub. The frame
// rates answer 0 and the rest E_NOTIMPL, so a double for rate tests needs little more than
// get_MaxFrameRateOf.
class ZoltcamInternalStub : public IZoltcamInternal {
 public:
  unsigned STDMETHODCALLTYPE get_GrabState() override { return 0; }
  unsigned STDMETHODCALLTYPE get_MaxFrameRate() override { return 0; }
  unsigned STDMETHODCALLTYPE get_MaxFrameRateOf(unsigned /*index*/) override { return 0; }
  HRESULT STDMETHODCALLTYPE GetHistogramEx(ZoltcamHistogramCallback /*callback*/, void* /*ctx*/,
                                           int /*mode*/) override {
    return E_NOTIMPL;
  }
  // FakeCamera's nested Internal overrides neither of this pair, so they fail there too, although
  // the ordinary exposure methods of that camera work.
  HRESULT STDMETHODCALLTYPE put_ModeExpoTime(int /*trigger*/, unsigned /*microseconds*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ModeExpoTime(int /*trigger*/, unsigned* /*microseconds*/) override { return E_NOTIMPL; }
};
