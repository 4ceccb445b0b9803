// Keeps C++ exceptions out of compiled code: a runtime function runs its body
// through `guarded`, which turns any exception into the fatal stop.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "runtime/jit_abi/jit_slot.hpp"

namespace kest {

[[noreturn]] void jit_fatal_exception(const std::exception& e) noexcept;

template <class F>
auto guarded(F&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    jit_fatal("memory allocation failed");
  } catch (const std::exception& e) {
    jit_fatal_exception(e);
  } catch (...) {
    jit_fatal("JIT panic: unknown failure");
  }
}

}  // namespace kest
