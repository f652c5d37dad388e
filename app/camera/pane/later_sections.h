// The trigger section, which the pane builds with the sections of its own files.
#pragma once

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/trigger_section.h"
