// A translation made of plain functions, for tests that record what is translated or answer a few
// keys: each entry left null answers nothing, as a module without a translation would.
#pragma once

#include <windows.h>

#include "app/common/translation/translation.h"

namespace zv::test {

struct FunctionTranslation : Translation {
  void(WINAPI* dialog)(HWND dialog, const WCHAR* key) = nullptr;
  const WCHAR* (*text)(const char* key) = nullptr;
  void(WINAPI* popup)(HMENU popup, const WCHAR* key) = nullptr;
  const WCHAR*(WINAPI* language)() = nullptr;

  FunctionTranslation() = default;
  FunctionTranslation(void(WINAPI* d)(HWND, const WCHAR*), const WCHAR* (*t)(const char*)) : dialog(d), text(t) {}

  void TranslateDialog(HWND w, const WCHAR* key) const override {
    if (dialog != nullptr) dialog(w, key);
  }
  const WCHAR* Text(const char* key) const override { return text != nullptr ? text(key) : nullptr; }
  void TranslatePopup(HMENU menu, const WCHAR* key) const override {
    if (popup != nullptr) popup(menu, key);
  }
  const WCHAR* Language() const override { return language != nullptr ? language() : L"en"; }
};

}   // namespace zv::test
