#include "compiler/jit/codegen.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "runtime/jit_abi/jit_slot.hpp"

namespace kest::jit {
namespace {

using asmjit::TypeId;

// Every error of asmjit ends the run at once, with asmjit's description.
class FatalErrorHandler : public asmjit::ErrorHandler {
 public:
  void handleError(asmjit::Error err, const char* message, asmjit::BaseEmitter*) override {
    codegen_fatal(fmt::format("code generation failed: {} ({})", message,
                              asmjit::DebugUtils::errorAsString(err)));
  }
};

TypeId type_id(ValueType t) { return t == ValueType::F64 ? TypeId::kFloat64 : TypeId::kInt64; }

bool is_wide(const Signature& s) { return s.params.size() > kMaxRegisterArgs; }

// Fills `out` with the machine signature of `s`. FuncSignatureBuilder keeps a
// pointer into itself, so it is filled in place and never copied.
void build_signature(const Signature& s, asmjit::FuncSignatureBuilder& out) {
  out.setRet(type_id(s.result));
  if (is_wide(s)) {
    out.addArg(TypeId::kIntPtr);
    return;
  }
  for (ValueType p : s.params) out.addArg(type_id(p));
}

bool parse_bool(std::string_view value, bool& out) {
  if (value == "true")
    out = true;
  else if (value == "false")
    out = false;
  else
    return false;
  return true;
}

double trunc_helper(double x) { return std::trunc(x); }
double floor_helper(double x) { return std::floor(x); }
double ceil_helper(double x) { return std::ceil(x); }

}  // namespace

void codegen_fatal(std::string_view message) {
  write_fatal_line(message);
  std::_Exit(kFatalStatus);
}

bool CodegenSettings::set(std::string_view name, std::string_view value) {
  if (name == "use_colocated_libcalls") return parse_bool(value, use_colocated_libcalls);
  if (name == "is_pic") return parse_bool(value, is_pic);
  if (name == "enable_alias_analysis") return parse_bool(value, enable_alias_analysis);
  if (name == "enable_verifier") return parse_bool(value, enable_verifier);
  if (name == "opt_level") {
    if (value == "none")
      opt_level = OptLevel::None;
    else if (value == "speed")
      opt_level = OptLevel::Speed;
    else if (value == "speed_and_size")
      opt_level = OptLevel::SpeedAndSize;
    else
      return false;
    return true;
  }
  return false;
}

HostTarget finish_host_target(const CodegenSettings& settings) {
  const asmjit::CpuInfo& cpu = asmjit::CpuInfo::host();
  if (cpu.arch() != asmjit::Arch::kX64) {
    codegen_fatal("host architecture not supported: only x86-64 hosts are supported");
  }
  if (settings.is_pic) {
    codegen_fatal("host architecture not supported: position-independent code is not available");
  }
  HostTarget t;
  t.sse41 = cpu.hasFeature(asmjit::CpuFeatures::X86::kSSE4_1);
  t.avx = cpu.hasFeature(asmjit::CpuFeatures::X86::kAVX);
  return t;
}

// ---------------------------------------------------------------------------
// FunctionBuilder

x86::Gp FunctionBuilder::new_i64() {
  if (!tracking_) return cc_->newInt64();
  x86::Gp r;
  if (free_gp_.empty()) {
    r = cc_->newInt64();
  } else {
    r = free_gp_.back();
    free_gp_.pop_back();
  }
  handed_.push_back(r);
  return r;
}

x86::Xmm FunctionBuilder::new_f64() {
  if (!tracking_) return cc_->newXmmSd();
  x86::Xmm x;
  if (free_xmm_.empty()) {
    x = cc_->newXmmSd();
  } else {
    x = free_xmm_.back();
    free_xmm_.pop_back();
  }
  handed_.push_back(x);
  return x;
}

void FunctionBuilder::recycle(const x86::Reg& reg) {
  std::size_t index = asmjit::Operand::virtIdToIndex(reg.id());
  if (index >= reuses_.size()) reuses_.resize(index + 1, 0);
  if (++reuses_[index] > kMaxReuses) return;
  if (reg.isXmm())
    free_xmm_.push_back(reg.as<x86::Xmm>());
  else
    free_gp_.push_back(reg.as<x86::Gp>());
}

void FunctionBuilder::release_temporaries(std::size_t mark, std::span<const std::uint32_t> kept) {
  std::size_t out = mark;
  for (std::size_t i = mark; i < handed_.size(); ++i) {
    const x86::Reg& r = handed_[i];
    if (std::find(kept.begin(), kept.end(), r.id()) != kept.end()) {
      handed_[out++] = r;
    } else {
      recycle(r);
    }
  }
  handed_.resize(out);
}

void FunctionBuilder::release_temporary(const x86::Reg& reg) {
  for (std::size_t i = handed_.size(); i-- > 0;) {
    if (handed_[i].id() != reg.id()) continue;
    recycle(handed_[i]);
    handed_.erase(handed_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

x86::Gp FunctionBuilder::iconst(std::uint64_t bits) {
  x86::Gp r = new_i64();
  if (bits == 0)
    cc_->xor_(r.r32(), r.r32());
  else
    cc_->mov(r, asmjit::Imm(bits));
  return r;
}

x86::Xmm FunctionBuilder::fconst(double value) {
  x86::Xmm x = new_f64();
  if (std::bit_cast<std::uint64_t>(value) == 0)
    cc_->xorps(x, x);
  else
    cc_->movsd(x, fconst_mem(value));
  return x;
}

x86::Mem FunctionBuilder::fconst_mem(double value) {
  return cc_->newDoubleConst(asmjit::ConstPoolScope::kLocal, value);
}

// Moves between the register files avoid movq: asmjit encodes movq with a
// spilled xmm operand as an MMX instruction. pinsrq and pextrq keep their
// xmm operand in a register; without SSE4.1 the bits go through memory.
x86::Xmm FunctionBuilder::bits_to_f64(const x86::Gp& bits) {
  x86::Xmm x = new_f64();
  bits_to_f64(x, bits);
  return x;
}

void FunctionBuilder::bits_to_f64(const x86::Xmm& x, const x86::Gp& bits) {
  if (target_.sse41) {
    cc_->xorps(x, x);
    cc_->pinsrq(x, bits, asmjit::Imm(0));
  } else {
    x86::Mem slot = scratch();
    cc_->mov(slot, bits);
    cc_->movsd(x, slot);
  }
}

x86::Gp FunctionBuilder::f64_to_bits(const x86::Xmm& value) {
  x86::Gp r = new_i64();
  if (target_.sse41) {
    cc_->pextrq(r, value, asmjit::Imm(0));
  } else {
    x86::Mem slot = scratch();
    cc_->movsd(slot, value);
    cc_->mov(r, slot);
  }
  return r;
}

void FunctionBuilder::copy_f64(const x86::Xmm& dst, const x86::Xmm& src) {
  cc_->movq(dst, src);  // the 64-bit form: spill slots of doubles hold 8 bytes
}

x86::Mem FunctionBuilder::scratch() {
  if (!scratch_) scratch_ = stack_slot(8, 8);
  return *scratch_;
}

x86::Xmm FunctionBuilder::i64_to_f64(const x86::Gp& value) {
  x86::Xmm x = new_f64();
  i64_to_f64(x, value);
  return x;
}

void FunctionBuilder::i64_to_f64(const x86::Xmm& x, const x86::Gp& value) {
  cc_->xorps(x, x);
  cc_->cvtsi2sd(x, value);
}

x86::Gp FunctionBuilder::f64_to_i64_saturating(const x86::Xmm& value) {
  // cvttsd2si answers 0x8000000000000000 for NaN and for every value out of
  // range; only then is the answer corrected.
  x86::Gp r = new_i64();
  x86::Gp t = new_i64();
  asmjit::Label done = cc_->newLabel(), nan = cc_->newLabel();
  cc_->cvttsd2si(r, value);
  cc_->mov(t, asmjit::Imm(std::numeric_limits<std::int64_t>::min()));
  cc_->cmp(r, t);
  cc_->jne(done);
  cc_->ucomisd(value, value);
  cc_->jp(nan);
  x86::Xmm zero = new_f64();
  cc_->xorps(zero, zero);
  cc_->ucomisd(value, zero);
  cc_->jbe(done);
  cc_->mov(r, asmjit::Imm(std::numeric_limits<std::int64_t>::max()));
  cc_->jmp(done);
  cc_->bind(nan);
  cc_->xor_(r.r32(), r.r32());
  cc_->bind(done);
  return r;
}

x86::Xmm FunctionBuilder::round(const x86::Xmm& value, Round mode) {
  if (target_.sse41) {
    // Rounding-control immediates: 1 down, 2 up, 3 toward zero; 8 keeps
    // the inexact exception quiet.
    std::uint32_t imm = mode == Round::Floor ? 9 : mode == Round::Ceil ? 10 : 11;
    x86::Xmm x = new_f64();
    cc_->roundsd(x, value, asmjit::Imm(imm));
    return x;
  }
  double (*fn)(double) = mode == Round::Floor  ? &floor_helper
                         : mode == Round::Ceil ? &ceil_helper
                                               : &trunc_helper;
  return call_f64_helper(fn, value);
}

x86::Reg FunctionBuilder::call(FuncRef callee, std::span<const x86::Reg> args) {
  JitModule::FunctionEntry& e = module_->entry(callee.id);
  const Signature& sig = e.signature;
  if (args.size() < sig.params.size()) {
    codegen_fatal(fmt::format("code generation failed: call of '{}' with {} of {} arguments",
                              e.name, args.size(), sig.params.size()));
  }
  asmjit::FuncSignatureBuilder machine;
  build_signature(sig, machine);

  x86::Gp array;
  if (is_wide(sig)) {
    x86::Mem slot = stack_slot(static_cast<std::uint32_t>(8 * sig.params.size()), 8);
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
      x86::Mem at = slot.cloneAdjusted(static_cast<std::int64_t>(8 * i));
      if (args[i].isXmm())
        cc_->movsd(at, args[i].as<x86::Xmm>());
      else
        cc_->mov(at, args[i].as<x86::Gp>());
    }
    array = address_of(slot);
  }

  asmjit::InvokeNode* node = nullptr;
  if (e.linkage == Linkage::Import) {
    cc_->invoke(&node, reinterpret_cast<std::uint64_t>(e.address), machine);
  } else if (e.node != nullptr) {
    cc_->invoke(&node, e.node->label(), machine);  // the function being built
  } else if (e.code != nullptr) {
    cc_->invoke(&node, reinterpret_cast<std::uint64_t>(e.code), machine);
  } else {
    // Not compiled yet: through its slot, which is filled when it is.
    e.called_early = true;
    x86::Gp target = new_i64();
    cc_->mov(target, asmjit::Imm(reinterpret_cast<std::uint64_t>(&module_->slots_[callee.id])));
    cc_->mov(target, x86::qword_ptr(target));
    cc_->invoke(&node, target, machine);
  }
  if (is_wide(sig)) {
    node->setArg(0, array);
  } else {
    for (std::size_t i = 0; i < sig.params.size(); ++i) node->setArg(i, args[i]);
  }
  x86::Reg result;
  if (sig.result == ValueType::F64)
    result = new_f64();
  else
    result = new_i64();
  node->setRet(0, result);
  return result;
}

x86::Xmm FunctionBuilder::call_keeping_registers(FuncRef callee, const x86::Reg& a,
                                                 const x86::Reg& b) {
  const void* stub = module_->keeping_stub(callee.id, a.isXmm(), b.isXmm());
  // asmjit's light call: general arguments in rax and rdx, vector ones in
  // xmm0 and xmm1, the result in xmm0; every other register is kept.
  asmjit::FuncSignatureBuilder machine(asmjit::CallConvId::kLightCall2);
  machine.setRet(TypeId::kFloat64);
  machine.addArg(a.isXmm() ? TypeId::kFloat64 : TypeId::kUInt64);
  machine.addArg(b.isXmm() ? TypeId::kFloat64 : TypeId::kUInt64);
  asmjit::InvokeNode* node = nullptr;
  cc_->invoke(&node, reinterpret_cast<std::uint64_t>(stub), machine);
  node->setArg(0, a);
  node->setArg(1, b);
  x86::Xmm result = new_f64();
  node->setRet(0, result);
  return result;
}

x86::Xmm FunctionBuilder::call_f64_helper(double (*fn)(double), const x86::Xmm& arg) {
  asmjit::FuncSignatureBuilder machine;
  machine.setRet(TypeId::kFloat64);
  machine.addArg(TypeId::kFloat64);
  asmjit::InvokeNode* node = nullptr;
  cc_->invoke(&node, reinterpret_cast<std::uint64_t>(fn), machine);
  node->setArg(0, arg);
  x86::Xmm result = new_f64();
  node->setRet(0, result);
  return result;
}

x86::Mem FunctionBuilder::stack_slot(std::uint32_t size, std::uint32_t alignment) {
  return cc_->newStack(size == 0 ? 8 : size, alignment);
}

x86::Gp FunctionBuilder::address_of(const x86::Mem& slot) {
  x86::Gp r = new_i64();
  cc_->lea(r, slot);
  return r;
}

void FunctionBuilder::ret(const x86::Gp& value) { cc_->ret(value); }

// ---------------------------------------------------------------------------
// JitBuilder

void JitBuilder::register_symbol(std::string_view name, const void* address) {
  symbols_[std::string(name)] = address;
}

const void* JitBuilder::find_symbol(std::string_view name) const {
  auto it = symbols_.find(std::string(name));
  return it == symbols_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// JitModule

void link_asmjit_self_check();  // asmjit_self_check.cpp

namespace {

// What a slot holds until its function is compiled. Compiled code only runs
// after finalize, which refuses to finish while a called function is missing.
[[noreturn]] std::uint64_t call_of_missing_function() {
  codegen_fatal("code generation failed: call of a function that was never defined");
}

}  // namespace

// One code holder and one compiler, reused for every function: each function
// is compiled and placed in executable memory as soon as it is finished, and
// the holder is then reset, so memory does not grow with the program.
struct JitModule::State {
  asmjit::JitRuntime runtime;
  asmjit::CodeHolder code;
  FatalErrorHandler errors;
  x86::Compiler cc;
};

JitModule::JitModule(JitBuilder builder) : builder_(std::move(builder)), state_(new State) {
  link_asmjit_self_check();
}

JitModule::~JitModule() {
  current_.reset();
  if (state_) state_->code.reset(asmjit::ResetPolicy::kHard);  // detaches the compiler
}

JitModule::FunctionEntry& JitModule::entry(FuncId id) {
  if (id >= functions_.size()) codegen_fatal("code generation failed: unknown function id");
  return functions_[id];
}

FuncId JitModule::declare_function(std::string_view name, Linkage linkage,
                                   const Signature& signature) {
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

const Signature& JitModule::signature(FuncId id) const {
  if (id >= functions_.size()) codegen_fatal("code generation failed: unknown function id");
  return functions_[id].signature;
}

const std::string& JitModule::function_name(FuncId id) const {
  if (id >= functions_.size()) codegen_fatal("code generation failed: unknown function id");
  return functions_[id].name;
}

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

FunctionBuilder& JitModule::begin_function(FuncId id) {
  FunctionEntry& e = entry(id);
  if (finalized_ || current_) codegen_fatal("code generation failed: builder in use");
  if (e.linkage != Linkage::Export) {
    codegen_fatal(fmt::format("code generation failed: '{}' is an import", e.name));
  }
  if (e.defined) {
    codegen_fatal(fmt::format("code generation failed: duplicate definition of '{}'", e.name));
  }
  State& s = *state_;
  s.code.init(s.runtime.environment());
  s.code.setErrorHandler(&s.errors);
  s.code.attach(&s.cc);
  x86::Compiler& cc = s.cc;
  if (builder_.settings().enable_verifier) {
    cc.addDiagnosticOptions(asmjit::DiagnosticOptions::kValidateIntermediate |
                            asmjit::DiagnosticOptions::kValidateAssembler);
  }
  asmjit::FuncSignatureBuilder machine;
  build_signature(e.signature, machine);
  e.node = cc.addFunc(machine);
  // This asmjit's allocator can hand out a callee-saved register (seen with
  // rbp and rbx, for a call's result) without saving it in the prologue, so
  // rbp becomes the frame pointer and the other callee-saved registers are
  // saved by every function.
  e.node->frame().setPreservedFP();
  e.node->frame().addDirtyRegs(x86::rbx, x86::r12, x86::r13, x86::r14, x86::r15);
  current_.emplace(FunctionBuilder(*this, cc, builder_.target()));
  current_id_ = id;
  std::vector<x86::Reg>& params = current_->params_;
  if (is_wide(e.signature)) {
    x86::Gp array = cc.newIntPtr();
    e.node->setArg(0, array);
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
      e.node->setArg(i, r);
      params.push_back(r);
    }
  }
  e.defined = true;
  return *current_;
}

void JitModule::end_function() {
  if (!current_) codegen_fatal("code generation failed: no function under construction");
  State& s = *state_;
  FunctionEntry& e = functions_[current_id_];
  s.cc.endFunc();
  s.cc.finalize();
  void* code = nullptr;
  asmjit::Error err = s.runtime.add(&code, &s.code);
  if (err != asmjit::kErrorOk) {
    codegen_fatal(
        fmt::format("code generation failed: {}", asmjit::DebugUtils::errorAsString(err)));
  }
  e.code = code;
  e.size = s.code.codeSize();
  e.node = nullptr;
  slots_[current_id_] = reinterpret_cast<std::uint64_t>(code);
  current_.reset();
  // Drops the function's nodes, registers and passes; their memory serves the next one.
  s.code.reset();
}

// Saves the registers that the C calling convention lets the callee change
// (but xmm0 and xmm1, which the light call gives up), moves the arguments
// where the callee takes them, calls it and hands its word back in xmm0.
const void* JitModule::keeping_stub(FuncId callee, bool a_in_xmm, bool b_in_xmm) {
  const std::uint64_t key =
      (std::uint64_t{callee} << 2) | (a_in_xmm ? 2U : 0U) | (b_in_xmm ? 1U : 0U);
  if (auto it = keeping_stubs_.find(key); it != keeping_stubs_.end()) return it->second;
  const FunctionEntry& e = entry(callee);
  if (e.linkage != Linkage::Import || e.address == nullptr) {
    codegen_fatal(fmt::format("code generation failed: '{}' has no stub", e.name));
  }
  asmjit::CodeHolder code;
  code.init(state_->runtime.environment());
  code.setErrorHandler(&state_->errors);
  x86::Assembler a(&code);
  const x86::Gp saved_gp[] = {x86::rax, x86::rcx, x86::rdx, x86::rsi, x86::rdi,
                              x86::r8,  x86::r9,  x86::r10, x86::r11};
  constexpr int kSavedXmm = 14;  // xmm2 to xmm15
  a.push(x86::rbp);
  a.mov(x86::rbp, x86::rsp);
  for (const x86::Gp& r : saved_gp) a.push(r);
  // The first argument is in rax or xmm0; the second in the next free
  // register of its kind.
  if (a_in_xmm)
    a.movq(x86::rdi, x86::xmm0);
  else
    a.mov(x86::rdi, x86::rax);
  if (b_in_xmm)
    a.movq(x86::rsi, a_in_xmm ? x86::xmm1 : x86::xmm0);
  else
    a.mov(x86::rsi, a_in_xmm ? x86::rax : x86::rdx);
  a.and_(x86::rsp, -16);
  a.sub(x86::rsp, 16 * kSavedXmm);
  for (int i = 0; i < kSavedXmm; ++i) a.movdqa(x86::ptr(x86::rsp, 16 * i), x86::xmm(2 + i));
  a.mov(x86::rax, asmjit::Imm(reinterpret_cast<std::uint64_t>(e.address)));
  a.call(x86::rax);
  a.movq(x86::xmm0, x86::rax);
  for (int i = 0; i < kSavedXmm; ++i) a.movdqa(x86::xmm(2 + i), x86::ptr(x86::rsp, 16 * i));
  a.lea(x86::rsp, x86::ptr(x86::rbp, -8 * static_cast<int>(std::size(saved_gp))));
  for (std::size_t i = std::size(saved_gp); i-- > 0;) a.pop(saved_gp[i]);
  a.pop(x86::rbp);
  a.ret();
  void* stub = nullptr;
  if (state_->runtime.add(&stub, &code) != asmjit::kErrorOk) {
    codegen_fatal("code generation failed: a call stub");
  }
  keeping_stubs_.emplace(key, stub);
  return stub;
}

void JitModule::finalize() {
  if (current_) codegen_fatal("code generation failed: a function is still under construction");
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

}  // namespace kest::jit
