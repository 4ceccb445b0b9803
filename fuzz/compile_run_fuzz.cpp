// libFuzzer target for the compile path: flatten and lower a script to MIR in
// this process, then compile it to machine code and run it in a child process
// that a watchdog (an alarm of one second) stops, as the program entry would
// run it. A child that dies of a memory fault, an illegal instruction or a
// sanitizer report is a crash of this target; a child stopped by the watchdog
// or by the compile path's own fatal stop is not.
// Scripts that name a builtin unfit for fuzzing are only parsed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sanitizer/common_interface_defs.h>

#include "compiler/lower_program.hpp"
#include "front/entry.hpp"
#include "front/flatten.hpp"
#include "fuzz_filter.hpp"
#include "syntax/entry_names.hpp"
#include "syntax/parser.hpp"

namespace {

constexpr int kSanitizerReport = 99;

void child_death() { _exit(kSanitizerReport); }

[[noreturn]] void run_child(std::string_view text) {
  // The fuzzer's own signal handlers must not act in the child.
  for (int sig : {SIGALRM, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGINT, SIGTERM, SIGUSR1})
    ::signal(sig, SIG_DFL);
  __sanitizer_set_death_callback(child_death);
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  ::alarm(1);
  int status = kest::program_main(text, {"kest-fuzz"});
  _exit(status);
}

bool is_crash(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) == kSanitizerReport;
  if (!WIFSIGNALED(status)) return false;
  int sig = WTERMSIG(status);
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kest::ParseResult parsed = kest::parse_source(text);
  if (!parsed.ok() || kest::fuzz::names_an_unfit_builtin(text)) return 0;
  if (!kest::find_entry_binding(parsed.items)) return 0;  // the interpreter path's target

  // Flattening and lowering run here, where the fuzzer sees their coverage.
  kest::NameSet loaded;
  std::vector<kest::Item> flat;
  kest::RunOutcome flattened = kest::flatten_items(parsed.items, "", ".", true, loaded, flat);
  if (flattened.tag != kest::RunOutcome::Tag::Success) return 0;
  std::vector<kest::Item> items = kest::remove_duplicate_definitions(std::move(flat));
  (void)kest::lower_program(items, kest::find_entry_binding(items));

  pid_t child = ::fork();
  if (child < 0) return 0;
  if (child == 0) run_child(text);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (is_crash(status)) std::abort();
  return 0;
}
