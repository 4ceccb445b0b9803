/*
 * Holds the arguments in a function-local static vector made on first use; setting moves the new
 * list over it.
 */
#include "builtins/process/process_args.hpp"

namespace kest {
namespace {
std::vector<std::string>& storage() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void set_process_args(std::vector<std::string> args) { storage() = std::move(args); }
const std::vector<std::string>& process_args() { return storage(); }

}  // namespace kest
