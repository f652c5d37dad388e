// The loaders open files through the entries the application set: the program's codec library.
#include "app/processing/jobs/job_context.h"

namespace zv::jobs {
namespace {

ImageFiles g_files;

}   // namespace

void SetImageFiles(const ImageFiles& files) {
  g_files = files;
}

PackedDib* OpenImage(const std::u16string& path) {
  return g_files.open != nullptr ? g_files.open(path.c_str()) : nullptr;
}

void FreeImage(PackedDib* image) {
  if (image == nullptr) return;
  if (g_files.free != nullptr)
    g_files.free(image);
  else
    dib_free(image);
}

}   // namespace zv::jobs
