// Helpers the application's commands share with the rulers, scale bars, printing and frames, and the
// tabbed pane that groups the main frame's docking panes. The commands themselves are members of
// CScopeApp (app_commands.cpp); their ids are in app_command_ids.h.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/tabbedpane.h"

namespace zv {

// The translated format text of key filled with the texts args; the built-in format when the
// translation is missing, empty, or asks for other values than built_in does.
std::u16string FormatTranslated(const char* key, const std::u16string& built_in,
                                std::initializer_list<std::u16string> args);

}   // namespace zv

// The printer's size of a screen size: cx scaled by the vertical resolutions (printer over screen),
// cy by the horizontal ones.
CSize ScaleToPrinterDpi(CSize size, CDC* printer_dc);

// The framework's regular font with the height and escapement given (0 keeps the font's own); null
// when that font cannot be read. The caller deletes the font.
CFont* CreateRulerFont(int height, int escapement);

// Fills menu with the length units of the layer module (unit 0, then the units 1..11 with their
// abbreviation), the unit customisation and the angle unit; the current unit is checked.
void BuildUnitMenu(CMenu* menu);

// Fills menu with the language choice: the system's language, then every language the translation
// library has, as "name (second name)". Checks follow the command update of the application.
void BuildLanguageMenu(CMenu* menu);

// The tabbed pane the main frame groups its docking panes in: its pane menu has no tabbed-document
// item, and outside English the texts of the translation library.
class CTabbedPaneEx : public CTabbedPane {
  DECLARE_DYNCREATE(CTabbedPaneEx)
 public:
  CTabbedPaneEx() = default;
  ~CTabbedPaneEx() override;
  BOOL OnBeforeShowPaneMenu(CMenu& menu) override;
};

// The pane menu of the program's panes: the tabbed-document item removed; unless language is "en",
// the Floating, Docking, Auto Hide and Hide items take the translated texts (an item keeps its text
// when the translation is missing or empty). Items are found by their command, not their position.
void TranslatePaneMenuItems(CMenu& menu, const char* language);
