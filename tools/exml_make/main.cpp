// exml_make: turns a product configuration XML file into an ".exml" file signed with a private key.
//   exml_make <config.xml> <private-key.pem> <out.exml>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/config/exml.h"
#include "tools/exml_make/exml_maker.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: exml_make <config.xml> <private-key.pem> <out.exml>\n");
    return 2;
  }
  std::string xml, pem;
  if (!zv::ReadWholeFile(argv[1], &xml) || !zv::ReadWholeFile(argv[2], &pem)) {
    std::fprintf(stderr, "exml_make: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  if (xml.empty() || xml.size() > zv::kExmlMaxFileSize / zv::kExmlBlockSize * zv::kExmlMaxBlockText) {
    std::fprintf(stderr, "exml_make: %s is empty or too large\n", argv[1]);
    return 1;
  }
  zv::ExmlSigner signer(pem);
  if (!signer.ok()) {
    std::fprintf(stderr, "exml_make: %s: %s\n", argv[2], signer.error().c_str());
    return 1;
  }
  const std::vector<uint8_t> file = signer.Make(xml);
  if (file.empty() || !zv::WriteWholeFile(argv[3], file.data(), file.size())) {
    std::fprintf(stderr, "exml_make: cannot write %s\n", argv[3]);
    return 1;
  }
  // A file this build's program cannot open is most likely signed with the wrong key: say so.
  char* text = nullptr;
  size_t length = 0;
  if (zv::DecipherProductConfig(file.size(), &text, &length, file.data()) != 0) {
    std::fprintf(stderr, "exml_make: warning: %s does not belong to this build's public key\n", argv[2]);
  }
  std::free(text);
  return 0;
}
