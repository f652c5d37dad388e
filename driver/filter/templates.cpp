// The module's class-object table (the filter and its property pages), its registration as a video
// capture device, and the camera list exports.

#include "driver/filter/camera_list.h"
#include "driver/filter/dcm.h"
#include "driver/filter/module.h"
#include "driver/filter/page_ids.h"
#include "driver/models/cameras/camera_models.h"
#include "driver/models/table/model_table.h"

using namespace zv::filter;

namespace {

constexpr DWORD kMerit = 0x200000;
constexpr WCHAR kFilterName[] = L"BRENORCAM";

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Preview"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes}};
const AMOVIESETUP_FILTER kFilterSetup = {&kFilterClsid, kFilterName, kMerit, 1, kPins};

// The property pages are registered with their class ids; until their dialogs exist, creating one
// answers E_NOTIMPL.
CUnknown* CreatePage(IUnknown*, HRESULT* phr) {
  *phr = E_NOTIMPL;
  return nullptr;
}

}   // namespace

HINSTANCE g_hInst = nullptr;

const CFactoryTemplate g_Templates[] = {
    {L"BRENORCAM", &kFilterClsid, CDcm::CreateInstance, nullptr, &kFilterSetup},
    {L"BRENORCAMSize10Page", &kSize10Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMSize20Page", &kSize20Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMSize30Page", &kSize30Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMSize22Page", &kSize22Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMSize33Page", &kSize33Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMSize88Page", &kSize88Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMHistogramPage", &kHistogramPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMExposurePage", &kExposurePage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMColorPage", &kColorPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMColorAscomPage", &kColorAscomPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc2Page", &kMisc2Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc2BitDepthPage", &kMisc2BitDepthPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc3Page", &kMisc3Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc3BitDepthPage", &kMisc3BitDepthPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc4Page", &kMisc4Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc4BitDepthPage", &kMisc4BitDepthPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc5Page", &kMisc5Page, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc5BitDepthPage", &kMisc5BitDepthPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc4AscomPage", &kMisc4AscomPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc4BitDepthAscomPage", &kMisc4BitDepthAscomPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc5BitDepthAscomPage", &kMisc5BitDepthAscomPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMMisc5AscomPage", &kMisc5AscomPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMROIPage", &kRoiPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMCoolingPage", &kCoolingPage, CreatePage, nullptr, nullptr},
    {L"BRENORCAMPgtPage", &kPgtPage, CreatePage, nullptr, nullptr},
};
const int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];
static_assert(sizeof g_Templates / sizeof g_Templates[0] == 26);

namespace zv::filter {
namespace {

template <typename Fn>
HRESULT WithMapper(Fn fn) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (SUCCEEDED(hr)) {
    hr = fn(mapper);
    mapper->Release();
  }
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
    return mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, kFilterName, kFilterClsid);
  });
}

int EnumCameraCount() {
  CameraEnumRecord records[kMaxCameras];
  return EnumCameras(records);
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
  HRESULT hr = factory->CreateInstance(reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(index)), IID_IUnknown,
                                       reinterpret_cast<void**>(&out));
  factory->Release();
  return SUCCEEDED(hr) ? out : nullptr;
}

}   // namespace zv::filter
