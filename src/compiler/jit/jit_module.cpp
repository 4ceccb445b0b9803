// The module of one compilation: declarations, data objects, the compilers
// of function bodies and the placement of their code in executable memory,
// in rank order whichever thread finished them.
#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "compiler/jit/codegen.hpp"
#include "compiler/jit/codegen_internal.hpp"

namespace kest::jit {

void link_asmjit_self_check();  // asmjit_self_check.cpp

namespace {

// What a slot holds until its function is placed. Compiled code only runs
// after finalize, which refuses to finish while a called function is missing.
[[noreturn]] std::uint64_t call_of_missing_function() {
  codegen_fatal("code generation failed: call of a function that was never defined");
}

}  // namespace

CompiledBody::CompiledBody() = default;
CompiledBody::CompiledBody(CompiledBody&&) noexcept = default;
CompiledBody& CompiledBody::operator=(CompiledBody&&) noexcept = default;
CompiledBody::~CompiledBody() = default;

// The members after `lock` are shared by the threads of a batch and used
// only under it, but `sequential`, which only the thread that began the
// batch uses. Code holders are reused: a placed body's holder is reset and
// handed to the next body, so memory does not grow with the program. The
// stubs of call_keeping_registers live in executable memory of their own,
// so that where they are made never moves a function body.
struct JitModule::State {
  asmjit::JitRuntime runtime;
  asmjit::JitRuntime stub_runtime;
  internal::FatalErrorHandler errors;
  std::mutex lock;
  std::condition_variable placed;   // signalled when next_to_place grows
  std::uint32_t next_to_place = 0;  // rank
  std::uint32_t ahead = kNoRank;    // of the open batch
  bool abandoned = false;
  std::map<std::uint32_t, CompiledBody> waiting;  // finished bodies by rank
  std::vector<std::unique_ptr<asmjit::CodeHolder>> spare_holders;
  // Stubs of call_keeping_registers by callee and argument registers.
  std::unordered_map<std::uint64_t, const void*> keeping_stubs;
  // The compiler of begin_function and end_function.
  std::optional<BodyCompiler> sequential;
};

JitModule::JitModule(JitBuilder builder) : builder_(std::move(builder)), state_(new State) {
  link_asmjit_self_check();
}

JitModule::~JitModule() {
  state_->sequential.reset();
  state_->waiting.clear();
}

JitModule::FunctionEntry& JitModule::entry(FuncId id) {
  if (id >= functions_.size()) codegen_fatal("code generation failed: unknown function id");
  return functions_[id];
}

const JitModule::FunctionEntry& JitModule::entry(FuncId id) const {
  if (id >= functions_.size()) codegen_fatal("code generation failed: unknown function id");
  return functions_[id];
}

FuncId JitModule::declare_function(std::string_view name, Linkage linkage,
                                   const Signature& signature) {
  if (batch_open_) codegen_fatal("code generation failed: declaration during a batch");
  std::string key(name);
  if (data_ids_.count(key) != 0) {
    codegen_fatal(fmt::format("code generation failed: '{}' is declared as data already", name));
  }
  if (auto it = function_ids_.find(key); it != function_ids_.end()) {
    FunctionEntry& e = functions_[it->second];
    if (e.signature != signature) {
      codegen_fatal(fmt::format(
          "code generation failed: incompatible declaration of '{}' (declared before with "
          "{} parameters)",
          name, e.signature.params.size()));
    }
    // An import declared again for export becomes a function defined here,
    // which every later reference reaches.
    if (e.linkage == Linkage::Import && linkage == Linkage::Export) {
      e.linkage = Linkage::Export;
      e.address = nullptr;
    }
    return it->second;
  }
  FunctionEntry e;
  e.name = key;
  e.linkage = linkage;
  e.signature = signature;
  if (linkage == Linkage::Import) {
    e.address = builder_.find_symbol(name);
    if (e.address == nullptr) {
      codegen_fatal(fmt::format("code generation failed: no symbol registered for '{}'", name));
    }
  }
  auto id = static_cast<FuncId>(functions_.size());
  functions_.push_back(std::move(e));
  slots_.push_back(reinterpret_cast<std::uint64_t>(&call_of_missing_function));
  function_ids_.emplace(std::move(key), id);
  return id;
}

const Signature& JitModule::signature(FuncId id) const { return entry(id).signature; }

const std::string& JitModule::function_name(FuncId id) const { return entry(id).name; }

DataId JitModule::declare_data(std::string_view name) {
  std::string key(name);
  if (function_ids_.count(key) != 0 || data_ids_.count(key) != 0) {
    codegen_fatal(fmt::format("code generation failed: duplicate definition of '{}'", name));
  }
  auto id = static_cast<DataId>(data_.size());
  data_.emplace_back();
  data_names_.push_back(key);
  data_ids_.emplace(std::move(key), id);
  return id;
}

const std::string& JitModule::data_name(DataId id) const {
  if (id >= data_.size()) codegen_fatal("code generation failed: unknown data id");
  return data_names_[id];
}

std::string_view JitModule::data_bytes(DataId id) const {
  if (id >= data_.size()) codegen_fatal("code generation failed: unknown data id");
  return data_[id];
}

void JitModule::define_data(DataId id, std::string_view bytes) {
  if (id >= data_.size()) codegen_fatal("code generation failed: unknown data id");
  data_[id].assign(bytes.data(), bytes.size());
}

std::uint64_t JitModule::data_address(DataId id) const {
  if (id >= data_.size()) codegen_fatal("code generation failed: unknown data id");
  return reinterpret_cast<std::uint64_t>(data_[id].data());
}

void JitModule::rank_definition(FuncId id) {
  FunctionEntry& e = entry(id);
  if (finalized_) codegen_fatal("code generation failed: builder in use");
  if (e.linkage != Linkage::Export) {
    codegen_fatal(fmt::format("code generation failed: '{}' is an import", e.name));
  }
  if (e.defined) {
    codegen_fatal(fmt::format("code generation failed: duplicate definition of '{}'", e.name));
  }
  e.defined = true;
  e.rank = next_rank_++;
}

bool JitModule::placed_before(FuncId callee, FuncId caller) const {
  return entry(callee).rank < entry(caller).rank;
}

FunctionBuilder& JitModule::begin_function(FuncId id) {
  State& s = *state_;
  if (batch_open_ || (s.sequential && s.sequential->building())) {
    codegen_fatal("code generation failed: builder in use");
  }
  rank_definition(id);
  return calling_thread_compiler().begin(id);
}

BodyCompiler& JitModule::calling_thread_compiler() {
  State& s = *state_;
  if (!s.sequential) s.sequential.emplace(*this);
  return *s.sequential;
}

void JitModule::end_function() {
  State& s = *state_;
  if (!s.sequential || !s.sequential->building()) {
    codegen_fatal("code generation failed: no function under construction");
  }
  CompiledBody body = s.sequential->finish();
  std::lock_guard guard(s.lock);
  place(body);
  ++s.next_to_place;
}

void JitModule::begin_batch(std::span<const FuncId> order, std::uint32_t ahead) {
  State& s = *state_;
  if (batch_open_ || (s.sequential && s.sequential->building())) {
    codegen_fatal("code generation failed: builder in use");
  }
  for (FuncId id : order) rank_definition(id);
  s.ahead = std::max<std::uint32_t>(ahead, 1);
  s.abandoned = false;
  batch_open_ = true;
}

void JitModule::abandon_batch() {
  State& s = *state_;
  {
    std::lock_guard guard(s.lock);
    s.abandoned = true;
  }
  s.placed.notify_all();
}

void JitModule::await_turn(FuncId id) {
  State& s = *state_;
  const std::uint32_t rank = entry(id).rank;
  std::unique_lock guard(s.lock);
  s.placed.wait(guard, [&] { return s.abandoned || rank - s.next_to_place < s.ahead; });
}

void JitModule::place_body(CompiledBody body) {
  State& s = *state_;
  {
    std::lock_guard guard(s.lock);
    const std::uint32_t rank = entry(body.id).rank;
    if (rank != s.next_to_place) {
      s.waiting.emplace(rank, std::move(body));
      return;
    }
    place(body);
    ++s.next_to_place;
    // Bodies finished early whose turn has come.
    for (auto it = s.waiting.begin(); it != s.waiting.end() && it->first == s.next_to_place;
         it = s.waiting.erase(it)) {
      place(it->second);
      ++s.next_to_place;
    }
  }
  s.placed.notify_all();
}

void JitModule::end_batch() {
  State& s = *state_;
  if (!batch_open_) codegen_fatal("code generation failed: no batch is open");
  if (!s.waiting.empty() || s.next_to_place != next_rank_) {
    codegen_fatal("code generation failed: a body of the batch was never placed");
  }
  batch_open_ = false;
  s.ahead = kNoRank;
}

// Fills in the code addresses of the callees placed before, copies the code
// into executable memory and fills the function's slot.
void JitModule::place(CompiledBody& body) {
  State& s = *state_;
  asmjit::CodeHolder& code = *body.code;
  code.setErrorHandler(&s.errors);
  for (asmjit::RelocEntry* re : code.relocEntries()) {
    if (re->relocType() != asmjit::RelocType::kX64AddressEntry &&
        re->relocType() != asmjit::RelocType::kAbsToRel &&
        re->relocType() != asmjit::RelocType::kAbsToAbs) {
      continue;
    }
    if ((re->payload() & internal::kCallPlaceholder) == 0) continue;
    const auto callee = static_cast<FuncId>(re->payload() & ~internal::kCallPlaceholder);
    const FunctionEntry& target = entry(callee);
    if (target.code == nullptr) {
      codegen_fatal(fmt::format("code generation failed: '{}' was not placed before its caller",
                                target.name));
    }
    re->_payload = reinterpret_cast<std::uint64_t>(target.code);
    code.addAddressToAddressTable(re->_payload);
  }
  void* placed = nullptr;
  asmjit::Error err = s.runtime.add(&placed, &code);
  if (err != asmjit::kErrorOk) {
    codegen_fatal(
        fmt::format("code generation failed: {}", asmjit::DebugUtils::errorAsString(err)));
  }
  FunctionEntry& e = functions_[body.id];
  e.code = placed;
  // The size of the code itself. The address table after it holds one entry
  // per call target out of rel32 reach, which depends on where the memory
  // happened to be mapped, not on the code.
  e.size = 0;
  for (const asmjit::Section* section : code.sections()) {
    if (section != code.addressTableSection()) e.size += section->realSize();
  }
  slots_[body.id] = reinterpret_cast<std::uint64_t>(placed);
  for (FuncId callee : body.slot_callees) functions_[callee].called_early = true;
  // Drops the body's sections, labels and relocations; their memory serves the next one.
  code.reset();
  s.spare_holders.push_back(std::move(body.code));
}

std::unique_ptr<asmjit::CodeHolder> JitModule::take_holder() {
  State& s = *state_;
  std::lock_guard guard(s.lock);
  if (s.spare_holders.empty()) return std::make_unique<asmjit::CodeHolder>();
  std::unique_ptr<asmjit::CodeHolder> holder = std::move(s.spare_holders.back());
  s.spare_holders.pop_back();
  return holder;
}

// Saves the registers that the C calling convention lets the callee change
// (but xmm0 and xmm1, which the light call gives up), moves the arguments
// where the callee takes them, calls it and hands its word back in xmm0.
const void* JitModule::keeping_stub(FuncId callee, bool a_in_xmm, bool b_in_xmm, bool doubles) {
  const std::uint64_t key = stub_key(callee, a_in_xmm, b_in_xmm) | (doubles ? 1ULL << 62 : 0);
  State& s = *state_;
  std::lock_guard guard(s.lock);
  if (auto it = s.keeping_stubs.find(key); it != s.keeping_stubs.end()) return it->second;
  const FunctionEntry& e = entry(callee);
  if (e.linkage != Linkage::Import || e.address == nullptr) {
    codegen_fatal(fmt::format("code generation failed: '{}' has no stub", e.name));
  }
  asmjit::CodeHolder code;
  code.init(s.stub_runtime.environment());
  code.setErrorHandler(&s.errors);
  x86::Assembler a(&code);
  const x86::Gp saved_gp[] = {x86::rax, x86::rcx, x86::rdx, x86::rsi, x86::rdi,
                              x86::r8,  x86::r9,  x86::r10, x86::r11};
  constexpr int kSavedXmm = 14;  // xmm2 to xmm15
  a.push(x86::rbp);
  a.mov(x86::rbp, x86::rsp);
  for (const x86::Gp& r : saved_gp) a.push(r);
  // The first argument is in rax or xmm0; the second in the next free
  // register of its kind. Doubles stay where the callee takes them.
  if (doubles) {
  } else if (a_in_xmm) {
    a.movq(x86::rdi, x86::xmm0);
  } else {
    a.mov(x86::rdi, x86::rax);
  }
  if (doubles) {
  } else if (b_in_xmm) {
    a.movq(x86::rsi, a_in_xmm ? x86::xmm1 : x86::xmm0);
  } else {
    a.mov(x86::rsi, a_in_xmm ? x86::rax : x86::rdx);
  }
  a.and_(x86::rsp, -16);
  a.sub(x86::rsp, 16 * kSavedXmm);
  for (int i = 0; i < kSavedXmm; ++i) a.movdqa(x86::ptr(x86::rsp, 16 * i), x86::xmm(2 + i));
  a.mov(x86::rax, asmjit::Imm(reinterpret_cast<std::uint64_t>(e.address)));
  a.call(x86::rax);
  if (!doubles) a.movq(x86::xmm0, x86::rax);
  for (int i = 0; i < kSavedXmm; ++i) a.movdqa(x86::xmm(2 + i), x86::ptr(x86::rsp, 16 * i));
  a.lea(x86::rsp, x86::ptr(x86::rbp, -8 * static_cast<int>(std::size(saved_gp))));
  for (std::size_t i = std::size(saved_gp); i-- > 0;) a.pop(saved_gp[i]);
  a.pop(x86::rbp);
  a.ret();
  void* stub = nullptr;
  if (s.stub_runtime.add(&stub, &code) != asmjit::kErrorOk) {
    codegen_fatal("code generation failed: a call stub");
  }
  s.keeping_stubs.emplace(key, stub);
  return stub;
}

// Tests both arguments, in xmm0 and xmm1, against the first tagged number
// (a NaN is unordered and fails too), computes in xmm0 and returns (the
// remainder: jumps to the keeping stub of its import, which returns to the
// caller); a test that fails jumps to the keeping stub of the fallback,
// which returns to the caller with the word of the runtime function.
const void* JitModule::number_stub(FunctionBuilder::NumberOp op, FuncId fallback,
                                   FuncId remainder) {
  const void* slow_stub = keeping_stub(fallback, true, true);
  const void* rem_stub =
      op == FunctionBuilder::NumberOp::Rem ? keeping_stub(remainder, true, true, true) : nullptr;
  const std::uint64_t key = number_stub_key(op, fallback);
  State& s = *state_;
  std::lock_guard guard(s.lock);
  if (auto it = s.keeping_stubs.find(key); it != s.keeping_stubs.end()) return it->second;
  asmjit::CodeHolder code;
  code.init(s.stub_runtime.environment());
  code.setErrorHandler(&s.errors);
  x86::Assembler a(&code);
  asmjit::Label slow = a.newLabel(), limit = a.newLabel(), slow_address = a.newLabel(),
                rem_address = a.newLabel();
  for (const x86::Xmm& x : {x86::xmm0, x86::xmm1}) {
    a.ucomisd(x, x86::ptr(limit));
    a.jae(slow);
    a.jp(slow);
  }
  switch (op) {
    case FunctionBuilder::NumberOp::Add:
      a.addsd(x86::xmm0, x86::xmm1);
      break;
    case FunctionBuilder::NumberOp::Sub:
      a.subsd(x86::xmm0, x86::xmm1);
      break;
    case FunctionBuilder::NumberOp::Mul:
      a.mulsd(x86::xmm0, x86::xmm1);
      break;
    case FunctionBuilder::NumberOp::Div:
      a.divsd(x86::xmm0, x86::xmm1);
      break;
    case FunctionBuilder::NumberOp::Rem:
      a.jmp(x86::ptr(rem_address));
      break;
  }
  a.ret();
  a.bind(slow);
  a.jmp(x86::ptr(slow_address));
  a.align(asmjit::AlignMode::kData, 8);
  a.bind(limit);
  a.embedDouble(kFirstTaggedNumber);
  a.bind(slow_address);
  a.embedUInt64(reinterpret_cast<std::uint64_t>(slow_stub));
  a.bind(rem_address);
  a.embedUInt64(reinterpret_cast<std::uint64_t>(rem_stub));
  void* stub = nullptr;
  if (s.stub_runtime.add(&stub, &code) != asmjit::kErrorOk) {
    codegen_fatal("code generation failed: a number stub");
  }
  s.keeping_stubs.emplace(key, stub);
  return stub;
}

void JitModule::finalize() {
  State& s = *state_;
  if (batch_open_ || (s.sequential && s.sequential->building())) {
    codegen_fatal("code generation failed: a function is still under construction");
  }
  if (finalized_) return;
  for (const FunctionEntry& e : functions_) {
    if (e.called_early && !e.defined) {
      codegen_fatal(
          fmt::format("code generation failed: '{}' is called but never defined", e.name));
    }
  }
  finalized_ = true;
}

const void* JitModule::function_address(FuncId id) const {
  if (id >= functions_.size() || !finalized_) return nullptr;
  return functions_[id].code;
}

std::size_t JitModule::function_size(FuncId id) const {
  if (id >= functions_.size() || !finalized_) return 0;
  return functions_[id].size;
}

std::vector<FuncId> JitModule::defined_functions() const {
  std::vector<FuncId> out;
  for (FuncId id = 0; id < functions_.size(); ++id) {
    if (functions_[id].defined) out.push_back(id);
  }
  return out;
}

// ---------------------------------------------------------------------------
// BodyCompiler

struct BodyCompiler::State {
  x86::Compiler cc;
  std::unique_ptr<asmjit::CodeHolder> code;  // of the body being built
  FuncId id = 0;
  FunctionBuilder::StubCache stubs;
};

BodyCompiler::BodyCompiler(JitModule& module) : module_(module), state_(new State) {}

BodyCompiler::~BodyCompiler() {
  current_.reset();
  if (state_->code) state_->code->reset(asmjit::ResetPolicy::kHard);  // detaches the compiler
}

FunctionBuilder& BodyCompiler::begin(FuncId id) {
  if (current_) codegen_fatal("code generation failed: builder in use");
  const JitModule::FunctionEntry& e = std::as_const(module_).entry(id);
  if (!e.defined || e.code != nullptr) {
    codegen_fatal(fmt::format("code generation failed: '{}' is not due for a body", e.name));
  }
  State& s = *state_;
  s.code = module_.take_holder();
  s.code->init(module_.state_->runtime.environment());
  s.code->setErrorHandler(&module_.state_->errors);
  s.code->attach(&s.cc);
  s.id = id;
  x86::Compiler& cc = s.cc;
  if (module_.settings().enable_verifier) {
    cc.addDiagnosticOptions(asmjit::DiagnosticOptions::kValidateIntermediate |
                            asmjit::DiagnosticOptions::kValidateAssembler);
  }
  asmjit::FuncSignatureBuilder machine;
  internal::build_signature(e.signature, machine);
  asmjit::FuncNode* func = cc.addFunc(machine);
  // This asmjit's allocator can hand out a callee-saved register (seen with
  // rbp and rbx, for a call's result) without saving it in the prologue, so
  // rbp becomes the frame pointer and the other callee-saved registers are
  // saved by every function.
  func->frame().setPreservedFP();
  func->frame().addDirtyRegs(x86::rbx, x86::r12, x86::r13, x86::r14, x86::r15);
  current_.emplace(FunctionBuilder(module_, cc, module_.target(), id, func, s.stubs));
  std::vector<x86::Reg>& params = current_->params_;
  if (internal::is_wide(e.signature)) {
    x86::Gp array = cc.newIntPtr();
    func->setArg(0, array);
    for (std::size_t i = 0; i < e.signature.params.size(); ++i) {
      x86::Mem at = x86::qword_ptr(array, static_cast<std::int32_t>(8 * i));
      if (e.signature.params[i] == ValueType::F64) {
        x86::Xmm x = cc.newXmmSd();
        cc.movsd(x, at);
        params.push_back(x);
      } else {
        x86::Gp g = cc.newInt64();
        cc.mov(g, at);
        params.push_back(g);
      }
    }
  } else {
    for (std::size_t i = 0; i < e.signature.params.size(); ++i) {
      x86::Reg r;
      if (e.signature.params[i] == ValueType::F64)
        r = cc.newXmmSd();
      else
        r = cc.newInt64();
      func->setArg(i, r);
      params.push_back(r);
    }
  }
  return *current_;
}

CompiledBody BodyCompiler::finish() {
  if (!current_) codegen_fatal("code generation failed: no function under construction");
  State& s = *state_;
  s.cc.endFunc();
  s.cc.finalize();
  CompiledBody body;
  body.id = s.id;
  body.slot_callees = std::move(current_->slot_callees_);
  current_.reset();
  // Drops the function's nodes, registers and passes; their memory serves
  // the next body. The machine code stays in the holder.
  s.code->detach(&s.cc);
  body.code = std::move(s.code);
  return body;
}

}  // namespace kest::jit
