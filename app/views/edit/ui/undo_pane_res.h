// Resources of the undo pane: its tool bar (with the bitmap of the same id) and commands.
#pragma once

#define IDR_UR_TOOLBAR 398
#define ID_UR_FORWARD 30912
#define ID_UR_BACKWARD 30913
#define ID_UR_REMOVE_STEPS 32146
#define ID_UR_COPY_STEP 32147
