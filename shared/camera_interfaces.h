// The camera interfaces: the COM-style contract through which every client drives one camera. The
// driver's camera object implements it, the DirectShow filter and its pins forward it, and the camera
// SDK's object presents the same table, so slot order, argument types and result codes are fixed.
//
// Units: exposure in microseconds, analog gain in percent (100 = unity), temperatures in tenths of a
// degree Celsius, colour temperature in kelvin, resolution indices in the model's table order.
// The camera object is not reference counted: AddRef and Release return 2; its owner ends it with
// ZoltcamImplBase::Close.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "shared/camera_model.h"
#include "shared/parameter_group.h"

// {66B8EAB5-B594-4141-95FC-691A81B445F6}
inline constexpr IID IID_IZoltcam = {0x66B8EAB5, 0xB594, 0x4141, {0x95, 0xFC, 0x69, 0x1A, 0x81, 0xB4, 0x45, 0xF6}};
// Clients reach the side interfaces by passing these ids to QueryInterface. Both ends compare the
// full 16 bytes, so an id changed on one side makes the query fail there rather than at compile
// time.
inline constexpr IID IID_IZoltcamStillImage = {
    0xE978EEA0, 0xA0FF, 0x465F, {0xAB, 0x35, 0x65, 0x90, 0x7B, 0x8C, 0x62, 0xAC}};
inline constexpr IID IID_IZoltcamSerialNumber = {
    0xE12D4B13, 0x333F, 0x4EAE, {0xBC, 0x89, 0x04, 0x46, 0xD1, 0xFC, 0x63, 0x4D}};
inline constexpr IID IID_IZoltcamInternal = {
    0xF58A8E13, 0x175A, 0x40DB, {0xA2, 0xB2, 0x41, 0xCA, 0x34, 0x07, 0xCB, 0x96}};
inline constexpr IID IID_IZoltcamProcessFlag = {
    0x2F2322C1, 0xC92E, 0x4F50, {0xB6, 0x27, 0x40, 0x41, 0x2E, 0x45, 0xCB, 0xFE}};
inline constexpr IID IID_IZoltcamPgt = {0x6462E923, 0x5FB3, 0x449B, {0xBA, 0x1B, 0x48, 0xA7, 0x9F, 0xB8, 0x0A, 0x8A}};
// Not to be confused with IID_IZoltcamInternal: this one leads to the event switches and the model
// descriptor, the other to frame rates, histogram modes and exposure per mode.
inline constexpr IID IID_IZoltcamInternalInternal = {
    0x05B1FC36, 0xD1AB, 0x4624, {0x9F, 0xEE, 0xD3, 0x6A, 0x47, 0x25, 0x4F, 0xF1}};
// The capture filter's camera object itself (a ZoltcamImplBase, not reference counted, valid while the
// filter holds its camera), for the frame feeds the filter's own interfaces do not carry: the live
// histogram.
inline constexpr IID IID_ZoltcamCameraObject = {
    0xE582998D, 0x2501, 0x4089, {0x8B, 0x93, 0x22, 0x82, 0x37, 0x3F, 0xBC, 0xF7}};
// The dark-field interface declared below as IDfc; it derives straight from IUnknown, so it has to
// be queried for and cannot be reached by a cast from IZoltcam.
inline constexpr IID IID_IDfc = {0xD6A10F20, 0x1587, 0x4C36, {0xA1, 0x46, 0x7F, 0x0F, 0xE6, 0xFD, 0x5E, 0x75}};
inline constexpr IID IID_IZoltcamVersion = {
    0xFC69B0C7, 0x6140, 0x4FE7, {0xB3, 0x85, 0x47, 0x3E, 0x5E, 0xA8, 0x78, 0x87}};
inline constexpr IID IID_IZoltcamST4 = {0x29867037, 0x78A9, 0x432F, {0xBF, 0x33, 0xA3, 0xCF, 0xE0, 0xD6, 0xC9, 0xB3}};
inline constexpr IID IID_IZoltcamIndex = {
    0xF670E70F, 0xFDD0, 0x4131, {0xBA, 0xF7, 0xE7, 0xF6, 0xC3, 0xEB, 0x66, 0xCF}};

// Callbacks run on a driver thread, never on the caller's; ctx is the caller's value from registration.
typedef void(CALLBACK* ZoltcamExpoCallback)(void* ctx);
// Passes no value, so a client that wants the state has to ask get_Chrome.
typedef void(CALLBACK* ZoltcamChromeCallback)(void* ctx);
// The answer to AwbTempTintOnePush, with both numbers passed by value, so there is nothing to copy
// or free.
typedef void(CALLBACK* ZoltcamTempTintCallback)(int temp, int tint, void* ctx);
// The answer to AwbGainOnePush. The parameter is really a pointer to three ints; a client that
// needs them later should copy them before it returns.
typedef void(CALLBACK* ZoltcamGainCallback)(const int gains[3], void* ctx);
// Four tables of 256 floats. The sizes in the brackets are not checked by the compiler, since
// array parameters decay to pointers.
typedef void(CALLBACK* ZoltcamHistogramCallback)(const float grey[256], const float red[256], const float green[256],
                                                 const float blue[256], void* ctx);
// The context comes first here, while ZoltcamStreamEventCallback takes the code first. The two
// types cannot stand in for each other, and a cast between them would swap the arguments.
typedef void(CALLBACK* ZoltcamEventCallback)(void* ctx, int code);
// Dark-field progress (ctx, frames done, frames asked, null, 0, 0) and result (ctx, width, height,
// 24-bit image, width, height).
typedef void(CALLBACK* ZoltcamDfcCallback)(void* ctx, int a, int b, const void* image, int c, int d);

// Delivery callbacks of ZoltcamImplBase::StartCapture (all share one context).
typedef void(CALLBACK* ZoltcamDataCallback)(const void* image, const BITMAPINFOHEADER* header, BOOL snap, void* ctx);
// The processed image and the raw one arrive in one call, so a client can match them without
// comparing frames. bits16 and raw_fourcc describe how the bytes behind raw are to be read.
typedef void(CALLBACK* ZoltcamDataExCallback)(const void* image, const BITMAPINFOHEADER* header, BOOL snap,
                                              const void* raw, void* tag, BOOL bits16, DWORD raw_fourcc, void* ctx);
// The double pointers are outputs: the callee stores addresses through them. It runs on a driver
// thread, so the code that picks the buffers needs its own locking against the client's other
// threads.
typedef void(CALLBACK* ZoltcamBufferCallback)(int still, void** image, void** raw, void** tag, void* ctx);
// The code is a ZoltcamEvent value.
typedef void(CALLBACK* ZoltcamStreamEventCallback)(unsigned code, void* ctx);
// The frame is const, so it can be read but not altered here. By the Windows convention for RECT,
// right and bottom lie just outside the region, and its width is right minus left.
typedef void(CALLBACK* ZoltcamRawFrameCallback)(const void* raw, const RECT* roi, BOOL high_depth, void* ctx);
// Integer bins, unlike the floats of ZoltcamHistogramCallback. The type gives no number of bins;
// depth is the only hint of size that comes with them.
typedef void(CALLBACK* ZoltcamDepthHistogramCallback)(const unsigned* bins, int depth, void* ctx);
// Here the client does the work: raw is the const input and rgb the writable output, to be filled
// before the callback returns. It runs in the driver's thread, so slow code here holds that thread
// up.
typedef void(CALLBACK* ZoltcamDemosaicCallback)(DWORD fourcc, int width, int height, const void* raw, void* rgb,
                                                int bits, void* ctx);

// Event codes of ZoltcamImplBase::StartCapture's event callback (or its posted message's WPARAM).
enum ZoltcamEvent : unsigned {
  // Codes 1 to 6 are ordinary notices and carry no data; the client asks for the new values
  // through the getters.
  ZOLTCAM_EVENT_EXPOSURE = 1,
  ZOLTCAM_EVENT_TEMPTINT = 2,
  ZOLTCAM_EVENT_CHROME = 3,
  // Says only that there is an image; the pixels have to be fetched with a pull method such as
  // PullImage.
  ZOLTCAM_EVENT_IMAGE = 4,
  // The same for a still, which has its own pull methods, such as PullStillImage.
  ZOLTCAM_EVENT_STILLIMAGE = 5,
  ZOLTCAM_EVENT_WBGAIN = 6,
  // Trouble starts at 0x80, so one bit tells it from a notice: 6 & 0x80 is 0, 0x81 & 0x80 is 0x80.
  ZOLTCAM_EVENT_ERROR = 0x80,
  ZOLTCAM_EVENT_DISCONNECTED = 0x81,
};

// One entry of the image queues.
struct QueuedImage {
  // A bare pointer: copying the record copies no pixels, and two copies name the same buffer.
  void* image;
  int width;
  int height;
  bool bits16;   // raw images only
};

// The main table of a camera. IUnknown takes slots 0 to 2, so put_Size is slot 3 and get_FrameRate
// slot 92. Callers built against this header reach a method by its slot, so inserting, removing or
// reordering one makes them call the wrong function without an error, and would move the methods
// of ZoltcamImplBase as well. Getters and setters do not keep one order: some pairs start with
// put, others with get.
struct IZoltcam : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_Size(int width, int height) = 0;   // slot 3
  virtual HRESULT STDMETHODCALLTYPE get_Size(int* width, int* height) = 0;
  // Selects by table index instead of by width and height; get_Resolution gives the size that
  // belongs to an index.
  virtual HRESULT STDMETHODCALLTYPE put_eSize(unsigned index) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_eSize(unsigned* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE AutoLevelRange() = 0;
  // The result comes through the callback on a driver thread, not on return, so ctx must stay
  // valid until then.
  virtual HRESULT STDMETHODCALLTYPE GetHistogram(ZoltcamHistogramCallback callback, void* ctx) = 0;
  // The callback has no values; the client reads get_ExpoTime and get_ExpoAGain itself.
  virtual HRESULT STDMETHODCALLTYPE put_ExpoCallback(ZoltcamExpoCallback callback, void* ctx) = 0;
  // From here the getter comes first, unlike the size pairs above.
  virtual HRESULT STDMETHODCALLTYPE get_AutoExpoEnable(int* enable) = 0;   // slot 10
  virtual HRESULT STDMETHODCALLTYPE put_AutoExpoEnable(int enable) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AutoExpoTarget(unsigned short* target) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AutoExpoTarget(unsigned short target) = 0;
  // White balance has two forms in this table: three gains here, and temperature with tint in
  // AwbTempTintOnePush. Each one-push reports in its own form, through its own callback type.
  virtual HRESULT STDMETHODCALLTYPE AwbGainOnePush(ZoltcamGainCallback callback, void* ctx) = 0;
  // One of three rectangle pairs; exposure and white balance have separate ones in put_AERect and
  // put_AWBRect. The pointer is not const, so the signature does not promise that the caller's
  // rectangle stays unchanged.
  virtual HRESULT STDMETHODCALLTYPE put_AutoRect(RECT* rect) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AutoRect(RECT* rect) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BlinkRect(int on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BlinkRect(int* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VignetEnable(int on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VignetEnable(int* on) = 0;   // slot 20
  // Amount and midpoint exist twice, as double here and as int in slots 63 to 66. The names differ
  // by Int alone, so a change of argument type means a change of method too.
  virtual HRESULT STDMETHODCALLTYPE put_VignetAmount(double amount) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VignetAmount(double* amount) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VignetMidPoint(double mid) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VignetMidPoint(double* mid) = 0;
  // The caller must supply three ints; the compiler would accept a pointer to one.
  virtual HRESULT STDMETHODCALLTYPE put_WhiteBalanceGain(int gains[3]) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WhiteBalanceGain(int gains[3]) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Hue(int hue) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Hue(int* hue) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Saturation(int saturation) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Saturation(int* saturation) = 0;   // slot 30
  virtual HRESULT STDMETHODCALLTYPE put_Brightness(int brightness) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Brightness(int* brightness) = 0;
  // Read and write the time in microseconds: 20000 is 20 ms.
  virtual HRESULT STDMETHODCALLTYPE get_ExpoTime(unsigned* microseconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ExpoTime(unsigned microseconds) = 0;
  // Percent, so 250 is a gain of 2.5. The type is unsigned short here and in get_ExpoAGainRange; a
  // pointer to int does not fit.
  virtual HRESULT STDMETHODCALLTYPE get_ExpoAGain(unsigned short* percent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ExpoAGain(unsigned short percent) = 0;
  // Both arrays need four entries, eight values in total, and are passed without const even on the
  // way in.
  virtual HRESULT STDMETHODCALLTYPE put_LevelRange(unsigned short low[4], unsigned short high[4]) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LevelRange(unsigned short low[4], unsigned short high[4]) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Contrast(int* contrast) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Contrast(int contrast) = 0;   // slot 40
  virtual HRESULT STDMETHODCALLTYPE get_Gamma(int* gamma) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Gamma(int gamma) = 0;
  // The argument is called mono: by that sense a non-zero value means monochrome and 0 means
  // colour, the reverse of what the method name suggests.
  virtual HRESULT STDMETHODCALLTYPE get_Chrome(int* mono) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Chrome(int mono) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VFlip(int* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VFlip(int on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HFlip(int* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HFlip(int on) = 0;
  // Here the setter comes first again, after the get-first pairs above.
  virtual HRESULT STDMETHODCALLTYPE put_Speed(unsigned short level) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Speed(unsigned short* level) = 0;   // slot 50
  // Returns the number itself, not a result code, so FAILED and SUCCEEDED must not be applied to
  // it. The same holds for the other methods in this table declared as unsigned.
  virtual unsigned STDMETHODCALLTYPE get_MaxSpeed() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HZ(int hz) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HZ(int* hz) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Skip(int skip) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Skip(int* skip) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ChromeCallback(ZoltcamChromeCallback callback, void* ctx) = 0;
  // Three outputs, lowest, highest and default, in microseconds; a client can use them to bound
  // what it gives put_ExpoTime.
  virtual HRESULT STDMETHODCALLTYPE get_ExpTimeRange(unsigned* min, unsigned* max, unsigned* def) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpoAGainRange(unsigned short* min, unsigned short* max,
                                                       unsigned short* def) = 0;
  // The count that bounds the resolution indices: with 3 entries the valid ones are 0, 1 and 2.
  virtual unsigned STDMETHODCALLTYPE get_ResolutionNumber() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Resolution(unsigned index, int* width, int* height) = 0;   // slot 60
  virtual HRESULT STDMETHODCALLTYPE put_TempTint(int temp, int tint) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TempTint(int* temp, int* tint) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VignetAmountInt(int amount) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VignetAmountInt(int* amount) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VignetMidPointInt(int mid) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VignetMidPointInt(int* mid) = 0;
  // Reports through the callback on a driver thread; the values can also be read with
  // get_TempTint.
  virtual HRESULT STDMETHODCALLTYPE AwbTempTintOnePush(ZoltcamTempTintCallback callback, void* ctx) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AWBRect(RECT* rect) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AWBRect(RECT* rect) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AERect(RECT* rect) = 0;   // slot 70
  virtual HRESULT STDMETHODCALLTYPE get_AERect(RECT* rect) = 0;
  virtual unsigned STDMETHODCALLTYPE get_MonoMode() = 0;
  // Sets both bounds in one call, time in microseconds and gain in percent. This table has no
  // getter for them, so a client that needs them later has to remember them.
  virtual HRESULT STDMETHODCALLTYPE put_AutoExpoLimit(unsigned max_time, unsigned short max_gain) = 0;
  // Kept apart from get_ExpoTime; callers should not assume that the two agree.
  virtual HRESULT STDMETHODCALLTYPE get_RealExpoTime(unsigned* microseconds) = 0;
  virtual unsigned STDMETHODCALLTYPE get_MaxBitDepth() = 0;
  // A switch named high, not a number of bits; the number is what get_MaxBitDepth returns.
  virtual HRESULT STDMETHODCALLTYPE get_BitDepth(int* high) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BitDepth(int high) = 0;
  // Tenths of a degree, signed: -105 is -10.5 degrees.
  virtual HRESULT STDMETHODCALLTYPE get_Temperature(short* tenths) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Temperature(short tenths) = 0;
  // The arguments are unsigned, so an offset calculated as -2 arrives as 4294967294. Clamp before
  // calling.
  virtual HRESULT STDMETHODCALLTYPE put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) = 0;   // 80
  virtual HRESULT STDMETHODCALLTYPE get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Fan(int* speed) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Fan(int speed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Tec(int* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Tec(int on) = 0;
  // Returned as numerator and denominator, so that a ratio such as 1/3 is not rounded; the caller
  // divides.
  virtual HRESULT STDMETHODCALLTYPE get_ResolutionRatio(unsigned index, int* num, int* den) = 0;
  // Tenths again, but as int, where get_Temperature writes a short. The pointers are not
  // interchangeable.
  virtual HRESULT STDMETHODCALLTYPE get_TecTarget(int* tenths) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TecTarget(int tenths) = 0;
  virtual unsigned STDMETHODCALLTYPE get_BoardType() = 0;
  // Asked per resolution index, with separate values for x and y.
  virtual HRESULT STDMETHODCALLTYPE get_PixelSize(unsigned index, float* x, float* y) = 0;   // slot 90
  virtual unsigned STDMETHODCALLTYPE get_FanMaxSpeed() = 0;
  // No finished rate is returned: the caller divides frames by time and must handle a time of 0.
  // This is the last slot of the shared table, number 92.
  virtual HRESULT STDMETHODCALLTYPE get_FrameRate(unsigned* frames, unsigned* time, unsigned* total_frames) = 0;
};

// The declarations of every IZoltcam method, for the classes that implement it (the camera object and
// the filter's camera face), so that the list is written once.
#define ZOLTCAM_IZOLTCAM_OVERRIDES                                                                            \
  HRESULT STDMETHODCALLTYPE put_Size(int width, int height) override;                                         \
  HRESULT STDMETHODCALLTYPE get_Size(int* width, int* height) override;                                       \
  HRESULT STDMETHODCALLTYPE put_eSize(unsigned index) override;                                               \
  HRESULT STDMETHODCALLTYPE get_eSize(unsigned* index) override;                                              \
  HRESULT STDMETHODCALLTYPE AutoLevelRange() override;                                                        \
  HRESULT STDMETHODCALLTYPE GetHistogram(ZoltcamHistogramCallback callback, void* ctx) override;              \
  HRESULT STDMETHODCALLTYPE put_ExpoCallback(ZoltcamExpoCallback callback, void* ctx) override;               \
  HRESULT STDMETHODCALLTYPE get_AutoExpoEnable(int* enable) override;                                         \
  HRESULT STDMETHODCALLTYPE put_AutoExpoEnable(int enable) override;                                          \
  HRESULT STDMETHODCALLTYPE get_AutoExpoTarget(unsigned short* target) override;                              \
  HRESULT STDMETHODCALLTYPE put_AutoExpoTarget(unsigned short target) override;                               \
  HRESULT STDMETHODCALLTYPE AwbGainOnePush(ZoltcamGainCallback callback, void* ctx) override;                 \
  HRESULT STDMETHODCALLTYPE put_AutoRect(RECT* rect) override;                                                \
  HRESULT STDMETHODCALLTYPE get_AutoRect(RECT* rect) override;                                                \
  HRESULT STDMETHODCALLTYPE put_BlinkRect(int on) override;                                                   \
  HRESULT STDMETHODCALLTYPE get_BlinkRect(int* on) override;                                                  \
  HRESULT STDMETHODCALLTYPE put_VignetEnable(int on) override;                                                \
  HRESULT STDMETHODCALLTYPE get_VignetEnable(int* on) override;                                               \
  HRESULT STDMETHODCALLTYPE put_VignetAmount(double amount) override;                                         \
  HRESULT STDMETHODCALLTYPE get_VignetAmount(double* amount) override;                                        \
  HRESULT STDMETHODCALLTYPE put_VignetMidPoint(double mid) override;                                          \
  HRESULT STDMETHODCALLTYPE get_VignetMidPoint(double* mid) override;                                         \
  HRESULT STDMETHODCALLTYPE put_WhiteBalanceGain(int gains[3]) override;                                      \
  HRESULT STDMETHODCALLTYPE get_WhiteBalanceGain(int gains[3]) override;                                      \
  HRESULT STDMETHODCALLTYPE put_Hue(int hue) override;                                                        \
  HRESULT STDMETHODCALLTYPE get_Hue(int* hue) override;                                                       \
  HRESULT STDMETHODCALLTYPE put_Saturation(int saturation) override;                                          \
  HRESULT STDMETHODCALLTYPE get_Saturation(int* saturation) override;                                         \
  HRESULT STDMETHODCALLTYPE put_Brightness(int brightness) override;                                          \
  HRESULT STDMETHODCALLTYPE get_Brightness(int* brightness) override;                                         \
  HRESULT STDMETHODCALLTYPE get_ExpoTime(unsigned* microseconds) override;                                    \
  HRESULT STDMETHODCALLTYPE put_ExpoTime(unsigned microseconds) override;                                     \
  HRESULT STDMETHODCALLTYPE get_ExpoAGain(unsigned short* percent) override;                                  \
  HRESULT STDMETHODCALLTYPE put_ExpoAGain(unsigned short percent) override;                                   \
  HRESULT STDMETHODCALLTYPE put_LevelRange(unsigned short low[4], unsigned short high[4]) override;           \
  HRESULT STDMETHODCALLTYPE get_LevelRange(unsigned short low[4], unsigned short high[4]) override;           \
  HRESULT STDMETHODCALLTYPE get_Contrast(int* contrast) override;                                             \
  HRESULT STDMETHODCALLTYPE put_Contrast(int contrast) override;                                              \
  HRESULT STDMETHODCALLTYPE get_Gamma(int* gamma) override;                                                   \
  HRESULT STDMETHODCALLTYPE put_Gamma(int gamma) override;                                                    \
  HRESULT STDMETHODCALLTYPE get_Chrome(int* mono) override;                                                   \
  HRESULT STDMETHODCALLTYPE put_Chrome(int mono) override;                                                    \
  HRESULT STDMETHODCALLTYPE get_VFlip(int* on) override;                                                      \
  HRESULT STDMETHODCALLTYPE put_VFlip(int on) override;                                                       \
  HRESULT STDMETHODCALLTYPE get_HFlip(int* on) override;                                                      \
  HRESULT STDMETHODCALLTYPE put_HFlip(int on) override;                                                       \
  HRESULT STDMETHODCALLTYPE put_Speed(unsigned short level) override;                                         \
  HRESULT STDMETHODCALLTYPE get_Speed(unsigned short* level) override;                                        \
  unsigned STDMETHODCALLTYPE get_MaxSpeed() override;                                                         \
  HRESULT STDMETHODCALLTYPE put_HZ(int hz) override;                                                          \
  HRESULT STDMETHODCALLTYPE get_HZ(int* hz) override;                                                         \
  HRESULT STDMETHODCALLTYPE put_Skip(int skip) override;                                                      \
  HRESULT STDMETHODCALLTYPE get_Skip(int* skip) override;                                                     \
  HRESULT STDMETHODCALLTYPE put_ChromeCallback(ZoltcamChromeCallback callback, void* ctx) override;           \
  HRESULT STDMETHODCALLTYPE get_ExpTimeRange(unsigned* min, unsigned* max, unsigned* def) override;           \
  HRESULT STDMETHODCALLTYPE get_ExpoAGainRange(unsigned short* min, unsigned short* max, unsigned short* def) \
      override;                                                                                               \
  unsigned STDMETHODCALLTYPE get_ResolutionNumber() override;                                                 \
  HRESULT STDMETHODCALLTYPE get_Resolution(unsigned index, int* width, int* height) override;                 \
  HRESULT STDMETHODCALLTYPE put_TempTint(int temp, int tint) override;                                        \
  HRESULT STDMETHODCALLTYPE get_TempTint(int* temp, int* tint) override;                                      \
  HRESULT STDMETHODCALLTYPE put_VignetAmountInt(int amount) override;                                         \
  HRESULT STDMETHODCALLTYPE get_VignetAmountInt(int* amount) override;                                        \
  HRESULT STDMETHODCALLTYPE put_VignetMidPointInt(int mid) override;                                          \
  HRESULT STDMETHODCALLTYPE get_VignetMidPointInt(int* mid) override;                                         \
  HRESULT STDMETHODCALLTYPE AwbTempTintOnePush(ZoltcamTempTintCallback callback, void* ctx) override;         \
  HRESULT STDMETHODCALLTYPE put_AWBRect(RECT* rect) override;                                                 \
  HRESULT STDMETHODCALLTYPE get_AWBRect(RECT* rect) override;                                                 \
  HRESULT STDMETHODCALLTYPE put_AERect(RECT* rect) override;                                                  \
  HRESULT STDMETHODCALLTYPE get_AERect(RECT* rect) override;                                                  \
  unsigned STDMETHODCALLTYPE get_MonoMode() override;                                                         \
  HRESULT STDMETHODCALLTYPE put_AutoExpoLimit(unsigned max_time, unsigned short max_gain) override;           \
  HRESULT STDMETHODCALLTYPE get_RealExpoTime(unsigned* microseconds) override;                                \
  unsigned STDMETHODCALLTYPE get_MaxBitDepth() override;                                                      \
  HRESULT STDMETHODCALLTYPE get_BitDepth(int* high) override;                                                 \
  HRESULT STDMETHODCALLTYPE put_BitDepth(int high) override;                                                  \
  HRESULT STDMETHODCALLTYPE get_Temperature(short* tenths) override;                                          \
  HRESULT STDMETHODCALLTYPE put_Temperature(short tenths) override;                                           \
  HRESULT STDMETHODCALLTYPE put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) override;        \
  HRESULT STDMETHODCALLTYPE get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height) override;    \
  HRESULT STDMETHODCALLTYPE get_Fan(int* speed) override;                                                     \
  HRESULT STDMETHODCALLTYPE put_Fan(int speed) override;                                                      \
  HRESULT STDMETHODCALLTYPE get_Tec(int* on) override;                                                        \
  HRESULT STDMETHODCALLTYPE put_Tec(int on) override;                                                         \
  HRESULT STDMETHODCALLTYPE get_ResolutionRatio(unsigned index, int* num, int* den) override;                 \
  HRESULT STDMETHODCALLTYPE get_TecTarget(int* tenths) override;                                              \
  HRESULT STDMETHODCALLTYPE put_TecTarget(int tenths) override;                                               \
  unsigned STDMETHODCALLTYPE get_BoardType() override;                                                        \
  HRESULT STDMETHODCALLTYPE get_PixelSize(unsigned index, float* x, float* y) override;                       \
  unsigned STDMETHODCALLTYPE get_FanMaxSpeed() override;                                                      \
  HRESULT STDMETHODCALLTYPE get_FrameRate(unsigned* frames, unsigned* time, unsigned* total_frames) override;

// The camera object's table continues after IZoltcam with its internal operations (no IID of their
// own), then its destructor. The application calls only get_RawFormat (slot 123) through it.
struct ZoltcamImplBase : public IZoltcam {
  // The three delivery callbacks share ctx, while the event callback has its own event_ctx. window
  // and message give the other route for the same event codes: a posted message is handled on the
  // thread that owns the window, whereas a callback runs on a driver thread. That difference
  // decides what locking the client needs.
  virtual HRESULT STDMETHODCALLTYPE StartCapture(ZoltcamDataCallback data, ZoltcamDataExCallback data_ex,
                                                 ZoltcamBufferCallback buffers, void* ctx,
                                                 ZoltcamStreamEventCallback event, void* event_ctx, HWND window,
                                                 UINT message, int hold) = 0;   // slot 93
  // A separate step from Close, which is the call that ends the object.
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
  // Since Release does not destroy the object, this is its owner's way to end it; pointers to it
  // are not to be used afterwards.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // The index is a signed int here, while put_eSize takes an unsigned one.
  virtual HRESULT STDMETHODCALLTYPE Snap(int resolution_index) = 0;
  // The count is an unsigned short, so a larger number is cut: 65537 arrives as 1.
  virtual HRESULT STDMETHODCALLTYPE Trigger(unsigned short count) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDeliveryMode(int held) = 0;
  virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
  // No buffer size is passed, so the callee cannot check it: the buffer must already suit the
  // image size and the requested bits. Width and height are outputs.
  virtual HRESULT STDMETHODCALLTYPE PullImage(void* buffer, int bits, int* width, int* height) = 0;   // 100
  virtual HRESULT STDMETHODCALLTYPE PullStillImage(void* buffer, int bits, int* width, int* height) = 0;
  // Unlike the pull methods, this one is told the size of the buffer. It does not return the
  // dimensions, which is why get_WaitFrameSize exists.
  virtual HRESULT STDMETHODCALLTYPE WaitFrame(void* buffer, int size, HANDLE event) = 0;
  // Like WaitFrame it takes the buffer size. The handle is an event for breaking off the wait, so
  // another thread can end the call by signalling it.
  virtual HRESULT STDMETHODCALLTYPE CaptureStill(void* buffer, int size, HANDLE abort_event) = 0;
  // Gives out a queue entry with its pointer in place of copying pixels into a buffer of the
  // caller; stills have their own call next.
  virtual HRESULT STDMETHODCALLTYPE PullImageRecord(QueuedImage* record) = 0;
  virtual HRESULT STDMETHODCALLTYPE PullStillImageRecord(QueuedImage* record) = 0;
  // Together with FreeImageRecord, the way to give a record up. The argument is const, so the
  // caller's copy is not cleared and still holds the old pointer; drop it after the call.
  virtual HRESULT STDMETHODCALLTYPE ReturnImageRecord(const QueuedImage* record) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeImageRecord(const QueuedImage* record) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LatestOnly(int on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LatestOnly(int* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ProcessMode(int mode) = 0;   // slot 110
  virtual HRESULT STDMETHODCALLTYPE get_ProcessMode(int* mode) = 0;
  // Width and height of the image the last WaitFrame on this thread's stream delivered (a region or
  // resolution change reaches a pull client with the first frame of the new size).
  virtual HRESULT STDMETHODCALLTYPE get_WaitFrameSize(int* width, int* height) = 0;   // slot 112
  // Holds the place of slot 113. Without it the methods below would move up by one and
  // get_RawFormat would be found at 122 instead of 123.
  virtual HRESULT STDMETHODCALLTYPE Reserved113() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Negative(int on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Negative(int* on) = 0;
  // Page, register and value are 16 bits each. The table has no matching register read.
  virtual HRESULT STDMETHODCALLTYPE WriteDeviceRegister(unsigned short page, unsigned short reg,
                                                        unsigned short value) = 0;
  // A numbered option with an int value, so a new option needs no new slot.
  virtual HRESULT STDMETHODCALLTYPE put_Option(unsigned option, int value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Option(unsigned option, int* value) = 0;
  // Addressed access with a length; the device data calls after it take no address. Both kinds use
  // a signed length, which the caller must keep from going negative.
  virtual HRESULT STDMETHODCALLTYPE ReadDeviceMemory(unsigned address, void* buffer, int length) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteDeviceMemory(unsigned address, const void* data, int length) = 0;   // 120
  virtual HRESULT STDMETHODCALLTYPE ReadDeviceData(void* buffer, int length) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteDeviceData(const void* data, int length) = 0;
  // The application relies on slot 123. The code packs four letters with the first in the lowest
  // byte, the way bayer_memory_rows takes them apart: "GBRG" is 0x47524247.
  virtual HRESULT STDMETHODCALLTYPE get_RawFormat(DWORD* fourcc, int* bits) = 0;
  // Nine doubles are written, so the caller's array must hold a full 3 x 3 matrix.
  virtual HRESULT STDMETHODCALLTYPE get_SensorColorMatrix(double matrix[9]) = 0;
  // Three unsigned values, while get_WhiteBalanceGain fills ints; the arrays are separate types.
  virtual HRESULT STDMETHODCALLTYPE get_SensorWbGains(unsigned gains[3]) = 0;
  // Registers a per-frame tap with its own context, apart from the one shared by StartCapture's
  // delivery callbacks.
  virtual HRESULT STDMETHODCALLTYPE put_RawFrameCallback(ZoltcamRawFrameCallback callback, void* ctx) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DepthHistogramCallback(ZoltcamDepthHistogramCallback callback,
                                                               void* ctx) = 0;
  // Takes a function that turns the raw mosaic into rgb; see the input and output roles in the
  // callback's type.
  virtual HRESULT STDMETHODCALLTYPE put_DemosaicCallback(ZoltcamDemosaicCallback callback, void* ctx) = 0;
  // Direction is unsigned and the time signed here, the opposite of IZoltcamST4. A class that
  // implements both needs two overloads, because one function cannot override the two.
  virtual HRESULT STDMETHODCALLTYPE ST4PlusGuide(unsigned direction, int milliseconds) = 0;
  // The state is the result code itself, as there is no output argument. The signature equals the
  // one in IZoltcamST4, so one override can serve both tables.
  virtual HRESULT STDMETHODCALLTYPE ST4PlusGuideState() = 0;   // slot 130
  virtual HRESULT STDMETHODCALLTYPE SuspendFrameLimit(int on) = 0;
  // Declared last so that it adds its table entry after slot 131 and leaves the numbers above
  // alone. IZoltcam has no virtual destructor, so the object must not be deleted through an
  // IZoltcam pointer.
  virtual ~ZoltcamImplBase() = default;
};

// The camera object behind a camera handle: the handle itself, or the object the capture filter's face
// of a camera hands out (not reference counted, valid while the filter holds its camera). Only the
// object carries the internal operations after the IZoltcam table.
inline ZoltcamImplBase* CameraObjectOf(IZoltcam* camera) {
  // No camera gives no object, so a caller can pass a handle it has not checked and test the
  // result.
  if (camera == nullptr) return nullptr;
  void* object = nullptr;
  if (SUCCEEDED(camera->QueryInterface(IID_ZoltcamCameraObject, &object)) && object != nullptr) {
    // Balances the query in form. The object does not count references, so the pointer stays valid
    // for the return below.
    static_cast<IUnknown*>(object)->Release();
    // The void pointer is read back as IUnknown and then stepped down the inheritance chain. An
    // implementer must therefore hand out the IUnknown that is the base of its IZoltcam part; one
    // taken from another interface of the same object would make these casts point to the wrong
    // place.
    return static_cast<ZoltcamImplBase*>(static_cast<IZoltcam*>(static_cast<IUnknown*>(object)));
  }
  // The query was refused, so the handle is taken to be the object itself. The cast is unchecked:
  // an IZoltcam that is not a ZoltcamImplBase has to answer the query above.
  return static_cast<ZoltcamImplBase*>(camera);
}

// Mirrors the size and resolution methods of IZoltcam for stills, with a count and a list of its
// own. An index valid for the video sizes need not be valid here.
struct IZoltcamStillImage : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_StillSize(int width, int height) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StillSize(int* width, int* height) = 0;
  // The index refers to the list read by get_StillResolution and is bounded by
  // get_StillResolutionNumber.
  virtual HRESULT STDMETHODCALLTYPE put_eStillSize(unsigned index) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_eStillSize(unsigned* index) = 0;
  virtual unsigned STDMETHODCALLTYPE get_StillResolutionNumber() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StillResolution(unsigned index, int* width, int* height) = 0;
};

// Likewise for IZoltcamStillImage, IZoltcamInternal and IZoltcamPgt.
#define ZOLTCAM_STILLIMAGE_OVERRIDES                                         \
  HRESULT STDMETHODCALLTYPE put_StillSize(int width, int height) override;   \
  HRESULT STDMETHODCALLTYPE get_StillSize(int* width, int* height) override; \
  HRESULT STDMETHODCALLTYPE put_eStillSize(unsigned index) override;         \
  HRESULT STDMETHODCALLTYPE get_eStillSize(unsigned* index) override;        \
  unsigned STDMETHODCALLTYPE get_StillResolutionNumber() override;           \
  HRESULT STDMETHODCALLTYPE get_StillResolution(unsigned index, int* width, int* height) override;

struct IZoltcamSerialNumber : public IUnknown {
  // The buffer holds 32 characters including the null, so at most 31 of text; the size is not
  // passed and cannot be checked.
  virtual HRESULT STDMETHODCALLTYPE get_SerialNumber(char text[32]) = 0;
  // The display name of the camera list (at most 63 characters); the camera object answers E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE get_Name(char* text) = 0;
};

// Operations beyond the main table that a client has to query for. The first three methods return
// plain numbers, the other three result codes.
struct IZoltcamInternal : public IUnknown {
  virtual unsigned STDMETHODCALLTYPE get_GrabState() = 0;
  virtual unsigned STDMETHODCALLTYPE get_MaxFrameRate() = 0;
  // The same limit for a chosen resolution index, so a client can compare sizes without switching
  // to them.
  virtual unsigned STDMETHODCALLTYPE get_MaxFrameRateOf(unsigned index) = 0;
  // GetHistogram with an added mode, reporting through the same callback type.
  virtual HRESULT STDMETHODCALLTYPE GetHistogramEx(ZoltcamHistogramCallback callback, void* ctx, int mode) = 0;
  // The first argument selects which exposure time is meant; get_ModeExpoTime needs the same value
  // to read it back.
  virtual HRESULT STDMETHODCALLTYPE put_ModeExpoTime(int trigger, unsigned microseconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ModeExpoTime(int trigger, unsigned* microseconds) = 0;
};

// A class that uses this macro fails to compile when a signature here drifts from the interface,
// because of override. A line left out is found later, when the class turns out to be abstract.
#define ZOLTCAM_INTERNAL_OVERRIDES                                                                           \
  unsigned STDMETHODCALLTYPE get_GrabState() override;                                                       \
  unsigned STDMETHODCALLTYPE get_MaxFrameRate() override;                                                    \
  unsigned STDMETHODCALLTYPE get_MaxFrameRateOf(unsigned index) override;                                    \
  HRESULT STDMETHODCALLTYPE GetHistogramEx(ZoltcamHistogramCallback callback, void* ctx, int mode) override; \
  HRESULT STDMETHODCALLTYPE put_ModeExpoTime(int trigger, unsigned microseconds) override;                   \
  HRESULT STDMETHODCALLTYPE get_ModeExpoTime(int trigger, unsigned* microseconds) override;

struct IZoltcamProcessFlag : public IUnknown {
  // Takes the whole word of flags and has no mask argument. To change one flag, read the word,
  // alter the bit and write it back.
  virtual HRESULT STDMETHODCALLTYPE put_ProcessFlag(int flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFlag(int* flags) = 0;
};

// A list of saved parameter groups addressed by position. Save takes a name, while Load and
// Overwrite take an index, which should be below get_Count.
struct IZoltcamPgt : public IUnknown {
  virtual unsigned STDMETHODCALLTYPE get_Count() = 0;
  // Room for 32 wide characters with the null, which is 64 bytes on Windows.
  virtual HRESULT STDMETHODCALLTYPE get_ModelName(WCHAR name[32]) = 0;
  // The caller provides the entry that is filled in.
  virtual HRESULT STDMETHODCALLTYPE get_Group(unsigned index, ParameterGroupEntry* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(const WCHAR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(unsigned index) = 0;
  virtual HRESULT STDMETHODCALLTYPE Overwrite(unsigned index) = 0;
  // Takes an array with its length; groups must point to at least count entries.
  virtual HRESULT STDMETHODCALLTYPE put_Groups(const ParameterGroupEntry* groups, unsigned count) = 0;
};

// Must list the same seven methods as the interface above; see ZOLTCAM_INTERNAL_OVERRIDES for how
// a mismatch shows.
#define ZOLTCAM_PGT_OVERRIDES                                                             \
  unsigned STDMETHODCALLTYPE get_Count() override;                                        \
  HRESULT STDMETHODCALLTYPE get_ModelName(WCHAR name[32]) override;                       \
  HRESULT STDMETHODCALLTYPE get_Group(unsigned index, ParameterGroupEntry* out) override; \
  HRESULT STDMETHODCALLTYPE Save(const WCHAR* name) override;                             \
  HRESULT STDMETHODCALLTYPE Load(unsigned index) override;                                \
  HRESULT STDMETHODCALLTYPE Overwrite(unsigned index) override;                           \
  HRESULT STDMETHODCALLTYPE put_Groups(const ParameterGroupEntry* groups, unsigned count) override;

// A second event channel beside StartCapture's: the callback is registered once, and codes are
// then switched on, switched off and acknowledged one by one.
struct IZoltcamInternalInternal : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_EventCallback(ZoltcamEventCallback callback, void* ctx) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableEvent(int code) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisableEvent(int code) = 0;
  virtual HRESULT STDMETHODCALLTYPE AckEvent(int code) = 0;
  // Hands back a pointer to a const descriptor, not a copy, so the caller must neither change nor
  // free it.
  virtual HRESULT STDMETHODCALLTYPE get_ModelInfo(const ModelDescriptor** out) = 0;
};

// Dark-field correction: capture or import an image, then switch the correction on. The two state
// questions return plain numbers, the remaining methods result codes.
struct IDfc : public IUnknown {
  virtual unsigned STDMETHODCALLTYPE get_Enable() = 0;
  virtual unsigned STDMETHODCALLTYPE IsValid() = 0;
  // Progress and result use the same callback; a null image marks progress, so the client must
  // test it before reading pixels.
  virtual HRESULT STDMETHODCALLTYPE Capture(unsigned count, ZoltcamDfcCallback callback, void* ctx) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Enable(int on) = 0;
  // The pointer carries no size, so width and height must describe the image exactly. No row
  // length or depth can be given.
  virtual HRESULT STDMETHODCALLTYPE Import(const void* image, int width, int height) = 0;
  // The address is an output, and the dimensions come with it because the buffer does not describe
  // itself.
  virtual HRESULT STDMETHODCALLTYPE Export(void** image, int* width, int* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Size(int width, int height) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveFile(const WCHAR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadFile(const WCHAR* path) = 0;
};

struct IZoltcamVersion : public IUnknown {
  // 16 characters with the null, so at most 15 of text.
  virtual HRESULT STDMETHODCALLTYPE get_FwVersion(char text[16]) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HwVersion(char text[16]) = 0;
  // Room for eight characters and the null; a longer form would run past the caller's array.
  virtual HRESULT STDMETHODCALLTYPE get_ProductionDate(char text[9]) = 0;
};

struct IZoltcamST4 : public IUnknown {
  // Signed direction and unsigned time, the reverse of slot 129 in ZoltcamImplBase, so a class
  // that forwards one to the other has to convert both arguments.
  virtual HRESULT STDMETHODCALLTYPE ST4PlusGuide(int direction, unsigned milliseconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE ST4PlusGuideState() = 0;
};

struct IZoltcamIndex : public IUnknown {   // filter and pins only
  // Slot 3, ahead of the setter in slot 4.
  virtual HRESULT STDMETHODCALLTYPE get_Index(int* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Index(int index) = 0;
};
