// The capture-naming entry points the live windows call (folders, record names, the time-lapse and
// sequence options dialogs) and the trigger state they read.
#pragma once

#include "app/views/naming/capture_naming.h"
