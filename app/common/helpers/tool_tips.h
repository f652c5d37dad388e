// The tool bar's tool tips: command id to translation key, in the order the frame builds its map.
#pragma once

#include <cstdint>

namespace zv {

struct ToolTipKey {
  uint32_t command;
  const char* key;
};

extern const ToolTipKey kToolTipKeys[39];

// The key of a tool-bar command, or null when it has none (the framework's own tip is used then).
const char* FindToolTipKey(uint32_t command);

}   // namespace zv
