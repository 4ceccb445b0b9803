// kest-script PATH [ARGS...]: runs the program entry on the text of the file
// PATH, exactly as the kest executable runs its embedded script. The script
// sees this program's path followed by ARGS.
#include "front/entry.hpp"
#include "script_file.hpp"

int main(int argc, char** argv) {
  std::optional<kest::driver::ScriptFile> file =
      kest::driver::read_script_file("kest-script", argc, argv);
  if (!file) return 2;
  return kest::program_main(file->text, std::move(file->args));
}
