// The machine-code generator of the compile path: a thin layer over asmjit's
// x86::Compiler. It offers settings by name, the host target with its
// detected features, a table of registered symbols, a module of declared
// functions and data objects, a function builder (blocks are labels,
// variables are virtual registers over 64-bit integers and doubles, calls of
// declared functions), compilation of each function into executable memory
// as soon as it is built (one at a time, or many at once on several
// threads), and lookup of the compiled code.
//
// Every failure of the generator is fatal (codegen_fatal): it ends the
// process with the generator's description of the failure. No C++ exception
// leaves this layer.
//
// Calling convention: functions with at most 16 parameters use the host's C
// convention. A function with more parameters (a lifted closure carries its
// captures) takes one pointer to an array of its argument words instead; the
// builder hides the difference on both sides of a call.
#pragma once

#include <asmjit/x86.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/jit_abi/runtime_symbols.hpp"

namespace kest::jit {

namespace x86 = asmjit::x86;

// Ends the run at once: the message and a line break on standard error, no
// unwinding, exit status 101. Used for failures of the generator and for a
// stack overflow in compiled code.
inline constexpr int kFatalStatus = 101;

// The least number whose word's top byte is 0x7F: every word at or above
// it, and every NaN with the sign bit clear, is tagged.
inline constexpr double kFirstTaggedNumber = 0x1p1009;

[[noreturn]] void codegen_fatal(std::string_view message);

// The generator's settings. Defaults are the generator's own; `set` accepts
// exactly five names and fails on any other name or an unusable value.
struct CodegenSettings {
  bool use_colocated_libcalls = true;
  bool is_pic = false;
  enum class OptLevel { None, Speed, SpeedAndSize } opt_level = OptLevel::None;
  bool enable_alias_analysis = true;
  bool enable_verifier = true;

  // False when the name is unknown or the value does not fit the setting.
  [[nodiscard]] bool set(std::string_view name, std::string_view value);
};

// The processor the code runs on.
struct HostTarget {
  bool sse41 = false;  // roundsd for floor, ceil and truncation
  bool avx = false;    // three-operand arithmetic on doubles
};

// Detects the host processor and checks it against the settings. Fatal
// "host architecture not supported: {}" when no code can be made for it.
HostTarget finish_host_target(const CodegenSettings& settings);

using FuncId = std::uint32_t;
using DataId = std::uint32_t;

enum class Linkage : std::uint8_t { Import, Export };

struct Signature {
  std::vector<ValueType> params;
  ValueType result = ValueType::I64;
  friend bool operator==(const Signature&, const Signature&) = default;
};

// Signatures with more parameters take an argument array instead.
inline constexpr std::size_t kMaxRegisterArgs = 16;

// A function or an import as seen from a call site.
struct FuncRef {
  FuncId id = 0;
};

class JitModule;
class BodyCompiler;

// Builds the body of one function. Created by JitModule::begin_function or
// BodyCompiler::begin and finished by the matching end_function or finish.
class FunctionBuilder {
 public:
  x86::Compiler& cc() { return *cc_; }
  const HostTarget& target() const { return target_; }

  // The parameter values, one 64-bit integer or double each, in order.
  const std::vector<x86::Reg>& params() const { return params_; }

  // Blocks.
  asmjit::Label new_block() { return cc_->newLabel(); }
  void switch_to(asmjit::Label block) { cc_->bind(block); }

  // Variables. While temporaries are tracked, each register handed out is
  // a temporary: once released it is handed out again, so that a function
  // needs few registers however long it is (the allocator's work grows with
  // registers times instructions).
  x86::Gp new_i64();
  x86::Xmm new_f64();
  void track_temporaries(bool on) { tracking_ = on; }
  // The count of temporaries handed out and not released yet.
  std::size_t temporaries_mark() const { return handed_.size(); }
  // Releases the temporaries handed out since `mark`, except the registers
  // whose ids are in `kept`, which stay handed out. A released register must
  // be dead: no later instruction reads the value it holds.
  void release_temporaries(std::size_t mark, std::span<const std::uint32_t> kept = {});
  // Hands every released register out again however often it was: for very
  // large functions, where the allocator's work over many registers costs
  // more than the spills of a few registers with many lives.
  void reuse_without_limit() { unlimited_reuse_ = true; }
  // Releases one temporary, wherever it is in the order; any other register
  // is left alone. A mark above its place is one too high afterwards.
  void release_temporary(const x86::Reg& reg);

  // Constants.
  x86::Gp iconst(std::uint64_t bits);
  x86::Xmm fconst(double value);
  // A memory operand holding the double, for instructions that read memory.
  x86::Mem fconst_mem(double value);

  // Conversions between the two value types.
  x86::Xmm bits_to_f64(const x86::Gp& bits);
  void bits_to_f64(const x86::Xmm& dst, const x86::Gp& bits);  // into dst
  x86::Gp f64_to_bits(const x86::Xmm& value);
  x86::Xmm i64_to_f64(const x86::Gp& value);
  void i64_to_f64(const x86::Xmm& dst, const x86::Gp& value);  // into dst
  void copy_f64(const x86::Xmm& dst, const x86::Xmm& src);
  // Truncation toward zero, clamped to the signed range; NaN gives 0.
  x86::Gp f64_to_i64_saturating(const x86::Xmm& value);
  // Rounding toward zero, minus or plus infinity, as a double.
  enum class Round { Trunc, Floor, Ceil };
  x86::Xmm round(const x86::Xmm& value, Round mode);

  // Calls a declared function or import; the result register is of the
  // callee's result type. Missing arguments are not filled in here.
  x86::Reg call(FuncRef callee, std::span<const x86::Reg> args);
  // The same with arguments that may be immediates (asmjit::Imm), which are
  // put in registers at the call itself.
  x86::Reg call_operands(FuncRef callee, std::span<const asmjit::Operand> args);
  // Calls an import of two words and a word result through a stub that
  // keeps every register but xmm0 and xmm1: the call site saves nothing.
  // Each argument is a word in a general register or its bits in an xmm
  // register; the result is the bits of the word.
  x86::Xmm call_keeping_registers(FuncRef callee, const x86::Reg& a, const x86::Reg& b);
  // `a op b` on the bits of two words in xmm registers, through a stub of
  // the module that keeps every register but xmm0 and xmm1: when both are
  // number words (and no NaN) the double result's bits, else the word that
  // `fallback`, an import of two words and a word result, gives for them.
  // The call site is a few instructions, against the dozen of tests, the
  // operation and the call of the fallback that the same code inline takes.
  // Rem: the result is the remainder import's, `remainder`, of the doubles.
  enum class NumberOp : std::uint8_t { Add, Sub, Mul, Div, Rem };
  x86::Xmm call_number_stub(NumberOp op, FuncRef fallback, const x86::Xmm& a, const x86::Xmm& b,
                            FuncRef remainder = {});
  // Calls a plain C function by address (helpers of the generator itself).
  x86::Xmm call_f64_helper(double (*fn)(double), const x86::Xmm& arg);

  // An explicit stack slot of the function and its address.
  x86::Mem stack_slot(std::uint32_t size, std::uint32_t alignment);
  x86::Gp address_of(const x86::Mem& slot);
  // Writes 0 into the slot's first `words` words, in one loop.
  void zero_words(const x86::Mem& slot, std::size_t words);

  void ret(const x86::Gp& value);

 private:
  friend class BodyCompiler;
  using StubCache = std::unordered_map<std::uint64_t, const void*>;
  FunctionBuilder(JitModule& module, x86::Compiler& cc, HostTarget target, FuncId id,
                  asmjit::FuncNode* func, StubCache& stubs)
      : module_(&module), cc_(&cc), id_(id), func_(func), stubs_(&stubs), target_(target) {}

  x86::Mem scratch();
  // Calls a stub of the light calling convention with two arguments.
  x86::Xmm light_call(const void* stub, const x86::Reg& a, const x86::Reg& b);

  JitModule* module_;
  x86::Compiler* cc_;
  FuncId id_;               // the function being built
  asmjit::FuncNode* func_;  // its node, whose label a call of itself reaches
  // The stubs of call_keeping_registers this thread used, by JitModule's key.
  StubCache* stubs_;
  HostTarget target_;
  std::vector<x86::Reg> params_;
  // Callees called through their slots, for the check of finalize.
  std::vector<FuncId> slot_callees_;
  std::optional<x86::Mem> scratch_;  // a word of the frame for moves through memory
  bool tracking_ = false;
  bool unlimited_reuse_ = false;
  std::vector<x86::Reg> handed_;  // temporaries in use, in the order handed out
  std::vector<x86::Gp> free_gp_;
  std::vector<x86::Xmm> free_xmm_;
  // Releases of each register, by register index. A register released more
  // often than kMaxReuses is not handed out again: the allocator gives a
  // register one home for all its lives, and a few registers with very many
  // lives were spilled more and compiled no faster.
  std::vector<std::uint16_t> reuses_;
  static constexpr std::uint16_t kMaxReuses = 16;
  void recycle(const x86::Reg& reg);
};

// Registered symbols: name -> address; a later registration of a name wins.
class JitBuilder {
 public:
  JitBuilder(HostTarget target, CodegenSettings settings) : target_(target), settings_(settings) {}
  void register_symbol(std::string_view name, const void* address);
  const void* find_symbol(std::string_view name) const;

  const HostTarget& target() const { return target_; }
  const CodegenSettings& settings() const { return settings_; }

 private:
  HostTarget target_;
  CodegenSettings settings_;
  std::unordered_map<std::string, const void*> symbols_;
};

// A function body compiled to machine code, waiting for its place in
// executable memory (JitModule::place_body).
struct CompiledBody {
  CompiledBody();
  CompiledBody(CompiledBody&&) noexcept;
  CompiledBody& operator=(CompiledBody&&) noexcept;
  ~CompiledBody();

  FuncId id = 0;
  std::unique_ptr<asmjit::CodeHolder> code;
  std::vector<FuncId> slot_callees;
};

// The declarations, data objects and code of one compilation. Owns the
// executable memory; compiled code must not run after the module is gone.
//
// Where calls go: every defined function gets a rank, the order in which
// its body is placed in executable memory (the order of begin_function
// calls; within a batch, the batch's order). A call of a function of lower
// rank goes straight to its code, a call of the function itself to its
// start, any other call through the callee's slot, which holds the callee's
// code once it is placed. So the code of a function never depends on which
// thread compiled it or when.
class JitModule {
 public:
  explicit JitModule(JitBuilder builder);
  ~JitModule();
  JitModule(const JitModule&) = delete;
  JitModule& operator=(const JitModule&) = delete;

  // Declares a function; declaring a name again with the same linkage and
  // signature gives the same id, anything else is fatal. An import binds to
  // the registered symbol of its name. Not while a batch is open.
  FuncId declare_function(std::string_view name, Linkage linkage, const Signature& signature);
  const Signature& signature(FuncId id) const;
  const std::string& function_name(FuncId id) const;

  // Data objects: writable bytes at a fixed address, local to the module.
  DataId declare_data(std::string_view name);
  void define_data(DataId id, std::string_view bytes);
  std::uint64_t data_address(DataId id) const;
  const std::string& data_name(DataId id) const;
  std::string_view data_bytes(DataId id) const;

  // Function bodies, one at a time on the calling thread. end_function
  // compiles the body into executable memory at once and drops everything
  // it was built from.
  FunctionBuilder& begin_function(FuncId id);
  void end_function();

  // A batch: the bodies of `order`, compiled at once by BodyCompilers on
  // several threads and handed to place_body in any order from any thread;
  // each is placed once those before it in `order` are. Bodies finished
  // early wait in memory: await_turn waits until at most `ahead` bodies
  // before that of `id` are not placed yet (a thread compiling the bodies in
  // order calls it first). end_batch, on the thread that began the batch
  // once the others are done, checks that every body was placed.
  void begin_batch(std::span<const FuncId> order, std::uint32_t ahead);
  // The compiler of begin_function, for the thread that began the batch:
  // its memory then serves both.
  BodyCompiler& calling_thread_compiler();
  void await_turn(FuncId id);
  void place_body(CompiledBody body);
  // After a failure on one thread: no BodyCompiler waits any more.
  void abandon_batch();
  void end_batch();

  // Ends the compilation; the code becomes visible. Fatal when a function
  // was declared for export and called but never defined.
  void finalize();

  // After finalize: the code of a defined function and its size in bytes.
  const void* function_address(FuncId id) const;
  std::size_t function_size(FuncId id) const;
  // The defined functions in declaration order.
  std::vector<FuncId> defined_functions() const;

  const HostTarget& target() const { return builder_.target(); }
  const CodegenSettings& settings() const { return builder_.settings(); }

 private:
  friend class FunctionBuilder;
  friend class BodyCompiler;
  struct FunctionEntry;
  struct State;
  static constexpr std::uint32_t kNoRank = std::numeric_limits<std::uint32_t>::max();

  FunctionEntry& entry(FuncId id);
  const FunctionEntry& entry(FuncId id) const;
  // Checks that `id` may be defined now and marks it defined with the next rank.
  void rank_definition(FuncId id);
  bool placed_before(FuncId callee, FuncId caller) const;
  static std::uint64_t stub_key(FuncId callee, bool a_in_xmm, bool b_in_xmm) {
    return (std::uint64_t{callee} << 2) | (a_in_xmm ? 2U : 0U) | (b_in_xmm ? 1U : 0U);
  }
  // `doubles`: the callee takes two doubles and gives a double, in xmm0.
  const void* keeping_stub(FuncId callee, bool a_in_xmm, bool b_in_xmm, bool doubles = false);
  // Keys of number stubs and of keeping stubs of doubles follow those of
  // keeping stubs.
  static std::uint64_t number_stub_key(FunctionBuilder::NumberOp op, FuncId fallback) {
    return (std::uint64_t{1} << 63) | (std::uint64_t{fallback} << 3) |
           static_cast<std::uint64_t>(op);
  }
  const void* number_stub(FunctionBuilder::NumberOp op, FuncId fallback, FuncId remainder);
  std::unique_ptr<asmjit::CodeHolder> take_holder();
  void place(CompiledBody& body);  // with the lock held

  JitBuilder builder_;
  std::vector<FunctionEntry> functions_;
  // The code address of every function by id, for calls made before the
  // callee was placed (stable addresses).
  std::deque<std::uint64_t> slots_;
  std::unordered_map<std::string, FuncId> function_ids_;
  std::unordered_map<std::string, DataId> data_ids_;
  std::deque<std::string> data_;  // stable addresses
  std::vector<std::string> data_names_;
  std::unique_ptr<State> state_;
  std::uint32_t next_rank_ = 0;
  bool batch_open_ = false;
  bool finalized_ = false;
};

struct JitModule::FunctionEntry {
  std::string name;
  Linkage linkage = Linkage::Import;
  Signature signature;
  const void* address = nullptr;  // imports: the registered symbol
  bool defined = false;
  std::uint32_t rank = kNoRank;  // of a defined function
  bool called_early = false;     // called through its slot
  const void* code = nullptr;    // once placed
  std::size_t size = 0;
};

// Compiles function bodies on one thread with a compiler of its own. Several
// may work at once on one module, within a batch, each on its own thread.
class BodyCompiler {
 public:
  explicit BodyCompiler(JitModule& module);
  ~BodyCompiler();
  BodyCompiler(const BodyCompiler&) = delete;
  BodyCompiler& operator=(const BodyCompiler&) = delete;

  // `id` must be defined by the open batch or ranked by begin_function.
  FunctionBuilder& begin(FuncId id);
  // Runs the register allocator and encodes the body.
  CompiledBody finish();
  bool building() const { return current_.has_value(); }

 private:
  struct State;
  JitModule& module_;
  std::unique_ptr<State> state_;
  std::optional<FunctionBuilder> current_;
};

}  // namespace kest::jit
