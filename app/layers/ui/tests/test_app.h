// The framework application of the window tests: message boxes are recorded, not shown.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

namespace zv::layers {

class LayerTestApp : public CWinApp {
 public:
  LayerTestApp() : CWinApp(L"LayerWindowTest") {}
  std::vector<std::u16string> messages;
  std::vector<UINT> types;
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    types.push_back(type);
    return IDOK;
  }
};

LayerTestApp& TestApp();

}   // namespace zv::layers
