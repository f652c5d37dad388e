// The panes' side of a running live graph: the camera object whose depth histogram the histogram
// pane shows. (The slots the main frame fills for the panes are in live_services.h.)
#pragma once

struct ZoltcamImplBase;

// The camera object behind a running graph on the maker's USB camera, whose depth-histogram feed the
// histogram pane takes (null for other sources or without a graph).
ZoltcamImplBase* LiveHistogramCamera(void* graph);
