#include "runtime/jit_abi/jit_slot.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_guard.hpp"

namespace kest {
namespace {

enum class SlotState : int { NotInstalled, Installing, Installed };

struct SlotCell {
  std::atomic<SlotState> state{SlotState::NotInstalled};
  std::mutex mutex;
  bool poisoned = false;
  std::unique_ptr<Interpreter> interp;
  SpareArgumentLists spare_arguments;  // guarded by `mutex`
  RecentTextCells recent_text_cells;   // guarded by `mutex`
};

SlotCell& slot() {
  // Never destroyed: the interpreter lives until the process ends.
  static SlotCell& cell = *new SlotCell;
  return cell;
}

// Set while this thread holds the slot's lock, so a fatal stop can poison it.
thread_local bool holding_slot_lock = false;
// Set on the thread that runs compiled code while its CompiledCodeScope holds
// the slot's lock: its calls need not take it again, dozens of times per
// turn of a loop. Other threads wait for the lock as before; they wait for
// the cell arena, which the same thread holds, in any case. The lock is
// taken before the arena's, as every other thread does.
thread_local bool slot_owner = false;

void default_reporter(std::string_view message) {
  std::string line = fmt::format("error[runtime]: {}\n", message);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

struct ErrorLog {
  std::mutex mutex;
  JitErrorReporter reporter = &default_reporter;
  std::unordered_set<std::size_t> seen;  // hashes of the messages reported
};

ErrorLog& error_log() {
  static ErrorLog& log = *new ErrorLog;
  return log;
}

}  // namespace

void write_fatal_line(std::string_view message) noexcept {
  std::fflush(stdout);
  // Raw writes: nothing here may allocate or throw.
  std::size_t done = 0;
  while (done < message.size()) {
    ssize_t n = ::write(STDERR_FILENO, message.data() + done, message.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\n", 1);
}

void jit_fatal(std::string_view message) noexcept {
  if (holding_slot_lock) slot().poisoned = true;
  write_fatal_line(message);
  std::abort();
}

void jit_fatal_exception(const std::exception& e) noexcept {
  std::string message = "JIT panic: ";
  message += e.what();
  jit_fatal(message);
}

bool JitInterpreterSlot::install(std::unique_ptr<Interpreter> interp) noexcept {
  SlotCell& cell = slot();
  SlotState expected = SlotState::NotInstalled;
  if (!cell.state.compare_exchange_strong(expected, SlotState::Installing)) return false;
  cell.poisoned = false;
  cell.interp = std::move(interp);
  cell.state.store(SlotState::Installed, std::memory_order_release);
  return true;
}

bool JitInterpreterSlot::installed() noexcept {
  return slot().state.load(std::memory_order_acquire) == SlotState::Installed;
}

JitInterpreterSlot::Access::Access() noexcept {
  SlotCell& cell = slot();
  if (!slot_owner) {
    if (cell.state.load(std::memory_order_acquire) != SlotState::Installed)
      jit_fatal("JIT interpreter not initialized");
    cell.mutex.lock();
    if (cell.poisoned) {
      cell.mutex.unlock();
      jit_fatal("JIT interpreter lock: poisoned lock: another task failed inside");
    }
    holding_slot_lock = true;
  }
  interp_ = cell.interp.get();
  spares_ = &cell.spare_arguments;
  recent_ = &cell.recent_text_cells;
}

JitInterpreterSlot::Access::~Access() {
  if (slot_owner) return;
  holding_slot_lock = false;
  slot().mutex.unlock();
}

void set_jit_error_reporter(JitErrorReporter reporter) noexcept {
  ErrorLog& log = error_log();
  std::lock_guard lock(log.mutex);
  log.reporter = reporter != nullptr ? reporter : &default_reporter;
}

void report_jit_error(std::string_view message) noexcept {
  guarded([&] {
    ErrorLog& log = error_log();
    JitErrorReporter reporter = nullptr;
    {
      std::lock_guard lock(log.mutex);
      if (!log.seen.insert(std::hash<std::string_view>{}(message)).second) return;
      reporter = log.reporter;
    }
    reporter(message);
  });
}

void jit_set_stack_base(const void* base) noexcept { cells::set_stack_base(base); }

void jit_clear_stack_base() noexcept { cells::clear_stack_base(); }

CompiledCodeScope::CompiledCodeScope() noexcept {
  SlotCell& cell = slot();
  if (!slot_owner && cell.state.load(std::memory_order_acquire) == SlotState::Installed) {
    cell.mutex.lock();
    slot_owner = true;
    holding_slot_lock = true;
    own_slot_ = true;
  }
  owner_ = cells::set_stack_base(this);
}

CompiledCodeScope::~CompiledCodeScope() {
  if (owner_) cells::clear_stack_base();
  if (own_slot_) {
    slot_owner = false;
    holding_slot_lock = false;
    slot().mutex.unlock();
  }
}

}  // namespace kest
