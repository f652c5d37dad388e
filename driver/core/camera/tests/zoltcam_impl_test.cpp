// The camera object against a recording fake transport: identities and lifetime, then each group of
// control operations with its ranges, errors and fallbacks.
#include "driver/core/camera/zoltcam_impl.h"

#include <vector>

#include "driver/core/camera/registry_settings.h"
#include "driver/core/camera/tests/fake_transport.h"
#include "tests/support/win_gtest.h"

namespace {

// The smallest model that the camera template accepts: two resolutions, speeds 0 to 2, and narrow
// exposure and gain ranges. The expected numbers in the tests below are derived from these
// constants, so changing one changes the tests that quote it.
struct ReferenceModel {
  static constexpr char16_t kProductName[] = u"DuskroverM7";
  static constexpr unsigned PreviewCount = 2, StillCount = 2, MaxSpeed = 2;
  // Each entry is width, height and a pixel ratio given as numerator and denominator. The second
  // entry's ratio of 2 to 1 is what doubles its reported pixel size, from 3.75 to 7.5.
  static constexpr ResolutionEntry kResolutions[] = {{1920, 1200, 1, 1}, {960, 600, 2, 1}};
  static constexpr unsigned kMaxFrameRate[] = {60, 120};
  static constexpr float kPixelWidth = 3.75f, kPixelHeight = 3.75f;
  static constexpr uint32_t kExpoMin = 244, kExpoMax = 2000000, kExpoDefault = 94000;
  static constexpr uint16_t kGainMin = 100, kGainMax = 5000, kGainDefault = 100;
  // Each row sums to 1 (1.5 - 0.3 - 0.2, for instance), so a grey pixel stays grey when the matrix
  // is applied.
  static constexpr double kColorMatrix[9] = {1.5, -0.3, -0.2, -0.2, 1.4, -0.2, -0.1, -0.4, 1.5};
  static constexpr unsigned kWbMultipliers[3] = {425, 256, 433};
};
using Camera = ZoltcamImpl<ReferenceModel>;

// The counts and the highest speed repeat those of ReferenceModel, because the template and the
// descriptor describe the same model. Only the flags vary between tests, and they decide which
// features the camera grants.
ModelDescriptor Descriptor(uint32_t flags) {
  ModelDescriptor d{};
  d.productName = u"DuskroverM7";
  d.flags = flags;
  d.maxSpeed = 2;
  d.previewResolutionCount = 2;
  d.stillResolutionCount = 2;
  return d;
}

// The camera appends a backslash and the product name to this base. Tests that look at the key
// directly therefore open it with DuskroverM7 at the end.
const char16_t kBase[] = u"Software\\ZoltviewTests\\camera";

class CameraTest : public ::testing::Test {
 protected:
  // The empty base means no settings key: nothing is read at construction or written at the end.
  // Tests that need persistence call Make again with kBase.
  void SetUp() override { Make(MODELFLAG_CMOS | MODELFLAG_USB30 | MODELFLAG_ST4 | MODELFLAG_BITDEPTH12, u""); }
  // The camera is closed before the tree is deleted, because a camera with a key writes its
  // resolution indexes when it is destroyed. In the other order those writes would come after the
  // cleanup.
  void TearDown() override {
    if (camera_) camera_->Close();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZoltviewTests");
  }
  // Replaces the camera under test. The old one is closed before descriptor_ is overwritten, since
  // a camera keeps a pointer to its descriptor, and before the new one is built, so indexes saved
  // in a shared key are there to be read.
  void Make(uint32_t flags, const std::u16string& base, bool tempTint = true) {
    if (camera_) camera_->Close();
    descriptor_ = Descriptor(flags);
    auto transport = std::make_unique<FakeTransport>();
    // The raw pointer is taken before ownership moves into the camera. It stays valid only as long
    // as that camera does, so after Make a test has to go through fake_ again and not through a
    // saved copy.
    fake_ = transport.get();
    camera_ = new Camera(&descriptor_, base, tempTint, std::move(transport));
  }
  ModelDescriptor descriptor_{};
  Camera* camera_ = nullptr;
  FakeTransport* fake_ = nullptr;
};

// The interfaces are parts of one object with a fixed count: AddRef and Release both report 2, and
// only Close ends the object. That is why the tests in this file query interfaces and do not
// release them.
TEST_F(CameraTest, AnswersItsInterfacesWithoutCounting) {
  const IID* ids[] = {&IID_IZoltcamStillImage,
                      &IID_IZoltcamSerialNumber,
                      &IID_IZoltcamInternal,
                      &IID_IZoltcamProcessFlag,
                      &IID_IZoltcamPgt,
                      &IID_IZoltcamInternalInternal,
                      &IID_IDfc,
                      &IID_IZoltcamVersion,
                      &IID_IZoltcamST4};
  void* unknown = nullptr;
  void* main = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcam, &main), S_OK);
  // COM identity: asking for IUnknown has to give the same pointer as the main interface, because
  // clients compare IUnknown pointers to tell whether two interfaces belong to one object.
  EXPECT_EQ(unknown, main);
  for (const IID* iid : ids) {
    IUnknown* sub = nullptr;
    ASSERT_EQ(camera_->QueryInterface(*iid, reinterpret_cast<void**>(&sub)), S_OK);
    ASSERT_NE(sub, nullptr);
    void* back = nullptr;
    // Going back from a part to the main interface must end at the same address, so each part has
    // to pass its queries on to the camera that owns it.
    EXPECT_EQ(sub->QueryInterface(IID_IZoltcam, &back), S_OK);
    EXPECT_EQ(back, main);
    EXPECT_EQ(sub->Release(), 2u);
  }
  // The output starts as a non-null value, so the test can see that a failed query clears it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(camera_->QueryInterface(IID_IZoltcamIndex, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(camera_->QueryInterface(IID_IZoltcam, nullptr), E_POINTER);
  // Five releases without a matching AddRef would destroy an object that counts. Here the camera
  // is still usable on the next line.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(camera_->Release(), 2u);
  EXPECT_EQ(camera_->AddRef(), 2u);
}

TEST_F(CameraTest, ResolutionOperations) {
  struct Case {
    int w, h;
    HRESULT hr;
    unsigned index;
  };
  // The cases run on one camera and build on each other. A zero matches anything, so 0x600 selects
  // index 1, but 0x0 is refused. 640x480 matches no entry and leaves index 1 from the case before
  // it.
  for (const Case& c : {Case{0, 0, E_INVALIDARG, 0}, Case{1920, 0, S_OK, 0}, Case{0, 600, S_OK, 1},
                        Case{960, 600, S_OK, 1}, Case{640, 480, E_INVALIDARG, 1}, Case{1920, 1200, S_OK, 0}}) {
    EXPECT_EQ(camera_->put_Size(c.w, c.h), c.hr) << c.w << "x" << c.h;
    // 9 is no valid index, so a getter that wrote nothing would be noticed.
    unsigned index = 9;
    camera_->get_eSize(&index);
    EXPECT_EQ(index, c.index) << c.w << "x" << c.h;
  }
  EXPECT_EQ(camera_->put_eSize(2), E_INVALIDARG);
  EXPECT_EQ(camera_->get_ResolutionNumber(), 2u);
  int w = 0, h = 0, n = 0, d = 0;
  EXPECT_EQ(camera_->get_Resolution(1, &w, &h), S_OK);
  // Both numbers are packed into one so that a single check covers them: 960 * 10000 + 600 =
  // 9600600. The ratio below is packed the same way, 2 * 10 + 1 = 21.
  EXPECT_EQ(w * 10000 + h, 960 * 10000 + 600);
  EXPECT_EQ(camera_->get_Resolution(2, &w, &h), E_INVALIDARG);
  EXPECT_EQ(camera_->get_ResolutionRatio(1, &n, &d), S_OK);
  EXPECT_EQ(n * 10 + d, 21);
  float x = 0, y = 0;
  EXPECT_EQ(camera_->get_PixelSize(1, &x, &y), S_OK);
  EXPECT_FLOAT_EQ(x, 7.5f);
  EXPECT_FLOAT_EQ(y, 7.5f);
  // One null output is allowed, two are not, because the call would then have nothing to deliver.
  EXPECT_EQ(camera_->get_PixelSize(0, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(camera_->get_PixelSize(2, &x, &y), E_INVALIDARG);
}

TEST_F(CameraTest, RegionOfInterest) {
  struct Case {
    unsigned x, y, w, h;
    HRESULT hr;
    TransportRect rect;
  };
  // Regions are given from the bottom left and reach the transport as left, top, right, bottom
  // counted from the top. For (100, 200, 640, 480) at height 1200 the top is 1200 - 200 - 480 =
  // 520 and the bottom 1200 - 200 = 1000. All zeros, or the full frame, clear the region; an odd
  // x, a width of 14, a single zero size and 1910 + 16 > 1920 are refused.
  const Case cases[] = {
      {1, 0, 16, 16, E_INVALIDARG, {}},
      {2, 0, 16, 16, S_OK, {2, 1184, 18, 1200}},   // bottom row is H
      {0, 0, 0, 0, S_OK, {}},
      {0, 0, 14, 16, E_INVALIDARG, {}},
      {0, 0, 0, 16, E_INVALIDARG, {}},
      {1910, 0, 16, 16, E_INVALIDARG, {}},
      {100, 200, 640, 480, S_OK, {100, 520, 740, 1000}},
      {0, 0, 1920, 1200, S_OK, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera_->put_Roi(c.x, c.y, c.w, c.h), c.hr) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    // The rectangle is compared only for accepted calls; after a refusal the fake still holds the
    // one from an earlier case.
    if (c.hr == S_OK) {
      EXPECT_TRUE(fake_->roi == c.rect) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
  }
  camera_->put_Roi(100, 200, 640, 480);
  unsigned x, y, w, h;
  EXPECT_EQ(camera_->get_Roi(&x, &y, &w, &h), S_OK);
  // get_Roi answers in the caller's coordinates, so the values come back as they were put and not
  // as the flipped rectangle that the transport received.
  EXPECT_EQ(std::vector<unsigned>({x, y, w, h}), std::vector<unsigned>({100, 200, 640, 480}));
  EXPECT_EQ(camera_->get_Roi(nullptr, nullptr, nullptr, nullptr), S_OK);
  camera_->put_eSize(1);
  EXPECT_TRUE(fake_->roi == TransportRect{}) << "a new resolution clears the region";
}

TEST_F(CameraTest, ExposureAndGain) {
  // Each pair lies on one side of a limit, so the table fixes both ends of the range as inclusive:
  // 244 and 2000000 pass, 243 and 2000001 do not.
  const std::pair<unsigned, HRESULT> times[] = {
      {243, E_INVALIDARG}, {244, S_OK}, {2000000, S_OK}, {2000001, E_INVALIDARG}};
  for (const auto& [us, hr] : times) EXPECT_EQ(camera_->put_ExpoTime(us), hr) << us;
  const std::pair<unsigned short, HRESULT> gains[] = {
      {0, E_INVALIDARG}, {99, E_INVALIDARG}, {100, S_OK}, {5000, S_OK}, {5001, E_INVALIDARG}};
  for (const auto& [g, hr] : gains) EXPECT_EQ(camera_->put_ExpoAGain(g), hr) << g;
  // Only accepted values were recorded. A refused gain or exposure must fail before anything is
  // sent to the sensor.
  EXPECT_EQ(fake_->gains, (std::vector<uint16_t>{100, 5000}));
  EXPECT_EQ(fake_->exposures.size(), 2u);
  unsigned short g = 0;
  EXPECT_EQ(camera_->get_ExpoAGain(&g), S_OK);
  EXPECT_EQ(g, 5000);
  unsigned min, max, def;
  camera_->get_ExpTimeRange(&min, &max, &def);
  EXPECT_EQ(std::vector<unsigned>({min, max, def}), std::vector<unsigned>({244, 2000000, 94000}));
  // The target range is 16 to 220, both inclusive. It is a fixed range, not one taken from the
  // model constants.
  const std::pair<unsigned short, HRESULT> targets[] = {
      {15, E_INVALIDARG}, {221, E_INVALIDARG}, {220, S_OK}, {16, S_OK}};
  for (const auto& [t, hr] : targets) EXPECT_EQ(camera_->put_AutoExpoTarget(t), hr) << t;
  EXPECT_EQ(camera_->put_HZ(3), E_INVALIDARG);
  EXPECT_EQ(camera_->put_HZ(1), S_OK);
}

TEST_F(CameraTest, AutoExposureLimitsStartAtTheirDefaultsAndSurviveNewProcessors) {
  // Reads the limits from the camera itself, so the checks below can be repeated after each step
  // that replaces the processor behind it.
  const auto limits = [&] {
    return std::make_pair(camera_->AutoExposureTimeLimit(), camera_->AutoExposureGainLimit());
  };
  using Limits = std::pair<uint32_t, uint16_t>;
  EXPECT_EQ(limits(), Limits(350000, 500)) << "a new camera";
  // A resolution change builds a new processor, which starts with limits of its own. The camera
  // has to apply its stored pair again for the values to stay the same.
  ASSERT_EQ(camera_->put_eSize(1), S_OK);
  EXPECT_EQ(limits(), Limits(350000, 500)) << "a new resolution";
  struct Case {
    unsigned time;
    unsigned short gain;
    Limits after;
  };
  // The cases accumulate: after (0, 0) the pair from the first case still stands, and (100000, 0)
  // lowers the time while the gain stays at 900. Both 9000000 and 9000 exceed the model and end at
  // 2000000 and 5000.
  const Case cases[] = {{800000, 900, {800000, 900}},
                        {0, 0, {800000, 900}},               // 0 leaves a limit as it is
                        {100000, 0, {100000, 900}},          // lower
                        {9000000, 9000, {2000000, 5000}}};   // capped at the model's maxima
  for (const Case& c : cases) {
    EXPECT_EQ(camera_->put_AutoExpoLimit(c.time, c.gain), S_OK);
    EXPECT_EQ(limits(), c.after) << c.time << " " << c.gain;
  }
  ASSERT_EQ(camera_->put_AutoExpoLimit(600000, 700), S_OK);
  ASSERT_EQ(camera_->put_eSize(0), S_OK);
  EXPECT_EQ(limits(), Limits(600000, 700)) << "after a resolution change";
  // Option 6 swaps the 8-bit processor for a 16-bit one and back. These are two separate creation
  // paths, so the limits are checked after each.
  ASSERT_EQ(camera_->put_Option(6, 1), S_OK);
  EXPECT_EQ(limits(), Limits(600000, 700)) << "after the switch to 16 bits";
  ASSERT_EQ(camera_->put_Option(6, 0), S_OK);
  EXPECT_EQ(limits(), Limits(600000, 700)) << "after the switch back";
}

// A setting made while the device is closed is kept in the pipeline and reaches the sensor when the
// device comes up; the setter itself neither opens the device nor writes to it.
TEST_F(CameraTest, SettersOnAClosedDeviceNeitherOpenItNorWriteToIt) {
  using Setter = HRESULT (*)(Camera*);
  // The lambdas capture nothing, so they convert to the plain function pointer type Setter and can
  // sit in a table with their names.
  const std::pair<const char*, Setter> setters[] = {
      {"exposure", [](Camera* c) { return c->put_ExpoTime(50000); }},
      {"gain", [](Camera* c) { return c->put_ExpoAGain(300); }},
      {"anti-flicker", [](Camera* c) { return c->put_HZ(1); }},
      {"auto exposure", [](Camera* c) { return c->put_AutoExpoEnable(1); }},
      {"bit depth", [](Camera* c) { return c->put_Option(6, 1); }},
  };
  for (const auto& [name, set] : setters) {
    // A fresh camera for each setter keeps the call counts and recorded writes of one case out of
    // the next. The 12-bit flag is needed for the last case, as option 6 is refused on a model
    // without a bit depth flag.
    Make(MODELFLAG_CMOS | MODELFLAG_USB30 | MODELFLAG_BITDEPTH12, u"");
    fake_->open = false;
    EXPECT_EQ(set(camera_), S_OK) << name;
    // Zero calls shows that the setter did not try to open the device. Checking only the open
    // state would miss an attempt that failed.
    EXPECT_EQ(fake_->ensureCalls.load(), 0) << name;
    EXPECT_FALSE(fake_->open.load()) << name;
    EXPECT_TRUE(fake_->exposures.empty()) << name;
    EXPECT_TRUE(fake_->gains.empty()) << name;
    // Setting the bit depth checks whether the transport is ready and skips the board if not,
    // while the processor is swapped all the same.
    EXPECT_EQ(fake_->CountCalls("depth"), 0u) << name;
  }
}

TEST_F(CameraTest, ColourAndToneRanges) {
  using Put = HRESULT (STDMETHODCALLTYPE IZoltcam::*)(int);
  // The setters share one signature, so a member pointer lets a single loop test them all. The
  // calling convention is part of the pointer type and has to be spelled out in Put.
  struct Case {
    const char* name;
    Put put;
    int low, high;
  };
  const Case cases[] = {{"hue", &IZoltcam::put_Hue, -180, 180},
                        {"saturation", &IZoltcam::put_Saturation, 0, 255},
                        {"brightness", &IZoltcam::put_Brightness, -64, 64},
                        {"contrast", &IZoltcam::put_Contrast, -100, 100},
                        {"gamma", &IZoltcam::put_Gamma, 20, 180}};
  IZoltcam* cam = camera_;
  for (const Case& c : cases) {
    // Both refused values come first and the upper limit is set last, so every property is left at
    // its maximum. That is why saturation reads 255 after the loop.
    EXPECT_EQ((cam->*c.put)(c.low - 1), E_INVALIDARG) << c.name;
    EXPECT_EQ((cam->*c.put)(c.high + 1), E_INVALIDARG) << c.name;
    EXPECT_EQ((cam->*c.put)(c.low), S_OK) << c.name;
    EXPECT_EQ((cam->*c.put)(c.high), S_OK) << c.name;
  }
  int v = 0;
  EXPECT_EQ(cam->get_Saturation(&v), S_OK);
  EXPECT_EQ(v, 255);
  // The temperature alone decides this failure, as the same tint of 1000 is accepted with 6503 on
  // the next line.
  EXPECT_EQ(cam->put_TempTint(1999, 1000), E_INVALIDARG);
  EXPECT_EQ(cam->put_TempTint(6503, 1000), S_OK);
  int gains[3] = {0, 0, 0};
  EXPECT_EQ(cam->put_WhiteBalanceGain(gains), E_NOTIMPL) << "temperature/tint mode";
  EXPECT_EQ(cam->put_HFlip(1), S_OK);
  EXPECT_EQ(cam->get_HFlip(&v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cam->get_VFlip(&v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(cam->get_MonoMode(), 1u);

  // A monochrome camera in gain mode. The colour setters are refused by the model here, even for
  // values that are in range, and put_WhiteBalanceGain fails although the temperature and tint
  // mode is off.
  Make(MODELFLAG_CCD | MODELFLAG_MONO, u"", false);
  cam = camera_;
  EXPECT_EQ(cam->put_Hue(0), E_NOTIMPL);
  EXPECT_EQ(cam->put_Chrome(0), E_NOTIMPL);
  // S_FALSE counts as success in COM, and the value is still written: the getter reports 1 while
  // the setter reports E_NOTIMPL.
  EXPECT_EQ(cam->get_Chrome(&v), S_FALSE);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cam->get_MonoMode(), 0u);
  EXPECT_EQ(cam->put_WhiteBalanceGain(gains), E_NOTIMPL);
}

TEST_F(CameraTest, FeaturesTheModelDoesNotGrant) {
  short t = 0;
  int v = 0;
  // The default flags contain none of the cooling, fan or skip features, so these calls must
  // answer E_NOTIMPL and not deliver a made-up value.
  EXPECT_EQ(camera_->get_Temperature(&t), E_NOTIMPL);
  EXPECT_EQ(camera_->get_Fan(&v), E_NOTIMPL);
  EXPECT_EQ(camera_->get_Tec(&v), E_NOTIMPL);
  EXPECT_EQ(camera_->get_TecTarget(&v), E_NOTIMPL);
  EXPECT_EQ(camera_->put_Skip(1), E_NOTIMPL);
  EXPECT_EQ(camera_->Trigger(1), E_UNEXPECTED)
      << "the driver triggers this model itself, once started in a trigger mode";
  EXPECT_EQ(camera_->get_MaxBitDepth(), 12u);
  // The new flags grant cooling and skipping but name no bit depth, so the greatest depth falls
  // from 12 to 8. The target temperature reads -100 before anyone has set it.
  Make(MODELFLAG_TEC | MODELFLAG_BINSKIP, u"");
  EXPECT_EQ(camera_->get_TecTarget(&v), S_OK);
  EXPECT_EQ(v, -100);
  EXPECT_EQ(camera_->put_Skip(1), S_OK);
  EXPECT_EQ(camera_->get_MaxBitDepth(), 8u);
}

TEST_F(CameraTest, SpeedIsBoundedAndStored) {
  Make(MODELFLAG_CMOS, kBase);
  // A speed above the highest is lowered and not refused: 9 becomes 2, and the call still
  // succeeds.
  EXPECT_EQ(camera_->put_Speed(9), S_OK);
  unsigned short level = 0;
  EXPECT_EQ(camera_->get_Speed(&level), S_OK);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(camera_->get_MaxSpeed(), 2u);
}

TEST_F(CameraTest, ResolutionIndexesPersistInTheKey) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ZoltviewTests\\camera\\DuskroverM7", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The value has to be in the key before Make, because the camera reads its indexes only in the
  // constructor. With two resolutions, 7 is cut to the last index, 1.
  DWORD seven = 7;
  RegSetValueExW(key, L"PreviewSize", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4);
  RegCloseKey(key);
  Make(MODELFLAG_CMOS, kBase);
  unsigned index = 0;
  camera_->get_eSize(&index);
  EXPECT_EQ(index, 1u);
  camera_->put_eSize(0);
  // Close destroys the camera, and its destructor writes the indexes. The pointer is then cleared
  // so that TearDown does not close it a second time.
  camera_->Close();
  camera_ = nullptr;
  RegistrySettingsStore store(u"Software\\ZoltviewTests\\camera\\DuskroverM7");
  // 99 stands in for a missing value, so a stored 0 cannot be confused with nothing stored.
  EXPECT_EQ(store.read_dword("PreviewSize").value_or(99), 0u);
  EXPECT_EQ(store.read_dword("StillSize").value_or(99), 0u);
}

TEST_F(CameraTest, DeviceAccessAndGuidingAreBounded) {
  uint8_t buffer[8];
  // The length has to fit the 16-bit length field of a USB control transfer, so 65536 is the first
  // value that is too long. Zero and negative lengths are refused as well.
  const std::pair<int, HRESULT> lengths[] = {{0, E_INVALIDARG}, {-1, E_INVALIDARG}, {65536, E_INVALIDARG}, {8, S_OK}};
  for (const auto& [len, hr] : lengths) EXPECT_EQ(camera_->ReadDeviceMemory(0x1000, buffer, len), hr) << len;
  EXPECT_EQ(camera_->ReadDeviceData(nullptr, 4), E_POINTER);
  // Four lengths and a null buffer were tried, yet one request was recorded. The arguments are
  // checked before the transport is used.
  ASSERT_EQ(fake_->requests.size(), 1u);
  EXPECT_TRUE(fake_->requests[0].in);
  struct Guide {
    int direction, ms;
    HRESULT hr;
  };
  IZoltcamST4* st4 = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamST4, reinterpret_cast<void**>(&st4)), S_OK);
  // Directions 0 to 4 surround the accepted ones, and a duration of 0 is valid. The last case is
  // 1966080 ms, which is 65536 steps of 30 ms and so one step more than 16 bits can hold.
  for (const Guide& g :
       {Guide{1, 1000, S_OK}, Guide{4, 0, S_OK}, Guide{0, 0, E_INVALIDARG}, Guide{5, 10, E_INVALIDARG},
        Guide{107, 10, E_INVALIDARG}, Guide{-1, 10, E_INVALIDARG}, Guide{2, 65535 * 30 + 30, E_INVALIDARG}})
    EXPECT_EQ(st4->ST4PlusGuide(g.direction, static_cast<unsigned>(g.ms)), g.hr) << g.direction << " " << g.ms;
  EXPECT_EQ(fake_->guides.size(), 2u);
  // With the transport not ready the same valid length gives E_UNEXPECTED, which separates a
  // missing device from a bad argument.
  fake_->ready = false;
  EXPECT_EQ(camera_->ReadDeviceMemory(0, buffer, 8), E_UNEXPECTED);
}

TEST_F(CameraTest, FrameLimitOptions) {
  EXPECT_EQ(camera_->put_Option(17, 64), E_INVALIDARG);
  EXPECT_EQ(camera_->put_Option(17, 30), S_OK);
  int v = 0;
  EXPECT_EQ(camera_->get_Option(17, &v), S_OK);
  EXPECT_EQ(v, 30);
  camera_->SuspendFrameLimit(1);
  EXPECT_EQ(camera_->frameRate().SuspendCount(), 1u);
  camera_->SuspendFrameLimit(0);
  // One more resume than there were suspends. The count must stay at 0, because an unsigned count
  // that went below it would leave the limit suspended.
  camera_->SuspendFrameLimit(0);
  EXPECT_EQ(camera_->frameRate().SuspendCount(), 0u);
  unsigned frames;
  EXPECT_EQ(camera_->get_FrameRate(nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(camera_->get_FrameRate(&frames, nullptr, nullptr), S_OK);
}

TEST_F(CameraTest, ParameterGroupsThroughTheInterface) {
  Make(MODELFLAG_CMOS, kBase);
  IZoltcamPgt* pgt = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamPgt, reinterpret_cast<void**>(&pgt)), S_OK);
  WCHAR model[32];
  pgt->get_ModelName(model);
  EXPECT_EQ(lstrcmpW(model, L"DuskroverM7"), 0);
  camera_->put_Saturation(200);
  // Save returns its own negative codes and not an HRESULT: -2 for an empty name and -3 for a name
  // already in use. Neither adds a group, so the count below is 1.
  EXPECT_EQ(pgt->Save(L""), -2);
  EXPECT_EQ(pgt->Save(L"day"), 0);
  EXPECT_EQ(pgt->Save(L"day"), -3);
  EXPECT_EQ(pgt->get_Count(), 1u);
  ParameterGroupEntry g;
  pgt->get_Group(0, &g);
  EXPECT_EQ(g.saturation, 200);
  g.saturation = 300;      // stored as given, applied clamped
  g.analogGain = 0;        // would reach the sensor as log10(0)
  g.antiFlicker2 = 0x81;   // low 7 bits: 50 Hz
  EXPECT_EQ(pgt->put_Groups(&g, 1), 0);
  // Clearing the record leaves only the writes made by Load. The stored gain of 0 must arrive as
  // 100, the model's minimum.
  fake_->gains.clear();
  EXPECT_EQ(pgt->Load(0), S_OK);
  int v = 0;
  camera_->get_Saturation(&v);
  EXPECT_EQ(v, 255);
  camera_->get_HZ(&v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(fake_->gains, (std::vector<uint16_t>{100}));
  pgt->get_Group(0, &g);
  // Limits are applied while loading and not written back into the group, so the 300 put in above
  // is still there.
  EXPECT_EQ(g.saturation, 300);
  EXPECT_EQ(pgt->Load(5), S_OK) << "failures are hidden";
  // A null pointer with a count of 0 empties the list. The stored value is written again at once
  // and keeps a fixed 84 bytes even without groups.
  EXPECT_EQ(pgt->put_Groups(nullptr, 0), 0);
  RegistrySettingsStore store(u"Software\\ZoltviewTests\\camera\\DuskroverM7");
  EXPECT_EQ(store.read_binary("pgt").value_or(std::vector<uint8_t>()).size(), 84u);
}

TEST_F(CameraTest, DarkFieldThroughTheInterface) {
  IDfc* dfc = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IDfc, reinterpret_cast<void**>(&dfc)), S_OK);
  EXPECT_EQ(dfc->IsValid(), 0u);
  // Three bytes for each pixel and rows without padding: 1920 * 3 = 5760 bytes, times 1200 rows,
  // is 6912000.
  const size_t size = 1920 * 3 * 1200;
  auto* image = static_cast<uint8_t*>(malloc(size));
  std::memset(image, 3, size);
  EXPECT_EQ(dfc->Import(image, 1920, 1200), S_OK);
  EXPECT_EQ(dfc->IsValid(), 1u);
  WCHAR dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"dfc", 0, path);
  EXPECT_EQ(dfc->SaveFile(path), S_OK);
  void* out = nullptr;
  int w = 0, h = 0;
  // Export gives the frame away: the caller frees the block, and the camera has no dark frame
  // afterwards. The file saved before it is what brings the frame back.
  EXPECT_EQ(dfc->Export(&out, &w, &h), S_OK);
  ASSERT_NE(out, nullptr);
  free(out);
  EXPECT_EQ(dfc->IsValid(), 0u);
  EXPECT_EQ(dfc->LoadFile(path), S_OK);
  EXPECT_EQ(dfc->IsValid(), 1u);
  EXPECT_EQ(dfc->Export(nullptr, &w, &h), E_POINTER);
  // Correction is switched on first, so that the region change can be seen to do two things:
  // switch it off and drop the frame.
  dfc->put_Enable(1);
  EXPECT_EQ(camera_->put_Roi(0, 0, 640, 480), S_OK);
  EXPECT_EQ(dfc->get_Enable(), 0u);
  EXPECT_EQ(dfc->IsValid(), 0u);
  // The file holds a 1920x1200 frame, which no longer fits the 640x480 region.
  EXPECT_EQ(dfc->LoadFile(path), E_FAIL) << "another size";
  DeleteFileW(path);
}

TEST_F(CameraTest, SerialAndVersionTexts) {
  IZoltcamSerialNumber* serial = nullptr;
  IZoltcamVersion* version = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial)), S_OK);
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamVersion, reinterpret_cast<void**>(&version)), S_OK);
  char text[32];
  // The fake has no stored block unless a test assigns one, so reading the serial fails here.
  EXPECT_EQ(serial->get_SerialNumber(text), E_FAIL) << "no stored block";
  char fw[16];
  EXPECT_EQ(version->get_FwVersion(fw), S_OK);
  EXPECT_EQ(std::strlen(fw), 15u);
  EXPECT_EQ(serial->get_Name(text), E_NOTIMPL);
}

}   // namespace

namespace {

TEST_F(CameraTest, NumberedOptions) {
  struct Case {
    unsigned option;
    int value;
    HRESULT hr;
  };
  // The order matters, since the options keep their state from case to case. S_FALSE marks a value
  // that was already set: option 11 answers S_OK and then S_FALSE for 1, and option 13 answers
  // S_FALSE at once because it starts as 1. Option 6 comes last because it replaces the processor.
  const Case cases[] = {
      {0, 1, E_INVALIDARG}, {19, 1, E_INVALIDARG}, {11, 2, E_NOTIMPL},     {11, 3, E_INVALIDARG}, {11, 1, S_OK},
      {11, 1, S_FALSE},     {11, 0, S_OK},         {17, 64, E_INVALIDARG}, {17, 0, S_OK},         {18, 4, E_INVALIDARG},
      {18, 2, S_OK},        {18, 2, S_FALSE},      {2, 3, E_INVALIDARG},   {2, 1, S_OK},          {2, 1, S_FALSE},
      {13, 1, S_FALSE},     {13, 0, S_OK},         {14, 0, S_OK},          {12, 1, S_OK},         {7, 1, E_NOTIMPL},
      {15, -50, E_NOTIMPL}, {3, 2, E_INVALIDARG},  {3, 1, S_OK},           {16, 0, S_OK},         {6, 1, S_OK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(camera_->put_Option(c.option, c.value), c.hr) << "option " << c.option << " = " << c.value;
  const std::pair<unsigned, int> reads[] = {{1, 1},  {2, 1},  {3, 0},  {6, 1}, {11, 0},
                                            {12, 1}, {13, 0}, {16, 0}, {18, 2}};
  // Option 3 reads the 8-bit processor only, which option 6 has replaced.
  for (const auto& [option, expected] : reads) {
    int v = -1;
    EXPECT_EQ(camera_->get_Option(option, &v), S_OK) << option;
    EXPECT_EQ(v, expected) << option;
  }
  DWORD fourcc = 0;
  int bits = 0;
  EXPECT_EQ(camera_->get_RawFormat(&fourcc, &bits), S_OK);
  EXPECT_EQ(bits, 12) << "the 16-bit processor took over";
  int saturation = 0;
  // Saturation is set on the 16-bit processor and read from the new 8-bit one, so it survives only
  // if the swap carries the settings over.
  camera_->put_Saturation(77);
  camera_->put_Option(6, 0);
  camera_->get_Saturation(&saturation);
  EXPECT_EQ(saturation, 77) << "settings follow the processor swap";
}

TEST_F(CameraTest, StageFlagsKeepTheWorkerBit) {
  IZoltcamProcessFlag* flags = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamProcessFlag, reinterpret_cast<void**>(&flags)), S_OK);
  int before = 0;
  flags->get_ProcessFlag(&before);
  EXPECT_EQ(flags->put_ProcessFlag(0x01), S_OK);
  int after = 0;
  flags->get_ProcessFlag(&after);
  // The low six bits select stages and 0x40 is the worker bit. A client can change the former,
  // while the latter has to keep its value from before the call.
  EXPECT_EQ(after & 0x3F, 0x01);
  EXPECT_EQ(after & 0x40, before & 0x40);
  int mode = 0;
  EXPECT_EQ(camera_->get_ProcessMode(&mode), S_OK);
  EXPECT_EQ(mode, 1);
  // The mode and the flags are two views of one state: mode 0 turns all six stage bits on again.
  camera_->put_ProcessMode(0);
  flags->get_ProcessFlag(&after);
  EXPECT_EQ(after & 0x3F, 0x3F);
}

TEST_F(CameraTest, RegisterWritesAndEvents) {
  EXPECT_EQ(camera_->WriteDeviceRegister(0x12, 0x34, 0x5678), S_OK);
  ASSERT_EQ(fake_->requests.size(), 1u);
  EXPECT_EQ(fake_->requests[0].request, 237);
  EXPECT_EQ(fake_->requests[0].value, 0x5678);
  // The two address bytes are joined as 0x12 * 256 + 0x34 = 0x1234, and the data word travels in
  // the value field, so the request needs no data bytes.
  EXPECT_EQ(fake_->requests[0].index, 0x1234);
  EXPECT_EQ(fake_->requests[0].length, 0);
  IZoltcamInternalInternal* ii = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamInternalInternal, reinterpret_cast<void**>(&ii)), S_OK);
  EXPECT_EQ(ii->EnableEvent(-4), S_OK);
  EXPECT_EQ(ii->EnableEvent(1), E_INVALIDARG);
  const ModelDescriptor* d = nullptr;
  EXPECT_EQ(ii->get_ModelInfo(nullptr), E_POINTER);
  EXPECT_EQ(ii->get_ModelInfo(&d), S_OK);
  // The camera returns the descriptor it was built with and not a copy, so the caller's descriptor
  // has to outlive the camera.
  EXPECT_EQ(d, &descriptor_);
  IZoltcamStillImage* still = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&still)), S_OK);
  EXPECT_EQ(still->put_eStillSize(2), E_INVALIDARG);
  EXPECT_EQ(still->put_StillSize(0, 0), E_INVALIDARG);
  EXPECT_EQ(still->put_StillSize(960, 0), S_OK);
  unsigned index = 0;
  still->get_eStillSize(&index);
  EXPECT_EQ(index, 1u);
}

}   // namespace

namespace {

TEST_F(CameraTest, StoredSpeedAndGroupSpeed) {
  EXPECT_EQ(fake_->speed, 2) << "no key: the highest speed";
  RegistrySettingsStore store(u"Software\\ZoltviewTests\\camera\\DuskroverM7");
  // Stored before Make, since the speed is applied to the transport during construction.
  store.write_dword("FrameRate", 1);
  Make(MODELFLAG_CMOS | MODELFLAG_CCD, kBase);
  EXPECT_EQ(fake_->speed, 1);
  IZoltcamPgt* pgt = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamPgt, reinterpret_cast<void**>(&pgt)), S_OK);
  // The group records speed 1. The speed is then set to 0, so finding 1 again proves that Load
  // restored it.
  ASSERT_EQ(pgt->Save(L"slow"), 0);
  camera_->put_Speed(0);
  EXPECT_EQ(pgt->Load(0), S_OK);
  EXPECT_EQ(fake_->speed, 1);
  EXPECT_EQ(store.read_dword("FrameRate").value_or(9), 1u) << "a board that restarts takes it as put_Speed does";
  // 7 is above the highest speed of 2, so it is ignored and the camera starts at 2, as it does
  // with no value at all.
  store.write_dword("FrameRate", 7);
  Make(MODELFLAG_CMOS, kBase);
  EXPECT_EQ(fake_->speed, 2);
}

}   // namespace

namespace {

TEST_F(CameraTest, AutoExposureResultsReachTheSensorOnlyWhenTheyChange) {
  ImgProcEvents* events = camera_->pipelineEvents();
  // The first call writes both values, the second neither, and the third only the exposure. That
  // makes two exposures and one gain. Only the number of exposures is checked, because the times
  // are rounded to the mains period before they are written.
  events->on_exposure(20000, 300);
  events->on_exposure(20000, 300);
  events->on_exposure(30000, 300);
  EXPECT_EQ(fake_->exposures.size(), 2u);
  EXPECT_EQ(fake_->gains, (std::vector<uint16_t>{300}));
  EXPECT_EQ(camera_->GetHistogram(nullptr, nullptr), E_UNEXPECTED) << "needs a started camera";
  EXPECT_EQ(camera_->AwbTempTintOnePush(nullptr, nullptr), E_UNEXPECTED);
  int gains[3] = {};
  events->on_wb_gains(gains);   // no client waiting: nothing happens
}

}   // namespace

namespace {

TEST(RegistrySettings, WordsAreTakenOnlyAsFourByteDwords) {
  const WCHAR* path = L"Software\\ZoltviewTests\\registry";
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  const DWORD word = 5;
  // Two ways for a value to be unfit: Binary has four bytes but the wrong type, and Short has the
  // right type but only two bytes. Both must read as absent.
  const BYTE bytes[2] = {1, 0};
  RegSetValueExW(key, L"Good", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 4);
  RegSetValueExW(key, L"Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&word), 4);
  RegSetValueExW(key, L"Short", 0, REG_DWORD, bytes, 2);
  RegCloseKey(key);
  RegistrySettingsStore store(u"Software\\ZoltviewTests\\registry");
  EXPECT_EQ(store.read_dword("Good").value_or(0), 5u);
  EXPECT_FALSE(store.read_dword("Binary"));
  EXPECT_FALSE(store.read_dword("Short"));
  EXPECT_FALSE(store.read_dword("Missing"));
  EXPECT_FALSE(store.read_binary("Good")) << "a word is not a binary value";
  const uint8_t blob[3] = {7, 8, 9};
  EXPECT_TRUE(store.write_binary("Blob", blob, 3));
  EXPECT_EQ(store.read_binary("Blob").value_or(std::vector<uint8_t>()), (std::vector<uint8_t>{7, 8, 9}));
  // A store can be built on a key that does not exist, and its reads then return nothing.
  RegistrySettingsStore missing(u"Software\\ZoltviewTests\\nowhere");
  EXPECT_FALSE(missing.read_dword("Good"));
  // This test does not use the fixture, so it has to delete its keys itself.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZoltviewTests");
}

}   // namespace

namespace {

// A stored block: L = 64, format '2', a bzip2-packed defect table with list 0 = (255, 3), (10, 100)
// and list 1 = (7, 5), then the serial text "AB190315123045..." of a camera made in 2019.
const uint8_t kStoredBlock[] = {
    0x40, 0x00, 0x00, 0x00, 0x32, 0x1d, 0x00, 0x00, 0x00, 0x42, 0x5a, 0x68, 0x39, 0x31, 0x41, 0x59,
    0x26, 0x53, 0x59, 0x69, 0x62, 0x19, 0x28, 0x00, 0x00, 0x0d, 0xc9, 0x00, 0x7a, 0x90, 0x10, 0x00,
    0x04, 0x00, 0x20, 0x00, 0x31, 0x06, 0x4c, 0x40, 0xc3, 0x54, 0x69, 0xa4, 0xa0, 0xd1, 0x11, 0x5e,
    0x0a, 0xc7, 0xe8, 0xb3, 0x74, 0xf8, 0xbb, 0x92, 0x29, 0xc2, 0x84, 0x83, 0x4b, 0x10, 0xc9, 0x40,
    0x41, 0x42, 0x31, 0x39, 0x30, 0x33, 0x31, 0x35, 0x31, 0x32, 0x33, 0x30, 0x34, 0x35, 0x30, 0x31,
    0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x30, 0x00,
};

TEST_F(CameraTest, StoredBlockGivesSerialDateAndDefects) {
  fake_->storedBlock.assign(std::begin(kStoredBlock), std::end(kStoredBlock));
  IZoltcamSerialNumber* serial = nullptr;
  IZoltcamVersion* version = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial)), S_OK);
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamVersion, reinterpret_cast<void**>(&version)), S_OK);
  char text[32];
  ASSERT_EQ(serial->get_SerialNumber(text), S_OK);
  EXPECT_STREQ(text,
               "AB190315123045"
               "0123456789ABCDEF0");
  char date[9];
  ASSERT_EQ(version->get_ProductionDate(date), S_OK);
  EXPECT_STREQ(date, "20190315");
  // A valid serial leads to no write: the block on the device is rewritten only when the text had
  // to be replaced.
  EXPECT_TRUE(fake_->written.empty());
  // The order within a list is kept, and both points lie inside 1920x1200, so validation drops
  // none. An index without a list of its own gives an empty one.
  const auto& list0 = camera_->DefectsFor(0);
  ASSERT_EQ(list0.size(), 2u);
  EXPECT_EQ(list0[0].x, 255);
  EXPECT_EQ(list0[0].y, 3);
  EXPECT_EQ(list0[1].x, 10);
  EXPECT_EQ(list0[1].y, 100);
  ASSERT_EQ(camera_->DefectsFor(1).size(), 1u);
  EXPECT_TRUE(camera_->DefectsFor(2).empty());
}

TEST_F(CameraTest, InvalidStoredSerialIsReplacedAndWrittenBack) {
  fake_->storedBlock.assign(std::begin(kStoredBlock), std::end(kStoredBlock));
  // The serial starts at byte 64 with two letters, so byte 66 is the first digit of the year: 19
  // turns into 99 and the text is no longer valid.
  fake_->storedBlock[66] = '9';   // year 99
  IZoltcamSerialNumber* serial = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial)), S_OK);
  char text[32];
  ASSERT_EQ(serial->get_SerialNumber(text), S_OK);
  EXPECT_EQ(std::string(text, 2), "ZM");
  EXPECT_EQ(std::strlen(text), 31u);
  ASSERT_EQ(fake_->written.size(), sizeof kStoredBlock);
  // The whole block is written back at its old size with the bytes before the serial unchanged, so
  // the defect table is not lost when the text is replaced.
  EXPECT_EQ(std::memcmp(fake_->written.data(), kStoredBlock, 64), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(fake_->written.data() + 64), text);
}

}   // namespace

namespace {

TEST_F(CameraTest, NewResolutionGetsANewProcessorAndDropsTheDarkFrame) {
  IDfc* dfc = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IDfc, reinterpret_cast<void**>(&dfc)), S_OK);
  auto* image = static_cast<uint8_t*>(malloc(1920 * 3 * 1200));
  std::memset(image, 1, 1920 * 3 * 1200);
  ASSERT_EQ(dfc->Import(image, 1920, 1200), S_OK);
  camera_->put_Saturation(77);
  // Levels are checked as well as saturation because a resolution change handles them separately
  // when there is a settings key.
  unsigned short low[4] = {10, 10, 10, 10}, high[4] = {200, 200, 200, 200};
  camera_->put_LevelRange(low, high);
  ASSERT_EQ(camera_->put_eSize(1), S_OK);
  EXPECT_EQ(dfc->IsValid(), 0u);
  int saturation = 0;
  camera_->get_Saturation(&saturation);
  EXPECT_EQ(saturation, 77) << "without a key the settings move to the new processor";
  unsigned short l[4] = {}, h[4] = {};
  camera_->get_LevelRange(l, h);
  EXPECT_EQ(l[0], 10);
  EXPECT_EQ(h[3], 200);
  ASSERT_EQ(camera_->put_eSize(1), S_OK) << "the same index changes nothing";
}

}   // namespace

namespace {

TEST_F(CameraTest, AntiFlickerReappliesTheManualExposure) {
  // With auto exposure off, the manual time is the one in effect, and changing the mains setting
  // has to adjust it.
  camera_->put_AutoExpoEnable(0);
  ASSERT_EQ(camera_->put_HZ(1), S_OK);   // 50 Hz
  ASSERT_EQ(camera_->put_ExpoTime(20000), S_OK);
  ASSERT_FALSE(fake_->exposures.empty());
  EXPECT_EQ(fake_->exposures.back(), 20000u);
  ASSERT_EQ(camera_->put_HZ(0), S_OK);   // 60 Hz: whole mains half-periods
  // At 60 Hz half a mains period is 8333.3 us. Two of them fit into 20000 us, which gives 16666.
  // At 50 Hz it is 10000 us, so 20000 was already a whole multiple.
  EXPECT_EQ(fake_->exposures.back(), 16666u);
  unsigned real = 0;
  EXPECT_EQ(camera_->get_RealExpoTime(&real), S_OK);
  EXPECT_EQ(real, 16666u);
  const size_t writes = fake_->exposures.size();
  camera_->put_HZ(0);
  EXPECT_EQ(fake_->exposures.size(), writes) << "the same setting writes nothing";
}

}   // namespace

namespace {

TEST(CameraCreate, NeedsATransport) {
  const ModelDescriptor d = Descriptor(MODELFLAG_CMOS);
  // Without a transport no camera is created, so the caller gets a null pointer and has nothing to
  // close.
  EXPECT_EQ(Camera::Create(&d, u"", true, nullptr), nullptr);
  ZoltcamImplBase* camera = Camera::Create(&d, u"", true, std::make_unique<FakeTransport>());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Close(), S_OK);
}

}   // namespace
