// The fbs properties of a device through its property set: a small test filter that offers the set
// for some numbers is read and written; numbers it does not answer, a device without the set and bad
// arguments fail and leave the value.
#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
// clang-format on

#include <map>

#include "platform/vidlink/fbs_property.h"

namespace {

// A device filter that keeps numbered values behind IKsPropertySet: get and set for the numbers in
// its table, get only for those in read_only.
class TestFilter : public IKsPropertySet {
 public:
  std::map<DWORD, LONG> values;
  std::map<DWORD, LONG> read_only;
  LONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKsPropertySet) ? this : nullptr;
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
  HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size) override {
    if (!IsEqualGUID(set, vidlink::kFbsPropertySet)) return E_PROP_SET_UNSUPPORTED;
    if (!values.count(id)) return E_PROP_ID_UNSUPPORTED;
    if (size < sizeof(LONG)) return E_INVALIDARG;
    values[id] = *static_cast<LONG*>(data);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
    if (!IsEqualGUID(set, vidlink::kFbsPropertySet)) return E_PROP_SET_UNSUPPORTED;
    const auto* table = values.count(id) ? &values : read_only.count(id) ? &read_only : nullptr;
    if (table == nullptr) return E_PROP_ID_UNSUPPORTED;
    if (size < sizeof(LONG)) return E_INVALIDARG;
    *static_cast<LONG*>(data) = table->at(id);
    *returned = sizeof(LONG);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (!IsEqualGUID(set, vidlink::kFbsPropertySet)) return E_PROP_SET_UNSUPPORTED;
    if (values.count(id))
      *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    else if (read_only.count(id))
      *support = KSPROPERTY_SUPPORT_GET;
    else
      return E_PROP_ID_UNSUPPORTED;
    return S_OK;
  }
};

// A device with no property set at all.
class PlainDevice : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

TEST(FbsProperties, AreReadAndWrittenThroughTheDevicesPropertySet) {
  TestFilter filter;
  filter.values = {{7, 0}, {12, 16}, {14, 3}, {68, 9}};
  filter.read_only = {{1, 42}};
  int value = -5;
  ASSERT_EQ(vidlink::FbsGet(&filter, 12, &value), 0);
  EXPECT_EQ(value, 16);
  EXPECT_EQ(vidlink::FbsPut(&filter, 12, 250), 0);
  EXPECT_EQ(filter.values[12], 250);
  EXPECT_EQ(vidlink::FbsPut(&filter, 7, 1), 0);
  ASSERT_EQ(vidlink::FbsGet(&filter, 7, &value), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(vidlink::FbsGet(&filter, 1, &value), 0) << "a property offered for reading only";
  EXPECT_EQ(value, 42);
  EXPECT_LT(vidlink::FbsPut(&filter, 1, 5), 0) << "is not written";
  EXPECT_EQ(filter.read_only[1], 42);
  EXPECT_EQ(filter.refs, 1) << "every interface taken was given back";
}

TEST(FbsProperties, WhatTheDeviceDoesNotAnswerFailsAndLeavesTheValue) {
  TestFilter filter;
  filter.values = {{12, 16}};
  PlainDevice plain;
  struct Case {
    IUnknown* device;
    int id;
  } cases[] = {{&filter, 13}, {&filter, 0}, {&filter, -12}, {&plain, 12}, {nullptr, 12}};
  for (const Case& c : cases) {
    int value = 77;
    EXPECT_LT(vidlink::FbsGet(c.device, c.id, &value), 0) << c.id;
    EXPECT_EQ(value, 77) << c.id;
    EXPECT_LT(vidlink::FbsPut(c.device, c.id, 1), 0) << c.id;
  }
  EXPECT_LT(vidlink::FbsGet(&filter, 12, nullptr), 0);
  EXPECT_EQ(filter.values[12], 16);
  EXPECT_EQ(filter.refs, 1);
}

}   // namespace
