// Translation of the panes' menus: the context menus of the lists and every docking pane's own menu.
#pragma once

#include <windows.h>

namespace zv::layers {

// The translation library's menu and language services; none by default (the menus keep their
// resource texts and the language counts as "en").
using MenuTranslator = void(WINAPI*)(HMENU menu, const WCHAR* key);
using LanguageQuery = const WCHAR*(WINAPI*)();
void SetMenuTranslator(MenuTranslator translator, LanguageQuery current_language);

void TranslateLayerMenu(HMENU popup, const WCHAR* key);
// A docking pane's context menu: the tabbed-document item (position 2 of five) goes; unless the language is
// "en", the floating, docking, auto-hide and hide items take their translated texts.
void TranslatePaneMenu(HMENU menu);

}   // namespace zv::layers
