// Memory that runs out on the script thread ends the interpreter path with a
// clean run-time error, not an uncaught exception.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "front/runner.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define KEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_UNDER_ASAN 1
#endif
#endif

namespace kest {
namespace {

#ifndef KEST_UNDER_ASAN
// Runs `script` on the interpreter path in a child whose address space is
// limited; the report it prints, and how it ended.
std::string report_under_limit(const char* script, int& status) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    rlimit limit{std::size_t{768} << 20, std::size_t{768} << 20};
    ::setrlimit(RLIMIT_AS, &limit);
    std::optional<std::string> report = run_embedded_script(script, std::nullopt);
    std::string out = report.value_or("no error");
    [[maybe_unused]] ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fds[0]);
  ::waitpid(child, &status, 0);
  return out;
}
#endif

TEST(OutOfMemory, BecomesARunTimeErrorWithItsTraceback) {
#ifdef KEST_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#else
  int status = 0;
  std::string report = report_under_limit(
      "fn grow() { str_repeat(\"ab\", 450000000) }\n"
      "bind start = do { println(str_len(grow())) }\n",
      status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(report.find("memory allocation failed"), std::string::npos) << report;
  EXPECT_NE(report.find("1: grow"), std::string::npos) << report;
#endif
}

}  // namespace
}  // namespace kest
