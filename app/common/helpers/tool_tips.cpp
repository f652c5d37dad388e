/*
 * Maps tool-bar command ids to translation keys by a linear search through a constant table; what
 * comes back is the name of a text, not the text itself.
 */
#include "app/common/helpers/tool_tips.h"

namespace zv {

// The rows are not sorted by id, so a binary search would not work. Ids must stay distinct, as
// only the first match is found, but keys may repeat: 30927 and 31447 share one. The size also
// stands in the header, so a new row changes both.
const ToolTipKey kToolTipKeys[39] = {
    {30864, "ids_toolbar_select"},
    {30925, "ids_toolbar_parallel2"},
    {30927, "ids_toolbar_circle"},
    {30932, "ids_toolbar_arc"},
    {30933, "ids_toolbar_annulus"},
    {30936, "ids_toolbar_parallel4"},
    {30771, "ids_browse"},
    {30774, "ids_toolbar_rectselect"},
    {30775, "ids_toolbar_track"},
    {30944, "ids_toolbar_vertical"},
    {30947, "ids_toolbar_twocircle"},
    {30854, "ids_toolbar_rect"},
    {30857, "ids_toolbar_polygon"},
    {30858, "ids_toolbar_text"},
    {31002, "ids_toolbar_calibrate"},
    {32148, "ids_zoltview_preferences_quicksave"},
    {30980, "ids_toolbar_zoom"},
    {31075, "ids_toolbar_beilv"},
    {32129, "ids_toolbar_unit"},
    {31017, "ids_toolbar_anyline"},
    {31078, "ids_toolbar_edf"},
    {32161, "ids_toolbar_hdr"},
    {30849, "ids_toolbar_angle"},
    {30852, "ids_toolbar_point"},
    {30856, "ids_toolbar_ellipse"},
    {30844, "ids_autocapture"},
    {31399, "ids_toolbar_gray"},
    {32144, "ids_toolbar_stich"},
    {31441, "ids_toolbar_crosshair"},
    {31447, "ids_toolbar_circle"},
    {31450, "ids_toolbar_circlehole"},
    {57601, "ids_open"},
    {57603, "ids_save"},
    {31402, "ids_toolbar_st4"},
    {31446, "ids_ser_next"},
    {31448, "ids_ser_prev"},
    {31452, "ids_batchrecord"},
    {31107, "ids_zoltview_preferences"},
    {31246, "ids_pause"},
};

// The key is a string literal, which the caller must not free.
const char* FindToolTipKey(uint32_t command) {
  for (const ToolTipKey& k : kToolTipKeys)
    if (k.command == command) return k.key;
  return nullptr;
}

}   // namespace zv
