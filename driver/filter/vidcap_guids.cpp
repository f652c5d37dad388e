// Defines the camera-control IIDs that Wine's GUID libraries lack, once for the filter.
// clang-format off
#include <dshow.h>
#include <initguid.h>
#include "platform/strmbase/vidcap_interfaces.h"
// clang-format on
