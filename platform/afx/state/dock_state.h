// What the docking manager reads back of its saved layout (dockingmanager.cpp keeps the keys): a
// pane's or tab group's place and the number lists of its texts, taken from the values of one key
// through DockValues so that the registry stays outside this library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace afxstate {

// The sides a pane docks to (the framework's CBRS_ALIGN_* bits).
enum : uint32_t { kAlignLeft = 0x1000, kAlignTop = 0x2000, kAlignRight = 0x4000, kAlignBottom = 0x8000 };
enum : uint32_t { kDocked = 0, kFloating = 1, kAutoHide = 2, kTabbed = 3 };

// The one side bit of align (the first of left, top, right, bottom it holds), 0 when none.
uint32_t OneSide(uint32_t align);

// "a,b,c" to numbers; anything that is not a number ends the list, and so does a number of more than
// nine digits (each fits in 32 bits).
std::vector<long> ParseNumberList(const std::u16string& text);

class DockValues {
 public:
  virtual ~DockValues() = default;
  // false when the value is missing or not of the type
  virtual bool Dword(const char16_t* name, uint32_t& value) const = 0;
  virtual bool Text(const char16_t* name, std::u16string& value) const = 0;
};

struct DockPlace {
  uint32_t state = kDocked;
  uint32_t align = kAlignLeft;
  uint32_t size = 200;   // 16 to 4000
  uint32_t visible = 1;
  uint32_t order = 0;
  bool has_float_rect = false;
  int32_t x = 0, y = 0, width = 0, height = 0;   // the floating rectangle, each side 1 to 7999
};

// The place the values hold over the defaults in place; false when the state is missing or unknown.
bool ReadDockPlace(const DockValues& values, DockPlace& place);

}   // namespace afxstate
