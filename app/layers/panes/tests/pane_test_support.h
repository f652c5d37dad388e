// What the pane tests share: the application (message boxes recorded), a host window, a layer set
// with a 640 x 480 image made the active one, texts that are their keys, and a message pump.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/measure_export.h"
#include "app/layers/panes/name_dlg.h"
#include "platform/afx/afxwin.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {

class PaneTestApp : public CWinApp {
 public:
  PaneTestApp() : CWinApp(L"LayerPanesTest") {}
  std::vector<std::u16string> messages;
  int answer = IDYES;
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    return answer;
  }
};
PaneTestApp& TheApp();

inline bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 2000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(2);
  }
}
inline void Pump() {
  int rounds = 0;
  PumpUntil([&] { return ++rounds > 3; });
}

class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    LayerState().services.translate = [](const char* key) -> std::u16string { return Ascii(key); };
    LayerState().services.ask = [this](const char* key) {
      questions.push_back(key);
      return answer_yes;
    };
    LayerState().services.message = [this](const char* key) { shown.push_back(key); };
    LookUpLayerTexts(LayerState());
    BuildSystemUnits(nullptr, 0);
    ASSERT_NE(host.m_hWnd, nullptr);
    set.SetImageRect({0, 0, 640, 480});
    set.view_window_ = host.m_hWnd;
    ActiveLayerSet() = &set;
  }
  void TearDown() override {
    ActiveLayerSet() = nullptr;
    Pump();
    LayerState().services.translate = nullptr;
    LayerState().services.ask = nullptr;
    LayerState().services.message = nullptr;
  }
  // One host window for the whole run: a shown top-level window takes Wine about two seconds to go
  // away without a window manager.
  static CWnd& SharedHost() {
    static CWnd* shared = nullptr;
    if (!shared) {
      shared = new CWnd;
      shared->CreateEx(0, AfxRegisterWndClass(0), L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, nullptr,
                       nullptr);
    }
    return *shared;
  }
  CWnd& host = SharedHost();
  CLayerSet set{LayerState()};
  std::vector<std::string> questions, shown;
  bool answer_yes = true;
};

// The panes' seams answered by a plain function (or a lambda without captures).
struct FunctionOpener : ShellOpener {
  explicit FunctionOpener(bool (*f)(const WCHAR*)) : fn(f) {}
  bool Open(const WCHAR* path) override { return fn(path); }
  bool (*fn)(const WCHAR*);
};
struct FunctionFactory : AutomationFactory {
  explicit FunctionFactory(HRESULT (*f)(IDispatch**)) : fn(f) {}
  HRESULT Create(IDispatch** app) override { return fn(app); }
  HRESULT (*fn)(IDispatch**);
};
struct FunctionNameRunner : NameDialogRunner {
  explicit FunctionNameRunner(INT_PTR (*f)(CNameDlg&)) : fn(f) {}
  INT_PTR Run(CNameDlg& dlg) override { return fn(dlg); }
  INT_PTR (*fn)(CNameDlg&);
};

}   // namespace zv::layers
