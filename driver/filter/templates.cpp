// The module's class-object table (the filter and its property pages), its registration as a video
// capture device, and the camera list exports.

#include <algorithm>

#include "driver/filter/camera_list.h"
#include "driver/filter/dcm.h"
#include "driver/filter/module.h"
#include "driver/filter/page_ids.h"
#include "driver/filter/pages/page_catalogue.h"
#include "driver/models/cameras/camera_models.h"
#include "driver/models/table/model_table.h"

using namespace zv::filter;

namespace {

// Ties the filter to COM and DirectShow: one table maps class ids to the create functions of the
// filter and its property pages, and registration publishes the filter first through the base
// classes and then as a capture device. The camera list exports enumerate afresh on each call, so
// an index means a place in the list as it stands at that moment. OpenCameraFilter bypasses COM
// activation and runs the filter's own table entry through a class factory.
constexpr DWORD kMerit = 0x200000;
constexpr WCHAR kFilterName[] = L"BRENORCAM";

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Preview"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes}};
const AMOVIESETUP_FILTER kFilterSetup = {&kFilterClsid, kFilterName, kMerit, 1, kPins};

}   // namespace

HINSTANCE g_hInst = nullptr;

// The base classes find g_Templates and g_cTemplates by name. Only the filter's entry carries
// setup data, so AMovieDllRegisterServer2 records the pages as COM classes but has nothing to give
// the filter mapper for them.
const CFactoryTemplate g_Templates[] = {
    {L"BRENORCAM", &kFilterClsid, CDcm::CreateInstance, nullptr, &kFilterSetup},
    {L"BRENORCAMSize10Page", &kSize10Page, CreateSize10Page, nullptr, nullptr},
    {L"BRENORCAMSize20Page", &kSize20Page, CreateSize20Page, nullptr, nullptr},
    {L"BRENORCAMSize30Page", &kSize30Page, CreateSize30Page, nullptr, nullptr},
    {L"BRENORCAMSize22Page", &kSize22Page, CreateSize22Page, nullptr, nullptr},
    {L"BRENORCAMSize33Page", &kSize33Page, CreateSize33Page, nullptr, nullptr},
    {L"BRENORCAMSize88Page", &kSize88Page, CreateSize88Page, nullptr, nullptr},
    {L"BRENORCAMHistogramPage", &kHistogramPage, CreateHistogramPage, nullptr, nullptr},
    {L"BRENORCAMExposurePage", &kExposurePage, CreateExposurePage, nullptr, nullptr},
    {L"BRENORCAMColorPage", &kColorPage, CreateColorPage, nullptr, nullptr},
    {L"BRENORCAMColorAscomPage", &kColorAscomPage, CreateColorAscomPage, nullptr, nullptr},
    {L"BRENORCAMMisc2Page", &kMisc2Page, CreateMisc2Page, nullptr, nullptr},
    {L"BRENORCAMMisc2BitDepthPage", &kMisc2BitDepthPage, CreateMisc2BitDepthPage, nullptr, nullptr},
    {L"BRENORCAMMisc3Page", &kMisc3Page, CreateMisc3Page, nullptr, nullptr},
    {L"BRENORCAMMisc3BitDepthPage", &kMisc3BitDepthPage, CreateMisc3BitDepthPage, nullptr, nullptr},
    {L"BRENORCAMMisc4Page", &kMisc4Page, CreateMisc4Page, nullptr, nullptr},
    {L"BRENORCAMMisc4BitDepthPage", &kMisc4BitDepthPage, CreateMisc4BitDepthPage, nullptr, nullptr},
    {L"BRENORCAMMisc5Page", &kMisc5Page, CreateMisc5Page, nullptr, nullptr},
    {L"BRENORCAMMisc5BitDepthPage", &kMisc5BitDepthPage, CreateMisc5BitDepthPage, nullptr, nullptr},
    {L"BRENORCAMMisc4AscomPage", &kMisc4AscomPage, CreateMisc4AscomPage, nullptr, nullptr},
    {L"BRENORCAMMisc4BitDepthAscomPage", &kMisc4BitDepthAscomPage, CreateMisc4BitDepthAscomPage, nullptr, nullptr},
    {L"BRENORCAMMisc5BitDepthAscomPage", &kMisc5BitDepthAscomPage, CreateMisc5BitDepthAscomPage, nullptr, nullptr},
    {L"BRENORCAMMisc5AscomPage", &kMisc5AscomPage, CreateMisc5AscomPage, nullptr, nullptr},
    {L"BRENORCAMROIPage", &kRoiPage, CreateRoiPage, nullptr, nullptr},
    {L"BRENORCAMCoolingPage", &kCoolingPage, CreateCoolingPage, nullptr, nullptr},
    {L"BRENORCAMPgtPage", &kPgtPage, CreatePgtPage, nullptr, nullptr},
};
const int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];
// The filter plus 25 pages. Adding or removing an entry stops the build until the count here is
// changed as well.
static_assert(sizeof g_Templates / sizeof g_Templates[0] == 26);

namespace zv::filter {
namespace {

template <typename Fn>
HRESULT WithMapper(Fn fn) {
  // A thread already in the multithreaded apartment gets RPC_E_CHANGED_MODE here, yet COM is
  // usable on it, so a failure does not end the function.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (SUCCEEDED(hr)) {
    hr = fn(mapper);
    mapper->Release();
  }
  // S_FALSE, for a thread already initialised, counts as success and must be balanced too; a
  // failed CoInitializeEx must not be. The mapper is released before this, while COM is still up.
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

}   // namespace

void InitializeModule() {
  models::RegisterModels();
  models::InstallModelCreateFunctions();   // with the device openers of every back end
}

HRESULT RegisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(TRUE);
  if (FAILED(hr)) return hr;
  return WithMapper([](IFilterMapper2* mapper) {
    REGFILTERPINS2 pin{};
    pin.dwFlags = REG_PINFLAG_B_OUTPUT;
    pin.cInstances = 1;
    pin.nMediaTypes = 1;
    pin.lpMediaType = kPinTypes;
    pin.clsPinCategory = &PIN_CATEGORY_CAPTURE;
    REGFILTER2 rf2{};
    // Version 2 makes the mapper read the cPins2 and rgPins2 members of the union. The pin only
    // has to live until RegisterFilter returns.
    rf2.dwVersion = 2;
    rf2.dwMerit = kMerit;
    rf2.cPins2 = 1;
    rf2.rgPins2 = &pin;
    return mapper->RegisterFilter(kFilterClsid, kFilterName, nullptr, &CLSID_VideoInputDeviceCategory, kFilterName,
                                  &rf2);
  });
}

HRESULT UnregisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(FALSE);
  if (FAILED(hr)) return hr;
  return WithMapper([](IFilterMapper2* mapper) {
    // Category and instance name must match those given to RegisterFilter, or the entry is not
    // found.
    return mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, kFilterName, kFilterClsid);
  });
}

int EnumCameraCount() {
  CameraEnumRecord records[kMaxCameras];
  return EnumCameras(records);
}

bool CameraDisplayName(unsigned index, char16_t name[64]) {
  if (name == nullptr) return false;
  CameraEnumRecord records[kMaxCameras];
  const int count = EnumCameras(records);
  if (index >= static_cast<unsigned>(count)) return false;
  // A 70-unit name is cut to its first 63 units; the terminator then takes the last of the 64
  // places.
  std::copy(records[index].displayName, records[index].displayName + 63, name);
  name[63] = 0;
  return true;
}

IUnknown* OpenCameraFilter(unsigned index) {
  // The index travels in place of the outer object, so only indexes of the camera list may.
  if (index >= static_cast<unsigned>(kMaxCameras)) return nullptr;
  const CFactoryTemplate* filter = nullptr;
  for (const CFactoryTemplate& t : g_Templates)
    if (t.IsClassID(kFilterClsid)) filter = &t;
  if (!filter) return nullptr;
  auto* factory = new (std::nothrow) CClassFactory(filter);
  if (!factory) return nullptr;
  IUnknown* out = nullptr;
  // Index 0 travels as null, like a plain creation, and index 2 as the pointer value 2. COM
  // permits a non-null outer object only with IID_IUnknown, so asking for another interface here
  // could fail for every index but 0.
  HRESULT hr = factory->CreateInstance(reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(index)), IID_IUnknown,
                                       reinterpret_cast<void**>(&out));
  factory->Release();
  return SUCCEEDED(hr) ? out : nullptr;
}

}   // namespace zv::filter
