#include "compiler/jit/compile_program.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "compiler/jit/loop_runs.hpp"
#include "compiler/jit/pieces.hpp"
#include "compiler/jit/translate.hpp"
#include "compiler/num_types.hpp"
#include "compiler/worker_threads.hpp"
#include "host/files.hpp"
#include "host/heap_pages.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "syntax/entry_names.hpp"

namespace kest::jit {
namespace {

// The name under which the entry's caller is compiled; no identifier has a space.
constexpr std::string_view kEntryThunkName = " entry";

// Room left below the deepest compiled frame for runtime functions and the
// builtins they run.
// Stacks smaller than twice this keep half of theirs.
constexpr std::uint64_t kStackReserve = 256 * 1024;

// The most stack that compiled code trusts itself to have. A thread reports
// the room its stack may grow into; for an unlimited main-thread stack that is
// gigabytes that the process would only reach by eating memory.
constexpr std::uint64_t kMaxTrustedStack = std::uint64_t{64} << 20;

// The settings of the compile path, in the order they are set.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSettings = {{
    {"use_colocated_libcalls", "false"},
    {"is_pic", "false"},
    {"opt_level", "speed"},
    {"enable_alias_analysis", "true"},
    {"enable_verifier", "false"},
}};

// Data objects: one per distinct text and one per distinct called name,
// made in order of first use over all functions.
class DataScan {
 public:
  explicit DataScan(JitCompiler& c) : c_(c) {}

  void scan(const MirFunction& f) {
    for (const MirBlock& block : f.blocks) {
      for (const MirStatement& s : block.statements) statement(s);
      if (const auto* sw = block.terminator.get_if<mir::Switch>()) text_constant(sw->value);
    }
  }

 private:
  void statement(const MirStatement& s) {
    if (const auto* k = s.get_if<mir::Copy>()) {
      text_constant(k->value);
    } else if (const auto* k = s.get_if<mir::Binary>()) {
      text_constant(k->lhs);
      text_constant(k->rhs);
    } else if (const auto* k = s.get_if<mir::Unary>()) {
      text_constant(k->value);
    } else if (const auto* k = s.get_if<mir::Call>()) {
      for (const MirOperand& a : k->args) text_constant(a);
      if (const auto* fn = k->callee.get_if<mir::Func>()) called_name(fn->name);
      if (k->args.size() > kStackArgumentWords) {
        DataId id = c_.module.declare_data(fmt::format("__arguments_{}", c_.argument_data.size()));
        c_.module.define_data(id, std::string(8 * k->args.size(), '\0'));
        c_.argument_data.emplace(&k->args, id);
      }
    } else if (const auto* k = s.get_if<mir::List>()) {
      for (const MirOperand& e : k->elements) text_constant(e);
      add_literal_data(c_, s);
    } else if (const auto* k = s.get_if<mir::Asm>()) {
      if (c_.text_data.count(k->text) == 0) add_text("__asm_{}", k->text);
    }
  }

  void text_constant(const MirOperand& o) {
    const auto* s = o.get_if<mir::Str>();
    if (s == nullptr) return;
    if (c_.text_data.count(s->text) == 0) add_text("__str_{}", s->text);
    if (c_.text_words.count(s->text) == 0) {
      c_.text_words.emplace(s->text, make_constant_text(s->text).bits());
    }
  }

  void add_text(const char* pattern, const std::string& text) {
    DataId id = c_.module.declare_data(fmt::format(fmt::runtime(pattern), c_.text_data.size()));
    c_.module.define_data(id, text);
    c_.text_data.emplace(text, id);
  }

  void called_name(const std::string& name) {
    if (c_.builtin_name_data.count(name) != 0) return;
    DataId id = c_.module.declare_data(fmt::format("__builtin_{}", c_.builtin_name_data.size()));
    std::string bytes = name;
    bytes.push_back('\0');
    c_.module.define_data(id, bytes);
    c_.builtin_name_data.emplace(name, id);
  }

  JitCompiler& c_;
};

Signature words_signature(std::uint64_t arity) {
  return Signature{std::vector<ValueType>(arity, ValueType::I64), ValueType::I64};
}

[[noreturn]] void stack_overflow() { codegen_fatal("JIT panic: stack overflow in compiled code"); }

// The lowest stack address that compiled code may use on this thread; 0
// when the thread's stack cannot be found.
std::uint64_t stack_limit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  int err = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (err != 0 || size == 0) return 0;
  std::uint64_t top = reinterpret_cast<std::uint64_t>(low) + size;
  std::uint64_t trusted = std::min<std::uint64_t>(size, kMaxTrustedStack);
  std::uint64_t reserve = std::min<std::uint64_t>(kStackReserve, trusted / 2);
  return top - trusted + reserve;
}

// Ends the run when the stack pointer is below the limit.
void emit_stack_check(FunctionBuilder& b, std::uint64_t limit) {
  if (limit == 0) return;
  x86::Compiler& cc = b.cc();
  asmjit::Label ok = b.new_block();
  x86::Gp l = b.iconst(limit);
  cc.cmp(x86::rsp, l);
  cc.jae(ok);
  // The stack pointer is checked after the function's frame is made: a
  // frame larger than the reserve may leave it past the stack's end, so
  // the report runs from the limit (aligned, with the reserve below it).
  // A plain call instead of a call node: the callee never returns, so no
  // register needs saving around it, and the allocator has less to do.
  cc.mov(x86::rsp, l);
  cc.and_(x86::rsp, -16);
  cc.call(asmjit::Imm(reinterpret_cast<std::uint64_t>(&stack_overflow)));
  b.switch_to(ok);
}

void build_entry_thunk(JitCompiler& c, FuncId entry, std::uint64_t stack_check) {
  FuncId thunk = c.module.declare_function(kEntryThunkName, Linkage::Export, words_signature(0));
  FunctionBuilder& b = c.module.begin_function(thunk);
  emit_stack_check(b, stack_check);
  std::vector<x86::Reg> args;
  for (std::size_t i = 0; i < c.module.signature(entry).params.size(); ++i) {
    args.push_back(b.iconst(0x7F00'0000'0000'0000ULL));  // unit
  }
  b.ret(b.call(FuncRef{entry}, args).as<x86::Gp>());
  c.module.end_function();
  c.entry_thunk = thunk;
}

// The function of a split one: its frame (zeroed: every local starts as the
// number 0), its parameters stored there, then its pieces in turn until one
// returns; the result is the frame's word of local 0.
void build_driver(JitCompiler& c, const SplitFunction& driver, std::uint64_t stack_check) {
  FunctionBuilder& b = c.module.begin_function(c.function_ids.at(driver.name));
  emit_stack_check(b, stack_check);
  x86::Compiler& cc = b.cc();
  const x86::Mem frame = b.stack_slot(8 * driver.frame_words, 16);
  b.zero_words(frame, driver.frame_words);
  for (std::size_t i = 0; i < driver.param_slots.size(); ++i) {
    cc.mov(frame.cloneAdjusted(static_cast<std::int64_t>(8 * driver.param_slots[i])),
           b.params()[i].as<x86::Gp>());
  }
  asmjit::Label done = b.new_block();
  for (std::size_t k = 0; k < driver.pieces.size(); ++k) {
    const x86::Reg args[] = {b.address_of(frame)};
    x86::Gp stopped = b.call(FuncRef{c.function_ids.at(driver.pieces[k])}, args).as<x86::Gp>();
    if (k + 1 == driver.pieces.size()) break;
    x86::Gp yes = b.iconst(0x7F02'0000'0000'0000ULL);  // true
    cc.cmp(stopped, yes);
    cc.je(done);
  }
  b.switch_to(done);
  x86::Gp result = b.new_i64();
  cc.mov(result, frame.cloneAdjusted(static_cast<std::int64_t>(8 * driver.result_slot)));
  b.ret(result);
  c.module.end_function();
}

void write_perf_map(const JitCompiler& c, const std::vector<const MirFunction*>& compiled) {
  if (std::getenv("PERF_BUILDID_DIR") == nullptr) return;
  std::string path = fmt::format("/tmp/perf-{}.map", ::getpid());
  // A pipe in the map's place that nobody reads is refused, not waited for.
  UniqueFd out;
  if (open_for_writing(path, O_CREAT | O_APPEND, 0666, out) != 0) {
    codegen_fatal(fmt::format("cannot open '{}' for appending", path));
  }
  std::string lines;
  for (const MirFunction* f : compiled) {
    FuncId id = c.function_ids.at(f->name);
    lines += fmt::format("{:x} {:x} {}\n",
                         reinterpret_cast<std::uintptr_t>(c.module.function_address(id)),
                         c.module.function_size(id), f->name);
  }
  (void)write_all(out.get(), lines);  // a failed write is ignored
}

// The order of translation: callees before their callers wherever the calls
// allow (a depth-first walk of the direct calls, in program order), so that
// most calls go straight to code compiled before; calls within a cycle of
// calls go through the callee's slot.
std::vector<const MirFunction*> callees_first(const std::vector<const MirFunction*>& compiled) {
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < compiled.size(); ++i) index.emplace(compiled[i]->name, i);
  std::vector<std::vector<std::size_t>> callees(compiled.size());
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    for (const MirBlock& block : compiled[i]->blocks) {
      for (const MirStatement& s : block.statements) {
        const auto* call = s.get_if<mir::Call>();
        const auto* fn = call != nullptr ? call->callee.get_if<mir::Func>() : nullptr;
        if (fn == nullptr) continue;
        if (auto it = index.find(fn->name); it != index.end()) callees[i].push_back(it->second);
      }
    }
  }
  std::vector<const MirFunction*> order;
  order.reserve(compiled.size());
  std::vector<bool> seen(compiled.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // function, next callee
  for (std::size_t root = 0; root < compiled.size(); ++root) {
    if (seen[root]) continue;
    seen[root] = true;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [f, next] = stack.back();
      if (next < callees[f].size()) {
        std::size_t g = callees[f][next++];
        if (!seen[g]) {
          seen[g] = true;
          stack.emplace_back(g, 0);
        }
        continue;
      }
      order.push_back(compiled[f]);
      stack.pop_back();
    }
  }
  return order;
}

// How far ahead of the placed bodies each thread may compile: bodies
// finished before their turn wait in memory.
constexpr unsigned kBodiesAheadPerThread = 4;

// A thread pays for itself from about this many functions on.
constexpr std::size_t kFunctionsPerThread = 4;
// A function of this many statements or more takes the code generator a few
// megabytes: the heap is then reserved in huge pages (virtual memory only,
// resident where touched).
constexpr std::uint64_t kHugeHeapStatements = 128;
constexpr std::size_t kHugeHeapBytes = std::size_t{16} << 20;

// The threads that compile `count` functions: `requested`, or when 0 one
// per processor and per kFunctionsPerThread functions; never more than the
// functions.
unsigned worker_count(std::size_t count, unsigned requested) {
  std::size_t n = requested;
  if (n == 0) {
    n = std::min<std::size_t>(available_processors(), count / kFunctionsPerThread);
  }
  return static_cast<unsigned>(
      std::clamp<std::size_t>(std::min<std::size_t>(n, count), 1, kMaxCompileThreads));
}

// Translates the functions of `order` and compiles each to machine code,
// on `threads` threads (the calling one among them) that take the next
// function in turn. The module places each body in `order`, so neither the
// code nor where it goes depends on the threads. The calling thread first
// compiles the largest function, which takes longest and most memory (its
// heap already holds the memory that parsing freed). When `owned` holds the
// functions, each one's blocks are freed once it is translated.
void translate_all(JitCompiler& c, const NumTypes& types,
                   const std::vector<const MirFunction*>& order, std::uint64_t stack_check,
                   std::vector<MirFunction>* owned, unsigned threads, const SplitProgram& split,
                   const OutlinedRuns& outlined, const LoopRuns& loops,
                   const std::unordered_set<std::string>& called_runs, const std::string& entry) {
  std::unordered_set<std::string> run_callers;
  for (const auto& [run, function] : outlined.origin) run_callers.insert(function);
  std::vector<FuncId> ids;
  ids.reserve(order.size());
  for (const MirFunction* f : order) ids.push_back(c.function_ids.at(f->name));
  const unsigned workers = worker_count(order.size(), threads);
  c.module.begin_batch(ids, kBodiesAheadPerThread * workers);
  auto size = [](const MirFunction* f) { return statement_count(*f); };
  const auto biggest = std::max_element(
      order.begin(), order.end(), [&](const auto* a, const auto* b) { return size(a) < size(b); });
  // The code generator's memory for a function grows with the square of its
  // size: a long one touches megabytes of fresh heap, cheaper in huge pages
  // (which cost small programs more than they save).
  if (biggest != order.end() && size(*biggest) >= kHugeHeapStatements) {
    static std::once_flag reserved;
    std::call_once(reserved, [] { host::reserve_huge_page_heap(kHugeHeapBytes); });
  }
  std::size_t largest = SIZE_MAX;
  if (workers > 1) largest = static_cast<std::size_t>(biggest - order.begin());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto compile = [&](BodyCompiler& compiler, std::size_t i) {
    const MirFunction& f = *order[i];
    FunctionBuilder& b = compiler.begin(ids[i]);
    emit_stack_check(b, stack_check);
    const PieceFrame* frame = nullptr;
    if (auto it = split.frames.find(f.name); it != split.frames.end()) frame = &it->second;
    if (auto it = loops.frames.find(f.name); it != loops.frames.end()) frame = &it->second;
    auto shared = outlined.shared.find(f.name);
    TranslationContext context{c,
                               types,
                               f.name,
                               frame,
                               shared == outlined.shared.end() ? nullptr : &shared->second,
                               run_callers.count(f.name) != 0,
                               &loops.frames,
                               outlined.runs.count(f.name) != 0,
                               nullptr,
                               outlined.in_loops.count(f.name) != 0,
                               loops.frames.count(f.name) != 0,
                               called_runs.empty() ? nullptr : &called_runs};
    if (context.run) context.run_slots = &outlined.slots.at(f.name);
    context.entry = !entry.empty() && (f.name == entry || (frame != nullptr && frame->once));
    translate_function(b, f, context);
    if (owned != nullptr) {
      MirFunction& done = (*owned)[static_cast<std::size_t>(&f - owned->data())];
      std::vector<MirBlock>().swap(done.blocks);
      std::vector<LocalDecl>().swap(done.locals);
    }
    c.module.place_body(compiler.finish());
  };
  auto work = [&](bool calling_thread) {
    std::optional<BodyCompiler> own;
    BodyCompiler& compiler =
        calling_thread ? c.module.calling_thread_compiler() : own.emplace(c.module);
    if (calling_thread && largest != SIZE_MAX) compile(compiler, largest);
    for (std::size_t i = next++; i < order.size() && !failed; i = next++) {
      if (i == largest) continue;
      c.module.await_turn(ids[i]);
      compile(compiler, i);
    }
  };
  run_on_threads(workers, work, [&] {
    failed = true;
    c.module.abandon_batch();
  });
  c.module.end_batch();
}

// Compiles `functions`; when `owned` is the same list, each function's blocks
// are freed as soon as it is translated.
// `types_source`, when given, gives the number types.
void compile_functions(JitCompiler& c, const std::vector<MirFunction>& functions,
                       std::optional<std::uint64_t> statement_limit,
                       std::vector<MirFunction>* owned, unsigned threads,
                       const TypesSource* types_source = nullptr) {
  const std::uint64_t limit = statement_limit.value_or(read_statement_limit());
  // Long functions are compiled in pieces (always compiled) driven by a
  // function under their own name.
  SplitProgram split = split_big_functions(
      functions, [limit](const MirFunction& f) { return is_compiled(f, limit); });
  // The entry runs once; other functions, and their pieces, may run hot.
  std::vector<std::string> names;
  names.reserve(functions.size());
  for (const MirFunction& f : functions) names.push_back(f.name);
  const std::string entry = choose_entry(names).value_or(std::string());
  for (auto& [piece, frame] : split.frames) frame.once = !entry.empty() && frame.function == entry;
  const std::vector<MirFunction>& cut = split.split.empty() ? functions : split.functions;
  // Long runs of statements in functions translated in frame mode become
  // functions of their own.
  OutlinedRuns outlined = outline_long_runs(cut, split.frames, [&](const MirFunction& f) {
    return split.frames.count(f.name) != 0 || is_compiled(f, limit);
  });
  const std::vector<MirFunction>& with_runs = outlined.functions.empty() ? cut : outlined.functions;
  // Loops of functions in frame mode become functions of their own, in
  // registers.
  LoopRuns loops = outline_loops(with_runs, split.frames, outlined.runs, [&](const MirFunction& f) {
    return split.frames.count(f.name) != 0 || is_compiled(f, limit);
  });
  const std::vector<MirFunction>& program = loops.functions.empty() ? with_runs : loops.functions;
  // What a caller's loops name is read and written outside its code, as
  // what its runs name is.
  for (auto& [caller, named] : loops.shared) {
    std::vector<bool>& all = outlined.shared[caller];
    if (all.size() < named.size()) all.resize(named.size(), false);
    for (std::size_t x = 0; x < named.size(); ++x) all[x] = all[x] || named[x];
  }
  std::unordered_set<std::string> called_runs = outlined.runs;
  for (const auto& [loop, frame] : loops.frames) called_runs.insert(loop);
  // The blocks of the functions that were split or outlined are not needed
  // any more once nothing else reads them.
  std::vector<std::vector<MirFunction>*> replaced;
  if (!split.split.empty()) {
    replaced.push_back(owned);
    owned = &split.functions;
  }
  if (!outlined.functions.empty()) {
    replaced.push_back(owned);
    owned = &outlined.functions;
  }
  if (!loops.functions.empty()) {
    replaced.push_back(owned);
    owned = &loops.functions;
  }
  auto compiled = [limit, &split, &outlined, &loops](const MirFunction& f) {
    return split.frames.count(f.name) != 0 || outlined.runs.count(f.name) != 0 ||
           loops.frames.count(f.name) != 0 || is_compiled(f, limit);
  };

  // 1. Number types: from the source, or for larger programs on a thread
  // of their own while steps 2 to 5 run (both only read the functions).
  NumTypes types;
  std::exception_ptr inference_failure;
  // The types are found for the functions as they are, before any cut, and
  // handed on to the pieces.
  auto infer = [&] {
    try {
      types = infer_number_types(functions,
                                 [limit](const MirFunction& f) { return is_compiled(f, limit); });
      add_piece_types(types, split);
    } catch (...) {
      inference_failure = std::current_exception();
    }
  };
  std::vector<const MirFunction*> to_compile;
  std::vector<const MirFunction*> order;
  {
    std::jthread inference;
    if (types_source == nullptr) {
      if (program.size() >= 2 * kFunctionsPerThread)
        inference = start_or_run(infer);
      else
        infer();
    }

    // 2. Runtime functions.
    c.runtime_imports.clear();
    for (const RuntimeSymbol& row : runtime_symbols()) {
      Signature sig{std::vector<ValueType>(row.params.begin(), row.params.end()), row.result};
      c.runtime_imports.push_back(c.module.declare_function(row.name, Linkage::Import, sig));
    }

    // 3. Data objects, from every function, compiled or not.
    DataScan scan(c);
    for (const MirFunction& f : program) scan.scan(f);
    for (const MirFunction& f : functions) c.program_names.insert(f.name);

    // 5. Declarations of the compiled functions; a piece takes its frame.
    std::size_t next_split = 0;
    for (const MirFunction& f : program) {
      if (!compiled(f)) continue;
      const bool piece = split.frames.count(f.name) != 0;
      const bool run = outlined.runs.count(f.name) != 0 || loops.frames.count(f.name) != 0;
      if (piece && next_split < split.split.size() &&
          f.name == split.split[next_split].pieces.front()) {
        const SplitFunction& driver = split.split[next_split++];
        c.function_ids[driver.name] =
            c.module.declare_function(driver.name, Linkage::Export, words_signature(driver.arity));
        c.function_arities[driver.name] = driver.arity;
      }
      c.function_ids[f.name] = c.module.declare_function(
          f.name, Linkage::Export, words_signature(piece || run ? 1 : f.arity));
      if (!piece && !run) c.function_arities[f.name] = f.arity;
      to_compile.push_back(&f);
    }
    order = callees_first(to_compile);
  }
  if (inference_failure) std::rethrow_exception(inference_failure);
  if (types_source != nullptr) types = (*types_source)();
  add_run_types(types, outlined);
  add_loop_types(types, loops);
  // 5b. The frame tables of long literals, now that integer locals are known.
  for (const MirFunction* f : to_compile) {
    auto integers = types.integer_locals.find(f->name);
    auto slots = outlined.slots.find(f->name);
    add_literal_tables(c, *f, integers == types.integer_locals.end() ? nullptr : &integers->second,
                       slots == outlined.slots.end() ? nullptr : &slots->second);
  }
  for (std::vector<MirFunction>* list : replaced) {
    if (list == nullptr) continue;
    for (MirFunction& f : *list) std::vector<MirBlock>().swap(f.blocks);
  }

  // 6. Translation and machine code, on several threads.
  const std::uint64_t stack_check = stack_limit();
  translate_all(c, types, order, stack_check, owned, threads, split, outlined, loops, called_runs,
                entry);
  for (const SplitFunction& driver : split.split) build_driver(c, driver, stack_check);

  // 8. Names of all functions; the entry's caller.
  for (const MirFunction& f : functions) c.function_names.push_back(f.name);
  if (std::optional<std::string> entry = choose_entry(c.function_names)) {
    if (auto it = c.function_ids.find(*entry); it != c.function_ids.end()) {
      build_entry_thunk(c, it->second, stack_check);
    }
  }

  // 7. Finalize.
  c.module.finalize();
  write_perf_map(c, to_compile);
}

}  // namespace

std::uint64_t parse_statement_limit(std::optional<std::string_view> setting) {
  if (!setting) return kDefaultStatementLimit;
  std::string_view s = *setting;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return kDefaultStatementLimit;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char ch : s) {
    if (ch < '0' || ch > '9') return kDefaultStatementLimit;
    auto digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (kMax - digit) / 10) return kDefaultStatementLimit;
    value = value * 10 + digit;
  }
  return value;
}

std::uint64_t read_statement_limit() {
  const char* v = std::getenv("KEST_JIT_MAXSTMTS");
  if (v == nullptr) return kDefaultStatementLimit;
  return parse_statement_limit(std::string_view(v));
}

std::uint64_t statement_count(const MirFunction& f) {
  std::uint64_t n = 0;
  for (const MirBlock& b : f.blocks) n += b.statements.size();
  return n;
}

bool is_compiled(const MirFunction& f, std::uint64_t limit) {
  return f.name == "main" || f.name == "__main__" || statement_count(f) <= limit;
}

std::optional<std::string> choose_entry(const std::vector<std::string>& names) {
  auto named = find_entry_named(kEntryCallNames, EntryOrder::CandidateOrder, names,
                                [](const std::string& n) -> std::string_view { return n; });
  if (named != names.end()) return *named;
  if (names.empty() || names.front().empty()) return std::nullopt;
  return names.front();
}

JitCompiler make_jit_compiler() {
  CodegenSettings settings;
  for (const auto& [name, value] : kSettings) {
    if (!settings.set(name, value)) {
      codegen_fatal(fmt::format("code generator refused the setting {}={}", name, value));
    }
  }
  HostTarget target = finish_host_target(settings);
  JitBuilder builder(target, settings);
  for (const RuntimeSymbol& row : runtime_symbols()) builder.register_symbol(row.name, row.address);
  return JitCompiler(std::move(builder));
}

void compile_program(JitCompiler& c, const std::vector<MirFunction>& functions,
                     std::optional<std::uint64_t> statement_limit, unsigned threads) {
  compile_functions(c, functions, statement_limit, nullptr, threads);
}

void compile_program(JitCompiler& c, std::vector<MirFunction>&& functions,
                     std::optional<std::uint64_t> statement_limit, unsigned threads) {
  compile_functions(c, functions, statement_limit, &functions, threads);
}

NumTypes infer_program_types(const std::vector<MirFunction>& functions) {
  const std::uint64_t limit = read_statement_limit();
  auto compiled = [limit](const MirFunction& f) { return is_compiled(f, limit); };
  NumTypes types = infer_number_types(functions, compiled);
  add_piece_types(types, split_big_functions(functions, compiled));
  return types;
}

void compile_program(JitCompiler& c, std::vector<MirFunction>&& functions,
                     const TypesSource& types) {
  compile_functions(c, functions, std::nullopt, &functions, 0, &types);
}

const void* compiled_function(const JitCompiler& c, std::string_view name) {
  auto it = c.function_ids.find(std::string(name));
  return it == c.function_ids.end() ? nullptr : c.module.function_address(it->second);
}

}  // namespace kest::jit
