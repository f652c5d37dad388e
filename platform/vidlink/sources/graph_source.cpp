/*
 * Makes the source object for a record's kind and, by default, answers interface requests by
 * querying the source's DirectShow filter, so a source without a filter gives null.
 */
#include "platform/vidlink/sources/graph_source.h"

namespace vidlink {

void* GraphSource::Interface(const IID* iid) const {
  IBaseFilter* filter = Filter();
  void* p = nullptr;
  // A successful query adds a reference, which the caller has to release; a refused one gives
  // null.
  if (filter != nullptr && iid != nullptr) filter->QueryInterface(*iid, &p);
  return p;
}

std::unique_ptr<GraphSource> SourceFor(SourceKind kind, VidlinkGraph& graph) {
  switch (kind) {
    case SourceKind::kOwnCamera: return MakeOwnCameraSource(graph);
    case SourceKind::kNetworkCamera: return MakeNetworkCameraSource(graph);
    case SourceKind::kDevice: return MakeDeviceSource(graph);
    case SourceKind::kBroadcast: return MakeBroadcastSource(graph);
    case SourceKind::kStreamUrl: return MakeStreamUrlSource(graph);
    case SourceKind::kFile:   // files open through vidlink_file
      break;
  }
  return nullptr;
}

}   // namespace vidlink
