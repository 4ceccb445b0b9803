// golden-runner DRIVER CASES_FILE CASE_NAME [PATH]
//
// Runs one golden case: writes the case's files into a fresh temporary
// working directory, runs DRIVER on main.kest there with the case's arguments
// and environment, and compares standard output, standard error and the exit
// status with the expected ones.
//
// Both paths. PATH tells which path DRIVER takes: "compiled" (the default;
// DRIVER is kest-script, the program entry, which compiles a script that has
// an entry binding) or "interp" (DRIVER is kest-script-interp, which always
// runs the interpreter). CTest runs every case both ways, as
// golden/GROUP/CASE and golden-interp/GROUP/CASE. Where the two paths are
// meant to differ, a stdout, stderr or status section flagged "compiled" or
// "interp" gives the expectation of that path only and replaces the unflagged
// section of the same name there. Such cases live in
// tests/cases/compiled_differences.cases, each with a "reason" section that
// says why; the reason is printed when the case fails and is not a file.
//
// Case file format:
//   === case name
//   --- main.kest            a file of the case (any relative path)
//   --- p.fifo fifo          a named pipe instead of a file (no contents)
//   --- args                 one argument per line
//   --- env                  NAME=value per line; "-NAME" unsets NAME
//   --- stdout / --- stderr  expected output, a newline after each line
//   --- status               expected exit status (default 0)
// A section header may add flags: "escaped" reads \e \n \t \\ \xHH escapes,
// "nonl" drops the final newline, on stdout/stderr "prefix" only asks that
// the output begin with the expected text, and on a file "symlink" makes the
// file a symbolic link to the section's first line. Trailing blank lines of a section
// are ignored.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Section {
  std::string name;
  std::vector<std::string> flags;
  std::vector<std::string> lines;
  bool has(const std::string& flag) const {
    for (const auto& f : flags)
      if (f == flag) return true;
    return false;
  }
};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'e':
        out += '\x1b';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x':
        if (i + 2 < s.size() + 0 && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
          out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default:
        out += '\\';
        out += c;
    }
  }
  return out;
}

std::string content(const Section& s) {
  std::vector<std::string> lines = s.lines;
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += s.has("escaped") ? unescape(lines[i]) : lines[i];
    if (i + 1 < lines.size() || !s.has("nonl")) out += '\n';
  }
  return out;
}

// Shows control bytes so that differences in escapes and newlines are visible.
std::string visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n')
      out += "\\n\n";
    else if (c == 0x1b)
      out += "\\e";
    else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

bool load_case(const std::string& path, const std::string& name, std::vector<Section>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool in_case = false, found = false;
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      in_case = trim(line.substr(4)) == name;
      found = found || in_case;
      continue;
    }
    if (!in_case) continue;
    if (line.rfind("--- ", 0) == 0) {
      std::istringstream words(line.substr(4));
      Section s;
      words >> s.name;
      for (std::string f; words >> f;) s.flags.push_back(f);
      out.push_back(std::move(s));
      continue;
    }
    if (!out.empty()) out.back().lines.push_back(line);
  }
  return found;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A case still running after this long has hung and is killed. The build
// sets the factor (KEST_TEST_TIME_FACTOR): the sanitizers make the largest
// cases several times slower, a busy machine slower again.
#ifndef KEST_TEST_TIME_FACTOR
#define KEST_TEST_TIME_FACTOR 1
#endif
constexpr int kCaseSeconds = 90 * KEST_TEST_TIME_FACTOR;

// Variables that change what the run-time prints; a case sets them explicitly.
const char* const kCleared[] = {"NO_COLOR",     "CLICOLOR_FORCE",     "KEST_LANG",
                                "KEST_PROFILE", "KEST_PROFILE_EVERY", "KEST_PHASE",
                                "KEST_FPS",     "KEST_FPS_CAP",       "KEST_JIT_MAXSTMTS"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: golden-runner DRIVER CASES_FILE CASE_NAME [compiled|interp]\n";
    return 2;
  }
  std::string driver = argv[1];
  const std::string path = argc == 5 ? argv[4] : "compiled";
  if (path != "compiled" && path != "interp") {
    std::cerr << "unknown path '" << path << "'\n";
    return 2;
  }
  const std::string other_path = path == "compiled" ? "interp" : "compiled";
  std::vector<Section> sections;
  if (!load_case(argv[2], argv[3], sections)) {
    std::cerr << "case '" << argv[3] << "' not found in " << argv[2] << "\n";
    return 2;
  }

  std::string expected_out, expected_err, reason;
  bool out_prefix = false, err_prefix = false;
  int expected_status = 0;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env_set;
  std::vector<std::string> env_unset;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> links;  // link name -> target
  std::vector<std::string> fifos;
  // An expectation flagged with this run's path replaces the unflagged one.
  std::vector<const Section*> chosen;
  for (const Section& s : sections) {
    if (s.has(other_path)) continue;
    if (s.has(path)) {
      std::erase_if(chosen, [&](const Section* c) { return c->name == s.name; });
    } else if (std::any_of(chosen.begin(), chosen.end(),
                           [&](const Section* c) { return c->name == s.name && c->has(path); })) {
      continue;
    }
    chosen.push_back(&s);
  }
  for (const Section* sp : chosen) {
    const Section& s = *sp;
    if (s.name == "reason") {
      reason = content(s);
    } else if (s.name == "stdout") {
      expected_out = content(s);
      out_prefix = s.has("prefix");
    } else if (s.name == "stderr") {
      expected_err = content(s);
      err_prefix = s.has("prefix");
    } else if (s.name == "status")
      expected_status = std::atoi(trim(content(s)).c_str());
    else if (s.name == "args") {
      for (const auto& l : s.lines) args.push_back(s.has("escaped") ? unescape(l) : l);
      while (!args.empty() && args.back().empty()) args.pop_back();
    } else if (s.name == "env") {
      for (const auto& raw : s.lines) {
        std::string l = s.has("escaped") ? unescape(raw) : raw;
        if (trim(l).empty()) continue;
        if (l[0] == '-')
          env_unset.push_back(l.substr(1));
        else {
          size_t eq = l.find('=');
          env_set.emplace_back(l.substr(0, eq), eq == std::string::npos ? "" : l.substr(eq + 1));
        }
      }
    } else if (s.has("symlink")) {
      links[s.name] = s.lines.empty() ? std::string() : s.lines.front();
    } else if (s.has("fifo")) {
      fifos.push_back(s.name);
    } else
      files[s.name] = content(s);
  }

  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kest-golden-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* dir = mkdtemp(buf.data());
  if (dir == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  fs::path work = fs::path(dir) / "work";
  fs::create_directories(work);
  for (const auto& [name, text] : files) {
    fs::path p = work / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  for (const auto& [name, target] : links) {
    fs::path p = work / name;
    fs::create_directories(p.parent_path());
    std::error_code error;
    fs::create_symlink(target, p, error);
    if (error) {
      std::cerr << "cannot link " << name << ": " << error.message() << "\n";
      fs::remove_all(dir);
      return 2;
    }
  }
  for (const auto& name : fifos) {
    fs::path p = work / name;
    fs::create_directories(p.parent_path());
    if (mkfifo(p.c_str(), 0600) != 0) {
      std::perror("mkfifo");
      fs::remove_all(dir);
      return 2;
    }
  }
  fs::path out_path = fs::path(dir) / "stdout", err_path = fs::path(dir) / "stderr";

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const char* name : kCleared) unsetenv(name);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& name : env_unset) unsetenv(name.c_str());
    for (const auto& [name, value] : env_set) setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> argv_s = {"kest-script", "main.kest"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv_s) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(driver.c_str(), cargv.data());
    _exit(127);
  }

  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCaseSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::cerr << "timed out after " << kCaseSeconds << " s\n";
      fs::remove_all(dir);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  std::string actual_out = read_all(out_path), actual_err = read_all(err_path);
  fs::remove_all(dir);
  bool ok = true;
  if (WIFSIGNALED(status)) {
    std::cerr << "killed by signal " << WTERMSIG(status) << "\n";
    ok = false;
  }
  int actual_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (actual_status != expected_status) {
    std::cerr << "exit status: expected " << expected_status << ", got " << actual_status << "\n";
    ok = false;
  }
  auto matches = [](const std::string& actual, const std::string& expected, bool prefix) {
    return prefix ? actual.rfind(expected, 0) == 0 : actual == expected;
  };
  if (!matches(actual_out, expected_out, out_prefix)) {
    std::cerr << "stdout differs\n--- expected\n"
              << visible(expected_out) << "\n--- actual\n"
              << visible(actual_out) << "\n";
    ok = false;
  }
  if (!matches(actual_err, expected_err, err_prefix)) {
    std::cerr << "stderr differs\n--- expected\n"
              << visible(expected_err) << "\n--- actual\n"
              << visible(actual_err) << "\n";
    ok = false;
  }
  if (!ok && !reason.empty()) std::cerr << "(the paths differ here because: " << reason << ")\n";
  return ok ? 0 : 1;
}
