// Start-up and exit of the measurement module on the Win32 side: the settings under the "layerdll"
// key, the unit file in the per-user folder, the clipboard format, the label font and the services
// (messages, questions, editors, clipboard copy) the portable code calls.
#pragma once

#include <windows.h>

#include <string>

#include "app/layers/core/units.h"

namespace zv::layers {

// InitLayerModule, after the caller has set LayerState().services.translate: the label-type texts and column
// titles, screen DPI sizes, units (presets or the built-in ones, then the unit file), the menu font's
// face as default face, the clipboard format, the key and the settings read from it, the label font,
// the cursors (layers.rc must be linked) and the services. A failed format or key only leaves the
// registry and the clipboard unused; labels, cursors and editors still work. Answers false then, or
// when a required cursor is missing.
bool InitLayerModule(const UnitEntry* presets, int count, const std::u16string& company,
                     const std::u16string& application);
// At exit: SaveUnitFile, then SaveLayerSettings (nothing for what could not be opened).
void ExitLayerModule();

HKEY LayerSettingsKey();
HFONT LayerLabelFont();
// CreateLabelFont: the label font again after its size changed.
void RecreateLabelFont();

}   // namespace zv::layers
