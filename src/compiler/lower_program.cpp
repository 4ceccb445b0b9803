#include "compiler/lower_program.hpp"

#include <memory>
#include <utility>

#include "compiler/lowerer.hpp"

namespace kest {
namespace {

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
    lifted = lowerer.take_lifted();
  }
  out.push_back(std::move(f));
  for (MirFunction& g : lifted) out.push_back(std::move(g));
}

}  // namespace

MirProgram lower_program(const std::vector<Item>& items, const std::optional<std::string>& entry) {
  auto globals = std::make_shared<NameSet>();
  NameSet function_names;
  bool has_functions = false;
  for (const Item& item : items) {
    if (const auto* b = item.get_if<item::Bind>()) {
      if (!entry || b->name != *entry) globals->insert(b->name);
    } else if (const auto* f = item.get_if<item::Fn>()) {
      function_names.insert(f->name);
      has_functions = true;
    }
  }
  ClosureNamer namer(std::move(function_names));
  std::shared_ptr<const NameSet> shared_globals = std::move(globals);

  MirProgram program;
  for (const Item& item : items) {
    if (const auto* f = item.get_if<item::Fn>()) {
      MirFunction mf = MirFunction::make(f->name, f->params.size());
      mf.param_names = f->params;
      lower_body(std::move(mf), f->params, f->body, shared_globals, namer, program.functions);
    }
  }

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
