// scope-differential REFERENCE_DRIVER DRIVER [SEED [COUNT]]
//
// Generates COUNT random programs from SEED that lean on the scoping rules and
// runs each through two interpreter drivers (kest-script-interp builds), e.g.
// one built before a change to the evaluator and one after. The programs nest
// do, for, while, if and match with rebinding of a few shared names,
// conditional binds, closures that capture, globals, functions, variants,
// in-place list updates and text appends; errors are allowed. Both runs must
// give the same output, error output and status; the first program that does
// not is printed and the run fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Few names, so that binds in inner blocks often meet outer ones.
const char* const kNames[] = {"a", "b", "s", "xs", "f", "h0", "Red"};
constexpr int kNameCount = 7;

// Every random draw comes from the one mt19937_64 seeded in the constructor, and program() draws
// in a fixed order. Within one build, a seed always yields the same program text, so main can
// report a failing program by its seed and index.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // Builds the program in a fixed layout: two type declarations, optional top-level binds of b and
  // s, the functions h0 and h1 with a block of budget 2, then a do block of budget 4. That do
  // block ends by printing every name in kNames, so each scoping outcome reaches the output.
  std::string program() {
    std::ostringstream out;
    out << "choose Color { Red, Green }\n";
    out << "choose Shape { Pair(p, q) }\n";
    if (chance(2)) out << "bind b = " << number() << "\n";
    if (chance(3)) out << "bind s = \"g\"\n";
    // Each function first binds s and f itself, so the appends to s and the calls through f in its
    // random block have a value to read.
    for (int f = 0; f < 2; ++f) {
      out << "fn h" << f << "(a, xs) {\n";
      out << "  bind s = \"\"\n  bind f = |x| x\n";
      block(out, 1, 2);
      if (chance(2)) out << "  if " << expr(1) << " { return " << expr(1) << " }\n";
      out << "  return " << expr(2) << "\n}\n";
    }
    // xs, s, a and f are bound before the random block, so list updates, appends and calls of f
    // start from a value. f reads a, so later rebinds of a change what the closure is given.
    out << "bind start = do {\n";
    out << "  bind xs = [1, \"two\", 3]\n";
    out << "  bind s = \"\"\n  bind a = 1\n  bind f = |x| x + a\n";
    block(out, 1, 4);
    for (int i = 0; i < kNameCount; ++i)
      out << "  println(\"" << kNames[i] << "=\", " << kNames[i] << ")\n";
    out << "}\n";
    return out.str();
  }

 private:
  // Both ends are inclusive, so chance(n) holds with probability 1/n. For example, chance(3) is
  // true only when pick(0, 2) draws 0.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int n) { return pick(0, n - 1) == 0; }
  // name() draws only the first five entries (a, b, s, xs, f), so h0 and Red come up only through
  // any_name() and are never bind targets.
  std::string name() { return kNames[pick(0, 4)]; }
  std::string any_name() { return kNames[pick(0, kNameCount - 1)]; }
  std::string number() { return std::to_string(pick(0, 9)); }
  // A list index: a number, a name (often a number) or an arithmetic of one.
  std::string index() {
    // Draw 0 gives a name, draw 1 gives that name minus one, and draws 2 and 3 both give a
    // constant 0 to 3, so half of all indices are literals.
    switch (pick(0, 3)) {
      case 0:
        return name();
      case 1:
        return name() + " - 1";
      default:
        return std::to_string(pick(0, 3));
    }
  }
  std::string pad(int depth) { return std::string(2 * static_cast<std::size_t>(depth), ' '); }

  void block(std::ostringstream& out, int depth, int budget) {
    const int n = pick(1, 4);
    for (int i = 0; i < n; ++i) statement(out, depth, budget);
  }

  void statement(std::ostringstream& out, int depth, int budget) {
    const std::string p = pad(depth);
    // With budget left, all 14 cases can be drawn; at zero, only cases 0 to 5 can, and none of
    // them opens a nested block. Every compound case passes budget - 1, so nesting stops after the
    // starting budget. Cases 0 and 1 share one body, which makes a plain bind twice as likely.
    const int choice = budget > 0 ? pick(0, 13) : pick(0, 5);
    switch (choice) {
      case 0:
      case 1:
        out << p << "bind " << name() << " = " << expr(budget) << "\n";
        return;
      case 2:
        out << p << "bind s = s + " << expr(budget) << (chance(3) ? " + \"-\"" : "") << "\n";
        return;
      case 3:
        if (chance(2))
          out << p << "bind xs = list_push(xs, " << expr(budget) << ")\n";
        else
          out << p << "bind xs = list_set(xs, " << index() << ", " << expr(budget) << ")\n";
        return;
      case 4:
        out << p << "println(" << any_name() << ", \" \", " << expr(budget) << ")\n";
        return;
      case 5:
        out << p << "bind f = |x| " << expr(budget) << "\n";
        return;
      case 6:
        out << p << "if " << expr(budget - 1) << " {\n";
        block(out, depth + 1, budget - 1);
        if (chance(2)) {
          out << p << "} else {\n";
          block(out, depth + 1, budget - 1);
        }
        out << p << "}\n";
        return;
      case 7: {
        // Each while loop gets its own counter (w0, w1, ...), which is never in kNames, so random
        // binds never touch it. The increment is written last in the body, so the loop stops after
        // the drawn bound of 0 to 5 passes, unless an error ends it first.
        const std::string w = "w" + std::to_string(loops_++);
        out << p << "bind " << w << " = 0\n" << p << "while " << w << " < " << pick(0, 5) << " {\n";
        block(out, depth + 1, budget - 1);
        out << p << "  bind " << w << " = " << w << " + 1\n" << p << "}\n";
        return;
      }
      case 8: {
        // The sequences are a range, the list xs, a text, a bare number and a list literal. Half
        // the loops name their variable a, so the loop variable shadows the outer a.
        static const char* const seqs[] = {"0..3", "xs", "\"ab\"", "2", "[s, a]"};
        out << p << "for " << (chance(2) ? "a" : "i") << " in " << seqs[pick(0, 4)] << " {\n";
        block(out, depth + 1, budget - 1);
        out << p << "}\n";
        return;
      }
      case 9:
        out << p << "bind " << name() << " = do {\n";
        block(out, depth + 1, budget - 1);
        out << p << "  " << expr(budget - 1) << "\n" << p << "}\n";
        return;
      case 10:
        out << p << match(budget) << "\n";
        return;
      case 11:
        // do { f } yields whichever f is bound at this point, and that value is then called.
        out << p << "println(do { f }(" << expr(budget - 1) << "))\n";
        return;
      case 12:
        out << p << "bind " << name() << " = h" << pick(0, 1) << "(" << expr(budget - 1) << ", "
            << expr(budget - 1) << ")\n";
        return;
      default:
        out << p << "println(list_map(xs, |x| " << expr(budget - 1) << "))\n";
        return;
    }
  }

  // Adds one to three arms drawn from the patterns, some of which bind a or s, and always ends
  // with a `_` arm.
  std::string match(int budget) {
    std::string m = "match " + expr(budget - 1) + " { ";
    static const char* const patterns[] = {"1", "\"\"", "Red", "Pair(a, s)", "a", "_", "true"};
    const int arms = pick(1, 3);
    for (int i = 0; i < arms; ++i) {
      m += std::string(patterns[pick(0, 6)]) + " => " + arm_body(budget - 1) + ", ";
    }
    return m + "_ => " + expr(budget - 1) + " }";
  }

  std::string arm_body(int budget) {
    if (chance(2)) return expr(budget);
    // The do body binds one name and then reads any name, which may or may not be the one just
    // bound.
    return "do { bind " + name() + " = " + expr(budget) + "  " + any_name() + " }";
  }

  std::string expr(int budget) {
    // With budget left, two draws in three may take any of the 15 cases; otherwise only the leaves
    // 0 to 4 are drawn, which ends the recursion. For example, at budget 1, case 5 joins two
    // budget-0 expressions, and each of those is a leaf.
    const int choice = budget > 0 && !chance(3) ? pick(0, 14) : pick(0, 4);
    switch (choice) {
      case 0:
        return number();
      case 1:
        // Gives a one-letter text from "p" to "s".
        return "\"" + std::string(1, static_cast<char>('p' + pick(0, 3))) + "\"";
      case 2:
      case 3:
        return name();
      case 4:
        return any_name();
      case 5: {
        // " + " is listed twice, so addition or concatenation is drawn twice as often as each
        // other operator.
        static const char* const ops[] = {" + ", " + ", " - ", " * ", " == ", " < "};
        return expr(budget - 1) + ops[pick(0, 5)] + expr(budget - 1);
      }
      case 6:
        return "if " + expr(budget - 1) + " { bind " + name() + " = " + expr(budget - 1) + "  " +
               expr(budget - 1) + " } else { " + expr(budget - 1) + " }";
      case 7:
        return "do { bind " + name() + " = " + expr(budget - 1) + "  " + expr(budget - 1) + " }";
      case 8:
        return match(budget);
      case 9:
        return "len(" + name() + ")";
      case 10:
        return "h" + std::to_string(pick(0, 1)) + "(" + expr(budget - 1) + ", xs)";
      case 11:
        return "Pair(" + expr(budget - 1) + ", " + expr(budget - 1) + ")";
      case 12:
        return "xs[" + index() + "]";
      case 13:
        return "do { f }(" + expr(budget - 1) + ")";
      default:
        return "|x| x + " + name();
    }
  }

  std::mt19937_64 rng_;
  // Counts the while loops written so far, so that each counter name is unique within a program.
  int loops_ = 0;
};

// status is the exit code, or -1 when the child did not exit normally; in that case signalled
// tells whether a signal ended it.
struct Run {
  std::string out, err;
  int status = -1;
  bool signalled = false;
};

// The start of a long output, for the report.
std::string clip(const std::string& text) {
  constexpr std::size_t kShown = 4000;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "\n[...]\n";
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs one driver on dir/main.kest in a child process and collects its output, error output and
// status. argv[0] is fixed as kest-script-interp, so the script sees the same first argument under
// both drivers.
Run run(const std::string& driver, const fs::path& dir) {
  fs::path out = dir / "out", err = dir / "err";
  pid_t pid = fork();
  if (pid == 0) {
    // Set-up failures exit with 126, and a failed execl exits with 127. Both are then compared
    // like any other status.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // The default action of SIGALRM ends the child after 10 seconds, which marks the run as
    // signalled.
    alarm(10);  // a program that does not end fails as signalled
    const rlimit output_limit{16u << 20, 16u << 20};  // and so does one that writes without end
    // Writing past 16 MiB raises SIGXFSZ, whose default action ends the child.
    setrlimit(RLIMIT_FSIZE, &output_limit);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
      _exit(126);
    }
    // Removes these variables so both drivers run with the same environment for them.
    for (const char* name :
         {"NO_COLOR", "CLICOLOR_FORCE", "KEST_LANG", "KEST_PROFILE", "KEST_PROFILE_EVERY"}) {
      unsetenv(name);
    }
    execl(driver.c_str(), "kest-script-interp", "main.kest", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // Blocks until the child ends, so the out and err files are complete before they are read.
  waitpid(pid, &status, 0);
  Run r;
  r.out = read_all(out);
  r.err = read_all(err);
  r.signalled = WIFSIGNALED(status);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: scope-differential REFERENCE_DRIVER DRIVER [SEED [COUNT]]\n";
    return 2;
  }
  // Unparsable SEED or COUNT text gives 0 (strtoull and atoi return 0), so a COUNT of 0 runs no
  // programs.
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const int count = argc > 4 ? std::atoi(argv[4]) : 100;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kest-scope-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, zero-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  fs::path dir = buf.data();
  // The child changes into dir before execl, so a relative driver path would be resolved against
  // the temporary directory; making it absolute avoids that.
  const std::string reference = fs::absolute(argv[1]).string();
  const std::string driver = fs::absolute(argv[2]).string();
  int failures = 0;
  int completed = 0;  // programs that ran to their end without an error
  int timed_out = 0;  // programs that neither run finished
  // The loop stops at the first program that differs.
  for (int i = 0; i < count && failures == 0; ++i) {
    // Each program has its own seed: for example, seed 1 gives program 5 the seed 1000008. This
    // lets a reported seed and index regenerate the same program.
    std::string program = Generator(seed * 1000003 + static_cast<std::uint64_t>(i)).program();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before either run reads it.
    std::ofstream(dir / "main.kest", std::ios::binary) << program;
    Run want = run(reference, dir);
    Run got = run(driver, dir);
    // Only a program that both runs fail to finish is skipped. If just one run is signalled, ok
    // becomes false and it counts as a difference.
    if (want.signalled && got.signalled) {
      ++timed_out;  // e.g. a recursion whose output doubles each call: left out
      continue;
    }
    // Counts programs whose reference run exited with 0, out of those not skipped.
    completed += want.status == 0;
    bool ok = !want.signalled && !got.signalled && want.status == got.status &&
              want.out == got.out && want.err == got.err;
    if (!ok) {
      ++failures;
      std::cerr << "program " << i << " of seed " << seed << " differs:\n"
                << program << "--- reference (status " << want.status
                << (want.signalled ? ", signalled" : "") << ")\n"
                << clip(want.out) << clip(want.err) << "--- changed (status " << got.status
                << (got.signalled ? ", signalled" : "") << ")\n"
                << clip(got.out) << clip(got.err);
    }
  }
  // The directory is removed even after a failure, because the report already holds the program
  // text.
  fs::remove_all(dir);
  if (failures == 0) {
    std::cout << count - timed_out << " programs agree (" << completed << " ran to their end); "
              << timed_out << " left out, neither run finished\n";
  }
  return failures == 0 ? 0 : 1;
}
