#include "compiler/lower_program.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "compiler/lowerer.hpp"
#include "compiler/worker_threads.hpp"

namespace kest {
namespace {

// Parallel lowering pays for its threads from this many functions per thread.
constexpr std::size_t kFunctionsPerThread = 8;
constexpr unsigned kMaxLoweringThreads = 8;

// Lowers one body into `f` (already made with its arity) and appends `f` and
// the closures lifted from it to `out`.
void lower_body(MirFunction f, const std::vector<std::string>& params, const Block& body,
                const std::shared_ptr<const NameSet>& globals, ClosureNamer& namer,
                std::vector<MirFunction>& out) {
  std::vector<MirFunction> lifted;
  {
    FnLowerer lowerer(f, params.size(), globals, namer);
    for (std::size_t i = 0; i < params.size(); ++i) lowerer.declare_param(params[i], i + 1);
    std::optional<MirOperand> value = lowerer.lower_statements(body);
    f.close_with_return(lowerer.current_block(), std::move(value));
    lowerer.finish();
    lifted = lowerer.take_lifted();
  }
  out.push_back(std::move(f));
  for (MirFunction& g : lifted) out.push_back(std::move(g));
}

// Lowers the functions into `out` (one list each: the function and its
// closures) on several threads, each with a namer of its
// own whose names are thrown away: a function that lifts a closure and all
// after it must be lowered again in order with the program's namer. Returns
// the first such function (the count of functions when none lifts a
// closure).
std::size_t lower_in_parallel(const std::vector<const item::Fn*>& functions,
                              const std::shared_ptr<const NameSet>& globals,
                              std::vector<std::vector<MirFunction>>& out, unsigned threads) {
  const std::size_t count = functions.size();
  std::atomic<std::size_t> next{0}, first_lifting{count};
  auto work = [&](bool) {
    ClosureNamer scratch;
    for (std::size_t i = next++; i < first_lifting; i = next++) {
      const item::Fn& f = *functions[i];
      MirFunction mf = MirFunction::make(f.name, f.params.size());
      mf.param_names = f.params;
      lower_body(std::move(mf), f.params, f.body, globals, scratch, out[i]);
      if (out[i].size() > 1) {
        std::size_t seen = first_lifting;
        while (i < seen && !first_lifting.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  run_on_threads(threads, work, [&] { first_lifting = 0; });
  return first_lifting;
}

}  // namespace

MirProgram lower_program(const std::vector<Item>& items, const std::optional<std::string>& entry,
                         unsigned threads) {
  auto globals = std::make_shared<NameSet>();
  NameSet function_names;
  std::vector<const item::Fn*> functions;
  for (const Item& item : items) {
    if (const auto* b = item.get_if<item::Bind>()) {
      if (!entry || b->name != *entry) globals->insert(b->name);
    } else if (const auto* f = item.get_if<item::Fn>()) {
      function_names.insert(f->name);
      functions.push_back(f);
    }
  }
  ClosureNamer namer(std::move(function_names));
  std::shared_ptr<const NameSet> shared_globals = std::move(globals);

  // Functions are lowered each on its own, but the names of lifted closures
  // are numbered in program order.
  std::vector<std::vector<MirFunction>> lowered(functions.size());
  std::size_t in_order = 0;
  if (threads == 0) threads = available_processors();
  threads = static_cast<unsigned>(std::min<std::size_t>(std::min(threads, kMaxLoweringThreads),
                                                        functions.size() / kFunctionsPerThread));
  if (threads > 1) in_order = lower_in_parallel(functions, shared_globals, lowered, threads);
  for (std::size_t i = in_order; i < functions.size(); ++i) {
    const item::Fn& f = *functions[i];
    MirFunction mf = MirFunction::make(f.name, f.params.size());
    mf.param_names = f.params;
    lowered[i].clear();
    lower_body(std::move(mf), f.params, f.body, shared_globals, namer, lowered[i]);
  }
  MirProgram program;
  for (std::vector<MirFunction>& list : lowered) {
    for (MirFunction& f : list) program.functions.push_back(std::move(f));
  }
  const bool has_functions = !functions.empty();

  Block main_statements;
  for (const Item& item : items) {
    const auto* b = item.get_if<item::Bind>();
    if (!b) continue;
    if (!entry || b->name == *entry || b->name == "__main__") {
      main_statements.push_back(Stmt{stmt::Bind{b->name, b->value}});
    }
  }
  if (!main_statements.empty()) {
    lower_body(MirFunction::make_main(), {}, main_statements, shared_globals, namer,
               program.functions);
  } else if (!has_functions) {
    MirFunction main = MirFunction::make_main();
    main.push_statement(0, MirStatement{mir::Copy{MirOperand::unit()}, 0});
    program.functions.push_back(std::move(main));
  }
  return program;
}

}  // namespace kest
