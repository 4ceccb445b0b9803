// kest-script-interp PATH [ARGS...]: runs the script in the file PATH the
// way the program entry does, except that it always takes the interpreter
// path, whatever the script holds. With kest-script it lets one golden case
// run the same program through both paths.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "front/language_guess.hpp"
#include "front/runner.hpp"
#include "runtime/process_args.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kest-script-interp PATH [ARGS...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kest-script-interp: cannot read '%s'\n", argv[1]);
    return 2;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  args.emplace_back(argv[0]);
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  kest::set_process_args(std::move(args));

  std::string_view language = kest::guess_script_language(text);
  if (language != "English") fmt::print(stderr, "[language: {}]\n", language);
  std::fflush(stderr);

  std::optional<std::string> report = kest::run_embedded_script(text, std::nullopt);
  if (!report) return 0;
  fmt::print(stderr, "{}\n", *report);
  std::fflush(stderr);
  return 1;
}
