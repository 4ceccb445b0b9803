// kest-script PATH [ARGS...]: runs the program entry on the text of the file
// PATH, exactly as the kest executable runs its embedded script. The script
// sees this program's path followed by ARGS.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front/entry.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kest-script PATH [ARGS...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kest-script: cannot read '%s'\n", argv[1]);
    return 2;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  args.emplace_back(argv[0]);
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  return kest::program_main(text, std::move(args));
}
