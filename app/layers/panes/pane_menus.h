// Translation of the panes' menus: the context menus of the lists and every docking pane's own menu.
#pragma once

#include <windows.h>

#include "app/common/translation/translation.h"

namespace zv::layers {

// The translation whose menu and language services the menus use; none by default (the menus keep
// their resource texts and the language counts as "en"). The caller keeps it alive while set.
void SetMenuTranslation(const zv::Translation* translation);

void TranslateLayerMenu(HMENU popup, const WCHAR* key);
// A docking pane's context menu: the tabbed-document item (position 2 of five) goes; unless the language is
// "en", the floating, docking, auto-hide and hide items take their translated texts.
void TranslatePaneMenu(HMENU menu);

}   // namespace zv::layers
