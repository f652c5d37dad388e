#include "app/layers/panes/pane_menus.h"

#include <string>

#include "app/layers/core/layer_state.h"

namespace zv::layers {

namespace {
const zv::Translation* g_translation = nullptr;
}   // namespace

void SetMenuTranslation(const zv::Translation* translation) {
  g_translation = translation;
}

void TranslateLayerMenu(HMENU popup, const WCHAR* key) {
  if (g_translation && popup) g_translation->TranslatePopup(popup, key);
}

void TranslatePaneMenu(HMENU menu) {
  if (!menu) return;
  // the tabbed-document item sits at position 2 of a five-item pane menu; a menu without it keeps
  // its four items
  if (::GetMenuItemCount(menu) == 5) ::DeleteMenu(menu, 2, MF_BYPOSITION);
  const WCHAR* language = g_translation ? g_translation->Language() : L"en";
  if (language && lstrcmpW(language, L"en") == 0) return;
  const char* const keys[4] = {"ids_pane_floating", "ids_pane_docking", "ids_pane_autohide", "ids_pane_hide"};
  for (UINT pos = 0; pos < 4; ++pos) {
    std::u16string text = LayerText(keys[pos]);
    if (text.empty()) continue;
    UINT id = ::GetMenuItemID(menu, static_cast<int>(pos));
    ::ModifyMenuW(menu, pos, MF_BYPOSITION | MF_STRING, id, reinterpret_cast<LPCWSTR>(text.c_str()));
  }
}

}   // namespace zv::layers
