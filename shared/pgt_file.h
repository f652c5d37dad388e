// Parameter-group files (".pgt") on disk: the image of the groups written whole or not at all, and
// read back within the size any real file can have.
#pragma once

#include <windows.h>

#include <vector>

#include "shared/pgt_image.h"

namespace zv {

// Writes the groups for the model as a current-version file, through a temporary file beside it
// moved over it when whole. kPgtOk; kPgtNoMemory when the image cannot be built; kPgtCannotOpen when
// the file cannot be created, or when the write, the close or the move fails (an existing file is
// then left as it was, and no partial file stays).
int ExportPgtFile(const WCHAR* path, const char16_t modelName[kPgtModelNameChars],
                  const std::vector<ParameterGroupEntry>& groups);

// Reads a file of any version made for the model into `groups` (replaced only on success). kPgtOk;
// kPgtCannotOpen; kPgtBadFormat for an empty, truncated, oversized, damaged or unreadable file;
// kPgtOtherModel for a file of another model.
int ImportPgtFile(const WCHAR* path, const char16_t modelName[kPgtModelNameChars],
                  std::vector<ParameterGroupEntry>* groups);

}   // namespace zv
