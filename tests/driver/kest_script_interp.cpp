// kest-script-interp PATH [ARGS...]: runs the script in the file PATH the
// way the program entry does, except that it always takes the interpreter
// path, whatever the script holds. With kest-script it lets one golden case
// run the same program through both paths.
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "front/language_guess.hpp"
#include "front/runner.hpp"
#include "builtins/process/process_args.hpp"
#include "script_file.hpp"

int main(int argc, char** argv) {
  std::optional<kest::driver::ScriptFile> file =
      kest::driver::read_script_file("kest-script-interp", argc, argv);
  if (!file) return 2;
  const std::string& text = file->text;
  kest::set_process_args(std::move(file->args));

  std::string_view language = kest::guess_script_language(text);
  if (language != "English") fmt::print(stderr, "[language: {}]\n", language);
  std::fflush(stderr);

  std::optional<std::string> report = kest::run_embedded_script(text, std::nullopt);
  if (!report) return 0;
  fmt::print(stderr, "{}\n", *report);
  std::fflush(stderr);
  return 1;
}
