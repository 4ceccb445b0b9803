/*
 * Parses generator settings, detects the host, and emits code through asmjit for the
 * FunctionBuilder: virtual registers, constants, conversions between the two register files,
 * rounding and calls. While tracking is on, each register handed out is recorded, and released
 * ones go to free lists to be handed out again, up to kMaxReuses releases each. A call picks its
 * route from the callee: an import's address, the function's own label, a placeholder for a callee
 * placed earlier, or an indirect load through the callee's slot. Signatures that is_wide reports
 * pass their arguments as one stack array. Every failure goes through codegen_fatal, which ends
 * the process without unwinding.
 */
#include "compiler/jit/codegen.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "compiler/jit/codegen_internal.hpp"
#include "runtime/jit_abi/jit_slot.hpp"

namespace kest::jit {
namespace {

using asmjit::TypeId;
using internal::build_signature;
using internal::is_wide;

// Accepts only the exact lowercase words. On any other value `out` is left unchanged and the
// caller reports failure.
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

// std::_Exit runs no destructors or atexit handlers, so the message must already be written by
// write_fatal_line.
void codegen_fatal(std::string_view message) {
  write_fatal_line(message);
  std::_Exit(kFatalStatus);
}

// A bad value for a known name returns false and leaves that setting as it was.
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
  // The settings are checked after the architecture, so an unsupported host is reported first.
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

namespace {

// Virtual registers named alike: asmjit names an unnamed one by formatting
// its number, a cost per register that nothing here reads.
x86::Gp named_i64(x86::Compiler& cc) {
  x86::Gp r;
  cc._newReg(&r, asmjit::TypeId::kInt64, "v");
  return r;
}

x86::Xmm named_f64(x86::Compiler& cc) {
  x86::Xmm x;
  cc._newReg(&x, asmjit::TypeId::kFloat64x1, "v");
  return x;
}

}  // namespace

x86::Gp FunctionBuilder::new_i64() {
  // Untracked registers never enter handed_, so no release can recycle them.
  if (!tracking_) return named_i64(*cc_);
  x86::Gp r;
  if (free_gp_.empty()) {
    r = named_i64(*cc_);
  } else {
    r = free_gp_.back();
    free_gp_.pop_back();
  }
  handed_.push_back(r);
  return r;
}

x86::Xmm FunctionBuilder::new_f64() {
  if (!tracking_) return named_f64(*cc_);
  x86::Xmm x;
  if (free_xmm_.empty()) {
    x = named_f64(*cc_);
  } else {
    x = free_xmm_.back();
    free_xmm_.pop_back();
  }
  handed_.push_back(x);
  return x;
}

void FunctionBuilder::recycle(const x86::Reg& reg) {
  std::size_t index = asmjit::Operand::virtIdToIndex(reg.id());
  // Grows on demand, indexed by the virtual register's index and not by its id.
  if (index >= reuses_.size()) reuses_.resize(index + 1, 0);
  // The count grows on every release. With kMaxReuses 16, the 17th release drops the register from
  // the pool for good, unless reuse_without_limit was called.
  if (++reuses_[index] > kMaxReuses && !unlimited_reuse_) return;
  if (reg.isXmm())
    free_xmm_.push_back(reg.as<x86::Xmm>());
  else
    free_gp_.push_back(reg.as<x86::Gp>());
}

// Compacts handed_ in place and keeps the order. With mark 2, handed_ [a,b,c,d,e] and kept {d}, it
// becomes [a,b,d], and c and e are recycled.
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
  // Searches from the newest entry back and removes only the first match. A register that is not
  // handed out is ignored.
  for (std::size_t i = handed_.size(); i-- > 0;) {
    if (handed_[i].id() != reg.id()) continue;
    recycle(handed_[i]);
    handed_.erase(handed_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

x86::Gp FunctionBuilder::iconst(std::uint64_t bits) {
  x86::Gp r = new_i64();
  // Writing the 32-bit half zeroes the whole 64-bit register.
  if (bits == 0)
    cc_->xor_(r.r32(), r.r32());
  else
    cc_->mov(r, asmjit::Imm(bits));
  return r;
}

x86::Xmm FunctionBuilder::fconst(double value) {
  x86::Xmm x = new_f64();
  // Tests the bit pattern, not the value: only +0.0 takes xorps. -0.0 has its sign bit set and is
  // loaded from the constant pool.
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
  // pinsrq writes only the low 64 bits, so xorps first clears the upper half.
  if (target_.sse41) {
    cc_->xorps(x, x);
    cc_->pinsrq(x, bits, asmjit::Imm(0));
  } else {
    // All moves through memory share the one scratch word of the frame.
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
  // Made on first use, then reused for the rest of the function.
  if (!scratch_) scratch_ = stack_slot(8, 8);
  return *scratch_;
}

x86::Xmm FunctionBuilder::i64_to_f64(const x86::Gp& value) {
  x86::Xmm x = new_f64();
  i64_to_f64(x, value);
  return x;
}

void FunctionBuilder::i64_to_f64(const x86::Xmm& x, const x86::Gp& value) {
  // cvtsi2sd writes only the low lane. Zeroing first cuts its dependency on the register's old
  // contents.
  cc_->xorps(x, x);
  cc_->cvtsi2sd(x, value);
}

x86::Gp FunctionBuilder::f64_to_i64_saturating(const x86::Xmm& value) {
  // cvttsd2si answers 0x8000000000000000 for NaN and for every value out of
  // range; only then is the answer corrected.
  x86::Gp r = new_i64();
  x86::Gp t = new_i64();
  asmjit::Label done = cc_->newLabel(), nan = cc_->newLabel();
  // For 1e19, cvttsd2si gives INT64_MIN. The value is ordered and above zero, so r becomes
  // INT64_MAX. For -1e19 or exactly -2^63, jbe keeps INT64_MIN. For NaN, jp jumps to the zeroing.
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
  // Without SSE4.1 the rounding is an ordinary C call to one of the helpers above.
  double (*fn)(double) = mode == Round::Floor  ? &floor_helper
                         : mode == Round::Ceil ? &ceil_helper
                                               : &trunc_helper;
  return call_f64_helper(fn, value);
}

x86::Reg FunctionBuilder::call(FuncRef callee, std::span<const x86::Reg> args) {
  std::vector<asmjit::Operand> operands(args.begin(), args.end());
  return call_operands(callee, operands);
}

x86::Reg FunctionBuilder::call_operands(FuncRef callee, std::span<const asmjit::Operand> args) {
  const JitModule::FunctionEntry& e = std::as_const(*module_).entry(callee.id);
  const Signature& sig = e.signature;
  // Extra arguments beyond the signature are accepted and ignored, because every loop below stops
  // at sig.params.size().
  if (args.size() < sig.params.size()) {
    codegen_fatal(fmt::format("code generation failed: call of '{}' with {} of {} arguments",
                              e.name, args.size(), sig.params.size()));
  }
  asmjit::FuncSignatureBuilder machine;
  build_signature(sig, machine);

  // Immediates become registers only now, just before the call, so that
  // each lives no longer than the move into its argument register: made
  // earlier, they would be moved and spilled on the way. (asmjit's own
  // immediate arguments would do still better, but it names each register
  // it makes for one by formatting, at a cost in compile time beside which
  // the smaller code gained nothing measurable.)
  std::vector<asmjit::Operand> regs(args.begin(), args.end());
  // Only immediates are rewritten. Register operands pass through unchanged.
  for (std::size_t i = 0; i < sig.params.size(); ++i) {
    if (!regs[i].isImm()) continue;
    if (sig.params[i] == ValueType::F64)
      codegen_fatal(fmt::format("code generation failed: call of '{}' with an immediate double",
                                e.name));
    regs[i] = iconst(regs[i].as<asmjit::Imm>().valueAs<std::uint64_t>());
  }
  args = regs;

  x86::Gp array;
  if (is_wide(sig)) {
    // One 8-byte word per parameter, argument i at offset 8*i. A 20-parameter signature takes 160
    // bytes, and the callee gets only the array's address.
    x86::Mem slot = stack_slot(static_cast<std::uint32_t>(8 * sig.params.size()), 8);
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
      x86::Mem at = slot.cloneAdjusted(static_cast<std::int64_t>(8 * i));
      if (args[i].as<x86::Reg>().isXmm())
        cc_->movsd(at, args[i].as<x86::Xmm>());
      else
        cc_->mov(at, args[i].as<x86::Gp>());
    }
    array = address_of(slot);
  }

  asmjit::InvokeNode* node = nullptr;
  // The route depends on the placement ranks, not on the thread or the time of compilation.
  if (e.linkage == Linkage::Import) {
    cc_->invoke(&node, reinterpret_cast<std::uint64_t>(e.address), machine);
  } else if (callee.id == id_) {
    cc_->invoke(&node, func_->label(), machine);  // the function being built
  } else if (module_->placed_before(callee.id, id_)) {
    // Placed before this one: straight to its code, whose address the
    // placement of this one fills in.
    cc_->invoke(&node, internal::kCallPlaceholder | callee.id, machine);
  } else {
    // Placed later, if at all: through its slot, which is filled when it is.
    slot_callees_.push_back(callee.id);
    x86::Gp target = new_i64();
    // The slot's address is fixed at build time, since slots_ is a deque, and the load happens at
    // run time. The call therefore reaches whatever code the slot holds when it executes.
    cc_->mov(target, asmjit::Imm(reinterpret_cast<std::uint64_t>(&module_->slots_[callee.id])));
    cc_->mov(target, x86::qword_ptr(target));
    cc_->invoke(&node, target, machine);
  }
  if (is_wide(sig)) {
    node->setArg(0, array);
  } else {
    for (std::size_t i = 0; i < sig.params.size(); ++i) node->setArg(i, args[i].as<x86::Reg>());
  }
  x86::Reg result;
  // The result register's file follows the callee's declared result type.
  if (sig.result == ValueType::F64)
    result = new_f64();
  else
    result = new_i64();
  node->setRet(0, result);
  return result;
}

x86::Xmm FunctionBuilder::call_keeping_registers(FuncRef callee, const x86::Reg& a,
                                                 const x86::Reg& b) {
  // A reference into this thread's cache, so the module builds each stub at most once per key per
  // cache. The key packs the callee with one bit for each argument's register file.
  const void*& stub = (*stubs_)[JitModule::stub_key(callee.id, a.isXmm(), b.isXmm())];
  if (stub == nullptr) stub = module_->keeping_stub(callee.id, a.isXmm(), b.isXmm());
  return light_call(stub, a, b);
}

x86::Xmm FunctionBuilder::call_number_stub(NumberOp op, FuncRef fallback, const x86::Xmm& a,
                                           const x86::Xmm& b, FuncRef remainder) {
  const void*& stub = (*stubs_)[JitModule::number_stub_key(op, fallback.id)];
  if (stub == nullptr) stub = module_->number_stub(op, fallback.id, remainder.id);
  return light_call(stub, a, b);
}

// asmjit's light call: general arguments in rax and rdx, vector ones in
// xmm0 and xmm1, the result in xmm0; every other register is kept.
x86::Xmm FunctionBuilder::light_call(const void* stub, const x86::Reg& a, const x86::Reg& b) {
  // The result is always a double register. Integer arguments travel as unsigned 64-bit words.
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
  // A zero size still gets one 8-byte word.
  return cc_->newStack(size == 0 ? 8 : size, alignment);
}

x86::Gp FunctionBuilder::address_of(const x86::Mem& slot) {
  x86::Gp r = new_i64();
  cc_->lea(r, slot);
  return r;
}

void FunctionBuilder::zero_words(const x86::Mem& slot, std::size_t words) {
  // at starts at the slot and stop lies 8*words bytes further on. The loop stores a zero, steps 8
  // bytes and repeats while at is below stop. With 3 words, stop is at +24 and three stores run.
  x86::Gp at = address_of(slot), stop = new_i64();
  cc_->lea(stop, x86::ptr(at, static_cast<std::int32_t>(8 * words)));
  asmjit::Label zero = new_block();
  switch_to(zero);
  cc_->mov(x86::qword_ptr(at), 0);
  cc_->add(at, 8);
  cc_->cmp(at, stop);
  cc_->jb(zero);
}

void FunctionBuilder::ret(const x86::Gp& value) { cc_->ret(value); }

// ---------------------------------------------------------------------------
// JitBuilder

void JitBuilder::register_symbol(std::string_view name, const void* address) {
  // Assignment, not insertion, so a later registration of the same name replaces the earlier
  // address.
  symbols_[std::string(name)] = address;
}

const void* JitBuilder::find_symbol(std::string_view name) const {
  auto it = symbols_.find(std::string(name));
  // Null for a name that was never registered.
  return it == symbols_.end() ? nullptr : it->second;
}

}  // namespace kest::jit
