// Fuzzes the product configuration reader: block opening and the schema rules on what opens.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/shell/config/exml.h"
#include "app/shell/config/product_config.h"

namespace {

// Builds an element tree from bytes: each byte picks a name, an attribute or a nesting step.
zv::XmlElement TreeFrom(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"unit", "oem", "wdmdshow", "u", "d", "x"};
  static const char* const kAttrs[] = {"version", "ascom", "abbr",    "ratio",   "pidvid", "uistyle",
                                       "app",     "url",   "display", "trigger", "name",   "zoltnam"};
  static const char* const kValues[] = {"2", "true", "TRUE", "1", "", "2.54", "1e40", "nan", "aqua", "x"};
  zv::XmlElement root{"zoltview", {}, {}};
  zv::XmlElement* parent = &root;
  // Bytes go in pairs, a step and its argument; an odd last byte is left out.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t op = data[i] % 4, arg = data[i + 1];
    if (op == 0) {
      // One byte gives both indexes: 27 picks name 27 % 12 = 3, "ratio", and value 27 / 12 = 2,
      // "TRUE".
      parent->attributes.emplace_back(kAttrs[arg % 12], kValues[(arg / 12) % 10]);
    } else if (op == 1 && parent->children.size() < 64) {
      // Growing this vector moves only the children of the current parent, so the pointer to the
      // parent itself stays valid.
      parent->children.push_back({kNames[arg % 6], {}, {}});
    } else if (op == 2 && !parent->children.empty()) {
      parent = &parent->children.back();
    } else {
      // Also reached when the parent already has 64 children or has none to enter.
      parent = &root;
    }
  }
  return root;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = nullptr;
  size_t length = 0;
  if (zv::DecipherProductConfig(size, &text, &length, data) == 0) std::free(text);
  uint8_t out[128];
  size_t out_length = 0;
  if (size >= 128) zv::RsaPublicBlock(out, &out_length, data, 128, 128, zv::ProgramPublicKey());

  const zv::XmlElement root = TreeFrom(data, size);
  zv::ProductConfig config;
  // The tree comes straight from the input, so the schema rules run even when the deciphering
  // above refuses the same bytes.
  zv::ReadProductConfig(&root, &config);
  zv::BuildUnitRecords(config.units, [](const std::string&) -> const std::u16string* { return nullptr; });
  return 0;
}
