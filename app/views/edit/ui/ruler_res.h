// The rulers' guide-handle icons.
#pragma once

#define IDI_RULER_GUIDE_H 215
#define IDI_RULER_GUIDE_V 216
