// jit-differential COMPILED_DRIVER INTERP_DRIVER [SEED [COUNT [LIMIT [PAD]]]]
//
// Generates COUNT small numeric programs from SEED and runs each through the
// compile path (kest-script) and the interpreter path (kest-script-interp).
// LIMIT, when given and not "-", is the compile path's KEST_JIT_MAXSTMTS:
// functions above it run in the interpreter, called from compiled code.
// PAD, when given, starts every function and the entry with a loop of PAD
// statements of their own, followed by the random statements or holding
// them: from about 150 the functions keep their locals in a frame and
// their other loops are compiled apart; from about 400 the loop's body is
// cut into runs as well.
// The programs stay where both paths are defined to agree: whole numbers of
// modest size, division and remainder by non-zero constants only, equality
// only between whole numbers (the interpreter compares with a tolerance),
// no infinities or NaNs (their words read as unit in compiled code), no
// errors. Both runs must end normally with the same output, error output and
// status; the first program that breaks this is printed and the test fails.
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

// Stored values are clamped to +-100000 so that no expression of the
// generated depth overflows to an infinity.
class Generator {
 public:
  Generator(std::uint64_t seed, int pad) : rng_(seed), pad_(pad) {}

  std::string program() {
    std::ostringstream out;
    const int globals = pick(0, 2);
    for (int g = 0; g < globals; ++g) {
      int value = pick(-9, 20);
      out << "bind g" << g << " = " << (value < 0 ? "0 - " : "") << std::abs(value) << "\n";
      vars_.push_back({"g" + std::to_string(g), true, false, true});
    }
    const std::size_t global_count = vars_.size();
    const int functions = pick(0, 3);
    for (int f = 0; f < functions; ++f) {
      out << "fn h" << f << "(a, b) {\n";
      vars_.push_back({"a", false});
      vars_.push_back({"b", false});
      padded_body(out, 4);
      out << "  return " << clamped(expr(2).text) << "\n}\n";
      vars_.resize(global_count);
      functions_.push_back("h" + std::to_string(f));
    }
    out << "bind start = do {\n";
    padded_body(out, 8);
    out << "  println(\"end\")\n}\n";
    return out.str();
  }

 private:
  struct Var {
    std::string name;
    bool whole;  // holds a whole number on every path
    // Never bound again: a loop's counter (the compiled loop counts with it).
    bool fixed = false;
    // A closure passes only the caller's locals to its body, not globals.
    bool global = false;
  };
  struct Expr {
    std::string text;
    bool whole;
  };

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  static std::string clamped(const std::string& e) {
    return "min(max(" + e + ", 0 - 100000), 100000)";
  }

  // Names first bound in a body are not read after it: on a path that skips
  // the body the interpreter would not know them.
  void body(std::ostringstream& out, int depth, int statements) {
    const std::size_t visible = vars_.size();
    const int n = pick(1, statements);
    for (int i = 0; i < n; ++i) statement(out, depth);
    vars_.resize(visible);
  }

  void indent(std::ostringstream& out, int depth) { out << std::string(2 * depth, ' '); }

  // A loop, run once, of names the program never reads, each from the one
  // before: too big for registers, so its function keeps its locals in a
  // frame. The body of random statements follows it or, at random, is the
  // rest of its body.
  void padded_body(std::ostringstream& out, int statements) {
    if (pad_ == 0) {
      body(out, 1, statements);
      return;
    }
    out << "  bind zc = 0\n  while zc < 1 {\n";
    for (int i = 0; i < pad_; ++i) {
      out << "    bind z" << i << " = max(" << (i == 0 ? "zc" : "z" + std::to_string(i - 1))
          << ", " << i % 7 << ", 2)\n";
    }
    const bool inside = pick(0, 1) == 0;
    if (inside) body(out, 2, statements);
    out << "    bind zc = zc + 1\n  }\n";
    if (!inside) body(out, 1, statements);
  }

  void bind(std::ostringstream& out, const std::string& name, const Expr& e) {
    out << "bind " << name << " = " << clamped(e.text) << "\n";
    for (Var& v : vars_) {
      if (v.name == name) {
        v.whole = v.whole && e.whole;
        return;
      }
    }
    vars_.push_back({name, e.whole});
  }

  void statement(std::ostringstream& out, int depth) {
    int kind = pick(0, depth > 2 ? 2 : 5);
    indent(out, depth);
    if (kind <= 1) {  // a new name, or one bound before
      Expr e = expr(2);
      std::string name;
      const int at = vars_.empty() ? -1 : pick(0, static_cast<int>(vars_.size()) - 1);
      const Var* old = at < 0 ? nullptr : &vars_[static_cast<std::size_t>(at)];
      if (old != nullptr && !old->fixed && pick(0, 1) == 0) {
        name = old->name;
      } else {
        name = "v" + std::to_string(next_var_++);
      }
      bind(out, name, e);
    } else if (kind == 2) {
      out << "println(" << expr(2).text << ", \" \", " << expr(1).text << ")\n";
    } else if (kind == 3) {
      out << "if " << condition() << " {\n";
      body(out, depth + 1, 2);
      indent(out, depth);
      out << "} else {\n";
      body(out, depth + 1, 2);
      indent(out, depth);
      out << "}\n";
    } else if (kind == 4) {
      std::string c = "c" + std::to_string(next_var_++);
      out << "bind " << c << " = 0\n";
      vars_.push_back({c, true, true});
      indent(out, depth);
      out << "while " << c << " < " << pick(0, 6) << " {\n";
      body(out, depth + 1, 3);
      indent(out, depth + 1);
      out << "bind " << c << " = " << c << " + 1\n";
      indent(out, depth);
      out << "}\n";
    } else {
      std::string i = "i" + std::to_string(next_var_++);
      out << "for " << i << " in " << pick(0, 2) << ".." << pick(0, 5) << " {\n";
      const std::size_t visible = vars_.size();
      vars_.push_back({i, true, true});
      body(out, depth + 1, 3);
      vars_.resize(visible);
      indent(out, depth);
      out << "}\n";
    }
  }

  std::string condition() {
    switch (pick(0, 3)) {
      case 0:
        return compare();
      case 1:
        return "(" + compare() + (pick(0, 1) ? " && " : " || ") + compare() + ")";
      case 2:
        return expr(1).text;  // the truth of a number
      default:
        return "(" + compare() + ") == (" + compare() + ")";
    }
  }

  std::string compare() {
    Expr a = expr(1), b = expr(1);
    static const char* const ordered[] = {"<", "<=", ">", ">="};
    if (a.whole && b.whole && pick(0, 2) == 0) {
      return a.text + (pick(0, 1) ? " == " : " != ") + b.text;
    }
    return a.text + " " + ordered[pick(0, 3)] + " " + b.text;
  }

  Expr expr(int depth) {
    int kind = pick(0, depth > 0 ? 7 : 1);
    if (kind == 0) return {std::to_string(pick(0, 20)), true};
    if (kind == 1) {
      if (vars_.empty()) return {std::to_string(pick(0, 9)), true};
      const Var& v = vars_[pick(0, static_cast<int>(vars_.size()) - 1)];
      return {v.name, v.whole};
    }
    Expr a = expr(depth - 1), b = expr(depth - 1);
    if (kind == 7 && pick(0, 3) == 0) {
      // A closure called on the spot, with a surplus argument at times.
      const Var* captured = nullptr;
      for (const Var& v : vars_) {
        if (!v.global && pick(0, 1) == 0) captured = &v;
      }
      if (captured != nullptr) {
        const std::string surplus = pick(0, 1) ? ", " + b.text : "";
        return {"(|p| p + " + captured->name + ")(" + a.text + surplus + ")",
                a.whole && captured->whole};
      }
    }
    switch (kind) {
      case 2:
        return {"(" + a.text + " + " + b.text + ")", a.whole && b.whole};
      case 3:
        return {"(" + a.text + " - " + b.text + ")", a.whole && b.whole};
      case 4:
        return {"(" + a.text + " * " + b.text + ")", a.whole && b.whole};
      case 5:
        // The compiled remainder is exact on whole numbers only.
        if (a.whole) return {"(" + a.text + " % " + std::to_string(pick(1, 7)) + ")", true};
        return {"(" + a.text + " - " + b.text + ")", false};
      case 6:
        return {"(" + a.text + " / " + std::to_string(pick(1, 4)) + ")", false};
      default:
        if (!functions_.empty() && pick(0, 1) == 0) {
          const std::string& f = functions_[pick(0, static_cast<int>(functions_.size()) - 1)];
          return {f + "(" + a.text + ", " + b.text + ")", false};
        }
        static const char* const builtins[] = {"max", "min"};
        return {std::string(builtins[pick(0, 1)]) + "(" + a.text + ", " + b.text + ")",
                a.whole && b.whole};
    }
  }

  std::mt19937_64 rng_;
  int pad_ = 0;
  std::vector<Var> vars_;  // the names readable here, innermost last
  std::vector<std::string> functions_;
  int next_var_ = 0;
};

struct Run {
  std::string out, err;
  int status = -1;
  bool signalled = false;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Run run(const std::string& driver, const fs::path& dir, const char* limit) {
  fs::path out = dir / "out", err = dir / "err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    alarm(20);  // a program that does not end fails as signalled
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
      _exit(126);
    }
    for (const char* name : {"NO_COLOR", "CLICOLOR_FORCE", "KEST_LANG", "KEST_PROFILE",
                             "KEST_PROFILE_EVERY", "KEST_JIT_MAXSTMTS"}) {
      unsetenv(name);
    }
    if (limit != nullptr) setenv("KEST_JIT_MAXSTMTS", limit, 1);
    execl(driver.c_str(), "kest-script", "main.kest", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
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
    std::cerr << "usage: jit-differential COMPILED_DRIVER INTERP_DRIVER [SEED [COUNT [LIMIT "
                 "[PAD]]]]\n";
    return 2;
  }
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const int count = argc > 4 ? std::atoi(argv[4]) : 100;
  const char* limit = argc > 5 && std::string(argv[5]) != "-" ? argv[5] : nullptr;
  const int pad = argc > 6 ? std::atoi(argv[6]) : 0;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kest-diff-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  fs::path dir = buf.data();
  const std::string compiled_driver = fs::absolute(argv[1]).string();
  const std::string interp_driver = fs::absolute(argv[2]).string();
  int failures = 0;
  for (int i = 0; i < count && failures == 0; ++i) {
    std::string program = Generator(seed * 1000003 + static_cast<std::uint64_t>(i), pad).program();
    std::ofstream(dir / "main.kest", std::ios::binary) << program;
    Run compiled = run(compiled_driver, dir, limit);
    Run interp = run(interp_driver, dir, nullptr);
    bool ok = !compiled.signalled && !interp.signalled && compiled.status == 0 &&
              interp.status == 0 && compiled.out == interp.out && compiled.err == interp.err;
    if (!ok) {
      ++failures;
      std::cerr << "program " << i << " of seed " << seed << " differs:\n"
                << program << "--- compiled (status " << compiled.status
                << (compiled.signalled ? ", signalled" : "") << ")\n"
                << compiled.out << compiled.err << "--- interpreted (status " << interp.status
                << (interp.signalled ? ", signalled" : "") << ")\n"
                << interp.out << interp.err;
    }
  }
  fs::remove_all(dir);
  if (failures == 0) std::cout << count << " programs agree\n";
  return failures == 0 ? 0 : 1;
}
