// zv_layering_check [--strike] <top of the source tree> [allow-list]: prints every breach of the application's
// layering (layering_rules.h) that the allow-list does not let stand, and every allow-list entry no
// breach needs any more; fails when there is either.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/layering/layering_rules.h"

int main(int argc, char** argv) {
  // --strike: the allow-list loses the entries no breach needs any more (after breaches were mended).
  bool strike = argc > 1 && std::string(argv[1]) == "--strike";
  if (strike) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3 || (strike && argc != 3)) {
    std::fprintf(stderr, "usage: zv_layering_check [--strike] <top of the source tree> [allow-list]\n");
    return 2;
  }
  std::vector<std::string> allowed;
  if (argc == 3 && !zv::layering::ReadAllowList(argv[2], allowed)) {
    std::fprintf(stderr, "cannot read the allow-list %s\n", argv[2]);
    return 2;
  }
  zv::layering::Verdict verdict = zv::layering::CheckTree(argv[1], allowed);
  for (const auto& b : verdict.breaches) {
    std::printf("%s: %s\n  allow-list entr%s:\n", b.where.c_str(), b.detail.c_str(), b.keys.size() > 1 ? "ies" : "y");
    for (const auto& k : b.keys) std::printf("    %s\n", k.c_str());
  }
  size_t struck = 0;
  if (strike && !verdict.stale.empty()) {
    std::ifstream in(argv[2], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(argv[2], std::ios::binary | std::ios::trunc) << zv::layering::StrikeEntries(text, verdict.stale);
    std::printf("struck from %s:\n", argv[2]);
    for (const auto& s : verdict.stale) std::printf("  %s\n", s.c_str());
    struck = verdict.stale.size();
    verdict.stale.clear();
  }
  if (!verdict.stale.empty()) {
    std::printf("allow-list entries no breach needs any more (strike them from %s, or run with --strike):\n",
                argc == 3 ? argv[2] : "it");
    for (const auto& s : verdict.stale) std::printf("  %s\n", s.c_str());
  }
  if (verdict.breaches.empty() && verdict.stale.empty()) {
    std::printf(
        "layering holds: nothing below app/shell reaches it; app/common and app/image stand alone; app's "
        "folders and sub-folders include each other without a cycle; platform/, driver/ and shared/ "
        "include nothing of app/; no mutable global function pointer outside platform/ (%zu known "
        "breaches allowed)\n",
        allowed.size() - struck);
    return 0;
  }
  return 1;
}
