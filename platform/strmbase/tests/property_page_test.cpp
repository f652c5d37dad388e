// The property-page base as a property frame drives it: site, objects, activation, dirty and apply.
// clang-format off
#include "tests/support/win_gtest.h"

#include "platform/strmbase/property_page.h"
// clang-format on

HINSTANCE g_hInst = nullptr;
// Standard C++ has no zero-length arrays, so the table holds one null entry and the count of 0
// says none of it is in use.
const CFactoryTemplate g_Templates[] = {{nullptr, nullptr, nullptr, nullptr, nullptr}};
const int g_cTemplates = 0;

namespace {

// A page whose hooks only record what the base calls. OnConnect keeps the bare pointer without
// AddRef, which works because the object handed in is a local that lives as long as the test.
class TestPage : public CBasePropertyPage {
 public:
  TestPage() : CBasePropertyPage(L"TestPage", nullptr, 100, 101) {}
  HRESULT OnConnect(IUnknown* object) override {
    connected = object;
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    connected = nullptr;
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    ++applied;
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    // True only if the base has stored m_hwnd before it passes WM_INITDIALOG on, so a page can use
    // m_hwnd from its first message.
    if (msg == WM_INITDIALOG) saw_init = hwnd == m_hwnd;
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) SetDirty();
    (void)lp;
    return FALSE;
  }
  HWND Dialog() const { return m_hwnd; }

  IUnknown* connected = nullptr;
  int applied = 0;
  bool saw_init = false;
};

// Lives on the test's stack, so Release only counts and deletes nothing. The count starts at 1 for
// the test itself, and anything above that is a reference the page holds.
class Site : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
    status = flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  LONG refs = 1;
  DWORD status = 0;
};

TEST(PropertyPage, FrameLifecycle) {
  g_hInst = GetModuleHandleW(nullptr);
  auto* page = new TestPage;
  IPropertyPage* pp = page;
  Site site;

  EXPECT_EQ(pp->Apply(), E_UNEXPECTED);   // no object, no site
  ASSERT_EQ(pp->SetPageSite(&site), S_OK);
  // A second site is refused while one is set, and the count of 2 shows that the refused call kept
  // no reference.
  EXPECT_EQ(pp->SetPageSite(&site), E_UNEXPECTED);
  EXPECT_EQ(site.refs, 2);

  // Any IUnknown will do as the object, since OnConnect only stores the pointer.
  IUnknown* object = &site;
  EXPECT_EQ(pp->SetObjects(1, nullptr), E_POINTER);
  ASSERT_EQ(pp->SetObjects(1, &object), S_OK);
  EXPECT_EQ(page->connected, object);

  PROPPAGEINFO info{};
  ASSERT_EQ(pp->GetPageInfo(&info), S_OK);
  EXPECT_EQ(lstrcmpW(info.pszTitle, L"Test page"), 0);
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  // The title is task memory that the caller of GetPageInfo owns.
  CoTaskMemFree(info.pszTitle);

  HWND parent =
      CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, g_hInst, nullptr);
  ASSERT_NE(parent, nullptr);
  RECT rc{0, 0, 300, 150};
  ASSERT_EQ(pp->Activate(parent, &rc, FALSE), S_OK);
  EXPECT_TRUE(page->saw_init);
  EXPECT_EQ(pp->Activate(parent, &rc, FALSE), E_UNEXPECTED);
  EXPECT_EQ(pp->Show(SW_MAXIMIZE), E_INVALIDARG);

  EXPECT_EQ(pp->IsPageDirty(), S_FALSE);
  // The edit control sends EN_CHANGE to its dialog before SetDlgItemTextW returns, so the state
  // can be checked at once without a message loop.
  SetDlgItemTextW(page->Dialog(), 1001, L"changed");   // EN_CHANGE marks the page dirty
  EXPECT_EQ(pp->IsPageDirty(), S_OK);
  EXPECT_EQ(site.status, static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
  EXPECT_EQ(pp->Apply(), S_OK);
  EXPECT_EQ(page->applied, 1);
  EXPECT_EQ(pp->IsPageDirty(), S_FALSE);
  EXPECT_EQ(pp->Apply(), S_OK);   // nothing to apply
  EXPECT_EQ(page->applied, 1);

  EXPECT_EQ(pp->Deactivate(), S_OK);
  EXPECT_EQ(pp->Deactivate(), E_UNEXPECTED);
  // A count of 0 detaches the objects, which reaches the page as OnDisconnect.
  EXPECT_EQ(pp->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->connected, nullptr);
  EXPECT_EQ(pp->SetPageSite(nullptr), S_OK);
  EXPECT_EQ(site.refs, 1);
  page->NonDelegatingRelease();
  DestroyWindow(parent);
}

}   // namespace
