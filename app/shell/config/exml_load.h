// Finding, reading and parsing the product configuration next to the executable (Win32, MSXML).
#pragma once

#include <string>

#include "app/shell/config/exml.h"
#include "app/shell/config/product_config.h"

namespace zv {

// Reads the configuration belonging to the executable at exe_path (a UTF-16 Windows path): true and
// the configuration, or false and the fixed English failure text. COM must be initialised.
bool LoadProductConfiguration(const std::u16string& exe_path, ProductConfig* config, std::string* error,
                              const RsaPublicKey& key = ProgramPublicKey());

// The same for the running executable; false with "the exml file is missing." when its own path
// cannot be read.
bool LoadOwnProductConfiguration(ProductConfig* config, std::string* error);

}   // namespace zv
