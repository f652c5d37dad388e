// The loaders open files through the host the focus-stacking worker uses: the program's codec library.
#include "app/focus/engine/edf.h"
#include "app/processing/jobs/job_context.h"

namespace zv::jobs {

PackedDib* OpenImage(const std::u16string& path) {
  EdfHost* host = edf_host();
  return host != nullptr ? host->OpenImage(path.c_str()) : nullptr;
}

void FreeImage(PackedDib* image) {
  if (image == nullptr) return;
  if (EdfHost* host = edf_host()) host->FreeImage(image);
}

}   // namespace zv::jobs
